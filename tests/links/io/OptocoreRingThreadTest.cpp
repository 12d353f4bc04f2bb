// The console on the simulated engine's Optocore loops with a scripted
// second console: device messages as they leave, the status round,
// application running and its time-out, the polling timeslice with its
// acknowledgement and the dropped-round rule, a map read and a remap, and
// device messages from consoles the ring does not know.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/MasterFormEngine.h"
#include "core/lib/Globals.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/modules/AudioModules.h"
#include "screens/io/AudioIOCommands.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/TouchForms.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreMaps.h"
#include "links/io/OptocoreRing.h"
#include "core/model/RackTable.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "platform/sys/Sys.h"
#include "support/SimulatedEngine.h"
#include "support/TempDir.h"

namespace {

constexpr int kOwn = 2;
constexpr int kPeer = 5;
constexpr int kPeerPort = 128 + kPeer;
constexpr int kRack = 12;

class OptocoreRingThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    ClearOptocoreTables();
    ResetOptocoreRing();
    // The ring's answers arrive through the dispatcher, and the ring is
    // reached from the engine link, as the main form connects them.
    InstallReceiveDispatcher();
    InstallOptocoreLink();
    for (auto& r : RackTable) r = tRackRec();
    ClearRackTable();
    PhotonsEnabled = 1;
    OptocoreVersion = 221;
    ConsoleSampleFrequency = 48000;
    OwnOptocoreID[0] = OwnOptocoreID[1] = kOwn;
    OptocoreLoopSetup[0][0] = OptocoreLoopSetup[1][0] = 1;  // 2 Gb, as the console ini gives by default
    OptocorePolling = true;
    ModelConsoleHooks.ShowWarning = [this](const std::string& t, int, std::function<void()>) { warnings.push_back(t); };
    ASSERT_TRUE(engine.Start());
    engine.sim.WithRing([](enginesim::TOptocoreRing& ring) {
      ring.SetOwnID(kOwn);
      auto& own = ring.Device(0, kOwn);
      own.Present = true;
      own.Type = kOptocoreConsoleEngine;
      own.Signature[2] = 0;
      own.Signature[3] = 221;  // the version word at record offset 5
      auto& peer = ring.Device(0, kPeer);
      peer.Present = true;
      peer.Type = kOptocoreConsoleEngine;
      auto& rack = ring.Device(0, kRack);
      rack.Present = true;
      rack.Type = 48;
    });
  }
  void TearDown() override {
    engine.Stop();
    LinkNetworkHooks = tLinkNetworkHooks();
    ModelNetworkHooks.MirroringPeer = nullptr;
    ModelConsoleHooks.ShowWarning = nullptr;
    OptocorePolling = false;
    PhotonsEnabled = 3;
    for (auto& r : RackTable) r = tRackRec();
    ClearRackTable();
    ClearOptocoreTables();
    ResetOptocoreRing();
  }

  // Runs the engine receive until everything the simulator answered so far
  // is handled: an engine status request goes last and its answer comes
  // behind every earlier one. Answers can ask again, so a few rounds.
  void Pump(int rounds = 4) {
    for (int i = 0; i < rounds; ++i) {
      const int32_t before = EngineStatusCounter;
      tEngineHeader h;
      Engine_SetID(engineid::StatusCounter, h);
      Engine_SendValue(3, h, 0);
      ASSERT_TRUE(sys::RunUntil(
          [&] {
            ServiceEngineOnTick(false);
            return EngineStatusCounter != before;
          },
          5000));
    }
  }
  // One body of the service (five repeat ticks), and the answers.
  void Service() {
    for (int i = 0; i < 5; ++i) ServicePollingTimeslice();
    Pump();
  }
  // Chat the console sent to an engine port since the last look.
  std::vector<std::string> ChatTo(int port, int kind) {
    EXPECT_TRUE(engine.Settle());
    for (const auto& m : engine.arrived) sent.push_back(m);
    std::vector<std::string> texts;
    for (const auto& m : engine.arrived) {
      if (m.ID() != engineid::Chat || m.Band() != port || int(m.Data(0) & 0xFFFF) != kind) continue;
      const size_t length = m.Data(0) >> 16;
      std::string t;
      for (size_t i = 0; i < length; ++i) t.push_back(char(m.Data(1 + i / 4) >> (8 * (i % 4))));
      texts.push_back(t);
    }
    return texts;
  }
  void PeerSays(int kind, const std::string& text) {
    engine.sim.SendChat(kPeerPort, kind, text);
    Pump(2);
  }
  std::vector<std::vector<uint8_t>> RingTaken() {
    std::vector<std::vector<uint8_t>> taken;
    engine.sim.WithRing([&](enginesim::TOptocoreRing& ring) { taken = ring.Taken(); });
    return taken;
  }
  // Brings the loop up: the own signature, the status round, the peer
  // announcing itself and then running in PeerState.
  void StartRing(int PeerState) {
    Service();
    ASSERT_TRUE(OptocoreLoopSetup[0][5]);
    ASSERT_TRUE(OptocoreDevices[0][kPeer].Flags & ofPresent);
    ASSERT_EQ(ChatTo(kPeerPort, chatkind::ApplicationRunning).size(), 1u);
    PeerSays(chatkind::ApplicationRunning, std::string{0, char(kPeer), 2});
    ASSERT_TRUE(OptocoreDevices[0][kPeer].Flags & ofRunning);
    PeerSays(chatkind::ApplicationRunning, std::string{0, char(kPeer), char(PeerState)});
  }

  testsupport::TempDir dir;
  enginesim::TEngineSim& sim() { return engine.sim; }
  enginetest::tSimulatedEngine engine;
  std::vector<enginesim::SimMessage> sent;
  std::vector<std::string> warnings;
};

