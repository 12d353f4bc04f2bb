// The cue recall: a cue of the list, then the cue itself with its extras,
// each channel snapshot, each module snapshot and each controller, tested
// against every scope and safe; and the one level of undo kept before a
// cue is fired. GUI thread only.
#include "snapshots/SnapshotRecall.h"

#include <bit>
#include <cmath>

#include "automation/Transport.h"
#include "core/lib/Globals.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "core/model/RTControl.h"
#include "core/modules/FennikRackModule.h"
#include "core/modules/InputModules.h"
#include "snapshots/RecallResources.h"
#include "snapshots/SnapshotHooks.h"
#include "snapshots/SnapshotList.h"

// Both hooks are tested before the link's state is asked for, so a caller that gets true may call
// WavesRecallSnapshot without testing it again.
bool WavesLinkRunning() {
  return ModelNetworkHooks.WavesRecallSnapshot && ModelNetworkHooks.WavesSnapshotLink &&
         (ModelNetworkHooks.WavesSnapshotLink() & wslRunning);
}

tRecallState& RecallState() {
  static tRecallState state;
  return state;
}

namespace {

// MiscScope bits of a cue.
constexpr uint16_t kMiscMIDI = 1u << 0, kMiscRelays = 1u << 1, kMiscLayout = 1u << 2, kMiscDuration = 1u << 3,
                   kMiscCGMembers = 1u << 8, kMiscGangs = 1u << 9, kMiscWaves = 1u << 12,
                   kMiscPlayFrom = 1u << 4, kMiscPlayTo = 1u << 5, kMiscLocateTo = 1u << 6,
                   kMiscStop = 1u << 10, kMiscPlay = 1u << 11;
// What the undo cue keeps of the fired cue's extras: it never sends MIDI or
// relays again nor moves the transport.
constexpr uint16_t kUndoMiscScope = kMiscLayout | kMiscCGMembers | kMiscGangs | kMiscWaves;
// The list option "Snapshot Recalls Total Gain".
constexpr uint8_t kRecallTotalGain = 1u << 2;
// The console's external control is d&b.
constexpr uint16_t kExternalDB = 1u << 4;

constexpr uint8_t kFaderLevel = 33, kFaderCGMembers = 4, kFaderGangs = 5, kGangParameter = 5, kCGMembers = 255;
constexpr uint8_t kGainParameter = 1, kSocketGain = 134, kDestinationRoute = 254;
constexpr uint16_t kPresetChange = 0x0040, kClearedByRecall = 0x0800;
constexpr uint8_t kTheatreFader = 22;

// Module types count from 1, so type m has row m - 1; parameter p is bit p & 7 of byte p >> 3.
// Parameter 33, for example, is bit 1 of byte 4. A module or parameter outside the table counts as
// out of scope.
bool InScope(const tControllerScope& Scope, int Module, int Parameter) {
  if (Module < 1 || Module > kScopeModuleTypes || Parameter < 0 || Parameter > 255) return false;
  return (Scope[size_t(Module - 1)][size_t(Parameter >> 3)] >> (Parameter & 7)) & 1;
}

// Uses the same bit layout as InScope but tests no range: Module must lie in 1 to
// kScopeModuleTypes and Parameter in 0 to 255, as the constants passed by tConsoleSnapshot::Recall
// are meant to.
void SetScopeBit(tControllerScope& Scope, int Module, int Parameter, bool On) {
  uint8_t& b = Scope[size_t(Module - 1)][size_t(Parameter >> 3)];
  const uint8_t bit = uint8_t(1u << (Parameter & 7));
  b = On ? uint8_t(b | bit) : uint8_t(b & ~bit);
}

// Any rate but 24 or 30, and an unset hook, counts as 25. QuarterFramesToTicks divides by the
// result, which therefore cannot be zero.
int FrameRate() {
  const int rate = ModelAutomationHooks.FrameRate ? ModelAutomationHooks.FrameRate() : 25;
  return rate == 24 || rate == 30 ? rate : 25;
}

int32_t Now() { return int32_t(TickCount.load()); }

// Whether every module snapshot was taken with the system controllers: a
// session's snapshot of the whole console, which scopes and safes never
// hold back.
bool TakenWhole(const tConsoleSnapshot& Cue) {
  bool any = false;
  for (const tChannelSnapshot& c : Cue.Channels)
    for (const tModuleSnapshot& m : c.ModuleSnapshots) {
      if (!m.IgnoreScope) return false;
      any = true;
    }
  // A cue without a single module snapshot is not whole, so its extras still run.
  return any;
}

// Compares addresses, not contents: a copy of a cue, or the undo cue, which lives outside the
// list, gives -1.
int32_t IndexInList(const tConsoleSnapshot* Cue) {
  const tSnapshotList& list = SnapshotList();
  for (int i = 0; i < list.Count(); ++i)
    if (&list.Cue(i) == Cue) return i;
  return -1;
}

bool IsRouteSource(uint8_t Module) {
  return Module == mtGraphicEQ || Module == mtOutputSocket || Module == mtFX || Module == mtFennikRack;
}

// The group whose global scopes a channel follows: a buss takes that of
// the type its BussID names.
const tGroup* ScopeGroup(const tChannel& Channel) {
  uint8_t type = ChannelTypeOf(Channel.ID());
  if (type == cgBussLegs) type = ChannelTypeOf(Channel.DataRec.BussID);
  // The channel's own parent is asked only while the type is still the channel's own. A buss
  // redirected by its BussID must not use its parent, since that is the group of the busses.
  if (type == ChannelTypeOf(Channel.ID()))
    if (const auto* own = dynamic_cast<const tGroup*>(Channel.Parent)) return own;
  return tConsole::FindGroup(type);
}

// Three layers must agree: the group's bit for the module type, the group's entry for the
// controller and, in theatre mode, the scope of the channel's section. Parameter 0 asks about the
// module alone, so a controller numbered 0 follows the module bits and no controller entry is
// looked at. Update chooses between the update and the recall tables.
bool GlobalScope(const tSnapshotList& List, const tChannel* Channel, int32_t ModuleType, int32_t Parameter,
                 const tConsoleSnapshot* Snapshot, bool Update) {
  if (!Channel) return false;
  const tGroup* g = ScopeGroup(*Channel);
  // The module scopes are masks shifted by the type, which must therefore stay within 0 to 31.
  if (!g || ModuleType < 0 || ModuleType > 31) return false;
  if (!(((Update ? g->GlobalModuleUpdateScope : g->GlobalModuleRecallScope) >> ModuleType) & 1)) return false;
  if (Parameter != 0 &&
      (Parameter < 0 || Parameter > 255 ||
       !(Update ? g->GlobalControllerUpdateScope : g->GlobalControllerRecallScope)[size_t(Parameter)]))
    return false;
  // Outside theatre mode, or for a channel with no valid section, the group's answer is final. A
  // section can only narrow what the group allows, as this point is reached after the group has
  // agreed.
  const uint8_t section = Channel->DataRec.Section;
  if (!TheatreMode || section < 1 || section > kSections) return true;
  const tSectionScope* scope = &List.SectionScope;
  // Group number 0 means the cue belongs to no cue group. A grouped cue uses the section scope of
  // its group where there is one, otherwise that of the list.
  if (Snapshot && Snapshot->GroupNumber != 0)
    if (const tSectionScope* s = List.Groups().GroupSectionScope(Snapshot->GroupNumber)) scope = s;
  const tSectionScopeRec& r = (*scope)[size_t(section - 1)];
  if (!(((Update ? r.ModuleUpdateScope : r.ModuleRecallScope) >> ModuleType) & 1)) return false;
  return Parameter == 0 || (Update ? r.ControllerUpdateScope : r.ControllerRecallScope)[size_t(Parameter)];
}

// The channel's analogue gain lives in its input socket while this
// controller is the gain of the channel itself: when the socket's gain is
// not recalled with the cue, the channel gain makes up the difference.
float GainTracked(const tModuleSnapshot& Module, const tController& Control, float Value) {
  // Each missing piece on the way (channel, input module, route, socket, stored or live gain)
  // returns Value unchanged, so tracking never holds back the channel's own recall.
  const auto* channel = dynamic_cast<const tChannel*>(Control.Channel());
  const tRecallState& state = RecallState();
  if (!channel || !TheConsole) return Value;
  const auto* input = dynamic_cast<const tInputModule*>(channel->FindFirstModule(mtInput));
  if (!input || !input->GainTrackControl || input->GainTrackControl->OutputValue == 0) return Value;
  const uint8_t band = Control.ID.Band;
  uint32_t route = 0;
  // The route that will be in force decides which socket counts: the stored one when this cue
  // brings it back, otherwise the one the channel has now. A snapshot that ignores scope brings it
  // back whatever its flags say.
  const int32_t at = Module.FindControllerIndex(band, mtInput, 0);
  if (at >= 0 && (Module.IgnoreScope || !(Module.Data[size_t(at)].Flags & kSnapOutOfRecallScope))) {
    route = std::bit_cast<uint32_t>(Module.Data[size_t(at)].Value);
  } else {
    const tController* source =
        band != 0 && input->AltSourceRouteControl ? input->AltSourceRouteControl : input->SourceRouteControl;
    if (!source) return Value;
    route = std::bit_cast<uint32_t>(source->OutputValue);
  }
  // The route is a bit pattern carried in a float, so it is cast, not converted. The upper 16 bits
  // are the socket's channel ID and bits 8 to 15 its band: 0x12030100 gives socket 0x1203, band 1.
  const uint16_t socket = uint16_t(route >> 16);
  const uint8_t socketBand = uint8_t(route >> 8);
  if (!state.Cue) return Value;
  const tControlID socketID(kSocketGain, mtInputSocket, socketBand, uint8_t(socket), uint8_t(socket >> 8));
  // The cast is there for the lookup; the socket's snapshot is only read here.
  tModuleSnapshot* socketModule = const_cast<tConsoleSnapshot*>(state.Cue)->FindModuleSnapshot(socketID);
  if (!socketModule) return Value;
  const int32_t r = socketModule->FindControllerIndex(0, mtInputSocket, kSocketGain);
  if (r < 0) return Value;
  const tControllerSnapshot& stored = socketModule->Data[size_t(r)];
  const int type = ChannelTypeOf(socket);
  const int rack = type - cgRackInputs;
  // A receive-only rack keeps its gain whatever the cue holds.
  const bool receiveOnly = rack >= 0 && rack < kRackCount && RackTable[rack].ConnectState == RackConnect::ReceiveOnly;
  // If the socket's gain comes back with the cue, adding the difference too would count it twice,
  // so Value stands. A receive-only rack skips this test and goes straight to the correction.
  if (!receiveOnly) {
    const tGroup* group = tConsole::FindGroup(uint8_t(type));
    const bool socketRecalled = group && ((group->GlobalModuleRecallScope >> mtInputSocket) & 1) &&
                                group->GlobalControllerRecallScope[kSocketGain] &&
                                !(socketModule->ScopeFlags & kSnapOutOfRecallScope) &&
                                !(stored.Flags & kSnapOutOfRecallScope);
    if (Module.IgnoreScope || !group || socketRecalled) return Value;
  }
  // By the socket's ID: a socket group's channels are not held at the
  // index of their channel byte.
  const tController* gain =
      TheConsole->FindControllerID(tControlID(kSocketGain, mtInputSocket, 0, uint8_t(socket), uint8_t(socket >> 8)));
  if (!gain) return Value;
  // With a stored socket gain of 30 and a live one of 20, a channel gain of 0 becomes 10, so that
  // the sum is the same as when the cue was stored.
  return Value + stored.Value - gain->OutputValue;
}

}  // namespace

