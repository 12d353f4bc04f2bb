/*
 * Collects the network interfaces into one record per name by merging several system sources.
 * ReadAdapters walks the getifaddrs list, where an interface appears once per address, and keeps
 * flags and hardware types aside in maps keyed by name. A second pass then uses KindOf and
 * DefaultGateways to fill in what needs the whole list, and a sort sets the final order.
 */
#include "platform/net/Adapters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/stat.h>

namespace net {

namespace {

std::string Dotted(const struct sockaddr* sa) {
  if (!sa || sa->sa_family != AF_INET) return std::string();
  char text[INET_ADDRSTRLEN] = {0};
  const auto* in = reinterpret_cast<const struct sockaddr_in*>(sa);
  ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  return text;
}

// The order decides: a loopback flag wins, then a "wireless" directory in sysfs. Wireless must
// precede the Ethernet test, because Wi-Fi interfaces commonly report ARPHRD_ETHER too.
uint32_t KindOf(const std::string& name, unsigned flags, unsigned short arpType) {
  if (flags & IFF_LOOPBACK) return kAdapterTypeLoopback;
  struct stat st;
  if (::stat(("/sys/class/net/" + name + "/wireless").c_str(), &st) == 0) return kAdapterTypeWireless;
  if (arpType == ARPHRD_ETHER) return kAdapterTypeEthernet;
  return kAdapterTypeOther;
}

// Default gateways per interface from the kernel's routing table.
std::map<std::string, std::vector<std::string>> DefaultGateways() {
  std::map<std::string, std::vector<std::string>> result;
  std::ifstream f("/proc/net/route");
  std::string line;
  std::getline(f, line);  // heading
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::string iface, dest, gateway;
    if (!(in >> iface >> dest >> gateway)) continue;
    // An all-zero destination marks a default route.
    if (dest != "00000000") continue;
    const uint32_t g = static_cast<uint32_t>(std::strtoul(gateway.c_str(), nullptr, 16));
    struct in_addr a;
    a.s_addr = g;  // the table holds it in network order, printed as a host word
    char text[INET_ADDRSTRLEN] = {0};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    result[iface].push_back(text);
  }
  return result;
}

}  // namespace

std::vector<TAdapterFacts> ReadAdapters() {
  std::vector<TAdapterFacts> list;
  struct ifaddrs* head = nullptr;
  if (::getifaddrs(&head) != 0) return list;
  std::map<std::string, size_t> byName;
  std::map<std::string, unsigned short> arpTypes;
  // Finds or creates the record for a name. The reference holds only until the next new name,
  // since emplace_back may move the list.
  auto entry = [&](const char* name) -> TAdapterFacts& {
    auto it = byName.find(name);
    if (it != byName.end()) return list[it->second];
    byName[name] = list.size();
    list.emplace_back();
    list.back().Name = name;
    list.back().Index = ::if_nametoindex(name);
    return list.back();
  };
  std::map<std::string, unsigned> flagsOf;
  for (struct ifaddrs* a = head; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    TAdapterFacts& e = entry(a->ifa_name);
    flagsOf[e.Name] = a->ifa_flags;
    if (!a->ifa_addr) continue;
    if (a->ifa_addr->sa_family == AF_PACKET) {
      const auto* ll = reinterpret_cast<const struct sockaddr_ll*>(a->ifa_addr);
      // sll_addr has room for 8 bytes, so a longer stated length is cut to that.
      e.HardwareAddress.assign(ll->sll_addr, ll->sll_addr + std::min<size_t>(ll->sll_halen, 8));
      arpTypes[e.Name] = ll->sll_hatype;
    } else if (a->ifa_addr->sa_family == AF_INET) {
      e.Addresses.push_back({Dotted(a->ifa_addr), Dotted(a->ifa_netmask)});
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const struct sockaddr_in6*>(a->ifa_addr);
      TAdapterFacts::TIPv6 v6;
      std::memcpy(v6.Bytes, &in6->sin6_addr, 16);
      v6.ScopeId = in6->sin6_scope_id;
      e.Addresses6.push_back(v6);
    }
  }
  ::freeifaddrs(head);
  const auto gateways = DefaultGateways();
  for (TAdapterFacts& e : list) {
    const unsigned flags = flagsOf[e.Name];
    const auto at = arpTypes.find(e.Name);
    // Without a packet entry the hardware type is 0, which is not Ethernet.
    e.Type = KindOf(e.Name, flags, at == arpTypes.end() ? 0 : at->second);
    e.Description = e.Name;
    const auto g = gateways.find(e.Name);
    if (g != gateways.end()) e.Gateways = g->second;
  }
  // Interfaces with equal indexes keep the order in which they were found.
  std::stable_sort(list.begin(), list.end(),
                   [](const TAdapterFacts& a, const TAdapterFacts& b) { return a.Index < b.Index; });
  return list;
}

}  // namespace net
