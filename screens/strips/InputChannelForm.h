// The strip screen of an input channel: one 85-pixel column with the
// channel's input, filters, inserts, EQ, dynamics, aux sends, routing and
// pan, fader and mute sections, every drawn control bound to its
// controller, with the talk-to-direct section and the surround panner where
// the console asks for them. The strip adapts the sections to the channel's
// width and to the console's widest buss, and reacts to the operator's
// touches where a section needs more than the plain change of its
// controller. GUI thread only.
#pragma once

#include <vector>

#include "screens/strips/ChannelForm.h"

class TInputFrame;
class TFiltersFrame;
class TInsertFrame;
class TEQFrame;
class TCompressorFrame;
class TGateFrame;
class TBussRoutingFrame;
class TChannelMeterFrame;
class TAuxSendsFrame;
class TTalkDirectFrame;
class TSurroundPanFrame;
class TExternalFrame;
class TVorneViewFrame;
class TButtonListFrame;
class TVornePreAmpFrame;
class TVorneFiltersFrame;
class TVorneEQFrame;
class TVorneCompressorFrame;
class TVorneGateFrame;
class tHSlider32;
class tKXButton32;
class tKXLabel32;
class tRotary32;

class TInputChannelForm : public TChannelForm {
public:
  static constexpr int kWidth = 85;
  static constexpr int kHeight = 1105;
  explicit TInputChannelForm(ui::TComponent* Owner, int aScreen = 0);

  void SetChannel(tConsoleList* aChannel) override;
  // Lays the sections out for the channel's width.
  void SetStereoMode();
  // The meter section in place of the input and filter sections.
  void DisplayChannelMeterFrame(bool IsVisible);
  bool ChannelMetersVisible = false;
  // The channel's width as the strip shows it.
  int ShownStereoMode() const;

  // The base change, then the strip's own rule: raising an aux send from
  // off (-150 dB) switches the send on.
  void ControllerChange(ui::TObject* Sender) override;
  void SwitchMulti() override;
  // The routing section touched: over the panner of a channel placed by an
  // external processor, that processor's panel; else the outputs.
  void OutputTouched(int X, int Y, int RouteView) override;
  // The external processor's panel opens, or closes when open.
  void PannerTouched() override;
  void SwitchAssignHighlight(bool Assigned) override;
  std::array<tRotary32*, 2> FilterFreqRotaries() const override;
  tIndicator32* GetAssociatedButton(uint32_t Header) override;
  // ---- The strip on the work surface (InputStripRows.cpp).
  int SendCount() const override { return int(Sends.size()); }
  uint32_t SendRowID(int Index) const override;
  void ScrollSendsFrame(int Pixels) override;
  tIndicator32* RowRotaryControl(uint32_t ID, bool Shift) const override;
  tIndicator32* RowShiftedSwitch(uint32_t ID) override;
  // Becoming the assigned strip, the screen's open panels follow: the
  // processing panels, aux sends, KLANG and Pivex, external, setup, feeds
  // and both presets panels.
  void AssignModules() override;
  void AssignModuleControllers(int aWS) override;
  // While an aux's sends are on the faders the fader moves this input's
  // send level to that aux; otherwise the channel's own level.
  void AssignChannelFader(int aWS, int aStrip) override;
  // The surface joystick of screen aWS takes the shown panner: an outside
  // processor's object, the surround joystick, else the stereo panner;
  // none while the surface's joystick is disabled.
  void AssignChannelJoystick(int aWS);
  void ChangeTopRow(int nRow, int Dir) override;
  void AssignRows() override;

  // ---- Aux sends: one row of controls per aux channel.
  struct tSendRow {
    tRotary32* Gain = nullptr;
    tKXButton32* On = nullptr;
    tKXLabel32* Readout = nullptr;
    tKXLabel32* dB = nullptr;
    tKXLabel32* Label = nullptr;
    tHSlider32* Pan = nullptr;
    tKXButton32* PrePost = nullptr;
    tKXButton32* Pivex = nullptr;
    tKXButton32* NodeSolo = nullptr;
    tKXButton32* MixSafe = nullptr;
    tKXButton32* NodeSafe = nullptr;
    tKXButton32* Klang = nullptr;
    tKXButton32* KlangSolo = nullptr;
    tKXButton32* LinkPan = nullptr;
  };
  void CreateSends();
  void SetAuxTouchRects();
  virtual void SetMaxSendVisible();
  void UpdateAuxSendsFrameHeight();
  std::vector<tSendRow> Sends;

