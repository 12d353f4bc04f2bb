// The base of every channel-strip screen: binds the drawn controls of the
// form (and of its frames) to the controllers of one channel through their
// message headers, shows later controller changes on them, and passes the
// operator's moves back to the controllers. The screens, the solo rules and
// the channel's own passing on of a change plug in through the hooks.
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"

class tConsoleList;
class tController;
class tAuxSendModule;
class tEQGraph;
class tIndicator32;
class tKXLabel32;
class tKXButton32;
class tRotary32;
class TChannelForm;
class TFaderMuteFrame;
class TFiltersFrame;
class TRoutingForm;

// The panels a strip opens, one of each kind per screen.
enum class tStripPanel : uint8_t { Setup, EQ, Dynamics, AuxSends, AuxNode, Feeds, External, Klang, VornePreAmp, VorneEQ, VorneDynamics };

struct tChannelFormHooks {
  // The surface's Option/All bit of a screen; unset: off.
  std::function<bool(int Screen)> OptionActive;
  // The surface's 2nd-Function bit of a screen; unset: off.
  std::function<bool(int Screen)> Function2Active;
  // Whether a fader-bay screen shows its bank view (not its unfold view);
  // unset: it does.
  std::function<bool(int Screen)> InBankView;
  // The screen's surface Option/All key (switch 108) is held; unset: not.
  std::function<bool(int Screen)> OptionKeyHeld;
  // The console-wide Option/All latch: an OPTION mode of a bay that stays
  // on without its key held; unset: off.
  std::function<bool()> OptionAllLatched;
  // The strip screens at strips 1 to 12 of a screen's surface, in strip
  // order (none where a strip has no screen); unset: none.
  std::function<std::vector<TChannelForm*>(int Screen)> SurfaceStripForms;
  // The other surface of the linked-surface pair when Screen is one of the
  // two and the other has its surface form; -1 otherwise; unset: none.
  std::function<int(int Screen)> LinkedSurface;
  // A fader bay's surface form learns of a change made on one of its
  // strips; unset: nobody listens.
  std::function<void(int Screen, tController* Control)> ChannelControllerChange;
  // The bay's All Aux key lit or dark, as its first strip's rows decide.
  std::function<void(int Screen, bool On)> SetAllAuxSwitch;
  // The surface's touch-turn encoder of a screen: a drawn control becomes
  // its target, with the push switch that goes with it (nil clears); and
  // the current target. Unset: no encoder, no target.
  std::function<void(int Screen, tIndicator32* Control, tIndicator32* Switch)> SetTouchTurnControl;
  std::function<tIndicator32*(int Screen)> TouchTurnTarget;
  // ---- Surface rows and the assigned strip. Unset: nothing changes.
  // The strip becomes the surface's assigned strip.
  std::function<void(TChannelForm& Form)> ManualAssignment;
  // The first send the strip's rows carry.
  std::function<void(TChannelForm& Form, int Send)> SetAssignedSend;
  // A control touched in the row-assign mode goes on that row.
  std::function<void(TChannelForm& Form, int Row, tIndicator32* Control)> SetRowAssignment;
  // Row 1 carries the control of that identity.
  std::function<void(TChannelForm& Form, uint32_t AssignedID)> SwitchAssignedRow;
  // A multi strip's or a surround buss strip's UNFOLD key changed: its bay
  // unfolds the multi or the buss's legs (key on) or shows its bank again.
  std::function<void(TChannelForm& Strip, tIndicator32* Key)> UnfoldChannels;
  // The row a surface's row-assign keys are assigning (0 none); unset: 0.
  std::function<int(int Screen)> RowAssignMode;
  // The surface's row LCD keys show their rows again.
  std::function<void(int Screen)> DisplayRowLCDs;
  // The surface's assign-auxes key goes on and starts assigning the aux
  // rows.
  std::function<void(int Screen)> AssignAuxesToRows;
  // A touch on an unfolded multi member's strip: the unfold strip to its
  // left, while its links key is on, links or unlinks that member; true
  // when it did. Unset: no unfold view, nothing links.
  std::function<bool(TChannelForm& Form)> SetMultiLink;
  // The selected-channel section's gate LEDs (red on, yellow level 0..14,
  // green on) and gain-reduction LEDs of meter n (255: none lit).
  std::function<void(int Screen, bool Red, int Yellow, int Green)> SendGateLEDs;
  std::function<void(int Screen, int Meter, int Value)> SendGainReductionLEDs;
  // The LED of a surface switch on a screen's surface.
  std::function<void(int Screen, int Switch, bool On)> SetSwitchLED;
  // The rotary and the switch of a row (0 to 3) of a strip (1 to 12) of a
  // surface answer to drawn controls (nil frees them).
  std::function<void(int Screen, int Row, int Strip, tIndicator32* Rotary, tIndicator32* Switch)> AssignRowControls;
  // Any rotary of a surface answers to a drawn control (nil frees it),
  // and the control a rotary answers to; a part (1 to 3) of any LCD key
  // answers to a drawn control, and a key's colours with its LED off and
  // on (the row keys 19 to 21 and the selected channel's key 22).
  std::function<void(int Surface, int Rotary, tIndicator32* Control)> AssignSurfaceRotary;
  std::function<tIndicator32*(int Surface, int Rotary)> SurfaceRotary;
  std::function<tIndicator32*(int Surface, int Switch)> SurfaceSwitchControl;
  std::function<void(int Surface, int Key, int Part, tIndicator32* Element)> AssignSurfaceLCD;
  std::function<void(int Surface, int Key, int Off, int On)> SetLCDKeyColours;
  // The surface's joystick answers to a drawn control (nil frees it).
  std::function<void(int Surface, tIndicator32* Control)> AssignSurfaceJoystick;
  // The rotary and switch numbers of a row (0 to 3) at a strip (1 to
  // 12); false where the strip has none.
  std::function<bool(int Row, int Strip, int& Rotary, int& Switch)> RowControlNumbers;
  // A message to a surface port.
  std::function<void(int Port, const std::string& Payload)> SendSurfaceMessage;
  // A surface rotary's LED ring in a colour (0x00BBGGRR; 0 puts it out).
  std::function<void(int Surface, int Rotary, uint32_t Colour)> SendRotaryLEDs;
  // The selected-channel section of a surface goes dark.
  std::function<void(int Surface)> ClearSelectedChannelSection;
  // The screen the centre surface shows (0 none); unset: none.
  std::function<int()> CentreScreen;

