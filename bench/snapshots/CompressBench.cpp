// Compressing the cue list: 200 cues of a 200-channel console, each taken
// anew from the console so that nothing is shared yet, every second cue
// identical to the one before it. The GUI thread is blocked while it runs
// (its progress box only moves), so the figure is one whole compress.
#include <benchmark/benchmark.h>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "snapshots/ModuleSnapshotList.h"
#include "snapshots/SnapshotList.h"

namespace {

constexpr int kCues = 200;

void BuildConsole() {
  tConsoleRec rec;
  rec.nInputs[0] = 176;
  rec.nAuxes[0] = 16;
  rec.nGroups[0] = 8;
  new tConsole(rec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
}

// Every input's first EQ gain moves, so the next cue differs from the last.
void ChangeConsole(int Step) {
  const tGroup* inputs = tConsole::FindGroup(cgInputs1);
  for (int32_t i = 0; i < inputs->Count(); ++i) {
    tChannel* ch = inputs->Channel(i);
    if (tController* c = ch->FindController(tControlID(3, mtEQ, 1, uint8_t(ch->ID()), uint8_t(ch->ID() >> 8))))
      c->SetOutputValue(true, true, float(Step % 12) - 6.0f);
  }
}

void FillCueList() {
  tSnapshotList& list = SnapshotList();
  list.Clear();
  for (int k = 0; k < kCues; ++k) {
    if (k % 2 == 0) ChangeConsole(k / 2);
    list.Add(tConsoleSnapshot::Create(nullptr, (k + 1) * 100, false, false, false, false));
  }
}

void BM_CompressTwoHundredCues(benchmark::State& state) {
  BuildConsole();
  int32_t before = 0, after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FillCueList();
    before = ModuleSnapshotPool().Held();
    state.ResumeTiming();
    SnapshotList().CompressSnapshots();
    after = ModuleSnapshotPool().Held();
  }
  state.counters["pooled_before"] = double(before);
  state.counters["pooled_after"] = double(after);
  SnapshotList().Clear();
  ModuleSnapshotPool().RemoveUnused();
  delete TheConsole;
  TheConsole = nullptr;
}
BENCHMARK(BM_CompressTwoHundredCues)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
