/*
 * Builds the library's factory effect presets from the factory table, finds names for new presets,
 * and carries out the commands that recall an effect preset onto an FX channel or delete such a
 * channel. A factory preset is taken as a snapshot of a temporary channel holding one effect. A
 * recall first asks ObtainPresetFXChannel for a channel of the preset's type and width and then
 * lays the stored settings over it. Both the factory build and the commands work on the shared
 * PresetsList, where a preset's position is its address.
 */
#include "screens/processing/FXPresets.h"

#include <algorithm>
#include <bitset>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/EngineAddressing.h"
#include "core/model/FXChannels.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/AudioModules.h"
#include "core/modules/ModuleSupport.h"
#include "screens/processing/EffectsRack.h"
#include "screens/processing/FXFactory.h"
#include "screens/processing/FXModules.h"
#include "screens/processing/FXResources.h"
#include "screens/processing/model/Presets.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr uint16_t kRecallGroup = 439, kRecallSub = 200, kDeleteGroup = 440, kDeleteSub = 0;
constexpr uint16_t kFactoryChannelID = uint16_t(cgFX << 8);
// Longer runs of digits are part of the name, not a number.
constexpr size_t kMaxNumberDigits = 9;

std::string Cut31(const std::string& s) { return s.substr(0, 31); }

// The ranges leave gaps, and a type in a gap gets an empty group name: 20167 is a plate reverb,
// 20168 has no group, 20171 is non-linear.
std::string FactoryGroupOf(int t) {
  if (t >= 20001 && t <= 20022) return "MV Reverbs";
  if (t >= 20051 && t <= 20072) return "Dual Reverbs";
  if (t >= 20101 && t <= 20122) return "Std Reverbs";
  if (t >= 20151 && t <= 20157) return "Hall Reverbs";
  if (t >= 20158 && t <= 20162) return "Room Reverbs";
  if (t >= 20163 && t <= 20167) return "Plate Reverbs";
  if (t >= 20171 && t <= 20175) return "Non-Lin Reverbs";
  if (t == 20229) return "Specials";
  if (t >= 20234 && t <= 20239) return "Pitch Shifters";
  if (t >= 20246 && t <= 20249) return "Choruses";
  if (t >= 20253 && t <= 20255) return "Delays";
  return "";
}

// The type is kept as its distance from 20000 in a single byte, so types 20000 to 20255 fit: 20229
// becomes 229. The channel ID follows low byte first.
tControlID FXModuleID(uint16_t ChannelID, uint16_t FXType) {
  return tControlID(0, mtFX, uint8_t(FXType - 20000), uint8_t(ChannelID), uint8_t(ChannelID >> 8));
}

// Looks at the first module only. A null or empty channel, or a first module of another class,
// gives null.
tFXModule* FXOf(const tChannel* c) {
  return c && c->Count() > 0 ? dynamic_cast<tFXModule*>(c->Module(0)) : nullptr;
}

void AddFXModule(tChannel* c, uint16_t FXType) {
  c->Add(CreateModuleOfType(c, FXModuleID(c->ID(), FXType)));
}

void Refused() { ShowWarning("Unable to recall FX", 0); }

// Whether an effect of the type finds engine channels (and, on a SHARC,
// its budget) once the channel's present effect has given its own back.
bool RoomForReplacement(tFXModule* Old, tChannel* c, uint16_t FXType, uint8_t StereoMode) {
  // A negative first engine channel means the present effect holds nothing, so there is nothing to
  // give back or take again.
  const int first = c->nAudioChannel;
  const bool held = first >= 0;
  if (held) {
    ReleaseFXResource(first, Old->SignalsAllocated);
    // Each SHARC serves 64 engine channels, so first channel 70 belongs to SHARC 1.
    if (Old->SharcReserved) SharcFXResourceManager(first / 64).DeallocateResources(Old->EngineFXtype, first);
  }
  // Some types take a fixed number of signals whatever the width; for the others the width is the
  // number of signals.
  const tFactoryFXEntry* entry = FactoryFXEntryOf(FXType);
  const int signals = entry && entry->FixedSignals ? entry->Signals : StereoMode;
  const bool fits = FindFreeFXResource(signals, FXType, StereoMode) >= 0;
  // Taken again whether or not the new effect fits. This function only answers the question, so
  // the tables must end as they began; the caller does the replacing.
  if (held) {
    AllocateFXResource(first, Old->SignalsAllocated);
    if (Old->SharcReserved) SharcFXResourceManager(first / 64).AllocateResources(Old->EngineFXtype, first);
  }
  return fits;
}

}  // namespace

// ---------------------------------------------------------------------------

void CreateFactoryFXPresets(tGroup* FXGroup) {
  if (!FXGroup) return;
  EnsurePresetsList();
  tChannel* temp = tChannel::Create(FXGroup, kFactoryChannelID, 0, smMono);
  for (const tFactoryFXEntry& e : FactoryFXTable) {
    AddFXModule(temp, e.FXType);
    tPreset* p = tPreset::Create(*temp);
    p->FXResource = e.FXType;
    if (p->Count() > 0) {
      tChannelSnapshot* s = p->Item(0);
      s->ChannelTitle = Cut31(e.Name);
      // The stored resource value is overwritten with the table's type, so that the snapshot and
      // the preset's FXResource name the same effect.
      for (auto& m : s->ModuleSnapshots)
        for (auto& r : m.Data)
          if (r.ModuleID == mtFX && r.ParameterID == fxc::Resource && r.BandID == 0) r.Value = float(e.FXType);
    }
    p->Name = Cut31(e.Name);
    p->GroupName = FactoryGroupOf(e.FXType);
    p->LockFlag = presetlock::Factory;
    p->TimeStored = 0;
    // A preset counts as the earlier one only if both type and factory lock match, so a user's
    // preset of the same type is never replaced.
    int32_t at = -1;
    for (int32_t i = 0; i < PresetsList->Count() && at < 0; ++i) {
      const tPreset* q = PresetsList->Item(i);
      if (q->FXResource == e.FXType && q->LockFlag == presetlock::Factory) at = i;
    }
    if (at >= 0) {
      tPreset* old = PresetsList->Item(at);
      // The slot gets the new preset before the old one is deleted, so the list does not keep a
      // pointer to a freed preset.
      PresetsList->SetItem(at, p);
      delete old;
    } else {
      PresetsList->Add(p);
    }
    // Emptied so that the next snapshot holds its own effect alone.
    temp->Clear();
  }
  delete temp;
}

