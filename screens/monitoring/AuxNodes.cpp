/*
 * Runs a touch panel that shows the aux sends of one input or group, or the sends of many sources
 * into one aux, as a grid of nodes. A grid position plus the range offset is resolved to a send
 * module each time it is needed, so the selection holds positions and not pointers. Selected nodes
 * move together, whether the step comes from a control on the grid, from the touch-turn rotary or
 * from a typed level. Changing mode or range rebuilds the grid, after which the channel has to be
 * given to it again. Mode, range, selection and last channels are kept outside the panel and so
 * survive its closing. Opening and closing go through one command, which can also be passed on to
 * the network.
 */
#include "screens/monitoring/AuxNodes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/SendModules.h"
#include "platform/sys/Messages.h"
#include "screens/strips/ChannelForm.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

// Null while the panel is closed. The open command, the toggle and the registered panel state all
// read it.
TAuxNodesForm* AuxNodesPanel = nullptr;
TSendDisplayMode AuxNodesDisplayMode = TSendDisplayMode::DisplayPerChannel;
TRangeDisplayMode AuxNodesRange = TRangeDisplayMode::Display128;
// One bit for each grid position, not for each channel: bit 5 is index 5 on the first range and
// index 133 on the second.
std::bitset<256> AuxNodesSelection;
// With single on, selecting a node drops the selection before it; with it off, nodes add up.
// Follow decides whether a highlighted node updates the remembered channels.
bool AuxNodesFollowSelection = true, AuxNodesSingle = true;
// Set when a control on another touch form takes the rotary, cleared when the panel takes it back.
bool AuxNodesTouchTurnTakenElsewhere = false;

