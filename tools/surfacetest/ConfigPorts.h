// "Configure Ports": for the surface ports 0 to 7, whether each is
// enabled, its baud rate and the COM port it uses. Edits stay in the
// dialog's copies until OK, which restarts the surface link with them and
// writes Serial.ini.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TZ6TestForm;

class TConfigPortsForm : public ui::TForm {
public:
  explicit TConfigPortsForm(TZ6TestForm* main);

  uint16_t tmpEnabMask = 0;
  std::array<int32_t, 8> tmpBauds{};
  std::array<int16_t, 8> tmpComPorts{};
  bool GettingValues = false;

  std::array<ui::TCheckBox*, 8> EnabledBoxes{};
  ui::TCheckBox* EnabledAllBox = nullptr;
  std::array<ui::TComboBox*, 8> BaudBoxes{};
  ui::TComboBox* BaudAllBox = nullptr;
  std::array<ui::TComboBox*, 8> ComBoxes{};
  ui::TButton* OKButton = nullptr;
  ui::TButton* CancelButton = nullptr;

  void GetValues();
  void FillComPortsLists();
  void BaudAllBoxChange();
  void BaudBoxChange(ui::TComboBox* box);
  void ComBoxChange(ui::TComboBox* box);
  void EnabledAllBoxClick();
  void EnabledBoxClick(ui::TCheckBox* box);
  void OKButtonClick();
  void CancelButtonClick();
  // Closing in any way: the main window frees the dialog and sets its
  // "Configure_Ports" button off.
  void Close();

  // The leading number of a list entry (the text up to its first blank);
  // false when there is none.
  static bool LeadingNumber(const std::string& text, int32_t& number);

private:
  TZ6TestForm* main_;
};
