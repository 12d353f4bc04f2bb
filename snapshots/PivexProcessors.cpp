/*
 * Hands processor channels of the Pivex group to aux sends and takes them back. The link has two
 * ends that must agree: the processor's InputRoute names the send, and the send's PivexProcessorID
 * names the processor; a route of 0 marks a free processor. AddProcessor has CreateProcessor pick
 * a processor with the help of the cues, and AllocateProcessor then gives it a run of engine
 * channels found by ObtainProcessing. GetAllocation reads the routes out as a map and
 * SetAllocation brings the group to such a map, leaving safe sends and sends out of scope alone.
 */
#include "snapshots/PivexProcessors.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <vector>

#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ControlID.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/SendModules.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/SnapshotList.h"

namespace {
// The group type fills the high byte and a processor's index is added below it, so processor 5 has
// this value plus 5 as its ID.
constexpr uint16_t kFirstProcessorID = uint16_t(cgPivex1) << 8;
// Each half of the pool serves the sends of channels in the same half of
// the engine.
constexpr int kPoolHalf = 256;

// Null when the send's parent is not a channel. Send itself must not be null.
const tChannel* SendChannel(const tAuxSendModule* Send) { return dynamic_cast<const tChannel*>(Send->Parent); }

// The send a processor works for, as its input route holds it: the module
// type in bits 0 to 7, the aux in 8 to 15, the channel's ID above; the
// channel list and the node screens' copying read it so.
int32_t SendIdentity(const tAuxSendModule* Send) {
  // Channel ID 0x0105 with aux 2 gives 0x010502 in the upper 24 bits and mtAuxSend in the lowest
  // byte. The shifts are done unsigned because a high channel type reaches the sign bit; readers
  // of a route cast it back for the same reason.
  const tChannel* c = SendChannel(Send);
  return int32_t(uint32_t(c ? c->ChannelID() : 0) << 16 | uint32_t(Send->ID.Band) << 8 | uint32_t(mtAuxSend));
}

void NoProcessorFree() {
  if (ModelConsoleHooks.ShowInformation)
    ModelConsoleHooks.ShowInformation("Unable to recall Pivex Processing\r\nMaximum Pivex Processors in use", 0, {});
}

std::string ChannelName(const tChannel* c) {
  if (!c) return {};
  if (!c->Title().empty()) return c->Title();
  std::string name;
  c->GetDefaultChannelName(name);
  return name;
}
}  // namespace

tPivexProcessors::tPivexProcessors(tConsole* aParent) : tGroup(aParent, cgPivex1, 0, "", "") {}
tPivexProcessors::tPivexProcessors(tKXStream& stream) : tGroup(stream) {}

// Null while there is no console, or when its cgPivex1 group is missing or of another class.
tPivexProcessors* tPivexProcessors::Find() {
  return TheConsole ? dynamic_cast<tPivexProcessors*>(TheConsole->FindGroup(cgPivex1)) : nullptr;
}

// Finds the first engine channel of a free run wide enough for the send's channel, or -1 when
// there is none or the aux output does not exist. Nothing is reserved: the run counts as taken
// once a processor holds it together with a route that is not 0.
int tPivexProcessors::ObtainProcessing(const tAuxSendModule* Send) {
  tPivexProcessors* group = Find();
  const tChannel* source = Send ? SendChannel(Send) : nullptr;
  if (!group || !source || !TheConsole->FindChannelID(uint16_t(cgAuxOutputs << 8 | Send->ID.Band))) return -1;
  const int signals = std::max<int>(1, source->ChannelStereoMode());
  // A source on engine channel 300 searches 256 to 511, one on channel 40 searches 0 to 255.
  const int first = source->nAudioChannel >= kPoolHalf ? kPoolHalf : 0;
  std::bitset<kPoolHalf> used;
  for (int i = 0; i < group->Count(); ++i) {
    const tChannel* p = group->Channel(i);
    if (!p || p->DataRec.InputRoute == 0 || p->nAudioChannel < first || p->nAudioChannel >= first + kPoolHalf) continue;
    // Bits count from the start of the half, and a processor marks its whole width: one of two
    // signals at 258 sets bits 2 and 3.
    for (int k = 0; k < std::max<int>(1, p->ChannelStereoMode()); ++k)
      if (p->nAudioChannel - first + k < kPoolHalf) used.set(size_t(p->nAudioChannel - first + k));
  }
  // The first gap that fits is taken. With bits 0 and 2 used, a run of two cannot start at 0, 1 or
  // 2 and gets 3; in the upper half that is engine channel 259. The loop bound keeps a run from
  // crossing into the other half.
  for (int start = 0; start + signals <= kPoolHalf; ++start) {
    bool free = true;
    for (int k = 0; k < signals && free; ++k) free = !used.test(size_t(start + k));
    if (free) return first + start;
  }
  return -1;
}

