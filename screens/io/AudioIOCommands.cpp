#include "screens/io/AudioIOCommands.h"

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreRing.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "ui/kit/TouchForms.h"

namespace {

// Operation class of the operator lock that guards IO changes.
constexpr int kIOChangesClass = 9;
// Engines 0 to 15 have a bit in a loop's lock mask.
constexpr int kLockableEngines = 16;
// Index bit of a lock command passed on by a network peer.
constexpr int32_t kFromPeer = 1 << 16;

}  // namespace

void LockOptocoreEngine(int32_t Index, int32_t Value, bool Local) {
  if (!CheckLiveSecurity(nullptr, kIOChangesClass, 0)) return;
  const int loop = (Index >> 8) & 0xFF;
  const int engine = Index & 0xFF;
  if (loop >= kOptocoreLoops || engine >= kLockableEngines) return;
  uint16_t& mask = OptocoreLockMask[loop];
  const auto bit = static_cast<uint16_t>(1u << engine);
  const bool lock = Value == -1 ? !(mask & bit) : Value != 0;
  if (lock)
    mask = static_cast<uint16_t>(mask | bit);
  else
    mask = static_cast<uint16_t>(mask & ~bit);
  if (LinkScreenHooks.RefreshAudioIOCards) LinkScreenHooks.RefreshAudioIOCards();
  if (LinkScreenHooks.CheckRemapOptocoreEnabled) LinkScreenHooks.CheckRemapOptocoreEnabled();
  if (Local && LinkNetworkHooks.MirroringPeer && LinkNetworkHooks.MirroringPeer() && NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(kAudioIOCommand, kLockOptocoreEngineCommand, (Index & 0xFFFF) | kFromPeer,
                                       lock ? 1 : 0, false);
}

void InstallAudioIOCommands() {
  EnsureCommandList();
  CommandList->CreateItem(kAudioIOCommand, kLockOptocoreEngineCommand, "Lock Optocore engine", 0,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool Local) {
                            LockOptocoreEngine(Index, Value.Int, Local);
                          },
                          0, 1);
}
