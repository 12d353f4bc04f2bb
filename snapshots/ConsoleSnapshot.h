// A cue's data: a console snapshot holds one channel snapshot per channel,
// a channel snapshot one module snapshot per module type of the channel,
// and a module snapshot the 8-byte controller records of that type's
// controllers. A session keeps one console snapshot of the whole console,
// taken when it was saved (own module snapshots, system controllers
// included), and recalls it onto the console tree it has just read, so the
// controls come back as they were. GUI thread only.
//
// Stored form, all little-endian, the same as every console of the family
// writes it (the cue record, after the caller's object ID):
// - channel snapshots: i32 count, each object ID 213 and a channel
//   snapshot record;
// - name (short string), time stored (raw double), controller scope (block
//   of 992), extras (block of 2), MIDI list (i32 byte count, the bytes),
//   relays (block of 8), surface layout (block of 807), cue settings (block
//   of 77), notes (block, count 0 for none), Pivex allocation (block of i32s).
// A channel snapshot record: its own-module-snapshots flag (block of 1);
// the module snapshots (i32 count, each object ID 218 and a module snapshot
// record when owned, else an i32 position in the cue list's pool); a head
// (block of 39: channel ID, title in 32 bytes, preset position, stereo
// mode). A module snapshot record: a head (block of 58: type, name in 32
// bytes, time stored, record count, scope flags, crossfade time, ignore
// scope, user count), the records raw, then i32 parent position, i32
// origin cue position and i32 player number.
//
// Module snapshots of cues in the cue list are shared through the one pool
// (tModuleSnapshotList): a channel snapshot either owns its module
// snapshots or refers to pooled ones, whose user count says how many
// channel snapshots refer to them. Changing a shared one in one cue first
// gives that cue a private copy. References (origin cue, player, preset,
// parent) are separate from the positions a file holds for them; a pooled
// entry read outside the cue list is a missing one and is dropped.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/ControlID.h"
#include "core/model/ControllerSnapshot.h"
#include "snapshots/MIDIList.h"

class tKXStream;
class tConsole;
class tChannel;
class tController;
class tPlayerRec;
class tPreset;
class tConsoleSnapshot;
class tModuleSnapshot;

// Bit p of the set of module type t: parameter p of that type is recalled.
// Module types 1 to 31.
constexpr int kScopeModuleTypes = 31;
using tControllerScope = std::array<std::array<uint8_t, 32>, kScopeModuleTypes>;

// Bits of a controller record's flags and of a module snapshot's scope flags.
constexpr uint8_t kSnapNotInherited = 0x01;
constexpr uint8_t kSnapOutOfUpdateScope = 0x02;
constexpr uint8_t kSnapOutOfRecallScope = 0x04;

// A damaged or hostile stored cue list raises the stream's input-output
// error: "Invalid " + Description + " object: " + What + " at position " +
// the stream position in 8 hexadecimal characters, help context ObjectID
// + 1000, as a wrong object ID does.
[[noreturn]] void RaiseDamagedCueList(tKXStream& S, const std::string& Description, uint16_t ObjectID,
                                      const std::string& What);

// Where a store of the cue list has put the module snapshots of the pool
// and the cues: the positions the stored references give. Kept beside the
// model, which the store leaves as it is; read by the channel records put
// together side by side, filled before them.
struct tStoredPositions {
  std::unordered_map<const tModuleSnapshot*, int32_t> Pool;
  std::unordered_map<const tConsoleSnapshot*, int32_t> Cues;
  int32_t PoolAt(const tModuleSnapshot* m) const;
  int32_t CueAt(const tConsoleSnapshot* c) const;
};
// The positions of the store running; null outside a store of the list,
// when pooled entries are written as missing.
extern const tStoredPositions* StoringPositions;

class tGroup;
// The console's own group of a type: a cue may be made from, or recalled
// into, a console other than the program's.
tGroup* GroupOfType(const tConsole& Console, uint8_t Type);
class tModule;
// Whether the live module's values differ from the stored records: each
// snapshot controller (not the name) is looked for after the last record
// found; a controller without a record is no difference.
bool ModuleDiffers(const tModule& K, const tModuleSnapshot& S);

