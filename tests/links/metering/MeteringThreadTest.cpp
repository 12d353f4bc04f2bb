// The meter lists and the dispatcher against the engine simulator over a
// loopback link, driven by the main form's quarter-frame tick: a full set
// of 8192 meters, changed values only, removal, the meter interval when the
// console falls behind, and engine chat from other consoles.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/model/ModelHooks.h"
#include "tests/links/metering/MeterLinkWorld.h"
#include "links/metering/Metering.h"
#include "console/MasterFormEngine.h"
#include "core/lib/Globals.h"
#include "core/lib/Log.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/AudioEngine.h"
#include "links/io/CardBoxMessages.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreMaps.h"
#include "links/io/OptocoreRing.h"
#include "core/model/RackTable.h"
#include "links/metering/LinkHooks.h"
#include "platform/sys/Sys.h"
#include "support/MeterProbe.h"
#include "support/SimulatedEngine.h"
#include "support/TempDir.h"
#include "tools/sim/engine/EngineSimServer.h"

namespace {

class MeteringThreadTest : public MeterLinkWorld {
protected:
  void SetUp() override {
    MeterLinkWorld::SetUp();
    ClearOptocoreTables();
    ASSERT_TRUE(engine.Start());
  }
  void TearDown() override {
    engine.Stop();
    ClearOptocoreTables();
    MeterLinkWorld::TearDown();
  }
  enginetest::tSimulatedEngine engine;
};

TEST_F(MeteringThreadTest, AFullMeterSetStreamsAndOnlyChangedValuesReachTheTallies) {
  metertest::tTestMeterSet meters(kMaxMeters);
  // Meter 5 stands still at the engine; the others move every block.
  engine.sim.SetMeterValue(5, 200 << 8 | 150);
  DMAList.Start();
  ASSERT_TRUE(Tick([&] { return engine.sim.MeterCount() == kMaxMeters && DMAList.DiscardCount == 0; }));
  // Every signal went to the engine, in meter order.
  ASSERT_TRUE(engine.Settle());
  int entries = 0;
  for (const auto& m : engine.arrived)
    if (m.ID() == 0x0C08) {
      EXPECT_EQ(m.Channel(), entries);
      EXPECT_EQ(m.Data(1) >> 16, static_cast<uint32_t>(entries));
      ++entries;
    }
  EXPECT_EQ(entries, kMaxMeters);
  // Several blocks later the moving meters have moved several times...
  ASSERT_TRUE(Tick([&] { return meters.Probe(kMaxMeters - 1).Levels >= 3 && meters.Probe(6).Levels >= 3; }));
  // ...and the still one was told once.
  EXPECT_EQ(meters.Control(5)->OutputValue, 150);
  EXPECT_EQ(meters.Control(5)->RestoreValue, 200);
  EXPECT_EQ(meters.Probe(5).Levels, 1);
}

TEST_F(MeteringThreadTest, ARemovedMeterStopsItsUpdatesAfterTheRestart) {
  metertest::tTestMeterSet meters(64);
  DMAList.Start();
  ASSERT_TRUE(Tick([&] { return meters.Probe(10).Levels >= 2 && meters.Probe(11).Levels >= 2; }));
  DMAList.RemoveMeter(meters.Control(10));
  // Stop, the engine's acknowledge, and the start with one meter fewer.
  ASSERT_TRUE(Tick([&] { return engine.sim.MeterCount() == 63 && DMAList.Active && DMAList.DiscardCount == 0; }));
  const int seen = meters.Probe(10).Levels;
  const int other = meters.Probe(11).Levels;
  ASSERT_TRUE(Tick([&] { return meters.Probe(11).Levels >= other + 3; }));
  EXPECT_EQ(meters.Probe(10).Levels, seen);
  EXPECT_EQ(meters.Control(10)->OutputValue, 0);
}

TEST_F(MeteringThreadTest, TheMeterIntervalStepsUpWhileTheConsoleFallsBehindAndBackDown) {
  // Screens that are slow to draw: one slow meter in each block.
  constexpr int kMeters = 20000;
  engine.sim.SetMeterBlockWords(50);
  metertest::tTestMeterSet meters(kMeters);
  bool slow = true;
  for (int m = 0; m < kMeters; m += 50)
    meters.Probe(m).OnLevel = [&](int) {
      if (slow) sys::Sleep(1);
    };
  // The console keeps up before the meters start.
  ASSERT_TRUE(Tick([] { return MeterUpdateInterval == 0.04f; }));
  DMAList.Start();
  std::vector<float> steps;
  auto note = [&] {
    if (steps.empty() || steps.back() != MeterUpdateInterval) steps.push_back(MeterUpdateInterval);
  };
  ASSERT_TRUE(Tick([&] {
    note();
    return MeterUpdateInterval == 0.255f;
  }, 60000));
  EXPECT_EQ(steps, (std::vector<float>{0.04f, 0.08f, 0.16f, 0.255f}));
  // The screens catch up and the meters stop: the console empties its
  // backlog and steps back down.
  slow = false;
  DMAList.Stop();
  ASSERT_TRUE(Tick([&] {
    note();
    return MeterUpdateInterval == 0.04f;
  }, 60000));
  EXPECT_EQ(steps, (std::vector<float>{0.04f, 0.08f, 0.16f, 0.255f, 0.16f, 0.08f, 0.04f}));
  ASSERT_TRUE(engine.Settle());
  EXPECT_NEAR(engine.sim.MeterInterval(), 0.04f, 1e-6);
}

TEST_F(MeteringThreadTest, MetersComeBackWhenTheEngineAndItsLinkRestart) {
  metertest::tTestMeterSet meters(64);
  DMAList.Start();
  BridgeList.Send();
  ASSERT_TRUE(Tick([&] { return meters.Probe(10).Levels >= 2; }));
  // The engine and its host go; an engine that knows no meters comes up on
  // the same port.
  engine.server.Stop();
  enginesim::TEngineSim fresh;
  fresh.SetReportOnReset(false);
  enginesim::TEngineSimServer freshServer(fresh);
  ASSERT_TRUE(freshServer.Start(EnginePort, "127.0.0.1"));
  ASSERT_TRUE(Tick([&] { return fresh.MeterCount() == 64 && DMAList.DiscardCount == 0; }));
  const int seen = meters.Probe(10).Levels;
  ASSERT_TRUE(Tick([&] { return meters.Probe(10).Levels >= seen + 2; }));
  // Each list went once, the bridge with its count.
  int entries = 0, counts = 0, bridges = 0;
  for (const auto& m : fresh.Received()) {
    entries += m.ID() == 0x0C08;
    counts += m.ID() == 0x0C09;
    bridges += m.ID() == 0x0C15;
  }
  EXPECT_EQ(entries, 64);
  EXPECT_EQ(counts, 1);
  EXPECT_EQ(bridges, 1);
  StopEngineLink();
  freshServer.Stop();
  std::string log = LogText();
  const std::string line = "Engine back: meter lists sent again";
  EXPECT_NE(log.find(line), std::string::npos);
  EXPECT_EQ(log.find(line), log.rfind(line));
}

TEST_F(MeteringThreadTest, MetersComeBackWhenTheEngineRestartsBehindALiveLink) {
  metertest::tTestMeterSet meters(64);
  DMAList.Start();
  // The status poll of a running console (every 200 counts of the 10 ms
  // tick) has seen the engine count up a few times.
  auto polledTick = [&](auto cond) {
    return Tick([&] {
      TickCount += 5;
      return cond();
    });
  };
  ASSERT_TRUE(polledTick([&] { return EngineStatusCounter >= 3 && meters.Probe(10).Levels >= 2; }));
  engine.sim.Restart();
  ASSERT_EQ(engine.sim.MeterCount(), 0u);
  // The next poll's answer counts from below: the lists go again.
  ASSERT_TRUE(polledTick([&] { return engine.sim.MeterCount() == 64 && DMAList.DiscardCount == 0; }));
  const int seen = meters.Probe(10).Levels;
  ASSERT_TRUE(Tick([&] { return meters.Probe(10).Levels >= seen + 2; }));
  EXPECT_EQ(engine.server.Connections(), 1);
}

TEST_F(MeteringThreadTest, EngineChatFromAKnownConsoleIsHeardAndFromAnUnknownOneRefused) {
  OptocoreDevices[1][2].DeviceType = kOptocoreConsoleEngine;
  OptocoreDevices[1][2].Flags = ofPresent;
  std::vector<std::string> chats;
  LinkScreenHooks.ReceiveChat = [&](int band, const std::string& t) { chats.push_back(std::to_string(band) + ":" + t); };
  engine.sim.SendChat(194, 1, "line check");
  engine.sim.SendChat(195, 3, "x");
  engine.sim.SendChat(194, 3, "x");
  engine.sim.SendChat(194, 1, "", 0);
  ASSERT_TRUE(Tick([&] { return OptocoreMapRequestMask[1] != 0; }));
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0], "194:line check");
  std::string log = LogText();
  EXPECT_NE(log.find("Engine chat kind 3 from engine port 195 refused: no console known on that port"), std::string::npos);
  ASSERT_TRUE(Tick([&] { return LogText().find("*** Length Error: engine chat message received 0001 0000") != std::string::npos; }));
  OptocoreMapRequestMask[0] = OptocoreMapRequestMask[1] = 0;
}

