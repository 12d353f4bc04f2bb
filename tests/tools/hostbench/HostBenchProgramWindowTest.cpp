// The engine host bench as the service engineer runs it: the program in a
// window on a display of the test's own against the host board simulator
// on a pseudo-terminal behind COM 9, its buttons pressed with the display's
// pointer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "console/program/ProgramWindows.h"
#include "support/TempDir.h"
#include "tools/sim/hostboard/HostBoardSimPty.h"

namespace {

using namespace std::chrono_literals;
using programtest::WaitUntil;

TEST(HostBenchProgramWindow, TheUpgradeButtonsPressedWithThePointerReachTheBoard) {
  programtest::OwnDisplay display;
  ASSERT_TRUE(display.Ready()) << "no Xvfb display";
  testsupport::TempDir dir;
  hostboardsim::THostBoardSim board;
  hostboardsim::THostBoardSimPty port{board};
  const std::string link = dir.file("hostboard");
  ASSERT_TRUE(port.Start(link));
  std::ofstream(dir.file("Tarsine5")) << "";
  std::ofstream(dir.file("Serial.ini")) << "[ComDevices]\nCOM9=" << link << "\n";
  std::ofstream(dir.file("Tarsine5.ini")) << "[Tarsine5]\nEngineComPort=9\n";
  ::setenv("TARSINE_HOME", dir.path().c_str(), 1);
  ::unsetenv("TARSINE_HEADLESS");
  programtest::ChildProcess program(HOSTBENCH_PROGRAM, {});
  ::unsetenv("TARSINE_HOME");
  ASSERT_TRUE(program.Started());
  programtest::ShownForm window;
  ASSERT_TRUE(programtest::WaitForWindowTitled("HostBench", 514, window))
      << programtest::ShownWindowsText();
  // The bench asks the board for its status once its port is open.
  ASSERT_TRUE(WaitUntil([&] { return board.Count(0) >= 1; }, 10s));

  // "FPGA 2" asks for that engine FPGA's upgrade; "Upgrade XMOS" for the
  // USB audio firmware's.
  ASSERT_TRUE(programtest::ClickAt(window, 164 + 30, 72 + 12));
  ASSERT_TRUE(WaitUntil([&] { return board.Count(63) == 1; }, 10s));
  std::vector<uint8_t> fpga;
  for (const auto& m : board.Received())
    if (m.Header == 63) fpga = m.Data;
  EXPECT_EQ(fpga, (std::vector<uint8_t>{2}));
  ASSERT_TRUE(programtest::ClickAt(window, 384 + 61, 72 + 12));
  ASSERT_TRUE(WaitUntil([&] { return board.Count(41) == 1; }, 10s));

  program.Stop();
  port.Stop();
}

}  // namespace
