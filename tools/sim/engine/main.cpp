// enginesim: the engine simulator as a program. Listens for the console's
// engine link (or the engine host program) and plays the audio engine.
//   enginesim [--port N] [--address A]
// Port 52000 and the loopback address by default. Ends on SIGINT/SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys/Sys.h"
#include "tools/sim/engine/EngineSim.h"
#include "tools/sim/engine/EngineSimServer.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

void Usage() {
  std::fprintf(stderr, "usage: enginesim [--port N] [--address A]\n");
}
}  // namespace

int main(int argc, char** argv) {
  uint16_t port = 52000;
  std::string address = "127.0.0.1";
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
    } else {
      Usage();
      return 2;
    }
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  enginesim::TEngineSim sim;
  enginesim::TEngineSimServer server(sim);
  if (!server.Start(port, address)) {
    std::fprintf(stderr, "enginesim: cannot listen on %s:%u\n", address.c_str(), port);
    return 1;
  }
  std::printf("enginesim: listening on %s:%u\n", address.c_str(), server.Port());
  std::fflush(stdout);
  while (!stopRequested) sys::Sleep(50);
  server.Stop();
  std::printf("enginesim: stopped after %zu messages\n", sim.ReceivedCount());
  return 0;
}
