// The drive list and its watcher: a drive that comes or goes is noticed
// and reported to a window, and the watcher stops cleanly.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/sys/Drives.h"
#include "platform/sys/Messages.h"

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
