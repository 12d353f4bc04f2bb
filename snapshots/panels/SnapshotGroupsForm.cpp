/*
 * Lists the groups beside the cues that belong to the active one, and turns touches into commands.
 * A key either runs a command at once or starts an action that a later row touch, edit or
 * confirmation completes. Changes to the groups go through the command registry, whose handlers
 * call GetValues on the open panel, so the screen is refilled from the shared group and cue lists
 * rather than from what was touched. Grid rows and group numbers are the same throughout, with 0
 * for no group.
 */
#include <algorithm>
#include <string>

#include "console/commands/CommandManager.h"
#include "core/lib/KXList.h"
#include "core/model/ConsoleTypes.h"
#include "snapshots/SnapshotGroups.h"
#include "snapshots/SnapshotList.h"
#include "snapshots/panels/SnapshotGroupPanels.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/TouchForms.h"

TSnapshotGroupsForm* SnapshotGroupsForm = nullptr;

namespace {

constexpr int kGroupsWidth = 640, kGroupsHeight = 436, kGridTop = 40, kGridHeight = 272, kGroupsRowHeight = 22;
constexpr int kMaintainLeft = 530;
constexpr int kMembersLeft = 300, kButtonsTop = 384, kButtonWidth = 70, kButtonHeight = 44;
constexpr gfx::TColor kGroupsGridColour = 0x705848;
// The bytes run blue, green, red: 0x0000C0 is a dark red, used for members while bit 0 of
// GroupOptions is set, and 0xC00000 a dark blue, used otherwise.
constexpr gfx::TColor kRelativeGroupsText = 0x0000C0, kGroupsText = 0xC00000;

// The form is passed as the owner, so nothing here deletes the key. A latching key keeps its value
// after a touch, which is why the handlers must put it back when they refuse or finish an action.
tKXButton32* GroupsKey(TSnapshotGroupsForm* Form, const char* Name, const char* Caption, int Left, bool Latching) {
  auto* b = new tKXButton32(Form);
  b->Name = Name;
  b->SetBounds(Left, kButtonsTop, kButtonWidth, kButtonHeight);
  b->SetCaption(Caption);
  b->SetCurveMax(1);
  b->SetLatching(Latching);
  b->Font.Color = gfx::clWhite;
  b->SetParent(Form);
  return b;
}

tKXLabel32* GroupsText(TSnapshotGroupsForm* Form, const std::string& Caption, int Left, int Top, int Width,
                       int Height) {
  auto* l = new tKXLabel32(Form);
  l->SetBounds(Left, Top, Width, Height);
  l->SetCaption(Caption);
  l->Font.Color = gfx::clWhite;
  l->SetParent(Form);
  return l;
}

bool GroupsAllowed(ui::TObject* Sender) { return CheckLiveSecurity(Sender, 5, 0); }

// The final true asks for the command to be passed on to peers. Only an integer value fits, so a
// rename calls Execute itself with a text.
void RunGroups(uint16_t SubID, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(kSnapshotGroupsCommand, SubID, Index, tCommandValue(Value), true);
}

std::string LowerCaseWord() {
  std::string w = SnapshotTerm;
  // The character goes through unsigned char because tolower is undefined for negative values,
  // which a plain char can hold for non-ASCII letters. The copy leaves SnapshotTerm as it was.
  std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return w;
}

}  // namespace

