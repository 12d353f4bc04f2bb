// The snapshot match of 1000 plug-in snapshots against 1000 cues, the
// figure to hold: under 20 ms, so that a session load's check does not hold
// the console up. Two lists: every snapshot one step off its cue (a delete
// and an insert each), and lists that agree but for every name (a rename
// each). The calls to the plug-in server are counted, not sent.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "network/PluginLink.h"

namespace {

std::vector<tWavesCue> BenchCues() {
  std::vector<tWavesCue> cues;
  for (int i = 0; i < 1000; ++i) cues.push_back({100 * (i + 1), "Cue " + std::to_string(i + 1)});
  return cues;
}

void MatchAgainst(benchmark::State& state, const std::vector<tWavesSnapshotItem>& list) {
  const std::vector<tWavesCue> cues = BenchCues();
  int calls = 0;
  tWavesMatchCalls m;
  m.Connected = [] { return true; };
  m.Delete = [&](int) { ++calls; };
  m.Insert = [&](int, const std::string&) { ++calls; };
  m.Rename = [&](int, const std::string&) { ++calls; };
  m.StoreRange = [&](int, int) { ++calls; };
  for (auto _ : state) {
    calls = 0;
    benchmark::DoNotOptimize(MatchWavesSnapshotLists(cues, list, m));
  }
  state.counters["calls"] = calls;
}

void BM_MatchWavesSnapshotsShifted(benchmark::State& state) {
  std::vector<tWavesSnapshotItem> list;
  for (int i = 0; i < 1000; ++i) list.push_back({i, 100 * (i + 1) - 50, "Cue " + std::to_string(i + 1)});
  MatchAgainst(state, list);
}
BENCHMARK(BM_MatchWavesSnapshotsShifted)->Unit(benchmark::kMillisecond);

void BM_MatchWavesSnapshotsRenamed(benchmark::State& state) {
  std::vector<tWavesSnapshotItem> list;
  for (int i = 0; i < 1000; ++i) list.push_back({i, 100 * (i + 1), "Old " + std::to_string(i + 1)});
  MatchAgainst(state, list);
}
BENCHMARK(BM_MatchWavesSnapshotsRenamed)->Unit(benchmark::kMillisecond);

}  // namespace
