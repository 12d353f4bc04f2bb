/*
 * Lets the operator choose a security mode and apply it as a separate step. The choice waits in
 * NewSecurityMode while OperatorLock.SecurityMode holds the mode in force, and GetValues,
 * SetMessageLabel and PasswordRowVisible derive the keys, texts and password row from the two.
 * Confirm is where this panel changes the mode, through ConsoleSecurityCommand. The password form
 * and the restrictions panel are opened from here, report back so their keys follow, and are
 * closed together with this panel.
 */
#include "screens/monitoring/console/SecurityForm.h"

#include "screens/monitoring/console/ConsoleSecurity.h"
#include "screens/monitoring/console/LiveSecurity.h"
#include "screens/monitoring/console/PasswordEditForm.h"
#include "screens/monitoring/console/SecurityPasswordForm.h"
#include "screens/monitoring/model/OperatorLock.h"
#include "ui/kit/Indicators32.h"

TSecurityForm* SecurityForm = nullptr;

namespace {
constexpr int kSecurityScreenWidth = 1024, kSecurityScreenHeight = 768;
constexpr int kModeLeft = 12, kModeWidth = 100, kTextLeft = 132, kPasswordButtonLeft = 296;
constexpr int kSetupRow = 36, kLiveRow = 74, kUnattendedRow = 112, kLegendRow = 154, kMessageRow = 176,
              kPasswordRow = 200;
constexpr gfx::TColor kTextColour = gfx::clBlack, kMessageColour = gfx::clRed;
}  // namespace