TSnapshotGroupsForm::TSnapshotGroupsForm(ui::TComponent* Owner)
    : TListForm(Owner, &SnapshotGroups(), "SnapshotGroupsForm") {
  MembersList = std::make_unique<tKXRefList>(64, "SnapshotGroupMembers");
  SetTitle(TheatreMode ? "Cue Groups" : "Snapshot Groups");
  ResetWidthsButton->SetVisible(false);
  EditActions.set(gaNewGroup);
  EditActions.set(gaRename);
  SelectActions.set(gaDelete);
  EditColumns.set(1);
  DefaultEditColumn = 1;

  Grid->SetColCount(2);
  // One header row puts group n on row n. ActiveGroup, FillRow and SelectRow pass rows as group
  // numbers and depend on this.
  Grid->FixedRows = 1;
  Grid->SetColWidths(0, 44);
  Grid->SetColWidths(1, 200);
  Grid->SetDefaultRowHeight(kGroupsRowHeight);
  Grid->SetBounds(6, kGridTop, 246, kGridHeight);
  Grid->SetColor(kGroupsGridColour);
  Grid->Cells(0, 0) = "num";
  Grid->Cells(1, 0) = "group name";
  Scroller->SetBounds(Grid->Left() + Grid->Width(), kGridTop, Scroller->Width(), kGridHeight);
  DefaultColWidths = {44, 200};
  fDarkColour = 0x382C24;
  fBrightColour = 0xA08470;

  MarkerLabel = GroupsText(this, ">", kMembersLeft - 18, kGridTop, 14, kGroupsRowHeight);
  MembersGrid = new ui::TStringGrid(this);
  MembersGrid->Name = "MembersGrid";
  MembersGrid->SetColCount(2);
  MembersGrid->SetRowCount(2);
  MembersGrid->FixedRows = 1;
  MembersGrid->FixedCols = 0;
  MembersGrid->SetDefaultRowHeight(kGroupsRowHeight);
  MembersGrid->SetColWidths(0, 56);
  // The name column gets 640 - 300 - 6 - 60 = 274, so with 56 for the number the columns take 330
  // of the grid's 334.
  MembersGrid->SetColWidths(1, kGroupsWidth - kMembersLeft - 6 - 60);
  MembersGrid->SetBounds(kMembersLeft, kGridTop, kGroupsWidth - kMembersLeft - 6, kGridHeight);
  MembersGrid->SetColor(kGroupsGridColour);
  MembersGrid->OnDrawCell = [this](ui::TObject*, int c, int r, gfx::TRect rect, ui::TGridDrawState) {
    DrawMemberCell(c, r, rect);
  };
  MembersGrid->SetParent(this);
  MembersGrid->SetTopRow(1);
  Memo = GroupsText(this, "", 6, kGridTop + kGridHeight + 8, kMaintainLeft - 12, 40);

  // The keys are 70 wide and stand 74 apart, from 6 to 450, leaving gaps of 4. A caption change
  // does not move them, but a new key has to fit before the maintain key at 530.
  NewGroupButton = GroupsKey(this, "NewGroupButton", "  new group", 6, true);
  RenameButton = GroupsKey(this, "RenameButton", "  rename", 80, true);
  DeleteButton = GroupsKey(this, "DeleteButton", "   delete", 154, true);
  ChangeMembersButton = GroupsKey(this, "ChangeMembersButton", "change_members", 228, true);
  MergeButton = GroupsKey(this, "MergeButton", "   merge", 302, true);
  SectionScopeButton = GroupsKey(this, "SectionScopeButton", "group_section scope", 376, true);
  ScopeButton = GroupsKey(this, "ScopeButton", "scope", 450, true);
  const int maintainWidth = kGroupsWidth - 6 - kMaintainLeft;
  MaintainLabel1 = GroupsText(this, "maintain relative", kMaintainLeft, kButtonsTop - 34, maintainWidth, 16);
  MaintainLabel2 = GroupsText(this, "changes", kMaintainLeft, kButtonsTop - 18, maintainWidth, 16);
  MaintainButton = GroupsKey(this, "MaintainButton", " NO|YES", kMaintainLeft, true);
  MaintainButton->SetWidth(maintainWidth);
  NewGroupButton->OnChange = [this](ui::TObject*) { NewGroupButtonChange(); };
  RenameButton->OnChange = [this](ui::TObject*) { RenameButtonChange(); };
  DeleteButton->OnChange = [this](ui::TObject*) { DeleteButtonChange(); };
  MergeButton->OnChange = [this](ui::TObject*) { MergeButtonChange(); };
  ChangeMembersButton->OnChange = [this](ui::TObject*) { ChangeMembersButtonChange(); };
  ScopeButton->OnChange = [this](ui::TObject*) { ScopeButtonChange(); };
  // The value is 1 only with the key down and a group active. Without an active group the command
  // carries group 0 and value 0, even if the key is down.
  SectionScopeButton->OnChange = [this](ui::TObject*) {
    const int g = ActiveGroup();
    if (CommandList) CommandList->Execute(1882, 0, g, tCommandValue(SectionScopeButton->Value() && g ? 1 : 0), true);
  };
  MaintainButton->OnChange = [this](ui::TObject*) { MaintainButtonChange(); };
  // Outside theatre mode these controls are hidden rather than left out, because GetValues,
  // FillMembers and MakeGroupCurrent use the keys without a null test.
  if (!TheatreMode)
    for (ui::TControl* c : std::initializer_list<ui::TControl*>{SectionScopeButton, ScopeButton, MaintainButton,
                                                                MaintainLabel1, MaintainLabel2})
      c->SetVisible(false);
  // The command goes in the high 16 bits and the sub in the low 16: 1860 and 9 give 0x07440009.
  // This ties the confirm key to the deletion of a group.
  SelectConfirmButton->SetMessageHeader(uint32_t(kSnapshotGroupsCommand) << 16 | sgDelete);

  // The left edge comes to 1024 - 640 - 10 = 374, which leaves a margin of 10 at the right of a
  // 1024 wide screen.
  ui::TForm::SetBounds(1024 - kGroupsWidth - 10, 60, kGroupsWidth, kGroupsHeight);
  CloseButton->SetLeft(kGroupsWidth - CloseButton->Width() - 2);
  // Closing runs as a command, so it is passed on and takes the same path as a close from a macro
  // or a peer.
  CloseButton->OnChange = [](ui::TObject*) { RunGroups(sgPanel, 0, 0); };
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());
  FormCreate();
}