// At 25 frames a quarter frame is exactly one tick. At 30 frames 3 quarter frames make 2.5 ticks,
// rounded to 2, and 9 make 7.5, rounded to 8.
int32_t QuarterFramesToTicks(int32_t QuarterFrames) {
  return int32_t(std::nearbyint(double(QuarterFrames) * 25.0 / double(FrameRate())));
}

// ---------------------------------------------------------------------------
// The cue list

void tSnapshotList::RecallSnapshot(int32_t Index) {
  StartTiming();
  if (!Snapshot(Index) || !TheConsole) return;
  // Comes before the recall because RecallController adds whatever relative offset a controller
  // still has to the stored value.
  DropRelativeOffsetsForRecall(Index);
  tRecallState& state = RecallState();
  // Emptied before the cue runs, so that a conflict found at the end of this method belongs to
  // this recall.
  state.RouteConflict.clear();
  tConsoleSnapshot& cue = Cue(Index);
  cue.Recall(*TheConsole);
  SendMIDIcontrol(Index);
  // Cleared after the recall, so that whatever was flagged while the cue ran goes too.
  ChangedSinceSnapshot = 0;
  // The list views repaint their rows from the indexes once they are open.
  CurrentSnapshotIndex = Index;
  // A cue left out of previous and next stepping becomes the current one but leaves the surface's
  // place in the list where it was.
  if (!cue.SkipPrevNext) SurfaceSnapshotIndex = Index;
  if (RecoveryCueIndex) RecoveryCueIndex(Index);
  if (!state.RouteConflict.empty() && ModelConsoleHooks.ShowWarning)
    ModelConsoleHooks.ShowWarning(state.RouteConflict, 0, {});
  LogTiming("RecallSnapshot");
}

