// The event list's own making and removing of events: a new event goes in
// time order after those already at its time, and a cue's snapshot events
// go by the cue's key, leaving every other event and the play position
// sound.
#include "automation/EventsList.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/model/ConsoleRoutines.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModelHooks.h"
#include "core/model/response/ResponseCurves.h"

namespace {

// Lists time and value of the events between the two sentinels, and checks on the way that each
// link back matches the link forward.
std::vector<std::pair<int32_t, float>> Chain(const tEventsList& List) {
  std::vector<std::pair<int32_t, float>> v;
  for (const tEvent* e = List.FirstEvent()->next; e != List.LastEvent(); e = e->next) {
    EXPECT_EQ(e->next->prev, e);
    v.emplace_back(e->Timecode, e->EventData.Value);
  }
  return v;
}

TEST(EventsList, CreatedEventsKeepTimeOrderAndDeletesTakeOnlyThatCuesSnapshotEvents) {
  tEventsList list;
  tRTControl other(nullptr);
  tRTControl* snap = list.SnapshotAutomationControl();
  struct tMade {
    tRTControl* Control;
    int32_t Time;
    float Value;
    uint8_t Flags;
  } made[] = {{snap, 400, 7, kSnapshotEventFlag},
              {snap, 100, 3, kSnapshotEventFlag | kEventWhileRunningFlag},
              {&other, 100, 7, 1},
              {snap, 400, 3, kSnapshotEventFlag},
              {snap, 250, 7, kSnapshotEventFlag}};
  // At 400 the later snapshot event goes behind the earlier one, while the ordinary event at 100
  // goes in front of the snapshot event already there.
  for (const tMade& m : made) ASSERT_NE(list.CreateEvent(m.Control, m.Time, m.Value, m.Flags), nullptr);
  // The other control's first event after time 0 brings one at time 0.
  EXPECT_EQ(list.EventsCount, 6);
  EXPECT_EQ(Chain(list),
            (std::vector<std::pair<int32_t, float>>{{0, 7}, {100, 7}, {100, 3}, {250, 7}, {400, 7}, {400, 3}}));
  // The play position on an event that goes stays on the side already
  // played: back while playing forward.
  PlayPosition = list.FirstEvent()->next->next->next->next;
  ASSERT_EQ(PlayPosition->Timecode, 250);
  // The other control's two events also have the value 7 but lack the snapshot flag, so only those
  // at 250 and 400 go.
  EXPECT_EQ(list.DeleteSnapshotEvents(7), 2);
  EXPECT_EQ(Chain(list), (std::vector<std::pair<int32_t, float>>{{0, 7}, {100, 7}, {100, 3}, {400, 3}}));
  ASSERT_NE(PlayPosition, nullptr);
  EXPECT_EQ(PlayPosition->Timecode, 100);
  EXPECT_EQ(PlayPosition->EventData.Value, 3);
  EXPECT_EQ(list.EventsCount, 4);
  EXPECT_EQ(list.DeleteSnapshotEvents(9), 0);
  // A full list takes no more.
  list.MaxEvents = 4;
  EXPECT_EQ(list.CreateEvent(snap, 10, 1, kSnapshotEventFlag), nullptr);
  list.ClearEvents();
  // The play position is a global that points into this list, so it must not outlast the list.
  PlayPosition = nullptr;
}

// One control's live events in index order as (time, value, old value).
using tLive = std::vector<std::array<float, 3>>;
// Follows the control's index and leaves out superseded events. A control without an index gives
// an empty result.
tLive Live(const tEventsList& List, const tRTControl& Control) {
  tLive v;
  const tEventIndex* index = List.EventIndex(List.PositionOf(&Control));
  if (!index) return v;
  for (int32_t i = 0; i < index->Count(); ++i) {
    const tEvent* e = index->Item(i);
    if (!(e->EventData.Flags & kEventSupersededFlag)) v.push_back({float(e->Timecode), e->EventData.Value, e->OldValue});
  }
  return v;
}

struct tMake {
  int32_t Time;
  float Value;
  bool Reverse = false;
};

// A live event's old value is the value of the live event before it, or its own value if it is the
// first. Each case makes a change that could break this chain and expects the neighbours to be
// mended.
TEST(EventsList, NeighboursKeepTheLevelChainThroughAddsSupersedesRemovesAndReverseAdds) {
  struct tCase {
    const char* Name;
    // In the reverse case the new value 8 holds from 100 back to the event before. The event at 0
    // therefore takes the 8, and the one at 100 gets the 1 that held there, so the level after 100
    // stays the same.
    std::vector<tMake> Made;
    int32_t RemoveAt;  // -1: none
    tLive Expected;
    int32_t Superseded;
  } cases[] = {
      {"first after 0 brings one at 0", {{100, 5}}, -1, {{0, 5, 5}, {100, 5, 5}}, 0},
      {"forward in time", {{0, 1}, {100, 2}, {200, 3}}, -1, {{0, 1, 1}, {100, 2, 1}, {200, 3, 2}}, 0},
      {"between two", {{0, 1}, {200, 3}, {100, 2}}, -1, {{0, 1, 1}, {100, 2, 1}, {200, 3, 2}}, 0},
      {"same time supersedes", {{0, 1}, {100, 2}, {100, 9}, {200, 3}}, -1, {{0, 1, 1}, {100, 9, 1}, {200, 3, 9}}, 1},
      {"remove mends the next", {{0, 1}, {100, 2}, {200, 3}}, 100, {{0, 1, 1}, {200, 3, 1}}, 0},
      {"remove the first", {{0, 1}, {100, 2}}, 0, {{100, 2, 2}}, 0},
      {"reverse add takes over the level after",
       {{0, 1}, {200, 3}, {100, 8, true}},
       -1,
       {{0, 8, 1}, {100, 1, 8}, {200, 3, 1}},
       0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    tEventsList list;
    tRTControl control(nullptr);
    for (const tMake& m : c.Made) ASSERT_NE(list.CreateEvent(&control, m.Time, m.Value, 0, m.Reverse), nullptr);
    if (c.RemoveAt >= 0) list.DeleteControllerEvent(c.RemoveAt, &control);
    EXPECT_EQ(Live(list, control), c.Expected);
    int32_t superseded = 0;
    // The event added at time 0 is in this walk too, so it has to carry the same two flags as
    // those asked for.
    for (const tEvent* e = list.FirstEvent()->next; e != list.LastEvent(); e = e->next) {
      EXPECT_TRUE(e->EventData.Flags & kEventRealFlag);
      EXPECT_TRUE(e->EventData.Flags & kEventCreatedFlag);
      superseded += (e->EventData.Flags & kEventSupersededFlag) ? 1 : 0;
    }
    EXPECT_EQ(superseded, c.Superseded);
  }
}

TEST(EventsList, FindEventGivesTheNewestLiveEventAtOrBeforeTheTime) {
  tEventsList list;
  tRTControl control(nullptr);
  for (const tMake& m : std::vector<tMake>{{0, 1}, {100, 2}, {100, 3}, {300, 4}})
    ASSERT_NE(list.CreateEvent(&control, m.Time, m.Value, 0), nullptr);
  // The later event at 100 stands in front of the earlier, in the chain too.
  const tEvent* at100 = list.FindTimecodeEvent(100);
  ASSERT_NE(at100, nullptr);
  EXPECT_EQ(at100->EventData.Value, 3);
  EXPECT_TRUE(at100->next->EventData.Flags & kEventSupersededFlag);
  // A level holds from its event up to just before the next one: 299 still gives the value from
  // 100, and 300 gives its own.
  const std::pair<int32_t, float> expected[] = {{0, 1}, {50, 1}, {99, 1}, {100, 3}, {299, 3}, {300, 4}, {99999, 4}};
  for (auto [t, v] : expected) {
    const tEvent* e = list.FindControllerEvent(&control, t);
    ASSERT_NE(e, nullptr) << t;
    EXPECT_EQ(e->EventData.Value, v) << t;
  }
  EXPECT_EQ(list.FindControllerEvent(&control, -1), nullptr);
  tRTControl none(nullptr);
  EXPECT_EQ(list.FindControllerEvent(&none, 100), nullptr);
  float level = -1;
  EXPECT_EQ(list.GetControllerLevel(100, &none, level), nullptr);
  // When nothing is found the level is set to 0 and does not keep the caller's -1.
  EXPECT_EQ(level, 0);
  // The search gives the first event at or after the time. Past 300 that is the last sentinel, and
  // past the sentinel there is none.
  EXPECT_EQ(list.FindTimecodeEvent(301), list.LastEvent());
  EXPECT_EQ(list.FindTimecodeEvent(list.LastEvent()->Timecode + 1), nullptr);
}

TEST(EventsList, IndexesGoWithTheirLastEventAndLaterControlsMoveDown) {
  tEventsList list;
  tRTControl a(nullptr), b(nullptr), c(nullptr);
  ASSERT_NE(list.CreateEvent(&a, 0, 1, 0), nullptr);
  ASSERT_NE(list.CreateEvent(&b, 50, 2, 0), nullptr);
  ASSERT_NE(list.CreateEvent(&c, 0, 3, 0), nullptr);
  // Positions 0 and 1 are reserved, so the first control to get an event has position 2.
  EXPECT_EQ((std::array<int16_t, 3>{a.EventIndex, b.EventIndex, c.EventIndex}), (std::array<int16_t, 3>{2, 3, 4}));
  EXPECT_EQ(list.IndexCount(), 5);
  // The event of b at 50 brought one at 0 with it, so both have to go before its index does.
  list.DeleteControllerEvent(0, &b);
  list.DeleteControllerEvent(50, &b);
  // With b's index gone, c moves from 4 to 3. The position stored in c must follow, since it is
  // used to find its events.
  EXPECT_EQ((std::array<int16_t, 3>{a.EventIndex, b.EventIndex, c.EventIndex}), (std::array<int16_t, 3>{2, -1, 3}));
  EXPECT_EQ(list.EventIndex(3)->Controller, &c);
  // The reserved indexes stay, empty or not.
  EXPECT_NE(list.EventIndex(0), nullptr);
  EXPECT_NE(list.EventIndex(1), nullptr);
  EXPECT_EQ(list.EventIndex(5), nullptr);
  EXPECT_EQ(list.EventIndex(-1), nullptr);
  EXPECT_EQ(list.EventsCount, 2);
}

TEST(EventsList, DeletingThePlayedEventMovesThePlayPositionToThePlayedSide) {
  for (bool reversing : {false, true}) {
    tEventsList list;
    tRTControl control(nullptr);
    for (int32_t t : {0, 100, 200}) ASSERT_NE(list.CreateEvent(&control, t, float(t), 0), nullptr);
    PlayPosition = list.FindTimecodeEvent(100);
    // The transport direction decides which side counts as played: forward it is the earlier event
    // at 0, in reverse the later one at 200.
    TransportReversing = reversing;
    list.DeleteEvent(PlayPosition);
    TransportReversing = false;
    ASSERT_NE(PlayPosition, nullptr);
    EXPECT_EQ(PlayPosition->Timecode, reversing ? 200 : 0);
    PlayPosition = nullptr;
  }
}

// The trim is added to events from T1 to T2, both included, and the sum is held within the
// response curve. Where no event stands at T1 or T2 one is made, and the one at T2 brings the
// untrimmed level back.
TEST(EventsList, TrimAddsOverTheRangeWithinTheCurveAndTheUntrimmedLevelResumes) {
  // The curve runs from -90 to 10, so in the third case 8 + 4 = 12 is cut to 10.
  static const tResponsePoint points[] = {{0, -90}, {255, 10}};
  static const tResponseSeed seed{cv_Lin, "dB", 2, points};
  tControllerLibrary lib;
  lib.ResponseSeed = &seed;
  struct tCase {
    const char* Name;
    std::vector<tMake> Made;
    int32_t T1, T2;
    float Trim;
    tLive Expected;
  } cases[] = {
      {"no event at T1, one beyond T2",
       {{0, -10}, {500, -20}},
       100, 300, 6,
       {{0, -10, -10}, {100, -4, -10}, {300, -10, -4}, {500, -20, -10}}},
      {"events inside, one at T2", {{0, 0}, {100, -5}, {300, -6}}, 100, 300, 3, {{0, 0, 0}, {100, -2, 0}, {300, -3, -2}}},
      {"limited by the curve", {{0, 0}, {100, 5}, {200, 8}}, 100, 200, 4, {{0, 0, 0}, {100, 9, 0}, {200, 10, 9}}},
      {"nothing after the range", {{0, -30}}, 100, 200, -10, {{0, -30, -30}, {100, -40, -30}, {200, -30, -40}}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    tEventsList list;
    tRTControl control(&lib);
    for (const tMake& m : c.Made) ASSERT_NE(list.CreateEvent(&control, m.Time, m.Value, 0), nullptr);
    // In the first case the level at 100 is -10 and becomes -4. The new event at 300 returns to
    // -10, and the event at 500 keeps its value with -10 as its old one.
    list.TrimControllerEvents(c.T1, c.T2, &control, c.Trim);
    EXPECT_EQ(Live(list, control), c.Expected);
  }
}

TEST(EventsList, ResequencingStartsEveryControlFromItsDefault) {
  tControllerLibrary lib;
  lib.DefaultValue = -144;
  tEventsList list;
  tRTControl control(&lib);
  for (const tMake& m : std::vector<tMake>{{0, 1}, {100, 2}, {100, 3}}) ASSERT_NE(list.CreateEvent(&control, m.Time, m.Value, 0), nullptr);
  list.ResequenceValues();
  // The first event's old value was its own 1 and is now the library's default. The superseded 2
  // at 100 stays out of the chain.
  EXPECT_EQ(Live(list, control), (tLive{{0, 1, -144}, {100, 3, 1}}));
  // A recorded value overwrote the level at 50 during playback.
  list.ResequenceDeletedEvent(50, &control, 7);
  // The 7 goes to the event that governs time 50, the one at 0, and the event at 100 gets it as
  // its old value.
  EXPECT_EQ(Live(list, control), (tLive{{0, 7, -144}, {100, 3, 7}}));
  EXPECT_TRUE(list.AutomationChanged);
}

TEST(EventsList, LoadedEventsChainTheirOldValuesAndAnAsideListPublishesPositionsOnlyWhenTaken) {
  tRTControl a(nullptr), b(nullptr);
  // The play position is the running global list's: no other list made,
  // cleared or gone moves it.
  tEvent played;
  PlayPosition = &played;
  tEventsList running;
  {
    tEventsList aside(tEventsList::kAside);
    // The second event of a at 100 differs by the bit 0x40, which marks it superseded. It is
    // loaded and counted, but the event at 200 still has 2 and not 9 as its old value.
    const std::tuple<tRTControl*, uint8_t, float, int32_t> read[] = {
        {&a, 0x82, 1, 0}, {&b, 0x82, 5, 0}, {&a, 0x82, 2, 100}, {&a, 0xC2, 9, 100}, {&a, 0x82, 3, 200}};
    for (auto [c, flags, v, t] : read) ASSERT_NE(aside.LoadEvent(tEventData{c, 0, flags, v}, t), nullptr);
    // An aside list knows a control's position without writing it into the control, which may
    // still be in use by the running list. The position is stored when the events are taken over.
    EXPECT_EQ(a.EventIndex, -1);
    EXPECT_EQ(aside.PositionOf(&a), 2);
    running.TakeEventsFrom(aside);
    EXPECT_EQ(aside.EventsCount, 0);
    // Only the two reserved indexes are left, so the emptied list can go without touching the
    // events it gave away.
    EXPECT_EQ(aside.IndexCount(), 2);
  }
  EXPECT_EQ(PlayPosition, &played);
  PlayPosition = nullptr;
  EXPECT_EQ(a.EventIndex, 2);
  EXPECT_EQ(b.EventIndex, 3);
  EXPECT_EQ(running.EventsCount, 5);
  EXPECT_EQ(Live(running, a), (tLive{{0, 1, 1}, {100, 2, 1}, {200, 3, 2}}));
  // The list taken over goes on working: a new event mends its neighbours.
  ASSERT_NE(running.CreateEvent(&a, 150, 4, 0), nullptr);
  EXPECT_EQ(Live(running, a), (tLive{{0, 1, 1}, {100, 2, 1}, {150, 4, 2}, {200, 3, 4}}));
}

TEST(EventsList, RenumberingKeepsTheEventsOfControlsTheNewTreeHasAndNumbersTheirIndexes) {
  tEventsList list;
  auto oldA = std::make_unique<tRTControl>(nullptr), oldB = std::make_unique<tRTControl>(nullptr),
       oldC = std::make_unique<tRTControl>(nullptr);
  // The IDs are what ties events to controls across the rebuild, since the old control objects
  // will be gone.
  oldA->ID.Channel = 1;
  oldB->ID.Channel = 2;
  oldC->ID.Channel = 3;
  for (tRTControl* c : {oldA.get(), oldB.get(), oldC.get()})
    for (int32_t t : {0, 100}) ASSERT_NE(list.CreateEvent(c, t, float(c->ID.Channel), 0), nullptr);
  ASSERT_NE(list.CreateEvent(list.SnapshotAutomationControl(), 50, 4, 0), nullptr);
  // This has to run while the old controls exist, because their IDs are taken from them.
  list.Begin_Renumbering_Events();
  EXPECT_TRUE(list.EventsRenumbering());
  // The rebuild drops channel 2 and makes the others anew.
  oldA.reset();
  oldB.reset();
  oldC.reset();
  tRTControl newA(nullptr), newC(nullptr);
  newA.ID.Channel = 1;
  newC.ID.Channel = 3;
  // The lookup gives null for channel 2, which leaves its events without a control;
  // Delete_Unnumbered_Events then removes them.
  list.End_Renumbering_Events([&](const tControlID& id) -> tRTControl* {
    return id.Channel == 1 ? &newA : id.Channel == 3 ? &newC : nullptr;
  });
  list.Delete_Unnumbered_Events();
  EXPECT_FALSE(list.EventsRenumbering());
  // Three controls with two events each and one snapshot event make 7, and channel 2 takes 2 of
  // them away.
  EXPECT_EQ(list.EventsCount, 5);
  EXPECT_EQ(newA.EventIndex, 2);
  EXPECT_EQ(newC.EventIndex, 3);
  EXPECT_EQ(list.IndexCount(), 4);
  for (int32_t position = 2; position < list.IndexCount(); ++position)
    EXPECT_EQ(list.EventIndex(position)->Controller->EventIndex, position);
  EXPECT_EQ(Live(list, newC), (tLive{{0, 3, 3}, {100, 3, 3}}));
  EXPECT_EQ(list.EventIndex(0)->Count(), 1);
  for (const tEvent* e = list.FirstEvent()->next; e != list.LastEvent(); e = e->next)
    EXPECT_TRUE(e->EventData.Controller == &newA || e->EventData.Controller == &newC ||
                e->EventData.Controller == list.SnapshotAutomationControl());
  list.ClearEvents();
}

TEST(EventsList, TheLastSentinelStandsAtTwentyFourHoursOfTheFrameRateAtClearing) {
  const int saved = FrameRate;
  // A day is 86400 seconds times the frame rate times 4, as a frame has four timecode steps: 86400
  // x 25 x 4 = 8640000.
  const std::pair<int, int32_t> rates[] = {{24, 8294400}, {25, 8640000}, {30, 10368000}};
  for (auto [rate, day] : rates) {
    // The list reads the rate when it is made or cleared, so the rate is set first.
    FrameRate = rate;
    tEventsList list;
    EXPECT_EQ(list.LastEvent()->Timecode, day) << rate;
    EXPECT_EQ(list.FirstEvent()->Timecode, 0);
    EXPECT_EQ(list.FirstEvent()->EventData.Flags, 0);
    EXPECT_EQ(list.LastEvent()->EventData.Flags, 0);
    EXPECT_EQ(list.IndexCount(), 2);
  }
  FrameRate = saved;
}

TEST(EventsList, ARefusedEventLeavesNoMarkAndTheOperatorIsToldOnce) {
  std::vector<std::string> told;
  auto savedWarning = ModelConsoleHooks.ShowWarning;
  ModelConsoleHooks.ShowWarning = [&](const std::string& Text, int, std::function<void()>) { told.push_back(Text); };
  struct tCase {
    const char* Name;
    // A first event after time 0 needs two allocations. With one allowed the first succeeds and
    // the second fails, and the first event must not stay in the list.
    int32_t Allowed;  // allocations that succeed
    int32_t MaxEvents;
    int32_t Time;
    bool NewControl;
  } cases[] = {
      {"allocation fails at a time already used", 0, 100, 100, false},
      {"second of a first event's pair fails", 1, 100, 100, true},
      {"list full", 100, 3, 100, false},
      {"no room for a first event's pair", 100, 4, 100, true},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    told.clear();
    tEventsList list;
    tRTControl control(nullptr), fresh(nullptr);
    // The second event at 100 supersedes the first, so the state compared later includes a
    // superseded flag as well.
    for (int32_t t : {0, 100, 100}) ASSERT_NE(list.CreateEvent(&control, t, float(t), 0), nullptr);
    list.MaxEvents = c.MaxEvents;
    list.AutomationChanged = false;
    // Flags are kept along with times, because a refused event at a used time must not leave the
    // event there marked as superseded.
    std::vector<std::pair<int32_t, uint8_t>> before;
    for (const tEvent* e = list.FirstEvent()->next; e != list.LastEvent(); e = e->next)
      before.emplace_back(e->Timecode, e->EventData.Flags);
    int32_t allowed = c.Allowed;
    list.AllocateEvent = [&]() -> tEvent* { return allowed-- > 0 ? new tEvent : nullptr; };
    tRTControl* target = c.NewControl ? &fresh : &control;
    // Both attempts are refused but only one warning is expected after them.
    EXPECT_EQ(list.CreateEvent(target, c.Time, 1, 0), nullptr);
    EXPECT_EQ(list.CreateEvent(target, c.Time, 2, 0), nullptr);
    std::vector<std::pair<int32_t, uint8_t>> after;
    for (const tEvent* e = list.FirstEvent()->next; e != list.LastEvent(); e = e->next)
      after.emplace_back(e->Timecode, e->EventData.Flags);
    EXPECT_EQ(after, before);
    EXPECT_EQ(list.EventsCount, 3);
    EXPECT_EQ(fresh.EventIndex, -1);
    EXPECT_FALSE(list.AutomationChanged);
    EXPECT_EQ(told, std::vector<std::string>{kAutomationMemoryWarning});
    // Once an event is made again, a later refusal is told again.
    list.MaxEvents = 100;
    list.AllocateEvent = nullptr;
    ASSERT_NE(list.CreateEvent(&control, 300, 3, 0), nullptr);
    // The limit is set to the present count, so the list is full without further events being
    // made.
    list.MaxEvents = list.EventsCount;
    EXPECT_EQ(list.CreateEvent(&control, 400, 3, 0), nullptr);
    EXPECT_EQ(told.size(), 2u);
  }
  // The hook writes into a local of this test by reference, so the earlier one is put back before
  // that local goes.
  ModelConsoleHooks.ShowWarning = savedWarning;
}

TEST(EventsList, RangesVisitAndDeleteOnlyTheirControlsEventsInTime) {
  tEventsList list;
  tRTControl a(nullptr), b(nullptr);
  a.ID.Channel = 1;
  b.ID.Channel = 2;
  for (int32_t t : {0, 100, 200, 300}) {
    ASSERT_NE(list.CreateEvent(&a, t, float(t), 0), nullptr);
    ASSERT_NE(list.CreateEvent(&b, t, float(-t), 0), nullptr);
  }
  ASSERT_NE(list.CreateEvent(list.SnapshotAutomationControl(), 150, 8, 0), nullptr);
  tControlID lo, hi;
  lo.Channel = hi.Channel = 1;
  // The two IDs agree in the channel and span every module and parameter, so the range takes in a
  // and leaves out b.
  hi.Module = hi.Parameter = 255;
  std::vector<std::pair<int32_t, float>> seen;
  auto keep = [&](int32_t t, tRTControl*, float v) { seen.emplace_back(t, v); };
  list.ForEachEventInRange(100, 200, keep, lo, hi);
  // Events on either limit of the time range belong to it.
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, float>>{{100, 100}, {200, 200}}));
  seen.clear();
  list.ForEachControllerEvent(150, 300, keep, &b);
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, float>>{{200, -200}, {300, -300}}));
  list.DeleteEvents(100, 200, lo, hi);
  // With 100 and 200 gone, the event at 300 follows the one at 0, and its old value changes from
  // 200 to 0.
  EXPECT_EQ(Live(list, a), (tLive{{0, 0, 0}, {300, 300, 0}}));
  EXPECT_EQ(Live(list, b).size(), 4u);
  // The snapshot event at 150 lies within the deleted times but its control is outside the ID
  // range.
  EXPECT_EQ(list.EventIndex(0)->Count(), 1);
}

