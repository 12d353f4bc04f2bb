// The strips on a bay under load: a bank switch of twelve mixed strips
// (inputs, auxes, a group and a matrix) fully assigned (faders, mutes, LCD
// keys, the four rows and their LCD keys, the selected-channel section)
// to the last byte queued for the bay, which must stay under 40 ms; and one
// row-encoder step from the bay's board to its send's change queued for the
// engine, which must stay under 10 ms. The bay's section is played by the
// surface simulator on a pseudo-terminal.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include <stdlib.h>

#include "core/lib/ComPorts.h"
#include "core/lib/ISAserial.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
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

constexpr int kMixedBayPort = 1;

struct TMixedBayWorld {
  std::string Folder;
  surfacesim::TSurfaceSim Sim;
  surfacesim::TSurfaceBoard* Board = nullptr;
  ui::TForm Main{nullptr};
  tSurfaceForm* Bay = nullptr;

  TMixedBayWorld() {
    char pattern[] = "/tmp/stripsbenchXXXXXX";
    Folder = mkdtemp(pattern);
    sys::SetProgramFolder(Folder);
    SetConsoleType(kTarsine5ConsoleType, Folder);
    for (int n = 0; n <= kMixedBayPort; ++n) Board = &Sim.AddBoard();
    std::ofstream f(Folder + "/Serial.ini");
    f << "[SerialPorts]\nEnabledMask=3\nComPort0=92\nComPort1=93\n[ComDevices]\nCOM92="
      << Sim.Board(0).DevicePath() << "\nCOM93=" << Board->DevicePath() << "\n";
    f.close();
    Sim.Start();
    InitialiseSurfaceLinkUnit();
    SurfacePortsOpen = OpenSurfacePorts(false);
    InstallStripScreens();
    InstallSurfaceForms();
    tConsoleRec rec;
    rec.nInputs[0] = 16;
    rec.nAuxes[0] = 4;
    rec.nAuxes[1] = 2;
    rec.nGroups[0] = 2;
    rec.nMatrixOutputs = 2;
    new tConsole(rec, "", "", "", "", "", "", "", "");
    TheConsole->CreateModules();
    ScreenForms[0] = &Main;
    Bay = new tSurfaceForm(&Main, kMixedBayPort);
    ScreenForms[kMixedBayPort] = Bay;
    // Banks 1 and 2 of the bay: eight inputs, three auxes and a group or
    // a matrix each, every strip assigned.
    for (int row = 1; row <= 2; ++row) {
      Bay->SwitchBank(kMixedBayPort, row);
      tChannelBankRec* bank = ChannelBanks->CurrentBank(kMixedBayPort);
      for (int s = 0; s < 8; ++s) bank->ChannelIDs[size_t(s)] = TheConsole->FindGroup(cgInputs1)->Channel((row - 1) * 8 + s)->ID();
      for (int s = 0; s < 3; ++s)
        bank->ChannelIDs[size_t(8 + s)] = TheConsole->FindGroup(cgAuxOutputs)->Channel((row - 1) * 3 + s)->ID();
      bank->ChannelIDs[11] = TheConsole->FindGroup(row == 1 ? cgGroupOutputs : cgMatrixOutputs)->Channel(0)->ID();
      bank->AssignedStrip = 3;
      for (int s = 1; s <= kBankStrips; ++s) CreateBankStripForms(kMixedBayPort, 0, row, s);
    }
    Bay->SwitchBank(kMixedBayPort, 1);
  }
  ~TMixedBayWorld() {
    delete Bay;
    ScreenForms[0] = ScreenForms[kMixedBayPort] = nullptr;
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

TMixedBayWorld& MixedWorld() {
  static TMixedBayWorld w;
  return w;
}

void BM_BankSwitchOfTwelveMixedStripsFullyAssigned(benchmark::State& state) {
  TMixedBayWorld& w = MixedWorld();
  int row = 1;
  for (auto _ : state) {
    row = row == 1 ? 2 : 1;
    w.Bay->SwitchBank(kMixedBayPort, row);
    state.PauseTiming();
    w.Drain();
    ClearRTControlQueues();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BankSwitchOfTwelveMixedStripsFullyAssigned)->Unit(benchmark::kMillisecond);

void BM_RowEncoderStepToItsEngineChange(benchmark::State& state) {
  TMixedBayWorld& w = MixedWorld();
  w.Bay->SwitchBank(kMixedBayPort, 1);
  // Row 1 of strip 1: its first send.
  const int rotary = RowRotary(1, 1);
  int steps = 1;
  for (auto _ : state) {
    state.PauseTiming();
    w.Drain();
    ClearRTControlQueues();
    steps = -steps;  // up and down in turn, never at an end
    w.Board->SendRotary(uint8_t(rotary), int8_t(steps));
    sys::RunUntil([&] { return SurfacePorts[kMixedBayPort]->ReceivingCount() > 0; }, 5000);
    state.ResumeTiming();
    int port = 0;
    std::string m;
    while (ReceiveSurfaceMessage(port, m, 255)) ProcessSurfaceMessage(port, m);
    benchmark::ClobberMemory();
  }
}
// Each step first waits, untimed, for the board's bytes to come through
// the pseudo-terminal (about half a millisecond): a fixed count keeps the
// run to seconds, where the default sample would take minutes.
BENCHMARK(BM_RowEncoderStepToItsEngineChange)->Unit(benchmark::kMicrosecond)->Iterations(5000);

}  // namespace

BENCHMARK_MAIN();