TEST_F(OptocoreRingThreadTest, MessagesLeaveWithTheirChecksumAndOverlongOnesNever) {
  uint8_t m[6] = {5, 3, 0, 4, 2, 0};
  Optocore_SendMessage(m);
  std::vector<uint8_t> big(240, 0);
  big[0] = 225;
  big[1] = optotype::OutputMap;
  Optocore_SendMessage(big.data());
  Pump(1);
  const auto taken = RingTaken();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0], (std::vector<uint8_t>{5, 3, 0, 4, 2, 14}));
  int rejected = -1;
  engine.sim.WithRing([&](enginesim::TOptocoreRing& ring) { rejected = ring.Rejected(); });
  EXPECT_EQ(rejected, 0);
}

TEST_F(OptocoreRingThreadTest, StatusRoundFindsTheDevicesAndAnnouncesTheApplication) {
  Service();
  EXPECT_EQ(OptocoreVersion, 221);
  EXPECT_TRUE(OptocoreLoopSetup[0][5]);
  EXPECT_EQ(OptocoreLoopSetup[0][8], 126);  // 2 Gb by default: 126 blocks
  EXPECT_EQ(OptocoreDevices[0][kPeer].Flags & (ofPresent | ofStatusOK), ofPresent | ofStatusOK);
  EXPECT_EQ(OptocoreDevices[0][kRack].Flags & (ofPresent | ofStatusOK), ofPresent | ofStatusOK);
  EXPECT_TRUE(OptocoreDevices[0][kOwn].Flags & ofRunning);
  const auto running = ChatTo(kPeerPort, chatkind::ApplicationRunning);
  ASSERT_FALSE(running.empty());
  EXPECT_EQ(running[0], (std::string{0, char(kOwn), 1}));
  // A device in error is present but not OK.
  engine.sim.WithRing([](enginesim::TOptocoreRing& ring) { ring.Device(0, kRack).Error = true; });
  Service();
  EXPECT_EQ(OptocoreDevices[0][kRack].Flags & (ofPresent | ofStatusOK), ofPresent);
  EXPECT_FALSE(OptocoreLoopAllOK(0));
  EXPECT_EQ(OptocoreLoopMask(0), 1u << kRack);
}

TEST_F(OptocoreRingThreadTest, ASilentConsoleIsTimedOutAfterTwentyOneServices) {
  // The peer holds the timeslice, so nothing is handed to it here.
  StartRing(4);
  ASSERT_TRUE(OptocoreDevices[0][kPeer].Flags & ofTimeslice);
  for (int i = 0; i < 20; ++i) Service();
  EXPECT_TRUE(OptocoreDevices[0][kPeer].Flags & ofRunning);
  Service();  // the 21st silent service: 10.5 s
  EXPECT_FALSE(OptocoreDevices[0][kPeer].Flags & ofRunning);
  // A word from it resets the count.
  PeerSays(chatkind::ApplicationRunning, std::string{0, char(kPeer), 4});
  ASSERT_TRUE(OptocoreDevices[0][kPeer].Flags & ofRunning);
  for (int i = 0; i < 15; ++i) Service();
  PeerSays(chatkind::ApplicationRunning, std::string{0, char(kPeer), 4});
  for (int i = 0; i < 15; ++i) Service();
  EXPECT_TRUE(OptocoreDevices[0][kPeer].Flags & ofRunning);
}

TEST_F(OptocoreRingThreadTest, TheLowestConsoleStartsTheTimesliceAndHandsItOn) {
  StartRing(2);
  // The peer's first running message started the timeslice here: this
  // console is the lowest running one and none exists yet.
  EXPECT_EQ(OptocorePollState, pollstate::Polling);
  EXPECT_TRUE(OptocoreTimesliceStarted);
  // Nothing is outstanding once the requested maps were read: the next
  // status marks them checked, the service after hands the timeslice on.
  Service();
  Service();
  EXPECT_EQ(OptocorePollState, pollstate::HandedOn);
  const auto handed = ChatTo(kPeerPort, chatkind::PollingTimeslice);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0], (std::string{0, char(kOwn)}));
  // The peer's acknowledgement ends the hand-over.
  PeerSays(chatkind::PollingTimeslice, std::string{0, char(kPeer), 1});
  EXPECT_EQ(OptocorePollState, pollstate::Idle);
  // The peer hands it back: this console polls and acknowledges.
  PeerSays(chatkind::PollingTimeslice, std::string{0, char(kPeer)});
  EXPECT_EQ(OptocorePollState, pollstate::Polling);
  const auto ack = ChatTo(kPeerPort, chatkind::PollingTimeslice);
  ASSERT_EQ(ack.size(), 1u);
  EXPECT_EQ(ack[0], (std::string{0, char(kOwn), 1}));
}

