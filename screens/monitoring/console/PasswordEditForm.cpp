/*
 * Checks the existing password, compares the two new entries and hands the new password to
 * SetSecurityPassword. ShowPasswordEditForm makes or reuses the single form, and SetPasswordType
 * then takes a copy of the stored hash for later checks. PasswordType doubles as the active flag:
 * while it is 0, focus changes and confirmations are ignored, and the Console Security panel reads
 * it to light its password keys. After a change, a timer leaves the result readable before
 * ClosePanel runs.
 */
#include "screens/monitoring/console/PasswordEditForm.h"

#include "platform/sys/Messages.h"
#include "screens/monitoring/console/ConsoleSecurity.h"
#include "screens/monitoring/console/SecurityForm.h"
#include "screens/monitoring/console/SecurityPasswordForm.h"
#include "ui/kit/Indicators32.h"

TPasswordEditForm* PasswordEditForm = nullptr;

namespace {
constexpr int kPasswordScreenWidth = 1024, kPasswordScreenHeight = 768;
constexpr int kPasswordEditLeft = 170, kPasswordEditWidth = 170, kPasswordRowPitch = 34, kPasswordFirstRow = 40;

void RefreshSecurityPanelFromPasswordForm() {
  if (SecurityForm) SecurityForm->GetValues();
}
}  // namespace

TPasswordEditForm::TPasswordEditForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "PasswordEditForm", (kPasswordScreenWidth - kWidth) / 2, (kPasswordScreenHeight - kHeight) / 2, kWidth,
                 kHeight) {
  SetTitle("Change Password");
  auto edit = [this](const std::string& Name, const std::string& Caption, int Row) {
    NewPanelCaption(this, Name + "Label", Caption, 12, kPasswordFirstRow + Row * kPasswordRowPitch + 3, kPasswordEditLeft - 16, gfx::clBlack);
    auto* e = new tSecurityEdit(this);
    e->Name = Name;
    e->SetBounds(kPasswordEditLeft, kPasswordFirstRow + Row * kPasswordRowPitch, kPasswordEditWidth, 22);
    e->SetParent(this);
    e->OnEscapeKey = [this] { ClosePanel(); };
    return e;
  };
  ExistingEdit = edit("ExistingEdit", "existing password", 0);
  NewEdit = edit("NewEdit", "new password", 1);
  ConfirmNewEdit = edit("ConfirmNewEdit", "confirm new password", 2);
  ExistingEdit->OnEnterKey = [this] { NewEdit->SetFocus(); };
  ExistingEdit->OnExit = [this](ui::TObject*) { ExistingEditExit(); };
  NewEdit->OnEnterKey = [this] { ConfirmNewEdit->SetFocus(); };
  ConfirmNewEdit->OnEnterKey = [this] { ChangePassword(); };
  MessageLabel = NewPanelCaption(this, "MessageLabel", "", 12, kPasswordFirstRow + 3 * kPasswordRowPitch, kWidth - 24, gfx::clRed);
  OKButton = new tKXButton32(this);
  OKButton->Name = "OKButton";
  OKButton->SetBounds(kWidth - 88, kHeight - 36, 76, 26);
  OKButton->SetCaption("OK");
  OKButton->SetCurveMax(1);
  OKButton->SetEnabled(false);
  OKButton->SetParent(this);
  OKButton->OnChange = [this](ui::TObject*) {
    // Only the press counts; the release to 0 at the end of ChangePassword must not start another
    // change.
    if (OKButton->Value() != 0) ChangePassword();
  };
  if (CloseButton) CloseButton->OnChange = [this](ui::TObject*) { ClosePanel(); };
  closeTimer_ = std::make_unique<sys::TTimer>();
  closeTimer_->SetEnabled(false);
  closeTimer_->SetInterval(kChangedShownMs);
  closeTimer_->SetOnTimer([this] {
    closeTimer_->SetEnabled(false);
    ClosePanel();
  });
}

TPasswordEditForm::~TPasswordEditForm() {
  if (closeTimer_) closeTimer_->SetEnabled(false);
  // The edits go after this body: their last focus change must not reach
  // a form that has gone.
  ExistingEdit->OnExit = nullptr;
  PasswordType = 0;
  if (PasswordEditForm == this) PasswordEditForm = nullptr;
}

