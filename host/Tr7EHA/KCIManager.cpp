#include "host/Tr7EHA/KCIManager.h"

#include "host/Tr7EHA/Log.h"
#include "host/Tr7EHA/Settings.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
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

void KCIManager::Open() {
  if (fd_ >= 0) {
    termios settings{};
    ::tcgetattr(fd_, &settings);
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
    ::tcflush(fd_, TCIFLUSH);
    ::tcsetattr(fd_, TCSANOW, &settings);
  }
  std::thread([this] { KCI_Receiver(); }).detach();
  std::thread([this] { KCI_Sender(); }).detach();
}

void KCIManager::KCI_Receiver() {
  NameThread("KCI_Receiver");
  VLOG(1) << "Started.";
  std::uint8_t buffer[kReceiveBytes];
  for (;;) {
    ssize_t n = fd_ >= 0 ? ::read(fd_, buffer, sizeof buffer) : -1;
    if (n <= 0) {
      // Wait for the UART rather than spin; a missing UART just idles.
      if (fd_ >= 0 && n == 0) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(kIdleWait.count() / 1000));
        // A UART that hung up (its device gone) calls itself readable and
        // hung up at once with nothing to read: it gets the error pause.
        if (ready > 0 && !(p.revents & (POLLHUP | POLLERR | POLLNVAL))) continue;
        if (ready > 0) {
          std::this_thread::sleep_for(kErrorPause);
          continue;
        }
      }
      // A missing or failing UART is tried again later rather than in a spin.
      std::this_thread::sleep_for(n == 0 ? kPollInterval : kErrorPause);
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
    if (fd_ >= 0) {
      ssize_t n = ::write(fd_, &byte, 1);
      (void)n;
    }
  }
}

}  // namespace tr7
