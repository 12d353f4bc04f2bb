#include "host/Tr7EHA/XengManager.h"

#include "host/Tr7EHA/Log.h"
#include "host/Tr7EHA/Settings.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace tr7 {

XengManager::XengManager(WordQueue& toEngine, WordQueue& fromEngine, std::string devicePath,
                         std::size_t fromEngineBound)
    : to_engine_(toEngine), from_engine_(fromEngine), path_(std::move(devicePath)),
      to_console_(fromEngine, fromEngineBound, "to_console_queue") {}

int XengManager::Open_device() {
  // Non-blocking, so that a read with no word waiting returns at once on any
  // device that carries the stream (the board's driver does so anyway).
  int fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // The board's driver takes and gives one word per call. A terminal standing
  // in for it (off the board) is a plain byte stream: whole runs of words go
  // through it per call, as the words' order and bytes are all it carries.
  if (fd >= 0) byte_stream_ = ::isatty(fd) == 1;
  return fd;
}

bool XengManager::Start() {
  if (sender_running_.load() || receiver_running_.load()) return true;
  int fd = Open_device();
  if (fd < 0) {
    // Retried once a second while the stream is wanted: one line per outage.
    if (!open_failed_)
      LOG(ERROR) << "Unable to open engine stream device " << path_ << " : "
                 << std::strerror(errno);
    open_failed_ = true;
    return false;
  }
  if (open_failed_) LOG(INFO) << "Engine stream device " << path_ << " opened";
  open_failed_ = false;
  fd_ = fd;
  running_ = true;
  // Marked running before the threads exist, so that a start made before
  // they are up cannot open the device and start a second pair.
  sender_running_ = true;
  receiver_running_ = true;
  std::thread([this] { Xeng_Receiver(); }).detach();
  std::thread([this] { Xeng_Sender(); }).detach();
  return true;
}

int XengManager::Stop() {
  el::Helpers::setThreadName("XengManager::Stop");
  VLOG(1) << "waiting to the queues to empty.";
  if (!sender_running_.load() && !receiver_running_.load()) return 1;
  // A device that is away takes nothing: its words wait for the next start.
  while (!to_engine_.empty() && fd_.load() >= 0) std::this_thread::sleep_for(kPollInterval);
  VLOG(1) << "Done, ready to reset.";
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    running_ = false;
  }
  wake_.notify_all();
  to_engine_.ready.notify_all();
  while (sender_running_.load() || receiver_running_.load())
    std::this_thread::sleep_for(kPollInterval);
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
  return 1;
}

bool XengManager::Wait_while_running(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(wake_mutex_);
  return !wake_.wait_for(lock, wait, [this] { return !running_.load(); });
}

void XengManager::Reopen_after_hang_up() {
  {
    std::lock_guard<std::mutex> lock(device_mutex_);
    ::close(fd_.exchange(-1));
  }
  LOG(WARNING) << "Engine stream device " << path_ << " hung up: opening it again";
  const auto since = std::chrono::steady_clock::now();
  auto wait = std::chrono::milliseconds(kReopenFirstWait);
  while (Wait_while_running(wait)) {
    const int fd = Open_device();
    if (fd >= 0) {
      {
        std::lock_guard<std::mutex> lock(wake_mutex_);
        fd_ = fd;
      }
      wake_.notify_all();
      LOG(INFO) << "Engine stream device " << path_ << " opened again after "
                << std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - since)
                       .count()
                << " ms";
      return;
    }
    wait = std::min(2 * wait, std::chrono::milliseconds(kReopenLongestWait));
  }
}

bool XengManager::Write_words(const std::uint32_t* words, std::size_t count) {
  std::uint8_t bytes[4 * kBatchWords];
  for (std::size_t i = 0; i < count; ++i) {
    bytes[4 * i] = static_cast<std::uint8_t>(words[i]);
    bytes[4 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    bytes[4 * i + 2] = static_cast<std::uint8_t>(words[i] >> 16);
    bytes[4 * i + 3] = static_cast<std::uint8_t>(words[i] >> 24);
  }
  const std::size_t length = 4 * count;
  std::size_t done = 0;
  while (done < length) {
    ssize_t n;
    {
      std::lock_guard<std::mutex> lock(device_mutex_);
      n = ::write(fd_, bytes + done, length - done);
    }
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // The device is full: wait for room rather than lose the word.
      pollfd p{fd_.load(), POLLOUT, 0};
      ::poll(&p, 1, 20);
      continue;
    }
    return false;  // refused: the word is lost
  }
  return true;
}

