// The device connections as the console keeps them in the relay's list,
// with the relay loaded from a fresh folder: the one-per-kind rule, the
// summary fields, the validity and port checks, the KLANG card ports
// against the card simulator in both card slots, and the relay's sender
// filter reached through the console's own routines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../links/devices/DeviceFixture.h"
#include "console/ConsoleSettings.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/lib/Log.h"
#include "core/model/ModelHooks.h"
#include "extcontrol/bridge/CommandBridge.h"
#include "extcontrol/bridge/DeviceConnections.h"
#include "links/devices/KCICore.h"
#include "links/devices/KCIMessenger.h"
#include "links/devices/DeviceIDs.h"
#include "platform/net/Net.h"
#include "platform/relay/RelayBinding.h"
#include "tools/sim/card/CardSim.h"
#include "tools/sim/card/CardSimTransport.h"
#include "tools/sim/osc/OSCPeer.h"
#include "support/LoopbackPort.h"

using relay::Relay;

namespace {

// A KLANG device carries the other-OSC bit too, so rules for other-OSC devices may catch it unless
// cfKlang is also looked at.
constexpr uint8_t kKlangFlags = cfOtherOSC | cfKlang | cfBundles;
// Compared as a whole with the text shown, line breaks included.
const char* const kInvalidDevice =
    "Device Connection\r\nValid IP Address and port numbers are required\r\nto enable this device";

// Adds a freshly loaded relay to the device fixture and fixes the settings the rules depend on:
// external control off, one device of a kind, and a known local address. TearDown runs the other
// way, with the connections closed first, then the relay unloaded, the globals put back, and the
// base fixture last.
class Connections : public DeviceFixture {
protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    IniSettings.ExternalControlEnabled = false;
    IniSettings.AllowMultipleOSC = 0;
    savedAddress = LocalIPAddress;
    // New OSC devices take the first two parts of this address as the start of theirs, hence the
    // "192.168." expected below.
    LocalIPAddress = "192.168.1.20";
    std::filesystem::copy_file(CONTROL_RELAY_FILE, dir.file(relay::kControlRelayFile),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(relay::LoadControlRelay(dir.path()));
  }
  void TearDown() override {
    CloseRelayConnections();
    relay::UnloadControlRelay();
    IniSettings.ExternalControlEnabled = false;
    IniSettings.AllowMultipleOSC = 0;
    LocalIPAddress = savedAddress;
    DeviceFixture::TearDown();
  }
  // A device of the kind, made valid with ports of its own.
  int Valid(uint8_t protocol, uint8_t flags) {
    const int n = AddDevice(protocol, flags);
    // GetConnection hands out a copy, so changes count only once PutConnection has stored them.
    auto c = *GetConnection(n);
    c.IPAddress = "127.0.0.1";
    // Ports are counted up so that no two devices share one: the first gets 40001 and 40002, the
    // second 40003 and 40004. The device is left disabled, since enabling is what the tests
    // examine.
    c.SendPort = nextPort++;
    c.ReceivePort = nextPort++;
    PutConnection(n, c);
    return n;
  }
  bool Enabled(int n) { return GetConnection(n)->Enabled(); }
  // Fetches the list anew at each call, which matters to tests that unload and reload the relay in
  // between.
  tRelayConnectionList& List() { return *ConnectionsList(); }

