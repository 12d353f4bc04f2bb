// The external-control module's values on their way out: the object number
// and the partner's mapping, area and layer numbers in the bridge command's
// ID, as the relay is handed them (a tap in front of the real relay) and
// as an OSC peer on loopback receives them in the address.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Module.h"
#include "core/model/response/ResponseCurves.h"
#include "extcontrol/bridge/BridgeSend.h"
#include "extcontrol/bridge/CommandBridge.h"
#include "extcontrol/bridge/ConsoleCommand.h"
#include "extcontrol/bridge/PartnerTables.h"
#include "platform/relay/ConnectionRec.h"
#include "platform/relay/RelayBinding.h"
#include "support/ConsoleFixture.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"
#include "tools/sim/osc/OSCPeer.h"

using relay::Relay;

namespace {

using tID = std::array<uint8_t, 5>;

// The ID's bytes, in the order the expected arrays below use: parameter, module, band, channel,
// channel type. Index and Text pass through the tap unrecorded, so no test here can judge them.
struct tHanded {
  tID ID;
  uint16_t Group;
  uint8_t Flag;
  float Value;
};
// SetUp empties it once. A test that counts commands must clear it again before each send, or the
// commands of the case before are counted too.
std::vector<tHanded> gHanded;
// The relay's own entry, which Tap calls. Its type is taken from the relay's call table, so the
// two signatures can't drift apart.
decltype(relay::tControlRelayCalls::WriteCommandFromConsole) gRelayWrite = nullptr;

// The ID's bytes are copied because the pointer belongs to the caller. Each argument then goes on
// to the real relay unchanged, which is what lets the loopback test below receive real messages
// through the same tap.
void Tap(const uint8_t* ID, uint16_t Group, int32_t Index, uint8_t Flag, const char* Text, float Value) {
  gHanded.push_back({{ID[0], ID[1], ID[2], ID[3], ID[4]}, Group, Flag, Value});
  gRelayWrite(ID, Group, Index, Flag, Text, Value);
}

// The argument is a bit position, not a mask: 3 gives 8. Several partners are switched on together
// by or-ing their bits, as the last row of the first test does.
constexpr uint16_t PartnerBit(uint8_t type) { return uint16_t(1u << type); }

class ExternalModuleSend : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    BuildMonoAndStereo(mono, stereo);
    std::filesystem::copy_file(CONTROL_RELAY_FILE, relayDir.file(relay::kControlRelayFile));
    ASSERT_TRUE(relay::LoadControlRelay(relayDir.path()));
    // This must stand after the load, which provides the entry, and before the swap. Saved after
    // the swap it would be Tap itself, and Tap would call itself without end.
    gRelayWrite = Relay.WriteCommandFromConsole;
    Relay.WriteCommandFromConsole = Tap;
    gHanded.clear();
  }
  void TearDown() override {
    // The connections are closed while the relay is still loaded. The settings reset below are
    // globals that outlive the fixture, so a partner or layer left set would change the tests that
    // follow.
    CloseRelayConnections();
    relay::UnloadControlRelay();
    IniSettings.ExternalControlEnabled = false;
    ConsoleRec.ExternalOptions = 0;
    ConsoleOptions = tConsoleOptionsRec();
    ConsoleWorld::TearDown();
  }
  // Looks in band 0 of the mono channel's module 19. A missing module or parameter gives null, and
  // several callers use the result unchecked, so they must ask for parameters the module has.
  tController* Ext(uint8_t Parameter) const {
    tModule* m = mono->FindModule(19, 0);
    return m ? m->FindController(0, Parameter) : nullptr;
  }
  // The module's own numbers as the partner panels leave them.
  void Numbers(float Object, float DnBArea, float AFMMapping) const {
    // The numbers are kept as float values in ordinary controllers: parameter 5 the object, 11 the
    // d&b area, 17 the AFM mapping. An object of 0 means that none is given.
    Ext(5)->Value = Object;
    Ext(11)->Value = DnBArea;
    Ext(17)->Value = AFMMapping;
  }
  // A device listening on the peer's port, the relay listening on a port
  // of its own.
  void OpenForPeer(const oscsim::tOSCPeer& Peer) {
    IniSettings.ExternalControlEnabled = true;
    uint8_t* rec = Relay.AddConnection(Relay.OSCConnectionsList());
    tConnectionRec r;
    r.Name = "processor";
    r.IPAddress = "127.0.0.1";
    r.SendPort = uint16_t(Peer.Port());
    r.ReceivePort = testsupport::FreeLoopbackPort(true);
    r.Flags = cfEnabled;
    r.ProtocolType = ptOSC;
    // The record the relay handed out is filled before the connections are opened, so that opening
    // finds the address, ports and protocol in it.
    r.Write(rec);
    OpenRelayConnections();
  }
  // Set by SetUp. It is channel 1, the number the rows expect where L-ISA or d&b has no object
  // number to use.
  tChannel* mono = nullptr;
  tChannel* stereo = nullptr;
  testsupport::TempDir relayDir;
};

