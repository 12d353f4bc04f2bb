// The transport in the normal run: surfacesim's timecode section (type 130,
// the port after the bays) is the console's timecode port; a Record its
// machine reports in a state word reaches the console's transport through
// the main form's surface handler, and the console answers the switch of
// Record on and off on that port, as the section's firmware expects. The
// Transport panel, opened from the Layout menu, drives the section's
// machine with the pointer: Play, a locate key, Stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "BayScreens.h"
#include "ConsoleProcess.h"
#include "NormalRun.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using programtest::NormalRun;
using programtest::WaitUntil;

constexpr int kTimecodeSectionPort = 3;

int RecordSwitches(NormalRun& Run) {
  const std::string shown = Run.SurfaceShow(kTimecodeSectionPort);
  const size_t at = shown.find(" records=");
  return at == std::string::npos ? -1 : std::atoi(shown.c_str() + at + 9);
}

// A field of the section's "show" line ("time=", "commands=", ...): its
// text up to the next space.
std::string Field(NormalRun& Run, const std::string& Name) {
  const std::string shown = Run.SurfaceShow(kTimecodeSectionPort);
  const size_t at = shown.find(" " + Name + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + Name.size() + 2;
  return shown.substr(from, shown.find_first_of(" \n", from) - from);
}
bool Holds(const std::string& List, const std::string& Item) {
  return ("," + List + ",").find("," + Item + ",") != std::string::npos;
}
long TimeOf(NormalRun& Run) { return std::atol(Field(Run, "time").c_str()); }

// The Layout key and its "Transport_Control" row, the eighth shown.
constexpr int kLayoutKeyX = 213, kLayoutKeyY = 16;
constexpr int kTransportRowX = 213, kTransportRowY = 33 + 233 + 16;
// The panel stands at the foot of the master screen, 210 high: its time
// area from (6, 24), 368 by 126; Play and Stop at (148, 156) and (218,
// 156), 66 by 44; the L1 key at the top of the locate keys, (382, 26).
constexpr int kPanelTop = 768 - 210;
constexpr int kPlayX = 148 + 33, kStopX = 218 + 33, kMotionY = kPanelTop + 156 + 22;
constexpr int kL1X = 382 + 14, kL1Y = kPanelTop + 26 + 15;
constexpr int kTimeLeft = 6, kTimeTop = kPanelTop + 24, kTimeWidth = 368, kTimeHeight = 126;
// The seconds' two figures, the third of the four groups centred in the
// time area (figures about 29 wide, colons about 10).
constexpr int kSecondsLeft = kTimeLeft + 196, kSecondsWidth = 40, kSecondsTop = kTimeTop + 20, kSecondsHeight = 86;

// The Transport panel opened from the Layout menu of a console's master
// screen.
::testing::AssertionResult OpenTransportPanel(const programtest::ShownForm& Master) {
  const auto before = programtest::Pixels(Master);
  if (!programtest::ClickAt(Master, kLayoutKeyX, kLayoutKeyY) ||
      !programtest::WaitChanged(Master, before, 10s * programtest::kSlow))
    return ::testing::AssertionFailure() << "no Layout menu";
  const auto menu = programtest::Pixels(Master);
  if (!programtest::ClickAt(Master, kTransportRowX, kTransportRowY) ||
      !programtest::WaitChanged(Master, menu, 10s * programtest::kSlow))
    return ::testing::AssertionFailure() << "no panel";
  return ::testing::AssertionSuccess();
}

// The console of the offline run (as scripts/run.sh offline starts it: no
// engine, no surface, windowed) in its folder, started up, and its master
// screen.
bool StartOffline(const programtest::OwnDisplay& Display, const std::string& Folder,
                  std::unique_ptr<programtest::ConsoleProcess>& Console, programtest::ShownForm& Master) {
  Console = std::make_unique<programtest::ConsoleProcess>(
      Folder, false, std::vector<std::string>{}, programtest::ConsoleProcess::tEnvironment{{"DISPLAY", Display.Name()}});
  if (!Console->Started() || !Console->WaitForLine("Tarsine5: End Initialising", 60s * programtest::kSlow)) return false;
  return WaitUntil([&] { return programtest::FindShownForm("Tarsine5 Master screen", 1024, 0, 0, Master); },
                   20s * programtest::kSlow);
}

}  // namespace

