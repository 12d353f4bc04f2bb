// hostboardsim: the engine host board's controller as a program, on a raw
// pseudo-terminal linked at PATH, where the console opens the host board's
// serial port (map a COM number to PATH in section "ComDevices").
//   hostboardsim --pty PATH [--recovery N] [--silent]
// Ends on SIGINT/SIGTERM.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/sim/common/StopSignals.h"
#include "tools/sim/hostboard/HostBoardSim.h"
#include "tools/sim/hostboard/HostBoardSimPty.h"

namespace {
void Usage() { std::fprintf(stderr, "usage: hostboardsim --pty PATH [--recovery N] [--firmware N] [--silent]\n"); }
}  // namespace

int main(int argc, char** argv) {
  std::string ptyPath;
  hostboardsim::THostBoardConfig config;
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
  stop.Await();
  pty.Stop();
  std::printf("hostboardsim: stopped after %zu messages\n", sim.Received().size());
  return 0;
}