std::string tPivexProcessors::GetProcessorName(const tAuxSendModule* Send) {
  if (!Send) return {};
  const tChannel* aux = TheConsole ? TheConsole->FindChannelID(uint16_t(cgAuxOutputs << 8 | Send->ID.Band)) : nullptr;
  if (!aux) return {};
  std::string name = ChannelName(SendChannel(Send)) + " > " + ChannelName(aux);
  // Cut by bytes from the end, so a long channel name can push out the aux name.
  if (name.size() > 31) name.resize(31);
  return name;
}

// Follows only the send's side of the link; whether the processor's route names this send is not
// checked.
tChannel* tPivexProcessors::ProcessorOf(const tAuxSendModule* Send) const {
  if (!Send || Send->PivexProcessorID == 0) return nullptr;
  const int i = FindChannelIndex(Send->PivexProcessorID);
  return i >= 0 ? Channel(i) : nullptr;
}

// True also when there is nothing to do: no send, a processor already there, or no Pivex insert on
// the send. False means that one was wanted and could not be had.
bool tPivexProcessors::AddProcessor(tAuxSendModule* Send) {
  if (!Send || Send->PivexProcessorID != 0 || !Send->PivexInsertControl) return true;
  const uint16_t id = CreateProcessor(Send);
  if (id == 0) return false;
  Send->SetPivexProcessor(id);
  return true;
}

uint16_t tPivexProcessors::CreateProcessor(tAuxSendModule* Send) {
  if (!Send || !Send->PivexInsertControl) return 0;
  // Asked before a processor is chosen, so that none is made when the engine has no room for the
  // send.
  if (ObtainProcessing(Send) < 0) {
    NoProcessorFree();
    return 0;
  }
  // The cues decide, so that a send comes back to the processor whose
  // settings they keep for it; a processor serving another send now is
  // never taken from it.
  const int32_t route = SendIdentity(Send);
  // An index beyond the group counts as free, because the processor can still be made.
  const auto freeNow = [this](int n) { return n >= Count() || !Channel(n) || Channel(n)->DataRec.InputRoute == 0; };
  const tSnapshotList& list = SnapshotList();
  size_t longest = 0;
  for (int k = 0; k < list.Count(); ++k) longest = std::max(longest, list.Cue(k).PivexProcessorAllocation.size());
  int chosen = -1;
  // The processor number runs outside and the cues inside, so the lowest free processor wins and
  // not the earliest cue. If the first cue keeps this send on processor 5 and the fourth on
  // processor 2, both free, processor 2 is chosen.
  for (size_t n = 0; n < longest && chosen < 0; ++n)
    for (int k = 0; k < list.Count() && chosen < 0; ++k) {
      const tPivexProcessorAllocation& a = list.Cue(k).PivexProcessorAllocation;
      if (n < a.size() && a[n] == route && freeNow(int(n))) chosen = int(n);
    }
  // No cue leads to a free processor for this send, so the lowest one that is free now and
  // unclaimed by every cue is taken. The search ends by itself: beyond both the group and the
  // longest allocation nothing is in use.
  for (int n = 0; chosen < 0; ++n) {
    bool used = !freeNow(n);
    for (int k = 0; k < list.Count() && !used; ++k) {
      const tPivexProcessorAllocation& a = list.Cue(k).PivexProcessorAllocation;
      used = size_t(n) < a.size() && a[size_t(n)] != 0;
    }
    if (!used) chosen = n;
  }
  // Neither search is bounded by kMaxProcessors, so the limit is applied to the outcome.
  if (chosen >= kMaxProcessors) {
    NoProcessorFree();
    return 0;
  }
  if (chosen >= Count()) {
    const tChannel* source = SendChannel(Send);
    const uint8_t signals = source ? std::max<uint8_t>(1, source->ChannelStereoMode()) : uint8_t(1);
    // Makes the processors up to and including chosen, so indexes stay without gaps and
    // Channel(chosen) can be used straight after.
    EnsurePivexProcessors(*this, chosen);
    tChannel* made = Channel(chosen);
    if (made->ChannelStereoMode() != signals) {
      made->DataRec.StereoMode = signals;
      made->SetModulesStereoMode();
    }
  }
  tChannel* processor = Channel(chosen);
  if (!AllocateProcessor(processor, Send)) return 0;
  return processor->ChannelID();
}

