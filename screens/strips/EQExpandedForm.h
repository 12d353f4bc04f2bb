// The expanded EQ panel of a screen: the channel's filters, four EQ bands
// with frequency, bandwidth and gain, the band types, the EQ curve, and the
// flat, safe, presets, copy, undo, precision/classic and EQ/dynamics order
// keys. The EQ module has eight bands shown four at a time: bands 0..3 on
// the "eq bands 5-8" page, 4..7 on the "eq bands 1-4" page. Channels
// without a filters module show the two page keys where the filters are.
// One panel per screen, made when first needed and only hidden when it
// closes, so that it can be handed from strip to strip. GUI thread only.
#pragma once

#include <array>
#include <vector>

#include "screens/strips/ChannelForm.h"

class tHMeter32;
class tKXBevel32;
class tRotary32;
class TEQExpandedForm;

// A dynamic-EQ band panel opened beside the EQ panel from one of the four
// post-insert bands. The processing screens make them
// (StripPanelFactories.CreateDynamicEQForm); the EQ panel places them and
// shares two sets of surface rows among the open ones.
class TDynamicEQBandForm : public TChannelForm {
public:
  using TChannelForm::TChannelForm;
  ~TDynamicEQBandForm() override;
  // The band of the EQ module the panel edits (0..3).
  virtual void SetBand(int aBand) = 0;
  int Band = 0;
  // The panel's surface row: -1 lets go of it, 1 or 2 takes that row
  // set (a panel may also take row 3).
  void AssignRow(int nRow) override = 0;
  // The row (1 to 3) the panel's controls are on; any other value: none.
  int AssignedRow = -1;
  // Where the panel's picture stands: moved and the panel narrowed by its
  // placement beside the EQ panel.
  virtual int BackgroundImageWidth() const = 0;
  virtual void SetBackgroundImageLeft(int Left) = 0;
  // The panel touched (it takes the rows) and its close key.
  std::function<void(int aBand)> TouchAssignProc;
  std::function<void(int aBand)> CloseProc;
};

// The screen's EQ panel, or nil. EQPanelFor makes one (hidden, owned by
// Owner) when the screen has none.
TEQExpandedForm* EQPanelOfScreen(int Screen);
TEQExpandedForm* EQPanelFor(int Screen, ui::TComponent* Owner);

class TEQExpandedForm : public TChannelForm {
public:
  static constexpr int kWidth = 167, kHeight = 600;
  explicit TEQExpandedForm(ui::TComponent* Owner, int aScreen);
  ~TEQExpandedForm() override;

  // A strip takes the panel: the panel works for it and shows its channel.
  void TakeStrip(TChannelForm& Strip);
  // The panel shows the strip's channel (or the multi whose on-top member
  // it is).
  bool ShowsChannelOf(const TChannelForm& Strip) const;

  void SetChannel(tConsoleList* aChannel) override;
  // The panel never opens itself.
  void DisplayEQForm() override {}
  tIndicator32* GetAssociatedButton(uint32_t Header) override;
  void WndProc(sys::TMessage& msg) override;
  // Hides the panel (it is kept), closing what hangs on it.
  void FormClose();

  // Filters shown: the channel's type has a filters module.
  virtual bool FiltersVisible(const tConsoleList* aChannel) const;
  // Band pages: Pre shows bands 4..7.
  void SwitchPrePostBands(bool Pre);
  void AssignPrePostBands(bool Pre);
  void PreInsertEQButtonValueChange(ui::TObject* Sender);
  void PrePostInsertEQButtonChange(ui::TObject* Sender);
  // The pre-insert bands 1 and 4 work as filters unless they are bells.
  virtual void SetPreInsertFilters();
  // Precision and classic keys light when the page's four bands agree.
  void SetPrecisionClassic();
  void SwitchSymmetricalQ(int aValue);
  void EQClassicButtonChange(ui::TObject* Sender);
  void RecipQReadoutValueChange(ui::TObject* Sender);
  void EQFlatButtonChange(ui::TObject* Sender);
  void EQFlatConfirm(bool Confirmed);
  void DynamicsEQReadoutValueChange(ui::TObject* Sender);
  void GainLabelValueChange(ui::TObject* Sender);
  void EQGraphTouch(ui::TObject* Sender);
  void EQUndoButtonChange(ui::TObject* Sender);
  // The surface's shift key: the band type keys switch the response style
  // while it is held.
  void SwitchShiftIndicators(bool Pressed) override;
  bool ShiftPressed = false;

