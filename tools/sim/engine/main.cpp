// enginesim: the engine simulator as a program. Listens for the console's
// engine link (or the engine host program) and plays the audio engine.
//   enginesim [--port N] [--address A] [--pty PATH] [--rack PORT:TYPE]... [--hdsdi PORT:SLOT]...
//             [--sync-rates HZ]
// Port 52000 and the loopback address by default. With --pty it plays the
// engine on a raw pseudo-terminal linked at PATH (the engine host program's
// stream device) instead of listening. Each --rack puts a rack of that
// firmware type on an engine port (its versions and download as
// EngineSimRacks.cpp plays them); each --hdsdi an HD-SDI card in input
// slot SLOT (0 to 7) of the stage rack on an engine port, answering the
// console's requests and keeping its settings (EngineSimHDSDI.cpp). With
// --sync-rates every sync source measures that rate. Control lines on
// standard input (EngineSimControl.h: failing and restoring sync sources)
// are carried out as they come; each is echoed to standard output, a line
// it does not take to standard error. Ends on SIGINT/SIGTERM.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/sim/common/StopSignals.h"
#include "tools/sim/engine/EngineSim.h"
#include "tools/sim/engine/EngineSimControl.h"
#include "tools/sim/engine/EngineSimPty.h"
#include "tools/sim/engine/EngineSimServer.h"

namespace {
void Usage() {
  std::fprintf(stderr,
               "usage: enginesim [--port N] [--address A] [--pty PATH] [--rack PORT:TYPE]... [--hdsdi PORT:SLOT]... "
               "[--sync-rates HZ]\n");
}

// Until a stop signal: control lines from standard input as they come (an
// ended input is simply no more lines).
void ServeControlLines(simcommon::TStopSignals& stop, enginesim::TEngineSim& sim) {
  constexpr int kPollMs = 100;  // how soon a stop signal is seen while input is quiet
  bool open = true;
  std::string pending;
  while (!stop.Wait(open ? 0 : kPollMs)) {
    if (!open) continue;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      open = false;
      continue;
    }
    pending.append(buf, size_t(n));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      std::string reason;
      if (enginesim::ApplyControlLine(sim, line, reason))
        std::printf("enginesim: %s\n", line.c_str());
      else
        std::fprintf(stderr, "enginesim: %s: %s\n", reason.c_str(), line.c_str());
      std::fflush(stdout);
    }
  }
}
}  // namespace

int main(int argc, char** argv) {
  uint16_t port = 52000;
  std::string address = "127.0.0.1";
  std::string ptyPath;
  enginesim::TEngineSim sim;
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
    } else if (a == "--rack" && i + 1 < argc) {
      char* end = nullptr;
      const long rackPort = std::strtol(argv[++i], &end, 10);
      const long type = end && *end == ':' ? std::strtol(end + 1, &end, 10) : -1;
      if (!end || *end || rackPort < 1 || rackPort > 255 || type < 0 || type > 0xFFFF) {
        Usage();
        return 2;
      }
      enginesim::TEngineSim::TRackConfig rack;
      rack.FirmwareType = static_cast<uint16_t>(type);
      sim.SetRack(static_cast<int>(rackPort), rack);
    } else if (a == "--hdsdi" && i + 1 < argc) {
      char* end = nullptr;
      const long cardPort = std::strtol(argv[++i], &end, 10);
      const long slot = end && *end == ':' ? std::strtol(end + 1, &end, 10) : -1;
      if (!end || *end || cardPort < 1 || cardPort > 255 || slot < 0 || slot > 7) {
        Usage();
        return 2;
      }
      sim.SetHDSDICard(static_cast<int>(cardPort), static_cast<int>(slot));
    } else if (a == "--sync-rates" && i + 1 < argc) {
      char* end = nullptr;
      const double rate = std::strtod(argv[++i], &end);
      if (!end || *end || rate < 0 || rate > 400000) {
        Usage();
        return 2;
      }
      sim.SetSyncSourceRates(static_cast<float>(rate));
    } else {
      Usage();
      return 2;
    }
  }
  simcommon::TStopSignals stop;
  if (!ptyPath.empty()) {
    enginesim::TEngineSimPty pty(sim);
    if (!pty.Start(ptyPath)) {
      std::fprintf(stderr, "enginesim: cannot make the pseudo-terminal at %s\n", ptyPath.c_str());
      return 1;
    }
    std::printf("enginesim: engine stream at %s (%s)\n", ptyPath.c_str(), pty.SlavePath().c_str());
    std::fflush(stdout);
    ServeControlLines(stop, sim);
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
  ServeControlLines(stop, sim);
  server.Stop();
  std::printf("enginesim: stopped after %zu messages\n", sim.ReceivedCount());
  return 0;
}
