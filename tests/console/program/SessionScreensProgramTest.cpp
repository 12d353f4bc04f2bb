// The console's normal run as the operator meets it: the program in
// windows on a display of the test's own, the engine simulator behind
// Tr7EHA, the surface simulator on its ports, drives named by a list with
// a removable folder. The test only presses the display's pointer where
// the screens show their controls, and reads what the console did from
// what the display shows, the engine, its files and its log.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "NormalRun.h"

namespace {

using namespace std::chrono_literals;
using programtest::ClickAt;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

// The master screen's main menu: the "Files" key, and the panel of keys it
// opens under the key row at x 85 (87 wide, 368 high).
constexpr int kFilesKeyX = 128, kFilesKeyY = 16;
constexpr int kFilesPanelLeft = 85, kFilesPanelTop = 33, kFilesPanelWidth = 87, kFilesPanelHeight = 368;

// What the display shows of a part of a screen (form pixels).
std::vector<uint32_t> PixelsOf(const ShownForm& screen, int left, int top, int width, int height) {
  const int l = screen.X(left), t = screen.Y(top);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, screen.X(left + width) - l, screen.Y(top + height) - t));
}

// The Files panel's "Load Session" key; the load screen that it opens in
// the middle of the master screen, with its list (rows of 22 under a
// header of 16) and its Load key.
constexpr int kFilesPanelKeyX = kFilesPanelLeft + 43, kLoadSessionKeyY = kFilesPanelTop + 67 + 16;
constexpr int kLoadLeft = 4, kLoadTop = 102, kLoadWidth = 1016, kLoadHeight = 563;
constexpr int kListLeft = 172, kListTop = 26, kListWidth = 700, kListHeight = 200;
int ListRowY(int row) { return kListTop + 1 + 16 + 22 * row + 11; }
constexpr int kLoadKeyX = 910 + 50, kLoadKeyY = 52 + 496 - 2 * 34 - 8 + 17;

// Presses at a point of a screen and waits until a part of it (form
// pixels) shows something else.
bool PressAndSee(const ShownForm& screen, int x, int y, int left, int top, int width, int height) {
  const std::vector<uint32_t> before = PixelsOf(screen, left, top, width, height);
  if (before.empty() || !ClickAt(screen, x, y)) return false;
  return WaitUntil([&] { return PixelsOf(screen, left, top, width, height) != before; }, 10s);
}

}  // namespace

// The program starts in its normal run on a display and meets the engine
// through the host program; the main menu opens the load screen, and a
// session picked there with the mouse loads and reaches the engine.
TEST(SessionScreensProgram, TheMenuOpensTheLoadScreenAndASessionPickedWithTheMouseLoadsIntoTheEngine) {
  NormalRun run;
  const std::string projects = run.Folder() + "/fixed/Projects";
  std::filesystem::create_directories(projects);
  run.SetDrives({run.Folder() + "/fixed", "removable " + run.Folder() + "/stick"});
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  EXPECT_TRUE(WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s))
      << run.Log();
  // The console's automatic save of its session, put on the drive, is the
  // session to pick.
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(run.Home() + "/_session.ses"); }, 30s));
  std::filesystem::copy_file(run.Home() + "/_session.ses", projects + "/show.ses");

  ASSERT_TRUE(PressAndSee(run.master, kFilesKeyX, kFilesKeyY, kFilesPanelLeft, kFilesPanelTop, kFilesPanelWidth,
                          kFilesPanelHeight))
      << "the Files key opens no panel";
  ASSERT_TRUE(PressAndSee(run.master, kFilesPanelKeyX, kLoadSessionKeyY, kLoadLeft + 900, kLoadTop + 100, 110, 400))
      << "the Load Session key opens no load screen";
  const ShownForm load = run.master.Panel(kLoadLeft, kLoadTop);
  ASSERT_TRUE(PressAndSee(load, kListLeft + 60, ListRowY(0), kListLeft, kListTop, kListWidth, kListHeight))
      << "the session is not chosen";
  run.engine.ClearReceived();
  ASSERT_TRUE(ClickAt(load, kLoadKeyX, kLoadKeyY));
  EXPECT_TRUE(
      WaitUntil([&] { return run.Log().find("loading session " + projects + "/show.ses") != std::string::npos; }, 20s))
      << run.Log();
  // The load sends the engine the session's settings: hundreds of
  // addresses, where the idle link polls and meters a dozen.
  size_t addresses = 0;
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& received) {
        std::set<uint32_t> ids;
        for (const auto& m : received) ids.insert(uint32_t(m.ID()) | uint32_t(m.Band()) << 16);
        addresses = ids.size();
        return addresses >= 200;
      },
      20000))
      << "the engine received " << addresses << " addresses since the load";
}
