// Channel and parameter numbers the cue list tests share: the test files of
// the folder are compiled a few at a time as one unit.
#pragma once

#include <cstdint>

inline constexpr uint16_t kMono = 0x0100;
inline constexpr uint8_t kLevel = 33, kMute = 34;
inline constexpr uint8_t kTheatre = 22;
