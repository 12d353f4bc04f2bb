/*
 * Copies settings between channels by taking a preset of the source and recalling it onto the
 * destination, limited to the modules in a scope set. The panel's keys choose that scope and the
 * number of channels; SelectChannel receives the picked channel and runs the copy in the panel's
 * direction. Both directions set LastScope, then store the destinations for undo, and only then
 * write. The undo step belongs to the file and not to the panel, so it is still there when another
 * panel opens. While a panel is open it borrows the LCD keys of the surface bays, and Close gives
 * them back.
 */
#include "screens/io/setup/ChannelCopy.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Group.h"
#include "screens/io/setup/SetupSupport.h"
#include "screens/processing/model/Presets.h"
#include "screens/strips/ChannelForm.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/Indicators32.h"

namespace {

// The group-to-group nodes of a group: kept for undo, put back, copied.
constexpr uint16_t kGroupNodesCommand = 1630;
enum : uint16_t { subStoreGroupNodes = 8, subRecallGroupNodes = 9, subCopyGroupNodes = 10 };
constexpr int kPickFunction = 10, kNormalFunction = 1;
constexpr gfx::TColor kCountColour = 0xDE77E9;
constexpr int kCounts[] = {1, 2, 3, 4, 6, 8, 10, 12};

// The one undo step.
struct tCopyUndo {
  // Channels are kept by ID, not by pointer, so undo looks each one up again and skips any that no
  // longer exists.
  std::vector<std::pair<uint16_t, std::unique_ptr<tPreset>>> Channels;
  // The scope of the copy being undone, so that undo leaves alone the settings the copy didn't
  // touch.
  std::bitset<256> Scope;
  bool GroupNodes = false;
};
tCopyUndo CopyUndo;
std::bitset<256> LastScope;

// The type is the high byte of the channel ID: 0x0603 gives 6. A null channel gives 0.
int TypeOf(const tChannel* Ch) { return Ch ? Ch->ChannelID() >> 8 : 0; }

// The channel Offset places after Ch in its group's list order; none past
// the group's end.
tChannel* Following(tChannel* Ch, int Offset) {
  tGroup* g = Ch ? tConsole::FindGroup(uint8_t(TypeOf(Ch))) : nullptr;
  if (!g) return nullptr;
  const int at = g->FindChannelIndex(Ch->ChannelID());
  // In a group of 8, a channel at index 5 has a follower at offset 2 (index 7) but none at offset
  // 3. Callers must expect null near the end of a group.
  if (at < 0 || at + Offset >= g->Count()) return nullptr;
  return g->Channel(at + Offset);
}

// The buss a channel belongs to: its main channel for a leg.
const tChannel* BussOf(const tChannel* Ch) {
  if (TypeOf(Ch) != cgBussLegs) return Ch;
  const tChannel* main = Ch->GetMainChannel();
  return main ? main : Ch;
}

void RunCommand(uint16_t Sub, int32_t Index, int32_t Value) {
  // Does nothing when the command list or the command isn't there, so a copy still handles the
  // presets without it.
  if (CommandList && CommandList->Find(kGroupNodesCommand, Sub)) CommandList->Execute(kGroupNodesCommand, Sub, Index, Value, true);
}

void RecallOnto(const tPreset& Preset, tChannel& Ch, const std::bitset<256>& Scope) { Preset.Recall(Ch, Scope); }

}  // namespace

bool CopyUndoAvailable() { return !CopyUndo.Channels.empty(); }

void DiscardCopyUndoPreset() { CopyUndo = tCopyUndo(); }

// Replaces the previous step, so there is only ever one to go back to. Call it after LastScope is
// set and before any destination is written. Places past the end of the group are skipped. For
// groups, the node command also keeps the group-to-group nodes of the same run.
void StoreCopyUndoPreset(tChannel* First, int Count) {
  DiscardCopyUndoPreset();
  for (int i = 0; i < Count; ++i)
    if (tChannel* ch = Following(First, i))
      CopyUndo.Channels.emplace_back(ch->ChannelID(), std::unique_ptr<tPreset>(tPreset::Create(*ch)));
  CopyUndo.Scope = LastScope;
  if (TypeOf(First) == cgGroupOutputs) {
    CopyUndo.GroupNodes = true;
    RunCommand(subStoreGroupNodes, First->ChannelID(), Count);
  }
}