bool tSnapshotList::InGlobalRecallScope(const tChannel* aChannel, int32_t ModuleType, int32_t Parameter,
                                        const tConsoleSnapshot* aSnapshot) const {
  return GlobalScope(*this, aChannel, ModuleType, Parameter, aSnapshot, false);
}

bool tSnapshotList::InGlobalUpdateScope(const tChannel* aChannel, int32_t ModuleType, int32_t Parameter,
                                        const tConsoleSnapshot* aSnapshot) const {
  return GlobalScope(*this, aChannel, ModuleType, Parameter, aSnapshot, true);
}

void tSnapshotList::SendMIDIcontrol(int32_t Index) const {
  if (!MIDIoutput || !Snapshot(Index) || !ModelExtControlHooks.SendMIDIMessage) return;
  // The low byte is the controller and the high byte its value: 0x0511 sends BF 11 05, a control
  // change on MIDI channel 16 for controller 17 with value 5. Numbers outside controllers 16 to
  // 19, or values that do not fit a 7-bit data byte, send nothing.
  const uint16_t number = Cue(Index).MIDIcontrolNumber;
  const uint8_t controller = uint8_t(number & 0xFF), value = uint8_t(number >> 8);
  if (controller < 16 || controller > 19 || value > 127) return;
  ModelExtControlHooks.SendMIDIMessage(1, std::string{char(0xBF), char(controller), char(value)});
}