void TPasswordEditForm::SetPasswordType(uint8_t Type) {
  ExistingEdit->SetText("");
  NewEdit->SetText("");
  ConfirmNewEdit->SetText("");
  PasswordType = Type;
  SetTitle(Type == sptLive ? "Change Live Password" : "Change Unattended Password");
  ExistingPassword = SecurityPasswordHash(Type);
  MessageLabel->SetCaption("");
  OKButton->SetValue(0);
  // The panel's GetValues may give the focus to its own password edit, so the focus is set here
  // after it.
  RefreshSecurityPanelFromPasswordForm();
  ExistingEdit->SetFocus();
}

// The override is tried first. With no stored hash, only an empty entry passes otherwise, so a
// first password is set by leaving this edit blank.
bool TPasswordEditForm::ExistingPasswordValid() const {
  const std::string& typed = ExistingEdit->Text();
  if (OverridePasswordValid(typed)) return true;
  return ExistingPassword.empty() ? typed.empty() : VerifySecurityPassword(typed, ExistingPassword);
}

void TPasswordEditForm::ExistingEditExit() {
  // Type 0 means not yet set up or already closing; without this test, a closing form would
  // complain and pull the focus back.
  if (PasswordType == 0) return;
  if (ExistingPasswordValid()) {
    OKButton->SetEnabled(true);
    MessageLabel->SetCaption("");
    return;
  }
  MessageLabel->SetCaption("existing password is not correct");
  OKButton->SetEnabled(false);
  ExistingEdit->SetFocus();
}

void TPasswordEditForm::ChangePassword() {
  // While the timer runs the change is already stored; another Enter would be checked against the
  // old hash and store it again.
  if (PasswordType == 0 || closeTimer_->Enabled()) return;
  // Checked again because Enter in the last edit comes here even while OK is disabled.
  if (!ExistingPasswordValid()) {
    MessageLabel->SetCaption("existing password is not correct");
  } else if (NewEdit->Text() != ConfirmNewEdit->Text()) {
    MessageLabel->SetCaption("new passwords do not match");
  } else {
    const std::string& typed = NewEdit->Text();
    // A new password equal to the current one closes the form without storing. With no password
    // set and both new edits empty, typed.empty() gives true and nothing is stored.
    const bool same = ExistingPassword.empty() ? typed.empty() : VerifySecurityPassword(typed, ExistingPassword);
    if (same) {
      ClosePanel();
      return;
    }
    SetSecurityPassword(PasswordType, typed, true);
    MessageLabel->SetCaption(PasswordType == sptLive ? "Live password changed" : "Unattended password changed");
    closeTimer_->SetEnabled(true);
  }
  OKButton->SetValue(0);
}

void TPasswordEditForm::PlaceBelowSecurityPanel() {
  // With the panel at its starting place, top 178 and height 233, this form's 216 ends at 178 +
  // 233 + 216 = 627, within 768, so it goes at top 411 and left 279 + (466 - 360) / 2 = 332.
  if (SecurityForm && SecurityForm->Top() + SecurityForm->Height() + Height() <= kPasswordScreenHeight) {
    SetBounds(SecurityForm->Left() + (SecurityForm->Width() - Width()) / 2, SecurityForm->Top() + SecurityForm->Height(),
              Width(), Height());
  } else {
    SetBounds((kPasswordScreenWidth - Width()) / 2, (kPasswordScreenHeight - Height()) / 2, Width(), Height());
  }
}

void TPasswordEditForm::ClosePanel() {
  if (closeTimer_) closeTimer_->SetEnabled(false);
  // Type and pointer are cleared before the refresh, so the panel shows both password keys off,
  // and before FormClose, so the loss of focus is not checked.
  PasswordType = 0;
  if (PasswordEditForm == this) PasswordEditForm = nullptr;
  RefreshSecurityPanelFromPasswordForm();
  FormClose();
}

void ShowPasswordEditForm(uint8_t Type) {
  if (Type != sptLive && Type != sptUnattended) {
    if (PasswordEditForm) PasswordEditForm->ClosePanel();
    return;
  }
  if (!PasswordEditForm) {
    PasswordEditForm = new TPasswordEditForm(ScreenForms[0]);
    PasswordEditForm->SetVarPointer(&PasswordEditForm);
    PasswordEditForm->FormCreate();
  }
  PasswordEditForm->PlaceBelowSecurityPanel();
  PasswordEditForm->Show();
  PasswordEditForm->BringToFront();
  PasswordEditForm->SetPasswordType(Type);
}
