// Storing the console into the cue list: new, inserted and duplicated
// cues and their numbers, the update of one cue or of a whole cue group,
// the values that follow an edit into other cues, and the questions the
// panels ask of stored data. Module snapshots shared by several cues are
// changed in place only where the change is meant for all of them.

#include <bit>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "snapshots/ModuleSnapshotList.h"
#include "snapshots/PivexProcessors.h"
#include "snapshots/SnapshotGroups.h"
#include "snapshots/SnapshotList.h"

namespace {

constexpr int kStoredTitleLength = 31;
constexpr uint8_t kStoredLevel = 33, kStoredMute = 34;
constexpr uint8_t kTheatreLevelModule = 22;
constexpr uint8_t kRelativeGroups = 0x01;  // GroupOptions bit 0
constexpr uint8_t kTitleParameter = 255;
constexpr uint8_t kFirstBandParameter = 4, kBandGain = 7;
constexpr uint16_t kAllExcluded = 0xFFFF;
// Bits of a control group's first module snapshot's scope flags that the
// control-group snapshots panel keeps: its members are stored with the cue
// (7), and the group is shown as set apart from the cue before (6).
constexpr uint8_t kScopeMarkBit = 0x80, kScopeForcedBit = 0x40;

// The save thread reads the cue list: nothing changes it while it runs.
void WaitForSessionSave() {
  if (ModelConsoleHooks.FinishFileSave) ModelConsoleHooks.FinishFileSave();
}

bool WavesLinkRuns() { return WavesLinkEnabled && WavesLinkEnabled(); }

tChannel* LiveChannel(uint16_t ID) { return TheConsole ? TheConsole->FindChannelID(ID) : nullptr; }

// Titles are cut the same way when stored and when compared; otherwise a live title longer than 31
// characters would look changed at every update.
std::string Title(const tChannel& Channel) { return Channel.Title().substr(0, kStoredTitleLength); }

// The low byte of a channel ID is the channel and the high byte its type: 0x0203 is channel 3 of
// type 2.
tControlID IDOf(uint16_t ChannelID, const tControllerSnapshot& r) {
  return tControlID(r.ParameterID, r.ModuleID, r.BandID, uint8_t(ChannelID), uint8_t(ChannelID >> 8));
}

bool IsEQType(int32_t Type) { return Type == mtEQ || Type == mtVorneEQ; }

bool IsFaderLevelOrMute(const tControlID& ID) {
  return (ID.Module == mtFader || ID.Module == kTheatreLevelModule) && (ID.Parameter == kStoredLevel || ID.Parameter == kStoredMute);
}

// A controller that is not stored reads as 0, so two snapshots that both lack it compare as equal.
float StoredValue(const tModuleSnapshot& M, uint8_t Band, uint8_t Module, uint8_t Parameter) {
  const int32_t r = M.FindControllerIndex(Band, Module, Parameter);
  return r < 0 ? 0.0f : M.Data[size_t(r)].Value;
}

// A channel may have several modules of one type and the store takes a type as a unit, so the flag
// is cleared on all of them.
void ClearChangedFlags(tChannel& Channel, int32_t Type) {
  for (int32_t i = 0; i < Channel.Count(); ++i)
    if (tModule* m = Channel.Module(i); m && m->ID.Module == Type) m->ChangedSinceSnapshot = false;
}

// The module types of the channel that a store takes, in the order their
// first module occurs: changed since the last store, not stored yet, or
// holding other values than stored.
std::vector<int32_t> TypesToStore(const tChannel& Channel, const tChannelSnapshot& C, bool CompleteCopy) {
  std::vector<int32_t> types;
  std::array<bool, 256> done{};
  for (int32_t k = 0; k < Channel.Count(); ++k) {
    const tModule* K = Channel.Module(k);
    // A type is marked done only once it is taken. If its first module is unchanged, a later
    // module of the same type can still bring it in.
    if (!K || done[K->ID.Module]) continue;
    const int32_t i = C.FindModuleIndex(K->ID.Module);
    if (CompleteCopy || K->ChangedSinceSnapshot || i < 0 || ModuleDiffers(*K, C.ModuleSnapshots[size_t(i)])) {
      done[K->ID.Module] = true;
      types.push_back(K->ID.Module);
    }
  }
  return types;
}

// The channel snapshot of the channel in the cue, trying the place found
// in the cue before first.
tChannelSnapshot* ChannelIn(tConsoleSnapshot& Cue, uint16_t ChannelID, int32_t& Hint) {
  // The hint is checked for range and ID before use, so a stale one costs only a search. When the
  // channel is not found the hint stays as it was for the next cue.
  int32_t c = Hint;
  if (c < 0 || size_t(c) >= Cue.Channels.size() || Cue.Channels[size_t(c)].ChannelID != ChannelID)
    c = Cue.FindChannelIndex(ChannelID);
  if (c < 0) return nullptr;
  Hint = c;
  return &Cue.Channels[size_t(c)];
}

// Entry i of the list takes Fresh (already pooled) in place of the one it
// had, which is released.
void ShareInstead(tModuleSnapshotRefs& Refs, size_t i, tModuleSnapshot* Fresh) {
  // The new entry goes in behind the old one and moves down to i when that is erased. The old
  // module snapshot may be gone afterwards, so its pointer must not be followed unless another cue
  // is known to hold it.
  Refs.AddShared(Fresh, i + 1);
  Refs.Erase(i);
}

}  // namespace

