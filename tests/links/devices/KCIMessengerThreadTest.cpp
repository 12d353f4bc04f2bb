// The card-slot messenger's queues, chunks and connection handling against
// a plain loopback peer.
#include "DeviceFixture.h"

#include "core/lib/FiFo.h"
#include "links/devices/KCIMessenger.h"
#include "platform/net/Net.h"

namespace {

// Builds the string byte by byte, so zero bytes are kept; a plain string literal would end at the
// first one.
std::string Str(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// A loopback peer of the messenger's server.
class Peer {
public:
  // Only records whether the connect worked; Connect() below checks ok().
  explicit Peer(uint16_t port) {
    fd_ = net::CreateTcp();
    ok_ = net::Connect(fd_, net::LoopbackAddress, port, 2000) == 0;
  }
  ~Peer() { net::Close(fd_); }
  bool ok() const { return ok_; }
  int fd() const { return fd_; }
  // Returns early with fewer than n bytes on timeout, error or a closed connection, so callers
  // compare the whole result. It never takes more than n, leaving later bytes for the next Read.
  std::string Read(size_t n, uint32_t timeoutMs = 2000) {
    std::string out;
    uint32_t start = sys::GetTickCount();
    while (out.size() < n && sys::GetTickCount() - start < timeoutMs) {
      // Short waits bring the loop back to its deadline check.
      if (!net::WaitReadable(fd_, 10)) continue;
      char buf[4096];
      long got = net::Recv(fd_, buf, std::min(sizeof buf, n - out.size()));
      if (got <= 0) break;
      out.append(buf, static_cast<size_t>(got));
    }
    return out;
  }

private:
  int fd_ = -1;
  bool ok_ = false;
};

class MessengerTest : public DeviceFixture {
protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    KCIBasePort = 0;  // the system picks the server's port
  }
  void TearDown() override {
    // KCIBasePort is global, so a value left by one test would reach the next.
    KCIBasePort = 52001;
    DeviceFixture::TearDown();
  }
  bool Has(const TKCIMessengerForm& m, const std::string& line) {
    return std::find(m.MessageMemo.begin(), m.MessageMemo.end(), line) != m.MessageMemo.end();
  }
  // Matches the start of a line, where Has() needs the whole line to be equal.
  size_t CountStarting(const TKCIMessengerForm& m, const std::string& text) {
    return static_cast<size_t>(std::count_if(m.MessageMemo.begin(), m.MessageMemo.end(), [&text](const std::string& s) {
      return s.compare(0, text.size(), text) == 0;
    }));
  }
  // A server messenger with one peer connected.
  std::unique_ptr<Peer> Connect(TKCIMessengerForm& m) {
    // FormCreate comes first: with port 0 the real port can be asked for only once the server
    // listens.
    m.FormCreate();
    auto peer = std::make_unique<Peer>(m.ServerSocket.ListeningPort());
    EXPECT_TRUE(peer->ok());
    // Messenger and peer share one thread, so the connection is noticed only while ServiceSocket
    // is being called.
    EXPECT_TRUE(Pump([&m] { m.ServiceSocket(); }, [&m] { return m.IsConnected(); }, 2000));
    return peer;
  }
};

}  // namespace

TEST_F(MessengerTest, WithoutEngineAddressItListensOnItsSlotsPort) {
  KCIBasePort = 52001;
  // The port is the base plus the slot index, 52001 + 1, while the name counts from one.
  // FormCreate is not called on this one.
  TKCIMessengerForm slot2("", 1);
  EXPECT_EQ(slot2.ServerSocket.Port, 52002);
  EXPECT_EQ(slot2.ServerSocket.BindAddress, "127.0.0.1");
  EXPECT_EQ(slot2.KCIname, "KCI 2");
  // Must be reset before the next messenger is built, as the port is worked out in the
  // constructor. For slot 0 it stays 0.
  KCIBasePort = 0;
  TKCIMessengerForm m("", 0);
  auto peer = Connect(m);
  EXPECT_EQ(m.RemoteIPAddressLabel, "SERVER");
  EXPECT_TRUE(Has(m, "KCI 1 Client connected"));
  net::Close(peer->fd());
  peer.reset();
  ASSERT_TRUE(Pump([&m] { m.ServiceSocket(); }, [&m] { return !m.IsConnected(); }, 2000));
  EXPECT_TRUE(Has(m, "KCI 1 Client disconnected"));
}

