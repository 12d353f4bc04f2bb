// The bounded wait the simulators offer their tests: the condition is asked
// without the simulator's lock held (it usually calls the simulator's own
// locked accessors), and asked again whenever the simulator signals a change
// or at the latest every 20 ms, until it holds or the time is up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace simcommon {

inline bool WaitUntil(std::mutex& lock, std::condition_variable& changed, const std::function<bool()>& condition,
                      uint32_t timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> g(lock);
  for (;;) {
    g.unlock();
    if (condition()) return true;
    g.lock();
    if (std::chrono::steady_clock::now() >= deadline) {
      g.unlock();
      return condition();
    }
    changed.wait_for(g, std::chrono::milliseconds(20));
  }
}

}  // namespace simcommon
