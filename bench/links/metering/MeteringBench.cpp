// The meter service: a full set of 8192 meters arrives as the engine sends
// it every meter interval (blocks of 250 meter words), goes through the
// message layer's scan and checks and the dispatcher, and every meter's
// controller takes its new level and peak and tells its screen object.
// The console's meter service runs every 40 ms; one block set must be
// processed well inside that.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/model/ModelHooks.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/TallyObject.h"
#include "links/engine/AudioEngine.h"
#include "links/engine/EngineEthernet.h"
#include "links/engine/EngineMessenger.h"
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

// The block set of one meter interval, as words on the link; levels move
// with the phase so that every meter changes every time.
std::vector<uint32_t> BlockSet(int Meters, uint32_t Phase, uint16_t& Sequence) {
  std::vector<uint32_t> stream;
  for (int first = 0; first < Meters; first += 250) {
    const int count = std::min(250, Meters - first);
    std::vector<uint32_t> words(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
      const uint32_t m = static_cast<uint32_t>(first + k);
      const uint32_t level = 110 + (m * 7 + Phase) % 140;
      words[static_cast<size_t>(k)] = m << 16 | (level + 5) << 8 | level;
    }
    if (++Sequence == 0) ++Sequence;
    auto msg = enginesim::BuildMessage(0, Sequence, 0x0C18, static_cast<uint16_t>(first), 0, words);
    stream.insert(stream.end(), msg.begin(), msg.end());
  }
  return stream;
}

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
    const std::vector<uint32_t> sets[2] = {BlockSet(meters, 0, seq), BlockSet(meters, 3, seq)};
    int which = 0;
    tEngineMessage msg;
    for (auto _ : state) {
      const auto& stream = sets[which];
      which ^= 1;
      std::copy(stream.begin(), stream.end(), form.InBuffer.begin());
      form.InBufferIndex = static_cast<int>(stream.size());
      while (Engine_ReceiveMessage(msg) > 0) Engine_ProcessMessage(msg);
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
