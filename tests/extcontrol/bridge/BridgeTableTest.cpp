// The bridge-command table made from a console and the command registry,
// and its life in the relay: built once per program build, reused after.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Utils.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "extcontrol/bridge/CommandBridge.h"
#include "extcontrol/bridge/PartnerTables.h"
#include "platform/relay/RelayBinding.h"
#include "platform/relay/lib/BridgeTable.h"
#include "platform/relay/lib/Relay.h"
#include "support/ConsoleFixture.h"

namespace {

using tKey = std::tuple<std::array<uint8_t, 5>, uint16_t>;

// Packs both numbers low byte first, Sub in bytes 0 and 1, ID in bytes 3 and 4, with byte 2 left
// at 0. ID 1800 with Sub 120 becomes {120, 0, 0, 8, 7}, since 1800 is 7 * 256 + 8.
std::array<uint8_t, 5> CommandKey(uint16_t ID, uint16_t Sub) {
  return {uint8_t(Sub), uint8_t(Sub >> 8), 0, uint8_t(ID), uint8_t(ID >> 8)};
}

// The command list and the changed flag are globals, so they are reset both before and after each
// test. The relay is not loaded here: a test that needs it loads its own copy from a temporary
// folder, where the saved table then lands as well.
class BridgeTable : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    // The old list is freed first, so that no command registered by an earlier test gets into this
    // one's table.
    FreeCommandList();
    EnsureCommandList();
    BridgeTableChanged = false;
    initRequired = false;
  }
  void TearDown() override {
    // The tests unload the relay themselves, but a failed assertion leaves a test early and skips
    // that. This call covers such an exit.
    relay::UnloadControlRelay();
    FreeCommandList();
    BridgeTableChanged = false;
    initRequired = false;
    ConsoleWorld::TearDown();
  }
  // Three inputs, two auxes, two groups and, if asked for, multis. The global ConsoleRec is
  // overwritten as a whole, external options included, so a test must set its options after this
  // call, not before.
  void BuildSmallConsole(uint8_t Multis = 0) {
    tConsoleRec rec;
    rec.nInputs[0] = 3;
    rec.nAuxes[0] = 2;
    rec.nGroups[0] = 2;
    rec.nMultiGroups = Multis;
    Build(rec);
    ConsoleRec = rec;
    TheConsole->CreateModules();
  }
  static void Register(uint16_t ID, uint16_t Sub, const std::string& Description, uint16_t MacroGroup) {
    CommandList->CreateItem(ID, Sub, Description, MacroGroup, nullptr, 0, 1);
  }
  // Of two entries with the same ID and group the later one wins. A map smaller than the list
  // therefore reveals a duplicate, but the map alone hides it.
  static std::map<tKey, tBridgeCommandEntry> ByKey(const std::vector<tBridgeCommandEntry>& Entries) {
    std::map<tKey, tBridgeCommandEntry> m;
    for (const auto& e : Entries) m[{e.ID, e.Group}] = e;
    return m;
  }
  testsupport::TempDir folder;
  bool initRequired = false;  // the main form's, as the start hands it over
};

