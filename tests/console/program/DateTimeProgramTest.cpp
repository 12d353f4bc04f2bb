// The date and time panel in the normal run: opened from the master
// screen's System menu with the display's pointer, its OK runs the clock
// command the console is given (a recorder here: the test never sets the
// machine's clock) with the panel's date and time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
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

// The System menu's "Set Date & Time" key (row 398 of the panel).
constexpr int kDateTimeKeyX = 43, kDateTimeKeyY = programtest::kSystemMenuRowsTop + 398 + 16;
// The panel at its designed place, and its OK key.
constexpr int kPanelLeft = 300, kPanelTop = 200;
constexpr int kOKX = kPanelLeft + 70 + 40, kOKY = kPanelTop + 170 + 15;

std::vector<std::string> Lines(const std::string& Path) {
  std::vector<std::string> v;
  std::ifstream f(Path);
  for (std::string l; std::getline(f, l);) v.push_back(l);
  return v;
}

}  // namespace

TEST(DateTimeProgram, ThePanelsOKRunsTheClockCommandWithItsDateAndTime) {
  NormalRun run;
  const std::string script = run.Folder() + "/settime.sh";
  const std::string recorded = run.Folder() + "/settime.txt";
  std::ofstream(script) << "for a in \"$@\"; do echo \"$a\"; done > '" << recorded << "'\n";
  run.Environment.push_back({"TARSINE_SETTIME_CMD", "/bin/sh " + script + " --set"});
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why;
  // The menu panel opens; then the panel's key opens the date and time.
  ASSERT_TRUE(programtest::OpenSystemMenu(run));
  const std::vector<uint32_t> menu = programtest::Pixels(run.master);
  ASSERT_TRUE(ClickAt(run.master, kDateTimeKeyX, kDateTimeKeyY));
  ASSERT_TRUE(programtest::WaitChanged(run.master, menu, 10s));
  ASSERT_TRUE(WaitSettled(run.master));
  // The panel is up when its OK answers; a press before it is lost, so the
  // press is repeated until the command has run.
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (std::filesystem::exists(recorded)) return true;
        ClickAt(run.master, kOKX, kOKY);
        return std::filesystem::exists(recorded);
      },
      20s))
      << programtest::ShownWindowsText() << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return Lines(recorded).size() == 2; }, 5s));
  const std::vector<std::string> args = Lines(recorded);
  EXPECT_EQ(args[0], "--set");
  EXPECT_TRUE(std::regex_match(args[1], std::regex(R"(20\d\d-\d\d-\d\d \d\d:\d\d:00)"))) << args[1];
  // The log is written after the command has ended.
  EXPECT_TRUE(WaitUntil([&] { return run.Log().find("set date and time to " + args[1]) != std::string::npos; }, 10s))
      << run.Log();
}