TEST(EventsList, EventsMadeInAnyOrderKeepTheChainTheIndexesAndTheLevelChainInStep) {
  tEventsList list;
  tRTControl controls[4] = {tRTControl(nullptr), tRTControl(nullptr), tRTControl(nullptr), tRTControl(nullptr)};
  // A fixed seed gives the same sequence on every run, so a failure can be repeated. Four controls
  // and 60 times give 240 places for 400 events, which forces some events to supersede others.
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    // The product wraps as unsigned arithmetic does, and the upper half is used because the low
    // bits of such a sequence repeat quickly.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int i = 0; i < 400; ++i) {
    tRTControl& c = controls[next(4)];
    const int32_t t = int32_t(next(60)) * 10;
    tEvent* made = list.CreateEvent(&c, t, float(i), 0);
    ASSERT_NE(made, nullptr);
    // The new event stands in front of every event already at its time.
    ASSERT_TRUE(made->prev == list.FirstEvent() || made->prev->Timecode < t) << i;
  }
  int32_t count = 0;
  for (const tEvent* e = list.FirstEvent()->next; e != list.LastEvent(); e = e->next, ++count) {
    ASSERT_EQ(e->next->prev, e);
    ASSERT_LE(e->prev->Timecode, e->Timecode);
  }
  // The total is compared with the list's own count and not with 400, since a control's first
  // event may bring another at time 0.
  EXPECT_EQ(count, list.EventsCount);
  int32_t indexed = 0;
  for (int32_t position = 2; position < list.IndexCount(); ++position) {
    const tEventIndex& index = *list.EventIndex(position);
    indexed += index.Count();
    // Index order is chain order, and each live event's old value is the
    // value of the live event before it.
    const tEvent* live = nullptr;
    for (int32_t k = 0; k < index.Count(); ++k) {
      const tEvent* e = index.Item(k);
      if (k > 0) {
        // Starting from the item before, the chain must lead to this one. Reaching null instead
        // means that index and chain disagree on the order.
        const tEvent* walk = index.Item(k - 1);
        while (walk && walk != e) walk = walk->next;
        ASSERT_EQ(walk, e) << position << " " << k;
      }
      // Superseded events take no part in the level chain, so live keeps pointing at the last
      // event that does.
      if (e->EventData.Flags & kEventSupersededFlag) continue;
      EXPECT_EQ(e->OldValue, live ? live->EventData.Value : e->EventData.Value);
      live = e;
    }
  }
  EXPECT_EQ(indexed, list.EventsCount);
}

}  // namespace
