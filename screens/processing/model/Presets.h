// The channel preset library: named copies of the settings of one or more
// channels, each a list of channel snapshots, the same records the cue
// system keeps. This holds the records and their stored form (session
// section 219 and the preset library file); taking presets from channels
// and recalling them grow here with the presets panel.
//
// Stored form of a preset (after its object ID 215), as every console of
// the family reads and writes it: i32 snapshot count, per snapshot object
// ID 213 and the channel snapshot record; Name, GroupName and Notes as
// short strings; a 14-byte block (f64 TimeStored, u8 LockFlag, u16
// FXResource, u16 ChannelCount, u8 MixPreset). GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/lib/KXList.h"
#include "snapshots/ConsoleSnapshot.h"

class tChannel;

// Lock states of a preset.
namespace presetlock {
constexpr uint8_t Free = 0;
constexpr uint8_t Locked = 1;
constexpr uint8_t Factory = 2;  // fixed: never unlocked, never deleted
}  // namespace presetlock

// Effect resources of the old effects that a session of an early build may
// still name; such presets are not taken into the library.
constexpr uint16_t kFirstOldFXResource = 20001;
constexpr uint16_t kLastOldFXResource = 20122;
inline bool IsOldFXResource(uint16_t r) { return r >= kFirstOldFXResource && r <= kLastOldFXResource; }

class tPreset : public tKXObjectList<tChannelSnapshot> {
public:
  explicit tPreset(int32_t Capacity = 1);
  // Reads a stored preset (after its object ID); the snapshot count rule
  // of early builds follows the file being read (SessionFileVersion).
  explicit tPreset(tKXStream& S);
  ~tPreset() override { Clear(); }

  // A preset of a channel's current settings (the controls a snapshot
  // stores, and those kept for presets only): one channel snapshot with its
  // own module snapshots, named after the channel.
  static tPreset* Create(const tChannel& Channel);
  // Sets the channel's controls to the first snapshot's values, matched by
  // module, band and parameter (so a preset moves between channels).
  // Routes and names are the channel's own and stay. Gives the number of
  // controls recalled.
  int Recall(tChannel& Channel) const;

  void Store(tKXStream& S) override;
  void* LoadItem(tKXStream& S) override;
  void StoreItem(tKXStream& S, void* Item) override;

  // The class of the channel type of the first snapshot (inputs 1 to 4
  // give 1, Pivex 20 to 23 give 20); 14 for an FX preset without
  // snapshots; otherwise 0.
  uint8_t GetChannelType() const;
  // The same preset: as many snapshots, the same store time (or this one a
  // factory preset), and the same name, group and notes.
  bool SameAs(const tPreset& Other) const;

  std::string Name;       // at most 31 characters
  std::string GroupName;  // at most 31 characters
  std::string Notes;      // at most 255 characters
  double TimeStored = 0;  // days since 30 December 1899; 0 for factory presets
  uint8_t LockFlag = presetlock::Free;
  uint16_t FXResource = 0;
  uint16_t ChannelCount = 0;
  bool MixPreset = false;
};

class tPresetsList : public tKXObjectList<tPreset> {
public:
  tPresetsList();
  // Reads the stored list (after its object ID).
  explicit tPresetsList(tKXStream& S);
  ~tPresetsList() override { Clear(); }

  void* LoadItem(tKXStream& S) override;
  void StoreItem(tKXStream& S, void* Item) override;
  // The preset at that position, none outside the list.
  tPreset* Preset(int32_t Index) const;
  // Takes the loaded presets that the library does not hold yet, in their
  // order: factory presets, old effects and presets it already has stay
  // out (and are freed with Loaded, which ends up empty).
  void MergeFrom(tPresetsList& Loaded);
};

// The console's one preset library, made at start-up.
extern std::unique_ptr<tPresetsList> PresetsList;
// Makes the library when there is none.
void EnsurePresetsList();
