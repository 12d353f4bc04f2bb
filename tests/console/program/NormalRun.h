// The console's normal run for the program tests, every part a process or
// a pseudo-terminal of the test's own: a display of its own (Xvfb), the
// engine host program Tr7EHA on free ports with the engine simulator
// behind its stream device, the work surface simulator surfacesim writing
// Serial.ini, and Tarsine5 in windows, its drives named by a list file.
// The test's pointer is the display's own (XTest), pressed on the screens
// where the window system shows them.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ConsoleProcess.h"
#include "platform/ui/Forms.h"
#include "support/TempDir.h"
#include "tests/host/Tr7EHA/HostProcess.h"
#include "tools/sim/engine/EngineSim.h"
#include "tools/sim/engine/EngineSimPty.h"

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
// (SIGKILL when it does not go) when the test lets go of it.
class ChildProcess {
public:
  ChildProcess(const std::string& program, std::vector<std::string> args, int outFd = -1) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      const int null = ::open("/dev/null", O_RDWR);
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
// test's $DISPLAY names it while it runs.
class OwnDisplay {
public:
  OwnDisplay() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // The number is written to a descriptor the server keeps: a plain one.
    const int numberFd = ::fcntl(fds[1], F_DUPFD, 10);
    xvfb_ = std::make_unique<ChildProcess>(
        "/usr/bin/Xvfb",
        std::vector<std::string>{"-displayfd", std::to_string(numberFd), "-screen", "0", "1280x1024x24", "-nolisten",
                                 "tcp"});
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

// The shown windows, for a failure's message.
inline std::string ShownWindowsText() {
  std::string s;
  for (const ui::TShownWindow& w : ui::WindowSystemShownWindows())
    s += "\n  \"" + w.Title + "\" " + std::to_string(w.Place.Width()) + "x" + std::to_string(w.Place.Height()) + "+" +
         std::to_string(w.Place.Left) + "+" + std::to_string(w.Place.Top);
  return s;
}

// A press and release of the display's pointer at a form's point.
inline bool ClickAt(const ShownForm& f, int x, int y) {
  const bool down = ui::WindowSystemPointerAt(f.X(x), f.Y(y), ui::TPointerAction::Press);
  std::this_thread::sleep_for(200ms);  // a hand's press, not a glitch of the screen
  return ui::WindowSystemPointerAt(f.X(x), f.Y(y), ui::TPointerAction::Release) && down;
}

// Everything of the normal run around the console's folder `home`; the
// console is started by Start once the test has laid out its files.
class NormalRun {
public:
  NormalRun() {
    std::filesystem::create_directories(Home());
    std::ofstream(Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\n";
  }
  ~NormalRun() {
    if (console) console->Close(30s);
    console.reset();
    surface.reset();
    host.stop();
    enginePty.Stop();
  }
  std::string Home() const { return dir.path() + "/console"; }
  std::string Folder() const { return dir.path(); }
  // The drives the console is given, one root a line ("removable " first
  // for a stick).
  void SetDrives(const std::vector<std::string>& lines) {
    std::ofstream f(dir.file("drives.txt"));
    for (const auto& l : lines) f << l << "\n";
  }
  // The engine, the host, the surface and the console; true once the
  // console has ended its start-up on a display of its own.
  bool Start(std::string& why) {
    if (!display.Ready()) return why = "no Xvfb display", false;
    if (!enginePty.Start(host.path("/dev/xengstream"))) return why = "no engine pseudo-terminal", false;
    if (!host.start()) return why = "Tr7EHA did not start: " + host.log_text(), false;
    const std::string serialIni = Home() + "/Serial.ini";
    surface = std::make_unique<ChildProcess>(
        std::string(TARSINE_BINARY_DIR) + "/tools/sim/surface/surfacesim",
        std::vector<std::string>{"--board", "40", "--board", "41", "--board", "41", "--serial-ini", serialIni});
    if (!WaitUntil([&] { return std::filesystem::exists(serialIni) && std::filesystem::file_size(serialIni) > 0; }, 10s))
      return why = "surfacesim wrote no Serial.ini", false;
    console = std::make_unique<ConsoleProcess>(
        Home(), false, std::vector<std::string>{},
        ConsoleProcess::tEnvironment{{"DISPLAY", display.Name()},
                                     {"TARSINE_DRIVES", dir.file("drives.txt")},
                                     {"TARSINE_ENGINE_PORT_OFFSET", std::to_string(host.port(0))}});
    if (!console->Started() || !console->WaitForLine("Tarsine5: End Initialising", 60s))
      return why = "the console did not start", false;
    // Its screens shown by the window system.
    if (!WaitUntil([&] { return FindShownForm("Tarsine5 Master screen", 1024, 0, 0, master); }, 20s))
      return why = "no master screen window", false;
    return true;
  }
  std::string Log() const {
    std::ifstream f(Home() + "/Log.txt");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  testsupport::TempDir dir;
  OwnDisplay display;
  enginesim::TEngineSim engine;
  enginesim::TEngineSimPty enginePty{engine};
  tr7test::HostProcess host{{.args = {"--v=1"}, .stream_device = false}};
  std::unique_ptr<ChildProcess> surface;
  std::unique_ptr<ConsoleProcess> console;
  ShownForm master;
};

}  // namespace programtest
