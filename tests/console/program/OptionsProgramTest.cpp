// The console options in the normal run. Given by a console on the
// network (Tarsine5 on 127.0.0.1, a scripted peer on 127.0.0.2): the peer's
// fader touch control reaches every board of the surface; its meter
// standard reaches the engine as the standard's attack and release and
// comes back with the session after a restart; its auto-expand time and
// operating level are kept in the console ini file that the orderly end
// writes; none of them goes back to the peer; its toggle relights the open
// panel, and so does its macro fired from a smart key of the macro surface. Worked on the options panel with the pointer: switches, the bridge
// lights knob, a standard key and the inputs' fader detents, which reach the
// bay's board; a pick-off key, which re-programs the bridge and a floating
// meter; the outputs' delay units, which redraw the output strips' delay
// readouts; and the "All Mutes" switch, which asks first and then lets the
// bay's mute keys go.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BayScreens.h"
#include "DrivenAddress.h"
#include "NormalRun.h"
#include "SecondConsole.h"
#include "extcontrol/macros/model/MacroData.h"
#include "network/NetTestPlace.h"
#include "tools/sim/netpeer/NetPeerSim.h"

namespace {

using namespace std::chrono_literals;
using programtest::NormalRun;
using programtest::WaitUntil;

constexpr uint16_t kOptionsID = 600;
constexpr uint16_t kMeterAttackID = 0x0C03, kMeterReleaseID = 0x0C04;

uint32_t OptionBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

bool OptionCameBack(const std::vector<netsim::tWireMessage>& got, uint16_t sub) {
  return std::any_of(got.begin(), got.end(), [sub](const netsim::tWireMessage& m) {
    return m.IDhi() == kOptionsID && m.IDlo() == sub;
  });
}

}  // namespace

TEST(OptionsProgram, APeersOptionsReachTheEngineAndTheIniFileKeepsThem) {
  NormalRun run;
  run.SurfaceCommands = true;
  std::optional<netsim::tNetPeerSim> peer;
  ASSERT_TRUE(programtest::StartJoinedBySecondConsole(run, peer));

  // "Fader Touch Control" Free: every board of the surface is told.
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kOptionsID, 7, 0, 0)));
  for (int port = 0; port < 3; ++port) {
    std::string shown;
    EXPECT_TRUE(WaitUntil([&] { return (shown = run.SurfaceShow(port)).find("fader touch: 0") != std::string::npos; },
                          10s * programtest::kSlow))
        << "port " << port << " keeps its fader touch control\n" << shown;
  }

  // "PPM meter standard" VU: attack and release of 165 ms, in seconds.
  const size_t before = run.engine.ReceivedCount();
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kOptionsID, 38, 0, 6)));
  const auto heard = [&](uint16_t id) {
    const auto got = run.engine.Received();
    return std::any_of(got.begin() + long(std::min(before, got.size())), got.end(),
                       [id](const enginesim::SimMessage& m) {
                         return m.ID() == id && m.Data(0) == OptionBits(0.165f);
                       });
  };
  EXPECT_TRUE(WaitUntil([&] { return heard(kMeterAttackID) && heard(kMeterReleaseID); }, 10s * programtest::kSlow))
      << "the engine hears no VU ballistics\n" << run.Log();

  // Two options of the ini file; an operating level that is none of the
  // five is refused, whoever gives it.
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kOptionsID, 16, 0, 9)));
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kOptionsID, 39, 0, 18)));
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kOptionsID, 39, 0, 16)));
  // The last one given is in force once the ballistics of a later command
  // arrive: the peer's commands are taken in order.
  const size_t mark = run.engine.ReceivedCount();
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kOptionsID, 30, 0, 40)));
  EXPECT_TRUE(WaitUntil(
      [&] {
        const auto got = run.engine.Received();
        return std::any_of(got.begin() + long(std::min(mark, got.size())), got.end(),
                           [](const enginesim::SimMessage& m) {
                             return m.ID() == kMeterAttackID && m.Data(0) == OptionBits(0.040f);
                           });
      },
      10s * programtest::kSlow));
  EXPECT_FALSE(OptionCameBack(peer->Received(), 38));
  EXPECT_FALSE(OptionCameBack(peer->Received(), 7));
  EXPECT_FALSE(OptionCameBack(peer->Received(), 16));
  EXPECT_FALSE(OptionCameBack(peer->Received(), 39));

  ASSERT_EQ(run.console->Close(30s * programtest::kSlow), 0) << run.Log();
  std::ifstream f(run.Home() + "/Tarsine5.ini");
  std::stringstream ini;
  ini << f.rdbuf();
  EXPECT_NE(ini.str().find("ModulePopupTime=9"), std::string::npos) << ini.str();
  EXPECT_NE(ini.str().find("OperatingLevel=18"), std::string::npos) << ini.str();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// The master screen's Options key; the options panel centred on the
