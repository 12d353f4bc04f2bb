// One step of the work surface's touch-turn rotary with every node of a
// 64 x 64 output matrix chosen on the Matrix Inputs screen: from the
// surface message to the last node change processed and queued for the
// engine. The target is under one 10 ms tick a step.
#include <benchmark/benchmark.h>

#include <string>

#include <stdlib.h>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/modules/SendModules.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/RTControl.h"
#include "platform/sys/Sys.h"
#include "platform/ui/Forms.h"
#include "screens/strips/StripScreens.h"
#include "surface/assign/SurfaceInput.h"
#include "surface/groups/MatrixInputs.h"
#include "ui/kit/TouchForms.h"

namespace {

struct TMatrixWorld {
  ui::TForm Main{nullptr};

  TMatrixWorld() {
    char pattern[] = "/tmp/matrixbenchXXXXXX";
    const std::string folder = mkdtemp(pattern);
    sys::SetProgramFolder(folder);
    SetConsoleType(kTarsine5ConsoleType, folder);
    InstallStripScreens();
    RegisterMatrixInputsCommands();
    tConsoleRec rec;
    rec.nInputs[0] = 8;
    rec.nMatrixInputs = 64;
    rec.nMatrixOutputs = 64;
    ConsoleRec = rec;
    new tConsole(rec, "", "", "", "", "", "", "", "");
    TheConsole->CreateModules();
    Main.SetBounds(0, 0, 1024, 768);
    ScreenForms[0] = &Main;
    ViewOutputMatrix(1);
    MatrixInputsForm->SetAllNodeAssignments(true);
  }
  ~TMatrixWorld() {
    delete MatrixInputsForm;
    ScreenForms[0] = nullptr;
    delete TheConsole;
    TheConsole = nullptr;
  }
};

void BM_TouchTurnStepOverAWholeMatrix(benchmark::State& state) {
  TMatrixWorld world;
  // The step must reach the nodes, or the figure means nothing.
  tChannel* last = TheConsole->FindChannelID(uint16_t(cgMatrixInputs << 8 | 63));
  auto* node = last ? dynamic_cast<tMatrixSendModule*>(last->FindModule(6, 63)) : nullptr;
  const float before = node ? node->GainControl->OutputValue : 0;
  ProcessSurfaceMessage(0, std::string{'7', char(0), char(1)});
  ProcessQueuedInputs();
  if (!node || node->GainControl->OutputValue == before) {
    state.SkipWithError("the rotary step did not reach the last node");
    return;
  }
  int step = -1;
  for (auto _ : state) {
    // Up and down in turn, so the gains never reach an end of their range.
    ProcessSurfaceMessage(0, std::string{'7', char(0), char(int8_t(step))});
    ProcessQueuedInputs();
    step = -step;
  }
  state.counters["nodes"] = 64 * 64;
}
BENCHMARK(BM_TouchTurnStepOverAWholeMatrix)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
