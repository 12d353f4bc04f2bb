// The console's normal run as the operator meets it: the program in
// windows on a display of the test's own, the engine simulator behind
// Tr7EHA, the surface simulator on its ports, drives named by a list with
// a removable folder. The test only presses the display's pointer where
// the screens show their controls, and reads what the console did from
// what the display shows, the engine, its files and its log.
#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace

// The program starts in its normal run on a display and meets the engine
// through the host program; the display's pointer on the main menu's Files
// key opens the panel of file keys, and it stays open.
TEST(SessionScreensProgram, TheNormalRunStartsInWindowsAndThePointerOpensTheFilesMenu) {
  NormalRun run;
  std::filesystem::create_directories(run.Folder() + "/fixed/Projects");
  run.SetDrives({run.Folder() + "/fixed", "removable " + run.Folder() + "/stick"});
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  EXPECT_TRUE(WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s))
      << run.Log();

  const std::vector<uint32_t> closed =
      PixelsOf(run.master, kFilesPanelLeft, kFilesPanelTop, kFilesPanelWidth, kFilesPanelHeight);
  ASSERT_FALSE(closed.empty()) << "the display cannot be read";
  ASSERT_TRUE(ClickAt(run.master, kFilesKeyX, kFilesKeyY));
  std::vector<uint32_t> open;
  ASSERT_TRUE(WaitUntil(
      [&] {
        open = PixelsOf(run.master, kFilesPanelLeft, kFilesPanelTop, kFilesPanelWidth, kFilesPanelHeight);
        return open != closed;
      },
      10s))
      << "the Files key opens no panel";
  // The panel's keys fill it: most of it is no longer what lay there.
  size_t changed = 0;
  for (size_t i = 0; i < open.size() && i < closed.size(); ++i) changed += open[i] != closed[i];
  EXPECT_GT(changed, open.size() / 4) << changed << " of " << open.size() << " pixels changed";
}
