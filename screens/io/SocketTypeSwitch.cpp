/*
 * Shows two keys, line out and AES, as one exclusive choice and writes it through a hidden key
 * bound to the card's mode controller. A press goes through the question and its answer to
 * ApplyModeSwitch, which sets the controller. SocketDisableSwitchValueChange then reads the mode
 * back, and a Show method sets keys, state and strips to match. Changes from elsewhere enter at
 * that same handler, so both end in the same display.
 */
#include "screens/io/SocketTypeSwitch.h"

#include "core/model/ControllerIDs.h"
#include "core/model/ModuleTypes.h"
#include "screens/io/SocketStrips.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"

namespace {

const char* const kModeSwitchQuestion = "Changing this setting will affect audio outputs on the rack - Continue?";

}  // namespace

TSocketTypeSwitchForm::TSocketTypeSwitchForm(ui::TComponent* Owner) : TChannelForm(Owner) {
  SetBounds(0, 0, kSocketTypeSwitchWidth, kSocketTypeSwitchHeight);
  SetColor(0x00404040);
  ButtonLineOut = NewKey(this, "ButtonLineOut", "Line out", 2, 3, kSocketTypeSwitchWidth - 4, 20, true);
  ButtonAES = NewKey(this, "ButtonAES", "AES", 2, 27, kSocketTypeSwitchWidth - 4, 20, true);
  // Never seen or pressed: it carries the message header that ties the form to the controller.
  SocketDisableSwitch = NewKey(this, "SocketDisableSwitch", "", 0, 0, 1, 1, true);
  SocketDisableSwitch->SetMessageHeader(StripHeader(ci::socket::SocketDisable, mtOutputSocket));
  SocketDisableSwitch->SetVisible(false);
  ButtonAES->OnChange = [this](ui::TObject*) { ButtonAESChange(); };
  ButtonLineOut->OnChange = [this](ui::TObject*) { ButtonLineOutChange(); };
  SocketDisableSwitch->OnValueChange = [this](ui::TObject*) { SocketDisableSwitchValueChange(); };
  // Gives activeSocketButton its first value; the strip lists are still empty.
  ShowLineOutMode();
}

// The lists hold plain pointers to strips owned elsewhere. They must be emptied before the handler
// below runs, as it goes through them to enable and disable strips.
void TSocketTypeSwitchForm::SetChannel(tConsoleList* aChannel) {
  if (!aChannel) {
    lineButtons.clear();
    aesButtons.clear();
  }
  TChannelForm::SetChannel(aChannel);
  SocketDisableSwitchValueChange();
}

// A strip can be registered at any time: it is enabled or disabled at once for the present mode.
void TSocketTypeSwitchForm::RegisterAESButton(TSocketOutChannelForm* Strip) {
  aesButtons.push_back(Strip);
  UpdateOutputPanels();
}

void TSocketTypeSwitchForm::RegisterLineOutButton(TSocketOutChannelForm* Strip) {
  lineButtons.push_back(Strip);
  UpdateOutputPanels();
}

// Pressing the key of the mode already in force asks nothing; its value is only put back to 1, so
// one key stays lit.
void TSocketTypeSwitchForm::ButtonAESChange() {
  if (activeSocket == TSocketMode::AES)
    ButtonAES->SetValue(1);
  else
    AskModeSwitch(ButtonAES);
}

void TSocketTypeSwitchForm::ButtonLineOutChange() {
  if (activeSocket == TSocketMode::LineOut)
    ButtonLineOut->SetValue(1);
  else
    AskModeSwitch(ButtonLineOut);
}

void TSocketTypeSwitchForm::AskModeSwitch(tKXButton32* Button) {
  if (SkipConfirmation || !ClrSelSocket) {
    ConfirmModeSwitch(Button, true);
    return;
  }
  // The answer may arrive after this call has returned, so form and key must still exist then.
  ClrSelSocket->CallConfirm(kModeSwitchQuestion,
                            [this, Button](bool Confirmed) { ConfirmModeSwitch(Button, Confirmed); });
}

// On a refusal the pressed key goes dark again, while the key of the present mode is left lit.
void TSocketTypeSwitchForm::ConfirmModeSwitch(tKXButton32* Button, bool Confirmed) {
  if (Confirmed)
    ApplyModeSwitch(Button);
  else if (Button != activeSocketButton)
    Button->SetValue(0);
}

// The selection is dropped first, for strips of both kinds, since some are about to be disabled.
// The panel reacts only to the strip it has selected.
void TSocketTypeSwitchForm::ApplyModeSwitch(tKXButton32* Button) {
  if (ClrSelSocket) {
    for (TSocketOutChannelForm* s : aesButtons) ClrSelSocket->ClearSelectedSocket(s);
    for (TSocketOutChannelForm* s : lineButtons) ClrSelSocket->ClearSelectedSocket(s);
  }
  // The key's value must be set before ControllerChange passes it on.
  SocketDisableSwitch->SetValue(Button == ButtonAES ? 1 : 0);
  ControllerChange(SocketDisableSwitch);
  SocketDisableSwitchValueChange();
}

void TSocketTypeSwitchForm::SocketDisableSwitchValueChange() {
  // Without a bound controller the hidden key's own value decides.
  tController* c = BoundController(SocketDisableSwitch);
  // The value set is the mode: the card reports no tally of its own.
  const bool aes = c ? c->NextValue != 0 : SocketDisableSwitch->Value() != 0;
  if (aes)
    ShowAESMode();
  else
    ShowLineOutMode();
}

// The mode is stored before UpdateOutputPanels, which reads it to choose the strips to enable.
void TSocketTypeSwitchForm::ShowAESMode() {
  ButtonAES->SetValue(1);
  ButtonAES->Font.Style = gfx::fsBold;
  ButtonLineOut->SetValue(0);
  ButtonLineOut->Font.Style = 0;
  ButtonAES->Invalidate();
  ButtonLineOut->Invalidate();
  activeSocket = TSocketMode::AES;
  activeSocketButton = ButtonAES;
  UpdateOutputPanels();
}

void TSocketTypeSwitchForm::ShowLineOutMode() {
  ButtonLineOut->SetValue(1);
  ButtonLineOut->Font.Style = gfx::fsBold;
  ButtonAES->SetValue(0);
  ButtonAES->Font.Style = 0;
  ButtonAES->Invalidate();
  ButtonLineOut->Invalidate();
  activeSocket = TSocketMode::LineOut;
  activeSocketButton = ButtonLineOut;
  UpdateOutputPanels();
}

void TSocketTypeSwitchForm::UpdateOutputPanels() {
  const bool aes = activeSocket == TSocketMode::AES;
  for (TSocketOutChannelForm* s : aesButtons) s->SetEnabled(aes);
  for (TSocketOutChannelForm* s : lineButtons) s->SetEnabled(!aes);
}
