/*
 * Shows and edits, for one cue group, which families of controls keep relative changes in each
 * console section. The grid holds captions but no marks: DrawCell asks CellOn, which reads the
 * group store afresh, so the picture follows the store after an Invalidate. A touch does not write
 * to the store here; CellTouched works out new sets and sends them as commands through SendSet.
 * RelativeChangesPanelCommand opens, raises and closes the single form behind the
 * RelativeChangesForm pointer, and SetGroup must run before the grid shows a group's values.
 */
#include <algorithm>
#include <array>
#include <string>

#include "console/commands/CommandManager.h"
#include "core/lib/KXList.h"
#include "snapshots/SnapshotGroups.h"
#include "snapshots/panels/SnapshotGroupPanels.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

TRelativeChangesForm* RelativeChangesForm = nullptr;

namespace {

constexpr int kRelativeWidth = 470, kRelativeHeight = 230, kCellWidth = 72, kCaptionWidth = 90, kRelativeRowHeight = 26;
constexpr gfx::TColor kRelativeGridColour = 0xC8B8A8;

// One grid column. Mask is what a touch sets or clears, while Bit, one of the bits in Mask, is
// what CellOn tests to choose the mark. For "fader", Mask 0x00411000 covers bits 12, 16 and 22 and
// the mark follows bit 12. A new family needs its Bit inside its Mask, or touching the cell would
// not change its mark.
struct tFamily {
  const char* Caption;
  uint32_t Mask;
  int Bit;
};
constexpr std::array<tFamily, TRelativeChangesForm::kColumns> kFamilies = {{
    {"input/trim", 0x04000802, 1},
    {"eq", 0x10000010, 4},
    {"dynamics", 0x60000020, 5},
    {"sends", 0x00000004, 2},
    {"fader", 0x00411000, 12},
}};

// Scales the three colour bytes separately, rounding to nearest and capping at 255 so that a
// factor above 1 cannot carry into the next byte. The grid colour 0xC8B8A8 at 0.9 gives 180, 166
// and 151, which is 0xB4A697.
gfx::TColor Darkened(gfx::TColor c, double f) {
  auto ch = [&](int shift) { return std::min(255, int(((c >> shift) & 0xFF) * f + 0.5)) << shift; };
  return gfx::TColor(ch(0) | ch(8) | ch(16));
}

// The tick and the cross, 14 by 14, centred in the cell.
void DrawMark(gfx::TCanvas& cv, const gfx::TRect& r, bool On) {
  const int x = (r.Left + r.Right) / 2 - 7, y = (r.Top + r.Bottom) / 2 - 7;
  cv.Pen.Width = 3;
  if (On) {
    cv.Pen.Color = 0x00A000;
    cv.MoveTo(x + 1, y + 7);
    cv.LineTo(x + 5, y + 12);
    cv.LineTo(x + 13, y + 2);
  } else {
    cv.Pen.Color = 0x0000C8;
    cv.MoveTo(x + 2, y + 2);
    cv.LineTo(x + 12, y + 12);
    cv.MoveTo(x + 12, y + 2);
    cv.LineTo(x + 2, y + 12);
  }
  // The pen belongs to the grid's canvas, so its width goes back to 1 for whatever is drawn next.
  cv.Pen.Width = 1;
}

// Packs group and section into the command's one index, group in the upper 16 bits. Group 3,
// section 2 goes out as 0x00030002. Set is the section's complete new set, not a difference.
void SendSet(int Group, int Section, uint32_t Set) {
  if (CommandList)
    CommandList->Execute(kRelativeChangesCommand, rcModules, int32_t(uint32_t(Group) << 16 | uint32_t(Section)),
                         tCommandValue(int32_t(Set)), true);
}

}  // namespace