// Partners order the two numbers differently. For object 7, d&b with area 3 gives band 7 and
// channel 3, while AFM with mapping 2 gives band 2 and channel 7. The AFM right leg is the next
// object, 8, and the layer parameters put the object in the band and the layer in the channel.
TEST_F(ExternalModuleSend, EachPartnersNumbersInTheID) {
  struct tCase {
    const char* what;
    uint16_t options;
    uint8_t layer;  // the stored AFM layer; 0: none stored
    uint8_t parameter;
    // The area is rounded, not cut off: the d&b row with 2.6 expects 3.
    float object, area, mapping;
    bool sent;
    // What ID bytes 2 and 3 must hold. Despite the names they carry an object, area, mapping or
    // layer number, depending on partner and parameter.
    uint8_t band, channel;
  } cases[] = {
      {"d&b position x", PartnerBit(extDnB), 0, 10, 7, 3, 0, true, 7, 3},
      {"d&b position y", PartnerBit(extDnB), 0, 12, 7, 2.6f, 0, true, 7, 3},
      {"d&b spread names the object alone", PartnerBit(extDnB), 0, 14, 7, 3, 0, true, 0, 7},
      {"d&b without an object number names the channel", PartnerBit(extDnB), 0, 10, 0, 3, 0, true, 1, 3},
      {"AFM position x", PartnerBit(extAFM), 0, 10, 7, 0, 2, true, 2, 7},
      {"AFM position y", PartnerBit(extAFM), 0, 12, 7, 0, 2, true, 2, 7},
      {"AFM spread", PartnerBit(extAFM), 0, 24, 7, 0, 2, true, 2, 7},
      {"AFM right leg x", PartnerBit(extAFM), 0, 20, 7, 0, 2, true, 2, 8},
      {"AFM right leg render mode", PartnerBit(extAFM), 0, 21, 7, 0, 2, true, 2, 8},
      {"AFM right leg width", PartnerBit(extAFM), 0, 29, 7, 0, 2, true, 2, 8},
      {"AFM layer on, default layer", PartnerBit(extAFM), 0, 13, 7, 0, 2, true, 7, 4},
      {"AFM layer level, stored layer", PartnerBit(extAFM), 9, 16, 7, 0, 2, true, 7, 9},
      {"AFM right leg layer on", PartnerBit(extAFM), 9, 23, 7, 0, 2, true, 8, 9},
      {"AFM right leg layer level", PartnerBit(extAFM), 0, 26, 7, 0, 2, true, 8, 4},
      {"AFM reverb level names the object alone", PartnerBit(extAFM), 0, 18, 7, 0, 2, true, 0, 7},
      {"AFM without an object number sends nothing", PartnerBit(extAFM), 0, 10, 0, 0, 2, false, 0, 0},
      {"L-ISA pan names the object", PartnerBit(extLISA), 0, 10, 7, 3, 2, true, 0, 7},
      {"L-ISA without an object number names the channel", PartnerBit(extLISA), 0, 10, 0, 3, 2, true, 0, 1},
      {"d&b before AFM when both are on", uint16_t(PartnerBit(extDnB) | PartnerBit(extAFM)), 0, 10, 7, 3, 2, true, 7, 3},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleRec.ExternalOptions = c.options;
    // Without a stored layer the layer rows expect 4; with 9 stored they expect 9.
    ConsoleOptions.AFMLayerID = c.layer;
    // The tables depend on the options, so they are stored anew for each row, before anything is
    // sent.
    StorePartnerAddressTables({c.options, 0, 4});
    Numbers(c.object, c.area, c.mapping);
    tController* control = Ext(c.parameter);
    ASSERT_NE(control, nullptr);
    control->Value = 0.25f;
    gHanded.clear();
    // A refused send has to show twice: in the false result and in a tap that saw nothing.
    EXPECT_EQ(SendControllerToBridge(*control, 0), c.sent);
    if (!c.sent) {
      EXPECT_TRUE(gHanded.empty());
      continue;
    }
    // Exactly one command, even in the row with two partners on. The assertion also guards the
    // indexing below.
    ASSERT_EQ(gHanded.size(), 1u);
    const tID want = {c.parameter, 19, c.band, c.channel, 1};
    EXPECT_EQ(gHanded[0].ID, want) << int(gHanded[0].ID[2]) << "/" << int(gHanded[0].ID[3]);
    EXPECT_EQ(gHanded[0].Group, 1);
    EXPECT_EQ(gHanded[0].Flag, 0);
    EXPECT_FLOAT_EQ(gHanded[0].Value, 0.25f);
  }
}

