// The class library's string grid, as the touch list forms use it: a grid
// of text cells with fixed rows and columns, per-column widths and per-row
// heights, a top row that scrolls, a current cell, owner-drawn cells and an
// in-place editor. Beyond the class library's services it fires
// OnColumnResized once when a column-size drag ends, before the width is
// applied; the handler may change the width, and widths of 1 pixel or less
// are not applied. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/StdCtrls.h"

namespace ui {

enum TGridOption : uint32_t {
  goFixedVertLine = 1u << 0,
  goFixedHorzLine = 1u << 1,
  goVertLine = 1u << 2,
  goHorzLine = 1u << 3,
  goColSizing = 1u << 4,
  goRowSelect = 1u << 5,
  goEditing = 1u << 6,
  goTabs = 1u << 7,
  goAlwaysShowEditor = 1u << 8,
};
using TGridOptions = uint32_t;

enum : uint8_t { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = uint8_t;

using TDrawCellEvent = std::function<void(TObject* sender, int col, int row, TRect rect, TGridDrawState state)>;
using TSelectCellEvent = std::function<void(TObject* sender, int col, int row, bool& canSelect)>;
using TKeyEvent = std::function<void(TObject* sender, int& key, TShiftState shift)>;
using TColumnResizedEvent = std::function<void(TObject* sender, int index, int& newSize)>;

class TStringGrid : public TWinControl {
public:
  explicit TStringGrid(TComponent* owner);
  ~TStringGrid() override;

  // ---- Shape ----
  int ColCount() const { return int(colWidths_.size()); }
  void SetColCount(int n);
  int RowCount() const { return int(rowHeights_.size()); }
  void SetRowCount(int n);
  int FixedRows = 1;
  int FixedCols = 0;
  int DefaultColWidth = 64;
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int h);
  int GridLineWidth = 0;
  TGridOptions Options = goFixedVertLine | goFixedHorzLine;
  int ColWidths(int col) const { return colWidths_[size_t(col)]; }
  void SetColWidths(int col, int w);
  int RowHeights(int row) const { return rowHeights_[size_t(row)]; }
  void SetRowHeights(int row, int h);

  // ---- Content ----
  std::string& Cells(int col, int row);
  void*& Objects(int col, int row);

  // ---- Position ----
  int TopRow() const { return topRow_; }
  void SetTopRow(int row);  // fires OnTopLeftChanged when it moves
  int LeftCol() const { return FixedCols; }
  int Col() const { return col_; }
  int Row() const { return row_; }
  // Setting the current cell from code moves it without asking OnSelectCell.
  void SetCol(int c);
  void SetRow(int r);
  // Whole rows below the fixed ones that fit the client height.
  int VisibleRowCount() const;
  int VisibleColCount() const;
  // The cell under a client point; false (and -1, -1) outside every cell.
  bool MouseToCell(int x, int y, int& col, int& row) const;
  // A visible cell's rectangle in client coordinates; empty when hidden.
  TRect CellRect(int col, int row) const;

  // ---- Editing ----
  TEdit* InplaceEditor() const { return editor_; }
  bool EditorMode() const { return editorMode_; }
  // On with goEditing: the in-place editor opens over the current cell with
  // its text; off: the editor's text goes back into the cell and it hides.
  void SetEditorMode(bool on);

  // ---- Events ----
  TDrawCellEvent OnDrawCell;
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPressCell;  // keys reaching the grid (OnKeyPress of the class library)
  TSelectCellEvent OnSelectCell;
  TNotifyEvent OnTopLeftChanged;
  TColumnResizedEvent fOnColumnResized;

  // ---- Input ----
  // A click on a cell: OnMouseDown, then the move of the current cell when
  // OnSelectCell allows it.
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(int key, TShiftState shift) override;
  void KeyPress(char& key) override;
  // Moves the current cell as a key or a click would: OnSelectCell first.
  bool SelectCell(int col, int row);
  // The end of a column-size drag: OnColumnResized, then the width unless
  // it is 1 pixel or less. Only with goColSizing.
  void EndColumnDrag(int col, int newWidth);

protected:
  void PaintBackground() override;

private:
  void PlaceEditor();
  std::vector<int> colWidths_;
  std::vector<int> rowHeights_;
  std::vector<std::vector<std::string>> cells_;  // [row][col]
  std::vector<std::vector<void*>> objects_;
  int defaultRowHeight_ = 24;
  int topRow_ = 1;
  int col_ = 0, row_ = 1;
  TEdit* editor_ = nullptr;
  bool editorMode_ = false;
};

}  // namespace ui
