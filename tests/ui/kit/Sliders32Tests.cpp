/*
 * Drives the vertical and horizontal sliders in each way a value can reach them: by touch and
 * drag, by program, and by a joystick. A drag runs Touch, then Slide, then Release, and Slide
 * works from the movement since the last point. OnChange reports operator movement while
 * OnValueChange also reports program values, and the tests keep the two apart. Touched knobs also
 * join a list shared by all sliders, which makes them blink. Painting tests compare the surface
 * after partial updates with a full repaint.
 */
#include <gtest/gtest.h>

#include "KitFormFixture.h"
#include "KitGlyphs.h"
#include "platform/sys/Sys.h"
#include "ui/kit/Sliders32.h"

using kittest::KitFormTest;

namespace {

// Sliders made by Fader add to one counter, which starts at 0 for each test because the framework
// builds a new fixture every time.
class SliderTest : public KitFormTest {
protected:
  // A plain fader 300 pixels tall: more travel than raw steps.
  tVSlider32* Fader(const char* name = "Fader", int left = 20) {
    auto* s = Add<tVSlider32>(name, gfx::Bounds(left, 20, 21, 300));
    s->SetColor(0x808080);
    s->OnChange = [this](ui::TObject*) { ++changes; };
    return s;
  }
  int changes = 0;
};

}  // namespace

TEST_F(SliderTest, DragUpStopsAt255AndTurnsBackWithoutDeadTravel) {
  tVSlider32* s = Fader();
  s->Touch(10, 290);
  // The drag covers 300 pixels, more than the 255 steps, so its last part pushes against the end.
  // That surplus must be dropped: the next 10 pixels down count at once and give 245.
  for (int y = 290; y >= -10; y -= 10) s->Slide(10, y);
  EXPECT_EQ(s->Value(), 255);
  const int atTop = changes;
  s->Slide(10, 0);  // ten pixels down from the last point
  EXPECT_EQ(s->Value(), 245);
  EXPECT_EQ(changes, atTop + 1);
  s->Release();
}

TEST_F(SliderTest, OnePixelIsOneStepAndOtherAxesAreIgnored) {
  struct Case {
    bool horizontal;
    int dx, dy, expected;
  } cases[] = {
      {false, 0, -7, 107}, {false, 0, 7, 93}, {false, 15, 0, 100}, {false, -30, 0, 100},
      {true, 7, 0, 107},   {true, -7, 0, 93}, {true, 0, 15, 100},  {true, 0, -30, 100},
  };
  for (const Case& c : cases) {
    tVSlider32* s = c.horizontal ? static_cast<tVSlider32*>(Add<tHSlider32>("H", gfx::Bounds(20, 20, 300, 25)))
                                 : Add<tVSlider32>("V", gfx::Bounds(20, 20, 21, 300));
    // Starting at 100 leaves room both ways, so no result is hidden by clamping.
    s->SetValue(100);
    s->Touch(5, 5);
    s->Slide(5 + c.dx, 5 + c.dy);
    EXPECT_EQ(s->Value(), c.expected) << (c.horizontal ? "horizontal " : "vertical ") << c.dx << "," << c.dy;
    s->Release();
    delete s;
  }
}

TEST_F(SliderTest, ValuesClampAtBothEnds) {
  tVSlider32* s = Fader();
  s->SetValue(5);
  // From 5 the move stops at 0 and still returns true because the value changed; the next one
  // finds the knob at the end and returns false.
  EXPECT_TRUE(s->MoveKnob(-20));
  EXPECT_EQ(s->Value(), 0);
  EXPECT_FALSE(s->MoveKnob(-1));
  s->SetValue(400);
  EXPECT_EQ(s->Value(), 255);
  EXPECT_EQ(s->TrackPos, s->ValueToPixels(255));
}

TEST_F(SliderTest, SetValueFiresValueChangeEvenWhenUnchanged) {
  tVSlider32* s = Fader();
  int events = 0;
  s->OnValueChange = [&](ui::TObject*) { ++events; };
  s->SetValue(40);
  s->SetValue(40);
  EXPECT_EQ(events, 2);
  EXPECT_EQ(changes, 0) << "a program value is no operator change";
}

