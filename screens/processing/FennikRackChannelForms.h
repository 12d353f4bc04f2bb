// The panels of one rack channel inside the rack panel: six bands of
// dynamics, each on its band frame, the "all" knobs that move one parameter
// of every band by the same raw amount, the dynamics angle and release
// shape, the output trim and meters, the side-chain keys, the listen source
// and the response graph of the channel's rack type. A "Torvel 6" channel
// shows on the C6 panel (four crossover bands, two bells), a "Quilla 6"
// channel on the F6 panel (six bells or shelves). Every control is bound to
// the rack module's controller its message header names; the graph follows
// the controls and is dragged to move them, and every 10 ms the bands'
// control-voltage meters move its total curve. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/strips/ChannelForm.h"

class tFennikRackGraph;
class tFennikRackC6Graph;
class tFennikRackF6Graph;
class tMeterScale;
class tReleaseShapeGraph;
class tRotary32;
class tVMeter32;
class tVSlider32;

// Module 31 parameters the panels bind beyond those of the rack module.
namespace frp {
constexpr uint8_t Frequency = 5, Q = 6, Gain = 7, Range = 10, CVMeter = 12, Threshold = 14, DynAngle = 15,
                  Attack = 17, Release = 18, BandMeter = 48, OutputTrim = 60, LeftMeter = 64, ReleaseShape = 77,
                  SideChainSplit = 78;
// Filter types of bands 0 and 5 of a "Quilla 6".
constexpr int Bell = 1, LoShelf = 3, HiShelf = 4;
// Bits of the console's rack display options: set hides.
constexpr uint8_t HideBandGains = 1, HideSideChains = 2, HideRange = 4;
}  // namespace frp

// The header of a rack control: parameter, module 31, band.
uint32_t RackHeader(uint8_t Parameter, uint8_t Band = 0);

class TFennikRackBandFrame : public ui::TFrame {
public:
  static constexpr int kWidth = 85, kHeight = 400;
  // Knob rows top to bottom; a "Torvel 6" band leaves the first two empty.
  static constexpr int kRowTop = 156, kRowPitch = 34;
  explicit TFennikRackBandFrame(ui::TComponent* Owner);

  // Gain, range, attack and release knobs take the band's colour.
  virtual void SetKnobColours(gfx::TColor Value);
  // Puts the band into every bound control's header and names the band:
  // 1 to 4, then "P1" and "P2".
  virtual void SetBandNumber(int32_t aBand);

  int32_t Band = 0;
  tKXLabel32* BandNumberLabel = nullptr;
  tKXLabel32* ThreshLabel = nullptr;
  tKXLabel32* BandThresholdReadout = nullptr;
  tVSlider32* BandThresholdFader = nullptr;
  tVMeter32* BandLevelMeter = nullptr;
  tKXLabel32* BandBypassLabel = nullptr;
  tKXButton32* BandBypassButton = nullptr;
  tKXLabel32* BandSoloLabel = nullptr;
  tKXButton32* BandSoloButton = nullptr;
  tRotary32 *BandGainKnob = nullptr, *BandRangeKnob = nullptr, *BandAttackKnob = nullptr, *BandReleaseKnob = nullptr;
  tKXLabel32 *BandGainReadout = nullptr, *BandRangeReadout = nullptr, *BandAttackReadout = nullptr,
             *BandReleaseReadout = nullptr;
  tKXLabel32 *BandAttackReadoutLabel = nullptr, *BandReleaseReadoutLabel = nullptr;
  tKXButton32 *InternalSCButton = nullptr, *ExternalSCButton = nullptr;
  tKXButton32 *SplitSCButton = nullptr, *WideSCButton = nullptr;

protected:
  // A knob of a row with its readout (and unit label when given).
  tRotary32* RowKnob(const char* aName, int Row, uint8_t Parameter, tKXLabel32*& Readout, tKXLabel32** UnitLabel,
                     const char* Unit);
  std::vector<tIndicator32*> BandControls;
};

class TFennikRackF6BandFrame : public TFennikRackBandFrame {
public:
  explicit TFennikRackF6BandFrame(ui::TComponent* Owner);
  void SetKnobColours(gfx::TColor Value) override;
  void SetBandNumber(int32_t aBand) override;