// Must run before the cue is recalled, because it takes the console, the current index and the
// change flags as they stand at that moment.
void tSnapshotList::StoreUndoSnapshot(int32_t BeforeIndex) {
  if (!UndoEnabled) return;
  tConsoleSnapshot* fired = Snapshot(BeforeIndex);
  // When BeforeIndex names no cue, the template set earlier stays in use.
  if (fired) ScopeTemplate = fired;
  UndoSnapshotIndex = CurrentSnapshotIndex;
  UndoChangedSinceSnapshot = ChangedSinceSnapshot;
  // Dropped before the console is tested, so that no undo of an earlier cue is left when a new one
  // cannot be made.
  DiscardUndoSnapshot();
  if (!TheConsole) return;
  UndoSnapshot = std::make_unique<tConsoleSnapshot>(tConsoleSnapshot::Create(*TheConsole, 0, false));
  if (ScopeTemplate) UndoSnapshot->MiscScope = uint16_t(ScopeTemplate->MiscScope & kUndoMiscScope);
  // Masks again for the case without a template, when MiscScope still holds what Create gave it.
  UndoSnapshot->MiscScope &= kUndoMiscScope;
  // With both times at zero, Recall sets no crossfade window and RecallController passes no wait.
  UndoSnapshot->CrossFadeTime = 0;
  UndoSnapshot->CrossfadeWaitTime = 0;
}

void tSnapshotList::DiscardUndoSnapshot() { UndoSnapshot.reset(); }

// The copy is used once and then discarded, so a second call does nothing. Indexes and change
// flags are put back after the recall, which may itself have altered them.
void tSnapshotList::RecallUndoSnapshot() {
  if (!UndoEnabled || !UndoSnapshot || !TheConsole) return;
  UndoSnapshot->Recall(*TheConsole);
  CurrentSnapshotIndex = UndoSnapshotIndex;
  SurfaceSnapshotIndex = UndoSnapshotIndex;
  ChangedSinceSnapshot = UndoChangedSinceSnapshot;
  DiscardUndoSnapshot();
  // The undo cue has no index in the list, so Recall did not ask the plug-in server for anything.
  // The server is sent to the cue the console has returned to, provided that cue has the link in
  // its own extras.
  if (const tConsoleSnapshot* current = Snapshot(CurrentSnapshotIndex))
    if (WavesLinkRunning() && !WavesSafe && (current->MiscScope & kMiscWaves))
      ModelNetworkHooks.WavesRecallSnapshot(CurrentSnapshotIndex);
}

