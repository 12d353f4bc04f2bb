/*
 * Checks the socket layer against the local system: dotted address text both ways, errno values
 * turned into Winsock numbers, a refused loopback connection and a wait that a waker can end. The
 * socket tests bind to port 0 so that the system picks a free port.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/net/Net.h"
#include "platform/sys/Sys.h"

TEST(NetTest, DottedAddresses) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t address;
  } cases[] = {{"127.0.0.1", true, 0x7F000001u}, {"192.168.1.10", true, 0xC0A8010Au},
               {"255.255.255.255", true, 0xFFFFFFFFu}, {"1.2.3", false, 0},
               {"1.2.3.256", false, 0},              {"", false, 0}};
  for (const Case& c : cases) {
    uint32_t a = 0;
    EXPECT_EQ(net::ParseIPv4(c.text, a), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(a, c.address);
      EXPECT_EQ(net::FormatIPv4(a), c.text);
    }
  }
}

TEST(NetTest, SystemErrorsBecomeWinsockNumbers) {
  EXPECT_EQ(net::WinsockError(ECONNREFUSED), 10061);
  EXPECT_EQ(net::WinsockError(ETIMEDOUT), 10060);
  EXPECT_EQ(net::WinsockError(ECONNRESET), 10054);
  EXPECT_EQ(net::WinsockError(EPIPE), 10054);
  EXPECT_EQ(net::WinsockError(EMSGSIZE), 10040);
  EXPECT_EQ(net::WinsockError(0), 0);
  EXPECT_FALSE(net::ErrorText(10061).empty());
}

TEST(NetTest, RefusedConnectionGives10061) {
  int l = net::CreateTcp();
  ASSERT_EQ(net::Bind(l, net::LoopbackAddress, 0), 0);
  uint32_t a;
  uint16_t port;
  ASSERT_TRUE(net::LocalAddress(l, a, port));
  net::Close(l);  // nobody listens there now
  int c = net::CreateTcp();
  EXPECT_EQ(net::Connect(c, net::LoopbackAddress, port, 1000), 10061);
  net::Close(c);
}

TEST(NetTest, WakerEndsAWaitOnASocket) {
  int u = net::CreateUdp();
  ASSERT_EQ(net::Bind(u, net::LoopbackAddress, 0), 0);
  net::TWaker w;
  uint64_t t0 = sys::GetTickCount64();
  EXPECT_EQ(net::WaitReadableOrWoken(u, w, 20), 0u);
  // One millisecond below the 20 asked for leaves room for the tick count's rounding.
  EXPECT_GE(sys::GetTickCount64() - t0, 19u);
  w.Signal();
  // The signal came before the wait and still ends it; it stays set until Clear, after which a
  // zero wait finds nothing.
  EXPECT_EQ(net::WaitReadableOrWoken(u, w, 1000), static_cast<unsigned>(net::WaitWokenBit));
  w.Clear();
  EXPECT_EQ(net::WaitReadableOrWoken(u, w, 0), 0u);
  net::Close(u);
}