// ---------------------------------------------------------------------------
// New cues

void tSnapshotList::CreateSnapshot(int32_t Index, int32_t CopyIndex) {
  WaitForSessionSave();
  StartTiming();
  const bool duplicate = CopyIndex >= 0 && CopyIndex < Count();
  // The source is the cue to copy, else the current cue, else the last one; the first cue of an
  // empty list has none.
  tConsoleSnapshot* from = duplicate                  ? Snapshot(CopyIndex)
                           : Snapshot(CurrentSnapshotIndex) ? Snapshot(CurrentSnapshotIndex)
                           : Count() > 0                    ? &Cue(Count() - 1)
                                                            : nullptr;
  ScopeTemplate = from;
  uint8_t group = 0;
  // An inserted cue joins the cue group of the cue before it, and one put at the very top joins
  // none. An Index outside the list means append, and is set to the real place before it is used
  // further.
  if (Index >= 0 && Index < Count()) {
    group = Index > 0 ? Cue(Index - 1).GroupNumber : 0;
  } else {
    group = Count() > 0 ? Cue(Count() - 1).GroupNumber : 0;
    Index = Count();
  }
  // The number is taken with the slot in place, between its neighbours.
  Insert(Index, tConsoleSnapshot());
  // The cues the list points at keep their place behind the new one.
  for (int32_t* at : {&CurrentSnapshotIndex, &SurfaceSnapshotIndex, &UndoSnapshotIndex, &DurationSnapshotIndex})
    if (*at >= Index) ++*at;
  if (CurrentSnapshotIndex >= Index && RecoveryCueIndex) RecoveryCueIndex(CurrentSnapshotIndex);
  const int32_t number = GetSnapshotNumber(Index);
  tConsoleSnapshot& cue = Cue(Index);
  cue = tConsoleSnapshot::Create(from, number, duplicate, false, false, false);
  cue.Adopt();
  cue.GroupNumber = group;
  cue.MIDIcontrolNumber = GetNextMIDIcontrolNumber();
  UndoRenumberValid = false;
  // The recall time is taken only while the automation runs and recording of recall times is on.
  if (RecordRecallTimes && ModelAutomationHooks.Running && ModelAutomationHooks.Running() &&
      ModelAutomationHooks.CurrentTime)
    cue.RecallAt = ModelAutomationHooks.CurrentTime();
  // A duplicate is made from a stored cue, not from the console, so the console's differences from
  // the current cue remain and their marks must stay.
  if (!duplicate) {
    if (TheConsole) TheConsole->ClearChangedSinceSnapshot();
    ChangedSinceSnapshot = 0;
  }
  if (WavesLinkRuns()) {
    // CopyIndex is passed as it was before the insertion, while the name goes to the new cue's
    // place.
    if (duplicate) {
      if (ModelNetworkHooks.WavesDuplicateSnapshot) ModelNetworkHooks.WavesDuplicateSnapshot(CopyIndex);
      if (ModelNetworkHooks.WavesSetSnapshotName) ModelNetworkHooks.WavesSetSnapshotName(Index, SnapshotName(Index));
    } else if (ModelNetworkHooks.WavesInsertSnapshot) {
      ModelNetworkHooks.WavesInsertSnapshot(Index, SnapshotName(Index));
    }
  }
  SetSnapshotsChanged(true);
  LogTiming("CreateSnapshot");
}

// ---------------------------------------------------------------------------
// Updating one cue

