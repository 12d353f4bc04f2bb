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

namespace {
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// Starts the offline run headless in the folder and waits for the end of
// its start-up.
void StartOffline(ConsoleProcess& console) {
  ASSERT_TRUE(console.Started());
  ASSERT_TRUE(console.WaitForLine("Tarsine5: End Initialising", 20s)) << testing::PrintToString(console.lines);
}
}  // namespace

// With "SaveOnExit" on (its default) the close writes the startup session,
// and with "LoadStartup" on (its default) the next start loads it.
TEST(ConsoleProgram, TheCloseSavesTheStartupSessionAndTheNextStartLoadsIt) {
  testsupport::TempDir dir;
  std::ofstream(dir.file("offline.ini")).put('\n');
  {
    ConsoleProcess console(dir.path(), true);
    StartOffline(console);
    EXPECT_EQ(console.Close(20s), 0);
  }
  ASSERT_TRUE(Exists(dir.file("startup.ses"))) << "no startup session after the close";
  EXPECT_FALSE(Exists(dir.file("_session.ses"))) << "an orderly close leaves nothing to recover";
  {
    ConsoleProcess console(dir.path(), true);
    StartOffline(console);
    EXPECT_EQ(console.Close(20s), 0);
  }
  const std::string log = ReadFile(dir.file("Log.txt"));
  EXPECT_NE(log.find("loading session " + dir.file("startup.ses")), std::string::npos) << log;

  // "SaveOnExit" off: no startup session is written.
  testsupport::TempDir off;
  std::ofstream(off.file("offline.ini")).put('\n');
  std::ofstream(off.file("Tarsine5.ini")) << "[Tarsine5]\nSaveOnExit=0\n";
  ConsoleProcess console(off.path(), true);
  StartOffline(console);
  EXPECT_EQ(console.Close(20s), 0);
  EXPECT_FALSE(Exists(off.file("startup.ses")));
}

// A stop signal is nobody at the screen: with changes unsaved the console
// asks nothing, keeps them for the next start (the last-session copy and
// the startup session, still marked unsaved) and ends within seconds.
TEST(ConsoleProgram, AStopSignalWithChangesUnsavedClosesWithoutAskingAndKeepsThem) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    testsupport::TempDir dir;
    std::ofstream(dir.file("offline.ini")).put('\n');
    // The last close left the session unsaved: the start marks it so.
    std::ofstream(dir.file("Tarsine5.ini")) << "[Tarsine5]\nSessionModified=1\n";
    ConsoleProcess console(dir.path(), true);
    StartOffline(console);
    console.Signal(sig);
    ASSERT_TRUE(console.WaitForLine("Tarsine5: KCI closed", 10s)) << testing::PrintToString(console.lines);
    EXPECT_EQ(console.WaitExit(10s), 0);
    EXPECT_TRUE(Exists(dir.file("startup.ses")));
    EXPECT_TRUE(Exists(dir.file("_session.ses"))) << "the unsaved changes were not kept for recovery";
    const std::string ini = ReadFile(dir.file("Tarsine5.ini"));
    EXPECT_NE(ini.find("SessionModified=1"), std::string::npos) << ini;
  }
}

// A startup session that cannot be loaded, at its header or in its
// content, gives a default console, and the operator is told so; nothing
// speaks of a running console that was never there.
TEST(ConsoleProgram, ADamagedStartupSessionIsReplacedByADefaultConsoleWithAWord) {
  testsupport::TempDir made;
  std::ofstream(made.file("offline.ini")).put('\n');
  {
    ConsoleProcess console(made.path(), true);
    StartOffline(console);
    EXPECT_EQ(console.Close(20s), 0);
  }
  std::string good = ReadFile(made.file("startup.ses"));
  ASSERT_GT(good.size(), 460u);
  // The console section's object ID, found through the section table.
  std::string content = good;
  for (size_t i = 1; i < 40; ++i) {
    if (uint8_t(good[416 + i]) != 201) continue;
    int32_t at = 0;
    std::memcpy(&at, good.data() + 256 + 4 * i, 4);
    content[size_t(at)] = char(0x99);
  }
  ASSERT_NE(content, good);
  const std::vector<std::pair<const char*, std::string>> damages = {
      {"cut short", good.substr(0, good.size() / 2)},
      {"a wrong object in the console section", content},
  };
  for (const auto& [what, bytes] : damages) {
    SCOPED_TRACE(what);
    testsupport::TempDir dir;
    std::ofstream(dir.file("offline.ini")).put('\n');
    std::ofstream(dir.file("startup.ses"), std::ios::binary) << bytes;
    ConsoleProcess console(dir.path(), true);
    StartOffline(console);
    EXPECT_EQ(console.Close(20s), 0);
    const std::string log = ReadFile(dir.file("Log.txt"));
    EXPECT_NE(log.find("The startup session could not be loaded; a default console was built"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("running console could not be kept"), std::string::npos) << log;
  }
}
