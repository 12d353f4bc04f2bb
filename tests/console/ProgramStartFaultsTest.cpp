// Tarsine5 as a process against a bad start: a console folder that is not
// there, a saved window far larger than any display, a start-up delay far
// longer than any wait and a stop signal during it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console/program/ConsoleProcess.h"
#include "platform/ini/IniFile.h"
#include "support/TempDir.h"

namespace {
using namespace std::chrono_literals;
using programtest::ConsoleProcess;

std::string ReadWhole(const std::string& path) {
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct tFinished {
  int code = -1;  // -1: still running at the time-out (then killed)
  std::string output;  // standard output and error together
};

// Runs the program in cwd with TARSINE_HOME set to home until it ends.
tFinished RunWithHome(const std::string& cwd, const std::string& home, std::chrono::milliseconds timeout) {
  tFinished r;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::setenv("TARSINE_HOME", home.c_str(), 1);
    ::setenv("TARSINE_HEADLESS", "1", 1);
    ::execl(programtest::kProgram.c_str(), programtest::kProgram.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) continue;
    char chunk[512];
    const ssize_t n = ::read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    r.output.append(chunk, size_t(n));
  }
  ::close(out[0]);
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return r;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return r;
}

bool AwaitFileText(const std::string& path, const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (ReadWhole(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}
}  // namespace

// A console folder that is missing or not a folder would give a run with no
// settings, no log and no crash recovery: the program says why and ends.
TEST(ProgramStartFaults, AConsoleFolderThatIsNoFolderEndsTheStartWithItsReason) {
  testsupport::TempDir dir;
  std::ofstream(dir.file("plain")).put('\n');
  const struct {
    std::string home;
    std::string reason;
  } cases[] = {
      {dir.file("missing"), "TARSINE_HOME=" + dir.file("missing") + " does not exist"},
      {dir.file("plain"), "TARSINE_HOME=" + dir.file("plain") + " is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home);
    const tFinished r = RunWithHome(dir.path(), c.home, 20s);
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir.file("Log.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("Tarsine5.ini")));
  }
}

// A saved window larger than any display is held to the displays: the start
// goes on instead of asking for a picture of that size. The bay screens size
// their bitmaps as they are made, from the placement they read.
TEST(ProgramStartFaults, AHugeSavedWindowIsHeldToTheDisplays) {
  const struct {
    const char* key;
    const char* placement;
  } cases[] = {
      {"Tarsine5 Master screen", "-300000,-300000,200000,200000,0"},
      {"SurfaceForm1", "2147483647,2147483647,99999999,99999999,0"},
      {"SurfaceForm2", "0,0,200000,200000,0"},
      {"SurfaceForm3", "-2147483647,5,200000,99999999,0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    testsupport::TempDir dir;
    std::ofstream(dir.file("offline.ini")).put('\n');
    std::ofstream(dir.file("Tarsine5.ini")) << "[Windows]\r\n" << c.key << "=" << c.placement << "\r\n";
    ConsoleProcess console(dir.path(), true);
    ASSERT_TRUE(console.Started());
    ASSERT_TRUE(console.WaitForLine("Tarsine5: End Initialising", 30s)) << testing::PrintToString(console.lines);
    EXPECT_EQ(console.Close(20s), 0);
    // What the close saves is a placement within the displays.
    ini::TIniFile f(dir.file("Tarsine5.ini"));
    int n[5] = {};
    std::sscanf(f.ReadString("Windows", c.key, "").c_str(), "%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3], &n[4]);
    EXPECT_GE(n[0], 0);
    EXPECT_GE(n[1], 0);
    EXPECT_LE(n[2], 4096);
    EXPECT_LE(n[3], 4096);
  }
}

// A start-up delay of days is held to minutes, and a stop signal ends it.
TEST(ProgramStartFaults, AStopSignalEndsTheStartupDelay) {
  testsupport::TempDir dir;
  std::ofstream(dir.file("Tarsine5.ini")) << "[Tarsine5]\r\nStartupDelay=5000000\r\n";
  ConsoleProcess console(dir.path(), true);
  ASSERT_TRUE(console.Started());
  ASSERT_TRUE(AwaitFileText(dir.file("Log.txt"), "starting software version", 30s));
  // The delay begins once the settings are read; the signal may come
  // before or during it.
  console.Signal(SIGTERM);
  EXPECT_NE(console.WaitExit(30s), -1) << "still waiting out the start-up delay";
}

// A save killed while it writes leaves its unfinished file beside the target;
// the next start removes those of its own, in its own session folders, and
// nothing else.
TEST(ProgramStartFaults, TheStartRemovesUnfinishedSaveFilesOfItsOwn) {
  testsupport::TempDir dir;
  std::ofstream(dir.file("offline.ini")).put('\n');
  std::filesystem::create_directories(dir.file("Projects/show"));
  std::filesystem::create_directories(dir.file("templates"));
  const std::vector<std::string> ours = {"._session.ses.Ab12Cd", ".startup.ses.x9Y8z7", "._recoveryA.dat.QQQQQQ",
                                         "Projects/show/.Matinee.ses.a1b2c3", "templates/.Blank.ses.000000"};
  const std::vector<std::string> others = {".notes.txt.abcdef", "._session.ses.abc", "._session.ses.ab-cde",
                                           "Projects/show/._recoveryA.dat.QQQQQQ", "Projects/show/Matinee.ses",
                                           ".hidden"};
  for (const auto& f : ours) std::ofstream(dir.file(f)) << "part";
  for (const auto& f : others) std::ofstream(dir.file(f)) << "keep";
  ConsoleProcess console(dir.path(), true);
  ASSERT_TRUE(console.Started());
  ASSERT_TRUE(console.WaitForLine("Tarsine5: End Initialising", 30s)) << testing::PrintToString(console.lines);
  for (const auto& f : ours) EXPECT_FALSE(std::filesystem::exists(dir.file(f))) << f;
  for (const auto& f : others) EXPECT_TRUE(std::filesystem::exists(dir.file(f))) << f;
  EXPECT_EQ(console.Close(20s), 0);
  EXPECT_NE(ReadWhole(dir.file("Log.txt")).find("removed 5 unfinished save files"), std::string::npos);
}
