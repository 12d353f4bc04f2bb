// HD-SDI cards in the slots of stage racks, as the console meets them: each
// setting or request travels in engine message 0x0B8B to the rack's port,
// six bytes closed by a 16-bit sum; the card keeps what it is set, answers
// what it is asked and reports what changes on its own.
#include "tools/sim/engine/EngineSim.h"

namespace enginesim {

namespace {
constexpr uint16_t kHDSDIMessageID = 0x0B8B;
constexpr uint8_t kRequest = 64, kSet = 65, kLength = 4;
constexpr uint8_t kVideoStatus = 67, kVideoFormat = 107;
size_t CardKey(int port, int slot) { return (static_cast<size_t>(port) & 0xFF) << 3 | (static_cast<size_t>(slot) & 7); }
uint16_t Sum(uint8_t code, uint8_t parameter, uint8_t value) {
  return static_cast<uint16_t>((code << 8 | kLength) + (value << 8 | parameter));
}
}  // namespace

void TEngineSim::SetHDSDICard(int port, int slot) {
  std::lock_guard<std::mutex> g(m_);
  auto& c = hdsdiCards_[CardKey(port, slot)];
  c = std::make_unique<THDSDICard>();
  // A 1080/25 picture at a whole frame rate is coming in.
  c->Parameters[kVideoStatus] = 3;
  c->Parameters[kVideoFormat] = 0x80 | 13;
}

std::vector<std::pair<uint8_t, uint8_t>> TEngineSim::HDSDISettings(int port, int slot) {
  std::lock_guard<std::mutex> g(m_);
  const auto& c = hdsdiCards_[CardKey(port, slot)];
  return c ? c->Settings : std::vector<std::pair<uint8_t, uint8_t>>();
}

uint8_t TEngineSim::HDSDIParameter(int port, int slot, uint8_t parameter) {
  std::lock_guard<std::mutex> g(m_);
  const auto& c = hdsdiCards_[CardKey(port, slot)];
  return c ? c->Parameters[parameter & 0x7F] : 0;
}

int TEngineSim::HDSDIRequests(int port, int slot) {
  std::lock_guard<std::mutex> g(m_);
  const auto& c = hdsdiCards_[CardKey(port, slot)];
  return c ? c->Requests : 0;
}

int TEngineSim::HDSDIRefused(int port, int slot) {
  std::lock_guard<std::mutex> g(m_);
  const auto& c = hdsdiCards_[CardKey(port, slot)];
  return c ? c->Refused : 0;
}

void TEngineSim::ChangeHDSDIParameter(int port, int slot, uint8_t parameter, uint8_t value) {
  {
    std::lock_guard<std::mutex> g(m_);
    auto& c = hdsdiCards_[CardKey(port, slot)];
    if (!c) return;
    c->Parameters[parameter & 0x7F] = value;
    SendHDSDILocked(static_cast<uint16_t>(port), slot, parameter, value);
  }
  if (OnOutput) OnOutput();
}

void TEngineSim::SendHDSDILocked(uint16_t port, int slot, uint8_t parameter, uint8_t value) {
  const uint16_t sum = Sum(kSet, parameter, value);
  const uint8_t bytes[6] = {kLength, kSet, parameter, value, static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8)};
  SendBytesLocked(kHDSDIMessageID, port, static_cast<uint16_t>(slot * 8), bytes, sizeof bytes);
}

bool TEngineSim::ProcessHDSDI(const SimMessage& m) {
  if (m.ID() != kHDSDIMessageID || m.Channel() % 8 != 0 || m.Channel() >= 64) return false;
  const int slot = m.Channel() / 8;
  THDSDICard* c = hdsdiCards_[CardKey(m.Band(), slot)].get();
  if (!c) return false;
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(m.Data(static_cast<size_t>(i / 4)) >> (8 * (i % 4)));
  const uint8_t code = b[1], parameter = b[2], value = b[3];
  if (b[0] != kLength || (code != kSet && code != kRequest) || parameter > 127 ||
      (b[4] | b[5] << 8) != Sum(code, parameter, value)) {
    ++c->Refused;
    return true;
  }
  if (code == kRequest) {
    ++c->Requests;
    SendHDSDILocked(m.Band(), slot, parameter, c->Parameters[parameter]);
    return true;
  }
  c->Settings.push_back({parameter, value});
  if (parameter != kVideoStatus && parameter != kVideoFormat) c->Parameters[parameter] = value;
  return true;
}

}  // namespace enginesim
