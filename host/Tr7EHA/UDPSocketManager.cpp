/*
 * Carries 32-bit words between two queues and one UDP socket, low byte first. Start binds the
 * socket and then launches two detached threads that share it. The receiver turns the datagrams of
 * allowed peers into runs of words for incoming_ and records the sender's address. The sender
 * thread pops outgoing_ word by word and sends each as its own 4-byte datagram to the recorded
 * address, which peer_mutex_ guards.
 */
#include "host/Tr7EHA/UDPSocketManager.h"

#include "host/Tr7EHA/Log.h"
#include "host/Tr7EHA/Settings.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tr7 {

UDPSocketManager::UDPSocketManager(WordQueue& outgoing, WordQueue& incoming, int port)
    : outgoing_(outgoing), incoming_(incoming), port_(port) {}

void UDPSocketManager::Start() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    LOG(ERROR) << "socket failed: " << std::strerror(errno);
    EndProcess(1);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
    LOG(ERROR) << "bind failed: " << std::strerror(errno);
    EndProcess(1);
  }
  // fd_ is set and bound before either thread exists, so both read it without a lock. They run
  // detached on this object, which must outlive them.
  std::thread([this] { Socket_Receiver_UDP(); }).detach();
  std::thread([this] { Socket_Sender_UDP(); }).detach();
}

void UDPSocketManager::Socket_Receiver_UDP() {
  NameThread("Socket_Receiver_UDP");
  VLOG(1) << "Started.";
  std::uint8_t buffer[kReceiveBytes];
  std::uint32_t words[kReceiveBytes / 4];
  std::size_t refused = 0;
  std::chrono::steady_clock::time_point lastRefusalLine{};
  for (;;) {
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender),
                           &length);
    if (n < 0) {
      VLOG(3) << "recv error : %d\n" << errno;
      continue;
    }
    if (!PeerAllowed(sender.sin_addr.s_addr)) {
      // At most one line a second, so that a stranger cannot flood the log.
      ++refused;
      auto now = std::chrono::steady_clock::now();
      // The count covers refusals since the last line, this one included; those after a line wait
      // for a later refusal to report them.
      if (now - lastRefusalLine >= std::chrono::seconds(1)) {
        LOG(WARNING) << "Refused UDP datagram from " << AddressText(sender.sin_addr.s_addr)
                     << " (" << refused << " refused)";
        lastRefusalLine = now;
        refused = 0;
      }
      continue;
    }
    {
      // Recorded only after the peer check, so a refused sender never redirects the answers. An
      // empty datagram gets this far too: it sets the address but brings no words.
      std::lock_guard<std::mutex> lock(peer_mutex_);
      peer_ = sender;
    }
    if (n == 0) {
      std::this_thread::sleep_for(kPollInterval);
      continue;
    }
    // Bytes beyond the last whole word are dropped, not kept for the next datagram: 10 bytes give
    // 2 words.
    std::size_t count = static_cast<std::size_t>(n) / 4;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* b = buffer + 4 * i;
      // Bytes 78 56 34 12 become 0x12345678 whatever the host's byte order.
      words[i] = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                 std::uint32_t(b[3]) << 24;
      VLOG(3) << Hex(words[i]);
    }
    incoming_.push_run(words, count);
  }
}

void UDPSocketManager::Socket_Sender_UDP() {
  NameThread("Socket_Sender_UDP");
  VLOG(1) << "Started.";
  for (;;) {
    std::uint32_t word;
    if (!outgoing_.try_pop(word)) {
      outgoing_.wait_for_data(kIdleWait);
      continue;
    }
    VLOG(3) << Hex(word);
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                             static_cast<std::uint8_t>(word >> 16),
                             static_cast<std::uint8_t>(word >> 24)};
    std::lock_guard<std::mutex> lock(peer_mutex_);
    // A zero port means no allowed datagram has come yet, as peer_ starts zeroed.
    if (peer_.sin_port == 0) continue;  // nobody to answer yet: the word is lost
    ::sendto(fd_, bytes, sizeof bytes, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&peer_),
             sizeof peer_);
  }
}

}  // namespace tr7