void tChannelSnapshot::Update(bool CompleteCopy) {
  tChannel* channel = LiveChannel(ChannelID);
  if (!channel) return;
  ChannelTitle = Title(*channel);
  ChannelPreset = channel->DataRec.Preset;
  StereoMode = channel->StereoMode();
  // Only types that need it are stored again; the rest keep their module snapshots and go on
  // sharing them with other cues.
  for (const int32_t T : TypesToStore(*channel, *this, CompleteCopy)) {
    ClearChangedFlags(*channel, T);
    // Looked up anew for each type, since an earlier round may have added an entry and shifted
    // those behind it.
    int32_t i = FindModuleIndex(uint8_t(T));
    if (i < 0) {
      auto fresh = std::make_unique<tModuleSnapshot>(channel, T, 0, false, false);
      fresh->Player = nullptr;
      fresh->OriginalConsoleSnapshot = OwnerSnapshot;
      // A channel snapshot either owns its module snapshots or shares them through the pool;
      // release hands the new one over to the pool.
      if (OwnModuleSnapshots)
        ModuleSnapshots.AddOwned(std::move(fresh), ModuleSnapshots.size());
      else
        ModuleSnapshots.AddShared(fresh.release());
      continue;
    }
    tModuleSnapshot* old = ModuleSnapshots.Ptr(size_t(i));
    // Scope flags, crossfade time and controller scope come from the old snapshot: an update
    // renews the values and leaves the operator's settings alone.
    auto fresh = std::make_unique<tModuleSnapshot>(channel, T, old->ScopeFlags, false, false);
    fresh->Name = ChannelTitle;
    fresh->CrossfadeTime = old->CrossfadeTime;
    fresh->OriginalConsoleSnapshot = OwnerSnapshot;
    fresh->CopyControllerScope(*old);
    const bool samePlayer = fresh->Player == old->Player;
    if (OwnModuleSnapshots) {
      ModuleSnapshots.Erase(size_t(i));
      ModuleSnapshots.AddOwned(std::move(fresh), size_t(i));
      continue;
    }
    // For the same player the new snapshot replaces the old and ends up at i. For another player
    // the old one stays and the new one stands behind it at i + 1.
    const size_t at = samePlayer ? size_t(i) : size_t(i) + 1;
    // Entered first, so that the old one may leave the pool after it.
    tModuleSnapshot* made = fresh.release();
    ModuleSnapshots.AddShared(made, size_t(i) + 1);
    if (samePlayer) ModuleSnapshots.Erase(size_t(i));
    // If the pool already has an identical snapshot, that one is shared and the one just made is
    // released. Faders and snapshots marked as not inherited stay separate.
    if (T != mtFader && !(made->ScopeFlags & kSnapNotInherited))
      if (tModuleSnapshot* same = FindIdenticalModuleSnapshot(int32_t(at), made->ScopeFlags, made->CrossfadeTime))
        ShareInstead(ModuleSnapshots, at, same);
  }
}

void tSnapshotList::UpdateSnapshot(int32_t Index) {
  tConsoleSnapshot* cue = Snapshot(Index);
  if (!cue) return;
  WaitForSessionSave();
  StartTiming();
  // Runs before the loop, so that the loop covers the channels as they are after synchronising.
  cue->SynchroniseChannels(false, {});
  for (tChannelSnapshot& c : cue->Channels) c.Update(false);
  if (WavesLinkRuns() && ModelNetworkHooks.WavesStoreSnapshotAs)
    ModelNetworkHooks.WavesStoreSnapshotAs(Index, SnapshotName(Index));
  if (TheConsole)
    if (const auto* processors = dynamic_cast<const tPivexProcessors*>(tConsole::FindGroup(cgPivex1)))
      processors->GetAllocation(cue->PivexProcessorAllocation);
  // Works on a copy, so that bringing the bank types up to date does not touch the live layout.
  tConsoleLayoutRec layout = ConsoleLayout;
  UpdateBankLayoutTypes(layout);
  cue->LayoutSnapshot = ConsoleLayoutToBytes(layout);
  // Storing into another cue does not make the console equal to the current one, so the marks stay
  // in that case.
  if (Index == CurrentSnapshotIndex) ChangedSinceSnapshot = 0;
  SetSnapshotsChanged(true);
  LogTiming("UpdateSnapshot");
}

// ---------------------------------------------------------------------------
// Updating a cue group

namespace {

// One carry of a group update: a controller's new value goes into the
// other cues of the group. The module snapshots a carry has written are
// marked in a set of its own, emptied when the carry ends.
struct tGroupCarry {
  // UpdateSnapshotGroup fills this struct by position, so the order of the members must match the
  // initialiser there. First and Last bound the group, but cues of other groups may lie between
  // them.
  tSnapshotList& List;
  int32_t First, Last, Index, Group;
  uint16_t ChannelID;
  int32_t Type;
  const tModuleSnapshot& Old;     // the updated cue's values before the update
  const tModuleSnapshot* Stored;  // what the updated cue holds now
  std::unordered_set<const tModuleSnapshot*> Marked;

  // The band parameters copied along with an EQ band value.
  bool BandMatches(const tModuleSnapshot& Target, uint8_t Band, uint8_t BandLast) const {
    // Compares with the values from before the update: a band that differed in another cue was set
    // there on purpose or separately, and is not overwritten.
    for (uint8_t p = kFirstBandParameter; p <= BandLast; ++p)
      if (StoredValue(Target, Band, uint8_t(Type), p) != StoredValue(Old, Band, uint8_t(Type), p)) return false;
    return true;
  }