TEST_F(OptocoreRingThreadTest, AnUnacknowledgedConsoleIsTimedOutOnTheEleventhHandOver) {
  StartRing(2);
  ChatTo(kPeerPort, chatkind::PollingTimeslice);
  int handOvers = 0;
  // Keep the peer talking so that only the missing acknowledgement counts.
  for (int i = 0; i < 80 && (OptocoreDevices[0][kPeer].Flags & ofRunning); ++i) {
    PeerSays(chatkind::ApplicationRunning, std::string{0, char(kPeer), 2});
    Service();
    handOvers += int(ChatTo(kPeerPort, chatkind::PollingTimeslice).size());
    if (handOvers == 10) {
      EXPECT_TRUE(OptocoreDevices[0][kPeer].Flags & ofRunning);
    }
  }
  EXPECT_FALSE(OptocoreDevices[0][kPeer].Flags & ofRunning);
  EXPECT_EQ(handOvers, 11);
  // With the peer gone this console keeps the timeslice.
  Service();
  Service();
  EXPECT_EQ(OptocorePollState, pollstate::Polling);
}

TEST_F(OptocoreRingThreadTest, AConsoleAloneRestartsTheTimesliceOnItsSixthService) {
  engine.sim.WithRing([](enginesim::TOptocoreRing& ring) { ring.Device(0, kPeer).Present = false; });
  for (int i = 0; i < 5; ++i) Service();
  EXPECT_EQ(OptocorePollState, pollstate::Idle);
  Service();
  EXPECT_EQ(OptocorePollState, pollstate::Polling);
}

TEST_F(OptocoreRingThreadTest, MapsReadBackAndARemapMakesThemMatch) {
  // A rack on device 12 with two input cards and an output card fed by
  // this console's engine.
  tRackRec& r = RackTable[1];
  r.RackType = 23;
  r.ChannelMode = 64;
  r.EnginePort = 128 + kRack;
  r.Slots[1][0] = r.Slots[2][0] = 22;
  r.Slots[9][0] = 1;
  r.Slots[9][5] = kOwn;
  Service();
  // The devices hold no maps yet: the first read-back finds them wrong.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("Remap Optocore Required"), std::string::npos);
  EXPECT_NE(OptocoreRemapPending[0], 0u);
  tEngineIOLimits limits;
  ASSERT_TRUE(CheckEngineIOLimits(limits));
  Optocore_Remap(0, 255);
  Pump(1);
  uint8_t map[24] = {};
  uint8_t setup[16] = {};
  std::map<int, std::vector<uint16_t>> blocks;
  engine.sim.WithRing([&](enginesim::TOptocoreRing& ring) {
    std::memcpy(map, ring.Device(0, kOwn).InputMap, 24);
    std::memcpy(setup, ring.Device(0, kOwn).SystemSetup, 16);
    blocks = ring.Device(0, kOwn).OutputMap;
  });
  EXPECT_EQ(map[kRack], 2);
  EXPECT_EQ(map[kOwn], 1);
  EXPECT_EQ(setup[8], 126);
  ASSERT_EQ(blocks.size(), 2u);  // the rack's two input cards reach this engine
  EXPECT_EQ(blocks[0][0], 8);    // device 12's region follows the own block
  EXPECT_EQ(blocks[8][7], 23);
  // Read again: everything matches now.
  warnings.clear();
  Optocore_SetRequestMask(0, 255);
  Optocore_RequestMaps(0, 255);
  Pump();
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(OptocoreRemapPending[0], 0u);
}

