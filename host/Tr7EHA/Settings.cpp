/*
 * Turns the TR7EHA_ environment variables into paths, ports, size limits and an address filter.
 * Nothing is cached: each lookup reads the environment again. A size that does not parse falls
 * back to its default, while a bad port offset counts as 0 and leaves a text that says why. The
 * last functions name threads and end the process.
 */
#include "host/Tr7EHA/Settings.h"

#include "host/Tr7EHA/Log.h"

#include <arpa/inet.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace tr7 {

namespace {

std::size_t SizeFromEnv(const char* name, std::size_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  // The parser stops at the first character that is not part of the number, so "4096k" gives the
  // fallback just as "0" does.
  if (*end != '\0' || value == 0) return fallback;
  return static_cast<std::size_t>(value);
}

}  // namespace

std::string HostPath(const std::string& boardPath) {
  const char* root = std::getenv("TR7EHA_ROOT");
  // The empty test must come before the look at the first character. A relative path is returned
  // as it is, even with a root set.
  if (!root || !*root || boardPath.empty() || boardPath[0] != '/') return boardPath;
  std::string base(root);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The board path brings its own slash: root "/tmp/board/" and "/data/x" give
  // "/tmp/board/data/x".
  return base + boardPath;
}

namespace {

// The offset, or why there is none: unset or empty is 0.
bool ParsePortOffset(long& offset, std::string& problem) {
  offset = 0;
  const char* text = std::getenv("TR7EHA_PORT_OFFSET");
  if (!text || !*text) return true;
  const std::string quoted = std::string("TR7EHA_PORT_OFFSET \"") + text + "\"";
  const char* digits = text[0] == '-' || text[0] == '+' ? text + 1 : text;
  // Checked by hand because strtol would accept leading blanks and trailing text; a lone sign has
  // no digits and fails here.
  bool number = *digits != '\0';
  for (const char* c = digits; *c; ++c) number = number && *c >= '0' && *c <= '9';
  // strtol sets errno only on overflow, so an old ERANGE would otherwise reject a good number.
  errno = 0;
  if (number) offset = std::strtol(text, nullptr, 10);
  if (!number || errno == ERANGE) {
    problem = quoted + " is not a whole number";
    offset = 0;
    return false;
  }
  for (int port : kBoardPorts) {
    // The port is subtracted from the limits rather than added to the offset, which could overflow
    // for a huge offset. Port 4444 sets the lower limit, -4443, and port 52002 the upper one,
    // 13533.
    if (offset > 65535 - port || offset < 1 - port) {
      problem = quoted + " moves port " + std::to_string(port) + " outside 1 to 65535";
      offset = 0;
      return false;
    }
  }
  return true;
}

}  // namespace

int HostPort(int boardPort) {
  long offset;
  std::string problem;
  // The result can be ignored: offset is 0 after a failure, and otherwise small enough for the
  // cast to int.
  ParsePortOffset(offset, problem);
  return boardPort + static_cast<int>(offset);
}

std::string PortOffsetProblem() {
  long offset;
  std::string problem;
  ParsePortOffset(offset, problem);
  return problem;
}

bool PeerAllowed(std::uint32_t addressNetworkOrder) {
  const char* text = std::getenv("TR7EHA_ALLOW");
  if (!text || !*text) return true;
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    while (!item.empty() && item.back() == ' ') item.pop_back();
    in_addr parsed{};
    // Both sides are in network order. An entry that is not a dotted IPv4 address matches nobody,
    // so a list without one valid entry refuses every peer.
    if (::inet_pton(AF_INET, item.c_str(), &parsed) == 1 && parsed.s_addr == addressNetworkOrder)
      return true;
  }
  return false;
}

std::string AddressText(std::uint32_t addressNetworkOrder) {
  in_addr a{};
  a.s_addr = addressNetworkOrder;
  char buf[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

std::size_t ConsoleQueueBound() { return SizeFromEnv("TR7EHA_CONSOLE_QUEUE_WORDS", 1048576); }

std::size_t StoreQueueBound() { return SizeFromEnv("TR7EHA_STORE_QUEUE_WORDS", 1048576); }

std::size_t LogMaxBytes() { return SizeFromEnv("TR7EHA_LOG_MAX_BYTES", 10u * 1024u * 1024u); }

void SetSystemThreadName(const char* name) {
  // The main thread's system name is the process name that ps and pgrep
  // show: it stays "Tr7EHA" whatever the routines it runs call themselves.
  if (::gettid() == ::getpid()) return;
  ::prctl(PR_SET_NAME, name, 0, 0, 0);
}

void NameThread(const char* name) {
  SetSystemThreadName(name);
  el::Helpers::setThreadName(name);
}

void EndProcess(int status) {
  FlushLog();
  // _exit does not write out stdio buffers, so text still held for stdout would be lost without
  // this.
  std::fflush(stdout);
  ::_exit(status);
}

}  // namespace tr7