  // Target of cue k: its channel snapshot's module snapshot of the type.
  template <class Match, class Value>
  void Run(const tControlID& X, uint8_t BandLast, Match&& Matches, Value&& NewValue) {
    int32_t hint = -1;
    for (int32_t k = First; k <= Last; ++k) {
      tConsoleSnapshot& cue = List.Cue(k);
      if (k == Index || !cue.IsInGroup(Group)) continue;
      tChannelSnapshot* c = ChannelIn(cue, ChannelID, hint);
      if (!c) continue;
      int32_t t = c->FindModuleIndex(uint8_t(Type));
      if (t < 0) continue;
      tModuleSnapshot* target = c->ModuleSnapshots.Ptr(size_t(t));
      // Skips what already has the new value. Without the marks, a snapshot shared by two cues
      // would get a relative change twice: a difference of +3 would end as +6.
      if (target == Stored || Marked.count(target)) continue;
      if (!Matches(*target) || !target->ControllerInUpdateScope(X, &cue)) continue;
      const float value = NewValue(*target);
      c->SetControllerValue(X, value, false, false, false);
      // Looked up again because the write may have put a different module snapshot in the target's
      // place.
      t = c->FindModuleIndex(uint8_t(Type));
      if (t < 0) continue;
      tModuleSnapshot* result = c->ModuleSnapshots.Ptr(size_t(t));
      // The rest of the band comes from the updated cue, so that a matching band moves as a unit;
      // X itself has just been written.
      if (BandLast != 0)
        for (uint8_t p = kFirstBandParameter; p <= BandLast; ++p) {
          const tControlID id(p, uint8_t(Type), X.Band, X.Channel, X.ChannelType);
          if (p != X.Parameter) result->SetControllerValue(id, StoredValue(*Stored, uint8_t(X.Band), uint8_t(Type), p), false);
        }
      Marked.insert(result);
      // Written in place, so every cue that shares it already has the value and there is nothing
      // to hand on.
      if (result == target) continue;
      // The later cues of the group that shared the target share the
      // result.
      int32_t later = hint;
      for (int32_t j = k + 1; j <= Last; ++j) {
        tConsoleSnapshot& next = List.Cue(j);
        if (!next.IsInGroup(Group)) continue;
        tChannelSnapshot* n = ChannelIn(next, ChannelID, later);
        if (!n) continue;
        // Only entries that still share the target change over, which keeps these cues sharing one
        // snapshot. When the outer loop reaches them, the result is marked and they are passed
        // over.
        for (size_t e = 0; e < n->ModuleSnapshots.size(); ++e)
          if (n->ModuleSnapshots.Ptr(e) == target && !n->ModuleSnapshots.Owned(e)) {
            ShareInstead(n->ModuleSnapshots, e, result);
            break;
          }
      }
    }
    // The next controller's carry has to be able to write to the same snapshots again.
    Marked.clear();
  }

  // Carries a value into cues that held exactly the old one. If the updated cue goes from -5 to
  // -3, a cue at -5 follows and one at -8 stays. EQ parameters 4 to 7 are matched and copied as a
  // band; with relative groups the gain, 7, is left out because it may differ from cue to cue.
  void Absolute(const tControlID& X, float OldValue, float Present, bool RelativeGroups) {
    const bool band = IsEQType(Type) && X.Parameter >= kFirstBandParameter && X.Parameter <= kBandGain;
    const uint8_t bandLast = band ? (RelativeGroups ? uint8_t(kBandGain - 1) : kBandGain) : 0;
    Run(
        X, bandLast,
        [&](const tModuleSnapshot& T) {
          return band ? BandMatches(T, uint8_t(X.Band), bandLast) : T.GetControllerValue(X) == OldValue;
        },
        [&](const tModuleSnapshot&) { return Present; });
  }

  // Carries the difference, whatever the other cue holds: a change from -10 to -7 takes a cue at
  // -20 to -17. An EQ gain moves only where parameters 4 to 6 of the band matched before the
  // update, and those are copied along. Fader levels are not carried in theatre mode.
  void Relative(const tControlID& X, float Difference) {
    if (TheatreMode && X.Module == mtFader && X.Parameter == kStoredLevel) return;
    const bool gain = IsEQType(Type) && X.Parameter == kBandGain;
    Run(
        X, gain ? uint8_t(kBandGain - 1) : 0,
        [&](const tModuleSnapshot& T) { return !gain || BandMatches(T, uint8_t(X.Band), kBandGain - 1); },
        [&](const tModuleSnapshot& T) { return T.GetControllerValue(X) + Difference; });
  }
};

}  // namespace

