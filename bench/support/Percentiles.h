// A benchmark's measured times: each taken, then their median and 99th
// percentile.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace benchsupport {

// Milliseconds since Start.
inline double MsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

// Both take the times sorted and not empty.
inline double Median(const std::vector<double>& Sorted) { return Sorted[Sorted.size() / 2]; }
inline double Percentile99(const std::vector<double>& Sorted) {
  return Sorted[std::min(Sorted.size() - 1, Sorted.size() * 99 / 100)];
}

inline void ReportMedianAndP99(benchmark::State& state, std::vector<double> ms, const char* countName) {
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = Median(ms);
  state.counters["p99_ms"] = Percentile99(ms);
  state.counters[countName] = static_cast<double>(ms.size());
}

}  // namespace benchsupport
