/*
 * Keeps the factory rack presets in the shared preset library in step with the built-in table, and
 * recalls a library preset onto a rack channel. The installer matches presets to table entries by
 * name and uses UpdatePreset to write the values, both into presets already held and into fresh
 * ones taken from a scratch channel. A recall first changes the channel's rack type where the
 * preset needs another one, then applies the preset, then tells the peers and the control relay.
 * The program start function must run for the command and the group hook to exist.
 */
#include "screens/processing/FennikRackPresetLibrary.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/EngineAddressing.h"
#include "core/model/FennikRackTypes.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/modules/FennikRackModule.h"
#include "core/modules/FennikRackPresets.h"
#include "core/modules/ModuleSupport.h"
#include "screens/processing/FennikRackAllocators.h"
#include "screens/processing/FennikRackCommands.h"
#include "screens/processing/PresetRelay.h"
#include "screens/processing/model/Presets.h"

namespace {

constexpr uint16_t cmdRecallPreset = 438;
// The command is registered under this sub ID and the control relay is sent it, while peers get
// whatever sub ID the caller passed as Value.
constexpr uint16_t subFennikRackPreset = 212;
// The scratch channel: the first channel of the FennikRack group.
constexpr uint16_t kScratchChannelID = uint16_t(cgFennikRack << 8);
constexpr size_t kMaxPresetName = 31;
// Names are stored with up to 31 characters but matched on the first 30, so two names that differ
// in the 31st character alone count as the same preset.
constexpr size_t kTableNameLength = 30;
const std::string kSixBandGroup = "Torvel 6";

bool SameName(const std::string& a, const std::string& b) {
  return a.substr(0, kTableNameLength) == b.substr(0, kTableNameLength);
}

// Copies the entry's values into the preset's FennikRack controls, which
// must list the same controls in the same order; false on the first that
// does not (values copied before it stay).
bool UpdatePreset(tPreset& Preset, const tFennikRackPresetRec& Entry) {
  // Name and time are written before any check, so they have changed even when the result is
  // false.
  Preset.Name = Entry.Name.substr(0, kMaxPresetName);
  Preset.TimeStored = Entry.TimeStored;
  if (Preset.Count() == 0) return false;
  std::vector<tControllerSnapshot*> rack;
  for (tModuleSnapshot& m : Preset.Item(0)->ModuleSnapshots)
    for (tControllerSnapshot& r : m.Data)
      if (r.ModuleID == mtFennikRack) rack.push_back(&r);
  // The pairs below are compared by position, so both lists must have the same length before
  // either is indexed.
  if (rack.size() != Entry.ControllerData.size()) return false;
  for (size_t i = 0; i < rack.size(); ++i) {
    const tControllerSnapshot& e = Entry.ControllerData[i];
    tControllerSnapshot& v = *rack[i];
    if (v.BandID != e.BandID || v.ParameterID != e.ParameterID) return false;
    v.Value = e.Value;
    // Rack type 0 also sets the preset's group name; for other types the group name stays as it
    // was.
    if (e.ParameterID == fr::Type && std::trunc(e.Value) == 0) Preset.GroupName = kSixBandGroup;
  }
  return true;
}

// The rack type a preset sets: its band-0 rack-type control, truncated.
int PresetRackType(const tPreset& Preset) {
  // The result is -1 when the preset holds no channel or no rack-type control, which a recall
  // takes as "keep the channel's type". A stored 3.0 gives type 3.
  if (Preset.Count() == 0) return -1;
  for (const tModuleSnapshot& m : Preset.Item(0)->ModuleSnapshots)
    if (const int32_t i = m.FindControllerIndex(0, mtFennikRack, fr::Type); i >= 0)
      return int(std::trunc(m.Data[size_t(i)].Value));
  return -1;
}

bool IsPaired(const tChannel& Channel) { return (Channel.DataRec.ModuleSubType & kStereoBit) != 0; }

std::string FennikTypeText(int Type) {
  const tFennikRackTypeRec* rack = FindFennikRackType(Type);
  // A type without a record still gets a readable text: 12 would give "FennikRack 12".
  return rack ? std::string(rack->Name) : "FennikRack " + std::to_string(Type);
}

void Tell(const std::string& Text) {
  LogLine(Text);
  if (ModelConsoleHooks.ShowInformation) ModelConsoleHooks.ShowInformation(Text, 0, nullptr);
}

void RecallFennikRackPresetCommand(tCommandList*, uint16_t SubID, int32_t Index, const tCommandValue& Value,
                                   bool ToNetwork) {
  // Checked before the cast to 16 bits, where 65536 would otherwise wrap to channel ID 0.
  if (Value.Int < 0 || Value.Int > 0xFFFF) return;
  RecallFennikRackPreset(SubID, Index, ToNetwork, uint16_t(Value.Int));
}

}  // namespace

