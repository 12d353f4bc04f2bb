// The transport keys, state words, locates, loop and automatic stop, the
// running messages and the internal clock's counting.
#include "TransportWorld.h"

#include "core/lib/Globals.h"

namespace {

using transporttest::tMainMessage;
using transporttest::TransportWorld;

class Transport : public TransportWorld {};
class InternalTransport : public TransportWorld {
protected:
  void SetUp() override {
    TransportWorld::SetUp();
    InternalTimecode = true;
  }
};

// A key pressed on the internal clock: the state, the clock's speed and the
// motion keys' indications (Stop, Play, Record, FForward, Rewind). The
// internal state words carry no steady bits, so Stop and Play flash.
struct KeyRow {
  int Key;
  uint16_t State;
  int32_t Speed;
  float Stop, Play, Record, FForward, Rewind;
  bool NotWinding;
};
const KeyRow kKeyRows[] = {
    {tkPlay, tsPlay, 1, 0, 128, 0, 0, 0, true},
    {tkRecord, tsPlay | tsRecord, 1, 0, 128, 1, 0, 0, true},
    {tkFForward, tsFForward, 10, 0, 0, 0, 1, 0, false},
    {tkRewind, tsRewind, -10, 0, 0, 0, 0, 1, false},
    {tkStop, tsStop, 0, 128, 0, 0, 0, 0, true},
};

TEST_F(InternalTransport, EachKeySetsTheClockAndShowsTheState) {
  for (const KeyRow& r : kKeyRows) {
    Press(tkPlay);  // from a running transport, so that Stop changes something
    Press(r.Key);
    SCOPED_TRACE(r.Key);
    EXPECT_EQ(TransportState, r.State);
    EXPECT_EQ(InternalSpeed.load(), r.Speed);
    EXPECT_EQ(Shown(tkStop), r.Stop);
    EXPECT_EQ(Shown(tkPlay), r.Play);
    EXPECT_EQ(Shown(tkRecord), r.Record);
    EXPECT_EQ(Shown(tkFForward), r.FForward);
    EXPECT_EQ(Shown(tkRewind), r.Rewind);
    EXPECT_EQ(NotWinding, r.NotWinding);
  }
}

// A state word from the timecode section and what the keys show.
struct WordRow {
  uint16_t Word;
  bool LocatePending;
  float Stop, Play, Record, FForward, Rewind;
};
const WordRow kWordRows[] = {
    {0x0060, false, 1, 0, 0, 0, 0},     // Stop, steady
    {0x0020, false, 128, 0, 0, 0, 0},   // Stop flashing
    {0x4001, false, 0, 1, 0, 0, 0},     // Play, steady
    {0x0001, false, 0, 128, 0, 0, 0},   // Play flashing
    {0x4003, false, 0, 1, 1, 0, 0},     // Play and Record
    {0x0004, false, 0, 0, 0, 1, 0},     // fast forward
    {0x0004, true, 0, 0, 0, 128, 0},    // fast forward to a locate
    {0x0408, false, 0, 0, 0, 0, 1},     // rewind
    {0x0408, true, 0, 0, 0, 0, 128},    // rewind to a locate
};

TEST_F(Transport, StateWordsLightOrFlashTheKeys) {
  for (const WordRow& r : kWordRows) {
    SCOPED_TRACE(r.Word);
    T().LocatePending = r.LocatePending ? uint8_t(tkLocate1) : 0;
    T().Slot(tkLocate1) = 4000;
    T().SetTransportState(r.Word);
    EXPECT_EQ(Shown(tkStop), r.Stop);
    EXPECT_EQ(Shown(tkPlay), r.Play);
    EXPECT_EQ(Shown(tkRecord), r.Record);
    EXPECT_EQ(Shown(tkFForward), r.FForward);
    EXPECT_EQ(Shown(tkRewind), r.Rewind);
    EXPECT_EQ(Shown(tkLocate1), r.LocatePending ? 128 : 0);
    EXPECT_EQ(NotWinding, !(r.Word & (tsFForward | tsRewind)));
  }
}

TEST_F(Transport, PlayWaitsForAPendingLocateAndGoesAtOnceWhenPressedAgain) {
  T().Slot(tkLocate1) = 4000;
  Press(tkLocate1);
  EXPECT_EQ(T().LocatePending, tkLocate1);
  EXPECT_EQ(Shown(tkLocate1), 128);
  Press(tkPlay);
  EXPECT_TRUE(T().PlayPending);
  EXPECT_EQ(Shown(tkPlay), 128);  // flashing while it waits
  // A locate that never completes: Play again goes at once.
  Press(tkPlay);
  EXPECT_FALSE(T().PlayPending);
  EXPECT_EQ(T().LocatePending, 0);
}

TEST_F(InternalTransport, PlayWithPrerollLocatesBackAndThenPlays) {
  ConsoleRec.PrerollFrames = 2;
  CurrentTimecode = 1000;
  Press(tkPlay);
  EXPECT_EQ(CurrentTimecode.load(), 1000 - 8);
  EXPECT_FALSE(T().PlayPending);
  EXPECT_EQ(TransportState & tsPlay, tsPlay);
  EXPECT_EQ(InternalSpeed.load(), 1);
  // Near 0 the pre-roll stops at 0.
  Press(tkStop);
  CurrentTimecode = 3;
  Press(tkPlay);
  EXPECT_EQ(CurrentTimecode.load(), 0);
}

struct LocateRow {
  int32_t Now, Slot;
  int Key;
  float ShownAfter;
};
const LocateRow kLocateRows[] = {
    {0, 4000, tkLocate1, 255},    // the internal clock is there at once
    {3990, 4000, tkLocate2, 255},  // within 10 frames already
    {0, 0, tkRTZ, 255},          // RTZ lights at 0
};

TEST_F(InternalTransport, ALocateKeyMovesToItsSlotAndShowsItReached) {
  for (const LocateRow& r : kLocateRows) {
    SCOPED_TRACE(r.Key);
    CurrentTimecode = r.Now;
    T().Slot(r.Key) = r.Slot;
    Press(r.Key);
    EXPECT_EQ(CurrentTimecode.load(), r.Slot);
    EXPECT_EQ(Shown(r.Key), r.ShownAfter);
    EXPECT_EQ(T().LocatePending, 0);
  }
}

TEST_F(Transport, LocateLightsWithinTenFramesOfTheSlotAndNeverAtZeroButForRTZ) {
  T().Slot(tkLocate1) = 1000;
  const struct {
    int32_t Now;
    bool On;
  } rows[] = {{959, false}, {960, true}, {1040, true}, {1041, false}};
  for (auto r : rows) {
    CurrentTimecode = r.Now;
    EXPECT_EQ(T().LocateLEDon(tkLocate1), r.On) << r.Now;
  }
  T().Slot(tkLocate1) = 0;
  CurrentTimecode = 0;
  EXPECT_FALSE(T().LocateLEDon(tkLocate1));
  EXPECT_TRUE(T().LocateLEDon(tkRTZ));
}

TEST_F(Transport, RecordHeldCapturesTheTimeInsteadOfLocating) {
  CurrentTimecode = 1234;
  Key(tkRecord)->States |= stTouched;
  Press(tkLocate2);
  Key(tkRecord)->States &= uint16_t(~stTouched);
  EXPECT_EQ(T().Slot(tkLocate2), 1234);
  EXPECT_EQ(T().LocatePending, 0);
  EXPECT_EQ(Shown(tkLocate2), 1);
  EXPECT_EQ(T().LastRecordedLocate, Key(tkLocate2));
  const std::vector<transporttest::tMainMessage> messages = Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), transporttest::tMainMessage{kRecordLocateMessage, tkLocate2, 1234}),
            messages.end());
}

