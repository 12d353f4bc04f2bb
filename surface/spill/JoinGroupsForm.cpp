/*
 * Shows the group outputs and the channel sets in two grids, where the operator makes groups
 * active for joining and then joins or removes channels, by set or all inputs at once. Touches
 * write to controllers rather than to the panel's own state, and GetValues then rebuilds the
 * display from the controllers and the shared JoinLeaveSet. A timer runs the same refresh when a
 * hash of the shown data changes, so changes made elsewhere appear too. Opening and closing go
 * through JoinGroupsPanelCommand, which keeps one panel at a time in JoinGroupsForm.
 */
#include "surface/spill/JoinGroupsForm.h"

#include <algorithm>
#include <string>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/lib/KXList.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/FaderModule.h"
#include "core/modules/InputModules.h"
#include "core/modules/SendModules.h"
#include "surface/spill/ChannelSets.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/TouchForms.h"

TJoinGroupsForm* JoinGroupsForm = nullptr;

namespace {

constexpr uint16_t cmdJoinGroupsPanel = 2110;
// The parameter under which a group send module is asked for its route controller to one group.
constexpr uint8_t kGroupRouteParameter = 9;
constexpr int kJoinPanelWidth = 12 * 78 + 30, kSetsTop = 44;
constexpr int kRefreshEvery = 100;
constexpr gfx::TColor kJoinGridColour = 0x504030;
constexpr gfx::TColor kActiveColour = 0x30A0E0;

// The items are the console's own channels, so AutoFree is off and the list must not delete them;
// loading and storing do nothing.
class tJoinGroupsList : public tKXList {
public:
  tJoinGroupsList() : tKXList(16, "JoinGroupsFormList") { AutoFree = false; }
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
};

// Null when there is no channel, no such module or a module of another class, so callers test one
// result for all three.
tInputModule* GroupInputModule(tChannel* Group) {
  return Group ? dynamic_cast<tInputModule*>(Group->FindModule(mtBussTrim, 0)) : nullptr;
}
tGroupSendModule* GroupSend(tChannel* Channel) {
  return Channel ? dynamic_cast<tGroupSendModule*>(Channel->FindModule(mtGroupSend, 0)) : nullptr;
}
bool AnyJoinActive() { return InputModuleGlobals.JoinLeaveSet.any(); }

tKXButton32* JoinKey(TJoinGroupsForm* Form, const char* Name, const char* Caption, int Left, int Top, bool Latching) {
  auto* b = new tKXButton32(Form);
  b->Name = Name;
  b->SetBounds(Left, Top, 150, 30);
  b->SetCaption(Caption);
  b->SetCurveMax(1);
  b->SetLatching(Latching);
  b->Font.Color = gfx::clWhite;
  b->SetParent(Form);
  return b;
}

// Scales the three colour bytes separately and stops each at 255, since a larger value would spill
// into the next byte. 0x504030 at 0.4 becomes 0x201913; a byte of 0xE0 at 1.6 would be 358 and
// stays 255.
gfx::TColor ScaleColour(gfx::TColor c, double f) {
  auto ch = [&](int shift) { return std::min(255, int(((c >> shift) & 0xFF) * f)) << shift; };
  return gfx::TColor(ch(0) | ch(8) | ch(16));
}

}  // namespace