void tPivexProcessors::RemoveProcessor(tAuxSendModule* Send) {
  if (!Send) return;
  // The processor is found through the send's ID, so this has to come before the ID is set to 0. A
  // send without a processor gives null, which is passed over.
  DeAllocateProcessor(ProcessorOf(Send));
  // The engine hears the send lose its processor before the ID goes.
  Send->SendPivexProcessor(true);
  Send->SetPivexProcessor(0);
}

// Sets up the processor's side only; the caller writes the send's PivexProcessorID. When no run is
// free the processor is left with route 0 and engine channel -1, and so counts as free.
bool tPivexProcessors::AllocateProcessor(tChannel* NodeChannel, const tAuxSendModule* Send) {
  if (!NodeChannel || !Send || !Send->PivexInsertControl) return false;
  // The run it held is not its own to count as taken.
  NodeChannel->DataRec.InputRoute = 0;
  NodeChannel->nAudioChannel = ObtainProcessing(Send);
  if (NodeChannel->nAudioChannel < 0) return false;
  NodeChannel->DataRec.InputRoute = SendIdentity(Send);
  const uint8_t signals = SendChannel(Send) ? SendChannel(Send)->ChannelStereoMode() : uint8_t(1);
  // The modules are adapted only when the width really changes.
  if (NodeChannel->ChannelStereoMode() != signals) {
    NodeChannel->DataRec.StereoMode = signals;
    NodeChannel->SetModulesStereoMode();
  }
  NodeChannel->DataRec.Title = GetProcessorName(Send);
  return true;
}

// Frees the processor's side only. The send's PivexProcessorID is left to callers that know the
// send, as RemoveProcessor does.
void tPivexProcessors::DeAllocateProcessor(tChannel* NodeChannel) {
  if (!NodeChannel) return;
  // Only a processor that has processed a send holds settings of its own.
  if (NodeChannel->nAudioChannel >= 0) {
    // Every bit is set so that each module is asked for all its defaults, and the next send does
    // not start from the last one's settings. This happens while the engine channel is still
    // known, before it becomes -1 below.
    std::bitset<256> all;
    all.set();
    for (int i = 0; i < NodeChannel->Count(); ++i)
      if (tModule* m = NodeChannel->Module(i)) m->FireDefaults(all);
  }
  NodeChannel->nAudioChannel = -1;
  NodeChannel->DataRec.InputRoute = 0;
  NodeChannel->SetModulesStereoMode();
  NodeChannel->DataRec.Title.clear();
}

// A processor's title joins the source channel's name and the aux's name, so a rename reaches it
// from either side: a source channel touches the processors of its own sends, an aux output those
// of the sends that feed it.
void tPivexProcessors::UpdateNameFromChannel(const tChannel* aChannel) {
  if (!aChannel || !TheConsole) return;
  const auto rename = [this](const tAuxSendModule* Send) {
    if (tChannel* p = ProcessorOf(Send)) p->DataRec.Title = GetProcessorName(Send);
  };
  // A negative Band takes every aux send of the channel; otherwise only the sends to that aux are
  // renamed.
  const auto ownSends = [&rename](const tChannel* c, int Band) {
    for (int i = 0; i < c->Count(); ++i)
      if (const auto* s = dynamic_cast<const tAuxSendModule*>(c->Module(i)); s && (Band < 0 || s->ID.Band == Band))
        rename(s);
  };
  if ((aChannel->ID() >> 8) != cgAuxOutputs) {
    ownSends(aChannel, -1);
    return;
  }
  // The low byte of an aux output's ID is the number its sends carry as their Band, as in the
  // lookup in GetProcessorName.
  const int band = aChannel->ID() & 0xFF;
  TheConsole->ForEachChannel([&ownSends, band](tChannel* c) {
    if (ChannelTypeClass(c->ID()) == cgInputs1 || (c->ID() >> 8) == cgGroupOutputs) ownSends(c, band);
  });
}

