// The console's engine link over TCP: one client, words in both directions,
// least significant byte first, no framing of its own.
#pragma once

#include "host/Tr7EHA/BoundedPush.h"
#include "host/Tr7EHA/Queues.h"
#include "host/Tr7EHA/TcpClientSlot.h"

#include <cstddef>
#include <cstdint>

namespace tr7 {

class TCPSocketManager {
public:
  TCPSocketManager(WordQueue& outgoing, WordQueue& incoming, int port);
  virtual ~TCPSocketManager() = default;

  // Starts the receiver, sender and watchdog threads (detached); returns at once.
  void Start();
  void Reset_connection() { slot_.Reset_connection(); }

  bool connected() const { return slot_.connected(); }

  static constexpr std::size_t kReceiveBytes = 10000;
  static constexpr std::size_t kSendWords = 119;

protected:
  virtual void Push_received(std::uint32_t word);
  // A whole read's words at once, in order; the default takes one lock.
  virtual void Push_received_run(const std::uint32_t* words, std::size_t count);
  virtual bool Pop_to_send(std::uint32_t& word);

  WordQueue& outgoing_;
  WordQueue& incoming_;

private:
  void Socket_Receiver_TCP();
  void Socket_Sender_TCP();

  TcpClientSlot slot_;
};

// The port 52000 link: every received word is also copied to the store. The
// store's copy is held to a bound: garbage on the port must not pile up work
// that holds back the store's next save.
class TCPSocketManager_extended : public TCPSocketManager {
public:
  TCPSocketManager_extended(WordQueue& outgoing, WordQueue& incoming, WordQueue& store,
                            std::size_t storeBound, int port);

protected:
  void Push_received(std::uint32_t word) override;
  void Push_received_run(const std::uint32_t* words, std::size_t count) override;

private:
  BoundedPush store_;
};

}  // namespace tr7
