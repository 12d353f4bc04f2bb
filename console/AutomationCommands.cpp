#include "console/AutomationCommands.h"

#include "core/model/Console.h"
#include "core/model/ModelHooks.h"
#include "core/model/Controller.h"

void RegisterAutomationCommands() {
  EnsureCommandList();
  CommandList->CreateItem(
      kAutomationCommand, kAutoSafeSubID, "Auto Safe", 0,
      [](tCommandList*, uint16_t, int32_t anIndex, const tCommandValue& v, bool ToNetwork) {
        if (!TheConsole) return;
        tControlID id;
        id.SetID32(uint32_t(anIndex));
        id.ChannelType = uint8_t(v.Int >> 8);
        tController* c = TheConsole->FindControllerID(id);
        if (!c) return;
        const bool on = (v.Int & 1) != 0;
        if (c->AutoSafe() == on) return;
        c->SwitchAutoSafe(on);
        // The peers read the state from the sign of the mode they are sent.
        if (ToNetwork && ModelNetworkHooks.MirrorModeInput) ModelNetworkHooks.MirrorModeInput(c, c->AutoMode);
      },
      0, 0xFF01);
}

void ExecuteAutoSafe(const tController& Control, bool On, bool ToNetwork, tCommandSource Source) {
  if (!CommandList) return;
  CommandList->Execute(kAutomationCommand, kAutoSafeSubID, int32_t(Control.ID.ID32()),
                       int32_t(Control.ID.ChannelType) << 8 | (On ? 1 : 0), ToNetwork, Source);
}
