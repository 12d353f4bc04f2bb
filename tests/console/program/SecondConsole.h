// A stand-in second console on the loopback network of the console under
// test: the console's environment for a network of its own (a fresh port
// offset, so tests side by side never meet), and the peer that joins it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "NormalRun.h"
#include "network/NetTestPlace.h"
#include "platform/sys/Sys.h"
#include "tools/sim/netpeer/NetPeerSim.h"

namespace programtest {

// What the console needs to find its peers on the loopback network
// (added to its environment before Start).
inline void OnLoopbackNetwork(NormalRun& run, int portOffset) {
  run.Environment.push_back({"TARSINE_LOCAL_ADDRESS", "127.0.0.1"});
  run.Environment.push_back({"TARSINE_NET_BROADCAST", "127.255.255.255"});
  run.Environment.push_back({"TARSINE_NET_PORT_OFFSET", std::to_string(portOffset)});
}

// The second console "Tarsine5 B" of the same build.
inline netsim::tPeerOptions SecondConsoleOptions(int portOffset) {
  netsim::tPeerOptions o;
  o.Local = nettest::kPeerAddress;
  o.Console = nettest::kConsoleAddress;
  o.Broadcast = nettest::kLoopBroadcast;
  o.PortOffset = portOffset;
  o.Name = "Tarsine5 B";
  o.Version = sys::BuildNumber();
  return o;
}

// Whether the peer's link came up and the console took it in.
inline ::testing::AssertionResult PeerJoined(netsim::tNetPeerSim& peer, const NormalRun& run) {
  if (peer.WaitFor([&](const auto&) { return peer.LinkUp() && peer.Joined(); }, uint32_t(20000 * kSlow)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the second console never joined\n" << run.Log();
}

// The console started on a loopback network of its own, ready for the
// peers that join it on the same port offset.
inline ::testing::AssertionResult StartOnLoopbackNetwork(NormalRun& run, int portOffset) {
  OnLoopbackNetwork(run, portOffset);
  std::string why;
  if (!run.Start(why)) return ::testing::AssertionFailure() << why << "\n" << run.Log() << ShownWindowsText();
  return ::testing::AssertionSuccess();
}

// The console started on a loopback network of its own, and the second
// console `peer` come up there and taken in.
inline ::testing::AssertionResult StartJoinedBySecondConsole(NormalRun& run, std::optional<netsim::tNetPeerSim>& peer) {
  const int offset = nettest::FreshPortOffset();
  if (::testing::AssertionResult started = StartOnLoopbackNetwork(run, offset); !started) return started;
  peer.emplace(SecondConsoleOptions(offset));
  return PeerJoined(*peer, run);
}

// The settings of a console that loads its start-up session and shows its
// panels on the console mirroring it, so that its panel commands go to the
// peer too.
inline void LoadsStartupMirroringPanels(NormalRun& run) {
  std::ofstream(run.Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\nMirroringMode=2\n";
}

// As StartJoinedBySecondConsole, then the engine link up and the peer
// mirroring the console.
inline ::testing::AssertionResult StartMirroredBySecondConsole(NormalRun& run,
                                                               std::optional<netsim::tNetPeerSim>& peer) {
  if (auto started = StartJoinedBySecondConsole(run, peer); !started) return started;
  if (!WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s * kSlow))
    return ::testing::AssertionFailure() << "the engine link never came up\n" << run.Log();
  const uint8_t mirror[5] = {4, 0, 0, 0, 0};
  if (!peer->Send(netsim::Frame(0, mirror, 0, {1, 0, 0, 0})))
    return ::testing::AssertionFailure() << "the peer cannot ask for mirroring";
  return ::testing::AssertionSuccess();
}

}  // namespace programtest
