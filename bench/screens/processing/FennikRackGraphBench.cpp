// One 10 ms audio refresh of a rack panel pair: a "Torvel 6" and a
// "Quilla 6" graph, each with all six band levels changed by the engine's
// meters, the total curves computed again and both graphs painted to the
// screen. The figure to hold: under 1 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "platform/gfx/Bitmap32.h"
#include "platform/ui/Forms.h"
#include "screens/processing/FennikRackC6Graph.h"
#include "screens/processing/FennikRackF6Graph.h"
#include "ui/kit/Indicators32.h"

namespace {

constexpr int kGraphW = 420, kGraphH = 200, kDiameter = 15;

gfx::TBitmap32 Disc() {
  gfx::TBitmap32 b(kDiameter, kDiameter);
  const double r = kDiameter / 2.0;
  for (int y = 0; y < kDiameter; ++y)
    for (int x = 0; x < kDiameter; ++x) {
      const uint8_t v = std::hypot(x + 0.5 - r, y + 0.5 - r) <= r - 1 ? 255 : 0;
      b.SetPixel(x, y, gfx::Color32(v, v, v));
    }
  return b;
}

tIndicator32* Bevel(ui::TForm& Form, int Top) {
  auto* b = new tIndicator32(&Form);
  b->SetBounds(0, Top, kGraphW, kGraphH);
  b->SetColor(0x301818);
  b->SetParent(&Form);
  return b;
}

void BM_AudioRefreshOfC6AndF6Graphs(benchmark::State& state) {
  ui::TForm form(nullptr);
  form.SetBounds(0, 0, kGraphW, 2 * kGraphH);
  const gfx::TBitmap32 mask = Disc();
  auto* c6 = new tFennikRackC6Graph(6, Bevel(form, 0), mask, mask, mask);
  auto* f6 = new tFennikRackF6Graph(6, Bevel(form, kGraphH), mask, mask, mask);
  c6->SetCrossoverQ(0.4f);
  const float crossovers[3] = {150, 1000, 5000};
  for (int c = 0; c < 3; ++c) c6->SetCrossoverFrequency(c, crossovers[c]);
  for (int b : {4, 5}) c6->SetParametricQ(b, 1.0f);
  c6->SetParametricFrequency(4, 300);
  c6->SetParametricFrequency(5, 8000);
  const float freqs[6] = {60, 200, 700, 2000, 6000, 14000};
  f6->DrawSideChains_user = f6->DrawBandGain_user = f6->DrawRange_user = true;
  for (int b = 0; b < 6; ++b) {
    c6->SetBandRange(b, -8);
    f6->SetBandQ(b, 1.0f);
    f6->SetBandFrequency(b, freqs[b]);
    f6->SetBandRange(b, b % 2 ? 6.0f : -6.0f);
  }
  form.PaintAll();
  int tick = 0;
  for (auto _ : state) {
    ++tick;
    for (int b = 0; b < 6; ++b) {
      const float level = -float((tick + b) % 12) * 0.5f;
      c6->SetAudioControlLevel(b, level);
      f6->SetAudioControlLevel(b, level);
    }
    c6->RefreshAudio();
    f6->RefreshAudio();
    form.PaintAll();
  }
}
BENCHMARK(BM_AudioRefreshOfC6AndF6Graphs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
