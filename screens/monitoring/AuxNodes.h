// The "Aux Nodes" panel: the sends of one input or group channel to every
// aux, or the sends of every input or group to one aux, with the range of
// auxes or channels shown, a touch-turn selection of nodes with its "single"
// and "clear" keys, typed gain for every selected node, "bring to surface"
// and "follow selection". Command 2105/0 opens, closes and brings it to the
// front; the mode, range, remembered channels and selection outlive the
// panel for the program's run (none of it is stored).
//
// Node n of the panel is one send: in the per-channel mode the shown
// channel's send to aux n + 1, in the per-aux mode the send of input (or
// group) n + 1 to the shown aux; with "129-256" both count from 129. The
// work surface's touch-turn rotary and key drive every selected node at once
// through the panel's own hidden rotary and switch. GUI thread only.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "console/OpenPanels.h"
#include "screens/monitoring/AuxSendsMaster.h"
#include "ui/kit/TouchForms.h"

class tAuxSendModule;
class tChannel;
class tController;
class tRotary32;
class tKXButton32;
class tKXLabel32;

namespace auxnodescmd {
constexpr uint16_t kGroup = 2105;
constexpr uint16_t kPanel = 0;
}  // namespace auxnodescmd

// The panel's size and range switches for a mode, range and console.
struct tAuxNodesLayout {
  static constexpr int kNoRowsHeight = 98, kRowHeight = 58, kNodesPerRow = 12;
  TRangeDisplayMode Range = TRangeDisplayMode::Display128;  // after a disabled range falls back
  bool Range256Enabled = false, GroupsEnabled = false;
  int DisplayAuxCount = 0, Rows = 1, Height = kNoRowsHeight + kRowHeight;
  static tAuxNodesLayout For(TSendDisplayMode Mode, TRangeDisplayMode Range, int nAuxes, int nInputs, int nGroups);
};

// Typed gain: "off" (any case) is -150 dB, a number is limited to -150..10
// dB; anything else is no value.
std::optional<double> ParseAuxNodeGain(const std::string& Text);

class TAuxNodesForm : public TTouchForm, public IAuxNodesPanel {
public:
  static constexpr int kWidth = 1024, kTopMost = 33;
  // The ring of the surface's touch-turn rotary while the panel drives it.
  static constexpr uint32_t kTouchTurnRing = 0xFF0F81;
  // The hidden rotary's raw rest: its curve runs -128 to 127 with 0 here.
  static constexpr int kRotaryRest = 128;
  explicit TAuxNodesForm(ui::TComponent* Owner);
  ~TAuxNodesForm() override;
  void FormCreate() override;

  // The grid of nodes, made for the mode and range (nil while none).
  TAuxSendsMasterForm* AuxSendsForm = nullptr;
  bool OpenedManually = false;
  int DisplayAuxCount = 0;
  tChannel* Channel = nullptr;  // the channel or aux the panel shows
  // The highlighted node (the last one touched), -1 none; "bring to
  // surface" acts on it.
  int HighlightedNode = -1;

  // ---- Controls
  tKXLabel32* SelectChannelPromptLabel = nullptr;
  tKXLabel32* Label2 = nullptr;
  tKXLabel32* Label3 = nullptr;
  tKXLabel32* ShowLabel = nullptr;
  tKXButton32* AssignSingleButton = nullptr;
  tKXButton32* AssignClearButton = nullptr;
  tKXButton32* NumKeyboardButton = nullptr;
  tKXLabel32* NodeEditReadout = nullptr;
  tKXLabel32* NodeEditReadoutLabel = nullptr;
  tKXLabel32* EnterValueLabel = nullptr;
  tRotary32* TouchTurnRotary = nullptr;
  tKXButton32* TouchTurnSwitch = nullptr;
  tKXButton32* TouchTurnIndicator = nullptr;
  tKXButton32* Display128AuxButton = nullptr;
  tKXButton32* Display256AuxButton = nullptr;
  tKXButton32* DisplayGroupsAuxButton = nullptr;
  tKXButton32* DisplayInputButton = nullptr;
  tKXButton32* DisplayAuxBussButton = nullptr;
  tKXButton32* FollowSelection = nullptr;
  tKXButton32* BringToSurfaceButton = nullptr;

  // ---- Channel, mode and range
  void SetChannel(tChannel* aChannel);
  // Empties the selection and shows the mode's remembered channel, range
  // back at "1-128".
  void SetDisplayMode(TSendDisplayMode NewMode);
  // Keeps the selection; nothing when unchanged.
  void SetRangeMode(TRangeDisplayMode NewRange);
  void ConfigureForMode();
  void RestoreLastChannel();
  // Frees the grid and makes it again for the mode and range; keepChannels:
  // the remembered channel and aux stay as they were.
  void CreateSendsForm(bool keepChannels);

