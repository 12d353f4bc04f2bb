/*
 * Turns the adapter facts from the platform layer into fixed-shape records and answers look-ups on
 * them. Each constructor ends in the one taking facts, which copies them in the given order; the
 * look-ups then work on that stored list alone and hand out copies.
 */
#include "core/lib/NetAdapters.h"

#include <algorithm>

#include "platform/net/Adapters.h"

namespace {
constexpr size_t kMaxAdapterName = 259;
constexpr size_t kMaxDescription = 131;
}  // namespace

tNetAdaptersList::tNetAdaptersList() : tNetAdaptersList(net::ReadAdapters()) {}

tNetAdaptersList::tNetAdaptersList(const std::vector<net::TAdapterFacts>& facts) {
  AdapterInfo.reserve(facts.size());
  for (const net::TAdapterFacts& f : facts) {
    tIpAdapterInfo r;
    r.ComboIndex = f.Index;
    r.AdapterName = f.Name.substr(0, kMaxAdapterName);
    r.Description = f.Description.substr(0, kMaxDescription);
    // The record holds 8 address bytes, so a 20-byte hardware address keeps its first 8 and the
    // copy below cannot run past the array.
    r.AddressLength = static_cast<uint32_t>(std::min<size_t>(f.HardwareAddress.size(), r.Address.size()));
    std::copy_n(f.HardwareAddress.begin(), r.AddressLength, r.Address.begin());
    r.Index = f.Index;
    r.Type_ = f.Type;
    r.DhcpEnabled = f.DhcpEnabled ? 1 : 0;
    for (const net::TAdapterAddress& a : f.Addresses) r.IpAddressList.push_back({a.IpAddress, a.IpMask});
    for (const std::string& g : f.Gateways) r.GatewayList.push_back({g, "255.255.255.255"});
    AdapterInfo.push_back(std::move(r));
  }
}

tIpAdapterInfo tNetAdaptersList::FirstNetworkAdapter() const {
  for (const tIpAdapterInfo& a : AdapterInfo)
    if (std::any_of(a.Address.begin(), a.Address.begin() + a.AddressLength, [](uint8_t b) { return b != 0; }))
      return a;
  return tIpAdapterInfo();
}

tIpAdapterInfo tNetAdaptersList::DefaultAdapter() const {
  const tIpAdapterInfo first = FirstNetworkAdapter();
  // A found adapter has a non-zero address byte, so it cannot equal a default record. On an empty
  // list Adapter(0) gives the default record too.
  return first == tIpAdapterInfo() ? Adapter(0) : first;
}

tIpAdapterInfo tNetAdaptersList::Adapter(int32_t index) const {
  if (index < 0 || index >= Count()) return tIpAdapterInfo();
  return AdapterInfo[static_cast<size_t>(index)];
}
