/*
 * Builds the peer's wire messages and runs a background thread that announces, makes the link and
 * reads it. One pass of that thread handles a requested close, then a due announce, then the
 * console's datagrams, then a missing link, then incoming bytes. Callers on other threads send
 * directly under writeLock_, but ask for a close through flags that the thread picks up. What
 * arrives is cut into whole messages, answered if it is a join, and kept under lock_ for the
 * caller to copy.
 */
#include "tools/sim/netpeer/NetPeerSim.h"

#include <chrono>
#include <cstring>

#include "platform/net/Net.h"

namespace netsim {

uint32_t WireAddress(uint32_t h) { return __builtin_bswap32(h); }

// Sums every byte but the last two modulo 65536 and writes the result there, low byte first. The
// message must have at least two bytes; old checksum bytes don't matter, as they are outside the
// sum.
void Checksum(std::vector<uint8_t>& m) {
  uint16_t sum = 0;
  for (size_t i = 0; i + 2 < m.size(); ++i) sum = uint16_t(sum + m[i]);
  m[m.size() - 2] = uint8_t(sum);
  m[m.size() - 1] = uint8_t(sum >> 8);
}

std::vector<uint8_t> Frame(uint8_t category, const uint8_t (&id)[5], int32_t listIndex,
                           const std::vector<uint8_t>& payload, uint16_t connectionIndex) {
  // 16 head bytes, the payload and 2 checksum bytes, but never under 20 in all. A 4-byte payload
  // gives 22; an empty or 1-byte payload gives 20, with the gap left zero.
  const size_t size = payload.size() <= 2 ? 20 : payload.size() + 18;
  std::vector<uint8_t> m(size, 0);
  for (int i = 0; i < 4; ++i) m[size_t(i)] = uint8_t(size >> (8 * i));
  m[4] = uint8_t(connectionIndex);
  m[5] = uint8_t(connectionIndex >> 8);
  m[6] = category;
  std::memcpy(&m[7], id, 5);
  for (int i = 0; i < 4; ++i) m[size_t(12 + i)] = uint8_t(uint32_t(listIndex) >> (8 * i));
  if (!payload.empty()) std::memcpy(&m[16], payload.data(), std::min(payload.size(), size - 18));
  Checksum(m);
  return m;
}

std::vector<uint8_t> ConnectMessage(uint16_t version, uint8_t state, uint8_t flags, uint8_t networkID,
                                    const std::string& name, uint8_t pluginLink) {
  // The id lands at bytes 7 to 11, so the 1 is what Parameter() reads and the version is what
  // IDhi() reads.
  const uint8_t id[5] = {1, 0, 0, uint8_t(version), uint8_t(version >> 8)};
  std::vector<uint8_t> p(5 + name.size());
  p[0] = state;
  p[1] = flags;
  p[2] = networkID;
  p[3] = pluginLink;
  p[4] = uint8_t(name.size());
  for (size_t i = 0; i < name.size(); ++i) p[5 + i] = uint8_t(name[i]);
  return Frame(0, id, 0, p);
}

std::vector<uint8_t> CommandMessage(uint8_t category, uint16_t cmd, uint16_t sub, int32_t index, int32_t value) {
  // The sub number goes first and the command last, so they read back as IDlo() and IDhi().
  const uint8_t id[5] = {uint8_t(sub), uint8_t(sub >> 8), 0, uint8_t(cmd), uint8_t(cmd >> 8)};
  std::vector<uint8_t> p(4);
  for (int i = 0; i < 4; ++i) p[size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
  return Frame(category, id, index, p);
}

std::vector<uint8_t> BlockCommandMessage(uint8_t category, uint16_t cmd, uint16_t sub, int32_t index,
                                         const std::string& block) {
  const uint8_t id[5] = {uint8_t(sub), uint8_t(sub >> 8), 0, uint8_t(cmd), uint8_t(cmd >> 8)};
  std::vector<uint8_t> p;
  p.reserve(4 + block.size());
  // The length counts the block alone, low byte first: "abc" gives 3 0 0 0 and then 3 bytes, a
  // message of 25 bytes.
  for (int i = 0; i < 4; ++i) p.push_back(uint8_t(uint32_t(block.size()) >> (8 * i)));
  p.insert(p.end(), block.begin(), block.end());
  return Frame(category, id, index, p);
}

// Each entry takes 12 bytes: 5 of ID, a zero, 2 of Changes with the low byte first, and 4 of Tail.
// Two entries make a message of 24 + 18 = 42 bytes.
std::vector<uint8_t> BulkMessage(uint32_t id32, const std::vector<tEntry>& entries) {
  const uint8_t id[5] = {uint8_t(id32), uint8_t(id32 >> 8), uint8_t(id32 >> 16), uint8_t(id32 >> 24), 0};
  std::vector<uint8_t> p;
  for (const tEntry& e : entries) {
    p.insert(p.end(), e.ID, e.ID + 5);
    p.push_back(0);
    p.push_back(uint8_t(e.Changes));
    p.push_back(uint8_t(e.Changes >> 8));
    p.insert(p.end(), e.Tail, e.Tail + 4);
  }
  return Frame(9, id, 0, p);
}

tNetPeerSim::tNetPeerSim(const tPeerOptions& options) : o_(options), announcing_(options.Announcing) {
  udpTx_ = net::CreateUdp();
  net::SetBroadcast(udpTx_, true);
  net::Bind(udpTx_, o_.Local, 0);
  udpRx_ = net::CreateUdp();
  net::SetReuseAddress(udpRx_, true);
  net::Bind(udpRx_, net::AnyAddress, uint16_t(2029 + o_.PortOffset));
  // Run empties this socket in a loop on each pass, so a read must return at once when nothing is
  // waiting.
  net::SetNonBlocking(udpRx_, true);
  if (WireAddress(o_.Local) > WireAddress(o_.Console)) {
    listen_ = net::CreateTcp();
    net::SetReuseAddress(listen_, true);
    net::Bind(listen_, o_.Local, uint16_t(2028 + o_.PortOffset));
    net::Listen(listen_, 4);
    net::SetNonBlocking(listen_, true);
  }
  // Started last, because Run uses the sockets and listen_ without a lock.
  thread_ = std::thread([this] { Run(); });
}

tNetPeerSim::~tNetPeerSim() {
  stop_ = true;
  // The thread must have ended before the sockets it uses are closed.
  thread_.join();
  DoCloseLink();
  net::Close(listen_);
  net::Close(udpTx_);
  net::Close(udpRx_);
}

void tNetPeerSim::SetAnnouncing(bool on) {
  // Run holds this lock while it announces, so taking it waits for an announce in progress.
  std::lock_guard<std::mutex> g(announceLock_);
  announcing_ = on;
}

// Zero stands for the peer's own address. Run calls this with announceLock_ held, so it must not
// take that lock itself.
void tNetPeerSim::AnnounceNow(uint32_t payloadAddressHost) {
  const uint32_t a = WireAddress(payloadAddressHost ? payloadAddressHost : o_.Local);
  const uint8_t id[5] = {0, 0, 0, 0, 0};
  std::vector<uint8_t> p = {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)};
  // Taken before it goes: the console cannot have it earlier.
  lastAnnounce_ = std::chrono::steady_clock::now().time_since_epoch().count();
  SendDatagram(Frame(0, id, 0, p));
}

void tNetPeerSim::SendDatagram(const std::vector<uint8_t>& bytes) {
  net::SendTo(udpTx_, bytes.data(), bytes.size(), o_.Broadcast, uint16_t(2029 + o_.PortOffset));
}

bool tNetPeerSim::SendRaw(const std::vector<uint8_t>& bytes) {
  // Held for the whole message, so that messages from two threads don't mix and DoCloseLink can't
  // close the handle halfway through.
  std::lock_guard<std::mutex> g(writeLock_);
  const int h = link_.load();
  if (h < 0) return false;
  size_t done = 0;
  // A full send buffer is waited out in steps of 100 ms, for about five seconds in all. On false,
  // part of the message may already have gone out.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (done < bytes.size() && std::chrono::steady_clock::now() < until) {
    const long n = net::Send(h, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
    } else if (!net::WaitWritable(h, 100)) {
      continue;
    }
  }
  return done == bytes.size();
}