// An interface box of two halves (rack types 8 and 9) on one device: the
// first half's output slots fill positions 0 to 63, the second half's
// follow from 64 up to its last card, and the read-back is checked against
// the half each position belongs to.
TEST_F(OptocoreRingThreadTest, APairedRackMapsItsSecondHalfFromPosition64) {
  for (int n : {1, 2}) {
    tRackRec& r = RackTable[n];
    r.RackType = uint8_t(n == 1 ? 8 : 9);
    r.ChannelMode = 64;
    r.EnginePort = 128 + kRack;
  }
  RackTable[1].Slots[9][0] = RackTable[1].Slots[10][0] = 1;
  RackTable[1].Slots[9][5] = RackTable[1].Slots[10][5] = kOwn;
  RackTable[2].Slots[9][0] = 1;
  RackTable[2].Slots[9][5] = kOwn;
  Service();
  // The remap sends every device its maps.
  Optocore_Remap(0, 255);
  Pump(1);
  warnings.clear();
  std::map<int, std::vector<uint16_t>> blocks;
  engine.sim.WithRing([&](enginesim::TOptocoreRing& ring) { blocks = ring.Device(0, kRack).OutputMap; });
  std::vector<int> starts;
  for (const auto& b : blocks) starts.push_back(b.first);
  EXPECT_EQ(starts, (std::vector<int>{0, 8, 16, 24, 32, 40, 48, 56, 64}));
  EXPECT_EQ(blocks[0][0], RackTable[1].OutputChannelPositions[0]);
  EXPECT_EQ(blocks[16][0], 0xFFFF) << "an empty slot of the first half";
  EXPECT_EQ(blocks[64][0], RackTable[2].OutputChannelPositions[0]);
  Optocore_RequestReadBack(0, kRack);
  Pump();
  EXPECT_TRUE(warnings.empty());
  // The second half's card reads back wrong: the notice names it.
  engine.sim.WithRing([&](enginesim::TOptocoreRing& ring) {
    for (auto& w : ring.Device(0, kRack).OutputMap[64]) ++w;
  });
  Optocore_RequestReadBack(0, kRack);
  Pump();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("output card 1\r\n"), std::string::npos);
  EXPECT_EQ(OptocoreRemapPending[0], 1u << kRack);
}

TEST_F(OptocoreRingThreadTest, DeviceMessagesOnlyFromConsolesOnTheRing) {
  // While polling the console reads the peer's signature: a console engine.
  StartRing(2);
  Service();
  ASSERT_TRUE(OptocoreKnownConsole(kPeerPort));
  const int before = OptocoreMessagesReceived;
  // A console's engine on device 7 is not on the loop.
  const std::string setGain = {7, char(optotype::AnalogSettings), 0, char(kRack), char(128), 0, char(0x9A)};
  std::string sealed = setGain;
  uint8_t sum = 0;
  for (char c : setGain) sum = uint8_t(sum + uint8_t(c));
  sealed.push_back(char(sum));
  engine.sim.SendChat(128 + 7, chatkind::OptocoreMessage, sealed);
  Pump(2);
  EXPECT_EQ(OptocoreMessagesReceived, before);
  engine.sim.SendChat(kPeerPort, chatkind::OptocoreMessage, sealed);
  Pump(2);
  EXPECT_EQ(OptocoreMessagesReceived, before + 1);
  // A remap request from an unknown console changes nothing either.
  engine.sim.SendChat(128 + 7, chatkind::RemapNotice, std::string(1, char(7)));
  Pump(2);
  EXPECT_FALSE(OptocoreRemapConfirmationPending);
}

// A device's signature read by the polling console goes to the other
// consoles as well; one passed on by another console fills the table here.
TEST_F(OptocoreRingThreadTest, SignaturesOfSingleDevicesArePassedBetweenConsoles) {
  engine.sim.WithRing([](enginesim::TOptocoreRing& ring) {
    auto& rack = ring.Device(0, kRack);
    rack.Type = 97;
    for (int i = 0; i < 8; ++i) rack.Signature[i] = uint8_t(0x10 + i);
  });
  StartRing(2);
  Service();
  ASSERT_EQ(OptocoreDevices[0][kRack].DeviceType, 97);
  std::vector<std::string> signatures;
  for (const auto& m : ChatTo(kPeerPort, chatkind::OptocoreMessage)) {
    if (uint8_t(m[1]) != optotype::RequestSignature) continue;
    EXPECT_NE(uint8_t(m[3]), 255) << "this console's own signature stays here";
    if (uint8_t(m[3]) == kRack) signatures.push_back(m);
  }
  ASSERT_FALSE(signatures.empty());
  const std::string& m = signatures[0];
  ASSERT_EQ(m.size(), 14u);
  EXPECT_EQ(uint8_t(m[4]), 97);
  EXPECT_EQ(uint8_t(m[5]), 0x10);
  // Device 15 as the peer read it.
  auto sealed = enginesim::TOptocoreRing::Seal({13, optotype::RequestSignature, 0, 15, 98, 1, 2, 3, 4, 5, 6, 7, 8, 0});
  engine.sim.SendChat(kPeerPort, chatkind::OptocoreMessage, std::string(sealed.begin(), sealed.end()));
  Pump(2);
  EXPECT_EQ(OptocoreDevices[0][15].DeviceType, 98);
  EXPECT_EQ(OptocoreDevices[0][15].Signature[7], 8);
  EXPECT_TRUE(ChatTo(kPeerPort, chatkind::OptocoreMessage).empty()) << "not passed back";
}

