// Start-up's check of the command relay against this program's build, with
// the relay library loaded from a fresh folder and an OSC peer on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/ConsoleSettings.h"
#include "core/lib/Log.h"
#include "extcontrol/bridge/CommandBridge.h"
#include "platform/net/Net.h"
#include "platform/relay/ConnectionRec.h"
#include "platform/relay/RelayBinding.h"
#include "platform/sys/Sys.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"
#include "tools/sim/osc/OSCPeer.h"

using relay::Relay;

namespace {

using tID = std::array<uint8_t, 5>;
const tID kFader = {33, 12, 0, 0, 1};

// The start reads and sets program-wide state, so each test begins with external control off, no
// init request and bridge version 0. TearDown closes the connections before it unloads the library
// that holds them, and both are done before the folder member is destroyed.
class CommandBridgeStart : public ::testing::Test {
protected:
  void SetUp() override {
    IniSettings.ExternalControlEnabled = false;
    initRequired = false;
    BridgeDataVersion = 0;
  }
  void TearDown() override {
    CloseRelayConnections();
    relay::UnloadControlRelay();
    IniSettings.ExternalControlEnabled = false;
    initRequired = false;
  }
  void LoadRelay() {
    std::filesystem::copy_file(CONTROL_RELAY_FILE, dir.file(relay::kControlRelayFile),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(relay::LoadControlRelay(dir.path()));
  }
  // Writes the record straight into the relay's list, without the console's device routines, so
  // the flags are exactly those given. The returned pointer stays with the caller, which reads the
  // record again after the start.
  uint8_t* AddDevice(uint8_t flags, uint8_t protocol, int sendPort, int receivePort) {
    uint8_t* rec = Relay.AddConnection(Relay.OSCConnectionsList());
    tConnectionRec r;
    r.Name = "dev";
    r.IPAddress = "127.0.0.1";
    r.SendPort = sendPort;
    r.ReceivePort = receivePort;
    r.Flags = flags;
    r.ProtocolType = protocol;
    r.Write(rec);
    return rec;
  }
  testsupport::TempDir dir;
  bool initRequired = false;  // the main form's, as the start hands it over
};

// False alone doesn't mean that a table must be built. Without the relay initRequired also stays
// false, while a stale table gives false together with initRequired true.
TEST_F(CommandBridgeStart, WithoutTheRelayNothingIsChecked) {
  relay::UnloadControlRelay();
  EXPECT_FALSE(InitialiseControlRelay(true, initRequired));
  EXPECT_FALSE(initRequired);
  EXPECT_EQ(BridgeDataVersion, 0);
}

TEST_F(CommandBridgeStart, TheSavedTableIsReusedOnlyByTheBuildThatSavedIt) {
  const uint16_t build = sys::BuildNumber();
  struct tCase {
    const char* what;
    int saveWith;  // -1: nothing saved
    bool preConsole;
    bool current;
  } cases[] = {{"empty list", -1, true, false},
               {"saved by this build", build, true, true},
               {"saved by the build before", build - 1, true, false},
               {"saved by a build ending in this one", 10000 + build, true, true},
               {"after the console is built, built now", build - 1, false, true}};
  // Not the whole saved number decides. With build 123 the fourth row saves 10123 and still counts
  // as current, while 122 doesn't. The last row saves 122 too, but its start comes after the
  // console is built, so the table is built at once and the call returns true.
  for (const auto& c : cases) {
    testsupport::TempDir folder;
    std::filesystem::copy_file(CONTROL_RELAY_FILE, folder.file(relay::kControlRelayFile));
    ASSERT_TRUE(relay::LoadControlRelay(folder.path())) << c.what;
    if (c.saveWith >= 0) {
      // One command is enough to make the saved table differ from the empty list of the first row.
      Relay.CreateBridgeCommand(kFader.data(), 1, 1, -150, 10, "fader", 0, nullptr, 0);
      ASSERT_EQ(Relay.SaveBridgeCommands(uint16_t(c.saveWith)), 0) << c.what;
      // As the next start finds it.
      relay::UnloadControlRelay();
      ASSERT_TRUE(relay::LoadControlRelay(folder.path())) << c.what;
    }
    // SetUp runs once for the whole loop. Without this reset the first row's true would reach the
    // second, which expects false, and a version left by one row would satisfy the next row's
    // check.
    initRequired = false;
    BridgeDataVersion = 0;
    EXPECT_EQ(InitialiseControlRelay(c.preConsole, initRequired), c.current) << c.what;
    EXPECT_EQ(initRequired, !c.current) << c.what;
    EXPECT_EQ(BridgeDataVersion, build) << c.what << ": the program's build is the bridge data version";
    relay::UnloadControlRelay();
  }
}

TEST_F(CommandBridgeStart, TheRelaysLogLinesGoToTheConsoleLog) {
  // The lambda holds the fixture's this pointer, so the folder function is taken out again at the
  // end of the test.
  SetLogConsoleFolder([this] { return dir.path(); });
  LoadRelay();
  InitialiseControlRelay(true, initRequired);
  // Importing a file that doesn't exist returns 0 and makes the library itself write the log line
  // looked for below.
  EXPECT_EQ(Relay.ImportBridgeCommands(dir.file("none.dosc").c_str()), 0);
  std::ifstream log(LogFileName());
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("Control relay: Command set not found: " + dir.file("none.dosc")), std::string::npos)
      << text.str();
  SetLogConsoleFolder(nullptr);
}

TEST_F(CommandBridgeStart, KlangConnectionsAreBundledAndNoOthers) {
  LoadRelay();
  uint8_t* klang = AddDevice(cfOtherOSC | cfKlang, ptOSC, 9111, 8200);
  uint8_t* other = AddDevice(cfOtherOSC, ptOSC, 9000, 9001);
  uint8_t* midi = AddDevice(cfKlang, ptMIDI, 0, 0);
  InitialiseControlRelay(true, initRequired);
  // The start rewrites records in place, so the pointers from AddDevice show the result. Whole
  // flag bytes are compared: the OSC device with cfKlang gains cfBundles, and the MIDI device with
  // the same bit gains nothing.
  EXPECT_EQ(tConnectionRec::Read(klang).Flags, cfOtherOSC | cfKlang | cfBundles);
  EXPECT_EQ(tConnectionRec::Read(other).Flags, cfOtherOSC);
  EXPECT_EQ(tConnectionRec::Read(midi).Flags, cfKlang);
}

TEST_F(CommandBridgeStart, ACurrentTableOpensTheConnectionsWhenExternalControlIsOn) {
  for (bool on : {false, true}) {
    testsupport::TempDir folder;
    std::filesystem::copy_file(CONTROL_RELAY_FILE, folder.file(relay::kControlRelayFile));
    ASSERT_TRUE(relay::LoadControlRelay(folder.path()));
    // The stored ID has 0 as its fourth byte and the path has a star. A change with 1 or 2 in that
    // byte goes out with the number in the star's place, as /Inputs/1/fader or /Inputs/2/fader.
    Relay.StoreBridgeCommand(kFader.data(), 1, 1, 0, 1, -150, 10, 0, ptOSC, "/Inputs/*/fader", "");
    ASSERT_EQ(Relay.SaveBridgeCommands(sys::BuildNumber()), 0);
    oscsim::tOSCPeer peer;
    ASSERT_TRUE(peer.Started());
    AddDevice(cfEnabled, ptOSC, peer.Port(), testsupport::FreeLoopbackPort(true));
    IniSettings.ExternalControlEnabled = on;
    ASSERT_TRUE(InitialiseControlRelay(true, initRequired));
    const tID first = {33, 12, 0, 1, 1}, second = {33, 12, 0, 2, 1};
    // Sent before the test opens anything itself, so it reaches the peer only if the start opened
    // the connections. With external control off it is lost, and the second change is the first
    // message the peer sees.
    Relay.WriteCommandFromConsole(first.data(), 1, 0, 0, "", 1);
    // Opened by hand now, the connections carry the second change in any case.
    IniSettings.ExternalControlEnabled = true;
    OpenRelayConnections();
    Relay.WriteCommandFromConsole(second.data(), 1, 0, 0, "", 2);
    ASSERT_TRUE(peer.WaitFor(on ? 2 : 1, 5000)) << on;
    const auto got = peer.Received();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().Path, on ? "/Inputs/1/fader" : "/Inputs/2/fader") << on;
    CloseRelayConnections();
    relay::UnloadControlRelay();
  }
}

}  // namespace