void RecallCopyUndoPreset() {
  if (!TheConsole || CopyUndo.Channels.empty()) return;
  for (auto& [id, preset] : CopyUndo.Channels)
    if (tChannel* ch = TheConsole->FindChannelID(id)) RecallOnto(*preset, *ch, CopyUndo.Scope);
  if (CopyUndo.GroupNodes) RunCommand(subRecallGroupNodes, 0, 0);
  // The step is used up: a second undo finds nothing, and there is no redo.
  DiscardCopyUndoPreset();
}

// Count is the number of channels after the first, and so is the result. For a buss of 6 signals
// there are 5 further legs; from the leg at index 1, a Count of 10 becomes 3, which reaches
// indexes 2, 3 and 4. The last leg gives 0. A null channel or one that isn't a leg returns Count
// unchanged.
int BussLegCopyLimit(const tChannel* Leg, int Count) {
  const tChannel* main = BussOf(Leg);
  if (!Leg || main == Leg) return Count;
  // The further legs run from the buss's BussID: those after this leg.
  const int legs = StereoModeSignals(main->ChannelStereoMode()) - 1;
  const int index = int(Leg->ChannelID()) - int(main->DataRec.BussID);
  return std::max(0, std::min(Count, legs - 1 - index));
}

// --- the panel -------------------------------------------------------------------------

