/*
 * Checks how the facts the platform layer gives about network adapters become fixed-size records,
 * and which adapter is chosen by default. Most tests hand made-up facts to tNetAdaptersList and
 * read the records back by index, so they don't depend on the machine. The last one builds the
 * list without arguments and reads the real adapters. An all-zero record stands for "no such
 * adapter" throughout, so callers get a record rather than an error.
 */
#include "core/lib/NetAdapters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/Adapters.h"

namespace {

// Gives an Ethernet adapter with a fixed hardware address and gateway. An empty ip adds no address
// entry at all, which is how the tests get an adapter without an address.
net::TAdapterFacts Facts(const std::string& name, uint32_t index, const std::string& ip) {
  net::TAdapterFacts f;
  f.Name = name;
  f.Description = name + " adapter";
  f.Index = index;
  f.Type = net::kAdapterTypeEthernet;
  f.HardwareAddress = {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E};
  if (!ip.empty()) f.Addresses.push_back({ip, "255.255.255.0"});
  f.Gateways = {"192.0.2.1"};
  return f;
}

}  // namespace

TEST(AdapterList, TwoAdaptersGiveTwoRecordsAndZeroRecordsBeyond) {
  tNetAdaptersList list({Facts("eth0", 2, "192.0.2.10"), Facts("eth1", 3, "")});
  ASSERT_EQ(list.Count(), 2);
  const tIpAdapterInfo second = list.Adapter(1);
  EXPECT_EQ(second.AdapterName, "eth1");
  EXPECT_EQ(second.Index, 3u);
  EXPECT_EQ(second.FirstIpAddress(), "");  // no address
  // An index past the end or below zero gives the zero record, so a caller needs no range check of
  // its own.
  EXPECT_EQ(list.Adapter(2), tIpAdapterInfo());
  EXPECT_EQ(list.Adapter(-1), tIpAdapterInfo());
  EXPECT_EQ(tIpAdapterInfo().FirstIpAddress(), "");
}

TEST(AdapterList, RecordsCarryTheAdapterFacts) {
  tNetAdaptersList list({Facts("eth0", 2, "192.0.2.10")});
  const tIpAdapterInfo a = list.Adapter(0);
  EXPECT_EQ(a.Description, "eth0 adapter");
  EXPECT_EQ(a.AddressLength, 6u);
  EXPECT_EQ(a.Address[1], 0x1B);
  // The record's address array is longer than the six bytes in use; the byte after them stays
  // zero.
  EXPECT_EQ(a.Address[6], 0);
  EXPECT_EQ(a.Type_, 6u);
  EXPECT_EQ(a.FirstIpAddress(), "192.0.2.10");
  ASSERT_EQ(a.IpAddressList.size(), 1u);
  EXPECT_EQ(a.IpAddressList[0].IpMask, "255.255.255.0");
  ASSERT_EQ(a.GatewayList.size(), 1u);
  EXPECT_EQ(a.GatewayList[0].IpAddress, "192.0.2.1");
  // A copy: changing it leaves the list alone.
  tIpAdapterInfo copy = list.Adapter(0);
  copy.AdapterName = "changed";
  EXPECT_EQ(list.Adapter(0).AdapterName, "eth0");
}

TEST(AdapterList, TheFirstNetworkAdapterIsTheFirstWithAHardwareAddress) {
  auto with = [](const std::string& name, std::vector<uint8_t> hardware) {
    net::TAdapterFacts f = Facts(name, 1, "");
    f.HardwareAddress = std::move(hardware);
    return f;
  };
  // Two forms count as having no hardware address: six zero bytes, as for lo, and no bytes at all,
  // as for tun0. In {tun, lo, veth} both are passed over and veth0 is found.
  const net::TAdapterFacts lo = with("lo", {0, 0, 0, 0, 0, 0});
  const net::TAdapterFacts tun = with("tun0", {});
  const net::TAdapterFacts veth = with("veth0", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  struct Case {
    std::vector<net::TAdapterFacts> facts;
    std::string first;  // empty: none
  };
  for (const Case& c : {Case{{lo, veth}, "veth0"}, Case{{tun, lo, veth}, "veth0"}, Case{{veth, lo}, "veth0"},
                        Case{{lo, tun}, ""}, Case{{}, ""}}) {
    const tNetAdaptersList list(c.facts);
    EXPECT_EQ(list.FirstNetworkAdapter().AdapterName, c.first) << c.facts.size();
    if (c.first.empty()) {
      // Comparing the name alone would also pass for a nameless adapter, so the whole record is
      // compared with the zero record. With an empty list, Adapter(0) is that zero record too.
      EXPECT_EQ(list.FirstNetworkAdapter(), tIpAdapterInfo());
      // A setting left empty then takes the first of all.
      EXPECT_EQ(list.DefaultAdapter(), list.Adapter(0));
    } else {
      EXPECT_EQ(list.DefaultAdapter().AdapterName, c.first);
    }
  }
}

// Overlong facts are shortened, not refused: 300 name characters become 259, 200 description
// characters become 131, and 20 hardware bytes become 8, with AddressLength giving the shortened
// length.
TEST(AdapterList, LongNamesAreCutToTheRecordSizes) {
  net::TAdapterFacts f = Facts(std::string(300, 'n'), 1, "");
  f.Description = std::string(200, 'd');
  f.HardwareAddress.assign(20, 0xAB);  // longer than the record holds
  tNetAdaptersList list({f});
  EXPECT_EQ(list.Adapter(0).AdapterName.size(), 259u);
  EXPECT_EQ(list.Adapter(0).Description.size(), 131u);
  EXPECT_EQ(list.Adapter(0).AddressLength, 8u);
}

// The adapters differ from machine to machine, so only what holds on each is checked: names are
// not empty, and a loopback adapter exists whose first address is 127.0.0.1.
TEST(AdapterList, TheSystemListHasTheLoopbackAdapter) {
  tNetAdaptersList list;
  bool loopback = false;
  for (int i = 0; i < list.Count(); ++i) {
    const tIpAdapterInfo a = list.Adapter(i);
    EXPECT_FALSE(a.AdapterName.empty());
    if (a.Type_ == net::kAdapterTypeLoopback) {
      loopback = true;
      EXPECT_EQ(a.FirstIpAddress(), "127.0.0.1");
    }
  }
  EXPECT_TRUE(loopback);
}
