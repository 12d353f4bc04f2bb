#include "extcontrol/bridge/CommandBridge.h"

#include <bitset>
#include <initializer_list>
#include <set>
#include <utility>
#include <string>

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "extcontrol/bridge/BridgeSend.h"
#include "extcontrol/bridge/DeviceConnections.h"
#include "extcontrol/bridge/PartnerTables.h"
#include "ui/kit/FaderFrame.h"
#include "platform/relay/ConnectionRec.h"
#include "platform/relay/RelayBinding.h"

uint16_t BridgeDataVersion = 0;
bool BridgeTableChanged = false;

namespace {
// Room for the list's head text and its NUL.
constexpr int kHeadTextSize = 256;

const uint8_t* CurrentSettings() {
  return relay::SettingsPair(IniSettings.ExternalControlEnabled, IniSettings.HUIActiveSensing);
}

// KLANG processors take their commands in bundles.
void BundleKlangConnections() {
  tRelayConnectionList* list = relay::Relay.OSCConnectionsList();
  if (!list) return;
  for (int32_t i = 0; i < list->Count; ++i) {
    uint8_t* rec = list->Items[i];
    auto c = tConnectionRec::Read(rec);
    if (c.ProtocolType != ptOSC || !(c.Flags & cfKlang)) continue;
    c.Flags |= cfBundles;
    c.Write(rec);
  }
}

// Whether the head text ends in the build written in decimal.
bool SavedByThisBuild(const std::string& head, uint16_t build) {
  const std::string digits = std::to_string(build);
  return head.size() >= digits.size() && head.compare(head.size() - digits.size(), digits.size(), digits) == 0;
}
// Registry commands of these macro groups are never sent or received.
constexpr uint16_t kUnbridgedMacroGroup = 205;

bool IsSendModule(uint8_t Module) { return Module == mtAuxSend || Module == mtGroupSend || Module == mtMatrixSend; }

// Controllers the table carries although their library leaves them out of
// macros: the input and buss trims' extras, the channel's external-control
// objects, the multi's level and the fader's own extras.
bool AlwaysBridged(const tControlID& ID) {
  const uint8_t m = ID.Module, p = ID.Parameter;
  return (m == mtBussTrim && p == 26) || (m == mtInput && (p == 26 || p == 224)) ||
         (m == mtExternal && (p == 6 || p == 7)) || (ID.ChannelType == cgMultis && p == 2) ||
         (m == mtFader && (p == 1 || p == 28));
}

// Output routing's hidden legs of the spill and link channels, and the
// sends and fader of the talkback channel, are the console's own.
bool Excluded(const tControlID& ID) {
  const uint8_t t = ID.ChannelType, m = ID.Module;
  if ((t == 5 || t == 6 || t == 9 || t == 16) && m == mtOutputRouting && ID.Parameter >= 60 && ID.Parameter <= 62)
    return true;
  return t == 12 && (IsSendModule(m) || m == mtFader);
}


void ControllerRange(const tController& c, float& Min, float& Max) {
  const tControlID& id = c.ID;
  const tResponseSeed* seed = c.Lib->ResponseSeed;
  if (seed && seed->nPoints > 0) {
    Min = seed->ResponsePoints[0].Value;
    Max = seed->ResponsePoints[seed->nPoints - 1].Value;
    const uint8_t m = id.Module, p = id.Parameter;
    if ((m == mtInput || m == mtBussTrim) && p == 1) {
      Min = -40;
      Max = 60;
    } else if (m == mtDynamics && id.Band != 3 && p == 17) {
      Min = 0.00002f;
    } else if (m == mtDynamics && id.Band != 3 && p == 18) {
      Min = 0.001f;
    } else if (m == mtDynamics && id.Band == 3 && p == 18) {
      Max = 10;
    } else if (m == mtInputFilters && p == 5) {
      Min *= bridge::FilterScale(id.Band);
      Max *= bridge::FilterScale(id.Band);
    }
    return;
  }
  std::bitset<256> valid;
  if (id.Module == mtEQ && id.Parameter == 4) {
    const bool wide = ConsoleType == 14 || ConsoleType == 17 || ConsoleType == 19 || ConsoleType == 20;
    if (wide && id.Band > 3)
      for (int v = 0; v <= 4; ++v) valid.set(size_t(v));
    else
      for (int v : {1, 3, 4}) valid.set(size_t(v));
  } else {
    c.GetValidValues(valid);
  }
  Min = Max = 0;
  bool first = true;
  for (size_t v = 0; v < valid.size(); ++v) {
    if (!valid[v]) continue;
    if (first) Min = float(v);
    first = false;
    if (v <= 16) Max = float(v);
  }
}

void ModuleEntries(const tModule& Module, std::vector<tBridgeCommandEntry>& Entries) {
  for (int32_t i = 0; i < Module.Count(); ++i) {
    const tController* c = Module.Controller(i);
    if (!c || !c->Lib) continue;
    const tControlID& id = c->ID;
    const bool wanted = c->Lib->MacroFlag || id.Parameter == 255 || c->Lib->DataType == dtMeter || AlwaysBridged(id);
    if (!wanted || Excluded(id)) continue;
    std::string name;
    c->GetName(false, name);
    // A name that depends on the channel cannot stand for the whole group.
    if (name.find('*') != std::string::npos) continue;
    // The input sets (and the Pivex sets) are one class: one command
    // covers every channel of them, numbered on in 256s.
    const uint8_t type = ChannelTypeClass(uint16_t(id.ChannelType << 8));
    tBridgeCommandEntry e;
    e.ID = {id.Parameter, id.Module, IsSendModule(id.Module) ? uint8_t(0) : id.Band, 0, type};
    e.Group = type;
    e.DataType = c->Lib->DataType;
    ControllerRange(*c, e.Min, e.Max);
    e.Name = name;
    e.Seed = c->Lib->ResponseSeed;
    Entries.push_back(std::move(e));
  }
}

void ControllerEntries(std::vector<tBridgeCommandEntry>& Entries) {
  if (!TheConsole) return;
  for (int32_t g = 0; g < TheConsole->Count(); ++g) {
    const tGroup* group = TheConsole->Group(g);
    if (!group || group->ID > bridge::kLastBridgedGroup || group->Count() == 0 || !group->Channel(0)) continue;
    // The first channel stands for all of its group, and the first send of
    // each kind for all of that kind.
    const tChannel* channel = group->Channel(0);
    std::bitset<256> sendKinds;
    for (int32_t m = 0; m < channel->Count(); ++m) {
      const tModule* module = channel->Module(m);
      if (!module) continue;
      const uint8_t kind = module->ID.Module;
      if (IsSendModule(kind)) {
        if (sendKinds[kind]) continue;
        sendKinds.set(kind);
      }
      ModuleEntries(*module, Entries);
    }
  }
}

bool HasMultis() {
  const tGroup* multis = TheConsole ? tConsole::FindGroup(cgMultis) : nullptr;
  return multis && multis->Count() > 0;
}

// A remote may name a multi although the session has none yet.
void MultiPlaceholders(std::vector<tBridgeCommandEntry>& Entries) {
  auto add = [&](uint8_t Parameter, uint8_t DataType, float Min, float Max, const char* Name,
                 const tResponseSeed* Seed) {
    tBridgeCommandEntry e;
    e.ID = {Parameter, mtControlGroup, 0, 0, cgMultis};
    e.Group = cgMultis;
    e.DataType = DataType;
    e.Min = Min;
    e.Max = Max;
    e.Name = Name;
    e.Seed = Seed;
    Entries.push_back(std::move(e));
  };
  add(33, dtContinuous, -150, 10, "fader", NormalFaderSeed());
  add(34, dtSwitch, 0, 1, "mute", nullptr);
  add(3, dtSwitch, 0, 1, "solo", nullptr);
  add(255, dtText, 0, 0, "name", nullptr);
}

// Commands whose value the relay takes as it comes rather than scaled to
// the command's range: list positions, channel IDs and texts of their own.
uint8_t SpecialByte(uint16_t ID, uint16_t Sub) {
  auto in = [Sub](std::initializer_list<uint16_t> subs) {
    for (uint16_t s : subs)
      if (s == Sub) return true;
    return false;
  };
  switch (ID) {
    case 1816: return Sub == 121;
    case 1910: return Sub == 220;
    case 1051: return 1;
    case 1070: return (Sub >= 1 && Sub <= 3) || (Sub >= 5 && Sub <= 8);
    case 1080: return Sub >= 20 && Sub <= 29;
    case 1060: case 1061: case 1062: case 1063: case 1064: case 1065: return 1;
    case 1800:
      return in({120, 151, 161, 162, 186, 187, 200, 201, 204, 205, 206, 207, 210, 212}) || (Sub >= 167 && Sub <= 183);
    case 208: return in({200, 204, 205, 206, 207, 209, 210, 212});
    case 510: return in({200, 202, 203, 204, 205, 206, 207, 209});
    default: return 0;
  }
}

std::string BridgeName(const std::string& Description) {
  static const std::string kPanel = " panel";
  if (Description.size() >= kPanel.size() &&
      Description.compare(Description.size() - kPanel.size(), kPanel.size(), kPanel) == 0)
    return Description.substr(0, Description.size() - kPanel.size());
  return Description;
}

void RegistryEntries(std::vector<tBridgeCommandEntry>& Entries) {
  if (!CommandList) return;
  for (int32_t i = 0; i < CommandList->Count(); ++i) {
    const tCommandRec* r = CommandList->Command(i);
    if (!r || r->MacroGroup == 0 || r->MacroGroup == kUnbridgedMacroGroup) continue;
    tBridgeCommandEntry e;
    e.ID = {uint8_t(r->SubID), uint8_t(r->SubID >> 8), 0, uint8_t(r->ID), uint8_t(r->ID >> 8)};
    e.Group = r->MacroGroup;
    e.DataType = r->DataType;
    e.Min = float(r->MinValue);
    e.Max = float(r->MaxValue);
    e.Name = BridgeName(r->Description);
    e.Special = SpecialByte(r->ID, r->SubID);
    Entries.push_back(std::move(e));
  }
}

}  // namespace

