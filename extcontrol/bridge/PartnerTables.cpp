/*
 * Builds tables of OSC address templates for the external systems a session can be set up for, and
 * stores them in the relay as bridge commands. Channel and Registry make the entries, the table
 * functions collect them, and Store passes each one on with its address or with an empty one.
 * StorePartnerAddressTables first sets up the plain rotary and button commands, then stores the
 * four partner tables with the chosen one last, since they share command IDs. KlangTable stands
 * apart: its entries carry a device flag and are stored by their own call, after the partners at
 * session start. Without the relay nothing is stored.
 */
#include "extcontrol/bridge/PartnerTables.h"

#include <array>
#include <cstdio>

#include "console/ConsoleSettings.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/model/ConsoleRec.h"
#include "extcontrol/bridge/DeviceConnections.h"

#include "platform/relay/RelayBinding.h"

namespace {

constexpr uint8_t kExternalModule = 19;
constexpr uint8_t kSources = 1;  // input channels
constexpr uint8_t kMixes = 6;    // group busses
constexpr uint16_t kRegistryGroup = 206;
constexpr std::array<uint8_t, 2> kObjectTypes = {kSources, kMixes};

// The type is a bit number, not a mask: type 3 tests for the value 8.
bool Option(uint16_t options, uint8_t type) { return options & (1u << type); }

// A controller entry: the parameter and module go in bytes 0 and 1 of the ID and the channel type
// in byte 4, which is also the group. Its channels count from 1. Callers give a module only where
// the controller lies outside kExternalModule.
tPartnerEntry Channel(uint8_t type, uint8_t param, uint8_t dataType, float min, float max, std::string address,
                      uint8_t module = kExternalModule) {
  tPartnerEntry e;
  e.ID[0] = param;
  e.ID[1] = module;
  e.ID[4] = type;
  e.Group = type;
  e.FirstChannel = 1;
  e.DataType = dataType;
  e.Min = min;
  e.Max = max;
  e.Template = std::move(address);
  return e;
}

// A console command entry: sub-number and command are split low byte first into bytes 0-1 and 3-4.
// Command 1070 is 4 * 256 + 46, so byte 3 is 46 and byte 4 is 4. The group is kRegistryGroup
// unless Klang replaces it, and the first channel is 0 unless given.
tPartnerEntry Registry(uint16_t command, uint16_t sub, uint8_t dataType, std::string address, float min = 0,
                       float max = 0, uint16_t first = 0) {
  tPartnerEntry e;
  e.ID[0] = uint8_t(sub);
  e.ID[1] = uint8_t(sub >> 8);
  e.ID[3] = uint8_t(command);
  e.ID[4] = uint8_t(command >> 8);
  e.Group = kRegistryGroup;
  e.FirstChannel = first;
  e.DataType = dataType;
  e.Min = min;
  e.Max = max;
  e.Template = std::move(address);
  return e;
}

std::vector<tPartnerEntry> LISATable(const tPartnerChoice& c) {
  static const std::array<const char*, 10> kSuffix = {"p", "d", "w", "e", "s", "pr", "dr", "wr", "er", "sr"};
  std::vector<tPartnerEntry> t;
  for (uint8_t type : kObjectTypes) {
    const std::string kind = type == kSources ? "src" : "mix";
    // The suffixes fall on the even parameters from 10 to 28, the same IDs as the rotaries of
    // StoreNativeChannelCommands: "p" is 10, "s" is 18, "pr" is 20 and "sr" is 28. The order of
    // kSuffix therefore decides which rotary gets which address.
    for (uint8_t i = 0; i < 10; ++i)
      t.push_back(Channel(type, uint8_t(10 + 2 * i), 1, 0, 1, "/kelvra/" + kind + "/*/" + kSuffix[i]));
    t.push_back(Channel(type, 6, 0, 0, 3, "/kelvra/stconfig/" + kind + "/*"));
  }
  t.push_back(Channel(kSources, 7, 0, 0, 1, "/kelvra/flag/src/*"));
  // Names live in another module than the external controls, and in a different one for each type:
  // 1 for the inputs and 11 for the groups.
  t.push_back(Channel(kSources, 255, 4, 0, 0, "/kelvra/name/src/*", 1));
  t.push_back(Channel(kMixes, 7, 0, 0, 1, "/kelvra/flag/mix/*"));
  t.push_back(Channel(kMixes, 255, 4, 0, 0, "/kelvra/name/mix/*", 11));
  t.push_back(Registry(1003, 3, 0, "/kelvra/Console/Session/!"));
  t.push_back(Registry(144, 0, 4, "/kelvra/Console/Session/Filename"));
  t.push_back(Registry(144, 2, 0, "/kelvra/Console/Session/Filename/?"));
  t.push_back(Registry(280, 2, 0, "/kelvra/Console/Channels/?"));
  // The session's number of inputs travels as the upper end of the range, so this entry has to be
  // stored again when that number changes.
  t.push_back(Registry(281, 1, 0, "/kelvra/Console/Input_Channels/?", 0, float(c.InputChannelCount)));
  t.push_back(Registry(1070, 1, 0, "/kelvra/flag/grp/*", 0, 1));
  t.push_back(Registry(1070, 2, 4, "/kelvra/name/grp/*"));
  t.push_back(Registry(1070, 3, 0, "/kelvra/sel/grp/*"));
  t.push_back(Registry(1070, 4, 0, "/kelvra/sel/none"));
  t.push_back(Registry(1070, 22, 0, "/kelvra/sel/multiple"));
  t.push_back(Registry(1070, 5, 0, "/kelvra/sel/src/*"));
  t.push_back(Registry(1070, 6, 0, "/kelvra/sel/mix/*"));
  // Sub-numbers of command 1070 with their addresses. They share the range -1 to 1 and start at
  // channel 1, while the other registry entries here start at 0.
  const std::array<std::pair<uint16_t, const char*>, 13> relative = {{{7, "/kelvra/src/*/rv"},
                                                                       {8, "/kelvra/mix/*/rv"},
                                                                       {9, "/kelvra/sgrp/rv"},
                                                                       {10, "/kelvra/sgrp/rp"},
                                                                       {14, "/kelvra/sgrp/rw"},
                                                                       {12, "/kelvra/sgrp/rd"},
                                                                       {16, "/kelvra/sgrp/re"},
                                                                       {18, "/kelvra/sgrp/rs"},
                                                                       {30, "/kelvra/sgrp/pmm"},
                                                                       {34, "/kelvra/sgrp/wmm"},
                                                                       {32, "/kelvra/sgrp/dmm"},
                                                                       {36, "/kelvra/sgrp/emm"},
                                                                       {38, "/kelvra/sgrp/smm"}}};
  for (const auto& [sub, address] : relative) t.push_back(Registry(1070, sub, 1, address, -1, 1, 1));
  t.push_back(Registry(550, 17, 1, "/kelvra/master/level", 0, 1));
  return t;
}

std::vector<tPartnerEntry> AFMTable(const tPartnerChoice& c) {
  std::vector<tPartnerEntry> t;
  // The two position modes use the same parameters, so at most one of them may add entries: 10 and
  // 20 carry x or distance, 12 and 22 carry y or azimuth. A mode other than 0 or 1 adds no
  // position entry.
  const bool xy = c.AFMXYDAMode == 0;
  const bool da = c.AFMXYDAMode == 1;
  for (uint8_t type : kObjectTypes) {
    for (uint8_t p : {10, 20}) {
      if (xy) t.push_back(Channel(type, p, 1, 0, 1, "/fm/kelvra/obj/pos/x/*"));
      if (da) t.push_back(Channel(type, p, 1, 0, 1, "/fm/kelvra/obj/pos/dist/*"));
    }
    for (uint8_t p : {12, 22}) {
      if (xy) t.push_back(Channel(type, p, 1, 0, 1, "/fm/kelvra/obj/pos/y/*"));
      // The range changes with the meaning: y runs from 0 to 1, azimuth from -180 to 180 on the
      // same parameter.
      if (da) t.push_back(Channel(type, p, 1, -180, 180, "/fm/kelvra/obj/pos/azim/*"));
    }
    // Two parameters feed one address, and the second is usually ten above the first. Here it is
    // 29, because 24 is taken by the pair spread below.
    for (uint8_t p : {14, 29}) t.push_back(Channel(type, p, 1, 0, 2, "/fm/kelvra/obj/render/width/*"));
    for (uint8_t p : {16, 26}) t.push_back(Channel(type, p, 1, -84, 12, "/fm/kelvra/layer/*/obj/level/*"));
    for (uint8_t p : {18, 28}) t.push_back(Channel(type, p, 1, -84, 12, "/fm/kelvra/rev/obj/level/*"));
    t.push_back(Channel(type, 24, 1, 0, 2, "/fm/kelvra/obj/pair/spread/*"));
    for (uint8_t p : {11, 21}) t.push_back(Channel(type, p, 0, 0, 2, "/fm/kelvra/obj/render/mode/*"));
    for (uint8_t p : {13, 23}) t.push_back(Channel(type, p, 0, 0, 1, "/fm/kelvra/layer/*/obj/on/*"));
    for (uint8_t p : {15, 25}) t.push_back(Channel(type, p, 0, 0, 1, "/fm/kelvra/rev/obj/on/*"));
    for (uint8_t p : {17, 27}) t.push_back(Channel(type, p, 0, 0, 4, "/fm/kelvra/obj/space/*"));
    t.push_back(Channel(type, 6, 0, 0, 1, "/fm/kelvra/obj/pair/on/*"));
  }
  t.push_back(Registry(1003, 3, 0, "/fm/kelvra/Console/Session/!"));
  t.push_back(Registry(144, 0, 4, "/fm/Console/Session/Filename"));
  t.push_back(Registry(144, 2, 0, "/fm/Console/Session/Filename/?"));
  t.push_back(Registry(550, 34, 1, "/fm/kelvra/master/level/", -84, 10));
  t.push_back(Registry(550, 33, 0, "/fm/kelvra/master/on/", 0, 1));
  return t;
}

std::vector<tPartnerEntry> DnBTable() {
  std::vector<tPartnerEntry> t;
  for (uint8_t type : kObjectTypes) {
    // The even parameters 10 to 18 are those of the first five rotaries; 16 differs from its
    // neighbours in data type and takes 0 to 2.
    t.push_back(Channel(type, 10, 1, 0, 1, "/dbaudio1/coordinatemapping/source_position_x/*/*"));
    t.push_back(Channel(type, 12, 1, 0, 1, "/dbaudio1/coordinatemapping/source_position_y/*/*"));
    t.push_back(Channel(type, 14, 1, 0, 1, "/dbaudio1/positioning/source_spread/*"));
    t.push_back(Channel(type, 16, 0, 0, 2, "/dbaudio1/positioning/source_delaymode/*"));
    t.push_back(Channel(type, 18, 1, -120, 24, "/dbaudio1/matrixinput/reverbsendgain/*"));
    // No address of its own: with d&b chosen no other partner's stands.
    t.push_back(Channel(type, 11, 1, 0, 1, ""));
  }
  t.push_back(Registry(1003, 3, 0, "/dbaudio1/Console/Session/!"));
  t.push_back(Registry(144, 0, 4, "/dbaudio/Console/Session/Filename"));
  t.push_back(Registry(144, 2, 0, "/dbaudio/Console/Session/Filename/?"));
  return t;
}

std::vector<tPartnerEntry> MeyerTable() {
  std::vector<tPartnerEntry> t;
  for (uint8_t type : kObjectTypes) {
    // These ranges are much wider than those the other partners give the same IDs, one reason why
    // the chosen table has to be stored last.
    t.push_back(Channel(type, 10, 1, -1000, 1000, "/Console/*/x"));
    t.push_back(Channel(type, 12, 1, -1000, 1000, "/Console/*/y"));
    t.push_back(Channel(type, 14, 1, -100, 100, "/Console/*/crossfade"));
    t.push_back(Channel(type, 16, 1, 0, 100, "/Console/*/spread"));
    t.push_back(Channel(type, 18, 1, -0.1f, 0.1f, "/Console/*/rate"));
  }
  t.push_back(Registry(1080, 21, 4, "/Console/*/trajectory/status"));
  t.push_back(Registry(1080, 22, 4, "/Console/*/spacemap/A/name"));
  t.push_back(Registry(1080, 23, 4, "/Console/*/spacemap/B/name"));
  t.push_back(Registry(1080, 25, 4, "/Console/*/trajectory/name"));
  t.push_back(Registry(1080, 24, 4, "/Console/*/name"));
  t.push_back(Registry(1080, 26, 0, "/Console/*/xy/touch", 0, 1, 1));
  t.push_back(Registry(1080, 27, 0, "/Console/*/crossfade/touch", 0, 1, 1));
  t.push_back(Registry(1080, 28, 0, "/Console/*/spread/touch", 0, 1, 1));
  t.push_back(Registry(1080, 29, 0, "/Console/*/rate/touch", 0, 1, 1));
  // SendMeyerRequestAll writes its text to this very command, so the command and sub-number must
  // stay the same in both places.
  t.push_back(Registry(1080, 20, 4, "/doascii"));
  return t;
}

// An entry of a partner that is not chosen is stored all the same, with an empty address, so that
// no address from an earlier choice stays behind. Its range and data type are stored too.
void Store(const tPartnerEntry& e, bool chosen) {
  relay::Relay.StoreBridgeCommand(e.ID, e.Group, e.FirstChannel, 0, e.DataType, e.Min, e.Max, e.Flags, 0,
                                  chosen ? e.Template.c_str() : "", "");
}

// The KLANG entries go to the KLANG device alone.
constexpr uint16_t kKlangDeviceFlag = 16;
constexpr uint8_t kAuxBusses = 5;
constexpr uint8_t kInputModule = 1, kBussTrimModule = 11, kAuxSendModule = 2, kOutputRoutingModule = 14,
                  kFaderModule = 12;

// Marks an entry made by Channel or Registry for the one device. A group of 0 keeps the group the
// entry already has.
tPartnerEntry Klang(tPartnerEntry e, uint16_t group = 0) {
  e.Flags = kKlangDeviceFlag;
  if (group) e.Group = group;
  return e;
}

// The rotary and button commands that a generic OSC device addresses
// through soft commands; with the Meyer option the rotaries carry its
// ranges and stay disabled.
void StoreNativeChannelCommands(uint16_t options) {
  const bool generic = Option(options, extGenericOSC);
  const bool meyer = Option(options, extMeyer);
  const std::vector<float>& seed = RotaryResponseSeed();
  for (uint8_t type : kObjectTypes) {
    // Rotaries and buttons alternate: letter A is parameter 10 and 11, letter J is 28 and 29.
    for (uint8_t i = 0; i < 10; ++i) {
      const std::string letter(1, char('A' + i));
      uint8_t rotary[5] = {uint8_t(10 + 2 * i), kExternalModule, 0, 0, type};
      uint8_t button[5] = {uint8_t(11 + 2 * i), kExternalModule, 0, 0, type};
      if (!meyer) {
        relay::Relay.CreateBridgeCommand(rotary, type, 1, 0, 1, ("rotary " + letter).c_str(), 0, seed.data(),
                                         int32_t(seed.size()));
        // Clears the address with an empty text and sets the range 0 to 1; a partner table stored
        // later may fill it in again.
        relay::Relay.StoreBridgeCommand(rotary, type, 1, 0, 1, 0, 1, 0, 0, "", "");
        relay::Relay.EnableBridgeCommand(rotary, type, generic);
        relay::Relay.CreateBridgeCommand(button, type, 0, 0, 1, ("button " + letter).c_str(), 0, nullptr, 0);
        relay::Relay.EnableBridgeCommand(button, type, generic);
        continue;
      }
      const uint8_t p = rotary[0];
      float createMin = 0, createMax = 1, storeMin = 0, storeMax = 1;
      bool seeded = true;
      // Rotaries A to C (10 to 14) keep 0 to 1 and the response seed, D (16) gets 0 to 100, and E
      // to J (18 to 28) are created with -10 to 10 but stored with -1 to 1. D to J get no seed.
      if (p >= 18) {
        createMin = -10, createMax = 10, storeMin = -1, storeMax = 1, seeded = false;
      } else if (p >= 16) {
        createMax = 100, storeMax = 100, seeded = false;
      }
      relay::Relay.CreateBridgeCommand(rotary, type, 1, createMin, createMax, ("rotary " + letter).c_str(), 0,
                                       seeded ? seed.data() : nullptr, seeded ? int32_t(seed.size()) : 0);
      relay::Relay.StoreBridgeCommand(rotary, type, 1, 0, 1, storeMin, storeMax, 0, 0, "", "");
      relay::Relay.EnableBridgeCommand(rotary, type, 0);
      // The button is just disabled here; this branch neither creates nor stores it.
      relay::Relay.EnableBridgeCommand(button, type, 0);
    }
  }
}

// The names the console gives the KLANG entries that no controller of the
// table builder names.
void CreateKlangNamedCommands() {
  // The IDs here must equal those of the "directout" and "merge" entries in KlangTable, or the
  // names would belong to other commands.
  for (uint8_t type : kObjectTypes) {
    const uint8_t direct[5] = {254, kOutputRoutingModule, 0, 0, type};
    relay::Relay.CreateBridgeCommand(direct, type, 2, 0, 0, "direct output", 0, nullptr, 0);
  }
  const uint8_t merge[5] = {0, kBussTrimModule, 1, 0, kAuxBusses};
  relay::Relay.CreateBridgeCommand(merge, kAuxBusses, 2, 0, 0, "merge input", 0, nullptr, 0);
}

}  // namespace