TJoinGroupsForm::TJoinGroupsForm(ui::TComponent* Owner) : TListForm(Owner, nullptr, "JoinGroupsForm") {
  list_ = std::make_unique<tJoinGroupsList>();
  List = list_.get();
  SetTitle("Join Groups");
  ResetWidthsButton->SetVisible(false);
  // The group channels are taken once, when the panel is built. Null entries are kept, so a cell's
  // position stays the index into groups_.
  if (const tGroup* g = tConsole::FindGroup(cgGroupOutputs))
    for (int32_t i = 0; i < g->Count(); ++i) groups_.push_back(g->Channel(i));
  // Rounds up, so one group more than fills a row starts another; with no groups the grid still
  // has one row.
  const int rows = std::max(1, (int(groups_.size()) + kGroupColumns - 1) / kGroupColumns);
  // One list item for each row of groups, namely the row's first channel.
  for (size_t i = 0; i < groups_.size(); i += kGroupColumns) list_->Add(groups_[i]);

  const int setRows = (kChannelSetCount + kSetColumns - 1) / kSetColumns;
  const int cellWidth = (kJoinPanelWidth - 12) / kSetColumns;
  SetsGrid = new ui::TStringGrid(this);
  SetsGrid->Name = "SetsGrid";
  SetsGrid->SetColCount(kSetColumns);
  SetsGrid->SetRowCount(setRows);
  SetsGrid->FixedRows = 0;
  SetsGrid->FixedCols = 0;
  SetsGrid->GridLineWidth = 0;
  SetsGrid->SetDefaultRowHeight(kSetRowHeight);
  for (int c = 0; c < kSetColumns; ++c) SetsGrid->SetColWidths(c, cellWidth);
  SetsGrid->SetBounds(6, kSetsTop, cellWidth * kSetColumns + 2, setRows * kSetRowHeight + 2);
  SetsGrid->SetColor(kJoinGridColour);
  SetsGrid->OnDrawCell = [this](ui::TObject*, int c, int r, gfx::TRect rect, ui::TGridDrawState) {
    DrawSetCell(c, r, rect);
  };
  SetsGrid->OnMouseDown = [this](ui::TObject*, ui::TMouseButton, ui::TShiftState, int x, int y) { SetsTouched(x, y); };
  SetsGrid->SetParent(this);
  SetsGrid->SetTopRow(0);

  const int gridTop = SetsGrid->Top() + SetsGrid->Height() + 6;
  // The 20 pixels taken off leave room for the scroller to the right of the grid.
  const int groupWidth = (kJoinPanelWidth - 12 - 20) / kGroupColumns;
  Grid->FixedRows = 0;
  Grid->SetColCount(kGroupColumns);
  Grid->SetRowCount(rows);
  Grid->SetDefaultRowHeight(kCellHeight);
  for (int c = 0; c < kGroupColumns; ++c) Grid->SetColWidths(c, groupWidth);
  Grid->Options = 0;
  // At most six rows are in view; the rest are reached by scrolling.
  const int gridHeight = std::min(rows, 6) * kCellHeight + 2;
  Grid->SetBounds(6, gridTop, groupWidth * kGroupColumns + 2, gridHeight);
  Grid->SetColor(kJoinGridColour);
  Grid->SetTopRow(0);
  Grid->OnDrawCell = [this](ui::TObject*, int c, int r, gfx::TRect rect, ui::TGridDrawState) { DrawGroupCell(c, r, rect); };
  Scroller->SetBounds(Grid->Left() + Grid->Width(), Grid->Top(), Scroller->Width(), Grid->Height());
  fDarkColour = ScaleColour(kJoinGridColour, 0.4);
  fBrightColour = ScaleColour(kJoinGridColour, 1.6);

  const int messageTop = Grid->Top() + Grid->Height() + 6;
  MessageLabel = new tKXLabel32(this);
  MessageLabel->Name = "MessageLabel";
  MessageLabel->SetBounds(6, messageTop, kJoinPanelWidth - 12, 20);
  MessageLabel->Font.Color = gfx::clWhite;
  MessageLabel->SetParent(this);
  const int keysTop = messageTop + 26;
  auto* allLabel = new tKXLabel32(this);
  allLabel->SetBounds(6, keysTop, 150, 16);
  allLabel->SetCaption("All Input Channels:");
  allLabel->Font.Color = gfx::clWhite;
  allLabel->SetParent(this);
  auto* exceptLabel = new tKXLabel32(this);
  exceptLabel->SetBounds(6, keysTop + 16, 150, 16);
  exceptLabel->SetCaption("(except touched)");
  exceptLabel->Font.Color = gfx::clWhite;
  exceptLabel->SetParent(this);
  JoinAllButton = JoinKey(this, "JoinAllButton", "join all to these groups", 160, keysTop, false);
  ClearAllButton = JoinKey(this, "ClearAllButton", "clear all from these groups", 316, keysTop, false);
  CancelSelectionButton = JoinKey(this, "CancelSelectionButton", "cancel groups selected", 472, keysTop, false);
  CancelOnCloseButton = JoinKey(this, "CancelOnCloseButton", "cancel on close", 628, keysTop, true);
  JoinAllButton->OnTouch = [this](ui::TObject*) { ConnectAllInputs(true); };
  ClearAllButton->OnTouch = [this](ui::TObject*) { ConnectAllInputs(false); };
  CancelSelectionButton->OnTouch = [this](ui::TObject*) { CancelSelection(); };
  CancelOnCloseButton->OnChange = [this](ui::TObject*) {
    IniSettings.JoinGroupsCancelOnClose = CancelOnCloseButton->Value() != 0;
  };

  const int height = keysTop + 40;
  ui::TForm::SetBounds((1024 - kJoinPanelWidth) / 2, (768 - height) / 2, kJoinPanelWidth, height);
  CloseButton->SetLeft(kJoinPanelWidth - CloseButton->Width() - 2);
  // Closing goes through the panel command instead of closing directly, so the cancel-on-close
  // option is applied and the close is passed on as a local command.
  CloseButton->OnChange = [](ui::TObject*) {
    if (CommandList) CommandList->Execute(cmdJoinGroupsPanel, 0, 0, 0, true);
  };
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());
  refreshTimer_.SetInterval(kRefreshEvery);
  refreshTimer_.SetOnTimer([this] { CheckRefresh(); });
  refreshTimer_.SetEnabled(true);
  FormCreate();
}

