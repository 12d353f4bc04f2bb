// Cues on the running console. The work surface has the timecode section
// (relays 1 to 16) and a GPIO/MIDI board (17 to 32) beside the master
// section and the bays; an OSC device on loopback drives the console
// through the command relay as a macro step would (ExecuteConsoleCommand),
// and a second console on the loopback network mirrors it.
//
// The console starts from a session of two cues, written by a console
// built here: cue 100 holds input 1's fader at -20 dB, cue 200 holds it at
// -5 dB, crossfaded over one second, with GPO relays 2 and 18 in scope.
// "Fire Next Snapshot" (1800/233) from the device recalls cue 200: input
// 1's level reaches the engine ramped over the crossfade, ending at the
// cue's level; the engine's setting 0x0019 goes to 1 and back to 0; the
// relays reach both boards; the peer hears the fire once. "Undo Snapshot"
// (1800/251) takes the level back. The peer's own fire recalls the cue
// again and is not sent back to it; an update from the device reaches the
// peer once.
//
// Started with no cue, the first cue stored from the device lights the
// recall keys (switches 39 and 40) on the master section and reaches the
// peer once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BoardShown.h"
#include "NormalRun.h"
#include "SecondConsole.h"
#include "console/sessions/SessionFile.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "platform/net/Net.h"
#include "screens/monitoring/GroupToGroup.h"
#include "snapshots/PivexProcessors.h"
#include "snapshots/SnapshotList.h"
#include "support/ConsoleFixture.h"
#include "support/LoopbackPort.h"
#include "surface/assign/SurfaceAssign.h"
#include "tools/sim/netpeer/NetPeerSim.h"
#include "tools/sim/osc/OSCPeer.h"

