// An input strip's meters fed by the engine simulator over the real engine
// link: the strip's meter controllers are listed for metering, the engine
// streams its meter blocks, and the main form's quarter-frame tick takes
// them through the message layer and the meter lists to the drawn meters.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "core/model/ModelHooks.h"
#include "console/MasterFormEngine.h"
#include "core/lib/Log.h"
#include "links/metering/LinkHooks.h"
#include "core/model/MeterLists.h"
#include "links/metering/Metering.h"
#include "screens/strips/InputChannelForm.h"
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
