// The board's USB port going away and coming back, as a restarted board's
// does: the pseudo-terminal and its link vanish and, after OffMs, a fresh
// one appears at the same link path. Restart requests of the simulator
// trigger it; Unplug and Plug play the cable by hand. One thread of its own
// does the work, since the request arrives on the transport's thread, which
// cannot stop itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace hostboardsim {

class THostBoardSim;
class THostBoardSimPty;

class THostBoardReplug {
public:
  THostBoardReplug(THostBoardSim& sim, THostBoardSimPty& pty, std::string linkPath, uint32_t offMs);
  ~THostBoardReplug();
  THostBoardReplug(const THostBoardReplug&) = delete;
  THostBoardReplug& operator=(const THostBoardReplug&) = delete;

  // Asks for one vanish-and-return; returns at once.
  void Restart();
  // The cable by hand (not while a restart runs).
  void Unplug();
  bool Plug();
  // Restarts done (the port back).
  size_t Done();

private:
  void Run();
  THostBoardSim& sim_;
  THostBoardSimPty& pty_;
  const std::string link_;
  const uint32_t offMs_;
  std::mutex lock_;
  std::condition_variable wake_;
  size_t requested_ = 0;
  size_t done_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace hostboardsim
