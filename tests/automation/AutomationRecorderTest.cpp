// The recorder between the controls and the event list: what the record
// queue's entries become, what playback delivers forward, backward and
// around a turn, what a recording control does to the events it passes,
// cue firings, the chase of a standing transport, the start levels of a
// pass and the keeping or discarding of a pass.
#include "automation/AutomationRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "automation/AutomationHooks.h"
#include "automation/AutomationState.h"
#include "automation/EventsList.h"
#include "automation/Transport.h"
#include "core/lib/FiFo.h"
#include "core/model/RTControl.h"

namespace {

using tDelivered = std::vector<std::pair<int32_t, float>>;

// A control that notes what automation delivers to it.
class tLoggedControl : public tRTControl {
public:
  tLoggedControl(uint32_t Id, uint8_t Mode) : tRTControl(nullptr) {
    ID.SetID32(Id);
    AutoMode = NextAutoMode = Mode;
  }
  void DBInput(int32_t Time, uint32_t RawValue) override {
    float v;
    std::memcpy(&v, &RawValue, sizeof v);
    Delivered.emplace_back(Time, v);
    tRTControl::DBInput(Time, RawValue);
  }
  tDelivered Delivered;
};

struct tFired {
  uint16_t Command, SubID;
  int32_t Index, Value;
  bool ToNetwork;
  bool operator==(const tFired&) const = default;
};

class Recorder : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = AutomationConsoleHooks;
    AutomationConsoleHooks = {};
    ConnectAutomationToRTControls();
    ClearRTControlQueues();
    EventsList.ClearEvents();
    TransportState = 0;
    AutomationRunning = TransportReversing = LastPlayReverse = false;
    NotWinding = true;
    AutomationSwitches = tAutomationSwitches();
    AutomationConsoleHooks.ExecuteCommand = [this](uint16_t C, uint16_t S, int32_t I, int32_t V, bool N) {
      fired.push_back({C, S, I, V, N});
    };
    // Cue keys 1 to 9 stand at positions ten times theirs; others are gone.
    AutomationConsoleHooks.CuePosition = [](uint32_t Key) { return Key >= 1 && Key <= 9 ? int32_t(Key * 10) : -1; };
    AutomationConsoleHooks.CueAutoMode = [this] { return cueMode; };
    Snap().AutoMode = amPlay;
  }
  void TearDown() override {
    Snap().AutoMode = amOff;
    Snap().States = 0;
    EventsList.ClearEvents();
    ClearRTControlQueues();
    TransportState = 0;
    AutomationRunning = TransportReversing = LastPlayReverse = false;
    AutomationSwitches = tAutomationSwitches();
    AutomationConsoleHooks = saved_;
  }

  static tRTControl& Snap() { return *EventsList.SnapshotAutomationControl(); }
  // A kept event (no pass flags).
  static tEvent* Kept(tRTControl& C, int32_t Time, float Value) { return EventsList.CreateEvent(&C, Time, Value, 0); }
  static tEvent* At(const tRTControl& C, int32_t Time) {
    for (tEvent* e = EventsList.FirstEvent()->next; e != EventsList.LastEvent(); e = e->next)
      if (e->EventData.Controller == &C && e->Timecode == Time) return e;
    return nullptr;
  }
  static void SetReverse(bool On) {
    TransportState = On ? uint16_t(TransportState | tsReverse) : uint16_t(TransportState & ~tsReverse);
    TransportReversing = On;
  }
  static int Drain() {
    int n = 0;
    while (StoreRecordedAutomation()) ++n;
    return n;
  }

  std::vector<tFired> fired;
  int32_t cueMode = amPlay;
  tLoggedControl fader{0x01020304, amPlay};

private:
  tAutomationConsoleHooks saved_;
};

