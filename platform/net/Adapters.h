// The computer's network adapters as the system reports them: one entry per
// interface, with its hardware address, index, kind, IPv4 addresses and
// masks, and default gateways.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace net {

struct TAdapterAddress {
  std::string IpAddress;  // dotted IPv4 text
  std::string IpMask;
};

struct TAdapterFacts {
  std::string Name;          // interface name, e.g. "eth0"
  std::string Description;   // what the system tells of the interface
  std::vector<uint8_t> HardwareAddress;
  uint32_t Index = 0;
  uint32_t Type = 0;         // 6 Ethernet, 24 loopback, 71 wireless, 1 other
  bool DhcpEnabled = false;  // not known here: always false
  std::vector<TAdapterAddress> Addresses;
  // The adapter's IPv6 unicast addresses in the system's order, each with
  // its scope (the interface index for link-local ones).
  struct TIPv6 {
    uint8_t Bytes[16] = {};
    uint32_t ScopeId = 0;
  };
  std::vector<TIPv6> Addresses6;
  std::vector<std::string> Gateways;
};

// Adapter kinds as the adapter records number them.
constexpr uint32_t kAdapterTypeOther = 1;
constexpr uint32_t kAdapterTypeEthernet = 6;
constexpr uint32_t kAdapterTypeLoopback = 24;
constexpr uint32_t kAdapterTypeWireless = 71;

// A snapshot of the adapters in interface-index order; empty when the
// system cannot be asked.
std::vector<TAdapterFacts> ReadAdapters();

}  // namespace net