// The loop between two slots: each crossing of its end, either way, goes
// back to its start, but not again while that locate is pending.
struct LoopRow {
  int32_t Old, New;
  bool Locates;
};
const LoopRow kLoopRows[] = {
    {490, 501, true}, {510, 499, true}, {400, 450, false}, {600, 700, false}, {499, 500, true}};

TEST_F(Transport, TheLoopGoesBackToItsStartOnEachCrossingOfItsEnd) {
  T().Slot(tkRTZ) = 0;
  T().Slot(tkLocate1) = 100;
  T().Slot(tkLocate2) = 500;
  T().Slot(tkLocate3) = 900;
  T().Slot(tkLocate4) = 50;
  T().LocateTimes[5] = T().LocateTimes[6] = 900;
  CurrentTimecode = 200;
  Set(tkLoop, 1);
  ASSERT_TRUE(T().Looping);
  EXPECT_EQ(T().LoopLocates[0], tkLocate1);
  EXPECT_EQ(T().LoopLocates[1], tkLocate2);
  for (const LoopRow& r : kLoopRows) {
    SCOPED_TRACE(r.Old);
    T().LocatePending = 0;
    T().PlayPending = false;
    T().CheckLooping(r.Old, r.New);
    EXPECT_EQ(T().LocatePending, r.Locates ? tkLocate1 : 0);
    EXPECT_EQ(T().PlayPending, r.Locates);
    if (r.Locates) {
      // Pending: a second crossing does nothing more.
      T().PlayPending = false;
      T().CheckLooping(r.Old, r.New);
      EXPECT_FALSE(T().PlayPending);
    }
  }
}