TEST_F(BridgeTable, RegistryCommandsWithTheirNamesAndSpecialBytes) {
  struct tCase {
    // The macro group becomes the entry's group in the table and so is part of the key it is
    // looked up by.
    uint16_t id, sub, macroGroup;
    const char* description;
    // Rows with macro group 0 or 205 must not get into the table at all.
    bool present;
    // A closing " panel" is cut from the description, with its space. " panel" alone leaves an
    // empty name, "Apanel" stays whole for want of the space, and "panel Mute" because the word is
    // not at the end.
    const char* name;
    // Depends on the ID and the sub number together. The rows sit on both sides of the limits: for
    // 1800, 167 and 183 are marked while 166 and 184 are not, and for 1070, 4 is not marked but 5
    // is.
    uint8_t special;
  } cases[] = {
      {550, 0, 203, "External Control panel", true, "External Control", 0},
      {551, 0, 203, "Snapshot panel", true, "Snapshot", 0},
      {552, 0, 203, " panel", true, "", 0},
      {553, 0, 203, "Apanel", true, "Apanel", 0},
      {554, 0, 203, "panel Mute", true, "panel Mute", 0},
      {555, 1, 0, "Stored data only", false, "", 0},
      {556, 1, 205, "Never bridged", false, "", 0},
      {1800, 120, 200, "Cue 120", true, "Cue 120", 1},
      {1800, 166, 200, "Cue 166", true, "Cue 166", 0},
      {1800, 167, 200, "Cue 167", true, "Cue 167", 1},
      {1800, 183, 200, "Cue 183", true, "Cue 183", 1},
      {1800, 184, 200, "Cue 184", true, "Cue 184", 0},
      {1800, 212, 200, "Cue 212", true, "Cue 212", 1},
      {1051, 7, 200, "Any sub", true, "Any sub", 1},
      {1063, 42, 200, "Any sub", true, "Any sub", 1},
      {1066, 42, 200, "Past the run", true, "Past the run", 0},
      {1070, 4, 200, "Four", true, "Four", 0},
      {1070, 5, 200, "Five", true, "Five", 1},
      {1080, 29, 200, "Meyer 29", true, "Meyer 29", 1},
      {1080, 30, 200, "Meyer 30", true, "Meyer 30", 0},
      {208, 204, 200, "Preset 204", true, "Preset 204", 1},
      {208, 208, 200, "Preset 208", true, "Preset 208", 0},
      {510, 201, 200, "Macro 201", true, "Macro 201", 0},
      {510, 209, 200, "Macro 209", true, "Macro 209", 1},
      {1816, 121, 200, "One", true, "One", 1},
      {1910, 220, 200, "Other", true, "Other", 1},
  };
  // All rows are registered before the table is made once, so they are tested side by side as in a
  // real registry.
  for (const auto& c : cases) Register(c.id, c.sub, c.description, c.macroGroup);
  const auto table = ByKey(BridgeCommandEntries());
  for (const auto& c : cases) {
    const auto it = table.find({CommandKey(c.id, c.sub), c.macroGroup});
    ASSERT_EQ(it != table.end(), c.present) << c.id << "/" << c.sub;
    if (!c.present) continue;
    EXPECT_EQ(it->second.Name, c.name) << c.id << "/" << c.sub;
    EXPECT_EQ(it->second.Special, c.special) << c.id << "/" << c.sub;
    // Registry commands get the plain range 0 to 1 and no curve, whatever their ID.
    EXPECT_EQ(it->second.Min, 0) << c.id << "/" << c.sub;
    EXPECT_EQ(it->second.Max, 1) << c.id << "/" << c.sub;
    EXPECT_EQ(it->second.Seed, nullptr);
  }
}