void tPivexProcessors::RemoveAllProcessors(uint8_t aChannelType) {
  // The channel type is the top byte of the route: a send of channel 0x0105 is of type 1.
  for (int i = 0; i < Count(); ++i)
    if (tChannel* p = Channel(i); p && p->DataRec.InputRoute != 0 && uint32_t(p->DataRec.InputRoute) >> 24 == aChannelType)
      DeAllocateProcessor(p);
}

// Entry n is the route of processor n, with 0 for a free one, the form in which SetAllocation
// takes it back. Whatever the map held before is overwritten.
void tPivexProcessors::GetAllocation(tPivexProcessorAllocation& AllocationMap) const {
  AllocationMap.assign(size_t(Count()), 0);
  for (int i = 0; i < Count(); ++i)
    if (const tChannel* p = Channel(i)) AllocationMap[size_t(i)] = p->DataRec.InputRoute;
}

namespace {
// The source channel a send route names (nil when it went).
tChannel* RouteSource(uint32_t Route) { return TheConsole ? TheConsole->FindChannelID(uint16_t(Route >> 16)) : nullptr; }

// Takes the route apart again: type in the low byte, aux in the next, channel ID above. Null when
// the type is another one or the send no longer exists.
tAuxSendModule* RouteSend(uint32_t Route) {
  return (Route & 0xFF) == mtAuxSend ? PivexSendOf(uint16_t(Route >> 16), int(Route >> 8 & 0xFF)) : nullptr;
}

// The route serves unchanged as the control ID's signal bits, so the channel is asked about this
// one send and not about itself as a whole.
bool RouteSafe(const tChannel& Source, uint32_t Route) {
  tControlID id;
  id.SetSignalBits(Route);
  return Source.ControllerSnapshotSafe(id);
}
}  // namespace

// Works in two passes over the processors, first releasing and then assigning. Both keep the
// link's two ends in step and pass over sends that are safe or outside ChannelAuxSendScope, so the
// result can differ from the map.
void tPivexProcessors::SetAllocation(const tPivexProcessorAllocation& AllocationMap,
                                     const std::vector<std::bitset<256>>& ChannelAuxSendScope) {
  // Channel types count from 1 and the scope list from 0: a send of channel 0x0105 looks at bit 5
  // of entry 0. Route 0 has type 0 and is never in scope.
  auto inScope = [&ChannelAuxSendScope](uint32_t Route) {
    const uint32_t type = Route >> 24;
    return type >= 1 && type <= ChannelAuxSendScope.size() && ChannelAuxSendScope[type - 1].test(Route >> 16 & 0xFF);
  };
  // The sends that give their processor up go first, so that their engine
  // channels are free for the sends that take one.
  for (int n = 0; n < Count(); ++n) {
    tChannel* processor = Channel(n);
    if (!processor) continue;
    // A map shorter than the group reads as 0 for the rest, so processors added since are treated
    // as free in it.
    const uint32_t wanted = size_t(n) < AllocationMap.size() ? uint32_t(AllocationMap[size_t(n)]) : 0;
    const tChannel* wantedSource = wanted ? RouteSource(wanted) : nullptr;
    // The processor is to change when the map leaves it free, or when the send the map names is in
    // scope and is not held by a safe. A wanted send whose channel is gone still lets the present
    // one be released.
    const bool affected = wanted == 0 || (inScope(wanted) && (!wantedSource || !RouteSafe(*wantedSource, wanted)));
    const uint32_t current = uint32_t(processor->DataRec.InputRoute);
    // A processor that already serves the wanted send is left out, since releasing it would put
    // its settings back to defaults.
    if (!affected || current == 0 || current == wanted || !inScope(current)) continue;
    const tChannel* owner = RouteSource(current);
    if (!owner || RouteSafe(*owner, current)) continue;
    DeAllocateProcessor(processor);
    // The send may name another processor by now; its ID is cleared only if it still points here.
    if (tAuxSendModule* send = RouteSend(current); send && send->PivexProcessorID == processor->ChannelID())
      send->SetPivexProcessor(0);
  }
  // The map's size is a count and the function takes the last index, hence the - 1 after the cap
  // at kMaxProcessors.
  if (!AllocationMap.empty() && int(AllocationMap.size()) > Count())
    EnsurePivexProcessors(*this, std::min<int>(int(AllocationMap.size()), kMaxProcessors) - 1);
  for (size_t n = 0; n < AllocationMap.size() && int(n) < Count(); ++n) {
    tChannel* processor = Channel(int(n));
    const uint32_t wanted = uint32_t(AllocationMap[n]);
    if (!processor || wanted == 0 || !inScope(wanted) || wanted == uint32_t(processor->DataRec.InputRoute)) continue;
    const tChannel* source = RouteSource(wanted);
    // A missing or safe source gives no send, and the processor is then left as it is.
    tAuxSendModule* send = source && !RouteSafe(*source, wanted) ? RouteSend(wanted) : nullptr;
    if (!send || !send->PivexInsertControl) continue;
    // A processor that a safe send, or one the recall does not reach,
    // still carries stays with it: a processor serves one send.
    if (const tAuxSendModule* holder = RouteSend(uint32_t(processor->DataRec.InputRoute));
        holder && holder->PivexProcessorID == processor->ChannelID())
      continue;
    // A send carries one processor: the one it has now goes back first.
    tChannel* had = ProcessorOf(send);
    // The send can already name this processor although the route differs. It must not be released
    // then, as that would reset the very processor about to be assigned.
    if (had == processor) had = nullptr;
    // Releasing first also gives back the old engine run, which AllocateProcessor may need when no
    // other is free. If it still finds none, the send's ID is cleared below, so that it does not
    // name a processor that has been reset.
    if (had) DeAllocateProcessor(had);
    if (AllocateProcessor(processor, send))
      send->SetPivexProcessor(processor->ChannelID());
    else if (had)
      send->SetPivexProcessor(0);
  }
}