// Stores the console into one cue and spreads the change through its group in two ways: cues that
// share the old module snapshot take the new one, and the others receive single values through
// tGroupCarry.
void tSnapshotList::UpdateSnapshotGroup(int32_t Index) {
  tConsoleSnapshot* cue = Snapshot(Index);
  if (!cue || !cue->IsGrouped()) return;
  const int32_t group = cue->GroupNumber;
  // The group's cues need not lie side by side, so the loops over first to last test each cue's
  // group again.
  int32_t first = -1, last = -1;
  for (int32_t k = 0; k < Count(); ++k)
    if (Cue(k).IsInGroup(group)) {
      if (first < 0) first = k;
      last = k;
    }
  WaitForSessionSave();
  StartTiming();
  for (int32_t k = first; k <= last; ++k)
    if (Cue(k).IsInGroup(group)) Cue(k).SynchroniseChannels(false, {});
  const bool relative = (GroupOptions & kRelativeGroups) != 0;
  for (size_t ci = 0; ci < cue->Channels.size(); ++ci) {
    tChannelSnapshot& C = cue->Channels[ci];
    tChannel* channel = LiveChannel(C.ChannelID);
    if (!channel) continue;
    const std::string title = Title(*channel);
    if (C.ChannelTitle != title) {
      // Kept as a copy, because the loop also reaches this cue and overwrites C.ChannelTitle. Cues
      // in which the channel had another title keep theirs.
      const std::string was = C.ChannelTitle;
      int32_t hint = int32_t(ci);
      for (int32_t k = first; k <= last; ++k)
        if (Cue(k).IsInGroup(group))
          if (tChannelSnapshot* c = ChannelIn(Cue(k), C.ChannelID, hint); c && c->ChannelTitle == was)
            c->ChannelTitle = title;
    }
    for (const int32_t T : TypesToStore(*channel, C, false)) {
      const int32_t i = C.FindModuleIndex(uint8_t(T));
      // Unlike tChannelSnapshot::Update, a type the cue does not hold yet is not added here.
      if (i < 0) continue;
      tModuleSnapshot* held = C.ModuleSnapshots.Ptr(size_t(i));
      // A copy, since the pool may drop the held snapshot once the cues have taken the new one,
      // while the carry still needs the old values.
      const tModuleSnapshot old(*held);
      // The operator kept the whole module out of this cue's updates.
      if (old.ScopeFlags & kSnapOutOfUpdateScope) continue;
      auto fresh = std::make_unique<tModuleSnapshot>(channel, T, old.ScopeFlags, false, false);
      fresh->CrossfadeTime = old.CrossfadeTime;
      fresh->Name = C.ChannelTitle;
      fresh->OriginalConsoleSnapshot = cue;
      bool changed = false;
      for (tControllerSnapshot& r : fresh->Data) {
        const int32_t o = old.FindControllerIndex(r.BandID, r.ModuleID, r.ParameterID);
        // A controller the old snapshot did not have keeps its new value, but does not by itself
        // count as a change.
        if (o < 0) continue;
        const tControllerSnapshot& was = old.Data[size_t(o)];
        const bool equal = r.Value == was.Value;
        // A new value stays only if both the controller's flag and the global update scope admit
        // it; otherwise the old value is put back into the fresh snapshot.
        if (equal || (!(was.Flags & kSnapOutOfUpdateScope) && InGlobalUpdateScope(channel, T, r.ParameterID, cue))) {
          changed = changed || !equal;
        } else {
          r.Value = was.Value;
        }
        r.Flags = was.Flags;
      }
      const tModuleSnapshot* stored = held;
      // With no change admitted the fresh snapshot is dropped and the cue keeps the one it has,
      // still shared.
      if (changed) {
        tModuleSnapshot* made = fresh.release();
        stored = made;
        if (C.ModuleSnapshots.Owned(size_t(i))) {
          C.ModuleSnapshots.Erase(size_t(i));
          C.ModuleSnapshots.AddOwned(std::unique_ptr<tModuleSnapshot>(made), size_t(i));
        } else {
          // Every cue of the group holding exactly that module snapshot
          // takes the new one: the pool counts move with it.
          int32_t hint = int32_t(ci);
          for (int32_t k = first; k <= last; ++k) {
            if (!Cue(k).IsInGroup(group)) continue;
            tChannelSnapshot* c = ChannelIn(Cue(k), C.ChannelID, hint);
            if (!c) continue;
            for (size_t e = 0; e < c->ModuleSnapshots.size(); ++e) {
              // The pointers are compared first, so the held snapshot's Player is read only while
              // a cue still holds it.
              if (c->ModuleSnapshots.Ptr(e) != held || c->ModuleSnapshots.Owned(e)) continue;
              // An entry for another player stays in the cue, and the new one goes behind it.
              if (held->Player == made->Player)
                ShareInstead(c->ModuleSnapshots, e, made);
              else
                c->ModuleSnapshots.AddShared(made, e + 1);
              break;
            }
          }
        }
      }
      tGroupCarry carry{*this, first, last, Index, group, C.ChannelID, T, old, stored, {}};
      for (const tControllerSnapshot& r : old.Data) {
        const tControlID X = IDOf(C.ChannelID, r);
        const tController* live = channel->FindController(X);
        // Measured against the values from before the update, so each controller that the console
        // has moved is carried once.
        if (!live || live->OutputValue == r.Value) continue;
        // Only values in dB can be carried as a difference; everything else is carried as the
        // value itself, even with relative groups on.
        const bool dB = live->Lib && live->Lib->Units == "dB";
        if (relative && dB)
          carry.Relative(X, live->OutputValue - r.Value);
        else
          carry.Absolute(X, r.Value, live->OutputValue, relative);
      }
      // Reached only for types that were dealt with. A module kept out above keeps its flag, and
      // TypesToStore offers it again at the next update.
      ClearChangedFlags(*channel, T);
    }
  }
  ChangedSinceSnapshot = 0;
  SetSnapshotsChanged(true);
  LogTiming("UpdateSnapshotGroup");
}

