// The upgrade program's start: silent beside the console program, the
// console type found by the program files beside it, and the overview of
// rows that nothing answers for.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "UpgradeWorld.h"
#include "platform/ui/Grids.h"
#include "platform/sys/Instance.h"

namespace {

using upgradetest::tProgramFolder;
using upgradetest::tUpgradeWorld;

// Runs the program in the folder (headless), bounded; gives its output.
// Once it says it started it is asked to close (SIGTERM), as a stop signal
// would; Status is what the program's end gave.
std::string RunProgram(const std::string& folder, int& status) {
  const std::string command = "TARSINE_HOME='" + folder + "' TARSINE_HEADLESS=1 timeout -s TERM 30 " +
                              std::string(UPGRADE_PROGRAM) + " 2>&1 & echo $!; wait $!";
  FILE* p = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  pid_t pid = 0;
  if (p && std::fgets(buffer, sizeof buffer, p)) pid = static_cast<pid_t>(std::atoi(buffer));
  while (p && std::fgets(buffer, sizeof buffer, p)) {
    out += buffer;
    if (out.find("UpgradeTarsine: started") != std::string::npos && pid > 0) ::kill(pid, SIGTERM);
  }
  status = p ? ::pclose(p) : -1;
  return out;
}

TEST(UpgradeStart, BesideTheConsoleProgramItEndsSilently) {
  tProgramFolder folder;
  folder.Write("Tarsine5", "");
  int lock = -1, pid = 0;
  ASSERT_TRUE(sys::AcquireInstanceLock(folder.Path() + "/.KelvraConsole.lock", lock, pid));
  int status = -1;
  EXPECT_EQ(RunProgram(folder.Path(), status), "");
  EXPECT_EQ(status, 0);  // ended by itself, not by the time limit (124)
  EXPECT_FALSE(sys::FileExists(folder.Path() + "/Log.txt"));
  sys::ReleaseInstanceLock(lock);
  // Alone it starts, and holds the lock for its run.
  const std::string out = RunProgram(folder.Path(), status);
  EXPECT_NE(out.find("UpgradeTarsine: started on Tarsine Hardware Upgrade Utility "), std::string::npos) << out;
}

TEST(UpgradeStart, NoConsoleProgramBesideIt) {
  tUpgradeWorld w;
  w.WithEngine = false;
  w.ConsoleProgram = "SomethingElse";
  w.Start();
  EXPECT_EQ(ConsoleType, 0);
  EXPECT_TRUE(w.Said("Cannot find Brennick or Kelvra console.\r\n\r\nPlease ensure this program is run from\r\nthe "
                     "console's program folder."));
  std::ifstream log(w.Folder.Path() + "/Log.txt");
  const std::string text(std::istreambuf_iterator<char>(log), {});
  EXPECT_NE(text.find("starting UpgradeTarsine version "), std::string::npos);
  EXPECT_NE(text.find(" on unknown console"), std::string::npos);
}

TEST(UpgradeStart, NothingAnsweringOffersNoUpdate) {
  tUpgradeWorld w;
  w.WithEngine = false;
  w.Folder.Write("Engine/SHARC1.bin", upgradetest::BytesAt(1600, 1536, "\x01\x02\x24\x20"));
  w.Folder.Write("MV5worksurface.hex", ":00000001FF\n");
  w.Start();
  TMainForm& f = *w.Form;
  w.Run(700);
  EXPECT_EQ(f.Cell(1, 2), "SHARC 1");
  EXPECT_EQ(f.Cell(0, 2), "Engine");
  EXPECT_EQ(f.Cell(2, 2), "SHARC1.bin");
  EXPECT_EQ(f.Cell(4, 2), "01/02/2024");
  EXPECT_EQ(f.Cell(1, 7), "FPGA 3");
  EXPECT_EQ(f.Cell(1, 9), "Host Interface");
  EXPECT_EQ(f.Cell(0, 9), "COM99");
  EXPECT_EQ(f.Cell(2, 10), "xmos.bin");
  // Type 24's presets: the MV5 boards on ports 0 to 2.
  EXPECT_EQ(f.Cell(2, 13), "MV5worksurface.hex");
  for (int row = 1; row < f.Grid->RowCount(); ++row) {
    EXPECT_EQ(f.Cell(6, row), "") << row;
    EXPECT_FALSE(f.UpdateRequired(row)) << row;
  }
  // No update starts from a row that is not offered.
  f.ClickUpdate(2);
  EXPECT_EQ(f.UpdatingRow, 0);
}

}  // namespace
