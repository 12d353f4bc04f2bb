// The cue group panels and their commands: the Snapshot Groups panel
// (1860), the relative-changes panel of one group (1884) and the cue modes
// indicator. Every change to the groups goes through the commands, which
// peers receive with the send flag clear. One instance of each panel at
// most. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Grids.h"
#include "ui/kit/ListForms.h"
#include "ui/kit/TouchForms.h"

class tKXButton32;
class tKXLabel32;

enum : uint16_t { kSnapshotGroupsCommand = 1860, kRelativeChangesCommand = 1884 };
enum : uint16_t { sgPanel = 0, sgNew = 1, sgRename = 2, sgMerge = 3, sgDelete = 9 };
enum : uint16_t { rcPanel = 0, rcModules = 1, rcCopy = 2 };

// The groups panel's actions.
enum : uint16_t {
  gaNone = 0,
  gaNewGroup = 1,
  gaRename = 2,
  gaMerge = 3,
  gaCopySectionScope = 4,
  gaChangeMembers = 5,
  gaCopyRelativeChanges = 6,
  gaDelete = 9
};

class TSnapshotGroupsForm : public TListForm {
public:
  explicit TSnapshotGroupsForm(ui::TComponent* Owner);
  ~TSnapshotGroupsForm() override;

  ui::TStringGrid* MembersGrid = nullptr;
  tKXLabel32* MarkerLabel = nullptr;
  tKXLabel32* Memo = nullptr;
  tKXButton32* NewGroupButton = nullptr;
  tKXButton32* RenameButton = nullptr;
  tKXButton32* DeleteButton = nullptr;
  tKXButton32* ChangeMembersButton = nullptr;
  tKXButton32* MergeButton = nullptr;
  tKXButton32* SectionScopeButton = nullptr;
  tKXButton32* ScopeButton = nullptr;
  tKXButton32* MaintainButton = nullptr;
  tKXLabel32* MaintainLabel1 = nullptr;
  tKXLabel32* MaintainLabel2 = nullptr;
  std::unique_ptr<tKXList> MembersList;  // the shown group's cues, not owned

  void GetValues() override;
  void FillRow(int Row) override;
  void SetActiveRow(int Row) override;
  void SetAction(int NewAction) override;
  void SelectRow(int Col, int Row) override;
  void EditorExit(int Col, int Row) override;
  // The group of the active row, 0 when the row is not a group.
  int ActiveGroup() const;
  // Makes group n the active row (and follows it in the scope panels).
  void MakeGroupCurrent(int GroupNumber);
  void FillMembers();
  void NewGroupButtonChange();
  void RenameButtonChange();
  void DeleteButtonChange();
  void MergeButtonChange();
  void ChangeMembersButtonChange();
  void ScopeButtonChange();
  void MaintainButtonChange();
  // The relative-changes panel asks for a group to copy from (true) or
  // gives up asking (false).
  void ChooseRelativeChangesSource(bool On);

private:
  void DrawMemberCell(int Col, int Row, gfx::TRect Rect);
  std::unique_ptr<tKXList> groups_;
  std::string prompt_;
};

class TRelativeChangesForm : public TTouchForm {
public:
  static constexpr int kColumns = 5, kRows = 4;
  explicit TRelativeChangesForm(ui::TComponent* Owner);
  ~TRelativeChangesForm() override;

  int SnapshotGroupNumber = 0;
  ui::TStringGrid* Grid = nullptr;
  tKXButton32* CopyButton = nullptr;
  std::unique_ptr<tKXList> SectionChangesList;  // one entry per section

  void SetGroup(int GroupNumber);
  void GetValues() override;
  // A touch on grid cell (Col, Row): row 0 the column headers, column 0
  // the row captions.
  void CellTouched(int Col, int Row);
  bool CellOn(int Col, int Row) const;
  void CopyButtonChange();
  void CopyFrom(int SourceGroup);

private:
  void DrawCell(int Col, int Row, gfx::TRect Rect);
};

class TCueModesForm : public TTouchForm {
public:
  explicit TCueModesForm(ui::TComponent* Owner);
  ~TCueModesForm() override;

  tKXLabel32* TitleText = nullptr;
  ui::TPanel* AutoUpdateBevel = nullptr;
  ui::TPanel* RelativeBevel = nullptr;
  tKXLabel32* AutoUpdateLabel = nullptr;
  tKXLabel32* AutoUpdateState = nullptr;
  tKXLabel32* RelativeLabel1 = nullptr;
  tKXLabel32* RelativeLabel2 = nullptr;
  tKXLabel32* RelativeState = nullptr;
  int AutoUpdateShown = -1, RelativeShown = -1;

  void GetValues() override;
  // Puts the panel on the window IniParameter names (0 main, 1 the first
  // meter bridge, 2 the overview screen), at the left edge near the foot.
  void PlaceOnHost();
  // A drop over another window: the panel moves there and remembers it.
  void DropOn(int Host, int Left, int Top);
  void KeepOrder();
  // Dragged from anywhere on it, by touch or by the mouse: framed while
  // it moves, carried onto the window under the pointer once the pointer
  // leaves its own, dropped into its window's client area on release.
  void TouchForm(int touchState, int x, int y) override;
  void PaintBackground() override;
  // The mouse's press, moves and release, in the panel's client points.
  void FormMouseDown(int X, int Y);
  void FormMouseMove(int X, int Y);
  void FormMouseUp(int X, int Y);
  bool Dragging = false;

private:
  void StartDrag(int X, int Y);
  // The pointer at the panel's client point (X, Y) during a drag.
  void DragTo(int X, int Y);
  void EndDrag();
  // The host number of the window holding the panel (0 when none other).
  int HostOfParent() const;
  gfx::TPoint grip_;
  bool mouseHeld_ = false;
};

extern TSnapshotGroupsForm* SnapshotGroupsForm;
extern TRelativeChangesForm* RelativeChangesForm;
extern TCueModesForm* CueModesForm;

// 0 off, 1 on, as the indicator shows them.
int AutoUpdateMode();
// 0 disabled, 1 enabled, 2 active (the current cue's group keeps some).
int RelativeChangesMode();
// The bevel colours (0x00BBGGRR) of the indicator states.
gfx::TColor AutoUpdateColour(int Mode);
gfx::TColor RelativeChangesColour(int Mode);
// The window a host number names, or null.
ui::TCustomForm* CueModesHost(int Host);

// The panels' commands, and the cue modes option ("DisplayCueModes").
void SnapshotGroupsPanelCommand(int32_t Index, int32_t Value);
void RelativeChangesPanelCommand(int32_t Group, int32_t Value);
void SetDisplayCueModes(bool On);
void RefreshCueModes();
// Registers 1860 and 1884 (the program's start) and opens the cue modes
// indicator when the option is on.
void InstallSnapshotGroupPanels();
