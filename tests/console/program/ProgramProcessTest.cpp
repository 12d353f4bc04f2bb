// Tarsine5 as a process: started in its offline run in a console folder of
// its own, headless and (where a display can be reached) with windows; it
// reaches the end of its start-up, keeps a second copy from running, and
// closes cleanly when asked to end.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ConsoleProcess.h"
#include "support/TempDir.h"

namespace {
using namespace std::chrono_literals;
using programtest::ConsoleProcess;

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void RunOfflineStartAndStop(bool headless) {
  testsupport::TempDir dir;
  std::ofstream(dir.file("offline.ini")).put('\n');
  ConsoleProcess console(dir.path(), headless);
  ASSERT_TRUE(console.Started());
  ASSERT_TRUE(console.WaitForLine("Tarsine5: End Initialising", 20s)) << testing::PrintToString(console.lines);
  EXPECT_EQ(console.lines.front(), "Tarsine5: MasterForm creation");

  // A second copy in the same console folder raises the first and ends.
  ConsoleProcess second(dir.path(), true);
  EXPECT_EQ(second.WaitExit(10s), 0);
  EXPECT_TRUE(second.lines.empty());

  console.Signal(SIGTERM);
  ASSERT_TRUE(console.WaitForLine("Tarsine5: KCI closed", 20s)) << testing::PrintToString(console.lines);
  EXPECT_EQ(console.WaitExit(10s), 0);
  const std::string log = ReadFile(dir.file("Log.txt"));
  EXPECT_NE(log.find("starting software version "), std::string::npos);
  EXPECT_NE(log.find("quitting to Windows"), std::string::npos) << log;
  const std::string ini = ReadFile(dir.file("Tarsine5.ini"));
  EXPECT_NE(ini.find("PreviousShutdown=108"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Tarsine5 Master screen="), std::string::npos) << "the offline run is windowed: " << ini;
}
}  // namespace

TEST(ConsoleProgram, StartsAndStopsHeadless) { RunOfflineStartAndStop(true); }

TEST(ConsoleProgram, StartsAndStopsWithWindows) {
  const char* display = std::getenv("DISPLAY");
  const char* headless = std::getenv("TARSINE_HEADLESS");
  if (headless && *headless && std::string(headless) != "0") GTEST_SKIP() << "TARSINE_HEADLESS is set";
  if (!display || !*display) GTEST_SKIP() << "no display (DISPLAY unset)";
  RunOfflineStartAndStop(false);
}
