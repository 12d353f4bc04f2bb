// The expanded EQ panel as the operator meets it: opened from a strip's
// EQ section up to its first paint on the bay (the panel made the first
// time a screen needs it, and shown again after that), and an open panel
// handed to the next strip and painted there.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/ui/Forms.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "support/ModelTestTree.h"

namespace {

using modeltest::tTestChannel;

struct tEQBay {
  modeltest::tHooksScope Hooks;
  std::vector<std::unique_ptr<tTestChannel>> Channels;
  ui::TForm Bay{nullptr};
  std::vector<TChannelForm*> Strips;
  tEQBay() {
    Bay.SetBounds(0, 0, kScreenWidth, 768);
    for (int i = 0; i < 12; ++i) {
      auto ch = std::make_unique<tTestChannel>(1, uint8_t(i), 10 + 2 * i, 1);
      for (uint8_t type : {1, 7, 4, 5, 8, 12, 14}) ch->AddModule(type);
      auto* strip = new TInputChannelForm(&Bay, 1);
      strip->nStrip = uint8_t(i + 1);
      strip->SetChannel(ch.get());
      strip->SetBounds(62 + i * 85, 0, 85, 768);
      strip->SetParent(&Bay);
      Strips.push_back(strip);
      Channels.push_back(std::move(ch));
    }
    // Shown (painted into its bitmap; no window without a display).
    Bay.Show();
    Bay.PaintAll();
  }
  ~tEQBay() {
    FreeScreenPanels();
    for (TChannelForm* s : Strips) delete s;
  }
};

// The first opening on a screen: the panel is made, bound and painted.
void BM_EQPanelMadeAndPaintedFromATouch(benchmark::State& state) {
  tEQBay bay;
  for (auto _ : state) {
    bay.Strips[4]->DisplayEQForm();
    bay.Bay.Update();
    state.PauseTiming();
    FreeScreenPanels();
    bay.Bay.PaintAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EQPanelMadeAndPaintedFromATouch)->Unit(benchmark::kMillisecond);

// The screen's panel exists (hidden): opened again on a strip and painted.
void BM_EQPanelShownFromATouch(benchmark::State& state) {
  tEQBay bay;
  bay.Strips[4]->DisplayEQForm();
  for (auto _ : state) {
    state.PauseTiming();
    CloseScreenPanel(1, tStripPanel::EQ);
    bay.Bay.Update();
    state.ResumeTiming();
    bay.Strips[4]->DisplayEQForm();
    bay.Bay.Update();
  }
}
BENCHMARK(BM_EQPanelShownFromATouch)->Unit(benchmark::kMillisecond);

// An open panel handed to the next strip, painted where it now stands.
void BM_EQPanelHandedToAnotherStrip(benchmark::State& state) {
  tEQBay bay;
  int next = 0;
  bay.Strips[0]->DisplayEQForm();
  bay.Bay.Update();
  for (auto _ : state) {
    next = (next + 1) % 12;
    bay.Strips[size_t(next)]->DisplayEQForm();
    bay.Bay.Update();
  }
}
BENCHMARK(BM_EQPanelHandedToAnotherStrip)->Unit(benchmark::kMillisecond);

}  // namespace
