/*
 * Exercises a two-axis joystick and the vertical and horizontal scrollers on the headless form of
 * KitFormTest. Each fixture has a helper that adds its control and counts OnChange calls in
 * changes, so a test can tell a drag that moved something from one that did not. Input goes in
 * either directly through Touch, Slide and Release in control coordinates, or as mouse input in
 * form coordinates, after which the surface is compared with a full repaint.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KitFormFixture.h"
#include "KitGlyphs.h"
#include "platform/sys/Sys.h"
#include "ui/kit/Joystick32.h"
#include "ui/kit/Scrollers32.h"

using kittest::KitFormTest;

namespace {
class JoystickTest : public KitFormTest {
protected:
  tJoystick32* Pad() {
    auto* j = Add<tJoystick32>("Pad", gfx::Bounds(20, 20, 300, 300));
    j->OnChange = [this](ui::TObject*) { ++changes; };
    return j;
  }
  int changes = 0;
};
class ScrollerTest : public KitFormTest {
protected:
  tVScroller32* Bar(int height = 220) {
    auto* s = Add<tVScroller32>("Bar", gfx::Bounds(20, 20, 22, height));
    // The unique_ptr frees the strip at the end of this statement; its two frames match the count
    // set next.
    s->Glyphs()->Assign(*std::unique_ptr<gfx::TBitmap32>(kittest::NewStrip(18, 12, 2)));
    s->SetNumGlyphs(2);
    s->Resize();
    s->OnChange = [this](ui::TObject*) { ++changes; };
    return s;
  }
  int changes = 0;
};
}  // namespace

TEST_F(JoystickTest, DiagonalDragMovesBothAxesAndEachClampsApart) {
  tJoystick32* j = Pad();
  EXPECT_EQ(j->ControlType, ctJoystick);
  j->SetValue(100);
  j->SetValueFB(100);
  j->Touch(50, 50);
  j->Slide(60, 40);
  EXPECT_EQ(j->Value(), 110);
  EXPECT_EQ(j->ValueFB(), 90);
  EXPECT_EQ(changes, 1);
  // Each Slide counts from the one before: 110 + 200 stops at 255 and 90 - 110 stops at 0. The
  // overshoot is dropped, so the next Slide moves back at once.
  j->Slide(260, -70);
  EXPECT_EQ(j->Value(), 255);
  EXPECT_EQ(j->ValueFB(), 0);
  j->Slide(250, -60);  // x back by 10, FB down by 10
  EXPECT_EQ(j->Value(), 245);
  EXPECT_EQ(j->ValueFB(), 10);
  j->Slide(250, -60);  // no movement: no event
  EXPECT_EQ(changes, 3);
  j->Release();
}

TEST_F(JoystickTest, ValueSettersFireEveryTime) {
  tJoystick32* j = Pad();
  int events = 0;
  j->OnValueChange = [&](ui::TObject*) { ++events; };
  // Setting 30 over 30 still counts, unlike a Slide without movement, which raises no OnChange.
  j->SetValueFB(30);
  j->SetValueFB(30);
  j->SetValue(0);
  EXPECT_EQ(events, 3);
  j->MoveStickTo(40, 60);
  EXPECT_EQ(j->Value(), 40);
  EXPECT_EQ(j->ValueFB(), 60);
}

TEST_F(JoystickTest, StickIsPickedUpWhenItReachesTheValue) {
  tJoystick32* j = Pad();
  j->SetValueFB(50);
  j->MoveStickY(30);
  EXPECT_FALSE(j->StickStuckFB);
  j->MoveStickY(50);
  EXPECT_TRUE(j->StickStuckFB) << "reaching the value is enough on a joystick";
  j->MoveStickY(70);
  EXPECT_EQ(j->ValueFB(), 70);
  // No end snap on a joystick.
  j->MoveStickY(254);
  EXPECT_EQ(j->ValueFB(), 254);
  // A program value lets go only 500 ms after the stick last moved.
  j->SetValueFB(10);
  EXPECT_TRUE(j->StickStuckFB);
  // Back-dating the stick's last move replaces a real wait: 600 ms is past the limit, so this
  // second SetValueFB lets go where the first did not.
  j->StickMoveTime = sys::GetTickCount() - 600;
  j->SetValueFB(10);
  EXPECT_FALSE(j->StickStuckFB);
  EXPECT_EQ(j->ValueFB(), 10);
  // A slider in the same spot from below is not picked up.
  auto* s = Add<tHSlider32>("Slider", gfx::Bounds(20, 340, 300, 25));
  s->SetValue(50);
  s->MoveStickX(30);
  s->MoveStickX(50);
  EXPECT_FALSE(s->StickStuck);
  j->UnAssign();
  EXPECT_EQ(j->JoystickPos, (TPoint{-1, -1}));
}

TEST_F(JoystickTest, KnobAndCrosshairsDrawInPlaceAsARepaintWould) {
  tJoystick32* j = Pad();
  // The striped picture under the knob would show any ground that a moved knob or crosshair failed
  // to restore.
  j->SetBackGlyph(*std::unique_ptr<gfx::TBitmap32>(kittest::NewPicture(300, 300)));
  form->PaintAll();
  j->MoveStickX(40);
  j->MoveStickY(200);
  MouseDown(150, 150);
  for (int i = 0; i < 15; ++i) MouseMove(150 + 9 * i, 150 - 5 * i);
  MouseUp(290, 80);
  EXPECT_TRUE(SameAsFullRepaint());
  const int col = 20 + j->TrackLeft() + j->JoystickPos.X;
  EXPECT_EQ(At(col, 25), 0xFF00FF00u) << "the stick crosshair";
}

// The 101 values less a page of 10 leave 91 as the highest. Paging from 85 would reach 95 and is
// held at 91; a touch above the knob then goes back a page to 81.
TEST_F(ScrollerTest, DefaultRangePagesUpTo91) {
  tVScroller32* s = Bar();
  EXPECT_EQ(s->MaxValue(), 91);
  EXPECT_EQ(s->rKnob.Height(), 22) << "220 × 10 / 101 rounded";
  s->SetValue(85);
  s->Touch(10, s->rKnob.Bottom + 5);
  s->Release();
  EXPECT_EQ(s->Value(), 91);
  EXPECT_EQ(changes, 1);
  s->Touch(10, s->rKnob.Bottom + 5);
  s->Release();
  EXPECT_EQ(changes, 1) << "at the end nothing changes";
  s->Touch(10, 0);
  s->Release();
  EXPECT_EQ(s->Value(), 81);
}

TEST_F(ScrollerTest, TouchOnTheKnobsBottomEdgeGrabsItForADrag) {
  tVScroller32* s = Bar();
  s->SetValue(20);
  const int bottom = s->rKnob.Bottom;
  s->Touch(10, bottom);
  EXPECT_TRUE(s->KnobTouched);
  EXPECT_EQ(s->Value(), 20) << "no paging";
  // The grab point is kept as an offset from the knob's top. With a knob from 44 to 66 grabbed at
  // 22, a slide to 110 puts the top at 88, and 101 × 88 / 220 = 40.4 gives 40.
  const int grab = s->TouchPos.Y;
  s->Slide(10, bottom + 44);
  // The knob top goes where the finger put it: offset pixels into the range.
  EXPECT_EQ(s->Value(), int(std::nearbyint(101.0 * (bottom + 44 - grab) / 220)));
  EXPECT_EQ(changes, 1);
  s->Release();
  EXPECT_FALSE(s->KnobTouched);
}

// Three values with a page of 10 leave no room to scroll: the knob fills the track and the 50 set
// here ends at the minimum.
TEST_F(ScrollerTest, PageLargerThanTheRange) {
  tVScroller32* s = Bar();
  s->SetCurveMin(3);
  s->SetCurveMax(5);
  s->SetPageSize(10);
  EXPECT_GE(s->rKnob.Height(), s->Height());
  s->SetValue(50);
  EXPECT_EQ(s->Value(), 3);
}

TEST_F(ScrollerTest, SamePageSizeDoesNotLayOutAgain) {
  tVScroller32* s = Bar();
  form->PaintAll();
  s->SetPageSize(10);
  EXPECT_TRUE(form->DirtyRect().IsEmpty());
  s->SetPageSize(20);
  EXPECT_FALSE(form->DirtyRect().IsEmpty());
}

TEST_F(ScrollerTest, DraggingThroughTheMouseRedrawsInPlace) {
  tVScroller32* v = Bar();
  auto* h = Add<tHScroller32>("HBar", gfx::Bounds(60, 20, 300, 22));
  h->Glyphs()->Assign(*std::unique_ptr<gfx::TBitmap32>(kittest::NewStrip(18, 14, 2)));
  h->SetNumGlyphs(2);
  h->Resize();
  form->PaintAll();
  // Two pixels inside the knob, so the press starts a drag instead of paging.
  MouseDown(30, 20 + v->rKnob.Top + 2);
  for (int y = 30; y < 200; y += 13) MouseMove(30, y);
  MouseUp(30, 200);
  EXPECT_GT(v->Value(), 50);
  MouseDown(60 + h->rKnob.Left + 2, 30);
  for (int x = 70; x < 300; x += 19) MouseMove(x, 30);
  MouseUp(300, 30);
  EXPECT_GT(h->Value(), 50);
  EXPECT_TRUE(SameAsFullRepaint());
  // The knobs show the strip's first frame; the ground is the scroller's.
  EXPECT_EQ(At(20 + v->rKnob.Left + 5, 20 + v->rKnob.Top + v->rKnob.Height() / 2), kittest::FrameColour(0));
  EXPECT_EQ(At(60 + h->rKnob.Left + h->rKnob.Width() / 2, 20 + h->rKnob.Top + 5), kittest::FrameColour(0));
  EXPECT_EQ(At(21, 20 + v->rKnob.Top - 3), gfx::Color32(v->Color()));
}
