// The main form's poll of the command relay on the tick, and the rule by
// which changed controllers go out to it, against the real relay library
// with a MIDI device (its traffic needs no sockets).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/engine/AudioEngine.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "extcontrol/ExternalControl.h"
#include "extcontrol/bridge/BridgeSend.h"
#include "extcontrol/bridge/CommandBridge.h"
#include "platform/relay/ConnectionRec.h"
#include "platform/relay/RelayBinding.h"
#include "support/LoopbackPort.h"
#include "support/MasterFormWorld.h"
#include "tools/sim/osc/OSCPeer.h"

using relay::Relay;

namespace {

using tID = std::array<uint8_t, 5>;
// Input fader level, sent and received as MIDI controller 7.
const tID kVolume = {1, 12, 0, 0, 1};

// A console with its main form, joined to a real relay that holds one command and one MIDI
// connection. The hooks record what comes out instead of acting on it: MIDI in midiOut, received
// commands in records, meter sends as a count.
class RelayPoll : public consoletest::MasterFormWorld {
protected:
  // The command is created before its MIDI form is stored, under the same ID and group. The
  // connection is only described here; a test that needs traffic calls OpenRelayConnections
  // itself.
  void SetUp() override {
    MasterFormWorld::SetUp();
    std::filesystem::copy_file(CONTROL_RELAY_FILE, relayDir.file(relay::kControlRelayFile));
    ASSERT_TRUE(relay::LoadControlRelay(relayDir.path()));
    Relay.CreateBridgeCommand(kVolume.data(), 1, 1, 0, 1, "volume", 0, nullptr, 0);
    // The template is a MIDI control change: B with the channel in place of the star, controller
    // 07, then the value. Queue builds incoming messages of the same shape by hand.
    Relay.StoreBridgeCommand(kVolume.data(), 1, 1, 16, 1, 0, 1, 0, ptMIDI, "B* 07 v", "");
    uint8_t* rec = Relay.AddConnection(Relay.OSCConnectionsList());
    tConnectionRec r;
    r.Name = "midi";
    r.Flags = cfEnabled;
    r.ProtocolType = ptMIDI;
    r.Write(rec);
    ModelExtControlHooks.SendMIDIMessage = [this](int32_t Port, const std::string& Bytes) {
      midiOut.push_back({Port, Bytes});
    };
    ExternalLayerHooks.ExecuteBridgeCommand = [this](const std::string& Record) { records.push_back(Record); };
    // A remote has asked for meters.
    ExternalLayerHooks.HasOSCMeters = [] { return true; };
    ExternalLayerHooks.SendOSCMeters = [this] { ++meterSends; };
  }
  // The hooks capture this fixture, so they are cleared before it goes away. The relay's
  // connections are closed before its library is unloaded.
  void TearDown() override {
    CloseRelayConnections();
    relay::UnloadControlRelay();
    ModelExtControlHooks = {};
    ExternalLayerHooks = {};
    MasterFormWorld::TearDown();
  }
  // MIDI the relay wants sent (one message per console change) and MIDI
  // received from the device (one command each).
  static void Queue(int Out, int In) {
    // Channels run from 1 to 16 and start over, so 40 changes reach the same channels several
    // times. The tests still expect one message for each change, which means repeated changes must
    // not be merged.
    for (int i = 0; i < Out; ++i) {
      const tID id = {1, 12, 0, uint8_t(1 + i % 16), 1};
      Relay.WriteCommandFromConsole(id.data(), 1, 0, 0, "", 1.0f);
    }
    for (int i = 0; i < In; ++i) {
      // The channel in the status byte counts from 0, so the first message, 0xB0, belongs to input
      // 1. The value 0x40 is 64, which the record check below looks for.
      const uint8_t bytes[3] = {uint8_t(0xB0 | (i % 16)), 0x07, 0x40};
      Relay.WriteControlRelayMIDIin(1, bytes, 3);
    }
  }
  testsupport::TempDir relayDir;
  std::vector<std::pair<int32_t, std::string>> midiOut;
  std::vector<std::string> records;
  int meterSends = 0;
};

// While meters are asked for, the toggle flips on each poll, even when nothing is sent. A send
// also needs the toggle to have been off before the poll and enough left in the count: 50 with the
// toggle off sends, while 1 or 0 only flips it.
TEST_F(RelayPoll, MetersOnlyWhenAnyAreAskedForAndWhileTheRemoteTalks) {
  StartWindowed();
  IniSettings.ExternalControlEnabled = true;
  struct tCase {
    const char* what;
    bool listed;
    int32_t count;
    bool toggle;
    bool flips, sends;
  } cases[] = {
      {"none asked for", false, 50, false, false, false},
      {"on beat", true, 50, false, true, true},
      {"off beat", true, 50, true, true, false},
      {"the remote silent for 90 seconds", true, 1, false, true, false},
      {"the count run out", true, 0, false, true, false},
  };
  bool listed = false;
  // This replaces the fixture's answer, which is always yes, so that the first case can deny
  // meters.
  ExternalLayerHooks.HasOSCMeters = [&listed] { return listed; };
  for (const tCase& c : cases) {
    listed = c.listed;
    form->PollControlRelayCount = c.count;
    form->OSCmetersToggle = c.toggle;
    meterSends = 0;
    form->PollControlRelay();
    EXPECT_EQ(form->OSCmetersToggle != c.toggle, c.flips) << c.what;
    EXPECT_EQ(meterSends, c.sends ? 1 : 0) << c.what;
  }
  IniSettings.ExternalControlEnabled = false;
}

// Whatever is queued must leave in a single poll, also when it exceeds the 16 channels. With
// external control off, MIDI still goes out but received commands are not executed.
TEST_F(RelayPoll, OneTickDrainsAllAndExternalControlOffSendsOnlyMIDI) {
  StartWindowed();
  struct tCase {
    bool externalControl;
    int out, in;
  } cases[] = {{true, 1, 1}, {true, 40, 70}, {false, 12, 9}};
  for (const auto& c : cases) {
    midiOut.clear();
    records.clear();
    // External control is on while the connections open and the messages are queued, and takes the
    // case's value only afterwards. The third case therefore tests the poll alone.
    IniSettings.ExternalControlEnabled = true;
    OpenRelayConnections();
    Queue(c.out, c.in);
    IniSettings.ExternalControlEnabled = c.externalControl;
    // Starting at 5 tells the two outcomes apart: a poll that receives commands sets the count to
    // 9000, while the one with external control off just lowers it to 4.
    form->PollControlRelayCount = 5;
    // The form lives on between cases, so the toggle keeps its state from the earlier polls. The
    // expectations are relative to this value.
    const bool toggle = form->OSCmetersToggle;
    form->PollControlRelay();
    EXPECT_EQ(int(midiOut.size()), c.out) << c.out;
    for (const auto& [port, bytes] : midiOut) {
      EXPECT_EQ(port, 1);
      EXPECT_EQ(bytes.size(), 3u);
    }
    EXPECT_EQ(int(records.size()), c.externalControl ? c.in : 0) << c.in;
    EXPECT_EQ(form->PollControlRelayCount, c.externalControl ? 9000 : 4) << "meters are held by received commands";
    EXPECT_EQ(form->OSCmetersToggle, c.externalControl ? !toggle : toggle) << "meters go out every second poll";
    EXPECT_EQ(meterSends, c.externalControl && !toggle ? 1 : 0) << "on the poll that turns the pace on";
    meterSends = 0;
    if (c.externalControl && !records.empty()) {
      // The record macros store: 20 bytes, the group, the channel's ID,
      // the command's data type and the value's bits.
      const std::string& r = records.front();
      ASSERT_EQ(r.size(), 20u);
      EXPECT_EQ(uint8_t(r[0]), 20);
      EXPECT_EQ(uint8_t(r[2]), 1);
      EXPECT_EQ(uint8_t(r[3]), 0);
      const tID want = {1, 12, 0, 1, 1};
      EXPECT_EQ(std::memcmp(r.data() + 4, want.data(), 5), 0);
      EXPECT_EQ(uint8_t(r[13]), 1) << "the bridge command's data type";
      float v = 0;
      // The value starts at byte 14, which is not aligned for a float, so its bits are copied out
      // rather than read through a pointer.
      std::memcpy(&v, r.data() + 14, 4);
      EXPECT_EQ(v, 64.0f) << "the value's bits as the relay gives them";
    }
    // Nothing left for the next tick.
    midiOut.clear();
    records.clear();
    // Nothing was queued since the last poll, so nothing may come out. This poll may still send
    // meters, which is why the count is cleared after it.
    form->PollControlRelay();
    EXPECT_TRUE(midiOut.empty());
    EXPECT_TRUE(records.empty());
    meterSends = 0;
    CloseRelayConnections();
  }
}

// An aux send travels under its buss's number, the second "*" of its
// address: out from the send path, back in through the tick's poll to the
// send of that buss alone.
TEST_F(RelayPoll, AnAuxSendTravelsUnderItsBussNumberBothWays) {
  StartWindowed();
  // The real handler takes the place of the recording one, so a received command actually reaches
  // a controller.
  ExternalLayerHooks.ExecuteBridgeCommand = ExecuteBridgeCommand;
  // A console with inputs and auxes in place of the default one.
  delete TheConsole;
  tConsoleRec console = ConsoleRec;
  console.nInputs[0] = 3;
  console.nAuxes[0] = 2;
  ConsoleRec = console;
  // The new console is not assigned here; the next line already reaches it through TheConsole, so
  // the constructor is relied on to set that.
  new tConsole(console, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  tChannel* input = TheConsole->FindChannel(1, 3);
  ASSERT_NE(input, nullptr);
  // The continuous control of lowest parameter of the input's send to a buss.
  auto level = [input](const tChannel* Buss) {
    tController* found = nullptr;
    for (int32_t m = 0; m < input->Count(); ++m) {
      tModule* module = input->Module(m);
      if (module->ID.Module != mtAuxSend) continue;
      for (int32_t i = 0; i < module->Count(); ++i) {
        tController* c = module->Controller(i);
        // The send's Band is matched against the low byte of the buss's channel ID. Data type 1
        // restricts the search to continuous controls, and the lowest parameter wins.
        if (c->ID.Band == uint8_t(Buss->ChannelID()) && c->Lib && c->Lib->DataType == 1 &&
            (!found || c->ID.Parameter < found->ID.Parameter))
          found = c;
      }
    }
    return found;
  };
  tChannel* aux1 = TheConsole->FindChannel(5, 1);
  tChannel* aux2 = TheConsole->FindChannel(5, 2);
  ASSERT_NE(aux1, nullptr);
  ASSERT_NE(aux2, nullptr);
  tController* send2 = level(aux2);
  tController* send1 = level(aux1);
  ASSERT_NE(send2, nullptr);
  ASSERT_NE(send1, nullptr);
  // Both sends have the same parameter, so only the buss number can tell them apart. Without this
  // the check that aux 1 stays untouched would prove little.
  ASSERT_EQ(send1->ID.Parameter, send2->ID.Parameter);
  // The channel's place in the key is zero, so the entry is not tied to one input. The two stars
  // are filled on the way out: input 3 and aux 2 give /Inputs/3/aux/2/level.
  const tID key = {send2->ID.Parameter, mtAuxSend, 0, 0, 1};
  Relay.CreateBridgeCommand(key.data(), 1, 1, -150, 10, "aux level", 0, nullptr, 0);
  Relay.StoreBridgeCommand(key.data(), 1, 1, 0, 1, -150, 10, 0, ptOSC, "/Inputs/*/aux/*/level", "");

  oscsim::tOSCPeer peer;
  ASSERT_TRUE(peer.Started());
  const uint16_t relayPort = testsupport::FreeLoopbackPort(true);
  uint8_t* rec = Relay.AddConnection(Relay.OSCConnectionsList());
  tConnectionRec r;
  r.Name = "pad";
  r.IPAddress = "127.0.0.1";
  r.SendPort = peer.Port();
  r.ReceivePort = relayPort;
  r.Flags = cfEnabled;
  r.ProtocolType = ptOSC;
  r.Write(rec);
  IniSettings.ExternalControlEnabled = true;
  OpenRelayConnections();

  send2->Value = -12;
  ASSERT_TRUE(SendControllerToBridge(*send2, 0));
  ASSERT_TRUE(peer.WaitFor(1, 5000));
  EXPECT_EQ(peer.Received()[0].Path, "/Inputs/3/aux/2/level");
  EXPECT_EQ(peer.Received()[0].ArgsText(), "f:-12");

  // An incoming command shows in NextValue, so that field of the other send is kept for
  // comparison.
  const float before = send1->NextValue;
  ASSERT_TRUE(peer.Send("127.0.0.1", relayPort, "/Inputs/3/aux/2/level", {{'f', 0, -6.0f, ""}}));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The packet arrives in its own time and a single poll could come too early, so the tick is
  // repeated until the value appears or five seconds pass. The direct comparison works because -6
  // is exact in a float.
  while (send2->NextValue != -6.0f && std::chrono::steady_clock::now() < until) {
    form->PollControlRelay();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_FLOAT_EQ(send2->NextValue, -6.0f) << "the send to aux 2";
  EXPECT_EQ(send1->NextValue, before) << "not the send to aux 1";
  IniSettings.ExternalControlEnabled = false;
}

// Adds nothing to the fixture; the sending rule just gets a test suite name of its own.
class SendRule : public RelayPoll {};

// One real controller is given the identity of each case in turn and put to the rule directly,
// without sending anything.
TEST_F(SendRule, WhichChangesGoOutAndWithWhichFlag) {
  StartWindowed();
  tController* c = FirstController();
  ASSERT_NE(c, nullptr);
  const tControlID kept = c->ID;
  // The case's data type is written to a local copy, so the library entry the controller pointed
  // to stays unchanged.
  tControllerLibrary lib = *c->Lib;
  tControllerLibrary* keptLib = c->Lib;
  c->Lib = &lib;
  struct tCase {
    const char* what;
    bool on;
    uint8_t type, module, parameter, dataType;
    uint16_t changes, options;
    bool starting, engineOffline;
    bool goes;
    // Compared only where the change goes out. It is 1 for a change from the bridge with option
    // bit 14 set, for a KLANG send value while the engine is offline, and for any other aux send
    // while option bit 3 is set.
    uint8_t flag;
  } cases[] = {
      {"an input fader", true, 1, mtFader, 1, dtContinuous, 0, 0, false, false, true, 0},
      {"external control off", false, 1, mtFader, 1, dtContinuous, 0, 0, false, false, false, 0},
      {"a meter", true, 1, mtFader, 1, dtMeter, 0, 0, false, false, false, 0},
      {"past the channel groups", true, 25, mtFader, 1, dtContinuous, 0, 0, false, false, false, 0},
      {"the talkback from the bridge", true, 13, mtFader, 1, dtContinuous, chExternal, 0, false, false, false, 0},
      {"the talkback from elsewhere", true, 13, mtFader, 1, dtContinuous, 0, 0, false, false, true, 0},
      {"from the bridge, retransmit kept", true, 1, mtFader, 1, dtContinuous, chExternal, 0, false, false, true, 0},
      {"from the bridge, retransmit suppressed", true, 1, mtFader, 1, dtContinuous, chExternal, 1u << 14, false,
       false, true, 1},
      {"external module at session start", true, 1, mtExternal, 6, dtSwitch, 0, 0, true, false, false, 0},
      {"external module at session start, recalled", true, 1, mtExternal, 6, dtSwitch, 0, 1u << 15, true, false, true,
       0},
      {"external module after the start", true, 1, mtExternal, 6, dtSwitch, 0, 0, false, false, true, 0},
      {"KLANG send value without KLANG", true, 1, mtAuxSend, 12, dtContinuous, 0, 0, false, false, false, 0},
      {"KLANG send value", true, 1, mtAuxSend, 12, dtContinuous, 0, 1u << 3, false, false, true, 0},
      {"KLANG send value offline", true, 1, mtAuxSend, 12, dtContinuous, 0, 1u << 3, false, true, true, 1},
      {"KLANG send value at session start", true, 1, mtAuxSend, 12, dtContinuous, 0, 1u << 3, true, false, false, 0},
      {"KLANG send value at session start, recalled", true, 1, mtAuxSend, 12, dtContinuous, 0, 1u << 3 | 1u << 13,
       true, false, true, 0},
      {"another aux send with KLANG", true, 1, mtAuxSend, 1, dtContinuous, 0, 1u << 3, false, false, true, 1},
      {"another aux send without KLANG", true, 1, mtAuxSend, 1, dtContinuous, 0, 0, false, false, true, 0},
  };
  for (const auto& k : cases) {
    IniSettings.ExternalControlEnabled = k.on;
    ConsoleRec.ExternalOptions = k.options;
    EngineOffline = k.engineOffline;
    c->ID.ChannelType = k.type;
    c->ID.Module = k.module;
    c->ID.Parameter = k.parameter;
    lib.DataType = k.dataType;
    c->Changes = k.changes;
    // 9 is neither of the expected flags, so a rule that says yes without setting the flag is
    // caught.
    uint8_t flag = 9;
    EXPECT_EQ(ControllerGoesToBridge(*c, k.starting, flag), k.goes) << k.what;
    if (k.goes) {
      EXPECT_EQ(flag, k.flag) << k.what;
    }
  }
  // The last case left settings under which changes go out, and external control is switched on
  // again, so the refusal below can come only from the missing relay.
  relay::UnloadControlRelay();
  IniSettings.ExternalControlEnabled = true;
  c->ID = kept;
  c->Changes = 0;
  uint8_t flag = 0;
  EXPECT_FALSE(ControllerGoesToBridge(*c, false, flag)) << "nothing without the relay";
  // The copy is local and ends with this test while the controller lives on, so its pointer must
  // be put back. The globals are reset for the tests that follow.
  c->Lib = keptLib;
  ConsoleRec.ExternalOptions = 0;
  EngineOffline = false;
}

}  // namespace
