/*
 * Checks the periodic timer in real time: its procedure bumps a mutex-guarded counter on the
 * timer's thread while the test thread waits on the counter's condition variable. Stopping from
 * outside, from inside the procedure and by destruction are each followed by a count that must
 * stand still or equal one. Start must also refuse a zero period and a timer that is already
 * running.
 */
#include "platform/mmtimer/MMTimer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Counts calls and lets the test wait for a number of them.
struct Counter {
  std::mutex m;
  std::condition_variable cv;
  int calls = 0;
  std::thread::id thread;
  void Tick() {
    std::lock_guard<std::mutex> g(m);
    ++calls;
    thread = std::this_thread::get_id();
    cv.notify_all();
  }
  // The predicate is tested under the lock before sleeping, so ticks that came before the wait
  // count too; false means fewer than n calls by the timeout.
  bool WaitFor(int n, int timeoutMs) {
    std::unique_lock<std::mutex> g(m);
    return cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return calls >= n; });
  }
  int Calls() {
    std::lock_guard<std::mutex> g(m);
    return calls;
  }
};

}  // namespace

TEST(MMTimer, CallsTheProcedureRepeatedlyOnItsOwnThread) {
  Counter c;
  mmtimer::TPeriodicTimer t;
  ASSERT_TRUE(t.Start(10, [&] { c.Tick(); }));
  EXPECT_TRUE(t.Running());
  EXPECT_EQ(t.Period(), 10u);
  ASSERT_TRUE(c.WaitFor(5, 5000));
  t.Stop();
  EXPECT_FALSE(t.Running());
  std::lock_guard<std::mutex> g(c.m);
  EXPECT_NE(c.thread, std::this_thread::get_id());
}

TEST(MMTimer, NoCallAfterStopReturns) {
  Counter c;
  mmtimer::TPeriodicTimer t;
  ASSERT_TRUE(t.Start(1, [&] { c.Tick(); }));
  ASSERT_TRUE(c.WaitFor(3, 5000));
  t.Stop();
  const int after = c.Calls();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(c.Calls(), after);
}

TEST(MMTimer, RefusesASecondStartAndAZeroPeriod) {
  mmtimer::TPeriodicTimer t;
  EXPECT_FALSE(t.Start(0, [] {}));
  ASSERT_TRUE(t.Start(10, [] {}));
  EXPECT_FALSE(t.Start(10, [] {}));
  t.Stop();
  // Once stopped it can run again.
  EXPECT_TRUE(t.Start(10, [] {}));
  t.Stop();
}

TEST(MMTimer, StopFromInsideTheProcedureEndsTheTimer) {
  mmtimer::TPeriodicTimer t;
  Counter c;
  ASSERT_TRUE(t.Start(1, [&] {
    c.Tick();
    t.Stop();
  }));
  ASSERT_TRUE(c.WaitFor(1, 5000));
  // Tick wakes the test before the procedure reaches its own Stop, so Running may still be true
  // here and is polled for up to 5 s.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (t.Running() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  EXPECT_FALSE(t.Running());
  EXPECT_EQ(c.Calls(), 1);
  t.Stop();  // joins the ended thread
}

TEST(MMTimer, DestroyingARunningTimerStopsIt) {
  Counter c;
  {
    mmtimer::TPeriodicTimer t;
    ASSERT_TRUE(t.Start(1, [&] { c.Tick(); }));
    ASSERT_TRUE(c.WaitFor(1, 5000));
  }
  // The inner block has ended, so the destructor has run; c outlives t and can still be read.
  const int after = c.Calls();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(c.Calls(), after);
}
