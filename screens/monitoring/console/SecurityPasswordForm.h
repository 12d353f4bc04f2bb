// The lock screen of Unattended ("Console Locked"): one masked edit, which
// the keyboard alone reaches while every touch form ignores the screens.
// Enter with the Unattended password (or the service override) unlocks to
// the mode the console was in before; anything else clears the edit. The
// operator cannot close it: it goes when the console leaves Unattended.
// Also here: the masked edit the lock's forms share. GUI thread only.
#pragma once

#include <functional>

#include "platform/ui/StdCtrls.h"
#include "ui/kit/TouchForms.h"

// A password edit: "*" for each character, at most 30, and Enter, Escape
// and each change reported to its form.
class tSecurityEdit : public ui::TEdit {
public:
  explicit tSecurityEdit(ui::TComponent* Owner);
  std::function<void()> OnEnterKey, OnEscapeKey, OnTextChange;
  void KeyDown(int Key, ui::TShiftState Shift) override;
  void KeyPress(char& Key) override;
};

class TSecurityPasswordForm : public TTouchForm {
public:
  static constexpr int kWidth = 300, kHeight = 72;
  explicit TSecurityPasswordForm(ui::TComponent* Owner);
  ~TSecurityPasswordForm() override;

  tSecurityEdit* PasswordEdit = nullptr;
  // Set by the lock as it leaves Unattended; until then no close request
  // is granted.
  bool CloseAllowed = false;

  // A close request (the CLOSE key, the lock leaving Unattended): refused
  // while CloseAllowed is false; true when the form is closing.
  bool RequestClose();
  // Enter in the edit.
  void PasswordEntered();
};
extern TSecurityPasswordForm* SecurityPasswordForm;
