// Transports of the card simulator: TCardSimServer listens on a loopback
// TCP port (52001 or 52002 as the card-slot bridge would, or 0 for a free
// one) and serves one connection at a time; TCardSimPty plays the card on
// the master side of a raw pseudo-terminal whose slave is linked at a path
// (where the engine host program opens its card-slot UART). Each owns one
// thread that carries bytes both ways; Stop and the destructor join it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "tools/sim/card/CardSim.h"
#include "tools/sim/common/SimPty.h"

namespace cardsim {

class TCardSimServer {
public:
  explicit TCardSimServer(TCardSim& sim) : sim_(sim) {}
  ~TCardSimServer() { Stop(); }
  TCardSimServer(const TCardSimServer&) = delete;
  TCardSimServer& operator=(const TCardSimServer&) = delete;

  // False when the port cannot be bound.
  bool Start(uint16_t port, const std::string& address = "127.0.0.1");
  void Stop();
  uint16_t Port() const { return port_; }
  bool ClientConnected() const { return client_.load() >= 0; }

private:
  void Run();
  TCardSim& sim_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  int listener_ = -1;
  std::atomic<int> client_{-1};
  uint16_t port_ = 0;
};

class TCardSimPty {
public:
  explicit TCardSimPty(TCardSim& sim);
  TCardSimPty(const TCardSimPty&) = delete;
  TCardSimPty& operator=(const TCardSimPty&) = delete;

  // Links linkPath (empty: none) to the slave side and starts serving.
  bool Start(const std::string& linkPath = "") { return pty_.Start(linkPath); }
  void Stop() { pty_.Stop(); }
  const std::string& SlavePath() const { return pty_.SlavePath(); }

private:
  simcommon::TSimPty pty_;
};

}  // namespace cardsim