// The group list is shared and outlives the panel, so it is detached before the base destructor
// runs. The global is cleared only if it still points here: the panel command clears it before
// closing, and by then it may hold a newer panel.
TSnapshotGroupsForm::~TSnapshotGroupsForm() {
  List = nullptr;
  if (SnapshotGroupsForm == this) SnapshotGroupsForm = nullptr;
}

// Guards against a row beyond the list, such as one left active after a deletion: with three
// groups, row 3 gives 3 and row 4 gives 0.
int TSnapshotGroupsForm::ActiveGroup() const { return SnapshotGroups().Group(ActiveRow) ? ActiveRow : 0; }

void TSnapshotGroupsForm::GetValues() {
  FillGrid();
  // Bit 1 of GroupOptions, value 2, is the state of the maintain key. Bit 0 is a separate option
  // that only colours the members.
  MaintainButton->SetValue((SnapshotList().GroupOptions & 2) ? 1 : 0);
  FillMembers();
}

void TSnapshotGroupsForm::FillRow(int Row) {
  Grid->Cells(0, Row) = std::to_string(Row);
  Grid->Cells(1, Row) = SnapshotGroups().GroupName(Row);
}

// Rebuilds the member list and grid from the cue list and then sets the marker and keys that
// depend on the active group. MembersList holds addresses of cues, so it has to be refilled after
// the cue list changes. The indices are gathered first because the row count must be known before
// the cells are written.
void TSnapshotGroupsForm::FillMembers() {
  MembersList->Clear();
  const int g = ActiveGroup();
  tSnapshotList& cues = SnapshotList();
  std::vector<int> members;
  for (int i = 0; g && i < cues.Count(); ++i)
    if (cues.Cue(i).GroupNumber == g) members.push_back(i);
  // A header, one row for each member and a blank last row: five members give seven rows, and an
  // empty group still has two.
  MembersGrid->SetRowCount(int(members.size()) + 2);
  MembersGrid->Cells(0, 0) = "num";
  MembersGrid->Cells(1, 0) = TheatreMode ? "cue name" : "snapshot name";
  for (size_t r = 0; r < members.size(); ++r) {
    tConsoleSnapshot& cue = cues.Cue(members[r]);
    MembersList->Add(&cue);
    MembersGrid->Cells(0, int(r) + 1) = SnapshotNumberToStr(cue.Number);
    MembersGrid->Cells(1, int(r) + 1) = cue.Name;
  }
  // Clears the blank last row, which may still hold a cue from a longer list shown before.
  for (int c = 0; c < 2; ++c) MembersGrid->Cells(c, int(members.size()) + 1).clear();
  // The marker shows only while the active row is scrolled into view: with top row 4 and 11
  // visible rows, that means rows 4 to 14. The merge and scope keys follow the same test, and
  // merging also needs a second group to merge into.
  const bool shown = g && ActiveRow >= Grid->TopRow() && ActiveRow < Grid->TopRow() + Grid->VisibleRowCount();
  MarkerLabel->SetVisible(shown);
  // CellRect is relative to the grid and the label to the form, so the grid's top is added.
  if (shown) MarkerLabel->SetTop(Grid->Top() + Grid->CellRect(0, ActiveRow).Top + 1);
  ChangeMembersButton->SetEnabled(g != 0);
  MergeButton->SetEnabled(shown && SnapshotGroups().Count() > 1);
  SectionScopeButton->SetEnabled(shown);
  ScopeButton->SetEnabled(shown);
  Memo->SetCaption(prompt_);
  // The text colour depends on GroupOptions, so the cells are redrawn even when their texts have
  // not changed.
  MembersGrid->Invalidate();
}

