// The Speakers panel: creates, names, deletes and assigns the control-room
// speaker sets, and sets each speaker's routes, trim and delay and each
// set's insert, delay and calibration. Every change runs a command of
// group 1602. GUI thread only.
#pragma once

#include <cstdint>

class TSpeakersForm;

namespace spkcmd {
constexpr uint16_t kGroup = 1602;
enum : uint16_t {
  kPanel = 0,
  kNew = 1,
  kRename = 2,
  kAssign = 3,
  kInsertSendRoute = 4,
  kInsertReturnRoute = 5,
  kOutputRoute = 6,
  kTrim = 7,
  kInsertOn = 8,
  kDelete = 9,
  kDelay = 10,
  kCalibrationLevel = 11,
  kCalibrationOn = 12,
  kCalibrationName = 13,
  kDelaySwitch = 14,
  kPreOutputRoute = 15,
};
// A speaker of a set as the commands name it.
constexpr int32_t SpeakerIndex(int Set, int Speaker) { return int32_t(uint32_t(Set) << 16 | uint32_t(Speaker & 0xFFFF)); }
}  // namespace spkcmd

// Registers group 1602 and the model's route clearing (once, at the
// program's start).
void InstallSpeakersPanel();

// The monitoring panel opened the Speakers panel for speaker button
// nSpeaker (1..3). Nothing without a panel.
void SpeakersSetSpeakerButton(int nSpeaker);
// The delay units changed: an open panel shows its delays in the new ones.
void RefreshSpeakerDelays();
// The Sources panel opens its routing panel: this one's closes.
void CloseSpeakersRouting();
// The monitoring panel closes for good.
void CloseSpeakersPanel();

// The open panel, or null.
TSpeakersForm* SpeakersPanel();