// screen, its Solo page key (the third) and the page's "Solo assigns Screen"
// switch.
constexpr int kOptionsKeyX = 343 + 42, kOptionsKeyY = 16;
constexpr int kOptionsPanelWidth = 780, kOptionsPanelHeight = 440;
constexpr int kOptionsPanelLeft = (1024 - kOptionsPanelWidth) / 2, kOptionsPanelTop = (768 - kOptionsPanelHeight) / 2;
constexpr int PageKeyX(int Page) { return 4 + Page * 77 + 37; }
constexpr int kSoloPage = 2, kSoloPageKeyX = PageKeyX(kSoloPage), kPageKeyY = 24 + 12, kSoloPageKeyY = kPageKeyY;
// The Brightness page's "bridge lights" knob; the Meters page's "EBU" key.
constexpr int kBrightnessPage = 6, kBridgeLightsX = 578 + 16, kBridgeLightsY = 58 + 18 + 16;
constexpr int kMetersPage = 7, kEBUX = 308 + 3 * 64 + 31, kEBUY = 280 + 14;

// The options panel as the display shows it.
std::vector<uint32_t> OptionsPanelPixels(const programtest::ShownForm& Master) {
  const int l = Master.X(kOptionsPanelLeft), t = Master.Y(kOptionsPanelTop);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, Master.X(kOptionsPanelLeft + kOptionsPanelWidth) - l,
                                                  Master.Y(kOptionsPanelTop + kOptionsPanelHeight) - t));
}

// Presses a point until the options panel shows something else, then
// waits until it is drawn whole: a press the busy console let go by is
// made again, and the panel read next shows the press's whole result.
bool PressUntilPanelChanges(const programtest::ShownForm& Master, const programtest::ShownForm& At, int X, int Y) {
  const std::vector<uint32_t> before = OptionsPanelPixels(Master);
  return programtest::ClickUntil(At, X, Y, [&] { return OptionsPanelPixels(Master) != before; }) &&
         WaitUntil(programtest::ShowsSettled([&] { return OptionsPanelPixels(Master); }), 10s * programtest::kSlow);
}
bool OpenOptionsPanel(const programtest::ShownForm& Master) {
  return PressUntilPanelChanges(Master, Master, kOptionsKeyX, kOptionsKeyY);
}

// The options panel opened with the master screen's Options key and one
// of its pages shown with the page's key (any page but the Console page,
// which the panel opens on).
::testing::AssertionResult OpenOptionsPage(const NormalRun& Run, int Page) {
  const programtest::ShownForm& master = Run.master;
  if (!OpenOptionsPanel(master)) return ::testing::AssertionFailure() << "the Options key opens no panel\n" << Run.Log();
  if (!PressUntilPanelChanges(master, master.Panel(kOptionsPanelLeft, kOptionsPanelTop), PageKeyX(Page), kPageKeyY))
    return ::testing::AssertionFailure() << "page key " << Page << " shows no page";
  return ::testing::AssertionSuccess();
}
constexpr int kAssignsScreenX = 308 + 142, kAssignsScreenY = 58 + 15;

}  // namespace

