// A full Optocore remap with a loop speed change on a console whose loops
// carry six racks of eight input and eight output cards: the remap
// waits 3 s for the loops in steps of the tick, then sends the racks'
// controls and reroutes their inputs a rack per tick. The figure that
// matters is the longest time one tick's service (or the start of the
// remap itself) holds the GUI thread; the tick comes every 10 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "core/model/Console.h"
#include "core/model/RackTable.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "platform/sys/Sys.h"
#include "screens/io/OptocoreRemap.h"
#include "support/ConsoleFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// As many racks of eight input cards as a 2 Gb loop and the engine take.
constexpr int kLoopRacks = 6;

void BuildLoopConsole() {
  consoletest::ResetConsoleWorld();
  tConsole::BuildSocketGroups(true);
  for (int r = 1; r <= kLoopRacks; ++r) {
    tRackRec& rec = RackTable[r];
    rec.RackType = 24;
    rec.EnginePort = uint8_t(128 + 9 + r);
    rec.ChannelMode = 57;
    for (int s = 1; s <= 16; ++s) {
      rec.Slots[s][0] = s <= 8 ? 22 : 1;
      rec.Slots[s][4] = 0x80;
      rec.Slots[s][5] = s <= 8 ? 0 : 255;
    }
  }
  tConsoleRec rec;
  rec.nInputs[1] = 48;
  new tConsole(rec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  TheConsole->SetAllSocketGroups();
}

void BM_RemapWithALoopSpeedChangeKeepsTheTickGoing(benchmark::State& state) {
  BuildLoopConsole();
  NoEngine = true;
  OptocoreLoopSetup[0][0] = 1;
  double longestMs = 0, startMs = 0;
  int services = 0;
  for (auto _ : state) {
    OptocoreLoopInfo[0][0] = 0;  // the loop runs at 1 Gb, set to 2 Gb
    const auto t0 = Clock::now();
    RemapOptocore(true);
    startMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    longestMs = startMs;
    while (OptocoreRemapRunning()) {
      const auto s0 = Clock::now();
      ServiceOptocoreRemap();
      longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(Clock::now() - s0).count());
      ++services;
      sys::Sleep(10);  // the tick's period
    }
  }
  state.counters["longest_service_ms"] = longestMs;
  state.counters["start_ms"] = startMs;
  state.counters["services"] = services;
  consoletest::ResetConsoleWorld();
}
BENCHMARK(BM_RemapWithALoopSpeedChangeKeepsTheTickGoing)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
