// Saving and loading the session of the largest console the engine can run
// (its channel paths, its busses shared by auxes and groups, its matrix
// size), with every section this console writes: the save is the memory
// image and its write to disk, the load reads the file and puts the
// session's values back onto the new console tree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/BenchFolder.h"
#include "bench/support/ConsoleWorld.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/EngineAddressing.h"
#include "core/model/RTControl.h"

namespace {

using benchsupport::tBenchFolder;

void BuildLargest(const std::string& folder) {
  SetConsoleType(kTarsine5ConsoleType, folder);
  auto max = [](int type) { return ConsoleTypeTableValue(type, kTarsine5ConsoleType); };
  tConsoleRec rec;
  const int busses = MaxBusses(kTarsine5ConsoleType);
  // Every input path takes its own channel of the engine's input pool.
  rec.nInputs[0] = uint16_t(std::min(MaxChannelPaths(kTarsine5ConsoleType), EngineChannelPoolSize(0)));
  // Mono auxes and groups share the busses left beside the console's own:
  // as many as the console takes without an aux or group short of a buss.
  rec.nAuxes[0] = uint16_t((busses - kConsoleOwnBusses) / 2);
  rec.nGroups[0] = uint16_t((busses - kConsoleOwnBusses) / 2);
  rec.nControlGroups = uint8_t(max(10));
  rec.nMatrixInputs = uint8_t(MaxMatrixSize(kTarsine5ConsoleType));
  rec.nMatrixOutputs = uint8_t(MaxMatrixSize(kTarsine5ConsoleType));
  rec.nGraphicEQs = uint8_t(max(17));
  rec.nMultiGroups = uint8_t(max(18));
  ConsoleRec = rec;
  benchsupport::BuildConsole(rec);
  TheConsole->BuildBanks();
}

void EndLargest() {
  delete TheConsole;
  TheConsole = nullptr;
  ClearRTControlQueues();
}

void BM_SaveLargestSession(benchmark::State& state) {
  tBenchFolder folder;
  BuildLargest(folder.Path);
  if (ChannelGlobals.AllocationFailureTold) {
    state.SkipWithError("the console does not fit the engine");
    EndLargest();
    return;
  }
  const std::string file = folder.Path + "/largest.ses";
  for (auto _ : state) {
    if (SaveSessionFile(file, fkind::Session) != 0) state.SkipWithError("save failed");
  }
  state.counters["bytes"] = double(std::filesystem::file_size(file));
  EndLargest();
}

void BM_LoadLargestSession(benchmark::State& state) {
  tBenchFolder folder;
  BuildLargest(folder.Path);
  if (ChannelGlobals.AllocationFailureTold) {
    state.SkipWithError("the console does not fit the engine");
    EndLargest();
    return;
  }
  const std::string file = folder.Path + "/largest.ses";
  if (SaveSessionFile(file, fkind::Session) != 0) state.SkipWithError("save failed");
  for (auto _ : state) {
    if (LoadSessionFile(file, fkind::Detect) != 0) state.SkipWithError("load failed");
    ProcessQueuedInputs();
  }
  EndLargest();
}

}  // namespace

BENCHMARK(BM_SaveLargestSession)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadLargestSession)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