TEST_F(MessengerTest, WholeMessagesGoOutAsOneChunk) {
  TKCIMessengerForm m("", 0);
  auto peer = Connect(m);
  ASSERT_TRUE(m.SendEthernet(Str({0x00})));
  ASSERT_TRUE(m.SendEthernet("UU"));
  // A length byte of 3 counts the bytes after it; the last is the sum of the others, 0x03 + 0x32 +
  // 0x01 = 0x36.
  ASSERT_TRUE(m.SendEthernet(Str({0x03, 0x32, 0x01, 0x36})));
  EXPECT_TRUE(m.SendBufferedOutput());
  EXPECT_EQ(peer->Read(7), Str({0x00, 'U', 'U', 0x03, 0x32, 0x01, 0x36}));
  // Counts messages, not the single flush that carried them.
  EXPECT_EQ(m.TXcount, 3u);
  // A message cut short in the queue goes out as far as it is there.
  m.OutQueue->StoreBuffer(Str({0x05, 0x41, 0x00}).data(), 3);
  m.SendBufferedOutput();
  // The length byte 5 plus itself makes 6, but only 3 bytes were queued.
  EXPECT_TRUE(Has(m, "** KCI 1 Tx buffer error: length 6 not complete"));
  EXPECT_EQ(peer->Read(3), Str({0x05, 0x41, 0x00}));
  // Received bytes wait in the input queue, and are logged when asked.
  m.LoggingCheckBox = true;
  ASSERT_EQ(net::Send(peer->fd(), "\x01\x02\x03", 3), 3);
  // TCP may deliver the bytes in pieces, so wait for all three before taking them.
  ASSERT_TRUE(Pump([&m] { m.ServiceSocket(); }, [&m] { return m.InQueue->Count() == 3; }, 2000));
  EXPECT_EQ(m.ReceiveBufferedInput(), Str({1, 2, 3}));
  EXPECT_TRUE(Has(m, " in 1 2 3 "));
}

TEST_F(MessengerTest, AMessageThatCannotFitIsRefusedAfterTwoSeconds) {
  TKCIMessengerForm m("", 0);
  uint32_t t0 = sys::GetTickCount();
  // No peer is connected and nothing drains the queue, so waiting cannot make room.
  EXPECT_FALSE(m.SendEthernet(std::string(16383, '\x07')));
  EXPECT_GE(sys::GetTickCount() - t0, 2000u);
  EXPECT_TRUE(Has(m, "** KCI 1 Tx queue overflow"));
  EXPECT_EQ(m.TXFailCount, 1u);
  // The longest message that fits; its success also shows that the refused one left nothing
  // behind.
  EXPECT_TRUE(m.SendEthernet(std::string(16382, '\x07')));
}

