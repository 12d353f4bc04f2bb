// The cue list in the normal run. The console starts from a show whose cue
// list was laid out byte by byte (cues in groups, an alias, and equal EQ
// settings each held apart in the pool); a second console on the loopback
// network gives the groups panel and compress commands as mirrored
// consoles do, the pointer touches the groups panel's rows, and the
// session the console saves when it ends holds the compressed list. The
// cue modes indicator, shown by its option, is dragged by the pointer from
// the master screen onto the overview, and the console keeps it there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AuxSendsSession.h"
#include "NormalRun.h"
#include "SecondConsole.h"
#include "StoredSessionCues.h"
#include "console/sessions/SessionFile.h"
#include "platform/ini/IniFile.h"
#include "support/StoredCues.h"
#include "tools/sim/netpeer/NetPeerSim.h"

// A named namespace: the program tests share unity units.
namespace cuelistprogram {

using namespace std::chrono_literals;
using programtest::ClickAt;
using programtest::DragOnto;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::StoredCuesOf;
using programtest::WaitUntil;

// ---- The show ----

// An EQ module snapshot of the pool (one band's gain record) made in a cue.
storedcues::tModuleSpec EQ(int32_t Cue, uint32_t ValueBits = 0x3F800000) {
  return {-1, Cue, 4, {{3, 4, 1, 0}}, ValueBits};
}

const std::vector<std::string> kGroups = {"Act 1", "Act 2", "Encore"};
// Cues 1 to 3 in "Act 1", 4 in "Act 2", none in "Encore"; each cue's EQ
// at the pool position given.
std::vector<storedcues::tCueSpec> ShowCues(const std::array<int32_t, 4>& EQAt) {
  return {{100, "One", 1, {EQAt[0]}}, {200, "Two", 1, {EQAt[1]}}, {300, "Three", 1, {EQAt[2]}}, {400, "Four", 2, {EQAt[3]}}};
}
// The four cues' equal EQs each its own pool entry, and the alias's EQ of
// another value.
std::string StoredShow() {
  return storedcues::List({EQ(0), EQ(1), EQ(2), EQ(3), EQ(-1, 0x40000000)}, {{4}}, kGroups, ShowCues({0, 1, 2, 3}), 0);
}
// Compressed: the later cues share the first cue's EQ; the alias keeps its
// own.
std::string CompressedShow() {
  return storedcues::List({EQ(0), EQ(-1, 0x40000000)}, {{1}}, kGroups, ShowCues({0, 0, 0, 0}), 0);
}

// ---- What the screens show ----

std::vector<uint32_t> PixelsOf(const ShownForm& Screen, int Left, int Top, int Width, int Height) {
  const int l = Screen.X(Left), t = Screen.Y(Top);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, Screen.X(Left + Width) - l, Screen.Y(Top + Height) - t));
}

// Whether a look shows writing: pixels far from the look's most common
// colour (its ground), as many as a few characters give.
bool ShowsWriting(const std::vector<uint32_t>& Look) {
  std::map<uint32_t, size_t> counts;
  for (uint32_t p : Look) ++counts[p & 0xFFFFFF];
  uint32_t ground = 0;
  size_t most = 0;
  for (const auto& [colour, n] : counts)
    if (n > most) most = n, ground = colour;
  const auto apart = [ground](uint32_t p) {
    int d = 0;
    for (int shift : {0, 8, 16}) d += std::abs(int((p >> shift) & 0xFF) - int((ground >> shift) & 0xFF));
    return d > 0x60;
  };
  return std::count_if(Look.begin(), Look.end(), apart) > 20;
}

// The Snapshot Groups panel at its designed place on the master screen:
// the groups grid on its left, the shown group's cues on its right, rows
// of 22 under a header row of 22.
constexpr int kGroupsLeft = 1024 - 640 - 10, kGroupsTop = 60;
constexpr int kGroupsGridLeft = kGroupsLeft + 6, kGroupsGridWidth = 246;
constexpr int kMembersLeft = kGroupsLeft + 300, kMembersWidth = 640 - 300 - 6;
constexpr int kGridTop = kGroupsTop + 40, kRowHeight = 22;
int RowY(int Row) { return kGridTop + Row * kRowHeight + kRowHeight / 2; }