// ---------------------------------------------------------------------------
// Values that follow an edit

void tChannelSnapshot::UpdateAllSnapshots(const tControlID& ID, bool CheckRelativeChanges, int32_t aModuleSubType,
                                          float NewValue, float OldValue) {
  tSnapshotList& list = SnapshotList();
  const tChannel* channel = LiveChannel(ChannelID);
  const bool relativeList = channel && channel->RelativeChangesList;
  // A fader level or mute follows only into cues where the channel has the same title. Everything
  // else asks the module's scope flags instead.
  const bool faderRule = IsFaderLevelOrMute(ID);
  int32_t hint = -1;
  for (int32_t k = 0; k < list.Count(); ++k) {
    tConsoleSnapshot& cue = list.Cue(k);
    if (&cue == OwnerSnapshot) continue;
    // Cues of groups that keep relative changes are left out here when the channel has such a
    // list, so that their own values are not levelled.
    if (CheckRelativeChanges && cue.IsGrouped() && relativeList &&
        list.Groups().ModuleMaintainsRelativeChanges(cue.GroupNumber, channel->DataRec.Section, ID.Module))
      continue;
    tChannelSnapshot* c = ChannelIn(cue, ChannelID, hint);
    if (!c) continue;
    int32_t t = c->FindModuleIndex(ID.Module);
    if (t < 0) continue;
    tModuleSnapshot* target = c->ModuleSnapshots.Ptr(size_t(t));
    if (faderRule ? c->ChannelTitle != ChannelTitle
                  : (target->ScopeFlags & (kSnapNotInherited | kSnapOutOfUpdateScope)) != 0)
      continue;
    // The same parameter number may mean something else in another subtype, so the value must not
    // be copied across.
    if (target->ModuleSubType(ID) != aModuleSubType) continue;
    const int32_t r = target->FindControllerIndex(uint8_t(ID.Band), ID.Module, ID.Parameter);
    if (r < 0) continue;
    const tControllerSnapshot& rec = target->Data[size_t(r)];
    // Exact equality is meant: a cue follows only as long as it holds the very value that was
    // edited. A shared snapshot that an earlier round has written no longer matches and is passed
    // over.
    if ((rec.Flags & (kSnapNotInherited | kSnapOutOfUpdateScope)) || rec.Value != OldValue ||
        !target->ControllerInUpdateScope(ID, &cue))
      continue;
    // The snapshot belongs to another player and updates are excluded for its type, so this cue
    // first gets one of its own to write to. If none can be made, the cue is skipped.
    if (target->Player != c->CurrentPlayer && list.PlayerUpdateExcluded(target->TypeID)) {
      target = c->ReplaceModuleSnapshot(t, true);
      if (!target) continue;
    }
    // Writes in place, so all cues sharing this snapshot take the value together.
    target->SetControllerValue(ID, NewValue, false);
  }
}

