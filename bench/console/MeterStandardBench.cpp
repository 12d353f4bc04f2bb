// A meter standard change as the options panel's key gives it (600/38), on
// a console with both meter bridges built, 36 output strips on the bays,
// 12 floating meters and 4 bank windows on the master screen: from the
// command to every meter painted on its new scale (every form painted
// whole, more than the change needs).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/BridgeBanks.h"
#include "console/OptionCommands.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "platform/sys/Messages.h"
#include "screens/strips/OutputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "screens/strips/meters/BridgeUnit.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "screens/strips/overview/OverviewBank.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr int kStrips = 36, kFloatingMeters = 12, kBankWindows = 4;

struct tMeterConsole {
  tMeterConsole() {
    InitIndicators32();
    InstallStripScreens();
    InstallMeterBridges();
    InstallFloatingMeters();
    InstallOverviewBanks();
    tConsoleRec rec;
    rec.nInputs[0] = 48;
    rec.nInputs[1] = 16;
    rec.nAuxes[0] = 28;
    rec.nAuxes[1] = 8;
    TheConsole = new tConsole(rec, "", "", "", "", "", "", "", "");
    TheConsole->CreateModules();
    std::vector<uint16_t> ids;
    for (uint16_t id = 0x100; id < 0x200; ++id)
      if (TheConsole->FindChannelID(id)) ids.push_back(id);
    benchsupport::FillBridgeBanks(ids);
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    ScreenForms[0] = screen.get();
    for (int s = 1; s <= 2; ++s) {
      BridgeForms[size_t(s)] = new TBridgeForm(nullptr, s);
      BridgeForms[size_t(s)]->RebuildMeterForms();
    }
    // The bays' strips: the auxes, twelve to a bay.
    tGroup* auxes = tConsole::FindGroup(5);
    for (int i = 0; auxes && i < auxes->Count() && int(strips.size()) < kStrips; ++i)
      if (tChannel* ch = auxes->Channel(i))
        if (TChannelForm* f = CreateOutputStripForm(nullptr, 1 + int(strips.size()) / 12, ch)) {
          f->SetChannel(ch);
          strips.push_back(f);
        }
    int opened = 0;
    for (uint16_t id = 0x100; opened < kFloatingMeters; ++id)
      if (tChannel* c = TheConsole->FindChannelID(id)) {
        c->DataRec.FloatingMeterView = uint8_t(kMeterOnMain | (opened % 3 == 0 ? kMeterFull : 0));
        OpenFloatingMeter(c);
        ++opened;
      }
    // Four banks small on the master screen.
    for (int b = 0; b < kBankWindows && b < ChannelBanks->Count(); ++b) {
      ChannelBanks->Bank(b)->OverviewVisible = 2;
      ChannelBanks->Bank(b)->OverviewPosition = {-1, -1};
      UpdateBankOverviewForm(b);
    }
    for (TBridgeForm* b : {BridgeForms[1], BridgeForms[2]}) b->PaintAll();
    for (TChannelForm* f : strips) f->PaintAll();
    screen->PaintAll();
  }
  ~tMeterConsole() {
    for (int b = 0; b < ChannelBanks->Count(); ++b)
      if (ui::TForm* w = ChannelBanks->Bank(b)->BankOverviewForm) {
        ChannelBanks->Bank(b)->BankOverviewForm = nullptr;
        CloseBankOverviewForm(w);
      }
    CloseFloatingMeters();
    sys::ProcessMessages();
    for (TChannelForm* f : strips) delete f;
    FreeMeterBridges();
    ScreenForms[0] = nullptr;
    screen.reset();
    delete ChannelBanks;
    ChannelBanks = nullptr;
    delete TheConsole;
    TheConsole = nullptr;
  }
  // Everything that shows meters paints itself whole: the bridges, the
  // strips, the floating meters, the bank windows and the screen.
  void Paint() {
    for (TBridgeForm* b : {BridgeForms[1], BridgeForms[2]}) b->PaintAll();
    for (TChannelForm* f : strips) f->PaintAll();
    for (TMeterForm* m : MeterForms) m->PaintAll();
    for (int b = 0; b < ChannelBanks->Count(); ++b)
      if (ui::TForm* w = ChannelBanks->Bank(b)->BankOverviewForm) w->PaintAll();
    screen->PaintAll();
  }
  std::unique_ptr<ui::TForm> screen;
  std::vector<TChannelForm*> strips;
};

void BM_MeterStandardChange(benchmark::State& state) {
  tMeterConsole console;
  int standard = 0;
  for (auto _ : state) {
    // Between two standards that differ in scale and ballistics.
    standard = standard == 4 ? 1 : 4;
    MeterStandardCommand(standard, false);
    console.Paint();
  }
  int windows = 0;
  for (int b = 0; b < ChannelBanks->Count(); ++b) windows += ChannelBanks->Bank(b)->BankOverviewForm != nullptr;
  state.counters["strips"] = double(console.strips.size());
  state.counters["floating_meters"] = double(MeterForms.size());
  state.counters["bank_windows"] = windows;
  state.counters["standard"] = CurrentMeterStandard;
  state.counters["bridge_forms"] = BridgeForms[1]->FormCount() + BridgeForms[2]->FormCount();
}
BENCHMARK(BM_MeterStandardChange)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
BENCHMARK_MAIN();
