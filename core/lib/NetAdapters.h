// A snapshot of the computer's network adapters: the main form takes the
// console's own IPv4 address from it, the options panel lists the adapters
// and the plug-in server link looks up its adapter. The list is read once
// when made; a new snapshot needs a new list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace net {
struct TAdapterFacts;
}

struct tIpAddrString {
  std::string IpAddress;  // dotted text; empty means no address
  std::string IpMask;
  bool operator==(const tIpAddrString&) const = default;
};

// One adapter record. A default record (all fields zero or empty) stands
// for "no such adapter".
struct tIpAdapterInfo {
  uint32_t ComboIndex = 0;
  std::string AdapterName;  // at most 259 characters
  std::string Description;  // at most 131 characters
  uint32_t AddressLength = 0;
  std::array<uint8_t, 8> Address{};
  uint32_t Index = 0;
  uint32_t Type_ = 0;
  uint32_t DhcpEnabled = 0;
  std::vector<tIpAddrString> IpAddressList;
  std::vector<tIpAddrString> GatewayList;
  tIpAddrString DhcpServer;
  bool HaveWins = false;
  tIpAddrString PrimaryWinsServer;
  tIpAddrString SecondaryWinsServer;
  int64_t LeaseObtained = 0;
  int64_t LeaseExpires = 0;

  // The first address of the list; empty when the adapter has none.
  std::string FirstIpAddress() const { return IpAddressList.empty() ? std::string() : IpAddressList[0].IpAddress; }
  bool operator==(const tIpAdapterInfo&) const = default;
};

class tNetAdaptersList {
public:
  // Reads the adapters in the order the system gives them.
  tNetAdaptersList();
  // The same from given adapter facts.
  explicit tNetAdaptersList(const std::vector<net::TAdapterFacts>& facts);

  int32_t Count() const { return static_cast<int32_t>(AdapterInfo.size()); }
  // A copy of record index; a default record outside 0 .. Count - 1.
  tIpAdapterInfo Adapter(int32_t index) const;
  // The first adapter with a hardware address, as the system's own list of
  // network adapters begins (the loopback interface, whose address is all
  // zeros, is no network adapter); a default record when there is none.
  tIpAdapterInfo FirstNetworkAdapter() const;
  // The adapter an adapter setting left empty takes: the first network
  // adapter, or on a computer with none (loopback only) the first of all.
  tIpAdapterInfo DefaultAdapter() const;

  std::vector<tIpAdapterInfo> AdapterInfo;
};
