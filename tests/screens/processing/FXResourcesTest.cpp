/*
 * Exercises the bookkeeping that decides whether another effect fits on a SHARC, from the bottom
 * up. A segment list hands out stretches of one memory block; a manager holds one list per block
 * plus processing and DMA totals, and refuses an effect when a budget it needs runs out. Above
 * that, the run-wide managers are compared with the availability masks of the engine, and finally
 * filled from answers sent by a simulated engine. Masks, log hooks and run-wide managers outlive a
 * single test, so whatever changes them has to put them back.
 */
#include "screens/processing/FXResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/MainFormHooks.h"
#include "core/lib/Log.h"
#include "core/model/ModelHooks.h"
#include "core/engine/AudioEngine.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "platform/sys/Messages.h"
#include "support/SimulatedEngine.h"
#include "support/TempDir.h"

namespace {

// Plain copy of a segment, so that a whole list can be compared with a literal and printed on
// failure. Type 0 with channel 0 marks free space.
struct tSeg {
  int32_t Start, Size;
  uint16_t Type, Channel;
  bool operator==(const tSeg& o) const {
    return Start == o.Start && Size == o.Size && Type == o.Type && Channel == o.Channel;
  }
};
std::ostream& operator<<(std::ostream& os, const tSeg& s) {
  return os << "(" << s.Start << "," << s.Size << "," << s.Type << "," << s.Channel << ")";
}

std::vector<tSeg> Segments(const tMemorySegmentList& l) {
  std::vector<tSeg> v;
  for (int i = 0; i < l.Count(); ++i) {
    const tMemorySegment* s = l.Segment(i);
    v.push_back({s->Start, s->Size, s->EffectType, s->EffectChannel});
  }
  return v;
}

TEST(SharcMemorySegments, PlacesFirstFitAndMergesFreedNeighbours) {
  tMemorySegmentList l(2, 1000);
  EXPECT_EQ(l.Description(), "MemorySegments2");
  // Arguments are size, type and channel. Taking 300 from the single free 1000 splits it, leaving
  // 700 free behind it.
  ASSERT_TRUE(l.AllocateSegment(300, 12, 5));
  EXPECT_EQ(Segments(l), (std::vector<tSeg>{{0, 300, 12, 5}, {300, 700, 0, 0}}));
  // Release goes by channel alone; the caller passes neither position nor size.
  l.DeallocateSegment(5);
  EXPECT_EQ(Segments(l), (std::vector<tSeg>{{0, 1000, 0, 0}}));

  // Three used; the outer ones go first, then the middle one joins all.
  ASSERT_TRUE(l.AllocateSegment(100, 7, 1));
  ASSERT_TRUE(l.AllocateSegment(200, 7, 2));
  ASSERT_TRUE(l.AllocateSegment(300, 7, 3));
  l.DeallocateSegment(1);
  l.DeallocateSegment(3);
  // Channel 3 held 300 to 600 and joins the free 400 behind it, giving 700. Channel 1's 100 stays
  // separate because channel 2 still lies between.
  EXPECT_EQ(Segments(l), (std::vector<tSeg>{{0, 100, 0, 0}, {100, 200, 7, 2}, {300, 700, 0, 0}}));
  EXPECT_EQ(l.SizeUsed(), 200);
  // The first free segment large enough is taken, not the best fit.
  ASSERT_TRUE(l.AllocateSegment(50, 9, 4));
  EXPECT_EQ(l.Segment(0)->EffectChannel, 4);
  // The 50 given back rejoins the 50 left over from the split, so the leading gap is 100 again.
  l.DeallocateSegment(4);
  l.DeallocateSegment(60);  // owns nothing here: nothing changes
  EXPECT_EQ(Segments(l), (std::vector<tSeg>{{0, 100, 0, 0}, {100, 200, 7, 2}, {300, 700, 0, 0}}));
  l.DeallocateSegment(2);
  EXPECT_EQ(Segments(l), (std::vector<tSeg>{{0, 1000, 0, 0}}));

  // A size of zero fits and so does exactly the whole block; one more is refused. The refused
  // allocation leaves the list unsplit, so index 1 is past its end and yields null.
  EXPECT_TRUE(l.CanAllocateSegment(0));
  EXPECT_TRUE(l.CanAllocateSegment(1000));
  EXPECT_FALSE(l.CanAllocateSegment(1001));
  EXPECT_FALSE(l.AllocateSegment(1001, 7, 1));
  EXPECT_EQ(l.Segment(1), nullptr);
}

TEST(SharcFXManager, BuiltInRecordsLimitPitchShiftersByMemoryNotProcessing) {
  tSharcFXResourceManager m(0);
  // Record 0 holds the totals of the SHARC, followed by eight effect types. MemoryBlocks runs
  // SDRAM, MEM0, MEM1, MEM2, so index 2 is MEM1.
  ASSERT_EQ(m.Resources.size(), 9u);
  EXPECT_EQ(m.Resources[0].MemoryBlocks[2], 25508);
  // Changed starts out set, and reading it clears it.
  EXPECT_TRUE(m.Changed());
  EXPECT_FALSE(m.Changed());
  // 14000 / 862 would allow 16; MEM1 of 25508 words at 5000 each allows 5.
  int placed = 0;
  while (m.AllocateResources(13, placed)) ++placed;
  EXPECT_EQ(placed, 5);
  EXPECT_TRUE(m.Changed());
  EXPECT_EQ(m.ProcessingUsed, 5 * 862);
  // Each reservation is counted twice: in record 0 across types and in the record of its own type.
  EXPECT_EQ(m.Resources[0].Reserved, 5);
  EXPECT_EQ(m.Resources[size_t(m.IndexOfEffectType(13))].Reserved, 5);
  // An enhancer needs MEM0 only: no SDRAM, MEM1 or MEM2 stand in its way.
  EXPECT_TRUE(m.CanAllocateResources(3));
  ASSERT_TRUE(m.AllocateResources(3, 40));
  // Neither type needs SDRAM, and a need of zero must not split that list. MEM1 stays at 5 x 5000
  // because the enhancer takes none.
  EXPECT_EQ(m.MemorySegmentLists[0]->Count(), 1);
  EXPECT_EQ(m.MemorySegmentLists[2]->SizeUsed(), 25000);

  m.DeallocateResources(13, 2);
  // The 330 is the enhancer's processing, which stays booked when channel 2 is released.
  EXPECT_EQ(m.ProcessingUsed, 4 * 862 + 330);
  EXPECT_EQ(m.MemorySegmentLists[2]->SizeUsed(), 20000);
  EXPECT_TRUE(m.AllocateResources(13, 9));
  // Unknown types are refused and their release does nothing.
  EXPECT_FALSE(m.CanAllocateResources(4));
  EXPECT_FALSE(m.AllocateResources(4, 50));
  m.DeallocateResources(4, 50);
  // Five pitch shifters and one enhancer; the refused type 4 left the count alone.
  EXPECT_EQ(m.Resources[0].Reserved, 6);

  // The second SHARC has its own totals.
  tSharcFXResourceManager m1(1);
  EXPECT_EQ(m1.Resources[0].MemoryBlocks[0], 27262974);
  EXPECT_EQ(m1.MemorySegmentLists[1]->Segment(0)->Size, 36377);
}

TEST(SharcFXManager, ProcessingAndDMABudgetsRefuse) {
  tSharcFXResourceManager m(1);
  // TenTap delays: DMA 18 each of 140 gives 7.
  int placed = 0;
  while (m.AllocateResources(11, placed)) ++placed;
  // Seven take 126 of the 140; an eighth would need 144.
  EXPECT_EQ(placed, 7);
  EXPECT_EQ(m.DMAUsed, 7 * 18);
  // Choruses need no DMA; processing 300 each.
  tSharcFXResourcesRec cheap{12, 6000, 2, {0, 1, 1, 1}, 0, 0};
  m.ReceiveResources(cheap);
  EXPECT_TRUE(m.AllocateResources(12, 100));
  EXPECT_FALSE(m.CanAllocateResources(12)) << "7 x 290 + 2 x 6000 exceeds 14000";
}

// Collects log messages in lines by replacing MessageProc. The replacement captures this fixture,
// so TearDown must restore the saved one before the fixture goes away.
class SharcFXLogging : public ::testing::Test {
protected:
  void SetUp() override {
    saved = MessageProc;
    MessageProc = [this](const std::string& t) { lines.push_back(t); };
    Logging.EngineErrors = true;
  }
  void TearDown() override {
    MessageProc = saved;
    Logging.EngineErrors = false;
  }
  TMessageProc saved;
  std::vector<std::string> lines;
};

TEST_F(SharcFXLogging, AnAnswerThatDiffersIsLoggedAndReplacesTheRecordKeepingReservations) {
  tSharcFXResourceManager m(0);
  ASSERT_TRUE(m.AllocateResources(7, 3));
  // Clears the flag set by the allocation, so the later check sees only what ReceiveResources did.
  m.Changed();
  tSharcFXResourcesRec r = m.Resources[size_t(m.IndexOfEffectType(7))];
  r.nSignals = 9;  // not compared
  r.Reserved = 77;  // not taken
  m.ReceiveResources(r);
  // Only nSignals and Reserved differ, so nothing is logged, yet the record still counts as
  // changed and keeps its own reservation count of 1.
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(m.Changed());
  EXPECT_EQ(m.Resources[size_t(m.IndexOfEffectType(7))].Reserved, 1);
  r.MemoryBlocks[1] = 85;
  m.ReceiveResources(r);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Mono Simple Delay engine FX resources data does not match software");
  EXPECT_EQ(m.Resources[size_t(m.IndexOfEffectType(7))].MemoryBlocks[1], 85);
  // Type 0 addresses the totals record, which the message calls Total.
  r.EffectType = 0;
  r.Processing = 1;
  m.ReceiveResources(r);
  EXPECT_EQ(lines.back(), "Total engine FX resources data does not match software");
  // A type never seen is appended with no reservations.
  tSharcFXResourcesRec fresh{20, 1, 1, {0, 0, 0, 0}, 0, 5};
  m.ReceiveResources(fresh);
  EXPECT_EQ(m.Resources.back().EffectType, 20);
  EXPECT_EQ(m.Resources.back().Reserved, 0);
  // A new type has no earlier record to differ from, so no line is added.
  EXPECT_EQ(lines.size(), 2u);
  Logging.EngineErrors = false;
  r.Processing = 2;
  m.ReceiveResources(r);
  EXPECT_EQ(lines.size(), 2u) << "logged only while error logging is on";
}

TEST_F(SharcFXLogging, ListingShowsEachRecordThenWhatIsUsed) {
  tSharcFXResourceManager m(0);
  ASSERT_TRUE(m.AllocateResources(13, 1));
  ASSERT_TRUE(m.AllocateResources(13, 2));
  ASSERT_TRUE(m.AllocateResources(3, 3));
  std::vector<std::string> list;
  m.ListResources(list);
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0],
            "     TOTAL AVAILABLE Proc 14000, Sigs 64, SDRAM 28443396, MEM 36719 25508 32766, DMA 140;  used:  3");
  EXPECT_EQ(list[8],
            "         PitchShift: Proc   862, Sigs  2, SDRAM        0, MEM  5000  5000     0, DMA   0;  used:  2"
            ", avail: Y, eng avail: Y");
  // Processing is 2 x 862 + 330 = 2054 and MEM0 is 2 x 5000 + 260 = 10260.
  EXPECT_EQ(list[9],
            "          TOTAL USED Proc  2054, Sigs  6, SDRAM        0, MEM 10260 10000     0, DMA   0;  used:  3");
  // Four pitch shifters now use 20000 of 25508 in MEM1, so the software still has room for one
  // more.
  for (int k = 0; k < 2; ++k) ASSERT_TRUE(m.AllocateResources(13, 10 + k));
  // Bit 13 stands for effect type 13. Clearing it on both SHARCs turns only the engine's column to
  // N.
  FXResourceMasks[0][0] &= ~(1u << 13);
  FXResourceMasks[1][0] &= ~(1u << 13);
  list.clear();
  m.ListResources(list);
  EXPECT_NE(list[8].find(", avail: Y, eng avail: N"), std::string::npos) << list[8];
  // The fifth leaves 508 words of MEM1, so the software's own column turns to N as well.
  ASSERT_TRUE(m.AllocateResources(13, 12));
  list.clear();
  m.ListResources(list);
  EXPECT_NE(list[8].find(", avail: N, eng avail: N"), std::string::npos) << list[8];
  // The masks are global, so the bits go back for later tests.
  FXResourceMasks[0][0] |= 1u << 13;
  FXResourceMasks[1][0] |= 1u << 13;
}

