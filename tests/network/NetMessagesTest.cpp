// The framing: sizes, the byte sum and where it sits, and the log line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "network/ConsoleNetwork.h"
#include "network/NetMessages.h"

namespace {

// Pins down the byte layout of network messages and how the network place is read from the
// environment. NewNetMessage fills the head, the setters add values, and SetNetChecksum has to
// come last because it sums the finished bytes. A message takes 18 bytes plus its payload, and a
// payload below 2 bytes counts as 2: 0 gives 20, 3 gives 21.
TEST(NetMessageFraming, SizeFollowsThePayload) {
  const struct {
    int32_t payload, size;
  } cases[] = {{0, 20}, {1, 20}, {2, 20}, {3, 21}, {4, 22}, {12 * 1021, 12 * 1021 + 18}, {16534, 16552}};
  for (const auto& c : cases) {
    EXPECT_EQ(NetMessageSize(c.payload), c.size) << c.payload;
    tNetMessagePtr m = NewNetMessage(9, c.payload);
    EXPECT_EQ(m->Size(), c.size);
    EXPECT_EQ(m->I32(nhSize), c.size);
    EXPECT_EQ(m->ConnectionIndex(), 255);
    EXPECT_EQ(m->Category(), 9);
    EXPECT_EQ(m->ListIndex(), 0);
    EXPECT_EQ(m->IntValue(), 0);
  }
}

TEST(NetMessageFraming, AnnounceIsByteExact) {
  tNetMessagePtr m = NewNetMessage(0, 4);
  // 192.168.1.10, first octet in the lowest byte.
  m->SetIntValue(int32_t(StoredIPFromHost(0xC0A8010A)));
  SetNetChecksum(*m);
  // The last two bytes are the sum of the 20 before them: 0x16 + 0xFF + 0xC0 + 0xA8 + 0x01 + 0x0A
  // = 648 = 0x0288, stored low byte first.
  const std::vector<uint8_t> want = {0x16, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0xA8, 0x01, 0x0A, 0x88, 0x02};
  EXPECT_EQ(std::vector<uint8_t>(m->Bytes(), m->Bytes() + m->Size()), want);
  EXPECT_TRUE(NetChecksumValid(*m));
}

TEST(NetMessageFraming, ChecksumSitsInTheLastTwoBytesAndWraps) {
  tNetMessagePtr empty = NewNetMessage(0, 0);
  SetNetChecksum(*empty);
  EXPECT_EQ(empty->U16(18), NetChecksum(empty->Bytes(), 20));
  // Only the size (20) and the unset connection index (255) are nonzero in an empty message.
  EXPECT_EQ(empty->U16(18), 20 + 255);

  // 300 bytes of 0xFF sum past 65535: only the low 16 bits stay.
  tNetMessagePtr big = NewNetMessage(2, 300);
  // Starts behind the 16-byte head. These 298 bytes alone sum to 298 * 255 = 75990, so the total
  // must wrap.
  std::memset(big->Bytes() + 16, 0xFF, 300 - 2);
  SetNetChecksum(*big);
  uint32_t sum = 0;
  for (int i = 0; i < big->Size() - 2; ++i) sum += big->Bytes()[i];
  ASSERT_GT(sum, 65535u);
  EXPECT_EQ(big->U16(big->Size() - 2), uint16_t(sum));
  EXPECT_TRUE(NetChecksumValid(*big));
  // Turns 0xFF into 0xFE, which lowers the sum by 1 while the stored checksum stays.
  big->Bytes()[20] ^= 1;
  EXPECT_FALSE(NetChecksumValid(*big));
}

TEST(NetMessageFraming, LogLineShowsTheHeadInUpperCaseHex) {
  tNetMessagePtr m = NewNetMessage(8, 4);
  m->SetConnectionIndex(0x1A);
  const uint8_t id[5] = {0xAB, 0x01, 0x02, 0x03, 0x0C};
  std::memcpy(m->Bytes() + nhParameter, id, 5);
  m->SetFloatValue(1.5f);
  // The size is decimal (4 + 18 = 22), the other head fields hex. The five id bytes print last to
  // first, and the value appears as raw bits and as a float.
  EXPECT_EQ(NetMessageLogLine(m.get(), "netReceive"),
            "1A  000022  08  0C 03 02 01 AB  3FC00000 (1.500000)   netReceive");
  EXPECT_EQ(NetMessageLogLine(nullptr, "NetXmt FileTransferComplete"), "NetXmt FileTransferComplete");
}

TEST(NetMessageFraming, LowerAddressValueOpensTheLink) {
  // The stored form weighs the last octet most.
  EXPECT_LT(StoredIPFromHost(0xC0A8010A), StoredIPFromHost(0xC0A80114));  // .1.10 opens to .1.20
  EXPECT_LT(StoredIPFromHost(0x0A000005), StoredIPFromHost(0x09000006));  // 10.0.0.5 opens to 9.0.0.6
  EXPECT_LT(StoredIPFromHost(0x7F000001), StoredIPFromHost(0x7F000002));
}

}  // namespace

namespace {

TEST(NetworkPlaceEnvironment, OffsetAndBroadcastAreTakenOnlyWhenValid) {
  // An offset must keep ports 2028 to 2030 within 1 to 65535: -2027 gives 2028 - 2027 = 1, and
  // 63505 gives 2030 + 63505 = 65535. A bad offset falls back to 0 without touching the broadcast
  // address.
  const struct {
    const char* broadcast;
    const char* offset;
    uint32_t wantBroadcast;
    int wantOffset;
  } cases[] = {
      {nullptr, nullptr, 0xFFFFFFFFu, 0},
      {"127.255.255.255", "12", 0x7FFFFFFFu, 12},
      {"not an address", "12x", 0xFFFFFFFFu, 0},
      {"10.0.0.255", "70000", 0x0A0000FFu, 0},
      {"10.0.0.255", "-2027", 0x0A0000FFu, -2027},
      {"10.0.0.255", "-2028", 0x0A0000FFu, 0},
      // The hub's port 2030 must fit too.
      {"10.0.0.255", "63505", 0x0A0000FFu, 63505},
      {"10.0.0.255", "63506", 0x0A0000FFu, 0},
  };
  for (const auto& c : cases) {
    // A null case has to unset the variable, or the previous case's value would still be read.
    if (c.broadcast) setenv("TARSINE_NET_BROADCAST", c.broadcast, 1); else unsetenv("TARSINE_NET_BROADCAST");
    if (c.offset) setenv("TARSINE_NET_PORT_OFFSET", c.offset, 1); else unsetenv("TARSINE_NET_PORT_OFFSET");
    const tNetworkPlace p = NetworkPlaceFromEnvironment("127.0.0.2");
    EXPECT_EQ(p.LocalAddress, 0x7F000002u);
    EXPECT_EQ(p.BroadcastAddress, c.wantBroadcast) << (c.broadcast ? c.broadcast : "unset");
    EXPECT_EQ(p.PortOffset, c.wantOffset) << (c.offset ? c.offset : "unset");
  }
  unsetenv("TARSINE_NET_BROADCAST");
  unsetenv("TARSINE_NET_PORT_OFFSET");
}

}  // namespace
