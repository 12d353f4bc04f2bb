// One OSC frame across the plug-in link, each way: from the stand-in server
// through the socket, the read FIFO and its queue thread to the parser, and
// from the write FIFO through its queue thread to the stand-in server.
// Reports the median and the 99th percentile over many frames; the link's
// queues turn every 5 ms, so a frame should take well under 10 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <condition_variable>
#include <vector>

#include "bench/support/BridgeSettings.h"
#include "bench/support/Percentiles.h"
#include "platform/net/Net.h"
#include "pluginbridge/KelvraWavesApi.h"
#include "pluginbridge/WavesBridge.h"
#include "pluginbridge/WavesOSC.h"
#include "pluginbridge/WavesServer.h"
#include "tools/sim/pluginserver/PluginServerSim.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex Lock;
std::condition_variable Arrived;
std::atomic<int> Parsed{0};
std::atomic<int> Received{0};

void CountParsed(const wavesbridge::tParsedOSC&) {
  std::lock_guard<std::mutex> g(Lock);
  ++Parsed;
  Arrived.notify_all();
}

bool WaitCount(std::atomic<int>& counter, int target) {
  std::unique_lock<std::mutex> g(Lock);
  return Arrived.wait_for(g, std::chrono::seconds(2), [&] { return counter.load() >= target; });
}

struct tLink {
  pluginsim::tPluginServerSim Server;
  bool Up = false;

  tLink() {
    WavesConnectionSettings s = benchsupport::LoopbackBridgeSettings("239.255.77.3");
    const uint16_t port = static_cast<uint16_t>(s.WavesTcpListenPort);
    WavesCallbackRecord cb;
    std::memset(&cb, 0, sizeof cb);
    if (wavesbridge::BridgeOpen("lo", &s, &cb) != 0) return;
    wavesbridge::ReadQueue()->Dispatch = &CountParsed;
    Server.OnFrame = [](const pluginsim::tFrame& f) {
      if (f.Command != 5) return;
      std::lock_guard<std::mutex> g(Lock);
      ++Received;
      Arrived.notify_all();
    };
    pluginsim::tRequest r;
    pluginsim::tFrame answer;
    const int before = Received.load();
    Up = Server.Connect("127.0.0.1", port) && Server.SendRequest(r) && Server.NextFrame(answer, 2000) &&
         Server.SendAck() && WaitCount(Received, before + 1);  // the mirror id request
  }
  ~tLink() {
    Server.Close();
    wavesbridge::BridgeClose();
  }
};

void BM_FrameFromServerToParser(benchmark::State& state) {
  tLink link;
  if (!link.Up) {
    state.SkipWithError("link not up");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) {
      const int target = Parsed.load() + 1;
      const auto t0 = Clock::now();
      link.Server.SendOsc("/waves.com/remote/NotifySessionDirty", {pluginsim::tArg{'T', 0, ""}});
      if (!WaitCount(Parsed, target)) {
        state.SkipWithError("frame lost");
        return;
      }
      ms.push_back(benchsupport::MsSince(t0));
    }
  }
  benchsupport::ReportMedianAndP99(state, ms, "frames");
}

void BM_FrameFromWriteQueueToServer(benchmark::State& state) {
  tLink link;
  if (!link.Up) {
    state.SkipWithError("link not up");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) {
      const int target = Received.load() + 1;
      const auto t0 = Clock::now();
      wavesbridge::GetMirrorUUID();
      if (!WaitCount(Received, target)) {
        state.SkipWithError("frame lost");
        return;
      }
      ms.push_back(benchsupport::MsSince(t0));
    }
  }
  benchsupport::ReportMedianAndP99(state, ms, "frames");
}

}  // namespace

BENCHMARK(BM_FrameFromServerToParser)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameFromWriteQueueToServer)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
