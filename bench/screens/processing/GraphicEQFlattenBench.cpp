// "flat" with "all" down on a console of 48 graphic EQs: every band of
// every graphic EQ goes to 0 dB (1536 band changes), timed until the last
// message is queued for the engine. The engine link is never connected, so
// the words stay in its output buffer. Between rounds the bands are bent
// again (untimed). The figure to hold: under 40 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/BufferedLink.h"
#include "bench/support/ConsoleWorld.h"
#include "core/lib/FiFo.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "screens/processing/GraphicEQForm.h"

namespace {

constexpr int kGraphicEQs = 48, kBandGain = 7;

struct tFlattenConsole {
  tFlattenConsole() {
    tConsoleRec rec;
    rec.nInputs[0] = 8;
    rec.nGraphicEQs = kGraphicEQs;
    benchsupport::BuildConsole(rec);
    if (tGroup* g = tConsole::FindGroup(cgGraphicEQs))
      for (int32_t i = 0; i < g->Count(); ++i) {
        Channels.push_back(g->Channel(i));
        if (tModule* m = g->Channel(i)->FindFirstModule(mtGraphicEQ))
          for (int32_t k = 0; k < m->Count(); ++k)
            if (tController* c = m->Controller(k); c && c->ID.Parameter == kBandGain) Bands.push_back(c);
      }
  }
  ~tFlattenConsole() { benchsupport::FreeConsole(); }
  std::vector<tChannel*> Channels;
  std::vector<tController*> Bands;
};

void BM_FlattenAllOf48GraphicEQs(benchmark::State& state) {
  benchsupport::tBufferedLink link;
  tFlattenConsole console;
  if (console.Bands.size() != size_t(kGraphicEQs) * 32) state.SkipWithError("the console has not 48 graphic EQs");
  link.TakeWords();
  size_t words = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (tController* c : console.Bands) c->SetFromSurfaceNow(false, -3.0f);
    ServiceRTControls();
    link.TakeWords();
    ChangedQueue().Clear();
    state.ResumeTiming();
    for (tChannel* ch : console.Channels) FlattenGraphicEQ(ch);
    ServiceRTControls();
    state.PauseTiming();
    words = link.TakeWords();
    for (tController* c : console.Bands)
      if (c->OutputValue != 0.0f) state.SkipWithError("a band was left bent");
    ChangedQueue().Clear();
    state.ResumeTiming();
  }
  state.counters["bands"] = double(console.Bands.size());
  state.counters["words"] = double(words);
}
BENCHMARK(BM_FlattenAllOf48GraphicEQs)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
