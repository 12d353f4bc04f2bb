// The control room's monitoring in the normal run: the console starts from
// a session with a stereo monitoring source on source button 1 (fed by a
// stereo input) and a stereo speaker set on speaker button A (the local
// rack's first two output sockets, each speaker with its own trim and
// delay). A mirroring second console presses source 1: the engine
// simulator hears two monitor-matrix inputs routed to the input's signals
// and their nodes. It presses speaker A: every input's nodes are cleared
// and the set's output gains and delays go to the monitor outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "NormalRun.h"
#include "SecondConsole.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/MonitorSources.h"
#include "network/NetTestPlace.h"
#include "screens/monitoring/GroupToGroup.h"
#include "support/ConsoleFixture.h"
#include "tools/sim/netpeer/NetPeerSim.h"

namespace {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::WaitUntil;

// The control room's source 1 and speaker A keys: parameters 81 and 75 of
// its module 24 on the monitoring channel (type 8, number 0).
constexpr uint8_t kControlRoomModule = 24, kMonitoringType = 8, kSource1 = 81, kSpeakerA = 75;
// The engine's monitor matrix (module 8) and monitor outputs (section 3).
constexpr uint16_t kInputRouteID = 0x0800, kNodeGainID = 0x0824, kNodeOffID = 0x0825;
constexpr uint16_t kOutputGainID = 0x1021, kOutputDelayID = 0x1308, kOutputSection = 0x3000;
constexpr int32_t kRackOutputs = 0x4E000000;
constexpr float kDelays[2] = {0.002f, 0.004f};
constexpr float kTrims[2] = {0, -6};
constexpr float kCalibration = -10;

void WriteMonitoringSession(const std::string& Home) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  InstallGroupToGroupSources();
  ConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
  ConsoleRec.nInputs[0] = 2;
  ConsoleRec.nInputs[1] = 1;
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  TheConsole->BuildBanks();
  tChannel* stereo = nullptr;
  const tGroup* inputs = tConsole::FindGroup(cgInputs1);
  for (int i = 0; inputs && i < inputs->Count(); ++i)
    if (inputs->Channel(i)->StereoMode() == 2) stereo = inputs->Channel(i);
  ASSERT_NE(stereo, nullptr);
  SourcesList().Clear();
  SpeakersList().Clear();
  SpeakersList().LastAssignedID = 0;
  auto* source = new tAudioSource(2);
  source->Name = "Stereo in";
  source->SetSourceRoutes(stereo);
  source->AssignedButton = 1;
  SourcesList().Add(source);
  auto* set = new tSpeakers(2);
  set->Name = "Mains";
  set->AssignedButton = 1;
  // Calibration 1 stands in for the volume: the set's level is its own.
  set->OnFlags = tSpeakers::kDelayOn | 1;
  set->CalibratedLevel[0] = kCalibration;
  for (int i = 0; i < 2; ++i) {
    set->SpeakerData[size_t(i)].OutputRoute = kRackOutputs + (i << 16);
    set->SpeakerData[size_t(i)].TrimLevel = kTrims[i];
    set->SpeakerDelays[size_t(i)] = kDelays[i];
  }
  SpeakersList().Add(set);
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  SourcesList().Clear();
  SpeakersList().Clear();
  SpeakersList().LastAssignedID = 0;
  consoletest::ResetConsoleWorld();
}

// The peer's change of a control-room key, as a mirrored console sends it.
std::vector<uint8_t> ControlRoomKey(uint8_t Parameter, float Value) {
  netsim::tEntry e{};
  const uint8_t id[5] = {Parameter, kControlRoomModule, 0, 0, kMonitoringType};
  std::memcpy(e.ID, id, 5);
  std::memcpy(e.Tail, &Value, 4);
  return netsim::BulkMessage(0, {e});
}

float Bits(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

}  // namespace

TEST(MonitoringProgram, ASourceAndASpeakerSetPressedFromAPeerDriveTheMonitorMatrix) {
  NormalRun run;
  const int offset = nettest::FreshPortOffset();
  programtest::OnLoopbackNetwork(run, offset);
  std::ofstream(run.Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\n";
  ASSERT_NO_FATAL_FAILURE(WriteMonitoringSession(run.Home()));
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; },
                        20s * kSlow))
      << run.Log();
  netsim::tNetPeerSim peer(programtest::SecondConsoleOptions(offset));
  ASSERT_TRUE(programtest::PeerJoined(peer, run));
  // The peer mirrors this console.
  const uint8_t mirror[5] = {4, 0, 0, 0, 0};
  ASSERT_TRUE(peer.Send(netsim::Frame(0, mirror, 0, {1, 0, 0, 0})));

  // Source 1 pressed: its two legs take inputs 1 and 2, each routed to a
  // signal, and their nodes follow. The press is sent again until the
  // console has taken the mirroring.
  std::set<uint16_t> routed, noded;
  ASSERT_TRUE(WaitUntil(
      [&] {
        run.engine.ClearReceived();
        peer.Send(ControlRoomKey(kSource1, 1));
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& Received) {
              for (const auto& m : Received) {
                if (m.ID() == kInputRouteID && m.N() >= 2 && (m.Data(0) != 0 || m.Data(1) != 0))
                  routed.insert(m.Channel());
                if ((m.ID() == kNodeGainID || m.ID() == kNodeOffID) && m.Channel() < 2) noded.insert(m.Channel());
              }
              return routed.size() == 2 && noded.size() == 2;
            },
            3000 * kSlow);
      },
      40s * kSlow))
      << "routed inputs " << routed.size() << ", inputs with nodes " << noded.size() << "\n" << run.Log();
  EXPECT_EQ(routed, (std::set<uint16_t>{0, 1}));

  // Speaker A pressed: all 64 inputs' 16 nodes off, the two monitor
  // outputs' gains (the calibration level and each speaker's trim) and
  // delays.
  run.engine.ClearReceived();
  ASSERT_TRUE(peer.Send(ControlRoomKey(kSpeakerA, 1)));
  std::set<std::pair<uint16_t, uint16_t>> cleared;
  std::map<uint16_t, float> gains, delays;
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& Received) {
        for (const auto& m : Received) {
          if (m.N() < 1) continue;
          if (m.ID() == kNodeOffID && m.Data(0) == 1) cleared.insert({m.Band(), m.Channel()});
          if (m.ID() == kOutputGainID && m.Band() == kOutputSection) gains[m.Channel()] = Bits(m.Data(0));
          if (m.ID() == kOutputDelayID && m.Band() == kOutputSection) delays[m.Channel()] = Bits(m.Data(0));
        }
        return cleared.size() == 64 * 16 && gains.size() == 2 && delays.size() == 2;
      },
      20000 * kSlow))
      << "nodes cleared " << cleared.size() << ", output gains " << gains.size() << ", delays " << delays.size()
      << "\n"
      << run.Log();
  ASSERT_EQ(delays.size(), 2u);
  EXPECT_FLOAT_EQ(delays[0], kDelays[0]);
  EXPECT_FLOAT_EQ(delays[1], kDelays[1]);
  ASSERT_EQ(gains.size(), 2u);
  for (uint16_t out = 0; out < 2; ++out)
    EXPECT_NEAR(gains[out], std::pow(10.0f, (kCalibration + kTrims[out]) / 20), 1e-4f) << "output " << out;
}
