// Cues outlive the console structure they were taken from: channels come
// and go, busses change width, channel types gain modules, presets and
// outputs are deleted, players switch, cues move. These operations keep
// every cue consistent with the console and with the shared pool: a
// module snapshot other cues share is never changed in place, and every
// entry released or added goes through the pool's user counts.
#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/ModuleSnapshotList.h"
#include "snapshots/SnapshotList.h"

std::function<void(int32_t CurrentIndex)> RecoveryCueIndex;
std::function<void(int32_t FromIndex, int32_t ToIndex, const std::string& Name)> WavesMoveSnapshot;

namespace {

constexpr int kTitleLength = 31;
constexpr uint8_t kRoute = 0;
constexpr uint8_t kInsertSend = 254;
constexpr uint8_t kKeyRoute = 22;
constexpr uint8_t kLevelParameter = 33;
constexpr uint8_t kTheatreFaderType = 22;
// The reference channels whose sends every send module snapshot follows.
constexpr uint16_t kFirstInputChannel = 0x0100;
constexpr uint16_t kFirstMatrixInput = 0x0F00;
// Aux and group outputs: their further legs are the multi's members.
constexpr uint16_t kFirstAuxOutput = 0x0500, kLastGroupOutput = 0x06FF;
// The parameters of an insert record that return to a channel: band 1
// comes back 5 sockets on, the others 7.
constexpr uint32_t kInsertReturnB = 5, kInsertReturnA = 7;

uint32_t RouteBits(float v) { return std::bit_cast<uint32_t>(v); }
float RouteValue(uint32_t b) { return std::bit_cast<float>(b); }

tModuleSnapshotList& SharedPool() { return ModuleSnapshotPool(); }

bool IsFaderChannelType(uint8_t Type) { return (Type >= cgInputs1 && Type <= cgBussLegs) || Type == cgMatrixOutputs; }

// The entry of that module type, whatever its player.
int32_t FindTypeIndex(const tChannelSnapshot& c, int32_t Type) {
  for (size_t i = 0; i < c.ModuleSnapshots.size(); ++i)
    if (c.ModuleSnapshots[i].TypeID == Type) return int32_t(i);
  return -1;
}

// The cue's channel snapshot of the channel, trying the place it had in
// the cue before (the cues of a list mostly hold the same channels).
tChannelSnapshot* ChannelOf(tConsoleSnapshot& Cue, uint16_t ID, int32_t& Hint) {
  int32_t c = Hint;
  if (c < 0 || size_t(c) >= Cue.Channels.size() || Cue.Channels[size_t(c)].ChannelID != ID) c = Cue.FindChannelIndex(ID);
  if (c < 0) return nullptr;
  Hint = c;
  return &Cue.Channels[size_t(c)];
}

// Entry i may be changed without changing another cue: a shared one is
// first replaced by a private copy.
tModuleSnapshot& Private(tChannelSnapshot& c, int32_t& i) {
  if (!c.ModuleSnapshots.Owned(size_t(i)) && c.ModuleSnapshots[size_t(i)].UserCount > 1)
    if (tModuleSnapshot* copy = c.ReplaceModuleSnapshot(i, true)) return *copy;
  return c.ModuleSnapshots[size_t(i)];
}

// Found takes entry i's place, which is released.
void ShareEntry(tModuleSnapshotRefs& Refs, size_t i, tModuleSnapshot* Found) {
  Refs.AddShared(Found, i + 1);
  Refs.Erase(i);
}

// A module snapshot added to a channel snapshot: pooled ones share it,
// own ones take a copy of its values.
void AddModule(tChannelSnapshot& c, tModuleSnapshot* m) {
  if (c.OwnModuleSnapshots) {
    tModuleSnapshot copy(*m);
    copy.UserCount = 0;
    c.ModuleSnapshots.push_back(std::move(copy));
  } else {
    c.ModuleSnapshots.AddShared(m);
  }
}

// A new module snapshot enters the pool with its first user; until then
// it is the caller's.
struct tCandidate {
  tModuleSnapshot* Ptr = nullptr;
  std::unique_ptr<tModuleSnapshot> Unpooled;
  void Fresh(std::unique_ptr<tModuleSnapshot> m) {
    Unpooled = std::move(m);
    Ptr = Unpooled.get();
  }
  void Pooled(tModuleSnapshot* m) {
    Unpooled.reset();
    Ptr = m;
  }
  // The candidate joins c; once pooled, the following cues share it.
  void AddTo(tChannelSnapshot& c) {
    if (c.OwnModuleSnapshots || !Unpooled) {
      AddModule(c, Ptr);
      return;
    }
    tModuleSnapshot* pooled = Unpooled.release();
    c.ModuleSnapshots.AddShared(pooled);
    Ptr = pooled;
  }
};

// The route advanced past the leg's sockets, and the target of an insert
// send told that the leg now returns there.
uint32_t AdjustLegRoute(tConsoleSnapshot& Cue, const tControllerSnapshot& r, uint32_t R, const tChannel& Leg) {
  const int n = int(Leg.ID()) - int(Leg.BussID());
  for (int k = 0; n >= 0 && k <= n; ++k) R = uint32_t(TheConsole->FindNextSocketRoute(int32_t(R)));
  const uint8_t target = uint8_t(R >> 24);
  if (r.ParameterID != kInsertSend ||
      !(target == cgFX || target == cgGraphicEQs || IsOutputSocketGroup(target)))
    return R;
  const int32_t t = Cue.FindChannelIndex(uint16_t(R >> 16));
  if (t < 0 || Cue.Channels[size_t(t)].ModuleSnapshots.empty()) return R;
  tChannelSnapshot& tc = Cue.Channels[size_t(t)];
  const tModuleSnapshot& first = tc.ModuleSnapshots.front();
  const int32_t ri = first.FindControllerIndex(uint8_t(R >> 8), uint8_t(first.TypeID), kRoute);
  if (ri < 0) return R;
  const uint32_t add = r.ModuleID != mtInsert ? 0 : r.BandID == 1 ? kInsertReturnB : kInsertReturnA;
  const float value = RouteValue((uint32_t(Leg.ID()) << 16) + add);
  if (RouteBits(first.Data[size_t(ri)].Value) == RouteBits(value)) return R;
  int32_t e = 0;
  Private(tc, e).Data[size_t(ri)].Value = value;
  return R;
}

// A buss leg takes its buss's values; routes of inserts and outputs move
// on to the leg's own sockets.
void TakeBussValues(tConsoleSnapshot& Cue, uint16_t LegID, uint16_t BussID, const tChannel* LegChannel) {
  const int32_t b = Cue.FindChannelIndex(BussID);
  if (b < 0) return;
  const size_t count = Cue.Channels[size_t(b)].ModuleSnapshots.size();
  for (size_t m = 0; m < count; ++m) {
    // Found again each time: a private copy may have moved the entries.
    const tChannelSnapshot& Buss = Cue.Channels[size_t(Cue.FindChannelIndex(BussID))];
    const tModuleSnapshot& B = Buss.ModuleSnapshots[m];
    const int32_t l = Cue.FindChannelIndex(LegID);
    if (l < 0) return;
    tChannelSnapshot& Leg = Cue.Channels[size_t(l)];
    int32_t li = Leg.FindModuleIndex(uint8_t(B.TypeID));
    if (li < 0) continue;
    tModuleSnapshot& L = Private(Leg, li);
    for (tControllerSnapshot& r : L.Data) {
      const int32_t bi = B.FindControllerIndex(r.BandID, r.ModuleID, r.ParameterID);
      if (bi < 0) continue;
      const tControllerSnapshot& from = B.Data[size_t(bi)];
      r.Value = from.Value;
      const bool routed = (r.ModuleID == mtInsert || r.ModuleID == mtOutputRouting) &&
                          (r.ParameterID == kRoute || r.ParameterID == kInsertSend);
      if (routed && RouteBits(r.Value) != 0 && LegChannel && TheConsole)
        r.Value = RouteValue(AdjustLegRoute(Cue, r, RouteBits(r.Value), *LegChannel));
      r.Flags = from.Flags;
    }
    const uint8_t scope = B.ScopeFlags;
    const int32_t crossfade = B.CrossfadeTime;
    tChannelSnapshot& leg = Cue.Channels[size_t(Cue.FindChannelIndex(LegID))];
    tModuleSnapshot* same = nullptr;
    if (!Cue.Channels[size_t(Cue.FindChannelIndex(BussID))].OwnModuleSnapshots && !leg.ModuleSnapshots.Owned(size_t(li)))
      same = leg.FindIdenticalModuleSnapshot(li, scope, crossfade);
    if (same) {
      ShareEntry(leg.ModuleSnapshots, size_t(li), same);
    } else {
      leg.ModuleSnapshots[size_t(li)].ScopeFlags = scope;
      leg.ModuleSnapshots[size_t(li)].CrossfadeTime = crossfade;
    }
  }
}

// The records of a cue that hold a route to a channel's output.
bool HoldsOutputRoute(uint8_t Module, uint8_t p, uint8_t b) {
  switch (Module) {
    case mtInput:
    case mtFX:
      return p == kRoute && b <= 1;
    case mtInsert:
      return (p == kRoute || p == kInsertSend) && b <= 1;
    case mtGraphicEQ:
    case mtOutputSocket:
    case mtFennikRack:
      return p == kRoute && b == 0;
    case mtDynamics:
      return p == kKeyRoute && b == 0;
    default:
      return false;
  }
}

tGroup* ConsoleGroup(const tConsole& Console, uint8_t Type) {
  for (int32_t i = 0; i < Console.Count(); ++i)
    if (Console.Group(i)->ID == Type) return Console.Group(i);
  return nullptr;
}

// The level record of a fader or theatre fader; null when it has none.
const tControllerSnapshot* LevelRecord(const tModuleSnapshot& m) {
  const int32_t i = m.FindControllerIndex(0, uint8_t(m.TypeID), kLevelParameter);
  return i >= 0 ? &m.Data[size_t(i)] : nullptr;
}

// The theatre fader's scope: the fader's, with the level record's recall
// and update exclusions.
uint8_t TheatreScope(const tModuleSnapshot& Fader) {
  const tControllerSnapshot* level = LevelRecord(Fader);
  return uint8_t(Fader.ScopeFlags | (level ? level->Flags & (kSnapOutOfRecallScope | kSnapOutOfUpdateScope) : 0));
}

void TakeFader(tModuleSnapshot& T, const tModuleSnapshot& F, uint8_t Scope) {
  T.Name = F.Name;
  T.ScopeFlags = Scope;
  T.CrossfadeTime = F.CrossfadeTime;
  const tControllerSnapshot* level = LevelRecord(F);
  if (!level) return;
  // The console's channels carry no theatre fader controllers: the level
  // record is the theatre fader's one record, where theatre-mode writes go.
  if (!LevelRecord(T)) T.AddController(0, kTheatreFaderType, kLevelParameter, 0, 0);
  T.Data[size_t(T.FindControllerIndex(0, kTheatreFaderType, kLevelParameter))].Value = level->Value;
}

// Whether a cue's fader asks for another theatre fader than T.
bool FaderDiffers(const tModuleSnapshot& F, const tModuleSnapshot& T) {
  const tControllerSnapshot* a = LevelRecord(F);
  const tControllerSnapshot* b = LevelRecord(T);
  const uint32_t av = a ? RouteBits(a->Value) : 0, bv = b ? RouteBits(b->Value) : 0;
  const uint8_t af = a ? a->Flags : 0, bf = b ? b->Flags : 0;
  return TheatreScope(F) != T.ScopeFlags || F.CrossfadeTime != T.CrossfadeTime || av != bv ||
         (af & kSnapNotInherited) != (bf & kSnapNotInherited);
}

}  // namespace