TEST_F(Recorder, QueueEntriesBecomeEventsByTheirKind) {
  struct {
    uint8_t Kind;
    bool Running;
    bool Event;
    uint8_t PassFlags;  // bits 0 and 3 of the event made
  } const cases[] = {
      {rkValue, true, true, kEventWhileRunningFlag},
      {rkValue, false, true, kEventWhileRunningFlag | kEventStaticFlag},
      {rkLeaveRecord, true, false, 0},
      {rkOverwrite, true, false, 0},
      {rkOverwrite, false, false, 0},
      {rkMode, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.Kind) << " running " << c.Running);
    EventsList.ClearEvents();
    AutomationRunning = c.Running;
    fader.StoreDBOutput(0, c.Kind, c.Kind == rkMode ? float(amRecord + 256 * amPlay) : 0.5f);
    EXPECT_TRUE(StoreRecordedAutomation());
    EXPECT_FALSE(StoreRecordedAutomation()) << "one entry, one call";
    tEvent* e = At(fader, 0);
    ASSERT_EQ(e != nullptr, c.Event);
    if (e) {
      EXPECT_EQ(e->EventData.Value, 0.5f);
      EXPECT_EQ(e->EventData.Flags & (kEventWhileRunningFlag | kEventStaticFlag), c.PassFlags);
    }
  }
}

TEST_F(Recorder, PlaybackDeliversValuesForwardOldValuesBackwardAndRepeatsTheTurningEvent) {
  Kept(fader, 100, 1);
  Kept(fader, 200, 2);
  Kept(fader, 300, 3);
  struct {
    bool Reverse;
    int32_t Time;
    tDelivered Expected;
  } const steps[] = {
      {false, 250, {{0, 1}, {100, 1}, {200, 2}}},
      // Turning back: the event at the turn is undone (its old value).
      {true, 150, {{200, 1}}},
      {true, 150, {}},
      // Forward again: the event at the turn comes again.
      {false, 350, {{200, 2}, {300, 3}}},
      {false, 350, {}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << (s.Reverse ? "back to " : "on to ") << s.Time);
    fader.Delivered.clear();
    SetReverse(s.Reverse);
    PlayAutomationEvents(s.Time);
    EXPECT_EQ(fader.Delivered, s.Expected);
    EXPECT_EQ(LastPlayReverse, s.Reverse);
  }
}

TEST_F(Recorder, AFullInputQueueHoldsPlaybackUntilTheNextTick) {
  Kept(fader, 100, 1);
  tRTControl filler(nullptr);
  while (InputQueue().Store(&filler)) {
  }
  PlayAutomationEvents(150);
  EXPECT_TRUE(fader.Delivered.empty());
  EXPECT_EQ(PlayPosition, EventsList.FirstEvent());
  InputQueue().Clear();
  PlayAutomationEvents(150);
  EXPECT_EQ(fader.Delivered, (tDelivered{{0, 1}, {100, 1}}));
}

TEST_F(Recorder, EventsOfTheRunningPassAndOverwrittenOnesAreNotPlayed) {
  Kept(fader, 0, 1);
  EventsList.CreateEvent(&fader, 100, 2, kEventWhileRunningFlag);
  Kept(fader, 200, 3)->EventData.Flags |= kEventSupersededFlag;
  Kept(fader, 300, 4);
  PlayAutomationEvents(400);
  EXPECT_EQ(fader.Delivered, (tDelivered{{0, 1}, {300, 4}}));
  EXPECT_EQ(PlayPosition, At(fader, 300));
}

