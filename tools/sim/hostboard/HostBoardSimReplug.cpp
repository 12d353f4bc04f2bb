/*
 * Turns each restart request into one stop and start of the pseudo-terminal. Restart only raises a
 * counter and wakes the thread, which runs cycles while fewer are done than requested, so a
 * request made during a cycle is not lost.
 */
#include "tools/sim/hostboard/HostBoardSimReplug.h"

#include <chrono>

#include "tools/sim/hostboard/HostBoardSim.h"
#include "tools/sim/hostboard/HostBoardSimPty.h"

namespace hostboardsim {

THostBoardReplug::THostBoardReplug(THostBoardSim& sim, THostBoardSimPty& pty, std::string linkPath, uint32_t offMs)
    : sim_(sim), pty_(pty), link_(std::move(linkPath)), offMs_(offMs) {
  thread_ = std::thread([this] { Run(); });
  sim_.SetOnRestart([this] { Restart(); });
}

THostBoardReplug::~THostBoardReplug() {
  // Detached first, under the simulator's lock, so no restart callback can reach this object while
  // it is torn down.
  sim_.SetOnRestart(nullptr);
  {
    std::lock_guard<std::mutex> g(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void THostBoardReplug::Restart() {
  {
    std::lock_guard<std::mutex> g(lock_);
    ++requested_;
  }
  wake_.notify_all();
}

void THostBoardReplug::Unplug() { pty_.Stop(); }

bool THostBoardReplug::Plug() { return pty_.Start(link_); }

size_t THostBoardReplug::Done() {
  std::lock_guard<std::mutex> g(lock_);
  return done_;
}

void THostBoardReplug::Run() {
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    wake_.wait(g, [this] { return stop_ || done_ < requested_; });
    if (stop_) return;
    // Released while the port stops, so Restart and Done can still take the lock meanwhile.
    g.unlock();
    pty_.Stop();
    g.lock();
    // Off for offMs_, unless the simulator ends meanwhile.
    if (wake_.wait_for(g, std::chrono::milliseconds(offMs_), [this] { return stop_; })) return;
    g.unlock();
    pty_.Start(link_);
    g.lock();
    ++done_;
  }
}

}  // namespace hostboardsim