// ---------------------------------------------------------------------------
// One cue

void tConsoleSnapshot::SynchroniseChannels(bool SyncBussLegs, const std::array<bool, 256>& ExcludeTypes) {
  if (!TheConsole) return;
  // Removal: channels that went, and second snapshots of one channel.
  std::vector<bool> seen(65536, false);
  std::vector<uint16_t> gone;
  std::vector<tChannelSnapshot> kept;
  kept.reserve(Channels.size());
  for (tChannelSnapshot& c : Channels) {
    const bool excluded = ExcludeTypes[c.ChannelID >> 8];
    const bool duplicate = seen[c.ChannelID];
    if (!excluded && (duplicate || !TheConsole->FindChannelID(c.ChannelID))) {
      if (!duplicate) gone.push_back(c.ChannelID);
      continue;
    }
    seen[c.ChannelID] = true;
    kept.push_back(std::move(c));
  }
  Channels = std::move(kept);
  for (uint16_t id : gone) RemoveOutputReferences(int32_t(uint32_t(id) << 16));
  std::stable_sort(Channels.begin(), Channels.end(),
                   [](const tChannelSnapshot& a, const tChannelSnapshot& b) { return a.ChannelID < b.ChannelID; });

  // Addition: a new channel takes its snapshot from the nearest earlier
  // cue, where the operator last had it, else from the console.
  tSnapshotList& list = SnapshotList();
  int32_t self = -1;
  for (int32_t k = 0; k < list.Count() && self < 0; ++k)
    if (&list.Cue(k) == this) self = k;
  const bool own = Channels.empty() || Channels.front().OwnModuleSnapshots;
  const bool system = Channels.empty() || std::any_of(Channels.front().ModuleSnapshots.begin(),
                                                      Channels.front().ModuleSnapshots.end(),
                                                      [](const tModuleSnapshot& m) { return m.IgnoreScope; });
  std::array<bool, 32> added{};
  std::vector<int32_t> hints(size_t(std::max(self, 0)), -1);
  for (int32_t g = 0; g < TheConsole->Count(); ++g) {
    const tGroup* group = TheConsole->Group(g);
    if (!group || ExcludeTypes[group->ID]) continue;
    for (int32_t i = 0; i < group->Count(); ++i) {
      const tChannel* ch = group->Channel(i);
      if (!ch) continue;
      const uint16_t id = ch->ID();
      const bool leg = group->ID == cgBussLegs;
      const bool bussHeld = leg && FindChannelIndex(ch->BussID()) >= 0;
      bool made = false;
      if (FindChannelIndex(id) < 0) {
        const tChannelSnapshot* source = nullptr;
        for (int32_t k = self - 1; k >= 0 && !source && !bussHeld; --k)
          source = ChannelOf(list.Cue(k), id, hints[size_t(k)]);
        tChannelSnapshot fresh =
            source ? tChannelSnapshot::CreateCopy(this, *source, true) : tChannelSnapshot(*ch, own, system, false, this);
        fresh.OwnerSnapshot = this;
        const auto at = std::upper_bound(Channels.begin(), Channels.end(), id,
                                         [](uint16_t v, const tChannelSnapshot& c) { return v < c.ChannelID; });
        Channels.insert(at, std::move(fresh));
        if (group->ID < added.size()) added[group->ID] = true;
        made = true;
      }
      if (bussHeld && (made || SyncBussLegs)) TakeBussValues(*this, id, ch->BussID(), ch);
    }
  }
  if (added[cgAuxOutputs]) SynchroniseSendModules(mtAuxSend);
  if (added[cgGroupOutputs]) SynchroniseSendModules(mtGroupSend);
  if (added[cgMatrixOutputs]) SynchroniseSendModules(mtMatrixSend);
}

