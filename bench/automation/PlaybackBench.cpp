// Playback and chase of 1000 automated controls in play mode, whose events
// fill a minute: one event per control every 4 quarter frames, 1.5 million
// in all. Two spreads for playing: staggered (a quarter of the controls
// change on each quarter frame) and aligned (all 1000 change on the same
// quarter frame, every fourth tick: the worst tick a mix gives).
//
// Playing: the transport plays; each iteration is one tick a quarter frame
// later, as the main form runs it: the events fall due (PlayAutomationEvents)
// and the real-time controls take them from the input queue
// (ServiceRTControls). Chasing: the transport stands at a new time each
// iteration, and ServiceAutomation sets every control to its level there;
// the controls take them. Two ways the standing time moves: located (far
// each time, so the play position walks much of the chain) and jogged (one
// event spacing a tick, the scrub of a jog wheel). Each new time is at least
// one event spacing from the last, so every control takes a new level. The
// screens' entries are dropped outside the time.
//
// Reported: the time of one tick (p50, p99, max, microseconds), the
// controls fed a tick, and how many controls stand at their automation
// level after the last one (all 1000 when playback and chase work). A tick
// lasts 10 ms; playback or chase should stay under 2 ms of it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "automation/AutomationRecorder.h"
#include "bench/automation/AutomatedControls.h"

namespace {

using namespace benchautomation;

constexpr int32_t kSpacing = 4;
// Playing and jogging start here, a locate into the minute.
constexpr int32_t kPlayFrom = 400;
constexpr int kPlayTicks = 5000;
constexpr int kLocates = 2000, kJogs = 1000;
// Between two located times, wrapping round the minute: 1237 quarter frames
// on, or 4762 back.
constexpr int32_t kLocateStep = 1237;

// Times in order, so that every event goes on at the end of the chain.
// Each control's events count up, so that no two in a row have one level.
void MakeAutomation(const tAutomatedControls& Controls, bool Aligned) {
  EventsList.ClearEvents();
  for (int32_t t = 1; t <= kMinute; ++t)
    for (int c = 0; c < kControls; ++c)
      if ((Aligned ? t : t + c) % kSpacing == 0)
        EventsList.CreateEvent(Controls.Controls[size_t(c)].get(), t, float(t / kSpacing), 0);
}

struct tTicks {
  std::vector<double> Micros;
  double Fed = 0;
  explicit tTicks(int64_t Count) { Micros.reserve(size_t(Count)); }
  void Report(benchmark::State& state, int AtLevel) {
    std::sort(Micros.begin(), Micros.end());
    const auto at = [&](size_t permille) { return Micros[std::min(Micros.size() - 1, Micros.size() * permille / 1000)]; };
    state.counters["tick_p50_us"] = at(500);
    state.counters["tick_p99_us"] = at(990);
    state.counters["tick_max_us"] = Micros.back();
    state.counters["fed_per_tick"] = Fed / double(Micros.size());
    state.counters["at_level"] = AtLevel;
    state.counters["events"] = EventsList.EventsCount;
  }
};

double MicrosSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - Start).count();
}

void Play(benchmark::State& state, bool Aligned) {
  tAutomatedControls controls(amPlay);
  MakeAutomation(controls, Aligned);
  // Located, then Play: the pass starts at the located time.
  SetTransport(tsStop | tsStopSteady);
  int32_t t = kPlayFrom;
  CurrentTimecode.store(t);
  ServiceAutomation(t);
  ServiceRTControls();
  DropDisplayEntries();
  SetTransport(tsPlay | tsPlaySteady);
  tTicks ticks(state.max_iterations);
  for (auto _ : state) {
    ++t;
    CurrentTimecode.store(t);
    const auto start = std::chrono::steady_clock::now();
    PlayAutomationEvents(t);
    ticks.Fed += InputQueue().Count();
    ServiceRTControls();
    ticks.Micros.push_back(MicrosSince(start));
    DropDisplayEntries();
  }
  ticks.Report(state, controls.AtLevel(t));
}

void Chase(benchmark::State& state, bool Jogging) {
  tAutomatedControls controls(amPlay);
  MakeAutomation(controls, false);
  SetTransport(tsStop | tsStopSteady);
  tTicks ticks(state.max_iterations);
  int32_t t = kPlayFrom;
  int i = 0;
  for (auto _ : state) {
    t = Jogging ? t + kSpacing : 1 + int32_t(int64_t(++i) * kLocateStep % (kMinute - 1));
    CurrentTimecode.store(t);
    const auto start = std::chrono::steady_clock::now();
    ServiceAutomation(t);
    ticks.Fed += InputQueue().Count();
    ServiceRTControls();
    ticks.Micros.push_back(MicrosSince(start));
    DropDisplayEntries();
  }
  ticks.Report(state, controls.AtLevel(t));
}

void BM_PlayStaggered(benchmark::State& state) { Play(state, false); }
void BM_PlayAligned(benchmark::State& state) { Play(state, true); }
void BM_ChaseAfterLocates(benchmark::State& state) { Chase(state, false); }
void BM_ChaseWhileJogging(benchmark::State& state) { Chase(state, true); }

}  // namespace

BENCHMARK(BM_PlayStaggered)->Iterations(kPlayTicks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayAligned)->Iterations(kPlayTicks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChaseAfterLocates)->Iterations(kLocates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChaseWhileJogging)->Iterations(kJogs)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
