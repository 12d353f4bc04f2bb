// Recalling and updating a full-scope cue on a 200-channel console: every
// module type, every controller, the global scopes of every channel type
// open, and the cue's relays, layout and control-group members in scope.
// Before each run every channel's fader and first EQ gain move, so the
// recall has a value to set on every channel and the update one to take.
// A recall runs inside the tick's surface budget (40 ms) and an update
// within 100 ms, or the operator feels the console stall on a cue.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/support/Percentiles.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "snapshots/ModuleSnapshotList.h"
#include "snapshots/SnapshotList.h"

namespace {

constexpr uint8_t kLevel = 33, kEQGain = 3;
// The cue's extras in scope: MIDI list, GPO relays, surface layout,
// control-group members.
constexpr uint16_t kFullMiscScope = 0x0107;
constexpr uint16_t kCrossfadeQuarterFrames = 100;  // 1 s at 25 frames

// 176 inputs, 16 auxes and 8 groups.
void BuildConsole() {
  tConsoleRec rec;
  rec.nInputs[0] = 176;
  rec.nAuxes[0] = 16;
  rec.nGroups[0] = 8;
  new tConsole(rec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  for (int type = 1; type <= 126; ++type)
    if (tGroup* g = tConsole::FindGroup(uint8_t(type))) {
      g->GlobalModuleRecallScope = g->GlobalModuleUpdateScope = 0xFFFFFFFFu;
      g->GlobalControllerRecallScope.set();
      g->GlobalControllerUpdateScope.set();
    }
}

void ChangeConsole(int Step) {
  for (int type = 1; type <= 126; ++type) {
    const tGroup* g = tConsole::FindGroup(uint8_t(type));
    if (!g) continue;
    for (int32_t i = 0; i < g->Count(); ++i) {
      tChannel* ch = g->Channel(i);
      const uint8_t lo = uint8_t(ch->ID()), hi = uint8_t(ch->ID() >> 8);
      if (tController* c = ch->FindController(tControlID(kLevel, mtFader, 0, lo, hi)))
        c->SetOutputValue(true, true, -float(Step % 20) - 1.0f);
      if (tController* c = ch->FindController(tControlID(kEQGain, mtEQ, 1, lo, hi)))
        c->SetOutputValue(true, true, float(Step % 12) - 6.0f);
    }
  }
}

// The one cue, stored from the console as it stands; crossfaded, every
// module of it fades over the cue's time.
tConsoleSnapshot& StoreFullScopeCue(uint16_t CrossFade) {
  tSnapshotList& list = SnapshotList();
  list.Clear();
  list.CreateSnapshot(0, -1);
  tConsoleSnapshot& cue = list.Cue(0);
  cue.SetDefaultControllerScope();
  cue.MiscScope = kFullMiscScope;
  cue.CrossFadeTime = CrossFade;
  for (tChannelSnapshot& ch : cue.Channels)
    for (tModuleSnapshot& m : ch.ModuleSnapshots) m.CrossfadeTime = CrossFade;
  return cue;
}

void TearDownConsole() {
  SnapshotList().Clear();
  ModuleSnapshotPool().RemoveUnused();
  delete TheConsole;
  TheConsole = nullptr;
}

void RecallBench(benchmark::State& state, uint16_t CrossFade) {
  BuildConsole();
  ChangeConsole(0);
  StoreFullScopeCue(CrossFade);
  std::vector<double> ms;
  int step = 1;
  size_t ramps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    AutoNulls.CancelCrossfade();  // the last run's ramps end where they stand
    ChangeConsole(step++);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    SnapshotList().RecallSnapshot(0);
    ms.push_back(benchsupport::MsSince(start));
    ramps = size_t(AutoNulls.Count());
  }
  AutoNulls.CancelCrossfade();
  state.counters["ramps"] = double(ramps);
  benchsupport::ReportMedianAndP99(state, ms, "recalls");
  TearDownConsole();
}

void BM_RecallFullScopeCueDirect(benchmark::State& state) { RecallBench(state, 0); }
BENCHMARK(BM_RecallFullScopeCueDirect)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_RecallFullScopeCueCrossfaded(benchmark::State& state) { RecallBench(state, kCrossfadeQuarterFrames); }
BENCHMARK(BM_RecallFullScopeCueCrossfaded)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_UpdateFullScopeCue(benchmark::State& state) {
  BuildConsole();
  ChangeConsole(0);
  StoreFullScopeCue(0);
  std::vector<double> ms;
  int step = 1;
  for (auto _ : state) {
    state.PauseTiming();
    ChangeConsole(step++);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    SnapshotList().UpdateSnapshot(0);
    ms.push_back(benchsupport::MsSince(start));
  }
  benchsupport::ReportMedianAndP99(state, ms, "updates");
  TearDownConsole();
}
BENCHMARK(BM_UpdateFullScopeCue)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
