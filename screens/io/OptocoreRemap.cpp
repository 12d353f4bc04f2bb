#include "screens/io/OptocoreRemap.h"

#include <chrono>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Channel.h"
#include "core/model/Group.h"
#include "core/model/OutputGains.h"
#include "core/model/Module.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "core/modules/VideoLinkModule.h"
#include "core/modules/ControlRoomModule.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreMaps.h"
#include "links/io/OptocoreRing.h"
#include "links/io/RackRules.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "platform/sys/Sys.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/ConformOptocorePanel.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr int kRemapOptocoreSub = 24;
constexpr int kRemapOptocoreInputsSub = 26;
constexpr int kLockOptocoreSub = 27;
constexpr uint8_t kChangedSinceRemap = 0x80;
constexpr int kFirstOutputGroup = 78, kLastOutputGroup = 127;
constexpr int kReroutedSockets = 64;

enum class tRemapStep {
  Idle,
  Notice,
  Settle,
  Resend,
  ResendGains,
  ResendControlRoom,
  ControlRoomMatrix,
  Reroute,
  Finish
};

struct tRemap {
  tRemapStep Step = tRemapStep::Idle;
  bool All = false;
  // Started by "Remap Optocore": the map request follows the remap.
  bool FromCommand = false;
  uint32_t Due = 0;
  tSet256 Groups;
  std::vector<int> InputGroups;
  size_t NextInputGroup = 0;
  // Where the controls' resend goes on at the next tick: the console's
  // group and channel indexes.
  int ResendGroup = 0, ResendChannel = 0;
  bool VideoCard = false;
};
// The time one tick gives the resends before they wait for the next: the tick comes every 10 ms, and the engine link is served in it.
constexpr auto kResendSlice = std::chrono::milliseconds(3);
tRemap Remap;

bool Elapsed(uint32_t Due) { return int32_t(sys::GetTickCount() - Due) >= 0; }

// The optical capacity check; refused with the operator warned.
bool CapacityFits() {
  tEngineIOLimits limits;
  if (CheckEngineIOLimits(limits)) return true;
  if (ModelConsoleHooks.ShowWarning)
    ModelConsoleHooks.ShowWarning("Optical capacity exceeded\r\n" + limits.Message, 0, nullptr);
  return false;
}

bool OnlyLoop2InUse() { return PhotonsEnabled == 2; }

// Each loop whose detected speed differs from its setting changes speed.
bool LoopSpeedChanges() {
  for (int l = 0; l < kOptocoreLoops; ++l)
    if (OptocoreLoopInfo[l][0] != OptocoreLoopSetup[l][0]) return true;
  return false;
}

void ProgramLoops(bool All) {
  const int device = All ? 255 : OwnOptocoreID[0];
  if (!OnlyLoop2InUse()) Optocore_Remap(0, device);
  Optocore_Remap(1, device);
}

void RefreshPanel() {
  if (!AudioIOForm) return;
  AudioIOForm->GetValues();
  AudioIOForm->RefreshCards();
}

// After the loops settled: the changed marks go, and what the engine
// derives from the racks on the loops is gathered to be sent again.
void GatherGroups() {
  Remap.Groups.reset();
  Remap.InputGroups.clear();
  Remap.NextInputGroup = 0;
  Remap.VideoCard = false;
  for (int g = kFirstOutputGroup; g <= kLastOutputGroup; ++g) Remap.Groups.set(size_t(g));
  for (int r = 1; r < kRackCount; ++r) {
    tRackRec& rec = RackTable[r];
    if (!IsOptocorePort(rec.EnginePort)) continue;
    for (int s = 1; s <= kRackSlots; ++s) {
      rec.Slots[s][4] = uint8_t(rec.Slots[s][4] & ~kChangedSinceRemap);
      if (rec.Slots[s][0] == kVideoSocketType) Remap.VideoCard = true;
    }
    Remap.Groups.set(size_t(RackInputSocketGroup(r)));
    Remap.InputGroups.push_back(RackInputSocketGroup(r));
    CheckOptocoreCardOrder(r);
  }
  if (Remap.All)
    Optocore_SetRequestMask(255, 255);
  else
    Optocore_SetRequestMask(0, OwnOptocoreID[0]);
}

