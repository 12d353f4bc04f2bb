// hostboardsim: the engine host board's controller as a program, on a raw
// pseudo-terminal linked at PATH, where the console opens the host board's
// serial port (map a COM number to PATH in section "ComDevices"). Asked to
// restart, the board's port vanishes for RESTART_MS (default 3000) and
// comes back at PATH.
//   hostboardsim --pty PATH [--recovery N] [--silent] [--restart-ms RESTART_MS]
// Ends on SIGINT/SIGTERM.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/sim/common/StopSignals.h"
#include "tools/sim/hostboard/HostBoardSim.h"
#include "tools/sim/hostboard/HostBoardSimPty.h"
#include "tools/sim/hostboard/HostBoardSimReplug.h"

namespace {
void Usage() { std::fprintf(stderr, "usage: hostboardsim --pty PATH [--recovery N] [--firmware N] [--silent] [--restart-ms N]\n"); }
}  // namespace

int main(int argc, char** argv) {
  std::string ptyPath;
  hostboardsim::THostBoardConfig config;
  uint32_t restartMs = 3000;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--pty" && i + 1 < argc) {
      ptyPath = argv[++i];
    } else if (a == "--recovery" && i + 1 < argc) {
      char* end = nullptr;
      long v = std::strtol(argv[++i], &end, 0);
      if (!end || *end || v < 0 || v > 0xFFFF) {
        Usage();
        return 2;
      }
      config.RecoveryState = static_cast<uint16_t>(v);
    } else if (a == "--restart-ms" && i + 1 < argc) {
      char* end = nullptr;
      long v = std::strtol(argv[++i], &end, 0);
      if (!end || *end || v < 0 || v > 600000) {
        Usage();
        return 2;
      }
      restartMs = static_cast<uint32_t>(v);
    } else if (a == "--firmware" && i + 1 < argc) {
      char* end = nullptr;
      long v = std::strtol(argv[++i], &end, 0);
      if (!end || *end || v < 0 || v > 255) {
        Usage();
        return 2;
      }
      config.FirmwareVersion = static_cast<uint8_t>(v);
    } else if (a == "--silent") {
      config.Answer = false;
    } else {
      Usage();
      return 2;
    }
  }
  if (ptyPath.empty()) {
    Usage();
    return 2;
  }
  simcommon::TStopSignals stop;
  hostboardsim::THostBoardSim sim(config);
  hostboardsim::THostBoardSimPty pty(sim);
  if (!pty.Start(ptyPath)) {
    std::fprintf(stderr, "hostboardsim: cannot make the pseudo-terminal at %s\n", ptyPath.c_str());
    return 1;
  }
  std::printf("hostboardsim: host board port at %s (%s)\n", ptyPath.c_str(), pty.SlavePath().c_str());
  std::fflush(stdout);
  {
    hostboardsim::THostBoardReplug replug(sim, pty, ptyPath, restartMs);
    stop.Await();
  }
  pty.Stop();
  std::printf("hostboardsim: stopped after %zu messages\n", sim.Received().size());
  return 0;
}
