// The surface boards' side of firmware loads: Intel hex lines (code 9),
// each answered with a status byte; the packet file transfer (code 11:
// start, numbered data packets, end with the file's 16-bit sum), each
// packet answered with a result byte; and the microcontroller's TI serial
// boot loader (the published serial flash loader protocol), entered on
// message 0x03: packets of size, checksum, command and data, each
// acknowledged 0x00 0xCC (0x00 0x33 when its checksum is wrong); Ping,
// Download (address and size), Send Data, Get Status and Reset, after
// which the board runs its program again.
#include <mutex>

#include "tools/sim/surface/SurfaceSim.h"

namespace surfacesim {

// Plays the board's side of hex-line, file-transfer and FPGA loads and of the boot loader.
// Messages of the running program enter through AnswerUpdate, which hands a local IO board's code
// 11 to AnswerFPGALoad; raw bytes in the boot loader enter through FeedLoader. All three keep
// their progress in this one state, created on demand and guarded by its own Lock, while lock_
// guards the pointer to it and the configuration. Message 3 sets BootLoader and a loader Reset
// clears it. Replies are sent after Lock is released, and the getters return copies.
struct TSurfaceBoard::TUpdateState {
  std::mutex Lock;
  size_t HexAnswered = 0;
  size_t TransferAnswered = 0;
  std::vector<std::string> HexLines;
  uint32_t Packets = 0;
  std::string Receiving;
  std::string Delivered;
  // The boot loader.
  std::vector<uint8_t> LoaderPending;
  std::vector<uint8_t> Flash;
  std::vector<uint8_t> Loaded;
  uint32_t DeclaredSize = 0;
  uint8_t LoaderStatus = 0x40;
  // The local IO FPGA load.
  std::vector<uint8_t> FPGA;
  std::vector<uint8_t> FPGALoaded;
  int FPGAPackets = 0;
};

namespace {

// The caller must have checked that four bytes follow from at. The casts come before the shifts,
// so a top byte of 0x80 or more does not shift into an int's sign bit.
uint32_t BigEndian32(const std::vector<uint8_t>& p, size_t at) {
  return uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | uint32_t(p[at + 3]);
}

}  // namespace

// True means the message was consumed here, even if nothing is answered; false leaves it to the
// caller.
bool TSurfaceBoard::AnswerUpdate(const std::vector<uint8_t>& p) {
  if (p.size() == 1 && p[0] == 3) {
    // Into the boot loader: the board parses no messages until Reset.
    std::lock_guard<std::mutex> g(lock_);
    if (!config_.TiLoader) return false;
    config_.BootLoader = true;
    pending_.clear();
    return true;
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    // Must precede the call of AnswerFPGALoad, which uses the state without a null check.
    if (!update_) update_ = std::make_shared<TUpdateState>();
  }
  const TBoardConfig c = Config();
  const bool localIO = c.Type >= 144 && c.Type <= 152;
  if (p.empty() || (p[0] != 9 && p[0] != 11)) return false;
  if (localIO && p[0] == 11) return AnswerFPGALoad(p);
  std::shared_ptr<TUpdateState> u;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!update_) update_ = std::make_shared<TUpdateState>();
    u = update_;
  }
  uint8_t answer = 0;
  {
    std::lock_guard<std::mutex> g(u->Lock);
    if (p[0] == 9) {
      // With HexLineAnswers {0, 2} the first line is stored, the second refused with 2, and the
      // third gets 0 because the list is used up.
      answer = u->HexAnswered < c.HexLineAnswers.size() ? c.HexLineAnswers[u->HexAnswered] : 0;
      ++u->HexAnswered;
      if (answer == 0) u->HexLines.emplace_back(p.begin() + 1, p.end());
    } else {
      answer = u->TransferAnswered < c.TransferAnswers.size() ? c.TransferAnswers[u->TransferAnswered] : 0;
      ++u->TransferAnswered;
      // A scripted refusal leaves the file untouched, so the same packet can be sent again.
      if (answer == 0 && p.size() >= 2) {
        if (p[1] == 0 && p.size() >= 6) {
          u->Packets = BigEndian32(p, 2);
          u->Receiving.clear();
        } else if (p[1] == 1 && p.size() >= 6) {
          // A packet sent again replaces itself.
          const size_t at = size_t(BigEndian32(p, 2)) * 248;
          // Packet numbers count from 0 in steps of 248 bytes: packet 2 with 100 data bytes starts
          // at 496 and needs 596. The buffer only grows, so repeating an earlier packet keeps what
          // follows it, and replace below would throw if at lay past the end.
          if (u->Receiving.size() < at + p.size() - 6) u->Receiving.resize(at + p.size() - 6);
          u->Receiving.replace(at, p.size() - 6, std::string(p.begin() + 6, p.end()));
        } else if (p[1] == 2 && p.size() >= 4) {
          uint16_t sum = 0;
          // The cast keeps bytes from 0x80 up from counting as negative where char is signed: FF
          // 02 sums to 0x0101.
          for (char ch : u->Receiving) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(ch));
          // On a wrong sum the previously delivered file stays in place.
          if (sum != (uint16_t(p[2]) << 8 | p[3])) answer = 2;
          else u->Delivered = u->Receiving;
        }
      }
    }
  }
  // Silence comes only after the state has advanced, so a line or packet without an answer still
  // counts and is stored.
  if (!c.AnswerUpdates) return true;
  if (p[0] == 9)
    SendMessage({9, answer});
  else
    SendMessage({11, 0, answer});
  return true;
}