namespace {

constexpr uint16_t kAuxNodesMacroGroup = 202;
constexpr gfx::TColor kAuxNodesWhite = 0xFFFFFF;
// IDs and not pointers, so the channel is looked up afresh at each restore. 0 stands for none.
uint16_t RememberedChannelID = 0, RememberedAuxID = 0;

int AuxNodesGroupCount(uint8_t g) {
  tGroup* grp = TheConsole ? tConsole::FindGroup(g) : nullptr;
  return grp ? grp->Count() : 0;
}

// Counts the inputs whatever range is on show, because the layout needs the full number to decide
// which ranges to offer.
int AuxNodesInputCount() { return AuxNodesSourceCount(TRangeDisplayMode::Display128); }

// The count is 0 without a console or group, so the bounds test also guards the second lookup. A
// position outside the group gives null.
tChannel* AuxNodesNth(uint8_t g, int n) {
  return n >= 0 && n < AuxNodesGroupCount(g) ? tConsole::FindGroup(g)->Channel(n) : nullptr;
}

// "129-256" shows the auxes, or the inputs, from 129 on.
int AuxNodesOffset() { return AuxNodesRange == TRangeDisplayMode::Display256 ? 128 : 0; }

// One surface out of the eight is enough. A hook that is not set counts as not active.
bool AuxNodesFunction2() {
  if (!ChannelFormHooks.Function2Active) return false;
  for (int surface = 0; surface < 8; ++surface)
    if (ChannelFormHooks.Function2Active(surface)) return true;
  return false;
}

bool AuxNodesOption() { return ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(0); }

// The index is held to the 256 entries of the table. Without a table the pending value comes back,
// so a step then writes what is already there.
float AuxNodesTableValue(const tController* c, int Index) {
  if (!c->Lib || !c->Lib->ResponseLUT) return c->NextValue;
  return (*c->Lib->ResponseLUT)[size_t(std::clamp(Index, 0, 255))];
}

// A node given to KLANG moves its KLANG level and on instead of the send's.
bool AuxNodeKlang(const tAuxSendModule& m) { return m.KlangModeControl && m.KlangModeControl->OutputValue != 0; }

// A KLANG node without a KLANG level control falls back to the send's own level, so the result is
// null only if the chosen control itself is missing.
tController* AuxNodeLevel(const tAuxSendModule& m) {
  return AuxNodeKlang(m) && m.KlangGainControl ? m.KlangGainControl : m.GainControl;
}

tController* AuxNodeOn(const tAuxSendModule& m) {
  return AuxNodeKlang(m) && m.KlangUnmuteControl ? m.KlangUnmuteControl : m.OnControl;
}

// The pan shows only for an aux wider than mono on a node not given to
// KLANG.
bool AuxNodePanVisible(const tAuxSendModule& m) { return m.AuxStereoMode > 1 && !AuxNodeKlang(m); }

// The bottom of the level range, treated as off; ParseAuxNodeGain clamps to the same figure.
constexpr float kAuxNodeOff = -150.0f;
constexpr int kPrePostPositions = 6;  // post fade to pre processing

// The panel's keys pass a Top of 0, since PlaceControls sets the real one once the height is
// known. The height of 26 is what its foot margin is reckoned from.
tKXButton32* AuxNodesButton(ui::TWinControl* Parent, const std::string& Name, const char* Caption, int Left, int Top,
                            int Width) {
  auto* b = new tKXButton32(Parent);
  b->Name = Name;
  b->SetBounds(Left, Top, Width, 26);
  b->SetParent(Parent);
  b->SetLatching(true);
  b->SetCaption(Caption);
  b->Font.Color = kAuxNodesWhite;
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  return b;
}

tKXLabel32* AuxNodesText(ui::TWinControl* Parent, const std::string& Name, const char* Caption, int Left, int Top,
                         int Width) {
  auto* l = new tKXLabel32(Parent);
  l->Name = Name;
  l->SetBounds(Left, Top, Width, 16);
  l->SetParent(Parent);
  l->SetCaption(Caption);
  l->Font.Color = kAuxNodesWhite;
  l->SetBorderSize(0);
  return l;
}

tChannel* AuxNodesChannelOf(uint16_t ID) { return TheConsole && ID ? TheConsole->FindChannelID(ID) : nullptr; }

void PassOnAuxNodes(int32_t Index, int32_t Value) {
  if (NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(auxnodescmd::kGroup, auxnodescmd::kPanel, Index, Value, false);
}

}  // namespace

// Works only from its arguments, so the caller applies the result. A range the mode or the counts
// don't allow falls back to the first one, and the caller has to take over the returned Range.
tAuxNodesLayout tAuxNodesLayout::For(TSendDisplayMode Mode, TRangeDisplayMode Range, int nAuxes, int nInputs,
                                     int nGroups) {
  tAuxNodesLayout l;
  const bool perAux = Mode == TSendDisplayMode::DisplayPerAuxBuss;
  const int count = perAux ? std::max(nInputs, nGroups) : nAuxes;
  // Per aux, inputs and groups share this key, so the larger of the two counts decides.
  l.Range256Enabled = count > 128;
  l.GroupsEnabled = perAux;
  l.Range = Range;
  if ((l.Range == TRangeDisplayMode::DisplayGroups && !l.GroupsEnabled) ||
      (l.Range == TRangeDisplayMode::Display256 && !l.Range256Enabled))
    l.Range = TRangeDisplayMode::Display128;
  const int counted = !perAux ? nAuxes : (l.Range == TRangeDisplayMode::DisplayGroups ? nGroups : nInputs);
  // With 200 auxes the second range has 72 nodes. The first range reports all 200, not 128, so
  // code that turns a position into a send must apply its own limit of 128, as NodeSend does.
  l.DisplayAuxCount = l.Range == TRangeDisplayMode::Display256 ? counted - 128 : counted;
  // Rounds up, so a part-filled row still gets its height. The lower bound keeps one row when
  // there is nothing to show.
  l.Rows = std::clamp((l.DisplayAuxCount + kNodesPerRow - 1) / kNodesPerRow, 1, 11);
  l.Height = kNoRowsHeight + l.Rows * kRowHeight;
  return l;
}

// Gives no value for text that isn't a level, so the caller can leave the sends alone. " -12.5 "
// gives -12.5, "OFF" gives -150, "12" is cut to 10, and "6dB" is refused.
std::optional<double> ParseAuxNodeGain(const std::string& Text) {
  std::string t = Text;
  t.erase(0, t.find_first_not_of(' '));
  // On text of spaces alone the first erase has emptied the string; npos + 1 then wraps to 0, and
  // this erase does nothing.
  t.erase(t.find_last_not_of(' ') + 1);
  std::string lower = t;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (lower == "off") return -150.0;
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // strtod stops at the first character it can't use, so the whole text counts as a number only if
  // it got to the end.
  if (end != t.c_str() + t.size()) return std::nullopt;
  if (!(v >= -150.0)) return -150.0;  // also NaN
  return std::min(v, 10.0);
}

// Resets the kept state only. An open panel keeps its grid and its key lights until it is next
// configured.
void ResetAuxNodesState() {
  AuxNodesDisplayMode = TSendDisplayMode::DisplayPerChannel;
  AuxNodesRange = TRangeDisplayMode::Display128;
  AuxNodesSelection.reset();
  AuxNodesFollowSelection = true;
  AuxNodesSingle = true;
  RememberedChannelID = RememberedAuxID = 0;
}

// Makes and wires the controls with room for a single row. The grid and the real height come in
// FormCreate, which has to follow before the panel is used.
TAuxNodesForm::TAuxNodesForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "AuxNodesForm", 0, 100, kWidth, tAuxNodesLayout::kNoRowsHeight + tAuxNodesLayout::kRowHeight) {
  SetTitle("Aux Send Nodes");
  SetResizable(true);
  // The keys lie along the panel's foot, under the grid (PlaceControls).
  SelectChannelPromptLabel = AuxNodesText(this, "SelectChannelPromptLabel", "", 8, 34, 400);
  Label2 = AuxNodesText(this, "Label2", "touch-turn", 24, 0, 64);
  Label3 = AuxNodesText(this, "Label3", "assignment", 24, 0, 64);
  AssignSingleButton = AuxNodesButton(this, "AssignSingleButton", "single", 90, 0, 48);
  AssignClearButton = AuxNodesButton(this, "AssignClearButton", "clear", 140, 0, 48);
  AssignClearButton->SetEnabled(false);
  NumKeyboardButton = AuxNodesButton(this, "NumKeyboardButton", "123", 192, 0, 34);
  NumKeyboardButton->SetVisible(false);
  EnterValueLabel = AuxNodesText(this, "EnterValueLabel", "Enter gain value", 230, 0, 82);
  EnterValueLabel->SetVisible(false);
  NodeEditReadout = AuxNodesText(this, "NodeEditReadout", "", 314, 0, 52);
  NodeEditReadout->SetBorderSize(1);
  NodeEditReadout->SetHeight(20);
  NodeEditReadout->SetEditable(true);
  NodeEditReadout->SetNumeric(true);
  NodeEditReadout->Decimal = true;
  NodeEditReadout->SetVisible(false);
  NodeEditReadoutLabel = AuxNodesText(this, "NodeEditReadoutLabel", "dB", 368, 0, 18);
  NodeEditReadoutLabel->SetVisible(false);
  ShowLabel = AuxNodesText(this, "ShowLabel", "show:", 390, 0, 32);
  Display128AuxButton = AuxNodesButton(this, "Display128AuxButton", "1-128", 424, 0, 50);
  Display256AuxButton = AuxNodesButton(this, "Display256AuxButton", "129-256", 476, 0, 58);
  DisplayGroupsAuxButton = AuxNodesButton(this, "DisplayGroupsAuxButton", "groups", 536, 0, 52);
  DisplayInputButton = AuxNodesButton(this, "DisplayInputButton", "input/groups", 596, 0, 86);
  DisplayAuxBussButton = AuxNodesButton(this, "DisplayAuxBussButton", "aux buss", 684, 0, 64);
  DisplayInputButton->DownNotify = false;
  DisplayAuxBussButton->DownNotify = false;
  FollowSelection = AuxNodesButton(this, "FollowSelection", "follow selection", 756, 0, 112);
  BringToSurfaceButton = AuxNodesButton(this, "BringToSurfaceButton", "bring to surface", 872, 0, 112);
  BringToSurfaceButton->SetEnabled(false);

  // The touch-turn rotary's own controls, never shown; the surface takes
  // only enabled controls.
  MakeTouchTurnTargets(this, -128, 127, kRotaryRest, TouchTurnRotary, TouchTurnSwitch, TouchTurnIndicator);
  // The rotary serves as a relative control: its distance from rest is the step, so rest + 3 moves
  // the selection up 3 table entries. It is put back to rest at once and so never runs into an
  // end. The zero test also stops a change event raised by putting it back.
  TouchTurnRotary->OnChange = [this](ui::TObject*) {
    const int step = TouchTurnRotary->Value() - kRotaryRest;
    if (step == 0) return;
    TouchTurnRotary->SetValue(kRotaryRest);
    NodeControl(nullptr, step);
  };
  // Acts on the press and not on the release. A step of 0 tells NodeControl that a switch was
  // meant.
  TouchTurnSwitch->OnTouch = [this](ui::TObject*) {
    if (TouchTurnSwitch->TouchCount > 0) NodeControl(nullptr, 0);
  };
  // The surface darkens the indicator when another control takes the
  // rotary: one of another touch form keeps it from coming back here.
  TouchTurnIndicator->OnValueChange = [this](ui::TObject*) {
    if (TouchTurnIndicator->Value() != 0) return;
    if (AuxNodesSelection.any() && AuxSendsForm) AuxSendsForm->RefreshSendHighlights();
    tIndicator32* taker = TouchTurnTarget();
    // With no taker, or with the rotary still the target, nothing was lost to another form and the
    // mark stays as it is.
    if (!taker || taker == TouchTurnRotary) return;
    // The taker may sit several owners deep, so the chain is climbed until a touch form turns up
    // or the owners run out.
    for (ui::TComponent* o = taker->Owner(); o; o = o->Owner())
      if (dynamic_cast<TTouchForm*>(o)) {
        AuxNodesTouchTurnTakenElsewhere = true;
        break;
      }
  };

  // Goes through the command and not straight to FormClose, so that the network hears of it. Index
  // 0 closes the panel however it was opened.
  CloseButton->OnChange = [](ui::TObject*) { AuxNodesPanelCommand(0, 0, true); };
  DisplayInputButton->OnChange = [this](ui::TObject*) { SetDisplayMode(TSendDisplayMode::DisplayPerChannel); };
  DisplayAuxBussButton->OnChange = [this](ui::TObject*) { SetDisplayMode(TSendDisplayMode::DisplayPerAuxBuss); };
  Display128AuxButton->OnChange = [this](ui::TObject*) {
    SetRangeMode(TRangeDisplayMode::Display128);
    // The range change has rebuilt the grid without a channel, so the channel is given back here.
    // The other range keys do the same.
    RestoreLastChannel();
  };
  Display256AuxButton->OnChange = [this](ui::TObject*) {
    SetRangeMode(TRangeDisplayMode::Display256);
    RestoreLastChannel();
  };
  DisplayGroupsAuxButton->OnChange = [this](ui::TObject*) {
    SetRangeMode(TRangeDisplayMode::DisplayGroups);
    RestoreLastChannel();
  };
  // Switching single on empties the whole selection; it does not keep one node of several.
  AssignSingleButton->OnChange = [this](ui::TObject*) {
    AuxNodesSingle = AssignSingleButton->Value() != 0;
    if (AuxNodesSingle) ClearNodeAssignments();
  };
  AssignClearButton->OnChange = [this](ui::TObject*) { ClearNodeAssignments(); };
  FollowSelection->OnChange = [this](ui::TObject*) { AuxNodesFollowSelection = FollowSelection->Value() != 0; };
  NumKeyboardButton->OnChange = [this](ui::TObject*) { NumKeyboardButtonChange(); };
  // A tap on the readout opens the entry as the keyboard key does.
  NodeEditReadout->OnRelease = [this](ui::TObject*) {
    if (NumKeyboardButton->Value() != 0 || !NumKeyboardButton->Visible()) return;
    NumKeyboardButton->SetValue(1);
    NumKeyboardButtonChange();
  };
  BringToSurfaceButton->OnChange = [this](ui::TObject*) { BringToSurfaceButtonChange(); };
}

