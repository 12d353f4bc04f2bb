#include "platform/sys/Messages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/sys/Sys.h"
#include "platform/sys/Timing.h"

namespace sys {

namespace {
using Clock = std::chrono::steady_clock;

struct ThreadQueue;

struct SentItem {
  HWND Wnd;
  TMessage Msg;
  std::shared_ptr<ThreadQueue> Sender;
  bool Done = false;  // under Sender->M
};

struct PostedItem {
  HWND Wnd;
  TMessage Msg;
  uint64_t PostedAt;  // MicroTicks
};

// The thread-locals of this layer sit in the static TLS block: the plug-in
// bridge library, which carries this layer, is loaded and unloaded at run
// time, and a dynamic TLS block of an unloaded library stays on the books of
// every thread that touched it, where the leak checker at exit fell over it.
// The posting time of the posted message this thread is handling.
[[gnu::tls_model("initial-exec")]] thread_local uint64_t tHandlingPostedAt = 0;

// Handlers that hold the thread this long are kept in the timing record:
// the marks say where the time between two ticks went.
constexpr uint64_t kLongHandlerMicros = 2000;

void MarkIfLong(const char* name, uint64_t key, uint64_t start) {
  const uint64_t took = MicroTicks() - start;
  if (took >= kLongHandlerMicros) MarkTiming(name, key << 32 | took);
}

struct ThreadQueue {
  std::mutex M;
  std::condition_variable Cv;
  std::deque<std::shared_ptr<SentItem>> Sent;  // under M
  std::deque<PostedItem> Posted;               // under M
  bool Alive = true;                           // under M
  // Touched by the owning thread only.
  std::atomic<bool> Terminated{false};
  TIdleHandler Idle;
  std::function<void(std::exception_ptr)> OnException;
  std::vector<std::weak_ptr<TTimer::State>> Timers;
};

struct WindowEntry {
  std::shared_ptr<TWndMethod> Proc;
  std::weak_ptr<ThreadQueue> Owner;
};

std::mutex gWindowsLock;
std::unordered_map<HWND, WindowEntry> gWindows;
HWND gLastHandle = 0;

void Complete(const std::shared_ptr<SentItem>& item, LRESULT result) {
  std::lock_guard<std::mutex> g(item->Sender->M);
  item->Msg.Result = result;
  item->Done = true;
  item->Sender->Cv.notify_all();
}

struct QueueHolder {
  std::shared_ptr<ThreadQueue> Q;
  ~QueueHolder() {
    if (!Q) return;
    std::deque<std::shared_ptr<SentItem>> pending;
    {
      std::lock_guard<std::mutex> g(Q->M);
      Q->Alive = false;
      pending.swap(Q->Sent);
      Q->Posted.clear();
    }
    // Nobody will handle these any more: release their senders.
    for (auto& item : pending) Complete(item, 0);
  }
};

[[gnu::tls_model("initial-exec")]] thread_local QueueHolder tQueue;

ThreadQueue& Current() {
  if (!tQueue.Q) tQueue.Q = std::make_shared<ThreadQueue>();
  return *tQueue.Q;
}

bool FindWindow(HWND wnd, std::shared_ptr<TWndMethod>& proc, std::shared_ptr<ThreadQueue>& owner) {
  std::lock_guard<std::mutex> g(gWindowsLock);
  auto it = gWindows.find(wnd);
  if (it == gWindows.end()) return false;
  proc = it->second.Proc;
  owner = it->second.Owner.lock();
  return true;
}

void ReportException(ThreadQueue& q, std::exception_ptr e) {
  if (q.OnException) {
    try {
      q.OnException(e);
      return;
    } catch (...) {
    }
  }
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "Unhandled exception in message loop: %s\n", ex.what());
  } catch (...) {
    std::fprintf(stderr, "Unhandled exception in message loop\n");
  }
}

