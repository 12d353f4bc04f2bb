// The surface test program as the service engineer runs it: the program in
// a window on a display of the test's own against a board of the surface
// simulator on a pseudo-terminal, its buttons pressed with the display's
// pointer; a second start beside it ends at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/program/ProgramWindows.h"
#include "support/TempDir.h"
#include "tools/sim/surface/SurfaceSim.h"

namespace {

using namespace std::chrono_literals;
using programtest::WaitUntil;

size_t GlideFaderFrames(const surfacesim::TSurfaceBoard& b) {
  size_t n = 0;
  for (const auto& f : b.Frames())
    if (f.Payload.size() == 3 && f.Payload[0] == '2') ++n;
  return n;
}

TEST(SurfaceTestProgramWindow, GlidePressedWithThePointerMovesTheBoardsFaders) {
  programtest::OwnDisplay display;
  ASSERT_TRUE(display.Ready()) << "no Xvfb display";
  testsupport::TempDir dir;
  surfacesim::TSurfaceSim sim;
  surfacesim::TSurfaceBoard& board = sim.AddBoard();
  std::ofstream(dir.file("Serial.ini")) << "[SerialPorts]\nEnabledMask=1\nComPort0=20\n[ComDevices]\nCOM20="
                                        << board.DevicePath() << "\n";
  sim.Start();
  ::setenv("TARSINE_HOME", dir.path().c_str(), 1);
  ::unsetenv("TARSINE_HEADLESS");
  programtest::ChildProcess program(SURFACETEST_PROGRAM, {});
  ::unsetenv("TARSINE_HOME");
  ASSERT_TRUE(program.Started());
  programtest::ShownForm window;
  ASSERT_TRUE(programtest::WaitForWindowTitled("Tarsine5_Test", 1024, window))
      << programtest::ShownWindowsText();
  // The board is asked who it is once the link runs.
  ASSERT_TRUE(board.WaitForFrame({0x04}, 10000));

  // A second start raises this window and ends, silently.
  {
    const std::string command =
        "TARSINE_HOME='" + dir.path() + "' timeout -s KILL 20 " + std::string(SURFACETEST_PROGRAM) + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    EXPECT_EQ(::pclose(p), 0);
  }

  // "Glide" latches on: thirteen fader positions a tick reach the board;
  // pressed again it stops them.
  board.ClearReceived();
  ASSERT_TRUE(programtest::ClickAt(window, 730 + 40, 156 + 15));
  ASSERT_TRUE(WaitUntil([&] { return GlideFaderFrames(board) >= 26; }, 10s)) << GlideFaderFrames(board);
  ASSERT_TRUE(programtest::ClickAt(window, 730 + 40, 156 + 15));
  std::this_thread::sleep_for(1500ms);  // at the default speed a tick is due every second
  const size_t stopped = GlideFaderFrames(board);
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(GlideFaderFrames(board), stopped);
  EXPECT_EQ(stopped % 13, 0u);

  program.Stop();
  sim.Stop();
}

}  // namespace