TAuxNodesForm::~TAuxNodesForm() {
  // Withdrawn first, so that the rotary let go is not given back here.
  registered_.Close();
  CancelNodeEdit();
  // The member is null before the grid is destroyed, so a call that reaches back into the panel
  // meanwhile finds no grid.
  delete std::exchange(AuxSendsForm, nullptr);
  if (HoldsTouchTurn()) SetTouchTurnControl(nullptr, nullptr, nullptr);
  // These controls belong to the panel, so touch-turn is told to forget each one even when the
  // panel does not hold the rotary.
  for (tIndicator32* c : {static_cast<tIndicator32*>(TouchTurnRotary), static_cast<tIndicator32*>(TouchTurnSwitch),
                          static_cast<tIndicator32*>(TouchTurnIndicator)})
    ForgetTouchTurnControl(c);
  if (AuxNodesPanel == this) AuxNodesPanel = nullptr;
}

// The order matters: the layout sets the node count and size, then the grid is made, and only then
// can the last channel be put on it. Registration comes last, as the destructor withdraws it
// first.
void TAuxNodesForm::FormCreate() {
  TTouchForm::FormCreate();
  ConfigureForMode();
  CreateSendsForm(false);
  AssignSingleButton->SetValue(AuxNodesSingle ? 1 : 0);
  FollowSelection->SetValue(AuxNodesFollowSelection ? 1 : 0);
  ShowDisplayModeButtons();
  ShowRangeButtons();
  CheckAssignClear();
  RestoreLastChannel();
  registered_.Open();
}

