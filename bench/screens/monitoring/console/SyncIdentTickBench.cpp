// One pass of the main form's 100 ms repeat timer over the audio sync
// watchdog and the ident tone sequencer, on a console of the Tarsine5's
// default size: idle (no ident kind on) and with each ident kind, and the
// stereo and surround kinds together, running. The watchdog's source is
// present, so it restarts its count on every pass, as it does through a
// show. The figure to hold: under 0.1 ms a pass.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <string>

#include "bench/support/BufferedLink.h"
#include "bench/support/ConsoleWorld.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/engine/AudioEngine.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "platform/sys/Sys.h"
#include "screens/monitoring/console/AudioSync.h"
#include "screens/monitoring/console/Oscillator.h"

namespace {

// The sources' codes of the engine's numbering.
constexpr uint16_t kMaster = 0, kWordClock = 12;
// Group 1550: the frequency and the ident kinds.
constexpr uint16_t kOscillator = 1550, kFrequency = 1, kIdentKind = 3;
// The ident kinds' bits, one benchmark argument a set of them.
constexpr int kStereoID = 1, kGLITS = 2, kBLITS = 4, kEBU = 8;

struct tSyncIdentWorld {
  tSyncIdentWorld() {
    char pattern[] = "/tmp/syncidentbenchXXXXXX";
    const std::string folder = mkdtemp(pattern);
    sys::SetProgramFolder(folder);
    SetConsoleType(kTarsine5ConsoleType, folder);
    FreeCommandList();
    InstallAudioSyncCommands();
    InstallOscillator();
    ConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
    ConsoleRec.SampleFrequency = 48000;
    benchsupport::BuildConsole(ConsoleRec);
    ConsoleOptions.PrimarySyncSource = kWordClock;
    ConsoleOptions.BackupSyncSource = kMaster;
    ConsoleOptions.AudioSyncToBackup = false;
    EngineSampleRates[kWordClock] = 48000;
    EngineSampleRates[kMaster] = 48000;
    // Every stereo and surround aux and group buss is marked, as for a
    // line check before a show: the sequences switch all their legs.
    for (const int type : {int(cgAuxOutputs), int(cgGroupOutputs)}) {
      tGroup* busses = tConsole::FindGroup(type);
      for (int i = 0; busses && i < busses->Count(); ++i) {
        tChannel* buss = busses->Channel(i);
        tModule* trim = buss->StereoMode() > 1 ? buss->FindFirstModule(mtBussTrim) : nullptr;
        tController* ident = trim ? trim->FindController(0, ci::input::SurroundIdent) : nullptr;
        if (ident) ident->SetOutputValue(true, true, 1.0f), ++Marked;
      }
    }
  }
  ~tSyncIdentWorld() {
    FreeCommandList();
    benchsupport::FreeConsole();
    ResetModelHooks();
  }
  int Marked = 0;
  // The kinds switched on as the operator does, by their commands (the
  // frequency first: two of them run at 1 kHz only).
  void SwitchOn(int Kinds) {
    if (!CommandList) return;
    CommandList->Execute(kOscillator, kFrequency, 0, 1000, false);
    for (int kind = 0; kind < 4; ++kind)
      if (Kinds & (1 << kind)) CommandList->Execute(kOscillator, kIdentKind, kind, 1, false);
  }
};

void BM_RepeatTimerPass(benchmark::State& state) {
  tSyncIdentWorld w;
  benchsupport::tBufferedLink link;
  w.SwitchOn(int(state.range(0)));
  if (ConsoleRec.OscStereoID != state.range(0)) {
    state.SkipWithError("the ident kinds did not come on");
    return;
  }
  link.TakeMessages();
  size_t messages = 0;
  int64_t passes = 0;
  for (auto _ : state) {
    CheckSyncSource();
    ServiceIdentTones();
    // The engine link's buffer is emptied now and then, as its client
    // thread does, so that the sequences' switches do not pile up.
    if (++passes % 256 == 0) {
      state.PauseTiming();
      messages += link.TakeMessages();
      state.ResumeTiming();
    }
  }
  messages += link.TakeMessages();
  state.counters["ident kinds"] = double(ConsoleRec.OscStereoID);
  state.counters["marked busses"] = double(w.Marked);
  state.counters["engine messages a pass"] = benchmark::Counter(double(messages) / double(passes ? passes : 1));
}
BENCHMARK(BM_RepeatTimerPass)
    ->ArgName("kinds")
    ->Arg(0)
    ->Arg(kStereoID)
    ->Arg(kGLITS)
    ->Arg(kBLITS)
    ->Arg(kEBU)
    ->Arg(kGLITS | kBLITS)
    ->Arg(kStereoID | kEBU)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