// Another console remaps: this console waits for its own device's system
// setup, then the Audio I-O panel shows the new state.
TEST_F(OptocoreRingThreadTest, ARemapByAnotherConsoleEndsWithTheOwnSystemSetup) {
  std::vector<std::string> infos;
  ModelConsoleHooks.ShowInformation = [&](const std::string& t, int, std::function<void()>) { infos.push_back(t); };
  int remaps = 0, refreshes = 0;
  LinkScreenHooks.RemapOptocore = [&](int) {
    ++remaps;
    Optocore_Remap(0, 255);
  };
  LinkScreenHooks.RefreshAudioIOCards = [&] { ++refreshes; };
  StartRing(2);
  Service();
  PeerSays(chatkind::RemapNotice, std::string(1, char(kPeer)));
  EXPECT_TRUE(OptocoreRemapConfirmationPending);
  EXPECT_EQ(remaps, 1);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0], "Remapping Optocore\r\nOptocore is being remapped by engine ID 6");
  // A second notice while waiting changes nothing.
  PeerSays(chatkind::RemapNotice, std::string(1, char(kPeer)));
  EXPECT_EQ(remaps, 1);
  Optocore_RequestMaps(0, 255);
  Pump();
  EXPECT_FALSE(OptocoreRemapConfirmationPending);
  EXPECT_EQ(refreshes, 1);
  ModelConsoleHooks.ShowInformation = nullptr;
  LinkScreenHooks = tLinkScreenHooks();
}

TEST_F(OptocoreRingThreadTest, SwitchingThePairSetsBothEnginesModes) {
  constexpr int kPartner = kOwn ^ 1;
  engine.sim.WithRing([](enginesim::TOptocoreRing& ring) {
    ring.Device(0, kPartner).Present = true;
    ring.Device(0, kPartner).Type = kOptocoreConsoleEngine;
  });
  StartRing(2);
  ASSERT_EQ(OptocorePollState, pollstate::Polling);
  ASSERT_TRUE(OptocoreIsPartner(0, kPartner));
  ChatTo(kPeerPort, 0);
  auto modes = [&] {
    std::pair<int, int> m;
    engine.sim.WithRing([&](enginesim::TOptocoreRing& ring) {
      m = {ring.Device(0, kOwn).Mode, ring.Device(0, kPartner).Mode};
    });
    return m;
  };
  // To master while polling: own engine active (5), the partner standby (1).
  Optocore_SwitchPair(0, 1);
  Pump(1);
  EXPECT_EQ(modes(), std::make_pair(5, 1));
  ASSERT_TRUE(engine.Settle());
  int topology = 0;
  for (const auto& m : engine.arrived)
    if (m.ID() == engineid::OptocoreTopology && m.Data(0) == 3) ++topology;
  EXPECT_EQ(topology, 1);
  // To standby while another console polls: the partner waits for this
  // console's next turn.
  OptocorePollState = pollstate::Idle;
  LinkNetworkHooks.AudioMaster = [] { return false; };
  Optocore_SwitchPair(0, 0);
  Pump(1);
  EXPECT_EQ(modes(), std::make_pair(1, 1));
  EXPECT_TRUE(OptocoreSwitchPending[0]);
  PeerSays(chatkind::PollingTimeslice, std::string{0, char(kPeer)});
  Service();
  EXPECT_FALSE(OptocoreSwitchPending[0]);
  EXPECT_EQ(modes(), std::make_pair(1, 5));
}

// The engine lock travels through the Audio I-O command, as the program
// registers it: a locked console that comes back hears of this console's
// lock again, and a locked console that times out is unlocked.
class OptocoreLockTest : public OptocoreRingThreadTest {
protected:
  void SetUp() override {
    OptocoreRingThreadTest::SetUp();
    InstallAudioIOCommands();
    LinkConsoleHooks.ExecuteCommand = [this](int id, int sub, int32_t index, int32_t value, uint8_t flag) {
      commands.push_back({sub, index, value});
      CommandList->Execute(uint16_t(id), uint16_t(sub), index, tCommandValue(value), flag != 0);
    };
    ModelNetworkHooks.MirroringPeer = [] { return true; };
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t, uint16_t sub, int32_t index, int32_t value, bool) {
      passedOn.push_back({sub, index, value});
    };
  }
  void TearDown() override {
    LinkConsoleHooks = tLinkConsoleHooks();
    NetworkLayerHooks = tNetworkLayerHooks();
    FreeCommandList();
    OptocoreRingThreadTest::TearDown();
  }
  struct tCommand {
    int Sub;
    int32_t Index, Value;
    bool operator==(const tCommand& o) const { return Sub == o.Sub && Index == o.Index && Value == o.Value; }
  };
  std::vector<tCommand> commands, passedOn;
};