  // ---- The work surface's binding table. Unset: nothing reaches the
  // hardware.
  // A surface motor fader (0 to 15) answers to a drawn fader (nil frees
  // it); Detent 194 or 127 for a fader with a detent, else 0.
  std::function<void(int Surface, int Fader, int Detent, tIndicator32* Control)> AssignSurfaceFader;
  // A surface switch answers to a drawn control (nil frees it).
  std::function<void(int Surface, int Switch, tIndicator32* Control)> AssignSurfaceSwitch;
  // The strip screen shown at a strip position (1 to 14) of a surface.
  std::function<void(int Surface, int Strip, TChannelForm* Form)> SetSurfaceStripForm;
  // A surface LED by its number in the surface's LED table, on or off.
  std::function<void(int Surface, int LED, bool On)> SendSurfaceLED;

  // ---- The strip's LCD key. Unset: the key does what it does in the
  // normal function and nothing reaches the hardware.
  // The LCD function of a surface and the one it returns to (the master
  // section's copies the centre bay's).
  std::function<int(int Surface)> LCDFunction;
  std::function<int(int Surface)> PrevLCDFunction;
  // The label an LCD key shows for the controller its switch carries.
  std::function<std::string(tController* Control)> GetLCDButtonText;
  // A part (1 top, 2 middle, 3 bottom) of a strip's LCD key answers to a
  // drawn control (nil frees it); the key's colours with its LED off and
  // on.
  std::function<void(int Surface, int Strip, int Part, tIndicator32* Element)> AssignStripLCD;
  std::function<void(int Surface, int Strip, int Off, int On)> SetStripLCDColours;
  // The port and key of a strip's LCD key; false where the strip has none.
  std::function<bool(int Surface, int Strip, int& Port, int& Key)> StripLCDKey;
  // A bank edit asked for by a strip's key (the fader bank command's sub
  // and the strip) on its bay's current bank; it runs once the key's own
  // handling is over, since it may close the strip.
  std::function<void(int Surface, int Sub, int Strip)> StripBankCommand;
  // The key of a strip pressed (On) or let go in a selection function
  // (assign, clear bank, to bank, swap): the step runs once the key's own
  // handling is over.
  std::function<void(int Surface, int Strip, int Function, bool On)> LCDFunctionKey;
  // The strip is marked in the selection of a function (assign: chosen for
  // the bank; swap: the first strip).
  std::function<bool(TChannelForm& Form, int Function)> StripChosen;
  // Runs the bank command that sets a strip's processing view on the
  // surface's current bank, as a change made here.
  std::function<void(int Surface, int Strip, bool Vorne)> SetStripProcessingView;
};
extern tChannelFormHooks ChannelFormHooks;

