/*
 * Carries plain bytes between one TCP client and two byte queues, without grouping them into
 * words, so nothing is held back between reads. Receiver, sender and watchdog run as detached
 * threads around one shared slot. The receiver requests a reset when the connection ends; the
 * sender watches for that request while it waits for room in the socket.
 */
#include "host/Tr7EHA/TCPSocketManager_uint8_t.h"

#include "host/Tr7EHA/Log.h"
#include "host/Tr7EHA/Settings.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <thread>

namespace tr7 {

TCPSocketManager_uint8_t::TCPSocketManager_uint8_t(ByteQueue& outgoing, ByteQueue& incoming,
                                                   int port)
    : outgoing_(outgoing), incoming_(incoming), slot_(port) {}

// The detached threads hold a bare pointer to this object, which must outlive them.
void TCPSocketManager_uint8_t::Start() {
  std::thread([this] { Socket_Receiver_TCP(); }).detach();
  std::thread([this] { Socket_Sender_TCP(); }).detach();
  std::thread([this] { slot_.Watchdog(); }).detach();
}

void TCPSocketManager_uint8_t::Socket_Receiver_TCP() {
  NameThread(slot_.thread_name(" TCP Rec").c_str());
  VLOG(1) << "Started.";
  for (;;) {
    if (!slot_.connected() || slot_.reset_requested()) {
      slot_.wait_usable(kIdleWait);
      continue;
    }
    TcpClientSlot::Use use(slot_);
    if (!use.usable()) continue;
    ssize_t received = ::recv(use.fd(), buffer_, kReceiveBytes, 0);
    if (received <= 0) {
      // errno means something only after a negative result; 0 is the client's orderly close and
      // leads to the reset.
      if (received < 0 && errno == EINTR) continue;
      slot_.request_reset(use.generation());
      continue;
    }
    if (VLOG_IS_ON(3)) {
      for (ssize_t i = 0; i < received; ++i) VLOG(3) << Hex(buffer_[i]);
    }
    incoming_.push_run(buffer_, static_cast<std::size_t>(received));
  }
}

void TCPSocketManager_uint8_t::Socket_Sender_TCP() {
  NameThread(slot_.thread_name(" TCP Send").c_str());
  VLOG(1) << "Started.";
  std::uint8_t batch[kSendBytes];
  for (;;) {
    if (!slot_.connected() || slot_.reset_requested()) {
      slot_.wait_usable(kIdleWait);
      continue;
    }
    if (!outgoing_.wait_for_data(kIdleWait)) continue;
    TcpClientSlot::Use use(slot_);
    if (!use.usable()) continue;
    std::size_t count = 0;
    std::uint8_t byte;
    while (count < kSendBytes && outgoing_.try_pop(byte)) {
      VLOG(3) << "Len : " << count << " " << Hex(byte);
      batch[count++] = byte;
    }
    // What the socket has not taken yet is sent next, from where it stopped:
    // no byte is skipped and none goes twice.
    std::size_t sent = 0;
    // A full socket buffer makes send return at once instead of blocking. The loop then waits at
    // most 20 ms for room and looks at the reset flag again, so a client that stops reading cannot
    // keep the Use held after a reset request. Bytes unsent at that point are dropped.
    while (sent < count && !slot_.reset_requested()) {
      ssize_t n = ::send(use.fd(), batch + sent, count - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        pollfd p{use.fd(), POLLOUT, 0};
        ::poll(&p, 1, 20);
      } else {
        break;  // the connection is gone; the rest of the batch goes with it
      }
    }
  }
}

}  // namespace tr7
