// The Console Security panel: the operator picks Setup, Live or Unattended
// and applies it, with the Live password to leave Live when one is set;
// from here the Live restrictions panel and the password form open. GUI
// thread only.
#pragma once

#include <cstdint>

#include "ui/kit/TouchForms.h"

class tKXButton32;
class tKXLabel32;
class tSecurityEdit;

class TSecurityForm : public TTouchForm {
public:
  static constexpr int kWidth = 466, kHeight = 233;
  explicit TSecurityForm(ui::TComponent* Owner);
  ~TSecurityForm() override;

  tKXButton32 *SetupModeButton = nullptr, *LiveModeButton = nullptr, *UnattendedModeButton = nullptr;
  tKXButton32 *SetupLiveButton = nullptr, *LivePasswordButton = nullptr, *UnattendedPasswordButton = nullptr;
  tKXLabel32 *LiveAsteriskLabel = nullptr, *UnattendedAsteriskLabel = nullptr, *MessageLabel = nullptr;
  tKXLabel32 *PasswordLabel2 = nullptr, *PasswordLabel = nullptr;
  tSecurityEdit* PasswordEdit = nullptr;
  tKXButton32 *ApplyButton = nullptr, *OKButton = nullptr;
  // The mode chosen here, not yet applied.
  int32_t NewSecurityMode = 0;

  void GetValues() override;
  void SetMessageLabel();
  // The Live password row: leaving Live for Setup needs the password.
  bool PasswordRowVisible() const;
  bool TypedPasswordValid() const;
  void ModeButtonChange(int32_t Mode);
  // OK (Closing) or Apply.
  void Confirm(bool Closing);
  void PasswordEditChange();
  // Closes the panel with the password form and the restrictions panel.
  void ClosePanel(bool ToNetwork);
};
extern TSecurityForm* SecurityForm;
