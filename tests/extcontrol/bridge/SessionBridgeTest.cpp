// What the command bridge does as the program runs a session: the partners'
// and KLANG address tables written again when a session is loaded, and the
// meters a remote asked for sent on the tick, with the real relay and an
// OSC peer on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/sessions/ConsoleOptions.h"
#include "core/model/Channel.h"
#include "core/model/ConsoleRec.h"
#include "extcontrol/ExternalControl.h"
#include "extcontrol/bridge/BridgeSend.h"
#include "extcontrol/bridge/CommandBridge.h"
#include "extcontrol/bridge/PartnerTables.h"
#include "platform/relay/ConnectionRec.h"
#include "platform/relay/RelayBinding.h"
#include "platform/relay/lib/BridgeTable.h"
#include "support/LoopbackPort.h"
#include "support/MasterFormWorld.h"
#include "tools/sim/osc/OSCPeer.h"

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
    ClearOSCMeters();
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
  // The send template a device takes: the KLANG device's, or any other's.
  static std::string Address(const relay::tBridgeTable& t, const tID& ID, uint16_t Group, bool Klang = false) {
    const relay::tBridgeCommand* c = t.Find(ID, Group);
    const relay::tOutsideForm* f = c ? c->Form(0, Klang) : nullptr;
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
    bool Klang = false;  // the KLANG device's address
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
       {{ExtParam(255, 1, 1), 1, "/KD/input/*/name", true},
        {ExtParam(12, 6, 2), 6, "/KD/group/*/aux/*/gain", true},
        {RegistryID(411, 0), 201, "/KD/session/load", true},
        {RegistryID(1800, 255), 1800, "/KD/End_Recall_Snapshot", true},
        {ExtParam(255, 1, 1), 1, "-"},  // no other device takes it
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
      EXPECT_EQ(Address(t, e.ID, e.Group, e.Klang), e.Address)
          << int(e.ID[0]) << "/" << int(e.ID[1]) << "/" << int(e.ID[3]) << "/" << int(e.ID[4]) << " group "
          << e.Group;
    relay::UnloadControlRelay();
  }
}

// The first meter of a channel the bridge carries (not of a class that
// counts on in 256s), and its channel's number.
tController* FirstBridgedMeter(int& Number) {
  tController* found = nullptr;
  TheConsole->ForEachModule([&](tModule* m) {
    for (int32_t i = 0; !found && i < m->Count(); ++i) {
      tController* c = m->Controller(i);
      const auto* channel = c ? dynamic_cast<const tChannel*>(c->Channel()) : nullptr;
      const uint8_t type = c ? c->ID.ChannelType : 0;
      if (c && c->Lib && c->Lib->DataType == dtMeter && channel && type >= 5 && type <= 19) {
        found = c;
        Number = channel->DataRec.nLogicalChannel;
      }
    }
  });
  return found;
}

TEST_F(SessionBridge, AMeterAskedForGoesOutOnEverySecondTickWhileTheRemoteTalks) {
  testsupport::TempDir folder;
  FreshRelay(folder);
  StartWindowed();
  int number = 0;
  tController* meter = FirstBridgedMeter(number);
  ASSERT_NE(meter, nullptr);
  const std::string path = "/meter/" + std::to_string(number);
  // The remote's command set names the meter.
  const uint8_t type = meter->ID.ChannelType;
  const tID key = {meter->ID.Parameter, meter->ID.Module, meter->ID.Band, 0, type};
  Relay.CreateBridgeCommand(key.data(), type, dtMeter, 0, 1, "meter", 0, nullptr, 0);
  Relay.StoreBridgeCommand(key.data(), type, 0, 0, 1, 0, 1, 0, ptOSC, "/meter/*", "");
  oscsim::tOSCPeer remote;
  ASSERT_TRUE(remote.Started());
  IniSettings.ExternalControlEnabled = true;
  const uint16_t relayPort = testsupport::FreeLoopbackPort(true);
  tConnectionRec r;
  r.Name = "tablet";
  r.IPAddress = "127.0.0.1";
  r.SendPort = uint16_t(remote.Port());
  r.ReceivePort = relayPort;
  r.Flags = cfEnabled;
  r.ProtocolType = ptOSC;
  r.Write(Relay.AddConnection(Relay.OSCConnectionsList()));
  OpenRelayConnections();
  meter->Value = 0.5f;

  // Ticks until the console has taken the remote's query (its answer is
  // then on its way).
  auto tickUntilQueried = [&] {
    const uint32_t deadline = sys::GetTickCount() + 5000;
    while (form->PollControlRelayCount != 9000 && int32_t(deadline - sys::GetTickCount()) > 0) form->QFTimerEvent();
    return form->PollControlRelayCount == 9000;
  };
  form->OSCmetersToggle = true;
  form->PollControlRelayCount = 0;
  ASSERT_TRUE(remote.Send("127.0.0.1", relayPort, path, {}));
  ASSERT_TRUE(tickUntilQueried());
  ASSERT_TRUE(remote.WaitFor(1, 5000)) << "the query is answered";
  EXPECT_FALSE(form->OSCmetersToggle) << "the query's tick flips the pace with the meter listed";
  ASSERT_EQ(OSCMetersList().size(), 1u);
  // Four ticks: the meter goes on the second and the fourth.
  for (int i = 0; i < 4; ++i) form->QFTimerEvent();
  ASSERT_TRUE(remote.WaitFor(3, 5000));
  // The remote has fallen silent: the count runs out and no meter goes.
  form->PollControlRelayCount = 1;
  // (the count is 0 once the silence is over, so the next query shows)
  for (int i = 0; i < 4; ++i) form->QFTimerEvent();
  // Its next query is answered, on a tick that sends no meter; nothing
  // else came in between.
  form->OSCmetersToggle = true;
  ASSERT_TRUE(remote.Send("127.0.0.1", relayPort, path, {}));
  ASSERT_TRUE(tickUntilQueried());
  ASSERT_TRUE(remote.WaitFor(4, 5000));
  const auto got = remote.Received();
  ASSERT_EQ(got.size(), 4u);
  for (const auto& m : got) {
    EXPECT_EQ(m.Path, path);
    EXPECT_EQ(m.ArgsText(), "f:0.5");
  }
  EXPECT_EQ(OSCMetersList().size(), 1u) << "asked twice, listed once";
  // A new session starts with no meters asked for.
  const std::string session = dir.file("next.ses");
  ASSERT_EQ(SaveSessionFile(session, fkind::Session), 0);
  ASSERT_EQ(LoadSession(session), 0);
  EXPECT_TRUE(OSCMetersList().empty());
}

TEST_F(SessionBridge, TheMetersListHoldsSixtyFour) {
  ClearOSCMeters();
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(AddOSCMeter(tControlID(uint8_t(i), 5, 0, 1, 1)));
  EXPECT_FALSE(AddOSCMeter(tControlID(200, 5, 0, 1, 1)));
  EXPECT_FALSE(AddOSCMeter(tControlID(3, 5, 0, 1, 1)));
  EXPECT_EQ(OSCMetersList().size(), kOSCMetersCapacity);
  ClearOSCMeters();
  EXPECT_FALSE(HasOSCMeters());
}

}  // namespace