void TSnapshotGroupsForm::DrawMemberCell(int Col, int Row, gfx::TRect Rect) {
  gfx::TCanvas& cv = MembersGrid->Canvas;
  const bool relative = (SnapshotList().GroupOptions & 1) != 0;
  cv.Brush.Color = Row == 0 ? fDarkColour : gfx::TColor(0xE8E0D8);
  cv.FillRect(Rect);
  cv.Font.Color = Row == 0 ? gfx::clWhite : (relative ? kRelativeGroupsText : kGroupsText);
  cv.TextOut(Rect.Left + 3, Rect.Top + 4, MembersGrid->Cells(Col, Row));
}

// Refilling here keeps the members in step with the active row, whichever method moves it.
void TSnapshotGroupsForm::SetActiveRow(int Row) {
  TListForm::SetActiveRow(Row);
  FillMembers();
}

// The row is set first because ActiveGroup reads it. Each scope panel whose key is down is then
// sent the new group, or 0 with value 0 when the number names no group.
void TSnapshotGroupsForm::MakeGroupCurrent(int GroupNumber) {
  SetActiveRow(SnapshotGroups().Group(GroupNumber) ? GroupNumber : 0);
  const int g = ActiveGroup();
  if (SectionScopeButton->Value() && CommandList) CommandList->Execute(1882, 0, g, tCommandValue(g ? 1 : 0), true);
  if (ScopeButton->Value() && CommandList)
    CommandList->Execute(kRelativeChangesCommand, rcPanel, g, tCommandValue(g ? 1 : 0), true);
}