// A message header: byte 0 parameter, byte 1 module type, byte 2 band (or,
// console-wide, the channel number), byte 3 zero for the strip's own
// channel or the channel type of a console-wide controller.
// Every frame background in its bright variant (a console option).
extern bool AlwaysBrightBackground;

constexpr uint32_t StripHeader(uint8_t Parameter, uint8_t Module, uint8_t Band = 0,
                               uint8_t ConsoleType = 0) {
  return uint32_t(Parameter) | uint32_t(Module) << 8 | uint32_t(Band) << 16 |
         uint32_t(ConsoleType) << 24;
}

class TChannelForm : public ui::TForm {
public:
  TChannelForm(ui::TComponent* Owner, tConsoleList* aChannel = nullptr, int aScreen = 0);
  ~TChannelForm() override;

  // Binding.
  virtual tController* GetMessageHeaderController(uint32_t aMessageHeader) const;
  virtual void SetChannel(tConsoleList* aChannel);
  // The bound channel is being freed. A strip screen goes with it; a strip
  // that a panel owns stays with its panel, unbound.
  virtual void ChannelFreed() { delete this; }
  // Told once as the form goes, however it goes: an owner that keeps the
  // form in a field of its own lets go of it here, since a freed channel
  // deletes the form behind its owner's back.
  std::function<void()> OnFreed;
  // The strip's meters take the standard's scale (the options' meter
  // standard and operating level); a screen without meters keeps none.
  virtual void SetMeterStandard(int) {}
  void ConnectComponents(ui::TComponent* Container);
  void DisconnectComponents(ui::TComponent* Container);
  void ConnectControl(tIndicator32* aControl);
  void DisconnectControl(tIndicator32* aControl);
  void ReconnectControl(tIndicator32* aControl, uint32_t aMessageHeader);
  tConsoleList* GetOnTopChannel() const;
  // Wires the mouse of every drawn control (through frames) to the form.
  void AssignMouseHandlerAndVisualProperties(ui::TComponent* Comp);

  // Changes from the operator.
  virtual void ControllerChange(ui::TObject* Sender);
  void UpdateController(tController* Control, float Value);
  // Hands a value to the controller and copies it to the channels linked
  // with Target (multi members, folded legs, gang members) by the
  // controller's gang kind.
  void LinkedChannelCopy(tController* Control, tConsoleList* Target, float Value, float Delta, bool Option);
  // While the surface's Option/All key (or Ctrl) is held: the same change
  // on every other strip of the surface showing a channel of the same kind.
  void OptionAllCopy(tController* Control, float Value, float Delta);

