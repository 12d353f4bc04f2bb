// The effects rack laid out again with 48 effects of every panel kind (as
// the 100 ms tick does after an effect was made or removed): every panel
// freed and made anew, bound to its FX channel, placed with its rack ears,
// then the screen's first paint. The figure to hold: under 100 ms.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "bench/support/BufferedLink.h"
#include "bench/support/ConsoleWorld.h"
#include "core/lib/FiFo.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/AudioModules.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/processing/EffectsRack.h"
#include "screens/processing/FXFactory.h"
#include "screens/processing/FXModules.h"
#include "screens/processing/FXResources.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr std::array<int, 12> kRackKinds = {20255, 20254, 20253, 20229, 20236, 20247,
                                            20151, 20171, 20172, 20173, 20174, 20175};

struct tBenchRack {
  tBenchRack() {
    InstallSharcFXResources();
    InstallFXModules();
    RegisterEffectsCommands();
    tConsoleRec rec;
    rec.nInputs[0] = 8;
    benchsupport::BuildConsole(rec);
    tGroup* fx = tConsole::FindGroup(cgFX);
    for (int i = 0; i < MaxEffects; ++i) {
      const int type = kRackKinds[size_t(i) % kRackKinds.size()];
      auto* c = tChannel::Create(fx, uint16_t((cgFX << 8) + i), 0, smStereo);
      c->DataRec.nLogicalChannel = uint16_t(i + 1);
      fx->Add(c);
      c->Add(CreateModuleOfType(c, tControlID(0, mtFX, uint8_t(type - 20000), uint8_t(i), cgFX)));
    }
    Screen = std::make_unique<ui::TForm>(nullptr);
    Screen->SetBounds(0, 0, 1024, 768);
    ScreenForms[0] = Screen.get();
    ViewEffects(0, 1, false);
  }
  ~tBenchRack() {
    ViewEffects(0, 0, false);
    sys::ProcessMessages();
    if (tGroup* fx = tConsole::FindGroup(cgFX))
      while (fx->Count() > 0) {
        tChannel* c = fx->Channel(fx->Count() - 1);
        fx->Remove(c);
        delete c;
      }
    ScreenForms[0] = nullptr;
    Screen.reset();
    benchsupport::FreeConsole();
  }
  std::unique_ptr<ui::TForm> Screen;
};

void BM_FortyEightEffectRackToFirstPaint(benchmark::State& state) {
  benchsupport::tBufferedLink link;
  tBenchRack rack;
  if (!EffectsForm) {
    state.SkipWithError("no rack");
    return;
  }
  for (auto _ : state) {
    EffectsChanging();
    ServiceEffectsRack();
    rack.Screen->PaintAll();
    state.PauseTiming();
    sys::ProcessMessages();
    link.TakeWords();
    ChangedQueue().Clear();
    state.ResumeTiming();
  }
  state.counters["panels"] = double(EffectsForm->FXForms.size());
}
BENCHMARK(BM_FortyEightEffectRackToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
