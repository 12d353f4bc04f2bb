/*
 * Checks that an overload code posts one message to the main window and then stays silent until it
 * is cleared. The fixture makes a window of its own the main window, and its handler stores the
 * code and parameter of the overload messages it gets. A test posts, runs the message queue, then
 * compares what was stored. The spent codes outlive a test, so all 256 are cleared before and
 * after it.
 */
#include "core/lib/Overload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/lib/Utils.h"
#include "platform/sys/Messages.h"

namespace {

// A window on the test thread that records the overload messages posted
// to it as the main window.
class OverloadMessage : public ::testing::Test {
protected:
  void SetUp() override {
    wnd_ = sys::AllocateHWnd([this](sys::TMessage& m) {
      if (m.Msg == umOverload) received_.push_back({int(m.WParam), int(m.LParam)});
    });
    MainWindowHandle = wnd_;
    for (int c = 0; c < 256; ++c) ClearOverload(uint8_t(c));
  }
  void TearDown() override {
    MainWindowHandle = 0;
    sys::DeallocateHWnd(wnd_);
    for (int c = 0; c < 256; ++c) ClearOverload(uint8_t(c));
  }
  struct Posted {
    int code, param;
    bool operator==(const Posted&) const = default;
  };
  sys::HWND wnd_ = 0;
  std::vector<Posted> received_;
};

TEST_F(OverloadMessage, PostsOncePerCodeUntilReArmed) {
  PostOverload(129, 0x1234);
  // Code 129 is spent by now, so 0x5678 is dropped and the first parameter is the one that
  // arrives.
  PostOverload(129, 0x5678);
  sys::ProcessMessages();
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0], (Posted{129, 0x1234}));

  ClearOverload(129);
  PostOverload(129, 7);
  sys::ProcessMessages();
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[1], (Posted{129, 7}));
}

TEST_F(OverloadMessage, CodesAreIndependent) {
  PostOverload(129, 1);
  PostOverload(130, 2);
  PostOverload(131, 3);
  PostOverload(130, 4);
  sys::ProcessMessages();
  EXPECT_EQ(received_, (std::vector<Posted>{{129, 1}, {130, 2}, {131, 3}}));
}

TEST_F(OverloadMessage, AFailedPostLeavesTheCodeArmed) {
  MainWindowHandle = 0;
  // With no window the post fails; if it still used up the code, the post of 2 would be swallowed
  // as a repeat.
  PostOverload(131, 1);
  MainWindowHandle = wnd_;
  PostOverload(131, 2);
  sys::ProcessMessages();
  EXPECT_EQ(received_, (std::vector<Posted>{{131, 2}}));
}

TEST_F(OverloadMessage, ManyThreadsOverflowingAtOnceGiveOneMessage) {
  // Holds the threads at a common start so that their 800 posts compete for one code.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      for (int k = 0; k < 100; ++k) PostOverload(129, i);
    });
  go = true;
  for (std::thread& t : threads) t.join();
  sys::ProcessMessages();
  // Any thread may win the race, so only the count is checked.
  EXPECT_EQ(received_.size(), 1u);
}

}  // namespace
