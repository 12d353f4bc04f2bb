// SIGINT and SIGTERM for the simulator programs, taken synchronously: both
// are blocked in the thread that makes this (and so in every thread it
// starts afterwards) and awaited (sigwait, sigtimedwait). A handler that only
// sets a flag was seen to lose the signal under ThreadSanitizer, which
// defers handlers to points of its own; an awaited signal is never missed.
#pragma once

#include <csignal>

namespace simcommon {

class TStopSignals {
public:
  // Make this before the program starts any thread.
  TStopSignals();
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // True once SIGINT or SIGTERM came; waits at most timeoutMs for one.
  bool Wait(int timeoutMs);
  // Returns once SIGINT or SIGTERM came.
  void Await();

private:
  sigset_t set_{};
  sigset_t previous_{};
  bool stopped_ = false;
};

}  // namespace simcommon
