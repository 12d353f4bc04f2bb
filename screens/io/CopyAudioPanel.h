// The copy-audio panel: every rack's input sockets (rows) against every
// rack's output sockets (columns) in one grid. A rack folds out into its
// sockets by a touch on its name; in edit mode a touch on a cell switches
// that copy (or, while choosing the listen source, makes the output the
// input's listen source) and one on the listen-safe column switches the
// input's listen safe; move and copy take the copy pattern of one output
// rack to another. The panel changes nothing itself: every change is a
// command, so peers and macros follow. Command 2010/0 opens and closes it;
// it follows the console by its check every 100 ms. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/Messages.h"
#include "ui/kit/ListForms.h"

class tConfirmForm;
class tKXButton32;
class tKXLabel32;

class TCopyAudioForm : public TListForm {
public:
  static constexpr int kFixedColumns = 3, kLeastColumns = 39, kHeaderHeight = 81;
  static constexpr int kCellWidth = 22, kRowHeight = 22;
  // Actions: scroll, edit, move outputs, copy outputs, copy outputs as
  // listen source.
  enum : int { kScroll = 0, kEdit = 1, kMove = 3, kCopy = 4, kCopyAsListenSource = 5 };

  explicit TCopyAudioForm(ui::TComponent* Owner);
  ~TCopyAudioForm() override;

  // A row or column: a rack's socket group, or one socket of it.
  struct tEntry {
    int Group = 0;
    int Socket = -1;  // channel ID; -1: the rack itself
    bool Rack() const { return Socket < 0; }
  };

  tKXButton32 *ScrollButton = nullptr, *EditButton = nullptr, *MoveButton = nullptr, *CopyButton = nullptr,
              *CopyListenSourceButton = nullptr, *ScrollBothButton = nullptr, *PresetsButton = nullptr;
  tKXLabel32* SelectDestinationLabel = nullptr;
  bool SettingListenSource = false;
  bool CopyAsListenSource = false;
  int SourceOutputGroup = 0;
  // The first output column shown after the fixed ones.
  int LeftColumn = 0;

  const std::vector<tEntry>& Inputs() const { return inputs_; }
  const std::vector<tEntry>& Outputs() const { return outputs_; }

  // Grid drags: in edit mode a drag from a touched cell along its row or
  // a 45-degree diagonal gives every cell on the way the touched cell's
  // new state; in scroll mode a drag scrolls the grid.
  void TouchForm(int touchState, int x, int y) override;
  void GetValues() override;
  void FillRow(int Row) override;
  void GridTouched(int X, int Y) override;
  void SelectHeader(int Col) override;
  void SelectRow(int Col, int Row) override;
  void SetAction(int NewAction) override;
  // The rows and columns from the racks and their fold marks.
  void FillLists();
  // The output entry of a grid column, or null for a fixed column.
  const tEntry* OutputAt(int Col) const;
  // 0 no copy, 1 the primary copy, 2 a secondary copy.
  static int CopyState(int Output, int Input);
  void SetSourceOutputGroup(int Group);
  void SwitchListenSafe(int Input);
  void CancelEdit() { SetAction(kScroll); }
  // The 100 ms check: any change of the racks, their folds or the copies
  // refills the grid.
  void CheckRefresh();
  void ScrollBothButtonChange();
  // Opens the presets panel under the presets key, or closes it.
  void PresetsButtonChange();

private:
  void EditButtonChange(tKXButton32* Button, int Tag);
  // The input row (index into Inputs) and output column (index into
  // Outputs) at a form point; false off the grid's body.
  bool EntryAt(int x, int y, int& Input, int& Output) const;
  bool cellTouched_ = false;
  int touchedInput_ = 0, touchedOutput_ = 0, draggedInput_ = 0, draggedOutput_ = 0;
  int scrollX_ = 0, scrollY_ = 0;
  void DrawCell(int Col, int Row, gfx::TRect Rect);
  uint64_t ShownState() const;
  // The rows, columns and cells again, without the check's state.
  void Refill();
  std::vector<tEntry> inputs_, outputs_;
  std::unique_ptr<tKXList> rows_;
  uint64_t shownState_ = 0;
  int touchY_ = 0;
  sys::TTimer refreshTimer_;
};

// The panel while it is open; null otherwise.
extern TCopyAudioForm* CopyAudioForm;
// 2010/0: below 0 toggles, 0 closes, 1 opens, 2 closes the panel when it is
// on top and brings it to the front otherwise.
void CopyAudioPanelCommand(int32_t Value);

// The copy-audio presets panel, opened from the copy-audio panel's presets
// key: the presets by number and name; a touch recalls one, the keys make
// a new one (its name typed at once), update one after asking, rename,
// delete a selection, and clear every copy after asking. Every change is a
// command of group 2012.
class TCopyAudioPresetsForm : public TListForm {
public:
  enum : int { kNew = 201, kUpdate = 204, kEditName = 206, kDelete = 209 };
  explicit TCopyAudioPresetsForm(ui::TComponent* Owner);
  ~TCopyAudioPresetsForm() override;

  tKXButton32 *NewButton = nullptr, *UpdateButton = nullptr, *EditButton = nullptr, *DeleteButton = nullptr,
              *DefaultButton = nullptr;
  // The box asking before an update or a clear, while it is open.
  tConfirmForm* UpdateConfirmForm = nullptr;

  void FillGrid() override;
  void FillRow(int Row) override;
  void SetAction(int NewAction) override;
  void SelectRow(int Col, int Row) override;
  void EditorExit(int Col, int Row) override;
  void DeleteSelection() override;
  void UpdateConfirm(bool Confirmed, int Row);
  void ClearConfirm(bool Confirmed);
  void NewButtonChange();
  void DefaultButtonChange();

private:
  void KeyChange(tKXButton32* Key, int KeyAction, int SecurityClass);
  std::unique_ptr<tKXList> shown_;
};

// The presets panel while it is open; null otherwise.
extern TCopyAudioPresetsForm* CopyAudioPresetsForm;
