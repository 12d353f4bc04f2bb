/*
 * A pick list of snapshot cues, with the choice kept as cue indexes in Selected. SetCues fills the
 * rows from a snapshot list and starts with nothing chosen; row clicks and the "select all" button
 * then change Selected, repaint and finish in SelectionChanged, which updates that button and
 * tells the owner. Grid row 0 holds the headings, so row r stands for cue r - 1. The rows point
 * into the caller's list, so SetCues must be called again when its cues move or go away.
 */
#include "console/ImportSnapshots.h"

#include <algorithm>

#include "core/lib/KXList.h"
#include "snapshots/SnapshotList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

namespace {

constexpr int kImportWidth = 330, kImportHeight = 300;

// One row per file cue; the rows point at the cues, never own them.
class tImportRows : public tKXList {
public:
  tImportRows() : tKXList(256, "Selected Snapshots") { AutoFree = false; }
  // Nothing is streamed, as SetCues rebuilds the rows from the cues.
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
};

}  // namespace

TImportSnapshotsForm::TImportSnapshotsForm(ui::TComponent* Owner, const tSnapshotList* Cues,
                                           std::function<void()> Changed)
    : TListForm(Owner, nullptr, "ImportSnapshotsForm"), cues_(nullptr) {
  ui::TForm::SetBounds(0, 0, kImportWidth, kImportHeight);
  SetTitle("Select Snapshots to Add");
  CloseButton->SetLeft(kImportWidth - CloseButton->Width() - 2);
  ResetWidthsButton->SetVisible(false);
  Grid->SetColCount(2);
  Grid->SetColWidths(0, 70);
  Grid->SetColWidths(1, 210);
  Grid->SetBounds(4, 24, 282, kImportHeight - 24 - 40);
  Scroller->SetBounds(Grid->Left() + Grid->Width(), Grid->Top(), Scroller->Width(), Grid->Height());
  Grid->Cells(0, 0) = "num";
  Grid->Cells(1, 0) = "name";
  auto button = [this](const char* name, const char* caption, int left) {
    auto* b = new tKXButton32(this);
    b->Name = name;
    b->SetBounds(left, kImportHeight - 34, 90, 28);
    b->SetLatching(true);
    b->SetCurveMax(1);
    b->SetCaption(caption);
    b->SetParent(this);
    return b;
  };
  AllSnapshotsButton = button("AllSnapshotsButton", "select all", 4);
  RangeSnapshotsButton = button("RangeSnapshotsButton", "select range", 98);
  // Only this button acts when pressed; the range button is merely read at the next row click.
  AllSnapshotsButton->OnChange = [this](ui::TObject* s) { AllSnapshotsButtonChange(s); };
  rows_ = std::make_unique<tImportRows>();
  List = rows_.get();
  SetCues(Cues);
  // Told of changes once whole: the owner learns of the list after this.
  changed_ = std::move(Changed);
}

// List points at rows_, which is destroyed before the base class; clearing it keeps the base from
// reaching a freed list.
TImportSnapshotsForm::~TImportSnapshotsForm() { List = nullptr; }

void TImportSnapshotsForm::SetCues(const tSnapshotList* Cues) {
  cues_ = Cues;
  rows_->Clear();
  if (cues_)
    for (int i = 0; i < cues_->Count(); ++i) rows_->Add(const_cast<tConsoleSnapshot*>(&cues_->Cue(i)));
  // The old indexes and the last clicked row belong to the previous list and could name other cues
  // in the new one.
  Selected.clear();
  lastRow_ = 0;
  ActiveRow = 0;
  FillGrid();
  SelectionChanged();
}

void TImportSnapshotsForm::FillRow(int Row) {
  if (!cues_ || Row < 1 || Row > cues_->Count()) return;
  const tConsoleSnapshot& c = cues_->Cue(Row - 1);
  Grid->Cells(0, Row) = (c.GroupNumber != 0 ? "+" : "") + SnapshotNumberToStr(c.Number);
  Grid->Cells(1, Row) = c.Name;
}

bool TImportSnapshotsForm::IsChosen(int Index) const {
  return std::find(Selected.begin(), Selected.end(), Index) != Selected.end();
}

void TImportSnapshotsForm::Choose(int Index, bool On) {
  // Returning when nothing changes keeps each index in Selected at most once, and means the erase
  // below finds its entry. Selected stays in the order of choosing, not in cue order.
  if (On == IsChosen(Index)) return;
  if (On)
    Selected.push_back(Index);
  else
    Selected.erase(std::find(Selected.begin(), Selected.end(), Index));
}

bool TImportSnapshotsForm::CellHighlighted(int, int Row) { return Row >= 1 && IsChosen(Row - 1); }

void TImportSnapshotsForm::SelectRow(int, int Row) {
  if (Row < 1 || Row > ItemCount()) return;
  // The clicked row decides for the whole range. After a click on row 2, a range click on an
  // unchosen row 5 chooses indexes 1 to 4; had row 5 been chosen, all four would be dropped.
  const bool on = !IsChosen(Row - 1);
  if (RangeSnapshotsButton->Value() != 0 && lastRow_ >= 1) {
    for (int r = std::min(lastRow_, Row); r <= std::max(lastRow_, Row); ++r) Choose(r - 1, on);
  } else {
    Choose(Row - 1, on);
  }
  // Remembered in both modes, so a range can start at a row clicked before the range button was
  // pressed.
  lastRow_ = Row;
  RepaintGrid();
  SelectionChanged();
}

void TImportSnapshotsForm::AllSnapshotsButtonChange(ui::TObject*) {
  // Clearing first avoids duplicates when some rows were already chosen, and is all that releasing
  // the button has to do.
  Selected.clear();
  if (AllSnapshotsButton->Value() != 0)
    for (int i = 0; i < ItemCount(); ++i) Selected.push_back(i);
  RepaintGrid();
  SelectionChanged();
}

void TImportSnapshotsForm::ClearSelection() {
  // lastRow_ is kept, so a following range click still extends from the row clicked last.
  Selected.clear();
  RepaintGrid();
  SelectionChanged();
}

void TImportSnapshotsForm::SelectionChanged() {
  // An empty selection releases the button, for instance after ClearSelection or when "select all"
  // is pressed on an empty list.
  const bool all = AllSnapshotsButton->Value() != 0 && !Selected.empty();
  AllSnapshotsButton->SetValue(all ? 1 : 0);
  if (changed_) changed_();
}
