// The form kit's deferred work: regenerating an 8-band EQ curve, painting
// the EQ graphs of a large console, and rendering and packing one LCD key.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/model/ModuleTypes.h"
#include "platform/ui/Forms.h"
#include "support/ModelTestTree.h"
#include "ui/kit/EQCurve.h"
#include "ui/kit/EQGraphs.h"
#include "ui/kit/LCDbuttons.h"

namespace {

// One sample per pixel column of a strip's graph.
constexpr int kGraphWidth = 300;

void BM_EQCurveRegenerate8Bands(benchmark::State& state) {
  tEQCurve curve(0, -180, 0, 180, kGraphWidth, 8, state.range(0) != 0);
  const float freq[8] = {50, 100, 250, 500, 1000, 2000, 4000, 8000};
  for (int b = 0; b < 8; ++b)
    curve.EQCoeffs[size_t(b)] = {1, float(b % 5), freq[b], 1.4f, float(b * 2 - 7), 0};
  for (auto _ : state) {
    curve.nSamplesUpdated = 0;
    curve.Generate();
    benchmark::DoNotOptimize(curve.Data.data());
  }
  state.SetLabel(state.range(0) ? "F6 set" : "standard set");
}
BENCHMARK(BM_EQCurveRegenerate8Bands)->Arg(0)->Arg(1);

// 384 graphs (the list's room), each marked and then serviced one per idle
// call: recomputed and painted.
void BM_Paint384EQGraphs(benchmark::State& state) {
  InitIndicators32();
  modeltest::tHooksScope hooks;
  std::vector<std::unique_ptr<modeltest::tTestChannel>> channels;
  auto* form = new ui::TForm(nullptr);
  form->SetBounds(0, 0, 1024, 768);
  form->Show();
  std::vector<std::unique_ptr<tEQGraph>> graphs;
  for (int i = 0; i < tEQGraphList::kCapacity; ++i) {
    channels.push_back(std::make_unique<modeltest::tTestChannel>(1, uint8_t(i % 256), i));
    tModule* eq = channels.back()->AddModule(mtEQ);
    tModule* filters = channels.back()->AddModule(mtInputFilters);
    auto* container = new tIndicator32(form);
    container->SetBounds((i % 12) * 84, (i / 12 % 24) * 32, 80, 30);
    container->SetParent(form);
    graphs.push_back(std::make_unique<tEQGraph>(filters, TRect{0, 0, 80, 30}, container, eq));
  }
  for (auto _ : state) {
    for (auto& g : graphs) g->SetValue(0);
    int serviced = 0;
    while (EQGraphList.Service_Changes()) ++serviced;
    benchmark::DoNotOptimize(serviced);
  }
  graphs.clear();
  delete form;
  channels.clear();
}
BENCHMARK(BM_Paint384EQGraphs)->Unit(benchmark::kMillisecond);

void BM_LCDKeyRenderAndPack(benchmark::State& state) {
  InitLCDGlyphs();
  for (auto _ : state) {
    ShowLCDValue(0, 3, "gain", "-12.5", "dB", false, 10, 0);
    benchmark::DoNotOptimize(PendingLCDGlyphs[0][3].data());
  }
}
BENCHMARK(BM_LCDKeyRenderAndPack);

}  // namespace

BENCHMARK_MAIN();
