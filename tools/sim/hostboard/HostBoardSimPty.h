// Pseudo-terminal transport of the host board simulator: plays the board's
// controller on the master side of a raw pseudo-terminal; the console opens
// the slave side as the host board's serial port. One thread carries the
// bytes both ways; Stop and the destructor join it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "tools/sim/hostboard/HostBoardSim.h"

namespace serial {
class TPseudoTerminal;
}

namespace hostboardsim {

class THostBoardSimPty {
public:
  explicit THostBoardSimPty(THostBoardSim& sim);
  ~THostBoardSimPty();
  THostBoardSimPty(const THostBoardSimPty&) = delete;
  THostBoardSimPty& operator=(const THostBoardSimPty&) = delete;

  // Links linkPath (empty: none) to the slave side and starts serving.
  bool Start(const std::string& linkPath = "");
  void Stop();
  const std::string& SlavePath() const { return slave_; }

private:
  void Run();
  THostBoardSim& sim_;
  std::unique_ptr<serial::TPseudoTerminal> pty_;
  std::string link_;
  std::string slave_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace hostboardsim
