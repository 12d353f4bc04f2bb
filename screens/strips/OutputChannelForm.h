// The strip screens of output channels: the common output strip (trim and
// delay, the EQ band page or the filters, inserts, EQ, compressor, gate and
// the fader section, stacked 85 pixels wide) and the aux and matrix strips
// built on it, each with its output section frame above the fader.
//
// The work-surface layer makes one of the strips per bank strip of an aux,
// group or matrix output (the aux strip where the buss's fader allows talk,
// else the matrix strip) with DisplayStereoMode the channel's width, and a
// matrix strip of width 1 for each leg of an unfolded buss; a strip never
// changes width: a buss that changes width gets new strips. GUI thread only.
#pragma once

#include <cstdint>

#include "screens/strips/ChannelForm.h"

class TBussTrimFrame;
class TCompressorFrame;
class TEQFrame;
class TEQPrePostFrame;
class TFiltersFrame;
class TGateFrame;
class TInsertFrame;
class TOutputSectionFrame;
class TAuxOutputVorneFrame;
class TVorneViewFrame;
class TVornePreAmpFrame;
class TVorneFiltersFrame;
class TVorneEQFrame;
class TVorneCompressorFrame;
class TVorneGateFrame;
class TMatrixOutputVorneFrame;
class tChannel;
class tRotary32;

class TOutputChannelForm : public TChannelForm {
public:
  static constexpr int kWidth = 85;
  static constexpr int kHeight = 1107;
  // Where the output section frame of a descendant stands.
  static constexpr int kOutputFrameTop = 427;
  static constexpr int kFaderTop = 769;

  // Binds the strip to an output channel (nil unbinds): the buss number
  // and name, the compressor's and the fader's leg meters for
  // DisplayStereoMode, then the base binding.
  void SetChannel(tConsoleList* aChannel) override;
  tController* GetMessageHeaderController(uint32_t aMessageHeader) const override;
  tIndicator32* GetAssociatedButton(uint32_t Header) override;

  // ---- Meters and overs of the legs (signal 0 is the strip's channel,
  // signal n the leg BussID + n - 1).
  // A leg's output meter; signals outside the strip's legs unbind it.
  void ProgramMeter(int nSignal, tIndicator32* aMeter);
  // An over lamp: shown and bound to the over tally of the output socket
  // the signal's channel is first routed to, when that is an output
  // socket; hidden and unbound otherwise.
  void ProgramOver(int nSignal, tIndicator32* anOver);
  // The compressor's scale and threshold marks for a meter standard.
  void SetMeterStandard(int aStandard) override;
  void SetDynamicsIndicators();
  // The delay rotary's whole-millisecond steps (the console option came or
  // went): the rotary takes its square law again and the total refreshes.
  void SwitchDelayWholeMilliseconds();
  // The external-control key beside the output-effect key, captioned with
  // the console's first external partner, or only the effect key.
  void SwitchExternalVisible(bool IsVisible);
  void ExternalButtonChange(ui::TObject* Sender);
  // The on-top leg's label in blue; the base strip has none.
  virtual void SetOnTopMeterLabel() {}
  // The row key's texts for the output's row functions (trim, dynamics,
  // filters, delay), coloured like the control the row turns; surfaces 0
  // and 3 get none.
  void DisplayRowLCD(uint32_t ControlID, int aWS, int nRow) override;

  // ---- The rows: the trim, dynamics and delay rows turn the controls the
  // strip shows for them (OutputStripSurface.cpp).
  tIndicator32* RowRotaryControl(uint32_t ID, bool Shift) const override;
  void AssignRowControllers(int aWS, int nRow) override;
  // The top-row keys: down to the trim, up to the delay; the top row
  // follows and the bank keeps the rows.
  void ChangeTopRow(int nRow, int Dir) override;
  // Shift swaps the top row's function too (the coarse delay turns the
  // fine one); an open aux-sends panel of this strip hears it instead of
  // the rows it holds.
  void SwitchShiftIndicators(bool ShiftPressed) override;

