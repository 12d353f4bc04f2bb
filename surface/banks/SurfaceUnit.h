// The screen form of one fader bay (surfaces 1 to 3): a form on the bay's
// touch screen whose main area shows the strip screens of the bay's
// current bank, each bank in a container form of its own, and whose
// right-hand side bar carries on-screen copies of the bay's layer and bank
// keys and its function keys. The main form creates one per bay at start
// (SurfaceLayerHooks.CreateSurfaceForm) and owns them; the bank switch at
// the end of every console build (SurfaceLayerHooks.FinishConsoleStart)
// fills them.
//
// Switching a bank binds its strips to the bay's faders and switches
// (surface/assign).
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"

class tChannel;
class tController;
struct tChannelBankRec;
struct tConsoleLayoutRec;
class tIndicator32;
class tKXButton32;
class TChannelForm;
class tLCDMenu;
class TAutoUpdateOptionDisplayForm;

// The container of one bank's strip screens on a surface form: placed at
// the form's origin, 768 high on a touch screen and 1105 in a windowed
// run (a strip's full height).
class TSurfaceLayerForm : public ui::TForm {
public:
  TSurfaceLayerForm(ui::TComponent* Owner, int Height);
};

class tSurfaceForm : public ui::TForm {
public:
  static constexpr int kScreenWidth = 1024, kScreenHeight = 768;
  static constexpr int kSideBarWidth = 62;
  static constexpr int kStripWidth = 85;
  static constexpr int kLayers = 7, kRows = 6;

  // A bay's form: placed by its surface (or by its saved placement in a
  // windowed run), not shown until the main form shows its screens.
  tSurfaceForm(ui::TComponent* Owner, int aSurface);
  ~tSurfaceForm() override;

  // Console start: the function keys off and the LCD function 1.
  void InitialAssignment();
  // Shows the bank at Row of the surface's current layer: creates a bank
  // where the slot has none, builds the missing strip screens, brings the
  // bank's container to the front and hides the others. A row of 0 or 255
  // (no row chosen yet) counts as row 1.
  void SwitchBank(int Surface, int Row);
  // The strips of a bank take the bay's faders, switches and strip
  // positions; a strip without a screen is cleared.
  void AssignBankToSurface(const tChannelBankRec& Bank);
  // Every bank key of the current layer again, on the bay's LCD keys and
  // their on-screen copies: the layer key's LED shows the layer; a row key
  // shows its bank's name and sub-name over the arrow picture in colour 21
  // when its bank is the current one, over the no-arrow picture in the
  // bank's own colour otherwise; an empty current row shows only the arrow,
  // any other empty row is blanked. While a graphic EQ or a rack holds the
  // centre bay's faders no key there is marked.
  void DisplayBankLCDs();
  // After a bank switch on the same layer: of the row LCD keys only the
  // key last marked as current (unmarked) and, when Active, the current
  // row's key (marked) are drawn again, with the layer key's LED; Fast
  // sends their pictures at once instead of queuing them behind the strips'
  // keys. The on-screen copies all follow.
  void UpdateBankLCDs(bool Active, bool Fast);
  // The row key marked as current by the last drawing of the bank keys; 0
  // none.
  int LastBankButtonAssigned = 0;
  // The stock pictures of the top band of a row key (36 by 6, drawn over
  // the key's top left): the current bank's arrow, its thin form (with
  // LCDoptions bit 3 set), and the empty band of the other keys.
  gfx::TBitmap32 LCDArrowImage, LCDNoArrowImage, LCDThinArrowImage;
  // The layer (or, for -1, the next layer not omitted) becomes the bay's
  // current layer and the bay shows that layer's current row; on the spill
  // layer the spill ends instead.
  void SwitchLayer(int Layer);
  // The highest layer worth stepping to: from the top down, the first
  // layer that is not empty, one more when that one is full.
  int GetMaxLayer() const;
  // The bay's bank keys (layer key: switch 12, row keys: switches 13 to
  // 18) answer to the side bar's copies.
  void AssignBankKeys();
  // A bank key touched, let go, or still held when its timer fires (the
  // other bay follows on this console).
  void BankButtonTouch(int Key);
  void BankButtonRelease();
  void BankButtonTimerEvent();
  // The rows of a layer on this bay: one fewer on the centre bay.
  int RowsOnSurface() const;
  // After output to the bay's port was dropped: the bank and its keys
  // again.
  void RefreshBank();
  // A cue's layout recalled: the bay takes the layout's current layer and
  // rows and shows its bank; nothing when it already shows that layer and
  // row. Which bank sits at which slot is not recalled.
  void RecallLayout(const tConsoleLayoutRec& Layout);
  // The container of the bank at (Layer, Row); created when missing.
  TSurfaceLayerForm* CreateBankForm(int Layer, int Row);
  // The height of the bank containers and strip screens of this run.
  int BankFormHeight() const;
  // A change made on one of the bay's strips: the 2nd-function cancel
  // count starts again while its timer runs.
  void ChannelControllerChange(tController* Control);
  // Touch points: a new touch goes to the topmost window under it (in its
  // own coordinates): a panel standing over the strips before the strip
  // screen below, and the moves and the release that follow go to the same
  // window; a touch on no strip or panel is the form's own.
  void WndProc(sys::TMessage& msg) override;
  // The strip screens of the current bank, strips 1 to 12 (none where a
  // strip has no screen).
  std::vector<TChannelForm*> BankStripForms() const;
  // The mouse wheel over the bay: with the ini option "MouseWheelTouchTurn"
  // on and a touch-turn target, each wheel event turns the target one step
  // (TurnTouchTurnTargetByWheel); otherwise the framework's own handling.
  bool MouseWheelHandler(ui::TShiftState Shift, int WheelDelta, int X, int Y) override;