TEST(OptionsProgram, TheOptionsKeyOpensThePanelAndItsSwitchesTakePresses) {
  NormalRun run;
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  const programtest::ShownForm& master = run.master;
  const programtest::ShownForm panel = master.Panel(kOptionsPanelLeft, kOptionsPanelTop);
  // The Options key opens the panel.
  ASSERT_TRUE(OpenOptionsPanel(master)) << "the Options key opens no panel\n" << run.Log();
  // The Solo page, then its switch lights.
  ASSERT_TRUE(PressUntilPanelChanges(master, panel, kSoloPageKeyX, kSoloPageKeyY)) << "the Solo page key shows no page";
  EXPECT_TRUE(PressUntilPanelChanges(master, panel, kAssignsScreenX, kAssignsScreenY)) << "the switch does not light";
  ASSERT_EQ(run.console->Close(30s * programtest::kSlow), 0) << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

TEST(OptionsProgram, TheBrightnessKnobReachesTheSurfaceAndAStandardKeyTheEngine) {
  NormalRun run;
  run.SurfaceCommands = true;
  // The power and display section (a switcher board) on the fourth port.
  run.ExtraBoards = {"160"};
  constexpr int kSwitcherPort = 3;
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  const programtest::ShownForm& master = run.master;
  const programtest::ShownForm panel = master.Panel(kOptionsPanelLeft, kOptionsPanelTop);
  ASSERT_TRUE(OpenOptionsPage(run, kBrightnessPage));
  // The bridge lights turned right up: the power section hears the level
  // in its own scale, 255 div 16.
  // The settings the power section has heard, in order.
  const auto settings = [&] {
    std::vector<std::string> got;
    const std::string shown = run.SurfaceShow(kSwitcherPort);
    const size_t line = shown.find("brightness:");
    if (line == std::string::npos) return got;
    std::istringstream words(shown.substr(line + 11, shown.find('\n', line) - line - 11));
    for (std::string w; words >> w;) got.push_back(w);
    return got;
  };
  const size_t heardBefore = settings().size();
  const auto lightsAtFull = [&] {
    const std::vector<std::string> got = settings();
    std::string last;
    for (size_t i = heardBefore; i < got.size(); ++i)
      if (got[i].rfind("0=", 0) == 0) last = got[i];
    return last == "0=15";
  };
  EXPECT_TRUE(WaitUntil(
      [&] {
        programtest::DragAt(panel, kBridgeLightsX, kBridgeLightsY, 150, -150);
        return WaitUntil(lightsAtFull, 3s * programtest::kSlow);
      },
      20s * programtest::kSlow))
      << "the surface hears no bridge lights at full\n" << run.SurfaceShow(kSwitcherPort);

  // The Meters page's EBU key: the engine takes its attack and release.
  ASSERT_TRUE(PressUntilPanelChanges(master, panel, PageKeyX(kMetersPage), kPageKeyY)) << "the Meters page key shows no page";
  const size_t before = run.engine.ReceivedCount();
  const auto heard = [&](uint16_t id, float seconds) {
    const auto got = run.engine.Received();
    return std::any_of(got.begin() + long(std::min(before, got.size())), got.end(),
                       [id, seconds](const enginesim::SimMessage& m) {
                         return m.ID() == id && m.Data(0) == OptionBits(seconds);
                       });
  };
  EXPECT_TRUE(programtest::ClickUntil(panel, kEBUX, kEBUY,
                                      [&] { return heard(kMeterAttackID, 0.007f) && heard(kMeterReleaseID, 4.667f); }))
      << "the engine hears no EBU ballistics\n" << run.Log();
  ASSERT_EQ(run.console->Close(30s * programtest::kSlow), 0) << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// The input bay's board, and the Faders page's "Inputs" detent key.
constexpr int kInputBayPort = 1, kFadersPage = 1, kInputsDetentX = 308 + 142, kInputsDetentY = 94 + 15;

// How many of a board's faders were last sent a detent.
int DetentFaders(const std::string& Shown) {
  const size_t line = Shown.find("faders:");
  if (line == std::string::npos) return -1;
  const std::string faders = Shown.substr(line, Shown.find('\n', line) - line);
  int n = 0;
  for (size_t at = faders.find(" detent "); at != std::string::npos; at = faders.find(" detent ", at + 1)) ++n;
  return n;
}

}  // namespace

TEST(OptionsProgram, TheInputsDetentKeyChangesTheBaysFaderDetents) {
  NormalRun run;
  run.SurfaceCommands = true;
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  const programtest::ShownForm& master = run.master;
  const programtest::ShownForm panel = master.Panel(kOptionsPanelLeft, kOptionsPanelTop);
  // The bay shows its bank's faders first.
  std::string shown;
  ASSERT_TRUE(WaitUntil([&] { return DetentFaders(shown = run.SurfaceShow(kInputBayPort)) >= 0; },
                        20s * programtest::kSlow))
      << "the input bay shows no faders\n" << shown;
  ASSERT_TRUE(OpenOptionsPage(run, kFadersPage));
  // The input strips' faders gain their detent or lose it, each board
  // told again; the key pressed back gives the bay what it had. A press
  // the busy console let go by is made again.
  const int before = DetentFaders(run.SurfaceShow(kInputBayPort));
  EXPECT_TRUE(programtest::ClickUntil(
      panel, kInputsDetentX, kInputsDetentY,
      [&] { return DetentFaders(shown = run.SurfaceShow(kInputBayPort)) != before; }, 10s * programtest::kSlow))
      << "the bay's faders keep their detents\n"
      << shown;
  EXPECT_TRUE(programtest::ClickUntil(
      panel, kInputsDetentX, kInputsDetentY,
      [&] { return DetentFaders(shown = run.SurfaceShow(kInputBayPort)) == before; }, 10s * programtest::kSlow))
      << "the detents do not come back\n"
      << shown;
  ASSERT_EQ(run.console->Close(30s * programtest::kSlow), 0) << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

// The options of the session come back with it: a peer's meter standard,
// kept in the session the console saves as it ends and loads as it starts
// again, goes to the engine once more as the standard's attack and release
// when the console is built at the next start.
TEST(OptionsProgram, TheSessionsOptionsComeBackAfterARestart) {
  const int offset = nettest::FreshPortOffset();
  NormalRun run;
  ASSERT_TRUE(programtest::StartOnLoopbackNetwork(run, offset));
  const size_t first = run.engine.ReceivedCount();
  const auto heardSince = [&](size_t mark, uint16_t id, float seconds) {
    const auto got = run.engine.Received();
    return std::any_of(got.begin() + long(std::min(mark, got.size())), got.end(),
                       [id, seconds](const enginesim::SimMessage& m) {
                         return m.ID() == id && m.Data(0) == OptionBits(seconds);
                       });
  };
  // "Nordic": 14 ms attack, 3000 ms release; neither is the start's own.
  ASSERT_FALSE(heardSince(0, kMeterAttackID, 0.014f));
  {
    netsim::tNetPeerSim peer(programtest::SecondConsoleOptions(offset));
    ASSERT_TRUE(programtest::PeerJoined(peer, run));
    ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, kOptionsID, 38, 0, 3)));
    ASSERT_TRUE(WaitUntil([&] { return heardSince(first, kMeterAttackID, 0.014f); }, 10s * programtest::kSlow))
        << "the engine hears no Nordic ballistics\n" << run.Log();
  }
  const size_t beforeRestart = run.engine.ReceivedCount();
  std::string why;
  ASSERT_TRUE(run.Restart(why)) << why << "\n" << run.Log();
  EXPECT_TRUE(WaitUntil(
      [&] {
        return heardSince(beforeRestart, kMeterAttackID, 0.014f) && heardSince(beforeRestart, kMeterReleaseID, 3.0f);
      },
      20s * programtest::kSlow))
      << "the restarted console's engine hears other ballistics\n" << run.Log();
  ASSERT_EQ(run.console->Close(30s * programtest::kSlow), 0) << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

