/*
 * Appends words to a shared queue and, once the queue holds its bound, discards from the front
 * until a marker leads again or nothing is left. The queue's mutex covers just that work; the drop
 * totals and the log line come after its release, so logging does not hold up the reader.
 */
#include "host/Tr7EHA/BoundedPush.h"

#include "host/Tr7EHA/Log.h"

namespace tr7 {

namespace {
constexpr std::uint32_t kMarkerMask = 0xFFFF0000u;
constexpr std::uint32_t kMarker = 0xFFA50000u;
}  // namespace

BoundedPush::BoundedPush(WordQueue& queue, std::size_t bound, std::string queueName)
    : queue_(queue), bound_(bound), name_(std::move(queueName)) {}

void BoundedPush::push_run(const std::uint32_t* words, std::size_t count) {
  if (count == 0) return;
  std::size_t dropped = 0;
  {
    std::lock_guard<std::mutex> lock(queue_.mutex);
    auto& q = queue_.items;
    for (std::size_t i = 0; i < count; ++i) {
      if (q.size() >= bound_) {
        // Popping before testing removes the leading marker too, so a five-word message in front
        // goes as five words.
        do {
          q.pop_front();
          ++dropped;
        } while (!q.empty() && (q.front() & kMarkerMask) != kMarker);
      }
      q.push_back(words[i]);
    }
  }
  queue_.ready.notify_one();
  if (dropped == 0) return;
  dropped_ += dropped;
  dropped_since_report_ += dropped;
  auto now = std::chrono::steady_clock::now();
  if (now - last_report_ >= std::chrono::seconds(1)) {
    LOG(WARNING) << name_ << " full: dropped the oldest " << dropped_since_report_ << " words";
    dropped_since_report_ = 0;
    last_report_ = now;
  }
}

}  // namespace tr7
