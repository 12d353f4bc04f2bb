// The Diagnostics panel in the normal run of a console in service mode:
// opened from the master screen's System menu with the display's pointer,
// its Console page lists the boards surfacesim runs on the surface ports,
// and its Engine page's "Resend All_Parameters" reaches the engine
// simulator behind Tr7EHA.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "NormalRun.h"
#include "SystemMenu.h"

namespace {

using namespace std::chrono_literals;
using programtest::ClickAt;
using programtest::NormalRun;
using programtest::WaitSettled;
using programtest::WaitUntil;

// The System menu's "Diagnostics" key (the panel's first row).
constexpr int kDiagnosticsKeyX = 43, kDiagnosticsKeyY = programtest::kSystemMenuRowsTop + 16;
// The panel at its designed place on the master screen; its pages start
// under the tab row.
constexpr int kPanelLeft = 132, kPanelTop = 104;
constexpr int kPageLeft = kPanelLeft + 8, kPageTop = kPanelTop + 36 + 24;
// The Engine tab, and its "Resend All_Parameters" key.
constexpr int kEngineTabX = kPanelLeft + 8 + 96 + 48, kEngineTabY = kPanelTop + 36 + 12;
constexpr int kResendX = kPageLeft + 466 + 68, kResendY = kPageTop + 400 + 24;
// The Console page's surface ports list: the "id" column (the board's
// device word) of the row of port n, under the header row.
constexpr int kPortsLeft = kPageLeft + 16, kPortsTop = kPageTop + 170, kPortsRowHeight = 16;
constexpr int kIDLeft = kPortsLeft + 50 + 170, kIDWidth = 70;
// The message the resend ends with.
constexpr uint16_t kResendDoneID = 22;

// The light pixels (a value's text on the list's dark ground) in the id
// cell of port n's row.
int TextPixelsOfPort(const programtest::ShownForm& Screen, int Port) {
  const std::vector<uint32_t> all = programtest::Pixels(Screen);
  const int width = Screen.Place.Width();
  const int top = kPortsTop + (Port + 1) * kPortsRowHeight;
  int light = 0;
  for (int y = top + 1; y < top + kPortsRowHeight - 1; ++y)
    for (int x = kIDLeft + 1; x < kIDLeft + kIDWidth - 1; ++x) {
      const size_t i = size_t(Screen.Y(y) - Screen.Place.Top) * size_t(width) + size_t(Screen.X(x) - Screen.Place.Left);
      if (i < all.size() && (all[i] & 0xFF) > 0x80) ++light;
    }
  return light;
}

size_t ResendsDone(const std::vector<enginesim::SimMessage>& Received) {
  size_t n = 0;
  for (const enginesim::SimMessage& m : Received)
    if (m.ID() == kResendDoneID && m.Data(0) == 1) ++n;
  return n;
}

}  // namespace

TEST(DiagnosticsProgram, OpenedFromTheSystemMenuItListsTheSurfaceBoardsAndItsResendReachesTheEngine) {
  NormalRun run;
  // Service mode: the engine service keys are shown.
  std::ofstream(run.Home() + "/Tarsine5.ini", std::ios::app) << "Logging=1\n";
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log();
  // The System menu, then its Diagnostics key; the panel opens on its
  // Console page.
  ASSERT_TRUE(programtest::OpenSystemMenu(run));
  // A press before the menu's panel takes it is lost: pressed again until
  // the ports list shows what surfacesim's boards answered (a refresh a
  // second).
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (TextPixelsOfPort(run.master, 0) > 0) return true;
        ClickAt(run.master, kDiagnosticsKeyX, kDiagnosticsKeyY);
        return WaitUntil([&] { return TextPixelsOfPort(run.master, 0) > 0; }, 3s * programtest::kSlow);
      },
      30s * programtest::kSlow))
      << programtest::ShownWindowsText() << run.Log();
  // The three boards on ports 0 to 2; nothing on the ports after them.
  ASSERT_TRUE(WaitUntil([&] { return TextPixelsOfPort(run.master, 2) > 0; }, 10s * programtest::kSlow));
  EXPECT_GT(TextPixelsOfPort(run.master, 1), 0);
  for (int port = 3; port < 8; ++port) EXPECT_EQ(TextPixelsOfPort(run.master, port), 0) << port;

  // The Engine page's resend reaches the engine: every controller again,
  // then message 22 with 1.
  const size_t resends = ResendsDone(run.engine.Received());
  const std::vector<uint32_t> consolePage = programtest::Pixels(run.master);
  programtest::AwaitNextPress();
  ASSERT_TRUE(ClickAt(run.master, kEngineTabX, kEngineTabY));
  ASSERT_TRUE(programtest::WaitChanged(run.master, consolePage, 10s * programtest::kSlow));
  ASSERT_TRUE(WaitSettled(run.master));
  programtest::AwaitNextPress();
  ASSERT_TRUE(ClickAt(run.master, kResendX, kResendY));
  EXPECT_TRUE(WaitUntil([&] { return ResendsDone(run.engine.Received()) > resends; }, 20s * programtest::kSlow))
      << run.Log();
}
