// The object joystick of the spatial-processor frames and the AFM frame's
// picture of its hidden sliders: the right knob's moves and their limits,
// absolute and relative dragging, the stereo marker, the AFM distance
// circle, and where distance/azimuth or X/Y values put the knobs.
#include <gtest/gtest.h>

#include <vector>

#include "console/sessions/ConsoleOptions.h"
#include "extcontrol/frames/ExternalFrames.h"
#include "extcontrol/frames/ObjectJoysticks.h"
#include "ui/kit/Sliders32.h"

namespace {

// The stick has no parent, and changes counts its OnChange calls, so a test can tell a drag, which
// fires, from a program move, which does not.
class ObjectJoystick : public ::testing::Test {
protected:
  void SetUp() override {
    stick.SetBounds(0, 0, 64, 64);
    stick.Resize();
    stick.OnChange = [this](ui::TObject*) { ++changes; };
  }
  // The options are global to the program, so they go back to their defaults and no mode reaches
  // the next test.
  void TearDown() override { ConsoleOptions = tConsoleOptionsRec(); }
  tObjectJoystick stick{nullptr};
  int changes = 0;
};

TEST_F(ObjectJoystick, TheRightKnobMovesWithinItsLimits) {
  struct {
    int dX, dFB;
    bool Changed;
    int Pan, Distance;
  } moves[] = {{10, 20, true, 10, 20}, {300, 0, true, 255, 20}, {5, 0, false, 255, 20},
               {-300, -300, true, 0, 0}, {-1, -1, false, 0, 0}};
  // One stick takes the moves in turn, each starting where the last ended: from 10, a move of 300
  // stops at 255, and a further 5 changes nothing and returns false.
  for (const auto& m : moves) {
    const gfx::TRect before = stick.rRightKnob;
    EXPECT_EQ(stick.MoveRightKnob(m.dX, m.dFB), m.Changed) << m.dX << "," << m.dFB;
    EXPECT_EQ(stick.fRightPan, m.Pan);
    EXPECT_EQ(stick.fRightDistance, m.Distance);
    // The knob's place follows its values as the main knob's does.
    EXPECT_EQ(stick.rRightKnob.Left, stick.RightTrackPos + stick.TrackLeft() - stick.KnobWidth() / 2);
    EXPECT_EQ(stick.rRightKnob.Top, stick.RightTrackPosFB + stick.TrackTop() - stick.KnobHeight() / 2);
    EXPECT_EQ(stick.RightTrackPos, stick.ValueToPixels(m.Pan));
    if (!m.Changed) {
      EXPECT_EQ(stick.rRightKnob, before);
    }
  }
  EXPECT_EQ(changes, 0) << "a program move fires nothing";
}

TEST_F(ObjectJoystick, AbsoluteDragsTheKnobUnderTheFingerOnly) {
  stick.AbsolutePosition = true;
  stick.MoveStickTo(127, 127);
  // A copy, because rKnob itself moves with the drag and the expected values are worked out from
  // where it began.
  const gfx::TRect k = stick.rKnob;
  // Beside the knob: nothing.
  stick.Touch(k.Left - 10, k.Top - 10);
  EXPECT_EQ(stick.TouchCount, 0);
  stick.Slide(0, 0);
  EXPECT_EQ(stick.Value(), 127);
  // On the knob: the knob follows the finger.
  stick.Touch(k.Left + 2, k.Top + 3);
  ASSERT_EQ(stick.TouchCount, 1);
  // The grab point inside the knob, 2 and 3, drops out: the knob moves by the finger's 11 right
  // and 11 up and does not jump to centre itself on the finger.
  stick.Slide(k.Left + 2 + 11, k.Top + 3 - 11);
  // The knob's left edge stands for its track position, which holds while TrackLeft is half the
  // knob's width; the integer division drops the remainder.
  EXPECT_EQ(stick.Value(), ((k.Left + 11) * 256) / stick.TrackLength);
  EXPECT_EQ(stick.ValueFB(), ((k.Top - 11) * 256) / stick.TrackLengthFB);
  // Counted from the start of the test, so neither MoveStickTo nor the slide without a touch
  // fired.
  EXPECT_EQ(changes, 1);
  stick.Release();
}

TEST_F(ObjectJoystick, RelativeMovesTheKnobByTheFingersMovement) {
  stick.AbsolutePosition = false;
  stick.MoveStickTo(100, 100);
  stick.Touch(2, 60);  // anywhere
  ASSERT_EQ(stick.TouchCount, 1);
  // The finger goes 5 right and 3 up, so 100 becomes 105 and 97: a pixel is one step of value
  // here, while the absolute drag scales by 256 over the track's length.
  stick.Slide(7, 57);
  EXPECT_EQ(stick.Value(), 105);
  EXPECT_EQ(stick.ValueFB(), 97);
  EXPECT_EQ(changes, 1);
  stick.Release();
}

TEST_F(ObjectJoystick, AStereoObjectsRightKnobTakesTheTouchWhileEnabled) {
  stick.Mark1Pos = 5;
  stick.Mark2Pos = 10;
  stick.SetIsStereo(true);
  EXPECT_EQ(stick.Mark2Pos, 5) << "one marker while stereo";
  stick.MoveStickTo(20, 20);
  stick.MoveRightKnob(200, 200);
  const gfx::TRect r = stick.rRightKnob;
  stick.Touch(r.Left + 1, r.Top + 1);
  EXPECT_TRUE(stick.ControllingRight);
  stick.Slide(r.Left + 1 - 10, r.Top + 1);
  EXPECT_LT(stick.fRightPan, 200);
  EXPECT_EQ(stick.Value(), 20) << "the main knob stays";
  stick.Release();
  // A linked pair: the right knob is not the operator's.
  stick.SetRightEnabled(false);
  const int pan = stick.fRightPan;
  stick.Touch(stick.rRightKnob.Left + 1, stick.rRightKnob.Top + 1);
  EXPECT_FALSE(stick.ControllingRight);
  stick.Slide(0, 0);
  EXPECT_EQ(stick.fRightPan, pan);
  // The disabled right knob may leave the touch to the main one, so it is released only if held.
  if (stick.TouchCount) stick.Release();
  stick.SetIsStereo(false);
  EXPECT_EQ(stick.Mark2Pos, 10) << "the second marker back when mono";
}

TEST(AFMJoystickDrag, DistanceAzimuthKeepsTheKnobInsideTheCircle) {
  ConsoleOptions.AFMXYDAValue = 1;
  tAFMJoystick stick(nullptr);
  stick.SetBounds(0, 0, 64, 64);
  stick.Resize();
  stick.MoveStickTo(127, 127);
  const gfx::TRect k = stick.rKnob;
  stick.Touch(k.Left + 1, k.Top + 1);
  ASSERT_EQ(stick.TouchCount, 1);
  stick.Slide(200, 200);  // far past the corner
  // At 45 degrees each axis stops 90 from the middle at 127: 90 squared twice is 16200, whose root
  // is about 127, the circle's radius.
  EXPECT_EQ(stick.Value(), 217);
  EXPECT_EQ(stick.ValueFB(), 217);
  stick.Release();
  // The same stick obeys the new mode at its next drag, without being built again.
  ConsoleOptions.AFMXYDAValue = 0;
  stick.Touch(stick.rKnob.Left + 1, stick.rKnob.Top + 1);
  stick.Slide(200, 200);
  EXPECT_EQ(stick.Value(), 255) << "X/Y reaches the corner";
  EXPECT_EQ(stick.ValueFB(), 255);
  stick.Release();
  ConsoleOptions = tConsoleOptionsRec();
}

// In mode 1 First is the distance from the middle and Second the azimuth, 256 to a turn: 0 gives
// the largest Y, 64 the largest X, and at distance 0 the azimuth does not matter. In mode 0 First
// is X and Y is 255 less Second, so 200 gives 55.
TEST(AFMFrame, TheKnobsStandWhereTheSlidersPutThem) {
  struct Case {
    uint8_t Mode;
    int First, Second;  // ExtJoystickSlider, ExtJoystickFBSlider (and their right twins)
    int X, Y;
  } cases[] = {
      {1, 255, 0, 127, 255}, {1, 255, 64, 254, 126}, {1, 255, 128, 125, 0}, {1, 0, 77, 127, 127},
      {0, 40, 200, 40, 55},
  };
  for (const Case& c : cases) {
    ConsoleOptions.AFMXYDAValue = c.Mode;
    TAFMExternalFrame frame(nullptr);
    frame.ExtJoystickFBSlider->SetValue(c.Second);
    frame.ExtJoystickSlider->SetValue(c.First);
    EXPECT_EQ(frame.Joystick->Value(), c.X) << int(c.Mode) << " " << c.First << "/" << c.Second;
    EXPECT_EQ(frame.Joystick->ValueFB(), c.Y) << int(c.Mode) << " " << c.First << "/" << c.Second;
    // In mode 1 the names run crosswise: RightDistanceSlider carries the azimuth and
    // RightPanSlider the distance.
    frame.RightDistanceSlider->SetValue(c.Second);
    frame.RightPanSlider->SetValue(c.First);
    EXPECT_EQ(frame.Joystick->fRightPan, c.X);
    EXPECT_EQ(frame.Joystick->fRightDistance, c.Y);
  }
  ConsoleOptions = tConsoleOptionsRec();
}

TEST(AFMFrame, StereoShowsTheSecondWidthBarAndKeepsTheWidth) {
  TAFMExternalFrame frame(nullptr);
  frame.WidthSlider->SetValue(180);
  frame.SetStereoMode(2);
  EXPECT_TRUE(frame.Joystick->IsStereo());
  EXPECT_TRUE(frame.RightWidthSlider->Visible());
  // The first bar shrinks from 8 to 5 while the second one shows; only its height changes, not its
  // value.
  EXPECT_EQ(frame.WidthSlider->Height(), 5);
  frame.SetStereoMode(1);
  EXPECT_FALSE(frame.RightWidthSlider->Visible());
  EXPECT_EQ(frame.WidthSlider->Height(), 8);
  EXPECT_EQ(frame.WidthSlider->Value(), 180);
}

}  // namespace
