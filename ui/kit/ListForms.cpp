/*
 * Shows the items of a list in a grid with its own scroller, and handles touch, multiple
 * selection, cell editing and column widths. Item i stands in grid row i + 1, below the header,
 * and most index sums here follow from that. A touch reaches GridTouched, goes on to SelectRow and
 * changes ActiveRow or SelectList, which CellHighlighted reads when the cells are drawn. SetAction
 * starts and ends the editing and selecting modes and sets up or clears what they need. Column
 * widths live in ListColWidths between forms: the table is loaded before forms are created, each
 * form reads and writes its own record, and saving comes last because it empties the table.
 */
#include "ui/kit/ListForms.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/lib/KXList.h"
#include "core/lib/Utils.h"
#include "core/model/ConsoleTypes.h"
#include "platform/gfx/Canvas.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Sys.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

std::vector<tListColWidthsRec> ListColWidths;
bool RestoreStoredLayouts = true;

namespace {

const char* const kSection = "ListColumnWidths";
constexpr int kDesignWidth = 420, kDesignHeight = 340;
constexpr int kGridLeft = 4, kGridTop = 24, kScrollerWidth = 27;
constexpr int kGridCols = 3, kGridRows = 13;
// They add up to 373, so the grid is 375 wide and the scroller stands at x = 379.
constexpr std::array<int, kGridCols> kDesignColWidths = {75, 24, 274};
constexpr int kRowHeight = 22, kHeaderHeight = 16;
constexpr gfx::TColor kGridColour = 12300462;
constexpr gfx::TColor kSelectPanelColour = 10325642;
constexpr gfx::TColor kFormColour = 8421504;
// At most the build, the sort column and 36 widths per ini key.
constexpr size_t kMaxIniNumbers = 2 + tListColWidthsRec::kColumns;

// Gives 0 for empty text, for text with anything after the number, such as "75x", and for a number
// too large for stol, which throws.
int32_t ToInt(const std::string& s) {
  try {
    size_t used = 0;
    const long v = std::stol(s, &used);
    return used == s.size() ? int32_t(v) : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

// ---- Stored widths ------------------------------------------------------------------------

std::string ListColWidthsValue(const tListColWidthsRec& rec) {
  // Finds the last width that is not zero, so that trailing zeros are left out. Build 100, sort
  // column 1 and widths 75, 24, 274 give "100,1,75,24,274"; with no widths set, a single 0 is
  // written.
  int last = 0;
  for (int i = 0; i < tListColWidthsRec::kColumns; ++i)
    if (rec.ColWidths[size_t(i)] != 0) last = i;
  std::string v = std::to_string(rec.SoftwareVersion) + "," + std::to_string(rec.SortColumn);
  for (int i = 0; i <= last; ++i) v += "," + std::to_string(rec.ColWidths[size_t(i)]);
  return v;
}

// The reverse of ListColWidthsValue. Fields missing from the text keep the record's initial
// values.
tListColWidthsRec ParseListColWidths(const std::string& name, const std::string& value) {
  tListColWidthsRec rec;
  rec.FormName = name.substr(0, tListColWidthsRec::kMaxNameLength);
  std::vector<int32_t> n;
  std::stringstream ss(value);
  // The count is limited to 38 numbers, so the index i - 2 below stays within the 36 widths.
  for (std::string part; n.size() < kMaxIniNumbers && std::getline(ss, part, ',');) n.push_back(ToInt(part));
  if (n.size() > 0) rec.SoftwareVersion = n[0];
  if (n.size() > 1) rec.SortColumn = n[1];
  for (size_t i = 2; i < n.size(); ++i) rec.ColWidths[i - 2] = n[i];
  return rec;
}

void LoadListColumnWidths() {
  if (ConsoleIniFile.empty()) return;
  ini::TIniFile iniFile(ConsoleIniFile);
  const int build = sys::BuildNumber();
  for (const std::string& key : iniFile.ReadSection(kSection)) {
    tListColWidthsRec rec = ParseListColWidths(key, iniFile.ReadString(kSection, key, ""));
    // Widths of an older build may not fit this build's grids.
    if (rec.SoftwareVersion < build) rec.FormName.clear();
    // A record of an older build is kept without a name; ReadColWidths and SaveListColumnWidths
    // pass over it, so it drops out of the ini file with the next save.
    ListColWidths.push_back(rec);
  }
}

// Call it after the list forms are gone, as they write their widths back when destroyed. The table
// is emptied even when there is no ini file.
void SaveListColumnWidths() {
  if (!ConsoleIniFile.empty()) {
    ini::TIniFile iniFile(ConsoleIniFile);
    // Removes entries whose records no longer exist; writing alone would leave them.
    iniFile.EraseSection(kSection);
    for (const auto& rec : ListColWidths)
      if (!rec.FormName.empty()) iniFile.WriteString(kSection, rec.FormName, ListColWidthsValue(rec));
  }
  ListColWidths.clear();
}

// ---- The form -------------------------------------------------------------------------------

TListForm::TListForm(ui::TComponent* Owner, tKXList* aList, const std::string& Name)
    : TTouchForm(Owner, Name, 100, 100, kDesignWidth, kDesignHeight), List(aList) {
  SetColor(kFormColour);
  ResetWidthsButton = new tKXButton32(this);
  ResetWidthsButton->Name = "ResetWidthsButton";
  ResetWidthsButton->SetBounds(2, 2, 60, 20);
  ResetWidthsButton->SetCaption("RESET_WIDTHS");
  // Its two lines fit the title bar's height only in a small face.
  ResetWidthsButton->Font.Size = 6;
  ResetWidthsButton->OnChange = [this](ui::TObject* s) { ResetWidthsButtonChange(s); };
  ResetWidthsButton->SetParent(this);

  Grid = new ui::TStringGrid(this);
  Grid->Name = "Grid";
  Grid->SetColCount(kGridCols);
  Grid->SetRowCount(kGridRows);
  Grid->FixedRows = 1;
  Grid->FixedCols = 0;
  Grid->SetDefaultRowHeight(kRowHeight);
  Grid->GridLineWidth = 0;
  // goColSizing does more than allow dragging: it decides whether the form reads, writes and
  // resets its widths.
  Grid->Options = ui::goFixedVertLine | ui::goFixedHorzLine | ui::goColSizing | ui::goTabs;
  for (int c = 0; c < kGridCols; ++c) Grid->SetColWidths(c, kDesignColWidths[size_t(c)]);
  int gridWidth = 0;
  for (int w : kDesignColWidths) gridWidth += w;
  Grid->SetBounds(kGridLeft, kGridTop, gridWidth + 2, kDesignHeight - kGridTop - 8);
  Grid->SetColor(kGridColour);
  Grid->OnDrawCell = [this](ui::TObject* s, int c, int r, TRect rect, ui::TGridDrawState st) {
    GridDrawCell(s, c, r, rect, st);
  };
  Grid->OnKeyDown = [this](ui::TObject* s, int& k, ui::TShiftState sh) { GridKeyDown(s, k, sh); };
  Grid->OnKeyPressCell = [this](ui::TObject* s, char& k) { GridKeyPress(s, k); };
  // Mouse presses arrive here in grid coordinates; TouchForm converts touches and calls the same
  // method.
  Grid->OnMouseDown = [this](ui::TObject*, ui::TMouseButton, ui::TShiftState, int x, int y) { GridTouched(x, y); };
  Grid->OnSelectCell = [this](ui::TObject* s, int c, int r, bool& can) { GridSelectCell(s, c, r, can); };
  Grid->OnTopLeftChanged = [this](ui::TObject* s) { GridTopLeftChanged(s); };
  Grid->SetParent(this);

  Scroller = new tVScroller32(this);
  Scroller->Name = "Scroller";
  Scroller->SetBounds(Grid->Left() + Grid->Width(), Grid->Top(), kScrollerWidth, Grid->Height());
  Scroller->SetCurveType(cv_Int);
  // The scroller's value is the grid's top row, and row 0 is the header, so it starts at 1.
  // SetScroller replaces the upper end and the page size.
  Scroller->SetCurveMin(1);
  Scroller->SetCurveMax(100);
  Scroller->SetValue(1);
  Scroller->SetPageSize(10);
  Scroller->OnChange = [this](ui::TObject* s) { ScrollerChange(s); };
  Scroller->SetParent(this);

  SelectPanel = new ui::TPanel(this);
  SelectPanel->Name = "SelectPanel";
  // The panel lies over the lowest 30 pixels of the grid and stays hidden until a selecting action
  // runs.
  SelectPanel->SetBounds(Grid->Left(), Grid->Top() + Grid->Height() - 30, Grid->Width(), 30);
  SelectPanel->SetColor(kSelectPanelColour);
  SelectPanel->SetVisible(false);
  SelectPanel->SetParent(this);
  auto button = [this](const char* name, const char* caption, int left) {
    auto* b = new tKXButton32(this);
    b->Name = name;
    b->SetBounds(left, 4, 70, 22);
    b->SetLatching(true);
    b->SetCurveMax(1);
    b->SetCaption(caption);
    b->SetParent(SelectPanel);
    return b;
  };
  SelectRangeButton = button("SelectRangeButton", "select_range", 4);
  SelectAllButton = button("SelectAllButton", "select_all", 78);
  SelectAllButton->OnChange = [this](ui::TObject* s) { SelectAllButtonChange(s); };
  SelectConfirmButton = button("SelectConfirmButton", "      confirm", 152);
  SelectConfirmButton->SetNumGlyphs(3);
  // Stays disabled until UpdateSelection finds something selected.
  SelectConfirmButton->SetEnabled(false);
  SelectConfirmButton->OnChange = [this](ui::TObject* s) { SelectConfirmButtonChange(s); };
  SelectCancelButton = button("SelectCancelButton", "     cancel", 226);
  SelectCancelButton->OnChange = [this](ui::TObject* s) { SelectCancelButtonChange(s); };

  // Create.
  if (Grid->FixedRows > 0) Grid->SetRowHeights(0, kHeaderHeight);
  FixedWidth = true;
  TabVertical = true;
  Grid->fOnColumnResized = [this](ui::TObject* s, int i, int& w) { GridColumnResized(s, i, w); };
  // The shades are worked out after the colours of form and grid have been set, since they are
  // scaled from them.
  fDarkColour = ScaleColour(Color(), 0.4);
  fBrightColour = ScaleColour(Color(), 1.6);
  ActiveColour = ScaleColour(Grid->Color(), 1.4);
  TextColour = Grid->Font.Color;
  HeadColour = Color();
  CellColour = Grid->Color();
}

// After FormDestroy this is a second write; WriteColWidths finds the record by name and updates
// it, so no duplicate arises.
TListForm::~TListForm() {
  // The base destructor cannot reach this class's part: widths go back here.
  if (Grid && (Grid->Options & ui::goColSizing)) WriteColWidths();
}

void TListForm::FormCreate() {
  if (Grid->Options & ui::goColSizing) {
    // The defaults must be taken before ReadColWidths changes the grid, or ResetWidths would
    // return to the stored widths.
    DefaultColWidths.clear();
    for (int c = 0; c < Grid->ColCount(); ++c) DefaultColWidths.push_back(Grid->ColWidths(c));
    if (RestoreStoredLayouts) ReadColWidths();
  } else {
    // With fixed columns there is nothing to reset: the button goes and both title labels are
    // widened by its width and moved into its place.
    ResetWidthsButton->SetVisible(false);
    const int w = ResetWidthsButton->Width() + 1;
    TitleLabel1->SetBounds(ResetWidthsButton->Left() - 1, TitleLabel1->Top(), TitleLabel1->Width() + w,
                           TitleLabel1->Height());
    TitleLabel2->SetBounds(ResetWidthsButton->Left(), TitleLabel2->Top(), TitleLabel2->Width() + w,
                           TitleLabel2->Height());
  }
  for (tKXButton32* b : {SelectConfirmButton, SelectCancelButton}) {
    b->InvertOuterBorder = true;
    b->DownNotify = false;
    b->SetColor(SelectPanel->Color());
  }
  // Copies the confirm button's colours so that the pair looks alike.
  SelectCancelButton->SetActiveColour(SelectConfirmButton->ActiveColour());
  SelectCancelButton->SetBorderColour1(SelectConfirmButton->BorderColour1());
  SelectCancelButton->SetBorderColour2(SelectConfirmButton->BorderColour2());
  TTouchForm::FormCreate();
}

void TListForm::FormDestroy() {
  if (Grid->Options & ui::goColSizing) WriteColWidths();
  TTouchForm::FormDestroy();
}

// Ends a running action first, which closes the editor and its keypad and drops the selection.
void TListForm::FormClose() {
  SetAction(0);
  TTouchForm::FormClose();
}

int TListForm::ItemCount() const { return List ? List->Count() : 0; }

int TListForm::headerHeight() const { return Grid->FixedRows > 0 ? Grid->RowHeights(0) : 0; }

// The number of whole rows below the header. At the design size this is (308 - 16 - 2) / 22 = 13.
int TListForm::PageSize() const {
  return (Grid->Height() - headerHeight() * Grid->FixedRows - 2) / Grid->DefaultRowHeight();
}

void TListForm::FormResize() {
  TTouchForm::FormResize();
  const int P = PageSize();
  // One row more than a page, for the header.
  if (Grid->RowCount() < P) Grid->SetRowCount(P + 1);
  SetScroller();
}

// Touches come in form coordinates; those inside the grid are made relative to its corner. Only
// the start of a touch selects, not its later states.
void TListForm::TouchForm(int touchState, int x, int y) {
  TTouchForm::TouchForm(touchState, x, y);
  if (touchState == ui::tsTouch && Grid->Visible()) {
    const TRect r = Grid->BoundsRect();
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) GridTouched(x - r.Left, y - r.Top);
  }
}

// ---- Filling and scrolling -----------------------------------------------------------------

void TListForm::FillGrid() {
  // Fills one row per item, growing the grid as needed, then empties the rows left on the page and
  // cuts the row count down. Without a list the grid is left untouched.
  if (!List) return;
  const int fixed = Grid->FixedRows, items = ItemCount();
  for (int i = 0; i < items; ++i) {
    // The row must exist before FillRow writes to it.
    if (i + fixed >= Grid->RowCount()) Grid->SetRowCount(Grid->RowCount() + 1);
    FillRow(i + fixed);
  }
  const int visible = Grid->VisibleRowCount();
  for (int i = items; i < visible; ++i)
    for (int c = 0; c < Grid->ColCount(); ++c) {
      Grid->Cells(c, i + fixed).clear();
      // The object pointer is cleared with the text, so that an empty row does not keep pointing
      // to a former item.
      Grid->Objects(c, i + fixed) = nullptr;
    }
  // A short list still keeps enough rows to fill the visible part, so that empty cells are drawn
  // below its last item.
  const int n = std::max(items, visible);
  if (n >= visible && n < Grid->RowCount() - 1) Grid->SetRowCount(n + 1);
  // Brings the cursor back to the last item when the list has become shorter.
  if (items > 0 && items < Grid->Row()) Grid->SetRow(items);
  SetScroller();
  Grid->Invalidate();
}

// Fits the scroller to the list. With 40 items and a page of 13 it runs from 1 to 40, and the
// highest top row is 40 + 1 - 13 = 28. If the grid stands lower than that, because items have
// gone, it is scrolled back. A list shorter than a page gets the range of a full page.
void TListForm::SetScroller() {
  const int P = PageSize();
  Scroller->SetPageSize(P);
  if (List) {
    Scroller->SetCurveMax(Scroller->CurveMin() + float(std::max(P, ItemCount()) - 1));
    if (ItemCount() + Grid->FixedRows - P < Grid->TopRow()) ScrollGrid(ItemCount() + Grid->FixedRows - P);
  }
  Scroller->SetValue(Grid->TopRow());
}

// Index is the zero-based item to bring to the top. It is limited so that the last page stays
// full: with 40 items and a page of 13, at most 27, which is top row 28.
void TListForm::ScrollGrid(int Index) {
  const int top = std::clamp(Index, 0, std::max(0, ItemCount() - PageSize()));
  Grid->SetTopRow(Grid->FixedRows + top);
}

// Turns the scroller's grid row into an item index: value 1 is item 0.
void TListForm::ScrollerChange(ui::TObject*) { ScrollGrid(Scroller->Value() - Grid->FixedRows); }

// The other direction: when the grid scrolls by itself, for instance as the cursor moves, the
// scroller follows.
void TListForm::GridTopLeftChanged(ui::TObject*) { Scroller->SetValue(Grid->TopRow()); }

// ---- Touch and selection -------------------------------------------------------------------

int TListForm::ColFromX(int X) const {
  int c, r;
  Grid->MouseToCell(X, 0, c, r);
  return c;
}

// Points outside the cells are ignored. The row is worked out from Y: with a header of 16, rows of
// 22 and top row 1, Y = 60 gives (60 - 16) / 22 = 2, so row 3. A touch on the header goes to
// SelectHeader.
void TListForm::GridTouched(int X, int Y) {
  int col, row;
  if (!Grid->MouseToCell(X, Y, col, row)) return;
  const int header = headerHeight() * Grid->FixedRows;
  if (Y > header)
    SelectRow(col, Grid->TopRow() + (Y - header) / Grid->DefaultRowHeight());
  else
    SelectHeader(col);
}

// Makes the row active and, in a selecting action, changes the selection too. Rows below the last
// item are ignored.
void TListForm::SelectRow(int Col, int Row) {
  if (Row > ItemCount()) return;
  // Kept because SetActiveRow overwrites it and the range needs its other end.
  const int previous = ActiveRow;
  SetActiveRow(Row);
  if (actionSelects()) {
    // With the range button down, the state of the previously touched row is spread over all rows
    // up to this one, provided the two differ. If row 3 is selected and row 7 is not, items 2 to 6
    // become selected; if row 3 is not and row 7 is, they are all deselected. Otherwise just the
    // touched row changes over.
    if (previous > 0 && SelectRangeButton->Value() != 0 && IsSelected(previous) != IsSelected(Row)) {
      const bool state = IsSelected(previous);
      SetSelectList(std::min(previous, Row) - 1, std::max(previous, Row) - 1, true, state);
    } else {
      SetSelectList(Row - 1, Row - 1, true, !IsSelected(Row));
    }
  }
  RepaintGrid();
  // The column is checked against 256 first, because test throws for a position beyond the set.
  if (actionEdits() && Col >= 0 && Col < 256 && EditColumns.test(size_t(Col))) {
    Grid->SetCol(Col);
    Grid->SetRow(Row);
    return;
  }
  if (VerticalLinesShown(Col, Row) && Col >= Grid->FixedCols) {
    Grid->SetCol(Col);
    Grid->SetRow(Row);
  }
}

// Row 0 means no active row and leaves the cursor alone. A row already in view does not scroll the
// grid; one outside is brought to the top as far as ScrollGrid allows.
void TListForm::SetActiveRow(int Row) {
  ActiveRow = Row;
  if (Row != 0) {
    Grid->SetRow(Row);
    if (Row >= Grid->TopRow() && Row < Grid->TopRow() + Grid->VisibleRowCount())
      Scroller->SetValue(Grid->TopRow());
    else
      ScrollGrid(Row - 1);
  }
  Grid->Invalidate();
}

// The selection holds items, not row numbers, so it stays right when rows are refilled in another
// order. Outside a selecting action there is no list and the answer is false.
bool TListForm::IsSelected(int Row) {
  if (!SelectList || Row < 1 || Row > ItemCount()) return false;
  return SelectList->IndexOf(List->Items(Row - 1)) >= 0;
}

// Takes zero-based item indexes, both ends included, and cuts them to the list. Items already in
// the wanted state are skipped, so none is added twice.
void TListForm::SetSelectList(int Index1, int Index2, bool, bool Include) {
  if (!SelectList) return;
  for (int i = std::max(0, Index1); i <= Index2 && i < ItemCount(); ++i) {
    void* item = List->Items(i);
    const bool in = SelectList->IndexOf(item) >= 0;
    if (in == Include) continue;
    if (Include)
      SelectList->Add(item);
    else
      SelectList->Remove(item);
  }
  RepaintGrid();
  UpdateSelection();
}

// Shows "select all" as pressed only when the whole list is selected, and not for an empty list.
// Confirming needs at least one selected item.
void TListForm::UpdateSelection() {
  const int selected = SelectList ? SelectList->Count() : 0;
  SelectAllButton->SetValue(selected > 0 && selected == ItemCount() ? 1 : 0);
  SelectConfirmButton->SetEnabled(selected > 0);
}

// Pressed selects every item, released deselects them all.
void TListForm::SelectAllButtonChange(ui::TObject*) {
  SetSelectList(0, ItemCount() - 1, true, SelectAllButton->Value() != 0);
}

// ---- Actions ---------------------------------------------------------------------------------

void TListForm::SetAction(int NewAction) {
  // Ends whatever action runs, then starts the new one. The old number is remembered because
  // Action is 0 by the time the two are compared.
  const int running = Action;
  if (Action != 0) {
    if (actionEdits()) {
      // The keypad is hidden while the cell editor is still open, since EditorExit needs that
      // editor.
      if (Grid->EditorMode()) EditorExit(Grid->Col(), Grid->Row());
      Grid->SetEditorMode(false);
      Grid->Options &= ~(ui::goEditing | ui::goAlwaysShowEditor);
      SetActiveRow(0);
      Grid->Invalidate();
    }
    if (actionSelects()) {
      SelectPanel->SetVisible(false);
      SelectAllButton->SetValue(0);
      SelectConfirmButton->SetEnabled(false);
      // From here IsSelected is false for every row. Code that works on the selected items has to
      // do so before the action ends.
      SelectList.reset();
      RepaintGrid();
    }
    Action = 0;
  }
  // Setting the running action again ends it.
  if (NewAction == 0 || NewAction == running) return;
  Action = uint16_t(NewAction);
  if (actionEdits() && ItemCount() > 0) {
    // Editing begins at the first item when no row was active. With an empty list the action runs
    // without an editor.
    if (ActiveRow == 0) ActiveRow = 1;
    ActivateEditor(DefaultEditColumn, ActiveRow);
  }
  if (actionSelects()) {
    SelectPanel->SetVisible(true);
    SelectList = std::make_unique<tKXRefList>(ItemCount(), "SelectList");
    // With no active row, the first touch cannot be taken as the end of a range.
    SetActiveRow(0);
    RepaintGrid();
  }
}

// Opens the editor in the given column, with the row limited to the items, and shows the keypad
// when a hook is set. The header row is never edited, and an editor already open is left as it is.
void TListForm::ActivateEditor(int Col, int Row) {
  Grid->SetCol(Col);
  if (ItemCount() > 0) Grid->SetRow(std::clamp(Row, 1, ItemCount()));
  if (Grid->Row() == 0 || Grid->EditorMode()) return;
  Grid->Options |= ui::goEditing | ui::goAlwaysShowEditor;
  Grid->SetEditorMode(true);
  if (auto* editor = Grid->InplaceEditor()) {
    editor->BorderSingle = false;
    if (KeyPadShowHook) KeyPadShowHook(editor, Grid->CellRect(Col, Grid->Row()), KeypadAbove);
  }
}

void TListForm::EditorExit(int, int) {
  if (KeyPadHideHook && Grid->InplaceEditor()) KeyPadHideHook(Grid->InplaceEditor());
}

// Decides whether the cursor may enter a cell. With vertical lines every cell of an item may be
// entered; otherwise only the edit columns, and only in an editing action. While the editor is
// open it also moves the keypad along.
void TListForm::GridSelectCell(ui::TObject*, int Col, int Row, bool& CanSelect) {
  const int items = ItemCount();
  if (VerticalLinesShown(Col, Row))
    CanSelect = Row >= 1 && Row <= items;
  else
    CanSelect = actionEdits() && Col < 256 && EditColumns.test(size_t(Col)) && Row >= 1 && Row <= items;
  if (!(Grid->EditorMode() && (Grid->Options & ui::goEditing))) return;
  if (CanSelect) {
    // The keypad leaves the old cell before it is shown for the new one.
    EditorExit(Grid->Col(), Grid->Row());
    if (KeyPadShowHook && Grid->InplaceEditor()) {
      // Where the cell will stand once the grid has scrolled one step.
      TRect r;
      // A row above the view will appear where the present top row is, so the cell below it gives
      // the rectangle. With top row 5 and target row 4, row 5 is measured. The other directions
      // work the same way.
      if (Row < Grid->TopRow())
        r = Grid->CellRect(Col, Row + 1);
      else if (Col < Grid->LeftCol())
        r = Grid->CellRect(Col + 1, Row);
      else if (Row >= Grid->TopRow() + Grid->VisibleRowCount())
        r = Grid->CellRect(Col, Row - 1);
      else
        r = Grid->CellRect(Col, Row);
      KeyPadShowHook(Grid->InplaceEditor(), r, KeypadAbove);
    }
  } else if (Col == Grid->Col() + 1 && Row == Grid->Row() && Grid->Row() + 1 <= items) {
    // Tab at the last edit column goes on to the next row.
    Grid->SetRow(Grid->Row() + 1);
  }
}

// The changed key goes back through the reference, so the grid sees an arrow: Tab moves down,
// Shift+Tab moves up.
void TListForm::GridKeyDown(ui::TObject*, int& Key, ui::TShiftState Shift) {
  if (Key == ui::VK_TAB && TabVertical) Key = (Shift & ui::ssShift) ? ui::VK_UP : ui::VK_DOWN;
}

// Return and Escape end the running action; other keys pass through. Escape also discards the text
// being edited.
void TListForm::GridKeyPress(ui::TObject*, char& Key) {
  if (Action == 0 || (Key != char(ui::VK_RETURN) && Key != char(ui::VK_ESCAPE))) return;
  const bool escape = Key == char(ui::VK_ESCAPE);
  if (Grid->EditorMode() && Grid->InplaceEditor()) {
    // Clears the editor's mark for changed text before the editor closes.
    if (escape) Grid->InplaceEditor()->Modified = false;
    EditorExit(Grid->Col(), Grid->Row());
  }
  const int row = Grid->Row();
  if (escape) {
    // Undo the edit: the editor is closed without taking its text, and the
    // row is filled again from its item.
    Grid->SetEditorMode(false);
    if (row >= 1 && row <= ItemCount()) FillRow(row);
  }
  // Zero swallows the key, so that nothing after this handler acts on it.
  Key = 0;
  SetAction(0);
}

// Sends the confirm button's command once for each selected item, then refills the grid. It works
// on SelectList, so it must run before SetAction ends the selection.
void TListForm::DeleteSelection() {
  if (SelectList) {
    const uint32_t header = SelectConfirmButton->MessageHeader();
    while (SelectList->Count() > 0) {
      void* item = SelectList->Items(0);
      // Taken out of the selection before the command runs, so the loop comes to an end whatever
      // the command does and does not return to an item that may be gone.
      SelectList->Delete(0);
      // Looked up anew each time, because a command that removes an item shifts those behind it:
      // after item 2 has gone, the former item 5 is item 4. An item no longer in the list is
      // passed over.
      const int index = List ? List->IndexOf(item) : -1;
      if (KitConsoleHooks.ExecuteCommand && index >= 0)
        KitConsoleHooks.ExecuteCommand(uint16_t(header >> 16), uint16_t(header & 0xFFFF), index, 0);
    }
  }
  SelectConfirmButton->SetValue(0);
  ActiveRow = 0;
  FillGrid();
  const int visible = Grid->VisibleRowCount();
  // The list may now be too short for the old scroll position, and the cursor may stand beyond the
  // last item; both are moved back, the cursor no higher than the first row below the header.
  if (ItemCount() - visible < Grid->TopRow()) ScrollGrid(ItemCount() - visible);
  if (ItemCount() < Grid->Row()) Grid->SetRow(std::max(Grid->FixedRows, ItemCount()));
}

// Here confirming just ends the action, which drops the selection, and releases the button.
void TListForm::SelectConfirmButtonChange(ui::TObject*) {
  SetAction(0);
  SelectConfirmButton->SetValue(0);
}

void TListForm::SelectCancelButtonChange(ui::TObject*) {
  SetAction(0);
  SelectCancelButton->SetValue(0);
}

void TListForm::RepaintGrid() { Grid->Invalidate(); }

// Repaints the full width of one item's row. A row without a rectangle on screen needs no repaint.
void TListForm::RepaintItem(int Index) {
  const TRect r = Grid->CellRect(0, Index + 1);
  if (r.IsEmpty()) return;
  Grid->InvalidateRect({0, r.Top, Grid->Width(), r.Bottom});
}

// ---- Column widths ---------------------------------------------------------------------------

void TListForm::GridColumnResized(ui::TObject*, int Index, int& NewSize) {
  // Keeps the total width constant while a column is dragged. With Shift, an auto-size column
  // passes its new width to all auto-size columns, and any other column takes the difference from
  // the last one. Without Shift the right neighbour gives or takes it.
  const bool shift = (ui::KeyboardShiftState() & ui::ssShift) != 0;
  const int last = Grid->ColCount() - 1;
  if (shift && Index < 256 && AutoSizeCols.test(size_t(Index))) {
    for (int c = 0; c <= last && c < 256; ++c)
      if (AutoSizeCols.test(size_t(c))) Grid->SetColWidths(c, NewSize);
    return;
  }
  // The last column has no neighbour to make up the difference.
  if (!FixedWidth || Index >= last) return;
  const int old = Grid->ColWidths(Index);
  if (shift) {
    Grid->SetColWidths(last, Grid->ColWidths(last) + old - NewSize);
  } else {
    // Leaves the neighbour at least 2 pixels. Dragging a column of 75 to 110 beside one of 24 is
    // held at 75 + 24 - 2 = 97, and the neighbour becomes 24 + 75 - 97 = 2.
    NewSize = std::min(NewSize, old + Grid->ColWidths(Index + 1) - 2);
    Grid->SetColWidths(Index + 1, Grid->ColWidths(Index + 1) + old - NewSize);
  }
}

// Columns added after the defaults were taken get the grid's default width. A resizable form also
// returns to its default width but keeps its height.
void TListForm::ResetWidths() {
  for (int c = 0; c < Grid->ColCount(); ++c)
    Grid->SetColWidths(c, c < int(DefaultColWidths.size()) ? DefaultColWidths[size_t(c)] : Grid->DefaultColWidth);
  if (fResizable) SetBounds(Left(), Top(), DefaultPosition.Width(), Height());
}

void TListForm::ResetWidthsButtonChange(ui::TObject*) { ResetWidths(); }

void TListForm::ReadColWidths() {
  for (const auto& rec : ListColWidths) {
    if (rec.FormName.empty() || rec.FormName != Name) continue;
    const int n = std::min(tListColWidthsRec::kColumns, Grid->ColCount());
    // A stored 0 means no width was recorded, so that column keeps its design width.
    for (int c = 0; c < n; ++c)
      if (rec.ColWidths[size_t(c)] != 0) Grid->SetColWidths(c, rec.ColWidths[size_t(c)]);
    SortColumn = int8_t(rec.SortColumn);
    return;
  }
}

// Updates the form's record in ListColWidths or adds one; nothing reaches the ini file until
// SaveListColumnWidths.
void TListForm::WriteColWidths() {
  const std::string name = Name.substr(0, tListColWidthsRec::kMaxNameLength);
  auto it = std::find_if(ListColWidths.begin(), ListColWidths.end(),
                         [&name](const tListColWidthsRec& r) { return r.FormName == name; });
  if (it == ListColWidths.end()) it = ListColWidths.insert(ListColWidths.end(), tListColWidthsRec{});
  it->FormName = name;
  // LoadListColumnWidths compares this number to tell widths of an older build.
  it->SoftwareVersion = sys::BuildNumber();
  it->SortColumn = SortColumn;
  // Clears widths left from an earlier write with more columns.
  it->ColWidths.fill(0);
  const int n = std::min(tListColWidthsRec::kColumns, Grid->ColCount());
  for (int c = 0; c < n; ++c) it->ColWidths[size_t(c)] = Grid->ColWidths(c);
}

// ---- Drawing ---------------------------------------------------------------------------------

bool TListForm::VerticalLinesShown(int, int) { return (Grid->Options & ui::goVertLine) != 0; }

// In a selecting action the selected rows are lit, otherwise the active row, except while editing.
// With vertical lines and no row selection, only the cell in the cursor's column is lit.
bool TListForm::CellHighlighted(int Col, int Row) {
  if (Row == 0) return false;
  bool lit;
  if (actionSelects())
    lit = IsSelected(Row);
  else
    lit = Row == ActiveRow && !actionEdits();
  if (lit && VerticalLinesShown(Col, Row) && !(Grid->Options & ui::goRowSelect)) lit = Col == Grid->Col();
  return lit;
}

void TListForm::SetCellFont(gfx::TFont& Font, int, int Row) {
  if (Row < Grid->FixedRows) {
    Font.Size = 8;
    Font.Color = fDarkColour;
  } else {
    Font.Color = TextColour;
  }
}

// Draws a cell as a raised bar, or as a pressed one when lit: light and dark edges change places
// and the text moves one pixel right and down.
void TListForm::GridDrawCell(ui::TObject*, int Col, int Row, TRect Rect, ui::TGridDrawState) {
  gfx::TCanvas& canvas = Grid->Canvas;
  const bool lit = CellHighlighted(Col, Row);
  const int shift = lit ? 1 : 0;
  const gfx::TColor fill = lit ? ActiveColour : (Row < Grid->FixedRows ? HeadColour : CellColour);
  const gfx::TColor upperLeft = lit ? fDarkColour : GetBrightColour();
  const gfx::TColor lowerRight = lit ? GetBrightColour() : fDarkColour;
  // Keeps the last column's fill and text within the grid when its width reaches beyond it.
  if (Col == Grid->ColCount() - 1) Rect.Right = std::min(Rect.Right, Grid->Width());
  canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
  canvas.Brush.Color = fill;
  canvas.FillRect(Rect);
  const bool vertical = VerticalLinesShown(Col, Row);
  canvas.Pen.Color = upperLeft;
  canvas.MoveTo(Rect.Left, Rect.Top);
  canvas.LineTo(Rect.Right, Rect.Top);
  // Left and right edges are left out between the cells of a data row unless vertical lines are
  // on, so the row looks like one bar.
  if (Row == 0 || Col == 0 || vertical) {
    canvas.MoveTo(Rect.Left, Rect.Top);
    canvas.LineTo(Rect.Left, Rect.Bottom);
  }
  canvas.Font = Grid->Font;
  SetCellFont(canvas.Font, Col, Row);
  canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  // Cuts long text at the cell's edge; the former clip must be restored, or later cells would be
  // drawn within this one.
  const TRect saved = canvas.IntersectClip(Rect);
  canvas.TextOut(Rect.Left + TextOffset.X + shift + 2 + (Row == 0 ? 1 : 0),
                 Rect.Top + TextOffset.Y + shift + 3 - (Row == 0 ? 2 : 0), Grid->Cells(Col, Row));
  canvas.RestoreClip(saved);
  canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
  canvas.Pen.Color = lowerRight;
  canvas.MoveTo(Rect.Left, Rect.Bottom - 1);
  canvas.LineTo(Rect.Right, Rect.Bottom - 1);
  if (Row == 0 || Col == Grid->ColCount() - 1 || vertical) {
    // Taken from the column width, not from Rect, whose right side may have been cut above.
    const int x = Rect.Left + Grid->ColWidths(Col) - 1;
    canvas.MoveTo(x, Rect.Top);
    canvas.LineTo(x, Rect.Bottom);
  }
}

// Makes a one-column grid in this form's colours for choosing a group. The caller supplies both
// links: Touched is told the row that was pressed, and Current says which row is drawn as pressed.
ui::TStringGrid* TListForm::NewGroupsGrid(const std::string& Head, int Rows, int RowHeight, int HeaderHeight,
                                          const gfx::TRect& Bounds, std::function<void(int Row)> Touched,
                                          std::function<bool(int Row)> Current) {
  auto* groups = new ui::TStringGrid(this);
  groups->Name = "GroupsGrid";
  groups->SetColCount(1);
  groups->SetRowCount(Rows);
  groups->FixedRows = 1;
  groups->SetDefaultRowHeight(RowHeight);
  groups->SetRowHeights(0, HeaderHeight);
  groups->SetColWidths(0, Bounds.Width() - 2);
  groups->SetBounds(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
  groups->SetColor(Grid->Color());
  groups->Cells(0, 0) = Head;
  groups->OnMouseDown = [groups, Touched = std::move(Touched)](ui::TObject*, ui::TMouseButton, ui::TShiftState, int,
                                                               int y) {
    const int header = groups->RowHeights(0);
    // Touches on the header are ignored. The scroll position is added, so Touched gets the grid's
    // row number, with 1 as the first group.
    if (y >= header) Touched((y - header) / groups->DefaultRowHeight() + groups->TopRow());
  };
  groups->OnDrawCell = [this, groups, Current = std::move(Current)](ui::TObject*, int, int Row, gfx::TRect Rect,
                                                                    ui::TGridDrawState) {
    gfx::TCanvas& canvas = groups->Canvas;
    // Current is not asked about the header, which has no group.
    const bool current = Row > 0 && Current(Row);
    canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
    canvas.Brush.Color = Row == 0 ? HeadColour : current ? ActiveColour : CellColour;
    canvas.FillRect(Rect);
    // Pressed: shadow and light swapped, the text a pixel right and down.
    canvas.Pen.Color = current ? fDarkColour : fBrightColour;
    canvas.MoveTo(Rect.Left, Rect.Bottom - 1);
    canvas.LineTo(Rect.Left, Rect.Top);
    canvas.LineTo(Rect.Right, Rect.Top);
    canvas.Pen.Color = current ? fBrightColour : fDarkColour;
    canvas.MoveTo(Rect.Left, Rect.Bottom - 1);
    canvas.LineTo(Rect.Right - 1, Rect.Bottom - 1);
    canvas.LineTo(Rect.Right - 1, Rect.Top);
    canvas.Font = groups->Font;
    canvas.Font.Size = 8;
    canvas.Font.Color = Row == 0 ? fDarkColour : gfx::clNavy;
    canvas.Brush.Style = gfx::TBrushStyle::bsClear;
    const int shift = current ? 1 : 0;
    const gfx::TRect saved = canvas.IntersectClip(Rect);
    canvas.TextOut(Rect.Left + 3 + shift, Rect.Top + (Row == 0 ? 1 : 6) + shift, groups->Cells(0, Row));
    canvas.RestoreClip(saved);
    canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
  };
  groups->SetParent(this);
  return groups;
}
