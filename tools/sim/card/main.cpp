// cardsim: the card simulator as a program. Plays a card in a card slot,
// either listening where the engine host's bridge would (the console then
// connects straight to it) or on a raw pseudo-terminal linked at PATH (the
// engine host program's card-slot UART).
//   cardsim [--port N] [--address A] [--pty PATH] [--type T] [--bootloader]
// Port 52001 and the loopback address by default; --type is the card's
// type code (20 MADI, the default; 33 the automatic mic mixer, 36 KLANG,
// 37 AVB, which also play their cards' settings). Ends on SIGINT/SIGTERM.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/sim/common/StopSignals.h"
#include "tools/sim/card/CardSim.h"
#include "tools/sim/card/CardSimTransport.h"

namespace {
void Usage() {
  std::fprintf(stderr, "usage: cardsim [--port N] [--address A] [--pty PATH] [--type T] [--bootloader]\n");
}

bool Number(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end && !*end && value >= low && value <= high;
}
}  // namespace

int main(int argc, char** argv) {
  uint16_t port = 52001;
  std::string address = "127.0.0.1";
  std::string ptyPath;
  cardsim::TCardConfig config;
  bool bootLoader = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    long v = 0;
    if ((a == "--port" || a == "-p") && i + 1 < argc && Number(argv[i + 1], 0, 65535, v)) {
      port = static_cast<uint16_t>(v);
      ++i;
    } else if ((a == "--address" || a == "-a") && i + 1 < argc) {
      address = argv[++i];
    } else if (a == "--pty" && i + 1 < argc) {
      ptyPath = argv[++i];
    } else if (a == "--type" && i + 1 < argc && Number(argv[i + 1], 0, 255, v)) {
      config.CardType = static_cast<uint8_t>(v);
      ++i;
    } else if (a == "--bootloader") {
      bootLoader = true;
    } else {
      Usage();
      return 2;
    }
  }
  simcommon::TStopSignals stop;
  cardsim::TCardSim sim(config);
  sim.SetBootLoader(bootLoader);
  if (!ptyPath.empty()) {
    cardsim::TCardSimPty pty(sim);
    if (!pty.Start(ptyPath)) {
      std::fprintf(stderr, "cardsim: cannot make the pseudo-terminal at %s\n", ptyPath.c_str());
      return 1;
    }
    std::printf("cardsim: card UART at %s (%s)\n", ptyPath.c_str(), pty.SlavePath().c_str());
    std::fflush(stdout);
    stop.Await();
    pty.Stop();
  } else {
    cardsim::TCardSimServer server(sim);
    if (!server.Start(port, address)) {
      std::fprintf(stderr, "cardsim: cannot listen on %s:%u\n", address.c_str(), port);
      return 1;
    }
    std::printf("cardsim: listening on %s:%u\n", address.c_str(), server.Port());
    std::fflush(stdout);
    stop.Await();
    server.Stop();
  }
  std::printf("cardsim: stopped after %zu messages, image %s\n", sim.Received().size(),
              sim.ImageVerified() ? "verified" : "not flashed");
  return 0;
}
