// The console's engine link over UDP: whole words per datagram; the answers
// go to whoever sent the latest datagram.
#pragma once

#include "host/Tr7EHA/Queues.h"

#include <netinet/in.h>

#include <cstdint>
#include <mutex>

namespace tr7 {

class UDPSocketManager {
public:
  UDPSocketManager(WordQueue& outgoing, WordQueue& incoming, int port);

  // Makes and binds the socket, then starts the receiver and the sender.
  void Start();

  static constexpr std::size_t kReceiveBytes = 10000;

private:
  void Socket_Receiver_UDP();
  void Socket_Sender_UDP();

  WordQueue& outgoing_;
  WordQueue& incoming_;
  const int port_;
  int fd_ = -1;
  std::mutex peer_mutex_;
  sockaddr_in peer_{};
};

}  // namespace tr7
