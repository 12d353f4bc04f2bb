// The drive list and its watcher: a drive that comes or goes is noticed
// and reported to a window, and the watcher stops cleanly.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "platform/sys/Drives.h"
#include "platform/sys/Messages.h"
#include "support/TempDir.h"

namespace {

constexpr sys::UINT kChanged = sys::WM_USER + 7;

TEST(Drives, TheSystemsListHoldsTheRootAndReplacementsComeAndGo) {
  sys::SetDrives({});
  bool root = false;
  for (const auto& d : sys::Drives()) {
    EXPECT_EQ(d.Root.back(), '/') << d.Root;
    root = root || d.Root == "/";
  }
  EXPECT_TRUE(root || sys::Drives().empty()) << "a mounted system has its root";
  sys::SetDrives({{"/", false}, {"/media/stick/", true}, {"/media/stick/inner/", false}});
  EXPECT_TRUE(sys::DriveOf("/media/stick/show.ses").Removable);
  EXPECT_FALSE(sys::DriveOf("/media/stick/inner/show.ses").Removable) << "the longest root wins";
  EXPECT_EQ(sys::DriveOf("/home/show.ses").Root, "/");
  sys::SetDrives({});
}

// A run off the machine's own disks names its drives in a file; a drive
// whose folder is gone is a stick pulled out, and the watcher sees it go.
TEST(Drives, AListFileNamesTheDrivesAndAMissingFolderIsNotMounted) {
  testsupport::TempDir dir;
  const std::string fixed = dir.path() + "/fixed", stick = dir.path() + "/stick";
  std::filesystem::create_directories(fixed);
  std::ofstream(dir.file("drives.txt")) << fixed << "\n\nremovable " << stick << "\r\n";
  ::setenv("TARSINE_DRIVES", dir.file("drives.txt").c_str(), 1);
  sys::SetDrives({});
  auto roots = [] {
    std::string s;
    for (const auto& d : sys::Drives()) s += d.Root + (d.Removable ? "+" : "-") + " ";
    return s;
  };
  EXPECT_EQ(roots(), fixed + "/- ") << "the stick is not in";
  std::filesystem::create_directories(stick);
  EXPECT_EQ(roots(), fixed + "/- " + stick + "/+ ");
  EXPECT_TRUE(sys::DriveOf(stick + "/Projects/show.ses").Removable);
  // A replacement list still wins over the file.
  sys::SetDrives({{"/", false}});
  EXPECT_EQ(roots(), "/- ");
  sys::SetDrives({});
  std::filesystem::remove(stick);
  EXPECT_EQ(roots(), fixed + "/- ");
  ::unsetenv("TARSINE_DRIVES");
}

TEST(Drives, TheWatcherReportsAChangedListToItsWindow) {
  std::atomic<int> notices{0};
  const sys::HWND wnd = sys::AllocateHWnd([&notices](sys::TMessage& m) {
    if (m.Msg == kChanged) ++notices;
  });
  sys::SetDrives({{"/", false}});
  {
    sys::TDriveWatcher watcher(wnd, kChanged, 10);
    sys::SetDrives({{"/", false}, {"/media/stick/", true}});
    EXPECT_TRUE(sys::RunUntil([&] { return notices.load() == 1; }, 5000));
    sys::SetDrives({{"/", false}});
    EXPECT_TRUE(sys::RunUntil([&] { return notices.load() == 2; }, 5000));
  }
  sys::ProcessMessages();
  EXPECT_EQ(notices.load(), 2) << "nothing after the watcher stopped";
  sys::DeallocateHWnd(wnd);
  sys::SetDrives({});
}

}  // namespace