  // ---- Nodes
  // The send node Node stands for (null beyond the nodes shown, or with no
  // channel shown).
  tAuxSendModule* NodeSend(int Node) const;
  // A touch on node SendIndex: a selected node leaves the selection (the
  // surface's touch-turn rotary is let go when none is left); another joins
  // it, alone with "single" down, and the panel takes the rotary when it is
  // the first. The node becomes the highlighted one.
  void SetAssignedSend(int SendIndex);
  // Node SendIndex is highlighted (-1 none): with "follow selection" on, the
  // other mode remembers the node's aux or channel; "bring to surface" is
  // enabled exactly while a node is highlighted.
  void HighlightNode(int SendIndex);

  // ---- Touch-turn
  // The surface's touch-turn rotary and key drive the panel's hidden
  // rotary and switch; its ring shows kTouchTurnRing.
  void AssignTouchTurn();
  // Selection emptied, the rotary let go, "clear" up and disabled.
  void ClearNodeAssignments();
  void CheckAssignClear();
  // Called by the main form's repeat timer: "clear" blinks while nodes are
  // selected.
  void Flash(bool Toggle);
  // Moves every selected node: FromController is the control of a node the
  // operator moved (its parameter chooses what moves), null for the
  // touch-turn rotary (dPos steps: level, or pan with 2nd function) and key
  // (dPos 0: on, or pre/post with 2nd function). Switches all take the new
  // state of the first; levels step through the response table. Refused
  // controls show their values again.
  void NodeControl(tController* FromController, int dPos);
  // A level raised from off (-150 dB) switches its send on.
  void CheckOnSwitch(tController* GainControl);

  // ---- Typed gain
  void SetNodeEditVisible();
  void CancelNodeEdit();
  void NumKeyboardButtonChange();
  // Enter sets every selected level to the typed value ("off" -150 dB,
  // limited to -150..10 dB; not a number: nothing); Escape discards. Either
  // closes the editor and consumes the key.
  void NodeEditReadoutEditorKeyPress(ui::TObject* Sender, char& Key);

  // The highlighted node's channel goes onto a fader; its node panel (with
  // processing) or its KLANG panel opens on the bays that show it.
  void BringToSurfaceButtonChange();

  // A node panel opened or closed on a bay: the view's highlight shows
  // whether the highlighted node's own panel is open.
  void PivexProcessingFormsChanged(ui::TObject* Sender = nullptr);
  // A node's level, pan, on or pre/post moved on the grid: a selected node
  // moves every selected node alike, another only itself.
  void NodeControllerChange(ui::TObject* Sender);

  // Touches on the panel take the touch-turn rotary back for the selection.
  void TouchForm(int TouchState, int x, int y) override;
  // A touch that lands on the grid is the grid's, in its own coordinates,
  // until the finger lifts: its nodes answer it as a strip screen's
  // controls do.
  void WndProc(sys::TMessage& msg) override;

  // IAuxNodesPanel: the surface asks when its touch-turn rotary is let go.
  bool AuxNodesTouchTurnActive() const override;
  void AssignAuxNodesTouchTurn() override;
  void Function2Changed(bool On) override;

private:
  // The panel's own keys along its foot, under the grid.
  void PlaceControls();
  void ShowDisplayModeButtons();
  void ShowRangeButtons();
  bool HoldsTouchTurn() const;
  bool touchOnGrid_ = false;
  TOpenPanelEntry<IAuxNodesPanel> registered_{this};
};

extern TAuxNodesForm* AuxNodesPanel;
// Program-wide panel state, kept while the panel is closed.
extern TSendDisplayMode AuxNodesDisplayMode;
extern TRangeDisplayMode AuxNodesRange;
extern std::bitset<256> AuxNodesSelection;
extern bool AuxNodesFollowSelection, AuxNodesSingle;
// Another touch form took the surface's touch-turn rotary from the panel
// last: letting it go then does not give it back to the panel.
extern bool AuxNodesTouchTurnTakenElsewhere;
// Forgets the program-wide state (a new console run, or a test).
void ResetAuxNodesState();

// 2105/0: -1 toggles, 0 closes (a close naming a channel leaves a panel
// opened by hand), 1 opens (at Index's channel when it names one), 2 closes
// the panel on top or brings it to the front.
void AuxNodesPanelCommand(int32_t Index, int32_t Value, bool ToNetwork);
// Registers 2105/0 and lets the work surface's assigned channel reach the
// panel (set where the program starts).
void RegisterAuxNodesCommands();
// The channel assigned on the work surface: an input, aux or group (a multi
// by its member on top) goes to the open panel.
void ShowAuxNodesChannel(tChannel* aChannel);