TEST_F(Recorder, ARecordingControlOverwritesTheEventsItPassesUnlessWinding) {
  struct {
    bool NotWinding, Running, Reverse, ReverseRecording;
    bool Overwritten, Static;
  } const cases[] = {
      {true, true, false, false, true, false},   {true, false, false, false, true, true},
      {false, true, false, false, false, false},  // winding: played, not overwritten
      {true, true, true, false, false, false},   {true, true, true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "not winding " << c.NotWinding << " running " << c.Running << " reverse "
                                    << c.Reverse << " reverse recording " << c.ReverseRecording);
    EventsList.ClearEvents();
    ClearRTControlQueues();
    fader.Delivered.clear();
    fader.AutoMode = amRecord;
    fader.OutputValue = 0.25f;
    Kept(fader, 0, 1);
    Kept(fader, 100, 2);
    Kept(fader, 200, 3);
    NotWinding = c.NotWinding;
    AutomationRunning = c.Running;
    AutomationSwitches.ReverseRecording = c.ReverseRecording;
    if (c.Reverse) {
      PlayPosition = EventsList.LastEvent();
      LastPlayReverse = true;
    } else {
      PlayPosition = At(fader, 0);
    }
    SetReverse(c.Reverse);
    PlayAutomationEvents(100);
    tEvent* e = At(fader, 100);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ((e->EventData.Flags & kEventSupersededFlag) != 0, c.Overwritten);
    EXPECT_EQ((e->EventData.Flags & kEventStaticFlag) != 0, c.Static);
    // Delivered all the same: the mode decides whether it is used.
    ASSERT_FALSE(fader.Delivered.empty());
    EXPECT_EQ(fader.Delivered.back().first, 100);
    // The overwrite goes through the record queue (kind 6), which makes no
    // event, and the level after it is the control's own.
    // Backward the events at 200 and 100 are passed, forward only 100.
    EXPECT_EQ(AutomationRecordQueue().Count(), c.Overwritten ? (c.Reverse ? 2 : 1) : 0);
    Drain();
    EXPECT_EQ(EventsList.EventsCount, 3);
    if (c.Overwritten && !c.Reverse) {
      float level = 0;
      const tEvent* defining = EventsList.GetControllerLevel(150, &fader, level);
      ASSERT_NE(defining, nullptr);
      EXPECT_EQ(defining->Timecode, 0) << "the overwritten event no longer defines the level";
      EXPECT_EQ(level, 0.25f);
      EXPECT_EQ(At(fader, 200)->OldValue, 0.25f) << "resequenced from the recorded value";
    }
  }
  NotWinding = true;
}

TEST_F(Recorder, SnapshotEventsFireTheirCuesWithoutEcho) {
  EventsList.CreateEvent(&Snap(), 100, 7, kSnapshotEventFlag);
  EventsList.CreateEvent(&Snap(), 200, 9, kSnapshotEventFlag);
  EventsList.CreateEvent(&Snap(), 300, 42, kSnapshotEventFlag);  // its cue has gone
  PlayAutomationEvents(350);
  EXPECT_EQ(fired, (std::vector<tFired>{{1800, 200, 70, 1, false}, {1800, 200, 90, 1, false}}));
  // Backward past a firing the cue in force before it comes back; past the
  // first, the passed one fires.
  fired.clear();
  SetReverse(true);
  PlayAutomationEvents(150);
  EXPECT_EQ(fired, (std::vector<tFired>{{1800, 200, 90, 1, false}, {1800, 200, 70, 1, false}}));
  fired.clear();
  PlayAutomationEvents(50);
  EXPECT_EQ(fired, (std::vector<tFired>{{1800, 200, 70, 1, false}}));

  // Auto-safe: nothing; recording: the passed firing is overwritten.
  SetReverse(false);
  fired.clear();
  Snap().States |= stAutoSafe;
  PlayAutomationEvents(150);
  EXPECT_TRUE(fired.empty());
  Snap().States = 0;
  Snap().AutoMode = amRecord;
  AutomationRunning = true;
  PlayAutomationEvents(250);
  EXPECT_TRUE(fired.empty());
  const tEvent* passed = EventsList.FindSnapshotEvent(0, 250);
  ASSERT_NE(passed, nullptr);
  EXPECT_EQ(passed->Timecode, 100) << "the firing at 200 is overwritten";
}

TEST_F(Recorder, TheChaseSetsEveryAutomatedControlToItsLevelAndFiresTheCueInForce) {
  tLoggedControl trim(0x01020305, amUpdate), reserved(0, amPlay);
  Kept(fader, 100, 1);
  Kept(fader, 200, 2);
  Kept(trim, 0, 5);
  Kept(reserved, 0, 6);
  EventsList.CreateEvent(&Snap(), 150, 3, kSnapshotEventFlag);
  AutomationSwitches.RelativeTrim = true;
  trim.States |= stRelTrim;
  trim.EndNullingMode = amTrim;
  struct {
    int32_t Time;
    tDelivered Fader;
    std::vector<tFired> Fired;
  } const steps[] = {
      {120, {{120, 1}}, {}},
      {120, {}, {}},  // already at that level
      {250, {{250, 2}}, {{1800, 200, 30, 1, false}}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Time);
    fader.Delivered.clear();
    fired.clear();
    ServiceAutomation(s.Time);
    EXPECT_EQ(fader.Delivered, s.Fader);
    EXPECT_EQ(fired, s.Fired);
  }
  EXPECT_EQ(trim.AutoMode, amTrim) << "the chase ends a relative trim";
  EXPECT_TRUE(reserved.Delivered.empty()) << "controls with ID 0 are not chased";
  // The play position is left before the events at the chased time.
  EXPECT_EQ(PlayPosition, At(fader, 200));
  ServiceAutomation(200);
  EXPECT_EQ(PlayPosition->Timecode, 150);

  // With time running alone (no Play or Record) it plays instead.
  cueMode = amOff;
  TransportState = tsRunningA;
  fader.Delivered.clear();
  ServiceAutomation(250);
  EXPECT_EQ(fader.Delivered, (tDelivered{{200, 2}}));
}