TEST_F(InternalTransport, TheLoopPlaysOnFromItsStart) {
  T().Slot(tkLocate1) = 100;
  T().Slot(tkLocate2) = 500;
  CurrentTimecode = 200;
  Set(tkLoop, 1);
  Press(tkPlay);
  CurrentTimecode = 501;
  T().CheckLooping(499, 501);
  EXPECT_EQ(CurrentTimecode.load(), 100);
  EXPECT_FALSE(T().PlayPending);
  EXPECT_EQ(T().LocatePending, 0);
  EXPECT_EQ(TransportState & tsPlay, tsPlay);
  EXPECT_EQ(InternalSpeed.load(), 1);
}

// The steps of the time after the loop went back to its start: the jump
// there is the loop's own locate; a real play or rewind across the end
// still loops.
struct StepRow {
  int32_t Old, New;
  bool Locates;
};
const StepRow kStepsAfterTheLoop[] = {{501, 101, false}, {101, 102, false}, {499, 500, true}};
const StepRow kRewindAfterTheLoop[] = {{501, 101, false}, {560, 499, true}};

TEST_F(InternalTransport, TheJumpBackToTheLoopsStartIsNoCrossing) {
  for (const auto& steps : {std::vector<StepRow>(std::begin(kStepsAfterTheLoop), std::end(kStepsAfterTheLoop)),
                            std::vector<StepRow>(std::begin(kRewindAfterTheLoop), std::end(kRewindAfterTheLoop))}) {
    T().Slot(tkLocate1) = 100;
    T().Slot(tkLocate2) = 500;
    CurrentTimecode = 200;
    Set(tkLoop, 0);
    Set(tkLoop, 1);
    Press(tkPlay);
    CurrentTimecode = 501;
    T().CheckLooping(499, 501);
    ASSERT_EQ(CurrentTimecode.load(), 100);
    for (const StepRow& r : steps) {
      SCOPED_TRACE(std::to_string(r.Old) + " to " + std::to_string(r.New));
      CurrentTimecode = r.New;
      T().CheckLooping(r.Old, r.New);
      EXPECT_EQ(CurrentTimecode.load(), r.Locates ? 100 : r.New);
      EXPECT_EQ(TransportState & tsPlay, tsPlay);
    }
  }
}

