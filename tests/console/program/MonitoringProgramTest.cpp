// The control room's monitoring in the normal run: the console starts from
// a session with a stereo monitoring source on source button 1 (fed by a
// stereo input) and a stereo speaker set on speaker button A (the local
// rack's first two output sockets, each speaker with its own trim and
// delay). A mirroring second console presses source 1: the engine
// simulator hears two monitor-matrix inputs routed to the input's signals
// and their nodes. It presses speaker A: every input's nodes are cleared
// and the set's output gains and delays go to the monitor outputs.
//
// The operator's monitoring from the Setup menu: the "Monitoring" row
// opens the monitoring panel, a source readout the Sources panel, whose
// "NEW" 5.1 key puts a 5.1 source on that button; a mirroring second
// console names and routes it and makes a stereo speaker set on B through
// the Sources and Speakers panels' commands; the master section's
// switches select them and light their LEDs, fader 15 sets the volume, an
// up-mix preset saved from the source is recalled onto another 5.1
// source, and the speaker check solos one speaker until it closes. The floating monitoring controls, dragged onto
// the first meter bridge, come back there when the console starts again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BayScreens.h"
#include "BoardShown.h"
#include "NormalRun.h"
#include "SecondConsole.h"
#include "console/sessions/SessionFile.h"
#include "core/engine/EngineHeader.h"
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
#include "surface/assign/SurfaceAssign.h"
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

