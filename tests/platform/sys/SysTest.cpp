/*
 * Checks the system layer: clock, event, critical section, file helpers and child processes.
 * Threads and a real shell process are used, so waits are bounded and each thread is joined before
 * its result is read.
 */
#include "platform/sys/Sys.h"

#include <cerrno>
#include <thread>
#include <gtest/gtest.h>

#include "support/TempDir.h"

TEST(Sys, TickCountIsMonotonic) {
  auto a = sys::GetTickCount64();
  sys::Sleep(5);
  auto b = sys::GetTickCount64();
  EXPECT_GE(b - a, 5u);
}

TEST(Sys, EventWakesWaiterFromAnotherThread) {
  sys::TEvent ev(false, false);
  // The thread may signal before the wait begins; the event stays set until a wait consumes it, so
  // either order passes.
  std::thread t([&] { ev.SetEvent(); });
  EXPECT_TRUE(ev.WaitFor(5000));
  t.join();
  // Auto-reset: consumed by the wait.
  EXPECT_FALSE(ev.WaitFor(0));
}

TEST(Sys, CriticalSectionTryEnterFromOtherThread) {
  sys::TCriticalSection cs;
  cs.Enter();
  bool got = true;
  std::thread t([&] { got = cs.TryEnter(); });
  t.join();
  EXPECT_FALSE(got);
  EXPECT_TRUE(cs.TryEnter());  // recursive for the owner
  // One Leave for Enter and one for the successful TryEnter.
  cs.Leave();
  cs.Leave();
}

TEST(Sys, FileHelpersKeepCaseAndReportFailure) {
  testsupport::TempDir dir;
  std::string deep = dir.path() + "/Sessions/ShowA";
  ASSERT_TRUE(sys::ForceDirectories(deep));
  EXPECT_TRUE(sys::DirectoryExists(dir.path() + "/Sessions"));
  EXPECT_FALSE(sys::DirectoryExists(dir.path() + "/sessions"));
  EXPECT_FALSE(sys::CopyFile(dir.file("none"), dir.file("x"), false));
  EXPECT_EQ(sys::FileSize(dir.file("none")), -1);
  EXPECT_EQ(sys::ExtractFileExt("/a/b.c/Show.SES"), ".SES");
  EXPECT_EQ(sys::ChangeFileExt("/a/b.c/Show.SES", ".001"), "/a/b.c/Show.001");
  EXPECT_EQ(sys::ExtractFilePath("/a/b/c.txt"), "/a/b/");
}

TEST(Sys, BuildNumberIsUsableForSessionFiles) {
  auto b = sys::BuildNumber();
  EXPECT_GE(b, 451);
  EXPECT_NE(b, 752);
  EXPECT_NE(b, 1102);
  EXPECT_TRUE(sys::SetPrivilege("SeShutdownPrivilege", true));
}

namespace {

TEST(SysProcess, StartsInAFolderAndReportsTheExitCode) {
  const std::string folder = ::testing::TempDir();
  int error = 0;
  // With -c, sh takes the next argument as $0, here the folder. Both paths are resolved by pwd -P,
  // so symbolic links make no difference, and 7 is returned only if they match.
  const int pid = sys::StartProcessIn("sh", {"-c", "test \"$(pwd -P)\" = \"$(cd \"$0\" && pwd -P)\" && exit 7", folder}, folder, error);
  ASSERT_GT(pid, 0);
  int code = -2;
  // Polls for about five seconds at most; code keeps -2 if the process has not ended.
  for (int i = 0; i < 500 && !sys::ProcessEnded(pid, code); ++i) sys::Sleep(10);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(sys::StartProcessIn("no-such-program-anywhere", {}, "", error), -1);
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
