/*
 * Settles, while a cue is recalled, which channels may take or must give up things that only one
 * of them can hold. The route checks weigh the source's safe state, the global scope and the cue's
 * own scope flags, and a destination that is already fed is judged by whether its present source
 * may be recalled. They read the cue from RecallState, while the other steps are handed theirs.
 * The FX and Vorne steps release first, so that what they free is there for the channels recalled
 * afterwards.
 */
#include "snapshots/RecallResources.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <bitset>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/FXChannels.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/RackTable.h"
#include "core/model/Group.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ModuleTypes.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/PivexProcessors.h"
#include "snapshots/SnapshotList.h"
#include "snapshots/SnapshotRecall.h"

// The cue's Pivex allocation goes back to the sends of the input channels
// whose aux sends it recalls.
void RecallPivexAllocation(const tConsoleSnapshot& Cue, tConsole& Console) {
  auto* processors = dynamic_cast<tPivexProcessors*>(GroupOfType(Console, cgPivex1));
  if (!processors) return;
  const tGroup* inputs = GroupOfType(Console, cgInputs1);
  // The recall scope holds one bit per module type.
  bool inScope = inputs && (inputs->GlobalModuleRecallScope & (1u << mtAuxSend));
  // A cue taken with the system controllers (a session's) recalls
  // whatever the scopes say.
  const auto first = std::lower_bound(Cue.Channels.begin(), Cue.Channels.end(), uint16_t(cgInputs1 << 8),
                                      [](const tChannelSnapshot& c, uint16_t id) { return c.ChannelID < id; });
  // The search needs the cue's channels in ascending ID order. It can land on a later group when
  // the cue has no first input group, hence the type test. The first module snapshot of that one
  // channel speaks for the whole cue.
  if (first != Cue.Channels.end() && first->ChannelID >> 8 == cgInputs1 && !first->ModuleSnapshots.empty() &&
      first->ModuleSnapshots.front().IgnoreScope)
    inScope = true;
  if (!inScope) return;
  std::vector<std::bitset<256>> sets;
  for (const tChannelSnapshot& c : Cue.Channels) {
    const int type = c.ChannelID >> 8;
    if (type < cgInputs1 || type > cgInputs4) continue;
    const tChannel* channel = Console.FindChannelID(c.ChannelID);
    // The safe bits are numbered from ci::FullSafe, so the aux bit is the distance between the two
    // controls.
    if (!channel || (channel->DataRec.SnapshotSafe & (1u << (ci::AuxSafe - ci::FullSafe)))) continue;
    const int32_t m = c.FindModuleIndex(mtAuxSend);
    if (m < 0 || (c.ModuleSnapshots[size_t(m)].ScopeFlags & kSnapOutOfRecallScope)) continue;
    // Type 1 lands in sets[0] and type 2 in sets[1]. The list grows only as far as the highest
    // type that has a channel in reach, so it may stay empty.
    if (sets.size() < size_t(type)) sets.resize(size_t(type));
    sets[size_t(type - 1)].set(c.ChannelID & 0xFF);
  }
  processors->SetAllocation(Cue.PivexProcessorAllocation, sets);
}



