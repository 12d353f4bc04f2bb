// Re-spilling a channel set of 120 inputs over both fader bays, whose
// spill banks already show strip screens: every screen is re-bound to its
// new channel, none is made anew. The target is under 100 ms a spill; the
// "created" counter must stay 0.
#include <benchmark/benchmark.h>

#include <set>
#include <string>

#include <stdlib.h>

#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/RTControl.h"
#include "platform/sys/Sys.h"
#include "platform/ui/Forms.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "surface/banks/Spiller.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr int kSetChannels = 120;

struct TSpillWorld {
  ui::TForm Main{nullptr};
  tSurfaceForm* Bays[3] = {};

  TSpillWorld() {
    char pattern[] = "/tmp/spillbenchXXXXXX";
    const std::string folder = mkdtemp(pattern);
    sys::SetProgramFolder(folder);
    SetConsoleType(kTarsine5ConsoleType, folder);
    InstallStripScreens();
    InstallSurfaceForms();
    tConsoleRec rec;
    rec.nInputs[0] = 2 * kSetChannels;
    new tConsole(rec, "", "", "", "", "", "", "", "");
    TheConsole->CreateModules();
    ScreenForms[0] = &Main;
    for (int s = 1; s <= 2; ++s) {
      Bays[s] = new tSurfaceForm(&Main, s);
      ScreenForms[size_t(s)] = Bays[s];
      Bays[s]->InitialAssignment();
    }
    SetMembers(0);
    // Every spill bank shows its screens once.
    Spiller().SpillSet(0);
    for (int s = 1; s <= 2; ++s)
      for (int row = 1; row <= 5; ++row) Bays[s]->SwitchBank(s, row);
  }
  ~TSpillWorld() {
    Spiller().ClearSpill();
    for (int s = 1; s <= 2; ++s) delete Bays[s];
    ScreenForms[0] = ScreenForms[1] = ScreenForms[2] = nullptr;
    delete TheConsole;
    TheConsole = nullptr;
    ClearRTControlQueues();
  }
  // Set 1 holds inputs 1 to 120 (Half 0) or 121 to 240 (Half 1).
  static void SetMembers(int Half) {
    for (int i = 0; i < 2 * kSetChannels; ++i)
      TheConsole->FindChannelID(uint16_t(0x100 + i))->DataRec.ChannelSets = (i < kSetChannels) == (Half == 0) ? 1u : 0u;
  }
  // The strip screens of every spill bank.
  std::set<TChannelForm*> SpillScreens() const {
    std::set<TChannelForm*> forms;
    for (int s = 1; s <= 2; ++s)
      for (int row = 1; row <= 5; ++row)
        if (const tChannelBankRec* b = ChannelBanks->Bank(ConsoleLayout.Section(s).BankSlots[kSpillLayer][size_t(row - 1)]))
          for (TChannelForm* f : b->ChannelForms)
            if (f) forms.insert(f);
    return forms;
  }
};

void BM_RespillOf120ChannelSet(benchmark::State& state) {
  // Left for the process's end: the forms outlive the benchmark library's
  // own statics.
  static TSpillWorld& w = *new TSpillWorld;
  const std::set<TChannelForm*> before = w.SpillScreens();
  int half = 0;
  for (auto _ : state) {
    // The set's other half of the inputs: its re-spill puts them on the
    // same screens.
    state.PauseTiming();
    half = 1 - half;
    TSpillWorld::SetMembers(half);
    ClearRTControlQueues();
    state.ResumeTiming();
    Spiller().SpillSet(0);
  }
  const std::set<TChannelForm*> after = w.SpillScreens();
  int created = 0;
  for (TChannelForm* f : after) created += before.count(f) ? 0 : 1;
  state.counters["screens"] = double(after.size());
  state.counters["created"] = double(created);
}
BENCHMARK(BM_RespillOf120ChannelSet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