// Last is an index, not a count: with two processors and Last = 3, numbers 2 and 3 are made. When
// enough exist already, the cues are not touched either.
void EnsurePivexProcessors(tPivexProcessors& Group, int Last) {
  if (Last >= tPivexProcessors::kMaxProcessors) Last = tPivexProcessors::kMaxProcessors - 1;
  if (Group.Count() > Last) return;
  while (Group.Count() <= Last) {
    // The ID comes from the count before the processor is added, so each new one gets the next
    // number and its index matches the low part of its ID.
    tChannel* made = tChannel::Create(&Group, uint16_t(kFirstProcessorID + Group.Count()), 0, 1);
    // A free processor is nameless.
    made->DataRec.Title.clear();
    Group.Add(made);
  }
  // Every cue holds each processor, so that storing and recalling a cue
  // keeps the processors' settings with it.
  std::array<bool, 256> others;
  others.fill(true);
  others[cgPivex1] = false;
  tSnapshotList& list = SnapshotList();
  // Done once after the loop, when the group has its full size, and not for each processor made.
  for (int k = 0; k < list.Count(); ++k) list.Cue(k).SynchroniseChannels(false, others);
}

// Null when there is no such channel, when the aux index does not fit a byte, or when the channel
// has no send to that aux.
tAuxSendModule* PivexSendOf(uint16_t ChannelID, int AuxIndex) {
  tChannel* c = TheConsole ? TheConsole->FindChannelID(ChannelID) : nullptr;
  if (!c || AuxIndex < 0 || AuxIndex > 255) return nullptr;
  for (int i = 0; i < c->Count(); ++i)
    if (auto* s = dynamic_cast<tAuxSendModule*>(c->Module(i)); s && s->ID.Band == AuxIndex) return s;
  return nullptr;
}

// Connects the core model to this group through hooks, so it has to run before a console is
// created or loaded that should have Pivex processors. The rename hook looks the group up at each
// call, so it follows a change of console and does nothing while there is none.
void InstallPivexProcessors() {
  ModelSnapshotHooks.CreatePivexProcessors = [](tConsole* Console) -> tGroup* { return new tPivexProcessors(Console); };
  ModelSnapshotHooks.LoadPivexProcessors = [](tKXStream& S) -> tGroup* { return new tPivexProcessors(S); };
  ModelScreenHooks.PivexUpdateNameFromChannel = [](tChannel* Channel) {
    if (tPivexProcessors* group = tPivexProcessors::Find()) group->UpdateNameFromChannel(Channel);
  };
}