  // ---- Panners, talk and the routing section's look.
  void CheckPannerType();
  void SetPanBackground();
  void SetSectionLabel();
  uint8_t MaxBussMode = 0;
  uint32_t TalkPressedTime = 0;
  bool SurroundPanFramePanFBSliderChanging = false;
  bool UnfoldedMulti = false;
  bool Highlighted = false;  // shown as the surface's assigned strip

  // ---- Handlers of the strip's own reactions.
  void InputFrameInputRouteLabelValueChange(ui::TObject* Sender);
  void InputFrameAltInputButtonChange(ui::TObject* Sender);
  void InputFrameAltInputButtonValueChange(ui::TObject* Sender);
  void InputFramePhaseButtonChange(ui::TObject* Sender);
  void InsertButtonChange(ui::TObject* Sender, int Insert);
  void GateFrameExtKeyLabelValueChange(ui::TObject* Sender);
  void AuxSendsFrameAuxOnButtonChange(ui::TObject* Sender);
  void AuxSendsFrameAuxOnButtonValueChange(ui::TObject* Sender);
  void AuxSendsFrameAuxSafeTallyButtonValueChange(ui::TObject* Sender);
  void AuxSendsFrameAuxLinkPanTallyButtonValueChange(ui::TObject* Sender);
  void AuxSendsFrameAuxPivexProcessingIndicatorValueChange(ui::TObject* Sender);
  void AuxSendsFrameKlangIndicatorButtonChange(ui::TObject* Sender);
  void AuxSendsFrameKlangIndicatorButtonValueChange(ui::TObject* Sender);
  // A send row assigned to the KLANG processor shows its KLANG key and
  // its level and on controls drive the KLANG level and unmute.
  void SwitchKlangAssignment(int Row, bool Assigned);
  void BussRoutingFrameGangButtonValueChange(ui::TObject* Sender);
  // The dynamics sections: the threshold marks follow the compressor's and
  // the gate's modes, and the assigned strip lights the surface's gate and
  // gain-reduction LEDs.
  void SetDynamicsIndicators();
  // The multi link key: touched, it sets the member's link in the unfold
  // view; it shows the link set.
  bool MultiLinkSelected();
  void BussRoutingFrameLinkButtonChange(ui::TObject* Sender);
  void BussRoutingFrameLinkButtonValueChange(ui::TObject* Sender);
  // A touch on an unfolded multi member sets its link while the unfold
  // strip's links key is on, instead of touching the strip.
  void WndProc(sys::TMessage& msg) override;
  void GateFrameGateModeTallyButtonValueChange(ui::TObject* Sender);
  void DynamicsMultiTallyButtonValueChange(ui::TObject* Sender);
  void GateFrameGateRedIndValueChange(ui::TObject* Sender);
  void CompressorFrameDynamicsGRMeterValueChange(ui::TObject* Sender);
  void SurroundPanFrameJoystickChange(ui::TObject* Sender);
  void SurroundPanFramePanFBSliderValueChange(ui::TObject* Sender);
  void TalkDirectFrameTalkToDirectButtonTouch(ui::TObject* Sender);
  void TalkDirectFrameTalkToDirectButtonRelease(ui::TObject* Sender);