  tRotary32 *BandQKnob = nullptr, *BandFrequencyKnob = nullptr;
  tKXLabel32 *BandQReadout = nullptr, *BandFrequencyReadout = nullptr;
  tKXLabel32 *BandQReadoutLabel = nullptr, *BandFrequencyReadoutLabel = nullptr;
  // Marks the Q row of band 0 while row 1 is on the faders.
  tKXLabel32* AssignedRow1bArrow = nullptr;
};

class TFennikRackChannelForm : public TChannelForm {
public:
  static constexpr int kWidth = 824, kHeight = 584, kBandsTop = 180, kBandsLeft = 4;
  static constexpr int nBands = 6;
  explicit TFennikRackChannelForm(ui::TComponent* Owner);
  ~TFennikRackChannelForm() override;

  // Binds every control to the channel's rack module (none: unbound), then
  // shows the "all" positions, side-chain keys and the graph from them.
  void SetChannel(tConsoleList* aChannel) override;
  // The right output meter shows while the channel is linked to its partner.
  void SetStereoMode();
  void SetMeterStandard(int aStandard) override;

  // ---- The "all" knobs: each stands at the integer mean of its bands.
  void SetAllGainKnobPosition();
  void SetAllRangeKnobPosition();
  void SetAllAttackKnobPosition();
  void SetAllReleaseKnobPosition();
  void SetAllThresholdKnobPosition();
  // The knob's move, by the same raw amount on every band, stopping at the
  // first band that reaches an end.
  void AllKnobChange(tIndicator32* AllKnob);

  // ---- Side chains and listen.
  void BandFrameExternalSCButtonChange(tKXButton32* Sender);
  void BandFrameExternalSCButtonValueChange(TFennikRackBandFrame& Frame);
  void BandFrameSplitSCButtonChange(tKXButton32* Sender);
  void BandFrameSplitSCButtonValueChange(TFennikRackBandFrame& Frame);
  void SetAllSideChainButtonStates();
  void AllSideChainButtonChange(tKXButton32* Sender);
  // "Ext" only where a side-chain source is routed.
  void EnableExternalButtons(bool IsEnabled);
  void SCRouteReadoutValueChange();
  // "Source Route": the routing panel of the side-chain source, opened
  // beside the key or closed again.
  void SCRouteButtonChange();
  void ListenSourceButtonChange(tKXButton32* Sender);
  void ListenSourceValueChange();
  void SetAllGraphSplitState();
  void SetGraphListenState();

  // Every 10 ms: the bands' control voltages onto the graph's total curve.
  void AudioLevelTimerEvent();

  // ---- What each type adds.
  virtual void CreateBandFrames() = 0;
  // The band shown at a place (0 to 5) of the band row.
  virtual int32_t BandOnStrip(int32_t aStrip) const { return aStrip; }
  // A drag on the graph: the band's controls follow it.
  virtual void EQControlChange(int32_t Band, float Frequency, float Gain) = 0;

  // Run when a band's listen goes on (the rack panel's step first).
  std::function<void()> fOnBandSoloActivated;

  // ---- The centre bay (work surface 3). The panel's controls lie in seven
  // rows (a control's HelpContext) of eight columns: 0 the channel-wide
  // control, 1 to 6 the band strips in screen order, 7 the output trim.
  static constexpr int kRows = 7, kColumns = 8;
  // Assigned: the row AssignedRow goes onto the bay's strips 3 to 10
  // (numbered from 0): motor fader and LCD key of each column, the band's
  // listen on the upper and its bypass on the lower strip switch; strips 0,
  // 1 and 11 go blank, strip 2 names the rack. A graphic EQ holding the
  // faders lets go first, and a bay in a selection or menu LCD function
  // goes back to function 1. Not assigned: strips 3 to 10 let go of the
  // row; bringing the bank back is the caller's work. Either way the row's
  // highlight and arrow follow, and the bay's bank keys are drawn again.
  void AssignFaders(bool Assigned);
  // The row's rotaries show their assigned glyph and the threshold or
  // output fader marks turn red (assigned), or all back to white.
  virtual void HighlightAssignment(bool IsAssigned);
  virtual void ShowAssignedRowArrow() = 0;
  void SetFaderMarkColour(gfx::TColor aColour);
  // The control at a column of a row, none outside the table.
  virtual tIndicator32* GetRowControl(int32_t aCol, int32_t aRow) const;
  // The name a column of a row shows on its LCD key (at most 31
  // characters), and the key's colour index.
  virtual std::string GetLCDName(int32_t aCol, int32_t aRow) const = 0;
  virtual int GetLCDColour(int32_t aCol, int32_t aRow) const = 0;
  // The key the touch-turn knob's push works for a control's header.
  tIndicator32* GetAssociatedButton(uint32_t aRotaryMessageHeader) override;
  // After the channel form's own touch handling: a touched rotary, slider
  // or threshold or output readout puts its row on the faders, or itself
  // on the touch-turn knob, as the rack's touch assignment says.
  void WndProc(sys::TMessage& msg) override;
  // An "all" knob on the row on the faders moves motor fader 3 with it.
  void AllKnobValueChange(tIndicator32* Knob);
  // The name edited on the panel: the channel (and a linked partner) take
  // it when the operator lock allows, and the bay's keys show it.
  void ChannelNameLabelChange(ui::TObject* Sender);
  // The channel text of the LCD keys: logical number, ". " and title.
  std::string LCDChannelText() const;

