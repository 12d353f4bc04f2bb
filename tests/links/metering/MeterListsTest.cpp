// The meter lists: meter numbers, the floor and the meter kinds, what
// reaches the tallies, and the start, stop and discard protocol with the
// engine (captured in the link's output buffer).
#include "core/model/ModelHooks.h"
#include "core/model/MeterLists.h"

#include <gtest/gtest.h>

#include "core/lib/Log.h"
#include "core/model/ConsoleRec.h"
#include "core/engine/EngineHooks.h"
#include "links/metering/LinkHooks.h"
#include "support/MeterProbe.h"
#include "support/ModelTestTree.h"

using metertest::Signal;
using metertest::tTestMeter;
using modeltest::tEngineCapture;

namespace {

class MeterListsTest : public ::testing::Test {
protected:
  void SetUp() override {
    metertest::ResetMeterLists();
    NoEngine = false;
    LinkScreenHooks = tLinkScreenHooks();
    ModelScreenHooks.MeterStandardColourPosition = nullptr;
    // A floor F of 100, as a meter standard gives it.
    ModelScreenHooks.MeterStandardColourPosition = [] { return 98; };
    DMAList.MinMeterLevel = 98;
  }
  void TearDown() override {
    metertest::ResetMeterLists();
    LinkScreenHooks = tLinkScreenHooks();
    ModelScreenHooks.MeterStandardColourPosition = nullptr;
    LinkNetworkHooks = tLinkNetworkHooks();
    ModelNetworkHooks = tModelNetworkHooks();
  }
  // One meter block of words straight into the list.
  void Block(std::initializer_list<uint32_t> words) {
    std::vector<uint32_t> w(words);
    DMAList.StreamerBlock(w.data(), 0, static_cast<int>(w.size()));
  }
  static uint32_t Word(uint32_t m, uint32_t peak, uint32_t level) { return m << 16 | peak << 8 | level; }
  // Sets the floor F (min(136, position) + 2) through the meter service.
  void Floor(int f) {
    ModelScreenHooks.MeterStandardColourPosition = [f] { return f - 2; };
    DMAList.Processed();
  }
};

TEST_F(MeterListsTest, ControllersOfOneSignalShareTheirMeterNumber) {
  tTestMeter a(Signal(5)), b(Signal(5)), c(Signal(5)), d(Signal(9)), e(Signal(9));
  tTestMeter none{tEngineHeader{}};
  DMAList.ChangeMeter(none.Control.get(), tEngineHeader());
  DMAList.BuildMeterIndex();
  ASSERT_EQ(DMAList.MeterCount(), 2);
  EXPECT_LT(DMAList.FindMeter(none.Control.get()), 0);
  Block({Word(1, 200, 150)});
  EXPECT_EQ(d.Control->OutputValue, 150);
  EXPECT_EQ(e.Control->OutputValue, 150);
  EXPECT_EQ(d.Control->RestoreValue, 200);
  EXPECT_EQ(a.Control->OutputValue, 0);
  EXPECT_EQ(none.Probe.Levels, 0);
  // A word for a meter number past the count is skipped.
  Block({Word(2, 200, 99)});
  EXPECT_EQ(a.Probe.Levels + d.Probe.Levels, 1);
}

TEST_F(MeterListsTest, FloorAndMeterKinds) {
  struct tCase {
    uint8_t Parameter;
    float Kind;
    int Level, Peak;
    float Shown, ShownPeak;
  } cases[] = {
      {32, 0, 40, 99, 0, 0},        // at or below F - 60: nothing; a peak under F: none
      {32, 0, 41, 100, 100, 100},   // just above F - 60: raised to the floor
      {32, 0, 120, 150, 120, 150},  // above the floor: as it is
      {12, 0, 40, 30, 40, 30},      // gain reduction meters have no floor
      {88, 0, 120, 150, 120, 0},    // these meters keep no peak from the engine
      {32, 11, 193, 0, 1, 0},       // a kind-11 meter is an on/off light
      {32, 11, 192, 0, 0, 0},
      {32, 9, 150, 0, 0, 150},      // a kind-9 meter shows its level as its peak
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Parameter) << " kind " << c.Kind << " level " << c.Level);
    tTestMeter m(Signal(3), c.Parameter, c.Kind);
    DMAList.BuildMeterIndex();
    Floor(100);
    m.Control->RestoreValue = -1;
    Block({Word(0, static_cast<uint32_t>(c.Peak), static_cast<uint32_t>(c.Level))});
    EXPECT_EQ(m.Control->OutputValue, c.Shown);
    if (c.Kind != 11) {
      EXPECT_EQ(m.Control->RestoreValue, c.ShownPeak);
    }
  }
}