TEST_F(OptocoreLockTest, TheLockCommandSetsTogglesAndPassesOn) {
  CommandList->Execute(2000, 25, 1 << 8 | 7, 1, true);
  EXPECT_EQ(OptocoreLockMask[1], 1u << 7);
  CommandList->Execute(2000, 25, 1 << 8 | 7, -1, false);
  EXPECT_EQ(OptocoreLockMask[1], 0u);
  CommandList->Execute(2000, 25, 16, 1, true);  // no bit for engine 16
  EXPECT_EQ(OptocoreLockMask[0], 0u);
  // Only the local changes go to the peers, marked as passed on; engine
  // 16's too, though it changed no mask.
  ASSERT_EQ(passedOn.size(), 2u);
  EXPECT_EQ(passedOn[0], (tCommand{25, 1 << 16 | 1 << 8 | 7, 1}));
  EXPECT_EQ(passedOn[1], (tCommand{25, 1 << 16 | 16, 1}));
}

TEST_F(OptocoreLockTest, ALockedConsoleIsReannouncedAndUnlockedOnTimeOut) {
  OptocoreLockMask[0] = uint16_t(1u << kOwn | 1u << kPeer);
  StartRing(4);
  // The peer appearing on the loop and its first running message each
  // re-announce this console's lock.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), tCommand{25, kOwn, 1}), 2);
  EXPECT_EQ(OptocoreLockMask[0], 1u << kOwn | 1u << kPeer);
  commands.clear();
  for (int i = 0; i < 21; ++i) Service();
  ASSERT_FALSE(OptocoreDevices[0][kPeer].Flags & ofRunning);
  EXPECT_EQ(commands, (std::vector<tCommand>{{25, kPeer, 0}}));
  EXPECT_EQ(OptocoreLockMask[0], 1u << kOwn);
  // A locked engine that leaves the loop is unlocked as well.
  OptocoreLockMask[0] |= uint16_t(1u << kPeer);
  commands.clear();
  engine.sim.WithRing([](enginesim::TOptocoreRing& ring) { ring.Device(0, kPeer).Present = false; });
  Service();
  EXPECT_EQ(commands, (std::vector<tCommand>{{25, kPeer, 0}}));
  EXPECT_EQ(OptocoreLockMask[0], 1u << kOwn);
}

// The pair of engines of a mirrored console (this console's engine 2 and
// its mirror 3) as the ring reports it.
class OptocorePairTest : public OptocoreRingThreadTest {
protected:
  static constexpr int kMirror = kOwn ^ 1;
  void SetUp() override {
    OptocoreRingThreadTest::SetUp();
    engine.sim.WithRing([](enginesim::TOptocoreRing& ring) {
      ring.Device(0, kMirror).Present = true;
      ring.Device(0, kMirror).Type = kOptocoreConsoleEngine;
    });
    LinkNetworkHooks.AudioMaster = [this] { return master; };
    LinkNetworkHooks.ConsoleConnected = [] { return true; };
    LinkNetworkHooks.SwitchAudioMaster = [this](bool m, const std::string& note) {
      master = m;
      notes.push_back(note);
    };
    LinkNetworkHooks.RefreshNetworkPanel = [this] { ++panelRefreshes; };
  }
  std::pair<int, int> Modes() {
    std::pair<int, int> m;
    engine.sim.WithRing([&](enginesim::TOptocoreRing& ring) { m = {ring.Device(0, kOwn).Mode, ring.Device(0, kMirror).Mode}; });
    return m;
  }
  bool master = false;
  std::vector<std::string> notes;
  int panelRefreshes = 0;
};

TEST_F(OptocorePairTest, AStandbyConsoleWhoseMirrorEngineGoesTakesOver) {
  StartRing(2);
  Service();
  ASSERT_EQ(OptocoreDevices[0][kMirror].DeviceType, kOptocoreConsoleEngine);
  ASSERT_TRUE(OptocoreMirrorPresent(0));
  EXPECT_TRUE(notes.empty()) << "not mirrored yet";
  ModelNetworkHooks.MirroringPeer = [] { return true; };
  engine.sim.WithRing([](enginesim::TOptocoreRing& ring) { ring.Device(0, kMirror).Present = false; });
  Service();
  EXPECT_EQ(notes, (std::vector<std::string>{"optocore: mirror device not detected"}));
  EXPECT_TRUE(master);
  EXPECT_GE(panelRefreshes, 1);
  EXPECT_EQ(Modes().first, 5) << "this console's engine is the active one";
}

TEST_F(OptocorePairTest, APartnerThatRefusesSwitchingLeavesThePairAlone) {
  StartRing(2);
  Service();
  ModelNetworkHooks.MirroringPeer = [] { return true; };
  LinkNetworkHooks.PartnerRefusesSwitching = [] { return true; };
  engine.sim.WithRing([](enginesim::TOptocoreRing& ring) { ring.Device(0, kMirror).Present = false; });
  Service();
  EXPECT_TRUE(notes.empty());
  EXPECT_FALSE(master);
}

