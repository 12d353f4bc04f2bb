// "Optocore Details": every rack on the two loops with its cards and, for
// each output card, the engine that feeds it; the loop and engine capacity
// totals; and three actions that make the other consoles agree with this
// one about which engine feeds which rack outputs. Opened from the Audio
// I-O panel, one at a time. GUI thread only.
#pragma once

#include <array>
#include <string>

#include "ui/kit/TouchForms.h"

namespace ui {
class TStringGrid;
}
class tKXButton32;
class tKXLabel32;
class tConfirmForm;
class tVScroller32;

class TConformOptocoreForm : public TTouchForm {
public:
  static constexpr int kColumns = 19;
  explicit TConformOptocoreForm(ui::TComponent* Owner);
  ~TConformOptocoreForm() override;

  ui::TStringGrid* IOGrid = nullptr;
  // One step a rack row; the grid and the scroller follow each other.
  tVScroller32* IOScroller = nullptr;
  tKXLabel32* TotalInputs1Label = nullptr;
  tKXLabel32* TotalOutputs1Label = nullptr;
  tKXLabel32* TotalAvailable1Label = nullptr;
  tKXLabel32* TotalInputs2Label = nullptr;
  tKXLabel32* TotalOutputs2Label = nullptr;
  tKXLabel32* TotalAvailable2Label = nullptr;
  tKXLabel32* EngineInputsLabel = nullptr;
  tKXLabel32* EngineOutputsLabel = nullptr;
  tKXLabel32* SampleRateLabel = nullptr;
  tKXLabel32* Fibre1SpeedLabel = nullptr;
  tKXLabel32* Fibre2SpeedLabel = nullptr;
  tKXLabel32* MaxLength1Label = nullptr;
  tKXLabel32* MaxLength2Label = nullptr;
  tKXLabel32* MessageLabel = nullptr;
  tKXButton32* CancelButton = nullptr;
  tKXButton32* ClearAllOutputsButton = nullptr;
  tKXButton32* BroadcastAllOutputsButton = nullptr;
  tKXButton32* BroadcastMyOutputsButton = nullptr;
  tConfirmForm* ClearConfirmForm = nullptr;

  void GetValues() override;
  // Closes the confirmation and the panel; the Audio I-O panel's
  // "Optocore Details" goes off.
  void CloseForm();
  void FillIOGrid();
  void BroadcastAllOutputs();
  void BroadcastMyOutputs();
  void IOGridTopLeftChanged();
  void IOScrollerChange();
  void ClearAllOutputsButtonChange();
  void BroadcastAllOutputsButtonChange();
  void BroadcastMyOutputsButtonChange();

private:
  void FillConformRow(int Row, int Rack);
  // The rack rows the grid shows at once.
  int GridPage() const;
  void ActionButtonChange(tKXButton32* Button, const std::string& Message, void (TConformOptocoreForm::*Action)());
  void ClearAllOutputs();
  void CloseConfirm();
  int rowsUsed_ = 0;
};

// The panel while it is open; null otherwise.
extern TConformOptocoreForm* ConformOptocoreForm;
// Opens the panel over the Audio I-O panel's rack area, or brings the open
// one to the front.
void ShowConformOptocorePanel();
void CloseConformOptocorePanel();
// The text of a rack's device in the ID column: "2.04" for loop 2, ID 3.
std::string ConformDeviceText(int Port);