namespace monitoringprogram {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

// The command groups of the monitoring panels.
constexpr uint16_t kMonitoringPanel = 1600, kSources = 1601, kSpeakers = 1602, kSpeakerCheck = 1605,
                   kFloatingControls = 1609, kUpMixPresets = 1640;
// Their sub-IDs used here.
constexpr uint16_t kNewSource = 1, kRenameSource = 2, kAssignSource = 3, kSourceRoute = 4, kAdjustLeg0 = 13;
constexpr uint16_t kNewSpeakers = 1, kAssignSpeakers = 3, kSpeakerOutputRoute = 6, kSpeakerDelay = 10,
                   kSpeakerDelaySwitch = 14;
constexpr uint16_t kRecallPreset = 200, kNewPreset = 201;
// The control room's keys on its module 24 of the monitoring channel.
constexpr uint8_t kControlRoomModule = 24, kMonitoringType = 8, kFirstSourceKey = 81, kSolosKey = 102,
                  kLeftSpeakerSolo = 103;
// The master section (board type 40 on port 0) and its monitoring switches:
// sources 1 to 8 from 75 on, speakers a to c from 92 on; fader 15 is the
// monitor volume.
constexpr int kMasterBoard = 0, kMasterSection = 40, kVolumeFader = 15;
constexpr int SourceSwitch(int Button) { return 74 + Button; }
constexpr int SpeakerSwitch(int Button) { return 91 + Button; }
// The engine's monitor matrix (module 8) and monitor outputs (section 3).
constexpr uint16_t kInputRouteID = 0x0800, kNodeGainID = 0x0824, kNodeOffID = 0x0825;
constexpr uint16_t kOutputGainID = 0x1021, kOutputMuteID = 0x1022, kOutputDelayID = 0x1308, kOutputSection = 0x3000;
constexpr int32_t kRackOutputs = 0x4E000000;
// A 5.1 source's legs by the routes they take when rippled in stem order
// 1 (L, R, C, LFE, Sl, Sr): leg kRippled51[i] takes the i-th route.
constexpr int kRippled51[6] = {0, 2, 1, 5, 3, 4};
// Ten feet of delay at 1126 feet a second.
constexpr float kTenFeet = 10.0f / 1126.0f;
// The Setup key, its menu panel under the key row, and the "Monitoring"
// row, eighth in the panel.
constexpr int kSetupKeyX = 982, kSetupKeyY = 16, kSetupPanelLeft = 939, kSetupPanelTop = 33;
constexpr int kMonitoringRowX = kSetupPanelLeft + 43, kMonitoringRowY = kSetupPanelTop + 232 + 16;

// The monitoring panel at the screen's bottom right (720 by 404), source
// 2's readout (150 wide) right of its key in the first column's second
// row; the Sources panel (820 wide) centred at top 32, its "NEW" 5.1 key
// (96 by 26) the fifth of the keys under its list.
constexpr int kMonitoringPanelLeft = 1014 - 720, kMonitoringPanelTop = 768 - 404;
constexpr int kSource2ReadoutX = kMonitoringPanelLeft + 10 + 44 + 150 / 2, kSource2ReadoutY = kMonitoringPanelTop + 88 + 10;
constexpr int kSourcesPanelLeft = (1024 - 820) / 2, kSourcesPanelTop = 32;
constexpr int kNew51X = kSourcesPanelLeft + 8 + 96 / 2, kNew51Y = kSourcesPanelTop + 348 + 4 * 30 + 26 / 2;

// Eight mono inputs and no monitoring source or speaker set; the engine
// signal (the header's second word) of each input channel.
void WriteEightInputsSession(const std::string& Home, std::vector<uint32_t>& InputSignals) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  InstallGroupToGroupSources();
  ConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
  ConsoleRec.nInputs.fill(0);
  ConsoleRec.nInputs[0] = 8;
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  TheConsole->BuildBanks();
  const tGroup* inputs = tConsole::FindGroup(cgInputs1);
  ASSERT_TRUE(inputs && inputs->Count() == 8);
  InputSignals.clear();
  for (int i = 0; i < 8; ++i) {
    tEngineHeader h;
    inputs->Channel(i)->ResultSignalID(h);
    InputSignals.push_back(h.Word2());
  }
  SourcesList().Clear();
  SpeakersList().Clear();
  SpeakersList().LastAssignedID = 0;
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

int32_t FloatBits(float f) {
  int32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

std::vector<uint8_t> Command(uint16_t Group, uint16_t Sub, int32_t Index, int32_t Value) {
  return netsim::CommandMessage(1, Group, Sub, Index, Value);
}

// The peer's change of a control-room key, as a mirrored console sends it.
std::vector<uint8_t> ControlRoomKeyOf(uint8_t Parameter, float Value) {
  netsim::tEntry e{};
  const uint8_t id[5] = {Parameter, kControlRoomModule, 0, 0, kMonitoringType};
  std::memcpy(e.ID, id, 5);
  std::memcpy(e.Tail, &Value, 4);
  return netsim::BulkMessage(0, {e});
}

// Whether the peer heard a control-room controller change, alone (category
// 8) or in a bulk block (category 9: entries of 12 bytes from byte 16).
bool HeardControlRoomKey(const std::vector<netsim::tWireMessage>& Received, uint8_t Parameter) {
  for (const auto& m : Received) {
    if (m.Size() >= 20 && m.Category() == 8 && m.Bytes[7] == Parameter && m.Bytes[8] == kControlRoomModule &&
        m.Bytes[11] == kMonitoringType)
      return true;
    if (m.Category() != 9) continue;
    for (size_t at = 16; at + 12 <= m.Bytes.size(); at += 12)
      if (m.Bytes[at] == Parameter && m.Bytes[at + 1] == kControlRoomModule && m.Bytes[at + 4] == kMonitoringType)
        return true;
  }
  return false;
}

// Whether the peer heard a command passed on (category 1).
bool HeardCommand(const std::vector<netsim::tWireMessage>& Received, uint16_t Group, uint16_t Sub, int32_t Value) {
  for (const auto& m : Received)
    if (m.Size() >= 20 && m.Category() == 1 && m.IDhi() == Group && m.IDlo() == Sub && m.IntValue() == Value)
      return true;
  return false;
}

// Whether the peer heard a panel's show or hide (categories 10 and 11).
bool HeardPanelCommand(const std::vector<netsim::tWireMessage>& Received, uint16_t Group, int32_t Value) {
  for (const auto& m : Received)
    if (m.Size() >= 20 && (m.Category() == 10 || m.Category() == 11) && m.IDhi() == Group && m.IDlo() == 0 &&
        m.IntValue() == Value)
      return true;
  return false;
}

// The LED of a master-section switch as the simulated board shows it.
int SwitchLED(NormalRun& Run, int Switch) {
  const tLEDMapEntry e = SwitchLEDEntry(kMasterSection, Switch);
  return programtest::LEDShown(Run.SurfaceShow(kMasterBoard), e.Hi, e.Lo);
}

// The last value heard for each channel of one engine word (optionally
// only of a band), as a float.
std::map<uint16_t, float> LastFloats(const std::vector<enginesim::SimMessage>& Received, uint16_t ID,
                                     std::optional<uint16_t> Band = std::nullopt) {
  std::map<uint16_t, float> out;
  for (const auto& m : Received)
    if (m.N() >= 1 && m.ID() == ID && (!Band || m.Band() == *Band)) out[m.Channel()] = enginesim::BitsFloat(m.Data(0));
  return out;
}
std::map<uint16_t, uint32_t> LastWordsOf(const std::vector<enginesim::SimMessage>& Received, uint16_t ID,
                                         std::optional<uint16_t> Band = std::nullopt) {
  std::map<uint16_t, uint32_t> out;
  for (const auto& m : Received)
    if (m.N() >= 1 && m.ID() == ID && (!Band || m.Band() == *Band)) out[m.Channel()] = m.Data(0);
  return out;
}

// A source's legs routed as a ripple in stem order 1 from the first input
// on, through the peer.
bool RouteRippled(netsim::tNetPeerSim& Peer, int Source, int FirstInput) {
  bool sent = true;
  for (int i = 0; i < 6; ++i) {
    const int32_t route = int32_t(uint32_t(ChannelIDOf(cgInputs1, FirstInput + i)) << 16);
    sent = Peer.Send(Command(kSources, kSourceRoute, Source << 16 | kRippled51[i], route)) && sent;
  }
  return sent;
}

TEST(MonitoringProgram, FromTheSetupMenuTheOperatorListensToAFiveOneSourceOnSpeakersB) {
  NormalRun run;
  run.SurfaceCommands = true;
  programtest::LoadsStartupMirroringPanels(run);
  std::vector<uint32_t> inputSignals;
  ASSERT_NO_FATAL_FAILURE(WriteEightInputsSession(run.Home(), inputSignals));
  std::optional<netsim::tNetPeerSim> peer;
  ASSERT_TRUE(programtest::StartMirroredBySecondConsole(run, peer));
  ASSERT_TRUE(WaitUntil([&] { return !run.SurfaceShow(kMasterBoard).empty(); }, 20s * kSlow))
      << "the master section never answered";
  const ShownForm& master = run.master;

  // The Setup menu's "Monitoring" row: the panel at the screen's bottom
  // right.
  auto bottomRight = [&] { return programtest::FormArea(master, 1024 - 200, 768 - 120, 190, 110); };
  std::vector<uint32_t> bare;
  ASSERT_TRUE(programtest::AreaSettles(bottomRight, bare));
  const auto menuClosed = programtest::FormArea(master, kSetupPanelLeft, kSetupPanelTop, 87, 60);
  ASSERT_TRUE(programtest::ClickUntil(master, kSetupKeyX, kSetupKeyY, [&] {
    return programtest::FormArea(master, kSetupPanelLeft, kSetupPanelTop, 87, 60) != menuClosed;
  })) << "the Setup key opens no menu";
  peer->ClearReceived();
  ASSERT_TRUE(programtest::ClickUntil(master, kMonitoringRowX, kMonitoringRowY,
                                      [&] { return HeardPanelCommand(peer->Received(), kMonitoringPanel, 1); }))
      << "the \"Monitoring\" row never showed the monitoring panel to the mirroring peer\n" << run.Log();
  EXPECT_TRUE(WaitUntil([&] { return bottomRight() != bare; }, 10s * kSlow))
      << "no monitoring panel at the screen's bottom right";

  // Source 2's readout opens the Sources panel for source button 2; its
  // "NEW" 5.1 key makes a 5.1 source and, no source being on button 2,
  // puts it there: the mirroring peer hears both.
  auto sourcesList = [&] {
    return programtest::FormArea(master, kSourcesPanelLeft + 12, kSourcesPanelTop + 44, 240, 200);
  };
  std::vector<uint32_t> noSources;
  ASSERT_TRUE(programtest::AreaSettles(sourcesList, noSources));
  ASSERT_TRUE(programtest::ClickUntil(master, kSource2ReadoutX, kSource2ReadoutY,
                                      [&] { return sourcesList() != noSources; }))
      << "source 2's readout opened no Sources panel\n" << run.Log();
  peer->ClearReceived();
  ASSERT_TRUE(programtest::ClickUntil(master, kNew51X, kNew51Y, [&] {
    return HeardCommand(peer->Received(), kSources, kNewSource, 6) && HeardCommand(peer->Received(), kSources, kAssignSource, 2);
  })) << "the \"NEW\" 5.1 key made no source on button 2 for the mirroring peer\n" << run.Log();
  // The peer names it and ripples it onto inputs 1 to 6.
  ASSERT_TRUE(peer->Send(netsim::BlockCommandMessage(3, kSources, kRenameSource, 0, "Stage 5.1")));
  ASSERT_TRUE(RouteRippled(*peer, 0, 0));

  // Source switch 2 on the master section: its six legs take matrix
  // inputs 1 to 6, each routed to the input its ripple gave it, and their
  // nodes follow; the key's LED lights and the mirroring peer hears it.
  // A key press toggles: it is made again only while nothing of it was
  // heard (the console let a press go by).
  run.engine.ClearReceived();
  peer->ClearReceived();
  std::map<uint16_t, uint32_t> routes;
  std::set<uint16_t> noded;
  ASSERT_TRUE(programtest::WaitUntil(
      [&] {
        if (routes.empty()) run.SurfaceCommand("key 0 " + std::to_string(SourceSwitch(2)));
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& Received) {
              for (const auto& m : Received) {
                // The first input's signal is engine channel 0: only the
                // whole header of a route is never 0.
                if (m.ID() == kInputRouteID && m.N() >= 2 && (m.Data(0) != 0 || m.Data(1) != 0))
                  routes[m.Channel()] = m.Data(1);
                if ((m.ID() == kNodeGainID || m.ID() == kNodeOffID) && m.Channel() < 6) noded.insert(m.Channel());
              }
              return routes.size() >= 6 && noded.size() == 6;
            },
            5000 * kSlow);
      },
      30s * kSlow))
      << "routed matrix inputs " << routes.size() << ", inputs with nodes " << noded.size() << "\n" << run.Log();
  for (int leg = 0; leg < 6; ++leg) {
    int input = 0;
    while (kRippled51[input] != leg) ++input;
    EXPECT_EQ(routes[uint16_t(leg)], inputSignals[size_t(input)]) << "the source's leg " << leg;
  }
  EXPECT_TRUE(WaitUntil([&] { return SwitchLED(run, SourceSwitch(2)) > 0; }, 10s * kSlow))
      << "source key 2's LED stays dark\n" << run.SurfaceShow(kMasterBoard);
  EXPECT_TRUE(peer->WaitFor([&](const auto& Received) { return HeardControlRoomKey(Received, kFirstSourceKey + 1); },
                            10000 * kSlow))
      << "the mirroring peer never heard source 2 pressed";

