// Draining a full automation record queue when the transport stops. 1000
// controls in record mode write their levels while the transport plays,
// every control on every quarter frame, through tRTControl::StoreDBOutput,
// until the queue takes no more; then the transport stops and, timed, the
// records are applied one by one with StoreRecordedAutomation until it
// answers false, as the keep of a stopped pass applies every waiting
// record. Each iteration starts from an empty event list and a fresh fill.
//
// Reported: the time of one full drain (median and p99, milliseconds), the
// time of one record (microseconds, from the median), the records filled
// and drained, and the events the last drain made (the records plus each
// control's event at time 0 when the recorder works).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "automation/AutomationRecorder.h"
#include "bench/automation/AutomatedControls.h"
#include "bench/support/Percentiles.h"

namespace {

using namespace benchautomation;

// The pass starts a while into the time line.
constexpr int32_t kRecordFrom = 1000;

// Gives the records stored.
int32_t FillRecordQueue(const tAutomatedControls& Controls) {
  tFiFo& q = AutomationRecordQueue();
  SetTransport(tsPlay | tsPlaySteady);
  for (int32_t t = kRecordFrom; !q.Full(); ++t)
    for (const auto& c : Controls.Controls) {
      if (q.Full()) break;
      c->StoreDBOutput(t, rkValue, float(t % 1000) / 10.0f);
    }
  // The stop: the pass's keep runs with automation no longer running.
  SetTransport(tsStop | tsStopSteady);
  return q.Count();
}

void BM_DrainFullRecordQueueAtStop(benchmark::State& state) {
  tAutomatedControls controls(amRecord);
  std::vector<double> ms;
  ms.reserve(size_t(state.max_iterations));
  int32_t filled = 0, drained = 0;
  for (auto _ : state) {
    state.PauseTiming();
    EventsList.ClearEvents();
    ClearRTControlQueues();
    filled = FillRecordQueue(controls);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    drained = 0;
    while (StoreRecordedAutomation()) ++drained;
    ms.push_back(benchsupport::MsSince(start));
  }
  std::sort(ms.begin(), ms.end());
  const double median = benchsupport::Median(ms);
  state.counters["drain_median_ms"] = median;
  state.counters["drain_p99_ms"] = benchsupport::Percentile99(ms);
  state.counters["record_us"] = drained > 0 ? median * 1000.0 / drained : 0.0;
  state.counters["filled"] = filled;
  state.counters["drained"] = drained;
  state.counters["events"] = EventsList.EventsCount;
}

}  // namespace

BENCHMARK(BM_DrainFullRecordQueueAtStop)->Iterations(50)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
