// The automation event stream of sessions (section 241) and mix pass files:
// flat 12-byte little-endian records in time order. An event record holds
// the first four tControlID bytes, the channel type byte, a zero byte, the
// flags (event flags in the low byte) and the value as f32 (for a snapshot
// event the cue number); a time record (flags without 0x80 and 0x20) holds
// the time in quarter frames; one end record (flags 0x20, all else zero)
// closes the stream. Plain codec: no list, no console, no globals.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "automation/MixPasses.h"
#include "core/model/ControlID.h"

class tKXStream;

namespace evflag {
constexpr uint8_t Event = 0x80;     // every stored event
constexpr uint8_t End = 0x20;       // the end of the stream
constexpr uint8_t Snapshot = 0x10;  // fires a cue; the value is its number
constexpr uint8_t Loaded = 0x02;    // set on every event the list creates
}  // namespace evflag

constexpr int kEventRecordSize = 12;

struct tStreamEvent {
  int32_t Time = 0;  // quarter frames
  tControlID ID;
  uint8_t Flags = 0;
  float Value = 0;
};

// Writes the events (in time order): a time record before each event whose
// time differs from the last one written (the first always gets one), the
// event, and the end record.
void WriteAutomationEvents(tKXStream& S, const std::vector<tStreamEvent>& Events);
// Reads records up to the end record or the end of the stream and hands
// each event, with its time, to Store; once Store refuses one, the rest are
// read and ignored. True when every event was stored.
bool LoadAutomationEvents(tKXStream& S, const std::function<bool(const tStreamEvent&)>& Store);