// The display name of a module type ("Fader-Mute"); empty for 31 and 32,
// "type " and the number outside 1 to 33.
std::string ModuleTypeName(int32_t TypeID);

class tModuleSnapshot {
public:
  static constexpr uint16_t kHeadSize = 58;

  tModuleSnapshot() = default;
  // Takes the controllers of the channel's modules of type TypeID, in
  // channel order, whose library snapshot type is 1, or 2 with
  // IncludeSystem, or 3 with ForPreset; each record holds the controller's
  // current value and flags 0. Without a channel the caller fills the
  // records. An input channel's module snapshot of a type kept per player
  // belongs to the channel's current player.
  tModuleSnapshot(const tChannel* aChannel, int32_t aTypeID, uint8_t aScopeFlags, bool IncludeSystem, bool ForPreset);
  tModuleSnapshot(const tChannel& aChannel, int32_t aTypeID, uint8_t aScopeFlags, bool IncludeSystem, bool ForPreset)
      : tModuleSnapshot(&aChannel, aTypeID, aScopeFlags, IncludeSystem, ForPreset) {}
  // A child of Source: its values, scope, crossfade and player, made now,
  // with no origin cue. Not in the pool by itself.
  static std::unique_ptr<tModuleSnapshot> CreateCopy(tModuleSnapshot& Source);
  // Reads a module snapshot record (after its object ID) and brings an
  // older file's record up to date. Raises EInOutError on a damaged stream.
  explicit tModuleSnapshot(tKXStream& S);
  // A value copy stands outside the copy tree; a moved one takes the
  // original's place in it.
  tModuleSnapshot(const tModuleSnapshot& Other);
  tModuleSnapshot& operator=(const tModuleSnapshot& Other);
  tModuleSnapshot(tModuleSnapshot&& Other) noexcept;
  tModuleSnapshot& operator=(tModuleSnapshot&& Other) noexcept;
  // Leaves the copy tree: the parent forgets it, its children lose their
  // parent.
  ~tModuleSnapshot();

  void Store(tKXStream& S) const;
  // The bytes Store writes, appended to Out: records may be put together
  // on several threads and written one after another.
  void StoreTo(std::vector<uint8_t>& Out) const;

  int32_t nControls() const { return int32_t(Data.size()); }
  // The index in Data of the record of that band, module and parameter;
  // -1 when none.
  int32_t FindControllerIndex(uint8_t aBand, uint8_t aModule, uint8_t aControl) const;
  // The stored value; 0 when the module snapshot has no such record.
  float GetControllerValue(const tControlID& ID) const;
  // Nothing when the record is missing. DontInherit marks the value as the
  // cue's own, for an EQ band's every parameter at once.
  void SetControllerValue(const tControlID& ID, float aValue, bool DontInherit);
  // The record's flags; 0 when absent.
  uint8_t GetControllerScope(const tControlID& ID) const;
  // Each record takes the flags of From's record of the same controller.
  void CopyControllerScope(const tModuleSnapshot& From);
  bool ControllerInUpdateScope(const tControlID& ID, const tConsoleSnapshot* ParentSnapshot) const;
  void AddController(uint8_t aBand, uint8_t aModule, uint8_t aParameter, uint32_t aValueBits, uint8_t aFlags);
  // Appends a record for each controller that the channel's modules of
  // this type have and the snapshot lacks, with its library default and
  // the flags of a record of the same parameter (0 when none).
  void SynchroniseControllers(const tChannel& aChannel);
  // Same type, same count, byte-equal records.
  bool SameDataAs(const tModuleSnapshot& Other) const;
  bool ControllersInherited(uint8_t ParamID) const;
  // The sub-type of the module a controller belongs to; -1 for types
  // without one.
  int32_t ModuleSubType(const tControlID& ID) const;
  // A 32-bit sum that wraps: two consoles mirror only while their cue
  // lists give the same total.
  uint32_t GetHashTotal() const;
  // The name, with the origin cue's number and name when it has one.
  std::string GetName() const;
  std::string GetControllerValueString(const tConsoleSnapshot* ParentSnapshot, const tControlID& ID) const;
  // Recalls this module snapshot onto the channel, controller by
  // controller in scope; UseGlobalScope adds the global and section scope
  // tests, ChangeFlags go into Changes on the path outside a cue recall.
  void Recall(tChannel& aChannel, const tControllerScope& ControllerScope, bool UseGlobalScope,
              uint16_t ChangeFlags) const;
  // One controller from a recall: relative offset, gain tracking, then a
  // crossfade or a direct set.
  void RecallController(tController& aController, float aValue) const;

