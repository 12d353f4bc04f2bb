// The largest console the console type allows: built from its record (with
// its default banks), its console section stored through the persistence
// stream into a file, and read back. Argument 0 takes every channel maximum
// of the type's table; argument 1 keeps to what the engine can run (its
// channel paths, its busses shared by auxes and groups, its matrix size).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/BenchFolder.h"
#include "bench/support/ConsoleWorld.h"
#include "core/lib/KXStream.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/EngineAddressing.h"
#include "core/model/RTControl.h"

namespace {

int gKind = 0;

tConsoleRec LargestRecord() {
  auto max = [](int type) { return ConsoleTypeTableValue(type, kTarsine5ConsoleType); };
  tConsoleRec rec;
  if (gKind == 1) {
    const int busses = MaxBusses(kTarsine5ConsoleType);
    rec.nInputs[0] = uint16_t(MaxChannelPaths(kTarsine5ConsoleType));
    rec.nAuxes[0] = uint16_t(busses / 2);
    rec.nGroups[0] = uint16_t(busses / 2);
    rec.nControlGroups = uint8_t(max(10));
    rec.nMatrixInputs = uint8_t(MaxMatrixSize(kTarsine5ConsoleType));
    rec.nMatrixOutputs = uint8_t(MaxMatrixSize(kTarsine5ConsoleType));
    rec.nGraphicEQs = uint8_t(max(17));
    rec.nMultiGroups = uint8_t(max(18));
    return rec;
  }
  rec.nInputs[0] = max(1);
  rec.nAuxes[0] = max(5);
  rec.nGroups[0] = max(6);
  rec.nControlGroups = uint8_t(max(10));
  rec.nMatrixInputs = uint8_t(max(15));
  rec.nMatrixOutputs = uint8_t(max(16));
  rec.nGraphicEQs = uint8_t(max(17));
  rec.nMultiGroups = uint8_t(max(18));
  rec.nSoftChannels = uint8_t(max(13));
  return rec;
}

using benchsupport::FreeConsole;

void BuildLargest() {
  benchsupport::BuildConsole(LargestRecord());
}

// One folder for the run, removed when the program ends.
std::string BenchFile() {
  static benchsupport::tBenchFolder folder;
  return folder.Path + "/console.bin";
}

void StoreSection(const std::string& path) {
  tKXStream s(path, kxCreate);
  TheConsole->Store(s);
  s.Close();
}

// The first build in a process is the one the console program pays at
// start: every block of memory comes fresh from the system. Each iteration
// builds in a child of its own (forked before anything here has built), so
// no heap is warm. Registered first so that the parent's heap is still
// small when it forks.
struct tFirstBuild {
  double Seconds = -1;
  double UserSeconds = 0;
  double SystemSeconds = 0;
  long MinorFaults = 0;
};

double Seconds(const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; }

tFirstBuild FirstBuildInChild() {
  tFirstBuild r;
  int fds[2];
  if (::pipe(fds) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    tFirstBuild c;
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto t0 = std::chrono::steady_clock::now();
    BuildLargest();
    c.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ::getrusage(RUSAGE_SELF, &after);
    c.UserSeconds = Seconds(after.ru_utime) - Seconds(before.ru_utime);
    c.SystemSeconds = Seconds(after.ru_stime) - Seconds(before.ru_stime);
    c.MinorFaults = after.ru_minflt - before.ru_minflt;
    const ssize_t n = ::write(fds[1], &c, sizeof c);
    ::_exit(n == ssize_t(sizeof c) ? 0 : 1);
  }
  ::close(fds[1]);
  if (pid > 0) {
    if (::read(fds[0], &r, sizeof r) != ssize_t(sizeof r)) r.Seconds = -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) r.Seconds = -1;
  }
  ::close(fds[0]);
  return r;
}

void BM_BuildLargestConsoleFirst(benchmark::State& state) {
  gKind = int(state.range(0));
  tFirstBuild sum;
  int n = 0;
  for (auto _ : state) {
    const tFirstBuild r = FirstBuildInChild();
    if (r.Seconds < 0) {
      state.SkipWithError("the child building the console failed");
      break;
    }
    state.SetIterationTime(r.Seconds);
    sum.UserSeconds += r.UserSeconds;
    sum.SystemSeconds += r.SystemSeconds;
    sum.MinorFaults += r.MinorFaults;
    ++n;
  }
  if (n == 0) return;
  state.counters["user_s"] = sum.UserSeconds / n;
  state.counters["sys_s"] = sum.SystemSeconds / n;
  state.counters["minor_faults"] = double(sum.MinorFaults) / n;
}
BENCHMARK(BM_BuildLargestConsoleFirst)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BuildLargestConsole(benchmark::State& state) {
  gKind = int(state.range(0));
  int channels = 0;
  long controllers = 0;
  for (auto _ : state) {
    BuildLargest();
    state.PauseTiming();
    channels = 0;
    controllers = 0;
    TheConsole->ForEachChannel([&](tChannel* c) {
      ++channels;
      for (int32_t m = 0; m < c->Count(); ++m) controllers += c->Module(m)->Count();
    });
    FreeConsole();
    state.ResumeTiming();
  }
  state.counters["channels"] = channels;
  state.counters["controllers"] = double(controllers);
}
BENCHMARK(BM_BuildLargestConsole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same once a console of that size has been built and freed in the
// process: a rebuild (a new show, a console type change) in a running
// program.
void BM_BuildLargestConsoleWarm(benchmark::State& state) {
  gKind = int(state.range(0));
  BuildLargest();
  FreeConsole();
  for (auto _ : state) {
    BuildLargest();
    state.PauseTiming();
    FreeConsole();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildLargestConsoleWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StoreLargestConsole(benchmark::State& state) {
  gKind = int(state.range(0));
  BuildLargest();
  const std::string path = BenchFile();
  for (auto _ : state) StoreSection(path);
  state.counters["bytes"] = double(std::filesystem::file_size(path));
  FreeConsole();
}
BENCHMARK(BM_StoreLargestConsole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Loads the stored largest console once per iteration; withModules also
// gives the channels their modules, as a session load does.
void LoadLargest(benchmark::State& state, bool withModules) {
  gKind = int(state.range(0));
  BuildLargest();
  const std::string path = BenchFile();
  StoreSection(path);
  for (auto _ : state) {
    state.PauseTiming();
    delete TheConsole;
    TheConsole = nullptr;
    InitialiseEngineChannelPools();
    ClearRTControlQueues();
    state.ResumeTiming();
    tKXStream s(path, kxRead);
    auto* console = new tConsole(s);
    if (withModules) console->CreateModules();
  }
  state.counters["bytes"] = double(std::filesystem::file_size(path));
  FreeConsole();
}

void BM_LoadLargestConsole(benchmark::State& state) { LoadLargest(state, false); }
BENCHMARK(BM_LoadLargestConsole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What a session load does with the section read: the channels get their
// modules.
void BM_LoadLargestConsoleWithModules(benchmark::State& state) { LoadLargest(state, true); }
BENCHMARK(BM_LoadLargestConsoleWithModules)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