// The local IO board's FPGA load: the answer repeats the kind, an error
// byte and the packet number.
bool TSurfaceBoard::AnswerFPGALoad(const std::vector<uint8_t>& p) {
  const TBoardConfig c = Config();
  std::shared_ptr<TUpdateState> u;
  {
    std::lock_guard<std::mutex> g(lock_);
    u = update_;
  }
  std::vector<uint8_t> answer;
  {
    std::lock_guard<std::mutex> g(u->Lock);
    // The branches below read p[2] and p[3]; a shorter message is consumed without an answer.
    if (p.size() < 4) return true;
    if (p[1] == 0) {
      u->FPGA.clear();
      u->FPGAPackets = 0;
      answer = {11, 0, 0, 0, 0};
    } else if (p[1] == 1) {
      // With a limit of 3, three data packets are answered and the fourth is neither stored nor
      // answered. A new start packet sets the count back to 0.
      if (c.FPGAStallAfter > 0 && u->FPGAPackets >= c.FPGAStallAfter) return true;
      ++u->FPGAPackets;
      u->FPGA.insert(u->FPGA.end(), p.begin() + 4, p.end());
      answer = {11, 1, 0, p[2], p[3]};
    } else if (p[1] == 2) {
      uint16_t sum = 0;
      for (uint8_t b : u->FPGA) sum = static_cast<uint16_t>(sum + b);
      const bool good = sum == (uint16_t(p[2]) << 8 | p[3]);
      if (good) u->FPGALoaded = u->FPGA;
      answer = {11, 2, static_cast<uint8_t>(good ? 0 : 2), 0, 0};
    }
  }
  // Still empty for an unknown kind, which is consumed silently.
  if (!answer.empty()) SendMessage(answer);
  return true;
}

// The getters take lock_ first and the state's Lock second; code holding Lock must not take lock_,
// or the two could deadlock.
std::vector<uint8_t> TSurfaceBoard::LoadedFPGA() const {
  std::lock_guard<std::mutex> g(lock_);
  if (!update_) return {};
  std::lock_guard<std::mutex> h(update_->Lock);
  return update_->FPGALoaded;
}

std::vector<std::string> TSurfaceBoard::HexLines() const {
  std::lock_guard<std::mutex> g(lock_);
  if (!update_) return {};
  std::lock_guard<std::mutex> h(update_->Lock);
  return update_->HexLines;
}

std::string TSurfaceBoard::TransferredFile() const {
  std::lock_guard<std::mutex> g(lock_);
  if (!update_) return {};
  std::lock_guard<std::mutex> h(update_->Lock);
  return update_->Delivered;
}