  // The channel's name edited on the strip: it becomes the channel's name
  // when the operator lock allows, else the label shows the name again.
  void ChannelLabelChange(ui::TObject* Sender);
  // The name label's colour follows its value; the left leg of a stereo
  // buss shown unfolded is marked " L".
  void ChannelLabelValueChange(ui::TObject* Sender);

  // Readouts: the controller's value as text in its units, enlarged while
  // the operator changes it.
  void SetReadout(tKXLabel32* Readout, tKXLabel32* UnitLabel);
  void UpdateReadout(tKXLabel32* Readout, const std::string& aString);
  void ReadoutValueChange(ui::TObject* Sender);
  // A filters section's frequency readouts, each with its unit beside it.
  void FiltersFrameHiFilterReadoutValueChange(ui::TObject* Sender);
  void FiltersFrameLoFilterReadoutValueChange(ui::TObject* Sender);
  void WireFilterReadouts(TFiltersFrame* Frame);

  // The controller a control is bound to (nil when unbound).
  static tController* BoundController(const tIndicator32* aControl);

  // The channel joined or left a multi: the strip shows its membership
  // again (the controls follow the member now on top).
  virtual void SwitchMulti();

  // Looks. SwitchFrameBackground repaints the background bevel or image of
  // every component of aComponent (frames only while visible, recursing
  // into them) with the background of its kind for channel type ID; a
  // type it has no background for leaves the component as it was.
  void SwitchFrameBackground(ui::TComponent* aComponent, int ID, bool Disabled, bool Assigned);
  // The strip as the surface's assigned strip, or not; the base has no
  // highlight.
  virtual void SwitchAssignHighlight(bool Assigned);
  // The main fader's law: the backstop law or the normal one.
  void SetFaderResponse(bool UseBackstop);
  // A multi link key shows which link set the channel belongs to (none:
  // its first glyph).
  void SetMultiLinkButton(tIndicator32* aButton);
  // Inserts may always be switched from a strip.
  bool InsertPermitted(int) const { return true; }
  // The socket option keys of a route (phantom power, input pad, SRC,
  // line/mic; any may be nil): each is shown exactly when the route's
  // socket (its high 16 bits) has the controller of the key's parameter.
  // Phantom power on a socket with a line/mic switch shows only while the
  // socket is set to mic.
  void SetSocketButtons(int32_t aRoute, tIndicator32* Button1, tIndicator32* Button4, tIndicator32* Button3,
                        tIndicator32* Button2);
  // The strip's EQ curve over EQGraphIndicator, bound to the on-top
  // channel's filters and EQ; none without an indicator.
  void CreateEQGraph();
  tIndicator32* EQGraphIndicator = nullptr;
  tEQGraph* EQGraph = nullptr;  // owned through the form's components

  // A routing button (its help context the route controller's parameter,
  // module and band, as a message header) pressed: the screen's routing
  // panel opens on that controller of the channel beside the button;
  // released: it closes.
  void RoutingButtonChange(ui::TObject* Sender);
  // The strip's routing panel while it is open (it clears this itself).
  TRoutingForm* RoutingForm = nullptr;

  tConsoleList* Channel = nullptr;
  int Screen = 0;  // the work-surface screen the form is shown on (nWS)
  uint8_t nStrip = 0;
  bool CopyToFolded = false;
  bool ReadoutsActive = true;
  bool Closing = false;
  bool LeftButtonTouch = false;
  // Whether the left mouse button acts as a finger (ForButtons). The key of
  // every send row that cycles on each press takes the mouse itself only
  // without it, else a press would move it twice. DisableRotaries: no
  // rotary of the form, in its frames too, takes the mouse itself any
  // more (the surface's encoders turn them).
  void SetLeftButtonTouch(bool ForButtons, bool DisableRotaries);
  // That key of each send row (an aux node's pre/post key); none in the
  // base.
  virtual std::vector<tIndicator32*> SendRowSwitches() { return {}; }
  tKXLabel32* ChannelLabel = nullptr;
  TFaderMuteFrame* MainFaderFrame = nullptr;
  tIndicator32* LastControlPressed = nullptr;
  int SendHeight = 42;
  int MaxSendVisible = 6;
  int SendScrollIndex = 0;