  int32_t TypeID = 0;
  std::string Name;  // at most 31 characters
  double TimeStored = 0;
  uint8_t ScopeFlags = 0;
  int32_t CrossfadeTime = 0;  // quarter frames
  bool IgnoreScope = false;   // made with system controllers: recall ignores scopes and safes
  int32_t UserCount = 0;
  std::vector<tControllerSnapshot> Data;
  tConsoleSnapshot* OriginalConsoleSnapshot = nullptr;
  const tPlayerRec* Player = nullptr;
  // The copy tree: kept and stored, read by nothing else.
  tModuleSnapshot* ParentModuleSnapshot = nullptr;
  std::vector<tModuleSnapshot*> ChildSnapshots;
  // Position in the pool written by the last store; -1 otherwise.
  int32_t ListIndex = -1;
  // The origin cue's position in the cue list and the player's 1-based
  // position in the players list, as read (-1 and 0 for none), until their
  // lists resolve them.
  int32_t StoredOrigin = -1;
  int32_t StoredPlayer = 0;

private:
  void LeaveTree();
  void TakeTreePlace(tModuleSnapshot& Other);
};

// The module snapshots of a channel snapshot, in order: each entry is the
// channel snapshot's own or a pooled one it refers to. Dropping a pooled
// entry releases it in the pool; copying one counts one more user.
class tModuleSnapshotRefs {
  // Own holds the channel snapshot's own module snapshots; Ptr is the view
  // of every entry, pooled ones held, never owned.
  struct tEntry {
    tModuleSnapshot* Ptr = nullptr;
    std::unique_ptr<tModuleSnapshot> Own;
  };

public:
  template <class Base, class Value>
  class tIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = tModuleSnapshot;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;
    tIterator() = default;
    explicit tIterator(Base b) : it(b) {}
    reference operator*() const { return *it->Ptr; }
    pointer operator->() const { return it->Ptr; }
    tIterator& operator++() { ++it; return *this; }
    tIterator operator++(int) { tIterator t = *this; ++it; return t; }
    tIterator& operator--() { --it; return *this; }
    tIterator operator+(difference_type n) const { return tIterator(it + n); }
    difference_type operator-(const tIterator& o) const { return it - o.it; }
    bool operator==(const tIterator& o) const { return it == o.it; }
    bool operator!=(const tIterator& o) const { return it != o.it; }
  private:
    Base it{};
  };
  using iterator = tIterator<std::vector<tEntry>::iterator, tModuleSnapshot>;
  using const_iterator = tIterator<std::vector<tEntry>::const_iterator, const tModuleSnapshot>;

  tModuleSnapshotRefs() = default;
  tModuleSnapshotRefs(const tModuleSnapshotRefs& Other);
  tModuleSnapshotRefs& operator=(const tModuleSnapshotRefs& Other);
  tModuleSnapshotRefs(tModuleSnapshotRefs&& Other) noexcept : Entries(std::move(Other.Entries)) { Other.Entries.clear(); }
  // An entry taken out without releasing it: the view, and the module
  // snapshot itself when it was the channel snapshot's own (else the
  // caller takes over its user in the pool).
  struct tDetached {
    tModuleSnapshot* Ptr = nullptr;
    std::unique_ptr<tModuleSnapshot> Own;
  };
  tModuleSnapshotRefs& operator=(tModuleSnapshotRefs&& Other) noexcept;
  ~tModuleSnapshotRefs() { clear(); }

  size_t size() const { return Entries.size(); }
  bool empty() const { return Entries.empty(); }
  void reserve(size_t n) { Entries.reserve(n); }
  tModuleSnapshot& operator[](size_t i) { return *Entries[i].Ptr; }
  const tModuleSnapshot& operator[](size_t i) const { return *Entries[i].Ptr; }
  tModuleSnapshot& front() { return *Entries.front().Ptr; }
  const tModuleSnapshot& front() const { return *Entries.front().Ptr; }
  tModuleSnapshot& back() { return *Entries.back().Ptr; }
  const tModuleSnapshot& back() const { return *Entries.back().Ptr; }
  iterator begin() { return iterator(Entries.begin()); }
  iterator end() { return iterator(Entries.end()); }
  const_iterator begin() const { return const_iterator(Entries.begin()); }
  const_iterator end() const { return const_iterator(Entries.end()); }

  // An own module snapshot appended.
  tModuleSnapshot& emplace_back() { return push_back(tModuleSnapshot()); }
  tModuleSnapshot& push_back(tModuleSnapshot m);
  void AddOwned(std::unique_ptr<tModuleSnapshot> m, size_t At);
  // A pooled module snapshot appended or inserted, counted in the pool.
  void AddShared(tModuleSnapshot* m) { AddShared(m, Entries.size()); }
  void AddShared(tModuleSnapshot* m, size_t At);
  // Every own entry handed to the pool, which counts this list as its
  // first user.
  void ShareAll();
  // The entry taken out: an own one freed, a pooled one released.
  void Erase(size_t At);
  tDetached Detach(size_t At);
  tModuleSnapshot* Ptr(size_t i) const { return Entries[i].Ptr; }
  bool Owned(size_t i) const { return Entries[i].Own != nullptr; }
  void clear();