// An option a peer changes relights the open panel: the Solo page's "Solo
// assigns Channel" switch follows the peer's toggles.
TEST(OptionsProgram, APeersOptionRelightsTheOpenPanel) {
  NormalRun run;
  std::optional<netsim::tNetPeerSim> peer;
  ASSERT_TRUE(programtest::StartJoinedBySecondConsole(run, peer));
  const programtest::ShownForm& master = run.master;
  const auto pixelsOf = [&](int left, int top, int width, int height) {
    const int l = master.X(kOptionsPanelLeft + left), t = master.Y(kOptionsPanelTop + top);
    return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, master.X(kOptionsPanelLeft + left + width) - l,
                                                    master.Y(kOptionsPanelTop + top + height) - t));
  };
  ASSERT_TRUE(OpenOptionsPage(run, kSoloPage));
  // The page's first switch, "Solo assigns Channel".
  const auto switchPixels = [&] { return pixelsOf(8, 58, 284, 30); };
  std::vector<uint32_t> before;
  ASSERT_TRUE(WaitUntil(
      [&] {
        before = switchPixels();
        std::this_thread::sleep_for(200ms);
        return switchPixels() == before;
      },
      10s * programtest::kSlow))
      << "the switch never settles";
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kOptionsID, 24, 0, -1)));
  EXPECT_TRUE(WaitUntil([&] { return switchPixels() != before; }, 10s * programtest::kSlow))
      << "the open panel does not follow the peer's toggle";
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kOptionsID, 24, 0, -1)));
  EXPECT_TRUE(WaitUntil([&] { return switchPixels() == before; }, 10s * programtest::kSlow))
      << "the switch does not go back with the peer's second toggle";
  ASSERT_EQ(run.console->Close(30s * programtest::kSlow), 0) << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// The macro commands a peer gives, and the macro surface's board (surface
