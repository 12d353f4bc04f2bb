/*
 * Keeps a table of cell texts with matching object pointers, column widths and row heights, and
 * turns clicks and keys into moves of one current cell. Mouse and key moves go through SelectCell,
 * which stores an open edit, asks OnSelectCell and then has SetRow scroll the new row into view.
 * CellRect maps a cell to pixels for painting and for placing the editor, while MouseToCell walks
 * the same sizes the other way, so a change to the layout must be made in both. The editor holds
 * its own copy of the text until it is written back to the current cell.
 */
#include "platform/ui/Grids.h"

#include <algorithm>

namespace ui {

namespace {
// The in-place editor: Tab and the up and down arrows move the grid's
// current cell, as the class library's editor hands them on.
class TInplaceEdit : public TEdit {
public:
  TInplaceEdit(TStringGrid* grid) : TEdit(grid), grid_(grid) {}
  void KeyDown(int key, TShiftState shift) override {
    // The grid's SelectCell closes this editor and opens it again over the new cell, so the same
    // object serves from cell to cell.
    if (key == VK_TAB || key == VK_UP || key == VK_DOWN) grid_->KeyDown(key, shift);
  }

private:
  TStringGrid* grid_;
};
}  // namespace

TStringGrid::TStringGrid(TComponent* owner) : TWinControl(owner) {
  SetColCount(5);
  SetRowCount(5);
  SetColor(gfx::clWhite);
}

TStringGrid::~TStringGrid() = default;

// Shrinking drops the texts and object pointers of the columns cut off; growing adds empty cells
// of DefaultColWidth. The objects are plain pointers that the grid does not free.
void TStringGrid::SetColCount(int n) {
  n = std::max(1, n);
  colWidths_.resize(size_t(n), DefaultColWidth);
  for (auto& r : cells_) r.resize(size_t(n));
  for (auto& r : objects_) r.resize(size_t(n), nullptr);
  col_ = std::min(col_, n - 1);
  Invalidate();
}

void TStringGrid::SetRowCount(int n) {
  n = std::max(1, n);
  rowHeights_.resize(size_t(n), defaultRowHeight_);
  // New rows take the present column count, so the table stays rectangular; this is why the
  // constructor sets the columns first.
  cells_.resize(size_t(n), std::vector<std::string>(colWidths_.size()));
  objects_.resize(size_t(n), std::vector<void*>(colWidths_.size(), nullptr));
  row_ = std::min(row_, n - 1);
  // The upper limit is held at FixedRows or more because std::clamp needs its low bound not above
  // its high one. With one row and one fixed row, topRow_ becomes 1, past the last row, and the
  // loops from it simply find nothing.
  topRow_ = std::clamp(topRow_, FixedRows, std::max(FixedRows, n - 1));
  Invalidate();
}

void TStringGrid::SetDefaultRowHeight(int h) {
  // Rows take the new default, as the class library's grid resets them.
  defaultRowHeight_ = h;
  for (auto& r : rowHeights_) r = h;
  Invalidate();
}

void TStringGrid::SetColWidths(int col, int w) {
  if (col < 0 || col >= ColCount()) return;
  colWidths_[size_t(col)] = w;
  PlaceEditor();
  Invalidate();
}

void TStringGrid::SetRowHeights(int row, int h) {
  if (row < 0 || row >= RowCount()) return;
  rowHeights_[size_t(row)] = h;
  Invalidate();
}

// Reading or writing past the last row or column grows the grid; indexes must not be negative. The
// reference lasts only until the table is next resized, and a write through it does not repaint
// the cell.
std::string& TStringGrid::Cells(int col, int row) {
  if (row >= RowCount()) SetRowCount(row + 1);
  if (col >= ColCount()) SetColCount(col + 1);
  return cells_[size_t(row)][size_t(col)];
}

void*& TStringGrid::Objects(int col, int row) {
  if (row >= RowCount()) SetRowCount(row + 1);
  if (col >= ColCount()) SetColCount(col + 1);
  return objects_[size_t(row)][size_t(col)];
}

void TStringGrid::SetTopRow(int row) {
  row = std::clamp(row, FixedRows, std::max(FixedRows, RowCount() - 1));
  // Stopping here when nothing moves keeps OnTopLeftChanged to real scrolls.
  if (row == topRow_) return;
  topRow_ = row;
  PlaceEditor();
  Invalidate();
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TStringGrid::SetCol(int c) {
  col_ = std::clamp(c, 0, ColCount() - 1);
  PlaceEditor();
  Invalidate();
}

void TStringGrid::SetRow(int r) {
  row_ = std::clamp(r, 0, RowCount() - 1);
  // The current row is kept in view.
  const int visible = std::max(1, VisibleRowCount());
  // With top row 1 and 4 rows visible, row 7 is past row 4, so the top becomes 7 - 4 + 1 = 4 and
  // rows 4 to 7 show. A current row among the fixed ones leaves the scroll position alone.
  if (row_ >= FixedRows && row_ < topRow_) SetTopRow(row_);
  else if (row_ >= topRow_ + visible) SetTopRow(row_ - visible + 1);
  PlaceEditor();
  Invalidate();
}

int TStringGrid::VisibleRowCount() const {
  int h = Height();
  for (int r = 0; r < FixedRows && r < RowCount(); ++r) h -= rowHeights_[size_t(r)] + GridLineWidth;
  int n = 0;
  for (int r = topRow_; r < RowCount(); ++r) {
    h -= rowHeights_[size_t(r)] + GridLineWidth;
    if (h < 0) break;
    ++n;
  }
  return n;
}

int TStringGrid::VisibleColCount() const {
  int w = Width(), n = 0;
  for (int c = 0; c < ColCount(); ++c) {
    w -= colWidths_[size_t(c)] + GridLineWidth;
    if (w < 0) break;
    ++n;
  }
  return n;
}

// Rows scrolled off between the fixed rows and topRow_ give an empty rectangle. With 24-pixel
// rows, one fixed row and top row 5, row 7 starts at 24 + 2 * 24 = 72. The rectangle leaves out
// the grid line and is not clipped, so a cell partly in view comes back whole.
TRect TStringGrid::CellRect(int col, int row) const {
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return {};
  if (row >= FixedRows && row < topRow_) return {};
  int x = 0;
  for (int c = 0; c < col; ++c) x += colWidths_[size_t(c)] + GridLineWidth;
  int y = 0;
  for (int r = 0; r < FixedRows && r < row; ++r) y += rowHeights_[size_t(r)] + GridLineWidth;
  if (row >= FixedRows)
    for (int r = topRow_; r < row; ++r) y += rowHeights_[size_t(r)] + GridLineWidth;
  if (x >= Width() || y >= Height()) return {};
  return {x, y, x + colWidths_[size_t(col)], y + rowHeights_[size_t(row)]};
}

bool TStringGrid::MouseToCell(int x, int y, int& col, int& row) const {
  col = row = -1;
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return false;
  int cx = 0;
  for (int c = 0; c < ColCount(); ++c) {
    const int w = colWidths_[size_t(c)] + GridLineWidth;
    if (x < cx + w) {
      col = c;
      break;
    }
    cx += w;
  }
  int cy = 0;
  // Adds up cy over both loops, so the scrolling rows carry on below the fixed ones. A grid line
  // counts as part of the cell before it.
  auto hit = [&](int r) {
    const int h = rowHeights_[size_t(r)] + GridLineWidth;
    if (y < cy + h) return true;
    cy += h;
    return false;
  };
  for (int r = 0; r < FixedRows && r < RowCount() && row < 0; ++r)
    if (hit(r)) row = r;
  for (int r = topRow_; r < RowCount() && row < 0; ++r)
    if (hit(r)) row = r;
  if (col < 0 || row < 0) {
    col = row = -1;
    return false;
  }
  return true;
}

// Asks the handler after the typed text is in the cell but before anything moves; on a refusal the
// current cell and the editor stay as they are.
bool TStringGrid::SelectCell(int col, int row) {
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return false;
  // The cell being left holds what was typed into it, for the handler that
  // ends its edit.
  if (editorMode_ && editor_ && col_ < ColCount() && row_ < RowCount())
    cells_[size_t(row_)][size_t(col_)] = editor_->Text();
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, col, row, can);
  if (!can) return false;
  const bool editing = editorMode_;
  // The editor must close while col_ and row_ still name the old cell, since closing writes its
  // text there; moved later, it would overwrite the new cell.
  if (editing) SetEditorMode(false);
  col_ = col;
  SetRow(row);
  if (editing || (Options & goAlwaysShowEditor)) SetEditorMode(true);
  Invalidate();
  return true;
}

void TStringGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TWinControl::MouseDown(button, shift, x, y);
  int c, r;
  if (MouseToCell(x, y, c, r) && r >= FixedRows && c >= FixedCols) SelectCell(c, r);
}

