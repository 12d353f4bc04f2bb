// The surface test program's fader glide at 10 ms steps: thirteen fader
// messages a tick, from the main window's timer through the surface link
// and a pseudo-terminal to the surface simulator. Reported: the messages
// per second the board received over the whole steps' time the glide ran
// (1300 when every step goes out whole and on time), the steps that did
// not go out, and the output-queue overflows (code 133) the window logged.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "tools/sim/surface/SurfaceSim.h"
#include "tools/surfacetest/MainUnit.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Sliders32.h"

namespace {

size_t FaderFrames(const surfacesim::TSurfaceBoard& b) {
  size_t n = 0;
  for (const auto& f : b.Frames())
    if (f.Payload.size() == 3 && f.Payload[0] == '2') ++n;
  return n;
}

constexpr uint32_t kStepMs = 10;
constexpr size_t kFramesPerStep = 13;

void BM_FaderGlide10ms(benchmark::State& state) {
  const std::string folder = (std::filesystem::temp_directory_path() / "tarsine-bench-glide").string();
  std::filesystem::create_directories(folder);
  sys::SetProgramFolder(folder);
  SetLogConsoleFolder([folder] { return folder; });
  InitIndicators32();
  surfacesim::TSurfaceSim sim;
  auto& board = sim.AddBoard();
  {
    std::ofstream ini(folder + "/Serial.ini");
    ini << "[SerialPorts]\nEnabledMask=1\nComPort0=30\n[ComDevices]\nCOM30=" << board.DevicePath() << "\n";
  }
  sim.Start();
  InitialiseSurfaceLinkUnit();
  double perSecond = 0;
  double missed = 0;
  size_t overloads = 0;
  {
    TZ6TestForm form;
    form.Start_ISAS(true);
    form.GlideSpeedSlider->SetCurveValue(kStepMs);
    form.GlideSpeedSlider->OnChange(form.GlideSpeedSlider);
    for (auto _ : state) {
      board.ClearReceived();
      const uint64_t start = sys::MicroTicks();
      form.GlideButton->Touch(1, 1);
      form.GlideButton->Release();
      // Half a step more than the steps counted, so that the last step due
      // does not race the switching off.
      sys::RunUntil([] { return false; }, static_cast<uint32_t>(state.range(0)) + kStepMs / 2);
      form.GlideButton->Touch(1, 1);
      form.GlideButton->Release();
      // Only whole steps can have gone out: the time is counted in them, or
      // a glide that keeps its pace would read below it by the part step.
      const uint64_t steps = (sys::MicroTicks() - start) / (uint64_t{kStepMs} * 1000);
      // What is still on its way arrives within a few turns.
      sys::RunUntil([] { return false; }, 50);
      const size_t frames = FaderFrames(board);
      perSecond = double(frames) / (double(steps) * kStepMs / 1000.0);
      missed = double(steps) - double(frames) / kFramesPerStep;
    }
    const auto& lines = form.Messages->Lines();
    overloads = size_t(std::count_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.rfind("Overload 133", 0) == 0; }));
    form.FormClose();
  }
  FinaliseSurfaceLinkUnit();
  sim.Stop();
  state.counters["messages_per_s"] = perSecond;
  state.counters["steps_missed"] = missed;
  state.counters["overloads_133"] = double(overloads);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FaderGlide10ms)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
