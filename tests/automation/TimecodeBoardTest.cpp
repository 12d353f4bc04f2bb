// The transport against the timecode section played by the surface
// simulator: commands and locates at the board, its state words and times
// back at the console.
#include "TransportWorld.h"

namespace {

using transporttest::TimecodeBoardWorld;
using Bytes = std::vector<uint8_t>;

class TimecodeBoard : public TimecodeBoardWorld {};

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
