// A screen of 24 input strips as the 40 ms service meets it: every bound
// meter takes a new level, one fader moves (its controller's change shown
// on the drawn fader), and the strips paint what changed.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "screens/strips/InputChannelForm.h"
#include "support/ModelTestTree.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Sliders32.h"

namespace {

using modeltest::tTestChannel;

void CollectMeters(ui::TComponent* c, std::vector<tIndicator32*>& out) {
  for (int i = 0; i < c->ComponentCount(); ++i) {
    ui::TComponent* k = c->Components(i);
    if (auto* m = dynamic_cast<tVMeter32*>(k)) {
      if (TChannelForm::BoundController(m)) out.push_back(m);
    } else if (dynamic_cast<ui::TFrame*>(k)) {
      CollectMeters(k, out);
    }
  }
}

// state.range(0): 0 paints what changed, 1 repaints every strip whole.
void BM_InputStripScreenService(benchmark::State& state) {
  const bool whole = state.range(0) != 0;
  modeltest::tHooksScope hooks;
  constexpr int kStrips = 24;
  std::vector<std::unique_ptr<tTestChannel>> channels;
  std::vector<std::unique_ptr<TInputChannelForm>> forms;
  std::vector<tIndicator32*> meters;
  for (int i = 0; i < kStrips; ++i) {
    auto ch = std::make_unique<tTestChannel>(1, uint8_t(i), 10 + 2 * i, 2);
    for (uint8_t t : {1, 9, 7, 4, 13, 14, 3, 12}) ch->AddModule(t);
    ch->AddModule(8, 0);
    ch->AddModule(8, 1);
    ch->AddModule(5, 0);
    ch->AddModule(5, 3);
    auto form = std::make_unique<TInputChannelForm>(nullptr, 1);
    form->SetChannel(ch.get());
    form->Show();
    form->PaintAll();
    CollectMeters(form.get(), meters);
    channels.push_back(std::move(ch));
    forms.push_back(std::move(form));
  }
  tController* level = TChannelForm::BoundController(forms[0]->FaderMuteFrame->Fader);
  int tick = 0;
  for (auto _ : state) {
    ++tick;
    for (size_t i = 0; i < meters.size(); ++i) meters[i]->ShowMeterLevel(int((tick * 7 + i * 13) % 256));
    level->Value = float(-60 + tick % 60);
    for (int i = 0; i < level->Tallys.Count(); ++i)
      if (level->Tallys[i].Object) level->Tallys[i].Object->TallyChanged();
    for (auto& f : forms) whole ? f->PaintAll() : f->Update();
  }
  state.counters["meters"] = double(meters.size());
  state.counters["dirty"] = double(forms[0]->DirtyRect().Width());
  forms.clear();
}
BENCHMARK(BM_InputStripScreenService)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