// A console without multis still gets four commands for them, so that the addresses exist; one
// with multis gets the real controllers instead.
TEST_F(BridgeTable, MultiPlaceholdersOnlyWithoutMultis) {
  struct tHolder {
    // The order counts: the entries are compared with these by position.
    uint8_t parameter, dataType;
    float min, max;
    const char* name;
  } holders[] = {{33, dtContinuous, -150, 10, "fader"},
                 {34, dtSwitch, 0, 1, "mute"},
                 {3, dtSwitch, 0, 1, "solo"},
                 {255, dtText, 0, 0, "name"}};
  for (uint8_t multis : {0, 1}) {
    BuildSmallConsole(multis);
    const auto entries = BridgeCommandEntries();
    std::vector<tBridgeCommandEntry> ofMultis;
    for (const auto& e : entries)
      if (e.Group == cgMultis) ofMultis.push_back(e);
    if (multis) {
      // The multi's own controllers, each once: no placeholder beside them.
      ASSERT_FALSE(ofMultis.empty());
      // The map drops repeated keys, so equal sizes prove that no command was made twice.
      EXPECT_EQ(ByKey(ofMultis).size(), ofMultis.size());
      const tChannel* multi = tConsole::FindGroup(cgMultis)->Channel(0);
      for (const auto& e : ofMultis) {
        bool found = false;
        // ID byte 1 is the module, byte 2 the band and byte 0 the parameter. The loop stops at the
        // first module that has the controller, so each entry must come from something the multi
        // really owns.
        for (int32_t m = 0; m < multi->Count() && !found; ++m)
          found = multi->Module(m)->ID.Module == e.ID[1] && multi->Module(m)->FindController(e.ID[2], e.ID[0]);
        EXPECT_TRUE(found) << e.Name;
      }
    } else {
      // Asserted rather than expected, because the loop below indexes the holders by the entries'
      // count.
      ASSERT_EQ(ofMultis.size(), std::size(holders));
      for (size_t i = 0; i < ofMultis.size(); ++i) {
        const auto& e = ofMultis[i];
        const auto& h = holders[i];
        EXPECT_EQ(e.ID, (std::array<uint8_t, 5>{h.parameter, mtControlGroup, 0, 0, cgMultis})) << h.name;
        EXPECT_EQ(e.DataType, h.dataType) << h.name;
        EXPECT_EQ(e.Min, h.min) << h.name;
        EXPECT_EQ(e.Max, h.max) << h.name;
        EXPECT_EQ(e.Name, h.name);
        // Only the fader carries a curve; the switches and the name have none.
        EXPECT_EQ(e.Seed != nullptr, h.parameter == 33) << h.name;
      }
    }
    // The next round builds another console within the same test, so this one has to be cleared
    // away first.
    consoletest::ResetConsoleWorld();
  }
}

TEST_F(BridgeTable, ControllersOfTheFirstChannelStandForTheirGroup) {
  BuildSmallConsole();
  const auto entries = BridgeCommandEntries();
  std::set<uint16_t> groups;
  int sends = 0;
  for (const auto& e : entries) {
    if (e.Group > 24) continue;  // registry commands have macro groups above
    groups.insert(e.Group);
    EXPECT_EQ(e.ID[3], 0) << "the channel is left to the sender";
    EXPECT_EQ(e.ID[4], e.Group) << "a controller's group is its channel type";
    // The asterisk belongs to addresses, where it takes a number; a name must not contain one.
    EXPECT_EQ(e.Name.find('*'), std::string::npos) << e.Name;
    const uint8_t module = e.ID[1];
    // Band 0 stands for every send of the kind, so the number of auxes, groups or matrices does
    // not multiply the commands.
    if (module == mtAuxSend || module == mtGroupSend || module == mtMatrixSend) {
      ++sends;
      EXPECT_EQ(e.ID[2], 0) << "sends are one command for every send";
    }
    // The group's meters and never-sent values are in the table too; what is
    // excluded is the talkback channel's sends and fader.
    if (e.Group == 12) {
      EXPECT_TRUE(module != mtAuxSend && module != mtGroupSend && module != mtFader);
    }
    // For these four groups parameters 60 to 62 of the output routing are left out.
    if ((e.Group == 5 || e.Group == 6 || e.Group == 9 || e.Group == 16) && module == mtOutputRouting) {
      EXPECT_TRUE(e.ID[0] < 60 || e.ID[0] > 62);
    }
    EXPECT_LE(e.Min, e.Max) << e.Name;
  }
  // Without these checks a table lacking controllers would pass, since the loop above would have
  // nothing to test.
  EXPECT_TRUE(groups.count(cgInputs1)) << "the inputs' controllers";
  EXPECT_TRUE(groups.count(cgAuxOutputs));
  EXPECT_GT(sends, 0);
  // The input trim has its fixed range, whatever its curve says.
  const auto table = ByKey(entries);
  for (const auto& [key, e] : table) {
    // Parameter 1 of the input or buss trim module, and only where a curve is attached: the range
    // must be -40 to 60 even then.
    if (e.Group > 24 || e.ID[0] != 1 || (e.ID[1] != mtInput && e.ID[1] != mtBussTrim) || !e.Seed) continue;
    EXPECT_EQ(e.Min, -40) << e.Name;
    EXPECT_EQ(e.Max, 60) << e.Name;
  }
  // Every send of one kind gives the same commands: no send twice.
  std::map<tKey, int> seen;
  // Counted from the list itself, as the map made above would already have swallowed a repeat.
  for (const auto& e : entries) ++seen[{e.ID, e.Group}];
  for (const auto& [key, n] : seen)
    EXPECT_EQ(n, 1) << "a command made twice: " << int(std::get<0>(key)[0]) << " " << int(std::get<0>(key)[1]) << " "
                    << int(std::get<0>(key)[2]) << " group " << std::get<1>(key);
}

