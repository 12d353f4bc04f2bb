#include "screens/io/AudioIOCommands.h"

#include "core/model/ModelHooks.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/modules/SocketModules.h"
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
// The input socket groups of the racks end here.
constexpr int kLastRackInputGroup = 76;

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
  if (Local && ModelNetworkHooks.MirroringPeer && ModelNetworkHooks.MirroringPeer() && NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(kAudioIOCommand, kLockOptocoreEngineCommand, (Index & 0xFFFF) | kFromPeer,
                                       lock ? 1 : 0, false);
}

void SetListenToCopiedAudio(int32_t Value, bool Local) {
  if (!CheckLiveSecurity(nullptr, kIOChangesClass, 0)) return;
  ListenToCopiedAudio = Value == -1 ? !ListenToCopiedAudio : Value != 0;
  const float listen = ListenToCopiedAudio ? 1.0f : 0.0f;
  for (int g = cgRackInputs; g <= kLastRackInputGroup && TheConsole; ++g) {
    const tGroup* group = tConsole::FindGroup(static_cast<uint8_t>(g));
    for (int32_t i = 0; group && i < group->Count(); ++i)
      if (tInputSocketModule* in = InputSocketOf(group->Channel(i));
          in && in->CopyToRouteControl && in->CopyToRouteControl->OutputValue != 0 && in->ListenToCopyControl)
        in->ListenToCopyControl->NonSurfaceInput(CurrentAutomationTime(), listen);
  }
  if (Local && NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(kAudioIOCommand, kListenToCopiedAudioCommand, 0, ListenToCopiedAudio ? 1 : 0,
                                       false);
}

void InstallAudioIOCommands() {
  EnsureCommandList();
  CommandList->CreateItem(kAudioIOCommand, kLockOptocoreEngineCommand, "Lock Optocore engine", 0,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool Local) {
                            LockOptocoreEngine(Index, Value.Int, Local);
                          },
                          0, 1);
  CommandList->CreateItem(kAudioIOCommand, kListenToCopiedAudioCommand, "Listen to Copied Audio", 0,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue& Value, bool Local) {
                            SetListenToCopiedAudio(Value.Int, Local);
                          },
                          0, 1);
}
