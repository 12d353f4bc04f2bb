#include "platform/mmtimer/MMTimer.h"

#include <cerrno>
#include <ctime>

#include <pthread.h>
#include <sched.h>

#include "platform/sys/Sys.h"

namespace mmtimer {

namespace {

constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kNsPerSec = 1000000000;

int64_t Now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
}

void SleepUntil(int64_t deadline) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(deadline / kNsPerSec);
  ts.tv_nsec = static_cast<long>(deadline % kNsPerSec);
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// Behind by more than this many periods, the timer starts afresh instead of
// calling the procedure back to back to catch up.
constexpr int64_t kMaxCatchUp = 10;

// The timer whose procedure the calling thread is running, if any.
// In the static TLS block, as the message layer's: the plug-in bridge
// library carries it and is unloaded at run time.
[[gnu::tls_model("initial-exec")]] thread_local const TPeriodicTimer* tRunning = nullptr;

}  // namespace

TPeriodicTimer::~TPeriodicTimer() { Stop(); }

bool TPeriodicTimer::Start(uint32_t periodMs, std::function<void()> procedure) {
  std::lock_guard<std::mutex> g(lock_);
  if (periodMs == 0 || running_.load()) return false;
  if (thread_.joinable()) thread_.join();  // a thread that ended itself
  procedure_ = std::move(procedure);
  periodMs_ = periodMs;
  stop_ = false;
  skipped_ = 0;
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void TPeriodicTimer::Stop() {
  stop_ = true;
  if (tRunning == this) return;
  std::lock_guard<std::mutex> g(lock_);
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

void TPeriodicTimer::Run() {
  tRunning = this;
  sys::SetThreadName("mmtimer");
  // The system's timer thread runs above every other thread. A real-time
  // class needs the right to it; without, the thread keeps normal priority.
  struct sched_param sp;
  sp.sched_priority = 1;
  ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &sp);

  const int64_t period = static_cast<int64_t>(periodMs_) * kNsPerMs;
  int64_t next = Now() + period;
  while (!stop_.load(std::memory_order_relaxed)) {
    SleepUntil(next);
    if (stop_.load(std::memory_order_relaxed)) break;
    if (procedure_) procedure_();
    next += period;
    const int64_t now = Now();
    if (now - next > kMaxCatchUp * period) {
      const int64_t behind = (now - next) / period;
      skipped_ += static_cast<uint64_t>(behind);
      next += behind * period;
    }
  }
  running_ = false;
}

}  // namespace mmtimer
