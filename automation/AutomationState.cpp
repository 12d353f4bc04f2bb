/*
 * Holds the clock and transport variables and gives the real-time controls small functions that
 * read them at each call, so a later change is seen without connecting again.
 */
#include "automation/AutomationState.h"

#include "core/model/ConsoleRoutines.h"

std::atomic<int32_t> CurrentTimecode{0};
bool NotWinding = true;
bool AutomationTrimOption = false;
bool AutomationRunning = false;
bool TransportReversing = false;
tEvent* PlayPosition = nullptr;

namespace {
bool IsValueEventOf(const tEvent* e, const tRTControl* c) {
  return e->EventData.Controller == c && !(e->EventData.Flags & (1u << rkMode));
}
}  // namespace

// The walk goes on after a match, so the match nearest t2 wins. t1 only picks the direction; equal
// times give false, and Value is untouched when nothing is met.
bool RecordedValueTowards(tRTControl* Control, int32_t t1, int32_t t2, float& Value) {
  bool found = false;
  if (t1 < t2) {
    for (const tEvent* e = PlayPosition; e && e->Timecode <= t2; e = e->next)
      if (IsValueEventOf(e, Control)) {
        Value = e->EventData.Value;
        found = true;
      }
  } else if (t2 < t1) {
    for (const tEvent* e = PlayPosition; e && e->Timecode >= t2; e = e->prev)
      if (IsValueEventOf(e, Control)) {
        Value = e->EventData.Value;
        found = true;
      }
  }
  return found;
}

void ConnectAutomationToRTControls() {
  // Relaxed order gives a whole number but orders no other memory around it.
  ModelAutomationHooks.CurrentTime = [] { return CurrentTimecode.load(std::memory_order_relaxed); };
  ModelAutomationHooks.Running = [] { return AutomationRunning; };
  ModelAutomationHooks.Reversing = [] { return TransportReversing; };
  ModelAutomationHooks.WriteEnabled = [] { return NotWinding; };
  ModelAutomationHooks.FrameRate = [] { return FrameRate; };
  ModelAutomationHooks.RecordedValue = RecordedValueTowards;
}
