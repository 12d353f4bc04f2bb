// A stereo table reverb changes its type (between two hall reverbs of the
// same engine kind, as an operator's type key does): silencing, the type on
// both signals, the whole parameter table and the controllers, until the
// last message is queued for the engine. The engine link is never
// connected, so the words stay in its output buffer. The figure to hold:
// under 10 ms a change.
#include <benchmark/benchmark.h>

#include "bench/support/BufferedLink.h"
#include "bench/support/ConsoleWorld.h"
#include "core/lib/FiFo.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "screens/processing/FXModules.h"
#include "screens/processing/FXResources.h"

namespace {

struct tBenchReverb {
  tBenchReverb() {
    InstallSharcFXResources();
    InstallFXModules();
    tConsoleRec rec;
    rec.nInputs[0] = 8;
    benchsupport::BuildConsole(rec);
    tGroup* fx = tConsole::FindGroup(cgFX);
    Channel = tChannel::Create(fx, uint16_t(cgFX << 8), 0, smStereo);
    fx->Add(Channel);
    Channel->Add(CreateModuleOfType(Channel, tControlID(0, mtFX, 151, 0, cgFX)));
    Type = Channel->FindModule(mtFX, 0)->FindController(0, fxc::Resource);
  }
  ~tBenchReverb() { benchsupport::FreeConsole(); }
  tChannel* Channel = nullptr;
  tController* Type = nullptr;
};

void BM_StereoTableReverbTypeChange(benchmark::State& state) {
  benchsupport::tBufferedLink link;
  tBenchReverb reverb;
  if (!reverb.Type) {
    state.SkipWithError("no reverb");
    return;
  }
  link.TakeWords();
  size_t words = 0;
  bool large = false;
  for (auto _ : state) {
    large = !large;
    reverb.Type->SetFromSurfaceNow(false, large ? 20155.0f : 20151.0f);
    state.PauseTiming();
    words = link.TakeWords();
    ChangedQueue().Clear();
    state.ResumeTiming();
  }
  // Every message of a change carries one data word: four words each.
  state.counters["messages"] = double(words / 4);
  state.counters["words"] = double(words);
}
BENCHMARK(BM_StereoTableReverbTypeChange)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
