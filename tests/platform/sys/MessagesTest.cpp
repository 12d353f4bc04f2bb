/*
 * Pins down the order and threading rules of window messages, and how the idle handler, the
 * exception handler and timers fit into the loop. A posted message waits in the queue of the
 * window's thread, while a send from another thread blocks until that thread answers it or the
 * window goes. The tests drive the loop by single steps, until a condition holds, or until it is
 * terminated, and mostly compare a log of what ran. Idle and exception handlers outlast the test
 * that sets them, so each such test sets them back to null.
 */
#include "platform/sys/Messages.h"

#include "platform/sys/Sys.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

using namespace sys;

namespace {
// A window on the test thread that records what it handles.
struct Recorder {
  // Declared before wnd, so it is built before the window's handler can run and still exists when
  // the destructor releases the window.
  std::vector<std::string> log;
  // The handler holds this pointer, so a Recorder must stay where it was built and not be copied.
  HWND wnd = AllocateHWnd([this](TMessage& m) {
    log.push_back(std::to_string(m.Msg) + ":" + std::to_string(m.WParam));
    // Doubling the parameter lets a sender check that its answer came from this handler: 21 gives
    // 42.
    m.Result = static_cast<LRESULT>(m.WParam) * 2;
  });
  ~Recorder() { DeallocateHWnd(wnd); }
};
}  // namespace

TEST(Messages, PostedMessagesRunInOrderThenIdle) {
  Recorder r;
  SetIdleHandler([&](bool&) { r.log.push_back("idle"); });
  EXPECT_TRUE(PostMessage(r.wnd, UM_TICK, 1, 0));
  EXPECT_TRUE(PostMessage(r.wnd, UM_TICK, 2, 0));
  EXPECT_TRUE(r.log.empty());  // posting returns at once
  // Each call does one piece of work: the two messages take the first two calls, and idle gets the
  // third because the queue is empty.
  HandleMessage(0);
  HandleMessage(0);
  HandleMessage(0);
  SetIdleHandler(nullptr);
  EXPECT_EQ(r.log, (std::vector<std::string>{"1305:1", "1305:2", "idle"}));
}

TEST(Messages, AWaitingTickGoesBeforeEarlierPostedMessagesAndIdle) {
  Recorder r;
  SetIdleHandler([&](bool&) { r.log.push_back("idle"); });
  // Work that piled up while the thread was busy, the tick behind it.
  EXPECT_TRUE(PostMessage(r.wnd, UM_TOUCH, 1, 0));
  EXPECT_TRUE(PostMessage(r.wnd, UM_SURFACE_INPUT, 2, 0));
  EXPECT_TRUE(PostMessage(r.wnd, UM_TICK, 3, 0));
  EXPECT_TRUE(PostMessage(r.wnd, UM_OVERLOAD, 4, 0));
  EXPECT_TRUE(PostMessage(r.wnd, UM_TICK, 5, 0));
  // Six calls for five messages and one idle. The ticks 3 and 5 jump ahead but keep their own
  // order, then 1, 2 and 4 follow as posted.
  for (int i = 0; i < 6; ++i) HandleMessage(0);
  SetIdleHandler(nullptr);
  EXPECT_EQ(r.log, (std::vector<std::string>{"1305:3", "1305:5", "1315:1", "1301:2", "1297:4", "idle"}));
}

TEST(Messages, LongWorkTakesTheWaitingTicksAndNothingElse) {
  Recorder r;
  int idle = 0;
  SetIdleHandler([&](bool&) { ++idle; });
  EXPECT_FALSE(ProcessWaitingTicks());
  EXPECT_TRUE(PostMessage(r.wnd, UM_TOUCH, 1, 0));
  EXPECT_FALSE(ProcessWaitingTicks()) << "other messages are no tick";
  EXPECT_TRUE(PostMessage(r.wnd, UM_TICK, 2, 0));
  EXPECT_TRUE(PostMessage(r.wnd, UM_TICK, 3, 0));
  // The result tells whether a tick ran. One call takes both waiting ticks and leaves the touch
  // message in the queue.
  EXPECT_TRUE(ProcessWaitingTicks());
  EXPECT_EQ(r.log, (std::vector<std::string>{"1305:2", "1305:3"}));
  EXPECT_FALSE(ProcessWaitingTicks());
  // Taking ticks during long work must not start idle work.
  EXPECT_EQ(idle, 0);
  ProcessMessages();
  SetIdleHandler(nullptr);
  EXPECT_EQ(r.log.back(), "1315:1") << "the rest waits for the loop";
}

