/*
 * Provides the masked edit with key callbacks, and the lock form that turns a typed password into
 * a command to leave Unattended. Enter travels from tSecurityEdit::KeyDown through OnEnterKey to
 * PasswordEntered, which checks the text and asks for the earlier mode. PasswordEntered does not
 * close the form directly; close requests go through RequestClose, which depends on CloseAllowed.
 */
#include "screens/monitoring/console/SecurityPasswordForm.h"

#include "screens/monitoring/console/ConsoleSecurity.h"
#include "screens/monitoring/model/OperatorLock.h"
#include "ui/kit/Indicators32.h"

TSecurityPasswordForm* SecurityPasswordForm = nullptr;

namespace {
constexpr int kLockScreenWidth = 1024, kLockScreenHeight = 768;
constexpr int kLockMaxTyped = 30;
}  // namespace

tSecurityEdit::tSecurityEdit(ui::TComponent* Owner) : ui::TEdit(Owner) {
  PasswordChar = '*';
  MaxLength = kLockMaxTyped;
}

void tSecurityEdit::KeyDown(int Key, ui::TShiftState Shift) {
  if (Key == ui::VK_RETURN && OnEnterKey) {
    OnEnterKey();
    return;
  }
  if (Key == ui::VK_ESCAPE && OnEscapeKey) {
    OnEscapeKey();
    return;
  }
  ui::TEdit::KeyDown(Key, Shift);
}

void tSecurityEdit::KeyPress(char& Key) {
  // Enter and Escape were taken as keys; they never go into the text.
  if (Key == '\r' || Key == 27) return;
  const std::string before = Text();
  ui::TEdit::KeyPress(Key);
  // Comparing the text filters out keys that changed nothing, such as a character typed when the
  // 30 are full.
  if (Text() != before && OnTextChange) OnTextChange();
}

// The top of 768 - 2 * 72 = 624 leaves one form height free below it.
TSecurityPasswordForm::TSecurityPasswordForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "SecurityPasswordForm", (kLockScreenWidth - kWidth) / 2, kLockScreenHeight - 2 * kHeight, kWidth,
                 kHeight) {
  SetTitle("Console Locked");
  KeepOnCloseAll = true;
  PasswordEdit = new tSecurityEdit(this);
  PasswordEdit->Name = "PasswordEdit";
  PasswordEdit->SetBounds(20, 36, kWidth - 40, 22);
  PasswordEdit->SetParent(this);
  PasswordEdit->OnEnterKey = [this] { PasswordEntered(); };
  // Nothing on the screen offers a way out: only the password opens it.
  if (CloseButton) {
    CloseButton->OnChange = [this](ui::TObject*) { RequestClose(); };
    CloseButton->SetVisible(false);
  }
}

TSecurityPasswordForm::~TSecurityPasswordForm() {
  if (SecurityPasswordForm == this) SecurityPasswordForm = nullptr;
}

bool TSecurityPasswordForm::RequestClose() {
  if (!CloseAllowed) return false;
  FormClose();
  return true;
}

void TSecurityPasswordForm::PasswordEntered() {
  // A copy, since the edit is emptied before the checks; a wrong entry then leaves it blank.
  const std::string typed = PasswordEdit->Text();
  PasswordEdit->SetText("");
  if (OverridePasswordValid(typed)) {
    SetSecurityPassword(sptReset, "", true);
  } else if (!UnattendedPasswordValid(typed)) {
    return;
  }
  ConsoleSecurityCommand(OperatorLock.ModeBeforeUnattended, true);
}
