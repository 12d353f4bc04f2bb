// Making one event in a list that already holds a million: 1000 controls
// of 1000 events each, a quarter frame apart per control and spread over
// an hour. Two ways an event comes: at the end of the time line (a pass
// recorded forward, the usual case) and at a random time of a random
// control (the mix editor and snapshot firings while located back). Each
// iteration makes 1000 events and then, untimed, deletes them again, so
// that every insertion meets a list of a million. Reported: the time of
// one insertion (median and p99 over the batches, in microseconds).
// Recording makes at most a few hundred events a tick: an insertion should
// stay in single microseconds at the end of the list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "automation/EventsList.h"
#include "bench/support/Percentiles.h"
#include "core/model/RTControl.h"

namespace {

constexpr int kControls = 1000, kPerControl = 1000, kBatch = 1000;
constexpr int32_t kHour = 25 * 4 * 3600;

struct tMillion {
  tEventsList List;
  std::vector<std::unique_ptr<tRTControl>> Controls;
  tMillion() {
    List.MaxEvents = 4 * kControls * kPerControl;
    for (int c = 0; c < kControls; ++c) {
      Controls.push_back(std::make_unique<tRTControl>(nullptr));
      Controls.back()->ID.Channel = uint8_t(c);
      Controls.back()->ID.Band = uint8_t(c >> 8);
    }
    for (int i = 0; i < kPerControl; ++i)
      for (int c = 0; c < kControls; ++c)
        List.CreateEvent(Controls[size_t(c)].get(), int32_t(int64_t(i) * kHour / kPerControl), float(i % 100), 0);
  }
};

void Run(benchmark::State& state, bool AtTheEnd) {
  tMillion m;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> control(0, kControls - 1);
  std::uniform_int_distribution<int32_t> time(1, kHour);
  std::vector<double> perInsertUs;
  std::vector<tEvent*> made;
  made.reserve(kBatch);
  int32_t end = kHour + 1;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      const int32_t t = AtTheEnd ? end + i / 10 : time(random);
      made.push_back(m.List.CreateEvent(m.Controls[size_t(control(random))].get(), t, 1.0f, 0));
    }
    perInsertUs.push_back(benchsupport::MsSince(start) * 1000.0 / kBatch);
    state.PauseTiming();
    for (tEvent* e : made) m.List.DeleteEvent(e);
    made.clear();
    state.ResumeTiming();
  }
  std::sort(perInsertUs.begin(), perInsertUs.end());
  state.counters["insert_median_us"] = benchsupport::Median(perInsertUs);
  state.counters["insert_p99_us"] = benchsupport::Percentile99(perInsertUs);
  state.counters["events"] = double(m.List.EventsCount);
}

void BM_InsertAtTheEndOfAMillionEvents(benchmark::State& state) { Run(state, true); }
void BM_InsertAtRandomTimesInAMillionEvents(benchmark::State& state) { Run(state, false); }

}  // namespace

BENCHMARK(BM_InsertAtTheEndOfAMillionEvents)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertAtRandomTimesInAMillionEvents)->Iterations(20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
