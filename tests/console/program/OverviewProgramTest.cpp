// The banks' overview windows in the normal run: the console's input banks
// stand on the overview screen as windows of tiles once the strip screens
// are built; a console on the network takes the first bank off the
// overview and puts it back large, and the overview screen shows each
// change; a window dragged by its title with the display's pointer stands
// where it was let go. The overview monitor is moved onto the test's
// display, so that the window system shows what the overview draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BayScreens.h"
#include "NormalRun.h"
#include "SecondConsole.h"
#include "network/NetTestPlace.h"
#include "tools/sim/netpeer/NetPeerSim.h"

namespace {

using namespace std::chrono_literals;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

constexpr const char* kOverviewTitle = "Overview";
constexpr const char* kOverviewMonitors = "Overview=0,0,1024,768";
constexpr uint16_t kFaderBanksID = 1700, kBankOverviewSub = 5;
// The first bank's window in its small size at the grid's first cell, and
// the part of the large window below and right of that cell.
constexpr int kCellWidth = 170, kCellHeight = 250;

std::vector<uint32_t> OverviewPixels(const ShownForm& Overview, int Left, int Top, int Width, int Height) {
  ui::WindowSystemRaiseTitled(kOverviewTitle);
  return ui::WindowSystemScreenPixels(gfx::Bounds(Overview.X(Left), Overview.Y(Top), Width, Height));
}

// A window drawn there: more than the overview's black.
bool WindowDrawn(const std::vector<uint32_t>& Pixels) {
  std::set<uint32_t> colours(Pixels.begin(), Pixels.end());
  return colours.size() > 4;
}

// The grid of the overview's cells (1024 by 768): six across, three down.
constexpr int kColumns = 6, kRows = 3;

// The inner part of a cell of the grid (clear of its neighbours' edges).
std::vector<uint32_t> CellPixels(const ShownForm& Overview, int Column, int Row) {
  return OverviewPixels(Overview, Column * kCellWidth + 10, Row * kCellHeight + 10, kCellWidth - 20, kCellHeight - 20);
}

// A bank's window stands in a cell: most of it is more than the overview's
// black. (A bare cell is black but where the overview's own box and label
// stand under the grid's middle: many colours, yet mostly black.)
bool WindowStands(const std::vector<uint32_t>& Cell) {
  const auto black = std::count_if(Cell.begin(), Cell.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0; });
  return !Cell.empty() && size_t(black) < Cell.size() / 4;
}

// Waits until every bank's window stands on the overview: the banks fill
// the grid from its first cell, so the cells with windows come first and
// the bare ones after them, the last among them; and the whole grid has
// stood alike for a while (two seconds of looks). The console makes the
// windows one at a time in idle time after its start, those of the banks
// on view (the first bank among them) last; and a first look may still
// see the master screen through the overview before the overview stands
// on top. A window dragged before then was not there to be dragged.
bool AllWindowsStand(const ShownForm& Overview) {
  std::vector<std::vector<uint32_t>> last;
  int still = 0;
  return WaitUntil(
      [&] {
        std::this_thread::sleep_for(200ms);
        // The whole grid in one look, cut into its cells' inner parts.
        constexpr int kGridWidth = kColumns * kCellWidth, kGridHeight = kRows * kCellHeight;
        const std::vector<uint32_t> grid = OverviewPixels(Overview, 0, 0, kGridWidth, kGridHeight);
        if (grid.size() != size_t(kGridWidth * kGridHeight)) return still = 0, false;
        std::vector<std::vector<uint32_t>> now;
        bool bareSeen = false, filled = true;
        for (int r = 0; r < kRows; ++r)
          for (int c = 0; c < kColumns; ++c) {
            std::vector<uint32_t>& cell = now.emplace_back();
            for (int y = r * kCellHeight + 10; y < (r + 1) * kCellHeight - 10; ++y) {
              const auto row = grid.begin() + std::ptrdiff_t(y * kGridWidth + c * kCellWidth);
              cell.insert(cell.end(), row + 10, row + kCellWidth - 10);
            }
            const bool stands = WindowStands(cell);
            filled = filled && !(stands && bareSeen);
            bareSeen = bareSeen || !stands;
          }
        filled = filled && WindowStands(now.front()) && !WindowStands(now.back());
        still = filled && now == last ? still + 1 : 0;
        last = std::move(now);
        return still >= 10;
      },
      60s * programtest::kSlow);
}

}  // namespace