private:
  std::vector<tEntry> Entries;
};

class tChannelSnapshot {
public:
  static constexpr uint16_t kHeadSize = 39;

  tChannelSnapshot() = default;
  // Takes one module snapshot per module type of the channel, in the order
  // in which the types first occur among its modules; pooled ones enter
  // the pool.
  tChannelSnapshot(const tChannel& aChannel, bool IsOwnModuleSnapshots, bool IncludeSystem, bool ForPreset,
                   tConsoleSnapshot* anOwner = nullptr);
  // One own module snapshot of the channel's module of that type and band
  // (the records of snapshot types 1 and 3), no preset: a channel
  // preset's part.
  static tChannelSnapshot CreatePartial(const tChannel& aChannel, uint8_t ModuleID, uint8_t BandID);
  // A copy of Source for the cue anOwner (none: an alias). Unless
  // FullDuplicate, module snapshots whose channel changed since (or that
  // cross-fade) are taken anew from the console; the others are shared.
  static tChannelSnapshot CreateCopy(tConsoleSnapshot* anOwner, const tChannelSnapshot& Source, bool FullDuplicate);
  // Reads a channel snapshot record (after its object ID); raises
  // EInOutError on a damaged stream.
  explicit tChannelSnapshot(tKXStream& S);
  void Store(tKXStream& S) const;
  // The bytes Store writes, appended to Out: records may be put together
  // on several threads and written one after another.
  void StoreTo(std::vector<uint8_t>& Out) const;

