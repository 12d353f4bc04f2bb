// Tarsine5 as a process of its own for the program tests: started in a
// console folder with its standard output read line by line, ended by a
// signal and waited for, and killed at the latest when the test lets go of
// it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/SanitizedBuild.h"
#include "support/TreePaths.h"

namespace programtest {

inline const std::string kProgram = testsupport::BinaryDir() + "/console/Tarsine5";

class ConsoleProcess {
public:
  using tEnvironment = std::vector<std::pair<std::string, std::string>>;

  // The arguments follow the program's name; the environment is set over
  // the test's own.
  ConsoleProcess(const std::string& folder, bool headless, std::vector<std::string> args = {},
                 const tEnvironment& env = {}) {
    std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      ::setenv("TARSINE_HOME", folder.c_str(), 1);
      if (headless) ::setenv("TARSINE_HEADLESS", "1", 1);
      else ::unsetenv("TARSINE_HEADLESS");
      ::unsetenv("TARSINE_SHUTDOWN_CMD");
      ::unsetenv("TARSINE_REBOOT_CMD");
      // The tests never set this machine's clock.
      ::unsetenv("TARSINE_SETTIME_CMD");
      for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
      ::execv(kProgram.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~ConsoleProcess() {
    Kill();
    if (out_ >= 0) ::close(out_);
  }
  ConsoleProcess(const ConsoleProcess&) = delete;
  ConsoleProcess& operator=(const ConsoleProcess&) = delete;

  static constexpr int kSlowFactor = testsupport::kSanitizedBuild ? 3 : 1;

  bool Started() const { return pid_ > 0 && out_ >= 0; }
  // Not yet waited for: running, or ended and its exit not yet taken.
  bool Unwaited() const { return pid_ > 0; }
  // Reads output until a line equals the text; false after the time-out.
  // A sanitized program runs several times slower: the bound widens there.
  bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout * kSlowFactor;
    for (;;) {
      for (size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
        lines.push_back(buffer_.substr(0, nl));
        buffer_.erase(0, nl + 1);
        if (lines.back() == line) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, int(left.count())) <= 0) continue;
      char chunk[512];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, size_t(n));
    }
  }
  void Signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
  }
  // The exit code, or -1 when the process did not end within the time.
  int WaitExit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout * kSlowFactor;
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      ::usleep(10000);
    }
  }
  // An orderly end; the exit code, or -1 when it did not end in time.
  int Close(std::chrono::milliseconds timeout) {
    Signal(SIGTERM);
    return WaitExit(timeout);
  }
  // The crash: no close, no clean-up of any kind.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  std::vector<std::string> lines;

private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

}  // namespace programtest
