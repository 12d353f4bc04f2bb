// An input strip's meters fed by the engine simulator over the real engine
// link: the strip's meter controllers are listed for metering, the engine
// streams its meter blocks, and the main form's quarter-frame tick takes
// them through the message layer and the meter lists to the drawn meters.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "core/model/ModelHooks.h"
#include "console/MasterFormEngine.h"
#include "core/lib/Log.h"
#include "links/metering/LinkHooks.h"
#include "core/model/MeterLists.h"
#include "links/metering/Metering.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ModuleSupport.h"
#include "core/engine/EngineIDs.h"
#include "core/model/RTControl.h"
#include "core/model/TallyObject.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/OutputChannelForm.h"
#include "screens/strips/OutputFrames.h"
#include "ui/kit/StripFrames.h"
#include "support/MeterProbe.h"
#include "support/ModelTestTree.h"
#include "support/SimulatedEngine.h"
#include "support/TempDir.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Meters32.h"

namespace {

void CollectBoundMeters(ui::TComponent* c, std::vector<tVMeter32*>& out) {
  for (int i = 0; i < c->ComponentCount(); ++i) {
    ui::TComponent* k = c->Components(i);
    if (auto* m = dynamic_cast<tVMeter32*>(k)) {
      if (TChannelForm::BoundController(m)) out.push_back(m);
    } else if (dynamic_cast<ui::TFrame*>(k)) {
      CollectBoundMeters(k, out);
    }
  }
}

class StripMetersFromEngine : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    metertest::ResetMeterLists();
    LinkScreenHooks = tLinkScreenHooks();
    ModelScreenHooks.MeterStandardColourPosition = nullptr;
    ModelScreenHooks.MeterStandardColourPosition = [] { return 98; };
    // Meter blocks reach the lists through the dispatcher, as the main
    // form connects it at start.
    InstallReceiveDispatcher();
    ASSERT_TRUE(engine.Start());
  }
  void TearDown() override {
    form.reset();
    channel.reset();
    engine.Stop();
    metertest::ResetMeterLists();
    LinkScreenHooks = tLinkScreenHooks();
    ModelScreenHooks.MeterStandardColourPosition = nullptr;
    SetLogConsoleFolder(nullptr);
  }
  // The quarter-frame tick (the meter service on every fourth) until cond
  // holds; bounded.
  template <class F>
  bool Tick(F cond, uint32_t timeoutMs = 10000) {
    return sys::RunUntil(
        [&] {
          ServiceEngineOnTick(++ticks % 4 == 0);
          return cond();
        },
        timeoutMs);
  }

  testsupport::TempDir dir;
  modeltest::tHooksScope hooks;
  enginetest::tSimulatedEngine engine;
  std::unique_ptr<modeltest::tTestChannel> channel;
  std::unique_ptr<TInputChannelForm> form;
  int ticks = 0;
};

