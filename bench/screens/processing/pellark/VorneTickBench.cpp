// One tick in which 64 mono inputs switch their Pellark compressor on: each
// takes a Vorne channel, is patched into its path and sends every Pellark
// block's values; the figure runs until every message is queued for the
// engine. The engine link is never connected, so the words stay in its
// output buffer. Between rounds the compressors go off again (untimed).
// The figure to hold: under 10 ms per tick.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/BufferedLink.h"
#include "bench/support/ConsoleWorld.h"
#include "console/ConsoleSettings.h"
#include "core/lib/FiFo.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/model/ChannelTypes.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/ClientThread.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineMessenger.h"
#include "screens/processing/pellark/VorneChannels.h"
#include "screens/processing/pellark/VorneModules.h"

namespace {

constexpr int kInputs = 64;

struct tBenchConsole {
  tBenchConsole() {
    ConsoleType = kTarsine5ConsoleType;
    VorneChannelCount = 64;
    InstallVorneProcessing();
    VorneChannelAllocator().UpdateChannelsAvailable();
    ChannelGlobals.VorneEnabled = true;
    tConsoleRec rec;
    rec.nInputs[0] = kInputs;
    rec.nAuxes[0] = 8;
    rec.nGroups[0] = 8;
    benchsupport::BuildConsole(rec);
    tGroup* inputs = tConsole::FindGroup(cgInputs1);
    for (int32_t i = 0; inputs && i < inputs->Count(); ++i)
      if (auto* comp = dynamic_cast<tVorneCompressorModule*>(inputs->Channel(i)->FindModule(mtVorneCompressor, 0)))
        Switches.push_back(comp->OnControl);
  }
  ~tBenchConsole() {
    benchsupport::FreeConsole();
  }
  std::vector<tController*> Switches;
};

using benchsupport::tBufferedLink;

void BM_SixtyFourCompressorsOnInOneTick(benchmark::State& state) {
  tBufferedLink link;
  tBenchConsole console;
  link.TakeWords();
  size_t words = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (tController* c : console.Switches) c->SetFromSurface(false, 1);
    state.ResumeTiming();
    ServiceRTControls();
    state.PauseTiming();
    words = link.TakeWords();
    if (VorneChannelAllocator().ChannelsAvailable != 0) state.SkipWithError("not every input took a Vorne channel");
    for (tController* c : console.Switches) c->SetFromSurfaceNow(false, 0);
    link.TakeWords();
    ChangedQueue().Clear();
    state.ResumeTiming();
  }
  state.counters["inputs"] = double(console.Switches.size());
  state.counters["words"] = double(words);
}
BENCHMARK(BM_SixtyFourCompressorsOnInOneTick)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