// The base class's List is cleared because list_ is destroyed before the base destructor runs and
// would leave it dangling. The global is cleared only if it still refers to this panel.
TJoinGroupsForm::~TJoinGroupsForm() {
  refreshTimer_.SetEnabled(false);
  List = nullptr;
  if (JoinGroupsForm == this) JoinGroupsForm = nullptr;
}

// Null for a cell outside the grid, past the last group or holding a null entry. A negative
// position is refused before the index is used.
tChannel* TJoinGroupsForm::GroupAt(int Col, int Row) const {
  const size_t i = size_t(Row * kGroupColumns + Col);
  return Col >= 0 && Col < kGroupColumns && Row >= 0 && i < groups_.size() ? groups_[i] : nullptr;
}

// Folds what the panel shows into one number by xor and multiply, in a fixed order, so a refresh
// can be decided by a single comparison.
uint64_t TJoinGroupsForm::ShownState() const {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  // Mixing i + 1 keeps a set bit 0 distinct from a clear bit, which mixes 0.
  for (size_t i = 0; i < 256; ++i) mix(InputModuleGlobals.JoinLeaveSet.test(i) ? i + 1 : 0);
  for (uint8_t type : {uint8_t(cgInputs1), uint8_t(cgGroupOutputs)})
    if (const tGroup* g = tConsole::FindGroup(type))
      for (int32_t i = 0; i < g->Count(); ++i)
        if (tChannel* ch = g->Channel(i)) {
          const tGroupSendModule* send = GroupSend(ch);
          mix(uint64_t(ch->ID()) << 32 | ch->DataRec.ChannelSets);
          // Three states: 0 not joined, 1 joined, 2 no join control at all.
          mix(send && send->JoinLeaveControl ? uint64_t(send->JoinLeaveControl->OutputValue != 0) : 2);
          for (char c : ch->Title()) mix(uint8_t(c));
        }
  for (const tChannelSetRec& s : ChannelSetNames)
    for (char c : s.Name) mix(uint8_t(c));
  return h;
}

// Runs on each timer tick. The hash is worked out every time, but the grids are redrawn only when
// it differs from the one stored by GetValues.
void TJoinGroupsForm::CheckRefresh() {
  if (ShownState() != shownState_) GetValues();
}

