// The copy-audio panel's grid refilled and painted with 49 racks of 64
// inputs and 64 outputs, every rack folded out: what the panel's 100 ms
// check costs when a copy changes on the largest console. Target: under
// one repeat-timer period (100 ms).
#include <benchmark/benchmark.h>

#include "core/model/Console.h"
#include "core/model/Group.h"
#include "core/model/RackTable.h"
#include "screens/io/CopyAudio.h"
#include "screens/io/CopyAudioPanel.h"
#include "support/ConsoleFixture.h"

namespace {

void BuildFortyNineRacks() {
  consoletest::ResetConsoleWorld();
  tConsole::BuildSocketGroups(true);
  for (int r = 1; r < kRackCount; ++r) {
    RackTable[r].RackType = 33;
    RackTable[r].ChannelMode = 64;
    SetRackCardTypes(r, 25);
  }
  tConsoleRec rec;
  rec.nInputs[1] = 24;
  new tConsole(rec, "", "", "", "", "", "", "", "");
  // A new console holds racks 1 to 4; the others are added as a session
  // would hold them.
  for (int r = 1; r < kRackCount; ++r)
    for (int g : {RackInputSocketGroup(r), RackOutputSocketGroup(r)})
      if (!tConsole::FindGroup(uint8_t(g))) TheConsole->Add(tGroup::Create(TheConsole, g, 64, "", ""));
  TheConsole->CreateModules();
  TheConsole->SetAllSocketGroups();
  for (int g = 28; g <= 126; ++g)
    if (tGroup* group = tConsole::FindGroup(uint8_t(g))) group->OverviewOptions |= 0x80;
}

void BM_CopyAudioGridRefillsWithFortyNineRacksUnfolded(benchmark::State& state) {
  BuildFortyNineRacks();
  auto* form = new TCopyAudioForm(nullptr);
  size_t rows = 0, columns = 0;
  int n = 0;
  for (auto _ : state) {
    // A copy changed: the check finds it and the grid is refilled and painted.
    CopyAudioSignal(1, (78 + 2) << 8 | (n % 64), (28 + 1) << 8 | (n % 64), false);
    ++n;
    form->CheckRefresh();
    form->PaintAll();
    rows = form->Inputs().size();
    columns = form->Outputs().size();
    benchmark::DoNotOptimize(form->Surface());
  }
  int racks = 0;
  for (int g = 29; g <= 76; ++g) racks += tConsole::FindGroup(uint8_t(g)) ? 1 : 0;
  state.counters["racks"] = racks;
  state.counters["rows"] = double(rows);
  state.counters["columns"] = double(columns);
  delete form;
  consoletest::ResetConsoleWorld();
}
BENCHMARK(BM_CopyAudioGridRefillsWithFortyNineRacksUnfolded)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
