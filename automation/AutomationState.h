// The automation clock and transport state that the real-time controls
// read, and the automation events that an auto-null ramp walks. The
// transport module (automation/Transport.h) and the timecode sources drive
// these.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/model/RTControl.h"

// The current time in quarter frames at FrameRate: written by the timecode
// section's time message and, in offline and windowed runs, by the internal
// clock on the timer thread, so it is read and written whole.
extern std::atomic<int32_t> CurrentTimecode;
// Neither fast forward nor rewind runs: values are recorded only then.
extern bool NotWinding;
// The transport state holds Play or Record.
extern bool AutomationRunning;
// The transport state's reverse bit.
extern bool TransportReversing;
// Automation keys offer "TRIM" where they would offer "RECORD".
extern bool AutomationTrimOption;
// Frames per second of the timecode: the console's FrameRate
// (core/model/ConsoleRoutines.h), which the timecode settings set.

// One automation event, linked in time order.
struct tEvent {
  tEvent* prev = nullptr;
  tEvent* next = nullptr;
  int32_t Timecode = 0;
  tEventData EventData;
  float OldValue = 0;
};
// The event at the play position, or none.
extern tEvent* PlayPosition;

// The value of the last recorded value event (not a mode event) of the
// control met walking from the play position forward up to t2 (t1 < t2)
// or backward down to t2 (t2 < t1); false when none is met.
bool RecordedValueTowards(tRTControl* Control, int32_t t1, int32_t t2, float& Value);

// Points the real-time controls' automation link at this state.
void ConnectAutomationToRTControls();
