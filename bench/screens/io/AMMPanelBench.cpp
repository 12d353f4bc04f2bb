// The automatic mic mixer panel opened on a mixer card of 64 channels: its
// 64 strips and 2 masters made, bound to the card's sockets and painted
// once, as a press of "AMM Control" costs. Target: under one repeat-timer
// period (100 ms).
#include <benchmark/benchmark.h>

#include "console/commands/CommandManager.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/RackTable.h"
#include "platform/sys/Messages.h"
#include "screens/io/AMMControl.h"
#include "screens/io/AMMPanel.h"
#include "support/ConsoleFixture.h"
#include "support/ModelTestSeams.h"

namespace {

constexpr int kRack = 2;

void BuildMixerCard() {
  consoletest::ResetConsoleWorld();
  RackTable[kRack].RackType = kAMMCardRack;
  RackTable[kRack].EnginePort = 32;
  RackTable[kRack].PortType = 5;
  for (int s = 1; s <= kRackSlots; ++s) RackTable[kRack].Slots[s][0] = kAMMCardRack;
  tConsoleRec rec;
  rec.nInputs[0] = 48;
  {
    tKeepTestRacks keepRacks;
    new tConsole(rec, "", "", "", "", "", "", "", "");
  }
  TheConsole->CreateModules();
  FreeCommandList();
  RegisterAMMCommands();
}

void BM_AMMPanelOpensToItsFirstPaint(benchmark::State& state) {
  BuildMixerCard();
  int strips = 0, masters = 0;
  for (auto _ : state) {
    CommandList->Execute(2030, 0, kRack, 1, true);
    AMMControlForm->PaintAll();
    benchmark::DoNotOptimize(AMMControlForm->Surface());
    state.PauseTiming();
    strips = masters = 0;
    for (TAMMSocketForm* s : AMMControlForm->Channels) strips += s ? 1 : 0;
    for (TAMMMasterForm* m : AMMControlForm->MasterChannels) masters += m ? 1 : 0;
    // Closed, the panel is freed by the message loop.
    CommandList->Execute(2030, 0, kRack, 0, true);
    sys::ProcessMessages();
    state.ResumeTiming();
  }
  state.counters["strips"] = strips;
  state.counters["masters"] = masters;
  FreeCommandList();
  consoletest::ResetConsoleWorld();
}
BENCHMARK(BM_AMMPanelOpensToItsFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
