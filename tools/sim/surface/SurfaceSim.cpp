/*
 * Simulates surface boards, each behind a pseudo terminal, and answers what the console writes to
 * them. TSurfaceSim's thread waits on the terminals and calls Receive on a board with input;
 * Receive has Parse cut the bytes into frames, applies the good ones to the board's state and then
 * passes the new frames to Answer. Other threads may send messages or wait for frames meanwhile.
 * In each board lock_ guards the configuration and what was received, while writeLock_ keeps
 * writes whole; where both are needed, writeLock_ is taken first. Boards have to be added before
 * Start.
 */
#include "tools/sim/surface/SurfaceSim.h"

#include <algorithm>
#include <chrono>

#include "platform/serial/Serial.h"

namespace surfacesim {

namespace {
constexpr uint8_t kAck = 0xAA;
constexpr uint8_t kNak = 0xCC;
constexpr int kWriteTimeoutMs = 1000;
}  // namespace

TBoardConfig::TBoardConfig() = default;

// The length byte counts itself and the payload but not the checksum, which is the byte sum of
// both. {'5', 7, 1} becomes 4, 53, 7, 1, 65. The payload may have at most 254 bytes, or the length
// no longer fits its byte.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload) {
  // A lone zero is what Parse skips as a filler.
  if (payload.empty()) return {0};
  std::vector<uint8_t> f;
  f.reserve(payload.size() + 2);
  const uint8_t len = static_cast<uint8_t>(payload.size() + 1);
  f.push_back(len);
  uint8_t sum = len;
  for (uint8_t b : payload) {
    f.push_back(b);
    sum = static_cast<uint8_t>(sum + b);
  }
  f.push_back(sum);
  return f;
}

// ---------------------------------------------------------------------------

TSurfaceBoard::TSurfaceBoard(const TBoardConfig& config)
    : pty_(std::make_unique<serial::TPseudoTerminal>()), config_(config) {
  devicePath_ = pty_->SlavePath();
}

TSurfaceBoard::~TSurfaceBoard() = default;

const std::string& TSurfaceBoard::DevicePath() const { return devicePath_; }

TBoardConfig TSurfaceBoard::Config() const {
  std::lock_guard<std::mutex> g(lock_);
  return config_;
}

void TSurfaceBoard::SetConfig(const TBoardConfig& config) {
  std::lock_guard<std::mutex> g(lock_);
  config_ = config;
}

bool TSurfaceBoard::WriteBytes(const std::vector<uint8_t>& bytes) {
  // Held for the whole write, so that messages from a command's thread and answers from the
  // simulator's thread do not mix their bytes.
  std::lock_guard<std::mutex> g(writeLock_);
  return pty_->WriteAll(bytes.data(), static_cast<int>(bytes.size()), kWriteTimeoutMs);
}

bool TSurfaceBoard::WriteAnswer(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> w(writeLock_);
  {
    std::lock_guard<std::mutex> g(lock_);
    // Tested with writeLock_ held, so RestartInBootLoader cannot slip in between the test and the
    // write. A dropped answer counts as written.
    if (config_.BootLoader) return true;
  }
  return pty_->WriteAll(bytes.data(), static_cast<int>(bytes.size()), kWriteTimeoutMs);
}

bool TSurfaceBoard::RestartInBootLoader(const std::vector<uint8_t>& announce) {
  // Under the write lock, so that no answer begun before is written after.
  std::lock_guard<std::mutex> w(writeLock_);
  {
    std::lock_guard<std::mutex> g(lock_);
    // The flag is set before the announcement goes out, so an answer that was waiting for the
    // write lock finds it set and is dropped. lock_ is freed before the write, which may take up
    // to the timeout.
    config_.BootLoader = true;
  }
  return pty_->WriteAll(announce.data(), static_cast<int>(announce.size()), kWriteTimeoutMs);
}

bool TSurfaceBoard::SendMessage(const std::vector<uint8_t>& payload) { return WriteBytes(Frame(payload)); }

bool TSurfaceBoard::SendKey(uint8_t switchNumber, bool pressed) {
  return SendMessage({'5', switchNumber, static_cast<uint8_t>(pressed ? 1 : 0)});
}

bool TSurfaceBoard::SendFader(uint8_t fader, uint8_t position) { return SendMessage({'2', fader, position}); }

bool TSurfaceBoard::SendFaderTouch(uint8_t fader, bool touched) {
  return SendMessage({'3', fader, static_cast<uint8_t>(touched ? 1 : 0)});
}

bool TSurfaceBoard::SendRotary(uint8_t rotary, int8_t steps) {
  return SendMessage({'7', rotary, static_cast<uint8_t>(steps)});
}