  // The bay's LCD function: the entry for every caller (the centre bay
  // showing this bay's faders follows), and the change of this bay alone:
  // the operator lock may refuse it; 0 opens the LCD menu on the strip
  // keys, any other closes it.
  void SwitchSurfaceLCDFunction(int Function);
  void SwitchLCDFunction(int Function);
  // On the centre bay: a graphic EQ's bands or a rack's row on the faders
  // let go of them (before the bay switches bank or LCD function). True
  // when one did.
  bool CheckGraphicEQ();
  // The LCD function key: the menu when another function is current, else
  // back to the function to return to.
  void LCDfunctionButtonChange();
  // The strips' LCD keys for the bay's function: each strip screen binds
  // and draws its key again, a strip without one is blanked; leaving the
  // control-group join ends the join of a group shown on the bay.
  void ApplyLCDFunctionToStrips(int OldFunction);
  // A bank edit a strip's key asked for (fader bank command Sub on the
  // bay's current bank, for Strip), run from the message queue.
  void PostStripBankCommand(int Sub, int Strip);
  // A strip's LCD key in a selection function, taken from the message
  // queue for the same reason.
  void PostLCDFunctionKey(int Strip, int Function, bool On);
  std::unique_ptr<tLCDMenu> LCDMenu;

  // OPTION and 2nd FUNCTION: the bay's latch of the mode, with its key
  // (and, for OPTION, the console's option word) following it.
  void SwitchOptionAll(bool On);
  void Switch2ndFunction(bool On);
  // The mode badges shown on the bay's screen while a mode is latched (nil
  // while off; cleared by the badge as it closes), and a badge placed by
  // its place among them.
  TAutoUpdateOptionDisplayForm* Function2Badge = nullptr;
  TAutoUpdateOptionDisplayForm* OptionBadge = nullptr;
  void SetOptionDisplayPosition(TAutoUpdateOptionDisplayForm* aForm);
  // A short press of either key latches its mode; a press held longer
  // than half a second keeps the mode only while held.
  void OptionButtonTouch();
  void OptionButtonRelease();
  // The press in progress switched OPTION on: the mode is held, not
  // latched, until the key is let go.
  bool OptionHeldOn = false;
  void Function2ButtonTouch();
  void Function2ButtonRelease();
  // With the console's auto-cancel option, a 2nd function left on by a
  // key's release goes off after ten of the cancel timer's intervals
  // without work on the strips.
  void Function2CancelTimerEvent();
  // Rotary Res: the section is told while the key is down; a short press
  // on the left bay toggles the screen swap where the console has one.
  void RotaryResButtonTouch();
  void RotaryResButtonRelease();
  uint32_t RotaryResPressTime = 0;
  sys::TTimer Function2CancelTimer;
  uint32_t OptionPressTime = 0, Function2PressTime = 0;
  sys::TTimer BankButtonTimer;