// A named namespace: the program tests share unity units.
namespace snapshotrecallprogram {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::WaitUntil;

constexpr uint16_t kFaderLevelID = 0x1021, kRecallSettingID = 0x0019;
// Engine setting 0x0019 goes out as the setting + 1.
constexpr uint32_t kRecallRunning = 2, kRecallEnded = 1;
constexpr uint8_t kLevel = 33;
constexpr uint16_t kInput1 = uint16_t(cgInputs1 << 8);
constexpr float kCue100Db = -20, kCue200Db = -5;
constexpr uint16_t kCrossfadeQuarterFrames = 100;  // one second at 25 frames
constexpr uint16_t kRelaysScope = 0x0002;
constexpr int kMasterPort = 0, kTimecodePort = 3, kGPIOPort = 4;
constexpr uint16_t kSnapshots = 1800, kFireNext = 233, kUndo = 251, kInsertNew = 211, kUpdateCurrent = 203;

float Gain(float Db) { return std::pow(10.0f, Db / 20); }
bool Near(float A, float B) { return std::fabs(A - B) < 1e-3f; }

// The session the console starts from: four inputs, the two cues, cue 100
// the current one and the console as it holds.
void WriteSessionWithCues(const std::string& Home) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  // Groups carry their feed matrices, and the console its processor group,
  // as in the program, so that the program reads the session back.
  InstallGroupToGroupSources();
  InstallPivexProcessors();
  ConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
  ConsoleRec.nInputs[0] = 4;
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  TheConsole->BuildBanks();
  tChannel* input = TheConsole->FindChannelID(kInput1);
  ASSERT_NE(input, nullptr);
  tController* level = input->FindController(tControlID(kLevel, mtFader, 0, uint8_t(kInput1), uint8_t(kInput1 >> 8)));
  ASSERT_NE(level, nullptr);
  tSnapshotList& list = SnapshotList();
  list.Clear();
  level->SetOutputValue(true, true, kCue200Db);
  tConsoleSnapshot& second = list.Add(tConsoleSnapshot::Create(nullptr, 200, false, false, false, false));
  second.Name = "Two";
  // The cue's window and input 1's fader each crossfade; the fader's
  // module snapshot is cue 200's alone (cue 100 holds another level).
  second.CrossFadeTime = kCrossfadeQuarterFrames;
  bool faded = false;
  for (tChannelSnapshot& ch : second.Channels)
    if (ch.ChannelID == kInput1)
      for (tModuleSnapshot& m : ch.ModuleSnapshots)
        if (m.TypeID == mtFader) m.CrossfadeTime = kCrossfadeQuarterFrames, faded = true;
  ASSERT_TRUE(faded) << "cue 200 holds no fader of input 1";
  second.MiscScope = uint16_t(second.MiscScope | kRelaysScope);
  tRelaySet relays = 0;
  SetRelay(relays, 2, 1);
  SetRelay(relays, 18, 1);
  for (size_t i = 0; i < 8; ++i) second.RelaySnapshot[i] = uint8_t(relays.Stored() >> (8 * i));
  level->SetOutputValue(true, true, kCue100Db);
  tConsoleSnapshot first = tConsoleSnapshot::Create(nullptr, 100, false, false, false, false);
  first.Name = "One";
  list.Insert(0, std::move(first));
  list.CurrentSnapshotIndex = 0;
  list.SurfaceSnapshotIndex = 0;
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

// The device's command set: an input fader (to know the relay listens)
// and the cue list's commands, as a table saved by another build.
std::string SavedTable() {
  auto row = [](uint16_t Sub, const char* Path) {
    char id[16];
    std::snprintf(id, sizeof id, "%02X%02X00%02X%02X", Sub & 0xFF, Sub >> 8, kSnapshots & 0xFF, kSnapshots >> 8);
    return std::string("F\t1800\t") + id + "\t0\t0\t0\t0\t0\t0\t0\t" + Path + "\t\n";
  };
  return "H\tTarsine bridge commands of another build\n"
         "F\t1\t210C000001\t0\t1\t0\t1\t0\t0\t0\t/Inputs/*/fader\t\n" +
         row(kFireNext, "/Snapshots/FireNext") + row(kUndo, "/Snapshots/Undo") +
         row(kInsertNew, "/Snapshots/Insert") + row(kUpdateCurrent, "/Snapshots/Update");
}

oscsim::tPeerArg Int(int32_t V) {
  oscsim::tPeerArg a;
  a.Tag = 'i';
  a.Int = V;
  return a;
}
oscsim::tPeerArg Real(float V) {
  oscsim::tPeerArg a;
  a.Tag = 'f';
  a.Real = V;
  return a;
}

// The levels the engine heard for one channel, in order, from the received
// messages.
struct tHeardLevels {
  uint16_t Band = 0, Channel = 0;
  std::vector<float> Levels;
};
std::vector<tHeardLevels> LevelsHeard(const std::vector<enginesim::SimMessage>& Received) {
  std::vector<tHeardLevels> heard;
  for (const auto& m : Received) {
    if (m.Words.size() <= 4 || m.ID() != kFaderLevelID) continue;
    auto it = std::find_if(heard.begin(), heard.end(),
                           [&](const tHeardLevels& h) { return h.Band == m.Band() && h.Channel == m.Channel(); });
    if (it == heard.end()) it = heard.insert(heard.end(), tHeardLevels{m.Band(), m.Channel(), {}});
    it->Levels.push_back(enginesim::BitsFloat(m.Data(0)));
  }
  return heard;
}

// How often the peer heard a snapshot command (category 1) of that sub.
int PeerHeard(const std::vector<netsim::tWireMessage>& Received, uint16_t Sub) {
  return int(std::count_if(Received.begin(), Received.end(), [&](const netsim::tWireMessage& m) {
    return m.Size() >= 20 && m.Category() == 1 && m.IDhi() == kSnapshots && m.IDlo() == Sub;
  }));
}

class SnapshotRecallRun {
public:
  SnapshotRecallRun() {
    run.SurfaceCommands = true;
    run.ExtraBoards = {"130", "129"};
    std::filesystem::copy_file(CONTROL_RELAY_FILE, run.Home() + "/libControlRelay.so");
    relayPort = testsupport::FreeLoopbackPort(true);
    std::ofstream(run.Home() + "/Tarsine5.ini")
        << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nExternalControlEnabled=1\nMirroringMode=2\n";
    std::ofstream(run.Home() + "/ControlRelay.devices")
        << "D\tOSC peer\t127.0.0.1\t" << device.Port() << "\t" << relayPort << "\t3\t0\n";
    std::ofstream(run.Home() + "/ControlRelay.cmds") << SavedTable();
  }
  // Input 2's fader from the device until the engine hears it: the relay
  // has opened its port (a datagram before that is lost).
  bool RelayListening() {
    return WaitUntil(
        [&] {
          run.engine.ClearReceived();
          if (!device.Send("127.0.0.1", relayPort, "/Inputs/2/fader", {Real(-12)})) return false;
          return run.engine.WaitFor(
              [&](const std::vector<enginesim::SimMessage>& Received) {
                for (const auto& m : Received)
                  if (m.Words.size() > 4 && m.ID() == kFaderLevelID && Near(enginesim::BitsFloat(m.Data(0)), Gain(-12)))
                    return true;
                return false;
              },
              uint32_t(1000 * kSlow));
        },
        20s * kSlow);
  }
  // Started, joined by the peer, which mirrors this console, and the
  // device heard.
  ::testing::AssertionResult Start() {
    if (!device.Started()) return ::testing::AssertionFailure() << "no OSC device";
    if (auto started = programtest::StartJoinedBySecondConsole(run, peer); !started) return started;
    const uint8_t mirror[5] = {4, 0, 0, 0, 0};
    if (!peer->Send(netsim::Frame(0, mirror, 0, {1, 0, 0, 0})))
      return ::testing::AssertionFailure() << "the peer could not ask to mirror";
    if (!RelayListening()) return ::testing::AssertionFailure() << "the device never reached the engine\n" << run.Log();
    return ::testing::AssertionSuccess();
  }
  // One command from the device, as a macro step gives it.
  bool Device(const std::string& Path) { return device.Send("127.0.0.1", relayPort, Path, {Int(1)}); }
  // Waits until one channel's levels at the engine end at Db, and gives
  // them.
  bool LevelReached(float Db, std::vector<float>& Levels) {
    return run.engine.WaitFor(
        [&](const std::vector<enginesim::SimMessage>& Received) {
          for (const tHeardLevels& h : LevelsHeard(Received))
            if (!h.Levels.empty() && Near(h.Levels.back(), Gain(Db))) {
              Levels = h.Levels;
              return true;
            }
          return false;
        },
        uint32_t(20000 * kSlow));
  }
  // Engine setting 0x0019 went to 1 and, after that, back to 0.
  bool RecallSettingWentUpAndDown() {
    return run.engine.WaitFor(
        [](const std::vector<enginesim::SimMessage>& Received) {
          bool up = false;
          for (const auto& m : Received) {
            if (m.Words.size() <= 4 || m.ID() != kRecallSettingID) continue;
            if (m.Data(0) == kRecallRunning) up = true;
            if (up && m.Data(0) == kRecallEnded) return true;
          }
          return false;
        },
        uint32_t(20000 * kSlow));
  }

