// The internal clock on the 10 ms timer's own thread, as the offline and
// windowed runs have it, with the GUI thread handling its requests.
#include "TransportWorld.h"

namespace {

using transporttest::TransportWorld;

class InternalClockThread : public TransportWorld {
protected:
  void SetUp() override {
    TransportWorld::SetUp();
    InternalTimecode = true;
  }
  void TearDown() override {
    StopMMTimer();
    TransportWorld::TearDown();
  }
  // Handles the window's messages until the condition holds (bounded).
  bool HandleUntil(const std::function<bool()>& Condition) {
    const uint32_t until = sys::GetTickCount() + 10000;
    while (!Condition()) {
      if (int32_t(until - sys::GetTickCount()) <= 0) return false;
      sys::HandleMessage(5);
    }
    return true;
  }
};

TEST_F(InternalClockThread, RewindingPastZeroIsStoppedByTheGUIThread) {
  CurrentTimecode = 300;
  Press(tkRewind);
  ASSERT_TRUE(StartMMTimer(10, InternalTimecodeTick));
  ASSERT_TRUE(HandleUntil([] { return TransportState == tsStop; }));
  EXPECT_EQ(CurrentTimecode.load(), 0);
  EXPECT_EQ(InternalSpeed.load(), 0);
}

TEST_F(InternalClockThread, ALocateWhileTheClockRunsIsNotUndone) {
  Press(tkPlay);
  ASSERT_TRUE(StartMMTimer(10, InternalTimecodeTick));
  ASSERT_TRUE(HandleUntil([] { return CurrentTimecode.load() >= 4; }));
  T().LocateTo(400000);
  EXPECT_GE(CurrentTimecode.load(), 400000);
  ASSERT_TRUE(HandleUntil([] { return CurrentTimecode.load() >= 400004; }));
  EXPECT_LT(CurrentTimecode.load(), 400000 + 10000);
}

}  // namespace
