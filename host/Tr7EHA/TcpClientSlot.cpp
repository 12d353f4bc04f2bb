#include "host/Tr7EHA/TcpClientSlot.h"

#include "host/Tr7EHA/Log.h"
#include "host/Tr7EHA/Queues.h"
#include "host/Tr7EHA/Settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace tr7 {

namespace {

// A console that is switched off or unplugged must not hold the one client
// place for ever: keep-alive finds a silent dead peer, the user time-out one
// that stopped taking our data.
void WatchForDeadPeer(int fd) {
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  int idle = 5, interval = 1, count = 3;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  unsigned timeoutMs = 10000;
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeoutMs, sizeof timeoutMs);
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

[[noreturn]] void SocketFailure(int fd, const char* what) {
  LOG(ERROR) << what << " failed: " << std::strerror(errno);
  if (fd >= 0) ::close(fd);
  EndProcess(1);
}

}  // namespace

TcpClientSlot::TcpClientSlot(int port) : port_(port) {
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TcpClientSlot::~TcpClientSlot() {
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

std::string TcpClientSlot::thread_name(const char* role) const {
  return std::to_string(port_) + role;
}

void TcpClientSlot::notify_state() {
  { std::lock_guard<std::mutex> lock(state_mutex_); }
  state_changed_.notify_all();
  if (wake_fd_ >= 0) {
    const std::uint64_t one = 1;
    ssize_t n = ::write(wake_fd_, &one, sizeof one);
    (void)n;
  }
}

void TcpClientSlot::wait_usable(std::chrono::microseconds timeout) {
  std::unique_lock<std::mutex> lock(state_mutex_);
  state_changed_.wait_for(lock, timeout,
                          [this] { return connected_.load() && !reset_requested_.load(); });
}

int TcpClientSlot::Make_listener() {
  // Non-blocking: a client that is gone again before it is taken must not
  // hold the watchdog in accept.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) SocketFailure(listener, "socket");
  int on = 1;
  if (::setsockopt(listener, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) < 0 ||
      ::setsockopt(listener, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) < 0)
    SocketFailure(listener, "setsockopt");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
    SocketFailure(listener, "bind");
  if (::listen(listener, 3) < 0) SocketFailure(listener, "listen");
  return listener;
}

void TcpClientSlot::Drop_client() {
  const int fd = client_fd_.load();
  if (fd < 0) return;
  reset_requested_ = true;
  // Wakes a receiver blocked in recv and a sender blocked in send; the
  // descriptor is closed only when neither is inside any more, so that it
  // can never be taken for the next client's.
  ::shutdown(fd, SHUT_RDWR);
  while (users_.load() > 0) std::this_thread::sleep_for(kPollInterval);
  ::close(fd);
  client_fd_ = -1;
  connected_ = false;
  notify_state();
}

void TcpClientSlot::Take_client(int fd, std::uint32_t peer) {
  WatchForDeadPeer(fd);
  peer_ = peer;
  client_fd_ = fd;
  generation_.fetch_add(1);
  // A reset asked for while no client was connected is not this client's.
  reset_requested_ = false;
  connected_ = true;
  notify_state();
  VLOG(1) << "TCP connection established";
}

void TcpClientSlot::Watchdog() {
  NameThread(thread_name(" TCP Watchdog").c_str());
  VLOG(1) << "Started.";
  const int listener = Make_listener();
  connected_ = false;
  notify_state();
  for (;;) {
    pollfd waits[2] = {{listener, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    ::poll(waits, wake_fd_ >= 0 ? 2 : 1, static_cast<int>(kIdleWait.count() / 1000));
    if (wake_fd_ >= 0 && (waits[1].revents & POLLIN)) {
      std::uint64_t count;
      ssize_t n = ::read(wake_fd_, &count, sizeof count);
      (void)n;
    }
    if (reset_requested_.load() && client_fd_.load() >= 0) {
      VLOG(1) << "Resetting TCP connection.";
      Drop_client();
    }
    if (!(waits[0].revents & POLLIN)) continue;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int client =
        ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EWOULDBLOCK)
        continue;
      SocketFailure(listener, "accept");
    }
    if (!PeerAllowed(address.sin_addr.s_addr)) {
      LOG(WARNING) << "Refused TCP connection from " << AddressText(address.sin_addr.s_addr)
                   << " on port " << port_;
      ::close(client);
      continue;
    }
    if (client_fd_.load() >= 0) {
      LOG(WARNING) << "New TCP connection from " << AddressText(address.sin_addr.s_addr)
                   << " on port " << port_ << ": the connection from " << AddressText(peer_)
                   << " is closed";
      Drop_client();
    }
    Take_client(client, address.sin_addr.s_addr);
  }
}

void TcpClientSlot::Reset_connection() {
  NameThread(thread_name(" Reset_connection").c_str());
  const unsigned generation = generation_.load();
  reset_requested_ = true;
  notify_state();
  VLOG(1) << "Requesting reset of TCP connection";
  // A new client may be taken at once after the old one is closed: that the
  // client changed also shows that the old one is gone.
  while (connected_.load() && generation_.load() == generation)
    std::this_thread::sleep_for(kPollInterval);
}

void TcpClientSlot::request_reset(unsigned generation) {
  if (generation != generation_.load() || !connected_.load()) return;
  reset_requested_ = true;
  notify_state();
}

TcpClientSlot::Use::Use(TcpClientSlot& slot) : slot_(slot) {
  slot_.users_.fetch_add(1);
  if (slot_.connected_.load() && !slot_.reset_requested_.load()) {
    usable_ = true;
    fd_ = slot_.client_fd_.load();
    generation_ = slot_.generation_.load();
  }
}

TcpClientSlot::Use::~Use() { slot_.users_.fetch_sub(1); }

}  // namespace tr7