  // ---- On the work surface (EQSurface.cpp): the panel's filters and
  // bands on the selected-channel EQ section while it works for a bay
  // strip; nothing with touch-turn.
  void AssignChannelStrip(int aWS, int aStrip) override;
  void AssignModuleControllers(int aWS) override;
  // A band's gain ring lit in the rotary's colour while the band has gain.
  void SetGainRing(tRotary32* aRotary);
  void RefreshGainRings();
  void EQGainValueChange(ui::TObject* Sender);

  // ---- Dynamic-EQ band panels (EQSurface.cpp), one per post-insert band.
  std::array<TDynamicEQBandForm*, 4> DynamicEQForms{};
  void CreateDynamicEQForm(int aBand, bool Assigned);
  // -1 closes all four.
  void CloseDynamicEQForms(int aBand);
  void AssignDynamicEQForms(int IncludeBand);
  virtual void PositionDynamicEQForm(int aBand);
  void DynamicEQButtonChange(ui::TObject* Sender);
  void DynamicEQCloseButtonChange(int aBand);
  // The bands whose panels are open, bit per band.
  unsigned OpenDynamicEQBands() const;
  // A band's dynamic-EQ switch: its display shows while it is on and the
  // post-insert page is shown, its key's caption red.
  void DynamicEQSwitchValueChange(int aBand);
  // A band's dynamic-EQ meter moves its display by the band's gain.
  void DynamicEQMeterValueChange(int aBand);
  // Gain 0 dB and up: the meter adds (right); below, it takes away (left).
  static void TallyGRMeter(const tController* GainControl, tHMeter32* LeftMeter, int aValue, tHMeter32* RightMeter);
  // A band type that has no bandwidth or gain lets go of those encoders;
  // another takes them again.
  void CurveReadoutValueChange(ui::TObject* Sender);

  int FiltersModuleID = 7;
  int EQModuleID = 4;
  bool PreInsertBandsAssigned = false;
  bool AssignFilters = false, AssignEQ = false;
  // The docked graph window while it is open (the window sets this and
  // works for the panel as its MainChannelForm); closing it frees it.
  TChannelForm* EQGraphForm = nullptr;
  void CloseEQGraph();

  tKXBevel32* BackgroundBevel = nullptr;
  tKXLabel32 *EQChannelLabel, *HiFilterReadout, *LoFilterReadout, *HiFilterReadoutLabel, *LoFilterReadoutLabel;
  tKXButton32 *CloseButton, *HiFilterRoundButton, *LoFilterRoundButton;
  tRotary32 *HiFilterFreq1, *LoFilterFreq1;
  struct tBand {
    tKXLabel32 *FreqReadout, *FreqReadoutLabel, *QReadout, *GainReadout, *dBLabel, *GainLabel, *FreqLabel, *QLabel,
        *CurveReadout, *RecipQReadout, *SymmSlashLabel, *SymmQReadout;
    tRotary32 *EQGain, *EQFreq, *EQQ;
    tKXButton32 *EQCurveButton, *DynamicEQButton;
    // The band's dynamic EQ at work, in its labels' row while it is on:
    // the gain it takes away left of 0 dB and adds right of it, under a
    // scale; the scale's "18" carries the band's meter, its "0" the band's
    // dynamic-EQ switch. The third band's has no "band gain" label.
    tHMeter32 *GRLeftMeter, *GRRightMeter;
    tKXLabel32* MeterLabel;
    std::array<tKXLabel32*, 7> MeterScale;
  };
  std::array<tBand, 4> Bands{};
  tKXButton32 *EQFlatButton, *EQExpSafeButton, *EQPresetsButton, *EQDynamicsButton, *EQOnRoundButton,
      *PreInsertEQButton, *PostInsertEQButton, *EQPrecisionButton, *EQClassicButton, *EQCopyToButton, *EQUndoButton;
  tKXLabel32 *EQDynamicsReadout, *DynamicsEQReadout, *EQOnLabel;
  tIndicator32* EQGraphIndicator1 = nullptr;

private:
  void Build();
  void Wire(ui::TComponent* Container);
  bool ShiftHeld() const;
  void SetCurveSwitches();
  std::vector<tIndicator32*> BandControls() const;
};
