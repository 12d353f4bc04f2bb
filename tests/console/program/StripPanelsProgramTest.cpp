// Panels opened from a strip in the normal run: on an input bay with its
// surface connected, the insert A key of a channel whose insert has no
// return opens the feeds panel on that bay's screen, beside the strip, and
// the key itself stays off; the same key closes the panel again. The key
// is pressed with the display's pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BayScreens.h"
#include "NormalRun.h"
#include "screens/strips/OutputFrame.h"
#include "screens/strips/OutputsPanel.h"
#include "surface/banks/SurfaceUnit.h"

namespace {

using namespace std::chrono_literals;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

// The first input bay and its screen's form (the side bar beside the
// strips).
constexpr int kInputBay = 1;
const std::string kInputBayTitle = programtest::BayTitle(kInputBay);
constexpr int kInputBayFormWidth = programtest::kBayFormWidth;
// The bay's fifth strip: where it stands (a gap after every fourth) and
// its insert A key (the section's title row, the key at its right).
constexpr int kPanelStrip = 5;
constexpr int kPanelStripLeft = programtest::BayStripLeft(kPanelStrip);
constexpr int kInsertATop = 137, kInsertKeyLeft = 50, kInsertKeyWidth = 33, kInsertKeyHeight = 13;
constexpr int kInsertKeyX = kPanelStripLeft + kInsertKeyLeft + kInsertKeyWidth / 2;
constexpr int kInsertKeyY = kInsertATop + kInsertKeyHeight / 2;

// The pixels the feeds panel opened from that strip covers, whether it
// stands from the strip's left or half its width left of the strip's
// right edge: its rows end above the screen's bottom keys.
std::vector<uint32_t> FeedsPanelArea(const ShownForm& Bay) {
  constexpr int kPanelWidth = TChannelOutputsForm::kWidth;
  constexpr int left = kPanelStripLeft + tSurfaceForm::kStripWidth - kPanelWidth / 2, right = kPanelStripLeft + kPanelWidth;
  constexpr int top = TChannelOutputsForm::kBottom - (44 + TOutputFrame::kHeight);
  const int l = Bay.X(left), t = Bay.Y(top);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, Bay.X(right - 1) - l, Bay.Y(TChannelOutputsForm::kBottom - 1) - t));
}

// The insert A key itself.
std::vector<uint32_t> InsertKeyArea(const ShownForm& Bay) {
  constexpr int left = kPanelStripLeft + kInsertKeyLeft;
  const int l = Bay.X(left), t = Bay.Y(kInsertATop);
  return ui::WindowSystemScreenPixels(
      gfx::Bounds(l, t, Bay.X(left + kInsertKeyWidth - 1) - l, Bay.Y(kInsertATop + kInsertKeyHeight - 1) - t));
}

using programtest::Differing;

}  // namespace

TEST(StripPanelsProgram, AnInsertKeyWithoutAReturnOpensTheFeedsPanelBesideItsStripAndClosesItAgain) {
  NormalRun run;
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s))
      << run.Log();
  ShownForm bay;
  ASSERT_TRUE(programtest::FindShownForm(kInputBayTitle, kInputBayFormWidth, 0, 0, bay))
      << programtest::ShownWindowsText();

  // The strips under the panel's place drawn and still for a while (the
  // meters move only in few pixels).
  std::vector<uint32_t> closed = FeedsPanelArea(bay);
  ASSERT_FALSE(closed.empty());
  int stillPolls = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::vector<uint32_t> now = FeedsPanelArea(bay);
        const bool drawn = std::count(now.begin(), now.end(), now.front()) < std::ptrdiff_t(now.size() / 2);
        stillPolls = drawn && Differing(now, closed) < now.size() / 50 ? stillPolls + 1 : 0;
        closed = std::move(now);
        return stillPolls >= 10;
      },
      20s))
      << "the bay's strips were never drawn";
  const std::vector<uint32_t> keyOff = InsertKeyArea(bay);
  // The panel covers most of its place (a key press the busy console did
  // not take is made again).
  std::vector<uint32_t> open;
  ASSERT_TRUE(WaitUntil(
      [&] {
        programtest::ClickAt(bay, kInsertKeyX, kInsertKeyY);
        return WaitUntil(
            [&] {
              open = FeedsPanelArea(bay);
              return Differing(open, closed) > closed.size() / 2;
            },
            5s);
      },
      20s))
      << "the insert A key opened no feeds panel beside strip " << kPanelStrip << " (" << Differing(open, closed)
      << " of " << closed.size() << " pixels changed)";
  // With nothing coming back the insert stays out: its key is released.
  EXPECT_TRUE(WaitUntil([&] { return InsertKeyArea(bay) == keyOff; }, 5s)) << "the insert A key stays lit";

  // The key again closes the panel: the strips under it show again.
  std::vector<uint32_t> again;
  ASSERT_TRUE(WaitUntil(
      [&] {
        programtest::ClickAt(bay, kInsertKeyX, kInsertKeyY);
        return WaitUntil(
            [&] {
              again = FeedsPanelArea(bay);
              return Differing(again, closed) < closed.size() / 50;
            },
            5s);
      },
      20s))
      << "the insert A key left the feeds panel open (" << Differing(again, closed) << " pixels differ)";
}