// Only the exact status "Play" holds back the position parameters 10 and 12. Other parameters
// still go out while playing, and "play" in lower case holds back nothing.
TEST_F(ExternalModuleSend, AMeyerObjectPlayingATrajectoryKeepsItsPosition) {
  struct tCase {
    const char* status;
    uint8_t parameter;
    bool sent;
  } cases[] = {
      {"Play", 10, false}, {"Play", 12, false}, {"Play", 14, true},
      {"Stop", 10, true},  {"", 12, true},      {"play", 10, true},
  };
  ConsoleRec.ExternalOptions = PartnerBit(extMeyer);
  StorePartnerAddressTables({PartnerBit(extMeyer), 0, 4});
  // Object 5 with no area or mapping, so the ID expected below has band 0 and channel 5.
  Numbers(5, 0, 0);
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + std::to_string(c.parameter));
    mono->DataRec.MeyerExternalControlRec.TrajectoryStatus = c.status;
    gHanded.clear();
    EXPECT_EQ(SendControllerToBridge(*Ext(c.parameter), 0), c.sent);
    ASSERT_EQ(gHanded.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(gHanded[0].ID, (tID{c.parameter, 19, 0, 5, 1}));
    }
  }
  // The channel's own parameter 10 (the input's balance) is no object
  // position.
  tController* balance = mono->FindModule(1, 0)->FindController(0, 10);
  ASSERT_NE(balance, nullptr);
  const tID balanceKey = {10, 1, 0, 0, 1};
  // The key is stored with channel 0, which stands for any channel; the command sent carries the
  // real one, so {10, 1, 0, 0, 1} goes out as {10, 1, 0, 1, 1}. The command is made first and then
  // given its OSC address.
  Relay.CreateBridgeCommand(balanceKey.data(), 1, 1, -1, 1, "balance", 0, nullptr, 0);
  Relay.StoreBridgeCommand(balanceKey.data(), 1, 1, 0, 1, -1, 1, 0, ptOSC, "/in/*/balance", "");
  // The last row above left the status at "play", which would not put the rule to the test.
  mono->DataRec.MeyerExternalControlRec.TrajectoryStatus = "Play";
  gHanded.clear();
  EXPECT_TRUE(SendControllerToBridge(*balance, 0));
  ASSERT_EQ(gHanded.size(), 1u);
  EXPECT_EQ(gHanded[0].ID, (tID{10, 1, 0, 1, 1}));
  // Without the Meyer partner the status is no concern.
  ConsoleRec.ExternalOptions = PartnerBit(extLISA);
  StorePartnerAddressTables({PartnerBit(extLISA), 0, 4});
  // The same status and parameter as the first row, which was held back; only the partner differs.
  mono->DataRec.MeyerExternalControlRec.TrajectoryStatus = "Play";
  EXPECT_TRUE(SendControllerToBridge(*Ext(10), 0));
}

// What the processor receives: the object's number in the address, the
// right leg one on.
TEST_F(ExternalModuleSend, TheProcessorReceivesTheObjectsAddress) {
  // The peer has to be running before the connection is made, because its port goes into the
  // connection record.
  oscsim::tOSCPeer processor;
  ASSERT_TRUE(processor.Started());
  OpenForPeer(processor);
  struct tCase {
    const char* what;
    uint16_t options;
    uint8_t parameter;
    float object;
    const char* trajectory;
    const char* path;  // nullptr: nothing goes out
    // Rows may leave these out. The mapping 3 row expects the same address as the row without a
    // mapping, whereas the d&b area does appear, ahead of the object: area 2 and object 7 end in
    // 2/7.
    float area = 0, mapping = 0;
  } cases[] = {
      {"AFM x", PartnerBit(extAFM), 10, 7, "", "/fm/kelvra/obj/pos/x/7"},
      {"AFM x in mapping 3", PartnerBit(extAFM), 10, 7, "", "/fm/kelvra/obj/pos/x/7", 0, 3},
      {"AFM level in the layer", PartnerBit(extAFM), 16, 9, "", "/fm/kelvra/layer/4/obj/level/9"},
      {"AFM right leg level in the layer", PartnerBit(extAFM), 26, 9, "", "/fm/kelvra/layer/4/obj/level/10"},
      {"d&b x in area 2", PartnerBit(extDnB), 10, 7, "", "/dbaudio1/coordinatemapping/source_position_x/2/7", 2},
      {"AFM right leg x", PartnerBit(extAFM), 20, 7, "", "/fm/kelvra/obj/pos/x/8"},
      {"AFM width", PartnerBit(extAFM), 14, 12, "", "/fm/kelvra/obj/render/width/12"},
      {"AFM without an object", PartnerBit(extAFM), 10, 0, "", nullptr},
      {"Meyer x", PartnerBit(extMeyer), 10, 5, "", "/Console/5/x"},
      {"Meyer x while playing", PartnerBit(extMeyer), 10, 5, "Play", nullptr},
      {"Meyer spread while playing", PartnerBit(extMeyer), 16, 5, "Play", "/Console/5/spread"},
      {"L-ISA pan of channel 1", PartnerBit(extLISA), 10, 0, "", "/kelvra/src/1/p"},
  };
  // A running total over all rows, since the peer's list of messages is not emptied between them.
  size_t expected = 0;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleRec.ExternalOptions = c.options;
    StorePartnerAddressTables({c.options, 0, 4});
    Numbers(c.object, c.area, c.mapping);
    mono->DataRec.MeyerExternalControlRec.TrajectoryStatus = c.trajectory;
    Ext(c.parameter)->Value = 0.5f;
    SendControllerToBridge(*Ext(c.parameter), 0);
    if (!c.path) continue;
    ++expected;
    ASSERT_TRUE(processor.WaitFor(expected, 5000));
    const auto got = processor.Received();
    // This is also the check on the silent rows: they are not waited for, but a message from one
    // would make the count too high in the next row that sends. A silent row therefore needs a
    // sending row after it.
    ASSERT_EQ(got.size(), expected) << "nothing went out for the cases before";
    EXPECT_EQ(got.back().Path, c.path);
    EXPECT_EQ(got.back().Types, "f");
  }
}