// For "Hall 12" the scan stops at index 5, two digits give 12, and the blank at index 4 goes too,
// leaving "Hall".
int32_t SplitTrailingNumber(std::string& aName) {
  size_t start = aName.size();
  while (start > 0 && aName[start - 1] >= '0' && aName[start - 1] <= '9') --start;
  const size_t digits = aName.size() - start;
  // Nine digits reach 999999999 at most, which std::stoi and int32_t can hold; a longer run could
  // overflow.
  if (digits == 0 || digits > kMaxNumberDigits) return 0;
  const int32_t n = std::stoi(aName.substr(start));
  if (start > 0 && aName[start - 1] == ' ') --start;
  aName.erase(start);
  return n;
}

// Counts on from the highest number in use. With "Hall 2" given and "Hall 5" in the library, the
// base is "Hall", n rises from 2 to 5 and the result is "Hall 6". Names match by their beginning,
// so "Hallway 9" would raise it to 10.
std::string NextFXPresetName(const std::string& aName) {
  std::string base = Cut31(aName);
  int32_t n = SplitTrailingNumber(base);
  if (PresetsList)
    for (int32_t i = 0; i < PresetsList->Count(); ++i) {
      const tPreset* p = PresetsList->Item(i);
      if (p->FXResource == 0 || p->Name.compare(0, base.size(), base) != 0) continue;
      std::string name = p->Name;
      n = std::max(n, SplitTrailingNumber(name));
    }
  return Cut31(base + " " + std::to_string(n + 1));
}

// ---------------------------------------------------------------------------

bool ObtainPresetFXChannel(uint16_t ChannelID, uint16_t FXType, uint8_t StereoMode) {
  tGroup* group = tConsole::FindGroup(cgFX);
  // The high byte of a channel ID is its group, and only FX channels are handled here.
  if (!group || (ChannelID >> 8) != cgFX) return false;
  const int32_t at = group->FindChannelIndex(ChannelID);
  tChannel* c = at >= 0 ? group->Channel(at) : nullptr;
  if (!c) {
    if (group->Count() >= MaxFXChannels() || !CanChangeFXType(FXType, StereoMode, 0)) {
      Refused();
      return false;
    }
    c = CreateFXChannel(ChannelID, StereoMode);
    if (!c) {
      Refused();
      return false;
    }
    AddFXModule(c, FXType);
    return true;
  }
  tFXModule* old = FXOf(c);
  // The effect already fits, so it stays in place. False therefore covers both "nothing to do" and
  // "refused", and a caller has to look up the channel itself.
  if (old && old->FXType == FXType && c->StereoMode() == StereoMode) return false;
  // With an effect present, the room it would give back counts; an FX channel without one must
  // manage with what is free now.
  if (old ? !RoomForReplacement(old, c, FXType, StereoMode) : !CanChangeFXType(FXType, StereoMode, 0)) {
    Refused();
    return false;
  }
  EffectsChanging();
  c->Clear();
  // The width is set before the new module is made, because the module is created for this
  // channel.
  c->DataRec.StereoMode = StereoMode;
  AddFXModule(c, FXType);
  return true;
}

// ---------------------------------------------------------------------------

namespace {

void RecallFXPresetCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  if (!PresetsList) return;
  tPreset* p = PresetsList->Preset(Index);
  if (!p) return;
  // The value packs the channel ID in the low 16 bits and the width in the byte above. A width
  // byte of 2 means stereo and any other value is taken as 1.
  const uint32_t v = uint32_t(Value.Int);
  const uint16_t id = uint16_t(v & 0xFFFF);
  const uint8_t mode = uint8_t(v >> 16) == 2 ? 2 : 1;
  ObtainPresetFXChannel(id, p->FXResource, mode);
  tChannel* c = modules::FindChannel(id);
  if (!c) return;
  std::bitset<256> scope;
  scope.set(mtFX);
  p->Recall(*c, scope);
  c->DataRec.Preset = p;
  // Passed on with the same position and value, so the receiving console must hold its presets in
  // the same order.
  if (ToNetwork && NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(kRecallGroup, kRecallSub, Index, Value.Int);
}

void DeleteFXCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  RemoveFXChannel(uint16_t(Value.Int), false);
  if (ToNetwork && NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(kDeleteGroup, kDeleteSub, Index, Value.Int);
}

}  // namespace

void RegisterFXPresetCommands() {
  // Both lists are made sure of first: the handlers look presets up by position, and CreateItem
  // needs the command list.
  EnsurePresetsList();
  EnsureCommandList();
  CommandList->CreateItem(kRecallGroup, kRecallSub, "Recall FX Preset", 0, RecallFXPresetCommand, 0, 0);
  CommandList->CreateItem(kDeleteGroup, kDeleteSub, "Delete FX", 0, DeleteFXCommand, 0, 0);
}

void InstallFXPresets() {
  ModelScreenHooks.CreateFactoryFXPresets = [](tGroup* Group) { CreateFactoryFXPresets(Group); };
  RegisterFXPresetCommands();
}
