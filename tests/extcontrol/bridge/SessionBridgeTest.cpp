// What the command bridge does as the program runs a session: the partners'
// and KLANG address tables written again when a session is loaded, with the
// real relay.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/sessions/ConsoleOptions.h"
#include "core/model/ConsoleRec.h"
#include "extcontrol/ExternalControl.h"
#include "extcontrol/bridge/CommandBridge.h"
#include "extcontrol/bridge/PartnerTables.h"
#include "platform/relay/RelayBinding.h"
#include "platform/relay/lib/BridgeTable.h"
#include "support/MasterFormWorld.h"

using relay::Relay;

namespace {

using tID = std::array<uint8_t, 5>;

constexpr uint16_t OptionBit(uint8_t type) { return uint16_t(1u << type); }

class SessionBridge : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    InstallExternalControl();
  }
  void TearDown() override {
    CloseRelayConnections();
    relay::UnloadControlRelay();
    ExternalLayerHooks = {};
    IniSettings.ExternalControlEnabled = false;
    IniSettings.MeyerSoundSpaceMapEnabled = true;
    ConsoleOptions = tConsoleOptionsRec();
    MasterFormWorld::TearDown();
    ConsoleRec.ExternalOptions = 0;
  }
  // A relay of its own folder, its table empty.
  void FreshRelay(const testsupport::TempDir& Folder) {
    std::filesystem::copy_file(CONTROL_RELAY_FILE, Folder.file(relay::kControlRelayFile),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(relay::LoadControlRelay(Folder.path()));
  }
  static relay::tBridgeTable Saved(const testsupport::TempDir& Folder) {
    EXPECT_EQ(Relay.SaveBridgeCommands(1), 0);
    std::ifstream f(Folder.file(relay::kTableFileName));
    std::stringstream text;
    text << f.rdbuf();
    relay::tBridgeTable t;
    std::string error;
    EXPECT_TRUE(relay::tBridgeTable::Parse(text.str(), t, nullptr, error)) << error;
    return t;
  }
  // The send address of a command in the saved table; "-" when the table
  // has no outside form for it.
  static std::string Address(const relay::tBridgeTable& t, const tID& ID, uint16_t Group) {
    const relay::tBridgeCommand* c = t.Find(ID, Group);
    const relay::tOutsideForm* f = c ? c->Form(0) : nullptr;
    return f ? f->Send : "-";
  }
};

tID ExtParam(uint8_t param, uint8_t type, uint8_t module = 19) { return {param, module, 0, 0, type}; }
tID RegistryID(uint16_t command, uint16_t sub) {
  return {uint8_t(sub), uint8_t(sub >> 8), 0, uint8_t(command), uint8_t(command >> 8)};
}

TEST_F(SessionBridge, ALoadedSessionBringsItsPartnersAddressesTheChosenOneLast) {
  StartWindowed();
  struct tExpect {
    tID ID;
    uint16_t Group;
    const char* Address;
  };
  struct tCase {
    const char* what;
    uint16_t options;
    uint8_t afmMode;
    bool spaceMapAllowed;
    uint16_t optionsAfter;
    std::vector<tExpect> expect;
  } cases[] = {
      {"L-ISA",
       OptionBit(extLISA),
       0,
       true,
       OptionBit(extLISA),
       {{ExtParam(10, 1), 1, "/kelvra/src/*/p"},
        {ExtParam(11, 1), 1, ""},
        {RegistryID(1070, 4), 206, "/kelvra/sel/none"},
        {RegistryID(1003, 3), 206, "/kelvra/Console/Session/!"},
        {RegistryID(1080, 20), 206, ""}}},
      {"d&b",
       OptionBit(extDnB),
       0,
       true,
       OptionBit(extDnB),
       {{ExtParam(10, 1), 1, "/dbaudio1/coordinatemapping/source_position_x/*/*"},
        {ExtParam(11, 6), 6, ""},
        {RegistryID(1070, 4), 206, ""},
        {RegistryID(1003, 3), 206, "/dbaudio1/Console/Session/!"}}},
      {"AFM in distance and azimuth",
       OptionBit(extAFM),
       1,
       true,
       OptionBit(extAFM),
       {{ExtParam(10, 1), 1, "/fm/kelvra/obj/pos/dist/*"},
        {ExtParam(12, 1), 1, "/fm/kelvra/obj/pos/azim/*"},
        {ExtParam(11, 1), 1, "/fm/kelvra/obj/render/mode/*"},
        {RegistryID(550, 34), 206, "/fm/kelvra/master/level/"},
        {RegistryID(1003, 3), 206, "/fm/kelvra/Console/Session/!"}}},
      {"Meyer",
       OptionBit(extMeyer),
       0,
       true,
       OptionBit(extMeyer),
       {{ExtParam(10, 1), 1, "/Console/*/x"},
        {ExtParam(18, 6), 6, "/Console/*/rate"},
        {RegistryID(1080, 20), 206, "/doascii"},
        {RegistryID(1003, 3), 206, ""}}},
      {"Meyer and L-ISA where the SpaceMap is not allowed",
       uint16_t(OptionBit(extMeyer) | OptionBit(extLISA)),
       0,
       false,
       OptionBit(extLISA),
       {{ExtParam(10, 1), 1, "/kelvra/src/*/p"}, {RegistryID(1080, 20), 206, ""}}},
      {"Meyer alone where the SpaceMap is not allowed",
       OptionBit(extMeyer),
       0,
       false,
       0,
       {{ExtParam(10, 1), 1, ""}, {RegistryID(1080, 20), 206, "-"}}},
      {"generic OSC alone writes no partner", OptionBit(extGenericOSC), 0, true, OptionBit(extGenericOSC),
       {{ExtParam(10, 1), 1, "-"}, {RegistryID(1003, 3), 206, "-"}}},
      {"KLANG",
       OptionBit(extKlang),
       0,
       true,
       OptionBit(extKlang),
       {{ExtParam(255, 1, 1), 1, "/KD/input/*/name"},
        {ExtParam(12, 6, 2), 6, "/KD/group/*/aux/*/gain"},
        {RegistryID(411, 0), 201, "/KD/session/load"},
        {RegistryID(1800, 255), 1800, "/KD/End_Recall_Snapshot"},
        {ExtParam(10, 1), 1, "-"}}},
      {"nothing", 0, 0, true, 0, {{ExtParam(10, 1), 1, "-"}, {ExtParam(255, 1, 1), 1, "-"}}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string session = dir.file("projects/" + std::to_string(&c - cases) + ".ses");
    std::filesystem::create_directories(dir.file("projects"));
    ConsoleRec.ExternalOptions = c.options;
    ConsoleOptions.AFMXYDAValue = c.afmMode;
    ASSERT_EQ(SaveSessionFile(session, fkind::Session), 0);
    ConsoleRec.ExternalOptions = 0;
    ConsoleOptions.AFMXYDAValue = 0;
    testsupport::TempDir folder;
    FreshRelay(folder);
    IniSettings.MeyerSoundSpaceMapEnabled = c.spaceMapAllowed;
    ASSERT_EQ(LoadSession(session), 0);
    EXPECT_EQ(ConsoleRec.ExternalOptions, c.optionsAfter);
    const relay::tBridgeTable t = Saved(folder);
    for (const tExpect& e : c.expect)
      EXPECT_EQ(Address(t, e.ID, e.Group), e.Address)
          << int(e.ID[0]) << "/" << int(e.ID[1]) << "/" << int(e.ID[3]) << "/" << int(e.ID[4]) << " group "
          << e.Group;
    relay::UnloadControlRelay();
  }
}

}  // namespace