void tConsoleSnapshot::SynchroniseSendModules(int32_t amType) {
  if (!TheConsole) return;
  const tChannel* reference = TheConsole->FindChannelID(amType == mtMatrixSend ? kFirstMatrixInput : kFirstInputChannel);
  if (!reference) return;
  tModuleSnapshotList& pool = SharedPool();
  for (int32_t i = 0; i < pool.Count(); ++i)
    if (tModuleSnapshot* m = pool.Item(i); m && m->TypeID == amType) m->SynchroniseControllers(*reference);
}

void tConsoleSnapshot::ReplaceWavesNames(const tConsole& Console) {
  const int rack = FindWavesRack();
  if (rack < 0) return;
  for (const int type : {RackInputSocketGroup(rack), RackOutputSocketGroup(rack)}) {
    const tGroup* group = ConsoleGroup(Console, uint8_t(type));
    if (!group) continue;
    int32_t i = FindChannelIndex(uint16_t(type << 8));
    if (i < 0) continue;
    for (; size_t(i) < Channels.size() && Channels[size_t(i)].ChannelID >> 8 == type; ++i) {
      tChannelSnapshot& c = Channels[size_t(i)];
      if ((c.ChannelID & 0xFF) >= group->Count()) continue;
      if (const tChannel* ch = Console.FindChannelID(c.ChannelID)) c.ChannelTitle = ch->Title().substr(0, kTitleLength);
    }
  }
}

