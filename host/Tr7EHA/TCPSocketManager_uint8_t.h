// A card slot's TCP side: one client, bytes in both directions, unchanged.
#pragma once

#include "host/Tr7EHA/Queues.h"
#include "host/Tr7EHA/TcpClientSlot.h"

#include <cstddef>
#include <cstdint>

namespace tr7 {

class TCPSocketManager_uint8_t {
public:
  TCPSocketManager_uint8_t(ByteQueue& outgoing, ByteQueue& incoming, int port);

  void Start();
  void Reset_connection() { slot_.Reset_connection(); }

  static constexpr std::size_t kReceiveBytes = 10000;
  static constexpr std::size_t kSendBytes = 120;

private:
  void Socket_Receiver_TCP();
  void Socket_Sender_TCP();

  ByteQueue& outgoing_;
  ByteQueue& incoming_;
  TcpClientSlot slot_;
  std::uint8_t buffer_[kReceiveBytes];
};

}  // namespace tr7