// ---------------------------------------------------------------------------
// A cue

void tConsoleSnapshot::Recall(tConsole& Console) const {
  tRecallState& state = RecallState();
  const tSnapshotList& list = SnapshotList();
  state.Recalling = true;
  state.Cue = this;
  // A whole snapshot skips the extras, the timers and the transport, and its values go back
  // through RecallWholeChannels instead of the scoped passes.
  const bool whole = TakenWhole(*this);
  const int32_t index = whole ? -1 : IndexInList(this);
  if (!whole) {
    if (!list.MIDIsafe && (MiscScope & kMiscMIDI) && MIDIlist)
      for (int32_t i = 0; i < MIDIlist->Count(); ++i) MIDIlist->SendMessage(i);
    if (!list.RelaySafe && (MiscScope & kMiscRelays)) RecallRelays();
    // Membership and gangs follow the extras into the cue's own scope, so
    // that they stay with the cue; the cue list's cues are never constant.
    tControllerScope& scope = const_cast<tConsoleSnapshot*>(this)->ControllerScope;
    const bool members = MiscScope & kMiscCGMembers, gangs = MiscScope & kMiscGangs;
    // Each bit is written whether on or off, so a cue whose extra has been switched off also loses
    // the scope bit an earlier recall left behind.
    SetScopeBit(scope, mtFader, kFaderCGMembers, members);
    SetScopeBit(scope, mtControlGroup, kCGMembers, members);
    SetScopeBit(scope, mtFader, kFaderGangs, gangs);
    SetScopeBit(scope, mtGraphicEQ, kGangParameter, gangs);
  }
  // Before the channels: a send's processor must be its own again when the
  // processor's channel snapshot brings back its settings.
  RecallPivexAllocation(*this, Console);
  if (!whole) RecallFXChannels(*this, Console);
  // Raised once more because tChannelSnapshot::Recall lowers the flag when it leaves.
  state.Recalling = true;
  const std::vector<tRecallPair> pairs = MatchChannels(*this, Console);
  if (whole) {
    RecallWholeChannels(*this, pairs);
  } else {
    // These calls get the complete list of pairs, and they finish before the first channel
    // receives its values in the passes below.
    DeallocateVorneProcessing(pairs);
    DeallocateFennikRackProcessing(pairs);
    ReallocateFennikRackProcessing(pairs);
    // Two passes, each in the cue's order: the types from cgInternalSources to 134 come before
    // those up to cgFennikRack. A type in neither range receives nothing here.
    for (const auto& [snapshot, channel] : pairs) {
      const int type = ChannelTypeOf(snapshot->ChannelID);
      if (type >= cgInternalSources && type <= 134) snapshot->Recall(*channel, ControllerScope);
    }
    for (const auto& [snapshot, channel] : pairs)
      if (ChannelTypeOf(snapshot->ChannelID) <= cgFennikRack) snapshot->Recall(*channel, ControllerScope);
    if (index >= 0 && WavesLinkRunning() && !list.WavesSafe && (MiscScope & kMiscWaves))
      ModelNetworkHooks.WavesRecallSnapshot(index);
    if (MiscScope & kMiscLayout) {
      if (ModelSurfaceHooks.ClearActiveSpill) ModelSurfaceHooks.ClearActiveSpill();
      if (ModelSurfaceHooks.RecallLayout) ModelSurfaceHooks.RecallLayout(ConsoleLayoutFromBytes(LayoutSnapshot));
    }
    tSnapshotList& timers = SnapshotList();
    // The next cue is due at an absolute tick: a Duration of 500 quarter frames at 25 frames per
    // second is 500 ticks, or 5 seconds from now. A SnapshotNextTime of -1 means that nothing is
    // due.
    if (MiscScope & kMiscDuration) {
      timers.DurationSnapshotIndex = index;
      timers.CurrentDuration = QuarterFramesToTicks(Duration);
      timers.SnapshotNextTime = Now() + timers.CurrentDuration;
    } else {
      timers.CurrentDuration = 0;
      timers.SnapshotNextTime = -1;
    }
    // The window spans the wait and the fade together: a wait of 100 and a fade of 200 at 25
    // frames end 300 ticks after the start. A wait without a fade opens no window.
    if (CrossFadeTime > 0) {
      state.CrossfadeStart = Now();
      state.CrossfadeEnd = Now() + QuarterFramesToTicks(int32_t(CrossfadeWaitTime) + int32_t(CrossFadeTime));
    } else {
      state.CrossfadeStart = state.CrossfadeEnd = 0;
    }
    RecallTransport();
  }
  state.Recalling = false;
  // The pointer is valid only while the recall runs; scope tests made later see no cue.
  state.Cue = nullptr;
}

