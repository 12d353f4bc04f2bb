// The "Snapshot Control by MIDI" panel and its commands (1780): the
// operator gives each cue the control change on MIDI channel 16 that fires
// it and that it sends when fired. Every change goes through the commands,
// which peers receive with the send flag clear. One instance at most.
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "console/OpenPanels.h"
#include "ui/kit/ListForms.h"

class tKXButton32;
class tKXList;
class TButtonListFrame;
namespace ui {
class TMemo;
}

enum : uint16_t { kMIDIControlCommand = 1780 };
enum : uint16_t { mcPanel = 0, mcChange = 1, mcClear = 2 };
// The panel's actions: the button list of free numbers is shown, or the
// cues to clear are being picked.
enum : uint16_t { maNone = 0, maChange = 1, maClear = 2 };

class TMIDIcontrolForm : public TListForm, public IMIDIControlPanel {
public:
  explicit TMIDIcontrolForm(ui::TComponent* Owner);
  ~TMIDIcontrolForm() override;

  tKXButton32* MIDIoutputButton = nullptr;
  tKXButton32* MIDIcontrolButton = nullptr;
  tKXButton32* ClearButton = nullptr;
  tKXButton32* ChangeButton = nullptr;
  TButtonListFrame* ButtonListFrame = nullptr;
  ui::TMemo* Memo1 = nullptr;

  void GetValues() override;
  void FillGrid() override;
  void FillRow(int Row) override;
  bool CellHighlighted(int Col, int Row) override;
  void SelectRow(int Col, int Row) override;
  void SetAction(int NewAction) override;
  void RepaintItem(int Index) override;
  // One button a number no other cue holds; the selected cue's own shows
  // pressed.
  void FillButtonList();
  void ButtonListChange(ui::TObject* Sender);
  void ChangeButtonChange();
  void ClearButtonChange();
  // Every picked cue loses its number, then the action ends.
  void ConfirmClear();

  // ---- IMIDIControlPanel ----
  void RefreshValues() override { GetValues(); }
  void RefreshCue(int32_t Index) override;

private:
  void DrawCell(int Col, int Row, gfx::TRect Rect, ui::TGridDrawState State);
  // The selected cue's row stays the active one.
  void KeepSelectedRowActive();
  std::unique_ptr<tKXList> cues_;  // the cue list's cues in order, not owned
  TOpenPanelEntry<IMIDIControlPanel> view_{this};
};

extern TMIDIcontrolForm* MIDIcontrolForm;

// 1780/0: 1 opens the panel, 0 closes it, 2 closes it when it is on top
// and else brings it to the front, -1 toggles; then the views refresh.
void ShowMIDIcontrolPanel(int32_t Index, int32_t Value);
// Registers group 1780 (the program's start).
void RegisterMIDIControlCommands();
