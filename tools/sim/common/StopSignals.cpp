/*
 * Turns SIGINT and SIGTERM into a stop request that the program waits for, by blocking both and
 * collecting them synchronously.
 */
#include "tools/sim/common/StopSignals.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace simcommon {

// Construct before starting threads: they inherit the mask.
TStopSignals::TStopSignals() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set_, &previous_);
}

TStopSignals::~TStopSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

bool TStopSignals::Wait(int timeoutMs) {
  if (stopped_) return true;
  // For example, 1500 ms becomes 1 s and 500000000 ns; 0 only polls.
  timespec wait{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
  int got;
  do {
    got = sigtimedwait(&set_, nullptr, &wait);
  } while (got < 0 && errno == EINTR);
  stopped_ = got == SIGINT || got == SIGTERM;
  return stopped_;
}

void TStopSignals::Await() {
  while (!stopped_) {
    int got = 0;
    if (sigwait(&set_, &got) == 0) stopped_ = got == SIGINT || got == SIGTERM;
  }
}

}  // namespace simcommon