// port 5, after two more boards) with its first smart key.
constexpr uint16_t kMacrosID = 510, kMacroEditorID = 511, kNewMacro = 201, kAssignMacro = 206, kInsertMacroStep = 201;
constexpr uint16_t kSoloAssignsChannel = 24;
constexpr int kSmartKeyKind = 3, kMacroBoard = 5, kFirstSmartKey = 14;
constexpr const char* kMacroBoardType = "133";


}  // namespace

// A macro made by the peer (new, its step toggling "Solo assigns Channel",
// assigned to the first smart key) and fired from that key on the macro
// surface's board relights the open panel's switch, and again back.
TEST(OptionsProgram, APeersMacroFiredFromASmartKeyRelightsTheOpenPanel) {
  NormalRun run;
  run.SurfaceCommands = true;
  run.ExtraBoards = {kMacroBoardType, kMacroBoardType, kMacroBoardType};
  std::optional<netsim::tNetPeerSim> peer;
  ASSERT_TRUE(programtest::StartJoinedBySecondConsole(run, peer));
  const programtest::ShownForm& master = run.master;
  ASSERT_TRUE(OpenOptionsPage(run, kSoloPage));
  const auto switchPixels = [&] {
    const int l = master.X(kOptionsPanelLeft + 8), t = master.Y(kOptionsPanelTop + 58);
    return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, master.X(kOptionsPanelLeft + 8 + 284) - l,
                                                    master.Y(kOptionsPanelTop + 58 + 30) - t));
  };
  std::vector<uint32_t> before;
  ASSERT_TRUE(WaitUntil(
      [&] {
        before = switchPixels();
        std::this_thread::sleep_for(200ms);
        return switchPixels() == before;
      },
      10s * programtest::kSlow))
      << "the switch never settles";

  const tMacroCommandRec step = tMacroCommandRec::Registry(kOptionsID, kOptionsID, kSoloAssignsChannel, 0, -1);
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kMacrosID, kNewMacro, 0, 0)));
  ASSERT_TRUE(peer->Send(netsim::BlockCommandMessage(2, kMacroEditorID, kInsertMacroStep, 0 << 16 | 0, step.Bytes)));
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kMacrosID, kAssignMacro, 0, kSmartKeyKind << 8 | 0)));
  // The peer's own toggle behind them: once the panel shows it, the
  // console has taken the macro whole (a peer's commands are taken in turn).
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kOptionsID, kSoloAssignsChannel, 0, -1)));
  ASSERT_TRUE(WaitUntil([&] { return switchPixels() != before; }, 10s * programtest::kSlow))
      << "the open panel does not follow the peer's toggle";
  const std::vector<uint32_t> toggled = switchPixels();
  // The smart key fires the macro: its toggle relights the switch, and
  // again.
  const std::string press = "key " + std::to_string(kMacroBoard) + " " + std::to_string(kFirstSmartKey);
  ASSERT_EQ(run.SurfaceCommand(press), "ok");
  EXPECT_TRUE(WaitUntil([&] { return switchPixels() == before; }, 10s * programtest::kSlow))
      << "the open panel does not follow the macro's toggle\n" << run.Log();
  ASSERT_EQ(run.SurfaceCommand(press), "ok");
  EXPECT_TRUE(WaitUntil([&] { return switchPixels() == toggled; }, 10s * programtest::kSlow))
      << "the switch does not follow the macro fired again";
  ASSERT_EQ(run.console->Close(30s * programtest::kSlow), 0) << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// The Meters page's input pick-off keys ("pre-trim" first) under "meter
