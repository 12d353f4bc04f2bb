// A helper program of a test in a session of its own, and a display of
// the test's own (Xvfb) for programs and windows that need one: tests that
// put windows on a display run side by side, each on its own, so that no
// window of one test lies over another's and takes its pointer.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Forms.h"

namespace testsupport {

// A helper program of a test, in a session of its own; ended with SIGTERM
// (SIGKILL when it does not go) when the test lets go of it. Its standard
// output goes to outFd, its standard input comes from inFd when given.
class ChildProcess {
public:
  ChildProcess(const std::string& program, std::vector<std::string> args, int outFd = -1, int inFd = -1) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      // A test process that dies without its destructors takes it along.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null = ::open("/dev/null", O_RDWR);
      if (inFd >= 0) ::dup2(inFd, 0);
      ::dup2(outFd >= 0 ? outFd : null, 1);
      ::dup2(null, 2);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool Started() const { return pid_ > 0; }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      ::usleep(10000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
};

// A display of the test's own: Xvfb picks a free number and tells it; the
// test's $DISPLAY names it while it runs. It never resets when its last
// client leaves (a console started again would find it resetting). The
// usual size shows the console's screens scaled down, which drops every
// other pixel column; a test that looks at one-pixel details asks for a
// display on which every screen stands at its own size.
// Programs on it, the test's own windows among them, take no two presses
// as a double press: the test's environment, which every program it starts
// inherits, gives their video layer no double-press time while the display
// stands, so that tests need not keep presses half a second apart. A test
// that wants a double press gives its program a double-press time of its
// own in its environment (kDoublePressTime) and presses twice within it.
class OwnDisplay {
public:
  static constexpr const char* kUsualSize = "1280x1024x24";
  // Seven screens of up to 1280 by 1024 in four columns and two rows.
  static constexpr const char* kFullSize = "5120x2048x24";
  // The video layer's double-press time in milliseconds, read from the
  // environment as a program starts its video.
  static constexpr const char* kDoublePressTime = "SDL_MOUSE_DOUBLE_CLICK_TIME";
  explicit OwnDisplay(const char* Size = kUsualSize) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // The number is written to a descriptor the server keeps: a plain one.
    const int numberFd = ::fcntl(fds[1], F_DUPFD, 10);
    xvfb_ = std::make_unique<ChildProcess>(
        "/usr/bin/Xvfb",
        std::vector<std::string>{"-displayfd", std::to_string(numberFd), "-screen", "0", Size, "-nolisten",
                                 "tcp", "-noreset"});
    ::close(numberFd);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0) {
      char c;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    display_.Set(name_.c_str());
    doublePressTime_.Set("0");
  }
  ~OwnDisplay() {
    if (name_.empty()) return;  // none started: the environment is as it was
    display_.Restore();
    doublePressTime_.Restore();
    // The test's own connection to this display is let go while the server
    // still runs: one lost under it ends the test program, and a second
    // run in the same program needs a connection to its own display.
    ui::WindowSystemLetGo();
  }
  bool Ready() const { return !name_.empty(); }
  const std::string& Name() const { return name_; }

private:
 // A variable of the test's environment set while the display stands and
 // put back as it was (a display within another's lifetime included).
 class Variable {
  public:
   explicit Variable(const char* name) : name_(name) {}
   void Set(const char* value) {
     if (const char* old = std::getenv(name_)) old_ = old, hadOld_ = true;
     ::setenv(name_, value, 1);
   }
   void Restore() {
     if (hadOld_)
       ::setenv(name_, old_.c_str(), 1);
     else
       ::unsetenv(name_);
   }

  private:
   const char* name_;
   std::string old_;
   bool hadOld_ = false;
 };

  std::unique_ptr<ChildProcess> xvfb_;
  std::string name_;
  Variable display_{"DISPLAY"}, doublePressTime_{kDoublePressTime};
};

}  // namespace testsupport