  bool FadersAssigned = false;
  int32_t AssignedRow = 0;
  tKXLabel32 *AssignedRowArrow = nullptr, *AssignedRow1aArrow = nullptr;

  tKXLabel32* ChannelNameLabel = nullptr;
  tKXLabel32* ChannelNumberLabel = nullptr;
  tRotary32 *KneeKnob = nullptr, *ReleaseShapeKnob = nullptr;
  tKXLabel32 *KneeReadout = nullptr, *ReleaseShapeReadout = nullptr;
  tRotary32 *AllGainKnob = nullptr, *AllRangeKnob = nullptr, *AllAttackKnob = nullptr, *AllReleaseKnob = nullptr,
            *AllThresholdKnob = nullptr;
  tVSlider32* OutputTrimFader = nullptr;
  tKXLabel32* OutputTrimReadout = nullptr;
  tVMeter32 *LeftFennikOutMeter = nullptr, *RightFennikOutMeter = nullptr;
  // The output meters' scale, in the console's meter standard.
  tMeterScale* MeterScale = nullptr;
  tKXButton32* AllBypassButton = nullptr;
  std::array<tVMeter32*, 6> BandCVMeters{};
  tKXButton32 *SCListenButton = nullptr, *BandListenButton = nullptr;
  tKXButton32 *AllInternalSCButton = nullptr, *AllExternalSCButton = nullptr, *AllSplitSCButton = nullptr,
              *AllWideSCButton = nullptr;
  tKXLabel32* SCRouteReadout = nullptr;
  tKXButton32* SCRouteButton = nullptr;
  tKXLabel32* ListenSourceReadout = nullptr;  // hidden: follows the listen source
  tIndicator32* GraphBevel = nullptr;
  tIndicator32* ReleaseShapeBevel = nullptr;
  tReleaseShapeGraph* ReleaseShapeGraph = nullptr;
  tFennikRackGraph* GenericGraph = nullptr;
  std::array<TFennikRackBandFrame*, 6> BandFrames{};
  int32_t AllGainPosition = 0, AllRangePosition = 0, AllAttackPosition = 0, AllReleasePosition = 0,
          AllThresholdPosition = 0;
  sys::TTimer AudioLevelTimer;

protected:
  // The type's graph over GraphBevel, wired to the panel.
  void AdoptGraph(tFennikRackGraph* Graph);
  // A new frame of the type's class for a band, beside the previous one.
  void PlaceBandFrame(TFennikRackBandFrame* Frame, int32_t Band, int Place, gfx::TColor Colour);
  // Wires every bound control of the panel and its frames to the
  // controller machinery and the graph (run once the frames exist).
  void WireControls(ui::TComponent* Container);
  // A band readout's change: the readout, then what the type shows of it.
  virtual void BandReadoutChange(tKXLabel32* Readout, uint8_t Parameter, int32_t Band);
  // The band controls of one parameter, in band order.
  std::vector<tIndicator32*> BandControlsOf(uint8_t Parameter) const;
  void SetAllPosition(tRotary32* AllKnob, int32_t& Position, uint8_t Parameter);
  int32_t* AllPositionOf(tIndicator32* AllKnob, uint8_t& Parameter);
  TFennikRackBandFrame* FrameOf(const tIndicator32* Control) const;

