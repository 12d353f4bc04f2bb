// Pseudo-terminal transport of the engine simulator: it plays the engine on
// the master side of a raw pseudo-terminal whose slave is linked at a given
// path, where the engine host program opens its engine stream device.
#pragma once

#include <string>

#include "tools/sim/common/SimPty.h"
#include "tools/sim/engine/EngineSim.h"

namespace enginesim {

class TEngineSimPty {
public:
  explicit TEngineSimPty(TEngineSim& sim);
  TEngineSimPty(const TEngineSimPty&) = delete;
  TEngineSimPty& operator=(const TEngineSimPty&) = delete;

  // Creates the pair, links linkPath to its slave (replacing a link that is
  // already there, never any other file) and starts serving. False when the
  // pair or the link cannot be made.
  bool Start(const std::string& linkPath) { return !linkPath.empty() && pty_.Start(linkPath); }
  // Stops serving and removes the link.
  void Stop() { pty_.Stop(); }
  const std::string& SlavePath() const { return pty_.SlavePath(); }

private:
  simcommon::TSimPty pty_;
};

}  // namespace enginesim