namespace {

constexpr uint8_t kSourceRouteParameter = 0, kDestinationRouteParameter = 254, kFXTypeControl = 128,
                  kOnSwitchParameter = 2;
// The low byte of a source route: 0 the source's output, 7 its first insert
// send, anything else its second.
constexpr uint8_t kOutputRouteKind = 0, kFirstInsertKind = 7;

tChannel* ChannelOf(uint16_t ID) { return TheConsole ? TheConsole->FindChannelID(ID) : nullptr; }

// The module whose parameter 0 names the one source a destination takes.
uint8_t SourceRouteModule(uint8_t DestinationType) {
  switch (DestinationType) {
    case cgFX: return mtFX;
    case cgGraphicEQs: return mtGraphicEQ;
    case cgFennikRack: return mtFennikRack;
    default: return mtOutputSocket;
  }
}

// Logical channel 12 titled Vox reads as the type's short name followed by "12 - Vox".
std::string NumberedTitle(const tChannel& c) {
  return ChannelShortName(uint8_t(c.ID() >> 8)) + " " + std::to_string(c.DataRec.nLogicalChannel) + " - " + c.Title();
}

// This overwrites the text, so callers first check that it is empty; that keeps the first conflict
// of the recall. They then append the reason. An untitled destination goes by its socket name.
void StartRouteConflict(uint16_t SourceID, uint16_t DestinationID) {
  std::string& text = RecallState().RouteConflict;
  text = "Output Routing Conflict\r\nNot all output routes were recalled.\r\nThe first conflict was with ";
  if (const tChannel* s = ChannelOf(SourceID)) text += NumberedTitle(*s) + " wanting to route to ";
  const tChannel* d = ChannelOf(DestinationID);
  text += d && !d->Title().empty() ? d->Title() : SocketName(DestinationID);
}

// The source route the cue being recalled holds for the destination, 0
// when none is known.
uint32_t StoredSourceRoute(const tChannel& Destination) {
  const tConsoleSnapshot* cue = RecallState().Cue;
  if (!cue) return 0;
  const int32_t c = cue->FindChannelIndex(Destination.ID());
  if (c < 0) return 0;
  const tChannelSnapshot& cs = cue->Channels[size_t(c)];
  const uint8_t module = SourceRouteModule(uint8_t(Destination.ID() >> 8));
  const int32_t m = cs.FindModuleIndex(module);
  if (m < 0) return 0;
  // A route is an integer kept in the bits of a float, so it is read by its bits and not by its
  // numeric value.
  for (const tControllerSnapshot& r : cs.ModuleSnapshots[size_t(m)].Data)
    if (r.ModuleID == module && r.ParameterID == kSourceRouteParameter) return uint32_t(FloatBits(r.Value));
  return 0;
}

// lrint has no defined result for NaN or infinity, so those count as 0.
long RoundedValue(float v) { return std::isfinite(v) ? std::lrint(v) : 0; }

// The FX type a channel snapshot stores (its FX module's type parameter).
long StoredFXType(const tChannelSnapshot& cs) {
  const int32_t m = cs.FindModuleIndex(mtFX);
  if (m < 0) return 0;
  for (const tControllerSnapshot& r : cs.ModuleSnapshots[size_t(m)].Data)
    if (r.ModuleID == mtFX && r.ParameterID == kFXTypeControl && r.BandID == 0) return RoundedValue(r.Value);
  return 0;
}

// The FX type a channel runs now; -1 when its first module has none.
long PresentFXType(const tChannel& c) {
  const tModule* first = c.Count() > 0 ? c.Module(0) : nullptr;
  const tController* t = first ? first->FindController(0, kFXTypeControl) : nullptr;
  return t ? RoundedValue(t->OutputValue) : -1;
}

// A first module that ignores scope is recalled whatever the group's scope says; a channel
// snapshot without modules is not recalled at all.
bool RecalledFirstModule(const tChannelSnapshot& cs, bool GroupInScope) {
  if (cs.ModuleSnapshots.empty()) return false;
  const tModuleSnapshot& first = cs.ModuleSnapshots.front();
  return first.IgnoreScope || (!(first.ScopeFlags & kSnapOutOfRecallScope) && GroupInScope);
}

// Whether the box that says FX were left out is open; it clears this when
// it closes, so a run of refused FX shows it once.
bool FXLimitShown = false;

void ShowFXLimit() {
  if (FXLimitShown || !ModelConsoleHooks.ShowInformation) return;
  // Set before the call, so that a box which closes at once still leaves the flag clear.
  FXLimitShown = true;
  ModelConsoleHooks.ShowInformation(
      "Some FX not recalled\r\nThe maximum of " + std::to_string(MaxFXChannels()) + " effects are already in use", 0,
      [] { FXLimitShown = false; });
}

}  // namespace

// Finds the source's controller that owns this route and asks three things in turn: is it safe, is
// it in the global scope, and does the cue leave its module out. A source that cannot be found
// counts as not allowed.
bool SourceRouteRecallAllowed(const tChannel& Destination, bool Report, uint32_t Route, uint32_t WantedRoute) {
  const uint16_t sourceID = uint16_t(Route >> 16);
  const tChannel* source = ChannelOf(sourceID);
  const uint16_t destination = Destination.ID();
  // Its right signal would land on the even rack of the next pair.
  if (source && source->ChannelStereoMode() == smStereo && (destination >> 8) == cgFennikRack && (destination & 1))
    return false;
  // For example, route 0x01050007 names channel 0x0105 and its first insert send, so the
  // controller checked is in band 0 of the insert module. With a low byte of 0 it would be band 0
  // of output routing.
  const uint8_t kind = uint8_t(Route);
  const uint8_t module = kind == kOutputRouteKind ? mtOutputRouting : mtInsert;
  const uint8_t band = kind == kOutputRouteKind || kind == kFirstInsertKind ? 0 : 1;
  const tConsoleSnapshot* cue = RecallState().Cue;
  bool allowed = false;
  if (source) {
    const tControlID id(kDestinationRouteParameter, module, band, uint8_t(sourceID), uint8_t(sourceID >> 8));
    allowed = !source->ControllerSnapshotSafe(id) &&
              SnapshotList().InGlobalRecallScope(source, module, kDestinationRouteParameter, cue);
  }
  // The cue can only take permission away. A source or module that it does not hold keeps the
  // answer reached so far.
  if (allowed && cue)
    if (const int32_t c = cue->FindChannelIndex(sourceID); c >= 0) {
      const tChannelSnapshot& cs = cue->Channels[size_t(c)];
      if (const int32_t m = cs.FindModuleIndex(module); m >= 0)
        allowed = !(cs.ModuleSnapshots[size_t(m)].ScopeFlags & kSnapOutOfRecallScope);
    }
  if (!allowed && Report && RecallState().RouteConflict.empty()) {
    // The route passed in says who wanted the destination; without one, the cue's stored route for
    // it is used.
    const uint32_t wanted = WantedRoute ? WantedRoute : StoredSourceRoute(Destination);
    StartRouteConflict(uint16_t(wanted >> 16), destination);
    RecallState().RouteConflict += "\r\nThis is already in use by ";
    if (source) RecallState().RouteConflict += NumberedTitle(*source);
  }
  return allowed;
}

