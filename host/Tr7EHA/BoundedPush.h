// Pushes engine-message words onto a queue that nobody may let grow without
// end: the console's queue while no console takes it, the store's while
// garbage floods the console port faster than the store reads it.
#pragma once

#include "host/Tr7EHA/Queues.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tr7 {

class BoundedPush {
public:
  BoundedPush(WordQueue& queue, std::size_t bound, std::string queueName);

  // Pushes the words in order under one lock. At the bound the oldest whole
  // messages make room, so that what the reader takes later still starts at
  // a marker; the drops are logged at most once a second. One thread pushes.
  void push_run(const std::uint32_t* words, std::size_t count);

  // Words dropped so far.
  std::size_t dropped() const { return dropped_.load(); }

private:
  WordQueue& queue_;
  const std::size_t bound_;
  const std::string name_;
  std::atomic<std::size_t> dropped_{0};
  std::size_t dropped_since_report_ = 0;
  std::chrono::steady_clock::time_point last_report_{};
};

}  // namespace tr7