  std::string savedAddress;
  // GoogleTest makes a new fixture for each test, so numbering starts at 40001 every time.
  int32_t nextPort = 40001;
};

TEST_F(Connections, NewDevicesTakeTheDefaultsOfTheirKind) {
  struct tCase {
    const char* kind;
    uint8_t protocol, flags;
    const char* name;
    const char* address;
    int32_t sendPort, receivePort;
  };
  // Only the OSC kinds get the beginning of an address, and only KLANG gets a name and ports. The
  // others start blank, and none starts enabled.
  const tCase cases[] = {
      {"tablet app", ptOSC, 0, "", "192.168.", 0, 0},
      {"other OSC", ptOSC, cfOtherOSC, "", "192.168.", 0, 0},
      {"KLANG", ptOSC, kKlangFlags, "Klang", "192.168.", 9111, 8200},
      {"MIDI", ptMIDI, 0, "", "", 0, 0},
      {"HUI MIDI", ptHUI, 0, "", "", 0, 0},
      {"Ross Audio", ptRoss, 0, "", "", 0, 0},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.kind);
    const int n = AddDevice(t.protocol, t.flags);
    // A new device goes to the end of the list, and the value returned is its index.
    ASSERT_EQ(n, ConnectionCount() - 1);
    const auto c = GetConnection(n);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ProtocolType, t.protocol);
    EXPECT_EQ(c->Flags, t.flags);
    EXPECT_FALSE(c->Enabled());
    EXPECT_EQ(c->Name, t.name);
    EXPECT_EQ(c->IPAddress, t.address);
    EXPECT_EQ(c->SendPort, t.sendPort);
    EXPECT_EQ(c->ReceivePort, t.receivePort);
  }
  // An index outside the list gives an empty result, on either side.
  EXPECT_FALSE(GetConnection(-1));
  EXPECT_FALSE(GetConnection(ConnectionCount()));
  EXPECT_EQ(ProtocolName(ptOSC), "OSC");
  EXPECT_EQ(ProtocolName(ptMIDI), "MIDI");
  EXPECT_EQ(ProtocolName(ptRoss), "Ross");
  EXPECT_EQ(ProtocolName(ptHUI), "HUI");
}

TEST_F(Connections, TheCommandSetIsLoadedForTheFirstDeviceOfAKindOnly) {
  // A one-command set per kind, each with its own registry command.
  const struct {
    const char* file;
    uint8_t protocol, flags;
    uint8_t sub;
  } sets[] = {{"iPad.dosc", ptOSC, 0, 1}, {"osc.dosc", ptOSC, cfOtherOSC, 2}, {"midi.dosc", ptMIDI, 0, 3}};
  for (const auto& s : sets) {
    std::ofstream f(dir.file(s.file));
    // The ten digits are the five ID bytes in hex. Sub 1 gives 0100006400, which is 01 00 00 64
    // 00, the same as {1, 0, 0, 100, 0} below, since 0x64 is 100. The padding holds for one-digit
    // subs.
    f << "C\t206\t0" << int(s.sub) << "00006400\t0\t0\t1\t0\t1\t-\tset " << int(s.sub) << "\n";
  }
  const auto id = [](uint8_t sub) { return std::array<uint8_t, 5>{sub, 0, 0, 100, 0}; };
  for (const auto& s : sets) {
    SCOPED_TRACE(s.file);
    // The command must be absent before the device is added, or finding it afterwards would say
    // nothing about the load.
    EXPECT_FALSE(Relay.BridgeCommandEnabled(id(s.sub).data(), 206));
    AddDevice(s.protocol, s.flags);
    EXPECT_TRUE(Relay.BridgeCommandEnabled(id(s.sub).data(), 206));
    // A second device of the kind leaves the table as the operator made it.
    Relay.EnableBridgeCommand(id(s.sub).data(), 206, 0);
    AddDevice(s.protocol, s.flags);
    EXPECT_FALSE(Relay.BridgeCommandEnabled(id(s.sub).data(), 206));
  }
  // KLANG is another-OSC device: "osc.dosc" is not loaded again.
  AddDevice(ptOSC, kKlangFlags);
  // The loop left this command disabled, so it would be enabled again if the set were read a
  // second time.
  EXPECT_FALSE(Relay.BridgeCommandEnabled(id(2).data(), 206));
  // No file for HUI nor Ross: nothing is shown.
  AddDevice(ptHUI, 0);
  AddDevice(ptRoss, 0);
  EXPECT_TRUE(shown.empty());
}

