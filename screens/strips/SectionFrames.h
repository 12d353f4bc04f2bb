// The small section frames that strip screens place inside themselves: the
// aux send row (the strip copies its designed row for every aux), the group
// trim and delay section, the talk-to-direct section and the surround
// panner. Each frame only builds its drawn controls, their looks, response
// curves and message headers, and switches a few of its own controls; the
// owning strip form binds them and reacts to their events.
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gfx/Types.h"
#include "platform/ui/Forms.h"

class tIndicator32;
class tJoystick32;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class tHSlider32;
class tRotary32;
class tVSlider32;

// One aux send row of 42 pixels at the top of a 140 x 252 frame; the hidden
// tallies sit right of the strip's 85 pixels. The row's aux-wide controls
// (the aux's name and mix safe) carry channel type 5 in byte 3 of their
// headers; the strip puts the aux's number into byte 2.
class TAuxSendsFrame : public ui::TFrame {
public:
  static constexpr int kRowHeight = 42;
  explicit TAuxSendsFrame(ui::TComponent* Owner);

  tKXButton32* AuxOnButton = nullptr;
  tHSlider32* AuxSendPan = nullptr;
  tKXButton32* AuxPrePostButton = nullptr;
  tKXLabel32* AuxSendReadout = nullptr;
  tKXLabel32* ReadoutdB = nullptr;
  tRotary32* AuxSendGain = nullptr;
  tKXLabel32* AuxSendLabel = nullptr;
  tKXBevel32* BackgroundBevel = nullptr;
  tKXButton32* AuxSafeTallyButton = nullptr;
  tKXButton32* AuxLinkPanTallyButton = nullptr;
  tKXButton32* AuxMixSafeTallyButton = nullptr;
  tKXButton32* AuxNodeSoloTallyButton = nullptr;
  tKXButton32* AuxPivexProcessingIndicator = nullptr;
  tKXButton32* KlangIndicatorButton = nullptr;
  tKXButton32* KlangSoloTallyButton = nullptr;
  tKXButton32* AuxNodeSafeTallyButton = nullptr;
};

// The group trim, phase, tube and input delay section (85 x 85).
class TBussTrimFrame : public ui::TFrame {
public:
  explicit TBussTrimFrame(ui::TComponent* Owner);

  // Which delay encoder the surface holds: 0 none, 1 the coarse delay, 2 the
  // fine delay. The rotary of that delay shows, and its readout wears the
  // assigned border.
  void SwitchDelayAssignment(int Assigned);
  // The group's labels turn red while its input is safe.
  void InputSafeTallyButtonValueChange(ui::TObject* Sender);

  tKXBevel32* BackgroundBevel = nullptr;
  tRotary32* TrimGain = nullptr;
  tKXButton32* PhaseButton = nullptr;
  tKXLabel32* TrimGainReadout = nullptr;
  tKXButton32* DelayButton = nullptr;
  tKXLabel32* DelayLabel = nullptr;
  tRotary32* InputDelay = nullptr;
  tKXLabel32* DelaySamplesReadout = nullptr;
  tKXLabel32* SamplesLabel = nullptr;
  tKXLabel32* TrimLabel = nullptr;
  tKXLabel32* BussLabel = nullptr;
  tKXLabel32* BussNumberLabel = nullptr;
  tKXLabel32* DelayTotalReadoutLabel = nullptr;
  tKXLabel32* DelayTotalReadout = nullptr;
  tRotary32* InputDelayFine = nullptr;
  tKXButton32* InputSafeTallyButton = nullptr;
  tRotary32* InputTubeDrive = nullptr;
  tRotary32* InputTubeBias = nullptr;
  tKXButton32* InputTubeOnButton = nullptr;
  tKXBevel32* ExpandedBevel = nullptr;
  tKXLabel32* TrimdBLabel = nullptr;
  // Border colours of the delay readouts: [0] the normal look, [1] the
  // assigned look.
  std::array<gfx::TColor, 2> AssignedBorder1{};
  std::array<gfx::TColor, 2> AssignedBorder2{};
};

// The talk-to-direct section (83 x 43).
class TTalkDirectFrame : public ui::TFrame {
public:
  explicit TTalkDirectFrame(ui::TComponent* Owner);

  tKXBevel32* BackgroundBevel = nullptr;
  tRotary32* TalkDirectGain = nullptr;
  tKXButton32* TalkToDirectButton = nullptr;
  tKXLabel32* TalkSendReadout = nullptr;
  tKXLabel32* TalkLabel = nullptr;
  tKXLabel32* ReadoutdB = nullptr;
};

// The surround panner (85 x 76): a joystick for left-right and front-back,
// the LCR blend and the LFE level and route.
class TSurroundPanFrame : public ui::TFrame {
public:
  explicit TSurroundPanFrame(ui::TComponent* Owner);

  tKXBevel32* BackgroundBevel = nullptr;
  tJoystick32* Joystick = nullptr;
  tKXLabel32* PanReadout = nullptr;
  tKXLabel32* PanFBReadout = nullptr;
  tKXLabel32* LrLcrLabel = nullptr;
  tRotary32* LCRBlend = nullptr;
  tRotary32* SubLevel = nullptr;
  tKXLabel32* SubLevelReadout = nullptr;
  tVSlider32* PanFBSlider = nullptr;
  tKXButton32* SubRouteButton = nullptr;
  tKXLabel32* SubLevelLabel = nullptr;
};
