// The console's settings for the timecode section of the work surface: the
// source it reads, the frame rate, the outputs that carry timecode and
// machine control, and the machines switched off-line. The settings live in
// the session's console record (ConsoleRec: TimecodeSource, FrameRateIndex,
// TimecodeSend, TransportSend, OffLineFilters); the machines switched
// off-line are run-time state. The Send routines put the settings on the
// section's port as short device messages; nothing is sent while no
// timecode section is known (TimecodePort 0). GUI thread only.
#pragma once

#include <cstdint>

// Timecode sources (TimecodeSource, and the off-line bit of each machine).
enum : uint8_t {
  tcsMaster = 1,
  tcsSMPTE = 2,
  tcsMIDI = 3,
  tcsNinePinD = 4,
  tcsNinePinE = 5,
};
constexpr uint8_t kFirstTimecodeSource = tcsMaster, kLastTimecodeSource = tcsNinePinE;

// Bits of TimecodeSend (outputs carrying timecode) and of TransportSend
// (machine-control outputs; bit 6 mirrors the transport keys to peers).
enum : uint8_t {
  tcoSMPTE = 2,
  tcoMIDI = 3,
  mcoMIDI = 3,
  mcoNinePin = 4,
  mcoMirroredConsoles = 6,
};

// Frame-rate choices (FrameRateIndex): 1 "24", 2 "25", 3 "29" (29.97),
// 4 "29drop", 5 "30", 6 "30drop".
constexpr int kFirstFrameRateChoice = 1, kLastFrameRateChoice = 6;
bool ValidFrameRateChoice(int Choice);
// The counting rate of a choice (24, 25 or 30 frames a second).
int CountingRateOfChoice(int Choice);
// The section's codes of a choice: its frame rate (0x13) and counting
// rate (0x14).
uint8_t FrameRateCodeOfChoice(int Choice);
uint8_t CountingRateCodeOfChoice(int Choice);
// The choice a received frame-rate code names, 0 for an unknown code.
uint8_t ChoiceOfFrameRateCode(uint8_t Code);

// The machines switched off-line (bits 2 to 5 by source number). Not saved.
extern uint8_t OfflineSources;
// The chosen source's machine is off-line: the section reads Master.
bool TimecodeSourceOffline();
// At least one machine is linked to "ALL" and every linked one is off-line.
bool AllLinkedMachinesOffline();

// 0x13 frame rate and 0x14 counting rate for FrameRateIndex.
void SendTimecodeFrameRate();
// 0x12 with the source (Master while the source's machine is off-line),
// then, unless it is off-line, the frame-rate messages.
void SendTimecodeSource();
// 0x16 for the SMPTE and MIDI timecode outputs, then 0x17 for the MIDI and
// 9-pin machine control: each on when its setting has it and its machine
// is not off-line.
void SendTimecodeOutputs();
// Both machine-control outputs off (the session closes while the
// transport runs).
void SwitchOffTimecodeOutputs();
