// A console built as the program builds it, its network on a fresh
// loopback place, and a scripted peer joined to it: what the tests of the
// console's network features that need a whole console share.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "links/metering/LinkHooks.h"
#include "network/NetTestPlace.h"
#include "support/MasterFormWorld.h"

namespace nettest {

class NetConsoleWorld : public consoletest::MasterFormWorld {
protected:
  NetworkWorld Net;
  std::unique_ptr<netsim::tNetPeerSim> PeerSim;

  void SetUp() override {
    consoletest::MasterFormWorld::SetUp();
    Net.SetUpNetwork();
    ConsoleName = "Tarsine5";
    // What an earlier test's session and network left behind.
    UnmirroredChanges = false;
    SessionVerified = false;
    NetworkError = false;
    InstallConsoleNetwork();
  }
  void TearDown() override {
    PeerSim.reset();
    Net.TearDownNetwork();
    NetworkLayerHooks = {};
    LinkNetworkHooks = {};
    ModelNetworkHooks = {};
    consoletest::MasterFormWorld::TearDown();
  }
  bool TickUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      form->QFTimerEvent();
      form->ServiceChangedControllers();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // The network started, the boxes read by the test, and a peer joined.
  netsim::tNetPeerSim& JoinedPeer(const netsim::tPeerOptions* options = nullptr) {
    StartConsoleNetwork(Net.Place);
    // The form's own boxes were installed after the world's: the test reads
    // the texts.
    ModelConsoleHooks.ShowInformation = [this](const std::string& t, int, std::function<void()>) {
      Net.Infos.push_back(t);
    };
    ModelConsoleHooks.ShowWarning = [this](const std::string& t, int, std::function<void()>) {
      Net.Warnings.push_back(t);
    };
    PeerSim = std::make_unique<netsim::tNetPeerSim>(options ? *options : Net.PeerOptions());
    const uint32_t address = options ? options->Local : kPeerAddress;
    EXPECT_TRUE(TickUntil([&] { return NetworkWorld::PeerJoined(address) && PeerSim->Joined(); }));
    return *PeerSim;
  }
  // A peer joined and mirroring this console: the parameter-4 message
  // (mirror on) it sends, and the console taking it.
  netsim::tNetPeerSim& MirroringPeer() {
    StartConsoleNetwork(Net.Place);
    PeerSim = std::make_unique<netsim::tNetPeerSim>(Net.PeerOptions());
    EXPECT_TRUE(TickUntil([&] { return NetworkWorld::PeerJoined(kPeerAddress) && PeerSim->Joined(); }));
    const uint8_t id[5] = {4, 0, 0, 0, 0};
    PeerSim->Send(netsim::Frame(0, id, 0, {1, 0, 0, 0}));
    EXPECT_TRUE(TickUntil([] { return NetMirrored; }));
    return *PeerSim;
  }
  static int IndexOf(uint32_t hostAddress) { return NetConnections->FindAddr(StoredIPFromHost(hostAddress)); }
  int PeerIndex() const { return IndexOf(kPeerAddress); }
  tNetConnection* PeerRec() const { return NetConnections->Connection(PeerIndex()); }

  // The messages of a category (and parameter) the peer got so far.
  std::vector<netsim::tWireMessage> GotOf(uint8_t category, int parameter = -1) const {
    std::vector<netsim::tWireMessage> out;
    for (auto& m : PeerSim->Received())
      if (m.Category() == category && (parameter < 0 || m.Parameter() == parameter)) out.push_back(m);
    return out;
  }
  std::vector<netsim::tWireMessage> Got(uint8_t parameter) const { return GotOf(4, parameter); }
  bool WaitGot(uint8_t parameter, size_t n) {
    return TickUntil([&] { return Got(parameter).size() >= n; });
  }
};

}  // namespace nettest
