// The banks' overview windows in the normal run: the console's input banks
// stand on the overview screen as windows of tiles once the strip screens
// are built; a console on the network takes the first bank off the
// overview and puts it back large, and the overview screen shows each
// change; a window dragged by its title with the display's pointer stands
// where it was let go. The overview monitor is moved onto the test's
// display, so that the window system shows what the overview draws.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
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

  // The first input bank's window in the first cell, made in idle time.
  ASSERT_TRUE(WaitUntil([&] { return WindowDrawn(OverviewPixels(overview, 0, 0, kCellWidth, kCellHeight)); },
                        30s * programtest::kSlow))
      << "no bank window on the overview\n" << run.Log();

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
  const auto firstCell = [&] { return OverviewPixels(overview, 0, 0, kCellWidth, kCellHeight); };
  ASSERT_TRUE(WaitUntil([&] { return WindowDrawn(firstCell()); }, 30s * programtest::kSlow))
      << "no bank window on the overview\n" << run.Log();
  // The grid's last cell is free (the overview's banks fill it from the
  // first); the first bank's window, dragged there by its title, stands
  // there and leaves the first cell bare.
  constexpr int kLastLeft = 5 * kCellWidth, kLastTop = 2 * kCellHeight, kTitleX = 80, kTitleY = 9;
  auto lastCell = [&] {
    return OverviewPixels(overview, kLastLeft + 10, kLastTop + 10, kCellWidth - 20, kCellHeight - 20);
  };
  std::vector<uint32_t> bare;
  ASSERT_TRUE(programtest::AreaSettles(lastCell, bare));
  ASSERT_FALSE(WindowDrawn(bare)) << "the grid's last cell is taken";
  // A drag the busy console did not take at all (the window still in the
  // first cell, none in the last) is made again.
  const auto moved = [&] { return WindowDrawn(lastCell()) || !WindowDrawn(firstCell()); };
  bool taken = false;
  for (int attempt = 0; attempt < 3 && !taken; ++attempt) {
    ui::WindowSystemRaiseTitled(kOverviewTitle);
    ASSERT_TRUE(programtest::DragAt(overview, kTitleX, kTitleY, kLastLeft, kLastTop));
    taken = WaitUntil(moved, 10s * programtest::kSlow);
  }
  ASSERT_TRUE(taken) << "the console never took the drag\n" << run.Log();
  EXPECT_TRUE(WaitUntil([&] { return WindowDrawn(lastCell()); }, 10s * programtest::kSlow))
      << "the dragged window does not stand in the last cell\n" << run.Log();
  EXPECT_TRUE(WaitUntil([&] { return !WindowDrawn(firstCell()); }, 10s * programtest::kSlow))
      << "the first cell still shows a window";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}
