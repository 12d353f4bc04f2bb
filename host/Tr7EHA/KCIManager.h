// A card slot's UART side: bytes from the console's TCP link go to the UART
// one byte per write, bytes from the UART go back unchanged.
#pragma once

#include "host/Tr7EHA/Queues.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace tr7 {

class KCIManager {
public:
  // Opens the slot's UART at once; a UART that cannot be opened is reported
  // on standard output and the bridge runs without it.
  KCIManager(ByteQueue& toUart, ByteQueue& fromUart, int slot, std::string uartPath);

  // Applies the UART settings and starts the receiver and the sender.
  void Open();

  bool is_open() const { return fd_.load() >= 0; }

  static constexpr std::size_t kReceiveBytes = 254;

private:
  void KCI_Receiver();
  void KCI_Sender();
  static void Configure(int fd);
  // Receiver: the UART is away (hung up, or missing from the start); opens
  // it again, waiting longer after each failed try.
  void Reopen(bool hungUp);

  ByteQueue& to_uart_;
  ByteQueue& from_uart_;
  const int slot_;
  const std::string path_;
  // -1 while the UART is away; only the receiver changes it after Open.
  std::atomic<int> fd_{-1};
  // Held by each write and by the close, so that a byte never goes to a
  // descriptor that has been closed and perhaps reused.
  std::mutex write_mutex_;
};

}  // namespace tr7