  // ---- The external spatial-processor frame (in place of the panners).
  // Shows the object frame of the first partner kind the console has
  // enabled, at the surround panner's top, its controls bound to the
  // channel's external module (creating it once), or hides and frees it.
  // Reassign: the strip is being set up on the surface (the surface
  // joystick follows). Both end with the aux rows scrolled to the top.
  void DisplayExternalFrame(bool IsVisible, bool Reassign);
  // The frame's joystick moved: the frame's own sliders follow, and the
  // axes' controllers of the object (and of a stereo object's right leg)
  // take the new position.
  void ExternalFrameJoystickChange(ui::TObject* Sender);
  // A processor report changed the channel's record (Meyer SpaceMap).
  virtual void UpdateMeyerControls(int Index);
  TExternalFrame* ExternalFrame = nullptr;  // owned through the form's components

  // ---- The Pellark processing: the view switch below the aux rows and the
  // Pellark section in place of the standard one from the filters to
  // insert B. Only where the console has Pellark processing.
  void DisplayVorneViewFrame();
  // The Pellark frames, made once and shown in place of the standard ones.
  void CreateVorneFrames();
  // The view's sections shown, the view switch lit; the selected-channel
  // section and the dynamics rows that held this strip's controls let go
  // first and the rows taken again after.
  void DisplayVorneProcessing(bool ViewVorne) override;
  // The view switch's halves: the other view is asked for; the view shown
  // stays lit and only makes the strip the assigned strip.
  void MVProcViewButtonChange(ui::TObject* Sender);
  void VorneProcViewButtonChange(ui::TObject* Sender);
  // The Pellark position list above the view switch, opened from the
  // Pellark gate frame's position key: the five positions, those the
  // inserts use disabled, the chosen one written as from the surface.
  void VornePositionButtonTouch(ui::TObject* Sender);
  void VornePositionButtonValueChange(ui::TObject* Sender);
  void VornePositionFrameSelectButtonChange(ui::TObject* Sender);
  void DisableVornePositionsInUse();
  TButtonListFrame* VornePositionFrame = nullptr;
  // The view switch's "active" labels: which processing of the channel is
  // in use.
  void ShowProcessingActive(bool SDActive, bool VorneActive);
  TVorneViewFrame* VorneViewFrame = nullptr;
  TVornePreAmpFrame* VornePreAmpFrame = nullptr;
  TVorneFiltersFrame* VorneFiltersFrame = nullptr;
  TVorneEQFrame* VorneEQFrame = nullptr;
  TVorneCompressorFrame* VorneCompressorFrame = nullptr;
  TVorneGateFrame* VorneGateFrame = nullptr;
  // The Pellark EQ and filters curve over the Pellark EQ frame's graph area.
  void CreateVorneEQGraph();
  tEQGraph* VorneEQGraph = nullptr;  // owned through the form's components

  TInputFrame* InputFrame = nullptr;
  TChannelMeterFrame* ChannelMeterFrame = nullptr;  // over input and filters while channel meters are on
  TFiltersFrame* FiltersFrame = nullptr;
  TInsertFrame* InsertAFrame = nullptr;
  TEQFrame* EQFrame = nullptr;
  TCompressorFrame* CompressorFrame = nullptr;
  TGateFrame* GateFrame = nullptr;
  TInsertFrame* InsertBFrame = nullptr;
  TAuxSendsFrame* AuxSendsFrame = nullptr;
  TTalkDirectFrame* TalkDirectFrame = nullptr;
  TSurroundPanFrame* SurroundPanFrame = nullptr;
  TBussRoutingFrame* BussRoutingFrame = nullptr;
  TFaderMuteFrame* FaderMuteFrame = nullptr;

protected:
  // A touched control of a send row hands over the row's level, with the
  // row's on key.
  void ChooseTouchTurnTarget(tIndicator32*& Control, tIndicator32*& Switch) override;

private:
  void SetSectionKinds();
  void WireDynamicsHandlers();
  bool ShowsDynamicsOnSurface() const;
  bool DynamicsHiddenOnSurface() const;
  void WireChanges(ui::TComponent* Container);
  void RefreshReadouts(ui::TComponent* Container);
  void WireHandlers();
  int SendRowOf(ui::TObject* Sender) const;
  bool AnalogGainSocket(int32_t Route) const;
  // Phantom power and pad keys only where the routed socket has them.
  void ShowSocketKeys(int32_t Route);
};