TEST_F(Transport, TheLoopWithoutALaterSlotStaysOff) {
  T().Slot(tkLocate1) = 100;
  CurrentTimecode = 8000000;
  T().LocateTimes.fill(100);
  Set(tkLoop, 1);
  EXPECT_FALSE(T().Looping);
  EXPECT_EQ(Key(tkLoop)->OutputValue, 0);
  // Off again forgets both ends.
  T().Slot(tkLocate2) = 9000000;
  T().LoopLocates = {0, 0};
  Set(tkLoop, 1);
  ASSERT_TRUE(T().Looping);
  Set(tkLoop, 0);
  EXPECT_FALSE(T().Looping);
  EXPECT_EQ(T().LoopLocates[0], 0);
  EXPECT_EQ(T().LoopLocates[1], 0);
}

TEST_F(InternalTransport, AnAutomaticStopStopsAndLocates) {
  Press(tkPlay);
  T().SetAutomaticStopTime(1000, true);  // the internal clock does not wait
  T().AutoStopLocateTime = 200;
  EXPECT_EQ(T().AutomaticStopTime, 1000);
  T().CheckLooping(900, 999);
  EXPECT_EQ(TransportState & tsPlay, tsPlay);
  T().CheckLooping(999, 1000);
  // The locate after it is reached at once.
  EXPECT_EQ(TransportState, tsStop | tsLocateReached);
  EXPECT_EQ(CurrentTimecode.load(), 200);
  EXPECT_EQ(T().AutomaticStopTime, -1);
}

TEST_F(Transport, AnAutomaticStopWaitingForALocateIsArmedWhenItCompletes) {
  T().SetAutomaticStopTime(3000, true);
  EXPECT_EQ(T().PendingAutoStopTime, 3000);
  EXPECT_EQ(T().AutomaticStopTime, -1);
  T().Slot(tkLocateToTime) = 800;
  T().LocatePending = tkLocateToTime;
  CurrentTimecode = 801;  // the same frame
  T().SetTransportState(0x0060);
  EXPECT_EQ(T().LocatePending, 0);
  EXPECT_EQ(T().AutomaticStopTime, 3000);
  EXPECT_EQ(T().PendingAutoStopTime, -1);
}

TEST_F(Transport, RunningChangesPostStartAndKeepWithTheTime) {
  const struct {
    bool Running;
    std::vector<tMainMessage> Posted;
  } rows[] = {
      {true, {{kStartAutomationMessage, 0, 777}}},
      {true, {}},
      {false, {{kKeepAutomationMessage, 0, 777}}},
      {false, {}},
  };
  CurrentTimecode = 777;
  for (const auto& r : rows) {
    ForgetMessages();
    T().Check_Running(r.Running);
    EXPECT_EQ(Messages(), r.Posted);
    EXPECT_EQ(AutomationRunning, r.Running);
  }
}