// Walks the console's channels from where the last tick stopped, for one
// slice of the tick; true when every channel is done (the walk then starts
// again from the first). A group or channel that went meanwhile is simply
// not reached: the indexes are looked up afresh each tick.
template <class F>
bool WalkChannelsForASlice(bool OnlyRemapGroups, F&& Each) {
  if (!TheConsole) return true;
  const auto start = std::chrono::steady_clock::now();
  for (; Remap.ResendGroup < TheConsole->Count(); ++Remap.ResendGroup, Remap.ResendChannel = 0) {
    const tGroup* grp = TheConsole->Group(Remap.ResendGroup);
    if (OnlyRemapGroups && !Remap.Groups.test(grp->ID)) continue;
    while (Remap.ResendChannel < grp->Count()) {
      Each(grp->Channel(Remap.ResendChannel++));
      if (std::chrono::steady_clock::now() - start >= kResendSlice) return false;
    }
  }
  Remap.ResendGroup = Remap.ResendChannel = 0;
  return true;
}

// The controls of the remap's groups, sent again.
bool ResendSomeControls() {
  return WalkChannelsForASlice(true, [](tChannel* ch) {
    for (int32_t m = 0; m < ch->Count(); ++m) ch->Module(m)->ResendControllers();
  });
}

// The insert sends and output gains of every channel that feeds the
// remap's groups (the control room's controllers follow in a tick of
// their own).
bool ResendSomeOutputGains() {
  return WalkChannelsForASlice(false, [](tChannel* ch) { ResendChannelOutputGains(ch, Remap.Groups); });
}

void Finish() {
  if (Remap.VideoCard)
    for (tVideoLinkModule* m : VideoLinkModules)
      if (m) m->ResendControllers();
  SetAutoSaveCountdown(false);
  RefreshPanel();
  const bool notice = Remap.FromCommand;
  Remap = tRemap();
  if (notice) SendOptocoreRemapNotice(false);
}

// The cards do not fit: the details show which loop and engine are over.
void ShowCapacityDetails() {
  ShowConformOptocorePanel();
  if (AudioIOForm) AudioIOForm->ConformOptocoreActive = AudioIOForm->ConformRemapAllActive =
      AudioIOForm->DontClearConformActive = false;
}

}  // namespace

bool OptocoreRemapRunning() { return Remap.Step != tRemapStep::Idle; }

bool RemapOptocore(bool All) {
  if (OptocoreRemapRunning()) {
    // Joins the running remap; a full one asked for widens it before the
    // loops settle.
    if (All && !Remap.All) {
      Remap.All = true;
      if (Remap.Step == tRemapStep::Settle) ProgramLoops(true);
    }
    return true;
  }
  if (!CapacityFits()) return false;
  Remap.All = All;
  const bool speedChange = LoopSpeedChanges();
  ProgramLoops(All);
  Remap.Step = tRemapStep::Settle;
  Remap.Due = sys::GetTickCount() + (speedChange ? kRemapSpeedChangeSettleMs : kRemapSettleMs);
  return true;
}

bool RemapOptocoreInputs() {
  if (!CapacityFits()) return false;
  Optocore_SendRackMaps();
  tSet256 groups;
  for (int r = 1; r < kRackCount; ++r) {
    tRackRec& rec = RackTable[r];
    if (!IsOptocorePort(rec.EnginePort)) continue;
    for (int s = 1; s <= 8; ++s) rec.Slots[s][4] = uint8_t(rec.Slots[s][4] & ~kChangedSinceRemap);
    groups.set(size_t(RackInputSocketGroup(r)));
    CheckOptocoreCardOrder(r);
  }
  if (TheConsole) TheConsole->ResendControls(groups);
  SetAutoSaveCountdown(false);
  RefreshPanel();
  return true;
}

void SendOptocoreRemapNotice(bool Notice) {
  const uint8_t own = OwnOptocoreID[0];
  const std::string payload(1, char(own));
  for (int id = 0; id < kOptocoreEngines; ++id) {
    if (id == own) continue;
    for (int l = 0; l < kOptocoreLoops; ++l) {
      const tOptocoreDeviceRec& d = OptocoreDevices[l][id];
      if (d.DeviceType != kOptocoreConsoleEngine) continue;
      if ((d.Flags & (ofPresent | ofRunning | ofStandby)) != (ofPresent | ofRunning)) continue;
      Engine_SendChat(OptocoreDeviceIndex(l, id), Notice ? chatkind::RemapNotice : chatkind::MapRequest, payload);
    }
  }
}

void RemapOptocoreCommand() {
  if (OptocoreRemapRunning()) {
    RemapOptocore(true);
    Remap.FromCommand = true;
    return;
  }
  tEngineIOLimits limits;
  if (!CheckEngineIOLimits(limits)) {
    ShowCapacityDetails();
    return;
  }
  SendOptocoreRemapNotice(true);
  // The other consoles hear the notice before the loops change: the tick
  // goes on serving the engine link meanwhile.
  Remap.Step = tRemapStep::Notice;
  Remap.All = true;
  Remap.FromCommand = true;
  Remap.Due = sys::GetTickCount() + kRemapNoticeMs;
}