  // Touch points (the touch-screen message): with touch-turn on, a touched
  // rotary or horizontal slider goes to the surface's touch-turn encoder
  // and does not move; every other touch goes to the control under it.
  // Nothing at all happens on a strip without a channel.
  void WndProc(sys::TMessage& msg) override;
  // The surface's touch-turn encoder lets go of a control of this form.
  void ClearTouchTurn();
  // A rotary moved by the touch-turn encoder writes its controller as a
  // touched one would.
  void RotaryValueChange(ui::TObject* Sender);
  // The push switch that goes with a rotary's header; the base has none.
  virtual tIndicator32* GetAssociatedButton(uint32_t Header);
  bool UsesTouchTurn = false;

private:
  std::unique_ptr<sys::TTimer> PopupTimer;

protected:
  // The control the touch-turn encoder takes for a touched one, and its
  // switch; the base takes the touched control itself.
  virtual void ChooseTouchTurnTarget(tIndicator32*& Control, tIndicator32*& Switch);

public:

  // The right mouse button always acts as a touch (the left one is the
  // control's own).
  void IndicatorMouseDown(ui::TObject* Sender, ui::TMouseButton Button, int X, int Y);
  void IndicatorMouseUp(ui::TObject* Sender, ui::TMouseButton Button);

  // ---- Sections touched on the screen.
  // An insert or the routing section touched at (X, Y): the processor
  // behind the route or the outputs panel (RouteView 0 outputs, 1 and 2
  // inserts A and B).
  virtual void OutputTouched(int X, int Y, int RouteView);
  // The panner touched; the base does nothing.
  virtual void PannerTouched();