TEST_F(MeteringThreadTest, DeviceTrafficFromTheEnginesPortsReachesTheRackTable) {
  ClearRackTable();
  RackTable[7].RackType = 8;
  RackTable[7].EnginePort = 140;
  RackTable[9].RackType = 2;
  RackTable[9].EnginePort = 33;
  engine.sim.SetBox(140, {});
  // The device answers a request for its data.
  std::vector<uint8_t> report(48, 0);
  report[0] = 14;
  report[1] = 12;
  report[4] = 8;
  engine.sim.SetRackDeviceData(140, report);
  tEngineHeader request;
  Engine_SetHeader(0x0B25, 140, 0, 0, request);
  Engine_SendIDValue(request, 0);
  engine.sim.SendCardSlotState(33, 9, 2);
  engine.sim.SendBoxMessage(140, "\x83\x07");  // the box's status
  ASSERT_TRUE(Tick([&] { return (RackTable[7].Flags & RackFlag::Answers) && RackTable[7].NetworkID == 7; }));
  EXPECT_EQ(RackTable[7].DeviceData.AssemblyDate.Day, 14);
  EXPECT_EQ(RackTable[9].Slots[2][4] & 0x06, 0x06);
  // The console acknowledged the box's message.
  ASSERT_TRUE(Tick([&] {
    const auto got = engine.sim.BoxMessages(140);
    return std::find(got.begin(), got.end(), std::string(1, '\x82')) != got.end();
  }));
  FreeBoxSendQueues();
  ClearRackTable();
}

}  // namespace