void InstallFennikRackFactoryPresets(tGroup* Group) {
  std::vector<tFennikRackPresetRec> table;
  LoadFennikRackFactoryPresets(table);
  if (table.empty()) return;
  EnsurePresetsList();
  tPresetsList& library = *PresetsList;

  // Made once, on the first preset that needs remaking or adding.
  std::unique_ptr<tChannel> scratch;
  // The caller owns the returned preset and hands it to the library. The scratch channel is reused
  // for later presets and freed when the installer returns.
  auto freshPreset = [&]() {
    if (!scratch) scratch.reset(tChannel::Create(Group, kScratchChannelID, 0, 0));
    tPreset* p = tPreset::Create(*scratch);
    // Pairing is the channels', not the processing's: a factory preset
    // leaves it alone.
    for (tModuleSnapshot& m : p->Item(0)->ModuleSnapshots)
      std::erase_if(m.Data, [](const tControllerSnapshot& r) { return r.ModuleID == mtFennikRack && r.ParameterID == fr::Gang; });
    p->LockFlag = presetlock::Factory;
    return p;
  };

  for (int32_t i = 0; i < library.Count(); ++i) {
    tPreset* p = library.Item(i);
    // Presets of other channel types and those without the factory lock are left untouched.
    if (p->GetChannelType() != cgFennikRack || p->LockFlag != presetlock::Factory) continue;
    auto entry = std::find_if(table.begin(), table.end(),
                              [&](const tFennikRackPresetRec& e) { return e.ControllerCount > 0 && SameName(e.Name, p->Name); });
    if (entry == table.end()) continue;
    // A failed update may leave the preset partly written, so it is replaced whole. The new one
    // takes the same slot because recalls name presets by their position, and the old one is
    // deleted once the library no longer holds it.
    if (!UpdatePreset(*p, *entry)) {
      tPreset* fresh = freshPreset();
      library.SetItem(i, fresh);
      delete p;
      UpdatePreset(*fresh, *entry);
    }
    // A zero count marks the entry as used: the loop below does not append it, and a second held
    // preset of the same name no longer matches it.
    entry->ControllerCount = 0;
  }
  for (const tFennikRackPresetRec& e : table) {
    if (e.ControllerCount == 0) continue;
    tPreset* fresh = freshPreset();
    library.Add(fresh);
    UpdatePreset(*fresh, e);
  }
}

void RecallFennikRackPreset(int32_t Value, int32_t Index, bool PassOn, uint16_t ChannelID) {
  tPreset* preset = PresetsList ? PresetsList->Preset(Index) : nullptr;
  tChannel* channel = preset ? modules::FindChannel(ChannelID) : nullptr;
  if (!channel) return;

  // Kept so that a refused type change can put the channel's preset back.
  tPreset* previous = channel->DataRec.Preset;
  channel->DataRec.Preset = preset;
  const int type = PresetRackType(*preset);
  const bool paired = IsPaired(*channel);
  if (type >= 0 && type != channel->FennikRackType()) {
    // Engine channels are obtained before anything is rebuilt or recalled; a negative result ends
    // the recall with a message, and nothing is sent to peers or the relay.
    const int engine = FennikRackAllocator().ObtainEngineChannels(channel, paired, type);
    if (engine < 0) {
      const std::string name = FennikTypeText(type);
      Tell(name + " not available\r\nUnable to recall FennikRack processing\r\nMaximum " + name + "s in use");
      channel->DataRec.Preset = previous;
      return;
    }
    EnsureCommandList();
    const int number = channel->ChannelNumber();
    const int32_t rackType = type + (paired ? fennikcmd::kStereo : 0);
    CommandList->Execute(fennikcmd::kGroup, fennikcmd::kChangeType, number, rackType, false);
    // Flipping the lowest bit gives the other half of the pair: 6 gives 7, and 7 gives 6. Both
    // halves must end up with the same type.
    if (paired) CommandList->Execute(fennikcmd::kGroup, fennikcmd::kChangeType, number ^ 1, rackType, false);
  }

  // Must follow the type change, so that the values land on the rack type they were stored for.
  preset->Recall(*channel);
  if (paired && (ChannelID & 1) == 0)
    if (tChannel* partner = modules::FindChannel(uint16_t(ChannelID + 1))) {
      partner->DataRec.Preset = preset;
      preset->Recall(*partner);
    }
  SetSessionChanged(true);
  // A recall changes the mix, so it reaches every mirrored console as a
  // command, whatever the mirroring mode, as the library's other recalls do.
  if (PassOn && NetworkLayerHooks.SendCommand)
    NetworkLayerHooks.SendCommand(cmdRecallPreset, uint16_t(Value), Index, ChannelID);
  // Sent whether or not PassOn is set, unlike the command to the peers.
  SendPresetCommandToControlRelay(subFennikRackPreset, Index, 0, PresetChannelPath(ChannelID));
}

void RegisterFennikRackPresetCommand() {
  EnsureCommandList();
  CommandList->CreateItem(cmdRecallPreset, subFennikRackPreset, "Recall FennikRack Preset", 0,
                          RecallFennikRackPresetCommand, 0, 0);
}

void InstallFennikRackPresetLibrary() {
  RegisterFennikRackPresetCommand();
  // The hook captures nothing and is handed the group on each call, so it can serve any number of
  // groups.
  ModelScreenHooks.InstallFennikPresets = [](tGroup* Group) { InstallFennikRackFactoryPresets(Group); };
}