void tConsoleSnapshot::RecallTransport() const {
  tTransportModule* transport = TransportModule;
  if (!transport) return;
  const bool from = MiscScope & kMiscPlayFrom, to = MiscScope & kMiscPlayTo, locate = MiscScope & kMiscLocateTo;
  // The locate to PlayFrom comes first, then the stop time is set, and only then is play pressed,
  // so that playback starts from the right place with its end already known.
  if (from) transport->LocateTo(PlayFrom);
  // The stop at PlayTo waits for the locate to PlayFrom.
  if (to) transport->SetAutomaticStopTime(PlayTo, from);
  // The keys are pressed as the surface presses them.
  if (from || to || (MiscScope & kMiscPlay)) {
    if (transport->PlayControl) transport->PlayControl->SetFromSurface(false, 1.0f);
  } else if (MiscScope & kMiscStop) {
    if (transport->StopControl) transport->StopControl->SetFromSurface(false, 1.0f);
  }
  // With a stop time set, LocateTo is left for the automatic stop to use. Without one the
  // transport moves there now, which also overrides a PlayFrom located above.
  if (to && locate)
    transport->AutoStopLocateTime = LocateTo;
  else if (locate)
    transport->LocateTo(LocateTo);
}

void tConsoleSnapshot::RecallRelays() const {
  const uint32_t scope = SnapshotList().RelayScope;
  uint64_t stored = 0;
  // Byte i fills bits 8i to 8i + 7, so RelaySnapshot may hold at most 8 bytes for the shift to
  // stay defined.
  for (size_t i = 0; i < RelaySnapshot.size(); ++i) stored |= uint64_t(RelaySnapshot[i]) << (8 * i);
  // Starts from the live relays, so that those skipped below keep their state when the set is
  // written back.
  tRelaySet set = LiveRelays;
  for (int relay = 1; relay <= 32; ++relay) {
    // A set bit in RelayScope keeps that relay out of the recall.
    if ((scope >> (relay - 1)) & 1) continue;
    // A relay's state is the sum of two stored bits, giving 0, 1 or 2. Relay 3 uses bits 2 and 34.
    const int state = int((stored >> (relay - 1)) & 1) + int((stored >> (relay + 31)) & 1);
    SetRelay(set, relay, state);
  }
  LiveRelays = set;
  SendRelays();
}

// The modules' times make RecallController fade and the cue's own time drives the window, so both
// are cleared. The wait time can stay, as it has no effect without a fade. A module snapshot
// shared with other cues loses its fade there as well.
void tConsoleSnapshot::ClearCrossfades() {
  for (tChannelSnapshot& c : Channels)
    for (tModuleSnapshot& m : c.ModuleSnapshots) m.CrossfadeTime = 0;
  CrossFadeTime = 0;
}

// ---------------------------------------------------------------------------
// A channel, a module, a controller