TRelativeChangesForm::TRelativeChangesForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "RelativeChangesForm", 100, 100, kRelativeWidth, kRelativeHeight) {
  SectionChangesList = std::make_unique<tKXRefList>(4, "SectionChangesList");
  for (int s = 0; s < kRows; ++s) SectionChangesList->Add(nullptr);
  Grid = new ui::TStringGrid(this);
  Grid->Name = "Grid";
  Grid->SetColCount(kColumns + 1);
  Grid->SetRowCount(kRows + 1);
  Grid->FixedRows = 0;
  Grid->FixedCols = 0;
  Grid->GridLineWidth = 1;
  Grid->SetDefaultRowHeight(kRelativeRowHeight);
  Grid->SetColWidths(0, kCaptionWidth);
  for (int c = 1; c <= kColumns; ++c) Grid->SetColWidths(c, kCellWidth);
  Grid->SetBounds(8, 40, kCaptionWidth + kColumns * kCellWidth + 8, (kRows + 1) * kRelativeRowHeight + 8);
  Grid->SetColor(kRelativeGridColour);
  // The grid has no fixed rows or columns, so captions and marks alike are painted by DrawCell.
  Grid->OnDrawCell = [this](ui::TObject*, int c, int r, gfx::TRect rect, ui::TGridDrawState) { DrawCell(c, r, rect); };
  Grid->OnMouseDown = [this](ui::TObject*, ui::TMouseButton, ui::TShiftState, int x, int y) {
    int col, row;
    if (Grid->MouseToCell(x, y, col, row)) CellTouched(col, row);
  };
  Grid->SetParent(this);
  Grid->SetTopRow(0);
  CopyButton = new tKXButton32(this);
  CopyButton->Name = "CopyButton";
  CopyButton->SetBounds(8, Grid->Top() + Grid->Height() + 8, 260, 34);
  CopyButton->SetCaption("copy relative changes scope from...");
  CopyButton->SetCurveMax(1);
  CopyButton->SetLatching(true);
  CopyButton->Font.Color = gfx::clWhite;
  CopyButton->OnChange = [this](ui::TObject*) { CopyButtonChange(); };
  CopyButton->SetParent(this);
  ui::TForm::SetBounds(100, 100, kRelativeWidth, kRelativeHeight);
  CloseButton->SetLeft(kRelativeWidth - CloseButton->Width() - 2);
  // The button asks for the panel to close through the command list instead of closing the form
  // itself, and does nothing while there is no command list.
  CloseButton->OnChange = [](ui::TObject*) {
    if (CommandList) CommandList->Execute(kRelativeChangesCommand, rcPanel, 0, tCommandValue(0), true);
  };
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());
  FormCreate();
}

TRelativeChangesForm::~TRelativeChangesForm() {
  // The pointer is cleared only if it still names this form. The close path empties it beforehand,
  // and by the time this runs it could already belong to a newer form.
  if (RelativeChangesForm == this) RelativeChangesForm = nullptr;
}

void TRelativeChangesForm::SetGroup(int GroupNumber) {
  SnapshotGroupNumber = GroupNumber;
  SetTitle("Maintain Relative Changes in Cue Group " + std::to_string(GroupNumber));
  // The groups panel's scope button is lit only while its active group is the one shown here.
  if (SnapshotGroupsForm) SnapshotGroupsForm->ScopeButton->SetValue(SnapshotGroupsForm->ActiveGroup() == GroupNumber);
  GetValues();
}

void TRelativeChangesForm::GetValues() {
  Grid->Cells(0, 0).clear();
  for (int c = 1; c <= kColumns; ++c) Grid->Cells(c, 0) = kFamilies[size_t(c - 1)].Caption;
  for (int r = 1; r <= kRows; ++r) Grid->Cells(0, r) = std::string("Section ") + char('A' + r - 1);
  Grid->Invalidate();
}

// Row 0 and column 0 are captions and report off, as does a cell outside the grid. Data rows count
// from 1, and the row number is also the section number given to the store.
bool TRelativeChangesForm::CellOn(int Col, int Row) const {
  if (Col < 1 || Col > kColumns || Row < 1 || Row > kRows) return false;
  return (SnapshotGroups().GetGroupRelativeChanges(SnapshotGroupNumber, Row) >> kFamilies[size_t(Col - 1)].Bit) & 1u;
}

// Builds the new sets in full before sending any, so CellOn still reads the old state while the
// new one is chosen. A cell flips itself, a row caption flips its row by the first family, a
// header flips its column, and the corner sets the whole grid by the first family of Section B. A
// missing group or a refused security check leaves everything alone.
void TRelativeChangesForm::CellTouched(int Col, int Row) {
  if (Col < 0 || Col > kColumns || Row < 0 || Row > kRows) return;
  if (!SnapshotGroups().Group(SnapshotGroupNumber) || !CheckLiveSecurity(nullptr, 5, 0)) return;
  // Each cell of a changed row goes out as that section's new set.
  std::array<uint32_t, kRows + 1> sets{};
  // Starting from the stored sets keeps the bits that belong to no column; put changes just the
  // bits of the touched family's mask.
  for (int r = 1; r <= kRows; ++r) sets[size_t(r)] = SnapshotGroups().GetGroupRelativeChanges(SnapshotGroupNumber, r);
  std::array<bool, kRows + 1> changed{};
  auto put = [&](int c, int r, bool on) {
    const uint32_t mask = kFamilies[size_t(c - 1)].Mask;
    sets[size_t(r)] = on ? sets[size_t(r)] | mask : sets[size_t(r)] & ~mask;
    changed[size_t(r)] = true;
  };
  if (Col > 0 && Row > 0) {
    put(Col, Row, !CellOn(Col, Row));
  } else if (Col == 0 && Row > 0) {
    // Decided once for the whole row, so a mixed row ends up uniform. If "input/trim" is on, all
    // families go off, whatever the others showed.
    const bool on = !CellOn(1, Row);
    for (int c = 1; c <= kColumns; ++c) put(c, Row, on);
  } else if (Row == 0 && Col > 0) {
    // The header follows Section B: Section A is often set apart.
    const bool on = !CellOn(Col, 2);
    for (int r = 1; r <= kRows; ++r) put(Col, r, on);
  } else {
    const bool on = !CellOn(1, 2);
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c) put(c, r, on);
  }
  const int group = SnapshotGroupNumber;
  for (int r = 1; r <= kRows; ++r)
    if (changed[size_t(r)]) SendSet(group, r, sets[size_t(r)]);
  Grid->Invalidate();
}