TEST_F(Recorder, ThePlayPointerStopsBeforeEventsAtTheTime) {
  Kept(fader, 0, 1);
  Kept(fader, 100, 2);
  EventsList.CreateEvent(&fader, 200, 3, 0);
  tLoggedControl other(0x01020306, amPlay);
  Kept(other, 0, 7);
  Kept(other, 200, 8);
  Kept(fader, 300, 4);
  struct {
    int32_t From;  // where the pointer starts: an event's time, -1 the first sentinel
    int32_t Time;
    int32_t Expected;  // the time of the entry it ends on
  } const cases[] = {{-1, 200, 100}, {300, 200, 100}, {100, 200, 100}, {-1, 301, 300},
                     {300, 0, 0},    {300, 1, 0},     {100, 100, 0},   {200, 250, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.From << " to " << c.Time);
    PlayPosition = c.From < 0 ? EventsList.FirstEvent() : At(fader, c.From);
    SetPlayPointer(c.Time);
    EXPECT_EQ(PlayPosition->Timecode, c.Expected);
  }
  // Both events at 200 come with the next forward play.
  PlayPosition = At(fader, 300);
  SetPlayPointer(200);
  PlayAutomationEvents(200);
  EXPECT_EQ(fader.Delivered, (tDelivered{{200, 3}}));
  EXPECT_EQ(other.Delivered, (tDelivered{{200, 8}}));
}

TEST_F(Recorder, ALocateAcrossALongMixFindsThePlacePastTheShortWalk) {
  // Far more events between the two places than the pointer walks one by
  // one, two controls sharing times, so that the place is found through
  // the controls' indexes.
  tLoggedControl other(0x01020306, amPlay);
  for (int32_t t = 0; t < 4000; t += 2) {
    Kept(fader, t, float(t % 7));
    if (t % 6 == 0) Kept(other, t, float(t % 5));
  }
  auto lastBefore = [](int32_t t) {
    tEvent* e = EventsList.FirstEvent();
    while (e->next && e->next->Timecode < t) e = e->next;
    return e;
  };
  struct {
    int32_t From, Time;
  } const cases[] = {{3998, 6}, {3998, 7}, {0, 3000}, {0, 3001}, {3000, 0}, {2, 3998}, {3998, 3999}, {3998, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.From << " to " << c.Time);
    PlayPosition = At(fader, c.From);
    SetPlayPointer(c.Time);
    EXPECT_EQ(PlayPosition, lastBefore(c.Time));
  }
  // The events at the time located to still come with the next play.
  PlayPosition = At(fader, 3998);
  SetPlayPointer(600);
  fader.Delivered.clear();
  other.Delivered.clear();
  PlayAutomationEvents(600);
  EXPECT_EQ(fader.Delivered, (tDelivered{{600, float(600 % 7)}}));
  EXPECT_EQ(other.Delivered, (tDelivered{{600, float(600 % 5)}}));
}

