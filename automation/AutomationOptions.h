// The automation options as the console record keeps them (the option bits
// of tConsoleRec.AutomationOptions and the auto-null time AutoNullPeriod),
// and the real-time layer's switches made from them. The record is the one
// place the options live; the switches of the real-time layer are a copy
// that ApplyConsoleAutomationOptions refreshes whenever the record changes
// (an option command, a session loaded, the console built). GUI thread only.
#pragma once

#include <cstdint>

#include "core/model/RTControl.h"

struct tConsoleRec;

// The bits of AutomationOptions; option command n of group 1200 sets bit
// n - 10.
enum : uint8_t {
  aoSwitchRecToPlay = 2,    // "Switch Rec to Play on STOP"
  aoWriteOnStop = 3,        // "Write to Start/End on STOP"
  aoCaptureStart = 4,       // "Capture Start time on PLAY"
  aoReverseRecording = 5,   // "Reverse Recording"
  aoTouchRecord = 6,        // "Touch Record"
  aoRelativeTrim = 7,       // "Relative Trim"
  aoAutoNullOnRelease = 8,  // "Auto-null on release"
  aoAutoNullEnabled = 9,    // "Auto-nulling enabled"
};
constexpr uint8_t kFirstAutomationOption = aoSwitchRecToPlay, kLastAutomationOption = aoAutoNullEnabled;

// Whether the running session has option Bit on.
bool AutomationOption(uint8_t Bit);

// The longest auto-null time: one minute in quarter frames at the present
// FrameRate (240 x FrameRate).
int32_t MaxAutoNullPeriod();

// The real-time switches that Rec asks for: bits 5 to 9 and the auto-null
// time. Reads nothing else.
tAutomationSwitches AutomationSwitchesOf(const tConsoleRec& Rec);

// ApplyAutomationOptions with the running session's record: sets
// AutomationSwitches and the two mode-table entries that relative trim
// decides.
void ApplyConsoleAutomationOptions();