void tConsoleSnapshot::RemoveOutputReferences(int32_t SourceRoute) {
  const uint32_t gone = uint32_t(SourceRoute);
  // A leg of a channel that stays keeps the routes to its other legs.
  const uint32_t mask = (gone & 0x0F00) ? 0xFFFF0F00u : 0xFFFF0000u;
  // A route that goes is no value the operator set: every cue sharing the
  // module snapshot loses it alike, so it is cleared in place.
  for (tChannelSnapshot& ch : Channels)
    for (tModuleSnapshot& m : ch.ModuleSnapshots)
      for (tControllerSnapshot& r : m.Data) {
        if (!HoldsOutputRoute(r.ModuleID, r.ParameterID, r.BandID)) continue;
        const uint32_t route = RouteBits(r.Value);
        if (route != 0 && (route & mask) == (gone & mask)) r.Value = 0;
      }
}

void tConsoleSnapshot::ConvertToTheatreFaderModules() {
  for (tChannelSnapshot& c : Channels) {
    if (!IsFaderChannelType(uint8_t(c.ChannelID >> 8))) continue;
    const int32_t f = FindTypeIndex(c, mtFader);
    if (f < 0) return;
    int32_t t = FindTypeIndex(c, kTheatreFaderType);
    if (t < 0) {
      const tChannel* channel = TheConsole ? TheConsole->FindChannelID(c.ChannelID) : nullptr;
      if (!channel) continue;
      auto fresh = std::make_unique<tModuleSnapshot>(channel, kTheatreFaderType, 0, true, false);
      if (c.OwnModuleSnapshots)
        c.ModuleSnapshots.AddOwned(std::move(fresh), c.ModuleSnapshots.size());
      else
        c.ModuleSnapshots.AddShared(fresh.release());
      t = int32_t(c.ModuleSnapshots.size()) - 1;
    }
    const tModuleSnapshot& F = *c.ModuleSnapshots.Ptr(size_t(f));
    TakeFader(Private(c, t), F, F.ScopeFlags);
  }
}

