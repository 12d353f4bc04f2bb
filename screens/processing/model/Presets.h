// The channel preset library: named copies of the settings of one or more
// channels, each a list of channel snapshots, the same records the cue
// system keeps. This holds the records, their stored form (session section
// 219 and the preset library file), taking presets from channels and the
// one recall that the library, channel copy, undo, multis and the
// OmniSolo all use.
//
// Stored form of a preset (after its object ID 215), as every console of
// the family reads and writes it: i32 snapshot count, per snapshot object
// ID 213 and the channel snapshot record; Name, GroupName and Notes as
// short strings; a 14-byte block (f64 TimeStored, u8 LockFlag, u16
// FXResource, u16 ChannelCount, u8 MixPreset). GUI thread only.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// The module types a recall touches (1 to 31), with two members that only
// widen the input module: the source route with the channel name, and gain
// and trim with the input socket. Set before every recall by its caller;
// not stored.
namespace presetscope {
constexpr size_t InputRoute = 128;
constexpr size_t GainAndTrim = 17;
}  // namespace presetscope
extern std::bitset<256> PresetRecallScope;

// Recall flags: a multi-signal aux or group output takes the preset as a
// mono channel.
constexpr uint16_t kRecallMonoBussTarget = 0x2000;

class tPreset : public tKXObjectList<tChannelSnapshot> {
public:
  explicit tPreset(int32_t Capacity = 1);
  // Reads a stored preset (after its object ID); the snapshot count rule
  // of early builds follows the file being read (SessionFileVersion).
  explicit tPreset(tKXStream& S);
  ~tPreset() override { Clear(); }

  // A preset of the current settings (the controls a snapshot stores, and
  // those kept for presets only) of nChannels neighbouring channels from
  // Channel on (0 on a gang member: every channel of its gang), each with
  // its multi members unless ForceMono; a member of a multi-signal aux or
  // group output or of a multi takes its main channel's. Named after the
  // channel it was taken from.
  static tPreset* Create(const tChannel& Channel, int32_t nChannels = 1, bool ForceMono = true);
  // The sends of one band of one module type (the only caller: the aux
  // sends to one aux) of every input and group output, and of the group
  // outputs' buss legs.
  static tPreset* CreateMix(uint8_t ModuleID, uint8_t BandID);
  // Takes the settings again; a mix preset takes the sends of the group it
  // first held, towards the aux Channel names.
  void UpdateFrom(const tChannel& Channel, int32_t nChannels, bool ForceMono);

  // Puts the preset onto Channel (and the channels after it, for a preset
  // of several), limited to the module types of PresetRecallScope and kept
  // from the routes, links, gangs and safes that never move with a preset.
  // Input false keeps the source route, gain, trim and name; Name lets the
  // channel take the stored name; ControlGroups its control group
  // membership.
  void Recall(tChannel& Channel, bool Input, bool Name, bool ControlGroups, uint16_t Flags) const;
  // Channel copy, undo and the FennikRack library: the module types given
  // (every type when none), no rename, no control groups.
  void Recall(tChannel& Channel) const;
  void Recall(tChannel& Channel, const std::bitset<256>& ModuleTypes) const;

  void Store(tKXStream& S) override;
  void* LoadItem(tKXStream& S) override;
  void StoreItem(tKXStream& S, void* Item) override;

  // The class of the channel type of the first snapshot (inputs 1 to 4
  // give 1, Pivex 20 to 23 give 20); 14 for an FX preset without
  // snapshots; otherwise 0.
  uint8_t GetChannelType() const;
  // Offered to a channel of that type: inputs with the talkback input, and
  // aux, group and matrix outputs with the busses, share presets; with
  // MixPresets only mix presets of inputs or group outputs, onto an aux.
  bool ApplicableChannelType(uint8_t aTypeID, bool MixPresets) const;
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
  // A new preset of the channel appended in that group: all matrix inputs
  // for matrix input 1, the aux sends towards an aux for a mix preset,
  // else the channel (mono when asked). The channel (not for a mix)
  // refers to it.
  tPreset* CreatePreset(tChannel& Channel, const std::string& GroupName, bool ForceMono, bool IsMixPreset);
  // Takes the loaded presets that the library does not hold yet, in their
  // order: factory presets, old effects and presets it already has stay
  // out (and are freed with Loaded, which ends up empty).
  void MergeFrom(tPresetsList& Loaded);
};

// The console's one preset library, made at start-up.
extern std::unique_ptr<tPresetsList> PresetsList;
// Makes the library when there is none.
void EnsurePresetsList();
// Fills the model's preset hooks: positions in the library, and the
// scratch presets of multis and the OmniSolo.
void InstallPresetLibrary();
// The name a new group of a presets panel takes: "group N", N the first
// from one past the groups shown that no group has (case aside).
std::string FirstFreeGroupName(const std::vector<std::string>& Groups);