void TSnapshotGroupsForm::SetAction(int NewAction) {
  // Read before the base replaces Action, since the keys to release are those of the action that
  // is ending. Restarting the same action releases its key too, so the key handlers set theirs to
  // 1 again after calling this.
  const int running = Action;
  TListForm::SetAction(NewAction);
  if (running == gaNewGroup || running == gaRename) {
    NewGroupButton->SetValue(0);
    RenameButton->SetValue(0);
  }
  if (running == gaMerge) MergeButton->SetValue(0);
  if (running == gaDelete) DeleteButton->SetValue(0);
  if (running == gaChangeMembers) ChangeMembersButton->SetValue(0);
  switch (Action) {
    case gaMerge: prompt_ = "Select group to merge " + SnapshotGroups().GroupName(ActiveGroup()) + " into"; break;
    case gaChangeMembers: prompt_ = "\r\nSelect members from the main " + LowerCaseWord() + " list"; break;
    case gaCopySectionScope: prompt_ = "Select group to copy section scope from"; break;
    case gaCopyRelativeChanges: prompt_ = "Select group to copy relative changes scope from"; break;
    default: prompt_.clear();
  }
  Memo->SetCaption(prompt_);
}

void TSnapshotGroupsForm::SelectRow(int Col, int Row) {
  const int from = ActiveGroup();
  if (Action == gaMerge) {
    // A touch on a row without a group, or on the group being merged, leaves the merge waiting for
    // another touch.
    if (!SnapshotGroups().Group(Row) || Row == from) return;
    if (!GroupsAllowed(MergeButton)) return;
    // The active group goes as the index and is the one that disappears; the touched group takes
    // over its cues.
    RunGroups(sgMerge, from, Row);
    SetAction(gaNone);
    SetActiveRow(Row > from ? from - 1 : from);
    return;
  }
  // The touched group is only a source here, so the active row stays where it is. The group copied
  // to is left to the relative-changes panel.
  if (Action == gaCopyRelativeChanges) {
    if (!SnapshotGroups().Group(Row)) return;
    if (RelativeChangesForm) RelativeChangesForm->CopyFrom(Row);
    SetAction(gaNone);
    return;
  }
  TListForm::SelectRow(Col, Row);
  MakeGroupCurrent(Row);
}

void TSnapshotGroupsForm::EditorExit(int Col, int Row) {
  TListForm::EditorExit(Col, Row);
  if (Col != 1 || !SnapshotGroups().Group(Row)) return;
  const std::string text = Grid->Cells(1, Row);
  // An unchanged name sends nothing, so leaving the editor does not mark the session as changed.
  // The rename command counts from 0, so row 4 goes out as index 3.
  if (text != SnapshotGroups().GroupName(Row) && CommandList)
    CommandList->Execute(kSnapshotGroupsCommand, sgRename, Row - 1, tCommandValue::OfText(text), true);
}

void TSnapshotGroupsForm::NewGroupButtonChange() {
  if (!NewGroupButton->Value()) {
    // Releasing the key ends only its own action; one started since by another key goes on. The
    // other action keys follow the same rule.
    if (Action == gaNewGroup) SetAction(gaNone);
    return;
  }
  if (!GroupsAllowed(NewGroupButton)) return;
  tSnapshotGroupsList& groups = SnapshotGroups();
  if (groups.Count() >= tSnapshotGroupsList::kMaxGroups) {
    NewGroupButton->SetValue(0);
    ShowInformation("Cannot add more Snapshot Groups\r\nThere is a maximum limit of 255 Snapshot Groups", nScreen);
    return;
  }
  // Passes the active group, or the last one if none is active, which is 0 for an empty list.
  const int source = ActiveGroup() ? ActiveGroup() : groups.Count();
  RunGroups(sgNew, source, 0);
  // The new group is taken to be the last: with three groups before, row 4 becomes current, and
  // its name can then be edited. The command must therefore have run before Count is read.
  MakeGroupCurrent(groups.Count());
  SetAction(gaNewGroup);
  NewGroupButton->SetValue(1);
}

void TSnapshotGroupsForm::RenameButtonChange() {
  if (!RenameButton->Value()) {
    if (Action == gaRename) SetAction(gaNone);
    return;
  }
  if (!GroupsAllowed(RenameButton)) return;
  if (SnapshotGroups().Count() == 0) {
    RenameButton->SetValue(0);
    return;
  }
  SetAction(gaRename);
  RenameButton->SetValue(1);
}

