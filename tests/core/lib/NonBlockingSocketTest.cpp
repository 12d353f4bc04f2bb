// The non-blocking socket components: the owner's thread drives them with
// Poll, which raises their connect, read, write, disconnect and error
// events on that thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/lib/ScktComp.h"
#include "platform/net/Net.h"
#include "platform/sys/Sys.h"

namespace {

// Polls until done() holds; false after timeoutMs.
bool PollUntil(const std::function<void()>& poll, const std::function<bool()>& done, uint32_t timeoutMs = 3000) {
  // The unsigned difference from start stays right even when the tick counter wraps past zero.
  uint32_t start = sys::GetTickCount();
  // Asks done() before the first poll, so a condition that already holds returns true without
  // polling.
  while (!done()) {
    if (sys::GetTickCount() - start > timeoutMs) return false;
    poll();
    sys::Sleep(1);
  }
  return true;
}

// A server and a client on the loopback address, with their events recorded in the order they are
// raised. The constructor opens only the server; a test sets its own handlers first and then opens
// the client. The handlers capture this, so a Pair must stay where it was built.
struct Pair {
  TServerSocket server;
  TClientSocket client;
  TCustomWinSocket* accepted = nullptr;
  std::vector<std::string> events;

  Pair() {
    server.BindAddress = "127.0.0.1";
    server.MaxConnections = 1;
    server.OnClientConnect = [this](TCustomWinSocket& s) {
      // Only a reference to the server's connection, valid until its disconnect event, which sets
      // it back to null.
      accepted = &s;
      events.push_back("server connect");
    };
    server.OnClientDisconnect = [this](TCustomWinSocket&) {
      accepted = nullptr;
      events.push_back("server disconnect");
    };
    server.OnRefused = [this](const std::string& from, const std::string& why) {
      events.push_back("refused " + from + ": " + why);
    };
    server.Open();
    client.ClientType = TClientType::ctNonBlocking;
    client.Address = "127.0.0.1";
    // No port is set for the server, so the client asks for the one in use, which is known only
    // after Open.
    client.Port = server.ListeningPort();
    client.OnConnect = [this](TCustomWinSocket&) { events.push_back("client connect"); };
    client.OnDisconnect = [this](TCustomWinSocket&) { events.push_back("client disconnect"); };
  }
  // Both ends are polled by the same thread, since neither makes progress in its events without
  // it.
  void Poll() {
    server.Poll();
    client.Poll();
  }
  bool Has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

}  // namespace

TEST(NonBlockingSocketTest, ConnectReadAndDisconnectComeFromPoll) {
  Pair p;
  std::string atServer, atClient;
  p.server.OnClientRead = [&atServer](TCustomWinSocket& s) {
    char buf[64];
    long n = s.ReceiveBuf(buf, sizeof buf);
    // TCP may deliver the text in pieces, so the handler appends and the test waits for the whole.
    if (n > 0) atServer.append(buf, static_cast<size_t>(n));
  };
  p.client.OnRead = [&atClient](TCustomWinSocket& s) {
    char buf[64];
    long n = s.ReceiveBuf(buf, sizeof buf);
    if (n > 0) atClient.append(buf, static_cast<size_t>(n));
  };
  int clientWrites = 0;
  p.client.OnWrite = [&clientWrites](TCustomWinSocket&) { ++clientWrites; };
  p.client.Open();
  // Open only starts the connect; the result comes with a later Poll.
  EXPECT_TRUE(p.client.Connecting());
  EXPECT_TRUE(p.events.empty());  // nothing is raised outside Poll
  ASSERT_TRUE(PollUntil([&] { p.Poll(); }, [&] { return p.client.Active() && p.accepted; }));
  EXPECT_EQ(clientWrites, 1);  // room to write right after the connect
  EXPECT_EQ(p.client.Socket().SendBuf("hello", 5), 5);
  ASSERT_TRUE(PollUntil([&] { p.Poll(); }, [&] { return atServer == "hello"; }));
  EXPECT_EQ(p.accepted->SendBuf("back", 4), 4);
  ASSERT_TRUE(PollUntil([&] { p.Poll(); }, [&] { return atClient == "back"; }));
  p.client.Close();
  ASSERT_TRUE(PollUntil([&] { p.Poll(); }, [&] { return p.accepted == nullptr; }));
  // Each side in its own order: connect before anything else, the closing
  // side's disconnect before its peer hears of it.
  ASSERT_EQ(p.events.size(), 4u);
  // Whether client or server hears of the connection first is not fixed, so the first two events
  // are sorted; the two disconnects are left as they came, because their order is part of the
  // test.
  std::sort(p.events.begin(), p.events.begin() + 2);
  EXPECT_EQ(p.events, (std::vector<std::string>{"client connect", "server connect", "client disconnect",
                                                "server disconnect"}));
}

TEST(NonBlockingSocketTest, ServerTakesOneConnectionFromTheExpectedHostOnly) {
  Pair p;
  p.server.AllowedHost = "127.0.0.1";
  p.client.Open();
  // The first connection must be accepted before the second client tries, or it would not be
  // certain which of them is refused.
  ASSERT_TRUE(PollUntil([&] { p.Poll(); }, [&] { return p.accepted != nullptr; }));
  TClientSocket second;
  second.ClientType = TClientType::ctNonBlocking;
  second.Address = "127.0.0.1";
  second.Port = p.server.ListeningPort();
  bool secondDropped = false;
  second.OnDisconnect = [&secondDropped](TCustomWinSocket&) { secondDropped = true; };
  second.Open();
  // The second client learns of the refusal as a disconnect, so that is what is awaited here.
  ASSERT_TRUE(PollUntil([&] { p.Poll(); second.Poll(); }, [&] { return secondDropped; }));
  EXPECT_TRUE(p.Has("refused 127.0.0.1: already connected"));
  EXPECT_EQ(p.server.ActiveConnections(), 1);

  TServerSocket stranger;
  stranger.BindAddress = "127.0.0.1";
  stranger.AllowedHost = "127.0.0.2";
  std::string refused;
  stranger.OnRefused = [&refused](const std::string& from, const std::string& why) { refused = from + ": " + why; };
  stranger.Open();
  TClientSocket c;
  c.ClientType = TClientType::ctNonBlocking;
  c.Address = "127.0.0.1";
  c.Port = stranger.ListeningPort();
  c.Open();
  ASSERT_TRUE(PollUntil([&] { stranger.Poll(); c.Poll(); }, [&] { return !refused.empty(); }));
  EXPECT_EQ(refused, "127.0.0.1: not the expected host");
  EXPECT_EQ(stranger.ActiveConnections(), 0);
}

TEST(NonBlockingSocketTest, RefusedConnectIsAnErrorEventOfPoll) {
  // A port just given back by the system: nobody listens there.
  int h = net::CreateTcp();
  // Port 0 lets the system choose a free port, and LocalAddress then tells which one it was.
  ASSERT_EQ(net::Bind(h, net::LoopbackAddress, 0), 0);
  uint32_t a = 0;
  uint16_t port = 0;
  net::LocalAddress(h, a, port);
  net::Close(h);
  TClientSocket c;
  c.ClientType = TClientType::ctNonBlocking;
  c.Address = "127.0.0.1";
  c.Port = port;
  int code = 0;
  TErrorEvent kind = TErrorEvent::eeGeneral;
  c.OnError = [&](TCustomWinSocket&, TErrorEvent e, int& err) {
    kind = e;
    code = err;
    // Setting err to 0 marks the error as handled, so Poll does not raise it; the code is saved
    // first.
    err = 0;
  };
  c.Open();
  ASSERT_TRUE(PollUntil([&] { c.Poll(); }, [&] { return code != 0; }));
  EXPECT_EQ(code, net::WSAECONNREFUSED);
  EXPECT_EQ(kind, TErrorEvent::eeConnect);
  EXPECT_FALSE(c.Active());
  EXPECT_FALSE(c.Connecting());
  // Left unhandled, the error is raised from Poll.
  c.OnError = nullptr;
  c.Open();
  // The condition never holds, so the loop can end only by the exception or, failing the test,
  // after two seconds.
  EXPECT_THROW(PollUntil([&] { c.Poll(); }, [] { return false; }, 2000), ESocketError);
}

TEST(NonBlockingSocketTest, WriteEventFollowsASendThatWouldBlock) {
  Pair p;
  p.client.Open();
  ASSERT_TRUE(PollUntil([&] { p.Poll(); }, [&] { return p.client.Active() && p.accepted; }));
  int writes = 0;
  // Set only after the connect, so the write event that follows a connect is not counted.
  p.client.OnWrite = [&writes](TCustomWinSocket&) { ++writes; };
  std::vector<char> block(65536, 'x');
  long total = 0;
  // The peer reads nothing, so the socket fills up.
  for (int i = 0; i < 4096 && !p.client.Socket().WriteBlocked; ++i) {
    // A send may take only part of the block, so total adds what was really accepted. The loop is
    // limited to 4096 blocks, 256 MiB, in case the socket never fills.
    long n = p.client.Socket().SendBuf(block.data(), static_cast<long>(block.size()));
    if (n > 0) total += n;
  }
  ASSERT_TRUE(p.client.Socket().WriteBlocked);
  p.client.Poll();
  // The server has not read yet, so there is still no room and polling the client must raise
  // nothing.
  EXPECT_EQ(writes, 0);
  long drained = 0;
  // From here on the server reads until nothing is left, which makes room for the client again.
  p.server.OnClientRead = [&drained](TCustomWinSocket& s) {
    std::vector<char> buf(65536);
    long n;
    while ((n = s.ReceiveBuf(buf.data(), static_cast<long>(buf.size()))) > 0) drained += n;
  };
  // Room to write is announced once for the blocked send, not on each Poll.
  ASSERT_TRUE(PollUntil([&] { p.Poll(); }, [&] { return writes == 1; }, 5000));
  EXPECT_FALSE(p.client.Socket().WriteBlocked);
  // Each byte that SendBuf reported as accepted must arrive, no more and no less.
  ASSERT_TRUE(PollUntil([&] { p.Poll(); }, [&] { return drained == total; }, 5000));
}
