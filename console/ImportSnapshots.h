// The cue import list of the partial-load panel: the cues of the chosen
// file, each row its number (with "+" when it belongs to a snapshot group)
// and its name; the operator picks the cues to add, one by one, a range, or
// all of them. The panel owns the cues shown and the selection.
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/kit/ListForms.h"

class tKXButton32;
class tKXList;
class tSnapshotList;

class TImportSnapshotsForm : public TListForm {
public:
  // Cues: the file's cues (held, never owned). Changed: the selection or
  // the list's state changed.
  TImportSnapshotsForm(ui::TComponent* Owner, const tSnapshotList* Cues, std::function<void()> Changed);
  ~TImportSnapshotsForm() override;

  tKXButton32* AllSnapshotsButton = nullptr;
  tKXButton32* RangeSnapshotsButton = nullptr;
  // Chosen cues, as indexes into the file's list, in the order chosen.
  std::vector<int> Selected;

  void FillRow(int Row) override;
  void SelectRow(int Col, int Row) override;
  bool CellHighlighted(int Col, int Row) override;
  // Shows another file's cues; the selection empties.
  void SetCues(const tSnapshotList* Cues);
  void AllSnapshotsButtonChange(ui::TObject* Sender);
  void ClearSelection();

private:
  bool IsChosen(int Index) const;
  void Choose(int Index, bool On);
  void SelectionChanged();
  const tSnapshotList* cues_;
  std::unique_ptr<tKXList> rows_;
  std::function<void()> changed_;
  int lastRow_ = 0;
};
