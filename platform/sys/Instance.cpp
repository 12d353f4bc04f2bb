/*
 * Takes a lock file on behalf of one running copy and turns process signals into calls of two
 * handlers. A copy that finds the lock held reads the holder's process id from the file, and
 * RaiseInstance sends that process SIGUSR1. Registering either handler starts one detached thread
 * that waits for the signals. A closing signal also sets a flag that WaitForCloseRequest watches.
 */
#include "platform/sys/Instance.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "platform/sys/Sys.h"

namespace sys {

namespace {
// Set on the GUI thread, called on the signal thread.
std::mutex gHandlersLock;
std::function<void()> gRaise;
std::function<void()> gClose;
std::once_flag gSignalThreadOnce;
std::mutex gRequestedLock;
std::condition_variable gRequestedChanged;
bool gCloseRequested = false;

void Call(const std::function<void()>& which, bool& found) {
  found = bool(which);
  if (which) which();
}

// The signals are taken by a thread of their own (sigwait), so that no
// handler code runs inside a signal.
void StartSignalThread() {
  std::call_once(gSignalThreadOnce, [] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    // A new thread inherits this mask, so the block comes before the thread is made. Threads
    // already running keep their own mask, hence handlers are to be registered before other
    // threads start.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
      SetThreadName("signals");
      for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        // Held while the handler runs: a handler that registered another one would deadlock.
        std::lock_guard<std::mutex> g(gHandlersLock);
        bool found = false;
        if (sig == SIGUSR1) {
          Call(gRaise, found);
        } else {
          {
            std::lock_guard<std::mutex> r(gRequestedLock);
            gCloseRequested = true;
          }
          gRequestedChanged.notify_all();
          Call(gClose, found);
          // With no close handler the process ends here, for SIGTERM with 128 + 15 = 143.
          if (!found) std::_Exit(128 + sig);
        }
      }
    }).detach();
  });
}
}  // namespace

bool AcquireInstanceLock(const std::string& lockFile, int& handle, int& runningPid) {
  runningPid = 0;
  handle = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (handle < 0) return true;  // no folder to lock in: nothing to share
  if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
    char buf[32] = {};
    ssize_t n = ::pread(handle, buf, sizeof buf - 1, 0);
    // Stays 0 when the file holds no number, and RaiseInstance ignores 0.
    if (n > 0) runningPid = std::atoi(buf);
    ::close(handle);
    handle = -1;
    return false;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(handle, 0) == 0) {
    ssize_t w = ::pwrite(handle, pid.data(), pid.size(), 0);
    (void)w;
  }
  return true;
}

void ReleaseInstanceLock(int& handle) {
  if (handle < 0) return;
  ::flock(handle, LOCK_UN);
  ::close(handle);
  handle = -1;
}

void RaiseInstance(int pid) {
  // For kill, 0 and negative numbers mean process groups, not one process.
  if (pid > 0) ::kill(pid, SIGUSR1);
}

void OnRaiseRequest(std::function<void()> handler) {
  {
    std::lock_guard<std::mutex> g(gHandlersLock);
    gRaise = std::move(handler);
  }
  StartSignalThread();
}

void OnCloseRequest(std::function<void()> handler) {
  {
    std::lock_guard<std::mutex> g(gHandlersLock);
    gClose = std::move(handler);
  }
  StartSignalThread();
}

bool WaitForCloseRequest(uint32_t ms) {
  std::unique_lock<std::mutex> g(gRequestedLock);
  // The flag is never reset, so after one closing signal later waits return true at once.
  return gRequestedChanged.wait_for(g, std::chrono::milliseconds(ms), [] { return gCloseRequested; });
}

}  // namespace sys