TEST_F(MessengerTest, BytesTheSocketDidNotTakeGoFirstOnTheWriteEvent) {
  TKCIMessengerForm m("", 0);
  auto peer = Connect(m);
  // Numbered messages until the socket refuses more: the peer reads nothing.
  uint32_t sent = 0;
  // Six bytes: length, code, the number low byte first, then the sum modulo 256. For 300 that is
  // 05 10 2C 01 00 and 42.
  auto frame = [](uint32_t n) {
    std::string f = Str({0x05, 0x10, static_cast<int>(n & 0xFF), static_cast<int>((n >> 8) & 0xFF),
                         static_cast<int>((n >> 16) & 0xFF)});
    uint8_t sum = 0;
    for (char c : f) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return f + static_cast<char>(sum);
  };
  // The queue is filled only while a whole frame fits, so SendEthernet never has to wait for room.
  // The count limit ends the loop if the socket never blocks.
  while (!m.Transmitter->WriteBlocked && sent < 20000000) {
    while (m.OutQueue->SpaceFree() > 6) ASSERT_TRUE(m.SendEthernet(frame(sent++)));
    m.SendBufferedOutput();
  }
  ASSERT_TRUE(m.Transmitter->WriteBlocked);
  const uint32_t total = sent;
  // The peer reads again; the tick services the socket, whose write event
  // sends the held bytes on, and transmits the queue as the slot does.
  std::string got;
  uint32_t start = sys::GetTickCount();
  // A blocking receive would stall this thread once the peer is drained, and the messenger could
  // then send nothing more.
  net::SetNonBlocking(peer->fd(), true);
  while (got.size() < total * 6u && sys::GetTickCount() - start < 20000) {
    char buf[65536];
    long n;
    while ((n = net::Recv(peer->fd(), buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    m.ServiceSocket();
    m.SendBufferedOutput();
  }
  // Checked first so that each offset compared below lies inside the string.
  ASSERT_EQ(got.size(), total * 6u);
  // Message i must start at byte 6 * i. A lost, repeated or reordered piece shifts what follows,
  // so the first mismatch is enough.
  for (uint32_t i = 0; i < total; ++i) {
    if (got.compare(i * 6u, 6, frame(i)) != 0) {
      ADD_FAILURE() << "message " << i << " of " << total << " damaged";
      break;
    }
  }
  EXPECT_EQ(CountStarting(m, "** KCI 1 Tx"), 0u);
}

TEST_F(MessengerTest, RefusedConnectIsTriedAgainLessOftenUntilTheBridgeListens) {
  int h = net::CreateTcp();
  // Binding to port 0 yields a free port; closing the socket then leaves nobody listening there,
  // so connects are refused.
  ASSERT_EQ(net::Bind(h, net::LoopbackAddress, 0), 0);
  uint32_t a = 0;
  uint16_t port = 0;
  net::LocalAddress(h, a, port);
  net::Close(h);
  KCIBasePort = port;
  TKCIMessengerForm m("127.0.0.1", 0);
  m.FormCreate();
  auto tick = [&m] { m.ServiceSocket(); };
  ASSERT_TRUE(Pump(tick, [&] { return Has(m, "** KCI 1 Cannot connect to KCI 1 at 127.0.0.1"); }, 2000));
  // Three refusals take 0.5 + 1 s of pauses at least.
  uint32_t t0 = sys::GetTickCount();
  ASSERT_TRUE(Pump(tick, [&] { return CountStarting(m, "** KCI 1 Cannot connect") >= 3; }, 5000));
  // The clock starts after the first refusal was seen, so the bound sits a little under the 1.5 s
  // of pauses.
  EXPECT_GE(sys::GetTickCount() - t0, 1400u);
  TServerSocket bridge;
  bridge.BindAddress = "127.0.0.1";
  bridge.Port = port;
  bridge.Open();
  // The bridge is polled on this same thread, and the timeout leaves room for a retry pause that
  // has grown.
  ASSERT_TRUE(Pump([&] { bridge.Poll(); tick(); }, [&m] { return m.IsConnected(); }, 8000));
  EXPECT_TRUE(Has(m, "KCI 1 Connected to server"));
  EXPECT_EQ(m.RemoteIPAddressLabel, "127.0.0.1");
  // The bridge drops its client (the engine host restarting its links):
  // the slot connects again.
  ASSERT_TRUE(Pump([&] { bridge.Poll(); tick(); }, [&] { return bridge.ActiveConnections() == 1; }, 2000));
  // The client can count as connected before the bridge has accepted it, hence the wait for an
  // active connection before taking number 0.
  bridge.Connection(0)->Close();
  // Without seeing the drop first, the next wait could succeed on the old connection.
  ASSERT_TRUE(Pump([&] { bridge.Poll(); tick(); }, [&m] { return !m.IsConnected(); }, 2000));
  EXPECT_TRUE(Has(m, "KCI 1 Client disconnected"));
  ASSERT_TRUE(Pump([&] { bridge.Poll(); tick(); }, [&m] { return m.IsConnected(); }, 5000));
  // Exactly two: the first connect and the one after the drop.
  EXPECT_EQ(std::count(m.MessageMemo.begin(), m.MessageMemo.end(), "KCI 1 Connected to server"), 2);
}
