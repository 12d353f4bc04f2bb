// A program of ours as a process in windows on a display of the test's own:
// the helper processes of a run, the display (Xvfb), where the window
// system shows a form, and the display's pointer pressed on it (XTest).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/Forms.h"
#include "support/SanitizedBuild.h"

namespace programtest {

using namespace std::chrono_literals;

// Waits for a condition with a bounded time, looking every 20 ms.
inline bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A helper program of the run, in a session of its own; ended with SIGTERM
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
class OwnDisplay {
public:
  static constexpr const char* kUsualSize = "1280x1024x24";
  // Seven screens of up to 1280 by 1024 in four columns and two rows.
  static constexpr const char* kFullSize = "5120x2048x24";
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
    const char* old = std::getenv("DISPLAY");
    if (old) old_ = old, hadOld_ = true;
    ::setenv("DISPLAY", name_.c_str(), 1);
  }
  ~OwnDisplay() {
    if (hadOld_) ::setenv("DISPLAY", old_.c_str(), 1);
    else ::unsetenv("DISPLAY");
    // The test's own connection to this display is let go while the server
    // still runs: one lost under it ends the test program, and a second
    // run in the same program needs a connection to its own display.
    ui::WindowSystemLetGo();
  }
  bool Ready() const { return !name_.empty(); }
  const std::string& Name() const { return name_; }

private:
  std::unique_ptr<ChildProcess> xvfb_;
  std::string name_, old_;
  bool hadOld_ = false;
};

// A form's window as the display shows it: where it lies and its scale
// against the form's own pixels.
// A panel drawn inside a screen is that screen's window with the panel's
// place on the screen.
struct ShownForm {
  gfx::TRect Place;
  double Scale = 1;
  int Left = 0, Top = 0;
  int X(int formX) const { return Place.Left + int((Left + formX) * Scale + Scale / 2); }
  int Y(int formY) const { return Place.Top + int((Top + formY) * Scale + Scale / 2); }
  ShownForm Panel(int left, int top) const {
    ShownForm p = *this;
    p.Left += left;
    p.Top += top;
    return p;
  }
};

// What the display shows of a form's window.
inline std::vector<uint32_t> Pixels(const ShownForm& f) { return ui::WindowSystemScreenPixels(f.Place); }
// Waits until the window shows something other than before (a panel
// opened, a list filled).
inline bool WaitChanged(const ShownForm& f, const std::vector<uint32_t>& before,
                        std::chrono::milliseconds timeout = 10s) {
  return WaitUntil([&] { return Pixels(f) != before; }, timeout);
}

// The shown window whose title is given, or (title empty) whose size in
// display pixels is width by height; the scale is taken from the width.
inline bool FindShownForm(const std::string& title, int formWidth, int width, int height, ShownForm& out) {
  for (const ui::TShownWindow& w : ui::WindowSystemShownWindows()) {
    if (!title.empty() ? w.Title == title : (w.Place.Width() == width && w.Place.Height() == height)) {
      out.Place = w.Place;
      out.Scale = double(w.Place.Width()) / formWidth;
      return true;
    }
  }
  return false;
}

// Waits for a program's main window, known by how its title begins (a
// program may add its state behind); the scale is taken from the width the
// form is laid out for.
inline bool WaitForWindowTitled(const std::string& titleStart, int formWidth, ShownForm& out,
                                std::chrono::milliseconds timeout = 30s) {
  return WaitUntil(
      [&] {
        for (const ui::TShownWindow& w : ui::WindowSystemShownWindows())
          if (w.Title.rfind(titleStart, 0) == 0) {
            out.Place = w.Place;
            out.Scale = double(w.Place.Width()) / formWidth;
            return true;
          }
        return false;
      },
      timeout);
}

// The shown windows, for a failure's message.
inline std::string ShownWindowsText() {
  std::string s;
  for (const ui::TShownWindow& w : ui::WindowSystemShownWindows())
    s += "\n  \"" + w.Title + "\" " + std::to_string(w.Place.Width()) + "x" + std::to_string(w.Place.Height()) + "+" +
         std::to_string(w.Place.Left) + "+" + std::to_string(w.Place.Top);
  return s;
}

