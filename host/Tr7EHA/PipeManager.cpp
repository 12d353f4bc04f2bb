#include "host/Tr7EHA/PipeManager.h"

#include "host/Tr7EHA/Log.h"
#include "host/Tr7EHA/Settings.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace tr7 {

namespace {

// The pipes live in a folder that anyone may write to: only a named pipe is
// taken, never a file or a link to one that someone else put in its place.
int OpenPipe(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    std::printf("%s: %s\n", path.c_str(), std::strerror(errno));
    std::fflush(stdout);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
    ::close(fd);
    std::printf("%s is not a named pipe\n", path.c_str());
    std::fflush(stdout);
    return -1;
  }
  return fd;
}

}  // namespace

void PipeStatus::Post_command(std::uint32_t code) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(code);
    command = code;
  }
  arrived_.notify_all();
}

bool PipeStatus::Take_command(std::uint32_t& code) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_.empty()) return false;
  code = pending_.front();
  pending_.pop_front();
  return true;
}

void PipeStatus::Wait_command(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  arrived_.wait_for(lock, timeout, [this] { return !pending_.empty(); });
}

PipeManager::PipeManager(PipeStatus& status, std::string commandPipe, std::string replyPipe)
    : status_(status), in_path_(std::move(commandPipe)), out_path_(std::move(replyPipe)) {}

void PipeManager::Start() {
  std::thread([this] { Data_Receiver(); }).detach();
  std::thread([this] { Data_Sender(); }).detach();
}

void PipeManager::Post_reply(std::uint32_t value) {
  {
    std::lock_guard<std::mutex> lock(reply_mutex_);
    replies_.push_back(value);
    reply_pending_ = true;
  }
  reply_posted_.notify_all();
}

void PipeManager::Data_Receiver() {
  NameThread("Data_Receiver");
  VLOG(1) << "Started.";
  constexpr std::size_t kCommandBytes = 8;
  std::uint8_t buffer[kReadBytes];
  // The host holds a writer's end of its own command pipe for as long as
  // it reads: a reader that saw each supervisor's close as the end of the
  // pipe had to open it anew, and a supervisor that wrote and closed
  // between that end and the new open left its command unread until the
  // next one came. With a writer always there the read never ends; it
  // waits for the next command.
  int fd = OpenPipe(in_path_, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return;
  const int keep = OpenPipe(in_path_, O_WRONLY);
  if (keep < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    if (keep >= 0) ::close(keep);
    ::close(fd);
    return;
  }
  // The supervisor writes each command whole in one write. Whatever is
  // read is taken as commands from its start; bytes short of a command
  // that are not completed at once are no start of one and are dropped,
  // so that stray bytes cannot shift every later command.
  std::size_t have = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer + have, sizeof buffer - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) VLOG(1) << "0x" << Hex(buffer[have + i]);
    have += static_cast<std::size_t>(n);
    const std::size_t whole = have / kCommandBytes;
    for (std::size_t c = 0; c < whole; ++c) {
      const std::uint8_t* command = buffer + kCommandBytes * c;
      VLOG(1) << "Sending status to main";
      std::uint32_t code = std::uint32_t(command[0]) | std::uint32_t(command[1]) << 8 |
                           std::uint32_t(command[2]) << 16 | std::uint32_t(command[3]) << 24;
      status_.Post_command(code);
      VLOG(1) << Hex(code);
    }
    const std::size_t rest = have - kCommandBytes * whole;
    std::memmove(buffer, buffer + kCommandBytes * whole, rest);
    have = rest;
    if (have == 0) continue;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(kCommandRestWait.count()));
    if (ready > 0 && (p.revents & POLLIN)) continue;
    LOG(WARNING) << "Incomplete command of " << have << " bytes dropped";
    have = 0;
  }
  ::close(keep);
  ::close(fd);
}

void PipeManager::Data_Sender() {
  NameThread("Data_Sender");
  VLOG(1) << "Started.";
  for (;;) {
    std::uint32_t value;
    {
      std::unique_lock<std::mutex> lock(reply_mutex_);
      if (!reply_posted_.wait_for(lock, std::chrono::milliseconds(20),
                                  [this] { return !replies_.empty(); }))
        continue;
      value = replies_.front();
      replies_.pop_front();
      reply_pending_ = !replies_.empty();
    }
    VLOG(1) << "Received data to send.";
    std::uint8_t reply[4] = {static_cast<std::uint8_t>(value >> 24),
                             static_cast<std::uint8_t>(value >> 16),
                             static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value)};
    int fd = OpenPipe(out_path_, O_WRONLY);
    if (fd < 0) return;
    VLOG(1) << "writing " << static_cast<char>(reply[0]);
    ssize_t n = ::write(fd, reply, sizeof reply);
    (void)n;
    VLOG(1) << "Sent.";
    ::close(fd);
  }
}

}  // namespace tr7