void TAuxNodesForm::ShowDisplayModeButtons() {
  DisplayAuxBussButton->SetValue(AuxNodesDisplayMode == TSendDisplayMode::DisplayPerAuxBuss ? 1 : 0);
  DisplayInputButton->SetValue(AuxNodesDisplayMode == TSendDisplayMode::DisplayPerChannel ? 1 : 0);
}

void TAuxNodesForm::ShowRangeButtons() {
  Display128AuxButton->SetValue(AuxNodesRange == TRangeDisplayMode::Display128 ? 1 : 0);
  Display256AuxButton->SetValue(AuxNodesRange == TRangeDisplayMode::Display256 ? 1 : 0);
  DisplayGroupsAuxButton->SetValue(AuxNodesRange == TRangeDisplayMode::DisplayGroups ? 1 : 0);
}

// Fits the panel to the mode, range and current counts. It runs before the grid is made, and it
// may change AuxNodesRange if the layout fell back to another range.
void TAuxNodesForm::ConfigureForMode() {
  const bool perAux = AuxNodesDisplayMode == TSendDisplayMode::DisplayPerAuxBuss;
  SelectChannelPromptLabel->SetCaption(perAux ? "Please select an aux master channel"
                                              : "Please select an input or group channel");
  SetTitle(perAux ? "Aux Send Nodes for Aux Channel" : "Aux Send Nodes for Input/Group Channel");
  const tAuxNodesLayout l = tAuxNodesLayout::For(AuxNodesDisplayMode, AuxNodesRange, AuxNodesGroupCount(cgAuxOutputs),
                                                 AuxNodesInputCount(), AuxNodesGroupCount(cgGroupOutputs));
  Display256AuxButton->SetEnabled(l.Range256Enabled);
  DisplayGroupsAuxButton->SetEnabled(l.GroupsEnabled);
  if (l.Range != AuxNodesRange) {
    AuxNodesRange = l.Range;
    ShowRangeButtons();
  }
  DisplayAuxCount = l.DisplayAuxCount;
  int left = Left(), top = Top();
  if (ui::TWinControl* p = Parent()) {
    // Keeps the panel inside its parent after a change of height. With a parent 1000 high and a
    // panel 600 high, a top of 500 becomes 400, unless kTopMost is larger. If the panel doesn't
    // fit, the left and top limits win.
    left = std::max(0, std::min(left, p->Width() - Width()));
    top = std::max(kTopMost, std::min(top, p->Height() - l.Height));
  }
  SetBounds(left, top, Width(), l.Height);
  PlaceControls();
}

// Needs the new height, so it runs after SetBounds. At a height of 300 the foot is 270 and the
// keys reach from 272 to 298, which leaves 2 pixels below them.
void TAuxNodesForm::PlaceControls() {
  const int foot = Height() - 30;
  Label2->SetTop(foot);
  Label3->SetTop(foot + 14);
  for (tIndicator32* b : std::initializer_list<tIndicator32*>{
           AssignSingleButton, AssignClearButton, NumKeyboardButton, Display128AuxButton, Display256AuxButton,
           DisplayGroupsAuxButton, DisplayInputButton, DisplayAuxBussButton, FollowSelection, BringToSurfaceButton})
    b->SetTop(foot + 2);
  EnterValueLabel->SetTop(foot + 8);
  NodeEditReadout->SetTop(foot + 5);
  NodeEditReadoutLabel->SetTop(foot + 8);
  ShowLabel->SetTop(foot + 8);
}

// Replaces the grid with an empty, hidden one. The caller must call SetChannel or
// RestoreLastChannel afterwards to fill it.
void TAuxNodesForm::CreateSendsForm(bool keepChannels) {
  // Saved before the old grid goes, because its close can reach HighlightNode, which writes these
  // two IDs.
  const uint16_t channel = RememberedChannelID, aux = RememberedAuxID;
  // Forgotten first: the grid's close reaches back to the panel.
  delete std::exchange(AuxSendsForm, nullptr);
  // Without this, SetChannel would take the same channel for no change and return early, and the
  // new grid would stay empty.
  Channel = nullptr;
  HighlightedNode = -1;
  auto* view = new TAuxSendsMasterForm(this);
  if (keepChannels) {
    RememberedChannelID = channel;
    RememberedAuxID = aux;
  }
  FollowSelection->SetValue(AuxNodesFollowSelection ? 1 : 0);
  view->SetParent(this);
  view->CopyToFolded = AuxNodesDisplayMode == TSendDisplayMode::DisplayPerAuxBuss;
  // With the main screen's pointer a finger, the grid's keys take it as
  // a touch and its rotaries leave it alone (touch-turn moves them).
  if (IniSettings.SurfacesUsingLeftButtonTouch & 1) view->SetLeftButtonTouch(true, true);
  // Hidden until SetChannel has a channel to show; the prompt is seen in the meantime.
  view->SetVisible(false);
  AuxSendsForm = view;
  // Every node's level, pan, on and pre/post move the selection with them.
  for (TAuxSendsForm::tNode& n : view->Nodes)
    for (tIndicator32* c : std::initializer_list<tIndicator32*>{n.Gain, n.Pan, n.On, n.PrePost})
      c->OnChange = [this](ui::TObject* s) { NodeControllerChange(s); };
}

// Drops the selection first, while its positions still mean the sends they were picked for. The
// restore at the end uses the remembered ID of the new mode, so a followed aux node opens as that
// aux.
void TAuxNodesForm::SetDisplayMode(TSendDisplayMode NewMode) {
  ClearNodeAssignments();
  AuxNodesRange = TRangeDisplayMode::Display128;
  ShowRangeButtons();
  AuxNodesDisplayMode = NewMode;
  ShowDisplayModeButtons();
  ConfigureForMode();
  CreateSendsForm(true);
  RestoreLastChannel();
}

void TAuxNodesForm::SetRangeMode(TRangeDisplayMode NewRange) {
  // The keys latch, so pressing the one already down has let it up. Its light is put back and the
  // grid is left alone.
  if (NewRange == AuxNodesRange) {
    ShowRangeButtons();
    return;
  }
  AuxNodesRange = NewRange;
  ShowRangeButtons();
  // The nodes stand for other sends now: none is highlighted.
  ConfigureForMode();
  CreateSendsForm(true);
}

