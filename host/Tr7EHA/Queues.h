// The global word and byte queues that join the endpoints. Every test for
// emptiness, push and pop holds the queue's own mutex. A consumer that finds
// its queue empty waits on the queue's condition instead of spinning, with a
// short time-out so that it also sees its link's state change.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace tr7 {

template <class T>
class HostQueue {
public:
  void push(T value) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      items.push_back(value);
    }
    ready.notify_one();
  }

  // Pushes a run of elements under one lock, so that no other writer's
  // elements land between them.
  void push_run(const T* values, std::size_t count) {
    if (count == 0) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      items.insert(items.end(), values, values + count);
    }
    ready.notify_one();
  }

  bool empty() {
    std::lock_guard<std::mutex> lock(mutex);
    return items.empty();
  }

  std::size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return items.size();
  }

  bool try_pop(T& value) {
    std::lock_guard<std::mutex> lock(mutex);
    if (items.empty()) return false;
    value = items.front();
    items.pop_front();
    return true;
  }

  // Takes up to max elements under one lock; returns how many.
  std::size_t pop_run(T* out, std::size_t max) {
    std::lock_guard<std::mutex> lock(mutex);
    std::size_t n = 0;
    while (n < max && !items.empty()) {
      out[n++] = items.front();
      items.pop_front();
    }
    return n;
  }

  // Waits until the queue holds something or the time-out passes; true when
  // it holds something.
  bool wait_for_data(std::chrono::microseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    return ready.wait_for(lock, timeout, [this] { return !items.empty(); });
  }

  void clear() {
    std::lock_guard<std::mutex> lock(mutex);
    items.clear();
  }

  std::mutex mutex;
  std::deque<T> items;
  std::condition_variable ready;
};

using WordQueue = HostQueue<std::uint32_t>;
using ByteQueue = HostQueue<std::uint8_t>;

// How long an idle consumer waits before it looks at its link's state again.
constexpr std::chrono::microseconds kIdleWait{200000};
// The pause after a device read that failed outright.
constexpr std::chrono::microseconds kErrorPause{20000};
// The poll interval of the loops that wait for a flag of another thread.
constexpr std::chrono::microseconds kPollInterval{200};
// A device whose far end went away (an engine or a card that restarts) is
// opened again after the first wait, each further try waiting twice as long
// up to the longest wait.
constexpr std::chrono::milliseconds kReopenFirstWait{50};
constexpr std::chrono::milliseconds kReopenLongestWait{1000};

}  // namespace tr7