TEST_F(OptocorePairTest, TheOwnEngineSwitchedByTheOtherMakesThisConsoleMaster) {
  // The engine reports itself active (mode 5): another engine switched it.
  engine.sim.WithRing([](enginesim::TOptocoreRing& ring) { ring.Device(0, kOwn).Mode = 5; });
  int portRefreshes = 0;
  LinkScreenHooks.RefreshAudioIOPorts = [&] { ++portRefreshes; };
  Service();
  EXPECT_TRUE(OptocoreDevices[0][kOwn].Flags & ofActiveHalf);
  EXPECT_EQ(notes, (std::vector<std::string>{"optocore: switched by other engine"}));
  EXPECT_TRUE(master);
  EXPECT_GE(portRefreshes, 1);
  // The same answer again changes nothing.
  Service();
  EXPECT_EQ(notes.size(), 1u);
  LinkScreenHooks = tLinkScreenHooks();
}

// A shared stage rack (type 24) on device 12 held by rack 1 of a built
// console: its input sockets' analog gain and phantom power travel between
// the consoles and the rack.
class OptocoreSharedRackTest : public OptocoreRingThreadTest {
protected:
  void SetUp() override {
    // The console world first: its reset empties the model's tables that
    // the ring fixture fills.
    consoletest::ResetConsoleWorld();
    OptocoreRingThreadTest::SetUp();
    tConsoleRec rec;
    rec.nInputs[0] = 1;
    ConsoleRec = rec;
    new tConsole(rec, "", "", "", "", "", "", "", "");
    TheConsole->CreateModules();
    // Rack 1 is this test's shared rack, none of the console's default set.
    tRackRec& r = RackTable[1];
    r = tRackRec();
    r.RackType = 24;
    r.ChannelMode = 64;
    r.EnginePort = 128 + kRack;
    r.ConnectState = RackConnect::ReceiveOnly;
    r.Slots[1][0] = 22;  // a mic card
    r.Slots[2][0] = 3;   // an AES out card
  }
  void TearDown() override {
    consoletest::ResetConsoleWorld();
    OptocoreRingThreadTest::TearDown();
  }
  static tController* Setting(int Socket, uint8_t Parameter) {
    tChannel* ch = TheConsole->FindChannelID(uint16_t(RackInputSocketGroup(1) << 8 | Socket));
    return ch ? ch->Module(0)->FindController(0, Parameter) : nullptr;
  }
  static std::string Sealed(std::vector<uint8_t> m) {
    m = enginesim::TOptocoreRing::Seal(m);
    return std::string(m.begin(), m.end());
  }
};

TEST_F(OptocoreSharedRackTest, SettingsFromAConsoleOnTheRingReachMicInputsOnly) {
  StartRing(2);
  Service();
  ASSERT_TRUE(OptocoreKnownConsole(kPeerPort));
  ASSERT_EQ(OptocorePollState, pollstate::Polling);
  ASSERT_NE(Setting(7, ci::socket::AnalogGain), nullptr);
  ASSERT_NE(Setting(7, ci::socket::Phantom), nullptr);
  const float aesGain = Setting(8, ci::socket::AnalogGain)->OutputValue;
  // Socket 7 sits on the mic card, socket 8 on the AES out card.
  const std::string settings = Sealed({8, optotype::AnalogSettings, 0, kRack, 128, 7, 0x9A, 0x9A, 0});
  engine.sim.SendChat(kPeerPort, chatkind::OptocoreMessage, settings);
  Pump(2);
  EXPECT_EQ(Setting(7, ci::socket::AnalogGain)->OutputValue, 20.0f);
  EXPECT_EQ(Setting(7, ci::socket::Phantom)->OutputValue, 1.0f);
  EXPECT_EQ(Setting(8, ci::socket::AnalogGain)->OutputValue, aesGain);
  EXPECT_EQ(Setting(8, ci::socket::Phantom)->OutputValue, 0.0f);
  // The polling console passes them on to the rack.
  uint8_t analog[2] = {};
  engine.sim.WithRing([&](enginesim::TOptocoreRing& ring) { std::memcpy(analog, ring.Device(0, kRack).Analog + 7, 2); });
  EXPECT_EQ(analog[0], 0x9A);
  EXPECT_EQ(analog[1], 0x9A);
  // The same from an engine that is no console on the ring changes nothing.
  const std::string other = Sealed({7, optotype::AnalogSettings, 0, kRack, 128, 7, 0x06, 0});
  engine.sim.SendChat(128 + 7, chatkind::OptocoreMessage, other);
  Pump(2);
  EXPECT_EQ(Setting(7, ci::socket::AnalogGain)->OutputValue, 20.0f);
  EXPECT_EQ(Setting(7, ci::socket::Phantom)->OutputValue, 1.0f);
}

TEST_F(OptocoreSharedRackTest, TheRemapNoticeNamesTheRackAsTheIOScreensDo) {
  tConsole::FindGroup(uint8_t(RackInputSocketGroup(1)))->Name = "Stage Left";
  Optocore_RemapRequired(0, kRack);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("for device ID 1.13 (" + TheConsole->GetRackNumberName(1) + ") "), std::string::npos);
  EXPECT_NE(warnings[0].find("(1:Stage Left) "), std::string::npos) << warnings[0];
}