std::vector<tBridgeCommandEntry> BridgeCommandEntries() {
  std::vector<tBridgeCommandEntry> entries;
  ControllerEntries(entries);
  if (!HasMultis()) MultiPlaceholders(entries);
  RegistryEntries(entries);
  // A send module's bands are one command (band 0): the first stands.
  std::set<std::pair<std::array<uint8_t, 5>, uint16_t>> seen;
  std::erase_if(entries, [&seen](const tBridgeCommandEntry& e) { return !seen.insert({e.ID, e.Group}).second; });
  return entries;
}

void BuildBridgeCommandTable() {
  if (!ControlRelayPresent) return;
  std::vector<float> seed;
  for (const tBridgeCommandEntry& e : BridgeCommandEntries()) {
    seed.clear();
    // The relay takes a response curve as one flat run of numbers, each
    // point's raw position followed by its value.
    if (e.Seed)
      for (uint16_t i = 0; i < e.Seed->nPoints; ++i) {
        seed.push_back(float(e.Seed->ResponsePoints[i].Posn));
        seed.push_back(e.Seed->ResponsePoints[i].Value);
      }
    relay::Relay.CreateBridgeCommand(e.ID.data(), e.Group, e.DataType, e.Min, e.Max, e.Name.c_str(), e.Special,
                                     seed.empty() ? nullptr : seed.data(), int32_t(seed.size()));
  }
  // Generic OSC and the spatial partners bring their address spaces.
  constexpr uint16_t kPartnerOptions = (1u << extGenericOSC) | (1u << extLISA) | (1u << extDnB) | (1u << extMeyer);
  if (ConsoleRec.ExternalOptions & kPartnerOptions) CreatePartnerBridgeCommands();
  if (ConsoleRec.ExternalOptions & (1u << extKlang)) CreateKlangBridgeCommands(true);
  uint16_t build = 0;
  GetFileVersionStr("", build);
  if (relay::Relay.SaveBridgeCommands(build) != 0) LogLine("Control relay: the bridge table could not be saved");
  BridgeTableChanged = false;
}