void tConsoleSnapshot::CopyChannel(int32_t FromIndex, uint16_t ChannelID) {
  const tSnapshotList& list = SnapshotList();
  const tChannelSnapshot* source = list.GetChannelSnapshot(FromIndex, ChannelID);
  const int32_t i = FindChannelIndex(ChannelID);
  if (!source || i < 0) return;
  Channels[size_t(i)].CopyFrom(*source);
  if (ChannelID < kFirstAuxOutput || ChannelID > kLastGroupOutput || !TheConsole) return;
  const tChannel* channel = TheConsole->FindChannelID(ChannelID);
  if (!channel || channel->StereoMode() <= 1) return;
  for (int m = 1; m < channel->GetMultiCount(); ++m) {
    const tChannel* member = channel->GetMultiMember(m);
    if (!member) continue;
    const tChannelSnapshot* from = list.GetChannelSnapshot(FromIndex, member->ID());
    const int32_t to = FindChannelIndex(member->ID());
    if (from && to >= 0) Channels[size_t(to)].CopyFrom(*from);
  }
}

// ---------------------------------------------------------------------------
// The whole list

void tSnapshotList::RemoveOutputReferences(int32_t SourceRoute) {
  for (const std::unique_ptr<tConsoleSnapshot>& cue : Cues) cue->RemoveOutputReferences(SourceRoute);
}

void tSnapshotList::RemovePreset(const tPreset* Preset) {
  if (!Preset) return;
  for (const std::unique_ptr<tConsoleSnapshot>& cue : Cues)
    for (tChannelSnapshot& c : cue->Channels)
      if (c.ChannelPreset == Preset) c.ChannelPreset = nullptr;
  for (int32_t i = 0; i < Unused.Count(); ++i)
    if (Unused.Item(i)->ChannelPreset == Preset) Unused.Item(i)->ChannelPreset = nullptr;
}