TEST_F(OptocoreSharedRackTest, AConsoleThatOnlyReceivesReadsTheRacksSettings) {
  engine.sim.WithRing([](enginesim::TOptocoreRing& ring) {
    auto& rack = ring.Device(0, kRack);
    rack.Type = 144;  // an interface box: its port settings are read
    rack.Analog[0] = 0x80 | 16;  // 10 dB with phantom power
    rack.Analog[3] = 36;         // 30 dB
  });
  Service();
  // The first read learns the rack's type from its signature, the second
  // asks for the settings too.
  for (int round = 0; round < 2; ++round) {
    Optocore_SetRequestMask(0, kRack);
    Optocore_RequestMaps(0, kRack);
    Pump();
  }
  // The request covered the mic card's eight sockets.
  bool asked = false;
  for (const auto& m : RingTaken())
    if (m[1] == optotype::RequestAnalogSettings) asked = m[3] == kRack && m[5] == 0 && m[6] == 8;
  EXPECT_TRUE(asked);
  EXPECT_EQ(Setting(0, ci::socket::AnalogGain)->OutputValue, 10.0f);
  EXPECT_EQ(Setting(0, ci::socket::Phantom)->OutputValue, 1.0f);
  EXPECT_EQ(Setting(3, ci::socket::AnalogGain)->OutputValue, 30.0f);
  EXPECT_EQ(Setting(3, ci::socket::Phantom)->OutputValue, 0.0f);
}

TEST_F(OptocoreSharedRackTest, TheAudioMasterSendsItsSettingsToConsolesAndRack) {
  RackTable[1].ConnectState = RackConnect::FullControl;
  engine.sim.WithRing([](enginesim::TOptocoreRing& ring) { ring.Device(0, kRack).Type = 144; });
  StartRing(2);
  Service();
  ASSERT_EQ(OptocorePollState, pollstate::Polling);
  ChatTo(kPeerPort, chatkind::OptocoreMessage);
  Setting(1, ci::socket::AnalogGain)->OutputValue = 30.0f;
  Setting(1, ci::socket::Phantom)->OutputValue = 1.0f;
  // Reading the rack's maps flags the mic slot; the next tick sends it.
  Optocore_SetRequestMask(0, kRack);
  Optocore_RequestMaps(0, kRack);
  EXPECT_TRUE(RackTable[1].Slots[1][4] & 0x40);
  Optocore_ServiceGroupLinks();
  EXPECT_FALSE(RackTable[1].Slots[1][4] & 0x40);
  const auto passed = ChatTo(kPeerPort, chatkind::OptocoreMessage);
  ASSERT_EQ(passed.size(), 1u);
  const std::string& m = passed[0];
  ASSERT_EQ(m.size(), 4u + 2 + 8 + 1);
  EXPECT_EQ(uint8_t(m[1]), optotype::AnalogSettings);
  EXPECT_EQ(uint8_t(m[3]), kRack);
  EXPECT_EQ(uint8_t(m[4]), 0x80);
  EXPECT_EQ(uint8_t(m[5]), 0);
  EXPECT_EQ(uint8_t(m[7]), 0x80 | 36);
  uint8_t rackGot = 0;
  engine.sim.WithRing([&](enginesim::TOptocoreRing& ring) { rackGot = ring.Device(0, kRack).Analog[1]; });
  EXPECT_EQ(rackGot, 0x80 | 36);
  // Nothing flagged: nothing more goes.
  Optocore_ServiceGroupLinks();
  EXPECT_TRUE(ChatTo(kPeerPort, chatkind::OptocoreMessage).empty());
}

TEST_F(OptocoreSharedRackTest, AnOperatorsGainChangeTravelsOnTheNextTick) {
  RackTable[1].ConnectState = RackConnect::FullControl;
  StartRing(2);
  Service();
  ASSERT_EQ(OptocorePollState, pollstate::Polling);
  ChatTo(kPeerPort, chatkind::OptocoreMessage);
  // The operator turns the gain of socket 2, on the mic card in slot 1.
  tController* gain = Setting(2, ci::socket::AnalogGain);
  gain->SetFromSurface(false, 40.0f);
  ServiceRTControls();
  EXPECT_TRUE(RackTable[1].Slots[1][4] & 0x40) << "the socket module marks the slot instead of sending";
  Optocore_ServiceGroupLinks();
  const auto passed = ChatTo(kPeerPort, chatkind::OptocoreMessage);
  ASSERT_EQ(passed.size(), 1u);
  EXPECT_EQ(uint8_t(passed[0][6 + 2]), uint8_t(gain->OutputValue) + 6);
  uint8_t rackGot = 0;
  engine.sim.WithRing([&](enginesim::TOptocoreRing& ring) { rackGot = ring.Device(0, kRack).Analog[2]; });
  EXPECT_EQ(rackGot, uint8_t(gain->OutputValue) + 6);
}

}  // namespace