// Runs the window's procedure on this thread, catching what escapes it.
LRESULT Dispatch(ThreadQueue& q, HWND wnd, TMessage msg) {
  std::shared_ptr<TWndMethod> proc;
  std::shared_ptr<ThreadQueue> owner;
  if (!FindWindow(wnd, proc, owner) || !proc || !*proc) return 0;
  try {
    (*proc)(msg);
  } catch (...) {
    ReportException(q, std::current_exception());
    return 0;
  }
  return msg.Result;
}

bool ProcessSent(ThreadQueue& q) {
  std::shared_ptr<SentItem> item;
  {
    std::lock_guard<std::mutex> g(q.M);
    if (q.Sent.empty()) return false;
    item = std::move(q.Sent.front());
    q.Sent.pop_front();
  }
  LRESULT r = Dispatch(q, item->Wnd, item->Msg);
  Complete(item, r);
  return true;
}

// Takes the first waiting tick, or, unless ticksOnly, the first posted
// message when no tick waits.
bool ProcessPosted(ThreadQueue& q, bool ticksOnly) {
  PostedItem item;
  {
    std::lock_guard<std::mutex> g(q.M);
    auto it = std::find_if(q.Posted.begin(), q.Posted.end(), [](const PostedItem& p) { return p.Msg.Msg == UM_TICK; });
    if (it == q.Posted.end()) {
      if (ticksOnly || q.Posted.empty()) return false;
      it = q.Posted.begin();
    }
    item = *it;
    q.Posted.erase(it);
  }
  const uint64_t outer = tHandlingPostedAt;
  tHandlingPostedAt = item.PostedAt;
  const uint64_t start = TimingRecorded() ? MicroTicks() : 0;
  Dispatch(q, item.Wnd, item.Msg);
  if (start) MarkIfLong("loop-posted", item.Msg.Msg, start);
  tHandlingPostedAt = outer;
  return true;
}

}  // namespace

// --- TTimer ----------------------------------------------------------------

struct TTimer::State {
  uint32_t Interval = 1000;
  bool Enabled = true;
  std::function<void()> OnTimer;
  Clock::time_point Due;
  void Restart() { Due = Clock::now() + std::chrono::milliseconds(Interval); }
  bool Active() const { return Enabled && Interval > 0 && OnTimer; }
};

namespace {
// The earliest due time of this thread's active timers, pruning dead ones.
bool NextTimerDue(ThreadQueue& q, Clock::time_point& due) {
  bool any = false;
  auto& v = q.Timers;
  v.erase(std::remove_if(v.begin(), v.end(), [](auto& w) { return w.expired(); }), v.end());
  for (auto& w : v) {
    auto s = w.lock();
    if (s && s->Active() && (!any || s->Due < due)) {
      due = s->Due;
      any = true;
    }
  }
  return any;
}

bool ProcessTimer(ThreadQueue& q) {
  auto now = Clock::now();
  std::shared_ptr<TTimer::State> fire;
  for (auto& w : q.Timers) {
    auto s = w.lock();
    if (s && s->Active() && s->Due <= now && (!fire || s->Due < fire->Due)) fire = s;
  }
  if (!fire) return false;
  fire->Due = NextTimerBeat(fire->Due, fire->Interval, now);
  auto handler = fire->OnTimer;
  const uint64_t start = TimingRecorded() ? MicroTicks() : 0;
  try {
    handler();
  } catch (...) {
    ReportException(q, std::current_exception());
  }
  if (start) MarkIfLong("loop-timer", fire->Interval, start);
  return true;
}

// Waits until a message arrives, the next timer is due, or maxWait passes.
void WaitForWork(ThreadQueue& q, Clock::duration maxWait, bool sentOnly) {
  auto until = Clock::now() + maxWait;
  Clock::time_point due;
  if (!sentOnly && NextTimerDue(q, due) && due < until) until = due;
  std::unique_lock<std::mutex> g(q.M);
  q.Cv.wait_until(g, until, [&] { return !q.Sent.empty() || (!sentOnly && !q.Posted.empty()); });
}

void RunIdle(ThreadQueue& q, bool& done) {
  if (!q.Idle) return;
  const uint64_t start = TimingRecorded() ? MicroTicks() : 0;
  try {
    q.Idle(done);
  } catch (...) {
    ReportException(q, std::current_exception());
  }
  if (start) MarkIfLong("loop-idle", 0, start);
}

Clock::duration Remaining(Clock::time_point deadline) {
  auto now = Clock::now();
  return deadline > now ? deadline - now : Clock::duration::zero();
}
}  // namespace