TChannelCopyForm::TChannelCopyForm(TChannelForm& Screen, tKXButton32* Calling, bool aCopyTo)
    : TTouchForm(Screen.Owner(), "ChannelCopyForm", 0, 0, kWidth, kHeight), CopyTo(aCopyTo), CallingButton(Calling) {
  SetTitle("Copy Channels");
  auto key = [this](const char* Caption, int L, int T, int W) {
    auto* b = new tKXButton32(this);
    b->SetBounds(L, T, W, 20);
    b->SetParent(this);
    // Latching with a maximum of 1 makes a key's value 0 or 1, which CountButtonChange relies on
    // when it multiplies by it.
    b->SetLatching(true);
    b->SetCurveMax(1);
    b->SetAlignment(ui::TAlignment::taCenter);
    b->SetTextLeft(0);
    b->SetCaption(Caption);
    return b;
  };
  auto text = [this](const char* Caption, int L, int T, int W) {
    auto* l = new tKXLabel32(this);
    l->SetBounds(L, T, W, 16);
    l->SetParent(this);
    l->Font.Color = 0xFFFFFF;
    l->SetCaption(Caption);
    return l;
  };
  CopySettingsLabel = text("copy settings", 4, 26, 80);
  ToFromLabel = text(aCopyTo ? "to" : "from", 86, 26, 40);
  text("scope", 4, 46, 60);
  InputRouteScopeButton = key("input_route", 4, 64, 78);
  InputGainScopeButton = key("gain &_trim", 84, 64, 78);
  InputScopeButton = key("input_proc", 164, 64, 78);
  EQScopeButton = key("eq", 244, 64, 38);
  DynamicsScopeButton = key("dyn", 284, 64, 42);
  InsertScopeButton = key("insert", 4, 86, 78);
  InsertScopeButton->SetVisible(false);
  AuxScopeButton = key("aux", 84, 86, 78);
  GroupScopeButton = key("group", 164, 86, 78);
  VorneScopeLabel = text("Pellark:", 4, 110, 60);
  VornePreampScopeButton = key("pre_amp", 64, 108, 64);
  VorneEQScopeButton = key("eq", 130, 108, 64);
  VorneCompScopeButton = key("comp", 196, 108, 64);
  VorneGateScopeButton = key("gate", 262, 108, 64);
  text("number of channels", 4, 134, 140);
  for (int i = 0; i < 8; ++i) {
    tKXButton32* b = key(std::to_string(kCounts[i]).c_str(), 4 + i * 40, 152, 38);
    // The key carries its channel count here, and both SwitchRippling and CountButtonChange read
    // it back.
    b->HelpContext = kCounts[i];
    b->OnChange = [this](ui::TObject* s) { CountButtonChange(static_cast<tKXButton32*>(s)); };
    CountButtons.push_back(b);
  }
  ManyCountLabel = text("1", 4, 176, 38);
  ManyCountLabel->SetEditable(true);
  ManyCountLabel->SetNumeric(true);
  ManyCountLabel->OnChange = [this](ui::TObject*) { ManyCountEdited(ManyCountLabel->Caption()); };
  text("on the LCD keys", 46, 176, 110);
  SelectMessageLabel = text(aCopyTo ? "select first destination channel" : "select first source channel", 4, 196, 220);
  StayOpenButton = key("STAY OPEN", 228, 2, 70);
  // Hidden when copying from a channel, where the key stays unlit and the panel closes after one
  // pick.
  StayOpenButton->SetVisible(aCopyTo);
  IncludeAutomationButton = key("include automation", 164, 176, 162);
  IncludeAutomationButton->SetVisible(false);
  CopyUndoButton = key("undo previous copy", 200, 206, 126);
  CopyUndoButton->SetLatching(false);
  CopyUndoButton->SetEnabled(CopyUndoAvailable());
  CopyUndoButton->OnChange = [this](ui::TObject*) {
    // Only the change that lights the key runs the undo; going dark again must not.
    if (!SetupLit(CopyUndoButton)) return;
    RecallCopyUndoPreset();
    CopyUndoButton->SetValue(0);
    CopyUndoButton->SetEnabled(false);
  };
  // Every scope key of the Pellark row starts lit.
  for (tKXButton32* b : {VornePreampScopeButton, VorneEQScopeButton, VorneCompScopeButton, VorneGateScopeButton})
    b->SetValue(1);

  // Null when the calling panel shows something that isn't a tChannel; SelectChannel then ignores
  // picks.
  Channel = dynamic_cast<tChannel*>(Screen.Channel);
  CopyToFolded = Screen.CopyToFolded || (Channel && Channel->ChannelStereoMode() == 1);
  tGroup* g = Channel ? tConsole::FindGroup(uint8_t(TypeOf(Channel))) : nullptr;
  // The most channels that can follow the first one, so a typed count may go up to ManyMax + 1.
  ManyMax = g ? g->Count() - 1 : 0;
  const int type = TypeOf(Channel);
  if (type == cgAuxOutputs || type == cgGroupOutputs || type == cgMatrixOutputs) {
    // Hiding a key also takes its modules out of the copy, because ScopeSet counts only visible
    // keys.
    InputRouteScopeButton->SetVisible(false);
    InputGainScopeButton->SetVisible(false);
    AuxScopeButton->SetVisible(type == cgGroupOutputs);
    if (type != cgGroupOutputs) GroupScopeButton->SetCaption("fader");
  } else if (type == cgMatrixInputs) {
    for (tKXButton32* b : {EQScopeButton, DynamicsScopeButton, InsertScopeButton, GroupScopeButton}) b->SetVisible(false);
    // The sends key takes the place of the insert key, which is hidden for this type.
    AuxScopeButton->SetBounds(InsertScopeButton->Left(), InsertScopeButton->Top(), InsertScopeButton->Width(), 20);
    AuxScopeButton->SetCaption("sends");
  }
  CloseButton->OnChange = [this](ui::TObject*) { Close(); };
  // Over the calling panel: where it stands, else its owner.
  if (ui::TWinControl* parent = Screen.Parent() ? Screen.Parent() : dynamic_cast<ui::TWinControl*>(Screen.Owner()))
    SetParent(parent);
  FormCreate();
  SwitchRippling(0);
  // Centred on the calling key, below it (above when it would pass the
  // screen's foot), inside the screen.
  if (Calling) {
    // A key drawn on its panel stands at its place in the panel's area.
    ui::TPoint at = Calling->FormOrigin();
    if (!Calling->IsWinControl()) {
      at.X += Calling->Left();
      at.Y += Calling->Top();
    }
    int left = at.X - (kWidth - Calling->Width()) / 2, top = at.Y + Calling->Height();
    // If there is no room above the key either, the panel is held at the top edge of the screen.
    if (top + kHeight > 768) top = std::max(0, at.Y - kHeight);
    left = std::max(0, std::min(left, 1024 - kWidth - 1));
    SetBounds(left, top, kWidth, kHeight);
  }
  entry_.Open();
  Show();
  // The bays' LCD keys pick channels while the panel is open.
  for (int s = 1; s <= 3; ++s) {
    tSurfaceForm* bay = SurfaceFormOf(s);
    // An entry is added even for a missing bay, so that index s - 1 always belongs to bay s when
    // Close restores them. It has to be read before the function is switched.
    previousFunctions_.push_back(bay ? bay->LCDFunction : 0);
    if (!bay) continue;
    if (bay->LCDFunction != kNormalFunction) bay->SwitchSurfaceLCDFunction(kNormalFunction);
    bay->SwitchSurfaceLCDFunction(kPickFunction);
  }
}

