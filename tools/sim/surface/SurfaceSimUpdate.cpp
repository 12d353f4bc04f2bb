// The surface boards' side of firmware loads: Intel hex lines (code 9),
// each answered with a status byte, and the packet file transfer (code 11:
// start, numbered data packets, end with the file's 16-bit sum), each
// packet answered with a result byte.
#include <mutex>

#include "tools/sim/surface/SurfaceSim.h"

namespace surfacesim {

struct TSurfaceBoard::TUpdateState {
  std::mutex Lock;
  size_t HexAnswered = 0;
  size_t TransferAnswered = 0;
  std::vector<std::string> HexLines;
  uint32_t Packets = 0;
  std::string Receiving;
  std::string Delivered;
};

namespace {

uint32_t BigEndian32(const std::vector<uint8_t>& p, size_t at) {
  return uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | uint32_t(p[at + 3]);
}

}  // namespace

bool TSurfaceBoard::AnswerUpdate(const std::vector<uint8_t>& p) {
  if (p.empty() || (p[0] != 9 && p[0] != 11)) return false;
  const TBoardConfig c = Config();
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
      answer = u->HexAnswered < c.HexLineAnswers.size() ? c.HexLineAnswers[u->HexAnswered] : 0;
      ++u->HexAnswered;
      if (answer == 0) u->HexLines.emplace_back(p.begin() + 1, p.end());
    } else {
      answer = u->TransferAnswered < c.TransferAnswers.size() ? c.TransferAnswers[u->TransferAnswered] : 0;
      ++u->TransferAnswered;
      if (answer == 0 && p.size() >= 2) {
        if (p[1] == 0 && p.size() >= 6) {
          u->Packets = BigEndian32(p, 2);
          u->Receiving.clear();
        } else if (p[1] == 1 && p.size() >= 6) {
          // A packet sent again replaces itself.
          const size_t at = size_t(BigEndian32(p, 2)) * 248;
          if (u->Receiving.size() < at + p.size() - 6) u->Receiving.resize(at + p.size() - 6);
          u->Receiving.replace(at, p.size() - 6, std::string(p.begin() + 6, p.end()));
        } else if (p[1] == 2 && p.size() >= 4) {
          uint16_t sum = 0;
          for (char ch : u->Receiving) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(ch));
          if (sum != (uint16_t(p[2]) << 8 | p[3])) answer = 2;
          else u->Delivered = u->Receiving;
        }
      }
    }
  }
  if (!c.AnswerUpdates) return true;
  if (p[0] == 9)
    SendMessage({9, answer});
  else
    SendMessage({11, 0, answer});
  return true;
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

}  // namespace surfacesim