namespace {
constexpr uint8_t kLoaderAck = 0xCC;
constexpr uint8_t kLoaderNak = 0x33;
constexpr uint8_t kPing = 0x20;
constexpr uint8_t kDownload = 0x21;
constexpr uint8_t kGetStatus = 0x23;
constexpr uint8_t kSendData = 0x24;
constexpr uint8_t kReset = 0x25;
constexpr uint8_t kSuccess = 0x40;
constexpr uint8_t kUnknownCommand = 0x41;
constexpr uint8_t kFlashFailure = 0x44;
}  // namespace

// Packets may arrive in pieces: bytes collect in LoaderPending over several calls, and the loop
// takes out whole packets until too few bytes remain or a Reset is met.
void TSurfaceBoard::FeedLoader(const uint8_t* bytes, size_t count) {
  std::shared_ptr<TUpdateState> u;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!config_.TiLoader) return;
    if (!update_) update_ = std::make_shared<TUpdateState>();
    u = update_;
  }
  std::vector<std::vector<uint8_t>> replies;
  bool reset = false;
  {
    std::lock_guard<std::mutex> g(u->Lock);
    auto& q = u->LoaderPending;
    q.insert(q.end(), bytes, bytes + count);
    while (!q.empty() && !reset) {
      const uint8_t size = q[0];
      // A single 'U' at the end of the queue falls through and is read as size 85, so it waits
      // there until the second one arrives.
      if (size == 'U' && q.size() >= 2 && q[1] == 'U') {  // auto-baud
        q.erase(q.begin(), q.begin() + 2);
        replies.push_back({0, kLoaderAck});
        continue;
      }
      if (size < 3 || size == kLoaderAck || size == kLoaderNak) {  // fillers and the host's own acknowledgements
        q.erase(q.begin());
        continue;
      }
      if (q.size() < size) break;
      std::vector<uint8_t> packet(q.begin(), q.begin() + size);
      q.erase(q.begin(), q.begin() + size);
      uint8_t sum = 0;
      // The sum covers command and data, not size or checksum, modulo 256: a Ping is 03 20 20.
      for (size_t i = 2; i < packet.size(); ++i) sum = static_cast<uint8_t>(sum + packet[i]);
      if (sum != packet[1]) {
        replies.push_back({0, kLoaderNak});
        continue;
      }
      replies.push_back({0, kLoaderAck});
      const std::vector<uint8_t> data(packet.begin() + 3, packet.end());
      switch (packet[2]) {
        case kPing: break;
        case kDownload:
          // The first four data bytes are the address, which is not used; the size is in the next
          // four.
          u->DeclaredSize = data.size() >= 8 ? uint32_t(data[4]) << 24 | uint32_t(data[5]) << 16 |
                                                   uint32_t(data[6]) << 8 | data[7]
                                             : 0;
          u->Flash.clear();
          u->LoaderStatus = kSuccess;
          break;
        case kSendData:
          u->Flash.insert(u->Flash.end(), data.begin(), data.end());
          // Excess bytes are stored too, so the length no longer matches and Reset does not take
          // the image. With 16 declared, two packets of 8 succeed and one more byte gives
          // kFlashFailure.
          u->LoaderStatus = u->Flash.size() <= u->DeclaredSize ? kSuccess : kFlashFailure;
          break;
        // The checksum of a single data byte is that byte, hence the status twice: 03 40 40.
        case kGetStatus: replies.push_back({3, u->LoaderStatus, u->LoaderStatus}); break;
        case kReset:
          if (u->Flash.size() == u->DeclaredSize) u->Loaded = u->Flash;
          q.clear();
          reset = true;
          break;
        default: u->LoaderStatus = kUnknownCommand; break;
      }
    }
  }
  // WriteAnswer would drop these, since the board is still in its boot loader. BootLoader is
  // cleared only afterwards, so the acknowledgement of Reset goes out before normal parsing
  // resumes.
  for (const auto& r : replies) WriteBytes(r);
  if (reset) {
    std::lock_guard<std::mutex> g(lock_);
    config_.BootLoader = false;
    pending_.clear();
  }
}

std::vector<uint8_t> TSurfaceBoard::LoadedImage() const {
  std::lock_guard<std::mutex> g(lock_);
  if (!update_) return {};
  std::lock_guard<std::mutex> h(update_->Lock);
  return update_->Loaded;
}

}  // namespace surfacesim
