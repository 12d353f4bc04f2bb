// The socket unit over loopback: the datagram socket as the console network
// uses it, and the blocking client socket with its stream.
#include <gtest/gtest.h>

#include <string>

#include "core/lib/ScktComp.h"
#include "platform/net/Net.h"
#include "platform/sys/Sys.h"

namespace {

// A plain listening socket on a fresh loopback port.
struct Listener {
  // Binding to port 0 lets the system pick a free port, which LocalAddress then reads back into
  // port for the client to use.
  Listener() {
    h = net::CreateTcp();
    net::Bind(h, net::LoopbackAddress, 0);
    net::Listen(h, 4);
    uint32_t a;
    net::LocalAddress(h, a, port);
  }
  ~Listener() { net::Close(h); }
  int h;
  uint16_t port = 0;
};

}  // namespace

TEST(SocketTest, OpeningAnOpenDatagramSocketRaises) {
  TDatagramSocket s;
  s.SetInterface("127.0.0.1");
  s.Open();
  EXPECT_TRUE(s.Active());
  try {
    s.Socket().Open("", "", "", 0, true);
    FAIL() << "no exception";
  } catch (const ESocketError& e) {
    EXPECT_STREQ(e.what(), "Socket already open");
  }
}

TEST(SocketTest, DatagramBindsToItsInterfaceAndCarriesTheSender) {
  TDatagramSocket rx;
  rx.SetInterface("127.0.0.1");
  rx.Open();
  EXPECT_EQ(rx.Socket().LocalAddress(), "127.0.0.1");
  // rx was given no port number, so the one it really got is read back for tx to aim at.
  uint16_t port = rx.Socket().LocalPort();
  ASSERT_NE(port, 0);

  TDatagramSocket tx;
  tx.SendOnlySocket = true;  // not bound: any local port
  tx.Port = port;
  tx.SetAddress("127.0.0.1");
  tx.Open();
  const char text[] = "hello";
  // The empty address argument sends to the address set on tx before it was opened.
  EXPECT_EQ(tx.Send(text, 5, ""), 5);
  ASSERT_TRUE(rx.WaitForData(2000));
  char buf[16] = {};
  std::string from = "unchanged";
  EXPECT_EQ(rx.Receive(buf, sizeof buf, from), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(from, "127.0.0.1");
  // A new address may be set while open; it counts from the next opening.
  tx.SetAddress("127.0.0.2");
  EXPECT_EQ(tx.Address(), "127.0.0.2");
}

TEST(SocketTest, ReceiveOnAClosedDatagramSocket) {
  TDatagramSocket s;
  char buf[4];
  std::string from = "kept";
  // A closed socket answers -1 instead of raising, and leaves the sender text as it was.
  EXPECT_EQ(s.Receive(buf, sizeof buf, from), -1);
  EXPECT_EQ(from, "kept");
  EXPECT_EQ(s.Send(buf, 4, "127.0.0.1"), -1);
  EXPECT_FALSE(s.WaitForData(0));
}

TEST(SocketTest, WaitForDataTimesOut) {
  TDatagramSocket s;
  s.SetInterface("127.0.0.1");
  s.Open();
  uint64_t t0 = sys::GetTickCount64();
  EXPECT_FALSE(s.WaitForData(20));
  uint64_t took = sys::GetTickCount64() - t0;
  // One millisecond of slack for the tick clock's rounding; the upper bound only catches a wait
  // that overruns its timeout grossly.
  EXPECT_GE(took, 19u);
  EXPECT_LT(took, 1000u);
}

TEST(SocketTest, BindFailureNamesTheCall) {
  TDatagramSocket a;
  a.SetInterface("127.0.0.1");
  a.Open();
  TDatagramSocket b;
  b.SetInterface("127.0.0.1");
  // Taking the port that a still holds forces the bind to fail, with 10048, the Winsock code for
  // an address in use.
  b.Port = a.Socket().LocalPort();
  try {
    b.Open();
    FAIL() << "no exception";
  } catch (const ESocketError& e) {
    std::string t = e.what();
    EXPECT_EQ(t.rfind("Windows socket error: ", 0), 0u) << t;
    EXPECT_NE(t.find("(10048), on API 'bind'"), std::string::npos) << t;
  }
  EXPECT_FALSE(b.Active());
  EXPECT_FALSE(b.Socket().Connected());
}

TEST(SocketTest, RefusedClientReportsTheCodeOrRaises) {
  uint16_t port;
  {
    // The listener closes at the end of this block, so its port number was valid a moment ago but
    // nobody listens there now.
    Listener l;
    port = l.port;
  }
  TClientSocket c;
  c.Address = "127.0.0.1";
  c.Port = port;
  int seen = 0;
  c.OnError = [&](TCustomWinSocket&, TErrorEvent e, int& code) {
    EXPECT_EQ(e, TErrorEvent::eeConnect);
    seen = code;
    // Setting the code to 0 marks the error as handled, so Open returns quietly. Without a handler
    // the second Open below raises for the same refusal, Winsock code 10061.
    code = 0;
  };
  EXPECT_NO_THROW(c.Open());
  EXPECT_EQ(seen, 10061);
  EXPECT_FALSE(c.Active());
  c.OnError = nullptr;
  try {
    c.Open();
    FAIL() << "no exception";
  } catch (const ESocketError& e) {
    EXPECT_NE(std::string(e.what()).find("(10061), on API 'connect'"), std::string::npos);
  }
}

TEST(SocketTest, ClientStreamMovesBytesAndSeesThePeerClose) {
  Listener l;
  TClientSocket c;
  c.Address = "127.0.0.1";
  c.Port = l.port;
  int connects = 0, disconnects = 0;
  c.OnConnect = [&](TCustomWinSocket&) { ++connects; };
  c.OnDisconnect = [&](TCustomWinSocket&) { ++disconnects; };
  c.Open();
  ASSERT_TRUE(c.Active());
  EXPECT_EQ(connects, 1);
  EXPECT_EQ(c.Socket().RemoteAddress(), "127.0.0.1");
  // The connection was already completed through the listen backlog, which is why a single thread
  // can open the client first and accept afterwards.
  int peer = net::Accept(l.h);
  ASSERT_GE(peer, 0);
  TWinSocketStream s(c.Socket(), 2000);
  // The peer has sent nothing yet, so this short wait has to time out.
  EXPECT_FALSE(s.WaitForData(10));
  EXPECT_EQ(s.Write("abcd", 4), 4);
  char buf[8] = {};
  ASSERT_TRUE(net::WaitReadable(peer, 2000));
  EXPECT_EQ(net::Recv(peer, buf, sizeof buf), 4);
  EXPECT_EQ(net::Send(peer, "xyz", 3), 3);
  ASSERT_TRUE(s.WaitForData(2000));
  EXPECT_EQ(s.Read(buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "xyz");
  net::Close(peer);
  // The peer's close also ends the wait, so true does not promise bytes; the read of 0 that
  // follows marks the end of the stream.
  ASSERT_TRUE(s.WaitForData(2000));
  EXPECT_EQ(s.Read(buf, sizeof buf), 0);
  c.Close();
  EXPECT_EQ(disconnects, 1);
  EXPECT_FALSE(c.Active());
}
