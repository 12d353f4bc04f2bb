// netpeersim: a scripted console-network peer on this machine.
//
//   netpeersim --console 127.0.0.1 [--local 127.0.0.2] [--broadcast 127.255.255.255]
//              [--offset N] [--name "Tarsine5 B"] [--version N] [--mirror]
//
// It announces itself, joins the console, and with --mirror asks to mirror
// it; every message the console sends is printed as one line (category,
// parameter, size). Ctrl-C or SIGTERM ends it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/net/Net.h"
#include "tools/sim/common/StopSignals.h"
#include "tools/sim/netpeer/NetPeerSim.h"

int main(int argc, char** argv) {
  simcommon::TStopSignals signals;
  netsim::tPeerOptions o;
  o.Name = "Tarsine5 B";
  bool mirror = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--console") net::ParseIPv4(v, o.Console), ++i;
    else if (a == "--local") net::ParseIPv4(v, o.Local), ++i;
    else if (a == "--broadcast") net::ParseIPv4(v, o.Broadcast), ++i;
    else if (a == "--offset") o.PortOffset = std::atoi(v), ++i;
    else if (a == "--name") o.Name = v, ++i;
    else if (a == "--version") o.Version = uint16_t(std::atoi(v)), ++i;
    else if (a == "--mirror") mirror = true;
    else {
      std::fprintf(stderr, "netpeersim: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  netsim::tNetPeerSim peer(o);
  size_t shown = 0;
  bool mirrorAsked = false;
  while (!signals.Wait(100)) {
    const auto got = peer.Received();
    for (; shown < got.size(); ++shown)
      std::printf("netpeersim: category %u parameter %u size %d\n", got[shown].Category(), got[shown].Parameter(),
                  got[shown].Size());
    std::fflush(stdout);
    if (mirror && !mirrorAsked && peer.Joined()) {
      const uint8_t id[5] = {4, 0, 0, 0, 0};
      peer.Send(netsim::Frame(0, id, 0, {1, 0, 0, 0}));
      mirrorAsked = true;
    }
  }
  return 0;
}