TEST(TransportProgram, TheTransportPanelPlaysLocatesAndStopsTheSectionsMachine) {
  NormalRun run;
  run.ExtraBoards = {"130"};
  run.SurfaceCommands = true;
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log();
  const auto before = programtest::Pixels(run.master);
  ASSERT_TRUE(programtest::ClickAt(run.master, kLayoutKeyX, kLayoutKeyY));
  ASSERT_TRUE(programtest::WaitChanged(run.master, before, 10s * programtest::kSlow)) << "no Layout menu";
  const auto menu = programtest::Pixels(run.master);
  ASSERT_TRUE(programtest::ClickAt(run.master, kTransportRowX, kTransportRowY));
  ASSERT_TRUE(programtest::WaitChanged(run.master, menu, 10s * programtest::kSlow)) << "no panel\n" << run.Log();
  auto timeArea = [&] { return programtest::FormArea(run.master, kTimeLeft, kTimeTop, kTimeWidth, kTimeHeight); };
  auto playKey = [&] { return programtest::FormArea(run.master, kPlayX - 30, kMotionY - 20, 60, 40); };
  std::vector<uint32_t> shownTime, unlit;
  ASSERT_TRUE(programtest::AreaSettles(timeArea, shownTime));
  ASSERT_TRUE(programtest::AreaSettles(playKey, unlit));

  // Play: the section's machine gets the command once the console has
  // taken the section as its timecode port (a press before goes nowhere).
  ASSERT_TRUE(programtest::ClickUntil(run.master, kPlayX, kMotionY, [&] { return Holds(Field(run, "commands"), "2"); },
                                      60s * programtest::kSlow))
      << run.SurfaceShow(kTimecodeSectionPort) << run.Log();
  // Its state word lights Play, and its times run the big display.
  EXPECT_TRUE(WaitUntil([&] { return programtest::Differing(playKey(), unlit) > unlit.size() / 4; },
                        10s * programtest::kSlow));
  EXPECT_TRUE(WaitUntil([&] { return TimeOf(run) > 200; }, 20s * programtest::kSlow)) << run.SurfaceShow(kTimecodeSectionPort);
  EXPECT_TRUE(WaitUntil([&] { return programtest::Differing(timeArea(), shownTime) > 0; }, 10s * programtest::kSlow));
  std::vector<uint32_t> a;
  a = timeArea();
  EXPECT_TRUE(WaitUntil([&] { return programtest::Differing(timeArea(), a) > 0; }, 10s * programtest::kSlow))
      << "the time stands";

  // L1 (its slot at 0): the section is sent there and gets there.
  ASSERT_TRUE(programtest::ClickUntil(run.master, kL1X, kL1Y, [&] { return !Field(run, "locates").empty(); }))
      << run.SurfaceShow(kTimecodeSectionPort);
  const long reachedBy = 4 * 25 * 5;  // within five seconds of running on from 0
  EXPECT_TRUE(WaitUntil([&] { return TimeOf(run) < reachedBy; }, 20s * programtest::kSlow))
      << run.SurfaceShow(kTimecodeSectionPort);

  // Stop: the machine stops, the time stands.
  ASSERT_TRUE(programtest::ClickUntil(run.master, kStopX, kMotionY, [&] { return Holds(Field(run, "commands"), "1"); }))
      << run.SurfaceShow(kTimecodeSectionPort);
  long last = -1;
  EXPECT_TRUE(WaitUntil(
      [&] {
        std::this_thread::sleep_for(300ms);
        const long now = TimeOf(run);
        const bool still = now == last;
        last = now;
        return still;
      },
      20s * programtest::kSlow))
      << run.SurfaceShow(kTimecodeSectionPort);
}

TEST(TransportProgram, TheTimecodeSectionsStateWordsReachTheTransport) {
  NormalRun run;
  run.ExtraBoards = {"130"};
  run.SurfaceCommands = true;
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log();
  const std::string port = std::to_string(kTimecodeSectionPort);
  // The console takes the section as its timecode port once it has
  // answered a poll: until then its state words go unheard, so Record is
  // pressed on the section again until the console answers.
  ASSERT_TRUE(WaitUntil(
      [&] {
        EXPECT_EQ(run.SurfaceCommand("machine " + port + " 3"), "ok");
        if (WaitUntil([&] { return RecordSwitches(run) >= 1; }, 2s * programtest::kSlow)) return true;
        EXPECT_EQ(run.SurfaceCommand("machine " + port + " 1"), "ok");
        return false;
      },
      60s * programtest::kSlow))
      << run.Log();
  const int on = RecordSwitches(run);
  // Stop on the section: Record goes off, and the console says so.
  EXPECT_EQ(run.SurfaceCommand("machine " + port + " 1"), "ok");
  EXPECT_TRUE(WaitUntil([&] { return RecordSwitches(run) == on + 1; }, 10s * programtest::kSlow)) << run.Log();
}

