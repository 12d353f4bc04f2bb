// The cue list: the console snapshots (cues) of the session in order, the
// unused channel snapshots (aliases) beside them, and the list's options
// and scopes. Wherever a cue index is taken, n >= 0 is cue n and -1 - n is
// alias n. The console model tells it when a channel's output goes, so
// that no cue keeps a route to it. GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class tKXStream;

#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/ModuleSnapshotList.h"
#include "snapshots/SnapshotGroups.h"

// Per module type 1 to 33 a set of update-exclusion bits.
constexpr int kUpdateExclusionTypes = 33;
using tUpdateExclusions = std::array<uint16_t, kUpdateExclusionTypes>;

// A set of the 256 parameter numbers.
using tSet256 = std::bitset<256>;

constexpr int kSections = 4;  // A to D

// The channel snapshots that belong to no cue: the aliases.
class tChannelSnapshotList {
public:
  static constexpr int32_t kInitialCapacity = 1024;
  tChannelSnapshotList() { Items.reserve(kInitialCapacity); }
  int32_t Count() const { return int32_t(Items.size()); }
  tChannelSnapshot* Item(int32_t i) const { return Items[size_t(i)].get(); }
  tChannelSnapshot& Add(tChannelSnapshot c);
  void Delete(int32_t i) { Items.erase(Items.begin() + i); }
  void Clear() { Items.clear(); }

private:
  std::vector<std::unique_ptr<tChannelSnapshot>> Items;
};

class tSnapshotList {
public:
  tSnapshotList();
  ~tSnapshotList();
  tSnapshotList(const tSnapshotList&) = delete;
  tSnapshotList& operator=(const tSnapshotList&) = delete;

  int Count() const { return int(Cues.size()); }
  tConsoleSnapshot& Cue(int anIndex) { return *Cues[size_t(anIndex)]; }
  const tConsoleSnapshot& Cue(int anIndex) const { return *Cues[size_t(anIndex)]; }
  // The cue, or null outside 0 to Count - 1.
  tConsoleSnapshot* Snapshot(int32_t Index) const;
  tConsoleSnapshot& Add(tConsoleSnapshot Cue);
  tConsoleSnapshot& Insert(int32_t Index, tConsoleSnapshot Cue);
  // Frees every cue and alias, tidies the pool and resets the list state.
  void Clear();
  void InitialiseSectionScope();

  // The number text, then the name after a space when it has one; empty
  // outside the list.
  std::string SnapshotName(int32_t anIndex) const;
  // The first cue whose number divided by Divider is Number; -1 when none.
  int32_t FindSnapshotIndex(int32_t Number, int32_t Divider) const;
  // Cue Index's channel snapshot of the channel, or for -n alias n - 1
  // whatever the channel; null otherwise.
  tChannelSnapshot* GetChannelSnapshot(int32_t Index, uint16_t ChannelID) const;
  // The first cue holding that very channel snapshot and its place there;
  // SnapshotIndex -1 when none.
  void FindFirstChannelSnapshot(const tChannelSnapshot* aChannelSnapshot, int32_t& SnapshotIndex,
                                int32_t& ChannelIndex) const;
  // Whether the module type is kept per player.
  bool PlayerUpdateExcluded(int32_t aModuleID) const;
  // Fewer than two cues hold this channel under that title.
  bool UniqueChannelName(uint16_t ChannelID, const std::string& ChannelTitle) const;
  // Frees alias -n (n from 1 to the aliases' count).
  void DeleteUnusedChannelSnapshot(int32_t anIndex);

