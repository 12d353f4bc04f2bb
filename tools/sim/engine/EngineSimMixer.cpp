/*
 * Keeps the latest data words for each address in one map and works out delay figures from it on
 * request. Take fills the map and follows the bracket depth; the queries scan or look up what it
 * stored. A newer message for an address replaces the older one, so no history is kept.
 */
#include "tools/sim/engine/EngineSimMixer.h"

#include <cstring>

#include "tools/sim/engine/EngineSim.h"

namespace enginesim {

namespace {
constexpr uint16_t kBracket = 0x0019;
// Channel delays (module 19) and matrix send delays (module 7), parameter 8.
constexpr uint16_t kChannelDelay = 19 << 8 | 8;
constexpr uint16_t kMatrixSendDelay = 7 << 8 | 8;
// The delay legs the engine's memory holds per class.
constexpr float kInputDelayLegs = 128;
constexpr float kOutputDelayLegs = 256;
constexpr float kMatrixSendDelayLegs = 256;

// Packs the address without overlap, so the queries can shift the parts out again. ID 0x1308, band
// 2, channel 5 gives 0x130800020005.
uint64_t Key(uint16_t id, uint16_t band, uint16_t channel) {
  return uint64_t(id) << 32 | uint64_t(band) << 16 | channel;
}

// Compares as a float, so negative zero also counts as no delay.
bool NonZeroFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f != 0.0f;
}
}  // namespace

void TEngineMixer::Take(const SimMessage& m) {
  const uint16_t id = m.ID();
  if (id == kBracket) {
    if (m.Data(0) & 1) {
      // A close without an open is ignored, so the depth never falls below 0.
      if (brackets_ > 0) --brackets_;
    } else {
      ++brackets_;
    }
    return;
  }
  if ((id >> 8) == 0) return;
  std::vector<uint32_t> data;
  // Leaves out the three header words and the last word.
  for (size_t i = 0; i + 4 < m.Words.size(); ++i) data.push_back(m.Data(i));
  values_[Key(id, m.Band(), m.Channel())] = std::move(data);
  if (brackets_ > 0) ++bracketed_;
}

void TEngineMixer::Clear() {
  values_.clear();
  brackets_ = 0;
  bracketed_ = 0;
}

bool TEngineMixer::LastValue(uint16_t id, uint16_t band, uint16_t channel, std::vector<uint32_t>& words) const {
  auto it = values_.find(Key(id, band, channel));
  if (it == values_.end()) return false;
  words = it->second;
  return true;
}

int TEngineMixer::DelayedChannels(int section) const {
  int n = 0;
  for (const auto& [key, words] : values_) {
    const uint16_t id = uint16_t(key >> 32), band = uint16_t(key >> 16);
    if (id == kChannelDelay && (band >> 12) == section && !words.empty() && NonZeroFloat(words[0])) ++n;
  }
  return n;
}

// Each address with a delay other than 0 counts as one leg, however long the delay is. 32 delayed
// inputs give 25 percent; the figure is not capped at 100.
std::array<float, 3> TEngineMixer::DelayUsage() const {
  int inputs = 0, others = 0, sends = 0;
  for (const auto& [key, words] : values_) {
    const uint16_t id = uint16_t(key >> 32), band = uint16_t(key >> 16);
    if (words.empty() || !NonZeroFloat(words[0])) continue;
    if (id == kChannelDelay)
      ++((band >> 12) == 0 ? inputs : others);
    else if (id == kMatrixSendDelay)
      ++sends;
  }
  return {100.0f * float(inputs) / kInputDelayLegs, 100.0f * float(others) / kOutputDelayLegs,
          100.0f * float(sends) / kMatrixSendDelayLegs};
}

}  // namespace enginesim