void XengManager::Xeng_Sender() {
  NameThread("Xeng_Sender");
  VLOG(1) << "Started.";
  sender_running_ = true;
  std::uint32_t words[kBatchWords];
  while (running_.load()) {
    if (fd_.load() < 0) {
      // The device is away: the words wait for it in their queue.
      std::unique_lock<std::mutex> lock(wake_mutex_);
      wake_.wait_for(lock, kIdleWait, [this] { return fd_.load() >= 0 || !running_.load(); });
      continue;
    }
    std::size_t count = to_engine_.pop_run(words, kBatchWords);
    if (count == 0) {
      to_engine_.wait_for_data(kIdleWait);
      continue;
    }
    // Every word taken is written before the thread looks at running_ again:
    // a stop waits for the queue to be empty and then for this thread, so
    // nothing taken is left unwritten.
    const bool logWords = VLOG_IS_ON(3);
    if (logWords) {
      for (std::size_t i = 0; i < count; ++i) VLOG(3) << Hex(words[i]);
    }
    if (byte_stream_) {
      Write_words(words, count);
    } else {
      for (std::size_t i = 0; i < count; ++i) Write_words(words + i, 1);
    }
  }
  VLOG(1) << "Stopped.";
  sender_running_ = false;
}

namespace {

// Errors of a device whose far end has gone: it gives nothing more until it
// is opened again.
bool DeviceGone(int error) {
  return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

}  // namespace

void XengManager::Xeng_Receiver() {
  NameThread("Xeng_Receiver");
  VLOG(1) << "Started.";
  receiver_running_ = true;
  std::uint8_t bytes[4 * kBatchWords];
  std::size_t have = 0;
  std::uint32_t words[kBatchWords];
  std::size_t count = 0;
  bool reportedReady = false;
  while (running_.load()) {
    const std::size_t readSize = byte_stream_.load() ? sizeof bytes : 4;
    ssize_t n;
    {
      std::lock_guard<std::mutex> lock(device_mutex_);
      n = ::read(fd_.load(), bytes + have, readSize - have);
    }
    if (n > 0) {
      reportedReady = false;
      have += static_cast<std::size_t>(n);
      const std::size_t whole = have / 4;
      for (std::size_t i = 0; i < whole; ++i) {
        const std::uint8_t* b = bytes + 4 * i;
        words[count++] = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                         std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
        if (count == kBatchWords) {
          to_console_.push_run(words, count);
          count = 0;
        }
      }
      // A word cut between two reads is completed by the next read.
      const std::size_t rest = have - 4 * whole;
      for (std::size_t i = 0; i < rest; ++i) bytes[i] = bytes[4 * whole + i];
      have = rest;
      // Words that arrive back to back go to the console's queue together.
      continue;
    }
    if (count > 0) {
      to_console_.push_run(words, count);
      count = 0;
    }
    bool gone = n < 0 && DeviceGone(errno);
    if (n < 0 && !gone && errno != EAGAIN && errno != EINTR) {
      // A device that fails otherwise is looked at again later, not in a spin.
      reportedReady = false;
      std::this_thread::sleep_for(kErrorPause);
      continue;
    }
    if (!gone && reportedReady) {
      // A device that calls itself readable and then has nothing still gets
      // the idle pause.
      reportedReady = false;
      std::this_thread::sleep_for(kPollInterval);
      continue;
    }
    if (!gone) {
      pollfd p{fd_.load(), POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(kIdleWait.count() / 1000));
      // A terminal whose far end closed reads as empty and polls as hung up
      // at once, for ever.
      gone = ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
      reportedReady = ready > 0 && !gone;
    }
    if (gone) {
      // The next device starts on a word boundary.
      have = 0;
      reportedReady = false;
      Reopen_after_hang_up();
    }
  }
  if (count > 0) to_console_.push_run(words, count);
  VLOG(1) << "Stopped.";
  receiver_running_ = false;
}

}  // namespace tr7