  int nSurface = 0;
  int LCDFunction = 1;
  int PrevLCDFunction = 1;
  // The layer and row current when a bank-copy function began.
  int SavedBankLayer = 0, SavedBankRow = 0;
  int BankButtonPressed = -1;
  int Function2CancelTimeCount = 0;  // counts down while the cancel timer runs
  std::array<std::array<TSurfaceLayerForm*, kRows + 1>, kLayers> BankForms{};
  TSurfaceLayerForm* ActiveBankForm = nullptr;

  // The unfold view of a multi: the bay's bank gives way to the multi's
  // unfolded strip and one strip per member, placed at the slots the
  // member count gives (more than 8 members from strip 1, fewer than 4
  // from strip 5, else from strip 4), blank strips round them. Key off, or
  // a multi with fewer than two members: the bay shows its bank again.
  void UnfoldChannels(tIndicator32* Key, TChannelForm* Strip);
  // The unfold view closes: its strips leave the surface and go, the
  // bank's assigned strip comes back and the UNFOLD key goes off.
  void ClearUnfolded();
  bool UnfoldVisible() const;
  TSurfaceLayerForm* UnfoldBankForm = nullptr;
  std::array<TChannelForm*, 12> UnfoldStrips{};
  tIndicator32* UnfoldButton = nullptr;
  int UnfoldPrevAssignedStrip = 0;
  // The strips of a closed unfold view, freed from the message queue (the
  // view may close from a key of one of them).
  std::vector<TChannelForm*> RetiredUnfoldStrips;
  void FreeRetiredUnfoldStrips();

  // The area of the bank containers, and the side bar with its keys above
  // it.
  ui::TFrame* BankArea = nullptr;
  ui::TCustomForm* LastTouched = nullptr;  // the strip or panel taking the touch in progress
  ui::TImage32* SideBar = nullptr;
  tKXButton32* LayerButton = nullptr;
  std::array<tKXButton32*, kRows> BankButtons{};  // Bank1Button .. Bank6Button
  tKXButton32* LCDfunctionButton = nullptr;
  tKXButton32* OptionButton = nullptr;
  tKXButton32* Function2Button = nullptr;
  tKXButton32* SurfaceUndoButton = nullptr;
  tKXButton32* RotaryResButton = nullptr;
  tKXButton32* ScreenAssignButton = nullptr;
  // "All Aux": hidden; the key of switch 129 while a held bank key flashes
  // it.
  tKXButton32* AllAuxButton = nullptr;
  // The key lit or dark (the strips decide).
  void SetAllAuxSwitch(bool On);
  // The key flashing (switch 129 answers to it, its tag the control
  // room's all-aux controller) or not (the bay's input strips leave their
  // all-aux state).
  void AssignAllAuxSwitch(bool Flash);
  // Every input strip of the bay shows its sends on the rows (On) or not.
  void SendAllAuxSwitchToChannels(bool On);
  // Letting go of the key ends the wait of a held bank key.
  void AllAuxButtonRelease();
  // The bay's "Screen" key: on, the centre screen shows this bay; off, the
  // bay the centre showed before.
  void ScreenAssignButtonChange();

private:
  void CreateSideBar();
  // One row key of the current layer, marked as the current bank or not:
  // its on-screen copy and, ToSurface, its LCD key; the layer key's caption
  // and LED.
  void DisplayBankKey(int Row, bool Marked, bool ToSurface, bool Immediate);
  void DisplayLayerKey();
  // A closed menu waits here until the next change: it may be closed from
  // one of its own keys.
  std::unique_ptr<tLCDMenu> closedLCDMenu_;
};

