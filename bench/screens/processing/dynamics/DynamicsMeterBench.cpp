// One 40 ms meter service of the expanded dynamics screen showing a 5.1
// group whole: an input and a gain-reduction meter for each of its six
// legs. A
// full set of meter blocks arrives from the engine through the message
// layer and the meter lists, every meter's level differs from the last
// service, the changed controllers are shown on their controls as the
// idle service shows them, and the screen repaints what changed. The
// meters the 5.1 layout hides (mono, left, right, the single reduction
// meter) are bound to nothing and never refreshed.
// The figure to hold: under 1 ms per service.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/support/ConsoleWorld.h"
#include "bench/support/PanelMeterService.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/model/MeterLists.h"
#include "core/model/RTControl.h"
#include "screens/processing/dynamics/DynamicsExpanded.h"
#include "ui/kit/Meters32.h"

namespace {

struct tDynamicsScreenWorld {
  tDynamicsScreenWorld() {
    tConsoleRec rec;
    rec.nInputs[0] = 8;
    rec.nGroups[5] = 1;
    benchsupport::BuildConsole(rec);
    tGroup* groups = tConsole::FindGroup(cgGroupOutputs);
    Channel = groups && groups->Count() > 0 ? groups->Channel(0) : nullptr;
    if (!Channel || Channel->BussID() == 0) return;
    ChangedQueue().Clear();
    Screen = std::make_unique<TDynamicsForm>(nullptr);
    // Shown whole, as one channel of six legs.
    Screen->CopyToFolded = true;
    Screen->SetChannel(Channel);
    Screen->Show();
    Screen->PaintAll();
    auto sort = [this](tVMeter32* m) {
      if (m) (m->Visible() ? Meters.Shown : Meters.Hidden).push_back(m);
    };
    for (tVMeter32* m : Screen->SurroundInputMeters) sort(m);
    for (const auto& row : Screen->SurroundGRMeters)
      for (tVMeter32* m : row) sort(m);
    for (tVMeter32* m : Screen->MonoGRMeters) sort(m);
    for (tVMeter32* m : {Screen->MonoInputMeter, Screen->LeftInputMeter, Screen->RightInputMeter}) sort(m);
    Meters.StartMetering();
  }
  ~tDynamicsScreenWorld() {
    Screen.reset();
    benchsupport::FreeConsole();
  }
  void Service() {
    Meters.Feed();
    Screen->Update();
  }

  benchsupport::tPanelMeterService Meters;
  tChannel* Channel = nullptr;
  std::unique_ptr<TDynamicsForm> Screen;
};

void BM_DynamicsScreenMeterService(benchmark::State& state) {
  tDynamicsScreenWorld world;
  if (!world.Channel || !world.Screen) {
    state.SkipWithError("no 5.1 group with its legs");
    return;
  }
  if (!world.Meters.FirstServiceMovesEveryShownMeter(state, 12, [&] { world.Service(); })) return;
  for (auto _ : state) world.Service();
  world.Meters.ReportCounters(state);
}
BENCHMARK(BM_DynamicsScreenMeterService)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
