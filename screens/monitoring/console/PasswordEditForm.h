// "Change Password": the Live or the Unattended password changed from the
// Console Security panel, after the existing one (or the service override)
// is given and the new one typed twice. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/kit/TouchForms.h"

namespace sys {
class TTimer;
}
class tKXButton32;
class tKXLabel32;
class tSecurityEdit;

class TPasswordEditForm : public TTouchForm {
public:
  static constexpr int kWidth = 360, kHeight = 216;
  // How long "... password changed" stays readable before the form goes.
  static constexpr uint32_t kChangedShownMs = 1200;
  explicit TPasswordEditForm(ui::TComponent* Owner);
  ~TPasswordEditForm() override;

  tSecurityEdit *ExistingEdit = nullptr, *NewEdit = nullptr, *ConfirmNewEdit = nullptr;
  tKXLabel32* MessageLabel = nullptr;
  tKXButton32* OKButton = nullptr;
  // 0 none, 1 Live, 2 Unattended.
  uint8_t PasswordType = 0;
  // The hash of the password being changed, as the store held it when the
  // type was set ("" none): the existing password is checked against it.
  std::string ExistingPassword;

  // Clears the edits and takes the type (1 or 2) with its title and
  // existing password.
  void SetPasswordType(uint8_t Type);
  bool ExistingPasswordValid() const;
  // Leaving the existing password's edit.
  void ExistingEditExit();
  // Enter in the last edit, or OK.
  void ChangePassword();
  // Placed below the Console Security panel when it fits above the screen's
  // bottom, else centred on the screen.
  void PlaceBelowSecurityPanel();
  void ClosePanel();

private:
  std::unique_ptr<sys::TTimer> closeTimer_;
};
extern TPasswordEditForm* PasswordEditForm;

// Opens the form for the type (creating it when absent); type 0 closes it.
void ShowPasswordEditForm(uint8_t Type);
