// The engine link on loopback against the engine simulator: value messages
// built and sent, meter-block words scanned and checked, and the round trip
// of one message.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/Percentiles.h"
#include "core/lib/Log.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineMessenger.h"
#include "links/metering/Metering.h"
#include "core/engine/EngineWords.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "tools/sim/engine/EngineSim.h"
#include "tools/sim/engine/EngineSimServer.h"

namespace {

// One console link and one simulator for the whole run.
struct Rig {
  Rig() {
    MessageProc = [](const std::string&) {};
    sim.SetReportOnReset(false);
    sim.SetKeepReceived(false);
    server.Start(0, "127.0.0.1");
    EnginePort = server.Port();
    EngineIPAddress = "127.0.0.1";
    NoEngine = false;
    Initialising = false;
    StartEngineLink();
    sys::RunUntil([] { return EngineMessengerForm->IsConnected() && !EngineMessengerForm->MessageMemo.empty(); },
                  5000);
    Engine_Reset();
  }
  ~Rig() {
    StopEngineLink();
    server.Stop();
  }
  // Runs the GUI loop until every message sent so far has reached the engine.
  void Drain(uint64_t target) {
    sys::RunUntil([&] { return sim.ReceivedTotal() >= target; }, 60000);
  }
  enginesim::TEngineSim sim;
  enginesim::TEngineSimServer server{sim};
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

tEngineHeader FaderHeader(int channel) {
  tEngineHeader h;
  Engine_SetHeader(0x1021, 0, channel, 0, h);
  return h;
}

// Building, numbering, checksumming and queueing on the link (the console
// side's cost per control change).
void BM_ValueMessagesBuiltAndQueued(benchmark::State& state) {
  Rig& rig = TheRig();
  uint32_t v = 0;
  uint64_t sent = 0;
  const uint64_t start = rig.sim.ReceivedTotal();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) Engine_SendIDValue(FaderHeader(i & 255), ++v);
    sent += 1000;
    state.PauseTiming();
    // Keep the queue short of its limit: let the link deliver.
    if (sent % 100000 == 0) rig.Drain(start + sent);
    state.ResumeTiming();
  }
  rig.Drain(start + sent);
  state.SetItemsProcessed(static_cast<int64_t>(sent));
}
BENCHMARK(BM_ValueMessagesBuiltAndQueued)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same, timed until the simulator has received every message.
void BM_ValueMessagesDelivered(benchmark::State& state) {
  Rig& rig = TheRig();
  uint32_t v = 0;
  uint64_t sent = 0;
  const uint64_t start = rig.sim.ReceivedTotal();
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i) Engine_SendIDValue(FaderHeader(i & 255), ++v);
    sent += 100000;
    rig.Drain(start + sent);
  }
  state.SetItemsProcessed(static_cast<int64_t>(sent));
}
BENCHMARK(BM_ValueMessagesDelivered)->Unit(benchmark::kMillisecond)->UseRealTime();

// Meter blocks as the engine streams them (250 meters a block), taken out of
// the link's word buffer, scanned, checked and handed on.
void BM_MeterBlockWordsScanned(benchmark::State& state) {
  Engine_InitialiseState();
  InstallReceiveDispatcher();
  TEngineMessengerForm form("127.0.0.1", 1);
  TEngineMessengerForm* saved = EngineMessengerForm;
  EngineMessengerForm = &form;
  std::vector<uint32_t> stream;
  uint16_t seq = 0;
  for (int b = 0; b < 4000; ++b) {
    auto m = enginesim::BuildMessage(0, ++seq == 0 ? ++seq : seq, 0x0C18, 0, 0, std::vector<uint32_t>(250, 0x00018040u));
    stream.insert(stream.end(), m.begin(), m.end());
  }
  int64_t words = 0;
  tEngineMessage msg;
  uint64_t checked = 0;
  for (auto _ : state) {
    std::copy(stream.begin(), stream.end(), form.InBuffer.begin());
    form.InBufferIndex = static_cast<int>(stream.size());
    int n;
    while ((n = Engine_ReceiveMessage(msg)) > 0) {
      Engine_ProcessMessage(msg);
      checked += msg.Count();
    }
    words += static_cast<int64_t>(stream.size());
  }
  benchmark::DoNotOptimize(checked);
  // Every block must have been found, checked and handed on.
  if (checked != static_cast<uint64_t>(state.iterations()) * 4000u * 253u) state.SkipWithError("blocks lost");
  EngineMessengerForm = saved;
  form.FormClose();
  state.SetItemsProcessed(words);
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MeterBlockWordsScanned)->Unit(benchmark::kMillisecond);

// One status poll out and its answer back, through both threads and the
// simulator; p50 and p99 over the run.
void BM_RoundTrip(benchmark::State& state) {
  Rig& rig = TheRig();
  (void)rig;
  tEngineHeader poll;
  Engine_SetID(0x0012, poll);
  std::vector<double> us;
  tEngineMessage m;
  // Nothing else may be waiting.
  while (Engine_ReceiveMessage(m) > 0) {
  }
  for (auto _ : state) {
    uint64_t t0 = sys::MicroTicks();
    Engine_SendValue(3, poll, 0);
    for (;;) {
      int n = Engine_ReceiveMessage(m);
      if (n > 0 && m.ID() == 0x0012) break;
    }
    us.push_back(static_cast<double>(sys::MicroTicks() - t0));
  }
  std::sort(us.begin(), us.end());
  if (!us.empty()) {
    state.counters["p50_us"] = benchsupport::Median(us);
    state.counters["p99_us"] = benchsupport::Percentile99(us);
  }
}
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(20000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