TEST_F(SliderTest, GeometryFollowsTheControl) {
  tVSlider32* s = Fader();
  // Knob 19 wide (even width made odd), min(38, 75) tall made odd: 39.
  EXPECT_EQ(s->KnobWidth(), 19);
  EXPECT_EQ(s->KnobHeight(), 39);
  EXPECT_EQ(s->TrackWidth(), 2);
  EXPECT_EQ(s->TrackLeft(), 10);
  // 19 is half of the 39 pixel knob, rounded down, so the track ends where the knob's middle rests
  // at the lowest value.
  EXPECT_EQ(s->TrackTop(), 300 - 19 - 1);
  EXPECT_EQ(s->TrackLength, 300 - 39 - 1);
  s->SetValue(255);
  EXPECT_EQ(s->rKnob.Top, 300 - 39 - s->ValueToPixels(255));
  EXPECT_EQ(s->GlyphTop(), s->rKnob.Top);
}

TEST_F(SliderTest, DraggedKnobLeavesWhatARepaintWouldShow) {
  tVSlider32* v = Fader("V");
  auto* h = Add<tHSlider32>("H", gfx::Bounds(60, 40, 300, 31));
  h->SetColor(0x30A0A0);
  h->OnChange = [this](ui::TObject*) { ++changes; };
  form->PaintAll();
  MouseDown(30, 250);
  // Steps of 23 and 17 pixels are shorter than the 39 pixel knob, so its old and new places
  // overlap and only a strip is uncovered each time, in both directions.
  for (int y = 250; y > 60; y -= 23) MouseMove(30, y);
  for (int y = 60; y < 200; y += 17) MouseMove(30, y);
  MouseUp(30, 200);
  // Without this, a drag that moved nothing would pass the repaint comparison.
  EXPECT_GT(v->Value(), 0);
  MouseDown(70, 55);
  for (int x = 70; x < 330; x += 29) MouseMove(x, 55);
  MouseUp(330, 55);
  EXPECT_GT(h->Value(), 200);
  EXPECT_GT(changes, 10);
  EXPECT_TRUE(SameAsFullRepaint());
}

TEST_F(SliderTest, KnobWithoutHeightIsABarToTheControlsEnd) {
  auto* s = Add<tVSlider32>("Bar", gfx::Bounds(20, 20, 21, 200));
  s->SetAutoSize(false);
  s->SetColor(0x00C0C0);
  s->SetKnobWidth(21);
  s->SetKnobHeight(0);
  s->Resize();
  s->SetValue(128);
  form->PaintAll();
  // At takes form coordinates, hence the slider's top of 20 is added.
  const int knobRow = 20 + s->rKnob.Top;
  EXPECT_EQ(At(30, knobRow + 5), gfx::Color32(gfx::TColor(0x00C0C0)));
  // 40 is the last column (20 + 21 - 1) and 219 the last row (20 + 200 - 1).
  EXPECT_EQ(At(40, 219), gfx::Color32(gfx::TColor(0x00C0C0))) << "out to the right edge, down to the bottom";
  EXPECT_NE(At(23, knobRow - 3), gfx::Color32(gfx::TColor(0x00C0C0))) << "nothing above the knob";
  // A lower value shortens the bar, so the freed part has to get its background back.
  s->SetValue(60);
  EXPECT_TRUE(SameAsFullRepaint());
}

TEST_F(SliderTest, TouchedKnobsBlinkTogetherAndReleaseShowsTheMarkAtOnce) {
  tVSlider32* a = Fader("A", 20);
  tVSlider32* b = Fader("B", 60);
  for (tVSlider32* s : {a, b}) {
    s->FlashColour = gfx::clRed;
    s->MarkColour = gfx::clWhite;
  }
  form->PaintAll();
  auto markOf = [&](tVSlider32* s) {
    // The middle of the knob, where the mark shows.
    return At(s->Left() + s->rKnob.Left + s->KnobWidth() / 2, s->Top() + s->rKnob.Top + s->KnobHeight() / 2);
  };
  a->Touch(5, 5);
  b->Touch(5, 5);
  // Counts on the shared list being empty when the test begins.
  EXPECT_EQ(TouchedKnobs32().Count(), 2);
  TouchedKnobs32().Flash(true);
  EXPECT_EQ(markOf(a), 0xFFFF0000u);
  EXPECT_EQ(markOf(b), 0xFFFF0000u);
  TouchedKnobs32().Flash(false);
  EXPECT_EQ(markOf(a), 0xFFFFFFFFu);
  EXPECT_EQ(markOf(b), 0xFFFFFFFFu);
  TouchedKnobs32().Flash(true);
  // Once released, the slider is off the list and no later Flash reaches it, so Release itself has
  // to paint the mark colour.
  a->Release();
  EXPECT_EQ(markOf(a), 0xFFFFFFFFu) << "released while the blink was on";
  EXPECT_EQ(markOf(b), 0xFFFF0000u);
  EXPECT_EQ(TouchedKnobs32().Count(), 1);
  delete b;  // a touched knob leaves the list when it goes
  EXPECT_EQ(TouchedKnobs32().Count(), 0);
  // With the list empty, this must not reach the deleted slider.
  TouchedKnobs32().Flash(false);
}