void TRelativeChangesForm::DrawCell(int Col, int Row, gfx::TRect Rect) {
  gfx::TCanvas& cv = Grid->Canvas;
  // Filling the cell first removes the old mark, since a tick and a cross do not cover each other.
  cv.Brush.Color = Row == 0 ? Darkened(kRelativeGridColour, 0.9) : kRelativeGridColour;
  cv.FillRect(Rect);
  if (Col > 0 && Row > 0) {
    DrawMark(cv, Rect, CellOn(Col, Row));
    return;
  }
  cv.Font.Color = Col == 0 ? gfx::clBlack : gfx::TColor(0xA00000);
  cv.Font.Style = Col == 0 ? gfx::fsBold : 0;
  cv.TextOut(Rect.Left + 4, Rect.Top + 6, Grid->Cells(Col, Row));
  cv.Font.Style = 0;
}

void TRelativeChangesForm::CopyButtonChange() {
  // Latching the button in starts the choice of a source group on the groups panel, opening that
  // panel first if needed. The pointer is tested again because opening may not have produced a
  // form. Releasing the button ends the choice.
  if (CopyButton->Value()) {
    if (!SnapshotGroupsForm) SnapshotGroupsPanelCommand(0, 1);
    if (SnapshotGroupsForm) SnapshotGroupsForm->ChooseRelativeChangesSource(true);
  } else if (SnapshotGroupsForm) {
    SnapshotGroupsForm->ChooseRelativeChangesSource(false);
  }
}

// The shown group is the target and SourceGroup the source. The button is released even when there
// is no command list to carry out the copy.
void TRelativeChangesForm::CopyFrom(int SourceGroup) {
  if (CommandList)
    CommandList->Execute(kRelativeChangesCommand, rcCopy, SnapshotGroupNumber, tCommandValue(SourceGroup), true);
  CopyButton->SetValue(0);
}

void RelativeChangesPanelCommand(int32_t Group, int32_t Value) {
  // A reference to the global pointer, so the assignments to f below change RelativeChangesForm
  // itself.
  TRelativeChangesForm*& f = RelativeChangesForm;
  const bool open = f != nullptr;
  const tPanelRequest request = PanelRequest(Value, f);
  if (request == tPanelRequest::Front) {
    f->BringToFront();
    return;
  }
  if (request == tPanelRequest::Close) {
    if (!open) return;
    if (SnapshotGroupsForm) {
      SnapshotGroupsForm->ScopeButton->SetValue(0);
      SnapshotGroupsForm->ChooseRelativeChangesSource(false);
    }
    // The global is emptied before FormClose, so code that runs during the close finds no open
    // panel.
    TRelativeChangesForm* closing = f;
    f = nullptr;
    closing->FormClose();
    return;
  }
  // An unknown group neither opens the panel nor changes the group an open panel shows.
  if (!SnapshotGroups().Group(Group)) return;
  if (!open) {
    f = new TRelativeChangesForm(ScreenForms[0]);
    if (ScreenForms[0]) f->SetParent(ScreenForms[0]);
    f->SetVarPointer(&RelativeChangesForm);
    f->Show();
  }
  // A peer's choice of group shows on the groups panel too.
  if (SnapshotGroupsForm && !CommandFromThisConsole()) SnapshotGroupsForm->MakeGroupCurrent(Group);
  // Comes after MakeGroupCurrent because SetGroup compares the groups panel's active group with
  // this one to light the scope button.
  f->SetGroup(Group);
  f->BringToFront();
}