// A press and release of the display's pointer at a form's point.
// A press that follows the one before within the window system's
// double-press time (half a second) reaches the program as a double press
// and off its place (at the window's top edge): a menu key pressed right
// after the key that opened the menu was missed, and its release alone
// closed the menu. Presses are kept that far apart, as a hand's are.
inline void AwaitNextPress() {
  static std::chrono::steady_clock::time_point lastPress{};
  constexpr auto kDoublePressTime = 500ms + 100ms;
  std::this_thread::sleep_until(lastPress + kDoublePressTime);
  lastPress = std::chrono::steady_clock::now();
}

inline bool ClickAt(const ShownForm& f, int x, int y) {
  AwaitNextPress();
  const bool down = ui::WindowSystemPointerAt(f.X(x), f.Y(y), ui::TPointerAction::Press);
  std::this_thread::sleep_for(200ms);  // a hand's press, not a glitch of the screen
  return ui::WindowSystemPointerAt(f.X(x), f.Y(y), ui::TPointerAction::Release) && down;
}

// A window that is shown now and was not among those before.
inline bool NewWindow(const std::vector<ui::TShownWindow>& before, ui::TShownWindow& out) {
  for (const ui::TShownWindow& w : ui::WindowSystemShownWindows()) {
    bool known = false;
    for (const ui::TShownWindow& b : before) known = known || (b.Place == w.Place && b.Title == w.Title);
    if (!known) return out = w, true;
  }
  return false;
}

// Presses Yes on the question box that opened since `before`; false when
// none opened within the time-out. The box is 116 high at the screen's
// scale for a question of up to two lines and grows by a line's 14 for
// each line more, its keys going down with it.
inline bool AnswerYes(const ShownForm& screen, const std::vector<ui::TShownWindow>& before, int lines = 2,
                      std::chrono::milliseconds timeout = 10s * (testsupport::kSanitizedBuild ? 3 : 1)) {
  constexpr int kTwoLineHeight = 116, kLineHeight = 14;
  const int grown = std::max(lines - 2, 0) * kLineHeight;
  ui::TShownWindow w;
  const int height = int((kTwoLineHeight + grown) * screen.Scale);
  if (!WaitUntil([&] { return NewWindow(before, w) && std::abs(w.Place.Height() - height) <= 1; }, timeout)) return false;
  ShownForm box;
  box.Place = w.Place;
  box.Scale = screen.Scale;
  const int width = int(w.Place.Width() / box.Scale + 0.5);
  // Yes lies left of the middle, No right of it, both 72 down from the
  // top of a two-line box.
  return ClickAt(box, width / 2 - 31, 88 + grown);
}

// Types into an editable field of a screen as an operator at a keyboard
// does: a press on the field opens its editor, Backspace clears what it
// held, the text goes in and Enter ends the edit.
inline bool TypeInto(const ShownForm& screen, int x, int y, const std::string& text, int clear = 24) {
  if (!ClickAt(screen, x, y)) return false;
  std::this_thread::sleep_for(300ms);  // the editor opens on the release
  for (int i = 0; i < clear; ++i)
    if (!ui::WindowSystemKey("BackSpace")) return false;
  return ui::WindowSystemType(text) && ui::WindowSystemKey("Return");
}

// A press at a form's point, moved by dx, dy in ten steps as a hand
// drags, and released there; kept as far from the press before as a
// click is.
inline bool DragAt(const ShownForm& f, int x, int y, int dx, int dy) {
  AwaitNextPress();
  if (!ui::WindowSystemPointerAt(f.X(x), f.Y(y), ui::TPointerAction::Press)) return false;
  for (int step = 1; step <= 10; ++step) {
    std::this_thread::sleep_for(30ms);
    ui::WindowSystemPointerAt(f.X(x + dx * step / 10), f.Y(y + dy * step / 10), ui::TPointerAction::Move);
  }
  std::this_thread::sleep_for(100ms);
  return ui::WindowSystemPointerAt(f.X(x + dx), f.Y(y + dy), ui::TPointerAction::Release);
}

}  // namespace programtest
