// An interface box on loopback behind the engine simulator, which answers
// each box message with its acknowledge as soon as it has it: the 56
// output names of a rack go through the rack's send queue, one in flight,
// with the 100 ms queue service and the 10 ms tick running as on the main
// form. Reported: the time until the last name is acknowledged (target:
// within 6 s) and the resends (target: none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "console/MasterFormEngine.h"
#include "core/lib/Log.h"
#include "core/model/RackTable.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineMessenger.h"
#include "links/io/CardBoxMessages.h"
#include "links/metering/Metering.h"
#include "platform/sys/Sys.h"
#include "tools/sim/engine/EngineSim.h"
#include "tools/sim/engine/EngineSimServer.h"

namespace {

constexpr int kRack = 3, kPort = 5, kNames = 56;

struct BoxRig {
  BoxRig() {
    MessageProc = [](const std::string&) {};
    sim.SetReportOnReset(false);
    sim.SetKeepReceived(false);
    sim.SetBox(kPort, {true, 0});
    server.Start(0, "127.0.0.1");
    EnginePort = server.Port();
    EngineIPAddress = "127.0.0.1";
    NoEngine = false;
    Initialising = false;
    InstallReceiveDispatcher();
    StartEngineLink();
    sys::RunUntil([] { return EngineMessengerForm->IsConnected(); }, 5000);
    Engine_Reset();
    tRackRec& r = RackTable[kRack];
    r.RackType = 8;
    r.EnginePort = kPort;
    r.Flags = RackFlag::Present | RackFlag::Answers;
  }
  ~BoxRig() {
    StopEngineLink();
    server.Stop();
  }
  enginesim::TEngineSim sim;
  enginesim::TEngineSimServer server{sim};
};

void BM_FiftySixNamesToABoxAcknowledgedOneByOne(benchmark::State& state) {
  static BoxRig rig;
  int resends = 0;
  double worstMs = 0;
  for (auto _ : state) {
    const size_t before = rig.sim.BoxMessages(kPort).size();
    const uint64_t start = sys::MicroTicks();
    for (int k = 0; k < kNames; ++k)
      SendBoxMessage(kRack, std::string(1, char(0x80)) + char(k) + "Output " + std::to_string(k + 1));
    tKCIBoxSendFiFo* q = ExistingBoxSendQueue(kRack);
    uint64_t nextService = start + 100000, nextTick = start + 10000;
    // The main form's timers: the quarter-frame tick every 10 ms takes in
    // what the link brought, the repeat timer every 100 ms serves the queue.
    sys::RunUntil(
        [&] {
          const uint64_t now = sys::MicroTicks();
          if (now >= nextTick) {
            ServiceEngineOnTick(false);
            nextTick += 10000;
          }
          if (now >= nextService) {
            ServiceBoxSendQueues();
            nextService += 100000;
          }
          return q->ClearToSend && q->WaitingCount() == 0;
        },
        20000);
    const double ms = double(sys::MicroTicks() - start) / 1000.0;
    worstMs = std::max(worstMs, ms);
    state.SetIterationTime(ms / 1000.0);
    // Each message the box took once is one name; more are resends.
    const int took = int(rig.sim.BoxMessages(kPort).size() - before);
    if (took < kNames) state.SkipWithError("names lost");
    resends += took - kNames;
  }
  state.counters["worst_ms"] = worstMs;
  state.counters["resends"] = resends;
}
BENCHMARK(BM_FiftySixNamesToABoxAcknowledgedOneByOne)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