std::vector<tPartnerEntry> KlangTable() {
  std::vector<tPartnerEntry> t;
  for (uint8_t type : kObjectTypes) {
    const bool inputs = type == kSources;
    const std::string prefix = inputs ? "/KD/input/*/" : "/KD/group/*/";
    // Name and stereo belong to the channel's own module, which differs between inputs and groups;
    // the aux entries further down use kAuxSendModule for both.
    const uint8_t own = inputs ? kInputModule : kBussTrimModule;
    const std::string aux = prefix + "aux/*/";
    t.push_back(Klang(Channel(type, 255, 4, 0, 0, prefix + "name", own)));
    // The lowest value is 1, not 0, and the upper end depends on the type: 2 for inputs, 6 for
    // groups.
    t.push_back(Klang(Channel(type, 26, 0, 1, inputs ? 2 : 6, prefix + "stereo", own)));
    t.push_back(Klang(Channel(type, 254, 2, 0, 0, prefix + "directout", kOutputRoutingModule)));
    t.push_back(Klang(Channel(type, 11, 0, 0, 4, aux + "mode", kAuxSendModule)));
    t.push_back(Klang(Channel(type, 13, 0, 0, 1, aux + "on", kAuxSendModule)));
    t.push_back(Klang(Channel(type, 17, 0, 0, 1, aux + "solo", kAuxSendModule)));
    t.push_back(Klang(Channel(type, 12, 1, -150, 10, aux + "gain", kAuxSendModule)));
    t.push_back(Klang(Channel(type, 14, 1, -180, 180, aux + "az", kAuxSendModule)));
    t.push_back(Klang(Channel(type, 15, 1, -90, 90, aux + "el", kAuxSendModule)));
    t.push_back(Klang(Channel(type, 16, 1, -180, 180, aux + "width", kAuxSendModule)));
    t.push_back(Klang(Channel(type, 1, 1, -150, 10, aux + "internalgain", kAuxSendModule)));
    t.push_back(Klang(Channel(type, 3, 1, -1, 1, aux + "internalpan", kAuxSendModule)));
  }
  t.push_back(Klang(Channel(kAuxBusses, 255, 4, 0, 0, "/KD/aux/*/name", kBussTrimModule)));
  tPartnerEntry merge = Klang(Channel(kAuxBusses, 0, 2, 0, 0, "/KD/aux/*/merge", kBussTrimModule));
  // Channel has no argument for byte 2 of the ID, so it is set by hand; the 1 matches the merge
  // command made in CreateKlangNamedCommands.
  merge.ID[2] = 1;
  t.push_back(merge);
  t.push_back(Klang(Channel(kAuxBusses, 16, 0, 0, 1, "/KD/aux/*/select", kFaderModule)));
  constexpr uint16_t kFiling = 201, kKlangCommands = 550, kSnapshots = 1800;
  t.push_back(Klang(Registry(1001, 1, 4, "/KD/name")));
  t.push_back(Klang(Registry(1001, 2, 0, "/KD/name/?")));
  t.push_back(Klang(Registry(1003, 3, 0, "/KD/session/!")));
  t.push_back(Klang(Registry(1005, 1, 4, "/KD/datetime")));
  t.push_back(Klang(Registry(1005, 2, 0, "/KD/datetime/?")));
  // This entry, the next one and the 1003 entry above have the same ID and group as entries in
  // partner tables; the address and the device flag are what set them apart.
  t.push_back(Klang(Registry(144, 0, 4, "/KD/session/filename")));
  t.push_back(Klang(Registry(144, 2, 0, "/KD/session/filename/?")));
  // From here most entries name a group of their own in place of kRegistryGroup, and the relay is
  // given that group together with the ID.
  t.push_back(Klang(Registry(411, 0, 4, "/KD/session/load"), kFiling));
  t.push_back(Klang(Registry(421, 0, 4, "/KD/session/save"), kFiling));
  t.push_back(Klang(Registry(550, 11, 0, "/KD/requestall/?")));
  t.push_back(Klang(Registry(550, 12, 0, "/KD/enable"), kKlangCommands));
  t.push_back(Klang(Registry(550, 13, 0, "/KD/bypass"), kKlangCommands));
  t.push_back(Klang(Registry(550, 14, 0, "/KD/bypass/?"), kKlangCommands));
  t.push_back(Klang(Registry(550, 114, 0, "/KD/console"), kKlangCommands));
  t.push_back(Klang(Registry(550, 115, 0, "/KD/reply"), kKlangCommands));
  t.push_back(Klang(Registry(550, 39, 0, "/KD/enableMappedCh"), kKlangCommands));
  t.push_back(Klang(Registry(1800, 200, 0, "/KD/Recall_Snapshot/*"), kSnapshots));
  t.push_back(Klang(Registry(1800, 255, 0, "/KD/End_Recall_Snapshot"), kSnapshots));
  return t;
}