void TSnapshotGroupsForm::DeleteButtonChange() {
  if (!DeleteButton->Value()) {
    if (Action == gaDelete) SetAction(gaNone);
    return;
  }
  if (!GroupsAllowed(DeleteButton)) return;
  if (SnapshotGroups().Count() == 0) {
    DeleteButton->SetValue(0);
    return;
  }
  SetAction(gaDelete);
  DeleteButton->SetValue(1);
}

void TSnapshotGroupsForm::MergeButtonChange() {
  if (!MergeButton->Value()) {
    if (Action == gaMerge) SetAction(gaNone);
    return;
  }
  if (!GroupsAllowed(MergeButton)) return;
  if (!ActiveGroup()) {
    MergeButton->SetValue(0);
    return;
  }
  // Only the group to merge away is fixed at this point. SelectRow runs the command once the
  // receiving group is touched.
  SetAction(gaMerge);
  MergeButton->SetValue(1);
}

void TSnapshotGroupsForm::ChangeMembersButtonChange() {
  if (!ChangeMembersButton->Value()) {
    if (Action == gaChangeMembers) SetAction(gaNone);
    return;
  }
  if (!GroupsAllowed(ChangeMembersButton)) return;
  if (!ActiveGroup()) {
    ChangeMembersButton->SetValue(0);
    return;
  }
  SetAction(gaChangeMembers);
  ChangeMembersButton->SetValue(1);
}

void TSnapshotGroupsForm::ScopeButtonChange() {
  const int g = ActiveGroup();
  if (CommandList)
    CommandList->Execute(kRelativeChangesCommand, rcPanel, g, tCommandValue(ScopeButton->Value() && g ? 1 : 0), true);
}

void TSnapshotGroupsForm::MaintainButtonChange() {
  if (CommandList) CommandList->Execute(600, 57, 0, tCommandValue(MaintainButton->Value()), true);
}

void TSnapshotGroupsForm::ChooseRelativeChangesSource(bool On) {
  if (On)
    SetAction(gaCopyRelativeChanges);
  else if (Action == gaCopyRelativeChanges)
    SetAction(gaNone);
}

void SnapshotGroupsPanelCommand(int32_t, int32_t Value) {
  // A reference to the global, so assigning f opens or closes the panel for the whole program.
  TSnapshotGroupsForm*& f = SnapshotGroupsForm;
  const bool open = f != nullptr;
  const tPanelRequest request = PanelRequest(Value, f);
  if (request == tPanelRequest::Front) {
    f->BringToFront();
    return;
  }
  if (request == tPanelRequest::Close) {
    if (!open) return;
    // The relative-changes panel opened from here is closed first, while this panel still exists
    // to be asked for its key.
    if (RelativeChangesForm && f->ScopeButton->Value()) RelativeChangesPanelCommand(0, 0);
    TSnapshotGroupsForm* closing = f;
    // Cleared before FormClose, so that code running during the close finds no panel to refresh.
    f = nullptr;
    closing->FormClose();
    return;
  }
  if (!open) {
    f = new TSnapshotGroupsForm(ScreenForms[0]);
    if (ScreenForms[0]) f->SetParent(ScreenForms[0]);
    f->SetVarPointer(&SnapshotGroupsForm);
    f->Show();
  }
  f->BringToFront();
  tSnapshotList& list = SnapshotList();
  const int current = list.CurrentSnapshotIndex;
  // Opens on the current cue's group. The index is checked before Cue is called, since there may
  // be no current cue, and a cue without a group leaves the active row alone.
  if (current >= 0 && current < list.Count() && list.Cue(current).GroupNumber)
    f->MakeGroupCurrent(list.Cue(current).GroupNumber);
  f->GetValues();
}