void tChannelSnapshot::Recall(tChannel& aChannel, const tControllerScope& ControllerScope) const {
  const tControllerScope scope = ControllerScope;
  tRecallState& state = RecallState();
  const tSnapshotList& list = SnapshotList();
  state.Recalling = true;
  bool allInScope = true, recallName = false;
  // Comes before the modules, so that the stored values find the controllers of the new effect.
  const bool madeEffect = MakeStoredEffect(*this, aChannel);
  const tPlayerRec* player = aChannel.DataRec.CurrentPlayer;
  const int32_t n = int32_t(ModuleSnapshots.size());
  const uint8_t type = ChannelTypeOf(aChannel.ID());
  for (int32_t i = FindNextModuleSnapshotIndex(-1, player); i >= 0 && i < n;
       i = FindNextModuleSnapshotIndex(i, player)) {
    const tModuleSnapshot& m = ModuleSnapshots[size_t(i)];
    // One module type outside the global recall scope is enough to break the channel's tie to its
    // preset; mtAutomation does not count.
    if (m.TypeID != mtAutomation)
      allInScope = allInScope && list.InGlobalRecallScope(&aChannel, m.TypeID, 0, state.Cue);
    m.Recall(aChannel, scope, true, 0);
    // The name goes with the module that holds the label. Control groups and multis follow the
    // membership bit, which tConsoleSnapshot::Recall has just written from the cue's extras; other
    // channels follow the module's flag and the global scope of parameter 255.
    if (aChannel.LabelControl && m.TypeID == aChannel.LabelControl->ID.Module) {
      if (type == cgControlGroups || type == cgMultis)
        recallName = m.IgnoreScope || InScope(scope, mtControlGroup, kCGMembers);
      else
        recallName = m.IgnoreScope || (!(m.ScopeFlags & kSnapOutOfRecallScope) &&
                                       list.InGlobalRecallScope(&aChannel, m.TypeID, 255, state.Cue));
    }
  }
  // The stored preset pointer is first looked up in the preset list, so that a preset which is no
  // longer there is not attached to the channel.
  const bool presetKept = ChannelPreset && ModelSnapshotHooks.PresetIndex && ModelSnapshotHooks.PresetIndex(ChannelPreset) >= 0;
  aChannel.DataRec.Preset = allInScope && presetKept ? ChannelPreset : nullptr;
  // recallName can only be true when LabelControl exists, so it is used here without another test.
  if (recallName && !aChannel.ControllerSnapshotSafe(aChannel.LabelControl->ID) && ChannelTitle != aChannel.DataRec.Title)
    aChannel.SetChannelName(ChannelTitle, true, false, false);
  if (madeEffect) RerouteFrom(aChannel);
  // Lowers the flag even in the middle of a cue; the next channel raises it again on entry.
  state.Recalling = false;
}

// Decides controller by controller. During a recall the value goes through RecallController;
// otherwise it is entered like a move on the surface, marked with ChangeFlags. UseGlobalScope
// false leaves out the global scopes, but the flags and ControllerScope still count.
void tModuleSnapshot::Recall(tChannel& aChannel, const tControllerScope& ControllerScope, bool UseGlobalScope,
                             uint16_t ChangeFlags) const {
  const tRecallState& state = RecallState();
  const tSnapshotList& list = SnapshotList();
  const uint8_t type = ChannelTypeOf(aChannel.ID());
  if (type == cgFennikRack && aChannel.Count() == 1 && TypeID == mtFennikRack)
    if (auto* rack = dynamic_cast<tFennikRackModule*>(aChannel.Module(0))) rack->ClearBypassMemory();
  auto moduleInGlobal = [&] { return !UseGlobalScope || list.InGlobalRecallScope(&aChannel, TypeID, 0, state.Cue); };
  // Output sockets pass this test even when out of scope, because their parameter 0, the route, is
  // recalled regardless; the loop tests their other controllers.
  if (!IgnoreScope && TypeID != mtOutputSocket && ((ScopeFlags & kSnapOutOfRecallScope) || !moduleInGlobal())) return;
  // In theatre mode a cue leaves the fader levels of these channel types alone. This is tested
  // before IgnoreScope, so it holds for whole snapshots too.
  const bool theatreLevel = TheatreMode && state.Recalling &&
                            ((type >= cgInputs1 && type <= cgBussLegs) || type == cgMatrixOutputs);
  for (const tControllerSnapshot& r : Data) {
    bool recallIt;
    if (theatreLevel && r.ModuleID == mtFader && r.ParameterID == kFaderLevel)
      recallIt = false;
    else if (IgnoreScope)
      recallIt = true;
    else if (r.ModuleID == mtOutputSocket)
      recallIt = r.ParameterID == 0 || (!(ScopeFlags & kSnapOutOfRecallScope) && moduleInGlobal());
    else
      recallIt = r.ModuleID <= kScopeModuleTypes && InScope(ControllerScope, r.ModuleID, r.ParameterID) &&
                 (!UseGlobalScope || list.InGlobalRecallScope(&aChannel, TypeID, r.ParameterID, state.Cue)) &&
                 !(r.Flags & kSnapOutOfRecallScope);
    if (!recallIt) continue;
    tController* c = aChannel.FindController(tControlID(r.ParameterID, r.ModuleID, r.BandID, uint8_t(aChannel.ID()), type));
    if (!c) continue;
    const float value = r.Value;
    if (!IgnoreScope && value != c->NextValue) {
      const uint32_t route = std::bit_cast<uint32_t>(value);
      if (r.ParameterID == 0 && IsRouteSource(r.ModuleID)) {
        // The destination moves only when the source it leaves lets go and
        // the one it takes may have it, both in this recall: a free
        // destination asks the new source alone.
        const uint32_t present = std::bit_cast<uint32_t>(c->NextValue);
        // Zero stands for no source: going from S to nothing asks S alone, and from S to T asks
        // both. Internal outputs keep the route they have.
        recallIt = type != cgInternalOutputs && (route == 0 || SourceRouteRecallAllowed(aChannel, false, route)) &&
                   (present == 0 || SourceRouteRecallAllowed(aChannel, route != 0, present, route));
      }
      else if (r.ParameterID == kDestinationRoute && (r.ModuleID == mtInsert || r.ModuleID == mtOutputRouting) && route != 0)
        recallIt = DestinationRouteRecallAllowed(aChannel, route);
      if (!recallIt) continue;
    }
    // The input gain always goes on, so that gain tracking can act on an
    // unchanged value.
    const bool force = state.Recalling && TypeID == mtInput && type >= cgInputs1 && type <= cgInputs4 &&
                       r.ParameterID == kGainParameter;
    // Freed before the comparison, so that an AutoNulls item still attached goes even when the
    // stored value equals the present one and nothing else is done.
    if (c->AutoNullRec) AutoNulls.FreeItem(c->AutoNullRec);
    if (value == c->NextValue && !force) continue;
    const uint8_t mode = c->AutoMode;
    // A controller that plays automation takes the value only while touch record is on. In the
    // other modes up to amUpdate it takes it unless someone is touching it.
    const bool takes = (mode != amPlay && mode <= amUpdate && !c->Touched()) ||
                       (mode == amPlay && AutomationSwitches.TouchRecord);
    if (!takes) continue;
    if (state.Recalling) {
      if (!IgnoreScope && aChannel.ControllerSnapshotSafe(c->ID)) continue;
      RecallController(*c, value);
      if (c->Parent) c->Parent->ChangedSinceSnapshot = false;
    } else if (!(r.ModuleID == mtFader && r.ParameterID == kFaderGangs)) {
      c->Changes |= uint16_t(kPresetChange | ChangeFlags);
      c->TouchModeChange();
      c->SurfaceInput(CurrentAutomationTime(), value);
    }
  }
}