TChannelCopyForm::~TChannelCopyForm() { Close(); }

void TChannelCopyForm::Close() {
  // Close can run twice, by the user and again from the destructor; the second call finds nothing
  // open and returns.
  if (!entry_.IsOpen() && previousFunctions_.empty()) return;
  entry_.Close();
  if (CallingButton) CallingButton->SetValue(0);
  CallingButton = nullptr;
  for (int s = 1; s <= 3 && size_t(s - 1) < previousFunctions_.size(); ++s)
    if (tSurfaceForm* bay = SurfaceFormOf(s); bay && bay->LCDFunction == kPickFunction)
      bay->SwitchSurfaceLCDFunction(previousFunctions_[size_t(s - 1)] ? previousFunctions_[size_t(s - 1)] : kNormalFunction);
  previousFunctions_.clear();
  FormClose();
}

const tConsoleList* TChannelCopyForm::CopySource() const { return Channel; }

void TChannelCopyForm::ForgetCallingButton(const tKXButton32* Button) {
  // Drops the pointer to a key that is going away; otherwise Close would still set that key's
  // value.
  if (Button && CallingButton == Button) CallingButton = nullptr;
}

// Lights the keys that match one module and darkens the rest. Module 27 lights only the Pellark eq
// key, while 29 or 30 lights both comp and gate. A module in none of the lists leaves every scope
// key dark.
void TChannelCopyForm::SetScopeButtons(int Module) {
  const std::pair<tKXButton32*, std::vector<int>> lit[] = {
      {InputScopeButton, {1}}, {EQScopeButton, {4}}, {DynamicsScopeButton, {5}}, {AuxScopeButton, {2}},
      {GroupScopeButton, {3}}, {VornePreampScopeButton, {26}}, {VorneEQScopeButton, {27, 28}},
      {VorneCompScopeButton, {29, 30}}, {VorneGateScopeButton, {29, 30}}};
  for (tKXButton32* b : {InputRouteScopeButton, InputGainScopeButton, InsertScopeButton}) b->SetValue(0);
  for (const auto& [b, modules] : lit)
    b->SetValue(std::find(modules.begin(), modules.end(), Module) != modules.end() ? 1 : 0);
}

// Collects the modules of the keys that are both visible and lit. With eq and dyn lit, the set
// holds 4, 7 and 5. This table is finer than the one in SetScopeButtons: comp gives 29 alone and
// gate 30 alone.
std::bitset<256> TChannelCopyForm::ScopeSet() const {
  const std::pair<tKXButton32*, std::vector<int>> table[] = {
      {InputRouteScopeButton, {128}}, {InputGainScopeButton, {17}},  {InputScopeButton, {1, 9, 11}},
      {EQScopeButton, {4, 7}},        {DynamicsScopeButton, {5}},     {AuxScopeButton, {2, 6}},
      {GroupScopeButton, {3, 12, 13}}, {VornePreampScopeButton, {26}}, {VorneEQScopeButton, {27, 28}},
      {VorneCompScopeButton, {29}},   {VorneGateScopeButton, {30}}};
  std::bitset<256> scope;
  for (const auto& [b, modules] : table)
    if (b->Visible() && SetupLit(b))
      for (int m : modules) scope.set(size_t(m));
  return scope;
}

// Count is the number of channels after the first, one less than the number shown. A Count of 3
// lights the "4" key and shows 4; a Count of 4 shows 5 with no key lit. Zero lights nothing, not
// even the "1" key, and takes the highlight off the label.
void TChannelCopyForm::SwitchRippling(int Count) {
  for (tKXButton32* b : CountButtons) b->SetValue(b->HelpContext == Count + 1 && Count > 0 ? 1 : 0);
  ManyCountLabel->SetCaption(std::to_string(Count + 1));
  ManyCountLabel->SetColor(Count > 0 ? kCountColour : Color());
  ManyCount = Count;
}

void TChannelCopyForm::CountButtonChange(tKXButton32* Button) {
  // A lit key off again: one channel.
  SwitchRippling(Button->Value() * (Button->HelpContext - 1));
}