TEST_F(BridgeTable, BuiltOnTheFirstStartOfABuildAndReusedAfter) {
  BuildSmallConsole();
  Register(550, 0, "External Control panel", 203);
  std::filesystem::copy_file(CONTROL_RELAY_FILE, folder.file(relay::kControlRelayFile));
  // The expected count is taken from the builder directly, with the same console and registry the
  // relay's table will be made from.
  const int32_t want = int32_t(BridgeCommandEntries().size());
  uint16_t build = 0;
  GetFileVersionStr("", build);
  struct tStart {
    const char* what;
    bool preConsoleResult;  // the first call's answer: the table is current
    bool secondCallBuilds;
  } starts[] = {{"first start", false, true}, {"same build again", true, false}};
  // Both starts share one folder. What the first one saves is what the second one finds, and that
  // is the point of the test.
  for (const auto& s : starts) {
    ASSERT_TRUE(relay::LoadControlRelay(folder.path())) << s.what;
    initRequired = false;
    // The call made before the console exists can't build anything; it only answers whether the
    // saved table belongs to this build. False asks for the second call, made once there is a
    // console.
    EXPECT_EQ(InitialiseControlRelay(true, initRequired), s.preConsoleResult) << s.what;
    char head[256] = {};
    if (!s.preConsoleResult) {
      EXPECT_EQ(relay::Relay.ControlRelayList(head, sizeof head), 0) << s.what << ": nothing built before the console";
      // Raised by hand, so that the build can be seen to lower it.
      BridgeTableChanged = true;
      EXPECT_TRUE(InitialiseControlRelay(false, initRequired)) << s.what;
      EXPECT_FALSE(initRequired);
      EXPECT_FALSE(BridgeTableChanged) << "the build clears the changed flag";
    }
    // The call returns the number of commands and writes a header text into head. On the second
    // start no build has run, so the count must come from the saved file.
    EXPECT_EQ(relay::Relay.ControlRelayList(head, sizeof head), want) << s.what;
    const std::string text = head, digits = std::to_string(build);
    // Guards the substr below: with a text shorter than the digits the unsigned subtraction would
    // wrap round and substr would throw.
    ASSERT_GE(text.size(), digits.size());
    // The header ends with the build number, which ties a saved table to the program that made it.
    EXPECT_EQ(text.substr(text.size() - digits.size()), digits) << s.what;
    relay::UnloadControlRelay();
  }
}

TEST_F(BridgeTable, AChangedTableIsSavedAtShutDownAndOnlyThen) {
  const std::array<uint8_t, 5> fader = {33, 12, 0, 0, 1};
  for (bool changed : {false, true}) {
    // A new folder for each round, so that a table saved in one can't be found in the other.
    testsupport::TempDir here;
    std::filesystem::copy_file(CONTROL_RELAY_FILE, here.file(relay::kControlRelayFile));
    ASSERT_TRUE(relay::LoadControlRelay(here.path()));
    // This puts one command into the loaded relay's memory only; nothing is on disk yet.
    relay::Relay.CreateBridgeCommand(fader.data(), 1, 1, -150, 10, "fader", 0, nullptr, 0);
    BridgeTableChanged = changed;
    SaveChangedBridgeTable();
    EXPECT_FALSE(BridgeTableChanged);
    relay::UnloadControlRelay();
    // Loading afresh shows what reached the disk: one command if the flag was set, none if it was
    // not. The flag itself is down afterwards in both rounds.
    ASSERT_TRUE(relay::LoadControlRelay(here.path()));
    char head[256] = {};
    EXPECT_EQ(relay::Relay.ControlRelayList(head, sizeof head), changed ? 1 : 0) << changed;
    relay::UnloadControlRelay();
  }
}