void RemapOptocoreInputsCommand(bool Local) {
  tEngineIOLimits limits;
  if (!CheckEngineIOLimits(limits)) {
    ShowCapacityDetails();
    if (AudioIOForm) AudioIOForm->GetValues();
    return;
  }
  RemapOptocoreInputs();
  if (Local && NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(uint16_t(kAudioIOCommand), uint16_t(kRemapOptocoreInputsSub), 0, 1, false);
}

void LockOptocoreCommand(int32_t Value, bool Local) {
  if (!CheckLiveSecurity(nullptr, kIOChangesClass, 0)) return;
  if (!CommandList) return;
  const int own = OwnOptocoreID[0];
  const bool mirrored = ModelNetworkHooks.MirroringPeer && ModelNetworkHooks.MirroringPeer() &&
                        OptocoreDeviceSelected(0, own);
  auto lock = [&](int32_t loopBase) {
    CommandList->Execute(uint16_t(kAudioIOCommand), uint16_t(kLockOptocoreEngineCommand), loopBase + own,
                         tCommandValue(Value), Local);
    if (mirrored)
      CommandList->Execute(uint16_t(kAudioIOCommand), uint16_t(kLockOptocoreEngineCommand), loopBase + (own ^ 1),
                           tCommandValue(Value), Local);
  };
  if (!OnlyLoop2InUse()) lock(0);
  if (PhotonsEnabled == 2 || PhotonsEnabled == 3) lock(256);
}

void ServiceOptocoreRemap() {
  switch (Remap.Step) {
    case tRemapStep::Idle: return;
    case tRemapStep::Notice:
      if (!Elapsed(Remap.Due)) return;
      Remap.Step = tRemapStep::Idle;
      {
        const bool fromCommand = Remap.FromCommand;
        if (!RemapOptocore(true)) {
          Remap = tRemap();
          return;
        }
        Remap.FromCommand = fromCommand;
      }
      return;
    case tRemapStep::Settle:
      if (!Elapsed(Remap.Due)) return;
      GatherGroups();
      Remap.ResendGroup = Remap.ResendChannel = 0;
      Remap.Step = tRemapStep::Resend;
      return;
    case tRemapStep::Resend:
      // The controls, then the output gains, each in slices of the tick:
      // each walks the whole console.
      if (ResendSomeControls()) Remap.Step = tRemapStep::ResendGains;
      return;
    case tRemapStep::ResendGains:
      if (ResendSomeOutputGains()) Remap.Step = tRemapStep::ResendControlRoom;
      return;
    case tRemapStep::ResendControlRoom:
      // The monitor matrix is filled again once the engine settled from
      // its clear: a later tick, so that the link is served meanwhile.
      if (ControlRoomModule) ControlRoomModule->ResendControllersUpToTheMatrix();
      Remap.Due = sys::GetTickCount() + tCRModule::kMatrixSettleMs;
      Remap.Step = tRemapStep::ControlRoomMatrix;
      return;
    case tRemapStep::ControlRoomMatrix:
      if (!Elapsed(Remap.Due)) return;
      if (ControlRoomModule) ControlRoomModule->ResendTheMatrix();
      Remap.Step = tRemapStep::Reroute;
      return;
    case tRemapStep::Reroute:
      // One rack's inputs per tick: the reroute of a full loop would hold
      // the tick too long.
      if (Remap.NextInputGroup < Remap.InputGroups.size()) {
        const int g = Remap.InputGroups[Remap.NextInputGroup++];
        if (TheConsole)
          for (int s = 0; s < kReroutedSockets; ++s) TheConsole->RerouteInputs(int32_t(uint32_t(g) << 24 | uint32_t(s) << 16));
        return;
      }
      Remap.Step = tRemapStep::Finish;
      return;
    case tRemapStep::Finish: Finish(); return;
  }
}

void InstallOptocoreRemap() {
  EnsureCommandList();
  CommandList->CreateItem(uint16_t(kAudioIOCommand), kRemapOptocoreSub, "Remap Optocore", 0,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) { RemapOptocoreCommand(); },
                          0, 1);
  CommandList->CreateItem(uint16_t(kAudioIOCommand), kRemapOptocoreInputsSub, "Remap Optocore Inputs", 0,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool Local) {
                            RemapOptocoreInputsCommand(Local);
                          },
                          0, 1);
  CommandList->CreateItem(uint16_t(kAudioIOCommand), kLockOptocoreSub, "Lock Optocore", 0,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue& Value, bool Local) {
                            LockOptocoreCommand(Value.Int, Local);
                          },
                          0, 1);
  LinkScreenHooks.RemapOptocore = [](int) { RemapOptocore(false); };
  ScreenLayerHooks.ServiceOptocoreRemap = [] { ServiceOptocoreRemap(); };
}
