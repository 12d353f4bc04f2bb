// The main form's quarter-frame tick under load, and the console program's
// start-up. The tick runs every 10 ms and must leave the GUI thread most of
// that: the figure is one tick with 10 000 queued control inputs and a full
// meter list of 8192 meters, on a tick that does the every-fourth-count
// work as well. Start-up is the time from starting Tarsine5 in its offline
// run to its "End Initialising".
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchFolder.h"
#include "bench/support/ConsoleProgram.h"
#include "console/ConsoleSettings.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/lib/FiFo.h"
#include "core/lib/Globals.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "core/engine/EngineHooks.h"
#include "core/model/MeterLists.h"
#include "ui/kit/Indicators32.h"

namespace {

void BM_TickWithQueuedInputsAndMeters(benchmark::State& state) {
  const int inputs = int(state.range(0));
  const int meters = int(state.range(1));
  // 1: the inputs include the dynamics controls, whose mode changes
  // re-address meters and restart metering within the tick.
  const bool withDynamics = state.range(2) != 0;
  benchsupport::tBenchFolder folder;
  benchsupport::PrepareConsoleProgram(folder.Path);
  auto form = benchsupport::StartOfflineMaster();
  form->TickRunning = true;

  // A full meter list beside the console's own meters.
  tControllerLibrary meterLib;
  meterLib.DataType = dtMeter;
  meterLib.ControllerID = 32;
  std::vector<std::unique_ptr<tController>> meterControls;
  for (int m = int(DMAList.Count()); m < meters; ++m) {
    meterControls.push_back(std::make_unique<tController>(nullptr, &meterLib));
    tEngineHeader h;
    h.Parameter = 206;
    h.Band = uint16_t(m >> 12);
    h.Channel = uint16_t(m & 0xFFF);
    DMAList.ChangeMeter(meterControls.back().get(), h);
  }
  DMAList.BuildMeterIndex();
  // Metering runs: started with the full list and acknowledged by the
  // engine, as after a console build.
  DMAList.Stop();
  DMAList.ReceiveMeterCountAck(0);
  DMAList.Start();
  DMAList.ReceiveMeterCountAck(uint32_t(DMAList.MeterCount()));

  // The controllers that take the inputs: the sends, EQ, dynamics, filter,
  // fader, pan and socket controls of the console.
  std::vector<tController*> controls;
  TheConsole->ForEachModule([&](tModule* module) {
    const uint8_t type = module->ID.Module;
    if (type == 5 && !withDynamics) return;
    if (type != 2 && type != 4 && type != 5 && type != 7 && type != 12 && type != 13 && type != 17 && type != 18)
      return;
    for (int i = 0; i < module->Count(); ++i) {
      tController* c = module->Controller(i);
      if (c->Lib && c->Lib->DataType != dtMeter) controls.push_back(c);
    }
  });
  if (controls.empty()) {
    state.SkipWithError("the console has no controls");
    return;
  }
  uint32_t count = 1000;
  float v = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ClearRTControlQueues();
    v = v > 0.5f ? 0.1f : 0.9f;
    for (int i = 0; i < inputs; ++i) controls[size_t(i) % controls.size()]->NonSurfaceInput(0, v);
    count += 4;  // every tick also does the every-fourth-count work
    TickCount = count;
    form->LastQFCount = count - 4;
    state.ResumeTiming();
    form->QFTimerEvent();
  }
  state.counters["queued"] = double(InputQueue().Count());
  state.counters["meters"] = double(DMAList.Count());
  state.counters["controls"] = double(controls.size());
  ClearRTControlQueues();
  DMAList.Clear();
  meterControls.clear();
  form.reset();
  delete TheConsole;
  TheConsole = nullptr;
  SetLogConsoleFolder(nullptr);
}
BENCHMARK(BM_TickWithQueuedInputsAndMeters)->Args({10000, 8192, 0})->Args({10000, 8192, 1})->Unit(benchmark::kMillisecond);

// Starts the program offline and waits for its "End Initialising" line.
void BM_StartUpOffline(benchmark::State& state) {
  const std::string program = std::string(TARSINE_BINARY_DIR) + "/console/Tarsine5";
  for (auto _ : state) {
    state.PauseTiming();
    benchsupport::tBenchFolder folder;
    std::ofstream(folder.Path + "/offline.ini").put('\n');
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    state.ResumeTiming();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      if (::chdir(folder.Path.c_str()) != 0) ::_exit(126);
      ::setenv("TARSINE_HOME", folder.Path.c_str(), 1);
      ::setenv("TARSINE_HEADLESS", "1", 1);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    bool started = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!started && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[512];
      const ssize_t n = ::read(out[0], chunk, sizeof chunk);
      if (n <= 0) break;
      text.append(chunk, size_t(n));
      started = text.find("Tarsine5: End Initialising\n") != std::string::npos;
    }
    state.PauseTiming();
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ::close(out[0]);
    if (!started) {
      state.SkipWithError("Tarsine5 did not reach the end of its start-up");
      return;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpOffline)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
