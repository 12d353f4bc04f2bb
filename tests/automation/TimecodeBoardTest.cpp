// The transport against the timecode section played by the surface
// simulator: commands and locates at the board, its state words and times
// back at the console.
#include "TransportWorld.h"

namespace {

using transporttest::TimecodeBoardWorld;
using Bytes = std::vector<uint8_t>;

class TimecodeBoard : public TimecodeBoardWorld {
protected:
  // The main form's tick, until the condition holds (bounded): the
  // section's messages first, then the loop check with the step of the time.
  bool TickUntil(const std::function<bool()>& Condition) {
    const uint32_t until = sys::GetTickCount() + kWaitMs;
    int32_t previous = CurrentTimecode.load();
    while (!Condition()) {
      if (int32_t(until - sys::GetTickCount()) <= 0) return false;
      int port = 0;
      std::string m;
      while (ReceiveSurfaceMessage(port, m, 255))
        if (port == kTimecodePort) HandleTimecodeMessage(m);
      const int32_t now = CurrentTimecode.load();
      if (now != previous && AutomationRunning) T().CheckLooping(previous, now);
      previous = now;
      sys::Sleep(1);
    }
    return true;
  }
};

TEST_F(TimecodeBoard, PlayRunsTheBoardsClockIntoTheConsolesTime) {
  Press(tkPlay);
  ASSERT_TRUE(Board().WaitForFrame({0x1D, 2}, kWaitMs));
  ASSERT_TRUE(ServeUntil([] { return TransportState == surfacesim::TTimecodeSection::kPlaying; }));
  EXPECT_EQ(Shown(tkPlay), 1);
  EXPECT_EQ(Shown(tkStop), 0);
  EXPECT_TRUE(AutomationRunning);
  ASSERT_TRUE(ServeUntil([] { return CurrentTimecode.load() >= 8; }));
  Press(tkStop);
  ASSERT_TRUE(Board().WaitForFrame({0x1D, 1}, kWaitMs));
  ASSERT_TRUE(ServeUntil([] { return TransportState == surfacesim::TTimecodeSection::kStopped; }));
  EXPECT_EQ(Shown(tkStop), 1);
  EXPECT_EQ(Shown(tkPlay), 0);
  EXPECT_FALSE(AutomationRunning);
}

TEST_F(TimecodeBoard, ALocateKeyFlashesUntilTheBoardIsThereAndPendingPlayThenGoes) {
  T().Slot(tkLocate3) = ((1 * 60 + 2) * 25 + 3) * 4;  // 00:01:02:03
  Press(tkLocate3);
  EXPECT_EQ(Shown(tkLocate3), 128);
  Press(tkPlay);
  EXPECT_TRUE(T().PlayPending);
  ASSERT_TRUE(Board().WaitForFrame({0x10, 0, 1, 2, 3}, kWaitMs));
  ASSERT_TRUE(ServeUntil([this] { return T().LocatePending == 0; }));
  EXPECT_EQ(Shown(tkLocate3), 1);
  ASSERT_TRUE(Board().WaitForFrame({0x1D, 2}, kWaitMs));
  EXPECT_FALSE(T().PlayPending);
  ASSERT_TRUE(ServeUntil([this] { return TransportState & tsPlay; }));
  EXPECT_GE(CurrentTimecode.load(), T().Slot(tkLocate3));
}

// The section answers the loop's locate with the time it went back to
// after the locate is reached: that jump back across the loop's end is the
// locate itself, so the loop goes back once and Play is sent once.
TEST_F(TimecodeBoard, EachPassOfTheLoopLocatesOnce) {
  T().Slot(tkLocate1) = 20;
  T().Slot(tkLocate2) = 2000;
  T().LocateTo(1980);
  ASSERT_TRUE(TickUntil([this] { return T().LocatePending == 0 && CurrentTimecode.load() >= 1980; }));
  Set(tkLoop, 1);
  ASSERT_TRUE(T().Looping);
  ASSERT_EQ(T().LoopLocates[0], tkLocate1);
  Press(tkPlay);
  // Past the end, back at the start, and playing on from there.
  ASSERT_TRUE(TickUntil([this] { return Board().Timecode().Locates.size() >= 2; })) << Board().Timecode().Show();
  ASSERT_TRUE(TickUntil([this] {
    return T().LocatePending == 0 && !T().PlayPending && (TransportState & tsPlay) && CurrentTimecode.load() >= 60 &&
           CurrentTimecode.load() < 1980;
  })) << Board().Timecode().Show();
  const surfacesim::TTimecodeSection t = Board().Timecode();
  EXPECT_EQ(t.Locates, (std::vector<int32_t>{1980, 20})) << t.Show();
  EXPECT_EQ(t.Commands, (std::vector<uint8_t>{2, 2})) << t.Show();
}

TEST_F(TimecodeBoard, RecordSwitchingAndTheShuttleReachTheBoard) {
  Press(tkRecord);
  ASSERT_TRUE(ServeUntil([] { return TransportState & tsRecord; }));
  Press(tkStop);
  ASSERT_TRUE(ServeUntil([] { return !(TransportState & tsRecord); }));
  Key(tkShuttleWheel)->SetFromSurface(false, 140);
  ServiceRTControls();
  ASSERT_TRUE(Board().WaitFor([](const std::vector<surfacesim::TFrame>& f) {
    for (auto& x : f) if (x.Payload == Bytes{0x1F, 140}) return true;
    return false;
  }, kWaitMs));
  EXPECT_EQ(Board().CountFrames({0x27, 0x19}), 2u);
  // The board takes a frame after it has recorded it.
  surfacesim::TTimecodeSection t;
  ASSERT_TRUE(WaitForBoard([&] {
    t = Board().Timecode();
    return !t.Shuttle.empty();
  }));
  EXPECT_EQ(t.Commands, (std::vector<uint8_t>{3, 1}));
  EXPECT_EQ(t.RecordSwitches, 2);
  EXPECT_EQ(t.Shuttle.back(), 140);
}

TEST_F(TimecodeBoard, TheBoardReportsTheFrameRateItReceivesWhenTold) {
  ASSERT_TRUE(Board().ReportReceivedFrameRate(39));
  ASSERT_TRUE(ServeUntil([] { return ReceivedFrameRate == 4; }));
}

}  // namespace