  // The module snapshot of that type for the current player (a
  // control-group channel's group sends are its control-group module);
  // else the first of the type; -1 when none.
  int32_t FindModuleIndex(uint8_t ModuleType) const;
  // The one of that player when the type is kept per player, else the one
  // without a player; -1 when none.
  int32_t FindPlayerModuleIndex(uint8_t ModuleType, const tPlayerRec* aPlayer) const;
  // The recall's walk, one module snapshot per type: the entry of the next
  // type after FromIndex that suits the player.
  int32_t FindNextModuleSnapshotIndex(int32_t FromIndex, const tPlayerRec* aPlayer) const;
  // The stored value of the controller; 0 when the snapshot lacks it.
  float GetControllerValue(const tControlID& ID) const;
  void SetControllerValue(const tControlID& ID, float aValue, bool UseScope, bool Ripple, bool CheckRelativeChanges);
  // Entry ModuleIndex replaced by a pooled private copy, which is
  // answered; ModuleIndex moves on to it when it is inserted for the
  // current player beside another player's.
  tModuleSnapshot* ReplaceModuleSnapshot(int32_t& ModuleIndex, bool IgnorePlayers);
  // A module snapshot of another cue's channel snapshot of this channel
  // that could stand for entry ModuleIndex with these scope flags and
  // crossfade time; null when none.
  tModuleSnapshot* FindIdenticalModuleSnapshot(int32_t ModuleIndex, uint8_t aScopeFlags, int32_t aCrossfadeTime) const;
  bool SameChannelSnapshot(const tChannelSnapshot* Other) const;
  // This channel takes Source's settings but keeps its own fader module
  // values except the level; a title no other cue shares survives first
  // as an alias.
  void CopyFrom(const tChannelSnapshot& Source);
  // The two control-group membership words (bit patterns), 0 when absent.
  std::pair<uint32_t, uint32_t> GetControlGroups() const;
  void ChangeModuleScope(uint8_t ModuleID, uint8_t ScopeID, bool InScope, bool AllPlayers);
  void ChangeControllerScope(const tControlID& ID, uint8_t ScopeID, bool InScope, bool AllPlayers);
  void ChangeModuleCrossFade(uint8_t ModuleID, int32_t aCrossfadeTime);
  // A Pellark module type as the standard type whose scope reaches it.
  uint8_t ConvertedVorneID(uint8_t ScopeModuleID, uint8_t SnapshotModuleID) const;
  // Puts the stored values onto the channel, at once: every record of a
  // module snapshot taken with system controllers, else those in the
  // controller scope and not out of the recall scope. Records whose
  // controller the channel lacks are skipped.
  void Recall(tChannel& aChannel, const tControllerScope& ControllerScope) const;
  // The first half of Recall: the channel's controllers the recall sets and
  // their stored values, in record order, written from Out on; the count
  // written (at most RecordCount()). Reads the channel and changes nothing,
  // so channels may be matched side by side.
  size_t MatchControllers(const tChannel& aChannel, const tControllerScope& ControllerScope,
                          std::pair<tController*, float>* Out) const;
  // The controller records of every module snapshot.
  size_t RecordCount() const;
  // Stores the channel's present state into this channel snapshot.
  void Update(bool CompleteCopy);
  // After this cue's controller changed from OldValue to NewValue, every
  // other cue that held OldValue takes NewValue.
  void UpdateAllSnapshots(const tControlID& ID, bool CheckRelativeChanges, int32_t aModuleSubType, float NewValue,
                          float OldValue);
  uint32_t GetHashTotal() const;

  uint16_t ChannelID = 0;
  std::string ChannelTitle;  // at most 31 characters
  tPreset* ChannelPreset = nullptr;
  // The preset's position as read (-1 none), until the library resolves it.
  int32_t StoredPreset = -1;
  uint8_t StereoMode = 0;
  bool OwnModuleSnapshots = true;
  tConsoleSnapshot* OwnerSnapshot = nullptr;  // none for an alias
  const tPlayerRec* CurrentPlayer = nullptr;
  tModuleSnapshotRefs ModuleSnapshots;

private:
  bool KeptPerPlayer(int32_t TypeID) const;
  bool AddressedForPlayers(const tModuleSnapshot& m, bool AllPlayers) const;
};

// The cue the scope of a new cue comes from when it is not made as a copy;
// null when none. Cleared when that cue goes.
extern tConsoleSnapshot* ScopeTemplate;
// Set when a value write replaced a module snapshot or rippled a channel
// title: the panels refill their rows.
extern bool ModuleSnapshotReplaced;
// Whether the plug-in server link is configured (the console's setting);
// a new cue of the list then recalls the server's snapshot. Unset: off.
extern std::function<bool()> WavesLinkEnabled;

