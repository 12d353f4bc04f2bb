// A fader of bay 1 moved 1000 times at a steady pace on the simulated work
// surface while the console's screens paint (the engine simulator's meters
// moving), in the normal run of the whole-system tests: Tarsine5, Tr7EHA
// and surfacesim as processes on a display of the bench's own. The times
// are the console's own, from its timing record (TARSINE_TIMING_FILE):
// from the fader frame's bytes reaching the console's port ("com-in") to
// the first engine word of that fader leaving for the engine host
// ("engine-out"), and how late the main form handled each tick after the
// timer thread posted it ("tick-late"). Also reported, as milliseconds of
// the GUI thread per second, where the thread spent its time between ticks:
// painting and transferring the screens, timers, posted messages and idle
// work that held it 2 ms or more (0.5 ms for a paint).
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/console/program/NormalRun.h"

namespace {

using namespace std::chrono_literals;

struct tMark {
  std::string Name;
  uint64_t Key;
  uint64_t Micros;
};

std::vector<tMark> ReadMarks(const std::string& file) {
  std::vector<tMark> marks;
  std::ifstream in(file);
  std::string name, key;
  uint64_t micros;
  while (in >> name >> key >> micros) marks.push_back({name, std::stoull(key, nullptr, 16), micros});
  return marks;
}

// The fader frame (length, '2', fader, position) in the first bytes of a
// read, as the surface simulator sends it.
bool HoldsFaderFrame(uint64_t key, int fader, int& position) {
  for (int i = 0; i + 3 < 8; ++i) {
    const auto b = [&](int n) { return int((key >> (8 * (i + n))) & 0xFF); };
    if (b(0) == 4 && b(1) == '2' && b(2) == fader) {
      position = b(3);
      return true;
    }
  }
  return false;
}

void Report(benchmark::State& state, const char* prefix, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  const auto at = [&](size_t permille) { return ms[std::min(ms.size() - 1, ms.size() * permille / 1000)]; };
  const std::string p = prefix;
  state.counters[p + "_p50_ms"] = at(500);
  state.counters[p + "_p90_ms"] = at(900);
  state.counters[p + "_p99_ms"] = at(990);
  state.counters[p + "_max_ms"] = ms.back();
  state.counters[p + "_n"] = double(ms.size());
}

constexpr int kPort = 1;   // bay 1
constexpr int kFader = 0;
constexpr int kMoves = 1000;

void BM_FaderToEngineWhilePainting(benchmark::State& state) {
  const auto pace = std::chrono::microseconds(state.range(0));
  for (auto _ : state) {
    programtest::NormalRun run;
    run.engine.SetMetersMoving(true);
    run.SurfaceCommands = true;
    const std::string record = run.Folder() + "/timing.txt";
    run.Environment.push_back({"TARSINE_TIMING_FILE", record});
    std::string why;
    if (!run.Start(why)) return state.SkipWithError(why.c_str());
    // The screens settle after the start before the moves begin.
    std::this_thread::sleep_for(2s);
    const std::string f = std::to_string(kPort) + " " + std::to_string(kFader);
    if (run.SurfaceCommand("touch " + f + " 1") != "ok") return state.SkipWithError("surfacesim did not answer");
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < kMoves; ++i) {
      // Every move a position other than the one before.
      const int position = 16 + (i * 37) % 200;
      if (run.SurfaceCommand("fader " + f + " " + std::to_string(position)) != "ok")
        return state.SkipWithError("surfacesim did not answer");
      next += pace;
      std::this_thread::sleep_until(next);
    }
    run.SurfaceCommand("touch " + f + " 0");
    std::this_thread::sleep_for(500ms);
    if (run.console->Close(30s) != 0) return state.SkipWithError("the console did not end in order");
    // The whole record stays where TARSINE_BENCH_TIMING_COPY says, for a
    // closer look.
    if (const char* copy = std::getenv("TARSINE_BENCH_TIMING_COPY"); copy && *copy)
      std::filesystem::copy_file(record, copy, std::filesystem::copy_options::overwrite_existing);
    const std::vector<tMark> marks = ReadMarks(record);

    // The frames of the moves, and the window they span.
    std::vector<uint64_t> frames;
    for (const tMark& m : marks) {
      int position;
      if (m.Name == "com-in" && HoldsFaderFrame(m.Key, kFader, position)) frames.push_back(m.Micros);
    }
    if (frames.size() < kMoves / 2) return state.SkipWithError("the fader frames are not in the timing record");
    const uint64_t from = frames.front(), to = frames.back() + 200000;
    // The fader's engine message: the one sent most often while the fader
    // moved, against as long a time before the moves.
    std::map<uint64_t, long> count;
    for (const tMark& m : marks)
      if (m.Name == "engine-out") {
        if (m.Micros >= from && m.Micros <= to) ++count[m.Key];
        else if (m.Micros + (to - from) >= from && m.Micros < from) --count[m.Key];
      }
    if (count.empty()) return state.SkipWithError("no engine words in the timing record");
    const uint64_t faderKey =
        std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    std::vector<uint64_t> words;
    for (const tMark& m : marks)
      if (m.Name == "engine-out" && m.Key == faderKey) words.push_back(m.Micros);
    std::vector<double> latency;
    for (uint64_t t : frames) {
      auto it = std::lower_bound(words.begin(), words.end(), t);
      if (it != words.end() && *it - t < 1000000) latency.push_back(double(*it - t) / 1000.0);
    }
    Report(state, "fader", latency);
    std::vector<double> late;
    std::map<std::string, double> busy;
    for (const tMark& m : marks) {
      if (m.Micros < from || m.Micros > to) continue;
      if (m.Name == "tick-late") late.push_back(double(m.Key) / 1000.0);
      // Handlers keep their message number or interval in the key's high half.
      const double took = double(m.Key & 0xFFFFFFFFu) / 1000.0;
      if (m.Name == "paint" || m.Name == "flush") busy[m.Name] += took;
      if (m.Name == "loop-posted") busy["posted_" + std::to_string(m.Key >> 32)] += took;
      if (m.Name == "loop-timer") busy["timer_" + std::to_string(m.Key >> 32)] += took;
      if (m.Name == "loop-idle") busy["idle"] += took;
    }
    Report(state, "tick_late", late);
    const double seconds = double(to - from) / 1e6;
    for (const auto& [name, ms] : busy) state.counters["gui_" + name + "_ms_per_s"] = ms / seconds;
    state.counters["fader_engine_id"] = double((faderKey >> 32) & 0xFFFF);
  }
}
BENCHMARK(BM_FaderToEngineWhilePainting)->Arg(13000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