  // ---- Panels opened from the strip, on the strip's screen (each screen
  // shows at most one of a kind; see StripPanels.h). The toggling ones
  // close the screen's panel of their kind when one is open.
  virtual void DisplaySetupForm();
  // The outputs or feeds panel in the route view (0 outputs, 1 and 2
  // inserts A and B).
  virtual void DisplayFeedsForm(int RouteView);
  // The panel of the effect that the route's upper 16 bits name, beside
  // the strip: opened (Opening 1 keeps one already open), or closed when
  // one shows that effect. aModuleID: the send, module 14 the output, 8 an
  // insert with the band 1 for insert B.
  void DisplayEffect(uint32_t aModuleID, int32_t aRoute, int Opening);
  // The processor a send's route reaches (an effect, a FennikRack, a
  // graphic EQ) opens or closes on its own panel: an effect beside the
  // strip on a fader bay, elsewhere by "View FX auto" for this channel;
  // a rack's mixer card shows its panel for the strip's channel when
  // touched (Opening 3). Opening 0 closes; the others open (1 keeps an
  // effect panel open).
  void Display_GEQ_FX_Waves(uint32_t aModuleID, int32_t aRoute, int Opening);
  // The effect panels opened beside this strip panel.
  std::vector<TChannelForm*> FXForms;
  virtual void DisplayEQForm();
  // The dynamics panel at a row of bands (BandID).
  virtual void DisplayDynamicsForm(int BandID);
  virtual void DisplayVornePreAmpForm();
  virtual void DisplayVorneEQForm();
  virtual void DisplayVorneDynamicsForm(int ModuleTouched);
  // The aux-sends panel scrolled to aux nAux (1-based; -1 closes it).
  virtual void DisplayAuxSendsForm(int nAux);
  // The screen's node panel (made when the screen has none) shows the
  // send on this strip's surface.
  void DisplayAuxNodeExpanded(tAuxSendModule* anAuxSendModule);
  virtual void DisplayExternalForm();
  // A setup or feeds panel of the screen moves next to this strip and
  // shows its channel.
  virtual void AssignSetupForm(TChannelForm& Panel);
  virtual void AssignFeedsForm(TChannelForm& Panel);
  // ---- The screen's panels follow the strip that becomes its bank's
  // assigned strip (StripPanels.cpp).
  // A panel of the screen works for this strip and the channel (nil: none)
  // from now on.
  void RetargetPanel(TChannelForm& Panel, tConsoleList* aChannel, bool TakeStrip);
  // The processing panels: the Pellark EQ panel in the EQ panel's place
  // (and back) by the view this strip shows, working for the EQ channel
  // given (nil: a multi whose on-top member brings neither EQ nor filters,
  // and the panel shows none); the dynamics panels swapped alike or
  // working for the channel given (nil: a multi whose on-top member has no
  // dynamics), the Pellark pre-amp panel too.
  void HandOverProcessingPanels(tConsoleList* Dynamics, tConsoleList* EQ);
  // The open external panel stays while its kind fits the channel, makes
  // way for the fitting one otherwise, and closes for a channel without
  // external control.
  void HandOverExternalPanel();
  // The open FX presets panel goes on beside this strip where Keeps says
  // so of the channel it served; it closes otherwise, or when this channel
  // feeds more than one effect.
  void HandOverFXPresetsPanel(const std::function<bool(const tConsoleList* Served)>& Keeps);
  // The open KLANG panel shows this channel's send to the aux it showed;
  // with none open, the aux the node display remembers does when the
  // display asks for KLANG. WithNodes: the aux-node (Pivex) panel alike.
  void HandOverAuxProcessingPanels(bool WithNodes);
  // The channel feeds one effect at most. More: the operator is sent to
  // the rack, the calling key goes off and the answer is false.
  bool CheckedSingleFXOutput(tKXButton32* CallingButton);
  // The KLANG or Pivex processing of the channel's send to the aux (its
  // band) in the screen's panel of that kind, or the panel closes when the
  // send has none on.
  void DisplayKlangProcessing(int AuxID);
  void DisplayPivexProcessing(int AuxID);
  // A surface EQ (module 4) or dynamics (5) control moved: the panel of
  // that kind opens by itself and closes again after the auto-expand time.
  virtual void CheckAutoExpandFunctions(int ModuleID, int BandID);
  void CheckVorneAutoExpandFunctions(int ModuleID);
  // One tick (500 ms) of the strip's popup timer.
  void PopupTimerEvent();
  bool PopupTimerEnabled() const;
  void StartPopupTimer();
  int EQPopupTimerCount = 0, DynamicsPopupTimerCount = 0, GainPopupTimerCount = 0;
  // The strip views its Vorne processing (the Vorne panels open).
  bool ViewingVorne = false;
  // ---- The processing view (the console's own or the Pellark channel
  // processing), kept per bank strip by the surface. Asking goes through
  // the bank command, which switches the bank's form; a strip showing one
  // leg of a wider channel switches itself.
  void CallSwitchProcessingView(bool ViewVorne);
  virtual void SwitchProcessingView(bool ViewVorne);
  // Shows the sections of the view (strips with a view switch).
  virtual void DisplayVorneProcessing(bool) {}
  // A strip showing one leg of a wider channel.
  virtual bool ShowsLeg() const { return false; }
  // Before the view's sections change: the selected-channel section goes
  // dark and the dynamics rows that hold this strip's controls let go;
  // gives those rows, to be taken again after.
  std::vector<int> ReleaseDynamicsRows();
  // For a panel: the strip it was opened from and works for.
  TChannelForm* MainChannelForm = nullptr;
  // ---- The strip on the work surface.
  // The strip's motor fader (fader Strip - 1 of the surface) answers to
  // the fader section's fader: with a detent when the channel's fader has
  // one; a strip without a channel, or a talkback strip, frees the fader.
  virtual void AssignChannelFader(int aWS, int aStrip);
  // The strip takes its place on the surface: the surface's strip screen
  // at the strip, and its mute on the strip's first switch.
  virtual void AssignChannelStrip(int aWS, int aStrip);
  virtual void AssignChannelMute(int aWS, int aStrip);
  // The strip's LCD key for the surface's LCD function: its parts, its
  // switch and its colours, then the key drawn (DisplayChannelLCD).
  // Functions the strip has no use for act as the normal function.
  virtual void AssignChannelLCD(int aWS, int aStrip);
  virtual void DisplayChannelLCD(int aWS, int aStrip);
  // The LCD key pressed (1) or let go (0) in the surface's function.
  virtual void LCDButtonPressed(int aValue);
  // The function the strip's key works in.
  int EffectiveLCDFunction() const;
  // The strip's LCD key shows nothing and answers to nothing.
  void ClearChannelLCD(int aWS, int aStrip);
  // The key of the strip: the fader section's, or a blank strip's own.
  tKXButton32* StripLCDButton() const;
  // A blank strip gets a key of its own, so that the bank edits reach it.
  void CreateBlankLCDButton();
  tKXButton32* BlankLCDButton = nullptr;