// The run-wide pair against the engine's availability sets.
class SharcFXAvailability : public SharcFXLogging {
protected:
  void SetUp() override {
    SharcFXLogging::SetUp();
    Engine_InitialiseState();
    savedNoEngine = NoEngine;
    NoEngine = false;
  }
  void TearDown() override {
    // The run-wide managers would otherwise carry these reservations into the next test.
    for (auto [sharc, ch] : held) SharcFXResourceManager(sharc).DeallocateResources(13, ch);
    Engine_InitialiseState();
    NoEngine = savedNoEngine;
    SharcFXLogging::TearDown();
  }
  // Fills one SHARC until it refuses, noting each success for TearDown. Channels start at 64 for
  // SHARC 1, so the two never share a number.
  void FillPitch(int Sharc) {
    for (int ch = 0; SharcFXResourceManager(Sharc).AllocateResources(13, Sharc * 64 + ch); ++ch)
      held.push_back({Sharc, Sharc * 64 + ch});
  }
  std::vector<std::pair<int, int>> held;
  bool savedNoEngine = false;
};

TEST_F(SharcFXAvailability, EitherSharcWillDoWhenTheEngineOffersTheTypeOnEither) {
  // The first argument picks SHARC 0 or 1; 2 accepts either.
  EXPECT_TRUE(IsFXTypeAvailable(2, 13));
  FillPitch(0);
  EXPECT_FALSE(IsFXTypeAvailable(0, 13));
  EXPECT_TRUE(IsFXTypeAvailable(1, 13));
  FXResourceMasks[1][0] &= ~(1u << 13);  // the engine offers it on SHARC 0 only
  EXPECT_TRUE(IsFXTypeAvailable(2, 13));
  // SHARC 0 was full while its mask still offered the type, but asking about a single SHARC logged
  // nothing.
  EXPECT_TRUE(lines.empty());
  // Now SHARC 1 has room by the software's count while neither mask offers the type: the answer is
  // no, and the mismatch is logged.
  FXResourceMasks[0][0] &= ~(1u << 13);
  EXPECT_FALSE(IsFXTypeAvailable(2, 13));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "PitchShift engine FX resource availability does not match software: engine says not available");
  // The reverse case: the engine offers the type on SHARC 0, but both managers are full.
  FXResourceMasks[0][0] |= 1u << 13;
  FillPitch(1);
  EXPECT_FALSE(IsFXTypeAvailable(2, 13));
  EXPECT_EQ(lines.back(), "PitchShift engine FX resource availability does not match software: engine says available");
  NoEngine = true;
  EXPECT_FALSE(IsFXTypeAvailable(2, 13));
  EXPECT_EQ(lines.size(), 2u) << "no engine: nothing to compare";
  // A type above 127 is never available.
  EXPECT_FALSE(IsFXTypeAvailable(2, 200));
}

