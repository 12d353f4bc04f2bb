// The rack panel in the normal run: "Fennik Rack" on the master screen's
// Processors menu opens it at the screen's lower left, its "Destructive"
// listen key asks first and, answered yes, makes every rack listen
// destructively at the engine, a drag on the first rack's mid crossover
// knob moves that crossover at the engine, and its CLOSE takes it off again.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "NormalRun.h"
#include "ProgramWindows.h"

namespace {

using namespace std::chrono_literals;
using programtest::ClickAt;
using programtest::NormalRun;
using programtest::WaitUntil;

// The Processors menu key, and its panel's "Fennik Rack" key (row 33 of
// the panel under the key row at y 33).
constexpr int kProcessorsKeyX = 470, kProcessorsKeyY = 16;
constexpr int kRackKeyX = 470, kRackKeyY = 33 + 33 + 16;
// The rack panel at its designed place (left edge, bottom at line 768),
// and its CLOSE key.
constexpr int kPanelLeft = 0, kPanelTop = 768 - 620, kPanelWidth = 1024, kPanelHeight = 620;
constexpr int kCloseX = kPanelLeft + kPanelWidth - 50 + 24, kCloseY = kPanelTop + 2 + 10;
// The "Destructive" listen key.
constexpr int kDestructiveX = kPanelLeft + 4 + 38, kDestructiveY = kPanelTop + 232 + 13;
// The mid crossover knob of the "Torvel 6" channel panel the first rack
// shows: the panel stands right of the list, the knob in the frequency row
// of the third band column.
constexpr int kChannelPanelLeft = kPanelLeft + 4 + 190 + 2, kChannelPanelTop = kPanelTop + 30;
constexpr int kMidCrossoverX = kChannelPanelLeft + 4 + 2 * 85 + 4 + 15;
constexpr int kMidCrossoverY = kChannelPanelTop + 180 + 156 + 34 + 15;
// A crossover is the frequency (parameter 5) of bands 1 to 3; mid is band 2.
constexpr int kFrequencyParameter = 5, kMidCrossoverBand = 2;
// The racks' listen destination at the engine (parameter 25): 1 while
// the listen is destructive.
constexpr int kListenDestParameter = 25;

// The rack channels the engine was told to listen destructively on.
std::set<int> DestructiveRacks(const std::vector<enginesim::SimMessage>& Received) {
  std::set<int> racks;
  for (const auto& m : Received)
    if ((m.ID() & 0xFF) == kListenDestParameter && m.Data(0) == 1) racks.insert(m.Channel());
  return racks;
}

// What the screen shows where the rack panel lies, every fourth pixel.
std::vector<uint32_t> RackPanelArea(const programtest::ShownForm& Screen) {
  const std::vector<uint32_t> all = programtest::Pixels(Screen);
  const int width = Screen.Place.Width();
  std::vector<uint32_t> area;
  for (int y = kPanelTop; y < kPanelTop + kPanelHeight; y += 4)
    for (int x = kPanelLeft; x < kPanelLeft + kPanelWidth; x += 4) {
      const size_t i = size_t(Screen.Y(y) - Screen.Place.Top) * size_t(width) + size_t(Screen.X(x) - Screen.Place.Left);
      area.push_back(i < all.size() ? all[i] : 0);
    }
  return area;
}

// How many samples of the area differ. The screen under the panel may
// change a little on its own (a status line): the panel covers nearly all
// of the area, so more than half differing is the panel shown, less than a
// tenth is the panel gone.
int RackDiffering(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  int n = 0;
  for (size_t i = 0; i < A.size() && i < B.size(); ++i) n += A[i] != B[i];
  return n;
}

// Waits until the area shows the same twice in a row.
bool WaitRackAreaSettled(const programtest::ShownForm& Screen, std::vector<uint32_t>& Shown) {
  Shown = RackPanelArea(Screen);
  return WaitUntil(
      [&] {
        std::vector<uint32_t> now = RackPanelArea(Screen);
        const bool same = now == Shown;
        Shown = std::move(now);
        return same;
      },
      10s * programtest::kSlow);
}

}  // namespace