// The surface form of a bay (1 to 3), or none.
tSurfaceForm* SurfaceFormOf(int Surface);
// The console-wide OPTION latch: a bay's OPTION mode is on without the
// press that switched it on still held (a short press let go, or the
// command). While it is on, OPTION held on a strip copies nothing across
// the bay, and a multi member's change in the OPTION mode still reaches its
// linked members.
bool OptionAllLatched();

// Runs "Switch to Bank" for the row of the surface's current layer, passed
// to the peers when asked.
void SwitchSurfaceBank(int Surface, int Row, bool PassOn);

// Where a channel sits on the bays: the first bank, searching layers, then
// rows, then bays 1 to 3, whose strip holds it. False when none does.
struct tSurfaceLocation {
  int Surface = 0, Layer = 0, Row = 0, Strip = 0;
};
bool FindChannelOnSurface(const tChannel* Channel, tSurfaceLocation& Where);
// The place as lists show it ("L: L1 B2"), the multi a member belongs to
// in brackets, or "unassigned"; a solo channel has no place.
std::string FormatChannelLocation(const tChannel* Channel);
// Puts the channel (or, when it is not on a bay, its multi) on a fader:
// its bay switches to the layer and row that hold it, and its strip
// becomes the bank's selected strip. Nothing when neither is on a bay.
void BringChannelToSurface(tChannel* Channel);

// Builds the strip screen of one strip of the bank at (Surface, Layer, Row):
// nothing without a bank list, a surface form or a bank at that slot. The
// screen's class follows the channel's type; a strip whose channel has
// gone gets a blank screen and its channel ID is cleared.
void CreateBankStripForms(int Surface, int Layer, int Row, int Strip);

// The step one mouse-wheel event gives the touch-turn target: +1 for a
// turn away from the user, -1 towards, whatever the wheel's resolution; 0
// for no turn.
int WheelTouchTurnStep(int WheelDelta);
// Turns the touch-turn target one wheel step: its raw value moves by the
// step, limited to 0 to 255, and its change event runs (so a strip's
// rotary writes its controller as when touched). False without a target
// or a step.
bool TurnTouchTurnTargetByWheel(int WheelDelta);
// The master screen's wheel: a touch-turn target that is a label takes one
// step (its value by Step, limited to its curve's range; its value-change
// event runs). False when the target is no label.
bool TurnTouchTurnLabel(int Step);

// Fills the main form's surface entries: the creation of the surface forms
// and, at the end of a console build, their bank switch; registers the
// bays' commands.
void InstallSurfaceForms();
// Commands 904 "Option/All" and 905 "2nd Function": Index the bay, Value 1
// on, 0 off, -1 toggle; 920 "Switch screen" and 1920 "Spill Control
// Group".
void RegisterSurfaceCommands();
// 920: the centre screen shows bay Value (1 to 3, without its faders), or
// with 0 (and -1 while no screen swap is on) the master screen; the
// touch-turn encoder lets go of its target; the bays' screen keys follow.
void SwitchScreen(int32_t Value);
// A panel that needs the master screen takes the centre screen from the bay
// it shows (Take), remembering the bay unless the master screen already
// showed; given back (not Take), the remembered bay's "Screen" key puts it
// on the centre screen again.
void TakeCentreScreenForPanel(bool Take);
// The bay to give the centre screen back to; 0 none.
extern int CentreScreenToRestore;
// 1920: Group 1 to 36 spilled (Value 1), cleared (0) or toggled (-1);
// Group 0 clears. A group that does not exist changes nothing. Spilling
// ends a spilled channel set first.
void SpillControlGroupCommand(int32_t Group, int32_t Value, bool Local);
// Ends whatever is spilled, through the command that spilled it.
void ClearActiveSpill();