// The offline run: the panel's keys run the internal clock, a second of
// time in a second of the clock (100 quarter frames at 25 frames), Stop
// stops it; the panel, shown when the console ended, is there again at its
// next start.
TEST(TransportProgram, OfflineThePanelsKeysRunTheInternalClock) {
  programtest::OwnDisplay display;
  ASSERT_TRUE(display.Ready()) << "no Xvfb display";
  testsupport::TempDir dir;
  std::ofstream(dir.file("offline.ini")).put('\n');
  std::unique_ptr<programtest::ConsoleProcess> console;
  programtest::ShownForm master;
  ASSERT_TRUE(StartOffline(display, dir.path(), console, master)) << (console ? testing::PrintToString(console->lines) : "");
  auto playKey = [&] { return programtest::FormArea(master, kPlayX - 30, kMotionY - 20, 60, 40); };
  // As much of the screen's empty middle: the key's place looks alike
  // while no panel stands there.
  auto empty = [&] { return programtest::FormArea(master, 480, 380, 60, 40); };
  std::vector<uint32_t> bare;
  ASSERT_TRUE(programtest::AreaSettles(playKey, bare));
  ASSERT_LE(programtest::Differing(bare, empty()), bare.size() / 100) << "the panel's place is not empty at the start";
  ASSERT_TRUE(OpenTransportPanel(master));
  auto timeArea = [&] { return programtest::FormArea(master, kTimeLeft, kTimeTop, kTimeWidth, kTimeHeight); };
  auto seconds = [&] { return programtest::FormArea(master, kSecondsLeft, kSecondsTop, kSecondsWidth, kSecondsHeight); };
  std::vector<uint32_t> shownTime, unlit, second;
  ASSERT_TRUE(programtest::AreaSettles(timeArea, shownTime));
  ASSERT_TRUE(programtest::AreaSettles(playKey, unlit));
  second = seconds();

  // Play: the time runs.
  ASSERT_TRUE(programtest::ClickUntil(master, kPlayX, kMotionY,
                                      [&] { return programtest::Differing(timeArea(), shownTime) > 0; }));
  EXPECT_TRUE(WaitUntil([&] { return programtest::Differing(playKey(), unlit) > unlit.size() / 4; },
                        10s * programtest::kSlow))
      << "Play is not lit";
  // The seconds turn over, and again a second later: never faster than
  // the clock's ticks (a wind would turn them ten times as fast).
  auto turnsOver = [&] {
    return WaitUntil(
        [&] {
          std::vector<uint32_t> now = seconds();
          if (programtest::Differing(now, second) == 0) return false;
          second = std::move(now);
          return true;
        },
        20s * programtest::kSlow);
  };
  ASSERT_TRUE(turnsOver());
  const auto turned = std::chrono::steady_clock::now();
  ASSERT_TRUE(turnsOver());
  EXPECT_GE(std::chrono::steady_clock::now() - turned, 500ms);

  // Stop: the time stands.
  ASSERT_TRUE(programtest::ClickUntil(master, kStopX, kMotionY, [&] {
    return programtest::Differing(playKey(), unlit) <= unlit.size() / 100;
  }));
  // (A running clock changes the frames every 40 ms: no look 300 ms after
  // another is alike while it runs.)
  auto stands = [&] {
    const std::vector<uint32_t> a = timeArea();
    std::this_thread::sleep_for(300ms);
    return programtest::Differing(timeArea(), a) == 0;
  };
  EXPECT_TRUE(WaitUntil(stands, 20s * programtest::kSlow)) << "the time runs on";

  // The next start shows the panel again.
  ASSERT_EQ(console->Close(30s * programtest::kSlow), 0);
  console.reset();
  ASSERT_TRUE(StartOffline(display, dir.path(), console, master)) << (console ? testing::PrintToString(console->lines) : "");
  // (The console's window may stand at another scale now: the key's place
  // is compared with the screen's empty middle as shown now.)
  size_t differing = 0;
  EXPECT_TRUE(WaitUntil([&] { return (differing = programtest::Differing(playKey(), empty())) > playKey().size() / 4; },
                        20s * programtest::kSlow))
      << "no Transport panel at the start: " << differing << " differ";
  // Its locate keys are back once the start's build is over: L1 (its slot
  // at 0) takes the time, run on and stopped, back to 0.
  std::vector<uint32_t> atZero;
  ASSERT_TRUE(programtest::AreaSettles(timeArea, atZero));
  ASSERT_TRUE(programtest::ClickUntil(master, kPlayX, kMotionY,
                                      [&] { return programtest::Differing(timeArea(), atZero) > 0; }));
  ASSERT_TRUE(programtest::ClickUntil(master, kStopX, kMotionY, stands));
  ASSERT_GT(programtest::Differing(timeArea(), atZero), 0u);
  EXPECT_TRUE(programtest::ClickUntil(master, kL1X, kL1Y, [&] { return programtest::Differing(timeArea(), atZero) == 0; }))
      << "no locate keys";
  EXPECT_EQ(console->Close(30s * programtest::kSlow), 0);
}
