// The 10 ms tick: period jitter and drift over 10 000 ticks, measured on the
// timer thread (when the link's timer procedure runs) and on the GUI thread
// (when the posted tick message is handled). Each run takes 100 seconds;
// run it on an idle machine.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/Percentiles.h"
#include "core/lib/ISAserial.h"
#include "platform/sys/Messages.h"

namespace {

constexpr int kTicks = 10000;
constexpr double kPeriodUs = 10000.0;

int64_t NowNs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Figures {
  double p50 = 0, p99 = 0, max = 0, drift = 0;
};

// Jitter: how far each period is from 10 ms. Drift: how far the last tick
// is from where 10 000 exact periods after the first would put it.
Figures Measure(const std::vector<int64_t>& t) {
  std::vector<double> jitter;
  for (size_t i = 1; i < t.size(); ++i) jitter.push_back(std::fabs((t[i] - t[i - 1]) / 1000.0 - kPeriodUs));
  std::sort(jitter.begin(), jitter.end());
  Figures f;
  if (jitter.empty()) return f;
  f.p50 = benchsupport::Median(jitter);
  f.p99 = benchsupport::Percentile99(jitter);
  f.max = jitter.back();
  f.drift = (t.back() - t.front()) / 1000.0 - kPeriodUs * static_cast<double>(t.size() - 1);
  return f;
}

void Report(benchmark::State& state, const char* where, const Figures& f) {
  const std::string w = where;
  state.counters[w + "_jitter_p50_us"] = f.p50;
  state.counters[w + "_jitter_p99_us"] = f.p99;
  state.counters[w + "_jitter_max_us"] = f.max;
  state.counters[w + "_drift_us"] = f.drift;
}

void BM_Tick10ms(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int64_t> timerTimes(kTicks), guiTimes(kTicks);
    std::atomic<int> timerCount{0};
    int guiCount = 0;
    const sys::HWND wnd = sys::AllocateHWnd([&](sys::TMessage& m) {
      if (m.Msg == sys::UM_TICK && guiCount < kTicks) guiTimes[static_cast<size_t>(guiCount++)] = NowNs();
    });
    SurfaceMainWindow = wnd;
    StartMMTimer(10, [&] {
      const int i = timerCount.load(std::memory_order_relaxed);
      if (i < kTicks) {
        timerTimes[static_cast<size_t>(i)] = NowNs();
        timerCount.store(i + 1, std::memory_order_release);
      }
      SurfaceTimerProc();
    });
    sys::RunUntil([&] { return guiCount >= kTicks; }, kTicks * 10 + 30000);
    StopMMTimer();
    SurfaceMainWindow = 0;
    sys::DeallocateHWnd(wnd);
    timerTimes.resize(static_cast<size_t>(timerCount.load(std::memory_order_acquire)));
    guiTimes.resize(static_cast<size_t>(guiCount));
    Report(state, "timer", Measure(timerTimes));
    Report(state, "gui", Measure(guiTimes));
    state.counters["ticks"] = static_cast<double>(guiTimes.size());
  }
}
BENCHMARK(BM_Tick10ms)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
