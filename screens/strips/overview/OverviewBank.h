// A bank's overview window: the twelve strips of one fader bank as a row of
// overview tiles in a small touch window on the overview screen or on the
// master screen, dragged by its title. A bank gets one when the operator
// puts it on an overview (the bank's overview mode: 1 small on the overview
// screen, 2 small on the master screen, 3 and 4 large); its place is kept
// in the bank record, so it travels with the session. A bank never placed
// goes to the first free cell of the screen's grid of 170 by 250.
// GUI thread only.
#pragma once

#include <array>

#include "ui/kit/TouchForms.h"

class tKXBevel32;
class TOverviewChannelForm;
struct tChannelBankRec;

class TOverviewBankForm : public TTouchForm {
public:
  static constexpr int kCellWidth = 170, kCellHeight = 250;
  static constexpr int kLargeWidth = 338, kLargeHeight = 500;
  // Owner: the screen form the window stands on.
  TOverviewBankForm(ui::TComponent* Owner, bool isDoubleSize);
  ~TOverviewBankForm() override;

  // Shows bank anIndex of the console's banks; without such a bank the
  // window and its tiles close.
  void SetBank(int anIndex);
  // The twelve tiles bound to the bank's channels again.
  void RebuildChannels();
  // The first free cell for a bank never placed.
  void SetBankPosition();
  // Dragged by its title, the bank keeps the place on every move.
  void TouchForm(int touchState, int x, int y) override;
  // The tiles close, then the window.
  void CloseWindow();
  // The place lives in the bank, not in the settings.
  void FormDestroy() override {}

  tKXBevel32* BankBevel = nullptr;
  std::array<TOverviewChannelForm*, 12> ChannelForms{};
  tChannelBankRec* BankRec = nullptr;
  const bool DoubleSize;
};

// Makes, remakes or frees the overview window of a bank by its overview
// mode: mode 0 frees it; a window of the wrong size or on the other screen
// is made again (a move to the other screen takes a free cell there).
void UpdateBankOverviewForm(int BankIndex);
// The bank's window shows the bank again (after an edit of its channels,
// name or colour); nothing without one.
void RefreshBankOverview(int BankIndex);
// Every bank's window shows its bank again.
void RefreshBankOverviews();
// Closes and frees a bank's overview window.
void CloseBankOverviewForm(ui::TForm* Form);
// Fills the model's hooks of the bank overview windows.
void InstallOverviewBanks();