void TAuxNodesForm::RestoreLastChannel() {
  if (!AuxSendsForm) {
    AttentionBox("Attempted to restore last channel when AuxSendsForm has not been created yet.");
    return;
  }
  // A remembered ID of 0, or one that is no longer found, gives null, and SetChannel then shows
  // the prompt.
  SetChannel(AuxNodesChannelOf(AuxNodesDisplayMode == TSendDisplayMode::DisplayPerAuxBuss ? RememberedAuxID
                                                                                       : RememberedChannelID));
}

// Null clears the panel back to its prompt. A channel of a kind the current mode can't show is
// ignored without a change to the panel; the mode itself is not switched here.
void TAuxNodesForm::SetChannel(tChannel* aChannel) {
  const uint8_t type = aChannel ? ChannelTypeClass(aChannel->ID()) : 0;
  if (aChannel) {
    if (AuxNodesDisplayMode == TSendDisplayMode::DisplayPerChannel) {
      if (type != cgInputs1 && type != cgGroupOutputs) return;
      RememberedChannelID = aChannel->ID();
    } else {
      if (type != cgAuxOutputs) return;
      RememberedAuxID = aChannel->ID();
    }
  }
  // Stops only for the same channel. A repeated null goes on, so the title and the prompt are
  // still set.
  if (aChannel == Channel && aChannel) return;
  if (aChannel != Channel) {
    if (AuxSendsForm)
      AuxSendsForm->HighlightNode(-1, false);
    else
      HighlightNode(-1);
  }
  Channel = aChannel;
  if (AuxSendsForm) {
    AuxSendsForm->SetChannel(aChannel);
    AuxSendsForm->SetVisible(aChannel != nullptr);
  }
  SelectChannelPromptLabel->SetVisible(!aChannel);
  std::string title = "Aux Send Nodes";
  if (aChannel) {
    // Input 12 titled Vox reads "Aux Send Nodes for Channel 12 - Vox"; without a title the dash is
    // left out too.
    title += type == cgInputs1 ? " for Channel " : type == cgAuxOutputs ? " for Aux " : " for Group ";
    title += std::to_string(aChannel->DataRec.nLogicalChannel);
    if (!aChannel->Title().empty()) title += " - " + aChannel->Title();
  }
  SetTitle(title);
  // With nodes still selected, a channel change takes touch-turn back from whatever control holds
  // it.
  if (AuxNodesSelection.any() && !HoldsTouchTurn()) AssignTouchTurn();
  CheckAssignClear();
}

// Turns a grid position into its send module. Node 5 on the second range is index 133: per channel
// that is the aux and the source is the panel's channel, per aux it is the source. Null means
// there is no such send, and callers test for it.
tAuxSendModule* TAuxNodesForm::NodeSend(int Node) const {
  if (!Channel || Node < 0 || Node >= std::min(DisplayAuxCount, 128)) return nullptr;
  const int n = Node + AuxNodesOffset();
  tChannel* source = Channel;
  tChannel* aux = nullptr;
  if (AuxNodesDisplayMode == TSendDisplayMode::DisplayPerChannel) {
    aux = AuxNodesNth(cgAuxOutputs, n);
  } else {
    aux = Channel;
    source = AuxNodesSourceChannel(AuxNodesRange, n);
  }
  if (!source || !aux) return nullptr;
  // A source holds its sends by aux, so the low byte of the aux ID picks the module.
  return dynamic_cast<tAuxSendModule*>(source->FindModule(mtAuxSend, uint8_t(aux->ID() & 0xFF)));
}

// Toggles one node: touching a selected node takes it out again. Positions without a send are
// ignored.
void TAuxNodesForm::SetAssignedSend(int SendIndex) {
  if (SendIndex < 0 || SendIndex >= int(AuxNodesSelection.size()) || !NodeSend(SendIndex)) return;
  if (AuxNodesSelection.test(size_t(SendIndex))) {
    AuxNodesSelection.reset(size_t(SendIndex));
    // Touch-turn is let go with the last node, but only if the panel still holds it.
    if (AuxNodesSelection.none() && HoldsTouchTurn()) SetTouchTurnControl(nullptr, nullptr, nullptr);
  } else {
    if (AuxNodesSingle) AuxNodesSelection.reset();
    // The rotary is taken for the first node of a selection; adding further nodes leaves it where
    // it is.
    if (AuxNodesSelection.none()) AssignTouchTurn();
    AuxNodesSelection.set(size_t(SendIndex));
  }
  if (AuxSendsForm) {
    AuxSendsForm->RefreshSendHighlights();
    // A node touched on the grid is highlighted already, with its own
    // panel's look.
    if (AuxSendsForm->LastSelectedSendIndex != SendIndex) AuxSendsForm->HighlightNode(SendIndex, false);
  } else {
    HighlightNode(SendIndex);
  }
  CheckAssignClear();
}

// -1, or a position without a send, clears the highlight and disables bring to surface.
void TAuxNodesForm::HighlightNode(int SendIndex) {
  HighlightedNode = NodeSend(SendIndex) ? SendIndex : -1;
  // Remembers the other side of the send, the aux in per channel mode and the source in per aux
  // mode, so that a later mode change opens on it.
  if (HighlightedNode >= 0 && AuxNodesFollowSelection) {
    const int n = HighlightedNode + AuxNodesOffset();
    if (AuxNodesDisplayMode == TSendDisplayMode::DisplayPerChannel) {
      if (tChannel* aux = AuxNodesNth(cgAuxOutputs, n)) RememberedAuxID = aux->ID();
    } else {
      if (tChannel* source = AuxNodesSourceChannel(AuxNodesRange, n)) RememberedChannelID = source->ID();
    }
  }
  BringToSurfaceButton->SetEnabled(HighlightedNode >= 0);
}