void CreateKlangBridgeCommands(bool KlangOn) {
  if (!ControlRelayPresent) return;
  CreateKlangNamedCommands();
  // With KlangOn false the same entries are stored with empty addresses, which takes the addresses
  // away but leaves the commands in place.
  for (const tPartnerEntry& e : KlangTable()) Store(e, KlangOn);
}

tPartnerChoice SessionPartnerChoice() {
  tPartnerChoice c;
  c.ExternalOptions = ConsoleRec.ExternalOptions;
  c.AFMXYDAMode = ConsoleOptions.AFMXYDAValue;
  // Sums the inputs over the elements of nInputs; LISATable uses the total as a range limit.
  for (uint16_t n : ConsoleRec.nInputs) c.InputChannelCount += n;
  return c;
}

void CreatePartnerBridgeCommands() { StorePartnerAddressTables(SessionPartnerChoice()); }

void SessionStartBridgeTables() {
  if (!ControlRelayPresent) return;
  constexpr uint16_t kPartners = (1u << extLISA) | (1u << extDnB) | (1u << extAFM) | (1u << extMeyer);
  // Guards the partner tables alone; extKlang is tested separately below and may be on together
  // with a partner.
  if (ConsoleRec.ExternalOptions & kPartners) {
    // A console without the SpaceMap never talks to one, whatever the
    // session was saved with.
    if (!IniSettings.MeyerSoundSpaceMapEnabled) ConsoleRec.ExternalOptions &= uint16_t(~(1u << extMeyer));
    // Has to follow the clearing of the bit, since the choice is read afresh from ConsoleRec. If
    // that bit was the only partner, no table is stored and just the rotary and button commands
    // are set up.
    CreatePartnerBridgeCommands();
  }
  if (Option(ConsoleRec.ExternalOptions, extKlang)) CreateKlangBridgeCommands(true);
}

