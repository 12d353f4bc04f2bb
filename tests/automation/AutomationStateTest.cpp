/*
 * Checks how the value a control is heading for is found among recorded events, and how the
 * console model reads the automation clock. The first test links six events of two controls into
 * one chain and points the global PlayPosition at the event to start from. The second sets the
 * global clock, reads it through the hooks, and puts the globals back at its end.
 */
#include "automation/AutomationState.h"
#include "core/model/ConsoleRoutines.h"

#include <gtest/gtest.h>

namespace {

const tResponsePoint kPoints[] = {{0, 0}, {255, 255}};
const tResponseSeed kSeed{cv_Lin, "", 2, kPoints};

struct Events {
  tEvent e[6];
  Events(tRTControl* a, tRTControl* b) {
    // time, control, kind, value
    struct R {
      int32_t t;
      tRTControl* c;
      uint8_t kind;
      float v;
    } rows[] = {{100, a, rkValue, 10}, {120, b, rkValue, 99}, {140, a, rkMode, 2},
                {160, a, rkValue, 30}, {200, a, rkLeaveRecord, 40}, {260, a, rkValue, 50}};
    for (int i = 0; i < 6; ++i) {
      e[i].Timecode = rows[i].t;
      e[i].EventData.Controller = rows[i].c;
      // Flags hold one bit for each kind, so a kind is found by testing 1 shifted by its number.
      e[i].EventData.Flags = uint8_t(1u << rows[i].kind);
      e[i].EventData.Value = rows[i].v;
      e[i].prev = i ? &e[i - 1] : nullptr;
      e[i].next = i < 5 ? &e[i + 1] : nullptr;
    }
  }
};

TEST(AutomationState, WalksTheControlsValueEventsTowardsTheTarget) {
  tControllerLibrary lib;
  lib.DataType = 1;
  lib.ResponseSeed = &kSeed;
  tRTControl a(&lib), b(&lib);
  Events ev(&a, &b);
  float v = -1;
  PlayPosition = &ev.e[0];
  // Going forward from 100, a's values at 160 and 200 are passed and 260 lies beyond 210, so the
  // last one met, 40, is the answer.
  EXPECT_TRUE(RecordedValueTowards(&a, 100, 210, v));
  EXPECT_EQ(v, 40.0f);  // the mode event at 140 does not count
  EXPECT_TRUE(RecordedValueTowards(&b, 100, 210, v));
  EXPECT_EQ(v, 99.0f);
  PlayPosition = &ev.e[5];
  // Going back from 260 the last value of a before 150 is the one at 160; b's only event, at 120,
  // is out of reach.
  EXPECT_TRUE(RecordedValueTowards(&a, 260, 150, v));
  EXPECT_EQ(v, 30.0f);
  EXPECT_FALSE(RecordedValueTowards(&b, 260, 150, v));
  EXPECT_FALSE(RecordedValueTowards(&a, 260, 260, v));
  PlayPosition = nullptr;
  EXPECT_FALSE(RecordedValueTowards(&a, 0, 1000, v));
}

TEST(AutomationState, RealTimeControlsReadTheClockThroughTheLink) {
  ConnectAutomationToRTControls();
  CurrentTimecode = 1234;
  FrameRate = 30;
  AutomationRunning = true;
  EXPECT_EQ(CurrentAutomationTime(), 1234);
  EXPECT_EQ(ModelAutomationHooks.FrameRate(), 30);
  EXPECT_TRUE(ModelAutomationHooks.Running());
  EXPECT_TRUE(ModelAutomationHooks.WriteEnabled());
  EXPECT_FALSE(ModelAutomationHooks.Reversing());

  tControllerLibrary lib;
  lib.DataType = 1;
  lib.ResponseSeed = &kSeed;
  tRTControl c(&lib);
  c.SurfaceInput(0, 5);
  EXPECT_EQ(c.InputTime, 1234);
  ClearRTControlQueues();
  ResetModelHooks();
  AutomationRunning = false;
  FrameRate = 25;
}

}  // namespace