TEST(Messages, AHandlerKnowsWhenItsMessageWasPosted) {
  std::vector<uint64_t> seen;
  HWND wnd = AllocateHWnd([&](TMessage&) { seen.push_back(HandlingPostedAt()); });
  const uint64_t before = MicroTicks();
  EXPECT_TRUE(PostMessage(wnd, UM_TICK, 0, 0));
  const uint64_t after = MicroTicks();
  ProcessMessages();
  SendMessage(wnd, UM_LOG, 0, 0);
  DeallocateHWnd(wnd);
  ASSERT_EQ(seen.size(), 2u);
  // The stamp is taken at posting and not at handling, so it lies between the two clock readings
  // around PostMessage.
  EXPECT_GE(seen[0], before);
  EXPECT_LE(seen[0], after);
  EXPECT_EQ(seen[1], 0u) << "a sent message has no posting time";
  EXPECT_EQ(HandlingPostedAt(), 0u) << "outside a handler";
}

TEST(Messages, SendOnTheOwningThreadCallsDirectly) {
  Recorder r;
  // No loop runs here, so the answer can only come from a direct call of the handler.
  EXPECT_EQ(SendMessage(r.wnd, UM_LOG, 21, 0), 42);
  EXPECT_EQ(r.log, (std::vector<std::string>{"2279:21"}));
}

TEST(Messages, UnknownOrReleasedWindowsAreRefused) {
  HWND w = AllocateHWnd([](TMessage&) {});
  DeallocateHWnd(w);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(PostMessage(w, UM_TICK, 0, 0));
  // A refused send gives 0, which a handler could also return, so the result alone does not tell
  // the two apart.
  EXPECT_EQ(SendMessage(w, UM_TICK, 1, 0), 0);
  EXPECT_FALSE(PostMessage(0, UM_TICK, 0, 0));
}

TEST(Messages, CrossThreadSendBlocksUntilHandledAndGivesTheResult) {
  Recorder r;
  std::atomic<bool> returned{false};
  LRESULT result = 0;
  std::thread worker([&] {
    // The plain result is written before the atomic flag is set and read only after the join, so
    // the threads do not race on it.
    result = SendMessage(r.wnd, UM_LOG, 5, 0);
    returned = true;
  });
  // Without this thread's loop the worker cannot return.
  EXPECT_FALSE(WaitServicingSends([] { return false; }, 0));
  EXPECT_TRUE(RunUntil([&] { return returned.load(); }, 5000));
  worker.join();
  EXPECT_EQ(result, 10);
  EXPECT_EQ(r.log, (std::vector<std::string>{"2279:5"}));
}

TEST(Messages, SentMessagesGoBeforePostedOnes) {
  Recorder r;
  PostMessage(r.wnd, UM_TICK, 1, 0);
  std::atomic<bool> queued{false}, returned{false};
  std::thread worker([&] {
    queued = true;
    SendMessage(r.wnd, UM_LOG, 2, 0);
    returned = true;
  });
  // Wait (handling only sends) until the worker's send has been answered.
  EXPECT_TRUE(WaitServicingSends([&] { return returned.load(); }, 5000));
  worker.join();
  // The wait above left the tick in the queue although it was posted first; it runs only now,
  // hence 2279:2 before 1305:1.
  ProcessMessages();
  EXPECT_EQ(r.log, (std::vector<std::string>{"2279:2", "1305:1"}));
}

TEST(Messages, GuiThreadWaitingForAWorkerThatSendsDoesNotDeadlock) {
  Recorder r;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    for (WPARAM i = 0; i < 50; ++i) SendMessage(r.wnd, UM_LOG, i, 0);
    finished = true;
  });
  // Like joining the worker at shut-down: the sends must still be answered.
  EXPECT_TRUE(WaitServicingSends([&] { return finished.load(); }, 5000));
  // Joining comes after finished is set: a worker still blocked in a send would wait for this
  // thread while this thread waited for it.
  worker.join();
  EXPECT_EQ(r.log.size(), 50u);
}

TEST(Messages, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  Recorder mine;
  std::atomic<HWND> theirs{0};
  std::atomic<bool> stop{false};
  std::atomic<int> handledThere{0};
  std::thread other([&] {
    HWND w = AllocateHWnd([&](TMessage& m) {
      ++handledThere;
      m.Result = 7;
    });
    // Published only once the window exists; the test thread takes 0 as not ready yet.
    theirs = w;
    // The other thread sends to us while we send to it.
    for (WPARAM i = 0; i < 20; ++i) SendMessage(mine.wnd, UM_TICK, i, 0);
    WaitServicingSends([&] { return stop.load(); }, 5000);
    DeallocateHWnd(w);
  });
  ASSERT_TRUE(RunUntil([&] { return theirs.load() != 0; }, 5000));
  // While blocked in a send, each thread must still answer the sends of the other, or both would
  // wait for ever.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(SendMessage(theirs.load(), UM_LOG, 0, 0), 7);
  // The other thread may still have sends to make after our twenty are done, so the loop runs
  // until all of its ticks are in.
  EXPECT_TRUE(RunUntil([&] { return mine.log.size() == 20; }, 5000));
  stop = true;
  other.join();
  EXPECT_EQ(handledThere.load(), 20);
}

