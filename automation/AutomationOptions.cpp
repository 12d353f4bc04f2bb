/*
 * Reads the option bits and the auto-null time from a console record and hands them to the
 * real-time layer as switches.
 */
#include "automation/AutomationOptions.h"

#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"

// Bits of 16 and above give false before any shift is made; bit 5 tests mask 0x20.
bool AutomationOption(uint8_t Bit) { return Bit < 16 && (ConsoleRec.AutomationOptions >> Bit) & 1u; }

int32_t MaxAutoNullPeriod() { return TimecodeToCount(0, 0, 59, false, FrameRate); }

tAutomationSwitches AutomationSwitchesOf(const tConsoleRec& Rec) {
  auto on = [&Rec](uint8_t Bit) { return ((Rec.AutomationOptions >> Bit) & 1u) != 0; };
  tAutomationSwitches s;
  s.ReverseRecording = on(aoReverseRecording);
  s.TouchRecord = on(aoTouchRecord);
  s.RelativeTrim = on(aoRelativeTrim);
  s.AutoNullOnRelease = on(aoAutoNullOnRelease);
  s.AutoNullEnabled = on(aoAutoNullEnabled);
  s.AutoNullTime = Rec.AutoNullPeriod;
  return s;
}

void ApplyConsoleAutomationOptions() { ApplyAutomationOptions(AutomationSwitchesOf(ConsoleRec)); }