TEST(OverviewProgram, BankWindowsStandOnTheOverviewAndFollowTheBankOverviewCommand) {
  const int offset = nettest::FreshPortOffset();
  NormalRun run;
  run.Environment = {{"TARSINE_MONITORS", kOverviewMonitors}};
  programtest::OnLoopbackNetwork(run, offset);
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ShownForm overview;
  ASSERT_TRUE(WaitUntil([&] { return programtest::FindShownForm(kOverviewTitle, 1024, 0, 0, overview); },
                        10s * programtest::kSlow))
      << programtest::ShownWindowsText();
  EXPECT_EQ(overview.Place.Left, 0);
  EXPECT_EQ(overview.Place.Top, 0);

  // Every bank's window made in idle time, the first input bank's in the
  // first cell.
  ASSERT_TRUE(AllWindowsStand(overview)) << "the banks' windows never all stood on the overview\n" << run.Log();

  netsim::tNetPeerSim peer(programtest::SecondConsoleOptions(offset));
  ASSERT_TRUE(programtest::PeerJoined(peer, run));

  // Off the overview: the cell is bare again.
  ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, kFaderBanksID, kBankOverviewSub, 0, 0)));
  ASSERT_TRUE(WaitUntil([&] { return !WindowDrawn(OverviewPixels(overview, 0, 0, kCellWidth, kCellHeight)); },
                        10s * programtest::kSlow))
      << "the first bank's window stayed\n" << run.Log();
  // What lies below the first cell's right neighbour before the large
  // window comes: the large window covers it.
  const std::vector<uint32_t> below = OverviewPixels(overview, kCellWidth + 20, kCellHeight + 20, 120, 200);
  // Large: the window covers two cells across and two down.
  ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, kFaderBanksID, kBankOverviewSub, 0, 3)));
  EXPECT_TRUE(WaitUntil(
      [&] {
        return WindowDrawn(OverviewPixels(overview, 0, 0, kCellWidth, kCellHeight)) &&
               OverviewPixels(overview, kCellWidth + 20, kCellHeight + 20, 120, 200) != below;
      },
      10s * programtest::kSlow))
      << "no large window for the first bank\n" << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

TEST(OverviewProgram, ABankWindowDraggedByItsTitleStandsWhereItWasLetGo) {
  NormalRun run;
  run.Environment = {{"TARSINE_MONITORS", kOverviewMonitors}};
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ShownForm overview;
  ASSERT_TRUE(WaitUntil([&] { return programtest::FindShownForm(kOverviewTitle, 1024, 0, 0, overview); },
                        10s * programtest::kSlow))
      << programtest::ShownWindowsText();
  const auto firstCell = [&] { return CellPixels(overview, 0, 0); };
  // Every bank's window made and standing still before the drag.
  ASSERT_TRUE(AllWindowsStand(overview)) << "the banks' windows never all stood on the overview\n" << run.Log();
  // The grid's last cell is free (the overview's banks fill it from the
  // first); the first bank's window, dragged there by its title, stands
  // there (most of the cell differs from the bare grid) and leaves the
  // first cell bare.
  constexpr int kLastLeft = 5 * kCellWidth, kLastTop = 2 * kCellHeight, kTitleX = 80, kTitleY = 9;
  auto lastCell = [&] { return CellPixels(overview, kColumns - 1, kRows - 1); };
  std::vector<uint32_t> bare;
  ASSERT_TRUE(programtest::AreaSettles(lastCell, bare));
  ASSERT_FALSE(WindowStands(bare)) << "the grid's last cell is taken";
  const auto standsLast = [&] {
    const std::vector<uint32_t> now = lastCell();
    return WindowStands(now) && programtest::Differing(now, bare) > bare.size() / 2;
  };
  // A drag the busy console did not take at all (the window still in the
  // first cell, none in the last) is made again.
  const auto moved = [&] { return standsLast() || !WindowStands(firstCell()); };
  bool taken = false;
  for (int attempt = 0; attempt < 3 && !taken; ++attempt) {
    ui::WindowSystemRaiseTitled(kOverviewTitle);
    ASSERT_TRUE(programtest::DragAt(overview, kTitleX, kTitleY, kLastLeft, kLastTop));
    taken = WaitUntil(moved, 10s * programtest::kSlow);
  }
  ASSERT_TRUE(taken) << "the console never took the drag\n" << run.Log();
  EXPECT_TRUE(WaitUntil(standsLast, 10s * programtest::kSlow))
      << "the dragged window does not stand in the last cell\n" << run.Log();
  EXPECT_TRUE(WaitUntil([&] { return !WindowStands(firstCell()); }, 10s * programtest::kSlow))
      << "the first cell still shows a window";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}
