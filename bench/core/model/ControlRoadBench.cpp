// The road of a control change in process: 131072 distinct controllers are
// set from the surface side, filling the input queue, and one tick turns
// them into engine messages that the engine link writes into its output
// buffer (the link is never connected, so nothing reaches a network).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/BufferedLink.h"
#include "core/lib/FiFo.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/ClientThread.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineMessenger.h"

namespace {

constexpr int kControls = 131072;  // the input queue holds one less
constexpr int kPerModule = 64;

const tResponsePoint kFaderPoints[] = {{0, -150}, {255, 10}};
const tResponseSeed kFaderSeed{cv_Lin, "dB", 2, kFaderPoints};

class tBenchChannel : public tConsoleList {
public:
  tBenchChannel(int First) : tConsoleList(nullptr, "Channel", 1), First(First) {
    Deleter = [](void* p) { delete static_cast<tModule*>(p); };
  }
  ~tBenchChannel() override { Clear(); }
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
  int FirstEngineChannel() const override { return First; }
  int First;
};

// Channels with one module each; the module's controllers come from a
// library of its own: dB levels (converted to gains) and "-" switches.
struct tBenchTree {
  tBenchTree() {
    for (int i = 0; i < kPerModule; ++i) {
      tControllerLibrary& l = Lib[i];
      l.ControllerID = uint8_t(i + 1);
      l.SnapshotType = 1;
      if (i % 2 == 0) {
        l.DataType = dtContinuous;
        l.Units = std::string{'d', 'B'};
        l.DefaultValue = -150;
        l.ResponseSeed = &kFaderSeed;
      } else {
        l.DataType = dtSwitch;
        l.Units = std::string{'-'};
      }
    }
    for (int c = 0; c < kControls / kPerModule; ++c) {
      auto ch = std::make_unique<tBenchChannel>(c % 4096);
      tModule* m = NewModule(ch.get(), tControlID(0, 12, 0, uint8_t(c), 1));
      m->Clear();
      for (int i = 0; i < kPerModule; ++i) {
        auto* k = new tController(m, &Lib[i]);
        m->Add(k);
        Controls.push_back(k);
      }
      ch->Add(m);
      Channels.push_back(std::move(ch));
    }
  }
  ~tBenchTree() {
    Channels.clear();
    ResetModelHooks();
    ClearRTControlQueues();
  }
  tControllerLibrary Lib[kPerModule];
  std::vector<std::unique_ptr<tBenchChannel>> Channels;
  std::vector<tController*> Controls;
};

// The engine link with its client thread never started: sent messages stay
// in its output buffer.
using benchsupport::tBufferedLink;

void SetAll(tBenchTree& tree, int round, int count) {
  for (int i = 0; i < count; ++i) {
    tController* c = tree.Controls[size_t(i)];
    const float v = c->Lib->DataType == dtSwitch ? float(round & 1) : -20.0f + float(round & 7);
    c->SetFromSurface(false, v);
  }
}

// A full input queue processed by one tick: the figure to hold under 50 ms.
void BM_TickOfAFullInputQueue(benchmark::State& state) {
  tBenchTree tree;
  tBufferedLink link;
  const int count = kControls - 1;  // one slot of the queue always stays free
  int round = 0;
  size_t words = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    SetAll(tree, round, count);
    ChangedQueue().Clear();
    FaderQueue().Clear();
    state.ResumeTiming();
    ServiceRTControls();
    state.PauseTiming();
    words = link.TakeWords();
    state.ResumeTiming();
  }
  state.counters["controls"] = double(count);
  state.counters["words"] = double(words);
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_TickOfAFullInputQueue)->Unit(benchmark::kMillisecond)->Iterations(20);

// The whole road: SetFromSurface of every control, then the tick.
void BM_SurfaceToEngineWords(benchmark::State& state) {
  tBenchTree tree;
  tBufferedLink link;
  const int count = kControls - 1;
  int round = 0;
  for (auto _ : state) {
    ++round;
    SetAll(tree, round, count);
    ServiceRTControls();
    state.PauseTiming();
    link.TakeWords();
    ChangedQueue().Clear();
    FaderQueue().Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_SurfaceToEngineWords)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
