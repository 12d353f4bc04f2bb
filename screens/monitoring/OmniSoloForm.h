// The OmniSolo panel of one solo buss: the busses of one type (auxes,
// groups or matrices) twelve to a row, the chosen one lit. A touch on a
// buss chooses it and switches OmniSolo on; a touch on the chosen one
// clears the choice and switches it off. The panel sets only the solo
// module's "omni solo buss" and "omni solo" controllers; the module takes
// the buss's processing onto the solo channel. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "ui/kit/ListForms.h"

class tChannel;
class tController;
class tGroup;
class tIndicator32;
class tKXButton32;
class tKXLabel32;
class tKXList;
class tSoloModule;

class TOmniSoloForm : public TListForm {
public:
  static constexpr int kColumns = 12, kColumnWidth = 70, kRowHeight = 36;
  // Rows shown before the panel scrolls.
  static constexpr int kMostRowsShown = 6;
  static constexpr int kTop = 500, kScreenWidth = 1024;
  // The longest status shown in a cell.
  static constexpr size_t kStatusLength = 30;

  TOmniSoloForm(ui::TComponent* Owner, int aSoloNumber);
  ~TOmniSoloForm() override;

  // ---- Controls ----
  tKXButton32* AuxesButton = nullptr;   // tag 5
  tKXButton32* GroupsButton = nullptr;  // tag 6
  tKXButton32* MatrixButton = nullptr;  // tag 16
  tKXLabel32* OmniSoloRouteLabel = nullptr;
  tKXButton32* OmniSoloButton = nullptr;  // "omni solo"

  // ---- Fields ----
  int SoloNumber = 0;  // 0 solo buss 1, 1 solo buss 2
  tGroup* ViewBussGroup = nullptr;
  // The largest height the operator may size the panel to: every row shown.
  int MaxHeight = 0;

  void FormCreate() override;
  // Leaves the controllers' tallies and gives up the panel's slot, then
  // closes.
  void ClosePanel();
  void GetValues() override;
  void FillGrid() override;
  void FillRow(int Row) override;
  bool CellHighlighted(int Col, int Row) override;
  void SelectRow(int Col, int Row) override;
  void SetBounds(int left, int top, int width, int height) override;
  void FormResize() override;
  void SetBussTypeTab();
  void ScrollToCurrentBuss();

  void GridDrawCell(ui::TObject* Sender, int Col, int Row, gfx::TRect Rect, ui::TGridDrawState State);
  void GridSelectCell(ui::TObject* Sender, int Col, int Row, bool& CanSelect);
  void BussTypeButtonChange(tKXButton32* Sender);
  void OmniSoloButtonChange();
  void OmniSoloRouteLabelValueChange();

  // The solo module of the panel's buss, its two controllers, and the
  // buss of a cell (null where the cell holds none).
  tSoloModule* SoloModule() const;
  tController* RouteController() const;
  tController* OnController() const;
  tChannel* CellBuss(int Col, int Row) const;
  // The cell's status line: from the status's second character, at most
  // kStatusLength characters, codes of 128 and above as blanks.
  static std::string CellStatusText(const std::string& Status);

private:
  void Bind(tIndicator32* Control, tController* c);
  void Unbind(tIndicator32* Control);
  std::unique_ptr<tKXList> rows_;
  bool closed_ = false;
};