TEST(Messages, PostFromAnotherThreadWakesTheLoop) {
  Recorder r;
  std::thread poster([&] {
    for (WPARAM i = 0; i < 100; ++i) PostMessage(r.wnd, UM_TICK, i, 0);
  });
  EXPECT_TRUE(RunUntil([&] { return r.log.size() == 100; }, 5000));
  poster.join();
  // Posts from one thread must keep their order, so entry i carries parameter i.
  for (size_t i = 0; i < r.log.size(); ++i) EXPECT_EQ(r.log[i], "1305:" + std::to_string(i));
}

TEST(Messages, SendToAThreadThatEndsIsReleased) {
  std::atomic<HWND> w{0};
  std::atomic<bool> go{false};
  std::thread owner([&] {
    w = AllocateHWnd([](TMessage& m) { m.Result = 1; });
    while (!go) std::this_thread::yield();
    // Ends without running a loop: pending and later sends give 0.
  });
  while (!w) std::this_thread::yield();
  go = true;
  owner.join();
  // The owner ended without releasing its window, so the handle is still a number but nobody is
  // left to answer. The send must return and not block.
  EXPECT_EQ(SendMessage(w, UM_LOG, 0, 0), 0);
  EXPECT_FALSE(PostMessage(w, UM_TICK, 0, 0));
  DeallocateHWnd(w);
}

TEST(Messages, IdleHandlerRepeatsWhileNotDoneAndMessagesComeFirst) {
  Recorder r;
  int idleCalls = 0;
  SetIdleHandler([&](bool& done) {
    ++idleCalls;
    if (idleCalls == 2) PostMessage(r.wnd, UM_TICK, 9, 0);
    // The four calls run as idle 1, idle 2 which posts tick 9, the tick itself, then idle 3 which
    // reports done. Leaving done false asks for another idle call.
    done = idleCalls >= 3;
    r.log.push_back("idle");
  });
  for (int i = 0; i < 4; ++i) HandleMessage(0);
  SetIdleHandler(nullptr);
  EXPECT_EQ(r.log, (std::vector<std::string>{"idle", "idle", "1305:9", "idle"}));
}

TEST(Messages, TimersFireFromTheLoopWhileEnabled) {
  TTimer t;
  t.SetInterval(5);
  int fired = 0;
  t.SetOnTimer([&] { ++fired; });
  EXPECT_TRUE(RunUntil([&] { return fired >= 3; }, 5000));
  t.SetEnabled(false);
  int at = fired;
  // The condition never holds, so the loop runs for the full 30 ms and gives a timer that was not
  // really stopped time for several 5 ms beats.
  RunUntil([] { return false; }, 30);
  EXPECT_EQ(fired, at);
  t.SetEnabled(true);
  EXPECT_TRUE(RunUntil([&] { return fired > at; }, 5000));
}

TEST(Messages, ExceptionsInHandlersGoToTheExceptionHandler) {
  HWND w = AllocateHWnd([](TMessage&) { throw std::runtime_error("boom"); });
  std::string caught;
  SetExceptionHandler([&](std::exception_ptr e) {
    try {
      // An exception_ptr does not show its content, so it is thrown again to get at the text.
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      caught = ex.what();
    }
  });
  PostMessage(w, UM_TICK, 0, 0);
  ProcessMessages();
  EXPECT_EQ(caught, "boom");
  caught.clear();
  // A throw while handling a sent message goes to the exception handler too, and the sender is
  // released with 0 instead of getting the exception.
  std::thread sender([&] { EXPECT_EQ(SendMessage(w, UM_TICK, 0, 0), 0); });
  EXPECT_TRUE(RunUntil([&] { return !caught.empty(); }, 5000));
  sender.join();
  SetExceptionHandler(nullptr);
  DeallocateHWnd(w);
}

