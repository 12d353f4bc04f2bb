// The one-client TCP server shared by the console's word link and the two
// card-slot byte links: the listening socket exists only while no client is
// connected, a watchdog thread accepts the client and drops it on request.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace tr7 {

class TcpClientSlot {
public:
  explicit TcpClientSlot(int port);

  int port() const { return port_; }
  std::string thread_name(const char* role) const;

  // Watchdog thread body: accepts the first client, then drops and accepts
  // again whenever a reset is requested. Never returns.
  void Watchdog();

  // Asks for the client to be dropped; returns once the old client is closed
  // (or at once when none is connected). Blocks the caller.
  void Reset_connection();

  // The receiver and the sender enter the client socket only through this
  // guard: while one is inside, the watchdog does not close the socket.
  class Use {
  public:
    explicit Use(TcpClientSlot& slot);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    bool usable() const { return usable_; }
    int fd() const { return fd_; }
    unsigned generation() const { return generation_; }

  private:
    TcpClientSlot& slot_;
    bool usable_ = false;
    int fd_ = -1;
    unsigned generation_ = 0;
  };

  // Waits until the link may be used or the time-out passes.
  void wait_usable(std::chrono::microseconds timeout);

  // The receiver's end of stream or error: drops the client of that
  // generation (a later client is left alone).
  void request_reset(unsigned generation);

  bool connected() const { return connected_.load(); }
  bool reset_requested() const { return reset_requested_.load(); }

private:
  void Accept_connection();
  void notify_state();

  const int port_;
  std::atomic<int> client_fd_{-1};
  std::atomic<unsigned> generation_{0};
  std::atomic<int> users_{0};
  std::atomic<bool> connected_{false};
  std::atomic<bool> reset_requested_{false};
  std::mutex state_mutex_;
  std::condition_variable state_changed_;
};

}  // namespace tr7
