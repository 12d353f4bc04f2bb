// The other sections of a channel strip screen (the fader section is in
// FaderFrame.h): buss routing and pan, gate, dynamics, EQ, insert, filters
// and input. Each is a designed frame of drawn controls bound by the strip
// screen; the frames add mode-dependent controls, meters made on demand
// and the safe tallies that colour their section labels. GUI thread only.
#pragma once

#include <array>
#include <vector>

#include "ui/kit/FaderFrame.h"

class tMeterScale;

class TBussRoutingFrame : public ui::TFrame {
public:
  explicit TBussRoutingFrame(ui::TComponent* Owner);
  tHSlider32* Panner = nullptr;
  tKXLabel32 *PanLabel, *PanReadout, *ChannelLabel, *FaderTotReadout, *BussLabel, *BussRouteLabel,
      *ControlGroupsLabel, *OutputLabel, *DirectRouteLabel, *SectionLabel;
  tKXButton32 *MuteButton, *GangButton, *SafeButton, *KillButton, *PanPosButton, *DirectButton,
      *FaderSafeTallyButton, *OutputSafeTallyButton, *BussSafeTallyButton, *PanSafeTallyButton,
      *BussRouteTallyButton, *CGMuteButton, *LinkButton;
  tRotary32* LCRBlend = nullptr;
  tKXBevel32 *MultiMemberBevel, *HardMuteBevel;
  void MultiMemberBevelValueChange(ui::TObject* Sender);
};

class TGateFrame : public ui::TFrame {
public:
  explicit TGateFrame(ui::TComponent* Owner);
  tKXLabel32 *GateLabel, *GateThreshReadout, *ExtKeyLabel, *GRLabel;
  tKXButton32 *GateOnButton, *GateRedInd, *GateYellowInd, *GateGreenInd, *DynamicsSafeTallyButton,
      *GateModeTallyButton;
  tRotary32 *GateThreshold, *SCCompThreshold;
  std::array<tKXLabel32*, 4> MeterdBLabels{};  // MeterdBLabel1..4
  tVMeter32* DynamicsGR4Meter = nullptr;
  gfx::TColor LabelColour = 0;

  void GateModeTallyButtonValueChange(ui::TObject* Sender);
  bool IsCompressor() const;
  // The lamps from the gate controller's output value 0..255.
  void GateRedIndValueChange(ui::TObject* Sender);
  void ShowGateLamps(int Output);
  void ClearMeters();
  // The gate's output value and the mode tally's, as the strip screen binds
  // them (unset: 0).
  std::function<float()> GateOutputValue, ModeOutputValue;
};

class TCompressorFrame : public ui::TFrame {
public:
  explicit TCompressorFrame(ui::TComponent* Owner);
  tKXLabel32 *CompLabel, *CompThreshReadout, *CompGainReadout, *MultibandLabel;
  tKXButton32 *CompOnButton, *DynamicsSafeTallyButton, *DynamicsMultiTallyButton;
  tRotary32 *CompThreshold, *CompGain, *DesserThreshold;
  std::array<tKXLabel32*, 4> MeterdBLabels{};
  tVSlider32 *CompIndicator, *Comp1Indicator, *Comp2Indicator, *GateIndicator, *CompSCIndicator, *DesserIndicator;
  tVMeter32 *DynamicsGR1Meter, *DynamicsInMeter, *LeftDynamicsInMeter, *RightDynamicsInMeter;
  tVMeter32 *SurroundLDynamicsInMeter, *SurroundRDynamicsInMeter, *SurroundCDynamicsInMeter;
  tVMeter32 *SurroundLGRMeter, *SurroundRGRMeter, *SurroundCGRMeter;
  // Made on demand.
  tVMeter32 *SurroundSLDynamicsInMeter = nullptr, *SurroundSRDynamicsInMeter = nullptr,
            *SurroundLFEDynamicsInMeter = nullptr;
  tVMeter32 *SurroundSLGRMeter = nullptr, *SurroundSRGRMeter = nullptr, *SurroundLFEGRMeter = nullptr;
  tMeterScale* MeterScale = nullptr;
  uint8_t StereoMode = 1;
  int MeterStandard = 0;  // the meter standard last switched to
  gfx::TColor LabelColour = 0;

