// The engine stream device: every word for the engine is written to it, one
// word per write, and every word it delivers goes to the console's queue.
#pragma once

#include "host/Tr7EHA/BoundedPush.h"
#include "host/Tr7EHA/Queues.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace tr7 {

class XengManager {
public:
  XengManager(WordQueue& toEngine, WordQueue& fromEngine, std::string devicePath,
              std::size_t fromEngineBound);

  // Opens the device and starts the receiver and the sender. Changes nothing
  // while an earlier pair still runs. False when the device cannot be opened:
  // the stream then stays stopped and the words for the engine stay queued.
  bool Start();

  // Writes every queued word, stops both threads, closes the device; 1.
  // While the device is away (its far end gone) the queued words stay for
  // the next start.
  int Stop();

  bool running() const { return sender_running_.load() || receiver_running_.load(); }
  const std::string& device_path() const { return path_; }

  // Words of the oldest messages dropped because the console did not take them.
  std::size_t dropped_words() const { return to_console_.dropped(); }

private:
  static constexpr std::size_t kBatchWords = 256;

  void Xeng_Sender();
  void Xeng_Receiver();
  bool Write_words(const std::uint32_t* words, std::size_t count);
  int Open_device();
  // Receiver: the device hung up; closes it and opens it again, waiting
  // longer after each failed try, until it opens or the stream stops.
  void Reopen_after_hang_up();
  // Waits the time or until the stream stops; false when it stopped.
  bool Wait_while_running(std::chrono::milliseconds wait);

  WordQueue& to_engine_;
  WordQueue& from_engine_;
  const std::string path_;
  BoundedPush to_console_;
  // -1 while the device is away; changed by Start, Stop and the receiver.
  std::atomic<int> fd_{-1};
  bool open_failed_ = false;
  std::atomic<bool> byte_stream_{false};
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  std::atomic<bool> running_{true};
  std::atomic<bool> sender_running_{false};
  std::atomic<bool> receiver_running_{false};
  std::mutex device_mutex_;
};

}  // namespace tr7
