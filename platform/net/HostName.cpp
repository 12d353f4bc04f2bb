/*
 * Looks up the machine's own host name and gives its first IPv4 address as text.
 */
#include "platform/net/HostName.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

namespace net {

std::string HostNameAddress() {
  char name[128] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return {};
  char text[INET_ADDRSTRLEN] = {};
  const auto* a = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
  ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
  ::freeaddrinfo(res);
  // Dotted IPv4 text has at most 15 characters, so this limit never shortens it.
  return std::string(text).substr(0, 31);
}

}  // namespace net