bool TSurfaceBoard::SendGarbage(size_t count) {
  std::vector<uint8_t> bytes(count);
  {
    // noise_ carries on from call to call, so repeated commands give different bytes. The lock is
    // let go before writing.
    std::lock_guard<std::mutex> g(lock_);
    for (uint8_t& b : bytes) {
      // xorshift32: cheap, and never stuck at zero.
      noise_ ^= noise_ << 13;
      noise_ ^= noise_ >> 17;
      noise_ ^= noise_ << 5;
      b = static_cast<uint8_t>(noise_ >> 24);
    }
  }
  return WriteBytes(bytes);
}

bool TSurfaceBoard::SendRefusal(uint8_t reason) { return SendMessage({0x01, reason}); }

bool TSurfaceBoard::SendBadChecksum(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f = Frame(payload);
  // An empty payload is framed as a lone zero without a checksum and is left as it is. A sum of
  // 255 wraps to 0, which is still wrong.
  if (f.size() > 1) f.back() = static_cast<uint8_t>(f.back() + 1);
  return WriteBytes(f);
}

bool TSurfaceBoard::SendBadLength(uint8_t lengthByte) { return WriteBytes({lengthByte}); }

bool TSurfaceBoard::SendRaw(const std::vector<uint8_t>& bytes) { return WriteBytes(bytes); }

std::vector<uint8_t> TSurfaceBoard::RawReceived() const {
  std::lock_guard<std::mutex> g(lock_);
  return raw_;
}

std::vector<TFrame> TSurfaceBoard::Frames() const {
  std::lock_guard<std::mutex> g(lock_);
  return frames_;
}

size_t TSurfaceBoard::CountFrames(const std::vector<uint8_t>& payload) const {
  std::lock_guard<std::mutex> g(lock_);
  size_t n = 0;
  for (const TFrame& f : frames_)
    if (f.ChecksumOk && f.Payload == payload) ++n;
  return n;
}

void TSurfaceBoard::ClearReceived() {
  std::lock_guard<std::mutex> g(lock_);
  raw_.clear();
  frames_.clear();
}

std::vector<TFrame> TSurfaceBoard::TakeFramesBefore(const std::vector<uint8_t>& payload) {
  std::lock_guard<std::mutex> g(lock_);
  const auto mark = std::find_if(frames_.begin(), frames_.end(),
                                 [&](const TFrame& f) { return f.ChecksumOk && f.Payload == payload; });
  std::vector<TFrame> taken(frames_.begin(), mark);
  // The mark itself is dropped and not returned: from A, mark, B the caller gets A, and B stays.
  // Without a mark all frames are taken. The raw bytes are cleared in either case, those of B
  // included.
  frames_.erase(frames_.begin(), mark == frames_.end() ? mark : mark + 1);
  raw_.clear();
  return taken;
}

bool TSurfaceBoard::WaitFor(const std::function<bool(const std::vector<TFrame>&)>& condition,
                            int timeoutMs) const {
  std::unique_lock<std::mutex> g(lock_);
  // The condition runs with lock_ held, so it must look at the frames it is given and not call
  // methods such as Frames or CountFrames, which take the same lock.
  return changed_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return condition(frames_); });
}

bool TSurfaceBoard::WaitForRaw(size_t bytes, int timeoutMs) const {
  std::unique_lock<std::mutex> g(lock_);
  return changed_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return raw_.size() >= bytes; });
}

bool TSurfaceBoard::WaitForFrame(const std::vector<uint8_t>& payload, int timeoutMs) const {
  return WaitFor(
      [&](const std::vector<TFrame>& frames) {
        for (const TFrame& f : frames)
          if (f.ChecksumOk && f.Payload == payload) return true;
        return false;
      },
      timeoutMs);
}

void TSurfaceBoard::Receive() {
  uint8_t buf[4096];
  // Reads until the terminal has nothing more to give, so one wake-up may handle several chunks.
  for (;;) {
    const int n = pty_->Read(buf, sizeof buf);
    if (n <= 0) break;
    std::vector<TFrame> parsed;
    bool boot;
    {
      std::lock_guard<std::mutex> g(lock_);
      raw_.insert(raw_.end(), buf, buf + n);
      // Read under the same lock that stores the bytes, so that each chunk goes as a whole either
      // to Parse or to FeedLoader.
      boot = config_.BootLoader;
      if (!boot) {
        pending_.insert(pending_.end(), buf, buf + n);
        // Parse appends to frames_, so the frames from this index on are the new ones. They are
        // copied because Answer runs after the lock is released and takes it again through Config.
        const size_t before = frames_.size();
        Parse();
        parsed.assign(frames_.begin() + static_cast<std::ptrdiff_t>(before), frames_.end());
        for (const TFrame& f : parsed)
          if (f.ChecksumOk) state_.Apply(f.Payload);
      }
    }
    changed_.notify_all();
    if (boot) FeedLoader(buf, static_cast<size_t>(n));
    for (const TFrame& f : parsed) Answer(f);
  }
}

