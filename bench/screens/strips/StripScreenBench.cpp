// A screen of 24 input strips as the 40 ms service meets it: a full set of
// meter blocks arrives from the engine and goes through the message layer
// and the meter lists to every strip's drawn meters, one fader moves by
// another route (its controller's change shown on the drawn fader, as the
// idle service shows changed controllers), and every strip's form repaints
// what changed into its bitmap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/support/MeterFeed.h"
#include "bench/support/MeterScreenLink.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineMessenger.h"
#include "links/metering/LinkHooks.h"
#include "core/model/MeterLists.h"
#include "links/metering/Metering.h"
#include "screens/strips/InputChannelForm.h"
#include "support/MeterProbe.h"
#include "support/ModelTestTree.h"
#include "tools/sim/engine/EngineSim.h"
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

// The screen under test and the link that feeds it.
struct tStripScreen {
  static constexpr int kStrips = 24;
  tStripScreen() {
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
      CollectMeters(form.get(), Meters);
      Channels.push_back(std::move(ch));
      Forms.push_back(std::move(form));
    }
    benchsupport::StartMeteringAcknowledged();
    uint16_t seq = 0;
    Sets[0] = benchsupport::MeterBlockSet(DMAList.MeterCount(), 0, seq);
    Sets[1] = benchsupport::MeterBlockSet(DMAList.MeterCount(), 31, seq);
    Level = TChannelForm::BoundController(Forms[0]->FaderMuteFrame->Fader);
  }
  ~tStripScreen() {
    Forms.clear();
    Channels.clear();
  }

  // One 40 ms service. whole: every strip repainted whole instead.
  // Dirty, when given, takes the area the forms had to repaint.
  void Service(bool whole, long* Dirty = nullptr) {
    const auto& stream = Sets[Which];
    Which ^= 1;
    benchsupport::ReceiveOnLink(Link.Form, stream);
    ++Tick;
    Level->SetOutputValue(true, true, float(-60 + Tick % 60));
    benchsupport::ShowChangedControllers();
    if (Dirty)
      for (auto& f : Forms) *Dirty += long(f->DirtyRect().Width()) * f->DirtyRect().Height();
    for (auto& f : Forms) whole ? f->PaintAll() : f->Update();
  }

  modeltest::tHooksScope Hooks;
  benchsupport::tMeterScreenLink Link;
  std::vector<std::unique_ptr<tTestChannel>> Channels;
  std::vector<std::unique_ptr<TInputChannelForm>> Forms;
  std::vector<tIndicator32*> Meters;
  std::vector<uint32_t> Sets[2];
  tController* Level = nullptr;
  int Which = 0;
  int Tick = 0;
};

// Pixels of every strip's bitmap that differ between two pictures.
size_t Differing(const std::vector<gfx::TBitmap32>& a, const std::vector<std::unique_ptr<TInputChannelForm>>& forms) {
  size_t n = 0;
  for (size_t f = 0; f < forms.size(); ++f) {
    const gfx::TBitmap32& s = forms[f]->Surface();
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) n += s.Pixel(x, y) != a[f].Pixel(x, y);
  }
  return n;
}

// state.range(0): 0 paints what changed, 1 repaints every strip whole.
void BM_InputStripScreenService(benchmark::State& state) {
  const bool whole = state.range(0) != 0;
  tStripScreen screen;
  // Once, untimed: one service must move meters and change pixels, or the
  // figure would time a service that draws nothing.
  std::vector<gfx::TBitmap32> before;
  for (auto& f : screen.Forms) before.push_back(f->Surface());
  std::vector<int> shown;
  for (auto* m : screen.Meters) shown.push_back(m->Value());
  const int32_t faderBefore = screen.Forms[0]->FaderMuteFrame->Fader->TrackPos;
  long dirty = 0;
  screen.Service(false, &dirty);
  const size_t changed = Differing(before, screen.Forms);
  int moved = 0;
  for (size_t i = 0; i < screen.Meters.size(); ++i) moved += screen.Meters[i]->Value() != shown[i];
  if (screen.Meters.empty() || DMAList.MeterCount() == 0) {
    state.SkipWithError("no strip meter is in the meter list");
    return;
  }
  if (moved == 0) {
    state.SkipWithError("meter blocks did not reach the strip meters");
    return;
  }
  if (screen.Forms[0]->FaderMuteFrame->Fader->TrackPos == faderBefore) {
    state.SkipWithError("the drawn fader did not follow its controller");
    return;
  }
  if (changed == 0 || dirty == 0) {
    state.SkipWithError("a service changed no pixel");
    return;
  }
  for (auto _ : state) screen.Service(whole);
  state.counters["strip_meters"] = double(screen.Meters.size());
  state.counters["listed_meters"] = double(DMAList.MeterCount());
  state.counters["meters_moved_1st"] = double(moved);
  state.counters["dirty_px_1st"] = double(dirty);
  state.counters["px_changed_1st"] = double(changed);
}
BENCHMARK(BM_InputStripScreenService)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
