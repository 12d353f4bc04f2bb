// A speaker switch of the control room with every one of the monitor
// matrix's 64 inputs taken by the sources being heard (eight 7.1 sources,
// one on each of the first eight source buttons): the switch clears all 64
// inputs' 16 nodes (2048 engine messages), routes the new set's speakers,
// sends its gains and delays and every input's nodes again. The engine link
// is never connected, so the messages stay queued in its output buffer.
// The figure to hold: under 5 ms per switch.
#include <benchmark/benchmark.h>

#include "bench/support/BufferedLink.h"
#include "bench/support/ConsoleWorld.h"
#include "core/lib/FiFo.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/MonitorMatrix.h"
#include "core/modules/MonitorSources.h"
#include "core/modules/SoloModule.h"

namespace {

constexpr int kSources = 8, kWidth = 8;
// Output sockets of the local rack (socket group 78).
constexpr int32_t kRackOutputs = 0x4E000000;

struct tHeardConsole {
  tHeardConsole() {
    ConsoleType = kTarsine5ConsoleType;
    tConsoleRec rec;
    rec.nInputs[0] = kSources * kWidth;
    benchsupport::BuildConsole(rec);
    // Nothing soloed and no source yet: the solo busses leave the matrix.
    for (tSoloModule* s : SoloModules)
      if (s && s->NoSoloSourceControl) s->NoSoloSourceControl->SetFromSurfaceNow(false, 0);
    tGroup* inputs = tConsole::FindGroup(cgInputs1);
    for (int b = 0; b < kSources; ++b) {
      auto* source = new tAudioSource(kWidth);
      source->AssignedButton = uint8_t(b + 1);
      for (int l = 0; l < kWidth; ++l)
        source->GetFeedMatrix(l)->SignalID = int32_t(uint32_t(inputs->Channel(b * kWidth + l)->ID()) << 16);
      SourcesList().Add(source);
    }
    for (const uint8_t width : {uint8_t(2), uint8_t(6)}) {
      auto* set = new tSpeakers(width);
      set->AssignedButton = width == 2 ? 1 : 2;
      for (int i = 0; i < width; ++i) {
        set->SpeakerData[size_t(i)].OutputRoute = kRackOutputs + ((i + (width == 2 ? 0 : 2)) << 16);
        set->SpeakerDelays[size_t(i)] = 0.001f * float(i);
      }
      SpeakersList().Add(set);
    }
    ControlRoomModule->SwitchSpeakers(1);
    for (int b = 1; b <= kSources; ++b) ControlRoomModule->SwitchSourceButton(b, true);
    ChangedQueue().Clear();
  }
  ~tHeardConsole() {
    SourcesList().Clear();
    SpeakersList().Clear();
    SpeakersList().LastAssignedID = 0;
    benchsupport::FreeConsole();
  }
};

using benchsupport::tBufferedLink;

void BM_SpeakerSwitchWithEveryMatrixInputHeard(benchmark::State& state) {
  tBufferedLink link;
  tHeardConsole console;
  const int unused = ControlRoomModule->MonitorMatrix->UnusedInputs();
  link.TakeMessages();
  int speaker = 1;
  size_t messages = 0;
  for (auto _ : state) {
    speaker = 3 - speaker;
    ControlRoomModule->SwitchSpeakers(speaker);
    state.PauseTiming();
    messages = link.TakeMessages();
    ChangedQueue().Clear();
    state.ResumeTiming();
  }
  state.counters["unused_inputs"] = double(unused);
  state.counters["messages"] = double(messages);
}
BENCHMARK(BM_SpeakerSwitchWithEveryMatrixInputHeard)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