std::string MeyerRequestAllText() {
  // Takes the last OSC connection with flag bit 1. When there is none, the index -1 makes
  // GetConnection give none and the text stays empty, which SendMeyerRequestAll takes as nothing
  // to send.
  const auto c = GetConnection(FindConnection(ptOSC, 1));
  if (!c) return "";
  char text[96];
  // The size passed to snprintf keeps the text inside the buffer; a longer one would be cut, not
  // overrun it.
  std::snprintf(text, sizeof text, "osc /dmixerd/resendallosc (string)%s,(int32)%d", c->IPAddress.c_str(),
                int(c->ReceivePort));
  return text;
}

void SendMeyerRequestAll() {
  if (!ControlRelayPresent) return;
  const std::string text = MeyerRequestAllText();
  if (text.empty()) return;
  // Built only for its ID and group, which is why the address is empty; it leads to the "/doascii"
  // command of MeyerTable.
  const tPartnerEntry e = Registry(1080, 20, 4, "");
  relay::Relay.WriteCommandFromConsole(e.ID, e.Group, 0, 0, text.c_str(), 0);
}

const std::vector<float>& RotaryResponseSeed() {
  // Static, so the pointer and size handed to the relay refer to storage that lives until the
  // program ends.
  static const std::vector<float> seed = {0, 0, 255, 1};
  return seed;
}