void TStringGrid::KeyDown(int key, TShiftState shift) {
  // The handler gets the key by reference, so it can replace it or set it to 0 to stop the move
  // below.
  if (OnKeyDown) OnKeyDown(this, key, shift);
  switch (key) {
    case VK_UP:
      if (row_ > FixedRows) SelectCell(col_, row_ - 1);
      break;
    case VK_DOWN:
      if (row_ < RowCount() - 1) SelectCell(col_, row_ + 1);
      break;
    case VK_TAB:
      // Tab needs goTabs and stops at the last column without wrapping to the next row.
      if (!(Options & goTabs)) break;
      if (col_ < ColCount() - 1) SelectCell(col_ + 1, row_);
      break;
    default:
      break;
  }
}

void TStringGrid::KeyPress(char& key) {
  if (OnKeyPressCell) OnKeyPressCell(this, key);
}

void TStringGrid::EndColumnDrag(int col, int newWidth) {
  if (!(Options & goColSizing) || col < 0 || col >= ColCount()) return;
  if (fOnColumnResized) fOnColumnResized(this, col, newWidth);
  // Tests the width as the handler left it: a drag to 80 that the handler turns into 1 leaves the
  // column as it was.
  if (newWidth > 1) SetColWidths(col, newWidth);
}

void TStringGrid::SetEditorMode(bool on) {
  if (on == editorMode_) return;
  if (on) {
    if (!(Options & goEditing)) return;
    if (!editor_) {
      editor_ = new TInplaceEdit(this);
      editor_->SetParent(this);
      // Zeroing the key makes TEdit::KeyPress return at once. Closing the editor is left to the
      // handler that KeyPress calls.
      editor_->OnKeyPress = [this](TObject*, char& key) {
        if (key == char(VK_RETURN) || key == char(VK_ESCAPE)) {
          // Enter ends the edit with what was typed, already in the cell
          // for the grid's handler; Escape leaves the cell as it was.
          if (key == char(VK_RETURN) && col_ < ColCount() && row_ < RowCount())
            cells_[size_t(row_)][size_t(col_)] = editor_->Text();
          KeyPress(key);
          key = 0;
        }
      };
    }
    // Set before PlaceEditor, which does nothing while the mode is off.
    editorMode_ = true;
    editor_->SetText(Cells(col_, row_));
    PlaceEditor();
    editor_->SetVisible(true);
    editor_->SetFocus();
  } else {
    editorMode_ = false;
    if (editor_) {
      if (col_ < ColCount() && row_ < RowCount()) cells_[size_t(row_)][size_t(col_)] = editor_->Text();
      editor_->SetVisible(false);
    }
  }
  Invalidate();
}

