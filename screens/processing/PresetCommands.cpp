/*
 * Carries out the preset commands: recalling, creating, updating, editing, resetting, deleting and
 * locking presets. A typical handler finds the preset from Index and the channel from the low word
 * of Value, asks the operator lock, changes the model, passes the command on under kGroup, marks
 * the session changed and reports to the control relay. External control names channels by path
 * for recall, new and update; PresetRelayCommand turns the path into a channel ID and then uses
 * the same handlers. PresetRecallScope is shared state: the scope command writes it, the default
 * reads it, and a relay recall sets it first.
 */
#include "screens/processing/PresetCommands.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ModuleSupport.h"
#include "screens/processing/PresetRelay.h"
#include "screens/processing/model/Presets.h"
#include "snapshots/SnapshotList.h"
#include "ui/kit/TouchForms.h"

// Picks the modules that a relay recall covers: 1 EQ and input filters, 2 dynamics, anything else
// the wide set. RelayScopeFor ignores it for aux mixes, matrix inputs and graphic EQs.
uint8_t RelayRecallScope = 0;

namespace {

using namespace presetcmd;

// The operator lock's class of preset changes.
constexpr int kPresetOperationClass = 6;
// One bit for each of the 256 scope numbers: 256 / 8 = 32.
constexpr uint8_t kRecallScopeBytes = 32;
constexpr int kInputRouteParameter = 0, kTrimParameter = 1, kFirstGainParameter = 128, kLastGainParameter = 137;

tPreset* PresetOf(int32_t Index) { return PresetsList ? PresetsList->Preset(Index) : nullptr; }
// Drops the high word, because several commands carry options or a count there beside the channel
// ID.
tChannel* ChannelOf(int32_t Value) { return modules::FindChannel(uint16_t(Value & 0xFFFF)); }
// Shifts unsigned, so a set top bit does not spread: 0xFFFF0005 gives 65535, not -1.
int32_t HighWord(int32_t Value) { return int32_t(uint32_t(Value) >> 16); }
// The relay learns from the added kAuxMix that the preset holds an aux mix and not the aux output
// channel itself.
int32_t ReportedChannel(const tPreset& p, const tChannel& c) {
  return int32_t(c.ChannelID()) + (p.MixPreset ? presetrelay::kAuxMix : 0);
}

// Changes from the command relay pass the operator lock as the panel's do.
bool Allowed(const char* What) {
  // The lock is asked only for commands whose source is the relay; others pass here unchecked.
  // Recall, update, delete and lock call this last in their tests, so a refusal is logged only
  // when the command had a valid target.
  if (CurrentCommandSource() != tCommandSource::Relay || SecurityAllows(kPresetOperationClass)) return true;
  LogLine(std::string("Preset command refused by the operator lock: ") + What);
  return false;
}

// A library change goes to every mirrored console as a command, whatever
// the mirroring mode: panel view commands would reach none in most modes.
void PassOn(uint16_t Group, uint16_t Sub, int32_t Index, int32_t Value, bool ToNetwork) {
  // A command that arrives with ToNetwork false is applied here but not sent again. The hook may
  // be unset, in which case the change stays local.
  if (ToNetwork && NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(Group, Sub, Index, Value);
}
void PassOnText(uint16_t Group, uint16_t Sub, int32_t Index, const std::string& Text, bool ToNetwork) {
  if (ToNetwork && NetworkLayerHooks.SendCommandString) NetworkLayerHooks.SendCommandString(Group, Sub, Index, Text);
}

void Changed() { SetSessionChanged(true); }

// Value holds the channel ID in its low word and an option for tPreset::Recall in its high word:
// 0x00020105 is channel 0x0105 with option 2. A missing preset leaves c null, so one test covers
// both. The channel remembers the preset as its current one, except for a mix preset.
void RecallPresetCommand(tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  tPreset* p = PresetOf(Index);
  tChannel* c = p ? ChannelOf(Value.Int) : nullptr;
  if (!c || !Allowed("recall")) return;
  p->Recall(*c, true, true, true, uint16_t(HighWord(Value.Int)));
  if (!p->MixPreset) c->DataRec.Preset = p;
  PassOn(kGroup, Sub, Index, Value.Int, ToNetwork);
  Changed();
  const int32_t reported = ReportedChannel(*p, *c);
  SendPresetCommandToControlRelay(kRecall, Index, reported, PresetChannelPath(reported));
}

// Here Index, not Value, carries the channel, with kNewMono or kNewAuxMix in its high word,
// because Value is taken up by the text. Serves both kNew and kNewGroup; Sub goes on unchanged to
// the mirrored consoles and the relay.
void NewPresetCommand(tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  tChannel* c = ChannelOf(Index);
  if (!c || !Allowed("new") || !PresetsList) return;
  const int32_t options = HighWord(Index);
  tPreset* p = PresetsList->CreatePreset(*c, Value.Text, options == kNewMono, options == kNewAuxMix);
  const uint8_t type = modsupport::TypeOf(c);
  if ((type == cgFX || type == cgFennikRack) && p->Count() > 0) {
    // The source route is the channel's, never the preset's.
    const uint8_t module = type == cgFX ? mtFX : mtFennikRack;
    // Edits the stored snapshot, not the channel, so the live source route stays as it is.
    for (tModuleSnapshot& m : p->Item(0)->ModuleSnapshots)
      for (tControllerSnapshot& r : m.Data)
        if (r.ModuleID == module && r.ParameterID == 0) r.Value = 0;
    p->Item(0)->ChannelTitle = c->Title().substr(0, 31);
    // Racks gang in pairs of an even ID and the next odd one. Creating from the even half of a
    // gang gives the partner the same current preset.
    if (type == cgFennikRack && (c->ChannelID() & 1) == 0 && c->DataRec.GangMember != 0)
      if (tChannel* partner = modules::FindChannel(uint16_t(c->ChannelID() + 1))) partner->DataRec.Preset = p;
  }
  PassOnText(kGroup, Sub, Index, Value.Text, ToNetwork);
  Changed();
  SendPresetCommandToControlRelay(Sub, 0, Index, Value.Text);
  // Reports the name under the last index of the list, so this relies on CreatePreset appending.
  SendPresetCommandToControlRelay(kRename, PresetsList->Count() - 1, 0, p->Name);
}

// The high word of Value is the number of further channels to store, so 0 means just the named
// one. A preset that is not free leaves c null and the command ends without a change.
void UpdatePresetCommand(tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  tPreset* p = PresetOf(Index);
  tChannel* c = p && p->LockFlag == presetlock::Free ? ChannelOf(Value.Int) : nullptr;
  if (!c || !Allowed("update")) return;
  int32_t n = HighWord(Value.Int) + 1;
  if (HighWord(Value.Int) != 0 && !p->MixPreset) {
    tGroup* g = tConsole::FindGroup(modsupport::TypeOf(c));
    const int32_t at = g ? g->FindChannelIndex(c->ChannelID()) : -1;
    // Keeps the run inside the channel's group. With a high word of 3, n is 4; if the channel is
    // at position 10 of 12, the limit is 12 - 10 = 2 and n becomes 2. A channel not found in a
    // group gives 1. The inner max keeps the upper bound from falling below the lower, which
    // std::clamp does not allow.
    n = std::clamp<int32_t>(n, 1, std::max<int32_t>(1, g && at >= 0 ? g->Count() - at : 1));
  }
  p->UpdateFrom(*c, n, false);
  if (!p->MixPreset) c->DataRec.Preset = p;
  PassOn(kGroup, Sub, Index, Value.Int, ToNetwork);
  Changed();
  const int32_t reported = ReportedChannel(*p, *c);
  SendPresetCommandToControlRelay(kUpdate, Index, reported, PresetChannelPath(reported));
}

// Registered under both command groups, with Sub choosing the text to change. Passing on uses
// kGroup in either case, so a rename from the relay reaches the mirrored consoles as the ordinary
// command.
void EditPresetTextCommand(tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  tPreset* p = PresetOf(Index);
  if (!p || !Allowed("edit")) return;
  const std::string& text = Value.Text;
  // The type is the high byte of the first item's channel ID, so 0x0105 gives 1. A preset without
  // items gives 0. Only the group rename uses it.
  const uint8_t type = p->MixPreset ? uint8_t(cgAuxOutputs) : p->Count() > 0 ? uint8_t(p->Item(0)->ChannelID >> 8) : 0;
  if (Sub == kNotes) {
    p->Notes = text.substr(0, 255);
  } else if (Sub == kRename) {
    p->Name = text.substr(0, 31);
    if (p->FXResource != 0 && p->Count() > 0) {
      p->Item(0)->ChannelTitle = p->Name;
      if (TheConsole)
        TheConsole->ForEachChannel([&](tChannel* c) {
          // Channels running this FX preset take over its new name, so the screen and the preset
          // agree.
          if (modsupport::TypeOf(c) == cgFX && c->DataRec.Preset == p) c->SetChannelName(p->Name, false, false, false);
        });
    } else if (p->GetChannelType() == cgFennikRack && p->Count() > 0) {
      p->Item(0)->ChannelTitle = p->Name;
    }
  } else if (Sub == kRenameGroup) {
    // Must be a copy: the loop also reaches p itself and overwrites its GroupName. With a
    // reference, the presets after p would be compared with the new name and keep the old one.
    const std::string old = p->GroupName;
    const bool mix = p->MixPreset;
    for (int32_t i = 0; i < PresetsList->Count(); ++i)
      if (tPreset* q = PresetsList->Item(i); q->GroupName == old && q->ApplicableChannelType(type, mix))
        q->GroupName = text.substr(0, 31);
  } else {
    // An unknown Sub leaves before anything is passed on or the session is marked changed.
    return;
  }
  PassOnText(kGroup, Sub, Index, text, ToNetwork);
  Changed();
  // Notes go to the mirrored consoles but are not reported to the relay.
  if (Sub != kNotes) SendPresetCommandToControlRelay(Sub, Index, 0, text);
}

// The input module's parameters that a default resets under the scope.
std::bitset<256> DefaultInputParameterSet() {
  // With the input module in scope, starts from the full set and takes out the route and the gains
  // unless their own scope bits are on. Without it, starts empty and adds just those two by their
  // bits. Example: module and route on, gain off, leaves out parameter 1 and 128 to 137, so 256 -
  // 11 = 245 are reset.
  const std::bitset<256>& s = PresetRecallScope;
  std::bitset<256> set;
  auto gains = [&](bool On) {
    set.set(kTrimParameter, On);
    for (int p = kFirstGainParameter; p <= kLastGainParameter; ++p) set.set(size_t(p), On);
  };
  if (s.test(mtInput)) {
    set.set();
    if (!s.test(presetscope::InputRoute)) set.reset(kInputRouteParameter);
    if (!s.test(presetscope::GainAndTrim)) gains(false);
  } else {
    if (s.test(presetscope::InputRoute)) set.set(kInputRouteParameter);
    if (s.test(presetscope::GainAndTrim)) gains(true);
  }
  return set;
}

std::bitset<256> FennikRackParameterSet() {
  std::bitset<256> set;
  set.set();
  for (int p : {0, 63, 220, 240}) set.reset(size_t(p));  // source route, stereo, gang, full safe
  return set;
}

// Empty module slots are skipped, and modules outside PresetRecallScope keep their values.
void DefaultModulesInScope(tChannel& c, const std::bitset<256>& Parameters) {
  for (int32_t i = 0; i < c.Count(); ++i)
    if (tModule* m = c.Module(i); m && PresetRecallScope.test(m->ID.Module)) m->FireDefaults(Parameters);
}

// Index 0 resets the channel named by Value. Any other Index resets one module type across a
// group, with the channel type in bits 16 to 23 and the module type in the low byte: 0x00030007 is
// channel type 3, module type 7. Value must name an existing channel in both forms.
void SetDefaultPreset(tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  tChannel* c = ChannelOf(Value.Int);
  if (!c || !Allowed("default")) return;
  PassOn(kGroup, Sub, Index, Value.Int, ToNetwork);
  std::bitset<256> all;
  all.set();
  if (Index != 0) {
    // One module type across a group: the aux mix panel's reset of the
    // sends to one aux.
    if (tGroup* g = tConsole::FindGroup(uint8_t(Index >> 16)))
      for (int32_t i = 0; i < g->Count(); ++i)
        if (tModule* m = g->Channel(i)->FindModule(uint8_t(Index), uint8_t(Value.Int))) m->FireDefaults(all);
    return;
  }
  for (int32_t i = 0; i < c->Count(); ++i) {
    tModule* m = c->Module(i);
    if (!m) continue;
    // Not tested against the scope here, because the parameter set already reflects it: with the
    // module itself out of scope, the route or gains can still be due for a reset.
    if (m->ID.Module == mtInput)
      m->FireDefaults(DefaultInputParameterSet());
    else if (m->ID.Module == mtFennikRack)
      m->FireDefaults(FennikRackParameterSet());
    else if (PresetRecallScope.test(m->ID.Module))
      m->FireDefaults(all);
  }
  // The channel now holds defaults, so it no longer counts as running a preset.
  c->DataRec.Preset = nullptr;
  const uint8_t type = modsupport::TypeOf(c);
  // The other legs of a wider output are reset too. StereoMode 2 runs the loop once, for the
  // channel with ID BussID(); mode 3 adds BussID() + 1.
  if ((type == cgAuxOutputs || type == cgGroupOutputs) && c->StereoMode() > 1)
    for (int d = 1; d < c->StereoMode(); ++d)
      if (tChannel* leg = modules::FindChannel(uint16_t(c->BussID() + d - 1))) DefaultModulesInScope(*leg, all);
  if (type == cgFennikRack && (c->ChannelID() & 1) == 0 && c->DataRec.GangMember != 0)
    if (tChannel* partner = modules::FindChannel(uint16_t(c->ChannelID() + 1))) {
      DefaultModulesInScope(*partner, FennikRackParameterSet());
      partner->DataRec.Preset = nullptr;
    }
}

void DeletePresetCommand(tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  tPreset* p = PresetOf(Index);
  // A locked or factory preset is never deleted, whoever asks.
  if (!p || p->LockFlag != presetlock::Free || !Allowed("delete")) return;
  // The order matters: the console and the snapshots drop their references while the preset still
  // exists, then it leaves the list, and only then is it freed. Freeing it earlier would leave
  // them with dangling pointers.
  if (TheConsole) TheConsole->RemovePreset(p);
  SnapshotList().RemovePreset(p);
  PresetsList->Delete(Index);
  delete p;
  PassOn(kGroup, Sub, Index, Value.Int, ToNetwork);
  Changed();
  SendPresetCommandToControlRelay(kDelete, Index, 0, {});
}

void LockPresetCommand(tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  tPreset* p = PresetOf(Index);
  // Just the low byte counts, so 0x0101 is read as 1.
  const int32_t lock = Value.Int & 0xFF;
  // Only free or locked; a factory preset stays fixed.
  if (!p || p->LockFlag == presetlock::Factory || (lock != presetlock::Free && lock != presetlock::Locked) ||
      !Allowed("lock"))
    return;
  p->LockFlag = uint8_t(lock);
  PassOn(kGroup, Sub, Index, Value.Int, ToNetwork);
  Changed();
  SendPresetCommandToControlRelay(kLock, Index, lock, {});
}

void SetPresetRecallScopeCommand(tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& Value,
                                 bool ToNetwork) {
  std::bitset<256> scope;
  // Text of the wrong length leaves the current scope untouched and is not passed on.
  if (!RecallScopeFromBytes(Value.Text, scope)) return;
  PresetRecallScope = scope;
  PassOnText(kGroup, Sub, Index, Value.Text, ToNetwork);
}

// ---- External control (group 208) ----

std::bitset<256> Members(std::initializer_list<int> List) {
  std::bitset<256> s;
  for (int m : List) s.set(size_t(m));
  return s;
}

// A mix comes first, since its type is that of the aux outputs and would otherwise get a channel
// scope. RelayRecallScope decides only for types not settled above it.
std::bitset<256> RelayScopeFor(uint8_t Type, bool Mix) {
  if (Mix) return Members({mtAuxSend});
  switch (Type) {
    case cgMatrixInputs: return Members({mtInput, mtMatrixSend});
    case cgGraphicEQs: return Members({mtGraphicEQ});
    default: break;
  }
  switch (RelayRecallScope) {
    case 1: return Members({mtEQ, mtInputFilters});
    case 2: return Members({mtDynamics});
    default: return Members({1, 2, 3, 4, 5, 7, 9, 11, 12, 13});
  }
}

// A null Channel means the path named no usable target.
struct tRelayTarget {
  tChannel* Channel = nullptr;
  uint8_t Type = 0;
  bool Mix = false;
};

// "/Type_Name/number": the channel it names, none when it does not parse,
// names a type external control may not reach, or no channel.
tRelayTarget ParseChannelPath(std::string Path) {
  // Removes one trailing NUL and one leading slash, so "/Aux_Mix/3", "Aux_Mix/3" and either with a
  // closing NUL read alike.
  if (!Path.empty() && Path.back() == '\0') Path.pop_back();
  if (!Path.empty() && Path[0] == '/') Path.erase(0, 1);
  const size_t slash = Path.find('/');
  if (slash == std::string::npos || !TheConsole) return {};
  std::string name = LowerCase(Path.substr(0, slash));
  // Only the first underscore becomes a space; the result must equal the group name in lower case.
  if (const size_t u = name.find('_'); u != std::string::npos) name[u] = ' ';
  tRelayTarget t;
  // "aux mix" is no channel type of its own: it stands for an aux output's mix, hence the aux type
  // with the Mix flag.
  if (name == "aux mix") {
    t.Type = cgAuxOutputs;
    t.Mix = true;
  } else {
    for (uint8_t type = 1; type <= 23 && t.Type == 0; ++type)
      if (LowerCase(ChannelGroupName(type)) == name) t.Type = type;
  }
  if (t.Type != cgInputs1 && t.Type != cgAuxOutputs && t.Type != cgGroupOutputs && t.Type != cgMatrixInputs &&
      t.Type != cgMatrixOutputs && t.Type != cgGraphicEQs)
    return {};
  const std::string number = Path.substr(slash + 1);
  int n = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
  // The whole rest must be a number: "12a" stops before the end, "-1" and "65536" are out of
  // range, and an overflow sets ec. Each gives no target.
  if (number.empty() || ec != std::errc() || end != number.data() + number.size() || n < 0 || n > 0xFFFF) return {};
  t.Channel = TheConsole->FindChannel(t.Type, uint16_t(n));
  return t.Channel ? t : tRelayTarget{};
}

void PresetRelayCommand(tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& Value, bool) {
  std::string path = Value.Text, group;
  if (Sub == kNew) {
    // "group name", NULs, "channel path".
    const size_t nul = path.find('\0');
    group = path.substr(0, nul);
    const size_t rest = nul == std::string::npos ? std::string::npos : path.find_first_not_of('\0', nul);
    path = rest == std::string::npos ? std::string() : path.substr(rest);
  }
  const tRelayTarget t = ParseChannelPath(path);
  if (!t.Channel || !CommandList) return;
  const int32_t id = t.Channel->ChannelID();
  const tPreset* p = PresetOf(Index);
  const bool applicable = p && p->ApplicableChannelType(t.Type, t.Mix);
  if (Sub == kRecall) {
    if (!applicable) return;
    // The scope must be set before the recall that is to run under it, and it stays set
    // afterwards. Handing on the current source keeps the recall under the operator lock as a
    // relay command.
    CommandList->Execute(kGroup, kScope, 0, tCommandValue::OfText(RecallScopeBytes(RelayScopeFor(t.Type, t.Mix))), true,
                         CurrentCommandSource());
    CommandList->Execute(kGroup, kRecall, Index, id, true, CurrentCommandSource());
  } else if (Sub == kNew) {
    NewPresetCommand(CommandList, kNew, id + (t.Mix ? presetrelay::kAuxMix : 0), tCommandValue::OfText(group), true);
  } else if (Sub == kUpdate && applicable) {
    // A bare channel ID has a zero high word, so a relay update stores one channel.
    UpdatePresetCommand(CommandList, kUpdate, Index, id, true);
  }
}

void SetRelayRecallScopeCommand(tCommandList*, uint16_t, int32_t, const tCommandValue& Value, bool) {
  // Other values are ignored and the previous choice stays.
  if (Value.Int >= 0 && Value.Int <= 2) RelayRecallScope = uint8_t(Value.Int);
}

void ReportPresetCountToRelay(tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) {
  // Without a list the relay is told 0, so it gets an answer in either case.
  SendPresetCommandToControlRelay(kCount, 0, PresetsList ? PresetsList->Count() : 0, {});
}

void ReportPresetNameToRelay(tCommandList*, uint16_t, int32_t, const tCommandValue& Value, bool) {
  if (const tPreset* p = PresetOf(Value.Int)) SendPresetNameToControlRelay(Value.Int, *p);
}

void ReportPresetNamesToRelay(tCommandList*, uint16_t Sub, int32_t, const tCommandValue&, bool) {
  if (Sub != kNamesQuery || !PresetsList) return;
  // Sends one message for each preset, in list order, with the index the relay must use in later
  // commands.
  for (int32_t i = 0; i < PresetsList->Count(); ++i) SendPresetNameToControlRelay(i, *PresetsList->Item(i));
}

}  // namespace

// Scope number n goes to bit n % 8 of byte n / 8, lowest bit first: 13 sets 0x20 in byte 1. The
// string usually contains NULs, so its length must travel with it. RecallScopeFromBytes reads the
// same layout, and the two must change together.
std::string RecallScopeBytes(const std::bitset<256>& Scope) {
  std::string b(kRecallScopeBytes, '\0');
  for (size_t n = 0; n < 256; ++n)
    if (Scope.test(n)) b[n / 8] = char(uint8_t(b[n / 8]) | 1 << (n % 8));
  return b;
}

// On a wrong length Scope is left as it was, because the test comes before the reset.
bool RecallScopeFromBytes(const std::string& Bytes, std::bitset<256>& Scope) {
  if (Bytes.size() != kRecallScopeBytes) return false;
  Scope.reset();
  for (size_t n = 0; n < 256; ++n)
    if (uint8_t(Bytes[n / 8]) >> (n % 8) & 1) Scope.set(n);
  return true;
}

void RegisterPresetCommands() {
  // Must come first, as the next line dereferences CommandList.
  EnsureCommandList();
  tCommandList& l = *CommandList;
  l.CreateItem(kGroup, kRecall, "Recall Preset", 0, RecallPresetCommand, 0, 0);
  l.CreateItem(kGroup, kNew, "New Preset", 0, NewPresetCommand, -1, -1);
  l.CreateItem(kGroup, kNewGroup, "New Preset Group", 0, NewPresetCommand, -1, -1);
  l.CreateItem(kGroup, kUpdate, "Update Preset", 0, UpdatePresetCommand, 0, 0);
  l.CreateItem(kGroup, kNotes, "Edit Preset Notes", 0, EditPresetTextCommand, -1, -1);
  l.CreateItem(kGroup, kRename, "Rename Preset", 0, EditPresetTextCommand, -1, -1);
  l.CreateItem(kGroup, kRenameGroup, "Rename Preset Group", 0, EditPresetTextCommand, -1, -1);
  l.CreateItem(kGroup, kDefault, "Default Preset", 0, SetDefaultPreset, 0, 0);
  l.CreateItem(kGroup, kDelete, "Delete Preset", 0, DeletePresetCommand, 0, 0);
  l.CreateItem(kGroup, kLock, "Lock Preset", 0, LockPresetCommand, 0, 0);
  l.CreateItem(kGroup, kScope, "Preset Recall Scope", 0, SetPresetRecallScopeCommand, -1, -1);

  // External control's own group. Recall, new and update go through PresetRelayCommand because
  // they name a channel by path; rename, delete and lock need just a preset index and share the
  // handlers registered above.
  const uint16_t g = presetrelay::kGroup;
  l.CreateHiddenItem(g, kScope, "Recall Scope", g, SetRelayRecallScopeCommand, 0, 2);
  l.CreateStringItem(g, kRecall, "Recall Preset", g, PresetRelayCommand);
  l.CreateStringItem(g, kNew, "New Preset", g, PresetRelayCommand);
  l.CreateStringItem(g, kUpdate, "Update Preset", g, PresetRelayCommand);
  l.CreateStringItem(g, kRename, "Rename Preset", g, EditPresetTextCommand);
  l.CreateStringItem(g, kRenameGroup, "Rename Preset Group", g, EditPresetTextCommand);
  l.CreateHiddenItem(g, kDelete, "Delete Preset", g, DeletePresetCommand, 0, 0);
  l.CreateHiddenItem(g, kLock, "Lock Preset", g, LockPresetCommand, 0, 1);
  l.CreateHiddenItem(g, kCountQuery, "count/?", g, ReportPresetCountToRelay, 0, 0);
  l.CreateHiddenItem(g, kCount, "count", g, ReportPresetCountToRelay, 0, 0);
  l.CreateHiddenItem(g, kNamesQuery, "names/?", g, ReportPresetNamesToRelay, 0, 0);
  l.CreateHiddenItem(g, kNameQuery, "name/?", g, ReportPresetNameToRelay, 0, 9999);
  l.CreateHiddenItem(g, kName, "name", g, ReportPresetNameToRelay, 0, 9999);
}
