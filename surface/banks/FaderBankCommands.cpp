#include "surface/banks/FaderBankCommands.h"

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/lib/ISAserial.h"
#include "core/model/ConsoleLayout.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/banks/SurfaceUnit.h"

namespace {
constexpr uint16_t cmdFaderBanks = 1700;
enum : uint16_t { fbSwitchToBank = 12 };
}  // namespace

void SwitchToBank(int32_t Slot, bool Local) {
  const int surface = SlotSurface(Slot), layer = SlotLayer(Slot), row = SlotRow(Slot);
  if (row == 0 || surface < -1 || surface > kSurfaceCount || layer < 0 || layer >= kLayoutLayers) return;
  const int port = surface <= 0 ? 0 : SurfacePort(surface);
  // The are-you-there goes out first; what was still queued is dropped.
  const bool dropped = SendAYT(port);
  tBankLayoutRec& layout = ConsoleLayout.Section(surface);
  tSurfaceForm* form = SurfaceFormOf(surface);
  if (dropped || layout.CurrentLayer != layer) {
    layout.CurrentLayer = uint8_t(layer);
    if (form) form->DisplayBankLCDs();
  }
  if (dropped) {
    // What the flush dropped is not known: the port gets all it shows.
    // The bays on the port send their banks again (this one below); the
    // master section's faders are port 0's own.
    ResendSurfaceOutput(port, port == 0);
    for (int s = 1; s <= kSurfaceCount; ++s)
      if (tSurfaceForm* f = SurfaceFormOf(s); f && s != surface && SurfacePort(s) == port) {
        f->DisplayBankLCDs();
        f->RefreshBank();
      }
  }
  if (form) form->SwitchBank(surface, row);
  if (Local && NetworkLayerHooks.SendPanelCommand) NetworkLayerHooks.SendPanelCommand(cmdFaderBanks, fbSwitchToBank, Slot, 0, false);
}

void RegisterFaderBankCommands() {
  EnsureCommandList();
  CommandList->CreateItem(cmdFaderBanks, fbSwitchToBank, "Switch to Bank", 0,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue&, bool Local) {
                            SwitchToBank(Index, Local);
                          }, 0, 0);
}
