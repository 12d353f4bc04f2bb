// The meter bridges as the idle time and the 40 ms meter service meet
// them. The idle build of one bridge's forms (7 layers of 6 bank rows of
// 12 strips) with input waiting, so that every call makes exactly one
// form: its longest single step is the pause the operator could feel. And
// one meter service with both bridges' shown forms, twelve floating meters
// and four banks' overview windows, every meter changing, each form
// painting what changed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/support/BridgeBanks.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "platform/sys/Messages.h"
#include "screens/strips/StripScreens.h"
#include "screens/strips/meters/BridgeChannelForm.h"
#include "screens/strips/meters/BridgeUnit.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "screens/strips/overview/OverviewBank.h"
#include "screens/strips/overview/OverviewChannel.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/TouchForms.h"

namespace {

using Clock = std::chrono::steady_clock;

// A console of mono, stereo and surround inputs and stereo auxes, every
// bank row of both surfaces' seven layers filled with twelve of them.
struct tBridgeConsole {
  tBridgeConsole() {
    InstallStripScreens();
    tConsoleRec rec;
    rec.nInputs[0] = 48;
    rec.nInputs[1] = 16;
    rec.nInputs[5] = 4;
    rec.nAuxes[1] = 8;
    TheConsole = new tConsole(rec, "", "", "", "", "", "", "", "");
    TheConsole->CreateModules();
    std::vector<uint16_t> ids;
    for (uint16_t id = 0x100; id < 0x200; ++id)
      if (TheConsole->FindChannelID(id)) ids.push_back(id);
    for (uint16_t id = 0x500; id < 0x508; ++id) ids.push_back(id);
    benchsupport::FillBridgeBanks(ids);
  }
  ~tBridgeConsole() {
    FreeMeterBridges();
    delete ChannelBanks;
    ChannelBanks = nullptr;
    delete TheConsole;
    TheConsole = nullptr;
  }
};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_BridgeIdleBuild(benchmark::State& state) {
  tBridgeConsole console;
  // A message waits all along: the builder gives way after every form.
  sys::HWND wnd = sys::AllocateHWnd([](sys::TMessage&) {});
  sys::PostMessage(wnd, sys::WM_USER, 0, 0);
  double longest = 0, longestCpu = 0, rebuild = 0;
  int steps = 0;
  std::vector<double> times;
  for (auto _ : state) {
    state.PauseTiming();
    BridgeForms[1] = new TBridgeForm(nullptr, 1);
    state.ResumeTiming();
    const auto r0 = Clock::now();
    BridgeForms[1]->RebuildMeterForms();
    rebuild = std::max(rebuild, std::chrono::duration<double, std::milli>(Clock::now() - r0).count());
    steps = 0;
    for (;;) {
      const auto t0 = Clock::now();
      const double c0 = ThreadCpuMs();
      const bool stepped = BuildBridgeMeterFormsWhenIdle(steps < 60);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      longestCpu = std::max(longestCpu, ThreadCpuMs() - c0);
      longest = std::max(longest, ms);
      times.push_back(ms);
      if (!stepped && steps >= 60) break;
      ++steps;
    }
    state.PauseTiming();
    state.counters["forms"] = BridgeForms[1]->FormCount();
    FreeMeterBridges();
    state.ResumeTiming();
  }
  sys::DeallocateHWnd(wnd);
  sys::ProcessMessages();
  std::sort(times.begin(), times.end());
  state.counters["longest_step_ms"] = longest;
  // The same step's own processor time: what is left of it on a machine
  // whose other work preempts the builder.
  state.counters["longest_step_cpu_ms"] = longestCpu;
  state.counters["median_step_ms"] = times.empty() ? 0 : times[times.size() / 2];
  state.counters["p99_step_ms"] = times.empty() ? 0 : times[times.size() * 99 / 100];
  state.counters["shown_bank_ms"] = rebuild;
  state.counters["steps"] = steps;
}
BENCHMARK(BM_BridgeIdleBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void CollectMeters(ui::TComponent* c, std::vector<tVMeter32*>& out) {
  for (int i = 0; i < c->ComponentCount(); ++i)
    if (auto* m = dynamic_cast<tVMeter32*>(c->Components(i)); m && m->Visible() && TChannelForm::BoundController(m))
      out.push_back(m);
}

void BM_MeterService(benchmark::State& state) {
  tBridgeConsole console;
  std::unique_ptr<ui::TForm> screen = std::make_unique<ui::TForm>(nullptr);
  screen->SetBounds(0, 0, 1024, 768);
  ScreenForms[0] = screen.get();
  InstallFloatingMeters();
  std::vector<ui::TCustomForm*> forms;
  for (int s = 1; s <= 2; ++s) {
    BridgeForms[size_t(s)] = new TBridgeForm(nullptr, s);
    BridgeForms[size_t(s)]->RebuildMeterForms();
    forms.push_back(BridgeForms[size_t(s)]);
  }
  int opened = 0;
  for (uint16_t id = 0x100; opened < 12; ++id)
    if (tChannel* c = TheConsole->FindChannelID(id)) {
      c->DataRec.FloatingMeterView = uint8_t(kMeterOnMain | (opened % 3 == 0 ? kMeterFull : 0));
      OpenFloatingMeter(c);
      ++opened;
    }
  // Four banks watched as windows of tiles on the master screen.
  InstallOverviewBanks();
  std::vector<int> watched;
  for (int i = 0; i < ChannelBanks->Count() && watched.size() < 4; i += 7) {
    ChannelBanks->Bank(i)->OverviewVisible = 2;
    ChannelBanks->Bank(i)->OverviewPosition = {-1, -1};
    UpdateBankOverviewForm(i);
    watched.push_back(i);
  }
  std::vector<tVMeter32*> meters;
  for (int i : watched)
    if (auto* w = dynamic_cast<TOverviewBankForm*>(ChannelBanks->Bank(i)->BankOverviewForm))
      for (TOverviewChannelForm* tile : w->ChannelForms)
        if (tile) CollectMeters(tile, meters);
  state.counters["bank_windows"] = double(watched.size());
  state.counters["tile_meters"] = double(meters.size());
  for (TBridgeForm* b : {BridgeForms[1], BridgeForms[2]})
    for (int s = 1; s <= kBridgeBankStrips; ++s)
      if (TBridgeChannelForm* f = b->Cell(0, 1, s)) CollectMeters(f, meters);
  for (TMeterForm* m : MeterForms)
    if (m->BridgeChannelForm) CollectMeters(m->BridgeChannelForm, meters);
  // Shown, as on the console: a hidden form paints nothing.
  for (ui::TCustomForm* f : forms) f->Show();
  screen->Show();
  int level = 0;
  for (auto _ : state) {
    // Every meter moves, as a full set of meter blocks moves them.
    level = (level + 37) % 256;
    int i = 0;
    for (tVMeter32* m : meters) {
      const int v = (level + 13 * i++) % 256;
      m->ShowMeterLevel(v);
      m->ShowMeterPeak(std::min(255, v + 20));
    }
    for (ui::TCustomForm* f : forms) f->Update();
    screen->Update();
  }
  state.counters["meters"] = double(meters.size());
  for (int i : watched)
    if (ui::TForm* w = ChannelBanks->Bank(i)->BankOverviewForm) {
      ChannelBanks->Bank(i)->BankOverviewForm = nullptr;
      CloseBankOverviewForm(w);
    }
  CloseFloatingMeters();
  sys::ProcessMessages();
  ScreenForms[0] = nullptr;
}
BENCHMARK(BM_MeterService)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
