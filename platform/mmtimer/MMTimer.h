// The periodic multimedia timer: one thread that calls a procedure every
// period on absolute deadlines, so that the ticks do not drift however long
// each call takes. The procedure runs on the timer's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace mmtimer {

class TPeriodicTimer {
public:
  TPeriodicTimer() = default;
  ~TPeriodicTimer();
  TPeriodicTimer(const TPeriodicTimer&) = delete;
  TPeriodicTimer& operator=(const TPeriodicTimer&) = delete;

  // Starts the thread: the first call one period from now. False when the
  // timer already runs or the period is 0.
  bool Start(uint32_t periodMs, std::function<void()> procedure);
  // Ends the thread; returns after its last call. From inside the procedure
  // it only asks the thread to end.
  void Stop();
  bool Running() const { return running_.load(); }
  uint32_t Period() const { return periodMs_; }
  // Ticks skipped because the thread fell more than a few periods behind.
  uint64_t SkippedTicks() const { return skipped_.load(); }

private:
  void Run();
  std::mutex lock_;
  std::thread thread_;
  std::function<void()> procedure_;
  uint32_t periodMs_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> skipped_{0};
};

}  // namespace mmtimer