// A top of (768 - 233) / 3 = 178 leaves 357 pixels below the panel, room for the 216 of the
// password form.
TSecurityForm::TSecurityForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "SecurityForm", (kSecurityScreenWidth - kWidth) / 2, (kSecurityScreenHeight - kHeight) / 3, kWidth,
                 kHeight) {
  SetTitle("Console Security");
  auto button = [this](const std::string& Name, const std::string& Caption, int Left, int Top, int Width) {
    auto* b = new tKXButton32(this);
    b->Name = Name;
    b->SetBounds(Left, Top, Width, 30);
    b->SetCaption(Caption);
    b->SetCurveMax(1);
    b->SetLatching(true);
    b->SetParent(this);
    return b;
  };
  // The key's own value is not read: ModeButtonChange records the Tag and GetValues then relights
  // the three keys, so pressing the lit key leaves it lit.
  auto mode = [&](const std::string& Name, const std::string& Caption, int Top, int32_t Tag) {
    tKXButton32* b = button(Name, Caption, kModeLeft, Top, kModeWidth);
    b->Tag = Tag;
    b->OnChange = [this, Tag](ui::TObject*) { ModeButtonChange(Tag); };
    return b;
  };
  SetupModeButton = mode("SetupModeButton", "Setup", kSetupRow, smSetup);
  NewPanelCaption(this, "SetupLabel", "All operations enabled", kTextLeft, kSetupRow + 7, 200, kTextColour);
  LiveModeButton = mode("LiveModeButton", "Live", kLiveRow, smLive);
  LiveAsteriskLabel = NewPanelCaption(this, "LiveAsteriskLabel", "*", kModeLeft + kModeWidth + 4, kLiveRow + 4, 12,
                                      kMessageColour, true);
  SetupLiveButton = button("SetupLiveButton", "set Live restrictions", kTextLeft, kLiveRow, 156);
  SetupLiveButton->OnChange = [this](ui::TObject*) { ShowLiveRestrictionsPanel(SetupLiveButton->Value(), true); };
  LivePasswordButton = button("LivePasswordButton", "set Live password", kPasswordButtonLeft, kLiveRow, 158);
  LivePasswordButton->OnChange = [this](ui::TObject*) {
    // The key going off passes type 0, which closes the form; pressing the other password key
    // while the form is open switches it to that type.
    ShowPasswordEditForm(LivePasswordButton->Value() != 0 ? sptLive : 0);
  };
  UnattendedModeButton = mode("UnattendedModeButton", "Unattended", kUnattendedRow, smUnattended);
  UnattendedAsteriskLabel = NewPanelCaption(this, "UnattendedAsteriskLabel", "*", kModeLeft + kModeWidth + 4,
                                            kUnattendedRow + 4, 12, kMessageColour, true);
  NewPanelCaption(this, "LockedLabel", "Console locked", kTextLeft, kUnattendedRow, 160, kTextColour);
  NewPanelCaption(this, "DisabledLabel", "All operations disabled", kTextLeft, kUnattendedRow + 15, 160, kTextColour);
  UnattendedPasswordButton =
      button("UnattendedPasswordButton", "set Unattended password", kPasswordButtonLeft, kUnattendedRow, 158);
  UnattendedPasswordButton->OnChange = [this](ui::TObject*) {
    ShowPasswordEditForm(UnattendedPasswordButton->Value() != 0 ? sptUnattended : 0);
  };
  NewPanelCaption(this, "LegendAsteriskLabel", "*", kModeLeft, kLegendRow, 12, kMessageColour, true);
  NewPanelCaption(this, "LegendLabel", "These require a password to unlock", kModeLeft + 14, kLegendRow, 260,
                  kTextColour);
  MessageLabel = NewPanelCaption(this, "MessageLabel", "", kModeLeft, kMessageRow, kWidth - 2 * kModeLeft,
                                 kMessageColour);
  PasswordLabel2 = NewPanelCaption(this, "PasswordLabel2", "Live", kModeLeft, kPasswordRow + 4, 30, kTextColour);
  PasswordLabel = NewPanelCaption(this, "PasswordLabel", "password:", kModeLeft + 30, kPasswordRow + 4, 70,
                                  kTextColour);
  PasswordEdit = new tSecurityEdit(this);
  PasswordEdit->Name = "PasswordEdit";
  PasswordEdit->SetBounds(kModeLeft + 102, kPasswordRow + 2, 150, 22);
  PasswordEdit->SetParent(this);
  PasswordEdit->OnTextChange = [this] { PasswordEditChange(); };
  PasswordEdit->OnEnterKey = [this] {
    if (TypedPasswordValid()) Confirm(true);
  };
  ApplyButton = button("ApplyButton", "Apply", kWidth - 2 * 80 - 4, kPasswordRow - 2, 76);
  ApplyButton->SetLatching(false);
  ApplyButton->OnChange = [this](ui::TObject*) {
    if (ApplyButton->Value() != 0) Confirm(false);
  };
  OKButton = button("OKButton", "OK", kWidth - 80 - 8, kPasswordRow - 2, 76);
  OKButton->SetLatching(false);
  OKButton->OnChange = [this](ui::TObject*) {
    if (OKButton->Value() != 0) Confirm(true);
  };
  if (CloseButton) CloseButton->OnChange = [this](ui::TObject*) { ShowConsoleSecurityPanel(0, 0, true); };
  // While the console is Unattended the choice starts at the mode to return to, not at Unattended
  // itself.
  NewSecurityMode = OperatorLock.SecurityMode == smUnattended ? OperatorLock.ModeBeforeUnattended
                                                              : OperatorLock.SecurityMode;
  // The restrictions panel also opens and closes by its own command, from
  // a macro or a peer: the key follows it whichever way it went.
  LiveSecurityPanelChanged = [this] {
    SetupLiveButton->SetValue(LiveSecurityPanelOpen());
    Invalidate();
  };
}

TSecurityForm::~TSecurityForm() {
  // The callback captures this panel, so it must not outlive it.
  LiveSecurityPanelChanged = nullptr;
  if (SecurityForm == this) SecurityForm = nullptr;
}

// Depends on the mode in force as well as the choice: Live to Setup with a Live password set shows
// the row, while Live to Unattended does not.
bool TSecurityForm::PasswordRowVisible() const {
  return OperatorLock.SecurityMode == smLive && NewSecurityMode == smSetup && SecurityPasswordSet(sptLive);
}

bool TSecurityForm::TypedPasswordValid() const { return LivePasswordValid(PasswordEdit->Text()); }

