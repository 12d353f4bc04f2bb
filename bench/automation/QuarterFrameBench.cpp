// The main form's quarter-frame service with the transport playing and
// looping, one 10 ms tick per iteration, in-process on the console the
// windowed start builds (no engine): the timecode section's time message
// and state word through the form's surface handler, then the tick itself
// (the loop check, the key indications through the real-time controls,
// the screens' tick work), and the window messages the transport posted.
// The section is played in the bench: it counts at 25 frames a second,
// answers a locate with the time and the locate-reached state word, and
// keeps playing; the console's frames to it are built and dropped, as no
// surface port is open. Reported: the time of one tick (p50, p99, max).
// The tick lasts 10 ms; the service should take well under 1 ms of it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "automation/AutomationState.h"
#include "automation/Transport.h"
#include "bench/support/BenchFolder.h"
#include "bench/support/ConsoleProgram.h"
#include "console/ConsoleSettings.h"
#include "console/MasterForm.h"
#include "core/lib/Globals.h"
#include "core/lib/ISAserial.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "platform/sys/Messages.h"

namespace {

constexpr int kSectionPort = 1;
// The loop: locate 1 at 10 s, locate 2 two seconds later (quarter frames
// at 25 fps).
constexpr int32_t kLoopStart = 10 * 25 * 4, kLoopEnd = 12 * 25 * 4;
constexpr uint16_t kPlaying = tsPlay | tsPlaySteady;

std::string TimeMessage(int32_t Time) {
  int h = 0, m = 0, s = 0, f = 0, q = 0;
  SplitTimecode(Time, h, m, s, f, false, q);
  return std::string{char(smTimecode), char(h), char(m), char(s), char(f)};
}

std::string StateMessage(uint16_t State) { return std::string{char(smTransport), char(State & 0xFF), char(State >> 8)}; }

void BM_QuarterFrameServiceWhilePlayingInALoop(benchmark::State& state) {
  benchsupport::tBenchFolder folder;
  benchsupport::PrepareConsoleProgram(folder.Path);
  auto form = benchsupport::StartOfflineMaster();
  // As the start makes it once the console stands.
  InstallTransport();
  CreateTransport();
  // The section's time, as in the normal run.
  InternalTimecode = false;
  Initialising = false;
  TimecodePort = kSectionPort;
  tTransportModule& t = *TransportModule;
  t.Slot(tkLocate1) = kLoopStart;
  t.Slot(tkLocate2) = kLoopEnd;
  int32_t section = kLoopStart;
  form->HandleSurfaceMessage(kSectionPort, TimeMessage(section));
  form->HandleSurfaceMessage(kSectionPort, StateMessage(kPlaying));
  // The loop takes the locates either side of the time.
  tController* loop = t.FindController(0, tkLoop);
  loop->SetFromSurface(false, 1.0f);
  ServiceRTControls();
  sys::ProcessMessages();
  std::vector<double> micros;
  micros.reserve(size_t(state.max_iterations));
  int loops = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    uint16_t word = kPlaying;
    if (t.LocatePending != 0) {
      // The section went to the locate the console asked for (less the
      // pre-roll).
      section = std::max(0, t.Slot(t.LocatePending) - 4 * ConsoleRec.PrerollFrames);
      word |= tsLocateReached;
      ++loops;
    } else {
      ++section;
    }
    TickCount.fetch_add(1);
    form->HandleSurfaceMessage(kSectionPort, TimeMessage(section));
    form->HandleSurfaceMessage(kSectionPort, StateMessage(word));
    form->QFTimerEvent();
    sys::ProcessMessages();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  const auto at = [&](size_t permille) { return micros[std::min(micros.size() - 1, micros.size() * permille / 1000)]; };
  state.counters["tick_p50_us"] = at(500);
  state.counters["tick_p99_us"] = at(990);
  state.counters["tick_max_us"] = micros.back();
  state.counters["loops"] = loops;
  state.counters["playing"] = AutomationRunning ? 1 : 0;
  state.counters["end_qf"] = CurrentTimecode.load();
  TimecodePort = 0;
  delete TransportModule;
  benchsupport::CloseOfflineMaster(form);
}

// 40 s of transport: the loop comes round many times.
BENCHMARK(BM_QuarterFrameServiceWhilePlayingInALoop)->Iterations(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