  // ---- Maintenance ----
  // Every cue forgets the routes that point at the channel in the high 16
  // bits of SourceRoute.
  void RemoveOutputReferences(int32_t SourceRoute);
  // That preset is gone from the library: cues and aliases that named it
  // name none.
  void RemovePreset(const tPreset* Preset);
  // Identical module snapshots of later cues are shared again (the first
  // cue keeps its own; faders and the cues' own values stay apart), then
  // the pool frees what nobody uses. Progress hears each cue done (count
  // minus its index), then the count.
  void CompressSnapshots(const std::function<void(int32_t Position)>& Progress = {});
  // Fader channels gain the theatre fader module snapshot, shared where
  // the cues' faders agree; the groups' global scopes take it in.
  void ConvertToTheatreFaderModules();
  // Every cue whose channel snapshot of the channel lacks a module
  // snapshot of that type gets that of the nearest earlier cue, or one
  // taken from the channel before any cue has one.
  void AddModuleSnapshotToChannel(const tChannel& aChannel, int32_t amType);
  void AddChannelModules(uint8_t acType, int32_t amType);
  // Pellark modules of the channels of that type, with the recall and
  // update exclusions of their standard counterparts.
  void AddPellarkModules(uint8_t acType);
  // Group outputs and their legs gained aux sends.
  void ConvertAuxSendsOnGroups();
  // The cue moves to ToIndex (at most the count) and takes a number for
  // its place; the current, surface and duration cues follow it.
  void MoveSnapshot(int32_t FromIndex, int32_t ToIndex);
  // The cue goes; the current, surface and duration cues after it move
  // down (the current one to none when it was that cue).
  void DeleteSnapshot(int32_t Index);
  // Every cue's channel snapshot of the channel takes its current player.
  void SetCurrentPlayer(const tChannel& aChannel);
  // The number, in hundredths, for a cue at Index between its neighbours.
  int32_t GetSnapshotNumber(int32_t Index) const;
  // The wrapping sum of the list's options and every cue's total: mirrored
  // consoles compare it.
  uint32_t GetHashTotal() const;

  // ---- Recall ----
  // Recalls cue Index and makes it the current cue; nothing outside the
  // list.
  void RecallSnapshot(int32_t Index);
  // Whether the global scope of the channel's group, and in theatre mode
  // its section's, takes that module type and parameter (0: the module
  // alone) for the cue (null: the list's own section scope).
  bool InGlobalRecallScope(const tChannel* aChannel, int32_t ModuleType, int32_t Parameter,
                           const tConsoleSnapshot* aSnapshot) const;
  bool InGlobalUpdateScope(const tChannel* aChannel, int32_t ModuleType, int32_t Parameter,
                           const tConsoleSnapshot* aSnapshot) const;
  // One level of undo: the console as it is, kept before a cue is fired.
  void StoreUndoSnapshot(int32_t BeforeIndex);
  void DiscardUndoSnapshot();
  void RecallUndoSnapshot();
  // The cue's MIDI control number goes out when MIDIoutput is set.
  void SendMIDIcontrol(int32_t Index) const;

  // ---- Store and update ----
  void CreateSnapshot(int32_t Index, int32_t CopyIndex);
  void UpdateSnapshot(int32_t Index);
  void UpdateSnapshotGroup(int32_t Index);
  void ReplaceModuleSnapshotsForGroupUpdateScope(const tControlID& ID, tModuleSnapshot* OldModuleSnapshot,
                                                 int32_t aGroupNumber);
  void IsolateGroupsForRelativeChanges(const tControlID& ID);
  bool AutoUpdateExcluded(const tControlID& anID, float NewValue, float OldValue) const;
  void UpdateChangedSinceSnapshot(const tController& aController);
  int32_t CGRippleThrough(int32_t Index, int32_t CG) const;
  bool ChannelRippleThrough(int32_t Index, uint16_t ChannelID, int32_t Parameter, int32_t ModuleType) const;

  // ---- MIDI control numbers ----
  uint16_t GetNextMIDIcontrolNumber() const;
  int32_t FindMIDIcontrolNumber(uint16_t MIDINumber) const;

  // Section 210 of the session: the list object ID, the pool, the aliases,
  // the groups, the cues, the list state, the section scopes and the
  // section exclusions. Store leaves the model as it is (the positions it
  // writes are kept aside) and clears the snapshots-changed flag. After
  // each cue CueStored, when given, hears the step the save's progress
  // moves on by: 50 divided by the number of cues.
  void Store(tKXStream& S, const std::function<void(double Step)>& CueStored = {}) const;
  // Reads a stored list written by a build of SessionFileVersion into a
  // new list of its own, its pool and groups apart from the session's, and
  // brings it up to date; raises EInOutError on a damaged or hostile
  // stream (the session's list is not touched). After each cue CueRead,
  // when given, hears the stream's position.
  static std::unique_ptr<tSnapshotList> Load(tKXStream& S,
                                             const std::function<void(int64_t Position)>& CueRead = {});
  // The session's list takes a loaded one whole: cues, aliases, state,
  // scopes and groups; the loaded module snapshots join the session's pool
  // and stored preset positions name presets again. Loaded is left empty.
  void TakeLoaded(tSnapshotList& Loaded);
  // Cues of a loaded list join this one: each chosen cue goes before the
  // first cue with a higher number (a cue of the same number stays ahead),
  // the module snapshots they use join the session's pool, and a group
  // number beyond this list's groups becomes 0. The loaded list keeps what
  // was not chosen.
  void InsertLoaded(tSnapshotList& Loaded, const std::vector<int>& Chosen);
  // Older files: each run of grouped cues becomes a group of its own.
  void v950_ConvertSnapshotGroups();
  // The groups this list's cues name: the session's, or a loaded list's own.
  tSnapshotGroupsList& Groups() const;
  // The fixed 236-byte list state, as stored.
  std::string StateBytes() const;
  void SetStateBytes(const std::string& Bytes);