// Splits the pending bytes into whole messages; zero bytes (fillers, the
// flush, an empty message) are skipped.
void TSurfaceBoard::Parse() {
  size_t pos = 0;
  while (pos < pending_.size()) {
    const uint8_t len = pending_[pos];
    if (len == 0) {
      ++pos;
      continue;
    }
    // The message needs len bytes and the checksum after them; an incomplete one waits in pending_
    // for the next read.
    if (pending_.size() - pos < static_cast<size_t>(len) + 1) break;
    TFrame f;
    uint8_t sum = 0;
    // The sum starts at the length byte: 0, 2, 4, 6 skips the zero, adds 2 + 4 = 6, matches the
    // last byte and yields the payload {4}.
    for (size_t i = 0; i < len; ++i) sum = static_cast<uint8_t>(sum + pending_[pos + i]);
    f.Payload.assign(pending_.begin() + static_cast<std::ptrdiff_t>(pos + 1),
                     pending_.begin() + static_cast<std::ptrdiff_t>(pos + len));
    f.ChecksumOk = sum == pending_[pos + len];
    frames_.push_back(std::move(f));
    // A message with a wrong sum is stepped over whole as well, so reading goes on behind it.
    pos += static_cast<size_t>(len) + 1;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
}

void TSurfaceBoard::Answer(const TFrame& frame) {
  const TBoardConfig c = Config();
  // A silent board still records frames and updates its state, since Receive has done both by now.
  if (c.Silent) return;
  if (!frame.ChecksumOk) {
    WriteBytes({kNak});
    return;
  }
  // The acknowledgement goes out ahead of any reply to the same frame.
  if (c.Acknowledge) WriteAnswer({kAck});
  const auto& p = frame.Payload;
  if (p.empty()) return;
  if (p[0] == 0x04 && p.size() == 1) {
    if (c.AnswerAYT) WriteAnswer(Frame({0x04, c.Status, c.Type, c.Version1, c.Version2}));
  } else if (p.size() == 2 && p[0] == 'D' && p[1] == '=') {
    SendMessage({'=', c.Temperature});
  } else if (p.size() == 1 && p[0] == '\\') {
    std::vector<uint8_t> m{'\\'};
    m.insert(m.end(), c.SwitcherReadings.begin(), c.SwitcherReadings.end());
    SendMessage(m);
  } else if (p.size() == 1 && p[0] == 'X') {
    std::vector<uint8_t> m{'S'};
    m.insert(m.end(), c.LocalIOReadings.begin(), c.LocalIOReadings.end());
    SendMessage(m);
  } else {
    // Tried in turn until one of them returns true; the test requests come last.
    if (!AnswerUpdate(p) && !AnswerTimecode(p)) AnswerTestRequest(p);
  }
}

// ---------------------------------------------------------------------------

TSurfaceSim::TSurfaceSim() : wait_(std::make_unique<serial::TMultiWait>()) {}

TSurfaceSim::~TSurfaceSim() { Stop(); }

TSurfaceBoard& TSurfaceSim::AddBoard(const TBoardConfig& config) {
  // Held by pointer, so the returned reference stays good when boards_ grows.
  boards_.push_back(std::unique_ptr<TSurfaceBoard>(new TSurfaceBoard(config)));
  return *boards_.back();
}

void TSurfaceSim::Start() {
  // A second Start while the thread exists does nothing; after Stop a new thread can be started.
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void TSurfaceSim::Stop() {
  stop_ = true;
  // Woken after stop_ is set, so the thread sees the flag at once instead of sitting out a wait of
  // up to a second.
  wait_->Wake();
  if (thread_.joinable()) thread_.join();
}

void TSurfaceSim::Run() {
  std::vector<int> fds;
  bool clocks = false;
  // Collected once, in the order of boards_, so that an index from Wait also names the board. A
  // board added or changed to another type later is not taken into account here.
  for (auto& b : boards_) {
    fds.push_back(b->pty_->MasterFd());
    clocks = clocks || b->Config().Type == sbMV10RE;
  }
  // A timecode section's clock is stepped every 10 ms.
  const int waitMs = clocks ? 10 : 1000;
  while (!stop_.load()) {
    for (int i : wait_->Wait(fds, waitMs)) boards_[static_cast<size_t>(i)]->Receive();
    // Runs after each wait, also when input ended it early, so ticks can come closer together than
    // 10 ms.
    if (clocks)
      for (auto& b : boards_) b->TimecodeTick();
  }
}

}  // namespace surfacesim
