// The address dialog of the engine host bench: the board's IP address and
// subnet mask, checked before they are sent.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class THostBenchForm;

class TChangeAddressDlg : public ui::TForm {
public:
  explicit TChangeAddressDlg(THostBenchForm* bench);

  ui::TLabel* IPAddressCaption = nullptr;
  ui::TEdit* IPAddressEdit = nullptr;
  ui::TLabel* SubnetCaption = nullptr;
  ui::TEdit* SubnetEdit = nullptr;
  ui::TButton* OKBtn = nullptr;
  ui::TButton* CancelBtn = nullptr;

  // Checks both texts; when both are good sends what changed and closes.
  void OKBtnClick();
  void CancelBtnClick();

  // A dotted address with its first byte lowest, as the host class keeps
  // it; false when the text is not four numbers 0 to 255.
  static bool ParseDotted(const std::string& text, uint32_t& address);

private:
  THostBenchForm* bench_;
};