void TAuxNodesForm::PivexProcessingFormsChanged(ui::TObject* Sender) {
  if (AuxSendsForm) AuxSendsForm->AuxNodeFormChanged(Sender);
}

// Changes one node or the whole selection. A control on a node outside the selection, or one with
// no controller bound, affects only itself; otherwise the movement is handed to NodeControl for
// every selected node.
void TAuxNodesForm::NodeControllerChange(ui::TObject* Sender) {
  auto* control = dynamic_cast<tIndicator32*>(Sender);
  if (!control || !AuxSendsForm) return;
  tController* c = TChannelForm::BoundController(control);
  const int node = control->HelpContext;
  const bool selected = node >= 0 && size_t(node) < AuxNodesSelection.size() && AuxNodesSelection.test(size_t(node));
  if (!selected || !c) {
    AuxSendsForm->ControllerChange(Sender);
    if (c && c->ID.Parameter == 2) AuxSendsForm->AuxOnButtonValueChange(Sender);
    return;
  }
  if (dynamic_cast<tRotary32*>(control) || dynamic_cast<tHSlider32*>(control)) {
    // Turns the new position into a difference of table entries. A control now at entry 120 whose
    // controller still outputs entry 117 gives a step of 3, which each selected node adds to its
    // own level.
    const int step = c->ResponseLUTIndex(control->CurveValue()) - c->ResponseLUTIndex(c->OutputValue);
    if (step != 0) NodeControl(c, step);
  } else {
    NodeControl(c, 0);
  }
}

// Asks for the actual target and keeps no flag of its own, so a take-over by another control shows
// at once.
bool TAuxNodesForm::HoldsTouchTurn() const { return TouchTurnTarget() && TouchTurnTarget() == TouchTurnRotary; }

// Also withdraws the taken-elsewhere mark, so AuxNodesTouchTurnActive is true again while nodes
// are selected.
void TAuxNodesForm::AssignTouchTurn() {
  SetTouchTurnControl(TouchTurnRotary, TouchTurnSwitch, TouchTurnIndicator);
  SetTouchTurnRing(kTouchTurnRing);
  AuxNodesTouchTurnTakenElsewhere = false;
  if (AuxSendsForm) AuxSendsForm->RefreshSendHighlights();
}

// Does not ask whether the rotary is held right now: a control outside any touch form may have it
// and this is still true.
bool TAuxNodesForm::AuxNodesTouchTurnActive() const {
  return AuxNodesSelection.any() && !AuxNodesTouchTurnTakenElsewhere;
}

void TAuxNodesForm::AssignAuxNodesTouchTurn() { AssignTouchTurn(); }

void TAuxNodesForm::Function2Changed(bool On) {
  if (AuxSendsForm) AuxSendsForm->SwitchShiftIndicators(On);
}

void TAuxNodesForm::ClearNodeAssignments() {
  AuxNodesSelection.reset();
  if (HoldsTouchTurn()) SetTouchTurnControl(nullptr, nullptr, nullptr);
  if (AuxSendsForm) AuxSendsForm->RefreshSendHighlights();
  AssignClearButton->SetValue(0);
  AssignClearButton->SetEnabled(false);
  SetNodeEditVisible();
}

void TAuxNodesForm::CheckAssignClear() {
  // Flash may have left the key lit, and it stops touching the key once that is disabled, so the
  // light is put out here.
  if (AuxNodesSelection.none()) AssignClearButton->SetValue(0);
  AssignClearButton->SetEnabled(AuxNodesSelection.any());
  SetNodeEditVisible();
}

void TAuxNodesForm::Flash(bool Toggle) {
  if (AssignClearButton->Enabled()) AssignClearButton->SetValue(Toggle ? 1 : 0);
}

void TAuxNodesForm::TouchForm(int TouchState, int x, int y) {
  TTouchForm::TouchForm(TouchState, x, y);
  if (TouchState == ui::tsTouch)
    for (TKeyPadForm* k : KeyPads)
      if (k) k->BringToFront();
  // Touching the panel is enough to win touch-turn back for a selection that lost it.
  if (AuxNodesSelection.any() && !HoldsTouchTurn()) AssignTouchTurn();
}

// Sends a touch to the grid or to the panel itself. The place where it starts decides, and the
// choice holds until the release, so a drag that leaves the grid still belongs to it.
void TAuxNodesForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg != ui::UM_TOUCHSCREEN || !AuxSendsForm) {
    TTouchForm::WndProc(msg);
    return;
  }
  const int state = int(msg.WParam & 0xFF);
  // The casts to 16 bits keep the sign: 0xFFFE is read as -2, for a finger beyond the left or top
  // edge.
  const int x = int16_t(msg.LParam & 0xFFFF), y = int16_t((msg.LParam >> 16) & 0xFFFF);
  if (state == ui::tsTouch)
    touchOnGrid_ = !TouchMoving && !TouchSizing && AuxSendsForm->Visible() && AuxSendsForm->BoundsRect().Contains(x, y);
  if (!touchOnGrid_) {
    TTouchForm::WndProc(msg);
    return;
  }
  // Cleared before the message goes on, yet the release itself still reaches the grid.
  if (state == ui::tsRelease) touchOnGrid_ = false;
  // The grid expects its own coordinates: with its left edge at 10, an x of 25 becomes 15.
  sys::TMessage m{ui::UM_TOUCHSCREEN, msg.WParam, ui::TouchPoint(x - AuxSendsForm->Left(), y - AuxSendsForm->Top()), 0};
  AuxSendsForm->WndProc(m);
  msg.Result = m.Result;
  Update();
}