TEST_F(MeterListsTest, OnlyChangedValuesReachTheirTallies) {
  tTestMeter m(Signal(3));
  m.Probe.Shape = tTallyObject::msVertical;
  m.Probe.Type = 6;
  m.Probe.Height = 62;
  DMAList.BuildMeterIndex();
  Block({Word(0, 180, 150)});
  Block({Word(0, 180, 150)});
  EXPECT_EQ(m.Probe.Levels, 1);
  EXPECT_EQ(m.Probe.Peaks, 1);
  Block({Word(0, 180, 151)});
  EXPECT_EQ(m.Probe.Levels, 2);
  EXPECT_EQ(m.Probe.Peaks, 1);
  EXPECT_EQ(m.Probe.LastLevel, 151);
  // Under the floor a vertical meter keeps its lowest row lit.
  Block({Word(0, 0, 30)});
  EXPECT_EQ(m.Control->OutputValue, 0);
  EXPECT_EQ(m.Probe.LastLevel, (62 + 119) / (62 - 2));
}

TEST_F(MeterListsTest, ChangingASignalMovesEveryMeterOfItAndRestartsMetering) {
  tTestMeter a(Signal(5)), b(Signal(5)), c(Signal(9));
  DMAList.Active = true;
  DMAList.ChangeAudioID(Signal(5), Signal(12));
  EXPECT_TRUE(DMAList.NeedStarting);
  EXPECT_EQ(a.Control->AudioID, Signal(12));
  EXPECT_EQ(b.Control->AudioID, Signal(12));
  DMAList.BuildMeterIndex();
  ASSERT_EQ(DMAList.MeterCount(), 2);
  // Meter numbers follow the signals' order: 9 before 12.
  EXPECT_EQ(DMAList.Meter(DMAList.MeterIndex.Integers(0)), c.Control.get());
  // A controller re-addressed behind the list's back is still found.
  c.Control->AudioID = Signal(2);
  EXPECT_GE(DMAList.FindMeter(c.Control.get()), 0);
  DMAList.ChangeMeter(c.Control.get(), tEngineHeader());
  EXPECT_LT(DMAList.FindMeter(c.Control.get()), 0);
  EXPECT_EQ(DMAList.Count(), 2);
}

TEST_F(MeterListsTest, RemovedMeterGetsNoMoreValuesAndShowsNothing) {
  tTestMeter m(Signal(3)), other(Signal(4));
  DMAList.BuildMeterIndex();
  Block({Word(0, 180, 150)});
  ASSERT_EQ(m.Control->OutputValue, 150);
  DMAList.RemoveMeter(m.Control.get());
  EXPECT_EQ(m.Control->OutputValue, 0);
  EXPECT_LT(DMAList.FindMeter(m.Control.get()), 0);
  DMAList.BuildMeterIndex();
  const int seen = m.Probe.Levels;
  Block({Word(0, 180, 160), Word(1, 180, 160)});
  EXPECT_EQ(m.Probe.Levels, seen);
  EXPECT_EQ(other.Control->OutputValue, 160);
}

TEST_F(MeterListsTest, StartSendsTheSignalsAndDiscardsBlocksUntilTheCountIsAcknowledged) {
  tEngineCapture engine;
  tTestMeter a(Signal(7, 206, 0x1002)), b(Signal(3));
  DMAList.Start();
  auto sent = engine.Take();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].ID(), 0x0C08);
  EXPECT_EQ(sent[0].Channel(), 0);
  EXPECT_EQ(sent[0].Words[4], Signal(3).Word2());
  EXPECT_EQ(sent[1].Channel(), 1);
  EXPECT_EQ(sent[1].Words[3], Signal(7, 206, 0x1002).Word1());
  EXPECT_EQ(sent[1].Words[4], Signal(7, 206, 0x1002).Word2());
  EXPECT_EQ(sent[2].ID(), 0x0C09);
  EXPECT_EQ(sent[2].Data(), 2u);
  EXPECT_TRUE(DMAList.Active);
  Block({Word(0, 180, 150)});
  EXPECT_EQ(b.Control->OutputValue, 0);
  // An acknowledge of another count leaves blocks ignored...
  DMAList.ReceiveMeterCountAck(5);
  Block({Word(0, 180, 150)});
  EXPECT_EQ(b.Control->OutputValue, 0);
  // ...until 500 service calls have passed.
  for (int i = 0; i < kMeterDiscardCalls - 1; ++i) EXPECT_FALSE(DMAList.Processed());
  Block({Word(0, 180, 150)});
  EXPECT_EQ(b.Control->OutputValue, 0);
  DMAList.Processed();
  Block({Word(0, 180, 150)});
  EXPECT_EQ(b.Control->OutputValue, 150);
  // The matching acknowledge ends the discarding at once.
  DMAList.Start();
  DMAList.ReceiveMeterCountAck(2);
  Block({Word(1, 180, 170)});
  EXPECT_EQ(a.Control->OutputValue, 170);
}