  // The surface rows: which control each row 0..3 carries, which of rows
  // 1..3 keep their own control, and the first send rows 1 and 2 carry.
  std::array<uint32_t, 4> AssignedRowIDs{};
  std::array<bool, 4> AssignedRowLocked{};
  uint8_t AssignedSend = 0;

  // ---- Rows, sends and the assigned strip (StripRows.cpp).
  // Rows 0 to 2 from the surface's current bank (or from the first other
  // strip of the bank of the same class), each then bound.
  virtual void AssignRows();
  // Binds one row's rotary, switch and LCD (nothing on the master and
  // centre surfaces, nothing for rows 0 and 3 here).
  virtual void AssignRow(int nRow);
  // The row's identity put on the surface: the drawn control of that
  // identity on the row's rotary, its push switch on the row's switch.
  virtual void AssignRowControllers(int aWS, int nRow);
  virtual void ConditionallyAssignRowSwitch(int aWS, int nRow, tIndicator32* Shifted, tIndicator32* Normal);
  // The strip becomes the assigned strip: the selected-channel section.
  virtual void AssignModules();
  virtual void AssignModuleControllers(int aWS);
  virtual void ChangeTopRow(int nRow, int Dir);
  virtual void SwitchShiftIndicators(bool ShiftPressed);
  virtual void SetAssignedSend(int nSend);
  virtual void SwitchAssignedStrip();
  // The row LCD key of a row names what the row carries.
  virtual void DisplayRowLCD(uint32_t ControlID, int aWS, int nRow);
  virtual void AssignSendCol() {}
  // The strip's send rows, and the pixels they move by when scrolled.
  virtual int SendCount() const { return 0; }
  virtual void ScrollSendsFrame(int) {}
  // The drawn control a row of that identity turns (nil: none).
  virtual tIndicator32* RowRotaryControl(uint32_t ID, bool Shift) const;
  // The row switch's control while Shift is held (the base: the push
  // switch of the identity).
  virtual tIndicator32* RowShiftedSwitch(uint32_t ID) { return GetAssociatedButton(ID); }
  void ManualAssignment();
  void ClearLastAssignedChannelInBank();
  void ClearAssignedStrip();
  void LockAssignedRow(int nRow, bool Locked);
  void UpdateBankRec();
  void SetRowAssignment(int nRow, tIndicator32* aControl);
  uint32_t GetAssignableRowID(uint32_t RequestedID) const;
  void SwitchAssignedRow(uint32_t AssignedID);
  void ScrollAssignedRow(int Dir);
  void ScrollSends(int Dir);
  // The send-scroll switches: the unlocked rows move on to the next sends.
  void ScrollRowSends(int Dir);
  void ScrollSendCol(int Dir);
  int GetRotaryAssigned(const tController* aController) const;
  // The strip's hi and lo filter frequency knobs in the view shown (nil
  // where it has none).
  virtual std::array<tRotary32*, 2> FilterFreqRotaries() const { return {}; }
  // The filter knobs' marks (glyph 1) are lit while the strip is its
  // bank's assigned strip or a surface encoder turns them. KeepLit leaves
  // a lit mark alone, as a row binding does; otherwise an unlit one goes
  // dark.
  void SetFilterMarks(bool Assigned, bool KeepLit);
  // The form is the one at its bank's assigned strip (a panel placed at
  // that strip is not).
  bool IsBankAssignedForm() const;
  // Window message 1301: a surface switch or rotary for this strip.
  void umWSController(sys::TMessage& Msg);
  // The surface's All Aux lamp after the send rows changed: lit exactly
  // when both send rows follow the sends.
  void SetAllAuxLamp();
  // The identity of send row Index (the send's level), 0 for none.
  virtual uint32_t SendRowID(int) const { return 0; }
  // An aux's sends are on the faders.
  bool AuxSendsOnFaders() const;
  // What each row shows now (an unlocked send row its send).
  std::array<uint32_t, 4> RowShownIDs{};
  bool AllAuxAssigned = false;
  uint8_t AssignedSendCol = 0;
  std::vector<uint8_t> SentLcdMeterValues, SentLcdMeterPeaks;
  // LCD meters: flagged by UpdateLcdMeters, sent by ServiceLcdMeters.
  void UpdateLcdMeters();
  void ServiceLcdMeters();
  bool MeterValueChanged = false, MeterPeakValueChanged = false;
  // The LCD key's on colour: a Pivex node solo's while one is active.
  int GetSoloLCDColour() const;
  // Every control takes touches, not only the buttons; any drawn control
  // (faders too) takes touches.
  bool AllowButtonTouch = false;
  bool AllowFaderTouch = false;