  tChannelSnapshotList Unused;

  // ---- Stored as one block ----
  int32_t CurrentSnapshotIndex = -1;
  int32_t UndoSnapshotIndex = -1;
  int32_t SurfaceSnapshotIndex = -1;
  int32_t ScrollIndex = 0;
  int32_t CurrentAutoMode = 0;
  bool AutoSafe = false, Visible = false, ViewScope = false, ViewTimed = false, MIDIcontrol = false,
       MIDIoutput = false, ScopePreview = false, TouchToRecall = false;
  uint8_t AutoUpdateOptions = 0;
  uint8_t GroupOptions = 0;
  bool UndoEnabled = true;
  uint32_t ChangedSinceSnapshot = 0;
  bool MIDIsafe = false, RelaySafe = false, NotesVisible = false, OverviewVisible = false;
  tUpdateExclusions AutoUpdateExclusions{};
  int32_t ChannelSnapshotColumn = 0;
  bool WavesSafe = false;
  std::array<uint32_t, 12> CustomColours{};
  bool PrincipalsUpdatePlayers = false;
  tUpdateExclusions PlayerUpdateExclusions{};
  uint32_t RelayScope = 0;
  bool LargeRows = false, WhiteText = false, UseNotesColour = true;
  uint8_t BackgroundBrightness = 163;
  uint8_t RippleDownOptions = 1;
  bool RecordRecallTimes = false, KlangPositionsSafe = false;
  // ---- Stored after it ----
  tSectionScope SectionScope{};
  std::array<tUpdateExclusions, kSections> SectionAutoUpdateExclusions{};
  // ---- Working fields ----
  uint32_t UndoChangedSinceSnapshot = 0;
  std::unique_ptr<tConsoleSnapshot> UndoSnapshot;
  bool UndoRenumberValid = false;
  int32_t CurrentDuration = 0;
  int32_t DurationSnapshotIndex = -1;
  int32_t SnapshotNextTime = -1;
  int32_t LastTimecodeChecked = 0;

  // Snapshot groups. Group n goes: its cues are ungrouped and the cues of
  // the groups above it follow their group down one.
  void RemoveGroup(int GroupNumber);
  // The cues of From join To, then From goes (To above From ends one lower).
  void MergeGroups(int FromGroupNumber, int ToGroupNumber);
  // A solo buss's width change is putting its routes back at once: their
  // changes are not cue edits.
  bool BulkRouteAssignment = false;

private:
  // A loaded list's own pool and groups, until the session takes it: made
  // first so that they outlive its cues.
  std::unique_ptr<tModuleSnapshotList> LoadedPool;
  std::unique_ptr<tSnapshotGroupsList> LoadedGroups;
  std::vector<std::unique_ptr<tConsoleSnapshot>> Cues;
  void ReadList(tKXStream& S, const std::function<void(int64_t Position)>& CueRead);
  void ConvertListState(uint8_t SavedConsoleType);
  void ReleaseAll();
};

// The session's cue list.
tSnapshotList& SnapshotList();

// The cue list's changed flag, and its setter, which the console network
// hears of and the title's unsaved marker follows.
extern bool SnapshotsChanged;
void SetSnapshotsChanged(bool Changed);

// Cue numbers are hundredths, always shown with two decimals: 150 is
// "1.50".
std::string SnapshotNumberToStr(int32_t Number);

// Connects the cue list to the console model where the program starts.
void InstallSnapshotList();

// Set where the program starts; called on the GUI thread after a cue moved
// or went. The recovery store keeps the current cue (-1 none) so that a
// restart recalls it; the plug-in server keeps one snapshot per cue, in the
// same order and under the cue's name. Unset: nobody is told.
extern std::function<void(int32_t CurrentIndex)> RecoveryCueIndex;
extern std::function<void(int32_t FromIndex, int32_t ToIndex, const std::string& Name)> WavesMoveSnapshot;
