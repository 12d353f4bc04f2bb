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
class tEQGraph;
class tIndicator32;
class tKXLabel32;
class tKXButton32;
class TChannelForm;
class TFaderMuteFrame;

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
  // The console-wide Option/All latch; unset: off.
  std::function<bool()> OptionAllLatched;
  // The strip screens at strips 1 to 12 of a screen's surface, in strip
  // order (none where a strip has no screen); unset: none.
  std::function<std::vector<TChannelForm*>(int Screen)> SurfaceStripForms;
  // A fader bay's surface form learns of a change made on one of its
  // strips; unset: nobody listens.
  std::function<void(int Screen, tController* Control)> ChannelControllerChange;
  // The surface's touch-turn encoder of a screen: a drawn control becomes
  // its target, with the push switch that goes with it (nil clears); and
  // the current target. Unset: no encoder, no target.
  std::function<void(int Screen, tIndicator32* Control, tIndicator32* Switch)> SetTouchTurnControl;
  std::function<tIndicator32*(int Screen)> TouchTurnTarget;
  // The feeds panel of a strip's insert (1 insert A, 2 insert B), opened
  // from the strip; unset: no panel opens.
  std::function<void(TChannelForm& Form, int Insert)> DisplayFeedsForm;

  // ---- Panels opened from a strip's sections (each screen shows at most
  // one of a kind). Unset: no panel opens and none is open.
  std::function<void(TChannelForm& Form)> DisplaySetupForm;
  std::function<void(TChannelForm& Form)> DisplayEQForm;
  std::function<void(TChannelForm& Form, int BandID)> DisplayDynamicsForm;
  std::function<void(TChannelForm& Form)> DisplayVornePreAmpForm;
  std::function<void(TChannelForm& Form)> DisplayVorneEQForm;
  std::function<void(TChannelForm& Form, int ModuleTouched)> DisplayVorneDynamicsForm;
  // The aux-sends panel at aux nAux (1-based; -1 closes it).
  std::function<void(TChannelForm& Form, int nAux)> DisplayAuxSendsForm;
  std::function<void(TChannelForm& Form)> DisplayExternalForm;
  // An insert or the routing section touched at (X, Y) of the strip: the
  // processor behind the channel's route, else the outputs or feeds panel
  // in the route view (0 outputs, 1 and 2 inserts A and B).
  std::function<void(TChannelForm& Form, int X, int Y, int RouteView)> OutputTouched;
  // The panel of a kind open on a screen (nil when none), closing one, and
  // closing every panel of a screen but Keep.
  std::function<TChannelForm*(int Screen, tStripPanel Kind)> ScreenPanel;
  std::function<void(int Screen, tStripPanel Kind)> CloseScreenPanel;
  std::function<void(int Screen, TChannelForm* Keep)> CloseOtherChannelScreens;

  // ---- Surface rows and the assigned strip. Unset: nothing changes.
  // The strip becomes the surface's assigned strip.
  std::function<void(TChannelForm& Form)> ManualAssignment;
  // The first send the strip's rows carry.
  std::function<void(TChannelForm& Form, int Send)> SetAssignedSend;
  // A control touched in the row-assign mode goes on that row.
  std::function<void(TChannelForm& Form, int Row, tIndicator32* Control)> SetRowAssignment;
  // Row 1 carries the control of that identity.
  std::function<void(TChannelForm& Form, uint32_t AssignedID)> SwitchAssignedRow;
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

  // ---- The work surface's binding table. Unset: nothing reaches the
  // hardware.
  // A surface motor fader (0 to 15) answers to a drawn fader (nil frees
  // it); Detent 194 or 127 for a fader with a detent, else 0.
  std::function<void(int Surface, int Fader, int Detent, tIndicator32* Control)> AssignSurfaceFader;
  // A surface switch answers to a drawn control (nil frees it).
  std::function<void(int Surface, int Switch, tIndicator32* Control)> AssignSurfaceSwitch;
  // The strip screen shown at a strip position (1 to 14) of a surface.
  std::function<void(int Surface, int Strip, TChannelForm* Form)> SetSurfaceStripForm;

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

  tConsoleList* Channel = nullptr;
  int Screen = 0;  // the work-surface screen the form is shown on (nWS)
  uint8_t nStrip = 0;
  bool CopyToFolded = false;
  bool ReadoutsActive = true;
  bool Closing = false;
  bool LeftButtonTouch = false;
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
};
