// The form select bar in the windowed run: the console without its own
// displays lays its screens out side by side and shows the bar, a key per
// screen window; each key brings its window to the front over the
// overview screen that stood over part of it. The overview is placed by
// the ini file so that it covers part of every screen but not the bar
// (the test's display has no window manager to keep the bar on top).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "BayScreens.h"
#include "ConsoleProcess.h"
#include "NormalRun.h"
#include "screens/strips/overview/FormSelect.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::ShownForm;
using programtest::WaitUntil;

// The bar's keys, left to right, each as wide as the Master key, with a
// gap of the Master key's left margin: Master, then the overview screen's
// key, then the bays' keys as the bays stand.
constexpr int kKeyLeft = 8, kKeyTop = 8, kKeyWidth = 49, kKeyHeight = 33;
constexpr int kKeyCount = 5;
constexpr int kBarWidth = TFormSelectForm::kMinWidth + (kKeyCount - 1) * (kKeyWidth + kKeyLeft);
constexpr int KeyX(int Key) {
  return (Key == 0 ? kKeyLeft : TFormSelectForm::kMinWidth + (Key - 1) * (kKeyWidth + kKeyLeft)) + kKeyWidth / 2;
}
constexpr int kKeyY = kKeyTop + kKeyHeight / 2;
constexpr const char* kOverviewScreenTitle = "Overview";
constexpr const char* kMasterTitle = "Tarsine5 Master screen";
// The overview's place on the test's display: over the middle of the
// screens' grid, clear of the bar at the display's top right.
constexpr int kOverviewLeft = 200, kOverviewTop = 200, kOverviewWidth = 700, kOverviewHeight = 500;

gfx::TRect Overlap(const gfx::TRect& a, const gfx::TRect& b) {
  return gfx::TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                    std::min(a.Bottom, b.Bottom)};
}

bool Shows(const gfx::TRect& Area, const std::vector<uint32_t>& Picture) {
  const std::vector<uint32_t> now = ui::WindowSystemScreenPixels(Area);
  return now.size() == Picture.size() && programtest::Differing(now, Picture) <= Picture.size() / 100;
}

}  // namespace

TEST(FormSelectProgram, InTheWindowedRunEachKeyBringsItsScreenToTheFront) {
  programtest::OwnDisplay display;
  ASSERT_TRUE(display.Ready()) << "no Xvfb display";
  testsupport::TempDir dir;
  std::ofstream(dir.file("offline.ini")).put('\n');
  std::ofstream(dir.file("Tarsine5.ini")) << "[Windows]\n"
                                          << kOverviewScreenTitle << "=" << kOverviewLeft << "," << kOverviewTop << ","
                                          << kOverviewWidth << "," << kOverviewHeight << ",0\n";
  programtest::ConsoleProcess console(dir.path(), false, {}, {{"DISPLAY", display.Name()}});
  ASSERT_TRUE(console.Started());
  ASSERT_TRUE(console.WaitForLine("Tarsine5: End Initialising", 60s * kSlow)) << testing::PrintToString(console.lines);

  ShownForm bar, overview;
  ASSERT_TRUE(WaitUntil([&] { return programtest::FindShownForm("", kBarWidth, kBarWidth, TFormSelectForm::kHeight, bar); },
                        20s * kSlow))
      << "no bar of five keys\n" << programtest::ShownWindowsText();
  ASSERT_TRUE(programtest::FindShownForm(kOverviewScreenTitle, kOverviewWidth, 0, 0, overview))
      << programtest::ShownWindowsText();
  ASSERT_EQ(overview.Place.Left, kOverviewLeft);
  ASSERT_EQ(overview.Place.Top, kOverviewTop);

  const std::string titles[kKeyCount] = {kMasterTitle, kOverviewScreenTitle, programtest::BayTitle(1),
                                         programtest::BayTitle(2), programtest::BayTitle(3)};
  for (int key = 0; key < kKeyCount; ++key) {
    SCOPED_TRACE(titles[key]);
    ShownForm screen;
    ASSERT_TRUE(programtest::FindShownForm(titles[key], 1024, 0, 0, screen)) << programtest::ShownWindowsText();
    // What covers part of it: the overview, or over the overview the
    // master screen.
    const std::string cover = key == 1 ? kMasterTitle : kOverviewScreenTitle;
    ShownForm covering;
    ASSERT_TRUE(programtest::FindShownForm(cover, 1024, 0, 0, covering)) << programtest::ShownWindowsText();
    const gfx::TRect area = Overlap(screen.Place, covering.Place);
    ASSERT_FALSE(area.IsEmpty()) << "the windows do not overlap\n" << programtest::ShownWindowsText();
    ASSERT_TRUE(Overlap(area, bar.Place).IsEmpty());
    // The screen in front, settled; then covered, settled.
    const auto look = [&] { return ui::WindowSystemScreenPixels(area); };
    ui::WindowSystemRaiseTitled(titles[key]);
    std::vector<uint32_t> front, covered;
    ASSERT_TRUE(programtest::AreaSettles(look, front));
    ui::WindowSystemRaiseTitled(cover);
    ASSERT_TRUE(WaitUntil([&] { return !Shows(area, front); }, 10s * kSlow)) << "the screen was never covered";
    ASSERT_TRUE(programtest::AreaSettles(look, covered));
    // Its key brings it to the front (a key the busy console did not take
    // is pressed again; a second raise changes nothing).
    EXPECT_TRUE(WaitUntil(
        [&] {
          programtest::ClickAt(bar, KeyX(key), kKeyY);
          return WaitUntil([&] { return !Shows(area, covered); }, 5s * kSlow);
        },
        30s * kSlow))
        << "its key left it covered";
    // What shows there now is the screen itself: raising it through the
    // window system changes nothing. (Not for the overview, whose bank
    // windows are still being made in idle time and change its picture.)
    if (key == 1) continue;
    std::vector<uint32_t> byKey, raised;
    ASSERT_TRUE(programtest::AreaSettles(look, byKey));
    ui::WindowSystemRaiseTitled(titles[key]);
    ASSERT_TRUE(programtest::AreaSettles(look, raised));
    EXPECT_LE(programtest::Differing(byKey, raised), raised.size() / 100) << "something else came to the front";
  }
  EXPECT_EQ(console.Close(30s * kSlow), 0);
}
