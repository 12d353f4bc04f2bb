// The board supervisor's two named pipes: 8-byte commands in (code least
// significant byte first), 4-byte replies out (most significant byte first).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace tr7 {

// Shared by the pipe receiver and the main thread.
struct PipeStatus {
  // The last command code received; the main thread sets it to 0 when it
  // carries a command out.
  std::atomic<std::uint32_t> command{0};
  // The store label, written by main before the pipe threads start.
  std::uint32_t label = 0;

  // Commands in order of arrival, so that two within one turn of the main
  // loop are both carried out.
  void Post_command(std::uint32_t code);
  bool Take_command(std::uint32_t& code);
  // Waits up to the time-out for a command to arrive.
  void Wait_command(std::chrono::milliseconds timeout);

private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::uint32_t> pending_;
};

class PipeManager {
public:
  PipeManager(PipeStatus& status, std::string commandPipe, std::string replyPipe);

  void Start();

  // Queues a reply for the supervisor; replies are written in order.
  void Post_reply(std::uint32_t value);

  // Commands read together at most; a run of garbage is taken in few reads.
  static constexpr std::size_t kReadBytes = 4096;
  // How long the rest of a part of a command may take to follow.
  static constexpr std::chrono::milliseconds kCommandRestWait{10};

private:
  void Data_Receiver();
  void Data_Sender();

  PipeStatus& status_;
  const std::string in_path_;
  const std::string out_path_;
  std::atomic<bool> reply_pending_{false};
  std::mutex reply_mutex_;
  std::condition_variable reply_posted_;
  std::deque<std::uint32_t> replies_;
};

}  // namespace tr7