// Turns the stored value into the one to set, adding the relative offset and then gain tracking,
// and either sets it at once or starts a fade towards it.
void tModuleSnapshot::RecallController(tController& aController, float aValue) const {
  float value = aValue + aController.GetRelativeOffset();
  if (aController.ID.Module == mtInput && aController.ID.Parameter == kGainParameter &&
      (SnapshotList().AutoUpdateOptions & kRecallTotalGain))
    value = GainTracked(*this, aController, value);
  // Compared again because the offset or the tracking may have brought the value to where the
  // controller already is. This is also where a forced but unchanged input gain ends.
  if (value == aController.NextValue) return;
  const tControllerLibrary* lib = aController.Lib;
  if (lib && lib->DataType == dtText) return;
  const bool direct = CrossfadeTime == 0 || !lib || !lib->ResponseLUT ||
                      ((ConsoleRec.ExternalOptions & kExternalDB) && aController.ID.Module == mtExternal &&
                       aController.ID.Parameter == 16);
  if (direct) {
    if (aController.AutoNullRec) AutoNulls.FreeItem(aController.AutoNullRec);
    aController.SetFromSnapshot(false, value);
  } else if (lib->DataType == dtContinuous) {
    // Panners, external controls and fader levels wait for the cue's wait
    // time; the rest of the cue starts moving at once.
    const tConsoleSnapshot* cue = RecallState().Cue;
    const uint8_t module = aController.ID.Module;
    const bool waits = module == mtPanner || module == mtExternal ||
                       (aController.ID.Parameter == kFaderLevel &&
                        (module == mtFader || module == mtControlGroup || module == kTheatreFader));
    const int32_t wait = cue && cue->CrossfadeWaitTime != 0 && waits ? cue->CrossfadeWaitTime : 0;
    AutoNulls.Generate_CrossFade(&aController, wait, value, CrossfadeTime);
  } else {
    // Values that are not continuous have nothing between old and new, so they switch at once even
    // within a crossfade.
    aController.SetFromSnapshot(false, value);
  }
  aController.Changes &= uint16_t(~kClearedByRecall);
}
