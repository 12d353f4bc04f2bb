// The whole road of a control change: a controller of a small console tree
// is set from the surface side, queued, processed on the tick, turned into
// engine messages by its module and carried over the engine link to the
// engine simulator on a loopback port; then it waits on the fader and
// changed queues for the displays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/lib/FiFo.h"
#include "core/lib/Globals.h"
#include "core/lib/Log.h"
#include "core/model/EngineAddressing.h"
#include "core/engine/EngineHooks.h"
#include "platform/sys/Messages.h"
#include "support/ModelTestTree.h"
#include "support/TempDir.h"
#include "tools/sim/engine/EngineSim.h"
#include "tools/sim/engine/EngineSimServer.h"
#include "support/SimulatedEngine.h"

using enginesim::SimMessage;
using modeltest::tHooksScope;
using modeltest::tTestChannel;

namespace {

class ControlRoadTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    ASSERT_TRUE(engine.Start());
  }

  void TearDown() override {
    engine.Stop();
    ClearRTControlQueues();
  }

  bool Settle() { return engine.Settle(); }

  // The 10 ms tick's real-time work, as the tick handler calls it.
  void Tick() { ServiceRTControls(); }

  static uint16_t FaderID() { return uint16_t(EngineModuleOfType(12) << 8 | 33); }
  static float AsFloat(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
  }

  testsupport::TempDir dir;
  enginetest::tSimulatedEngine engine;
  enginesim::TEngineSim& sim = engine.sim;
  std::vector<SimMessage>& arrived = engine.arrived;
  tHooksScope hooks;
};

TEST_F(ControlRoadTest, FaderMoveReachesTheEngineOnTheNextTickAndNotBefore) {
  tTestChannel input(1, 4, 24);
  tController* level = input.AddModule(12)->FindController(0, 33);
  ASSERT_NE(level, nullptr);
  level->Tallys.AddHardware(2, kTallyMotorFader, 7);

  level->SetFromSurface(false, -6.0f);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(arrived.empty()) << "sent before the tick";
  EXPECT_EQ(FaderQueue().Count(), 0);
  EXPECT_EQ(ChangedQueue().Count(), 0);

  Tick();
  ASSERT_TRUE(Settle());
  ASSERT_EQ(arrived.size(), 1u);
  const SimMessage& m = arrived[0];
  EXPECT_EQ(m.N(), 4u);  // header, one data word
  EXPECT_EQ(m.ID(), FaderID());
  EXPECT_EQ(m.Band(), 0);
  EXPECT_EQ(m.Channel(), 24);
  EXPECT_FLOAT_EQ(AsFloat(m.Data(0)), float(std::pow(10.0, -6.0 / 20.0)));

  // The processed control waits for the displays: on the fader queue for
  // its motor fader and on the changed queue.
  tRTControl* c = nullptr;
  ASSERT_TRUE(FaderQueue().Retrieve(c));
  EXPECT_EQ(c, level);
  ASSERT_TRUE(ChangedQueue().Retrieve(c));
  EXPECT_EQ(c, level);
  EXPECT_EQ(ChangedQueue().Count(), 0);

  // A tick with nothing queued sends nothing.
  Tick();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(arrived.empty());
}

TEST_F(ControlRoadTest, AHundredInputsBetweenTwoTicksGiveOneMessageWithTheLastValue) {
  tTestChannel input(1, 0, 3);
  tController* level = input.AddModule(12)->FindController(0, 33);
  for (int i = 0; i < 100; ++i) level->SetFromSurface(false, -60.0f + float(i) * 0.5f);
  Tick();
  ASSERT_TRUE(Settle());
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_FLOAT_EQ(AsFloat(arrived[0].Data(0)), float(std::pow(10.0, (-60.0 + 99 * 0.5) / 20.0)));
  // Without a motor-fader tally it does not go on the fader queue.
  EXPECT_EQ(FaderQueue().Count(), 0);
  EXPECT_GE(ChangedQueue().Count(), 1);
}

TEST_F(ControlRoadTest, StereoChannelGivesOneMessagePerLeg) {
  tTestChannel stereo(1, 1, 60, 2);
  tController* level = stereo.AddModule(12)->FindController(0, 33);
  level->SetFromSurface(false, 0.0f);
  Tick();
  ASSERT_TRUE(Settle());
  ASSERT_EQ(arrived.size(), 2u);
  EXPECT_EQ(arrived[0].Channel(), 60);
  EXPECT_EQ(arrived[1].Channel(), 61);
  for (auto& m : arrived) {
    EXPECT_EQ(m.ID(), FaderID());
    EXPECT_EQ(AsFloat(m.Data(0)), 1.0f);
  }
}

TEST_F(ControlRoadTest, MuteSwitchOfAnAuxSendIsInvertedOnTheWire) {
  tTestChannel input(1, 2, 12);
  tModule* send = input.AddModule(2, 3);
  tController* on = send->FindController(3, 2);
  ASSERT_NE(on, nullptr);
  on->SetFromSurface(false, 1);
  Tick();
  ASSERT_TRUE(Settle());
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_EQ(arrived[0].ID(), uint16_t(EngineModuleOfType(2) << 8 | 2));
  EXPECT_EQ(arrived[0].Band(), 3);
  EXPECT_EQ(arrived[0].Data(0), 0u);
}

}  // namespace
