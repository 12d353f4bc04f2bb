#include "screens/strips/ChannelForm.h"

#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"

tChannelFormHooks ChannelFormHooks;

namespace {
bool IsSolo(const tController* c) { return c->ID.Module == 12 && (c->ID.Parameter == 3 || c->ID.Parameter == 228); }
}  // namespace

void TChannelForm::UpdateController(tController* Control, float Value) {
  if (!Control) return;
  bool allowed = Control->SecurityCheck(Screen);
  if (allowed && IsSolo(Control) && Value != 0 && ChannelFormHooks.MaySolo &&
      !ChannelFormHooks.MaySolo(*this, Control, Value)) {
    allowed = false;
    if (ChannelFormHooks.ShowMaximumSolosWarning) ChannelFormHooks.ShowMaximumSolosWarning(Screen);
  }
  if (!allowed) {
    // The touch control moved; put it back where the controller stands.
    Control->StoreTallyOutput(true);
    return;
  }
  if (Control->Changes == 0 && Control->AutoNullRec) AutoNulls.FreeItem(Control->AutoNullRec);
  const uint8_t p = Control->ID.Parameter, t = Control->ID.Module;
  if ((p == 7 && (t == 6 || t == 9)) || (p == 2 && t >= 26 && t <= 30)) CurrentDelayScreen = Screen;
  if (Control->FlashLevel != 0) {
    // A flashing control is switched off whatever was pressed; NextValue is
    // set first so that the switch to 0 counts as a change.
    Control->NextValue = 1;
    Control->SetFromSurface(false, 0);
    return;
  }
  if (ChannelFormHooks.PassToChannel)
    ChannelFormHooks.PassToChannel(*this, Control, Value);
  else
    Control->SetFromSurface(false, Value);
}