// The partners' address spaces come with the table when the console's
// external options ask for them, and stay out when none does.
TEST_F(BridgeTable, ThePartnerOptionsBringTheirAddressesIntoTheTable) {
  const std::array<uint8_t, 5> lisaPan = {10, 19, 0, 0, 1};
  struct tCase {
    const char* what;
    // The KLANG row shows that one partner's option does not bring in another's addresses.
    uint16_t options;
    const char* address;  // nullptr: no such command in the table
  } cases[] = {
      {"no external option", 0, nullptr},
      {"KLANG only", uint16_t(1u << extKlang), nullptr},
      {"L-ISA", uint16_t(1u << extLISA), "/kelvra/src/*/p"},
  };
  for (const tCase& c : cases) {
    testsupport::TempDir here;
    std::filesystem::copy_file(CONTROL_RELAY_FILE, here.file(relay::kControlRelayFile));
    ASSERT_TRUE(relay::LoadControlRelay(here.path())) << c.what;
    BuildSmallConsole();
    // Set after the console is built, because building overwrites ConsoleRec, and before the table
    // is made, because the builder reads it.
    ConsoleRec.ExternalOptions = c.options;
    BuildBridgeCommandTable();
    // The saved file is read and parsed here, so the test judges what a later start would load and
    // not what the relay holds in memory.
    std::ifstream f(here.file(relay::kTableFileName));
    const std::string text((std::istreambuf_iterator<char>(f)), {});
    relay::tBridgeTable t;
    std::string error;
    ASSERT_TRUE(relay::tBridgeTable::Parse(text, t, nullptr, error)) << c.what << ": " << error;
    const relay::tBridgeCommand* pan = t.Find(lisaPan, 1);
    const relay::tOutsideForm* form = pan ? pan->Form(0) : nullptr;
    if (c.address) {
      ASSERT_NE(form, nullptr) << c.what;
      EXPECT_EQ(form->Send, c.address) << c.what;
    } else {
      // The command may be missing, have no outside form, or have one with an empty address; each
      // of these means that nothing is sent to the partner.
      EXPECT_TRUE(form == nullptr || form->Send.empty()) << c.what;
    }
    relay::UnloadControlRelay();
    ConsoleRec.ExternalOptions = 0;
  }
}


