// The one-client TCP server shared by the console's word link and the two
// card-slot byte links: a watchdog thread listens all the time, accepts the
// client and drops it on request. A new client from an allowed peer takes the
// place of the one connected, which is closed: a console that comes back
// after a crash, or whose old connection went silent, is never kept out.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>

namespace tr7 {

class TcpClientSlot {
public:
  explicit TcpClientSlot(int port);
  ~TcpClientSlot();

  int port() const { return port_; }
  std::string thread_name(const char* role) const;

  // Watchdog thread body: accepts clients, a new one in place of the one
  // connected, and drops the client whenever a reset is requested. Never
  // returns.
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
  int Make_listener();
  // Closes the client once neither the receiver nor the sender is inside.
  void Drop_client();
  void Take_client(int fd, std::uint32_t peer);
  void notify_state();

  const int port_;
  // Wakes the watchdog from its wait for a client when a reset is asked for.
  int wake_fd_ = -1;
  // The connected client's address (watchdog only).
  std::uint32_t peer_ = 0;
  std::atomic<int> client_fd_{-1};
  std::atomic<unsigned> generation_{0};
  std::atomic<int> users_{0};
  std::atomic<bool> connected_{false};
  std::atomic<bool> reset_requested_{false};
  std::mutex state_mutex_;
  std::condition_variable state_changed_;
};

}  // namespace tr7
