/*
 * Carries 32-bit words between one TCP client and two queues, with one detached thread for each
 * direction and a third for the slot's watchdog. Both loops wait until the slot is usable and hold
 * a Use of it while they work on the socket. The receiver builds words from the byte stream and
 * asks for a reset when the stream ends or fails; the sender takes words apart again. The extended
 * class overrides the receive hooks to give the store a copy.
 */
#include "host/Tr7EHA/TCPSocketManager.h"

#include "host/Tr7EHA/Log.h"
#include "host/Tr7EHA/Settings.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace tr7 {

TCPSocketManager::TCPSocketManager(WordQueue& outgoing, WordQueue& incoming, int port)
    : outgoing_(outgoing), incoming_(incoming), slot_(port) {}

// The threads keep using this object after the call returns, so it must outlive them. Call it only
// on a fully built object, since the receiver calls a virtual method.
void TCPSocketManager::Start() {
  std::thread([this] { Socket_Receiver_TCP(); }).detach();
  std::thread([this] { Socket_Sender_TCP(); }).detach();
  std::thread([this] { slot_.Watchdog(); }).detach();
}

void TCPSocketManager::Push_received(std::uint32_t word) { incoming_.push(word); }

void TCPSocketManager::Push_received_run(const std::uint32_t* words, std::size_t count) {
  incoming_.push_run(words, count);
}

bool TCPSocketManager::Pop_to_send(std::uint32_t& word) { return outgoing_.try_pop(word); }

void TCPSocketManager::Socket_Receiver_TCP() {
  NameThread(slot_.thread_name(" TCP Rec").c_str());
  VLOG(1) << "Starting TCP Receiver";
  static_assert(kReceiveBytes % 4 == 0);
  // Up to three bytes of an unfinished word sit in front of a full read, hence the extra room.
  std::uint8_t buffer[kReceiveBytes + 3];
  std::uint32_t words[kReceiveBytes / 4 + 1];
  std::size_t kept = 0;
  unsigned keptGeneration = 0;
  for (;;) {
    if (!slot_.connected() || slot_.reset_requested()) {
      slot_.wait_usable(kIdleWait);
      continue;
    }
    TcpClientSlot::Use use(slot_);
    // The slot can change between the test above and taking the Use, so it is tested again.
    if (!use.usable()) continue;
    // Bytes held back from a client that has gone are not the start of the
    // next client's word: the next client begins on a word boundary.
    if (use.generation() != keptGeneration) {
      kept = 0;
      keptGeneration = use.generation();
    }
    ssize_t received = ::recv(use.fd(), buffer + kept, kReceiveBytes, 0);
    if (received <= 0) {
      if (received < 0 && errno == EINTR) continue;
      kept = 0;
      slot_.request_reset(use.generation());
      continue;
    }
    // With 3 bytes kept and 6 received, total is 9: two words go out and one byte stays.
    std::size_t total = kept + static_cast<std::size_t>(received);
    std::size_t count = total / 4;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* b = buffer + 4 * i;
      words[i] = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                 std::uint32_t(b[3]) << 24;
    }
    // count is 0 while fewer than four bytes are there, so an override must accept an empty run.
    Push_received_run(words, count);
    kept = total - 4 * count;
    // The leftover moves to the front, where the next read continues it. Source and target cannot
    // overlap harmfully: they are at least four bytes apart, or the same place when count is 0.
    for (std::size_t i = 0; i < kept; ++i) {
      buffer[i] = buffer[4 * count + i];
      VLOG(3) << "TCP Read crosses DWord Boundary : Buffering orphaned byte"
              << static_cast<char>(buffer[i]);
    }
  }
}

void TCPSocketManager::Socket_Sender_TCP() {
  NameThread(slot_.thread_name(" TCP Send").c_str());
  VLOG(1) << "Started.";
  std::uint8_t bytes[kSendWords * 4];
  for (;;) {
    if (!slot_.connected() || slot_.reset_requested()) {
      slot_.wait_usable(kIdleWait);
      continue;
    }
    if (!outgoing_.wait_for_data(kIdleWait)) continue;
    TcpClientSlot::Use use(slot_);
    // Nothing has been popped yet, so the words stay queued until a client is usable.
    if (!use.usable()) continue;
    std::size_t count = 0;
    std::uint32_t word;
    // The room is tested before the pop; the other way round, a word popped into a full batch
    // would be lost.
    while (count < kSendWords && Pop_to_send(word)) {
      bytes[4 * count] = static_cast<std::uint8_t>(word);
      bytes[4 * count + 1] = static_cast<std::uint8_t>(word >> 8);
      bytes[4 * count + 2] = static_cast<std::uint8_t>(word >> 16);
      bytes[4 * count + 3] = static_cast<std::uint8_t>(word >> 24);
      ++count;
    }
    // The console reads a stream of whole words: a batch that the socket
    // takes only partly is completed, or the console's word boundaries
    // would shift for the rest of the connection.
    std::size_t sent = 0, length = 4 * count;
    while (sent < length) {
      ssize_t n = ::send(use.fd(), bytes + sent, length - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      // Words already popped for this batch are not put back in the queue.
      if (n <= 0) break;  // the connection is gone; the receiver starts the reset
      sent += static_cast<std::size_t>(n);
    }
  }
}

TCPSocketManager_extended::TCPSocketManager_extended(WordQueue& outgoing, WordQueue& incoming,
                                                     WordQueue& store, std::size_t storeBound,
                                                     int port)
    : TCPSocketManager(outgoing, incoming, port), store_(store, storeBound, "nvram_queue") {}

void TCPSocketManager_extended::Push_received(std::uint32_t word) {
  incoming_.push(word);
  store_.push_run(&word, 1);
}

// The receiver loop calls this method and not the single-word one, so overriding only
// Push_received would leave the store without the received words.
void TCPSocketManager_extended::Push_received_run(const std::uint32_t* words, std::size_t count) {
  incoming_.push_run(words, count);
  store_.push_run(words, count);
}

}  // namespace tr7
