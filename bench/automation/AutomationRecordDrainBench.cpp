// Draining a full automation record queue at the stop of a pass: 1000
// recording controls have filled the queue while the transport ran, a
// quarter frame apart per round of controls, and the stop applies every
// waiting record at once before the latest-mix file is written. Each
// iteration fills the queue again (untimed) on an empty event list, then
// drains it. Reported: the time of one drain (p50, p99 in milliseconds)
// and the records it took.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "automation/AutomationRecorder.h"
#include "automation/AutomationState.h"
#include "automation/EventsList.h"
#include "bench/support/Percentiles.h"
#include "core/lib/FiFo.h"
#include "core/model/RTControl.h"

namespace {

constexpr int kControls = 1000;

int32_t Fill(const std::vector<std::unique_ptr<tRTControl>>& Controls) {
  int32_t records = 0;
  for (int32_t t = 1; !AutomationRecordQueue().Full(); ++t)
    for (size_t c = 0; c < Controls.size() && !AutomationRecordQueue().Full(); ++c, ++records)
      Controls[c]->StoreDBOutput(t, rkValue, float(t % 100) / 100.0f);
  return records;
}

void BM_DrainAFullRecordQueueAtStop(benchmark::State& state) {
  ConnectAutomationToRTControls();
  EventsList.ClearEvents();
  std::vector<std::unique_ptr<tRTControl>> controls;
  for (int c = 0; c < kControls; ++c) {
    controls.push_back(std::make_unique<tRTControl>(nullptr));
    controls.back()->ID.Module = 12;
    controls.back()->ID.Channel = uint8_t(c);
    controls.back()->ID.Band = uint8_t(c >> 8);
    controls.back()->AutoMode = amRecord;
  }
  AutomationRunning = true;
  std::vector<double> ms;
  int32_t records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    EventsList.ClearEvents();
    records = Fill(controls);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    while (StoreRecordedAutomation()) {
    }
    ms.push_back(benchsupport::MsSince(start));
  }
  std::sort(ms.begin(), ms.end());
  state.counters["drain_p50_ms"] = benchsupport::Median(ms);
  state.counters["drain_p99_ms"] = benchsupport::Percentile99(ms);
  state.counters["records"] = double(records);
  EventsList.ClearEvents();
  ClearRTControlQueues();
  AutomationRunning = false;
}

}  // namespace

BENCHMARK(BM_DrainAFullRecordQueueAtStop)->Iterations(50)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
