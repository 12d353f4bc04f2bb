// A rack channel changes its processor type by command 445/2, between a
// "Torvel 6" and a "Quilla 6" as the rack panel's type list asks: the rack
// module rebuilt for the new type on the engine channel the allocator gives
// it and sent to the engine whole, until the last message is queued. The
// engine link is never connected, so the words stay in its output buffer.
// The figure to hold: under 10 ms a change.
#include <benchmark/benchmark.h>

#include "bench/support/BufferedLink.h"
#include "bench/support/ConsoleWorld.h"
#include "core/lib/FiFo.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/model/RTControl.h"
#include "screens/processing/FennikRackAllocators.h"
#include "screens/processing/FennikRackCommands.h"

namespace {

void BM_FennikRackTypeChange(benchmark::State& state) {
  benchsupport::tBufferedLink link;
  InstallFennikRackAllocator();
  tConsoleRec rec;
  rec.nInputs[0] = 8;
  benchsupport::BuildConsole(rec);
  tGroup* racks = tConsole::FindGroup(cgFennikRack);
  if (!racks || racks->Count() == 0) {
    state.SkipWithError("no rack channels");
    benchsupport::FreeConsole();
    return;
  }
  link.TakeWords();
  size_t words = 0, messages = 0;
  int32_t type = 0;
  for (auto _ : state) {
    type ^= 1;
    ChangeFennikRackType(nullptr, fennikcmd::kChangeType, 0, type, false);
    state.PauseTiming();
    messages = link.TakeMessages(&words);
    ChangedQueue().Clear();
    state.ResumeTiming();
  }
  benchsupport::FreeConsole();
  state.counters["messages"] = double(messages);
  state.counters["words"] = double(words);
}
BENCHMARK(BM_FennikRackTypeChange)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
