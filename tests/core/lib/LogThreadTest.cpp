/*
 * Calls the log from several threads at once. One test lets four threads write to the same file
 * and then takes each line apart to see that it is whole; the other sends a text from a worker to
 * a window owned by the test's thread, which has to run its message loop before the worker can go
 * on.
 */
#include "core/lib/Log.h"

#include <fstream>
#include <set>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "core/lib/Utils.h"
#include "platform/sys/Messages.h"
#include "support/TempDir.h"

TEST(LogThreads, ConcurrentLinesAreWholeAndNoneIsLost) {
  testsupport::TempDir dir;
  SetLogConsoleFolder([&] { return dir.path(); });
  SetLogConsoleName("Console");
  constexpr int kThreads = 4, kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        LogLine("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                std::string(100, static_cast<char>('a' + t)));
    });
  for (auto& th : threads) th.join();
  // Removes the function that refers to the local dir, now that no thread logs any more.
  SetLogConsoleFolder(nullptr);

  std::ifstream f(dir.file("Log.txt"));
  std::string line;
  ASSERT_TRUE(std::getline(f, line));
  EXPECT_EQ(line, "Console Log");  // exactly one header, however the race went
  std::set<std::string> seen;
  int count = 0;
  while (std::getline(f, line)) {
    ++count;
    auto p = line.find("thread ");
    ASSERT_NE(p, std::string::npos) << line;
    std::string body = line.substr(p);
    // "thread " has seven characters, so the writer's number is at index 7; it is one digit as
    // long as kThreads is at most 10.
    int t = body[7] - '0';
    // The last 100 characters must be the writer's own letter; a line mixed from two threads would
    // fail here.
    EXPECT_EQ(body.substr(body.size() - 100), std::string(100, static_cast<char>('a' + t))) << line;
    seen.insert(body.substr(0, body.size() - 101));
  }
  EXPECT_EQ(count, kThreads * kLines);
  // With as many different keys as lines, no line was written twice in place of another.
  EXPECT_EQ(seen.size(), size_t(kThreads * kLines));
}

TEST(LogThreads, SendLogTextWaitsUntilTheMainWindowHandledIt) {
  std::vector<std::string> got;
  sys::HWND wnd = sys::AllocateHWnd([&](sys::TMessage& m) {
    // LParam is the address of the sender's string, which is why the text is copied here, while
    // the sender still waits.
    if (m.Msg == sys::UM_LOG) got.push_back(*reinterpret_cast<const std::string*>(m.LParam));
  });
  MainWindowHandle = wnd;
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    SendLogText(std::string(300, 'z'));
    returned = true;
  });
  // The worker stays blocked until this (the window's) thread handles it.
  EXPECT_TRUE(sys::RunUntil([&] { return returned.load(); }, 5000));
  worker.join();
  ASSERT_EQ(got.size(), 1u);
  // The 300 characters arrive cut to 255.
  EXPECT_EQ(got[0], std::string(255, 'z'));
  // Cleared before the window is destroyed, so that no text is sent to a handle that is gone.
  MainWindowHandle = 0;
  sys::DeallocateHWnd(wnd);
  EXPECT_NO_THROW(SendLogText("no main window: dropped"));
}