// Brings the whole panel up to date. SelectedSets is rebuilt first because the set cells are
// painted from it, and the hash is stored so that the next tick doesn't repeat the work.
void TJoinGroupsForm::GetValues() {
  GetSelectedSets();
  shownState_ = ShownState();
  Grid->Invalidate();
  SetsGrid->Invalidate();
  DisplayMessage();
  const bool active = AnyJoinActive();
  // A key that is being touched stays enabled even if its own action, such as cancelling the
  // selection, has just left no group active.
  for (tKXButton32* b : {JoinAllButton, ClearAllButton, CancelSelectionButton})
    b->SetEnabled(active || b->TouchCount > 0);
  CancelOnCloseButton->SetValue(IniSettings.JoinGroupsCancelOnClose ? 1 : 0);
}

// A set is selected only when every input and group output in it is joined: 5 of 5 lights it, 4 of
// 5 doesn't. A member without a join control counts in the total and so keeps the set unlit, and a
// set with no such members stays unlit too. With no active group nothing is selected.
void TJoinGroupsForm::GetSelectedSets() {
  SelectedSets = 0;
  if (!AnyJoinActive()) return;
  for (int k = 0; k < kChannelSetCount; ++k) {
    int total = 0, joined = 0;
    for (uint8_t type : {uint8_t(cgInputs1), uint8_t(cgGroupOutputs)})
      if (const tGroup* g = tConsole::FindGroup(type))
        for (int32_t i = 0; i < g->Count(); ++i) {
          tChannel* ch = g->Channel(i);
          if (!ch || !((ch->DataRec.ChannelSets >> k) & 1u)) continue;
          ++total;
          const tGroupSendModule* send = GroupSend(ch);
          if (send && send->JoinLeaveControl && send->JoinLeaveControl->OutputValue != 0) ++joined;
        }
    if (total > 0 && joined == total) SelectedSets |= 1u << k;
  }
}

void TJoinGroupsForm::DisplayMessage() {
  if (!AnyJoinActive()) {
    MessageLabel->SetCaption("Select a group or a set containing groups to join");
    return;
  }
  std::string name = InputModuleGlobals.JoinLeaveName;
  // Tested before the general case, which would also match and turn "Grps" into "group s". "Grp3"
  // becomes "group 3".
  if (name == "Grps") {
    name = "these groups";
  } else if (const size_t at = name.find("Grp"); at != std::string::npos) {
    name.replace(at, 3, "group ");
  }
  MessageLabel->SetCaption("To join or leave " + name + ", select channels using LCD buttons, or select a set of channels");
}

// JoinLeaveSet is indexed by the low byte of the group channel's ID, not by its cell.
bool TJoinGroupsForm::CellHighlighted(int Col, int Row) {
  tChannel* g = GroupAt(Col, Row);
  return g && InputModuleGlobals.JoinLeaveSet.test(g->ID() & 0xFF);
}

void TJoinGroupsForm::DrawGroupCell(int Col, int Row, gfx::TRect Rect) {
  gfx::TCanvas& cv = Grid->Canvas;
  tChannel* g = GroupAt(Col, Row);
  cv.Brush.Color = g && CellHighlighted(Col, Row) ? kActiveColour : kJoinGridColour;
  cv.FillRect(Rect);
  cv.Brush.Color = fDarkColour;
  cv.FrameRect(Rect);
  if (!g) return;
  const gfx::TRect inner{Rect.Left + 2, Rect.Top + 2, Rect.Right - 2, Rect.Bottom - 2};
  // Long text is cut at the cell's inner edge. The old clip must be put back at the end, or later
  // cells would be clipped to this one.
  const gfx::TRect old = cv.IntersectClip(inner);
  cv.Brush.Style = gfx::TBrushStyle::bsClear;
  cv.Font.Color = gfx::clWhite;
  std::string status;
  g->GetStatus(status);
  // Drops the status text's first character and keeps up to 30 of the rest; an empty or
  // one-character status draws as nothing. Bytes of 128 and above are then blanked.
  status = status.size() > 1 ? status.substr(1, 30) : std::string();
  for (char& c : status)
    if (uint8_t(c) >= 128) c = ' ';
  cv.Font.Size = 8;
  cv.Font.Style = 0;
  cv.TextOut(inner.Left + 2, inner.Top, status);
  std::string name = g->Title();
  if (name.empty()) g->GetDefaultChannelName(name);
  cv.Font.Size = 9;
  cv.Font.Style = gfx::fsBold;
  const int w = cv.TextWidth(name);
  const int colWidth = Grid->ColWidths(Col);
  // Centres a name that fits and starts a longer one at the left, so its beginning stays readable.
  // In a column 80 wide, a name of 40 starts at (80 - 4 - 40) / 2 + 1 = 19.
  const int x = w <= colWidth - 4 ? (colWidth - 4 - w) / 2 + 1 : 2;
  cv.TextOut(inner.Left + x, inner.Top + 15, name);
  cv.Font.Style = 0;
  cv.Brush.Style = gfx::TBrushStyle::bsSolid;
  cv.RestoreClip(old);
}

