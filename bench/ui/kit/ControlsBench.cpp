// The strip controls at work on a 1024 by 768 screen form: 8192 meter
// values changed and drawn on a form of 512 meters, then the form's update
// (the figure to keep under 4 ms); one fader drag step and one rotary step,
// each with the update that repaints what the knob uncovered (under 50 µs);
// and the heap allocations made per repaint, counted by wrapping the C
// allocator.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "bench/support/AllocationCount.h"
#include "platform/ui/Forms.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

namespace {

using benchsupport::gAllocations;

constexpr int kMeterColumns = 64, kMeterRows = 8;  // 512 meters
constexpr int kChangesPerUpdate = 8192;

struct TMeterScreen {
  ui::TForm* Form = nullptr;
  std::vector<tVMeter32*> Meters;
  TMeterScreen() {
    Form = new ui::TForm(nullptr);
    Form->SetBounds(0, 0, 1024, 768);
    Form->SetColor(0x202020);
    for (int i = 0; i < kMeterColumns * kMeterRows; ++i) {
      auto* m = new tVMeter32(Form);
      m->SetBounds(2 + (i % kMeterColumns) * 16, 4 + (i / kMeterColumns) * 95, 10, 90);
      m->SetParent(Form);
      Meters.push_back(m);
    }
    Form->Show();
  }
};

TMeterScreen& MeterScreen() {
  static auto* s = new TMeterScreen;
  return *s;
}

// Levels that wander as programme material does, known in advance.
std::vector<int> Levels() {
  std::vector<int> v(kChangesPerUpdate * 4);
  uint32_t x = 12345;
  int level = 180;
  for (int& l : v) {
    x = x * 1664525u + 1013904223u;
    level += int((x >> 24) % 41) - 20;
    level = std::clamp(level, 100, 255);
    l = level;
  }
  return v;
}

void BM_MeterForm512_8192Changes(benchmark::State& state) {
  TMeterScreen& s = MeterScreen();
  const std::vector<int> levels = Levels();
  size_t k = 0;
  uint64_t allocations = 0, updates = 0;
  for (auto _ : state) {
    const uint64_t before = gAllocations.load();
    for (int i = 0; i < kChangesPerUpdate; ++i) {
      tVMeter32* m = s.Meters[size_t(i) % s.Meters.size()];
      m->SetValue(levels[k]);
      if ((i & 7) == 0) m->SetPeakValue(levels[k] + 10);
      k = (k + 1) % levels.size();
    }
    s.Form->Update();
    allocations += gAllocations.load() - before;
    ++updates;
  }
  state.counters["allocs_per_update"] = double(allocations) / double(updates ? updates : 1);
}
BENCHMARK(BM_MeterForm512_8192Changes)->Unit(benchmark::kMillisecond);

struct TStripScreen {
  ui::TForm* Form = nullptr;
  tVSlider32* Fader = nullptr;
  tRotary32* Gain = nullptr;
  TStripScreen() {
    Form = new ui::TForm(nullptr);
    Form->SetBounds(0, 0, 1024, 768);
    Form->SetColor(0x202020);
    Fader = new tVSlider32(Form);
    Fader->SetBounds(100, 100, 31, 400);
    Fader->SetColor(0xA0A0A0);
    Fader->SetParent(Form);
    Gain = new tRotary32(Form);
    Gain->SetBounds(200, 100, 41, 41);
    Gain->SetParent(Form);
    Form->Show();
    Fader->SetValue(128);
    Gain->SetValue(128);
    Fader->Touch(10, 200);
    Gain->Touch(20, 20);
  }
};

TStripScreen& StripScreen() {
  static auto* s = new TStripScreen;
  return *s;
}

// One pixel of finger movement per step, up and down over 40 steps.
void BM_FaderDragStep(benchmark::State& state) {
  TStripScreen& s = StripScreen();
  int y = 200, dir = -1, n = 0;
  uint64_t allocations = 0, steps = 0;
  for (auto _ : state) {
    const uint64_t before = gAllocations.load();
    y += dir;
    s.Fader->Slide(10, y);
    s.Form->Update();
    allocations += gAllocations.load() - before;
    ++steps;
    if (++n == 40) {
      n = 0;
      dir = -dir;
    }
  }
  state.counters["allocs_per_step"] = double(allocations) / double(steps ? steps : 1);
}
BENCHMARK(BM_FaderDragStep)->Unit(benchmark::kMicrosecond);

void BM_RotaryStep(benchmark::State& state) {
  TStripScreen& s = StripScreen();
  int x = 20, dir = 1, n = 0;
  uint64_t allocations = 0, steps = 0;
  for (auto _ : state) {
    const uint64_t before = gAllocations.load();
    x += dir;
    s.Gain->Slide(x, 20);
    s.Form->Update();
    allocations += gAllocations.load() - before;
    ++steps;
    if (++n == 60) {
      n = 0;
      dir = -dir;
    }
  }
  state.counters["allocs_per_step"] = double(allocations) / double(steps ? steps : 1);
}
BENCHMARK(BM_RotaryStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