void TChannelCopyForm::ManyCountEdited(const std::string& Text) {
  // Text that isn't a number reads as 0 and is raised to 1, a single channel. With a ManyMax of
  // 47, typing 60 gives 48 channels, so ManyCount becomes 47.
  const int n = std::atoi(Text.c_str());
  SwitchRippling(std::clamp(n, 1, ManyMax + 1) - 1);
}

void TChannelCopyForm::SelectChannel(tConsoleList* aChannel, bool Folded) {
  auto* picked = dynamic_cast<tChannel*>(aChannel);
  // Picking the panel's own channel is ignored and leaves the panel open for another pick.
  if (!picked || !Channel || picked == Channel) return;
  if (CopyTo) {
    CopyToFolded = Folded || Channel->ChannelStereoMode() == 1;
    CopyToChannel(picked);
  } else {
    CopyFromChannel(picked);
  }
  CopyUndoButton->SetEnabled(CopyUndoAvailable());
  if (!SetupLit(StayOpenButton)) Close();
}

void TChannelCopyForm::CopyToChannel(tChannel* Destination) {
  // Set before the undo step is stored, because StoreCopyUndoPreset keeps a copy of LastScope.
  LastScope = ScopeSet();
  int count = ManyCount;
  if (TypeOf(Destination) == cgBussLegs) count = BussLegCopyLimit(Destination, count);
  StoreCopyUndoPreset(Destination, count + 1);
  // One preset is taken before the first write and used for the whole run. If the source lies
  // inside the destination run, the channels after it still get its settings as they were.
  const std::unique_ptr<tPreset> preset(tPreset::Create(*Channel));
  const tChannel* buss = BussOf(Destination);
  for (int i = 0; i <= count; ++i) {
    tChannel* ch = Following(Destination, i);
    if (!ch) break;
    // Legs of another buss are left alone.
    if (TypeOf(ch) == cgBussLegs && BussOf(ch) != buss) continue;
    RecallOnto(*preset, *ch, LastScope);
    // The group nodes are copied by a command of their own, when the group key (module 3) is in
    // scope and both channels are groups of the same stereo mode.
    if (LastScope.test(3) && TypeOf(Channel) == cgGroupOutputs && TypeOf(ch) == cgGroupOutputs &&
        Channel->ChannelStereoMode() == ch->ChannelStereoMode())
      RunCommand(subCopyGroupNodes, ch->ChannelID(), Channel->ChannelID());
  }
}

void TChannelCopyForm::CopyFromChannel(tChannel* Source) {
  LastScope = ScopeSet();
  // The destinations here are the panel's own channel and those after it, so these are what undo
  // must keep.
  StoreCopyUndoPreset(Channel, ManyCount + 1);
  // Channel i of the source's run onto channel i of the panel's, while
  // both groups have one.
  int run = 0;
  while (run <= ManyCount && Following(Source, run) && Following(Channel, run)) ++run;
  // Two runs of one group may overlap: a source run that starts first is
  // copied from its end, so that no channel is read after it was written
  // (its settings and its group-to-group nodes alike), and each
  // destination gets what its source held before the copy.
  const tGroup* g = tConsole::FindGroup(uint8_t(TypeOf(Channel)));
  // With the source at index 2, the destination at 3 and three channels, the order is 4 to 5, 3 to
  // 4, then 2 to 3. Going forwards would carry the settings of channel 2 into all three.
  const bool backwards = TypeOf(Source) == TypeOf(Channel) && g &&
                         g->FindChannelIndex(Source->ChannelID()) < g->FindChannelIndex(Channel->ChannelID());
  for (int step = 0; step < run; ++step) {
    const int i = backwards ? run - 1 - step : step;
    tChannel* from = Following(Source, i);
    tChannel* to = Following(Channel, i);
    // Each source gets its own preset, taken just before the write, so the order chosen above
    // decides whether it is still unchanged.
    const std::unique_ptr<tPreset> preset(tPreset::Create(*from));
    RecallOnto(*preset, *to, LastScope);
    if (LastScope.test(3) && TypeOf(from) == cgGroupOutputs && TypeOf(to) == cgGroupOutputs &&
        from->ChannelStereoMode() == to->ChannelStereoMode())
      RunCommand(subCopyGroupNodes, to->ChannelID(), from->ChannelID());
  }
}