// The filters' frequencies travel as the remote shows them, scaled per band,
// and come back in the console's own units: at both ends of each range.
TEST_F(ExternalModuleSend, FilterFrequenciesAreScaledBothWays) {
  IniSettings.ExternalControlEnabled = true;
  struct tCase {
    uint8_t band;
    // The factor on the way out; the way back divides by it. In band 0 a console value of 1000
    // travels as 800, and 800 coming in sets 1000.
    float scale;
  } cases[] = {{0, 0.8f}, {1, 1.25f}};
  for (const tCase& c : cases) {
    tModule* filters = mono->FindModule(7, 0);
    ASSERT_NE(filters, nullptr);
    tController* freq = filters->FindController(c.band, 5);
    ASSERT_NE(freq, nullptr);
    ASSERT_NE(freq->Lib->ResponseSeed, nullptr);
    const tResponseSeed& seed = *freq->Lib->ResponseSeed;
    const tID key = {5, 7, c.band, 0, 1};
    Relay.CreateBridgeCommand(key.data(), 1, 1, 0, 1, "filter", 0, nullptr, 0);
    Relay.StoreBridgeCommand(key.data(), 1, 1, 0, 1, 0, 1, 0, ptOSC, "/in/*/filter", "");
    // The ends are the first and last points of the controller's own curve, so the test follows
    // the curve if its range changes.
    for (float edge : {seed.ResponsePoints[0].Value, seed.ResponsePoints[seed.nPoints - 1].Value}) {
      SCOPED_TRACE("band " + std::to_string(c.band) + " at " + std::to_string(edge));
      freq->Value = edge;
      gHanded.clear();
      ASSERT_TRUE(SendControllerToBridge(*freq, 0));
      ASSERT_EQ(gHanded.size(), 1u);
      EXPECT_FLOAT_EQ(gHanded[0].Value, edge * c.scale);
      EXPECT_EQ(gHanded[0].ID, (tID{5, 7, c.band, 1, 1}));
      // The same figure from the remote sets the console's value.
      tMacroCommandRec back = tMacroCommandRec::Controller(1, tControlID(5, 7, c.band, 1, 1), 1, 1, edge * c.scale);
      // NextValue is first put at the opposite end, so that a command that changes nothing can't
      // pass the check.
      freq->NextValue = edge == seed.ResponsePoints[0].Value ? seed.ResponsePoints[seed.nPoints - 1].Value
                                                             : seed.ResponsePoints[0].Value;
      // The source, ccsBridge, is what asks for the scaling. The record is converted in place,
      // which is why it is read again afterwards.
      ExecuteConsoleCommand(back, ccsBridge);
      EXPECT_FLOAT_EQ(freq->NextValue, edge);
      EXPECT_FLOAT_EQ(back.FloatValue(), edge) << "the record itself carries the console's figure";
    }
  }
  // A macro step carries the console's own figure: nothing is scaled.
  tController* hi = mono->FindModule(7, 0)->FindController(0, 5);
  tMacroCommandRec step = tMacroCommandRec::Controller(1, tControlID(5, 7, 0, 1, 1), 1, 1, 1000.0f);
  // The same controller and ID, but from a macro: 1000 must arrive as 1000, where the bridge's
  // scaling would have made it 1250.
  ExecuteConsoleCommand(step, ccsMacro);
  EXPECT_FLOAT_EQ(hi->NextValue, 1000.0f);
}

}  // namespace