TEST_F(SliderTest, StickIsPickedUpOnlyOncePassedAndEndsSnap) {
  auto* s = Add<tHSlider32>("Stick", gfx::Bounds(20, 20, 300, 25));
  int changed = 0;
  s->OnChange = [&](ui::TObject*) { ++changed; };
  s->SetValue(100);
  // 40 and 80 both lie below the slider's 100, so the stick has not passed it yet; 120 does, and
  // the slider follows from there.
  s->MoveStickX(40);
  s->MoveStickX(80);
  EXPECT_FALSE(s->StickStuck);
  EXPECT_EQ(s->Value(), 100);
  s->MoveStickX(120);
  EXPECT_TRUE(s->StickStuck);
  EXPECT_EQ(s->Value(), 120);
  s->MoveStickX(253);
  EXPECT_EQ(s->Value(), 255);
  // The slider snaps to 255 near the end, but the stick's own reading becomes 256, one beyond the
  // slider's range.
  EXPECT_EQ(s->JoystickValue, 256);
  s->MoveStickX(2);
  EXPECT_EQ(s->Value(), 0);
  // The three are 120, 253 and 2; the two calls before pick-up do not count.
  EXPECT_EQ(changed, 3) << "every call while stuck";
  EXPECT_EQ(s->JoystickPos, s->TrackLeft() + s->ValueToPixels(0));
  s->UnAssign();
  // -1 stands for no stick, in the position as well as in the value.
  EXPECT_EQ(s->JoystickPos, -1);
  EXPECT_FALSE(s->StickStuck);
}

TEST_F(SliderTest, StuckStickHoldsAgainstProgramValuesFor500ms) {
  auto* s = Add<tHSlider32>("Stick", gfx::Bounds(20, 20, 300, 25));
  s->SetValue(10);
  // 5 and then 50 pass the value 10, which picks the slider up.
  s->MoveStickX(5);
  s->MoveStickX(50);
  ASSERT_TRUE(s->StickStuck);
  // Within 500 ms of the last stick movement the stick keeps the slider.
  s->StickMoveTime = sys::GetTickCount() - 400;
  s->SetValue(90);
  EXPECT_TRUE(s->StickStuck);
  // The stick's own value never lets go.
  s->StickMoveTime = sys::GetTickCount() - 900;
  s->SetValue(50);
  EXPECT_TRUE(s->StickStuck);
  // The hold has run out and 91 is not the stick's value, so this call both frees the slider and
  // sets it.
  s->SetValue(91);
  EXPECT_FALSE(s->StickStuck);
  EXPECT_EQ(s->JoystickValue, -1);
  EXPECT_EQ(s->Value(), 91);
}

TEST_F(SliderTest, StickLineIsLimeAtTheSticksColumn) {
  auto* s = Add<tHSlider32>("Stick", gfx::Bounds(20, 20, 300, 25));
  s->SetColor(0x808080);
  form->PaintAll();
  s->MoveStickX(128);
  // Kept from the first position, so that the last check looks where the line used to be.
  const int col = 20 + s->JoystickPos;
  EXPECT_EQ(At(col, 21), 0xFF00FF00u);
  s->MoveStickX(200);
  EXPECT_TRUE(SameAsFullRepaint()) << "the old line is repainted away";
  EXPECT_NE(At(col, 21), 0xFF00FF00u);
}
