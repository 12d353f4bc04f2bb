#include "host/Tr7EHA/KCIManager.h"

#include "host/Tr7EHA/Log.h"
#include "host/Tr7EHA/Settings.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace tr7 {

KCIManager::KCIManager(ByteQueue& toUart, ByteQueue& fromUart, int slot, std::string uartPath)
    : to_uart_(toUart), from_uart_(fromUart), slot_(slot), path_(std::move(uartPath)) {
  fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    std::printf("Error - Unable to open UART.  Ensure it is not in use by another application\n");
    std::fflush(stdout);
  }
}

void KCIManager::Configure(int fd) {
  termios settings{};
  ::tcgetattr(fd, &settings);
  settings.c_cflag = B115200 | CS8 | CREAD | CLOCAL;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHOE);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ::cfsetispeed(&settings, B115200);
  ::cfsetospeed(&settings, B115200);
  ::cfmakeraw(&settings);
  // After the raw mode, which would make reads wait for a byte.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  ::tcflush(fd, TCIFLUSH);
  ::tcsetattr(fd, TCSANOW, &settings);
}

void KCIManager::Open() {
  if (fd_.load() >= 0) Configure(fd_.load());
  std::thread([this] { KCI_Receiver(); }).detach();
  std::thread([this] { KCI_Sender(); }).detach();
}

void KCIManager::Reopen(bool hungUp) {
  if (hungUp) {
    std::lock_guard<std::mutex> lock(write_mutex_);
    ::close(fd_.exchange(-1));
  }
  // A UART missing from the start was reported on standard output already.
  if (hungUp) LOG(WARNING) << "UART " << path_ << " of slot " << slot_ << " hung up: opening it again";
  const auto since = std::chrono::steady_clock::now();
  auto wait = std::chrono::milliseconds(kReopenFirstWait);
  for (;;) {
    std::this_thread::sleep_for(wait);
    const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      Configure(fd);
      fd_ = fd;
      LOG(INFO) << "UART " << path_ << " of slot " << slot_ << " opened"
                << (hungUp ? " again" : "") << " after "
                << std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - since)
                       .count()
                << " ms";
      return;
    }
    wait = std::min(2 * wait, std::chrono::milliseconds(kReopenLongestWait));
  }
}

void KCIManager::KCI_Receiver() {
  NameThread("KCI_Receiver");
  VLOG(1) << "Started.";
  std::uint8_t buffer[kReceiveBytes];
  for (;;) {
    const int fd = fd_.load();
    if (fd < 0) {
      Reopen(false);
      continue;
    }
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        if (errno == EIO || errno == ENXIO || errno == ENODEV || errno == EBADF) {
          Reopen(true);
        } else {
          std::this_thread::sleep_for(kErrorPause);
        }
        continue;
      }
      // Wait for the UART rather than spin.
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(kIdleWait.count() / 1000));
      // A UART whose far end went (a terminal hung up) calls itself readable
      // and hung up at once with nothing to read, for ever: it is opened
      // again.
      if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        Reopen(true);
        continue;
      }
      // Readable and then empty again: the idle pause.
      if (ready > 0 && n == 0) std::this_thread::sleep_for(kPollInterval);
      continue;
    }
    if (VLOG_IS_ON(3)) {
      for (ssize_t i = 0; i < n; ++i) VLOG(3) << Hex(buffer[i]);
    }
    from_uart_.push_run(buffer, static_cast<std::size_t>(n));
  }
}

void KCIManager::KCI_Sender() {
  NameThread("KCI_Sender");
  VLOG(1) << "Started.";
  for (;;) {
    std::uint8_t byte;
    if (!to_uart_.try_pop(byte)) {
      to_uart_.wait_for_data(kIdleWait);
      continue;
    }
    VLOG(3) << Hex(byte);
    // A byte for a UART that is away is lost, as for a missing one.
    std::lock_guard<std::mutex> lock(write_mutex_);
    const int fd = fd_.load();
    if (fd >= 0) {
      ssize_t n = ::write(fd, &byte, 1);
      (void)n;
    }
  }
}

}  // namespace tr7
