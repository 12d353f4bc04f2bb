// One tick that moves every fader of the largest console the engine can run
// (its channel paths as inputs, its busses shared by auxes and groups, its
// matrix size): every fader is set from the surface side, and the tick's
// deferred-message service and controller processing turn them into engine
// messages. The engine link is never connected, so the words stay in its
// output buffer. The figure to hold: under 5 ms per tick.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/BufferedLink.h"
#include "bench/support/ConsoleWorld.h"
#include "core/lib/FiFo.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/ClientThread.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineMessenger.h"

namespace {

tConsoleRec EngineLimitRecord() {
  tConsoleRec rec;
  const int busses = MaxBusses(kTarsine5ConsoleType);
  rec.nInputs[0] = uint16_t(MaxChannelPaths(kTarsine5ConsoleType));
  rec.nAuxes[0] = uint16_t(busses / 2);
  rec.nGroups[0] = uint16_t(busses / 2);
  rec.nMatrixOutputs = uint8_t(MaxMatrixSize(kTarsine5ConsoleType));
  rec.nMatrixInputs = uint8_t(MaxMatrixSize(kTarsine5ConsoleType));
  rec.nControlGroups = uint8_t(ConsoleTypeTableValue(10, kTarsine5ConsoleType));
  return rec;
}

struct tBenchConsole {
  tBenchConsole() {
    ConsoleType = kTarsine5ConsoleType;
    benchsupport::BuildConsole(EngineLimitRecord());
    TheConsole->ForEachChannel([this](tChannel* c) {
      if (auto* f = dynamic_cast<tFaderModule*>(c->FaderModule))
        if (f->FaderControl) {
          Faders.push_back(f->FaderControl);
          if (c->nAudioChannel >= 0) ++Sending;
        }
    });
  }
  ~tBenchConsole() {
    benchsupport::FreeConsole();
  }
  std::vector<tController*> Faders;
  // Faders whose channel has engine channels (the others send nothing).
  int Sending = 0;
};

using benchsupport::tBufferedLink;

void BM_TickMovingEveryFader(benchmark::State& state) {
  tBufferedLink link;
  tBenchConsole console;
  link.TakeWords();
  int round = 0;
  size_t words = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    const float dB = -20.0f + float(round & 7);
    for (tController* c : console.Faders) c->SetFromSurface(false, dB);
    state.ResumeTiming();
    // The tick: the deferred fader and mute messages, then the controllers.
    SendDeferredEngineMessages(false);
    ServiceRTControls();
    state.PauseTiming();
    words = link.TakeWords();
    ChangedQueue().Clear();
    FaderQueue().Clear();
    state.ResumeTiming();
  }
  state.counters["faders"] = double(console.Faders.size());
  state.counters["sending"] = double(console.Sending);
  state.counters["words"] = double(words);
}
BENCHMARK(BM_TickMovingEveryFader)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
