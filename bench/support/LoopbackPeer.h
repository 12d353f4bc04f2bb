// The console network started on loopback with the scripted console joined
// to it as a second console, "Tarsine5 B".
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "bench/support/ConsoleWorld.h"
#include "core/model/ConsoleTypes.h"
#include "network/ConsoleNetwork.h"
#include "network/NetConnections.h"
#include "network/NetMessages.h"
#include "platform/sys/Sys.h"
#include "tools/sim/netpeer/NetPeerSim.h"

namespace benchsupport {

constexpr uint32_t kPeerHost = 0x7F000002;

// The console of this side: the largest type, as named on the network,
// with 96 inputs, 24 auxes and 24 groups.
inline void BuildNetworkedConsole() {
  ConsoleType = kTarsine5ConsoleType;
  ConsoleName = "Tarsine5";
  tConsoleRec rec;
  rec.nInputs[0] = 96;
  rec.nAuxes[0] = 24;
  rec.nGroups[0] = 24;
  BuildConsole(rec);
}

// Services the console network until Done holds, for 10 s at the most,
// resting Pause between looks. False when time ran out.
inline bool AwaitNet(const std::function<bool()>& Done, std::chrono::microseconds Pause) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    ServiceConsoleNetwork();
    if (Done()) return true;
    std::this_thread::sleep_for(Pause);
  }
  return false;
}

// Starts the console network on a port range of this run's own and the
// peer beside it; the peer has not joined yet when this returns.
inline std::unique_ptr<netsim::tNetPeerSim> StartNetworkWithPeer() {
  const int offset = 22000 + int(sys::GetTickCount() % 2000) * 4;
  tNetworkPlace place;
  place.LocalAddress = 0x7F000001;
  place.BroadcastAddress = 0x7FFFFFFF;
  place.PortOffset = offset;
  StartConsoleNetwork(place);
  netsim::tPeerOptions o;
  o.Local = kPeerHost;
  o.Console = 0x7F000001;
  o.Broadcast = 0x7FFFFFFF;
  o.PortOffset = offset;
  o.Name = "Tarsine5 B";
  o.Version = sys::BuildNumber();
  return std::make_unique<netsim::tNetPeerSim>(o);
}

// Waits until the console holds the peer as a connection and the peer has
// joined.
inline bool AwaitPeerJoined(const netsim::tNetPeerSim& Peer, std::chrono::microseconds Pause) {
  return AwaitNet(
      [&] { return NetConnections && NetConnections->FindAddr(StoredIPFromHost(kPeerHost)) >= 0 && NetConnected && Peer.Joined(); },
      Pause);
}

// The peer's index among the console's connections.
inline int PeerConnection() { return NetConnections->FindAddr(StoredIPFromHost(kPeerHost)); }

}  // namespace benchsupport
