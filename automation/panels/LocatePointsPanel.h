// The Locate Points panel (3300/0): the session's locate points in time
// order with the key each is on and its name; capture, new, change,
// rename, assign and delete; and the pre-roll setting used when Play
// starts with a locate. Every change to the points goes through the 3300
// commands, which peers receive with the send flag clear. One panel at
// most. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/kit/ListForms.h"

class tKXButton32;
class tKXLabel32;
class TButtonListFrame;
class TTimecodeEditForm;

// The panel's actions.
enum : uint16_t { laNone = 0, laCapture = 1, laNew = 2, laChange = 3, laRename = 4, laAssign = 5, laDelete = 6 };

class TLocatesForm : public TListForm {
public:
  static constexpr int kWidth = 520, kHeight = 340;
  explicit TLocatesForm(ui::TComponent* Owner);
  ~TLocatesForm() override;

  tKXButton32* CaptureButton = nullptr;
  tKXButton32* NewButton = nullptr;
  tKXButton32* ChangeButton = nullptr;
  tKXButton32* RenameButton = nullptr;
  tKXButton32* AssignButton = nullptr;
  tKXButton32* DeleteButton = nullptr;
  TButtonListFrame* ButtonList = nullptr;
  tKXLabel32* PrerollLabel = nullptr;
  tKXLabel32* PrerollReadout = nullptr;
  tKXLabel32* FramesLabel = nullptr;
  // The "Enter Time" window of the new and change actions, while open.
  TTimecodeEditForm* TimecodeEditForm = nullptr;

  void GetValues() override;
  void FillRow(int Row) override;
  void SetAction(int NewAction) override;
  void SelectRow(int Col, int Row) override;
  void EditorExit(int Col, int Row) override;
  // The points changed: the grid again, the point at Row selected (-1 none).
  void LocatesChanged(int32_t Row);
  // The readout's text typed: 0 to 99 sets the pre-roll, anything else
  // shows the setting again.
  void PrerollTyped(const std::string& Text);
  // The encoder turned the readout.
  void PrerollTurned();
  void TouchForm(int touchState, int x, int y) override;
  // Closes the "Enter Time" window (its field editor first), then the panel.
  void ClosePanel();

  void CaptureButtonChange();
  void NewButtonChange();
  void ChangeButtonChange();
  void RenameButtonChange();
  void AssignButtonChange();
  void DeleteButtonChange();

private:
  void OpenTimeWindow(int32_t Time);
  void CloseTimeWindow();
  void TimeWindowOK();
  void ShowAssignList();
  void AssignChosen();
  void ButtonsForAction();
};

extern TLocatesForm* LocatesForm;
// 3300/0: 1 opens, 0 closes, 2 closes when on top else brings to front,
// negative toggles.
void LocatePointsPanelCommand(int32_t Value);
// Registers 3300/0 and the panel's open-panel entry (the program's start).
void InstallLocatePointsPanel();