void tSnapshotList::CompressSnapshots(const std::function<void(int32_t Position)>& Progress) {
  const int32_t count = Count();
  // From the last cue down: the first one's module snapshots are where
  // the others come back to.
  for (int32_t k = count - 1; k >= 1; --k) {
    for (tChannelSnapshot& c : Cues[size_t(k)]->Channels) {
      if (c.OwnModuleSnapshots) continue;
      for (size_t i = 0; i < c.ModuleSnapshots.size(); ++i) {
        const tModuleSnapshot& S = c.ModuleSnapshots[i];
        // A fader is kept per cue, and a value marked as the cue's own
        // stays apart from equal ones.
        if (S.TypeID == mtFader || (S.ScopeFlags & kSnapNotInherited) || c.ModuleSnapshots.Owned(i)) continue;
        tModuleSnapshot* same = c.FindIdenticalModuleSnapshot(int32_t(i), S.ScopeFlags, S.CrossfadeTime);
        if (same && same != &S) ShareEntry(c.ModuleSnapshots, i, same);
      }
    }
    if (Progress) Progress(count - k);
  }
  SharedPool().RemoveUnused();
  if (Progress) Progress(count);
}

void tSnapshotList::ConvertToTheatreFaderModules() {
  if (!TheConsole) return;
  for (int32_t g = 0; g < TheConsole->Count(); ++g) {
    tGroup* group = TheConsole->Group(g);
    if (!group || !IsFaderChannelType(uint8_t(group->ID))) continue;
    if (group->GlobalControllerRecallScope.test(kLevelParameter)) group->GlobalModuleRecallScope |= 1u << kTheatreFaderType;
    if (group->GlobalControllerUpdateScope.test(kLevelParameter)) group->GlobalModuleUpdateScope |= 1u << kTheatreFaderType;
    if (Cues.empty()) continue;
    tConsoleSnapshot& first = *Cues.front();
    for (int32_t i = 0; i < group->Count(); ++i) {
      const tChannel* ch = group->Channel(i);
      if (!ch) continue;
      const uint16_t id = ch->ID();
      const int32_t c0 = first.FindChannelIndex(id);
      if (c0 < 0) continue;
      tChannelSnapshot& head = first.Channels[size_t(c0)];
      const int32_t f = FindTypeIndex(head, mtFader);
      if (f < 0) return;
      int32_t t = FindTypeIndex(head, kTheatreFaderType);
      if (t < 0) {
        tCandidate fresh;
        fresh.Fresh(std::make_unique<tModuleSnapshot>(*ch, kTheatreFaderType, 0, false, false));
        fresh.AddTo(head);
        t = int32_t(head.ModuleSnapshots.size()) - 1;
      }
      const tModuleSnapshot& F = head.ModuleSnapshots[size_t(f)];
      tModuleSnapshot& T = head.ModuleSnapshots[size_t(t)];
      TakeFader(T, F, TheatreScope(F));
      tModuleSnapshot* shared = head.ModuleSnapshots.Owned(size_t(t)) ? nullptr : &T;
      tCandidate give;
      if (shared) {
        give.Pooled(shared);
      } else {
        auto copy = std::make_unique<tModuleSnapshot>(T);
        copy->UserCount = 0;
        give.Fresh(std::move(copy));
      }
      int32_t hint = c0;
      for (size_t k = 1; k < Cues.size(); ++k) {
        tChannelSnapshot* c = ChannelOf(*Cues[k], id, hint);
        if (!c || FindTypeIndex(*c, kTheatreFaderType) >= 0) continue;
        give.AddTo(*c);
      }
      // A later cue whose fader differs holds its own theatre fader.
      hint = c0;
      for (size_t k = 1; k < Cues.size(); ++k) {
        tChannelSnapshot* c = ChannelOf(*Cues[k], id, hint);
        if (!c) continue;
        const int32_t fk = FindTypeIndex(*c, mtFader);
        int32_t tk = FindTypeIndex(*c, kTheatreFaderType);
        if (fk < 0 || tk < 0 || !shared || c->ModuleSnapshots.Ptr(size_t(tk)) != shared) continue;
        const tModuleSnapshot& Fk = *c->ModuleSnapshots.Ptr(size_t(fk));
        if (!FaderDiffers(Fk, *shared)) continue;
        tModuleSnapshot* copy = c->ReplaceModuleSnapshot(tk, true);
        if (!copy) continue;
        TakeFader(*copy, Fk, TheatreScope(Fk));
        if (tModuleSnapshot* same = c->FindIdenticalModuleSnapshot(tk, copy->ScopeFlags, copy->CrossfadeTime))
          ShareEntry(c->ModuleSnapshots, size_t(tk), same);
      }
    }
  }
}