  // ---- The selected-channel section while the strip is its bank's
  // assigned strip.
  void AssignModuleControllers(int aWS) override;
  // The assigned strip stands out by its frames' backgrounds.
  void SwitchAssignHighlight(bool Assigned) override;
  std::array<tRotary32*, 2> FilterFreqRotaries() const override;
  // Becoming the assigned strip also hands the screen's open panels to
  // this strip's channel. The EQ, dynamics and Pellark panels follow in
  // the view the strip shows (standard or Pellark), the aux-sends panel
  // only to a channel that sends to the auxes. The setup and feeds or
  // outputs panels are kept for a channel of the same type, opened again
  // for a related one (a buss and its legs), closed for any other.
  void AssignModules() override;
  // The section's dynamics keys and encoders, and its gate and
  // gain-reduction LEDs sent again.
  void AssignDynamicsModuleControllers(int aWS);
  // After the gate mode, the multiband or the Pellark compressor type
  // changed: the dynamics rows and the section take the controls now shown.
  void RefreshDynamicsAssignment();
  // The compressor's threshold and gain encoders as the rows and the
  // section choose them (no gain for a de-esser), and the gate's.
  tIndicator32* DynamicsThresholdControl() const;
  tIndicator32* DynamicsGainControl() const;
  tIndicator32* GateThresholdControl() const;
  void GateFrameGateRedIndValueChange(ui::TObject* Sender);
  void CompressorFrameDynamicsGRMeterValueChange(ui::TObject* Sender);

  // ---- Handlers.
  void BussTrimFrameBussLabelValueChange(ui::TObject* Sender);
  void BussTrimFrameDelayTotalReadoutValueChange(ui::TObject* Sender);
  void FiltersPFrameEQPrePostInsertButtonChange(ui::TObject* Sender);
  void FiltersPFrameEQPreInsertButtonValueChange(ui::TObject* Sender);
  void InsertButtonChange(ui::TObject* Sender, int Insert);
  void GateFrameExtKeyLabelValueChange(ui::TObject* Sender);
  void GateFrameGateModeTallyButtonValueChange(ui::TObject* Sender);
  void DynamicsMultiTallyButtonValueChange(ui::TObject* Sender);

  TFaderMuteFrame* FaderMuteFrame = nullptr;
  TInsertFrame* InsertAFrame = nullptr;
  TEQFrame* EQFrame = nullptr;
  TCompressorFrame* CompressorFrame = nullptr;
  TGateFrame* GateFrame = nullptr;
  TInsertFrame* InsertBFrame = nullptr;
  TBussTrimFrame* BussTrimFrame = nullptr;
  TEQPrePostFrame* FiltersPFrame = nullptr;
  TFiltersFrame* FiltersFrame = nullptr;
  uint8_t DisplayStereoMode = 1;  // set by the creator before SetChannel
  tKXButton32* FXButton = nullptr;   // the output frame's, held
  tKXButton32* ExtButton = nullptr;  // the output frame's, held

protected:
  TOutputChannelForm(ui::TComponent* Owner, int aScreen, uint8_t aDisplayStereoMode);
  // Wires every bound control of a container to ControllerChange, its
  // readouts to ReadoutValueChange; controls already wired keep theirs.
  void WireChanges(ui::TComponent* Container);
  // Readouts show the bound channel's values as text again.
  void RefreshReadouts(ui::TComponent* Container);

private:
  void WireHandlers();
  // The section's LEDs speak for this strip: it is the strip at its
  // bank's assigned strip on a bay other than the centre.
  bool LightsSection() const;
  // The Pellark compressor frame whose limiter gains stand in for
  // threshold and gain (nil when none shows them).
  tRotary32* LimiterGain(bool Input) const;
  // Only a channel that sends to the auxes keeps the aux-sends panel.
  void HandOverSendsPanel();
};