// bridge".
constexpr int kInputsPreFaderX = 158 + 2 * 98 + 48, kInputsPostTrimX = 158 + 98 + 48, kInputsPickOffY = 154 + 14;
// The bridges stand below the master screen, under the bays' screens:
// each is raised before it is looked at. A floating meter of the first
// input stands on the master screen, right of the options panel.
constexpr const char* kBridge1Title = "Tarsine5 MeterBridge 1";
constexpr int kBridge1Left = 0, kBridgeStripTop = 15, kBridgeWidth = 1024, kBridgeStripHeight = 332;
constexpr const char* kBridgeMonitors = "Bridge 1=0,430,1024,768;Bridge 2=100,500,1024,768";
constexpr uint16_t kFloatingMeterID = 146, kAddFloatingMeter = 1, kMoveFloatingMeter = 3, kFirstInputID = 0x100;
// The engine meters held at levels of their own: more than the console asks for.
constexpr uint32_t kMetersHeld = 8192;
constexpr int kFloatingLeft = 920, kFloatingTop = 400, kFloatingWidth = 90, kFloatingHeight = 170;

// Pixels that stay as they are for a while: the meters stand still once
// the engine's levels do.
bool Settled(const std::function<std::vector<uint32_t>()>& Pixels, std::vector<uint32_t>& Out) {
  return WaitUntil(
      [&] {
        Out = Pixels();
        std::this_thread::sleep_for(1s);
        return Pixels() == Out;
      },
      20s * programtest::kSlow);
}

}  // namespace

// A pick-off key re-programs the bridges and the floating meters: with
// every engine meter held at a level of its own, the inputs' meters on the
// bridge and the first input's floating meter show other levels once the
// inputs' bridge meters take the pre-fader signal, and the post-trim
// signal's levels again when the start's key, "post-trim", is pressed.
TEST(OptionsProgram, APickOffKeyReprogramsTheBridgeAndTheFloatingMeter) {
  const int offset = nettest::FreshPortOffset();
  NormalRun run;
  run.Environment.push_back({"TARSINE_MONITORS", kBridgeMonitors});
  ASSERT_TRUE(programtest::StartOnLoopbackNetwork(run, offset));
  ASSERT_TRUE(WaitUntil([&] { return run.engine.MeterCount() > 0; }, 20s * programtest::kSlow))
      << "the console meters nothing\n" << run.Log();
  for (uint32_t m = 0; m < kMetersHeld; ++m) {
    const int level = 150 + int(m * 37 % 100);
    run.engine.SetMeterValue(m, level << 8 | level);
  }
  netsim::tNetPeerSim peer(programtest::SecondConsoleOptions(offset));
  ASSERT_TRUE(programtest::PeerJoined(peer, run));
  ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, kFloatingMeterID, kAddFloatingMeter, kFirstInputID, 0)));
  ASSERT_TRUE(peer.Send(
      netsim::CommandMessage(1, kFloatingMeterID, kMoveFloatingMeter, kFirstInputID, kFloatingTop << 16 | kFloatingLeft)));

  programtest::ShownForm bridge;
  ASSERT_TRUE(WaitUntil([&] { return programtest::FindShownForm(kBridge1Title, 1024, 0, 0, bridge); },
                        10s * programtest::kSlow))
      << programtest::ShownWindowsText();
  ASSERT_EQ(bridge.Place.Left, kBridge1Left);
  const programtest::ShownForm& master = run.master;
  const auto bridgeStrips = [&] {
    ui::WindowSystemRaiseTitled(kBridge1Title);
    return ui::WindowSystemScreenPixels(
        gfx::Bounds(bridge.X(0), bridge.Y(kBridgeStripTop), kBridgeWidth, kBridgeStripHeight));
  };
  const auto floatingMeter = [&] {
    const int l = master.X(kFloatingLeft), t = master.Y(kFloatingTop);
    return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, master.X(kFloatingLeft + kFloatingWidth) - l,
                                                    master.Y(kFloatingTop + kFloatingHeight) - t));
  };
  const programtest::ShownForm panel = master.Panel(kOptionsPanelLeft, kOptionsPanelTop);
  ASSERT_TRUE(OpenOptionsPage(run, kMetersPage));

  std::vector<uint32_t> bridgePostTrim, floatingPostTrim;
  ASSERT_TRUE(Settled(bridgeStrips, bridgePostTrim)) << "the bridge's meters never stand still";
  ASSERT_TRUE(Settled(floatingMeter, floatingPostTrim)) << "the floating meter never stands still";
  EXPECT_TRUE(programtest::ClickUntil(panel, kInputsPreFaderX, kInputsPickOffY,
                                      [&] { return bridgeStrips() != bridgePostTrim; }))
      << "the bridge keeps the post-trim level\n" << run.Log();

  EXPECT_TRUE(WaitUntil([&] { return floatingMeter() != floatingPostTrim; }, 10s * programtest::kSlow))
      << "the floating meter keeps the post-trim level";
  EXPECT_TRUE(programtest::ClickUntil(panel, kInputsPostTrimX, kInputsPickOffY,
                                      [&] { return bridgeStrips() == bridgePostTrim; }))
      << "the bridge does not come back to the post-trim level";
  EXPECT_TRUE(WaitUntil([&] { return floatingMeter() == floatingPostTrim; }, 10s * programtest::kSlow))
      << "the floating meter does not come back to the post-trim level";
  ASSERT_EQ(run.console->Close(30s * programtest::kSlow), 0) << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// The Disable page and its "All Mutes" switch (the sixth, third in its