// Prepares for an edit of a shared snapshot. Cues outside the group that must not receive the edit
// are moved off it; those with the controller in their update scope keep sharing it and will
// follow.
void tSnapshotList::ReplaceModuleSnapshotsForGroupUpdateScope(const tControlID& ID, tModuleSnapshot* OldModuleSnapshot,
                                                             int32_t aGroupNumber) {
  if (!OldModuleSnapshot) return;
  const uint16_t channelID = uint16_t((ID.ChannelType << 8) + ID.Channel);
  // One private copy per group number, shared by that group's cues.
  std::map<int32_t, tModuleSnapshot*> copies;
  int32_t hint = -1;
  for (int32_t k = 0; k < Count(); ++k) {
    tConsoleSnapshot& cue = Cue(k);
    if (cue.IsInGroup(aGroupNumber)) continue;
    tChannelSnapshot* c = ChannelIn(cue, channelID, hint);
    if (!c) continue;
    int32_t t = c->FindModuleIndex(ID.Module);
    if (t < 0 || c->ModuleSnapshots.Ptr(size_t(t)) != OldModuleSnapshot || c->ModuleSnapshots.Owned(size_t(t))) continue;
    if (OldModuleSnapshot->ControllerInUpdateScope(ID, &cue)) continue;
    // The first cue of a group number makes the copy and later ones share it. Ungrouped cues all
    // have the same number and so share one copy among them.
    auto found = copies.find(cue.GroupNumber);
    if (found == copies.end()) {
      if (tModuleSnapshot* copy = c->ReplaceModuleSnapshot(t, true)) copies[cue.GroupNumber] = copy;
    } else {
      ShareInstead(c->ModuleSnapshots, size_t(t), found->second);
    }
    ModuleSnapshotReplaced = true;
  }
}

void tSnapshotList::IsolateGroupsForRelativeChanges(const tControlID& ID) {
  const uint16_t channelID = uint16_t((ID.ChannelType << 8) + ID.Channel);
  const tChannel* channel = LiveChannel(channelID);
  if (!channel || !channel->RelativeChangesList) return;
  int32_t hint = -1;
  for (int32_t k = 0; k < Count(); ++k) {
    tConsoleSnapshot& cue = Cue(k);
    if (!cue.IsGrouped() ||
        !Groups().ModuleMaintainsRelativeChanges(cue.GroupNumber, channel->DataRec.Section, ID.Module))
      continue;
    tChannelSnapshot* c = ChannelIn(cue, channelID, hint);
    if (!c) continue;
    int32_t t = c->FindModuleIndex(ID.Module);
    // A snapshot with a single user is already private and needs no copy.
    if (t < 0 || c->ModuleSnapshots.Ptr(size_t(t))->UserCount <= 1) continue;
    c->ReplaceModuleSnapshot(t, true);
    ModuleSnapshotReplaced = true;
  }
}

// ---------------------------------------------------------------------------
// Questions the panels ask

bool tSnapshotList::AutoUpdateExcluded(const tControlID& anID, float NewValue, float OldValue) const {
  int32_t module = anID.Module;
  const uint8_t parameter = anID.Parameter;
  // The theatre level module and a control group's mute fall under the exclusions set for faders;
  // a control group's other parameters keep their own entry.
  if (module == kTheatreLevelModule || (module == mtControlGroup && parameter == kStoredMute)) module = mtFader;
  const auto exclusionsOf = [this](uint16_t ChannelID) -> const tUpdateExclusions& {
    const tChannel* ch = LiveChannel(ChannelID);
    const uint8_t section = ch ? ch->DataRec.Section : 0;
    // A channel in a valid section uses that section's exclusions. Without a section, or when the
    // channel does not exist, the general ones apply.
    return section >= 1 && section <= kSections ? SectionAutoUpdateExclusions[size_t(section - 1)] : AutoUpdateExclusions;
  };
  if ((module >= mtInput && module <= mtOutputRouting) || module == mtControlGroup ||
      (module >= mtVornePreAmp && module <= mtVorneGate)) {
    const uint16_t entry = exclusionsOf(uint16_t((anID.ChannelType << 8) + anID.Channel))[size_t(module - 1)];
    if (entry == kAllExcluded) return true;
    if (entry == 0) return false;
    // An entry packs two parameter numbers into its low and high byte: 0x2221 excludes 33 and 34,
    // the fader's level and mute. The values 0 and 0xFFFF, for none and all, have been dealt with
    // above.
    return parameter == (entry & 0xFF) || parameter == (entry >> 8);
  }
  const bool sourceRoute = module == mtGraphicEQ || module == mtOutputSocket || module == mtFX || module == mtFennikRack;
  if (!sourceRoute || parameter != 0) return false;
  // A route is stored at its destination but concerns the channel it comes from. Both the source
  // being left and the one being taken are asked, and any exclusion on their insert or output
  // routing is enough. The source's ID is in the upper 16 bits, and 0 means no source.
  for (const float route : {OldValue, NewValue}) {
    const uint16_t source = uint16_t(std::bit_cast<uint32_t>(route) >> 16);
    if (source == 0) continue;
    const tUpdateExclusions& e = exclusionsOf(source);
    if (e[mtInsert - 1] != 0 || e[mtOutputRouting - 1] != 0) return true;
  }
  return false;
}