// The aux and matrix strips share everything but the talk section: the
// family is one class with the output frame it holds; the two named
// strips differ only where they say so.
class TBussOutputChannelForm : public TOutputChannelForm {
public:
  ~TBussOutputChannelForm() override;
  void SetChannel(tConsoleList* aChannel) override;
  void SetMeterStandard(int aStandard) override;
  void SetOnTopMeterLabel() override;
  // The strip's mute key on the surface is the fader section's mute.
  void AssignChannelMute(int aWS, int aStrip) override;

  // The centre, right, surround and sub meters bound to their legs; the
  // overs bound to their legs' output sockets.
  void ProgramMeters();
  void ProgramOvers();
  // The output route label becomes a tally of every leg's route, so that a
  // leg's route change shows (Active), or lets go of them.
  void SetRouteTallies(bool Active);

  void OutputRouteLabelValueChange(ui::TObject* Sender);
  void GangButtonChange(ui::TObject* Sender);
  void AuxSendsButtonChange(ui::TObject* Sender);

  // ---- The processing view: the view switch below insert B and the
  // Pellark sections in place of the standard ones from the band-page keys
  // to insert B (the aux and matrix strips make them).
  void DisplayVorneViewFrame();
  void DisplayVorneProcessing(bool ViewVorne) override;
  void MVProcViewButtonChange(ui::TObject* Sender);
  void VorneProcViewButtonChange(ui::TObject* Sender);
  // A leg of a wider buss, or a strip narrower than its channel.
  bool ShowsLeg() const override;
  TVorneViewFrame* VorneViewFrame = nullptr;
  TVornePreAmpFrame* VornePreAmpFrame = nullptr;
  TVorneFiltersFrame* VorneFiltersFrame = nullptr;
  TVorneEQFrame* VorneEQFrame = nullptr;
  TVorneCompressorFrame* VorneCompressorFrame = nullptr;
  TVorneGateFrame* VorneGateFrame = nullptr;

  TOutputSectionFrame* OutputFrame = nullptr;  // AuxOutputFrame or MatrixOutputFrame
  // The leg this strip shows of its buss (0 the buss itself) and the buss.
  int LegIndex = 0;
  tChannel* ParentBuss = nullptr;
  bool LegView = false;

protected:
  TBussOutputChannelForm(ui::TComponent* Owner, int aScreen, uint8_t aDisplayStereoMode);
  // The descendant's output frame takes its place above the fader section.
  void AttachOutputFrame(TOutputSectionFrame* Frame);
  void WireOutputFrame();
};

class TAuxChannelVorneForm : public TBussOutputChannelForm {
public:
  TAuxChannelVorneForm(ui::TComponent* Owner, int aScreen, uint8_t aDisplayStereoMode);
  tIndicator32* GetAssociatedButton(uint32_t Header) override;

  // The talk key: a tap latches talk on (or off), a hold of more than half
  // a second is momentary.
  void TalkToAuxButtonTouch(ui::TObject* Sender);
  void TalkToAuxButtonRelease(ui::TObject* Sender);
  void MultiLinkButtonChange(ui::TObject* Sender);

  TAuxOutputVorneFrame* AuxOutputFrame = nullptr;
  uint32_t TalkPressedTime = 0;
};

class TMatrixChannelVorneForm : public TBussOutputChannelForm {
public:
  TMatrixChannelVorneForm(ui::TComponent* Owner, int aScreen, uint8_t aDisplayStereoMode);
  void MultiLinkButtonChange(ui::TObject* Sender);
  TMatrixOutputVorneFrame* MatrixOutputFrame = nullptr;
};

// The strip the work-surface layer makes for a bank strip's output-side
// channel (aux, group or matrix output, a buss leg shown unfolded, a solo
// buss, the talkback input); nil for any other channel.
TChannelForm* CreateOutputStripForm(ui::TComponent* Owner, int aScreen, tChannel* aChannel, bool Unfolded = false);

// The signal (1-based; 0 none) a fader section's extra meter shows, by the
// channel's width and the meter's header offset from the first meter.
int FaderMeterSignal(int Mode, int Offset);
