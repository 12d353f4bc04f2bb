// The transport in the normal run: surfacesim's timecode section (type 130,
// the port after the bays) is the console's timecode port; a Record its
// machine reports in a state word reaches the console's transport through
// the main form's surface handler, and the console answers the switch of
// Record on and off on that port, as the section's firmware expects. The
// Transport panel, opened from the Layout menu, drives the section's
// machine with the pointer: Play, a locate key, Stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "BayScreens.h"
#include "NormalRun.h"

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