void tSnapshotList::AddModuleSnapshotToChannel(const tChannel& aChannel, int32_t amType) {
  tCandidate candidate;
  int32_t hint = -1;
  for (const std::unique_ptr<tConsoleSnapshot>& cue : Cues) {
    tChannelSnapshot* c = ChannelOf(*cue, aChannel.ID(), hint);
    if (!c) continue;
    if (const int32_t i = FindTypeIndex(*c, amType); i >= 0) {
      // Later cues lacking one take this cue's, as if stored after it.
      if (c->ModuleSnapshots.Owned(size_t(i))) {
        auto copy = std::make_unique<tModuleSnapshot>(c->ModuleSnapshots[size_t(i)]);
        copy->UserCount = 0;
        candidate.Fresh(std::move(copy));
      } else {
        candidate.Pooled(c->ModuleSnapshots.Ptr(size_t(i)));
      }
      continue;
    }
    if (!candidate.Ptr) candidate.Fresh(std::make_unique<tModuleSnapshot>(aChannel, amType, 0, false, false));
    candidate.AddTo(*c);
  }
}

void tSnapshotList::AddChannelModules(uint8_t acType, int32_t amType) {
  const tGroup* group = tConsole::FindGroup(acType);
  if (!group) return;
  for (int32_t i = 0; i < group->Count(); ++i)
    if (const tChannel* ch = group->Channel(i); ch && ch->FindFirstModule(uint8_t(amType)))
      AddModuleSnapshotToChannel(*ch, amType);
}

void tSnapshotList::AddPellarkModules(uint8_t acType) {
  if (const tGroup* group = tConsole::FindGroup(acType))
    for (int32_t i = 0; i < group->Count(); ++i)
      if (const tChannel* ch = group->Channel(i))
        for (int32_t type = mtVornePreAmp; type <= mtVorneGate; ++type)
          if (ch->FindFirstModule(uint8_t(type))) AddModuleSnapshotToChannel(*ch, type);
  // The Pellark modules stand in for the standard ones: what the operator
  // kept out of the recall or update of those stays out of theirs.
  for (const std::unique_ptr<tConsoleSnapshot>& cue : Cues) {
    for (int type = mtVornePreAmp; type <= mtFennikRack; ++type) cue->ControllerScope[size_t(type - 1)].fill(0xFF);
    for (tChannelSnapshot& c : cue->Channels) {
      const uint8_t ctype = uint8_t(c.ChannelID >> 8);
      const uint8_t preamp = ctype >= cgInputs1 && ctype <= cgInputs4 ? mtInput : mtBussTrim;
      const std::pair<uint8_t, uint8_t> pairs[] = {{preamp, mtVornePreAmp},
                                                   {mtInputFilters, mtVorneFilters},
                                                   {mtEQ, mtVorneEQ},
                                                   {mtDynamics, mtVorneCompressor},
                                                   {mtDynamics, mtVorneGate}};
      for (const auto& [standard, pellark] : pairs) {
        const int32_t s = FindTypeIndex(c, standard), p = FindTypeIndex(c, pellark);
        if (s < 0 || p < 0) continue;
        const uint8_t from = c.ModuleSnapshots[size_t(s)].ScopeFlags;
        if ((from & kSnapOutOfRecallScope) && !(c.ModuleSnapshots[size_t(p)].ScopeFlags & kSnapOutOfRecallScope))
          c.ChangeModuleScope(pellark, 2, false, true);
        const int32_t q = FindTypeIndex(c, pellark);
        if (q >= 0 && (from & kSnapOutOfUpdateScope) &&
            !(c.ModuleSnapshots[size_t(q)].ScopeFlags & kSnapOutOfUpdateScope))
          c.ChangeModuleScope(pellark, 1, false, true);
      }
    }
  }
}