  NormalRun run;
  oscsim::tOSCPeer device;
  std::optional<netsim::tNetPeerSim> peer;
  uint16_t relayPort = 0;
};

TEST(SnapshotRecallProgram, FireNextFromAMacroStepAndFromAPeerRecallsTheNextCueAndUndoTakesItBack) {
  SnapshotRecallRun x;
  NormalRun& run = x.run;
  ASSERT_NO_FATAL_FAILURE(WriteSessionWithCues(run.Home()));
  ASSERT_TRUE(x.Start()) << run.Log();
  netsim::tNetPeerSim& peer = *x.peer;

  // Fire next from the device: cue 200 over its crossfade.
  run.engine.ClearReceived();
  peer.ClearReceived();
  ASSERT_TRUE(x.Device("/Snapshots/FireNext"));
  std::vector<float> levels;
  ASSERT_TRUE(x.LevelReached(kCue200Db, levels)) << "input 1 never reached cue 200's level\n" << run.Log();
  // Ramped: several words on the way up from cue 100's level, none past
  // the cue's.
  EXPECT_GE(levels.size(), 3u);
  EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end())) << ::testing::PrintToString(levels);
  EXPECT_GT(levels.front(), Gain(kCue100Db) - 1e-3f) << ::testing::PrintToString(levels);
  EXPECT_TRUE(x.RecallSettingWentUpAndDown()) << "engine setting 0x0019 did not go to 1 and back to 0";

  // The relays on both GPIO boards: relay 2 on the timecode section, relay
  // 18 (the second board's relay 2) on the GPIO/MIDI board.
  for (int port : {kTimecodePort, kGPIOPort}) {
    SCOPED_TRACE(port);
    EXPECT_TRUE(WaitUntil([&] { return programtest::RelaysShown(run.SurfaceShow(port)) == std::vector<int>{2}; },
                          10s * kSlow))
        << run.SurfaceShow(port);
  }
  // Passed on to the peer once.
  EXPECT_TRUE(peer.WaitFor([](const auto& Received) { return PeerHeard(Received, kFireNext) >= 1; },
                           int(10000 * kSlow)))
      << "the peer never heard the fire";

  // Undo from the device: cue 100's level back at the engine.
  run.engine.ClearReceived();
  ASSERT_TRUE(x.Device("/Snapshots/Undo"));
  EXPECT_TRUE(x.LevelReached(kCue100Db, levels)) << "undo did not take input 1 back\n" << run.Log();
  EXPECT_TRUE(peer.WaitFor([](const auto& Received) { return PeerHeard(Received, kUndo) >= 1; }, int(10000 * kSlow)))
      << "the peer never heard the undo";

  // The peer's fire next from cue 100, as a mirrored console sends it.
  run.engine.ClearReceived();
  ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, kSnapshots, kFireNext, 0, 0)));
  EXPECT_TRUE(x.LevelReached(kCue200Db, levels)) << "the peer's fire did not recall cue 200\n" << run.Log();

  // An update from the device reaches the peer once; the peer's own
  // fire, heard before it, was not sent back.
  ASSERT_TRUE(x.Device("/Snapshots/Update"));
  ASSERT_TRUE(peer.WaitFor([](const auto& Received) { return PeerHeard(Received, kUpdateCurrent) >= 1; },
                           int(10000 * kSlow)))
      << "the peer never heard the update";
  const auto received = peer.Received();
  EXPECT_EQ(PeerHeard(received, kFireNext), 1);
  EXPECT_EQ(PeerHeard(received, kUndo), 1);
  EXPECT_EQ(PeerHeard(received, kUpdateCurrent), 1);
}