uint8_t ChosenPartner(uint16_t ExternalOptions) {
  // The order is a priority: with several bits set the first in this list wins, so extLISA and
  // extMeyer together give extLISA. Other options, such as extGenericOSC, do not count as partners
  // and give extNone.
  for (uint8_t p : {extLISA, extDnB, extAFM, extMeyer})
    if (Option(ExternalOptions, p)) return p;
  return extNone;
}

std::vector<uint8_t> PartnerTableOrder(uint8_t Chosen) {
  switch (Chosen) {
    // Each order names all four partners and ends with the chosen one. The others must be there
    // too, because storing them is what empties their addresses. Without a choice the list is
    // empty and no table is touched.
    case extLISA: return {extAFM, extDnB, extMeyer, extLISA};
    case extDnB: return {extAFM, extLISA, extMeyer, extDnB};
    case extAFM: return {extLISA, extDnB, extMeyer, extAFM};
    case extMeyer: return {extLISA, extDnB, extAFM, extMeyer};
    default: return {};
  }
}

std::vector<tPartnerEntry> PartnerTable(uint8_t Partner, const tPartnerChoice& Choice) {
  switch (Partner) {
    case extLISA: return LISATable(Choice);
    case extAFM: return AFMTable(Choice);
    case extDnB: return DnBTable();
    case extMeyer: return MeyerTable();
    default: return {};
  }
}