// Walks the route one leg per signal of the source, from each destination socket to the next, and
// looks up the input that every leg would feed.
bool DestinationRouteRecallAllowed(const tChannel& Source, uint32_t Route) {
  bool result = false;
  const bool stereo = Source.ChannelStereoMode() == smStereo;
  int32_t r = int32_t(Route);
  for (int i = 0; i < StereoModeSignals(Source.ChannelStereoMode()); ++i) {
    const tChannel* d = ChannelOf(uint16_t(uint32_t(r) >> 16));
    if (!d) return result;
    const uint8_t type = uint8_t(d->ID() >> 8);
    // Leg 0 must meet an even rack and leg 1 an odd one: racks 4 and 5 pass, while a pair starting
    // at rack 5 fails on its first leg.
    if (stereo && type == cgFennikRack && int(d->ID() & 1) != i) {
      // A rack pair is left on the even rack, right on the odd.
      result = false;
      if (RecallState().RouteConflict.empty()) {
        StartRouteConflict(Source.ID(), d->ID());
        RecallState().RouteConflict += "\r\nStereo FennikRacks must be odd/even pairs only";
        return false;
      }
    } else {
      // Bits 8 to 15 of the route pick the band of the destination's input, and the high 16 bits
      // its channel.
      const tControlID id(kSourceRouteParameter, SourceRouteModule(type), uint8_t(uint32_t(r) >> 8), uint8_t(d->ID()),
                          type);
      if (const tController* input = d->FindController(id)) {
        // A zero route means that the input is free. Otherwise its present source has to give it
        // up, which is asked without writing a conflict text.
        const uint32_t present = uint32_t(FloatBits(input->Value));
        result = present == 0 || SourceRouteRecallAllowed(*d, false, present);
      }
    }
    r = TheConsole ? TheConsole->FindNextSocketRoute(r) : 0;
  }
  return result;
}

bool ObtainFXChannel(uint16_t ChannelID, int32_t FXType, uint8_t StereoMode) {
  tGroup* group = tConsole::FindGroup(cgFX);
  if (!group) return false;
  if (const int32_t i = group->FindChannelIndex(ChannelID); i >= 0) {
    tChannel* c = group->Channel(i);
    // The width is taken before the types are compared, so a channel that keeps its effect still
    // gets the new width although the answer is false.
    c->DataRec.StereoMode = StereoMode;
    if (PresentFXType(*c) == FXType) return false;
    FreeFXModule(*c);
    return true;
  }
  // The limit applies only to a new channel; one that exists is handled above even when the
  // console is full.
  if (group->Count() < MaxFXChannels()) return CreateFXChannel(ChannelID, StereoMode) != nullptr;
  ShowFXLimit();
  return false;
}