TEST(SnapshotRecallProgram, TheFirstCueStoredFromAMacroStepLightsTheRecallKeysAndReachesThePeerOnce) {
  SnapshotRecallRun x;
  NormalRun& run = x.run;
  ASSERT_TRUE(x.Start()) << run.Log();
  netsim::tNetPeerSim& peer = *x.peer;
  std::vector<tLEDMapEntry> keys;
  for (int key : {39, 40}) {
    keys.push_back(SwitchLEDEntry(40, key));
    ASSERT_EQ(keys.back().Kind, tLEDMapEntry::LED) << key;
    EXPECT_EQ(programtest::LEDShown(run.SurfaceShow(kMasterPort), keys.back().Hi, keys.back().Lo), 0)
        << "recall key " << key << " lit with no cue";
  }
  ASSERT_TRUE(x.Device("/Snapshots/Insert"));
  for (const tLEDMapEntry& led : keys)
    EXPECT_TRUE(WaitUntil([&] { return programtest::LEDShown(run.SurfaceShow(kMasterPort), led.Hi, led.Lo) > 0; },
                          10s * kSlow))
        << run.SurfaceShow(kMasterPort);
  ASSERT_TRUE(peer.WaitFor([](const auto& Received) { return PeerHeard(Received, kInsertNew) >= 1; },
                           int(10000 * kSlow)))
      << "the peer never heard the store";
  // Heard behind the store: the store came once.
  ASSERT_TRUE(x.Device("/Snapshots/Update"));
  ASSERT_TRUE(peer.WaitFor([](const auto& Received) { return PeerHeard(Received, kUpdateCurrent) >= 1; },
                           int(10000 * kSlow)))
      << "the peer never heard the update";
  EXPECT_EQ(PeerHeard(peer.Received(), kInsertNew), 1);
}

}  // namespace snapshotrecallprogram