// The requests after a resend and the answers through the receive
// dispatcher, against the engine simulator.
class SharcFXRequests : public ::testing::Test {
protected:
  void SetUp() override {
    // The link logs as it starts: into a folder of this test's own.
    SetLogConsoleFolder([this] { return dir.path(); });
    InstallReceiveDispatcher();
    InstallSharcFXResources();
    ASSERT_TRUE(engine.Start());
  }
  void TearDown() override {
    engine.Stop();
    SetLogConsoleFolder(nullptr);
    LinkScreenHooks.ReceiveResources = nullptr;
    ModelScreenHooks.IsFXTypeAvailable = nullptr;
    ScreenLayerHooks.RequestSharcFXResources = nullptr;
    // What the engine answered goes back to the built-in records.
    for (int s = 0; s < 2; ++s) {
      // The default list is shared by both SHARCs, so its first record is replaced by the totals
      // of this one before it is fed back.
      auto records = SharcFXDefaultResources();
      records[0] = SharcFXDefaultTotals(s);
      for (const auto& r : records) SharcFXResourceManager(s).ReceiveResources(r);
    }
  }
  template <class F>
  bool Pump(F cond) {
    // Services the engine link between checks of the condition, because answers reach the managers
    // only while it is being serviced.
    return sys::RunUntil(
        [&] {
          Engine_Service();
          return cond();
        },
        5000);
  }
  // Declared before the engine and so destroyed after it: the log folder outlasts the engine.
  testsupport::TempDir dir;
  enginetest::tSimulatedEngine engine;
};