void TJoinGroupsForm::DrawSetCell(int Col, int Row, gfx::TRect Rect) {
  gfx::TCanvas& cv = SetsGrid->Canvas;
  const int set = CellToSet(Col, Row);
  // The range test comes first, so cells past the last shown set don't reach the shift; they are
  // painted as empty frames.
  const bool selected = set < kChannelSetCount && ((SelectedSets >> set) & 1u);
  cv.Brush.Color = selected ? ScaleColour(kActiveColour, 1.1) : kJoinGridColour;
  cv.FillRect(Rect);
  cv.Brush.Color = selected ? fDarkColour : fBrightColour;
  cv.FrameRect(Rect);
  if (set >= kChannelSetCount) return;
  // Moved in by 2, the 10-pixel swatch ends at 12, which leaves a gap of 3 before the name at 15.
  DrawChannelSetColour(cv, {Rect.Left + 2, Rect.Top, Rect.Right, Rect.Bottom}, set);
  cv.Brush.Style = gfx::TBrushStyle::bsClear;
  cv.Font.Color = gfx::clWhite;
  cv.Font.Size = 8;
  cv.TextOut(Rect.Left + 15, Rect.Top + 4, ChannelSetNames[size_t(set)].Name);
  cv.Brush.Style = gfx::TBrushStyle::bsSolid;
}

void TJoinGroupsForm::GridTouched(int X, int Y) {
  int col = 0, row = 0;
  if (!Grid->MouseToCell(X, Y, col, row)) return;
  if (tChannel* g = GroupAt(col, row)) ActivateGroup(g, true);
  GetValues();
}

void TJoinGroupsForm::SetsTouched(int X, int Y) {
  int col = 0, row = 0;
  if (!SetsGrid->MouseToCell(X, Y, col, row)) return;
  const int set = CellToSet(col, row);
  if (set < 0 || set >= kChannelSetCount) return;
  // The same touch has two meanings. With no group active it activates the groups in the set; once
  // one is active it joins or removes the set's channels. Touching a set that holds groups twice
  // therefore selects them and then acts on its members.
  if (AnyJoinActive())
    ChannelSetJoinLeave(set);
  else
    GroupSetActivate(set);
  GetValues();
}

// With Toggle an active group is switched off; without it the group ends up active whatever it was
// before. A group without the module or its control is left alone.
void TJoinGroupsForm::ActivateGroup(tChannel* Group, bool Toggle) {
  tInputModule* m = GroupInputModule(Group);
  if (!m || !m->JoinActiveControl) return;
  const float v = Toggle && m->JoinActiveControl->OutputValue != 0 ? 0.0f : 1.0f;
  m->JoinActiveControl->SetFromSurfaceNow(false, v);
}

void TJoinGroupsForm::ChannelSetJoinLeave(int Set) {
  // The direction is fixed once from SelectedSets, so all members go the same way. A set with 4 of
  // 5 joined gets 1 everywhere and becomes complete; the next touch, finding it complete, writes
  // 0.
  const float value = ((SelectedSets >> Set) & 1u) ? 0.0f : 1.0f;
  for (uint8_t type : {uint8_t(cgInputs1), uint8_t(cgGroupOutputs)})
    if (const tGroup* g = tConsole::FindGroup(type))
      for (int32_t i = 0; i < g->Count(); ++i) {
        tChannel* ch = g->Channel(i);
        if (!ch || !((ch->DataRec.ChannelSets >> Set) & 1u)) continue;
        if (tGroupSendModule* send = GroupSend(ch); send && send->JoinLeaveControl)
          send->JoinLeaveControl->SetFromSurfaceNow(false, value);
      }
}