  // A stereo speaker set on button B, on the rack's first two outputs,
  // its left speaker 10 ft away and its delay switched on. Speaker key C,
  // without a set, stays dark; B lights and the outputs take the delay in
  // seconds.
  ASSERT_TRUE(peer->Send(Command(kSpeakers, kNewSpeakers, 0, 2)));
  ASSERT_TRUE(peer->Send(Command(kSpeakers, kAssignSpeakers, 0, 2)));
  for (int s = 0; s < 2; ++s)
    ASSERT_TRUE(peer->Send(Command(kSpeakers, kSpeakerOutputRoute, s, kRackOutputs + (s << 16))));
  ASSERT_TRUE(peer->Send(Command(kSpeakers, kSpeakerDelaySwitch, 0, 1)));
  ASSERT_TRUE(peer->Send(Command(kSpeakers, kSpeakerDelay, 0, FloatBits(kTenFeet))));
  ASSERT_EQ(run.SurfaceCommand("key 0 " + std::to_string(SpeakerSwitch(3))), "ok");
  run.engine.ClearReceived();
  std::map<uint16_t, float> delays;
  ASSERT_TRUE(programtest::WaitUntil(
      [&] {
        if (delays.empty()) run.SurfaceCommand("key 0 " + std::to_string(SpeakerSwitch(2)));
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& Received) {
              delays = LastFloats(Received, kOutputDelayID, kOutputSection);
              return delays.count(0) && delays.count(1);
            },
            5000 * kSlow);
      },
      30s * kSlow))
      << "the monitor outputs heard no delays\n" << run.Log();
  EXPECT_FLOAT_EQ(delays[0], kTenFeet);
  EXPECT_FLOAT_EQ(delays[1], 0.0f);
  EXPECT_TRUE(WaitUntil([&] { return SwitchLED(run, SpeakerSwitch(2)) > 0; }, 10s * kSlow))
      << "speaker key B's LED stays dark\n" << run.SurfaceShow(kMasterBoard);
  EXPECT_EQ(SwitchLED(run, SpeakerSwitch(3)), 0) << "speaker key C lit without a set";
  EXPECT_EQ(SwitchLED(run, SpeakerSwitch(1)), 0) << "speaker key A lit without a set";

  // Fader 15 down: the monitor outputs' gains follow the volume.
  const std::map<uint16_t, float> before = LastFloats(run.engine.Received(), kOutputGainID, kOutputSection);
  run.engine.ClearReceived();
  ASSERT_EQ(run.SurfaceCommand("fader 0 " + std::to_string(kVolumeFader) + " 40"), "ok");
  std::map<uint16_t, float> gains;
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& Received) {
        gains = LastFloats(Received, kOutputGainID, kOutputSection);
        return gains.count(0) && (!before.count(0) || gains[0] != before.at(0));
      },
      10000 * kSlow))
      << "fader 15 moved no monitor output gain\n" << run.Log();

  // The source's left leg into the stereo left speaker at a quarter, kept
  // as an up-mix preset; a second 5.1 source on button 3, pressed, takes
  // matrix inputs 7 to 12 at its default nodes; the preset recalled onto
  // it gives its left leg the quarter at the engine.
  run.engine.ClearReceived();
  ASSERT_TRUE(peer->Send(Command(kSources, kAdjustLeg0, (0 << 16) | (2 << 8) | 0, FloatBits(0.25f))));
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& Received) {
        for (const auto& m : Received)
          if (m.ID() == kNodeGainID && m.Channel() == 0 && m.Band() == 0 && enginesim::BitsFloat(m.Data(0)) == 0.25f)
            return true;
        return false;
      },
      10000 * kSlow))
      << "the adjusted node never reached the matrix\n" << run.Log();
  ASSERT_TRUE(peer->Send(Command(kUpMixPresets, kNewPreset, 0, 0)));
  ASSERT_TRUE(peer->Send(Command(kSources, kNewSource, 1, 6)));
  ASSERT_TRUE(peer->Send(Command(kSources, kAssignSource, 1, 3)));
  run.engine.ClearReceived();
  std::optional<float> second;
  ASSERT_TRUE(programtest::WaitUntil(
      [&] {
        if (!second) run.SurfaceCommand("key 0 " + std::to_string(SourceSwitch(3)));
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& Received) {
              for (const auto& m : Received)
                if (m.ID() == kNodeGainID && m.Channel() == 6 && m.Band() == 0) second = enginesim::BitsFloat(m.Data(0));
              return second.has_value();
            },
            5000 * kSlow);
      },
      30s * kSlow))
      << "the second source never reached the matrix\n" << run.Log();
  EXPECT_NE(*second, 0.25f) << "the second source started with the preset's node";
  run.engine.ClearReceived();
  ASSERT_TRUE(peer->Send(Command(kUpMixPresets, kRecallPreset, 0, 1)));
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& Received) {
        for (const auto& m : Received)
          if (m.ID() == kNodeGainID && m.Channel() == 6 && m.Band() == 0 && enginesim::BitsFloat(m.Data(0)) == 0.25f)
            return true;
        return false;
      },
      10000 * kSlow))
      << "the recalled preset never reached the second source's left leg\n" << run.Log();

  // The speaker check open, solos on and the left speaker soloed: the
  // right output is muted, the left is not; the check closed, no speaker
  // stays muted.
  ASSERT_TRUE(peer->Send(Command(kSpeakerCheck, 0, 0, 1)));
  run.engine.ClearReceived();
  ASSERT_TRUE(peer->Send(ControlRoomKeyOf(kSolosKey, 1)));
  ASSERT_TRUE(peer->Send(ControlRoomKeyOf(kLeftSpeakerSolo, 1)));
  std::map<uint16_t, uint32_t> mutes;
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& Received) {
        mutes = LastWordsOf(Received, kOutputMuteID, kOutputSection);
        return mutes.count(0) && mutes.count(1) && mutes[1] == 1;
      },
      10000 * kSlow))
      << "the left speaker's solo muted no right speaker\n" << run.Log();
  EXPECT_EQ(mutes[0], 0u) << "the soloed left speaker is muted";
  run.engine.ClearReceived();
  ASSERT_TRUE(peer->Send(Command(kSpeakerCheck, 0, 0, 0)));
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& Received) {
        mutes = LastWordsOf(Received, kOutputMuteID, kOutputSection);
        return mutes.count(1) && mutes[1] == 0;
      },
      10000 * kSlow))
      << "closing the speaker check left the right speaker muted\n" << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

