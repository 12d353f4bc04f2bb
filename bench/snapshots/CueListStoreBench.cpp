// The cue list section (210) of a show of 200 cues on a console of 200
// input channels, each cue a copy of the one before with one fader moved:
// put into the session image as the session writer does on the GUI
// thread, and read back into a list of its own that the session's list
// then takes. The GUI thread is blocked meanwhile: the image is to take
// under 250 ms, the load under 1 s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/support/BenchFolder.h"
#include "bench/support/ConsoleWorld.h"
#include "core/lib/KXStream.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "snapshots/ModuleSnapshotList.h"
#include "snapshots/SnapshotList.h"

namespace {

using benchsupport::tBenchFolder;

constexpr int kChannels = 200;
constexpr int kCues = 200;

// The show: cue n moves channel n's fader before it is taken.
void BuildShow(const std::string& folder) {
  SetConsoleType(kTarsine5ConsoleType, folder);
  tConsoleRec rec;
  rec.nInputs[0] = kChannels;
  ConsoleRec = rec;
  benchsupport::BuildConsole(rec);
  SessionFileVersion = 1600;
  SnapshotList().Clear();
  const tConsoleSnapshot* previous = nullptr;
  for (int n = 0; n < kCues; ++n) {
    if (tChannel* ch = TheConsole->FindChannelID(uint16_t(0x0100 + n % kChannels)))
      for (int32_t i = 0; i < ch->Count(); ++i)
        if (tModule* m = ch->Module(i); m && m->ID.Module == mtFader)
          for (int32_t k = 0; k < m->Count(); ++k)
            if (tController* c = m->Controller(k)) c->Value = c->Value + 0.5f;
    previous = &SnapshotList().Add(tConsoleSnapshot::Create(previous, (n + 1) * 100, false, false, false, false));
  }
}

void EndShow() {
  SnapshotList().Clear();
  ModuleSnapshotPool().RemoveUnused();
  benchsupport::FreeConsole();
}

std::string Store(const std::string& file) {
  tKXStream s(file, kxCreate);
  SnapshotList().Store(s);
  s.Close();
  return file;
}

void BM_CueListIntoTheSessionImage(benchmark::State& state) {
  tBenchFolder folder;
  BuildShow(folder.Path);
  const std::string file = folder.Path + "/cues.bin";
  for (auto _ : state) {
    tKXStream s(file, kxCreate);
    SnapshotList().Store(s);
    benchmark::DoNotOptimize(s.Position());
    s.Discard();  // the image only: the session writer writes the file later
  }
  Store(file);
  state.counters["section bytes"] = double(std::filesystem::file_size(file));
  state.counters["pool"] = double(ModuleSnapshotPool().Held());
  EndShow();
}

void BM_CueListReadBack(benchmark::State& state) {
  tBenchFolder folder;
  BuildShow(folder.Path);
  const std::string file = Store(folder.Path + "/cues.bin");
  for (auto _ : state) {
    tKXStream s(file, kxRead);
    SnapshotList().TakeLoaded(*tSnapshotList::Load(s));
  }
  state.counters["cues"] = double(SnapshotList().Count());
  EndShow();
}

}  // namespace

BENCHMARK(BM_CueListIntoTheSessionImage)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CueListReadBack)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