TEST_F(StripMetersFromEngine, TheEnginesMeterBlocksMoveAStereoStripsMeters) {
  channel = std::make_unique<modeltest::tTestChannel>(1, 0, 10, 2);
  for (uint8_t t : {1, 9, 7, 4, 13, 14, 3, 12}) channel->AddModule(t);
  channel->AddModule(8, 0);
  channel->AddModule(8, 1);
  channel->AddModule(5, 0);
  channel->AddModule(5, 3);
  form = std::make_unique<TInputChannelForm>(nullptr, 1);
  form->SetChannel(channel.get());
  std::vector<tVMeter32*> meters;
  CollectBoundMeters(form.get(), meters);
  // Both legs' meters of the fader section are among them.
  ASSERT_GE(form->FaderMuteFrame->Meters.size(), 2u);
  ASSERT_NE(form->FaderMuteFrame->Meters[0], nullptr);
  ASSERT_NE(form->FaderMuteFrame->Meters[1], nullptr);
  ASSERT_NE(TChannelForm::BoundController(form->FaderMuteFrame->Meters[1]), nullptr);
  ASSERT_GE(meters.size(), 2u);

  DMAList.Start();
  ASSERT_TRUE(Tick([&] { return DMAList.Active && engine.sim.MeterCount() == uint32_t(DMAList.MeterCount()); }))
      << "metering never started at the engine";
  // The simulator moves every meter on every block: each drawn meter shows
  // several new levels.
  std::map<tVMeter32*, int> changes;
  std::map<tVMeter32*, int> last;
  for (tVMeter32* m : meters) last[m] = m->Value();
  ASSERT_TRUE(Tick([&] {
    for (tVMeter32* m : meters)
      if (m->Value() != last[m]) {
        last[m] = m->Value();
        ++changes[m];
      }
    for (tVMeter32* m : meters)
      if (changes[m] < 3) return false;
    return true;
  })) << "a strip meter stood still";

  // A meter the engine holds still shows that level and stays there while
  // the other leg goes on moving.
  tVMeter32* held = form->FaderMuteFrame->Meters[0];
  tVMeter32* moving = form->FaderMuteFrame->Meters[1];
  tController* left = TChannelForm::BoundController(held);
  // The engine numbers a meter by its signal: the run of the list that
  // holds the controller.
  const int index = DMAList.FindMeter(left);
  ASSERT_GE(index, 0);
  int slot = -1;
  for (int m = 0; m < DMAList.MeterCount(); ++m)
    if (DMAList.MeterIndex.Integers(m) <= index) slot = m;
  ASSERT_GE(slot, 0);
  engine.sim.SetMeterValue(uint32_t(slot), 180 << 8 | 140);
  ASSERT_TRUE(Tick([&] { return left->OutputValue == 140; }));
  const uint64_t blocks = engine.sim.MeterBlocksSent();
  int moves = 0, before = moving->Value();
  ASSERT_TRUE(Tick([&] {
    if (moving->Value() != before) {
      before = moving->Value();
      ++moves;
    }
    return moves >= 3 && engine.sim.MeterBlocksSent() >= blocks + 3;
  }));
  EXPECT_EQ(left->OutputValue, 140);
  EXPECT_NE(held->Value(), 0);
}

}  // namespace

