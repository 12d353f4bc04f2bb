// What both bridge benchmarks need: a free loopback port for the library to
// listen on, and the median and 99th percentile of the measured times.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/net/Net.h"

namespace bridgebench {

inline uint16_t FreeLoopbackPort(bool udp) {
  int h = udp ? net::CreateUdp() : net::CreateTcp();
  net::Bind(h, net::LoopbackAddress, 0);
  uint32_t a = 0;
  uint16_t p = 0;
  net::LocalAddress(h, a, p);
  net::Close(h);
  return p;
}

inline void ReportMedianAndP99(benchmark::State& state, std::vector<double> ms, const char* countName) {
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters[countName] = static_cast<double>(ms.size());
}

}  // namespace bridgebench