// The floating controls stand at the foot of their screen's left edge.
constexpr int kFloatingGrabX = 4, kFloatingGrabY = 764;
constexpr int kFloatingLookTop = 768 - 60, kFloatingLookWidth = 120, kFloatingLookHeight = 56;
constexpr const char* kBridge1Title = "Tarsine5 MeterBridge 1";

std::vector<uint32_t> FloatingCorner(const ShownForm& Screen, const char* Title) {
  ui::WindowSystemRaiseTitled(Title);
  return programtest::FormArea(Screen, 2, kFloatingLookTop, kFloatingLookWidth, kFloatingLookHeight);
}
bool Shows(const std::vector<uint32_t>& Now, const std::vector<uint32_t>& Bare) {
  return programtest::Differing(Now, Bare) > Bare.size() / 20;
}

TEST(MonitoringProgram, TheFloatingControlsDroppedOnTheMeterBridgeComeBackThereAfterARestart) {
  NormalRun run(programtest::OwnDisplay::kFullSize);
  // The console keeps its session at its end and loads it at its start,
  // as in the normal run.
  std::ofstream(run.Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\n";
  std::optional<netsim::tNetPeerSim> peer;
  ASSERT_TRUE(programtest::StartMirroredBySecondConsole(run, peer));
  ShownForm bridge;
  ASSERT_TRUE(WaitUntil([&] { return programtest::FindShownForm(kBridge1Title, 1024, 0, 0, bridge); }, 10s * kSlow))
      << programtest::ShownWindowsText();
  constexpr const char* kMasterTitle = "Tarsine5 Master screen";
  // Let go with the grab point at (kDropX, kDropY): the panel's foot is
  // as far below it as the grab point was above the foot.
  constexpr int kDropX = 300 + kFloatingGrabX, kDropY = 700, kDroppedFoot = kDropY + 768 - kFloatingGrabY;
  const auto dropArea = [&] {
    ui::WindowSystemRaiseTitled(kBridge1Title);
    return programtest::FormArea(bridge, kDropX - kFloatingGrabX + 2, kDroppedFoot - 60, kFloatingLookWidth,
                                 kFloatingLookHeight);
  };
  std::vector<uint32_t> bareMaster, bareBridge, bareDrop;
  ASSERT_TRUE(programtest::AreaSettles([&] { return FloatingCorner(run.master, kMasterTitle); }, bareMaster));
  ASSERT_TRUE(programtest::AreaSettles([&] { return FloatingCorner(bridge, kBridge1Title); }, bareBridge));
  ASSERT_TRUE(programtest::AreaSettles(dropArea, bareDrop));

  // Opened, on the master screen at its foot; asked again until they
  // show (opening them when open changes nothing).
  ASSERT_TRUE(WaitUntil(
      [&] {
        peer->Send(Command(kFloatingControls, 0, 0, 1));
        return WaitUntil([&] { return Shows(FloatingCorner(run.master, kMasterTitle), bareMaster); }, 2s * kSlow);
      },
      20s * kSlow))
      << "the floating controls do not show on the master screen\n" << run.Log();

  // Dragged onto the bridge and let go there: the master screen is bare
  // again and the bridge shows them.
  ui::WindowSystemRaiseTitled(kMasterTitle);
  ASSERT_TRUE(programtest::DragOnto(run.master, kFloatingGrabX, kFloatingGrabY, bridge, kDropX, kDropY));
  EXPECT_TRUE(programtest::InputTaken(bridge, kDropX, kDropY)) << "the console never took the drop";
  EXPECT_TRUE(WaitUntil([&] { return !Shows(FloatingCorner(run.master, kMasterTitle), bareMaster); }, 10s * kSlow))
      << "the floating controls stayed on the master screen";
  EXPECT_TRUE(WaitUntil([&] { return Shows(dropArea(), bareDrop); }, 10s * kSlow))
      << "the floating controls do not stand on the bridge where they were let go\n" << run.Log();

  // Started again, they open on the bridge at its foot, not on the master.
  std::string why;
  ASSERT_TRUE(run.Restart(why)) << why << "\n" << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return programtest::FindShownForm(kBridge1Title, 1024, 0, 0, bridge); }, 10s * kSlow))
      << programtest::ShownWindowsText();
  EXPECT_TRUE(WaitUntil([&] { return Shows(FloatingCorner(bridge, kBridge1Title), bareBridge); }, 30s * kSlow))
      << "the floating controls did not come back on the bridge\n" << run.Log();
  EXPECT_FALSE(Shows(FloatingCorner(run.master, kMasterTitle), bareMaster))
      << "the floating controls came back on the master screen";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

}  // namespace monitoringprogram
