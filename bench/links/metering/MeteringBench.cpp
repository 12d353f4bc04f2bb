// The meter service: a full set of 8192 meters arrives as the engine sends
// it every meter interval (blocks of 250 meter words), goes through the
// message layer's scan and checks and the dispatcher, and every meter's
// controller takes its new level and peak and tells its screen object.
// The console's meter service runs every 40 ms; one block set must be
// processed well inside that.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/MeterFeed.h"
#include "core/model/ModelHooks.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/TallyObject.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineMessenger.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "core/model/MeterLists.h"
#include "tools/sim/engine/EngineSim.h"

namespace {

// A drawn meter: keeps what it is told, as a repaint flag would.
class tDrawnMeter : public tTallyObject {
public:
  uint8_t MeterShape() const override { return msVertical; }
  uint8_t TallyControlType() const override { return 6; }
  int MeterHeight() const override { return 120; }
  void ShowMeterLevel(int Level) override { Shown = Level; }
  void ShowMeterPeak(int Peak) override { PeakShown = Peak; }
  int Shown = 0, PeakShown = 0;
};

struct tMeterSet {
  explicit tMeterSet(int Count) {
    Lib.DataType = dtMeter;
    Lib.ControllerID = 32;
    for (int m = 0; m < Count; ++m) {
      Drawn.push_back(std::make_unique<tDrawnMeter>());
      Controls.push_back(std::make_unique<tController>(nullptr, &Lib));
      Controls.back()->Tallys.AddObject(Drawn.back().get());
      tEngineHeader h;
      h.Parameter = 206;
      h.Band = static_cast<uint16_t>(m >> 12);
      h.Channel = static_cast<uint16_t>(m & 0xFFF);
      DMAList.ChangeMeter(Controls.back().get(), h);
    }
    DMAList.BuildMeterIndex();
  }
  ~tMeterSet() { Controls.clear(); }
  tControllerLibrary Lib;
  std::vector<std::unique_ptr<tDrawnMeter>> Drawn;
  std::vector<std::unique_ptr<tController>> Controls;
};

void BM_FullMeterSetPerService(benchmark::State& state) {
  const int meters = static_cast<int>(state.range(0));
  Engine_InitialiseState();
  InstallReceiveDispatcher();
  ModelScreenHooks.MeterStandardColourPosition = [] { return 98; };
  TEngineMessengerForm form("127.0.0.1", 1);
  TEngineMessengerForm* saved = EngineMessengerForm;
  EngineMessengerForm = &form;
  {
    tMeterSet set(meters);
    DMAList.Processed();
    uint16_t seq = 0;
    // Two phases alternate so every meter changes on every service.
    // Levels from 110 to 249.
    const std::vector<uint32_t> sets[2] = {benchsupport::MeterBlockSet(meters, 0, seq, 110, 140),
                                           benchsupport::MeterBlockSet(meters, 3, seq, 110, 140)};
    int which = 0;
    for (auto _ : state) {
      benchsupport::ReceiveOnLink(form, sets[which]);
      which ^= 1;
    }
    benchmark::DoNotOptimize(set.Drawn.back()->Shown);
    if (set.Drawn.back()->Shown == 0) state.SkipWithError("meters not shown");
  }
  EngineMessengerForm = saved;
  form.FormClose();
  LinkScreenHooks = tLinkScreenHooks();
  ModelScreenHooks.MeterStandardColourPosition = nullptr;
  state.SetItemsProcessed(state.iterations() * meters);
  state.counters["meters/s"] = benchmark::Counter(static_cast<double>(state.iterations() * meters), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullMeterSetPerService)->Arg(kMaxMeters)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
