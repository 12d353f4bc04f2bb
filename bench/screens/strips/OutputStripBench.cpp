// A screen of 24 output strips (8 stereo auxes, 8 5.1 groups, 8 matrices,
// each buss and leg routed to an output socket) as the 40 ms service meets
// it: a full set of meter blocks arrives from the engine and goes through
// the message layer and the meter lists to every strip's drawn meters,
// every over tally the strips show changes (as the over dispatch leaves
// them), one aux fader moves, the changed controllers are shown on their
// controls as the idle service shows them, and every strip repaints what
// changed into its bitmap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/support/MeterFeed.h"
#include "bench/support/MeterScreenLink.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/MeterLists.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/lib/FiFo.h"
#include "core/model/ChannelTypes.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineMessenger.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "screens/strips/OutputChannelForm.h"
#include "screens/strips/OutputFrames.h"
#include "screens/strips/StripScreens.h"
#include "support/MeterProbe.h"
#include "tools/sim/engine/EngineSim.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Sliders32.h"

namespace {

void Collect(ui::TComponent* c, std::vector<tIndicator32*>& meters, std::vector<tIndicator32*>& overs) {
  for (int i = 0; i < c->ComponentCount(); ++i) {
    ui::TComponent* k = c->Components(i);
    if (auto* m = dynamic_cast<tVMeter32*>(k)) {
      if (TChannelForm::BoundController(m)) meters.push_back(m);
    } else if (auto* o = dynamic_cast<tIndicator32*>(k); o && o->Visible() && o->Name.find("OverIndicator") != std::string::npos) {
      if (TChannelForm::BoundController(o)) overs.push_back(o);
    } else if (dynamic_cast<ui::TFrame*>(k)) {
      Collect(k, meters, overs);
    }
  }
}

struct tOutputScreen {
  static constexpr int kPerKind = 8;
  tOutputScreen() {
    ConsoleRec = tConsoleRec();
    InitialiseEngineChannelPools();
    ClearRTControlQueues();
    InstallStripScreens();
    tConsoleRec rec;
    rec.nInputs[0] = 1;
    rec.nAuxes[1] = kPerKind;
    rec.nGroups[5] = kPerKind;
    rec.nMatrixOutputs = kPerKind;
    rec.nMatrixInputs = 32;
    ConsoleRec = rec;
    new tConsole(rec, "", "", "", "", "", "", "", "");
    TheConsole->CreateModules();
    // Every buss and leg on an output socket of its own, so that each
    // shows its over lamp.
    // The sockets of the first rack's output groups (56 sockets each).
    constexpr int kSocketsPerGroup = 56, kFirstGroup = cgRackOutputs + 1;
    int socket = 0;
    for (uint8_t g : {uint8_t(cgAuxOutputs), uint8_t(cgGroupOutputs), uint8_t(cgMatrixOutputs), uint8_t(cgBussLegs)}) {
      tGroup* group = TheConsole->FindGroup(g);
      for (int32_t i = 0; group && i < group->Count(); ++i)
        group->Channel(i)->DataRec.OutputSockets->AddInteger(
            int32_t(uint32_t((kFirstGroup + socket / kSocketsPerGroup) << 8 | socket % kSocketsPerGroup) << 16)),
            ++socket;
    }
    for (uint8_t g : {uint8_t(cgAuxOutputs), uint8_t(cgGroupOutputs), uint8_t(cgMatrixOutputs)}) {
      tGroup* group = TheConsole->FindGroup(g);
      for (int32_t i = 0; group && i < group->Count(); ++i) {
        TChannelForm* f = CreateOutputStripForm(nullptr, 1, group->Channel(i));
        f->SetChannel(group->Channel(i));
        f->Show();
        f->PaintAll();
        Collect(f, Meters, Overs);
        Forms.emplace_back(f);
      }
    }
    benchsupport::StartMeteringAcknowledged();
    uint16_t seq = 0;
    Sets[0] = benchsupport::MeterBlockSet(DMAList.MeterCount(), 0, seq);
    Sets[1] = benchsupport::MeterBlockSet(DMAList.MeterCount(), 31, seq);
    for (tIndicator32* o : Overs) OverControls.push_back(TChannelForm::BoundController(o));
    Fader = static_cast<TOutputChannelForm*>(Forms[0].get())->FaderMuteFrame->Fader;
    Level = TChannelForm::BoundController(Fader);
  }
  ~tOutputScreen() {
    Forms.clear();
    delete TheConsole;
    TheConsole = nullptr;
    delete ChannelBanks;
    ChannelBanks = nullptr;
  }

  void Service() {
    const auto& stream = Sets[Which];
    Which ^= 1;
    benchsupport::ReceiveOnLink(Link.Form, stream);
    ++Tick;
    for (tController* c : OverControls) c->SetOutputValue(true, true, float(Tick & 1));
    Level->SetOutputValue(true, true, float(-60 + Tick % 60));
    benchsupport::ShowChangedControllers();
    for (auto& f : Forms) f->Update();
  }

  benchsupport::tMeterScreenLink Link;
  std::vector<std::unique_ptr<TChannelForm>> Forms;
  std::vector<tIndicator32*> Meters, Overs;
  std::vector<tController*> OverControls;
  std::vector<uint32_t> Sets[2];
  tIndicator32* Fader = nullptr;
  tController* Level = nullptr;
  int Which = 0;
  int Tick = 0;
};

void BM_OutputStripScreenService(benchmark::State& state) {
  tOutputScreen screen;
  std::vector<int> shown, lamps;
  for (auto* m : screen.Meters) shown.push_back(m->Value());
  for (auto* o : screen.Overs) lamps.push_back(o->Value());
  const int32_t faderBefore = screen.Fader->Value();
  screen.Service();
  int moved = 0, lit = 0;
  for (size_t i = 0; i < screen.Meters.size(); ++i) moved += screen.Meters[i]->Value() != shown[i];
  for (size_t i = 0; i < screen.Overs.size(); ++i) lit += screen.Overs[i]->Value() != lamps[i];
  if (screen.Forms.size() != 24 || moved == 0 || lit == 0 || screen.Fader->Value() == faderBefore) {
    state.SkipWithError("a service must move meters, overs and the fader on 24 strips");
    return;
  }
  for (auto _ : state) screen.Service();
  state.counters["strips"] = double(screen.Forms.size());
  state.counters["strip_meters"] = double(screen.Meters.size());
  state.counters["overs"] = double(screen.Overs.size());
  state.counters["meters_moved_1st"] = double(moved);
  state.counters["overs_changed_1st"] = double(lit);
}
BENCHMARK(BM_OutputStripScreenService)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
