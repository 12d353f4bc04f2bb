// The console's normal run for the program tests, every part a process or
// a pseudo-terminal of the test's own: a display of its own (Xvfb), the
// engine host program Tr7EHA on free ports with the engine simulator
// behind its stream device (its meters held still unless a test sets them
// moving), the work surface simulator surfacesim writing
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

#include "support/SanitizedBuild.h"
#include "ConsoleProcess.h"
#include "ProgramWindows.h"
#include "platform/ui/Forms.h"
#include "support/TempDir.h"
#include "support/TreePaths.h"
#include "tests/host/Tr7EHA/HostProcess.h"
#include "tools/sim/engine/EngineSim.h"
#include "tools/sim/engine/EngineSimPty.h"

namespace programtest {

// A sanitized console and its helpers answer several times slower: the
// bounds of the whole-system tests widen by this much there.
inline constexpr int kSlow = testsupport::kSlowFactor;

// Everything of the normal run around the console's folder `home`; the
// console is started by Start once the test has laid out its files.
class NormalRun {
public:
  // DisplaySize: an OwnDisplay size.
  explicit NormalRun(const char* DisplaySize = OwnDisplay::kUsualSize) : display(DisplaySize) {
    // The engine's meters stand still: moving, they had every console
    // repaint each meter it shows 25 times a second, and the sanitized
    // consoles took half of the suite's time. The meter blocks go out as
    // ever; a test that looks for moving meters sets them moving.
    engine.SetMetersMoving(false);
    std::filesystem::create_directories(Home());
    std::ofstream(Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\n";
  }
  ~NormalRun() {
    // The test's end: the console still running ends in order, its leak
    // check with it, without the wait of its close for the work surface
    // (TARSINE_SURFACE_CLOSE_MS below); one that broke down during the
    // test, or does not end, fails the test.
    if (console && console->Unwaited()) {
      EXPECT_EQ(console->Close(30s), 0) << "the console did not end in order at the test's end\n" << Log();
    }
    console.reset();
    if (toSurface_ >= 0) ::close(toSurface_);
    surface.reset();
    if (fromSurface_ >= 0) ::close(fromSurface_);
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
    std::vector<std::string> surfaceArgs{"--board", "40", "--board", "41", "--board", "41"};
    for (const std::string& b : ExtraBoards) surfaceArgs.insert(surfaceArgs.end(), {"--board", b});
    surfaceArgs.insert(surfaceArgs.end(), {"--serial-ini", serialIni});
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (SurfaceCommands) {
      if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return why = "no pipes for surfacesim", false;
      surfaceArgs.push_back("--stdin");
      // A simulator that has gone fails the command, not the test program.
      ::signal(SIGPIPE, SIG_IGN);
    }
    surface = std::make_unique<ChildProcess>(testsupport::BinaryDir() + "/tools/sim/surface/surfacesim",
                                             surfaceArgs, out[1], in[0]);
    if (SurfaceCommands) {
      ::close(in[0]);
      ::close(out[1]);
      toSurface_ = in[1];
      fromSurface_ = out[0];
    }
    if (!WaitUntil([&] { return std::filesystem::exists(serialIni) && std::filesystem::file_size(serialIni) > 0; }, 10s))
      return why = "surfacesim wrote no Serial.ini", false;
    return StartConsole(why);
  }
  // The console ended in order and started again in its folder, the engine,
  // the host and the surface staying as they are; true once the new console
  // has ended its start-up.
  bool Restart(std::string& why) {
    if (console && console->Close(30s * kSlow) != 0) return why = "the console did not end in order", false;
    console.reset();
    return StartConsole(why);
  }
  bool StartConsole(std::string& why) {
    ConsoleProcess::tEnvironment env{{"DISPLAY", display.Name()},
                                     {"TARSINE_DRIVES", dir.file("drives.txt")},
                                     {"TARSINE_ENGINE_PORT_OFFSET", std::to_string(host.port(0))},
                                     {"TARSINE_SURFACE_CLOSE_MS", "0"}};
    env.insert(env.end(), Environment.begin(), Environment.end());
    console = std::make_unique<ConsoleProcess>(Home(), false, std::vector<std::string>{}, env);
    if (!console->Started() || !console->WaitForLine("Tarsine5: End Initialising", 60s))
      return why = "the console did not start", false;
    // Its screens shown by the window system.
    if (!WaitUntil([&] { return FindShownForm("Tarsine5 Master screen", 1024, 0, 0, master); }, 20s))
      return why = "no master screen window", false;
    screens = ui::WindowSystemShownWindows();
    return true;
  }
  // One command to surfacesim (SurfaceCommands set before Start): its
  // answer, "ok" or "error: ...", or "" when none came in time.
  std::string SurfaceCommand(const std::string& line, std::chrono::milliseconds timeout = 5s) {
    if (toSurface_ < 0) return "";
    const std::string l = line + "\n";
    if (::write(toSurface_, l.data(), l.size()) != ssize_t(l.size())) return "";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // The lines before the answer (the boards' ports at the start) are
      // passed over.
      for (size_t end; (end = surfaceOutput_.find('\n')) != std::string::npos;) {
        std::string answer = surfaceOutput_.substr(0, end);
        surfaceOutput_.erase(0, end + 1);
        if (answer == "ok" || answer.rfind("error:", 0) == 0) return answer;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fromSurface_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return "";
      char buf[256];
      const ssize_t n = ::read(fromSurface_, buf, sizeof buf);
      if (n <= 0) return "";
      surfaceOutput_.append(buf, size_t(n));
    }
  }
  // What surfacesim's board at a port shows ("show PORT", or "show PORT
  // pictures" for the LCD keys' picture digests): the lines after "port
  // PORT" up to the answer of a "sleep 0" sent behind it; "" when none
  // came in time.
  std::string SurfaceShow(int Port, std::chrono::milliseconds timeout = 5s) { return SurfaceShowOf(Port, "", timeout); }
  std::string SurfacePictures(int Port, std::chrono::milliseconds timeout = 5s) {
    return SurfaceShowOf(Port, " pictures", timeout);
  }
  std::string SurfaceShowOf(int Port, const std::string& What, std::chrono::milliseconds timeout) {
    if (toSurface_ < 0) return "";
    const std::string l = "show " + std::to_string(Port) + What + "\nsleep 0\n";
    if (::write(toSurface_, l.data(), l.size()) != ssize_t(l.size())) return "";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string text;
    bool inShow = false;
    for (;;) {
      for (size_t end; (end = surfaceOutput_.find('\n')) != std::string::npos;) {
        std::string line = surfaceOutput_.substr(0, end);
        surfaceOutput_.erase(0, end + 1);
        if (line == "port " + std::to_string(Port)) {
          inShow = true;
          text.clear();
        } else if (line == "ok" || line.rfind("error:", 0) == 0) {
          if (inShow) return text;
        } else if (inShow) {
          text += line + "\n";
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fromSurface_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return "";
      char buf[256];
      const ssize_t n = ::read(fromSurface_, buf, sizeof buf);
      if (n <= 0) return "";
      surfaceOutput_.append(buf, size_t(n));
    }
  }
  std::string Log() const {
    std::ifstream f(Home() + "/Log.txt");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  // More of the console's environment, set before Start.
  ConsoleProcess::tEnvironment Environment;
  // surfacesim takes commands from SurfaceCommand (set before Start).
  bool SurfaceCommands = false;
  // Board types on the ports after the three bays (set before Start).
  std::vector<std::string> ExtraBoards;
  testsupport::TempDir dir;
  OwnDisplay display;
  enginesim::TEngineSim engine;
  enginesim::TEngineSimPty enginePty{engine};
  tr7test::HostProcess host{{.args = {"--v=1"}, .stream_device = false}};
  std::unique_ptr<ChildProcess> surface;
  std::unique_ptr<ConsoleProcess> console;
  ShownForm master;
  // The windows shown once the console had started (its screens and the
  // helpers' windows), before any box of the test's steps.
  std::vector<ui::TShownWindow> screens;

private:
  int toSurface_ = -1, fromSurface_ = -1;
  std::string surfaceOutput_;
};

}  // namespace programtest