// With KLANG on the table carries the KLANG processor's address space, for
// the KLANG device alone; with it off the same entries stand with no
// address.
TEST_F(BridgeTable, KlangBringsItsAddressesForTheKlangDeviceOnly) {
  // The band comes last as an argument because it is mostly 0, but it sits in the middle of the
  // ID: ch(0, 11, 5, 1) gives {0, 11, 1, 0, 5}. The channel byte stays 0.
  auto ch = [](uint8_t p, uint8_t m, uint8_t type, uint8_t band = 0) {
    return std::array<uint8_t, 5>{p, m, band, 0, type};
  };
  // Address, type, range and first channel describe the outside form, not the command itself.
  // FirstChannel is 1 for channel commands and 0 for those that concern the whole device.
  struct tEntry {
    std::array<uint8_t, 5> ID;
    uint16_t Group;
    const char* Address;
    uint8_t DataType;
    float Min, Max;
    uint16_t FirstChannel;
  };
  const tEntry entries[] = {
      {ch(255, 1, 1), 1, "/KD/input/*/name", 4, 0, 0, 1},
      {ch(26, 1, 1), 1, "/KD/input/*/stereo", 0, 1, 2, 1},
      {ch(254, 14, 1), 1, "/KD/input/*/directout", 2, 0, 0, 1},
      {ch(11, 2, 1), 1, "/KD/input/*/aux/*/mode", 0, 0, 4, 1},
      {ch(13, 2, 1), 1, "/KD/input/*/aux/*/on", 0, 0, 1, 1},
      {ch(17, 2, 1), 1, "/KD/input/*/aux/*/solo", 0, 0, 1, 1},
      {ch(12, 2, 1), 1, "/KD/input/*/aux/*/gain", 1, -150, 10, 1},
      {ch(14, 2, 1), 1, "/KD/input/*/aux/*/az", 1, -180, 180, 1},
      {ch(15, 2, 1), 1, "/KD/input/*/aux/*/el", 1, -90, 90, 1},
      {ch(16, 2, 1), 1, "/KD/input/*/aux/*/width", 1, -180, 180, 1},
      {ch(1, 2, 1), 1, "/KD/input/*/aux/*/internalgain", 1, -150, 10, 1},
      {ch(3, 2, 1), 1, "/KD/input/*/aux/*/internalpan", 1, -1, 1, 1},
      {ch(255, 11, 6), 6, "/KD/group/*/name", 4, 0, 0, 1},
      {ch(26, 11, 6), 6, "/KD/group/*/stereo", 0, 1, 6, 1},
      {ch(254, 14, 6), 6, "/KD/group/*/directout", 2, 0, 0, 1},
      {ch(12, 2, 6), 6, "/KD/group/*/aux/*/gain", 1, -150, 10, 1},
      {ch(3, 2, 6), 6, "/KD/group/*/aux/*/internalpan", 1, -1, 1, 1},
      {ch(255, 11, 5), 5, "/KD/aux/*/name", 4, 0, 0, 1},
      {ch(0, 11, 5, 1), 5, "/KD/aux/*/merge", 2, 0, 0, 1},
      {ch(16, 12, 5), 5, "/KD/aux/*/select", 0, 0, 1, 1},
      {CommandKey(1001, 1), 206, "/KD/name", 4, 0, 0, 0},
      {CommandKey(1001, 2), 206, "/KD/name/?", 0, 0, 0, 0},
      {CommandKey(1003, 3), 206, "/KD/session/!", 0, 0, 0, 0},
      {CommandKey(1005, 1), 206, "/KD/datetime", 4, 0, 0, 0},
      {CommandKey(1005, 2), 206, "/KD/datetime/?", 0, 0, 0, 0},
      {CommandKey(144, 0), 206, "/KD/session/filename", 4, 0, 0, 0},
      {CommandKey(144, 2), 206, "/KD/session/filename/?", 0, 0, 0, 0},
      {CommandKey(411, 0), 201, "/KD/session/load", 4, 0, 0, 0},
      {CommandKey(421, 0), 201, "/KD/session/save", 4, 0, 0, 0},
      {CommandKey(550, 11), 206, "/KD/requestall/?", 0, 0, 0, 0},
      {CommandKey(550, 12), 550, "/KD/enable", 0, 0, 0, 0},
      {CommandKey(550, 13), 550, "/KD/bypass", 0, 0, 0, 0},
      {CommandKey(550, 14), 550, "/KD/bypass/?", 0, 0, 0, 0},
      {CommandKey(550, 114), 550, "/KD/console", 0, 0, 0, 0},
      {CommandKey(550, 115), 550, "/KD/reply", 0, 0, 0, 0},
      {CommandKey(550, 39), 550, "/KD/enableMappedCh", 0, 0, 0, 0},
      {CommandKey(1800, 200), 1800, "/KD/Recall_Snapshot/*", 0, 0, 0, 0},
      {CommandKey(1800, 255), 1800, "/KD/End_Recall_Snapshot", 0, 0, 0, 0},
  };
  // Uses EXPECT because ASSERT returns without a value and so can't stand in a function that
  // returns a table. After a parse error the caller still gets a table, and its lookups then fail
  // as well.
  auto saved = [](const testsupport::TempDir& here) {
    std::ifstream f(here.file(relay::kTableFileName));
    const std::string text((std::istreambuf_iterator<char>(f)), {});
    relay::tBridgeTable t;
    std::string error;
    EXPECT_TRUE(relay::tBridgeTable::Parse(text, t, nullptr, error)) << error;
    return t;
  };
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "KLANG on" : "KLANG off");
    testsupport::TempDir here;
    std::filesystem::copy_file(CONTROL_RELAY_FILE, here.file(relay::kControlRelayFile));
    ASSERT_TRUE(relay::LoadControlRelay(here.path()));
    BuildSmallConsole();
    // The option is on in both rounds, so the entries are made each time; the second round then
    // takes the addresses away again.
    ConsoleRec.ExternalOptions = uint16_t(1u << extKlang);
    BuildBridgeCommandTable();
    if (!on) {
      // Switched off: the same entries written again without addresses.
      CreateKlangBridgeCommands(false);
      // The check reads the file, so the rewritten entries must be saved before it; 0 means that
      // the saving worked.
      ASSERT_EQ(relay::Relay.SaveBridgeCommands(1), 0);
    }
    const relay::tBridgeTable t = saved(here);
    for (const tEntry& e : entries) {
      SCOPED_TRACE(e.Address);
      const relay::tBridgeCommand* c = t.Find(e.ID, e.Group);
      ASSERT_NE(c, nullptr);
      const relay::tOutsideForm* f = c->Form(0, true);
      ASSERT_NE(f, nullptr);
      // Switched off, the form must still be there with the same type, range and device, only with
      // an empty address. Receive is empty in both rounds.
      EXPECT_EQ(f->Send, on ? e.Address : "");
      EXPECT_TRUE(f->Receive.empty());
      EXPECT_EQ(f->Flags, 16) << "the KLANG device's";
      EXPECT_EQ(f->DataType, e.DataType);
      EXPECT_FLOAT_EQ(f->Min, e.Min);
      EXPECT_FLOAT_EQ(f->Max, e.Max);
      EXPECT_EQ(f->FirstChannel, e.FirstChannel);
      EXPECT_EQ(f->ChannelCount, 0);
    }
    // Inputs and groups, channel types 1 and 6, each need their own direct output command. Here
    // the command's own name and type are checked, beside those of its outside form above.
    for (uint8_t type : {1, 6}) {
      const relay::tBridgeCommand* direct = t.Find(ch(254, 14, type), type);
      ASSERT_NE(direct, nullptr);
      EXPECT_EQ(direct->Name, "direct output");
      EXPECT_EQ(direct->DataType, 2);
    }
    const relay::tBridgeCommand* merge = t.Find(ch(0, 11, 5, 1), 5);
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(merge->Name, "merge input");
    relay::UnloadControlRelay();
    // Cleared at the end of each round so that the option does not outlive the loop.
    ConsoleRec.ExternalOptions = 0;
  }
  // Without the option the builder leaves KLANG out.
  testsupport::TempDir here;
  std::filesystem::copy_file(CONTROL_RELAY_FILE, here.file(relay::kControlRelayFile));
  ASSERT_TRUE(relay::LoadControlRelay(here.path()));
  // Building the console also resets the external options, so this table is made with no partner
  // on.
  BuildSmallConsole();
  BuildBridgeCommandTable();
  const relay::tBridgeTable t = saved(here);
  const relay::tBridgeCommand* name = t.Find(CommandKey(1001, 1), 206);
  // One command from group 206 and one from group 1800 are tried. Either may be missing or stand
  // without an outside form.
  EXPECT_TRUE(name == nullptr || name->Form(0) == nullptr);
  const relay::tBridgeCommand* end = t.Find(CommandKey(1800, 255), 1800);
  EXPECT_TRUE(end == nullptr || end->Form(0) == nullptr);
}

}  // namespace
