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
// The pool of the cue list is not held here: a pooled entry read outside
// the cue list is a missing one and is dropped, as the reader does with a
// position outside the pool. Positions (origin cue, player, preset) stay
// numbers until their lists are built.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/ControlID.h"
#include "core/model/ControllerSnapshot.h"

class tKXStream;
class tConsole;
class tChannel;
class tController;

// Bit p of the set of module type t: parameter p of that type is recalled.
// Module types 1 to 31.
constexpr int kScopeModuleTypes = 31;
using tControllerScope = std::array<std::array<uint8_t, 32>, kScopeModuleTypes>;

// Bits of a controller record's flags and of a module snapshot's scope flags.
constexpr uint8_t kSnapNotInherited = 0x01;
constexpr uint8_t kSnapOutOfUpdateScope = 0x02;
constexpr uint8_t kSnapOutOfRecallScope = 0x04;


class tModuleSnapshot {
public:
  static constexpr uint16_t kHeadSize = 58;

  tModuleSnapshot() = default;
  // Takes the controllers of the channel's modules of type TypeID, in
  // channel order, whose library snapshot type is 1, or 2 with
  // IncludeSystem, or 3 with ForPreset; each record holds the controller's
  // current value and flags 0.
  tModuleSnapshot(const tChannel& aChannel, int32_t aTypeID, uint8_t aScopeFlags, bool IncludeSystem, bool ForPreset);
  // Reads a module snapshot record (after its object ID) and brings an
  // older file's record up to date. Raises EInOutError on a damaged stream.
  explicit tModuleSnapshot(tKXStream& S);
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
  // Appends a record for each controller that the channel's modules of
  // this type have and the snapshot lacks, with its library default and
  // the flags of a record of the same parameter (0 when none).
  void SynchroniseControllers(const tChannel& aChannel);
  // A 32-bit sum that wraps: two consoles mirror only while their cue
  // lists give the same total.
  uint32_t GetHashTotal() const;

  int32_t TypeID = 0;
  std::string Name;  // at most 31 characters
  double TimeStored = 0;
  uint8_t ScopeFlags = 0;
  int32_t CrossfadeTime = 0;  // quarter frames
  bool IgnoreScope = false;   // made with system controllers: recall ignores scopes and safes
  int32_t UserCount = 0;
  std::vector<tControllerSnapshot> Data;
  // The origin cue's position in the cue list and the player's 1-based
  // position in the players list, as stored (-1 and 0 for none).
  int32_t OriginalConsoleSnapshot = -1;
  int32_t Player = 0;
};

class tChannelSnapshot {
public:
  static constexpr uint16_t kHeadSize = 39;

  tChannelSnapshot() = default;
  // Takes one module snapshot per module type of the channel, in the order
  // in which the types first occur among its modules.
  tChannelSnapshot(const tChannel& aChannel, bool IsOwnModuleSnapshots, bool IncludeSystem, bool ForPreset);
  // Reads a channel snapshot record (after its object ID); raises
  // EInOutError on a damaged stream.
  explicit tChannelSnapshot(tKXStream& S);
  void Store(tKXStream& S) const;
  // The bytes Store writes, appended to Out: records may be put together
  // on several threads and written one after another.
  void StoreTo(std::vector<uint8_t>& Out) const;

  // The first module snapshot of that type (a control-group channel's
  // group sends are its control-group module); -1 when none.
  int32_t FindModuleIndex(uint8_t ModuleType) const;
  // The stored value of the controller; 0 when the snapshot lacks it.
  float GetControllerValue(const tControlID& ID) const;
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
  uint32_t GetHashTotal() const;

  uint16_t ChannelID = 0;
  std::string ChannelTitle;  // at most 31 characters
  int32_t ChannelPreset = -1;  // position in the channel preset library, -1 none
  uint8_t StereoMode = 0;
  bool OwnModuleSnapshots = true;
  std::vector<tModuleSnapshot> ModuleSnapshots;
};

class tConsoleSnapshot {
public:
  static constexpr uint16_t kSettingsSize = 77;
  static constexpr uint16_t kLayoutSize = 807;

  tConsoleSnapshot() = default;
  // Reads the cue record (after the caller's object ID) and brings an older
  // file's cue up to date; raises EInOutError on a damaged stream.
  explicit tConsoleSnapshot(tKXStream& S);
  // A cue of every channel of the console with its own module snapshots:
  // the default controller scope, the live relays and surface layout, and
  // the send each Pivex processor serves. The
  // session's current-state cue (numbered 0) includes the system
  // controllers; the hold of a surface gone offline does not.
  static tConsoleSnapshot Create(const tConsole& Console, int32_t aNumber = 0, bool IncludeSystem = true);
  // Stores Create(Console): what the session writer keeps in its file.
  static void StoreConsole(const tConsole& Console, tKXStream& S);
  void Store(tKXStream& S) const;
  // The whole console takes the stored state: the sends whose aux sends
  // the cue reaches take back their Pivex processors, then each channel
  // snapshot is recalled onto the console's channel of its ID (channels
  // that went are skipped).
  void Recall(tConsole& Console) const;
  // Around the recall of the racks: every recalled rack (in scope, not
  // safe) whose recalled type differs gives its engine channel back (with
  // its odd partner when the cue links them), and every recalled rack left
  // without one is rebuilt for its recalled type through the FennikRack
  // screens' hook.
  void DeallocateFennikRackProcessing(const std::vector<std::pair<const tChannelSnapshot*, tChannel*>>& Pairs) const;
  void ReallocateFennikRackProcessing(const std::vector<std::pair<const tChannelSnapshot*, tChannel*>>& Pairs) const;

  int32_t FindChannelIndex(uint16_t ID) const;
  // The stored value of a controller; false when the snapshot lacks it.
  bool GetControllerValue(const tControlID& ID, float& Value) const;
  // Every bit of the controller scope, then none of the automation module.
  void SetDefaultControllerScope();
  // Makes the cue match the console's channels: channel snapshots of
  // channels that went (and second ones of a channel) are dropped unless
  // their type is excluded, and those that went forget the routes to them;
  // channels without one get one taken from the console.
  void SynchroniseChannels(bool SyncBussLegs, const std::array<bool, 256>& ExcludeTypes);
  // The Waves rack's socket channels take the console's current titles.
  void ReplaceWavesNames(const tConsole& Console);
  // Routes to a channel that went are forgotten (set to 0): SourceRoute
  // names the channel in its high 16 bits and, when its leg bits are set,
  // only that leg.
  void RemoveOutputReferences(int32_t SourceRoute);
  uint32_t GetHashTotal() const;

  // ---- Stored fields ----
  std::vector<tChannelSnapshot> Channels;  // sorted by ChannelID
  std::string Name;
  double TimeStored = 0;
  tControllerScope ControllerScope{};
  uint16_t MiscScope = 0;
  std::optional<std::string> MIDIstrings;  // the MIDI list; none when the cue has none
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
};