void tSnapshotList::UpdateChangedSinceSnapshot(const tController& aController) {
  const tControlID& id = aController.ID;
  if ((id.Module == mtInsert || id.Module == mtOutputRouting) && id.Parameter == 232) return;
  if (id.Module == mtInputSocket && id.Parameter == 129) return;
  // Each data type has one bit of a 32-bit mask, so a type of 32 or more marks the module alone.
  const uint8_t kind = aController.Lib ? aController.Lib->DataType : 0;
  // The current cue's row shows the console differing from it once the
  // list views are there to show it.
  if (kind < 32) ChangedSinceSnapshot |= 1u << kind;
  // TypesToStore reads this mark, which makes the next update store the module.
  if (aController.Parent) aController.Parent->ChangedSinceSnapshot = true;
}

// Tells whether a channel is carried over unchanged from the cue before. Sharing the same module
// snapshot is the test, so equal values in separate snapshots do not count, except for faders.
// ModuleType 0 asks about the whole channel. The first cue has none before it and gives false.
bool tSnapshotList::ChannelRippleThrough(int32_t Index, uint16_t ChannelID, int32_t Parameter, int32_t ModuleType) const {
  if (Index < 1 || Index >= Count()) return false;
  const tChannelSnapshot* now = GetChannelSnapshot(Index, ChannelID);
  const tChannelSnapshot* before = GetChannelSnapshot(Index - 1, ChannelID);
  if (!now || !before) return false;
  // Faders are not merged with identical ones when a cue is updated, so they are compared by the
  // one parameter asked for and by name.
  const auto sameFader = [Parameter](const tModuleSnapshot& A, const tModuleSnapshot& B) {
    return A.TypeID == mtFader && B.TypeID == mtFader &&
           StoredValue(A, 0, mtFader, uint8_t(Parameter)) == StoredValue(B, 0, mtFader, uint8_t(Parameter)) &&
           A.Name == B.Name;
  };
  if (ModuleType == 0) {
    if (now->ChannelTitle != before->ChannelTitle || now->ModuleSnapshots.size() != before->ModuleSnapshots.size())
      return false;
    const bool buss = ChannelID >> 8 == cgBussLegs;
    for (size_t i = 0; i < now->ModuleSnapshots.size(); ++i) {
      const tModuleSnapshot* a = now->ModuleSnapshots.Ptr(i);
      const tModuleSnapshot* b = before->ModuleSnapshots.Ptr(i);
      // Entries are compared place by place. On a buss a differing group send does not break the
      // match.
      if (a == b || sameFader(*a, *b) || (buss && a->TypeID == mtGroupSend)) continue;
      return false;
    }
    return true;
  }
  const int32_t a = now->FindModuleIndex(uint8_t(ModuleType)), b = before->FindModuleIndex(uint8_t(ModuleType));
  if (a < 0 || b < 0) return false;
  const tModuleSnapshot* A = now->ModuleSnapshots.Ptr(size_t(a));
  const tModuleSnapshot* B = before->ModuleSnapshots.Ptr(size_t(b));
  return A == B || sameFader(*A, *B);
}

// Gives 0, 1 or 2. Equal title, mark and members give 1. A group that stores its members but
// differs from the cue before gives 2, and so does the forced bit in any case. What remains gives
// 0, such as a group without stored members whose title has changed.
int32_t tSnapshotList::CGRippleThrough(int32_t Index, int32_t CG) const {
  if (Index < 0 || Index >= Count() || CG < 0) return 0;
  const uint16_t id = uint16_t(cgControlGroups * 256 + CG);
  const tChannelSnapshot* now = GetChannelSnapshot(Index, id);
  if (!now) return 0;
  const auto flags = [](const tChannelSnapshot& c) -> uint8_t {
    return c.ModuleSnapshots.empty() ? 0 : c.ModuleSnapshots.front().ScopeFlags;
  };
  const uint8_t own = flags(*now);
  bool result = false;
  if (const tChannelSnapshot* before = Index > 0 ? GetChannelSnapshot(Index - 1, id) : nullptr) {
    result = now->ChannelTitle == before->ChannelTitle && (own & kScopeMarkBit) == (flags(*before) & kScopeMarkBit);
    // Members count only where both cues store them; with the mark off in both, title and mark
    // alone decide.
    if (result && (own & kScopeMarkBit)) {
      std::array<std::bitset<256>, 5> a, b;
      Cue(Index).GetControlGroupMembers(uint8_t(CG), a[0], a[1], a[2], a[3], a[4]);
      Cue(Index - 1).GetControlGroupMembers(uint8_t(CG), b[0], b[1], b[2], b[3], b[4]);
      result = a == b;
    }
  }
  // For flags of 0x80 in both cues, equal members give 1 and different ones 2. With 0x80 in the
  // first cue of the list there is nothing to match, which also gives 2.
  if ((own & kScopeForcedBit) || (!result && (own & kScopeMarkBit))) return 2;
  return result ? 1 : 0;
}