// The rows of a grid, from row 1 on, that show writing before the first
// that does not (at most Rows).
int WrittenRows(const ShownForm& Screen, int Left, int Width, int Rows) {
  int n = 0;
  while (n < Rows && ShowsWriting(PixelsOf(Screen, Left + 2, kGridTop + (n + 1) * kRowHeight + 3, Width - 4, kRowHeight - 6)))
    ++n;
  return n;
}
int GroupRows(const ShownForm& Screen) { return WrittenRows(Screen, kGroupsGridLeft, kGroupsGridWidth, 8); }
int MemberRows(const ShownForm& Screen) { return WrittenRows(Screen, kMembersLeft, kMembersWidth, 8); }

// The progress box, low in the middle of the master screen in its own
// grey (display order RGB), while the console builds its strips' screens
// after the start, one an idle call. Compress waits for no box.
constexpr int kBoxLeft = (1024 - 304) / 2, kBoxTop = 630, kBoxWidth = 304, kBoxHeight = 84;
constexpr uint32_t kBoxGrey = 0xACAAA1;
bool ShowsProgressBox(const ShownForm& Screen) {
  const std::vector<uint32_t> look = PixelsOf(Screen, kBoxLeft + 4, kBoxTop + 4, kBoxWidth - 8, kBoxHeight - 8);
  const auto grey = std::count_if(look.begin(), look.end(), [](uint32_t p) { return (p & 0xFFFFFF) == kBoxGrey; });
  return size_t(grey) > look.size() / 4;
}

std::string StartupFile(const NormalRun& Run) { return Run.Home() + "/startup.ses"; }

// The console started from the show, joined by a second console.
::testing::AssertionResult StartWithShow(NormalRun& Run, std::optional<netsim::tNetPeerSim>& Peer) {
  auxsendsprogram::WriteStartupSession(Run.Home());
  if (::testing::Test::HasFatalFailure()) return ::testing::AssertionFailure() << "no startup session";
  programtest::WriteWithCues(StartupFile(Run), StartupFile(Run), StoredShow());
  if (::testing::Test::HasFatalFailure()) return ::testing::AssertionFailure() << "no cues in the startup session";
  return programtest::StartJoinedBySecondConsole(Run, Peer);
}

// The groups panel opened by the peer lists the show's three groups; a
// touch on a group's row shows its cues beside it (three, one, none). The
// peer's compress then shares the cues' equal EQs: the session the console
// saves as it ends holds the compressed list, with its groups and alias.
TEST(CueListProgram, TheGroupsPanelShowsTheShowsGroupsAndTheirCuesAndCompressLeavesFewerPoolEntries) {
  NormalRun run;
  std::optional<netsim::tNetPeerSim> peer;
  ASSERT_TRUE(StartWithShow(run, peer)) << run.Log();
  ASSERT_EQ(storedcues::ReadI32(StoredCuesOf(StartupFile(run)), 2), 5) << "the show's pool";

  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, 1860, 0, 0, 1)));
  EXPECT_TRUE(WaitUntil([&] { return GroupRows(run.master) == 3; }, 20s * kSlow))
      << "the groups panel does not list three groups: " << GroupRows(run.master) << "\n" << run.Log();
  struct tCase {
    int Row, Members;
  } cases[] = {{1, 3}, {2, 1}, {3, 0}, {1, 3}};
  for (const tCase& c : cases) {
    // A press the busy console let go by is made again.
    EXPECT_TRUE(programtest::ClickUntil(run.master, kGroupsGridLeft + 120, RowY(c.Row),
                                        [&] { return MemberRows(run.master) == c.Members; }))
        << "group " << c.Row << " shows " << MemberRows(run.master) << " cues";
  }

  // The compress, then the panel closed: the peer's commands are taken in
  // order, so the panel going shows that the compress has run. A compress
  // is one long job at a time: it waits for the console to end building.
  ASSERT_TRUE(WaitUntil([&] { return !ShowsProgressBox(run.master); }, 60s * kSlow))
      << "the console never ended building its screens\n" << run.Log();
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, 1850, 1, 0, 0)));
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, 1860, 0, 0, 0)));
  EXPECT_TRUE(WaitUntil([&] { return GroupRows(run.master) == 0; }, 20s * kSlow)) << "the groups panel stayed";
  ASSERT_EQ(run.console->Close(30s * kSlow), 0) << run.Log();
  const std::string saved = StoredCuesOf(StartupFile(run));
  EXPECT_EQ(storedcues::ReadI32(saved, 2), 2) << "pool entries after the compress\n" << run.Log();
  // Byte for byte but for the surface layouts, where the console puts its
  // master faders.
  EXPECT_EQ(storedcues::WithoutLayouts(saved), storedcues::WithoutLayouts(CompressedShow()));
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