TEST_F(MeterListsTest, AChangeWhileActiveRestartsOnlyAfterTheStopIsAcknowledged) {
  tEngineCapture engine;
  tTestMeter a(Signal(3));
  DMAList.Start();
  DMAList.ReceiveMeterCountAck(1);
  engine.Take();
  tTestMeter b(Signal(4));
  EXPECT_TRUE(DMAList.NeedStarting);
  // A block while the restart is pending is ignored.
  Block({Word(0, 180, 150)});
  EXPECT_EQ(a.Control->OutputValue, 0);
  EXPECT_FALSE(DMAList.Processed());
  auto sent = engine.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].ID(), 0x0C09);
  EXPECT_EQ(sent[0].Data(), 0u);
  // No acknowledge yet: later calls wait.
  DMAList.Processed();
  DMAList.Processed();
  EXPECT_TRUE(engine.Take().empty());
  DMAList.ReceiveMeterCountAck(0);
  DMAList.Processed();
  sent = engine.Take();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].Data(), 2u);
  EXPECT_FALSE(DMAList.NeedStarting);
}

TEST_F(MeterListsTest, ClearedMetersShowTheirRestingValue) {
  tTestMeter plain(Signal(3)), reduction(Signal(4), 12, 4);
  DMAList.BuildMeterIndex();
  Block({Word(0, 180, 150), Word(1, 0, 20)});
  DMAList.ClearMeters();
  EXPECT_EQ(plain.Control->OutputValue, 0);
  EXPECT_EQ(reduction.Control->OutputValue, 255);
}

TEST_F(MeterListsTest, CycleTestMovesEveryMeterBetweenItsBounds) {
  ModelScreenHooks.MeterStandardColourPosition = [] { return 0; };
  tTestMeter m(Signal(3));
  DMAList.BuildMeterIndex();
  DMAList.SetCycleMeters(true);
  float low = 255, high = 0;
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(DMAList.Processed());
    low = std::min(low, m.Control->OutputValue);
    high = std::max(high, m.Control->OutputValue);
  }
  EXPECT_GE(low, 55);
  EXPECT_LE(high, 255);
  EXPECT_LT(low, 80);
  EXPECT_GT(high, 230);
  DMAList.SetCycleMeters(false);
}

TEST_F(MeterListsTest, NetworkMetersGoInBlocksAndOnlyWhenChanged) {
  metertest::tTestMeterSet meters(600);
  DMAList.Active = true;
  int requests = 0, sent = 0, queued = 0, remote = 0;
  bool pending = false;
  ModelNetworkHooks.MirroringPeer = [] { return true; };
  ModelNetworkHooks.RemoteHubExists = [] { return true; };
  ModelNetworkHooks.MeterRequestPending = [&] { return pending; };
  ModelNetworkHooks.RequestMeters = [&] {
    ++requests;
    pending = true;
    queued = 0;
  };
  ModelNetworkHooks.QueueNetMeter = [&](tController*) { return ++queued; };
  ModelNetworkHooks.SendToRemoteScreens = [&](tController*) { ++remote; };
  ModelNetworkHooks.NetXmtMeters = [&] {
    ++sent;
    queued = 0;
  };
  EXPECT_TRUE(DMAList.MetersNetworked());
  // Nothing asked for: nothing goes.
  DMAList.ServiceNetworkMeters();
  EXPECT_EQ(sent, 0);
  DMAList.RequestAllNetworkMeters();
  EXPECT_EQ(requests, 1);
  // The first block stops past 507 entries; the next carries the rest.
  DMAList.ServiceNetworkMeters();
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(remote, 508);
  EXPECT_EQ(DMAList.NetworkMeterIndex, 508);
  DMAList.ServiceNetworkMeters();
  EXPECT_EQ(sent, 2);
  EXPECT_EQ(remote, 600);
  // Only meters that changed since go again, whichever ran networked.
  DMAList.StreamerBlock(std::vector<uint32_t>{Word(3, 180, 150)}.data(), 0, 1);
  DMAList.ServiceNetworkMeters();
  EXPECT_EQ(remote, 601);
  EXPECT_FALSE(meters.Control(3)->Changes & chPeer);
  LinkNetworkHooks = tLinkNetworkHooks();
  ModelNetworkHooks = tModelNetworkHooks();
  EXPECT_FALSE(DMAList.MetersNetworked());
}