void StorePartnerAddressTables(const tPartnerChoice& Choice) {
  if (!ControlRelayPresent) return;
  // Must come before the tables: it stores empty addresses for the rotaries, and run afterwards it
  // would wipe those of the chosen partner.
  StoreNativeChannelCommands(Choice.ExternalOptions);
  const uint8_t chosen = ChosenPartner(Choice.ExternalOptions);
  for (uint8_t partner : PartnerTableOrder(chosen)) {
    for (const tPartnerEntry& e : PartnerTable(partner, Choice)) {
      // The stereo link is a named command the L-ISA panel switches on.
      const bool stereoLink = partner == extLISA && e.ID[0] == 6 && e.ID[1] == kExternalModule;
      if (stereoLink) relay::Relay.CreateBridgeCommand(e.ID, e.Group, 0, 0, 3, "lisa/stereolink", 0, nullptr, 0);
      // Parameter 12 shows why order matters: AFMTable may give it -180 to 180 and MeyerTable
      // -1000 to 1000 under one ID and group, and the entry stored last is to stand.
      Store(e, partner == chosen);
      // Switched off after the store, so the command is set up but idle until it is enabled
      // elsewhere. The module test above keeps out sub-number 6 of command 1070, whose byte 0 is
      // also 6 but whose byte 1 is 0.
      if (stereoLink) relay::Relay.EnableBridgeCommand(e.ID, e.Group, 0);
    }
  }
}