void TSecurityForm::GetValues() {
  SetupModeButton->SetValue(NewSecurityMode == smSetup);
  LiveModeButton->SetValue(NewSecurityMode == smLive);
  UnattendedModeButton->SetValue(NewSecurityMode == smUnattended);
  SetupLiveButton->SetValue(LiveSecurityPanelOpen());
  // The password keys follow the mode in force: choosing Setup while still in Live does not enable
  // them until it is applied.
  const bool setup = OperatorLock.SecurityMode == smSetup;
  const uint8_t editing = PasswordEditForm ? PasswordEditForm->PasswordType : 0;
  LivePasswordButton->SetValue(editing == sptLive);
  LivePasswordButton->SetEnabled(setup);
  UnattendedPasswordButton->SetValue(editing == sptUnattended);
  UnattendedPasswordButton->SetEnabled(setup);
  LiveAsteriskLabel->SetVisible(SecurityPasswordSet(sptLive));
  UnattendedAsteriskLabel->SetVisible(SecurityPasswordSet(sptUnattended));
  const bool row = PasswordRowVisible();
  PasswordLabel2->SetVisible(row);
  PasswordLabel->SetVisible(row);
  PasswordEdit->SetVisible(row);
  if (row && PasswordEdit->CanFocus()) PasswordEdit->SetFocus();
  SetMessageLabel();
  // OK also works when there is nothing to apply, since Confirm then just closes the panel; Apply
  // is disabled in that case by SetMessageLabel.
  OKButton->SetEnabled(!row || TypedPasswordValid());
  Invalidate();
}

// The first matching case wins. In Live with a password set, choosing Setup gives apply false and
// the request for the password; once the typed text is valid, the text turns to the disable
// message and Apply is enabled.
void TSecurityForm::SetMessageLabel() {
  const int32_t mode = OperatorLock.SecurityMode;
  const bool row = PasswordRowVisible();
  std::string text;
  bool apply = !row || TypedPasswordValid();
  if (NewSecurityMode == mode) {
    apply = false;
  } else if (NewSecurityMode == smLive) {
    text = "Press Apply or OK to enable Live Security";
  } else if (NewSecurityMode == smUnattended) {
    // Without a password the lock screen could never be left.
    if (SecurityPasswordSet(sptUnattended)) {
      text = "Press Apply or OK to enable Unattended Security";
    } else {
      text = kNoUnattendedPasswordText;
      apply = false;
    }
  } else if (mode == smUnattended || !row || TypedPasswordValid()) {
    text = "Press Apply or OK to disable Security";
  } else {
    text = "Enter the Live password then press Apply or OK";
  }
  MessageLabel->SetCaption(text);
  ApplyButton->SetEnabled(apply);
}

void TSecurityForm::ModeButtonChange(int32_t Mode) {
  NewSecurityMode = Mode;
  GetValues();
}

void TSecurityForm::PasswordEditChange() {
  OKButton->SetEnabled(!PasswordRowVisible() || TypedPasswordValid());
  SetMessageLabel();
}

void TSecurityForm::Confirm(bool Closing) {
  const bool row = PasswordRowVisible();
  if (row && !TypedPasswordValid()) {
    ApplyButton->SetValue(0);
    OKButton->SetValue(0);
    return;
  }
  // Reached only with text that passed TypedPasswordValid. The override also issues the sptReset
  // change, before the mode command.
  if (row && OverridePasswordValid(PasswordEdit->Text())) SetSecurityPassword(sptReset, "", true);
  // Stays true when the mode is unchanged, so OK closes the panel without running a mode command.
  bool applied = true;
  if (NewSecurityMode != OperatorLock.SecurityMode) applied = ConsoleSecurityCommand(NewSecurityMode, true);
  // Apply keeps the panel open unless the console is now Unattended. The return matters: the lines
  // below use controls of a panel that has just been told to close.
  if (applied && (Closing || OperatorLock.SecurityMode == smUnattended)) {
    ShowConsoleSecurityPanel(0, 0, true);
    return;
  }
  ApplyButton->SetValue(0);
  OKButton->SetValue(0);
  // After Apply, or a command that was not carried out, the password is wiped and must be typed
  // again if the row is still needed.
  PasswordEdit->SetText("");
  GetValues();
}

void TSecurityForm::ClosePanel(bool ToNetwork) {
  // Cleared first, so closing the restrictions panel does not call back into a panel that is
  // itself going away.
  LiveSecurityPanelChanged = nullptr;
  ShowPasswordEditForm(0);
  ShowLiveRestrictionsPanel(0, ToNetwork);
  if (SecurityForm == this) SecurityForm = nullptr;
  FormClose();
}