Clock::time_point NextTimerBeat(Clock::time_point due, uint32_t intervalMs, Clock::time_point now) {
  const Clock::duration interval = std::chrono::milliseconds(intervalMs);
  if (interval <= Clock::duration::zero()) return now;
  // Like the platform's timers a late timer fires once and does not catch
  // up: the beats it missed are dropped, the ones after keep their places.
  if (now < due) now = due;
  return due + interval * ((now - due) / interval + 1);
}

TTimer::TTimer() : state_(std::make_shared<State>()) {
  state_->Restart();
  Current().Timers.push_back(state_);
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(uint32_t ms) {
  state_->Interval = ms;
  state_->Restart();
}
uint32_t TTimer::Interval() const { return state_->Interval; }
void TTimer::SetEnabled(bool enabled) {
  if (enabled && !state_->Enabled) state_->Restart();
  state_->Enabled = enabled;
}
bool TTimer::Enabled() const { return state_->Enabled; }
void TTimer::SetOnTimer(std::function<void()> handler) { state_->OnTimer = std::move(handler); }

// --- windows -----------------------------------------------------------------

HWND AllocateHWnd(TWndMethod proc) {
  Current();  // the owner's queue exists before anybody can post to it
  std::lock_guard<std::mutex> g(gWindowsLock);
  HWND h = ++gLastHandle;
  gWindows[h] = WindowEntry{std::make_shared<TWndMethod>(std::move(proc)), tQueue.Q};
  return h;
}

void DeallocateHWnd(HWND wnd) {
  std::shared_ptr<ThreadQueue> owner;
  {
    std::lock_guard<std::mutex> g(gWindowsLock);
    auto it = gWindows.find(wnd);
    if (it == gWindows.end()) return;
    owner = it->second.Owner.lock();
    gWindows.erase(it);
  }
  if (!owner) return;
  // Messages still queued for the window die with it; a thread blocked
  // sending to it must not wait for an answer that never comes.
  std::deque<std::shared_ptr<SentItem>> orphans;
  {
    std::lock_guard<std::mutex> g(owner->M);
    for (auto it = owner->Sent.begin(); it != owner->Sent.end();) {
      if ((*it)->Wnd == wnd) {
        orphans.push_back(*it);
        it = owner->Sent.erase(it);
      } else {
        ++it;
      }
    }
    std::erase_if(owner->Posted, [wnd](const PostedItem& p) { return p.Wnd == wnd; });
  }
  for (auto& item : orphans) Complete(item, 0);
}

size_t PendingSends(HWND wnd) {
  std::shared_ptr<ThreadQueue> owner;
  {
    std::lock_guard<std::mutex> g(gWindowsLock);
    auto it = gWindows.find(wnd);
    if (it == gWindows.end()) return 0;
    owner = it->second.Owner.lock();
  }
  if (!owner) return 0;
  std::lock_guard<std::mutex> g(owner->M);
  return static_cast<size_t>(
      std::count_if(owner->Sent.begin(), owner->Sent.end(), [wnd](const auto& i) { return i->Wnd == wnd; }));
}

bool IsWindow(HWND wnd) {
  std::lock_guard<std::mutex> g(gWindowsLock);
  return gWindows.count(wnd) != 0;
}

bool PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<TWndMethod> proc;
  std::shared_ptr<ThreadQueue> owner;
  if (!FindWindow(wnd, proc, owner) || !owner) return false;
  std::lock_guard<std::mutex> g(owner->M);
  if (!owner->Alive) return false;
  owner->Posted.push_back(PostedItem{wnd, TMessage{msg, wParam, lParam, 0}, MicroTicks()});
  owner->Cv.notify_all();
  return true;
}

LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<TWndMethod> proc;
  std::shared_ptr<ThreadQueue> owner;
  if (!FindWindow(wnd, proc, owner) || !owner) return 0;
  ThreadQueue& self = Current();
  if (owner.get() == &self) {
    TMessage m{msg, wParam, lParam, 0};
    if (proc && *proc) (*proc)(m);
    return m.Result;
  }
  auto item = std::make_shared<SentItem>();
  item->Wnd = wnd;
  item->Msg = TMessage{msg, wParam, lParam, 0};
  item->Sender = tQueue.Q;
  {
    std::lock_guard<std::mutex> g(owner->M);
    if (!owner->Alive) return 0;
    owner->Sent.push_back(item);
    owner->Cv.notify_all();
  }
  owner.reset();
  // Wait for the answer, handling what others send to this thread meanwhile.
  for (;;) {
    {
      std::unique_lock<std::mutex> g(self.M);
      self.Cv.wait(g, [&] { return item->Done || !self.Sent.empty(); });
      if (item->Done) return item->Msg.Result;
    }
    ProcessSent(self);
  }
}

// --- the loop ------------------------------------------------------------------

bool ProcessMessage() {
  ThreadQueue& q = Current();
  return ProcessSent(q) || ProcessPosted(q, false) || ProcessTimer(q);
}

bool ProcessWaitingTicks() {
  ThreadQueue& q = Current();
  bool any = false;
  while (ProcessPosted(q, true)) any = true;
  return any;
}

uint64_t HandlingPostedAt() { return tHandlingPostedAt; }

void ProcessMessages() {
  while (ProcessMessage()) {
  }
}

bool MessagesWaiting() {
  ThreadQueue& q = Current();
  std::lock_guard<std::mutex> g(q.M);
  return !q.Sent.empty() || !q.Posted.empty();
}

void HandleMessage(uint32_t maxWaitMs) {
  ThreadQueue& q = Current();
  if (ProcessMessage()) return;
  bool done = true;
  RunIdle(q, done);
  if (!done || q.Terminated.load()) return;
  auto wait = maxWaitMs == UINT32_MAX ? std::chrono::hours(24) : std::chrono::milliseconds(maxWaitMs);
  WaitForWork(q, std::chrono::duration_cast<Clock::duration>(wait), false);
}

void RunMessageLoop() {
  ThreadQueue& q = Current();
  while (!q.Terminated.load()) HandleMessage();
  q.Terminated = false;
}

void TerminateMessageLoop() {
  ThreadQueue& q = Current();
  q.Terminated = true;
  q.Cv.notify_all();
}

bool MessageLoopTerminated() { return Current().Terminated.load(); }

void SetIdleHandler(TIdleHandler handler) { Current().Idle = std::move(handler); }

void SetExceptionHandler(std::function<void(std::exception_ptr)> handler) {
  Current().OnException = std::move(handler);
}

bool RunUntil(const std::function<bool()>& cond, uint32_t timeoutMs) {
  ThreadQueue& q = Current();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (cond()) return true;
    auto left = Remaining(deadline);
    if (left == Clock::duration::zero()) return cond();
    if (ProcessMessage()) continue;
    bool done = true;
    RunIdle(q, done);
    if (!done) continue;
    // cond may depend on other threads that do not post: look again soon.
    WaitForWork(q, std::min<Clock::duration>(left, std::chrono::milliseconds(2)), false);
  }
}

bool WaitServicingSends(const std::function<bool()>& done, uint32_t timeoutMs) {
  ThreadQueue& q = Current();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    auto left = Remaining(deadline);
    if (left == Clock::duration::zero()) return done();
    if (ProcessSent(q)) continue;
    WaitForWork(q, std::min<Clock::duration>(left, std::chrono::milliseconds(1)), true);
  }
}

}  // namespace sys