TEST_F(Connections, EnablingKeepsOneDeviceOfAKind) {
  struct tCase {
    const char* what;
    int allowMultiple;
    uint8_t protocolA, flagsA, protocolB, flagsB;
    bool bothStay;
  };
  // Sharing the OSC protocol doesn't make two devices one kind: tablet, other OSC and KLANG can be
  // on side by side. The setting for several devices frees other OSC and HUI, but MIDI and Ross
  // keep to one each even then.
  const tCase cases[] = {
      {"two other OSC", 0, ptOSC, cfOtherOSC, ptOSC, cfOtherOSC, false},
      {"two tablets", 0, ptOSC, 0, ptOSC, 0, false},
      {"tablet and other OSC", 0, ptOSC, 0, ptOSC, cfOtherOSC, true},
      {"other OSC and KLANG", 0, ptOSC, cfOtherOSC, ptOSC, kKlangFlags, true},
      {"two KLANG", 0, ptOSC, kKlangFlags, ptOSC, kKlangFlags, false},
      {"two HUI", 0, ptHUI, 0, ptHUI, 0, false},
      {"MIDI and HUI", 0, ptMIDI, 0, ptHUI, 0, true},
      {"two other OSC, several allowed", 1, ptOSC, cfOtherOSC, ptOSC, cfOtherOSC, true},
      {"two HUI, several allowed", 1, ptHUI, 0, ptHUI, 0, true},
      {"two MIDI, several allowed", 1, ptMIDI, 0, ptMIDI, 0, false},
      {"two Ross, several allowed", 1, ptRoss, 0, ptRoss, 0, false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    while (ConnectionCount() > 0) DeleteDevice(0);
    IniSettings.AllowMultipleOSC = t.allowMultiple;
    const int a = Valid(t.protocolA, t.flagsA);
    const int b = Valid(t.protocolB, t.flagsB);
    // The order of the two calls matters, as the device enabled last stays on and an earlier one
    // of its kind is switched off. The call succeeds for both devices either way.
    ASSERT_TRUE(EnableConnection(a, true));
    ASSERT_TRUE(EnableConnection(b, true));
    EXPECT_TRUE(Enabled(b));
    EXPECT_EQ(Enabled(a), t.bothStay);
  }
}

TEST_F(Connections, TheSummaryFieldsFollowTheEnabledDevices) {
  // Four devices of four kinds, so switching one on never switches another off and each step
  // changes only what it names.
  const int tablet = Valid(ptOSC, 0);
  const int other = Valid(ptOSC, cfOtherOSC);
  const int midi = Valid(ptMIDI, 0);
  const int ross = Valid(ptRoss, 0);
  struct tStep {
    const char* what;
    int n;
    bool on;
    uint8_t tabletByte;
    uint16_t enables;
  };
  // ProtocolEnables holds 0x1 for OSC, 0x2 for MIDI and 0x4 for Ross. The OSC bit stands for all
  // OSC devices together: with the tablet off it stays at 0x7 because the other OSC device is
  // still on, and it goes only with the last one. The tablet byte follows the tablet alone.
  const tStep steps[] = {
      {"other OSC on", other, true, 0, 0x1},
      {"tablet on", tablet, true, 1, 0x1},
      {"MIDI on", midi, true, 1, 0x3},
      {"Ross on", ross, true, 1, 0x7},
      {"tablet off: one OSC device still on", tablet, false, 0, 0x7},
      {"MIDI off", midi, false, 0, 0x5},
      {"the last OSC device off", other, false, 0, 0x4},
      {"Ross off", ross, false, 0, 0x0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_TRUE(EnableConnection(s.n, s.on));
    EXPECT_EQ(List().TabletOSCEnabled, s.tabletByte);
    EXPECT_EQ(List().ProtocolEnables, s.enables);
    // RossFlags mirrors the whole flag byte of the Ross record and is compared after every step,
    // not only those that switch Ross.
    EXPECT_EQ(List().RossFlags, GetConnection(ross)->Flags);
  }
}

TEST_F(Connections, DeviceEditsAreSavedAtShutDown) {
  struct tCase {
    const char* what;
    bool remove;  // else the first device is renamed
    int count;
    const char* firstName;
  } cases[] = {{"a device edited", false, 2, "edited"}, {"a device deleted", true, 1, "second"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    while (ConnectionCount()) DeleteDevice(0);
    auto first = *GetConnection(Valid(ptOSC, 0));
    first.Name = "first";
    PutConnection(0, first);
    auto second = *GetConnection(Valid(ptOSC, cfOtherOSC));
    second.Name = "second";
    PutConnection(1, second);
    // Adding the devices has already marked the table as changed. Saving here clears the mark, so
    // the one checked below can come only from the edit or the deletion.
    SaveChangedBridgeTable();
    ASSERT_FALSE(BridgeTableChanged);

    if (c.remove) {
      DeleteDevice(0);
    } else {
      auto r = *GetConnection(0);
      r.Name = "edited";
      PutConnection(0, r);
    }
    EXPECT_TRUE(BridgeTableChanged);
    SaveChangedBridgeTable();
    EXPECT_FALSE(BridgeTableChanged);

    // The next start reads what shut-down saved.
    relay::UnloadControlRelay();
    // Loading from the same folder reads the saved file back, so the count and name below come
    // from disk and not from the list in memory.
    ASSERT_TRUE(relay::LoadControlRelay(dir.path()));
    ASSERT_EQ(ConnectionCount(), c.count);
    EXPECT_EQ(GetConnection(0)->Name, c.firstName);
  }
}

TEST_F(Connections, TheStartGivesDevicesReadFromTheFileTheirSummary) {
  relay::UnloadControlRelay();
  // Written while the relay is unloaded, because the list is read at loading. The stream is a
  // temporary that closes at the end of the statement, so the file is complete before the next
  // load.
  std::ofstream(dir.file("ControlRelay.devices"), std::ios::trunc)
      << "D\tpad\t127.0.0.1\t9001\t9000\t1\t0\nD\tmidi\t\t0\t0\t1\t1\nD\tross\t127.0.0.1\t7000\t0\t5\t2\n";
  ASSERT_TRUE(relay::LoadControlRelay(dir.path()));
  ASSERT_EQ(ConnectionCount(), 3);
  EXPECT_EQ(List().ProtocolEnables, 0) << "the file holds the records only";
  bool initRequired = false;
  // The records are already enabled in the file, so no EnableConnection call fills the summary.
  // The start has to work it out from the records: all three protocol bits, the tablet byte, and
  // the Ross record's flags of 5.
  InitialiseControlRelay(true, initRequired);
  EXPECT_EQ(List().TabletOSCEnabled, 1);
  EXPECT_EQ(List().ProtocolEnables, 0x7);
  EXPECT_EQ(List().RossFlags, 5);
}

TEST_F(Connections, AnInvalidDeviceStaysDisabled) {
  struct tCase {
    const char* what;
    uint8_t protocol;
    const char* address;
    int32_t sendPort, receivePort;
    bool valid;
  };
  // OSC needs a full address and both ports, Ross an address and a send port, MIDI and HUI
  // nothing. "192.168." is what a new OSC device starts with, so it can't be enabled until the
  // operator completes the address.
  const tCase cases[] = {
      {"OSC complete", ptOSC, "127.0.0.1", 9000, 9001, true},
      {"OSC address to be completed", ptOSC, "192.168.", 9000, 9001, false},
      {"OSC part above 255", ptOSC, "192.168.1.256", 9000, 9001, false},
      {"OSC without a receive port", ptOSC, "127.0.0.1", 9000, 0, false},
      {"OSC without a send port", ptOSC, "127.0.0.1", 0, 9001, false},
      {"Ross without a receive port", ptRoss, "10.0.0.2", 9000, 0, true},
      {"Ross without a send port", ptRoss, "10.0.0.2", 0, 9001, false},
      {"MIDI with nothing", ptMIDI, "", 0, 0, true},
      {"HUI with nothing", ptHUI, "", 0, 0, true},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    shown.clear();
    const int n = AddDevice(t.protocol, 0);
    auto c = *GetConnection(n);
    c.IPAddress = t.address;
    c.SendPort = t.sendPort;
    c.ReceivePort = t.receivePort;
    PutConnection(n, c);
    EXPECT_EQ(ValidConnection(n), t.valid);
    EXPECT_EQ(EnableConnection(n, true), t.valid);
    EXPECT_EQ(Enabled(n), t.valid);
    // The list was emptied for this case, so the check and the attempt to enable must together
    // show exactly one message for an invalid device and none for a valid one.
    EXPECT_EQ(shown, t.valid ? std::vector<std::string>{} : std::vector<std::string>{kInvalidDevice});
    DeleteDevice(n);
  }
}

TEST(ValidIPText, FourDottedPartsOfZeroTo255) {
  // The form counts as well as the value. "0001.2.3.4" is refused although its first part would be
  // 1, and so are empty parts, a leading space, a sign and a dot at either end.
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true},   {"0.0.0.0", true},     {"255.255.255.255", true}, {"", false},
      {"192.168.", false},   {"192.168.1", false},  {"1.2.3.4.5", false},      {"1..2.3", false},
      {"256.1.1.1", false},  {"1.2.3.999", false},  {"1.2.3.a", false},        {" 1.2.3.4", false},
      {"0001.2.3.4", false}, {"1.2.3.4.", false},   {".1.2.3", false},         {"-1.2.3.4", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(ValidIPText(text), valid) << '"' << text << '"';
}

TEST_F(Connections, PortEditsRefuseTextAndPortsInUse) {
  const int a = Valid(ptOSC, 0);  // ports 40001, 40002
  const int b = Valid(ptOSC, cfOtherOSC);  // ports 40003, 40004
  // The list's own ports take part in the duplicate check like those of another device.
  List().OwnPorts[0] = 50000;
  List().OwnPorts[1] = 50001;
  struct tCase {
    const char* text;
    bool send;
    bool stored;
    const char* message;
  };
  // The rows run in order on device b. The first stores 41000 as its send port, and the last can
  // store the same number as its receive port because a device isn't compared with itself. 70000
  // is above 65535 and counts as invalid, not as a duplicate.
  const tCase cases[] = {
      {"41000", true, true, nullptr},
      {"41001", false, true, nullptr},
      {"abc", true, false, "Invalid OSC Send port"},
      {"", false, false, "Invalid OSC Receive port"},
      {"70000", true, false, "Invalid OSC Send port"},
      {"40001", true, false, "Duplicate Send port. Port numbers must be different for each connection"},
      {"40002", false, false, "Duplicate Receive port. Port numbers must be different for each connection"},
      {"50001", false, false, "Duplicate Receive port. Port numbers must be different for each connection"},
      // Its own other port is no other connection's.
      {"41000", false, true, nullptr},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.text);
    shown.clear();
    // A refused edit must leave the old port in place, so the record is read before each attempt.
    const auto before = *GetConnection(b);
    EXPECT_EQ(t.send ? SetConnectionSendPort(b, t.text) : SetConnectionReceivePort(b, t.text), t.stored);
    const auto after = *GetConnection(b);
    const int32_t port = t.send ? after.SendPort : after.ReceivePort;
    if (t.stored) {
      EXPECT_EQ(port, std::stoi(t.text));
      EXPECT_TRUE(shown.empty());
    } else {
      EXPECT_EQ(port, t.send ? before.SendPort : before.ReceivePort);
      EXPECT_EQ(shown, std::vector<std::string>{t.message});
    }
  }
  // The second argument is the device left out of the comparison. 40001 belongs to a, so it is
  // taken for b but not for a, while the list's own 50000 is taken for either.
  EXPECT_TRUE(DuplicatedPort(40001, b));
  EXPECT_FALSE(DuplicatedPort(40001, a));
  EXPECT_TRUE(DuplicatedPort(50000, a));
}

TEST_F(Connections, BundlesAreSwitchedOnlyOnADisabledOtherOSCDevice) {
  const int other = Valid(ptOSC, cfOtherOSC);
  const int enabled = Valid(ptOSC, cfOtherOSC | cfKindA);
  ASSERT_TRUE(EnableConnection(enabled, true));
  const int tablet = Valid(ptOSC, 0);
  const int klang = Valid(ptOSC, kKlangFlags);
  const int hui = Valid(ptHUI, cfOtherOSC);
  struct tCase {
    const char* what;
    int n;
    bool on, switched;
  };
  // The HUI row has the other-OSC bit set and is still refused, so the protocol is checked as well
  // as the flag. KLANG carries that bit too, but its bundles can't be switched off.
  const tCase cases[] = {
      {"other OSC on", other, true, true},        {"other OSC off", other, false, true},
      {"enabled other OSC", enabled, true, false}, {"tablet", tablet, true, false},
      {"KLANG off", klang, false, false},          {"HUI", hui, true, false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    const uint8_t before = GetConnection(t.n)->Flags;
    EXPECT_EQ(SetConnectionBundles(t.n, t.on), t.switched);
    // Only the bundle bit may differ after a switch. A refused call leaves the byte as it was.
    // Flags are read again for each row because the first two act on the same device.
    const uint8_t expected = t.switched ? uint8_t(t.on ? before | cfBundles : before & ~cfBundles) : before;
    EXPECT_EQ(GetConnection(t.n)->Flags, expected);
  }
}

TEST_F(Connections, FindGivesTheLastRecordWithTheBit) {
  EXPECT_EQ(FindConnection(ptOSC, 4), -1);
  AddDevice(ptOSC, cfOtherOSC);
  const int firstKlang = AddDevice(ptOSC, kKlangFlags);
  AddDevice(ptMIDI, 0);
  const int secondKlang = AddDevice(ptOSC, kKlangFlags);
  const int other = AddDevice(ptOSC, cfOtherOSC);
  EXPECT_EQ(KlangConnection(), secondKlang);
  // The second argument 1 matches the cfOtherOSC devices. KLANG records carry that bit too, but
  // the plain device was added after them and the last match wins.
  EXPECT_EQ(FindConnection(ptOSC, 1), other);
  EXPECT_EQ(FindConnection(ptMIDI, 1), -1);
  EXPECT_EQ(FindConnection(ptOSC, 8), -1);
  // Deleted from the end backwards, so the index held in firstKlang stays right. With the plain
  // device gone, the search for other OSC falls back to the KLANG record.
  DeleteDevice(other);
  DeleteDevice(secondKlang);
  EXPECT_EQ(KlangConnection(), firstKlang);
  EXPECT_EQ(FindConnection(ptOSC, 1), firstKlang);
}

// Each routine has its own answer for a missing relay: -1 for an index, 0 for the count, an empty
// record, or false. Callers needn't ask first whether the library is loaded.
TEST_F(Connections, WithoutTheRelayThereAreNoDevices) {
  relay::UnloadControlRelay();
  EXPECT_EQ(AddDevice(ptOSC, 0), -1);
  EXPECT_EQ(ConnectionCount(), 0);
  EXPECT_FALSE(GetConnection(0));
  EXPECT_FALSE(EnableConnection(0, true));
  EXPECT_EQ(FindConnection(ptOSC, 4), -1);
}

// A datagram counts only from the address and port of an enabled device.
TEST_F(Connections, OnlyTheConfiguredSenderIsHeard) {
  oscsim::tOSCPeer device, stranger;
  ASSERT_TRUE(device.Started());
  ASSERT_TRUE(stranger.Started());
  std::vector<std::string> logged;
  const std::array<uint8_t, 5> id = {7, 0, 0, 200, 0};
  Relay.StoreBridgeCommand(id.data(), 206, 0, 0, 0, 0, 10, 0, ptOSC, "/console/test", "");
  const int n = AddDevice(ptOSC, cfOtherOSC);
  const uint16_t listen = testsupport::FreeLoopbackPort(true);
  // The send port is the peer's own port, so it is both where the console sends and the port the
  // device's datagrams are expected to come from.
  ASSERT_TRUE(SetConnectionSendPort(n, std::to_string(device.Port())));
  ASSERT_TRUE(SetConnectionReceivePort(n, std::to_string(listen)));
  auto c = *GetConnection(n);
  c.IPAddress = "127.0.0.1";
  PutConnection(n, c);
  // Set before enabling. The test never opens the connections itself, so it is EnableConnection
  // that makes the relay listen.
  IniSettings.ExternalControlEnabled = true;
  ASSERT_TRUE(EnableConnection(n, true));
  struct tCase {
    const char* what;
    oscsim::tOSCPeer* from;
    bool heard;
  };
  const tCase cases[] = {{"the device", &device, true}, {"another port", &stranger, false}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    ASSERT_TRUE(t.from->Send("127.0.0.1", listen, "/console/test", {{'i', 3, 0, ""}}));
    // The datagram is there to be read once a message from the device
    // that follows it has come: datagrams from loopback are not reordered.
    ASSERT_TRUE(device.Send("127.0.0.1", listen, "/console/test", {{'i', 9, 0, ""}}));
    std::vector<int32_t> values;
    const uint64_t start = sys::MicroTicks();
    // Reads until the closing 9 has come, sleeping when nothing is waiting. The limit is 5,000,000
    // microseconds, or five seconds. Commands whose ID doesn't begin with 7 are passed over.
    while (values.empty() || values.back() != 9) {
      ASSERT_LT(sys::MicroTicks() - start, 5000000u);
      uint8_t got[5] = {};
      uint16_t group = 0;
      int32_t index = 0;
      uint32_t value = 0;
      char text[256] = {};
      if (Relay.ReadCommandToConsole(got, &group, &index, &value, text) && got[0] == 7)
        values.push_back(int32_t(value));
      else
        sys::Sleep(1);
    }
    // The device's own 3 arrives ahead of the 9. From the stranger the 3 is dropped, although
    // address, listening port and path are the same and only the source port differs.
    EXPECT_EQ(values, t.heard ? (std::vector<int32_t>{3, 9}) : (std::vector<int32_t>{9}));
  }
  // Disabled, the device is heard no more.
  ASSERT_TRUE(EnableConnection(n, false));
  EXPECT_EQ(List().ProtocolEnables, 0);
}

// Both card slots against the card simulator: slot 1 a KLANG card, slot 2
// a MADI card.
class KlangCardPorts : public Connections {
protected:
  void SetUp() override {
    Connections::SetUp();
    klang.SetConfig([] {
      cardsim::TCardConfig c;
      c.CardType = 36;
      return c;
    }());
    // Two slots listen on consecutive ports.
    bool started = false;
    // Port 0 lets the system choose a free port, but the one after it may be taken. Then the first
    // server is stopped and another pair is tried, up to 20 times.
    for (int attempt = 0; attempt < 20 && !started; ++attempt) {
      ASSERT_TRUE(klangServer.Start(0));
      started = madiServer.Start(uint16_t(klangServer.Port() + 1));
      if (!started) klangServer.Stop();
    }
    ASSERT_TRUE(started);
    // The console reaches slot 1 at the base port and slot 2 at the next one, which is why the
    // servers need neighbouring ports.
    KCIBasePort = klangServer.Port();
    EngineIPAddress = "127.0.0.1";
    NoEngine = false;
    Engine_InitialiseState();
    CreateKCISlots();
    // The tests need both card types known, since only the KLANG card is to be given ports. The
    // MADI simulator keeps its default configuration, which reports type 20.
    ASSERT_TRUE(Ticks([] { return KCISlots[0]->CardType == 36 && KCISlots[1]->CardType == 20; }));
  }
  void TearDown() override {
    // The slots go before the servers they are connected to. The hook, base port and engine
    // address are program-wide and are put back for later tests.
    FreeKCISlots();
    ModelExtControlHooks.KlangCardOnLine = nullptr;
    klangServer.Stop();
    madiServer.Stop();
    KCIBasePort = 52001;
    EngineIPAddress.clear();
    Connections::TearDown();
  }
  // Services the slots on each round until the condition holds or the limit of 5000 is reached. A
  // condition that is never met therefore ends in a failed assertion, not a hang.
  bool Ticks(const std::function<bool()>& done) { return Pump([] { ServiceKCISlots(); }, done, 5000); }

  cardsim::TCardSim klang, madi;
  // The servers hold references to the simulators, so they are declared after them: built later
  // and destroyed first.
  cardsim::TCardSimServer klangServer{klang}, madiServer{madi};
};

TEST_F(KlangCardPorts, ANewKlangDeviceSetsTheCardsPorts) {
  // Counted beforehand, so the check at the end sees only what the new device causes.
  const size_t madiBefore = madi.CountReceived(KCIMsg::KlangExternalControlPort);
  AddDevice(ptOSC, kKlangFlags);
  // The card takes the ports, then answers the request for its data with them.
  ASSERT_TRUE(Ticks([this] {
    return KCISlots[0]->KlangData &&
           KCISlots[0]->KlangData->ExternalControlPorts == std::array<uint16_t, 2>{9111, 8200};
  }));
  EXPECT_EQ(klang.KlangPorts(), (std::array<uint16_t, 2>{9111, 8200}));
  bool sent = false;
  for (const auto& m : klang.Received())
    if (m.Code() == KCIMsg::KlangExternalControlPort && m.Payload.size() == 7 && m.Payload[1] == 2) {
      // Ports go to the card high byte first: 9111 is 0x2397 and is sent as 23 97, and 8200 is
      // 0x2008 and is sent as 20 08.
      EXPECT_EQ(m.Payload, (std::vector<uint8_t>{KCIMsg::KlangExternalControlPort, 2, 1, 0x23, 0x97, 0x20, 0x08}));
      sent = true;
    }
  EXPECT_TRUE(sent);
  EXPECT_GE(klang.CountReceived(KCIMsg::KlangDeviceName), 1u);
  // The MADI card is left alone.
  EXPECT_EQ(madi.CountReceived(KCIMsg::KlangExternalControlPort), madiBefore);
}

TEST_F(KlangCardPorts, EditedPortsAndACardComingOnLine) {
  const int n = AddDevice(ptOSC, kKlangFlags);
  ASSERT_TRUE(SetConnectionSendPort(n, "9200"));
  ASSERT_TRUE(SetConnectionReceivePort(n, "8300"));
  // Storing the ports in the record and sending them to the card are separate steps. This call
  // sends both edited ports.
  UpdateKCIKlangPorts(n);
  ASSERT_TRUE(Ticks([this] { return klang.KlangPorts() == std::array<uint16_t, 2>{9200, 8300}; }));
  // A card that comes on line gets the KLANG connection's ports.
  ASSERT_TRUE(SetConnectionSendPort(n, "9300"));
  SendKlangPortsToSlot(0);
  // Slot 2 holds the MADI card, for which the same call sends nothing. The zero count below shows
  // it.
  SendKlangPortsToSlot(1);
  ASSERT_TRUE(Ticks([this] { return klang.KlangPorts() == std::array<uint16_t, 2>{9300, 8300}; }));
  EXPECT_EQ(madi.CountReceived(KCIMsg::KlangExternalControlPort), 0u);
  // Without the bridge nothing is sent.
  relay::UnloadControlRelay();
  const size_t before = klang.CountReceived(KCIMsg::KlangExternalControlPort);
  const size_t names = klang.CountReceived(KCIMsg::KlangDeviceName);
  SendKlangPortsToSlot(0);
  // What the slot sends after it arrives after it: the card's messages keep their order.
  KCISlots[0]->RequestKlangData();
  ASSERT_TRUE(Ticks([this, names] { return klang.CountReceived(KCIMsg::KlangDeviceName) > names; }));
  // The one extra message belongs to RequestKlangData, which asks the card for its ports as part
  // of its data. A second one would mean that SendKlangPortsToSlot had sent something without the
  // relay.
  EXPECT_EQ(klang.CountReceived(KCIMsg::KlangExternalControlPort), before + 1);
}

// Through the hook the program installs: a card newly reported as KLANG
// gets the connection's ports as it comes.
TEST_F(KlangCardPorts, AKlangCardComingOnLineGetsTheConnectionsPorts) {
  InstallDeviceConnections();
  const int n = AddDevice(ptOSC, kKlangFlags);
  ASSERT_TRUE(SetConnectionSendPort(n, "9400"));
  ASSERT_TRUE(SetConnectionReceivePort(n, "8400"));
  auto config = cardsim::TCardConfig();
  config.CardType = 0;
  klang.SetConfig(config);
  // The slot must have seen the card as no longer KLANG. Otherwise the return to type 36 wouldn't
  // be a change, and nothing would count as coming on line.
  ASSERT_TRUE(Ticks([] { return KCISlots[0]->CardType == 0; }));
  // The card doesn't have the new ports yet: the two setters only stored them in the record.
  // Whatever brings them to the card after this point comes from its return.
  EXPECT_NE(klang.KlangPorts(), (std::array<uint16_t, 2>{9400, 8400}));
  config.CardType = 36;
  klang.SetConfig(config);
  ASSERT_TRUE(Ticks([this] { return klang.KlangPorts() == std::array<uint16_t, 2>{9400, 8400}; }));
  EXPECT_EQ(madi.CountReceived(KCIMsg::KlangExternalControlPort), 0u);
}

}  // namespace
