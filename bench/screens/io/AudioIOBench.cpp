// The Audio I-O panel opening on a generic rack of 64 inputs and 64
// outputs (128 socket strips) to its first paint, and a stereo input route
// rippled over 12 channels with console mirroring on: the ripple goes on
// from the tick, and the figure that matters is the longest time one tick's
// service (or the press itself) holds the GUI thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "network/ConsoleNetwork.h"
#include "platform/sys/Sys.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/model/RouteValues.h"
#include "screens/io/routing/Routing.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/Indicators32.h"

namespace {

using Clock = std::chrono::steady_clock;

// A console of 24 stereo inputs whose rack 1 is a 64-channel MADI rack.
void BuildBenchConsole() {
  consoletest::ResetConsoleWorld();
  tConsole::BuildSocketGroups(true);
  RackTable[1].RackType = 33;
  RackTable[1].ChannelMode = 64;
  SetRackCardTypes(1, 25);
  tConsoleRec rec;
  rec.nInputs[1] = 24;
  new tConsole(rec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  TheConsole->SetAllSocketGroups();
}

void BM_AudioIOPanelOpensOnAGenericRack(benchmark::State& state) {
  BuildBenchConsole();
  size_t strips = 0;
  for (auto _ : state) {
    auto* form = new TAudioIOForm(nullptr);
    form->InitialRack = 1;
    form->FormCreate();
    form->PaintAll();
    strips = form->BoundStrips().size();
    benchmark::DoNotOptimize(form->Surface());
    state.PauseTiming();
    delete form;
    state.ResumeTiming();
  }
  state.counters["strips"] = double(strips);
  consoletest::ResetConsoleWorld();
}
BENCHMARK(BM_AudioIOPanelOpensOnAGenericRack)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MirroredStereoRippleOverTwelveChannels(benchmark::State& state) {
  BuildBenchConsole();
  const tGroup* inputs = tConsole::FindGroup(1);
  tController* route = FindChannelControl(inputs->Channel(0), tControlID(0, mtInput, 0, 0, 0));
  auto* form = new TRoutingForm(nullptr);
  form->SetRouteController(route, false);
  form->ChangePort(29);
  form->ChangeGroup(form->PortGroups[0]);
  NetworkRunning = NetMirrored = true;
  double longest = 0, total = 0;
  for (auto _ : state) {
    form->SetRippling(11);
    tKXButton32* b = form->SignalButtons[0];
    b->SetValue(1);
    auto t0 = Clock::now();
    form->SignalButtonChange(b);
    longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    const auto start = Clock::now();
    while (form->RipplePending()) {
      const auto t = Clock::now();
      ServiceRoutingRipples();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
      sys::Sleep(1);  // the tick's period stands in for the rest of the GUI thread's work
    }
    total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Unrouted again for the next round.
    state.PauseTiming();
    b->SetValue(0);
    NetworkRunning = NetMirrored = false;
    form->SignalButtonChange(b);
    NetworkRunning = NetMirrored = true;
    state.ResumeTiming();
  }
  state.counters["longest_gap_ms"] = longest;
  state.counters["ripple_ms"] = total;
  NetworkRunning = NetMirrored = false;
  delete form;
  consoletest::ResetConsoleWorld();
}
BENCHMARK(BM_MirroredStereoRippleOverTwelveChannels)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
