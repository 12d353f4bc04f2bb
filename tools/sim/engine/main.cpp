// enginesim: the engine simulator as a program. Listens for the console's
// engine link (or the engine host program) and plays the audio engine.
//   enginesim [--port N] [--address A] [--pty PATH]
// Port 52000 and the loopback address by default. With --pty it plays the
// engine on a raw pseudo-terminal linked at PATH (the engine host program's
// stream device) instead of listening. Ends on SIGINT/SIGTERM.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/sim/common/StopSignals.h"
#include "tools/sim/engine/EngineSim.h"
#include "tools/sim/engine/EngineSimPty.h"
#include "tools/sim/engine/EngineSimServer.h"

namespace {
void Usage() {
  std::fprintf(stderr, "usage: enginesim [--port N] [--address A] [--pty PATH]\n");
}
}  // namespace

int main(int argc, char** argv) {
  uint16_t port = 52000;
  std::string address = "127.0.0.1";
  std::string ptyPath;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--port" || a == "-p") && i + 1 < argc) {
      char* end = nullptr;
      long v = std::strtol(argv[++i], &end, 10);
      if (!end || *end || v < 0 || v > 65535) {
        Usage();
        return 2;
      }
      port = static_cast<uint16_t>(v);
    } else if ((a == "--address" || a == "-a") && i + 1 < argc) {
      address = argv[++i];
    } else if (a == "--pty" && i + 1 < argc) {
      ptyPath = argv[++i];
    } else {
      Usage();
      return 2;
    }
  }
  simcommon::TStopSignals stop;
  enginesim::TEngineSim sim;
  if (!ptyPath.empty()) {
    enginesim::TEngineSimPty pty(sim);
    if (!pty.Start(ptyPath)) {
      std::fprintf(stderr, "enginesim: cannot make the pseudo-terminal at %s\n", ptyPath.c_str());
      return 1;
    }
    std::printf("enginesim: engine stream at %s (%s)\n", ptyPath.c_str(), pty.SlavePath().c_str());
    std::fflush(stdout);
    stop.Await();
    pty.Stop();
    std::printf("enginesim: stopped after %zu messages\n", sim.ReceivedCount());
    return 0;
  }
  enginesim::TEngineSimServer server(sim);
  if (!server.Start(port, address)) {
    std::fprintf(stderr, "enginesim: cannot listen on %s:%u\n", address.c_str(), port);
    return 1;
  }
  std::printf("enginesim: listening on %s:%u\n", address.c_str(), server.Port());
  std::fflush(stdout);
  stop.Await();
  server.Stop();
  std::printf("enginesim: stopped after %zu messages\n", sim.ReceivedCount());
  return 0;
}
