// A full bulk block of 1021 controller changes between two consoles on
// loopback. Sending: the changed-controller service hands every change to
// the console network, and the 1021st puts the block on the socket.
// Receiving: the block as it arrives, dispatched and every entry applied to
// its controller. The peer is the scripted console. The figure to hold: under
// 2 ms each, so that both fit one quarter-frame tick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/support/ConsoleWorld.h"
#include "bench/support/LoopbackPeer.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "core/engine/EngineHooks.h"
#include "network/ConsoleNetwork.h"
#include "platform/net/Net.h"
#include "platform/sys/Sys.h"
#include "tools/sim/netpeer/NetPeerSim.h"

namespace {

constexpr int kBlock = 1021;

bool Await(const std::function<bool()>& done) { return benchsupport::AwaitNet(done, std::chrono::milliseconds(1)); }

// A console of the engine's largest size, and a mirrored peer on loopback.
struct tMirroredPair {
  tMirroredPair() {
    benchsupport::BuildNetworkedConsole();
    TheConsole->ForEachModule([this](tModule* m) {
      for (int32_t i = 0; i < m->Count() && int(Controls.size()) < kBlock; ++i)
        if (tController* c = m->Controller(i); c && c->Lib && c->Lib->DataType <= 1 && IsMirroredController(c) &&
                                                TheConsole->FindControllerID(c->ID) == c)
          Controls.push_back(c);
    });
    Peer = benchsupport::StartNetworkWithPeer();
    Ready = benchsupport::AwaitPeerJoined(*Peer, std::chrono::milliseconds(1));
    const uint8_t id[5] = {4, 0, 0, 0, 0};
    Peer->Send(netsim::Frame(0, id, 0, {1, 0, 0, 0}));
    Ready = Ready && Await([] { return NetMirrored; }) && int(Controls.size()) == kBlock;
    PeerIndex = benchsupport::PeerConnection();
  }
  ~tMirroredPair() {
    Peer.reset();
    StopConsoleNetwork();
    benchsupport::FreeConsole();
  }
  std::vector<tController*> Controls;
  std::unique_ptr<netsim::tNetPeerSim> Peer;
  int PeerIndex = -1;
  bool Ready = false;
};

void BM_SendBulkBlock(benchmark::State& state) {
  tMirroredPair pair;
  if (!pair.Ready) {
    state.SkipWithError("the peer did not join");
    return;
  }
  for (auto _ : state) {
    for (tController* c : pair.Controls) {
      c->Changes = chValue;
      NetServiceChangedController(c);
    }
    benchmark::DoNotOptimize(PendingControllerCount());
    state.PauseTiming();
    pair.Peer->ClearReceived();
    state.ResumeTiming();
  }
  state.counters["entries"] = kBlock;
}
BENCHMARK(BM_SendBulkBlock)->Unit(benchmark::kMicrosecond);

void BM_ReceiveBulkBlock(benchmark::State& state) {
  tMirroredPair pair;
  if (!pair.Ready) {
    state.SkipWithError("the peer did not join");
    return;
  }
  float value = 0.25f;
  for (auto _ : state) {
    state.PauseTiming();
    value = value == 0.25f ? 0.5f : 0.25f;
    tNetMessagePtr m = NewNetMessage(9, kBlock * 12);
    for (int k = 0; k < kBlock; ++k) {
      const tController* c = pair.Controls[size_t(k)];
      uint8_t* e = m->Bytes() + 16 + 12 * k;
      e[0] = c->ID.Parameter;
      e[1] = c->ID.Module;
      e[2] = c->ID.Band;
      e[3] = c->ID.Channel;
      e[4] = c->ID.ChannelType;
      std::memcpy(e + 8, &value, 4);
    }
    m->SetConnectionIndex(uint16_t(pair.PeerIndex));
    ClearRTControlQueues();
    for (tController* c : pair.Controls) c->Changes = 0;
    state.ResumeTiming();
    NetReceive(*m);
  }
  // Every entry of the last block went in as a peer's change.
  int applied = 0;
  for (const tController* c : pair.Controls) applied += (c->Changes & chPeer) ? 1 : 0;
  state.counters["entries"] = kBlock;
  state.counters["applied"] = applied;
}
BENCHMARK(BM_ReceiveBulkBlock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