// ---- The cue modes indicator ----

// The indicator at its start on the master screen: the left edge, its foot
// at 766; its "auto-update" bevel, OFF in red (display order RGB).
constexpr int kModesTop = 766 - 132, kModesWidth = 150;
constexpr int kAutoBevelLeft = 6, kAutoBevelTop = 30, kAutoBevelWidth = 138, kAutoBevelHeight = 40;
constexpr uint32_t kOffRed = 0xFF4F4F;

bool ShowsAutoUpdateBevel(const ShownForm& Screen, int Left, int Top) {
  const std::vector<uint32_t> look =
      PixelsOf(Screen, Left + kAutoBevelLeft + 4, Top + kAutoBevelTop + 2, kAutoBevelWidth - 8, kAutoBevelHeight - 4);
  const auto red = std::count_if(look.begin(), look.end(), [](uint32_t p) { return (p & 0xFFFFFF) == kOffRed; });
  return !look.empty() && size_t(red) > look.size() / 2;
}

// Dragged by its auto-update bevel from the master screen onto the
// overview's window, the indicator goes there while the pointer moves and
// stands where it was let go; the console keeps the overview as its
// window with its placement. The display shows every screen at its own
// size, the overview below the bays.
TEST(CueListProgram, TheCueModesIndicatorDraggedOntoTheOverviewStandsThereAndIsKept) {
  NormalRun run(programtest::OwnDisplay::kFullSize);
  std::ofstream(run.Home() + "/Tarsine5.ini", std::ios::app) << "DisplayCueModes=1\n";
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ShownForm overview;
  ASSERT_TRUE(WaitUntil([&] { return programtest::FindShownForm("Overview", 1024, 0, 0, overview); }, 10s * kSlow))
      << programtest::ShownWindowsText();
  ASSERT_TRUE(WaitUntil([&] { return ShowsAutoUpdateBevel(run.master, 0, kModesTop); }, 20s * kSlow))
      << "no cue modes indicator at the master screen's foot\n" << run.Log();

  // Grabbed in its bevel, let go in the overview's middle: the grab point
  // under the pointer.
  constexpr int kGripX = kModesWidth / 2, kGripY = kAutoBevelTop + 10;
  constexpr int kDropX = 400, kDropY = 350, kLeft = kDropX - kGripX, kTop = kDropY - kGripY;
  ASSERT_FALSE(ShowsAutoUpdateBevel(overview, kLeft, kTop)) << "the overview shows the indicator before the drag";
  ASSERT_TRUE(DragOnto(run.master, kGripX, kModesTop + kGripY, overview, kDropX, kDropY));
  EXPECT_TRUE(programtest::InputTaken(overview, kDropX, kDropY)) << "the console never took the drop";
  EXPECT_TRUE(WaitUntil([&] { return ShowsAutoUpdateBevel(overview, kLeft, kTop); }, 10s * kSlow))
      << "the indicator does not stand where it was let go\n"
      << run.Log() << programtest::ShownWindowsText();
  EXPECT_TRUE(WaitUntil([&] { return !ShowsAutoUpdateBevel(run.master, 0, kModesTop); }, 10s * kSlow))
      << "the indicator stayed on the master screen";

  ASSERT_EQ(run.console->Close(30s * kSlow), 0) << run.Log();
  ini::TIniFile ini(run.Home() + "/Tarsine5.ini");
  EXPECT_EQ(ini.ReadString("Windows", "CueModesForm", ""),
            std::to_string(kLeft) + "," + std::to_string(kTop) + ",150,132,2");
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

}  // namespace cuelistprogram
