/*
 * Plays the board's side of the serial protocol over a plain byte stream. Feed gathers bytes until
 * a whole frame is there, checks it, records it and passes it to Act, whose replies Emit queues
 * until TakeOutput collects them. Headers that Act has no case for go on to ActBench. Feed holds
 * lock_ through all of this, and Act and Emit rely on their caller holding it.
 */
#include "tools/sim/hostboard/HostBoardSim.h"

#include <algorithm>
#include <chrono>

#include "tools/sim/common/SimWait.h"

namespace hostboardsim {

namespace {
constexpr uint8_t kAYT = 0;
constexpr uint8_t kError = 2;
constexpr uint8_t kUpdateHostFPGA = 39;
constexpr uint8_t kUpdateUSBAudio = 40;
constexpr uint8_t kStatus = 60;
constexpr uint8_t kResetEngine = 62;
constexpr uint8_t kUDPorTCP = 70;
constexpr uint8_t kRecoveryState = 80;
constexpr uint8_t kChecksumError = 2;
constexpr uint8_t kLengthError = 1;
}  // namespace

// The first byte counts itself, the header and the data but not the checksum, so a frame is one
// byte longer than it says: an empty are-you-there is 2, 0, 2. Data must stay within 252 bytes to
// give a length that Feed takes.
std::vector<uint8_t> HostFrame(uint8_t header, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f;
  f.reserve(data.size() + 3);
  f.push_back(static_cast<uint8_t>(data.size() + 2));
  f.push_back(header);
  f.insert(f.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t b : f) sum = static_cast<uint8_t>(sum + b);
  f.push_back(sum);
  return f;
}

THostBoardSim::THostBoardSim(THostBoardConfig config) : config_(std::move(config)) {}

void THostBoardSim::Emit(const std::vector<uint8_t>& bytes) {
  // While the board is silent, replies are dropped, not held back, though messages are still
  // recorded and acted on. Output queued earlier can still be taken.
  if (config_.Answer) output_.insert(output_.end(), bytes.begin(), bytes.end());
}

void THostBoardSim::Feed(const uint8_t* data, size_t count) {
  {
    std::lock_guard<std::mutex> g(lock_);
    pending_.insert(pending_.end(), data, data + count);
    for (;;) {
      if (pending_.empty()) break;
      uint8_t L = pending_[0];
      // A valid length covers at least itself and the header. After a bad one the start of the
      // next message is unknown, so all pending bytes go.
      if (L < 2 || L == 255) {
        pending_.clear();
        Emit(HostFrame(kError, {kLengthError}));
        break;
      }
      // A partial message stays pending for the next Feed.
      if (pending_.size() < static_cast<size_t>(L) + 1) break;
      uint8_t sum = 0;
      for (size_t i = 0; i < L; ++i) sum = static_cast<uint8_t>(sum + pending_[i]);
      if (sum != pending_[L]) {
        ++checksumErrors_;
        pending_.clear();
        Emit(HostFrame(kError, {kChecksumError}));
        break;
      }
      THostMessage m;
      m.Header = pending_[1];
      m.Data.assign(pending_.begin() + 2, pending_.begin() + L);
      pending_.erase(pending_.begin(), pending_.begin() + L + 1);
      received_.push_back(m);
      Act(m);
    }
  }
  changed_.notify_all();
}

void THostBoardSim::Act(const THostMessage& m) {
  switch (m.Header) {
    case kAYT:
      Emit(HostFrame(kAYT, {}));
      break;
    case kStatus: {
      std::vector<uint8_t> d{config_.DeviceID, config_.FirmwareVersion};
      std::string f = config_.FPGAVersion;
      // Pads or cuts to ten characters, so the status reply has 12 data bytes whatever the
      // configured version.
      f.resize(10, ' ');
      for (char c : f) d.push_back(static_cast<uint8_t>(c));
      Emit(HostFrame(kStatus, d));
      EmitStatusExtras();
      break;
    }
    case kResetEngine:
      Emit(HostFrame(kResetEngine, {config_.ResetRunning}));
      break;
    case kUDPorTCP:
      // Empty data counts as zero and selects UDP.
      useTCP_ = !m.Data.empty() && m.Data[0] != 0;
      Emit(HostFrame(kUDPorTCP, {static_cast<uint8_t>(useTCP_ ? 1 : 0)}));
      break;
    case kRecoveryState:
      // Low byte first, unlike the counts in the file-update packets: 0x0102 goes out as 2, 1.
      Emit(HostFrame(kRecoveryState, {static_cast<uint8_t>(config_.RecoveryState),
                                      static_cast<uint8_t>(config_.RecoveryState >> 8)}));
      break;
    case kUpdateHostFPGA:
    case kUpdateUSBAudio: {
      if (m.Data.size() < 3) break;
      uint8_t kind = m.Data[0];
      if (kind == 0) {
        update_.clear();
        updatePackets_ = static_cast<uint32_t>(m.Data[1]) << 8 | m.Data[2];
        updateVerified_ = false;
        Emit(HostFrame(m.Header, {0, 0, 0, 0}));
      } else if (kind == 1) {
        // Blocks are joined in order of arrival, so the console must send them in sequence; the
        // packet number is just echoed.
        update_.insert(update_.end(), m.Data.begin() + 3, m.Data.end());
        Emit(HostFrame(m.Header, {1, 0, m.Data[1], m.Data[2]}));
      } else if (kind == 2) {
        uint16_t sum = 0;
        for (uint8_t b : update_) sum = static_cast<uint16_t>(sum + b);
        uint16_t told = static_cast<uint16_t>(m.Data[1] << 8 | m.Data[2]);
        // Both the 16-bit byte sum and the number of 128-byte blocks, the last one possibly short,
        // must match: an image of 300 bytes needs a start packet that announced 3.
        updateVerified_ = sum == told && (update_.size() + 127) / 128 == updatePackets_;
        Emit(HostFrame(m.Header, {2, static_cast<uint8_t>(updateVerified_ ? 0 : kChecksumError), 0, 0}));
      }
      break;
    }
    default:
      // A header unknown there too gets no answer but stays in Received.
      ActBench(m);
      break;
  }
}

void THostBoardSim::TakeOutput(std::vector<uint8_t>& out) {
  std::lock_guard<std::mutex> g(lock_);
  out.insert(out.end(), output_.begin(), output_.end());
  output_.clear();
}

std::vector<THostMessage> THostBoardSim::Received() {
  std::lock_guard<std::mutex> g(lock_);
  return received_;
}

size_t THostBoardSim::Count(uint8_t header) {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<size_t>(std::count_if(received_.begin(), received_.end(),
                                           [header](const THostMessage& m) { return m.Header == header; }));
}

bool THostBoardSim::UseTCP() {
  std::lock_guard<std::mutex> g(lock_);
  return useTCP_;
}

int THostBoardSim::ChecksumErrors() {
  std::lock_guard<std::mutex> g(lock_);
  return checksumErrors_;
}

std::vector<uint8_t> THostBoardSim::UpdateImage() {
  std::lock_guard<std::mutex> g(lock_);
  return update_;
}

bool THostBoardSim::UpdateVerified() {
  std::lock_guard<std::mutex> g(lock_);
  return updateVerified_;
}

bool THostBoardSim::WaitFor(const std::function<bool()>& condition, uint32_t timeoutMs) {
  return simcommon::WaitUntil(lock_, changed_, condition, timeoutMs);
}

void THostBoardSim::SetConfig(const THostBoardConfig& config) {
  std::lock_guard<std::mutex> g(lock_);
  config_ = config;
}

void THostBoardSim::SetAnswer(bool answer) {
  std::lock_guard<std::mutex> g(lock_);
  config_.Answer = answer;
}

void THostBoardSim::Send(uint8_t header, const std::vector<uint8_t>& data) {
  std::lock_guard<std::mutex> g(lock_);
  Emit(HostFrame(header, data));
}

// The bytes go out without framing, so a test can send the console a damaged or partial message.
void THostBoardSim::SendRaw(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> g(lock_);
  Emit(bytes);
}

}  // namespace hostboardsim
