// TCP transport of the engine simulator: listens on one address and port
// (loopback by default), serves one console connection at a time with its
// own thread, and carries the simulator's words both ways.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "tools/sim/engine/EngineSim.h"

namespace net {
class TWaker;
}

namespace enginesim {

class TEngineSimServer {
public:
  explicit TEngineSimServer(TEngineSim& sim);
  ~TEngineSimServer();
  TEngineSimServer(const TEngineSimServer&) = delete;
  TEngineSimServer& operator=(const TEngineSimServer&) = delete;

  // Starts listening; port 0 picks a free one. False when it cannot bind.
  bool Start(uint16_t port = 52000, const std::string& address = "127.0.0.1");
  // Closes the connection and the listener and stops the thread.
  void Stop();
  uint16_t Port() const { return port_; }
  bool ClientConnected() const { return client_.load() >= 0; }
  int Connections() const { return connections_.load(); }
  // Drops the current connection (the listener stays).
  void Disconnect();

private:
  void Run();

  TEngineSim& sim_;
  std::unique_ptr<net::TWaker> waker_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> dropClient_{false};
  std::atomic<int> listener_{-1};
  std::atomic<int> client_{-1};
  std::atomic<int> connections_{0};
  uint16_t port_ = 0;
};

}  // namespace enginesim
