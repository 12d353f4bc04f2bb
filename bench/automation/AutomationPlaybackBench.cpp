// Playback and chase of 1000 automated controls, one tick per iteration,
// on the console's event list: during playback every control has an event
// at every quarter frame, so each tick delivers 1000 events and the
// real-time controls take them (the tick's ServiceRTControls); during the
// chase the standing transport is jogged one quarter frame a tick and
// every control takes its level at the new time. Reported: the time of one
// tick (p50, p99, max, in milliseconds). Target: under 2 ms a tick, a
// fifth of the tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "automation/AutomationRecorder.h"
#include "automation/AutomationState.h"
#include "automation/EventsList.h"
#include "automation/Transport.h"
#include "bench/support/Percentiles.h"
#include "core/lib/FiFo.h"
#include "core/model/RTControl.h"

namespace {

constexpr int kControls = 1000;
constexpr int32_t kTicks = 500;

struct tAutomated {
  std::vector<std::unique_ptr<tRTControl>> Controls;
  tAutomated() {
    EventsList.ClearEvents();
    EventsList.MaxEvents = 2 * kControls * kTicks;
    for (int c = 0; c < kControls; ++c) {
      Controls.push_back(std::make_unique<tRTControl>(nullptr));
      tRTControl& control = *Controls.back();
      control.ID.Module = 12;
      control.ID.Channel = uint8_t(c);
      control.ID.Band = uint8_t(c >> 8);
      control.AutoMode = control.NextAutoMode = amPlay;
    }
    for (int32_t t = 1; t <= kTicks; ++t)
      for (auto& c : Controls) EventsList.CreateEvent(c.get(), t, float(t % 100) / 100.0f, 0);
    TransportState = tsPlay;
    AutomationRunning = true;
  }
  ~tAutomated() {
    EventsList.ClearEvents();
    ClearRTControlQueues();
    TransportState = 0;
    AutomationRunning = false;
  }
};

void Report(benchmark::State& state, std::vector<double> Ms) {
  std::sort(Ms.begin(), Ms.end());
  state.counters["tick_p50_ms"] = benchsupport::Median(Ms);
  state.counters["tick_p99_ms"] = benchsupport::Percentile99(Ms);
  state.counters["tick_max_ms"] = Ms.back();
}

void BM_PlaybackOf1000ControlsPerTick(benchmark::State& state) {
  tAutomated a;
  std::vector<double> ms;
  int32_t t = 0;
  for (auto _ : state) {
    if (t == kTicks) {
      state.PauseTiming();
      SetPlayPointer(1);
      t = 0;
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    PlayAutomationEvents(++t);
    ServiceRTControls();
    // The displays' queue is emptied by the idle work between ticks.
    ChangedQueue().Clear();
    ms.push_back(benchsupport::MsSince(start));
  }
  Report(state, ms);
  state.counters["events"] = double(EventsList.EventsCount);
}

void BM_ChaseOf1000ControlsPerTick(benchmark::State& state) {
  tAutomated a;
  TransportState = tsStop;
  AutomationRunning = false;
  std::vector<double> ms;
  int32_t t = 0;
  for (auto _ : state) {
    t = t % kTicks + 1;
    const auto start = std::chrono::steady_clock::now();
    ServiceAutomation(t);
    ServiceRTControls();
    ChangedQueue().Clear();
    ms.push_back(benchsupport::MsSince(start));
  }
  Report(state, ms);
}

}  // namespace

BENCHMARK(BM_PlaybackOf1000ControlsPerTick)->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChaseOf1000ControlsPerTick)->Iterations(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