  // A row arrow: hidden until the row it marks is on the faders.
  tKXLabel32* NewRowArrow(ui::TWinControl* Parent, const std::string& aName, int Left, int Top);
  // The arrow beside the row's column-0 control.
  void PlaceRowArrow(bool Shown);
  // Whether a touch on the rack's controls assigns the faders (not the
  // touch-turn knob).
  static bool TouchAssignsFaders();
  // The touch-turn target in touch-turn mode (parameter 14 and 60 controls
  // turn their fader), with its ring colour.
  void TouchTurnTouch(tIndicator32* Control);

  gfx::TBitmap32 ColourMask_, ScreenMask_, TouchedMask_;
  // The fader this panel gave the touch-turn knob, whose mark it reddened.
  tVSlider32* TouchTurnFader_ = nullptr;
};

class TFennikRackC6ChannelForm : public TFennikRackChannelForm {
public:
  explicit TFennikRackC6ChannelForm(ui::TComponent* Owner);
  void CreateBandFrames() override;
  int32_t BandOnStrip(int32_t aStrip) const override;
  void EQControlChange(int32_t Band, float Frequency, float Gain) override;
  // Keeps the crossovers in order before the knob's change goes on.
  void CrossoverKnobChange(tRotary32* Knob);
  // Row 1 has an arrow by the release shape and one by the bells' Q row.
  void HighlightAssignment(bool IsAssigned) override;
  void ShowAssignedRowArrow() override;
  tIndicator32* GetRowControl(int32_t aCol, int32_t aRow) const override;
  std::string GetLCDName(int32_t aCol, int32_t aRow) const override;
  int GetLCDColour(int32_t aCol, int32_t aRow) const override;

  tKXLabel32* AssignedRow1bArrow = nullptr;

  tRotary32 *CrossoverLowKnob = nullptr, *CrossoverMidKnob = nullptr, *CrossoverHighKnob = nullptr,
            *CrossoverQKnob = nullptr;
  tKXLabel32 *CrossoverLowReadout = nullptr, *CrossoverMidReadout = nullptr, *CrossoverHighReadout = nullptr,
             *CrossoverQReadout = nullptr;
  tRotary32 *BellQ1Knob = nullptr, *BellFrequency1Knob = nullptr, *BellQ2Knob = nullptr, *BellFrequency2Knob = nullptr;
  tKXLabel32 *BellQ1Readout = nullptr, *BellFrequency1Readout = nullptr, *BellQ2Readout = nullptr,
             *BellFrequency2Readout = nullptr;
  tFennikRackC6Graph* Graph = nullptr;

protected:
  void BandReadoutChange(tKXLabel32* Readout, uint8_t Parameter, int32_t Band) override;

private:
  // The bells' and crossovers' readouts with their unit labels.
  std::vector<std::pair<tKXLabel32*, tKXLabel32*>> UnitLabels_;
};

class TFennikRackF6ChannelForm : public TFennikRackChannelForm {
public:
  explicit TFennikRackF6ChannelForm(ui::TComponent* Owner);
  void SetChannel(tConsoleList* aChannel) override;
  void CreateBandFrames() override;
  void EQControlChange(int32_t Band, float Frequency, float Gain) override;
  // Band 0 (bell or low shelf) and band 5 (bell or high shelf).
  void FilterTypeButtonChange(int32_t Band, tKXButton32* Sender);
  void FilterTypeValueChange(int32_t Band);
  // A shelf's Q runs 0.3 to 0.85, a bell's 0.35 to 60.
  void UpdateQknobRange(int32_t Band, int FilterType);
  // The graph draws what the button shows, and the console keeps it.
  void DisplayButtonChange(tKXButton32* Sender);
  void ShowAssignedRowArrow() override;
  tIndicator32* GetRowControl(int32_t aCol, int32_t aRow) const override;
  std::string GetLCDName(int32_t aCol, int32_t aRow) const override;
  int GetLCDColour(int32_t aCol, int32_t aRow) const override;

  tKXButton32 *Bell1Button = nullptr, *LoShelfButton = nullptr, *Bell6Button = nullptr, *HiShelfButton = nullptr;
  tKXButton32 *ShowSideChainsButton = nullptr, *ShowBandGainsButton = nullptr, *ShowRangeButton = nullptr;
  tFennikRackF6Graph* Graph = nullptr;

protected:
  void BandReadoutChange(tKXLabel32* Readout, uint8_t Parameter, int32_t Band) override;
};
