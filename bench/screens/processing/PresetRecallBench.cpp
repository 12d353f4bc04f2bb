// A multi-channel preset of six inputs recalled onto six others with every
// scope key lit: the source routes and analog gains in scope make the
// recall run both passes, the deferred inputs processed between them.
// Timed from the recall until the last message is queued for the engine.
// The engine link is never connected, so the words stay in its output
// buffer. Two presets, taken before and after every setting of the source
// inputs was bent, are recalled in turn, so that each round changes every
// stored setting. The figure to hold: under 10 ms.
#include <benchmark/benchmark.h>

#include <bitset>
#include <memory>
#include <vector>

#include "bench/support/BufferedLink.h"
#include "bench/support/ConsoleWorld.h"
#include "core/lib/FiFo.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "screens/processing/model/Presets.h"

namespace {

constexpr int kLegs = 6;

// Every scope key of the input presets panel ("ALL").
std::bitset<256> EveryScopeKey() {
  std::bitset<256> s;
  for (int m : {128, 17, 1, 9, 11, 4, 7, 5, 2, 6, 3, 12, 13, 26, 27, 28, 29, 30}) s.set(size_t(m));
  return s;
}

struct tRecallConsole {
  tRecallConsole() {
    tConsoleRec rec;
    rec.nInputs[0] = 2 * kLegs;
    rec.nAuxes[0] = 8;
    rec.nGroups[0] = 4;
    benchsupport::BuildConsole(rec);
    ConsoleRec = rec;
    tGroup* inputs = tConsole::FindGroup(cgInputs1);
    for (int i = 0; inputs && i < inputs->Count(); ++i) Inputs.push_back(inputs->Channel(i));
    if (Inputs.size() != size_t(2 * kLegs)) return;
    Before.reset(tPreset::Create(*Inputs[0], kLegs, false));
    // Every continuous setting a preset carries, bent below its default.
    for (int i = 0; i < kLegs; ++i)
      for (int32_t k = 0; k < Inputs[size_t(i)]->Count(); ++k)
        if (tModule* m = Inputs[size_t(i)]->Module(k))
          for (int32_t n = 0; n < m->Count(); ++n)
            if (tController* c = m->Controller(n); c && c->Lib && c->Lib->DataType == dtContinuous &&
                                                   (c->Lib->SnapshotType == 1 || c->Lib->SnapshotType == 3)) {
              c->SetFromSnapshot(true, c->Lib->DefaultValue - 1.0f);
              ++Bent;
            }
    ProcessQueuedInputs();
    ServiceRTControls();
    After.reset(tPreset::Create(*Inputs[0], kLegs, false));
  }
  ~tRecallConsole() {
    Before.reset();
    After.reset();
    benchsupport::FreeConsole();
  }
  std::vector<tChannel*> Inputs;
  std::unique_ptr<tPreset> Before, After;
  int Bent = 0;
};

void BM_SixLegPresetRecalledBothPasses(benchmark::State& state) {
  benchsupport::tBufferedLink link;
  tRecallConsole console;
  if (!console.After || console.After->Count() != kLegs || console.After->ChannelCount != kLegs) {
    state.SkipWithError("no six-channel preset");
    return;
  }
  tChannel& target = *console.Inputs[kLegs];
  link.TakeWords();
  ChangedQueue().Clear();
  size_t words = 0;
  bool bent = false;
  for (auto _ : state) {
    bent = !bent;
    PresetRecallScope = EveryScopeKey();
    (bent ? console.After : console.Before)->Recall(target, true, true, true, 0);
    ProcessQueuedInputs();
    ServiceRTControls();
    state.PauseTiming();
    words = link.TakeWords();
    if (words == 0) state.SkipWithError("the recall sent nothing");
    ChangedQueue().Clear();
    state.ResumeTiming();
  }
  state.counters["bent"] = double(console.Bent);
  state.counters["words"] = double(words);
}
BENCHMARK(BM_SixLegPresetRecalledBothPasses)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