TEST_F(SharcFXRequests, BothSharcsAreAskedForEachTypeAndTheirAnswersFillTheManagers) {
  // Each SHARC gets a different deviation from the built-in records, 900 for 862 on SHARC 1 and
  // totals of 15000 for 14000 on SHARC 0, so an answer filed under the wrong SHARC would show.
  engine.sim.SetFXBudget(1, {13, 900, 2, 0, 5100, 5000, 0, 0, 0});
  engine.sim.SetFXBudget(0, {0, 15000, 64, 28443396, 36719, 25508, 32766, 141, 0});
  RequestSharcFXResources();
  ASSERT_TRUE(engine.Settle());
  ASSERT_EQ(engine.arrived.size(), 18u);
  for (size_t i = 0; i < 18; ++i) {
    const auto& m = engine.arrived[i];
    EXPECT_EQ(m.ID(), 0x12FE);
    EXPECT_EQ(m.Band(), 0x5000);
    // The channel tells the SHARCs apart: nine requests on 0 for the first, then nine on 64 for
    // the second.
    EXPECT_EQ(m.Channel(), i < 9 ? 0 : 64);
    EXPECT_EQ(int(m.Data(0)), kSharcFXResourceTypes[i % 9]);
    EXPECT_EQ(m.N(), 4u);
  }
  auto& m0 = SharcFXResourceManager(0);
  auto& m1 = SharcFXResourceManager(1);
  // Waits for one changed value in each manager before the remaining fields are checked.
  ASSERT_TRUE(Pump([&] {
    return m1.Resources[size_t(m1.IndexOfEffectType(13))].Processing == 900 && m0.Resources[0].DMA == 141;
  }));
  EXPECT_EQ(m1.Resources[size_t(m1.IndexOfEffectType(13))].MemoryBlocks[1], 5100);
  EXPECT_EQ(m0.Resources[size_t(m0.IndexOfEffectType(13))].Processing, 862) << "SHARC 0 keeps its own";
  EXPECT_EQ(m0.Resources[0].Processing, 15000);
  EXPECT_EQ(m1.Resources[0].Processing, 14000);
}

}  // namespace
