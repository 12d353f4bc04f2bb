// Two figures of the console network's heavier traffic.
//
// Session transfer: the largest console's session (6.8 MB) sent to the
// scripted console on loopback, block by block, each acknowledged before
// the next is read. The program moves one block per tick each way; the
// counter "paced_s" gives that figure (two ticks of 10 ms per block), the
// timing itself the transfer as fast as loopback carries it. Target: under
// 10 s paced.
//
// Remote screen hub: one service of the hub with 8 clients subscribed to 24
// channels each while every meter of those channels has changed. Target:
// under 2 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "bench/support/BenchFolder.h"
#include "bench/support/ConsoleWorld.h"
#include "bench/support/LoopbackPeer.h"
#include "console/sessions/SessionFolders.h"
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
#include "network/ConsoleNetwork.h"
#include "network/FileTransfer.h"
#include "network/remotehub/RemoteGUIHub.h"
#include "platform/net/Net.h"
#include "platform/sys/Sys.h"
#include "tools/sim/netpeer/NetPeerSim.h"
#include "tools/sim/remotescreen/RemoteScreenClient.h"

namespace {

constexpr size_t kLargestSession = 6800000;

bool AwaitNet(const std::function<bool()>& done) { return benchsupport::AwaitNet(done, std::chrono::microseconds(200)); }

void BM_SendLargestSession(benchmark::State& state) {
  benchsupport::tBenchFolder folder;
  SetConsoleType(kTarsine5ConsoleType, folder.Path);
  ConsoleName = "Tarsine5";
  const std::string file = ProjectsFolder() + "show/largest.ses";
  std::filesystem::create_directories(ProjectsFolder() + "show");
  {
    std::ofstream out(file, std::ios::binary);
    std::vector<char> bytes(kLargestSession);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31);
    out.write(bytes.data(), long(bytes.size()));
  }
  auto peer = benchsupport::StartNetworkWithPeer();
  const bool ready = benchsupport::AwaitPeerJoined(*peer, std::chrono::microseconds(200));
  if (!ready) {
    state.SkipWithError("the peer did not join");
    return;
  }
  const int index = benchsupport::PeerConnection();
  int blocks = 0;
  for (auto _ : state) {
    peer->ClearReceived();
    NetRcvFileRequest(index, nftPresets, 0, file);
    size_t taken = 0;
    bool done = false;
    while (!done) {
      if (!AwaitNet([&] {
            size_t n = 0;
            for (const auto& m : peer->Received()) n += m.Category() == 4 && m.Parameter() == 2;
            return n > taken;
          }))
        break;
      const auto got = peer->Received();
      size_t seen = 0;
      for (const auto& b : got) {
        if (b.Category() != 4 || b.Parameter() != 2 || seen++ < taken) continue;
        ++taken;
        std::vector<uint8_t> head(b.Bytes.begin() + 16, b.Bytes.begin() + 166);
        const uint8_t id[5] = {3, b.Bytes[8], b.Bytes[9], b.Bytes[10], b.Bytes[11]};
        peer->Send(netsim::Frame(4, id, 0, head));
        done = b.I32(16) + 1 >= b.I32(20);
        blocks = b.I32(20);
      }
      peer->ClearReceived();
      taken = 0;
    }
    AwaitNet([&] { return !FileTransferInProgress(); });
  }
  state.counters["blocks"] = blocks;
  state.counters["paced_s"] = blocks * 2 * 0.010;
  peer.reset();
  StopConsoleNetwork();
}
BENCHMARK(BM_SendLargestSession)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HubTickEightClients(benchmark::State& state) {
  benchsupport::BuildNetworkedConsole();
  std::vector<tChannel*> channels;
  TheConsole->ForEachChannel([&](tChannel* ch) {
    if (channels.size() < 8 * 24 && (ch->ChannelID() >> 8) >= 1 && (ch->ChannelID() >> 8) <= 4) channels.push_back(ch);
  });
  std::vector<tController*> meters;
  for (tChannel* ch : channels)
    for (int32_t i = 0; i < ch->Count(); ++i)
      if (tModule* m = ch->Module(i))
        for (int32_t k = 0; k < m->Count(); ++k)
          if (tController* c = m->Controller(k); c && c->Lib && c->Lib->DataType == 3) meters.push_back(c);
  auto hub = std::make_unique<TRemoteGUIHubForm>(0x7F000001, 0);
  std::vector<std::unique_ptr<remotesim::tRemoteScreenClient>> clients;
  for (int k = 0; k < 8; ++k) {
    clients.push_back(std::make_unique<remotesim::tRemoteScreenClient>());
    clients.back()->Connect(0x7F000001, hub->Port());
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (hub->ClientCount() < 8 && std::chrono::steady_clock::now() < until) hub->Service();
  if (hub->ClientCount() < 8) {
    state.SkipWithError("the clients did not connect");
    return;
  }
  for (int k = 0; k < 8; ++k)
    for (int c = 0; c < 24 && size_t(k * 24 + c) < channels.size(); ++c)
      hub->Messengers[size_t(k)]->SubscribeChannel(uint32_t(channels[size_t(k * 24 + c)]->ChannelID()) << 16);
  float level = 1;
  for (auto _ : state) {
    level = level == 1 ? 2 : 1;
    // What the meter service hands the hub in one tick, then the tick.
    for (tController* c : meters) {
      c->OutputValue = level;
      hub->SendController(c);
    }
    hub->Service();
  }
  state.counters["meters"] = double(meters.size());
  clients.clear();
  hub.reset();
  benchsupport::FreeConsole();
}
BENCHMARK(BM_HubTickEightClients)->Unit(benchmark::kMicrosecond);

}  // namespace
