// The Diagnostics panel's work of one 40 ms step with its eight queue
// traces on show: the fills taken into the accumulators, one new column per
// trace, and, as if the 100 ms timer came after every step, the drawn
// picture scrolled and only the new columns drawn. The figure to hold:
// under 1 ms, since it runs on the GUI thread.
#include <benchmark/benchmark.h>

#include <memory>

#include "network/diagnostics/DiagnosticsPanel.h"
#include "platform/ui/Forms.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/PageControl32.h"

namespace {

void BM_DiagnosticsTraceStep(benchmark::State& state) {
  InitIndicators32();
  auto screen = std::make_unique<ui::TForm>(nullptr);
  screen->SetBounds(0, 0, 1024, 768);
  screen->Show();
  ScreenForms = {};
  ScreenForms[0] = screen.get();
  auto* panel = new TDiagnosticsForm(screen.get());
  panel->FormCreate();
  panel->Show();
  panel->Pages->SetActivePageIndex(panel->Pages->IndexOf(panel->QueuesPage));
  screen->PaintAll();
  TDiagnosticsForm::tQueueFills f;
  f.SurfaceReceive = {3, 0, 12, 0};
  f.SurfaceSend = {1, 0, 64, 0};
  uint8_t step = 0;
  for (auto _ : state) {
    ++step;
    f.Engine = step;
    f.Tally = uint8_t(255 - step);
    f.Automation = uint8_t(step / 2);
    f.FromNetwork = 64;
    f.ToNetwork = uint8_t(step % 16);
    f.Processing = uint8_t(step * 3);
    panel->StoreTraces(f, true);
    panel->BackgroundProcess();
  }
  // 1 when the traces were drawn on the form, not skipped.
  const tTrace& t = *panel->Traces[0];
  state.counters["drawn"] = t.DrawPos == t.Width() ? 1 : 0;
  delete panel;
  ScreenForms = {};
}
BENCHMARK(BM_DiagnosticsTraceStep)->Unit(benchmark::kMicrosecond);

}  // namespace