// row); the first strip's mute key and fader on the input bay's board.
constexpr int kDisablePage = 5, kAllMutesX = 512 + 120, kAllMutesY = 118 + 14;
constexpr int kFirstStripMuteKey = 23;

// The last value the engine heard at an address since a mark, if any.
bool HeardSince(NormalRun& Run, size_t Mark, const programtest::tEngineAddress& A, uint32_t* Word = nullptr) {
  const auto got = Run.engine.Received();
  bool heard = false;
  for (size_t i = std::min(Mark, got.size()); i < got.size(); ++i)
    if (got[i].Words.size() > 4 && programtest::tEngineAddress{got[i].ID(), got[i].Band(), got[i].Channel()} == A) {
      heard = true;
      if (Word) *Word = got[i].Data(0);
    }
  return heard;
}

}  // namespace

// Disabling all mutes on the Disable page asks first; while the question
// stands the bay's mute key still mutes, after Yes the key is let go (a
// fader moved behind its press reaches the engine, the mute does not), and
// the switch pressed off again gives the key back, without a question.
TEST(OptionsProgram, DisablingAllMutesAsksFirstThenLetsTheMuteKeysGo) {
  NormalRun run;
  run.SurfaceCommands = true;
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  const std::string muteKey = "key " + std::to_string(kInputBayPort) + " " + std::to_string(kFirstStripMuteKey);
  const std::string fader = std::to_string(kInputBayPort) + " 0";
  programtest::tEngineAddress mute, level;
  ASSERT_TRUE(programtest::DrivenAddress(
      run, [&](int) { return std::vector<std::string>{muteKey}; }, -1, mute, why))
      << "the mute key drives nothing\n" << why;
  // Where the mute stands, before the fader's search forgets what the
  // engine heard.
  uint32_t knownMute = 0;
  HeardSince(run, 0, mute, &knownMute);
  ASSERT_TRUE(programtest::DrivenAddress(
      run,
      [&](int turn) {
        return std::vector<std::string>{"touch " + fader + " 1", "fader " + fader + (turn % 2 ? " 60" : " 200"),
                                        "touch " + fader + " 0"};
      },
      -1, level, why))
      << "the fader drives nothing\n" << why;
  // The mute's value at the engine now. Taking or letting go of the mute
  // keys may send the mute again as it stands; only a press changes it.
  const auto muteValue = [&] {
    HeardSince(run, 0, mute, &knownMute);
    return knownMute;
  };
  // A press of the mute key that the engine hears as a new value.
  const auto muteTaken = [&] {
    const uint32_t was = muteValue();
    const size_t mark = run.engine.ReceivedCount();
    uint32_t now = was;
    return run.SurfaceCommand(muteKey) == "ok" &&
           WaitUntil([&] { return HeardSince(run, mark, mute, &now) && now != was; }, 5s * programtest::kSlow);
  };

  const programtest::ShownForm& master = run.master;
  const programtest::ShownForm panel = master.Panel(kOptionsPanelLeft, kOptionsPanelTop);
  ASSERT_TRUE(OpenOptionsPage(run, kDisablePage));

  // The question first: the key still mutes while it stands.
  const std::vector<ui::TShownWindow> beforeQuestion = ui::WindowSystemShownWindows();
  ASSERT_TRUE(programtest::ClickAt(panel, kAllMutesX, kAllMutesY));
  EXPECT_TRUE(WaitUntil([&] { return muteTaken(); }, 20s * programtest::kSlow))
      << "the mute key was let go before the question was answered";
  ASSERT_TRUE(programtest::AnswerYes(master, beforeQuestion))
      << "no question before all mutes go\n" << programtest::ShownWindowsText();
  // The box closes once the console has taken the answer.
  ui::TShownWindow box;
  ASSERT_TRUE(WaitUntil([&] { return !programtest::NewWindow(beforeQuestion, box); }, 10s * programtest::kSlow))
      << "the question stays after Yes";

  // Yes: a press of the key is not taken; the fader moved behind it is.
  bool letGo = false;
  int round = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        const uint32_t muteWas = muteValue();
        const size_t mark = run.engine.ReceivedCount();
        uint32_t before = 0, after = 0;
        HeardSince(run, 0, level, &before);
        for (const std::string& c : {muteKey, "touch " + fader + " 1",
                                     "fader " + fader + (++round % 2 ? " 30" : " 230"),
                                     "touch " + fader + " 0"})
          if (run.SurfaceCommand(c) != "ok") return false;
        if (!WaitUntil([&] { return HeardSince(run, mark, level, &after) && after != before; }, 3s * programtest::kSlow))
          return false;
        uint32_t muteNow = muteWas;
        HeardSince(run, mark, mute, &muteNow);
        letGo = muteNow == muteWas;
        return true;
      },
      20s * programtest::kSlow))
      << "the fader moved behind the mute key never reached the engine";
  EXPECT_TRUE(letGo) << "the mute key still mutes with all mutes disabled";

  // The switch pressed off asks nothing and gives the key back.
  const std::vector<ui::TShownWindow> beforeOff = ui::WindowSystemShownWindows();
  ASSERT_TRUE(programtest::ClickAt(panel, kAllMutesX, kAllMutesY));
  EXPECT_TRUE(WaitUntil([&] { return muteTaken(); }, 20s * programtest::kSlow))
      << "the mute key stays let go with all mutes given back";
  ui::TShownWindow question;
  EXPECT_FALSE(programtest::NewWindow(beforeOff, question)) << "a question when all mutes come back";
  ASSERT_EQ(run.console->Close(30s * programtest::kSlow), 0) << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// The Delays page's "Output channels" row: its "seconds" and "feet" keys;
