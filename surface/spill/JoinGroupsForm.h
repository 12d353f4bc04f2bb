// The "Join Groups" panel: every mix group in a grid of twelve to a row,
// each made join-active by a touch; the channel sets above them, a touch
// on which joins a whole set to the active groups (or, with none active,
// makes the set's groups active); and keys that route every input not
// being touched to the active groups, take them all off, or cancel the
// selection. Joining itself lives in the console model; the panel follows
// it by its check every 100 ms. One panel at most, on the main screen.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/Messages.h"
#include "platform/ui/Grids.h"
#include "ui/kit/ListForms.h"

class tChannel;
class tKXButton32;
class tKXLabel32;

class TJoinGroupsForm : public TListForm {
public:
  static constexpr int kGroupColumns = 12, kSetColumns = 8, kCellHeight = 40, kSetRowHeight = 24;

  explicit TJoinGroupsForm(ui::TComponent* Owner);
  ~TJoinGroupsForm() override;

  ui::TStringGrid* SetsGrid = nullptr;
  tKXLabel32* MessageLabel = nullptr;
  tKXButton32* ClearAllButton = nullptr;
  tKXButton32* JoinAllButton = nullptr;
  tKXButton32* CancelSelectionButton = nullptr;
  tKXButton32* CancelOnCloseButton = nullptr;
  uint32_t SelectedSets = 0;

  void GetValues() override;
  void FillRow(int) override {}
  void GridTouched(int X, int Y) override;
  bool CellHighlighted(int Col, int Row) override;
  void SetsTouched(int X, int Y);

  // The group's join-active switch: toggled, or on.
  static void ActivateGroup(tChannel* Group, bool Toggle);
  void ChannelSetJoinLeave(int Set);
  void GroupSetActivate(int Set);
  void ConnectAllInputs(bool Connect);
  void CancelSelection();
  void GetSelectedSets();
  void DisplayMessage();
  int CellToSet(int Col, int Row) const { return Col + Row * kSetColumns; }
  // The group at a cell of the group grid, or none.
  tChannel* GroupAt(int Col, int Row) const;
  // The 100 ms check: a change of the joining or the names reloads.
  void CheckRefresh();
  // Closing: with "cancel on close" the selection ends first.
  void CloseWithOption();

private:
  void DrawGroupCell(int Col, int Row, gfx::TRect Rect);
  void DrawSetCell(int Col, int Row, gfx::TRect Rect);
  uint64_t ShownState() const;
  std::vector<tChannel*> groups_;
  std::unique_ptr<tKXList> list_;
  uint64_t shownState_ = 0;
  sys::TTimer refreshTimer_;
};

// The panel while it is open; null otherwise.
extern TJoinGroupsForm* JoinGroupsForm;
// 2110/0: -1 toggles, 0 closes, 1 opens, 2 closes the panel when it is on
// top and brings it to the front otherwise.
void JoinGroupsPanelCommand(int32_t Value);
// Registers 2110/0 (the program's start).
void RegisterJoinGroupsCommands();