// Adds the set's groups to the selection without switching off those already active. A set without
// group outputs changes nothing.
void TJoinGroupsForm::GroupSetActivate(int Set) {
  for (tChannel* g : groups_)
    if (g && ((g->DataRec.ChannelSets >> Set) & 1u)) ActivateGroup(g, false);
}

// Writes each input's route to every active group directly, rather than through the join control
// that the sets use. Group outputs are not included, even where a set would reach them.
void TJoinGroupsForm::ConnectAllInputs(bool Connect) {
  const tGroup* inputs = tConsole::FindGroup(cgInputs1);
  if (!inputs) return;
  for (int32_t i = 0; i < inputs->Count(); ++i) {
    tChannel* ch = inputs->Channel(i);
    auto* fader = ch ? dynamic_cast<tFaderModule*>(ch->FaderModule) : nullptr;
    // A channel whose fader is being touched is left out, as the label beside the keys says; one
    // without a fader module is still handled.
    if (!ch || (fader && fader->FaderControl && fader->FaderControl->Touched())) continue;
    tGroupSendModule* send = GroupSend(ch);
    if (!send) continue;
    // The bit position doubles as the group's number when the route controller is looked up.
    for (size_t b = 0; b < 256; ++b) {
      if (!InputModuleGlobals.JoinLeaveSet.test(b)) continue;
      tController* route = send->FindController(uint8_t(b), kGroupRouteParameter);
      if (!route) continue;
      // The operator lock's refusal leaves the channel's other groups alone.
      if (!route->SecurityCheck(0)) break;
      route->SetFromSurfaceNow(false, Connect ? 1.0f : 0.0f);
    }
  }
}

// Goes by each group's own join control and writes 0 only where it is on, so inactive groups get
// no needless change.
void TJoinGroupsForm::CancelSelection() {
  for (tChannel* g : groups_)
    if (tInputModule* m = GroupInputModule(g); m && m->JoinActiveControl && m->JoinActiveControl->OutputValue != 0)
      m->JoinActiveControl->SetFromSurfaceNow(false, 0);
}

// Cancelling comes before closing because it walks groups_, which belongs to this panel.
void TJoinGroupsForm::CloseWithOption() {
  if (IniSettings.JoinGroupsCancelOnClose) CancelSelection();
  FormClose();
}

// Value 1 opens and 0 closes; -1 toggles. Value 2 also toggles, except that an open panel behind
// others is brought to the front instead of being closed. Opening an open panel does nothing, and
// opening needs the first screen as owner.
void JoinGroupsPanelCommand(int32_t Value) {
  const bool open = JoinGroupsForm != nullptr;
  if (Value == 2 && open) {
    if (JoinGroupsForm->IsOnTop())
      JoinGroupsForm->CloseWithOption();
    else
      JoinGroupsForm->BringToFront();
    return;
  }
  const bool show = Value == 1 || ((Value == -1 || Value == 2) && !open);
  if (!show) {
    if (open) JoinGroupsForm->CloseWithOption();
    return;
  }
  if (open || !ScreenForms[0]) return;
  JoinGroupsForm = new TJoinGroupsForm(ScreenForms[0]);
  JoinGroupsForm->SetVarPointer(&JoinGroupsForm);
  RefreshMenuRequired = true;
  JoinGroupsForm->Show();
}

// The handler carries out the command here before a local one is passed on, and sends the value as
// it came, including -1 and 2.
void RegisterJoinGroupsCommands() {
  EnsureCommandList();
  CommandList->CreateItem(cmdJoinGroupsPanel, 0, "Join Groups panel", mgLayout,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Local) {
                            JoinGroupsPanelCommand(v.Int);
                            if (Local && NetworkLayerHooks.SendPanelCommand)
                              NetworkLayerHooks.SendPanelCommand(cmdJoinGroupsPanel, 0, Index, v.Int, false);
                          },
                          0, 1);
}
