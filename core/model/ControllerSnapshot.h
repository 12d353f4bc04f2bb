// One controller's stored value in the 8-byte record that snapshots,
// presets and preset tables of every console of the family share.
#pragma once

#include <cstdint>

// For routes, control-group bit sets and other packed values the 32-bit
// pattern is the datum: it is moved as raw bits, never converted.
struct tControllerSnapshot {
  static constexpr int kStoredSize = 8;
  uint8_t ParameterID = 0;
  uint8_t ModuleID = 0;
  uint8_t BandID = 0;
  uint8_t Flags = 0;
  float Value = 0;
};
