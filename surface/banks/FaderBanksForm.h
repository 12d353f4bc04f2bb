// The "Fader Banks" panel: the bank keys of the left, centre and right
// fader bays, three layers each, with each layer's name and include key,
// and below them the editor of the selected bank: its two names, lock,
// clear, and the swap, move and copy requests that take a second key. Every
// change goes through the Fader Banks commands; the panel only reads the
// layout and runs them, as this console's own change. One panel at most,
// on the main screen. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/kit/TouchForms.h"

class tKXButton32;
class tKXLabel32;

class TFaderBanksForm : public TTouchForm {
public:
  static constexpr int kBays = 3, kLayers = 3, kRows = 5;
  static constexpr int kClientWidth = 733, kClientHeight = 572;

  explicit TFaderBanksForm(ui::TComponent* Owner);

  // Every key, the include keys and the layer names again (after every
  // bank command).
  void RefreshKeys();
  // A bank key pressed: the second key of a pending swap or copy, or the
  // bank the editor shows.
  void SelectBank(int Surface, int Layer, int Row);
  // The editor's keys.
  void ClearPressed();
  void LockChanged(bool Locked);
  void RequestPressed(int Command, bool Down);
  void NameEdited(int Which, const std::string& Text);

  // The bay's key at (layer, row) (bays 1 to 3), or none.
  tKXButton32* BankKey(int Surface, int Layer, int Row) const;
  tKXButton32* IncludeKey(int Surface, int Layer) const;
  tKXLabel32* LayerNameLabel(int Surface, int Layer) const;
  int SelectedSlot() const { return selected_; }
  int PendingCommand() const { return pending_; }
  tKXLabel32* NameLabel = nullptr;
  tKXLabel32* SubNameLabel = nullptr;
  tKXButton32* LockKey = nullptr;
  tKXButton32* ClearKey = nullptr;
  tKXButton32* SwapKey = nullptr;
  tKXButton32* MoveKey = nullptr;
  tKXButton32* CopyKey = nullptr;
  tKXLabel32* MessageLine = nullptr;

private:
  void DrawKey(int Surface, int Layer, int Row);
  void ShowEditor();
  // The bay's column on the panel: left, centre, right.
  static int Column(int Surface) { return Surface == 1 ? 0 : Surface == 3 ? 1 : 2; }
  std::array<std::array<std::array<tKXButton32*, kRows>, kLayers>, kBays> keys_{};
  std::array<std::array<tKXButton32*, kLayers>, kBays> include_{};
  std::array<std::array<tKXLabel32*, kLayers>, kBays> names_{};
  int32_t selected_ = -1;  // the slot of the selected key
  int pending_ = 0;        // 6 swap, 7 move or 8 copy while the panel waits for the second key
};

// The panel while it is open; null otherwise.
extern TFaderBanksForm* FaderBanksForm;
// Command 1700/0: -1 toggles, 0 closes, 1 opens, 2 closes the panel when it
// is on top and brings it to the front otherwise.
void FaderBanksPanelCommand(int32_t Value);
