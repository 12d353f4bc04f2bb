// One group-to-group node switched by its command (1630/11) on a stereo
// group routed into a 7.1 group: from the command to the group's sends
// queued for the engine again (each leg into each of the eight target legs,
// route and gain). The figure to hold: under 0.5 ms a change.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <string>

#include "bench/support/BufferedLink.h"
#include "bench/support/ConsoleWorld.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "platform/sys/Sys.h"
#include "screens/monitoring/GroupToGroup.h"

namespace {

// The group sends' route to a group.
constexpr uint8_t kRouteToGroup = 9;

struct tGroupToGroupWorld {
  tGroupToGroupWorld() {
    char pattern[] = "/tmp/g2gbenchXXXXXX";
    const std::string folder = mkdtemp(pattern);
    sys::SetProgramFolder(folder);
    SetConsoleType(kTarsine5ConsoleType, folder);
    InstallGroupToGroupSources();
    FreeCommandList();
    RegisterGroupToGroupCommands();
    tConsoleRec rec;
    rec.nInputs[0] = 8;
    rec.nGroups[1] = 1;
    rec.nGroups[7] = 1;
    benchsupport::BuildConsole(rec);
    tGroup* groups = tConsole::FindGroup(cgGroupOutputs);
    for (int i = 0; groups && i < groups->Count(); ++i) {
      tChannel* ch = groups->Channel(i);
      if (ch->StereoMode() == 2) Stereo = ch;
      if (ch->StereoMode() == 8) Wide = ch;
    }
    if (!Stereo || !Wide) return;
    tModule* sends = Stereo->FindModule(mtGroupSend, 0);
    tController* route = sends ? sends->FindController(uint8_t(Wide->ID() & 0xFF), kRouteToGroup) : nullptr;
    if (route) route->SetOutputValue(true, true, 1.0f);
  }
  ~tGroupToGroupWorld() {
    FreeCommandList();
    benchsupport::FreeConsole();
    ResetModelHooks();
  }
  tChannel* Stereo = nullptr;
  tChannel* Wide = nullptr;
};

void BM_GroupNodeSwitchFannedToA71Group(benchmark::State& state) {
  tGroupToGroupWorld w;
  benchsupport::tBufferedLink link;
  if (!w.Stereo || !w.Wide || !CommandList) {
    state.SkipWithError("no stereo and 7.1 groups");
    return;
  }
  link.TakeMessages();
  size_t messages = 0;
  int k = 0;
  for (auto _ : state) {
    // The left leg's node into each 7.1 signal in turn, off and on.
    const int signal = k % 8;
    const bool on = (k / 8) % 2 != 0;
    ++k;
    CommandList->Execute(g2gcmd::kGroup, g2gcmd::kSwitch, g2gcmd::LegIndex(w.Stereo->ID(), 0),
                         g2gcmd::NodeValue(8, signal, on), true);
    state.PauseTiming();
    messages = link.TakeMessages();
    state.ResumeTiming();
  }
  if (messages == 0) state.SkipWithError("nothing reached the engine link");
  state.counters["engine messages"] = double(messages);
}
BENCHMARK(BM_GroupNodeSwitchFannedToA71Group)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