TEST_F(Transport, StateChangesCutAndStartPasses) {
  CurrentTimecode = 100;
  const struct {
    uint16_t From, To;
    std::vector<tMainMessage> Messages;
  } rows[] = {
      // Play starts: posted start.
      {0x0060, 0x4001, {{kStartAutomationMessage, 0, 100}}},
      // A change of direction while playing: cut, then start.
      {0x4001, 0x4401, {{kKeepAutomationMessage, 1, 100}, {kStartAutomationMessage, 1, 100}}},
      // Winding ends: chase the controls.
      {0x0004, 0x0060, {{kTimeAlignControlsMessage, 0, 100}}},
      // Time running alone starts and ends a pass.
      {0x0060, 0x1060, {{kStartAutomationMessage, 1, 100}}},
      {0x1060, 0x0060, {{kKeepAutomationMessage, 1, 100}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.To);
    T().SetTransportState(r.From);
    ForgetMessages();
    T().SetTransportState(r.To);
    auto got = Messages();
    // Sent messages come first; the posted ones are handled after.
    std::vector<tMainMessage> want = r.Messages;
    std::stable_partition(want.begin(), want.end(), [](const tMainMessage& m) { return m.W == 1; });
    EXPECT_EQ(got, want);
  }
}

struct ClockRow {
  int Rate;
  int Bit;
  int32_t After100;
};
const ClockRow kClockRows[] = {
    {24, 0, 96}, {25, 0, 100}, {30, 0, 120}, {25, 1, 100}, {30, 2, 1000}, {24, 5, 0},
};

TEST_F(InternalTransport, TheClockCountsAtTheFrameRate) {
  for (const ClockRow& r : kClockRows) {
    SCOPED_TRACE(r.Rate * 10 + r.Bit);
    FrameRate = r.Rate;
    CurrentTimecode = 5000;
    T().SetInternalTransportState(r.Bit);
    for (int i = 0; i < 100; ++i) InternalTimecodeTick();
    EXPECT_EQ(CurrentTimecode.load(), 5000 + r.After100);
  }
}

TEST_F(InternalTransport, ARateChangedWhileRunningCountsFromTheNextStep) {
  FrameRate = 25;
  T().SetInternalTransportState(0);
  FrameRate = 30;
  InternalClockFrameRateChanged();
  CurrentTimecode = 0;
  for (int i = 0; i < 100; ++i) InternalTimecodeTick();
  EXPECT_EQ(CurrentTimecode.load(), 120);
}

TEST_F(InternalTransport, TheClockWrapsAtTwentyFourHours) {
  for (int rate : {24, 25, 30}) {
    FrameRate = rate;
    CurrentTimecode = rate * 345600 - 1;
    T().SetInternalTransportState(0);
    InternalTimecodeTick();
    if (CurrentTimecode.load() != 0) InternalTimecodeTick();  // a 24 fps count that adds nothing
    EXPECT_EQ(CurrentTimecode.load(), 0) << rate;
  }
}

TEST_F(InternalTransport, RewindingPastZeroStopsOnTheGUIThread) {
  CurrentTimecode = 25;
  Press(tkRewind);
  for (int i = 0; i < 3; ++i) InternalTimecodeTick();
  EXPECT_EQ(CurrentTimecode.load(), 0);
  // The clock only asked; the state changes when the request is handled.
  EXPECT_EQ(TransportState, tsRewind);
  const auto got = Messages();
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](auto& m) { return m.Msg == kInternalClockStopMessage; }), 1);
  EXPECT_EQ(TransportState, tsStop);
  EXPECT_EQ(InternalSpeed.load(), 0);
}

TEST_F(Transport, TheTransportKeysAreFoundByGroup255) {
  tControlID id(tkPlay, mtTransport, 0, 0, 255);
  ASSERT_TRUE(ModelAutomationHooks.TransportController);
  EXPECT_EQ(ModelAutomationHooks.TransportController(id.Band, id.Parameter), Key(tkPlay));
  EXPECT_EQ(Key(tkStop)->Value, 1);  // Stop is lit from the start
  EXPECT_EQ(Key(tkStop)->Lib->Name, "stop");
}

TEST_F(Transport, TimecodeMessagesSetTheTimeTheReceivedRateAndTheState) {
  HandleTimecodeMessage(std::string{0x0F, 1, 2, 3, 4});
  EXPECT_EQ(CurrentTimecode.load(), (((1 * 60 + 2) * 60 + 3) * 25 + 4) * 4);
  const struct {
    uint8_t Code, Rate;
  } rates[] = {{24, 1}, {25, 2}, {29, 3}, {39, 4}, {30, 5}, {40, 6}, {77, 6}};
  for (auto r : rates) {
    HandleTimecodeMessage(std::string{0x13, char(r.Code)});
    EXPECT_EQ(ReceivedFrameRate, r.Rate) << int(r.Code);
  }
  HandleTimecodeMessage(std::string{0x1D, 0x01, 0x40});
  EXPECT_EQ(TransportState, 0x4001);
  EXPECT_EQ(Shown(tkPlay), 1);
}

}  // namespace
