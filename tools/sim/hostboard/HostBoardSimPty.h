// Pseudo-terminal transport of the host board simulator: plays the board's
// controller on the master side of a raw pseudo-terminal; the console opens
// the slave side as the host board's serial port.
#pragma once

#include <string>

#include "tools/sim/common/SimPty.h"
#include "tools/sim/hostboard/HostBoardSim.h"

namespace hostboardsim {

class THostBoardSimPty {
public:
  explicit THostBoardSimPty(THostBoardSim& sim);
  THostBoardSimPty(const THostBoardSimPty&) = delete;
  THostBoardSimPty& operator=(const THostBoardSimPty&) = delete;

  // Links linkPath (empty: none) to the slave side and starts serving.
  bool Start(const std::string& linkPath = "") { return pty_.Start(linkPath); }
  void Stop() { pty_.Stop(); }
  const std::string& SlavePath() const { return pty_.SlavePath(); }

private:
  simcommon::TSimPty pty_;
};

}  // namespace hostboardsim