TEST_F(MeterListsTest, TheReportListsEveryMeteredControllerAndEveryMeter) {
  tTestMeter a(Signal(5)), b(Signal(5)), c(Signal(9));
  DMAList.BuildMeterIndex();
  std::vector<std::string> lines;
  MessageProc = [&](const std::string& t) { lines.push_back(t); };
  DMAList.Report();
  MessageProc = nullptr;
  ASSERT_EQ(lines.size(), 2u + 3u + 1u + 2u);
  EXPECT_EQ(lines[0], "ind G CtrlID AudioID");
  EXPECT_EQ(lines[1], "--- - ------ -------");
  EXPECT_EQ(lines[4].substr(0, 2), "2 ");
  EXPECT_NE(lines[4].find("00CE0000 00090000"), std::string::npos);
  EXPECT_EQ(lines[5], "Index");
  EXPECT_NE(lines[7].find("00090000"), std::string::npos);
  EXPECT_EQ(lines[7].substr(0, 2), "1 ");
}

TEST_F(MeterListsTest, AfterTheEngineCameBackARunningListStartsAgainWithoutAStop) {
  tEngineCapture engine;
  tTestMeter a(Signal(3));
  // Not started: nothing to send again.
  EXPECT_FALSE(DMAList.Resend());
  DMAList.Processed();
  EXPECT_TRUE(engine.Take().empty());
  auto startOnly = [&] {
    auto sent = engine.Take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].ID(), 0x0C08);
    EXPECT_EQ(sent[1].ID(), 0x0C09);
    EXPECT_EQ(sent[1].Data(), 1u);
  };
  // Running.
  DMAList.Start();
  DMAList.ReceiveMeterCountAck(1);
  engine.Take();
  EXPECT_TRUE(DMAList.Resend());
  DMAList.Processed();
  startOnly();
  EXPECT_TRUE(DMAList.Active);
  EXPECT_GT(DMAList.DiscardCount, 0);
  // A restart that waits for the acknowledge of its stop, which the engine
  // that went took with it.
  tTestMeter b(Signal(4));
  DMAList.Processed();
  engine.Take();
  ASSERT_FALSE(DMAList.StopAcknowledged);
  DMAList.DeleteMeter(b.Control.get());
  EXPECT_TRUE(DMAList.Resend());
  DMAList.Processed();
  startOnly();
  // Stopped for good (the session closed).
  DMAList.Stop();
  DMAList.ReceiveMeterCountAck(0);
  engine.Take();
  EXPECT_FALSE(DMAList.Resend());
  DMAList.Processed();
  EXPECT_TRUE(engine.Take().empty());
}

TEST_F(MeterListsTest, ABridgeWithoutSignalsIsSentOnceNotAtEveryService) {
  tEngineCapture engine;
  BridgeList.NeedSending = true;
  BridgeList.CheckNeedSending();
  BridgeList.CheckNeedSending();
  auto sent = engine.Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].ID(), 0x0C15);
  EXPECT_FALSE(BridgeList.NeedSending);
}

TEST_F(MeterListsTest, BridgeSendsItsCountAndBrightnessAndItsLEDBars) {
  tEngineCapture engine;
  const uint8_t saved = ConsoleRec.BridgeScreenBrightness;
  ConsoleRec.BridgeScreenBrightness = 40;
  BridgeList.Send();
  ConsoleRec.BridgeScreenBrightness = saved;
  auto sent = engine.Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].ID(), 0x0C15);
  EXPECT_EQ(sent[0].Data(), 0u);
  EXPECT_EQ(sent[1].ID(), 0x0C16);
  EXPECT_EQ(sent[1].Data(), 2u);
  struct tCase {
    int Level, Peak;
    uint32_t Bits;
  } cases[] = {{255, 0, 0xFFFFF}, {251, 0, 0x7FFFF}, {195, 0, 0x1F}, {194, 0, 0xF}, {135, 0, 1},
               {134, 0, 0},      {0, 255, 0x80000}, {165, 185, 0x3 | 0x8}};
  for (const auto& c : cases) EXPECT_EQ(tBridgeList::LEDbitmap(c.Level, c.Peak), c.Bits) << c.Level << "/" << c.Peak;
}

}  // namespace
