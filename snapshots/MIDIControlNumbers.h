// A cue's MIDI control number: the control change on MIDI channel 16 that
// fires the cue and that the cue sends when fired. The low byte is the
// controller (16 to 19), the high byte the value (0 to 127); 0 is none.
// Controller 19 with the values 126 and 127 fires the previous and the
// next cue, so no cue ever carries either.
#pragma once

#include <cstdint>

namespace midictl {

constexpr uint16_t kFirstController = 16, kLastController = 19;
constexpr uint16_t kValues = 128;
constexpr uint16_t kFirePrevValue = 126, kFireNextValue = 127;
// Every number the four controllers can carry.
constexpr int kNumbers = (kLastController - kFirstController + 1) * kValues;

constexpr uint16_t ControllerOf(uint16_t Number) { return Number & 0xFF; }
constexpr uint16_t ValueOf(uint16_t Number) { return Number >> 8; }
constexpr uint16_t NumberOf(uint16_t Controller, uint16_t Value) { return uint16_t(Value << 8 | Controller); }
// A number that a control change on channel 16 can carry (the reserved
// two among them). A session or a peer may hold others.
constexpr bool Usable(uint16_t Number) {
  return ControllerOf(Number) >= kFirstController && ControllerOf(Number) <= kLastController &&
         ValueOf(Number) < kValues;
}
constexpr bool Reserved(uint16_t Number) {
  return ControllerOf(Number) == kLastController && ValueOf(Number) >= kFirePrevValue;
}

}  // namespace midictl
