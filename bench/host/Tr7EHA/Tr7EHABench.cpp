// Words per second and one-way latency through Tr7EHA between a TCP console
// and the engine stream device (a pseudo-terminal), and the program's CPU use
// while idle with a console connected.
#include "HostProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "bench/support/Percentiles.h"

using namespace tr7test;
using Clock = std::chrono::steady_clock;

namespace {

// The console is declared after the host and so is destroyed first: the client goes away before
// the host process object. It is a pointer because it can only be made once the host has started.
struct Rig {
  HostProcess host;
  std::unique_ptr<Client> console;
  bool ok = false;
  Rig() {
    ok = host.start();
    if (ok) console = std::make_unique<Client>(host.port(52000));
    // The short circuit matters: console is still null when the start failed.
    ok = ok && console->ok();
  }
};

// One rig serves all benchmarks, started on first use and kept until the program exits. A failed
// start is therefore not retried, and each benchmark skips with the same error. Words left unread
// by one benchmark would reach the next, so each reads back all it sends.
Rig& TheRig() {
  static Rig rig;
  return rig;
}

std::vector<std::uint32_t> Block(std::size_t n) {
  std::vector<std::uint32_t> words(n);
  // The multiplier is odd, so no two words of a block are equal and a lost, doubled or swapped
  // word shows in the comparison. The words begin 0, 2654435761, 1013904226, the last being
  // 5308871522 cut to 32 bits.
  for (std::size_t i = 0; i < n; ++i) words[i] = static_cast<std::uint32_t>(i * 2654435761u);
  return words;
}

// 65536 words, 256 KiB in each direction per iteration.
constexpr std::size_t kBlockWords = 1 << 16;

void BM_ConsoleToDevice(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.ok) return state.SkipWithError("Tr7EHA did not start");
  auto words = Block(kBlockWords);
  for (auto _ : state) {
    // Sending runs in its own thread so that reading goes on meanwhile; a block this size could
    // otherwise fill the buffers on the way and stall the sender.
    std::thread sender([&] { rig.console->send_words(words); });
    auto got = rig.host.stream().read_words(words.size(), std::chrono::seconds(30));
    // Joined before the check, because returning with a joinable thread would end the program.
    sender.join();
    if (got != words) return state.SkipWithError("words lost or changed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlockWords));
}

void BM_DeviceToConsole(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.ok) return state.SkipWithError("Tr7EHA did not start");
  auto words = Block(kBlockWords);
  for (auto _ : state) {
    std::thread writer([&] { rig.host.stream().write_words(words); });
    auto got = rig.console->read_words(words.size(), std::chrono::seconds(30));
    writer.join();
    if (got != words) return state.SkipWithError("words lost or changed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlockWords));
}

// Both directions at once: the console sends while the engine answers.
void BM_BothWays(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.ok) return state.SkipWithError("Tr7EHA did not start");
  auto words = Block(kBlockWords);
  for (auto _ : state) {
    std::vector<std::uint32_t> atDevice, atConsole;
    std::thread sender([&] { rig.console->send_words(words); });
    std::thread writer([&] { rig.host.stream().write_words(words); });
    // The device side needs a reader of its own, as this thread reads the console side. atDevice
    // may be looked at only after the join.
    std::thread deviceReader(
        [&] { atDevice = rig.host.stream().read_words(words.size(), std::chrono::seconds(30)); });
    atConsole = rig.console->read_words(words.size(), std::chrono::seconds(30));
    sender.join();
    writer.join();
    deviceReader.join();
    if (atDevice != words || atConsole != words) return state.SkipWithError("words lost or changed");
  }
  // Words per second in each direction.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlockWords));
}

// Sorts the caller's samples in place, which also makes the last one the maximum. Without samples
// no counters are set.
void ReportPercentiles(benchmark::State& state, std::vector<double>& us) {
  std::sort(us.begin(), us.end());
  if (us.empty()) return;
  state.counters["p50_us"] = benchsupport::Median(us);
  state.counters["p99_us"] = benchsupport::Percentile99(us);
  state.counters["max_us"] = us.back();
}

void BM_LatencyConsoleToDevice(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.ok) return state.SkipWithError("Tr7EHA did not start");
  std::vector<double> us;
  std::uint32_t n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    // One word is under way at a time, so the figure is the delay of a single word and not of a
    // queue. The counter n is the payload, which tells a late word from the expected one.
    rig.console->send_words({n});
    auto got = rig.host.stream().read_words(1, std::chrono::seconds(5));
    auto t1 = Clock::now();
    // The clock is read before this check, and a failed run returns without reporting percentiles.
    if (got.size() != 1 || got[0] != n) return state.SkipWithError("word lost");
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    ++n;
  }
  ReportPercentiles(state, us);
}

void BM_LatencyDeviceToConsole(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.ok) return state.SkipWithError("Tr7EHA did not start");
  std::vector<double> us;
  std::uint32_t n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    rig.host.stream().write_words({n});
    auto got = rig.console->read_words(1, std::chrono::seconds(5));
    auto t1 = Clock::now();
    if (got.size() != 1 || got[0] != n) return state.SkipWithError("word lost");
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    ++n;
  }
  ReportPercentiles(state, us);
}

// User plus system time of a process that must still be running: 120 and 30 ticks at 100 ticks a
// second give 1.5 s.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), {});
  // The second field is the program name in brackets, which may itself hold spaces or brackets.
  // Starting two characters after the last bracket makes field 3 the first one read.
  std::istringstream s(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; i <= 15; ++i) {
    s >> field;
    if (i == 14) utime = std::stoul(field);
    if (i == 15) stime = std::stoul(field);
  }
  return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

void BM_IdleCpu(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.ok) return state.SkipWithError("Tr7EHA did not start");
  double percent = 0;
  for (auto _ : state) {
    double c0 = ProcessCpuSeconds(rig.host.pid());
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double c1 = ProcessCpuSeconds(rig.host.pid());
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    // Measured against the real time slept: 0.03 s of CPU in 3 s is 1 percent. At 100 ticks a
    // second the smallest step is about 0.33 percent.
    percent = 100.0 * (c1 - c0) / wall;
  }
  state.counters["cpu_percent_of_one_core"] = percent;
}

}  // namespace

// Real time is used throughout because the work is done in other threads and another process,
// which this thread's CPU time would miss.
BENCHMARK(BM_ConsoleToDevice)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_DeviceToConsole)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BothWays)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
// A fixed 5000 samples leave about 50 above the 99th percentile.
BENCHMARK(BM_LatencyConsoleToDevice)->Unit(benchmark::kMicrosecond)->Iterations(5000)->UseRealTime();
BENCHMARK(BM_LatencyDeviceToConsole)->Unit(benchmark::kMicrosecond)->Iterations(5000)->UseRealTime();
// One iteration is enough, as it already spans the 3 s sleep.
BENCHMARK(BM_IdleCpu)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