// Moves every selected node. FromController names the grid control that was moved and picks the
// parameter; null means touch-turn, where dPos and function 2 pick it. A dPos of 0 means a switch.
void TAuxNodesForm::NodeControl(tController* FromController, int dPos) {
  if (AuxNodesSelection.none()) return;
  const bool function2 = !FromController && AuxNodesFunction2();
  const bool option = AuxNodesOption();
  // -1 means no state chosen yet. It lives outside the loop so that the on switches after the
  // first can copy the first one's state.
  int a = -1;
  for (int node = 0; node < std::min(DisplayAuxCount, int(AuxNodesSelection.size())); ++node) {
    if (!AuxNodesSelection.test(size_t(node))) continue;
    tAuxSendModule* m = NodeSend(node);
    if (!m) continue;
    tController* c = nullptr;
    bool level = false, pan = false;
    if (FromController) {
      // The paired parameters are treated alike, and each node answers with its own level or on,
      // so KLANG nodes and plain sends can move together.
      switch (FromController->ID.Parameter) {
        case 1:
        case 12:
          c = AuxNodeLevel(*m);
          level = true;
          break;
        case 2:
        case 13:
          c = AuxNodeOn(*m);
          break;
        case 3:
          c = m->PanControl;
          pan = true;
          break;
        case 4:
          c = m->PrePostControl;
          // Each node steps on from its own position, so 2 goes to 3 and 5 wraps to 0.
          if (c) a = (int(c->OutputValue) + 1) % kPrePostPositions;
          break;
        default:
          break;
      }
    } else if (dPos != 0) {
      if (!function2) {
        c = AuxNodeLevel(*m);
        level = true;
      } else if (AuxNodePanVisible(*m)) {
        c = m->PanControl;
        pan = true;
      }
    } else if (!function2) {
      c = AuxNodeOn(*m);
    } else {
      c = m->PrePostControl;
      if (c) a = (int(c->OutputValue) + 1) % kPrePostPositions;
    }
    if (!c) continue;
    // A refused node gets no new value, only its tally stored, and the loop goes on to the others.
    if (!c->SecurityCheck(0)) {
      c->StoreTallyOutput(true);
      continue;
    }
    if (level) {
      // Steps from the pending value, so quick turns add up. Nodes at 100 and 250 moved by 10 go
      // to 110 and 255; the end stop cuts the second one short, and stepping back gives 100 and
      // 245.
      a = std::clamp(c->ResponseLUTIndex(c->NextValue) + dPos, 0, 255);
      // A step up from off skips the table's first step; a step down from
      // exactly 0 dB never lands on another 0 dB entry.
      if (a == 1 && dPos == 1) a = 2;
      if (a > 0 && dPos == -1 && c->NextValue == 0.0f && AuxNodesTableValue(c, a) == 0.0f) --a;
      c->SetFromSurface(option, AuxNodesTableValue(c, a));
      // Has to follow the write, because it compares the new pending level with the one still
      // being output.
      CheckOnSwitch(c);
    } else if (pan) {
      a = std::clamp(c->ResponseLUTIndex(c->NextValue) + dPos, 0, 255);
      c->SetFromSurface(option, AuxNodesTableValue(c, a));
    } else {
      // Every switch takes the new state of the first one.
      if (a == -1) a = c->NextValue == 0 ? 1 : 0;
      c->SetFromSurface(option, float(a));
    }
  }
}

// Switches a node on when its level is raised from off: output -150, pending -60 and on at 0 gives
// on. Lowering a level to off leaves the switch alone.
void TAuxNodesForm::CheckOnSwitch(tController* GainControl) {
  auto* m = GainControl ? dynamic_cast<tAuxSendModule*>(GainControl->Parent) : nullptr;
  if (!m) return;
  // The switch has to match the level that moved: the KLANG one for a KLANG level, the send's own
  // otherwise.
  tController* on = GainControl == m->KlangGainControl ? m->KlangUnmuteControl : m->OnControl;
  if (!on) return;
  if (GainControl->OutputValue <= kAuxNodeOff && GainControl->NextValue > kAuxNodeOff && on->OutputValue == 0)
    on->SetFromSurface(AuxNodesOption(), 1.0f);
}

// Takes its cue from the clear key, so callers set that key's enabled state first. Hiding the
// entry also cancels one in progress.
void TAuxNodesForm::SetNodeEditVisible() {
  const bool show = AssignClearButton->Enabled();
  if (!show) {
    CancelNodeEdit();
    NumKeyboardButton->SetValue(0);
  }
  NumKeyboardButton->SetVisible(show);
  EnterValueLabel->SetVisible(show);
  NodeEditReadout->SetVisible(show);
  NodeEditReadoutLabel->SetVisible(show);
  if (NodeEditReadout->Editor) KeyPadAllowNegative(NodeEditReadout->Editor);
}

void TAuxNodesForm::CancelNodeEdit() {
  if (NodeEditReadout->Editor) {
    // Closed without taking the text.
    NodeEditReadout->Editor->Modified = false;
    NodeEditReadout->EditorExit(NodeEditReadout->Editor);
  }
  NodeEditReadout->SetCaption("");
}

// Any open entry is dropped first, so letting the key up works as cancel.
void TAuxNodesForm::NumKeyboardButtonChange() {
  CancelNodeEdit();
  bool refused = false;
  // The first send stands for the channel in this early check. Each node is still checked by
  // itself when the level is entered.
  if (Channel)
    if (tModule* sends = Channel->FindFirstModule(mtAuxSend))
      refused = !sends->SecurityCheck(sends->ID, 0);
  if (NumKeyboardButton->Value() == 0 || refused) {
    NumKeyboardButton->SetValue(0);
    return;
  }
  NodeEditReadout->SetCaption("");
  const uint8_t mode = KeyPadMode;
  // KeyPadMode is shared, so it is changed only around the Edit call and then put back.
  KeyPadMode = 2;
  NodeEditReadout->Edit();
  KeyPadMode = mode;
  if (tKXEdit32* e = NodeEditReadout->Editor) {
    e->OnKeyPress = [this](ui::TObject* s, char& k) { NodeEditReadoutEditorKeyPress(s, k); };
    KeyPadAllowNegative(e);
  }
  SetKeyPadCallingButton(NumKeyboardButton);
}

