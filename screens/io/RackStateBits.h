// The bits of a card slot's state and of a rack's rate that the Audio I-O
// panel shows and its commands set, and the engine number that names no
// engine: one definition for the panel's values and its commands.
#pragma once

#include <cstdint>

#include "core/model/RackTable.h"

namespace rackbits {

inline constexpr uint8_t kSlotSplit = 0x02, kSlotSplitGainTrack = 0x04;
// The mark of a slot whose card changed since the loops were last mapped.
inline constexpr uint8_t kSlotChanged = 0x80;
inline constexpr uint8_t kNoEngine = 255;
inline constexpr uint8_t kSmux = RackFlag::HighRate, kHispeed = RackFlag::KeepLowRate;

}  // namespace rackbits