TEST(Messages, RunMessageLoopEndsWhenTerminated) {
  Recorder r;
  HWND w = AllocateHWnd([](TMessage& m) {
    if (m.Msg == UM_CONTINUE_STARTUP) TerminateMessageLoop();
  });
  std::thread poster([&] {
    // Both posts come from one thread with the tick first, so it is handled before the message
    // that ends the loop.
    PostMessage(r.wnd, UM_TICK, 1, 0);
    PostMessage(w, UM_CONTINUE_STARTUP, 0, 0);
  });
  RunMessageLoop();
  poster.join();
  EXPECT_EQ(r.log, (std::vector<std::string>{"1305:1"}));
  DeallocateHWnd(w);
}

TEST(Messages, TerminateFromTheIdleHandlerEndsTheLoop) {
  int calls = 0;
  SetIdleHandler([&](bool&) {
    if (++calls == 2) TerminateMessageLoop();
  });
  TTimer t;  // a timer keeps the loop waking until the second idle call
  t.SetInterval(1);
  t.SetOnTimer([] {});
  RunMessageLoop();
  SetIdleHandler(nullptr);
  EXPECT_EQ(calls, 2);
  // The terminated state must be clear again after the loop has returned.
  EXPECT_FALSE(MessageLoopTerminated());
}

TEST(Messages, ReleasingAWindowReleasesAThreadBlockedSendingToIt) {
  HWND w = AllocateHWnd([](TMessage& m) { m.Result = 7; });
  // Starts at -1 so that the expected 0 can only come from the send's return.
  std::atomic<LRESULT> result{-1};
  std::thread sender([&] { result = SendMessage(w, UM_LOG, 1, 0); });
  // The send is queued but this thread never handles it: the window goes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (PendingSends(w) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // Makes sure the send is really waiting; releasing the window sooner would only test a send to a
  // dead handle. The handler would answer 7, so 0 shows that it never ran.
  ASSERT_EQ(PendingSends(w), 1u);
  DeallocateHWnd(w);
  sender.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(IsWindow(w));
}

TEST(Messages, TimerBeatsKeepTheirScheduleAndSkipWhatWasMissed) {
  using std::chrono::milliseconds;
  using std::chrono::microseconds;
  // A made-up time point keeps this test off the real clock, so its results are exact.
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  struct Case {
    int64_t firedAtUs;  // when the loop got round to the beat due at t0
    int64_t nextUs;     // the beat after it
  } cases[] = {
      {0, 10000},      // on time
      {300, 10000},    // a late wake-up does not push the schedule on
      {9999, 10000},   // nor does a handler nearly a period late
      {10000, 20000},  // a whole period late: that beat is gone
      {25000, 30000},  // two beats missed: one firing, then on schedule
  };
  // The next beat is the first multiple of 10 ms after t0 that lies later than the firing: fired
  // at 25000 us gives 30000, and fired at exactly 10000 gives 20000.
  for (const Case& c : cases)
    EXPECT_EQ(NextTimerBeat(t0, 10, t0 + microseconds(c.firedAtUs)), t0 + microseconds(c.nextUs)) << c.firedAtUs;
  // A steady 300 us lateness over a second still gives a hundred beats.
  auto due = t0;
  int beats = 0;
  while (due < t0 + milliseconds(1000)) {
    // Each beat is due 10 ms after the last despite the lateness, which makes 100. Were the 300 us
    // added every time, beats would be 10.3 ms apart and only 98 would fit.
    due = NextTimerBeat(due, 10, due + microseconds(300));
    ++beats;
  }
  EXPECT_EQ(beats, 100);
}

TEST(Messages, ATimerNeverFiresBeforeItsBeatEvenAfterASlowHandler) {
  TTimer t;
  // Kept off during set-up, so the schedule starts with SetEnabled(true) below.
  t.SetEnabled(false);
  t.SetInterval(5);
  std::vector<std::chrono::steady_clock::time_point> fired;
  t.SetOnTimer([&] {
    fired.push_back(std::chrono::steady_clock::now());
    // One slow handler: the beats after it keep to the schedule.
    if (fired.size() == 3) std::this_thread::sleep_for(std::chrono::milliseconds(12));
  });
  // Read before the timer is enabled, so the schedule cannot begin earlier than start and the
  // lower bounds below hold.
  const auto start = std::chrono::steady_clock::now();
  t.SetEnabled(true);
  ASSERT_TRUE(RunUntil([&] { return fired.size() >= 8; }, 5000));
  t.SetEnabled(false);
  // Firing k may not come before 5 * (k + 1) ms. The third comes at 15 ms or later and sleeps 12,
  // so the beats at 20 and 25 are missed and the fourth is due at 30, well past its bound of 20.
  for (size_t k = 0; k < fired.size(); ++k)
    EXPECT_GE(fired[k] - start, std::chrono::milliseconds(5) * (k + 1)) << k;
}