void SaveChangedBridgeTable() {
  if (!ControlRelayPresent || !BridgeTableChanged) return;
  uint16_t build = 0;
  GetFileVersionStr("", build);
  if (relay::Relay.SaveBridgeCommands(build) != 0) LogLine("Control relay: the bridge table could not be saved");
  BridgeTableChanged = false;
}

bool InitialiseControlRelay(bool PreConsole, bool& InitRequired) {
  if (!ControlRelayPresent) return false;
  // What the relay drops or cannot open belongs in the console's log.
  relay::Relay.SetRelayLog([](const char* line) { LogLine(std::string("Control relay: ") + line); });
  char head[kHeadTextSize] = {};
  const int32_t count = relay::Relay.ControlRelayList(head, kHeadTextSize);
  if (count < 0) return false;
  BundleKlangConnections();
  // The devices kept from the last run come without the console's summary.
  RecomputeConnectionSummary();
  uint16_t build = 0;
  GetFileVersionStr("", build);
  BridgeDataVersion = build;
  if (count == 0 || !SavedByThisBuild(head, build)) InitRequired = true;
  // The table is made from the console model: before the console is built
  // it is only checked.
  if (InitRequired && !PreConsole) {
    BuildBridgeCommandTable();
    InitRequired = false;
  }
  if (!InitRequired && IniSettings.ExternalControlEnabled) OpenRelayConnections();
  return !InitRequired;
}

void OpenRelayConnections() {
  if (ControlRelayPresent) relay::Relay.OpenConnections(CurrentSettings());
}

void CloseRelayConnections() {
  if (ControlRelayPresent) relay::Relay.CloseConnections(CurrentSettings());
}
