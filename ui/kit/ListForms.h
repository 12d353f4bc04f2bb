// The list form: the base of every touch panel that shows a list of items
// as rows of a string grid (snapshots, macros, presets, session files and
// many more). It adds to the touch form a grid with a scroller, an
// in-place editor served by the touch keypad, a multi-selection mode with
// its select panel, and column widths that survive a restart (ini section
// "ListColumnWidths").
//
// A descendant supplies the items (List), fills one grid row from one item
// (FillRow), chooses which action codes edit cells and which select rows,
// and reacts to the selection. Grid row r (r >= 1) shows item r - 1; row 0
// is the header. GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Grids.h"
#include "ui/kit/TouchForms.h"

class tKXList;
class tKXButton32;
class tVScroller32;

using tSet256 = std::bitset<256>;

// Column widths of one list form, as the ini section keeps them.
struct tListColWidthsRec {
  static constexpr size_t kMaxNameLength = 31;
  static constexpr int kColumns = 36;
  std::string FormName;  // empty: the entry is ignored
  int32_t SoftwareVersion = 0;
  int32_t SortColumn = 0;
  std::array<int32_t, kColumns> ColWidths{};  // 0: keep the design width
};

// Every entry, process-wide: read at program start, written back by list
// forms as they go, saved at program end.
extern std::vector<tListColWidthsRec> ListColWidths;
// The console's restore-stored-layouts switch (off in windowed mode and
// after a change of software build): off, list forms keep their designed
// widths. The main form sets it.
extern bool RestoreStoredLayouts;

// The ini value of an entry: build, sort, widths up to the last non-zero
// one (at least the first), joined by commas; and back.
std::string ListColWidthsValue(const tListColWidthsRec& rec);
tListColWidthsRec ParseListColWidths(const std::string& name, const std::string& value);
// Program start: every key of the section; entries of an older build are
// kept with an empty name (neither used nor written back). Nothing without
// a console ini file.
void LoadListColumnWidths();
// Program end: one key per named entry; then the list is emptied.
void SaveListColumnWidths();

class TListForm : public TTouchForm {
public:
  // List: the items shown (held, never owned); it may be none.
  TListForm(ui::TComponent* Owner, tKXList* List, const std::string& Name = "ListForm");
  ~TListForm() override;

  // ---- Components ----
  ui::TStringGrid* Grid = nullptr;
  tVScroller32* Scroller = nullptr;
  tKXButton32* ResetWidthsButton = nullptr;
  ui::TPanel* SelectPanel = nullptr;
  tKXButton32* SelectRangeButton = nullptr;
  tKXButton32* SelectAllButton = nullptr;
  tKXButton32* SelectConfirmButton = nullptr;  // its MessageHeader names the command of DeleteSelection
  tKXButton32* SelectCancelButton = nullptr;

  // ---- Fields ----
  gfx::TColor fDarkColour = 0;
  gfx::TColor fBrightColour = 0;
  tKXButton32* CallingButton = nullptr;
  std::vector<int> DefaultColWidths;
  uint16_t nScreen = 0;
  uint16_t Action = 0;
  int ActiveRow = 0;
  tKXList* List = nullptr;
  std::unique_ptr<tKXList> SelectList;  // while a select action runs; does not own its items
  gfx::TColor ActiveColour = 0;
  gfx::TColor TextColour = 0;
  gfx::TColor HeadColour = 0;
  gfx::TColor CellColour = 0;
  tSet256 EditActions;
  tSet256 SelectActions;
  tSet256 EditColumns;
  uint8_t DefaultEditColumn = 0;
  int8_t SortColumn = 0;
  gfx::TPoint TextOffset;
  bool KeypadAbove = false;
  bool FixedWidth = true;
  bool TabVertical = true;
  tSet256 AutoSizeCols;

  // ---- Overrides of the touch form ----
  void FormCreate() override;
  void FormDestroy() override;
  void FormResize() override;
  void TouchForm(int touchState, int x, int y) override;
  void GetValues() override { FillGrid(); }
  // Ends the running action, then closes.
  void FormClose();

  // ---- Virtual operations, in slot order ----
  virtual void GridColumnResized(ui::TObject* Sender, int Index, int& NewSize);
  virtual void ResetWidths();
  virtual void SetCellFont(gfx::TFont& Font, int Col, int Row);
  virtual void FillGrid();
  virtual bool CellHighlighted(int Col, int Row);
  virtual bool VerticalLinesShown(int Col, int Row);
  virtual bool IsSelected(int Row);
  virtual void GridTouched(int X, int Y);
  virtual void SetSelectList(int Index1, int Index2, bool ToNetwork, bool Include);
  virtual void SelectHeader(int Col) { (void)Col; }
  virtual void SelectRow(int Col, int Row);
  virtual void EditorExit(int Col, int Row);
  virtual void FillRow(int Row) = 0;
  virtual void RefreshRow(int Row) { FillRow(Row); }
  virtual void SetAction(int NewAction);
  virtual void SetActiveRow(int Row);
  virtual void DeleteSelection();
  virtual void RepaintGrid();
  virtual void RepaintItem(int Index);

  // ---- Helpers ----
  gfx::TColor GetBrightColour() const { return CellColour; }
  void ReadColWidths();
  void WriteColWidths();
  int ColFromX(int X) const;
  void SetScroller();
  void ActivateEditor(int Col, int Row);
  void ScrollGrid(int Index);
  void UpdateSelection();
  int ItemCount() const;
  // Rows of a page: (grid height - header - 2) div row height.
  int PageSize() const;
  // A column of group keys beside the list (the presets panels): a header,
  // then one key a group, the current group's key pressed. Touched gets the
  // grid row of a touch below the header; Current tells the pressed row.
  ui::TStringGrid* NewGroupsGrid(const std::string& Head, int Rows, int RowHeight, int HeaderHeight,
                                 const gfx::TRect& Bounds, std::function<void(int Row)> Touched,
                                 std::function<bool(int Row)> Current);

  // ---- Event handlers ----
  void ScrollerChange(ui::TObject* Sender);
  void ResetWidthsButtonChange(ui::TObject* Sender);
  void SelectAllButtonChange(ui::TObject* Sender);
  void SelectConfirmButtonChange(ui::TObject* Sender);
  void SelectCancelButtonChange(ui::TObject* Sender);
  void GridDrawCell(ui::TObject* Sender, int Col, int Row, gfx::TRect Rect, ui::TGridDrawState State);
  void GridKeyDown(ui::TObject* Sender, int& Key, ui::TShiftState Shift);
  void GridKeyPress(ui::TObject* Sender, char& Key);
  void GridSelectCell(ui::TObject* Sender, int Col, int Row, bool& CanSelect);
  void GridTopLeftChanged(ui::TObject* Sender);

private:
  bool actionEdits() const { return Action < 256 && EditActions.test(Action); }
  bool actionSelects() const { return Action < 256 && SelectActions.test(Action); }
  int headerHeight() const;
};
