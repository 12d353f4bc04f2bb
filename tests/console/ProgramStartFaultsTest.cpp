// Tarsine5 as a process against a bad start: a saved window far larger
// than any display, a start-up delay far longer than any wait and a stop
// signal during it.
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

bool AwaitFileText(const std::string& path, const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (ReadWhole(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}
}  // namespace

// A saved window larger than any display is held to the displays: the start
// goes on instead of asking for a picture of 200000 by 200000 pixels.
TEST(ProgramStartFaults, AHugeSavedWindowIsHeldToTheDisplays) {
  testsupport::TempDir dir;
  std::ofstream(dir.file("offline.ini")).put('\n');
  std::ofstream(dir.file("Tarsine5.ini")) << "[Windows]\r\nTarsine5 Master screen=-300000,-300000,200000,200000,0\r\n";
  ConsoleProcess console(dir.path(), true);
  ASSERT_TRUE(console.Started());
  ASSERT_TRUE(console.WaitForLine("Tarsine5: End Initialising", 30s)) << testing::PrintToString(console.lines);
  EXPECT_EQ(console.Close(20s), 0);
  // What the close saves is a placement within the displays.
  ini::TIniFile f(dir.file("Tarsine5.ini"));
  int n[5] = {};
  std::sscanf(f.ReadString("Windows", "Tarsine5 Master screen", "").c_str(), "%d,%d,%d,%d,%d", &n[0], &n[1], &n[2],
              &n[3], &n[4]);
  EXPECT_GE(n[0], 0);
  EXPECT_GE(n[1], 0);
  EXPECT_LE(n[2], 4096);
  EXPECT_LE(n[3], 4096);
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

