// The concrete meter forms: three full-height forms and three small forms
// of the meter bridge, two mid-height forms of the floating meters, and
// the blank form of an empty bridge strip. They differ in size, in how many
// meters they carry and in a few extra controls (mute keys, a control
// group's fader, a dynamics view); layout, binding and titles are the
// base's. GUI thread only.
#pragma once

#include <string>

#include "screens/strips/meters/BridgeChannelForm.h"

class tVSlider32;
class tHMeter32;

// Sizes of the forms.
constexpr int kBridgeFullWidth = 86, kBridgeFullHeight = 332;
constexpr int kBridgeSmallWidth = 85, kBridgeSmallHeight = 51;
constexpr int kBridgeMasterWidth = 69, kBridgeMasterHeight = 165;

// Five meters (L C R S 5) and the kill key.
class TBridgeFull1Form : public TBridgeChannelForm {
public:
  explicit TBridgeFull1Form(ui::TComponent* Owner);
  tKXButton32* BridgeKillButton = nullptr;
};

// Eleven narrow meters and the low-frequency mark.
class TBridgeFull5Form : public TBridgeChannelForm {
public:
  explicit TBridgeFull5Form(ui::TComponent* Owner);
  tKXButton32* BridgeKillButton = nullptr;
};

// A mono or stereo channel with its dynamics, direct outs, tube stage and
// delay beside the meters.
class TBridgeFullDynForm : public TBridgeChannelForm {
public:
  explicit TBridgeFullDynForm(ui::TComponent* Owner);
  void PositionMeters(tChannel* aChannel, int Mode) override;
  void SetMeterStandard(int Standard) override;
  // The Pellark view (true) or the standard one: the compressor and gate
  // controls are bound to that processing.
  void SwitchProcessingView(bool Vorne);

  void DynamicsCompLabelValueChange(ui::TObject* Sender);
  void DynamicsGateLabelValueChange(ui::TObject* Sender);
  void CompLabelValueChange(ui::TObject* Sender);
  void CompGRLabelValueChange(ui::TObject* Sender);
  void GateLabelValueChange(ui::TObject* Sender);
  void PellarkCompLabelValueChange(ui::TObject* Sender);
  void PellarkGateLabelValueChange(ui::TObject* Sender);
  void GateRedIndValueChange(ui::TObject* Sender);
  void DirOutLabelValueChange(ui::TObject* Sender);
  void TubeLabelValueChange(ui::TObject* Sender);
  void DelayLabelValueChange(ui::TObject* Sender);
  void DelayReadoutValueChange(ui::TObject* Sender);
  // The yellow lamp's glyph for a gate reduction byte a (0 to 255).
  static int YellowLampGlyph(int a);

  std::array<tKXLabel32*, 4> CompScaleLabels{};
  tKXLabel32* CompGRLabel = nullptr;
  tKXLabel32* CompLabel = nullptr;
  tIndicator32* GateRedInd = nullptr;
  tIndicator32* GateYellowInd = nullptr;
  tIndicator32* GateGreenInd = nullptr;
  tKXLabel32* GateLabel = nullptr;
  std::array<tKXLabel32*, 4> GateScaleLabels{};  // the first is Gate0Label
  tVMeter32* BridgeGRMeter51 = nullptr;
  tVMeter32* BridgeGR1Meter51 = nullptr;
  tVMeter32* BridgeGR2Meter51 = nullptr;
  tVMeter32* BridgeGR3Meter29 = nullptr;
  tVMeter32* BridgeDirLeftMeter = nullptr;
  tVMeter32* BridgeDirRightMeter = nullptr;
  tKXLabel32* DirOutLabel = nullptr;
  tKXLabel32* MeterScale60Label = nullptr;
  tVMeter32* BridgeTubeMeterLeft = nullptr;
  tVMeter32* BridgeTubeMeterRight = nullptr;
  tKXLabel32* TubeLabel = nullptr;
  tKXLabel32* DelayLabel = nullptr;
  tHMeter32* BridgeDelayMeter = nullptr;
  tKXLabel32* DelayReadout = nullptr;
  tKXLabel32* DelayReadoutLabel = nullptr;
  tKXButton32* TalkToAuxBridgeButton = nullptr;
  tKXButton32* View = nullptr;
  tMeterScale* DirMeterScale = nullptr;

private:
  bool InDirectOutGroup(const tIndicator32* c) const;
  void ShowCompControls();
};

// A bridge row of the small style: four meters and the three mute keys.
class TBridgeSmallForm : public TBridgeChannelForm {
public:
  explicit TBridgeSmallForm(ui::TComponent* Owner, bool ElevenMeters = false);
  void SetChannel(tConsoleList* aChannel) override;
  // A multi's members' mutes on the three keys.
  void MultiGroupMuteValueChange(ui::TObject* Sender);
  tKXButton32* BridgeChanMuteButton = nullptr;
  tKXButton32* BridgeCGMuteButton = nullptr;
  tKXButton32* BridgeHardMuteButton = nullptr;
};

// Eleven thin meters on a small row.
class TBridgeSmall5Form : public TBridgeSmallForm {
public:
  explicit TBridgeSmall5Form(ui::TComponent* Owner) : TBridgeSmallForm(Owner, true) {}
};

// A control group on a small row: its mute and its fader, no meters.
class TBridgeSmallCForm : public TBridgeChannelForm {
public:
  explicit TBridgeSmallCForm(ui::TComponent* Owner);
  tKXButton32* BridgeMuteButton = nullptr;
  tVSlider32* CGFader = nullptr;
};

// The mid-height forms of the floating meters.
class TBridgeMaster1Form : public TBridgeChannelForm {
public:
  explicit TBridgeMaster1Form(ui::TComponent* Owner);
  void PositionMeters(tChannel* aChannel, int Mode) override;
  tKXButton32* TalkToAuxMasterBridgeButton = nullptr;
};

class TBridgeMaster5Form : public TBridgeChannelForm {
public:
  explicit TBridgeMaster5Form(ui::TComponent* Owner);
};

// An empty bridge strip: its background only.
class TBridgeBlankForm : public TBridgeChannelForm {
public:
  explicit TBridgeBlankForm(ui::TComponent* Owner);
};
