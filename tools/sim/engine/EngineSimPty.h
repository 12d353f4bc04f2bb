// Pseudo-terminal transport of the engine simulator: it plays the engine on
// the master side of a raw pseudo-terminal whose slave is linked at a given
// path, where the engine host program opens its engine stream device.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "tools/sim/engine/EngineSim.h"

namespace serial {
class TPseudoTerminal;
}

namespace enginesim {

class TEngineSimPty {
public:
  explicit TEngineSimPty(TEngineSim& sim);
  ~TEngineSimPty();
  TEngineSimPty(const TEngineSimPty&) = delete;
  TEngineSimPty& operator=(const TEngineSimPty&) = delete;

  // Creates the pair, links linkPath to its slave (replacing a link that is
  // already there, never any other file) and starts serving. False when the
  // pair or the link cannot be made.
  bool Start(const std::string& linkPath);
  // Stops serving and removes the link.
  void Stop();
  const std::string& SlavePath() const;

private:
  void Run();

  TEngineSim& sim_;
  std::unique_ptr<serial::TPseudoTerminal> pty_;
  std::string link_;
  std::string slave_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace enginesim
