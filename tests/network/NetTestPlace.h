// What the console-network tests share: a fresh port offset per test (the
// three ports free on the loopback addresses the test uses), the console's
// place on 127.0.0.1, a pump that runs the console's side until a condition
// holds, and the operator's boxes caught as texts.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/lib/Log.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "core/engine/EngineHooks.h"
#include "network/ConsoleNetwork.h"
#include "platform/net/Net.h"
#include "platform/sys/Sys.h"
#include "support/HeldForProcess.h"
#include "support/SanitizedBuild.h"
#include "tools/sim/netpeer/NetPeerSim.h"

namespace nettest {

constexpr uint32_t kConsoleAddress = 0x7F000001;  // 127.0.0.1
constexpr uint32_t kPeerAddress = 0x7F000002;     // 127.0.0.2
constexpr uint32_t kThirdAddress = 0x7F000003;    // 127.0.0.3
constexpr uint32_t kLoopBroadcast = 0x7FFFFFFF;   // 127.255.255.255

// How long a wait for the console's side may take: a join rides on the
// announces, read every two seconds, and a sanitized build on a busy
// machine is slower again.
constexpr int kWaitMs = 6000 * testsupport::kSlowFactor;

inline bool PortsFree(int offset) {
  bool ok = true;
  for (uint32_t a : {kConsoleAddress, kPeerAddress, kThirdAddress}) {
    const int t = net::CreateTcp();
    ok = ok && net::Bind(t, a, uint16_t(2028 + offset)) == 0;
    net::Close(t);
  }
  // The remote screen hub's port on the console's address.
  const int hub = net::CreateTcp();
  ok = ok && net::Bind(hub, kConsoleAddress, uint16_t(2030 + offset)) == 0;
  net::Close(hub);
  const int u = net::CreateUdp();
  ok = ok && net::Bind(u, net::AnyAddress, uint16_t(2029 + offset)) == 0;
  net::Close(u);
  return ok;
}

// Takes an offset for this process until it ends (see HoldForThisProcess):
// being free when checked is not enough, since a parallel test process that
// picked the same offset before this one starts its console and peers would
// meet them (its peer takes the announces and the links meant for this one's).
inline bool ReserveOffset(int offset) { return testsupport::HoldForThisProcess(std::to_string(offset)); }

// Offsets this process holds that none of its tests uses now: a world that
// ends gives its own back, and one found taken is kept for a later try.
// Without them a process that runs its tests many times over (a repeated
// run) would hold every offset there is and wait for a free one forever.
inline std::mutex& SpareOffsetsLock() {
  static std::mutex lock;
  return lock;
}
inline std::set<int>& SpareOffsets() {
  static std::set<int> spare;
  return spare;
}
inline void GiveBackOffset(int offset) {
  std::lock_guard<std::mutex> g(SpareOffsetsLock());
  SpareOffsets().insert(offset);
}
inline bool TakeSpareOffset(int offset) {
  std::lock_guard<std::mutex> g(SpareOffsetsLock());
  return SpareOffsets().erase(offset) > 0;
}

// A fresh offset: random, so that parallel test processes seldom try the
// same, reserved for this process (or held by it and spare), checked free,
// and below the system's ephemeral ports (from 32768), which an outgoing
// connection could take meanwhile.
inline int FreshPortOffset() {
  static std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> pick(0, 2500);
  for (;;) {
    const int offset = 20000 + 4 * pick(rng);
    if (!TakeSpareOffset(offset) && !ReserveOffset(offset)) continue;
    if (PortsFree(offset)) return offset;
    GiveBackOffset(offset);
  }
}

struct NetworkWorld {
  int Offset = 0;
  tNetworkPlace Place;
  std::vector<std::string> Infos, Warnings, Lines;

  // Its console and peers are gone by now (a fixture's own end before).
  virtual ~NetworkWorld() {
    if (Offset != 0) GiveBackOffset(Offset);
  }
  void SetUpNetwork() {
    Offset = FreshPortOffset();
    Place.LocalAddress = kConsoleAddress;
    Place.BroadcastAddress = kLoopBroadcast;
    Place.PortOffset = Offset;
    ConsoleName = "Tarsine5";
    NoEngine = false;
    NetworkID = 0;
    IsAudioMaster = true;
    MirroringMode = 0;
    NetworkAllow.clear();
    NetworkWindowed = false;
    Logging.Network = false;
    ModelConsoleHooks.ShowInformation = [this](const std::string& t, int, std::function<void()>) {
      Infos.push_back(t);
    };
    ModelConsoleHooks.ShowWarning = [this](const std::string& t, int, std::function<void()>) {
      Warnings.push_back(t);
    };
    MessageProc = [this](const std::string& t) { Lines.push_back(t); };
  }
  void TearDownNetwork() {
    StopConsoleNetwork();
    ModelConsoleHooks.ShowInformation = nullptr;
    ModelConsoleHooks.ShowWarning = nullptr;
    MessageProc = nullptr;
    Logging.Network = false;
    MirroringMode = 0;
  }

  netsim::tPeerOptions PeerOptions(uint32_t local = kPeerAddress, const std::string& name = "Tarsine5 B") const {
    netsim::tPeerOptions o;
    o.Local = local;
    o.Console = kConsoleAddress;
    o.Broadcast = kLoopBroadcast;
    o.PortOffset = Offset;
    o.Name = name;
    o.Version = sys::BuildNumber();
    o.NetworkID = 1;
    return o;
  }

  // Runs the console's side (its tick) until the condition holds.
  static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      ServiceConsoleNetwork();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  static tNetConnection* Peer(uint32_t hostAddress) {
    if (!NetConnections) return nullptr;
    return NetConnections->Connection(NetConnections->FindAddr(StoredIPFromHost(hostAddress)));
  }
  static bool PeerJoined(uint32_t hostAddress) {
    const tNetConnection* r = Peer(hostAddress);
    return r && r->Connected;
  }
  // Starts the console and a peer, and waits until both have joined.
  void Join(netsim::tNetPeerSim& peer, uint32_t address = kPeerAddress) {
    ASSERT_TRUE(PumpUntil([&] { return PeerJoined(address) && peer.Joined(); }, kWaitMs));
  }
  // Starts the console network and a peer that joins and then mirrors this
  // console (its mirror-on message taken); what the peer received on the
  // way is forgotten.
  netsim::tNetPeerSim& JoinMirroringPeer(std::unique_ptr<netsim::tNetPeerSim>& peer) {
    StartConsoleNetwork(Place);
    peer = std::make_unique<netsim::tNetPeerSim>(PeerOptions());
    Join(*peer);
    const uint8_t id[5] = {4, 0, 0, 0, 0};
    peer->Send(netsim::Frame(0, id, 0, {1, 0, 0, 0}));
    EXPECT_TRUE(PumpUntil([] { return NetMirrored; }));
    peer->ClearReceived();
    return *peer;
  }
  static int CountOf(const std::vector<netsim::tWireMessage>& got, uint8_t category, int parameter = -1) {
    int n = 0;
    for (const auto& m : got)
      if (m.Category() == category && (parameter < 0 || m.Parameter() == parameter)) ++n;
    return n;
  }
};

struct NetworkTest : testing::Test, NetworkWorld {
  void SetUp() override { SetUpNetwork(); }
  void TearDown() override { TearDownNetwork(); }
};

}  // namespace nettest