void TStringGrid::PlaceEditor() {
  if (!editor_ || !editorMode_) return;
  const TRect r = CellRect(col_, row_);
  // When the cell scrolls out of view the editor only hides; the mode and the typed text stay, and
  // it reappears when the cell does.
  if (r.IsEmpty()) {
    editor_->SetVisible(false);
    return;
  }
  editor_->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  editor_->SetVisible(true);
}

void TStringGrid::PaintBackground() {
  TWinControl::PaintBackground();
  // Owner drawing: the grid draws nothing of its own.
  if (!OnDrawCell) return;
  int top = 0;
  for (int r = 0; r < RowCount(); ++r) {
    if (r >= FixedRows && r < topRow_) continue;
    // A row below the grid's foot is not drawn, nor is any after it: a
    // long list paints only what shows.
    if (top >= Height()) break;
    top += rowHeights_[size_t(r)] + GridLineWidth;
    for (int c = 0; c < ColCount(); ++c) {
      const TRect rect = CellRect(c, r);
      if (rect.IsEmpty()) continue;
      TGridDrawState state = 0;
      if (r < FixedRows || c < FixedCols) state |= gdFixed;
      // The focused bit marks the current cell whether or not the grid has the keyboard focus.
      if (c == col_ && r == row_) state |= gdSelected | gdFocused;
      OnDrawCell(this, c, r, rect, state);
    }
  }
}

}  // namespace ui
