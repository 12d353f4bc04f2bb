// The timecode, transport and GPIO panel: incoming timecode, its source and
// frame rate, the transport state, track arms and GPI inputs; transport
// commands, jog and shuttle, a locate time, the timecode source and frame
// rate, timecode and transport outputs, track arms, GPO outputs and the
// MIDI and 9-pin loopback test. Opened from the local IO panel.
#pragma once

#include <array>

#include "tools/surfacetest/TestPanel.h"

class tKXButton32;

class TTCTestForm : public TSurfaceTestPanel {
public:
  TTCTestForm();

  uint8_t CardFrameRate = 25;
  std::array<tKXLabel32*, 16> StateLabels{};  // by motion-state bit; none for 4, 7, 15
  std::array<tKXButton32*, 48> TrackArmButtons{};
  std::array<tKXLabel32*, 16> GPILabels{};
  std::array<tKXButton32*, 16> GPOButtons{};
  tKXButton32 *StopButton = nullptr, *PlayButton = nullptr, *RecordButton = nullptr, *FForwardButton = nullptr,
              *RewindButton = nullptr;
  tKXButton32 *JogBackButton = nullptr, *JogForwardButton = nullptr, *JogModeButton = nullptr,
              *ShuttleModeButton = nullptr;
  std::array<tKXButton32*, 4> SourceButtons{};  // MASTER, MIDI, 9 PIN D, 9 PIN E
  std::array<tKXButton32*, 4> RateButtons{};    // 24, 25, 29.97, 30
  tKXButton32* DropButton = nullptr;
  tKXButton32 *TCSendMIDIButton = nullptr, *MCSendMIDIButton = nullptr, *MCSendSonyButton = nullptr;
  tKXLabel32* LocateTimeLabel = nullptr;
  tKXButton32* LocateButton = nullptr;
  // Up and down by field: hours, minutes, seconds, frames.
  std::array<tKXButton32*, 4> IncButtons{};
  std::array<tKXButton32*, 4> DecButtons{};
  tKXLabel32 *HoursLabel = nullptr, *MinutesLabel = nullptr, *SecondsLabel = nullptr, *FramesLabel = nullptr;
  tKXLabel32 *FrameCountLabel = nullptr, *FrameFreqLabel = nullptr;
  tKXButton32* LoopbackButton = nullptr;
  tKXLabel32 *MIDIloopbackIndicator = nullptr, *SonyLoopbackIndicator = nullptr;
  tKXButton32* TCButton = nullptr;  // "Audio Channels"
  tKXButton32* UpdateCodeButton = nullptr;

  void SetPort(uint8_t port) { nPort = port; }
  void Process_Message(const std::string& message) override;
  void StepLocate(int field, int step);
  void SendTrackArms();
  void SendGPOs();

private:
  void Send(std::initializer_list<int> bytes);
  void FrameRateButtonChange(tKXButton32* button);
};
