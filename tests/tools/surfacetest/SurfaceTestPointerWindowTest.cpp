// The surface test program in a real window: a touch-screen point that a
// board sends over its pseudo-terminal moves the window system's own
// pointer (XTest), which the test reads back from the window system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/lib/ISAserial.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Sys.h"
#include "platform/ui/Forms.h"
#include "support/TempDir.h"
#include "tools/sim/surface/SurfaceSim.h"
#include "tools/surfacetest/MainUnit.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"

namespace {
bool NoDisplay() {
  const char* display = std::getenv("DISPLAY");
  const char* headless = std::getenv("TARSINE_HEADLESS");
  if (headless && *headless && std::string(headless) != "0") return true;
  return !display || !*display || !ui::OpenDisplay(true);
}
}  // namespace

TEST(SurfaceTestPointerWindow, ATouchMovesTheWindowSystemsPointer) {
  if (NoDisplay()) GTEST_SKIP() << "no display can be opened (DISPLAY unset or refused)";
  InitIndicators32();
  InitLCDGlyphs();
  testsupport::TempDir dir;
  sys::SetProgramFolder(dir.path());
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  surfacesim::TSurfaceSim sim;
  auto& board = sim.AddBoard();
  {
    std::ofstream ini(dir.file("Serial.ini"));
    ini << "[SerialPorts]\nEnabledMask=1\nComPort0=20\n[ComDevices]\nCOM20=" << board.DevicePath() << "\n";
  }
  sim.Start();
  InitialiseSurfaceLinkUnit();
  auto form = std::make_unique<TZ6TestForm>();
  form->Show();
  form->Start_ISAS(true);
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(form.get()); }, 5000)) << "window never became viewable";

  int w = 0, h = 0;
  ui::ScreenSize(w, h);
  // Drags only (state 2): a press would click whatever lies under the
  // pointer. The board's point maps onto the whole screen and back, so it
  // lands on the same pixel whatever the screen's size.
  struct Point {
    int x, y;
  };
  for (const Point p : {Point{512, 384}, Point{0, 0}, Point{1023, 767}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    ASSERT_TRUE(board.SendTouchPoint(p.x, p.y, 2));
    int x = -1, y = -1;
    const bool reached = sys::RunUntil([&] { return ui::WindowSystemPointer(form.get(), x, y) && x == p.x && y == p.y; }, 5000);
    EXPECT_TRUE(reached) << "pointer at " << x << "," << y << " on a " << w << " by " << h << " screen";
  }
  EXPECT_EQ(form->PointerEvents.size(), 3u);

  form->FormClose();
  form.reset();
  FinaliseSurfaceLinkUnit();
  sim.Stop();
  serial::ClearComDevices();
  ui::CloseDisplay();
  std::filesystem::current_path(cwd);
}