  // ---- The fader section's mute key and fader.
  // The mute key: a mute that only a control group caused is released for
  // this channel; with 2nd function (and the hard mute allowed) the key
  // switches the hard mute.
  void DisplayMuteChange(ui::TObject* Sender);
  // The main fader touched or let go: the module learns of the touch (for
  // automation and gangs), the name shows it, and the backstop PFL is
  // checked where the surface's fader rests on the backstop.
  void FaderMuteFrameFaderTouch(ui::TObject* Sender);
  uint8_t PrevFaderPos = 0;

protected:
  // A touch on a send row or in the row-assign mode: the surface rows or
  // the assigned strip change; true when the touch ends there.
  bool RowAssignmentTouch(ui::TFrame* Frame, tIndicator32* Control);
  // The section (a frame of the form) that holds the touched control, or
  // the topmost shown one under the point.
  ui::TFrame* TouchedFrame(const tIndicator32* Control, int X, int Y) const;
  // The touched control takes the touch itself (buttons, editable labels,
  // the EQ graph; every control where the form allows it).
  bool TakesTouch(const tIndicator32* Control) const;
  // A touch on a section that no control takes: the section's panel, or
  // the strip becomes the assigned one.
  void FrameTouch(ui::TFrame* Frame, tIndicator32* Control, int X, int Y);
  // The send row touched on the assigned strip opens the aux-sends panel
  // there; any other strip becomes the assigned one.
  void SelectStripAtSend(int Send);
  // The strip is the assigned strip of its surface's current bank.
  bool IsAssignedStrip() const;
  // The strip's screen, a fader bay's, is the one the centre surface
  // shows: the centre's section works the bay's assigned strip too.
  bool AssignedToCentre() const;
};
