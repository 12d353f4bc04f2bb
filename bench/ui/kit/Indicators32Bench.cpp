// Painting a 1024 by 768 screen form carrying 200 drawn buttons with shared
// glyphs: the full paint, the repaint of one changed control, and the heap
// allocations made per repaint (counted by wrapping the C allocator, so
// cairo's and the C++ library's allocations count as well).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/AllocationCount.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/ui/Forms.h"
#include "ui/kit/Indicators32.h"

namespace {

using benchsupport::gAllocations;

constexpr int kCols = 20, kRows = 10;  // 200 controls

gfx::TBitmap32* NewStrip(int w, int h, int frames) {
  auto* b = new gfx::TBitmap32(w * frames, h);
  for (int f = 0; f < frames; ++f) {
    b->FillRect(gfx::Bounds(f * w, 0, w, h), gfx::Color32(uint8_t(60 + f * 50), 90, uint8_t(160 - f * 30)));
    b->HorzLine(f * w, 0, f * w + w - 1, 0xFFE0E0E0);
  }
  return b;
}

struct TScreen {
  ui::TForm* Form = nullptr;
  std::vector<tKXButton32*> Buttons;

  TScreen() {
    Form = new ui::TForm(nullptr);
    Form->SetBounds(0, 0, 1024, 768);
    Form->SetColor(0x303030);
    auto* tmpl = new tKXButton32(Form);
    tmpl->Name = "BenchKey";
    tmpl->SetBounds(0, 0, 46, 36);
    tmpl->Glyphs()->Assign(*std::unique_ptr<gfx::TBitmap32>(NewStrip(46, 36, 4)));
    tmpl->SetNumGlyphs(4);
    tmpl->SetBorderSize(1);
    tmpl->Font.Color = gfx::clWhite;
    tmpl->SetAlignment(ui::TAlignment::taCenter);
    tmpl->Loaded();  // shares its glyph under its name
    tmpl->SetVisible(false);
    for (int i = 0; i < kCols * kRows; ++i) {
      auto* b = new tKXButton32(Form);
      CopyButtonProperties(tmpl, b);
      b->SetVisible(true);
      b->SetBounds(4 + (i % kCols) * 51, 4 + (i / kCols) * 76, 46, 36);
      b->SetText("Ch " + std::to_string(i + 1));
      b->SetParent(Form);
      Buttons.push_back(b);
    }
    Form->Show();
  }
  ~TScreen() { delete Form; }
};

TScreen& Screen() {
  static TScreen* s = new TScreen;
  return *s;
}

void BM_FullPaint200Controls(benchmark::State& state) {
  TScreen& s = Screen();
  for (auto _ : state) {
    s.Form->PaintAll();
    benchmark::DoNotOptimize(s.Form->Surface().Bits());
  }
}
BENCHMARK(BM_FullPaint200Controls)->Unit(benchmark::kMillisecond);

void BM_RepaintOneChangedControl(benchmark::State& state) {
  TScreen& s = Screen();
  tKXButton32* b = s.Buttons[77];
  int v = 0;
  for (auto _ : state) {
    v = (v + 1) & 3;
    b->SetValue(v);  // repaints at once
  }
  benchmark::DoNotOptimize(s.Form->Surface().Bits());
}
BENCHMARK(BM_RepaintOneChangedControl)->Unit(benchmark::kMicrosecond);

void BM_AllocationsPerRepaint(benchmark::State& state) {
  TScreen& s = Screen();
  // Warm: back buffers and text masks exist after the first paint.
  for (tKXButton32* b : s.Buttons) b->SetValue(1);
  for (tKXButton32* b : s.Buttons) b->SetValue(0);
  uint64_t repaints = 0, allocations = 0;
  for (auto _ : state) {
    uint64_t before = gAllocations.load();
    for (tKXButton32* b : s.Buttons) b->SetValue(b->Value() ^ 1);
    allocations += gAllocations.load() - before;
    repaints += s.Buttons.size();
  }
  state.counters["allocs_per_repaint"] = double(allocations) / double(repaints ? repaints : 1);
  state.counters["repaints"] = double(repaints);
}
BENCHMARK(BM_AllocationsPerRepaint)->Unit(benchmark::kMillisecond);

// For comparison: a control that owns its glyph paints through a private
// back buffer made for each paint, so the counter must see allocations.
void BM_AllocationsPerRepaintUnsharedGlyph(benchmark::State& state) {
  TScreen& s = Screen();
  auto* own = new tKXButton32(s.Form);
  own->SetGlyphShared(false);
  own->SetGlyphs(NewStrip(46, 36, 4));
  own->SetNumGlyphs(4);
  own->SetBounds(1000, 740, 46, 36);
  own->SetParent(s.Form);
  uint64_t repaints = 0, allocations = 0;
  for (auto _ : state) {
    uint64_t before = gAllocations.load();
    own->SetValue(own->Value() ^ 1);
    allocations += gAllocations.load() - before;
    ++repaints;
  }
  state.counters["allocs_per_repaint"] = double(allocations) / double(repaints ? repaints : 1);
  delete own;
}
BENCHMARK(BM_AllocationsPerRepaintUnsharedGlyph)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