TEST(FennikRackProgram, TheProcessorsMenuOpensTheRackPanelAndItsCloseTakesItOff) {
  NormalRun run;
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why;
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; },
                        20s * programtest::kSlow))
      << run.Log();
  run.engine.SetKeepReceived(true);
  std::vector<uint32_t> without;
  ASSERT_TRUE(WaitRackAreaSettled(run.master, without));

  const std::vector<uint32_t> before = programtest::Pixels(run.master);
  ASSERT_TRUE(ClickAt(run.master, kProcessorsKeyX, kProcessorsKeyY));
  ASSERT_TRUE(programtest::WaitChanged(run.master, before, 10s * programtest::kSlow)) << programtest::ShownWindowsText();
  std::vector<uint32_t> shown;
  ASSERT_TRUE(WaitRackAreaSettled(run.master, shown));
  ASSERT_TRUE(ClickAt(run.master, kRackKeyX, kRackKeyY));
  ASSERT_TRUE(WaitUntil([&] { return RackDiffering(RackPanelArea(run.master), without) > int(without.size()) / 2; },
                        10s * programtest::kSlow))
      << run.Log();
  ASSERT_TRUE(WaitRackAreaSettled(run.master, shown));

  // "Destructive" asks; yes makes every rack listen destructively. (A
  // press the busy console did not take, no question shown, is made again.)
  run.engine.ClearReceived();
  bool asked = false;
  for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
    const std::vector<ui::TShownWindow> beforeQuestion = ui::WindowSystemShownWindows();
    ASSERT_TRUE(ClickAt(run.master, kDestructiveX, kDestructiveY));
    asked = programtest::AnswerYes(run.master, beforeQuestion);
  }
  ASSERT_TRUE(asked) << "the destructive listen asked nothing" << programtest::ShownWindowsText();
  EXPECT_TRUE(run.engine.WaitFor([&](const auto& r) { return DestructiveRacks(r).size() >= 2; },
                                 uint32_t(10000 * programtest::kSlow)))
      << "no rack listens destructively at the engine";
  ASSERT_TRUE(WaitRackAreaSettled(run.master, shown));

  // A drag up the mid crossover knob moves the crossover at the engine.
  run.engine.ClearReceived();
  auto midCrossoverSent = [](const std::vector<enginesim::SimMessage>& r) {
    for (const auto& m : r)
      if ((m.ID() & 0xFF) == kFrequencyParameter && (m.Band() & 0x0FFF) == kMidCrossoverBand) return true;
    return false;
  };
  bool moved = false;
  for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
    ASSERT_TRUE(programtest::DragAt(run.master, kMidCrossoverX, kMidCrossoverY, 0, -40));
    moved = run.engine.WaitFor(midCrossoverSent, uint32_t(5000 * programtest::kSlow));
  }
  EXPECT_TRUE(moved) << "the mid crossover never reached the engine";
  ASSERT_TRUE(WaitRackAreaSettled(run.master, shown));

  // CLOSE, touched again only while the panel still stands: a touch the
  // busy console did not take (a second touch on a closed panel would land
  // on what lies below).
  ASSERT_GT(RackDiffering(shown, without), int(without.size()) / 2);
  bool closed = false;
  for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
    ASSERT_TRUE(ClickAt(run.master, kCloseX, kCloseY));
    closed = WaitUntil([&] { return RackDiffering(RackPanelArea(run.master), without) < int(without.size()) / 10; },
                       5s * programtest::kSlow);
  }
  EXPECT_TRUE(closed) << RackDiffering(RackPanelArea(run.master), without) << " of " << without.size()
                      << programtest::ShownWindowsText();
}