class tConsoleSnapshot {
public:
  static constexpr uint16_t kSettingsSize = 77;
  static constexpr uint16_t kLayoutSize = 807;

  tConsoleSnapshot() = default;
  // Reads the cue record (after the caller's object ID) and brings an older
  // file's cue up to date; raises EInOutError on a damaged stream.
  explicit tConsoleSnapshot(tKXStream& S);
  tConsoleSnapshot(const tConsoleSnapshot& Other);
  tConsoleSnapshot& operator=(const tConsoleSnapshot& Other);
  tConsoleSnapshot(tConsoleSnapshot&& Other) noexcept;
  tConsoleSnapshot& operator=(tConsoleSnapshot&& Other) noexcept;
  ~tConsoleSnapshot();

  // A cue of every channel of the console with its own module snapshots:
  // the scope template's scope (the default one without), the live relays
  // and surface layout, and the send each Pivex processor serves. The
  // session's current-state cue (numbered 0) and the undo cue include the
  // system controllers; the hold of a surface gone offline does not.
  static tConsoleSnapshot Create(const tConsole& Console, int32_t aNumber = 0, bool IncludeSystem = true);
  // A cue of the program's console: a copy of CopySnapshot (sharing its
  // module snapshots with FullDuplicate, else re-using them where the
  // console has not changed), or without one a new cue from the console,
  // pooled unless OwnModuleSnapshots.
  static tConsoleSnapshot Create(const tConsoleSnapshot* CopySnapshot, int32_t aNumber, bool FullDuplicate,
                                 bool OwnModuleSnapshots, bool IncludeSystem, bool SyncChannels);
  // Stores Create(Console): what the session writer keeps in its file.
  static void StoreConsole(const tConsole& Console, tKXStream& S);
  void Store(tKXStream& S) const;
  // The whole console takes the stored state: the sends whose aux sends
  // the cue reaches take back their Pivex processors, then each channel
  // snapshot is recalled onto the console's channel of its ID (channels
  // that went are skipped).
  void Recall(tConsole& Console) const;
  // Around the recall of the racks: every recalled rack (taken with the
  // system controllers, or in scope and not safe) whose recalled type
  // differs gives its engine channels back, solos ended and unrouted (with
  // its odd partner when the cue links them), and every recalled rack left
  // without one is rebuilt for its recalled type through the FennikRack
  // screens' hook.
  void DeallocateFennikRackProcessing(const std::vector<std::pair<const tChannelSnapshot*, tChannel*>>& Pairs) const;
  void ReallocateFennikRackProcessing(const std::vector<std::pair<const tChannelSnapshot*, tChannel*>>& Pairs) const;

