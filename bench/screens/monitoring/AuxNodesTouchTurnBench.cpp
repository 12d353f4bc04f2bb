// One step of the work surface's touch-turn rotary with every node of the
// Aux Nodes panel chosen, the panel showing the sends of 128 inputs to one
// aux: from the surface message to the last level change queued for the
// engine. The target is under one 10 ms tick a step.
#include <benchmark/benchmark.h>

#include <string>

#include <stdlib.h>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/RTControl.h"
#include "core/modules/SendModules.h"
#include "platform/sys/Sys.h"
#include "platform/ui/Forms.h"
#include "screens/monitoring/AuxNodes.h"
#include "screens/strips/StripScreens.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr int kInputs = 128;

struct TAuxNodesWorld {
  ui::TForm Main{nullptr};

  TAuxNodesWorld() {
    char pattern[] = "/tmp/auxnodesbenchXXXXXX";
    const std::string folder = mkdtemp(pattern);
    sys::SetProgramFolder(folder);
    SetConsoleType(kTarsine5ConsoleType, folder);
    InstallStripScreens();
    tConsoleRec rec;
    rec.nInputs[0] = kInputs;
    rec.nAuxes[0] = 1;
    ConsoleRec = rec;
    new tConsole(rec, "", "", "", "", "", "", "", "");
    TheConsole->CreateModules();
    Main.SetBounds(0, 0, 1024, 768);
    ScreenForms[0] = &Main;
    ResetAuxNodesState();
    AuxNodesPanelCommand(int32_t(tConsole::FindGroup(cgAuxOutputs)->Channel(0)->ID()), 1, false);
    if (!AuxNodesPanel) return;
    AuxNodesPanel->SetDisplayMode(TSendDisplayMode::DisplayPerAuxBuss);
    AuxNodesSingle = false;
    for (int n = 0; n < kInputs; ++n) AuxNodesPanel->SetAssignedSend(n);
  }
  ~TAuxNodesWorld() {
    if (AuxNodesPanel) AuxNodesPanel->FormClose();
    sys::ProcessMessages();
    SetTouchTurnControl(nullptr, nullptr, nullptr);
    ScreenForms[0] = nullptr;
    ResetAuxNodesState();
    delete TheConsole;
    TheConsole = nullptr;
  }
};

void BM_TouchTurnStepOverEveryInputSend(benchmark::State& state) {
  TAuxNodesWorld world;
  if (!AuxNodesPanel || AuxNodesSelection.count() != size_t(kInputs)) {
    state.SkipWithError("the panel did not select every input's send");
    return;
  }
  // The step must reach the last node, or the figure means nothing.
  tAuxSendModule* last = AuxNodesPanel->NodeSend(kInputs - 1);
  const float before = last ? last->GainControl->OutputValue : 0;
  ProcessSurfaceMessage(0, std::string{'7', char(0), char(1)});
  ProcessQueuedInputs();
  ServiceRTControls();
  if (!last || last->GainControl->OutputValue == before) {
    state.SkipWithError("the rotary step did not reach the last node");
    return;
  }
  int step = -1;
  for (auto _ : state) {
    // Down and up in turn, so the levels never reach an end of their range.
    ProcessSurfaceMessage(0, std::string{'7', char(0), char(int8_t(step))});
    ProcessQueuedInputs();
    ServiceRTControls();
    step = -step;
  }
  state.counters["nodes"] = double(AuxNodesSelection.count());
}
BENCHMARK(BM_TouchTurnStepOverEveryInputSend)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