// Acts on Enter (13) and Escape (27) and leaves other keys to the editor. Both end the entry, but
// only Enter with changed, readable text sets levels.
void TAuxNodesForm::NodeEditReadoutEditorKeyPress(ui::TObject*, char& Key) {
  if (Key != 13 && Key != 27) return;
  tKXEdit32* e = NodeEditReadout->Editor;
  if (Key == 13 && e && e->Modified) {
    if (const std::optional<double> level = ParseAuxNodeGain(e->Text())) {
      const bool option = AuxNodesOption();
      // Every selected node gets the same absolute level here, unlike the steps in NodeControl:
      // "-6" puts nodes at -20 and 0 both to -6.
      for (int node = 0; node < std::min(DisplayAuxCount, int(AuxNodesSelection.size())); ++node) {
        if (!AuxNodesSelection.test(size_t(node))) continue;
        tAuxSendModule* m = NodeSend(node);
        tController* c = m ? AuxNodeLevel(*m) : nullptr;
        if (!c) continue;
        if (c->SecurityCheck(0))
          c->SetFromSurface(option, float(*level));
        else
          c->StoreTallyOutput(true);
      }
    }
  }
  // The levels are already written, so the editor can be closed without taking its text.
  CancelNodeEdit();
  NumKeyboardButton->SetValue(0);
  Key = 0;
}

// Brings up the channel that owns the send, which in per aux mode is the source and not the aux on
// show.
void TAuxNodesForm::BringToSurfaceButtonChange() {
  tAuxSendModule* m = AuxSendsForm ? AuxSendsForm->SelectedAuxModule() : NodeSend(HighlightedNode);
  auto* channel = m ? dynamic_cast<tChannel*>(m->Parent) : nullptr;
  if (channel) {
    if (ModelSurfaceHooks.BringChannelToSurface) ModelSurfaceHooks.BringChannelToSurface(channel);
    // The node's own panel, or its KLANG panel, opens on the bays that now
    // show its channel.
    if (AuxSendsForm) {
      if (m->PivexInsertControl && m->PivexInsertControl->OutputValue != 0)
        AuxSendsForm->DisplayPivexExpanded(m);
      else if (!m->NodeSoloControl || m->NodeSoloControl->OutputValue == 0)
        AuxSendsForm->HandleKlangTouched(m->KlangModeControl);
    }
  }
  // The key latches but stands for a single action, so it is let up whether or not a channel was
  // found.
  BringToSurfaceButton->SetValue(0);
}

// Value 0 closes, 1 opens, 2 raises the panel or closes it if it is already on top, -1 toggles,
// and other values raise it. Index 0 means opened or closed by hand; otherwise it is a channel ID.
void AuxNodesPanelCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  // The toggle is settled before anything is passed on, so the network gets a plain 0 or 1 and
  // does not toggle by its own state.
  if (Value == -1) Value = AuxNodesPanel ? 0 : 1;
  if (Value == 0) {
    // A close that carries a channel spares a panel opened by hand.
    if (AuxNodesPanel && (Index == 0 || !AuxNodesPanel->OpenedManually)) AuxNodesPanel->FormClose();
  } else if (Value == 1) {
    if (!AuxNodesPanel && ScreenForms[0]) {
      AuxNodesPanel = new TAuxNodesForm(ScreenForms[0]);
      AuxNodesPanel->SetVarPointer(&AuxNodesPanel);
      AuxNodesPanel->OpenedManually = Index == 0;
      AuxNodesPanel->FormCreate();
      AuxNodesPanel->Show();
    }
    if (AuxNodesPanel && Index != 0) {
      if (tChannel* c = AuxNodesChannelOf(uint16_t(Index))) {
        const auto mode = ChannelTypeClass(c->ID()) == cgAuxOutputs ? TSendDisplayMode::DisplayPerAuxBuss
                                                                    : TSendDisplayMode::DisplayPerChannel;
        // Called only on a real change of mode, because SetDisplayMode clears the selection and
        // rebuilds the grid.
        if (mode != AuxNodesDisplayMode) AuxNodesPanel->SetDisplayMode(mode);
        AuxNodesPanel->SetChannel(c);
      }
    }
  } else if (Value == 2) {
    if (AuxNodesPanel) {
      if (AuxNodesPanel->IsOnTop())
        AuxNodesPanel->FormClose();
      else
        AuxNodesPanel->BringToFront();
    }
  } else if (AuxNodesPanel) {
    AuxNodesPanel->BringToFront();
  }
  if (ToNetwork) PassOnAuxNodes(Index, Value);
  RefreshMenuRequired = true;
}

// Ties the panel to the command list, the panel state and the hooks. The list has to exist first,
// since the next statement uses it.
void RegisterAuxNodesCommands() {
  EnsureCommandList();
  CommandList->CreateItem(auxnodescmd::kGroup, auxnodescmd::kPanel, "Aux Nodes panel", kAuxNodesMacroGroup,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            AuxNodesPanelCommand(Index, v.Int, ToNetwork);
                          },
                          0, 1);
  TMasterForm::RegisterPanelState(auxnodescmd::kGroup, [] { return AuxNodesPanel != nullptr; });
  ModelScreenHooks.ShowAuxSendNodes = ShowAuxNodesChannel;
  ScreenLayerHooks.FlashAuxNodes = [](bool Phase) {
    if (AuxNodesPanel) AuxNodesPanel->Flash(Phase);
  };
}

// Follows a channel only while the panel is open. The display mode stays as it is, so an aux
// arriving in per channel mode is dropped by SetChannel.
void ShowAuxNodesChannel(tChannel* aChannel) {
  if (!AuxNodesPanel || !aChannel) return;
  // A multi is shown by the member on top of it.
  if (ChannelTypeClass(aChannel->ID()) == cgMultis) aChannel = aChannel->GetMultiMember(aChannel->DataRec.OnTopIndex);
  // Tested again because the multi may have given no member.
  if (!aChannel) return;
  const uint8_t t = ChannelTypeClass(aChannel->ID());
  if (t == cgInputs1 || t == cgAuxOutputs || t == cgGroupOutputs) AuxNodesPanel->SetChannel(aChannel);
}