void tSnapshotList::ConvertAuxSendsOnGroups() {
  if (!TheConsole) return;
  for (const uint8_t type : {uint8_t(cgGroupOutputs), uint8_t(cgBussLegs)}) {
    const tGroup* group = tConsole::FindGroup(type);
    if (!group) continue;
    for (int32_t i = 0; i < group->Count(); ++i) {
      const tChannel* ch = group->Channel(i);
      if (!ch || !ch->FindFirstModule(mtAuxSend)) continue;
      if (type == cgBussLegs && ch->BussID() >> 8 != cgGroupOutputs) continue;
      AddModuleSnapshotToChannel(*ch, mtAuxSend);
    }
  }
}

void tSnapshotList::MoveSnapshot(int32_t FromIndex, int32_t ToIndex) {
  if (FromIndex < 0 || FromIndex >= Count() || ToIndex < 0) return;
  std::unique_ptr<tConsoleSnapshot> cue = std::move(Cues[size_t(FromIndex)]);
  Cues.erase(Cues.begin() + FromIndex);
  ToIndex = std::min(ToIndex, Count());
  Cues.insert(Cues.begin() + ToIndex, std::move(cue));
  const auto follow = [FromIndex, ToIndex](int32_t& i) {
    if (i == FromIndex)
      i = ToIndex;
    else if (FromIndex < ToIndex && i > FromIndex && i <= ToIndex)
      --i;
    else if (ToIndex < FromIndex && i >= ToIndex && i < FromIndex)
      ++i;
  };
  follow(CurrentSnapshotIndex);
  follow(SurfaceSnapshotIndex);
  follow(DurationSnapshotIndex);
  if (RecoveryCueIndex) RecoveryCueIndex(CurrentSnapshotIndex);
  Cue(ToIndex).Number = GetSnapshotNumber(ToIndex);
  UndoRenumberValid = false;
  if (WavesMoveSnapshot && WavesLinkEnabled && WavesLinkEnabled())
    WavesMoveSnapshot(FromIndex, ToIndex, SnapshotName(ToIndex));
}

void tSnapshotList::DeleteSnapshot(int32_t Index) {
  if (Index < 0 || Index >= Count()) return;
  SharedPool().RemoveOriginalSnapshot(Cues[size_t(Index)].get());
  Cues.erase(Cues.begin() + Index);
  if (CurrentSnapshotIndex == Index)
    CurrentSnapshotIndex = -1;
  else if (CurrentSnapshotIndex > Index)
    --CurrentSnapshotIndex;
  // The selection moves to the cue before: none before the first.
  if (SurfaceSnapshotIndex >= Index) --SurfaceSnapshotIndex;
  if (DurationSnapshotIndex >= Index) --DurationSnapshotIndex;
  if (RecoveryCueIndex) RecoveryCueIndex(CurrentSnapshotIndex);
  UndoRenumberValid = false;
}

void tSnapshotList::SetCurrentPlayer(const tChannel& aChannel) {
  int32_t hint = -1;
  for (const std::unique_ptr<tConsoleSnapshot>& cue : Cues)
    if (tChannelSnapshot* c = ChannelOf(*cue, aChannel.ID(), hint)) c->CurrentPlayer = aChannel.DataRec.CurrentPlayer;
}

int32_t tSnapshotList::GetSnapshotNumber(int32_t Index) const {
  const int32_t prev = Index > 0 && Index - 1 < Count() ? Cue(Index - 1).Number : 0;
  const int32_t next = Index + 1 < Count() && Index >= 0 ? Cue(Index + 1).Number : 0;
  if (next == 0) return prev == 0 ? 100 : prev - prev % 100 + 100;
  int32_t mid = prev + (next - prev) / 2;
  if (next - prev > 100) {
    mid -= mid % 100;
    if (mid == prev) mid += 100;
  } else if (next - prev > 10) {
    mid -= mid % 10;
    if (mid == prev) mid += 10;
  }
  return mid;
}