  void SetStereoMode(int Mode);
  void SetMeterRects();
  void SetMeterStandard(int Standard);
  void ClearMeters();
  void DynamicsMultiTallyButtonValueChange(ui::TObject* Sender);
  bool IsDesser() const;
  void SetCompSCIndicator();
  // The input meters in use and the gain-reduction meters, left to right.
  std::vector<tVMeter32*> InputMeters() const;
  std::vector<tVMeter32*> GRMeters() const;

private:
  void LayOutSurround();
};

class TEQFrame : public ui::TFrame {
public:
  explicit TEQFrame(ui::TComponent* Owner);
  tKXLabel32 *EQLabel, *DynamicLabel;
  tKXButton32 *EQOnButton, *EQSafeTallyButton;
  tIndicator32* EQGraphIndicator = nullptr;
  std::array<tKXButton32*, 4> DynamicTallyButtons{}, BandOnTallyButtons{};
  std::array<tIndicator32*, 4> DynEQIndicators{};
  tIndicator32* DynamicIndicator = nullptr;
  gfx::TColor LabelColour = 0;
  void DynamicTallyButtonValueChange(ui::TObject* Sender);
  void BandOnTallyButtonValueChange(ui::TObject* Sender);
  void SetDynEQIndicator(tIndicator32* Indicator, tKXButton32* DynamicTally, tKXButton32* BandOnTally);
};

class TInsertFrame : public ui::TFrame {
public:
  explicit TInsertFrame(ui::TComponent* Owner);
  tKXButton32 *InsertButton, *InsertSafeTallyButton;
  tKXLabel32 *SendRouteLabel, *ReturnRouteLabel, *InsertLabel;
  gfx::TColor LabelColour = 0;
};

class TFiltersFrame : public ui::TFrame {
public:
  explicit TFiltersFrame(ui::TComponent* Owner);
  // The low cut on the first row, the high cut on the second: the key,
  // the frequency knob and its readout with its unit.
  tKXButton32 *LoFilterButton = nullptr, *HiFilterButton = nullptr;
  tRotary32 *LoFilterFreq = nullptr, *HiFilterFreq = nullptr;
  tKXLabel32 *LoFilterReadout = nullptr, *HiFilterReadout = nullptr;
  // The readouts' units, "Hz" or "kHz" as the frequency shown asks.
  tKXLabel32 *LoFilterReadoutLabel = nullptr, *HiFilterReadoutLabel = nullptr;

protected:
  // A derived section makes the controls in its own style.
  TFiltersFrame(ui::TComponent* Owner, bool MakeControls);
};

class TInputFrame : public ui::TFrame {
public:
  explicit TInputFrame(ui::TComponent* Owner);
  tKXLabel32 *InputRouteLabel, *NumberLabel;
  tKXButton32 *Phantom48Button, *InputTubeOnButton, *InputDelayOnButton, *InputPadChButton, *PhaseButton,
      *RightPhaseButton, *PhaseTallyButton, *AltInputButton, *AltInputTallyButton, *GainTrackButton,
      *InputSafeTallyButton;
  tVMeter32 *InputMeter, *RightInputMeter;
  tRotary32 *InputGain, *BigInputTrim, *SmallInputTrim, *InputTubeDrive, *InputTubeBias, *InputCoarseDelay,
      *InputFineDelay;
  tMeterScale* MeterScale = nullptr;
  gfx::TColor LabelColour = 0;
  void SetStereoMode(int Mode);
  void PhaseTallyButtonValueChange(ui::TObject* Sender);
  void SetMeterStandard(int Standard);
};
