// The console-wide settings of a session (channel and buss counts, meter,
// LCD, timecode, sample rate and oscillator options), held in every session
// file header as a 123-byte record. In memory each field has its own type;
// the session file code writes and reads it field by field.
#pragma once

#include <array>
#include <cstdint>

// LCDoptions bit 5: delay times step in whole milliseconds.
constexpr uint8_t kLCDWholeMsDelays = 1u << 5;
// MasterGroupID while no master group is chosen.
constexpr uint8_t kNoMasterGroup = 255;

struct tConsoleRec {
  static constexpr int kStoredSize = 123;

  uint8_t StereoMode = 0;
  uint8_t ExtensionsUsed = 0;
  // Channel counts by stereo width: element w - 1 holds the count of width w
  // (1 mono ... 8 for 7.1).
  std::array<uint16_t, 8> nInputs{};
  std::array<uint16_t, 8> nAuxes{};
  std::array<uint16_t, 8> nGroups{};
  uint8_t MeterStandard = 0;
  uint8_t LCDoptions = 0;  // bit 5: delays in whole milliseconds (kLCDWholeMsDelays)
  uint16_t MiscOptions = 0;
  uint8_t MoreMiscOptions = 0;
  uint8_t OscStereoID = 0;
  uint8_t MasterGroupID = 255;  // 255: none chosen
  uint8_t Capitals = 0;
  uint8_t TimecodeSource = 0;
  uint8_t FrameRateIndex = 0;
  uint8_t OffLineFilters = 0;
  uint8_t TimecodeSend = 0;
  uint8_t TransportSend = 0;
  uint16_t AutoNullPeriod = 0;
  float OscSurroundIDLevel = 0;
  uint8_t InputAssignment = 0;
  uint16_t ExternalOptions = 0;
  uint8_t ExtraOptions = 0;
  uint8_t BridgeLightBrightness = 0;
  uint8_t BridgeScreenBrightness = 0;
  uint8_t TouchScreenBrightness = 0;
  uint8_t SurfaceLEDBrightness = 0;
  uint8_t PrerollFrames = 0;
  uint8_t TouchKeyboard = 0;
  uint8_t MeterOversHold = 0;
  uint8_t SocketListenSoloChoice = 0;
  uint8_t Selected4AuxAssignment = 0;
  uint8_t AutomationViewFollow = 0;
  float SampleFrequency = 48000;  // Hz
  float VideoFrameRate = 0;
  float OscFrequency = 0;
  float OscLevel = 0;
  uint8_t BussingMode = 0;
  uint8_t RTZRewindTime = 0;
  uint8_t Archive = 0;
  uint16_t AutomationOptions = 0;
  uint16_t MeterAttack = 0;
  uint16_t MeterRelease = 0;
  uint16_t MeterPeakHold = 0;
  uint8_t nSoftChannels = 0;
  uint8_t nMatrixOutputs = 0;
  uint8_t nControlGroups = 0;
  uint8_t nMultiGroups = 0;
  uint8_t nMatrixInputs = 0;
  uint8_t nGraphicEQs = 0;
  std::array<uint8_t, 4> FaderDetents{};  // a set of fader detent kinds
  uint16_t DisableOptions = 0;
  uint8_t FennikRackDisplayOptions = 0;
};

// The console record of the running session.
extern tConsoleRec ConsoleRec;

// The console type's default record, which a new console is built from:
// filled with ConsoleRec from ConsoleTypeDefaultRec where the program
// starts.
extern tConsoleRec DefaultConsoleRec;
// The default channel and buss counts of a console type; a type without a
// table gives an empty console.
tConsoleRec ConsoleTypeDefaultRec(uint8_t aConsoleType);