bool tNetPeerSim::Send(std::vector<uint8_t> message) {
  Checksum(message);
  return SendRaw(message);
}

void tNetPeerSim::CloseLink() {
  closeRequested_ = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Run clears the flag only after DoCloseLink, so a cleared flag means the link is gone. The wait
  // gives up after five seconds.
  while (closeRequested_ && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void tNetPeerSim::ResetLink() {
  // Set before the close is asked for, so that the thread finds it when it closes.
  resetRequested_ = true;
  CloseLink();
}

// Runs on the peer's thread, or in the destructor after that thread has ended. Where both locks
// are held, writeLock_ is taken before lock_; keep that order elsewhere to avoid a deadlock.
void tNetPeerSim::DoCloseLink() {
  std::lock_guard<std::mutex> g(writeLock_);
  const int h = link_.exchange(-1);
  if (h >= 0 && resetRequested_.exchange(false)) net::SetResetOnClose(h);
  if (h >= 0) net::Close(h);
  joined_ = false;
  std::lock_guard<std::mutex> g2(lock_);
  // Half a message from the old link must not be put in front of the first bytes of the next one.
  pending_.clear();
}

std::vector<tWireMessage> tNetPeerSim::Received() const {
  std::lock_guard<std::mutex> g(lock_);
  return received_;
}

void tNetPeerSim::ClearReceived() {
  std::lock_guard<std::mutex> g(lock_);
  received_.clear();
}

bool tNetPeerSim::WaitFor(const std::function<bool(const std::vector<tWireMessage>&)>& test, int timeoutMs) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Tests a copy, so the test runs without lock_ and may call the peer. It runs at least once,
    // even with a timeout of 0.
    if (test(Received())) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void tNetPeerSim::Handle(tWireMessage m) {
  if (m.Category() == 0 && m.Parameter() == 1 && m.Size() > 16) {
    const uint8_t state = m.Bytes[16];
    // State 1 asks to join and is answered with state 2. An incoming 2 gets no answer, so two
    // peers don't answer each other forever.
    if (state == 1 && o_.AnswerJoins) Send(ConnectMessage(o_.Version, 2, o_.Flags, o_.NetworkID, o_.Name, o_.PluginLink));
    joined_ = state != 0;
  }
  // Recorded last, so whoever sees a connect message in Received() finds Joined() already updated.
  // Send above also runs without lock_, which keeps the lock order.
  std::lock_guard<std::mutex> g(lock_);
  received_.push_back(std::move(m));
}

void tNetPeerSim::ReadLink() {
  const int h = link_.load();
  if (h < 0) return;
  uint8_t buffer[65536];
  for (;;) {
    const long n = net::Recv(h, buffer, sizeof buffer);
    if (n == 0) {
      DoCloseLink();
      return;
    }
    if (n < 0) return;
    std::vector<tWireMessage> whole;
    {
      std::lock_guard<std::mutex> g(lock_);
      pending_.insert(pending_.end(), buffer, buffer + n);
      // TCP keeps no message borders, so whole messages are cut off by their size field. With 30
      // bytes pending and a size of 22, one message is taken and 8 bytes wait for the next read.
      while (pending_.size() >= 20) {
        const int32_t size = int32_t(uint32_t(pending_[0]) | uint32_t(pending_[1]) << 8 |
                                     uint32_t(pending_[2]) << 16 | uint32_t(pending_[3]) << 24);
        if (size < 20 || size_t(size) > pending_.size()) break;
        tWireMessage m;
        m.Bytes.assign(pending_.begin(), pending_.begin() + size);
        pending_.erase(pending_.begin(), pending_.begin() + size);
        whole.push_back(std::move(m));
      }
    }
    // Done after lock_ is released, since Handle takes it again and the mutex is not recursive.
    for (auto& m : whole) Handle(std::move(m));
  }
}

void tNetPeerSim::Run() {
  auto nextAnnounce = std::chrono::steady_clock::now();
  auto nextConnect = nextAnnounce;
  while (!stop_) {
    if (closeRequested_) {
      DoCloseLink();
      closeRequested_ = false;
    }
    const auto now = std::chrono::steady_clock::now();
    {
      std::lock_guard<std::mutex> g(announceLock_);
      if (announcing_ && now >= nextAnnounce) {
        AnnounceNow();
        nextAnnounce = now + std::chrono::milliseconds(o_.AnnounceIntervalMs);
      }
    }
    uint8_t d[256];
    uint32_t from = 0;
    uint16_t port = 0;
    while (net::RecvFrom(udpRx_, d, sizeof d, from, port) > 0)
      if (from == o_.Console) ++consoleAnnounces_;
    if (link_.load() < 0) {
      int h = -1;
      if (listen_ >= 0) {
        // A connecting peer waits until it has heard the console at least once, then tries at most
        // every 200 ms.
        h = net::Accept(listen_);
      } else if (connecting_ && now >= nextConnect && consoleAnnounces_.load() > 0) {
        nextConnect = now + std::chrono::milliseconds(200);
        const int c = net::CreateTcp();
        net::Bind(c, o_.Local, 0);
        if (net::Connect(c, o_.Console, uint16_t(2028 + o_.PortOffset), 500) == 0)
          h = c;
        else
          net::Close(c);
      }
      if (h >= 0) {
        net::SetNonBlocking(h, true);
        net::SetNoDelay(h, true);
        // Set before the join is sent, because SendRaw takes its handle from here.
        link_ = h;
        if (o_.JoinOnLink) Send(ConnectMessage(o_.Version, 1, o_.Flags, o_.NetworkID, o_.Name, o_.PluginLink));
      }
    }
    ReadLink();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace netsim
