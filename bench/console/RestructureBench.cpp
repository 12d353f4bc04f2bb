// A restructure from 252 to 254 inputs with 40 snapshots in the cue list,
// from the press of "Restructure" to the console built and "Console Ready":
// the temporary snapshot, the tree taken down and built again, every cue
// matched to the new channels, the kept state recalled and every control
// sent again.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchFolder.h"
#include "bench/support/ConsoleProgram.h"
#include "console/ConsoleBuilder.h"
#include "console/MasterForm.h"
#include "console/SessionLoad.h"
#include "console/Structure.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/RTControl.h"
#include "core/engine/EngineHooks.h"
#include "platform/sys/Drives.h"
#include "platform/sys/Messages.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/SnapshotList.h"
#include "ui/kit/Indicators32.h"

namespace {

constexpr int kCues = 40;

void TypeCount(tKXLabel32* Label, int Value) {
  Label->SetCaption(std::to_string(Value));
  if (Label->OnChange) Label->OnChange(Label);
}

void PressRestructure() {
  StructureForm->OKButton->Touch(1, 1);
  StructureForm->OKButton->Release();
}

void BM_RestructureTo254InputsWith40Snapshots(benchmark::State& state) {
  benchsupport::tBenchFolder folder;
  benchsupport::PrepareConsoleProgram(folder.Path);
  sys::SetDrives({});
  DefaultConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
  ConsoleRec = DefaultConsoleRec;
  ConsoleRec.nInputs[0] = 252;
  auto form = benchsupport::StartOfflineMaster();
  int inputs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Back to 252 inputs with the cue list full, outside the timing.
    CommandList->Execute(401, 0, 0, 1, false);
    if (!StructureForm) {
      state.SkipWithError("the panel did not open");
      break;
    }
    TypeCount(StructureForm->InputsLabel, 252);
    if (ConsoleRec.nInputs[0] != 252) PressRestructure();
    if (FileScreen) FileScreen->CloseScreen();
    sys::ProcessMessages();
    SnapshotList().Clear();
    for (int k = 0; k < kCues; ++k) SnapshotList().Add(tConsoleSnapshot::Create(*TheConsole, (k + 1) * 100));
    CommandList->Execute(401, 0, 0, 1, false);
    TypeCount(StructureForm->InputsLabel, 254);
    state.ResumeTiming();
    PressRestructure();
    state.PauseTiming();
    inputs = ConsoleRec.nInputs[0];
    if (FileScreen) FileScreen->CloseScreen();
    sys::ProcessMessages();
    state.ResumeTiming();
  }
  state.counters["inputs"] = double(inputs);
  SnapshotList().Clear();
  ShowStructurePanel(0);
  benchsupport::CloseOfflineMaster(form);
}
BENCHMARK(BM_RestructureTo254InputsWith40Snapshots)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