TEST_F(Recorder, APassStartsWithTheLevelsOfTheRecordingControls) {
  struct {
    int32_t Time;
    uint8_t Mode;
    float Output, NextDB;
    bool Reverse;
    bool Made;
    float Value;
  } const cases[] = {
      {0, amRecord, 1, 1, false, true, 1},     // at 0 always, even at its level
      {150, amRecord, 1, 1, false, false, 0},  // at its level
      {100, amRecord, 1, 1, false, true, 1},   // its defining event lies at the time
      {150, amRecord, 0.5f, 1, false, true, 0.5f},
      {150, amUpdate, 0.5f, 1, false, true, 0.5f},
      {150, amRecord, 1, 0.75f, true, true, 0.75f},  // in reverse the automation's level
      {150, amPlay, 0.5f, 1, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.Time << " mode " << int(c.Mode));
    EventsList.ClearEvents();
    Kept(fader, 100, 1);
    const int32_t before = EventsList.EventsCount;
    fader.AutoMode = c.Mode;
    fader.OutputValue = c.Output;
    fader.NextDBValue = c.NextDB;
    TransportReversing = c.Reverse;
    StartAutomationPass(c.Time);
    TransportReversing = false;
    EXPECT_EQ(EventsList.EventsCount - before, c.Made ? 1 : 0);
    if (!c.Made) continue;
    const tEvent* e = EventsList.FindControllerEvent(&fader, c.Time);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Timecode, c.Time);
    EXPECT_EQ(e->EventData.Value, c.Value);
    EXPECT_EQ(e->EventData.Flags & (kEventWhileRunningFlag | kEventStaticFlag), kEventWhileRunningFlag | kEventStaticFlag);
  }
}

TEST_F(Recorder, KeepingAndDiscardingAPass) {
  constexpr uint8_t kNew = kEventWhileRunningFlag, kOver = kEventSupersededFlag, kStatic = kEventStaticFlag;
  constexpr int kGone = -1;
  struct {
    uint8_t Flags;
    int Kept, Discarded;  // the pass flags after, or gone
  } const cases[] = {
      {0, 0, 0},
      {kNew, 0, kGone},
      {kOver, kGone, 0},
      {kNew | kOver, kGone, kGone},
      {kStatic | kNew, 0, 0},
      {kStatic | kNew | kOver, kGone, kGone},
  };
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "keep" : "discard");
    EventsList.ClearEvents();
    std::vector<std::unique_ptr<tLoggedControl>> controls;
    for (const auto& c : cases) {
      controls.push_back(std::make_unique<tLoggedControl>(0x01020400 + uint32_t(controls.size()), amPlay));
      Kept(*controls.back(), 0, 1)->EventData.Flags |= c.Flags;
    }
    ConvertEventStates(keep);
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(int(cases[i].Flags));
      const tEvent* e = At(*controls[i], 0);
      const int expected = keep ? cases[i].Kept : cases[i].Discarded;
      ASSERT_EQ(e == nullptr, expected == kGone);
      if (e) {
        EXPECT_EQ(e->EventData.Flags & (kNew | kOver | kStatic), expected);
      }
    }
    EXPECT_FALSE(EventsList.AutomationChanged);
    EXPECT_FALSE(EventsList.StaticEventsChanged);
    EventsList.ClearEvents();
  }
}

TEST_F(Recorder, DiscardingBringsOverwrittenEventsBackWithTheirValuesResequenced) {
  Kept(fader, 0, 1);
  tEvent* old = Kept(fader, 100, 2);
  Kept(fader, 200, 3);
  fader.AutoMode = amRecord;
  fader.OutputValue = 0.5f;
  AutomationRunning = true;
  PlayAutomationEvents(150);
  Drain();
  EXPECT_EQ(At(fader, 200)->OldValue, 0.5f);
  ConvertEventStates(false);
  EXPECT_EQ(At(fader, 100), old);
  EXPECT_EQ(old->EventData.Flags & kEventSupersededFlag, 0);
  EXPECT_EQ(At(fader, 200)->OldValue, 2);
}

TEST_F(Recorder, FlushingConfirmsStaticEventsAndTakesEveryWaitingRecord) {
  fader.AutoMode = amRecord;
  for (int32_t t : {10, 20, 30}) fader.StoreDBOutput(t, rkValue, float(t));
  // Nothing changed yet: the flush waits.
  FlushRecordedAutomation();
  EXPECT_EQ(AutomationRecordQueue().Count(), 3);
  ASSERT_TRUE(StoreRecordedAutomation());
  EXPECT_TRUE(EventsList.StaticEventsChanged);
  FlushRecordedAutomation();
  EXPECT_EQ(AutomationRecordQueue().Count(), 0);
  EXPECT_FALSE(EventsList.StaticEventsChanged);
  for (int32_t t : {10, 20, 30}) {
    const tEvent* e = At(fader, t);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->EventData.Flags & (kEventWhileRunningFlag | kEventStaticFlag), kEventStaticFlag);
  }
}

}  // namespace
