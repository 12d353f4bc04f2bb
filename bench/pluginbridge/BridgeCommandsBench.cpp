// An operation end to end: the export, the write queue, the stand-in
// server's answer, the read queue and the result at the console's
// CompletionProc; and the snapshot-list getter against a long list. The
// link's queues turn every 5 ms, so an answered command should take well
// under 15 ms, and the list well under 50 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/BridgeSettings.h"
#include "bench/support/Percentiles.h"
#include "platform/net/Net.h"
#include "pluginbridge/KelvraWavesApi.h"
#include "pluginbridge/WavesBridge.h"
#include "tools/sim/pluginserver/PluginServerSim.h"

namespace {

using CommandClock = std::chrono::steady_clock;

std::mutex CommandLock;
std::condition_variable CommandDone;
int Completions = 0;

void OnBenchCompletion(int32_t, const uint8_t*, int32_t) {
  std::lock_guard<std::mutex> g(CommandLock);
  ++Completions;
  CommandDone.notify_all();
}

// The library open in this process with the stand-in server admitted and
// answering every command.
struct tAnsweredLink {
  pluginsim::tPluginServerSim Server;
  bool Up = false;

  explicit tAnsweredLink(int32_t logMask) {
    WavesConnectionSettings s = benchsupport::LoopbackBridgeSettings("239.255.77.4");
    s.WavesLogLevel = logMask;
    wavesbridge::SetShortString(s.ConsoleProgramDirectory, "/tmp");
    wavesbridge::SetShortString(s.ConsoleAppName, "BridgeBench");
    const uint16_t port = static_cast<uint16_t>(s.WavesTcpListenPort);
    static WavesCallbackRecord cb;
    std::memset(&cb, 0, sizeof cb);
    cb.CompletionProc = OnBenchCompletion;
    if (wavesbridge::BridgeOpen("lo", &s, &cb) != 0) return;
    Server.AnswerCommands(true);
    pluginsim::tRequest r;
    pluginsim::tFrame answer;
    Up = Server.Connect("127.0.0.1", port) && Server.SendRequest(r) && Server.NextFrame(answer, 2000) &&
         Server.SendAck() && Server.NextFrameOf(5, answer, 2000);  // the mirror id request
  }
  ~tAnsweredLink() {
    Server.Close();
    wavesbridge::BridgeClose();
  }
};

void BM_ExportToCompletionProc(benchmark::State& state) {
  tAnsweredLink link(0);
  if (!link.Up) {
    state.SkipWithError("link not up");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) {
      std::unique_lock<std::mutex> g(CommandLock);
      const int target = Completions + 1;
      g.unlock();
      const auto t0 = CommandClock::now();
      if (KelvraWavesRecallSnapshot(i) != 0) {
        state.SkipWithError("not sent");
        return;
      }
      g.lock();
      if (!CommandDone.wait_for(g, std::chrono::seconds(2), [&] { return Completions >= target; })) {
        state.SkipWithError("no answer");
        return;
      }
      ms.push_back(benchsupport::MsSince(t0));
    }
  }
  benchsupport::ReportMedianAndP99(state, ms, "samples");
}

// The most snapshots one packet of 8032 data bytes carries with short
// names is a little under 800; the bench asks for that many.
void BM_GetListOfSnapshots(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  tAnsweredLink link(static_cast<int32_t>(state.range(1)));
  if (!link.Up) {
    state.SkipWithError("link not up");
    return;
  }
  std::vector<std::pair<int32_t, std::string>> snapshots;
  for (int32_t k = 0; k < count; ++k) snapshots.push_back({k, std::to_string(k % 1000)});
  pluginsim::tAnswer a;
  a.Path = "GiveListOfSnapshot";
  a.Args = pluginsim::SnapshotListArgs(count, snapshots);
  link.Server.SetAnswer("GetListOfSnapshots", a);
  auto list = std::make_unique<WavesSnapshotList>();
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < 40; ++i) {
      const auto t0 = CommandClock::now();
      if (KelvraWavesGetListOfSnapshots(list.get()) != 0 || list->Count != count) {
        state.SkipWithError("list not read");
        return;
      }
      ms.push_back(benchsupport::MsSince(t0));
    }
  }
  benchsupport::ReportMedianAndP99(state, ms, "samples");
}

}  // namespace

BENCHMARK(BM_ExportToCompletionProc)->Iterations(1)->Unit(benchmark::kMillisecond);
// Arguments: snapshots, log mask (0: no log; 255: every line written).
BENCHMARK(BM_GetListOfSnapshots)->Args({790, 0})->Args({790, 255})->Iterations(1)->Unit(benchmark::kMillisecond);
