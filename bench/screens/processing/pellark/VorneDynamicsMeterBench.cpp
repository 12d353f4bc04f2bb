// One 40 ms meter service of the Pellark dynamics panel showing a 5.1
// group whole: its compressor is on, so the group and its legs hold Vorne
// channels and meter their input and gain reduction; a full set of meter
// blocks arrives from the engine through the message layer and the meter
// lists, every meter's level differs from the last service, the changed
// controllers are shown on their controls as the idle service shows them,
// and the panel repaints what changed. The meters the 5.1 layout hides
// (mono, left, right) are bound to nothing and never refreshed.
// The figure to hold: under 1 ms per service.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/ConsoleWorld.h"
#include "bench/support/PanelMeterService.h"
#include "console/ConsoleSettings.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/MeterLists.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "screens/processing/pellark/VorneChannels.h"
#include "screens/processing/pellark/VorneModules.h"
#include "screens/processing/pellark/VornePanels.h"
#include "ui/kit/Meters32.h"

namespace {

struct tDynamicsPanelWorld {
  tDynamicsPanelWorld() {
    ConsoleType = kTarsine5ConsoleType;
    VorneChannelCount = 64;
    InstallVorneProcessing();
    VorneChannelAllocator().UpdateChannelsAvailable();
    ChannelGlobals.VorneEnabled = true;
    tConsoleRec rec;
    rec.nInputs[0] = 8;
    rec.nGroups[5] = 1;
    benchsupport::BuildConsole(rec);
    tGroup* groups = tConsole::FindGroup(cgGroupOutputs);
    Group = groups && groups->Count() > 0 ? groups->Channel(0) : nullptr;
    if (!Group) return;
    // The group and each of its further legs switch their compressor on.
    std::vector<tChannel*> legs{Group};
    for (int i = 0; i < 5; ++i)
      if (tChannel* leg = TheConsole->FindChannelID(uint16_t(Group->BussID() + i))) legs.push_back(leg);
    for (tChannel* ch : legs)
      if (auto* comp = dynamic_cast<tVorneCompressorModule*>(ch->FindModule(mtVorneCompressor, 0)))
        comp->OnControl->SetFromSurfaceNow(false, 1);
    ChangedQueue().Clear();
    Panel = std::make_unique<TVorneDynamicsForm>(nullptr);
    Panel->CopyToFolded = true;
    Panel->SetChannel(Group);
    Panel->Show();
    Panel->PaintAll();
    for (tVMeter32* m : Panel->SurroundInputMeters)
      if (m && m->Visible()) Meters.Shown.push_back(m);
    for (tVMeter32* m : Panel->SurroundGRMeters)
      if (m && m->Visible()) Meters.Shown.push_back(m);
    for (tVMeter32* m : {Panel->MonoInputMeter, Panel->LeftInputMeter, Panel->RightInputMeter})
      if (m && !m->Visible()) Meters.Hidden.push_back(m);
    Meters.StartMetering();
  }
  ~tDynamicsPanelWorld() {
    Panel.reset();
    benchsupport::FreeConsole();
  }
  void Service() {
    Meters.Feed();
    Panel->Update();
  }

  benchsupport::tPanelMeterService Meters;
  tChannel* Group = nullptr;
  std::unique_ptr<TVorneDynamicsForm> Panel;
};

void BM_VorneDynamicsPanelMeterService(benchmark::State& state) {
  tDynamicsPanelWorld world;
  if (!world.Group || !world.Panel) {
    state.SkipWithError("no 5.1 group");
    return;
  }
  if (!world.Meters.FirstServiceMovesEveryShownMeter(state, 12, [&] { world.Service(); })) return;
  for (auto _ : state) world.Service();
  world.Meters.ReportCounters(state);
}
BENCHMARK(BM_VorneDynamicsPanelMeterService)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