// Works in two passes: the first clears what the cue does not want, the second makes and recalls
// what it holds. Merging them could refuse a new effect while an unwanted one still counted
// towards the maximum.
void RecallFXChannels(const tConsoleSnapshot& Cue, tConsole& Console) {
  tGroup* group = GroupOfType(Console, cgFX);
  if (!group) return;
  // One module type in scope is enough for the whole FX group to count as in scope.
  const bool groupInScope = group->GlobalModuleRecallScope != 0;
  // FX channels the cue does not hold go, and those whose effect differs
  // lose it, before the cue's own are made: their engine channels are then
  // free for the effects the cue brings.
  for (int32_t i = 0; groupInScope && i < group->Count();) {
    tChannel* c = group->Channel(i);
    // Any safe bit at all keeps the channel and its effect.
    if (c->DataRec.SnapshotSafe != 0) {
      ++i;
      continue;
    }
    const int32_t at = Cue.FindChannelIndex(c->ID());
    if (at < 0) {
      // The next channel moves into this place.
      RemoveFXChannel(c->ID(), true);
      continue;
    }
    const tChannelSnapshot& cs = Cue.Channels[size_t(at)];
    // This loop runs only with the group in scope, hence the constant true.
    if (c->nAudioChannel != -1 && RecalledFirstModule(cs, true)) {
      const long stored = StoredFXType(cs);
      if (PresentFXType(*c) != stored) {
        // Routes that use the channel are dropped while its effect still exists, and the effect is
        // freed after that.
        Console.UnrouteAllUsing(c->ID(), false, true, true, true);
        FreeFXModule(*c);
      }
    }
    ++i;
  }
  // The cue's FX channels lie next to each other, so the walk ends at the first channel of another
  // type.
  for (int32_t at = Cue.FindFirstChannelIndex(cgFX); at >= 0 && size_t(at) < Cue.Channels.size(); ++at) {
    const tChannelSnapshot& cs = Cue.Channels[size_t(at)];
    if ((cs.ChannelID >> 8) != cgFX) break;
    tChannel* c = Console.FindChannelID(cs.ChannelID);
    // Captures c by reference and is asked twice, because ObtainFXChannel may make the channel in
    // between and its safe state then counts.
    const auto recalled = [&] { return RecalledFirstModule(cs, groupInScope) && (!c || c->DataRec.SnapshotSafe == 0); };
    if (!recalled()) continue;
    // False means either that nothing had to change or that no channel could be had. In the second
    // case c stays nil and the recall below is skipped. A stored width of 0 is raised to 1.
    if (ObtainFXChannel(cs.ChannelID, int32_t(StoredFXType(cs)), std::max<uint8_t>(cs.StereoMode, 1)))
      c = Console.FindChannelID(cs.ChannelID);
    if (c && recalled()) cs.Recall(*c, Cue.ControllerScope);
  }
}

// Finds channels whose Vorne modules are processing now but are all stored off in the cue, and
// recalls those module snapshots ahead of the rest, so their processing is given up before other
// channels ask for it.
void tConsoleSnapshot::DeallocateVorneProcessing(
    const std::vector<std::pair<const tChannelSnapshot*, tChannel*>>& Pairs) const {
  for (const auto& [cs, channel] : Pairs) {
    const uint8_t type = uint8_t(cs->ChannelID >> 8);
    if (!channel || !((type >= cgInputs1 && type <= 7) || type == 11 || type == 16)) continue;
    bool activeNow = false, storedOn = false;
    std::array<const tModuleSnapshot*, kLastVorneModule - kFirstVorneModule + 1> early{};
    // The Vorne modules form one unbroken run. The search comes from the end of the channel, stops
    // at the run's first foreign neighbour and never looks at module 0.
    int32_t i = channel->Count() - 1;
    const auto isVorne = [channel](int32_t k) {
      const tModule* m = channel->Module(k);
      return m && m->ID.Module >= kFirstVorneModule && m->ID.Module <= kLastVorneModule;
    };
    while (i >= 1 && !isVorne(i)) --i;
    for (; i >= 1 && isVorne(i); --i) {
      tModule* m = channel->Module(i);
      const uint8_t vorne = m->ID.Module;
      // A module that is safe, out of scope or absent from the cue is passed over entirely:
      // neither its present nor its stored state counts.
      const int32_t at = cs->FindModuleIndex(vorne);
      if (channel->ControllerSnapshotSafe(m->ID) || !SnapshotList().InGlobalRecallScope(channel, vorne, 0, this) || at < 0)
        continue;
      const tModuleSnapshot& ms = cs->ModuleSnapshots[size_t(at)];
      if (!ms.IgnoreScope && (ms.ScopeFlags & kSnapOutOfRecallScope)) continue;
      activeNow = activeNow || m->ProcessingActive();
      // One module stored on settles the channel, so later ones need not be read.
      if (!storedOn) {
        const auto on = [&](uint8_t band) {
          return ms.GetControllerValue(tControlID(kOnSwitchParameter, vorne, band, uint8_t(cs->ChannelID), type)) != 0;
        };
        // The filters module has a second on switch in band 1, and either one keeps it on.
        storedOn = on(0) || (vorne == mtVorneFilters && on(1));
      }
      // Modules met before the first active one are not kept; they are not processing, so they
      // have nothing to give up.
      if (activeNow && !storedOn) early[size_t(vorne - kFirstVorneModule)] = &ms;
    }
    if (!activeNow || storedOn) continue;
    // Goes in ascending module number, not in the order of the walk above.
    for (const tModuleSnapshot* ms : early)
      if (ms) ms->Recall(*channel, ControllerScope, true, 0);
  }
}
