// The work surface under load: a port's whole input queue (4096 bytes of
// fader moves) read and dispatched to the strips of a bay's bank, which
// must fit in one 10 ms tick (the tick may spend 40 ms); and a bank switch
// of a bay showing twelve input strips, which must stay under 40 ms. The
// bay's section is played by the surface simulator on a pseudo-terminal.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include <stdlib.h>

#include "core/lib/ComPorts.h"
#include "core/lib/ISAserial.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/RTControl.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Sys.h"
#include "platform/ui/Forms.h"
#include "screens/strips/StripScreens.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/assign/SurfaceInput.h"
#include "surface/banks/SurfaceUnit.h"
#include "tools/sim/surface/SurfaceSim.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr int kBayPort = 1;
constexpr size_t kFaderFrameBytes = 5;  // length, '2', fader, position, checksum

struct TBayWorld {
  std::string Folder;
  surfacesim::TSurfaceSim Sim;
  surfacesim::TSurfaceBoard* Board = nullptr;
  ui::TForm Main{nullptr};
  tSurfaceForm* Bay = nullptr;

  TBayWorld() {
    char pattern[] = "/tmp/surfacebenchXXXXXX";
    Folder = mkdtemp(pattern);
    sys::SetProgramFolder(Folder);
    SetConsoleType(kTarsine5ConsoleType, Folder);
    for (int n = 0; n <= kBayPort; ++n) Board = &Sim.AddBoard();
    std::ofstream f(Folder + "/Serial.ini");
    f << "[SerialPorts]\nEnabledMask=3\nComPort0=90\nComPort1=91\n[ComDevices]\nCOM90="
      << Sim.Board(0).DevicePath() << "\nCOM91=" << Board->DevicePath() << "\n";
    f.close();
    Sim.Start();
    InitialiseSurfaceLinkUnit();
    SurfacePortsOpen = OpenSurfacePorts(false);
    InstallStripScreens();
    InstallSurfaceForms();
    tConsoleRec rec;
    rec.nInputs[0] = 36;  // three banks of twelve inputs on the bay
    new tConsole(rec, "", "", "", "", "", "", "", "");
    TheConsole->CreateModules();
    ScreenForms[0] = &Main;
    Bay = new tSurfaceForm(&Main, kBayPort);
    ScreenForms[kBayPort] = Bay;
    Bay->SwitchBank(kBayPort, 1);
    Bay->SwitchBank(kBayPort, 2);
  }
  ~TBayWorld() {
    delete Bay;
    ScreenForms[0] = ScreenForms[kBayPort] = nullptr;
    StopSurfaceLink();
    FinaliseSurfaceLinkUnit();
    Sim.Stop();
    delete TheConsole;
    TheConsole = nullptr;
    ClearRTControlQueues();
  }
  void Drain() {
    int port = 0;
    std::string m;
    while (ReceiveSurfaceMessage(port, m, 255)) {
    }
  }
};

TBayWorld& World() {
  static TBayWorld w;
  return w;
}

void BM_DispatchFullInputQueue(benchmark::State& state) {
  TBayWorld& w = World();
  w.Bay->SwitchBank(kBayPort, 1);
  uint8_t position = 0;
  int64_t messages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.Drain();
    ClearRTControlQueues();
    for (int i = 0; i < 20; ++i) CountDownFaderHolds();
    // A full queue of moves over the twelve faders.
    const size_t frames = tComThread::kQueueBytes / kFaderFrameBytes;
    for (size_t i = 0; i < frames; ++i) w.Board->SendFader(uint8_t(i % 12), position++);
    sys::RunUntil([&] { return SurfacePorts[kBayPort]->ReceivingCount() >= int32_t(frames * kFaderFrameBytes); }, 5000);
    state.ResumeTiming();
    int port = 0;
    std::string m;
    while (ReceiveSurfaceMessage(port, m, 255)) {
      ProcessSurfaceMessage(port, m);
      ++messages;
    }
  }
  state.counters["messages"] = benchmark::Counter(double(messages), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DispatchFullInputQueue)->Unit(benchmark::kMillisecond);

void BM_BankSwitchOfTwelveInputStrips(benchmark::State& state) {
  TBayWorld& w = World();
  int row = 1;
  for (auto _ : state) {
    row = row == 1 ? 2 : 1;
    w.Bay->SwitchBank(kBayPort, row);
    state.PauseTiming();
    w.Drain();
    ClearRTControlQueues();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BankSwitchOfTwelveInputStrips)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