  int32_t FindChannelIndex(uint16_t ID) const;
  // Where channel snapshots of that channel type start (or would).
  int32_t FindFirstChannelIndex(uint8_t acType) const;
  tModuleSnapshot* FindModuleSnapshot(const tControlID& ID);
  // The stored value of a controller; false when the snapshot lacks it.
  bool GetControllerValue(const tControlID& ID, float& Value) const;
  float GetControllerValue(const tControlID& ID) const;
  void SetControllerValue(const tControlID& ID, float aValue, bool UseScope, bool Ripple, bool CheckRelativeChanges);
  // Every bit of the controller scope, then none of the automation module.
  void SetDefaultControllerScope();
  bool IsGrouped() const { return GroupNumber != 0; }
  bool IsInGroup(int32_t aGroup) const { return GroupNumber == aGroup; }
  // ---- Maintenance: the cue follows the console's structure ----
  // Makes the cue match the console's channels: channel snapshots of
  // channels that went (and second ones of a channel) are dropped unless
  // their type is excluded, and those that went forget the routes to them;
  // a channel without one takes that of the nearest earlier cue of the
  // list (sharing it), else one from the console. A buss leg takes its
  // buss's values when it was made or SyncBussLegs is set.
  void SynchroniseChannels(bool SyncBussLegs, const std::array<bool, 256>& ExcludeTypes);
  // Every pooled module snapshot of that send type (aux, group or matrix
  // sends) gains the controllers of sends added since.
  void SynchroniseSendModules(int32_t amType);
  // The Waves rack's socket channels take the console's current titles.
  void ReplaceWavesNames(const tConsole& Console);
  // Routes to a channel that went are forgotten (set to 0): SourceRoute
  // names the channel in its high 16 bits and, when its leg bits are set,
  // only that leg.
  void RemoveOutputReferences(int32_t SourceRoute);
  // The theatre fader module snapshot of each fader channel takes the
  // fader's level, name, scope and crossfade.
  void ConvertToTheatreFaderModules();
  // The channel takes the settings of its channel snapshot in cue
  // FromIndex (an alias for a negative index), with the further legs of
  // a stereo aux or group output.
  void CopyChannel(int32_t FromIndex, uint16_t ChannelID);
  uint32_t GetHashTotal() const;
  // The cue's crossfade time again: its longest module crossfade.
  void CheckCrossfades();
  void ClearCrossfades();
  // The GPO relays from the cue, those in the list's relay scope.
  void RecallRelays() const;
  // The cue's transport actions: play from, play to, locate to, play and
  // stop, in the transport's order.
  void RecallTransport() const;
  // Channels that switch Vorne processing off free it first.
  void DeallocateVorneProcessing(const std::vector<std::pair<const tChannelSnapshot*, tChannel*>>& Pairs) const;
  // ---- Control-group membership in this cue ----
  void AssignCGMember(uint16_t ChannelID, uint8_t CG, bool Toggling);
  void ClearCGMembers(uint8_t CG);
  bool CGHasMembers(uint8_t CG) const;
  void GetControlGroupMembers(uint8_t CG, std::bitset<256>& Inputs1, std::bitset<256>& Inputs2,
                              std::bitset<256>& Auxes, std::bitset<256>& Groups, std::bitset<256>& Matrix) const;
  // CGs: bit n for control group n.
  std::string GetControlGroupNames(uint64_t CGs) const;
  // Every channel snapshot names this cue as its owner.
  void Adopt();
  // Of consecutive channel snapshots of one channel only the first stays.
  void RemoveDuplicates();

  // ---- Stored fields ----
  std::vector<tChannelSnapshot> Channels;  // sorted by ChannelID
  std::string Name;
  double TimeStored = 0;
  tControllerScope ControllerScope{};
  uint16_t MiscScope = 0;
  std::optional<tMIDIlist> MIDIlist;  // none when the cue has no MIDI messages
  std::array<uint8_t, 8> RelaySnapshot{};
  std::array<uint8_t, kLayoutSize> LayoutSnapshot{};
  int32_t Number = 0;  // in hundredths
  uint16_t CrossFadeTime = 0;
  uint8_t GroupNumber = 0;
  bool SkipPrevNext = false;
  uint16_t RowHeight = 18;
  int32_t RecallAt = 0, Duration = 0, PlayFrom = 0, PlayTo = 0, LocateTo = 0;
  int32_t NotesFontColour = 0;
  int32_t NotesColour = 0xFFFFFF;
  uint8_t NotesFontCharSet = 1;
  uint8_t NotesFontSize = 9;
  uint8_t NotesFontStyle = 0;
  std::string NotesFontName = "Arial";
  uint16_t MIDIcontrolNumber = 0;
  uint16_t CrossfadeWaitTime = 0;
  std::optional<std::string> Notes;
  std::vector<int32_t> PivexProcessorAllocation;
  // ---- Working values ----
  int32_t UndoNumber = 0;
  int32_t ListIndex = -1;  // position written before a store
  // The key its snapshot events name it by, given when the first is made
  // (0: none yet); a copy the cue commands make starts without one.
  uint32_t EventKey = 0;
  int32_t DisplayWidth = 0, DisplayHeight = 0;
};