namespace {

// A 5.1 group's output strip on a built console: every leg's meter (the
// output frame's six, the fader section's and the compressor's) moves with
// the engine's meter blocks.
class OutputStripMetersFromEngine : public StripMetersFromEngine {
protected:
  void TearDown() override {
    output.reset();
    delete TheConsole;
    TheConsole = nullptr;
    ConsoleRec = tConsoleRec();
    StripMetersFromEngine::TearDown();
  }
  std::unique_ptr<TChannelForm> output;
};

TEST_F(OutputStripMetersFromEngine, EveryLegMeterOfASurroundGroupMoves) {
  tConsoleRec rec;
  rec.nInputs[0] = 1;
  rec.nGroups[5] = 1;
  ConsoleRec = rec;
  new tConsole(rec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  tChannel* group = TheConsole->FindGroup(cgGroupOutputs)->Channel(0);
  output.reset(CreateOutputStripForm(nullptr, 1, group));
  ASSERT_NE(output, nullptr);
  output->SetChannel(group);
  auto* strip = dynamic_cast<TBussOutputChannelForm*>(output.get());
  ASSERT_NE(strip, nullptr);
  for (tVMeter32* m : strip->OutputFrame->Meters) {
    ASSERT_NE(m, nullptr);
    ASSERT_NE(TChannelForm::BoundController(m), nullptr) << m->Name;
  }
  // The gate section working as a compressor shows its gain-reduction
  // meter, the buss's own, which is metered only in that mode (as a gate it
  // is hidden and the gate's lamps show instead): switched there as the
  // operator does, it moves with the legs' meters.
  tController* gateMode = TChannelForm::BoundController(strip->GateFrame->GateModeTallyButton);
  ASSERT_NE(gateMode, nullptr);
  tController* gainReduction = TChannelForm::BoundController(strip->GateFrame->DynamicsGR4Meter);
  ASSERT_NE(gainReduction, nullptr);
  EXPECT_LT(DMAList.FindMeter(gainReduction), 0) << "a gate's unseen gain reduction is metered";
  gateMode->SetFromSurfaceNow(false, 2.0f);
  EXPECT_GE(DMAList.FindMeter(gainReduction), 0);
  // The screen objects of the changed controllers show them, as the main
  // form's service does.
  for (tRTControl* c = nullptr; ChangedQueue().Retrieve(c);)
    for (int i = 0; i < c->Tallys.Count(); ++i)
      if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
  ASSERT_TRUE(strip->GateFrame->DynamicsGR4Meter->Visible());
  std::vector<tVMeter32*> meters;
  CollectBoundMeters(output.get(), meters);
  ASSERT_NE(std::find(meters.begin(), meters.end(), strip->GateFrame->DynamicsGR4Meter), meters.end());
  ASSERT_GE(meters.size(), 6u + 6u + 1u);

  DMAList.Start();
  ASSERT_TRUE(Tick([&] { return DMAList.Active && engine.sim.MeterCount() == uint32_t(DMAList.MeterCount()); }))
      << "metering never started at the engine";
  std::map<tVMeter32*, int> changes;
  std::map<tVMeter32*, int> last;
  for (tVMeter32* m : meters) last[m] = m->Value();
  ASSERT_TRUE(Tick([&] {
    for (tVMeter32* m : meters)
      if (m->Value() != last[m]) {
        last[m] = m->Value();
        ++changes[m];
      }
    for (tVMeter32* m : meters)
      if (changes[m] < 3) return false;
    return true;
  })) << "a leg meter stood still: " << [&] {
    std::string still;
    for (tVMeter32* m : meters)
      if (changes[m] < 3) still += m->Name + " " + std::to_string(m->MessageHeader()) + "; ";
    return still;
  }();
}

}  // namespace

namespace {

// The screen objects of the changed controllers show them, as the main
// form's service does.
void ShowChangedControllers() {
  for (tRTControl* c = nullptr; ChangedQueue().Retrieve(c);)
    for (int i = 0; i < c->Tallys.Count(); ++i)
      if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
}

// The middle of a lamp as its form shows it.
gfx::TColor32 LampPixel(ui::TCustomForm& Form, const tIndicator32* Lamp) {
  const ui::TPoint o = Lamp->FormOrigin();
  return Form.Surface().Pixel(o.X + Lamp->Left() + Lamp->Width() / 2, o.Y + Lamp->Top() + Lamp->Height() / 2);
}

// A stereo aux routed to the local IO's first two output sockets: its
// strip shows an over per leg, and each socket's over from the engine
// lights its leg's and no other.
TEST_F(OutputStripMetersFromEngine, EachOutputSocketsOverLightsTheOverOfTheLegRoutedToIt) {
  tConsoleRec rec;
  rec.nInputs[0] = 1;
  rec.nAuxes[1] = 1;
  ConsoleRec = rec;
  new tConsole(rec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  tChannel* aux = TheConsole->FindGroup(cgAuxOutputs)->Channel(0);
  ASSERT_EQ(aux->StereoMode(), 2);
  tController* route = aux->FindFirstModule(mtOutputRouting)->FindController(0, 254);
  ASSERT_NE(route, nullptr);
  constexpr uint32_t kFirstLocalOutput = uint32_t(cgRackOutputs) << 24;
  route->SetFromSurfaceNow(false, modsupport::RouteValue(int32_t(kFirstLocalOutput)));
  ASSERT_EQ(uint32_t(aux->FindFirstOutputRoute()), kFirstLocalOutput);
  output.reset(CreateOutputStripForm(nullptr, 1, aux));
  ASSERT_NE(output, nullptr);
  output->SetChannel(aux);
  auto* strip = dynamic_cast<TAuxChannelVorneForm*>(output.get());
  ASSERT_NE(strip, nullptr);
  std::vector<tIndicator32*> overs;
  for (tIndicator32* o : strip->AuxOutputFrame->Overs)
    if (o && o->IsVisible()) overs.push_back(o);
  ASSERT_EQ(overs.size(), 2u) << "an over per leg";
  output->Show();
  for (int leg = 0; leg < 2; ++leg) {
    engine.sim.SendOver(true, engineid::LocalIOPort, leg, 1);
    ASSERT_TRUE(Tick([&] {
      ShowChangedControllers();
      return overs[size_t(leg)]->Value() != 0;
    })) << "socket " << leg << "'s over lights nothing";
    EXPECT_EQ(overs[size_t(1 - leg)]->Value(), 0) << "socket " << leg << "'s over lights the other leg";
    // Lit red, the other leg's dark.
    output->PaintAll();
    EXPECT_EQ(LampPixel(*output, overs[size_t(leg)]), gfx::Color32(gfx::clRed));
    EXPECT_NE(LampPixel(*output, overs[size_t(1 - leg)]), gfx::Color32(gfx::clRed));
    engine.sim.SendOver(true, engineid::LocalIOPort, leg, 0);
    ASSERT_TRUE(Tick([&] {
      ShowChangedControllers();
      return overs[size_t(leg)]->Value() == 0;
    })) << "socket " << leg << "'s over stays lit";
  }
}

}  // namespace
