// The "Aux Nodes" panel per aux on a console of 128 inputs: the operator
// switches the range to "1-128" (from "groups"), the grid is made again and
// every node bound to its input's send, up to the first paint. The figure
// to hold: under 100 ms a switch.
#include <benchmark/benchmark.h>

#include "bench/support/ConsoleWorld.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/monitoring/AuxNodes.h"

namespace {

struct tAuxNodesScreen {
  tAuxNodesScreen() {
    tConsoleRec rec;
    rec.nInputs[0] = 128;
    rec.nAuxes[0] = 24;
    rec.nGroups[0] = 8;
    benchsupport::BuildConsole(rec);
    FreeCommandList();
    ResetAuxNodesState();
    RegisterAuxNodesCommands();
    Screen.SetBounds(0, 0, 1024, 768);
    saved = ScreenForms[0];
    ScreenForms[0] = &Screen;
    CommandList->Execute(2105, 0, tConsole::FindGroup(cgAuxOutputs)->Channel(0)->ID(), 1, false);
    Screen.Show();
    Screen.PaintAll();
  }
  ~tAuxNodesScreen() {
    if (AuxNodesPanel) AuxNodesPanel->FormClose();
    sys::ProcessMessages();
    ScreenForms[0] = saved;
    FreeCommandList();
    ResetAuxNodesState();
    benchsupport::FreeConsole();
  }
  void Switch(TRangeDisplayMode Range) {
    AuxNodesPanel->SetRangeMode(Range);
    AuxNodesPanel->RestoreLastChannel();
  }
  ui::TForm Screen{nullptr};
  ui::TCustomForm* saved = nullptr;
};

void BM_AuxNodesRangeSwitchTo128Inputs(benchmark::State& state) {
  tAuxNodesScreen s;
  if (!AuxNodesPanel || !AuxNodesPanel->AuxSendsForm) {
    state.SkipWithError("no panel");
    return;
  }
  size_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.Switch(TRangeDisplayMode::DisplayGroups);
    s.Screen.Update();
    state.ResumeTiming();
    s.Switch(TRangeDisplayMode::Display128);
    s.Screen.Update();
    nodes = AuxNodesPanel->AuxSendsForm->Nodes.size();
  }
  state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_AuxNodesRangeSwitchTo128Inputs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