// the output bay, whose strips show their delays.
constexpr int kOutputBay = 3, kDelaysPage = 4, kSecondsX = 8 + 136 + 44, kFeetX = 8 + 136 + 90 + 44;
constexpr int kOutputDelaysY = 58 + 8 + 44 + 15;

}  // namespace

// An output delay units key redraws the output strips' delay readouts on
// their bay in feet, and the seconds key in the start's units again.
TEST(OptionsProgram, TheOutputsDelayUnitsKeyRedrawsTheStripsDelayReadouts) {
  NormalRun run;
  programtest::ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kOutputBay, bay));
  // The strips' meters stand still.
  for (uint32_t m = 0; m < kMetersHeld; ++m) run.engine.SetMeterValue(m, 0);
  const std::string title = programtest::BayTitle(kOutputBay);
  const auto bayPixels = [&] {
    ui::WindowSystemRaiseTitled(title);
    return programtest::FormArea(bay, 0, 0, programtest::kBayFormWidth, 768);
  };
  const programtest::ShownForm& master = run.master;
  const programtest::ShownForm panel = master.Panel(kOptionsPanelLeft, kOptionsPanelTop);
  ASSERT_TRUE(OpenOptionsPage(run, kDelaysPage));
  std::vector<uint32_t> inSeconds;
  ASSERT_TRUE(Settled(bayPixels, inSeconds)) << "the bay's screen never stands still";
  EXPECT_TRUE(programtest::ClickUntil(panel, kFeetX, kOutputDelaysY, [&] { return bayPixels() != inSeconds; }))
      << "the bay's delay readouts stay in seconds";
  EXPECT_TRUE(programtest::ClickUntil(panel, kSecondsX, kOutputDelaysY, [&] { return bayPixels() == inSeconds; }))
      << "the bay's delay readouts do not come back to seconds";
  ASSERT_EQ(run.console->Close(30s * programtest::kSlow), 0) << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}
