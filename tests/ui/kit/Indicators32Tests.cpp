/*
 * Drives the indicator, button, label, bevel, slider, rotary and scroller controls on a headless
 * form and checks their values, events and painted pixels. Tests act either on a control directly
 * or through the form's touch, mouse and key input, which adds hit testing and coordinate
 * conversion. Colours given to controls keep red in the low byte while surface pixels are ARGB, so
 * 0x0000FF reads back as 0xFFFF0000. Response tables, back buffers, the active edit label, the
 * shift state and the keypad hooks outlive a single form, so tests reset them or count from a
 * starting value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KitGlyphs.h"
#include "platform/ui/Forms.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/Sliders32.h"
#include "support/TreePaths.h"

namespace {

// A headless form with a plain background; every test builds its controls.
class KitTest : public ::testing::Test {
protected:
  void SetUp() override {
    form = new ui::TForm(nullptr);
    form->SetBounds(0, 0, 300, 200);
    form->SetColor(0x404040);
    form->Show();
  }
  // Deleting the form also deletes the controls it owns. The message loop runs after that, so a
  // release still queued by a closed editor is handled before the next test. The edit label and
  // shift state are globals and would otherwise leak into that test.
  void TearDown() override {
    delete form;
    sys::ProcessMessages();
    ActiveEditLabel = nullptr;
    ui::SetKeyboardShiftState(0);
  }
  // Owner and parent both default to the form but differ for controls in frames and images: the
  // owner decides lifetime and canvas, the parent decides coordinates. The name is set here
  // because glyph sharing later looks it up in Loaded().
  template <class T>
  T* Add(const char* name, TRect r, ui::TComponent* owner = nullptr, ui::TWinControl* parent = nullptr) {
    T* c = new T(owner ? owner : form);
    c->Name = name;
    c->SetBoundsRect(r);
    c->SetParent(parent ? parent : form);
    return c;
  }
  // Sends the touch message in form coordinates, so the form picks the control by its touch
  // rectangle. Calling Touch() on a control skips that step and takes a point for the control
  // itself.
  void Touch(int state, int x, int y) {
    sys::SendMessage(form->Handle(), ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(x, y));
  }
  gfx::TColor32 At(int x, int y) { return form->Surface().Pixel(x, y); }
  ui::TForm* form = nullptr;
};

// Takes ownership of the strip: Assign copies its pixels, so the original can be deleted at once.
// Loaded() comes last because it is the step that shares the glyph by name, and afterwards
// Glyphs() may be a different bitmap from the one filled here.
void GiveStrip(tIndicator32* c, gfx::TBitmap32* strip, int frames) {
  c->Glyphs()->Assign(*strip);
  delete strip;
  c->SetNumGlyphs(uint16_t(frames));
  c->Loaded();
}

}  // namespace

// --- values and curves -----------------------------------------------------------

TEST_F(KitTest, CurveTypeIsIgnoredUntilTheRangeIsSet) {
  auto* c = Add<tIndicator32>("CurveA", gfx::Bounds(0, 0, 10, 10));
  // The request is dropped, not remembered: after the range becomes valid the type must be set
  // again, as the last step of this test does.
  c->SetCurveType(cv_Lin);
  EXPECT_EQ(c->CurveType(), cv_Int);
  c->SetCurveMin(5);
  c->SetCurveMax(5);
  c->SetCurveType(cv_Lin);
  EXPECT_EQ(c->CurveType(), cv_Int) << "CurveMax equal to CurveMin";
  c->SetCurveMax(10);
  c->SetCurveType(cv_Lin);
  EXPECT_EQ(c->CurveType(), cv_Lin);
}

TEST_F(KitTest, LinearCurveFromMinus100To100) {
  auto* c = Add<tIndicator32>("CurveB", gfx::Bounds(0, 0, 10, 10));
  c->SetCurveMin(-100);
  c->SetCurveMax(100);
  c->SetCurveType(cv_Lin);
  ASSERT_NE(c->ResponseLUT(), nullptr);
  // An even spread over 256 entries steps by 200/255, about 0.784, which would give about -0.39 at
  // 127 and 0.39 at 128. Both must read as exactly 0, so the raw spread is not what callers see.
  c->SetValue(127);
  EXPECT_EQ(c->CurveValue(), 0.0f);
  c->SetValue(128);
  EXPECT_EQ(c->CurveValue(), 0.0f);
  // Moves away from the two zero entries first, so that SetCurveValue(0) has to find one by
  // itself.
  c->SetValue(3);
  c->SetCurveValue(0);
  // The table's last entry is its running single-precision sum (100.000244),
  // which moves the estimate just below 127.5; either zero entry is right.
  EXPECT_TRUE(c->Value() == 127 || c->Value() == 128) << c->Value();
  EXPECT_EQ(c->CurveValue(), 0.0f);
  c->SetCurveValue(100);
  EXPECT_EQ(c->Value(), 255);
  c->SetValue(300);
  EXPECT_EQ(c->CurveValue(), 300.0f) << "outside the table the raw value is the answer";
}

// With no table the float is rounded to the nearest integer and a tie goes to the even neighbour:
// 2.5 gives 2 but 3.5 gives 4, and -1.5 gives -2. Plain round-half-up would fail the first of
// these.
TEST_F(KitTest, CurveValueWithoutTableRoundsHalvesToEven) {
  struct Case {
    float in;
    int32_t raw;
  } cases[] = {{3.6f, 4}, {2.5f, 2}, {3.5f, 4}, {-1.5f, -2}, {0.4f, 0}};
  auto* c = Add<tIndicator32>("CurveC", gfx::Bounds(0, 0, 10, 10));
  for (const Case& k : cases) {
    c->SetCurveValue(k.in);
    EXPECT_EQ(c->Value(), k.raw) << k.in;
  }
}

TEST_F(KitTest, CurveValueCarriesRawBitsForHugeValuesAndTheMarkerRange) {
  auto* c = Add<tIndicator32>("CurveD", gfx::Bounds(0, 0, 10, 10));
  // 3e9 is above the int32 limit of 2147483647, so it cannot be stored as a rounded integer. The
  // value then holds the float's own bit pattern, which memcpy reads without breaking aliasing
  // rules.
  float big = 3e9f;
  int32_t bits;
  std::memcpy(&bits, &big, 4);
  c->SetCurveValue(big);
  EXPECT_EQ(c->Value(), bits);
  c->SetCurveMin(65535);
  c->SetCurveMax(65535);  // no table: the marker range
  ASSERT_EQ(c->ResponseLUT(), nullptr);
  // 1.25 would normally round to 1. With both curve limits at 65535 the bits are kept instead, so
  // the fraction survives.
  float f = 1.25f;
  std::memcpy(&bits, &f, 4);
  c->SetCurveValue(f);
  EXPECT_EQ(c->Value(), bits);
}

TEST_F(KitTest, RoundResponseCurveChangesTheSharedTableForEveryUser) {
  auto* a = Add<tIndicator32>("RoundA", gfx::Bounds(0, 0, 10, 10));
  auto* b = Add<tIndicator32>("RoundB", gfx::Bounds(0, 0, 10, 10));
  for (auto* c : {a, b}) {
    c->SetCurveMin(0);
    c->SetCurveMax(10.3f);
    c->SetCurveType(cv_Lin);
  }
  // Equal range and curve type must yield the very same table, not an equal copy. This is why
  // rounding through one control shows in the other.
  ASSERT_EQ(a->ResponseLUT(), b->ResponseLUT());
  a->RoundResponseCurve(0.5f);
  // Entry 100 lies near 10.3 * 100 / 255, about 4.04, and rounding to steps of 0.5 brings it to
  // 4.0. Doubling a multiple of 0.5 gives a whole number, which is what the check uses.
  b->SetValue(100);
  float v = b->CurveValue();
  EXPECT_EQ(v * 2, std::nearbyint(v * 2));
  // Leave the shared table as other tests expect it.
  ResponseLUTManager.Clear();
}

// A button uses CurveMax as its highest state rather than as the end of a curve, so setting a
// range must not build a table.
TEST_F(KitTest, ButtonsKeepNoResponseTable) {
  auto* b = Add<tKXButton32>("NoTable", gfx::Bounds(0, 0, 10, 10));
  b->SetCurveMin(0);
  b->SetCurveMax(5);
  EXPECT_EQ(b->ResponseLUT(), nullptr);
}

TEST_F(KitTest, SetValueFiresOnValueChangeOnlyOnChangeAndRepaints) {
  auto* c = Add<tKXButton32>("ValueA", gfx::Bounds(10, 10, 30, 20));
  c->SetColor(0x808080);
  c->SetActiveColour(0x0000FF);
  int changes = 0;
  c->OnValueChange = [&](ui::TObject* s) {
    EXPECT_EQ(s, c);
    ++changes;
  };
  c->SetValue(1);
  c->SetValue(1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(At(20, 20), 0xFFFF0000u) << "repainted at once in the active colour";
  // An empty dirty rectangle shows that SetValue painted by itself and left nothing for a later
  // Update.
  EXPECT_TRUE(form->DirtyRect().IsEmpty());
}

TEST_F(KitTest, LabelValueAlwaysNotifiesWithoutRepaint) {
  auto* l = Add<tKXLabel32>("ValueB", gfx::Bounds(10, 10, 30, 20));
  l->SetColor(0x808080);
  l->SetActiveColour(0x0000FF);
  int changes = 0;
  l->OnValueChange = [&](ui::TObject*) { ++changes; };
  // Painting first clears the dirty area and puts the grey on the surface. Without it the later
  // checks could not tell a missing repaint from one still pending.
  form->PaintAll();
  l->SetValue(1);
  l->SetValue(1);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(form->DirtyRect().IsEmpty());
  EXPECT_EQ(At(20, 20), 0xFF808080u);
  EXPECT_EQ(l->GlyphIndex(), 0);
}

// --- touches -------------------------------------------------------------------------

TEST_F(KitTest, DisabledControlIgnoresTouchButReleaseStillCountsDown) {
  auto* c = Add<tIndicator32>("TouchA", gfx::Bounds(0, 0, 10, 10));
  int touches = 0, releases = 0;
  c->OnTouch = [&](ui::TObject*) { ++touches; };
  c->OnRelease = [&](ui::TObject*) { ++releases; };
  c->Touch(1, 1);
  c->SetEnabled(false);
  c->Touch(1, 1);
  EXPECT_EQ(c->TouchCount, 1);
  // The count must drop even while disabled, or a control disabled under a finger would stay
  // touched for good. Only the event is withheld, so the first touch gets no matching OnRelease.
  c->Release();
  EXPECT_EQ(c->TouchCount, 0);
  EXPECT_EQ(touches, 1);
  EXPECT_EQ(releases, 0);
}

TEST_F(KitTest, NestedTouchesFireTouchOnceAndReleaseAtTheLast) {
  auto* c = Add<tIndicator32>("TouchB", gfx::Bounds(0, 0, 10, 10));
  int touches = 0, releases = 0;
  c->OnTouch = [&](ui::TObject*) { ++touches; };
  c->OnRelease = [&](ui::TObject*) { ++releases; };
  c->Touch(1, 1);
  c->Touch(2, 2);
  c->Release();
  EXPECT_EQ(releases, 0);
  c->Release();
  EXPECT_EQ(touches, 1);
  EXPECT_EQ(releases, 1);
  c->Release();
  EXPECT_EQ(releases, 2) << "a release without a touch fires too";
}

TEST_F(KitTest, HiddenControlIsDisabledNotDrawnAndNotTouched) {
  auto* b = Add<tKXButton32>("HideA", gfx::Bounds(10, 10, 30, 20));
  b->SetColor(0x0000FF);
  form->PaintAll();
  EXPECT_EQ(At(20, 20), 0xFFFF0000u);
  b->SetVisible(false);
  EXPECT_FALSE(b->Enabled());
  // Update is enough here, without PaintAll, so hiding must itself have marked the old area as
  // dirty.
  form->Update();
  EXPECT_EQ(At(20, 20), 0xFF404040u);
  Touch(ui::tsTouch, 20, 20);
  Touch(ui::tsRelease, 20, 20);
  EXPECT_EQ(b->Value(), 0);
  b->SetVisible(true);
  EXPECT_TRUE(b->Enabled());
}

TEST_F(KitTest, TouchRectKeepsItsMarginsThroughSetBounds) {
  auto* b = Add<tKXButton32>("MarginA", gfx::Bounds(50, 50, 30, 20));
  // Bounds of 50,50 to 80,70 leave margins of 10 left and right and 5 above and below. Moving to
  // 60,40 to 100,60 must give 50,35 to 110,65, and widening to 50 then moves only the right edge,
  // to 120.
  b->TouchRect = {40, 45, 90, 75};
  b->SetBounds(60, 40, 40, 20);
  EXPECT_EQ(b->TouchRect, (TRect{50, 35, 110, 65}));
  b->SetWidth(50);
  EXPECT_EQ(b->TouchRect, (TRect{50, 35, 120, 65}));
  auto* plain = Add<tKXButton32>("MarginB", gfx::Bounds(5, 5, 30, 20));
  plain->SetBounds(10, 10, 20, 20);
  EXPECT_EQ(plain->TouchRect, plain->BoundsRect()) << "a touch rectangle equal to the bounds follows them";
}

TEST_F(KitTest, TouchProtocolDrivesButtonsThroughTheFormWithALargerTouchRect) {
  auto* b = Add<tKXButton32>("ProtoA", gfx::Bounds(100, 100, 30, 20));
  b->SetNumGlyphs(3);  // no glyph: states 0, 1, 2 by NumGlyphs
  b->TouchRect = {90, 90, 140, 130};
  std::vector<std::string> log;
  b->OnTouch = [&](ui::TObject*) { log.push_back("touch"); };
  b->OnChange = [&](ui::TObject*) { log.push_back("change " + std::to_string(b->Value())); };
  b->OnRelease = [&](ui::TObject*) { log.push_back("release"); };
  Touch(ui::tsTouch, 92, 92);  // outside the control, inside its touch rectangle
  EXPECT_EQ(b->TouchCount, 1);
  // The form remembers which control took the touch, so neither the move nor the release is hit
  // tested again. Otherwise the count would stay at 1 once a finger left the button.
  Touch(ui::tsMove, 250, 10);
  Touch(ui::tsRelease, 250, 10);  // far away: still the button's release
  EXPECT_EQ(b->TouchCount, 0);
  for (int i = 0; i < 2; ++i) {
    Touch(ui::tsTouch, 135, 125);
    Touch(ui::tsRelease, 135, 125);
  }
  // Three presses walk through states 1, 2 and back to 0. The order within a press matters to
  // handlers: OnTouch runs first, then OnChange with the new value already stored, then OnRelease.
  std::vector<std::string> want = {"touch", "change 1", "release", "touch", "change 2",
                                   "release", "touch", "change 0", "release"};
  EXPECT_EQ(log, want);
  Touch(ui::tsTouch, 89, 89);
  EXPECT_EQ(b->TouchCount, 0) << "just outside the touch rectangle";
  Touch(ui::tsRelease, 89, 89);
}

namespace {
// Records the slides the form hands a control.
template <class Base>
class tSlideLog : public Base {
public:
  using Base::Base;
  void Slide(int x, int y) override {
    Slides.push_back("S" + std::to_string(x) + "," + std::to_string(y));
    // The base still handles the slide, so logging does not alter how the control behaves.
    Base::Slide(x, y);
  }
  std::vector<std::string> Slides;
};
}  // namespace

// A finger moving on a form reaches only the scrollers; buttons, sliders
// and rotaries follow the pointer through their mouse handlers instead.
TEST_F(KitTest, FingerMovesSlideOnlyScrollers) {
  auto* button = Add<tSlideLog<tKXButton32>>("SlideButton", gfx::Bounds(10, 10, 40, 20));
  auto* slider = Add<tSlideLog<tVSlider32>>("SlideFader", gfx::Bounds(60, 10, 30, 150));
  auto* rotary = Add<tSlideLog<tRotary32>>("SlideRotary", gfx::Bounds(100, 10, 40, 40));
  auto* scroller = Add<tSlideLog<tVScroller32>>("SlideScroller", gfx::Bounds(200, 10, 20, 150));
  // The four classes differ, so the list must name the common base type explicitly for the loop to
  // compile.
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{button, slider, rotary, scroller}) {
    const int x = c->Left() + 5, y = c->Top() + 5;
    Touch(ui::tsTouch, x, y);
    EXPECT_EQ(c->TouchCount, 1) << c->Name;
    Touch(ui::tsMove, x + 80, y + 5);
    Touch(ui::tsRelease, x + 80, y + 5);
    EXPECT_EQ(c->TouchCount, 0) << c->Name;
  }
  EXPECT_TRUE(button->Slides.empty());
  EXPECT_TRUE(slider->Slides.empty());
  EXPECT_TRUE(rotary->Slides.empty());
  // The scroller's touch starts at 205,15 and moves to 285,20 on the form. Less its corner at
  // 200,10 that is 85,10, so Slide receives control coordinates. The single entry also shows that
  // touch and release send no slide.
  EXPECT_EQ(scroller->Slides, std::vector<std::string>{"S85,10"});
}

// A positive CurveMax sets the top state and overrides the glyph count: 4 glyphs with CurveMax 1
// only toggle. With CurveMax 0 the top state is one less than the glyph count, except that a
// single glyph still toggles between 1 and 0.
TEST_F(KitTest, ButtonStatesCycleByGlyphsOrByCurveMax) {
  struct Case {
    uint16_t glyphs;
    float curveMax;
    std::vector<int> values;
  } cases[] = {
      {3, 0, {1, 2, 0, 1}},
      {2, 5, {1, 2, 3, 4, 5, 0, 1}},
      {2, 0, {1, 0, 1}},
      {1, 0, {1, 0}},
      {4, 1, {1, 0}},
  };
  int n = 0;
  for (const Case& k : cases) {
    auto* b = Add<tKXButton32>(("Cycle" + std::to_string(n++)).c_str(), gfx::Bounds(0, 0, 20, 20));
    b->SetNumGlyphs(k.glyphs);
    b->SetCurveMax(k.curveMax);
    for (int want : k.values) {
      b->Touch(0, 0);
      b->Release();
      EXPECT_EQ(b->Value(), want) << "glyphs " << k.glyphs << " curve max " << k.curveMax;
      // The index follows the value even past the glyph count, as with 2 glyphs and value 5.
      // Limiting it to the frames that exist is left to painting.
      EXPECT_EQ(b->GlyphIndex(), want);
    }
  }
}

TEST_F(KitTest, SecondFingerChangesNoStateButNotifiesAgainWithDownNotify) {
  auto* b = Add<tKXButton32>("Finger", gfx::Bounds(0, 0, 20, 20));
  b->SetNumGlyphs(2);
  int changes = 0;
  b->OnChange = [&](ui::TObject*) { ++changes; };
  b->Touch(0, 0);
  // The button is already down, so this touch must not advance the state to 0. OnChange fires
  // again all the same, so a handler must not take each call as a new value.
  b->Touch(0, 0);
  EXPECT_EQ(b->Value(), 1);
  EXPECT_EQ(changes, 2);
  b->Release();
  b->Release();
  EXPECT_EQ(changes, 2);
  b->DownNotify = false;
  b->Touch(0, 0);
  EXPECT_EQ(changes, 2);
  b->Release();
  EXPECT_EQ(changes, 3) << "without DownNotify the change comes on release";
  EXPECT_EQ(b->Value(), 0);
}

TEST_F(KitTest, PressedAndLatchedButtonsSwapTheirBorder) {
  auto* b = Add<tKXButton32>("Latch", gfx::Bounds(10, 10, 40, 30));
  b->SetColor(0x808080);
  b->SetBorderSize(2);
  b->SetNumGlyphs(2);
  form->PaintAll();
  EXPECT_EQ(At(10, 10), 0xFFFFFFFFu) << "raised: white top-left";
  b->Touch(0, 0);
  // No paint call stands between the touch and this check: pressing has to redraw the border at
  // once.
  EXPECT_EQ(At(10, 10), 0xFF000000u) << "pressed while touched";
  EXPECT_EQ(At(11, 20), 0xFF000000u) << "the inner shadow line";
  b->Release();
  EXPECT_EQ(b->Value(), 1);
  EXPECT_EQ(At(10, 10), 0xFFFFFFFFu) << "not latching: raised again";
  b->SetLatching(true);
  // SetLatching only marks the button for repainting, or at least may do so, and Update brings the
  // surface up to date before the pixel is read.
  form->Update();
  EXPECT_EQ(At(10, 10), 0xFF000000u) << "latching with value 1 stays pressed";
  b->Touch(0, 0);
  b->Release();
  EXPECT_EQ(b->Value(), 0);
  EXPECT_EQ(At(10, 10), 0xFFFFFFFFu);
}

TEST_F(KitTest, MousePressesBecomeTouchesWhenUseMouseIsSet) {
  auto* b = Add<tKXButton32>("Mouse", gfx::Bounds(10, 10, 40, 30));
  b->SetNumGlyphs(2);
  form->MouseInput(ui::TCustomForm::TMouseAction::Down, ui::TMouseButton::mbLeft, ui::ssLeft, 20, 20);
  EXPECT_EQ(b->TouchCount, 1);
  // The release point lies far outside the button. It still arrives because the press captured the
  // mouse, and the touch count would stay at 1 without that.
  form->MouseInput(ui::TCustomForm::TMouseAction::Up, ui::TMouseButton::mbLeft, 0, 200, 150);
  EXPECT_EQ(b->TouchCount, 0);
  EXPECT_EQ(b->Value(), 1);
  form->MouseInput(ui::TCustomForm::TMouseAction::Down, ui::TMouseButton::mbRight, ui::ssRight, 20, 20);
  form->MouseInput(ui::TCustomForm::TMouseAction::Up, ui::TMouseButton::mbRight, 0, 20, 20);
  EXPECT_EQ(b->Value(), 1) << "the right button only captures";
  b->UseMouse = false;
  form->MouseInput(ui::TCustomForm::TMouseAction::Down, ui::TMouseButton::mbLeft, ui::ssLeft, 20, 20);
  form->MouseInput(ui::TCustomForm::TMouseAction::Up, ui::TMouseButton::mbLeft, 0, 20, 20);
  EXPECT_EQ(b->Value(), 1);
}

// --- glyphs and back buffers ----------------------------------------------------------

TEST_F(KitTest, TwoRowStripShowsItsLowerRowWhileTouched) {
  // The strip has two columns for values and two rows for untouched and touched. The value stays 0
  // throughout, so only the row of the expected frame colour changes.
  auto* c = Add<tIndicator32>("TwoRows", gfx::Bounds(10, 10, 40, 30));
  GiveStrip(c, kittest::NewStrip(40, 30, 2, 2), 2);
  form->PaintAll();
  EXPECT_EQ(At(30, 20), kittest::FrameColour(0, 0));
  c->Touch(0, 0);
  form->PaintAll();
  EXPECT_EQ(At(30, 20), kittest::FrameColour(0, 1));
  c->Release();
}

TEST_F(KitTest, DisabledControlShowsTheLastFrame) {
  auto* c = Add<tIndicator32>("LastFrame", gfx::Bounds(10, 10, 40, 30));
  GiveStrip(c, kittest::NewStrip(40, 30, 4), 4);
  c->SetValue(1);
  EXPECT_EQ(At(30, 20), kittest::FrameColour(1));
  c->SetEnabled(false);
  form->Update();
  // The value is still 1, yet frame 3, the last of four, is shown: being disabled takes precedence
  // over the value when the frame is picked.
  EXPECT_EQ(At(30, 20), kittest::FrameColour(3));
}

TEST_F(KitTest, ValueBeyondTheStripShowsTheLastFrame) {
  auto* b = Add<tKXButton32>("Beyond", gfx::Bounds(10, 10, 40, 30));
  GiveStrip(b, kittest::NewStrip(40, 30, 2), 2);
  b->SetCurveMax(5);
  for (int i = 0; i < 3; ++i) {
    b->Touch(0, 0);
    b->Release();
  }
  // CurveMax 5 lets the value climb to 3 although the strip has only frames 0 and 1. Painting
  // falls back to frame 1 instead of reading past the strip.
  EXPECT_EQ(b->Value(), 3);
  EXPECT_EQ(At(30, 20), kittest::FrameColour(1));
}

TEST_F(KitTest, SameNamedControlsOnTwoFormsShareOneGlyph) {
  ui::TForm other(nullptr);
  other.SetBounds(0, 0, 100, 100);
  other.Show();
  auto* a = Add<tIndicator32>("SharedKnob", gfx::Bounds(10, 10, 20, 20));
  // This control belongs to the second form, which is a local variable and frees it when the test
  // ends, before TearDown deletes the fixture's form.
  auto* b = new tIndicator32(&other);
  b->Name = "sharedknob";  // names match without regard to case
  b->SetBounds(10, 10, 20, 20);
  b->SetParent(&other);
  GiveStrip(a, kittest::NewStrip(20, 20, 2), 2);
  GiveStrip(b, kittest::NewStrip(20, 20, 2), 2);
  ASSERT_EQ(a->Glyphs(), b->Glyphs());
  EXPECT_EQ(FindSharedGlyph("SHAREDKNOB"), a->Glyphs());
  // Drawing through one control's pointer must show on both forms, which proves one bitmap is in
  // use rather than two equal copies.
  a->Glyphs()->FillRect({0, 0, 20, 20}, 0xFF00FFFF);
  form->PaintAll();
  other.PaintAll();
  EXPECT_EQ(At(15, 15), 0xFF00FFFFu);
  EXPECT_EQ(other.Surface().Pixel(15, 15), 0xFF00FFFFu);
}

TEST_F(KitTest, EmptyGlyphIsDroppedWhenSharing) {
  auto* c = Add<tIndicator32>("NoGlyphHere", gfx::Bounds(10, 10, 20, 20));
  // Loaded() removes an empty bitmap and enters nothing under the name, so Glyphs() can be null
  // afterwards and callers have to check it.
  c->Loaded();
  EXPECT_EQ(c->Glyphs(), nullptr);
  EXPECT_EQ(FindSharedGlyph("NoGlyphHere"), nullptr);
  form->PaintAll();  // paints without a glyph
}

TEST_F(KitTest, SharedGlyphControlsOfOneSizePaintThroughOneBackBuffer) {
  int before = SharedBackBufferCount();
  // The buffers live for the whole run: a size painted before has one already.
  const int fresh = int(!FindSharedBackBuffer(37, 23)) + int(!FindSharedBackBuffer(39, 23));
  auto* a = Add<tIndicator32>("BufA", gfx::Bounds(10, 10, 37, 23));
  auto* b = Add<tIndicator32>("BufB", gfx::Bounds(60, 10, 37, 23));
  auto* c = Add<tIndicator32>("BufC", gfx::Bounds(110, 10, 39, 23));
  GiveStrip(a, kittest::NewStrip(37, 23, 2), 2);
  GiveStrip(b, kittest::NewStrip(37, 23, 2), 2);
  GiveStrip(c, kittest::NewStrip(39, 23, 2), 2);
  form->PaintAll();
  // Three controls have only two sizes, so at most two buffers are added. If an earlier test
  // already painted 37 by 23, fresh is 1 and the expected count follows. The second paint must add
  // none.
  EXPECT_EQ(SharedBackBufferCount(), before + fresh);
  EXPECT_NE(FindSharedBackBuffer(37, 23), nullptr);
  EXPECT_NE(FindSharedBackBuffer(39, 23), nullptr);
  form->PaintAll();
  EXPECT_EQ(SharedBackBufferCount(), before + fresh);
}

TEST_F(KitTest, UnsharedGlyphIsOwnedAndPaintsThroughAPrivateBuffer) {
  int before = SharedBackBufferCount();
  auto* c = Add<tIndicator32>("Private", gfx::Bounds(10, 10, 41, 29));
  // Sharing is switched off before the bitmap is handed over, because an unshared control keeps
  // the bitmap it is given. The caller must not delete it, unlike a strip copied by GiveStrip.
  c->SetGlyphShared(false);
  c->SetGlyphs(kittest::NewStrip(41, 29, 1));
  c->SetNumGlyphs(1);
  c->Loaded();
  form->PaintAll();
  EXPECT_EQ(SharedBackBufferCount(), before);
  EXPECT_EQ(At(30, 20), kittest::FrameColour(0));
  EXPECT_EQ(FindSharedGlyph("Private"), nullptr);
}

TEST_F(KitTest, LoadAlphaTurnsAMaskIntoGlyphAlpha) {
  auto* c = Add<tIndicator32>("Alpha", gfx::Bounds(10, 10, 20, 20));
  c->SetColor(0x0000FF);  // the back buffer's ground under the glyph
  GiveStrip(c, kittest::NewStrip(20, 20, 1), 1);
  std::string path = testsupport::BinaryDir() + "/test-output/alpha-mask.png";
  std::filesystem::create_directories(testsupport::BinaryDir() + "/test-output");
  gfx::TBitmap32 mask(20, 20);
  mask.Clear(0xFF000000);
  // White marks the opaque part and black the transparent part. With the control at 10,10, pixel
  // 25,15 falls at mask column 15, in the black half, and pixel 15,15 at column 5, in the white
  // half.
  mask.FillRect({0, 0, 10, 20}, 0xFFFFFFFF);
  ASSERT_TRUE(mask.SaveToFile(path));
  c->LoadAlpha(path);
  EXPECT_EQ(c->Glyphs()->DrawMode, gfx::TDrawMode::dmBlend);
  form->PaintAll();
  EXPECT_EQ(At(25, 15), 0xFFFF0000u) << "the transparent half shows the control's colour";
  EXPECT_EQ(At(15, 15), kittest::FrameColour(0));
  // A mask that cannot be loaded returns the glyph to opaque drawing rather than leaving the
  // earlier blend mode in place.
  c->LoadAlpha(path + ".missing");
  EXPECT_EQ(c->Glyphs()->DrawMode, gfx::TDrawMode::dmOpaque);
}

// --- bevels ---------------------------------------------------------------------------

TEST_F(KitTest, BevelHandsItsPictureOnlyToControlsWhoseCornerLiesInside) {
  auto* bevel = Add<tKXBevel32>("PicBevel", gfx::Bounds(0, 0, 100, 50));
  // The corner at 99,49 is the last point inside a 100 by 50 bevel. Corners at x 100 or y 50 lie
  // just outside, since the right and bottom edges do not belong to the rectangle.
  auto* inside = Add<tIndicator32>("PicIn", gfx::Bounds(99, 49, 10, 10));
  auto* right = Add<tIndicator32>("PicRight", gfx::Bounds(100, 10, 10, 10));
  auto* below = Add<tIndicator32>("PicBelow", gfx::Bounds(10, 50, 10, 10));
  bevel->SetNumGlyphs(1);
  bevel->SetGlyphShared(false);
  // Giving the bevel its picture is what hands it on, so the controls have to exist by now. They
  // receive the bevel's own bitmap pointer, not a copy.
  bevel->SetGlyphs(kittest::NewPicture(100, 50));
  EXPECT_EQ(inside->Background(), bevel->Glyphs());
  EXPECT_EQ(right->Background(), nullptr);
  EXPECT_EQ(below->Background(), nullptr);
  EXPECT_EQ(bevel->Background(), nullptr);
  EXPECT_TRUE(bevel->TouchRect.IsEmpty()) << "a bevel takes no touches";
}

TEST_F(KitTest, ControlsOnAStripWidePictureReadItAtTheirLeftModuloItsWidth) {
  auto* bevel = Add<tKXBevel32>("StripBevel", gfx::Bounds(0, 0, 200, 40));
  auto* first = Add<tIndicator32>("StripKnob1", gfx::Bounds(10, 10, 20, 20));
  auto* second = Add<tIndicator32>("StripKnob2", gfx::Bounds(110, 10, 20, 20));
  auto* edge = Add<tIndicator32>("StripKnob3", gfx::Bounds(180, 10, 20, 20));
  for (auto* k : {first, second, edge}) {
    gfx::TBitmap32* g = kittest::NewStrip(20, 20, 1);
    g->Clear(0);  // fully transparent glyph: the picture shows
    g->DrawMode = gfx::TDrawMode::dmBlend;
    k->SetGlyphShared(false);  // the control owns the bitmap given
    k->SetGlyphs(g);
    k->SetNumGlyphs(1);
  }
  gfx::TBitmap32* pic = kittest::NewPicture(100, 40);  // one strip wide
  bevel->SetNumGlyphs(1);
  bevel->SetGlyphShared(false);
  bevel->SetGlyphs(pic);
  bevel->SetVisible(false);  // only the controls paint the picture
  form->PaintAll();
  EXPECT_EQ(At(15, 15), pic->Pixel(15, 15));
  // The control's Left of 110 modulo 100 is 10, and 5 pixels into it gives picture column 15. The
  // edge control starts at 180, so column 80, and its last pixel at 199 reads column 99 without
  // running past the picture.
  EXPECT_EQ(At(115, 15), pic->Pixel(15, 15)) << "the picture repeats along the row";
  EXPECT_EQ(At(199, 15), pic->Pixel(99, 15)) << "a control at the picture's right edge still gets its part";
  EXPECT_EQ(At(185, 25), pic->Pixel(85, 25));
}

TEST_F(KitTest, ControlsOnAnImageControlTakeItsBitmapAsBackground) {
  auto* image = new ui::TImage32(form);
  image->SetBounds(50, 40, 120, 60);
  image->SetParent(form);
  // Assign copies the picture into the image control, so this test keeps its own bitmap and has to
  // free it.
  std::unique_ptr<gfx::TBitmap32> pic(kittest::NewPicture(120, 60));
  image->Bitmap.Assign(*pic);
  auto* c = Add<tIndicator32>("OnImage", gfx::Bounds(30, 20, 20, 20), form, image);
  EXPECT_EQ(c->Background(), &image->Bitmap);
  EXPECT_EQ(c->Canvas, &image->Canvas);
  gfx::TBitmap32* g = kittest::NewStrip(20, 20, 1);
  g->Clear(0);
  g->DrawMode = gfx::TDrawMode::dmBlend;
  c->SetGlyphShared(false);
  c->SetGlyphs(g);
  c->SetNumGlyphs(1);
  form->PaintAll();
  // The control sits at 30,20 within an image at 50,40. Five pixels into it is 35,25 in the
  // picture and 85,65 on the form, and the transparent glyph lets the picture through.
  EXPECT_EQ(At(50 + 35, 40 + 25), pic->Pixel(35, 25));
  EXPECT_EQ(At(50 + 5, 40 + 5), pic->Pixel(5, 5)) << "the image control shows its bitmap";
}

TEST_F(KitTest, ControlsInAFrameDrawOnTheFramesOwnerAndInFrameCoordinates) {
  auto* frame = new ui::TFrame(form);
  frame->SetBounds(100, 100, 100, 80);
  frame->SetParent(form);
  auto* b = Add<tKXButton32>("InFrame", gfx::Bounds(10, 10, 30, 20), frame, frame);
  b->SetColor(0x00FFFF);
  EXPECT_EQ(b->Canvas, &form->Canvas) << "a frame's controls take the canvas of the frame's owner";
  form->PaintAll();
  EXPECT_EQ(At(120, 120), 0xFFFFFF00u);
  // The touch rectangle is in frame coordinates, so on the form it starts at 105,105. The touch at
  // 106,106 misses the button itself, which starts at 110,110, and hits only through this margin.
  b->TouchRect = {5, 5, 45, 35};
  Touch(ui::tsTouch, 106, 106);
  EXPECT_EQ(b->TouchCount, 1);
  Touch(ui::tsRelease, 0, 0);
  EXPECT_EQ(b->Value(), 1);
}

TEST_F(KitTest, CopyPropertiesMakesATemplateCopy) {
  auto* src = Add<tKXButton32>("Template", gfx::Bounds(5, 6, 30, 20));
  GiveStrip(src, kittest::NewStrip(30, 20, 2), 2);
  src->Tag = 77;
  src->SetLatching(true);
  src->CRchar = '/';
  src->SetActiveColour(0x00FF00);
  auto* dst = new tKXButton32(form);
  CopyButtonProperties(src, dst);
  EXPECT_EQ(dst->Tag, 77);
  EXPECT_EQ(dst->BoundsRect(), src->BoundsRect());
  // The copy points at the same glyph as its template, so a change to that bitmap shows in both.
  EXPECT_EQ(dst->Glyphs(), src->Glyphs());
  EXPECT_EQ(dst->NumGlyphs(), 2);
  EXPECT_TRUE(dst->Latching());
  EXPECT_EQ(dst->CRchar, '/');
  EXPECT_EQ(dst->ActiveColour(), 0x00FF00);
  EXPECT_EQ(dst->Parent(), form);
  auto* bevel = Add<tKXBevel32>("TemplateBevel", gfx::Bounds(10, 10, 50, 30));
  auto* copy = new tKXBevel32(form);
  CopyBevelProperties(bevel, copy, 100, 5);
  // The last two arguments are offsets added to the source position: 10 + 100 and 10 + 5, with the
  // size unchanged.
  EXPECT_EQ(copy->BoundsRect(), gfx::Bounds(110, 15, 50, 30));
}

TEST_F(KitTest, ClassesAreRegisteredForStreaming) {
  for (const char* name : {"tIndicator32", "tKXBevel32", "tKXLabel32", "tKXButton32"})
    EXPECT_TRUE(ui::IsClassRegistered(name)) << name;
  // The name is in capitals on purpose: class lookup must ignore case. The new component belongs
  // to the form, which frees it.
  auto* b = dynamic_cast<tKXButton32*>(ui::CreateComponent("TKXBUTTON32", form));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->ControlType, ctButton);
  EXPECT_EQ(b->Width(), 32);
  EXPECT_EQ(b->BorderColour1(), gfx::clWhite);
  EXPECT_EQ(b->CRchar, '_');
  auto* l = dynamic_cast<tKXLabel32*>(ui::CreateComponent("tKXLabel32", form));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->ControlType, ctLabel);
  EXPECT_EQ(l->TouchRect, gfx::Bounds(0, 0, 64, 20));
  EXPECT_EQ(l->BorderSize(), 1);
  EXPECT_EQ(l->Color(), gfx::clNone);
}

// --- the in-place editor ---------------------------------------------------------------

class EditorTest : public KitTest {
protected:
  tKXLabel32* NewLabel(const char* name, TRect r, ui::TComponent* owner = nullptr, ui::TWinControl* parent = nullptr) {
    auto* l = Add<tKXLabel32>(name, r, owner, parent);
    l->SetText(name);
    l->SetEditable(true);
    return l;
  }
  // The editor opens on the release, so a touch alone would not start an edit.
  void Tap(tIndicator32* c) {
    c->Touch(1, 1);
    c->Release();
  }
  // Keys go to the form, which passes them to the focused control. They reach an editor only while
  // it holds the focus.
  void Key(char k) { form->KeyInput(k); }
};

TEST_F(EditorTest, ReleasingAnEditableLabelOpensOneEditor) {
  auto* l = NewLabel("Name1", gfx::Bounds(10, 10, 100, 24));
  Tap(l);
  ASSERT_NE(l->Editor, nullptr);
  EXPECT_EQ(ActiveEditLabel, l);
  EXPECT_EQ(l->Editor->Text(), "Name1");
  EXPECT_TRUE(l->Editor->Focused());
  EXPECT_EQ(l->Editor->Parent(), form);
  tKXEdit32* first = l->Editor;
  Tap(l);
  EXPECT_EQ(l->Editor, first) << "no second editor";
  // The label owns the editor although the form is its parent, so this count shows how many editor
  // objects are alive.
  EXPECT_EQ(l->ComponentCount(), 1);
  // In the Win32 API the answer 7 combines the flags for arrow keys (1), Tab (2) and all keys (4).
  // Without them the dialog handling would consume Tab, Enter and Escape.
  EXPECT_EQ(sys::SendMessage(l->Editor->Handle(), ui::WM_GETDLGCODE, 0, 0), 7)
      << "Tab, Enter and Escape reach the key event";
}

TEST_F(EditorTest, EditorSitsInsideTheBorderAndTextOffsets) {
  auto* l = NewLabel("Place", gfx::Bounds(10, 10, 100, 30));
  l->SetBorderSize(2);
  l->SetTextLeft(3);
  Tap(l);
  ASSERT_NE(l->Editor, nullptr);
  int h = gfx::FontMetrics(l->Font).Height;
  // The text line is centred in the 26 pixels left between the borders, then lowered by 1. A font
  // height of 16 would give (26 - 16) / 2 + 1 = 6, so the editor would start at 10 + 2 + 6 = 18
  // and be 20 high.
  int a = (30 - 4 - h) / 2 + 1;
  EXPECT_EQ(l->Editor->BoundsRect(), gfx::Bounds(10 + 2 + 3, 10 + 2 + a, 100 - 2 * 5, 30 - 4 - a));
}

TEST_F(EditorTest, EscapeKeepsTheOldCaption) {
  auto* l = NewLabel("Keep", gfx::Bounds(10, 10, 100, 24));
  int changes = 0;
  l->OnChange = [&](ui::TObject*) { ++changes; };
  Tap(l);
  Key('x');
  Key(27);
  EXPECT_EQ(l->Caption(), "Keep");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(l->Editor, nullptr);
  EXPECT_EQ(ActiveEditLabel, nullptr);
  // The label forgets its editor at once, but the object lives on until messages are processed. A
  // null Editor therefore does not mean that the object is gone.
  EXPECT_EQ(l->ComponentCount(), 1) << "the editor frees itself from the message loop";
  sys::ProcessMessages();
  EXPECT_EQ(l->ComponentCount(), 0);
}

TEST_F(EditorTest, EnterWithAChangedTextSetsItAndNotifiesOnce) {
  auto* l = NewLabel("Old", gfx::Bounds(10, 10, 100, 24));
  int changes = 0;
  l->OnChange = [&](ui::TObject*) { ++changes; };
  Tap(l);
  // The caret starts behind the existing text, so three backspaces are needed to clear "Old"
  // before typing.
  Key(8);
  Key(8);
  Key(8);
  for (char ch : std::string("New")) Key(ch);
  Key(13);
  EXPECT_EQ(l->Caption(), "New");
  EXPECT_EQ(changes, 1);
  sys::ProcessMessages();
  EXPECT_EQ(l->ComponentCount(), 0);
  Tap(l);
  Key(13);
  EXPECT_EQ(changes, 1) << "an unchanged edit fires nothing";
}

TEST_F(EditorTest, MaxLengthLimitsTheText) {
  auto* l = NewLabel("Ab", gfx::Bounds(10, 10, 100, 24));
  // The limit counts the text already there: "Ab" leaves room for one more character, so c is
  // taken and d, e and f are dropped.
  l->MaxLength = 3;
  Tap(l);
  for (char ch : std::string("cdef")) Key(ch);
  Key(13);
  EXPECT_EQ(l->Caption(), "Abc");
}

TEST_F(EditorTest, FocusMovingAwayEndsTheEdit) {
  auto* l = NewLabel("Focus", gfx::Bounds(10, 10, 100, 24));
  auto* other = new ui::TEdit(form);
  other->SetParent(form);
  Tap(l);
  Key('!');
  // Losing the focus accepts the typed text just as Enter does; only Escape discards it.
  other->SetFocus();
  EXPECT_EQ(l->Caption(), "Focus!");
  EXPECT_EQ(ActiveEditLabel, nullptr);
}

TEST_F(EditorTest, StartingASecondEditEndsTheFirst) {
  auto* a = NewLabel("First", gfx::Bounds(10, 10, 100, 24));
  auto* b = NewLabel("Second", gfx::Bounds(10, 50, 100, 24));
  Tap(a);
  Key('1');
  Tap(b);
  EXPECT_EQ(a->Caption(), "First1");
  EXPECT_EQ(a->Editor, nullptr);
  EXPECT_EQ(ActiveEditLabel, b);
  EXPECT_TRUE(b->Editor->Focused());
}

TEST_F(EditorTest, KeypadHooksAreCalledWhenSetAndOnlyForTheGlobalEditor) {
  static std::vector<std::string> calls;
  // The hooks capture nothing, so the list is static and survives the test. Clearing it keeps a
  // repeated run in the same process from seeing old calls.
  calls.clear();
  KeyPadShowHook = [](ui::TEdit*, const TRect& r, bool above) {
    calls.push_back("show " + std::to_string(r.Left) + (above ? " above" : " below"));
  };
  KeyPadHideHook = [](ui::TEdit*) { calls.push_back("hide"); };
  auto* l = NewLabel("Pad", gfx::Bounds(10, 10, 100, 24));
  Tap(l);
  Key(13);
  l->SetGlobalEditor(false);
  Tap(l);
  Key(13);
  // The hooks are global and are removed before the check, so later edits in other tests do not
  // write to this list.
  KeyPadShowHook = nullptr;
  KeyPadHideHook = nullptr;
  // One pair is expected from two edits: the second ran with the global editor switched off and
  // must not touch the keypad.
  EXPECT_EQ(calls, (std::vector<std::string>{"show 10 below", "hide"}));
}

TEST_F(EditorTest, DestroyingTheLabelEndsItsEdit) {
  auto* l = NewLabel("Gone", gfx::Bounds(10, 10, 100, 24));
  Tap(l);
  // The label is deleted with its editor still open. The message loop then runs to show that
  // nothing left in the queue depends on the freed label or editor.
  delete l;
  EXPECT_EQ(ActiveEditLabel, nullptr);
  sys::ProcessMessages();
}

TEST_F(EditorTest, TabInsideAFrameWrapsAndShiftTabWalksBack) {
  auto* frame = new ui::TFrame(form);
  frame->SetBounds(0, 0, 300, 200);
  frame->SetParent(form);
  auto* a = NewLabel("TabA", gfx::Bounds(10, 10, 80, 20), frame, frame);
  auto* skip = NewLabel("TabSkip", gfx::Bounds(10, 40, 80, 20), frame, frame);
  // Tab follows the order in which the labels were created. This label stays visible but is not
  // editable, and the hidden one is editable but not visible; both have to be passed over.
  skip->SetEditable(false);
  auto* b = NewLabel("TabB", gfx::Bounds(10, 70, 80, 20), frame, frame);
  auto* hidden = NewLabel("TabHidden", gfx::Bounds(10, 100, 80, 20), frame, frame);
  hidden->SetVisible(false);
  auto* c = NewLabel("TabC", gfx::Bounds(10, 130, 80, 20), frame, frame);
  Tap(c);
  Key(9);
  EXPECT_EQ(ActiveEditLabel, a) << "wraps from the last to the first";
  Key(9);
  EXPECT_EQ(ActiveEditLabel, b);
  ui::SetKeyboardShiftState(ui::ssShift);
  Key(9);
  EXPECT_EQ(ActiveEditLabel, a);
  Key(9);
  EXPECT_EQ(ActiveEditLabel, c);
  // Shift is still held, so the walk goes backwards from TabC: past the hidden label to TabB, then
  // to this one. It is still not editable, and the help context alone makes it a stop.
  skip->HelpContext = 5;
  Key(9);
  Key(9);
  EXPECT_EQ(ActiveEditLabel, skip) << "a help context makes a Tab stop";
}

TEST_F(EditorTest, TabOnAFormStopsAtTheEndOfItsList) {
  auto* a = NewLabel("EndA", gfx::Bounds(10, 10, 80, 20));
  auto* b = NewLabel("EndB", gfx::Bounds(10, 40, 80, 20));
  Tap(a);
  Key(9);
  EXPECT_EQ(ActiveEditLabel, b);
  // Unlike inside a frame, Tab does not wrap to the first label here. The edit simply ends and no
  // label is left active.
  Key(9);
  EXPECT_EQ(ActiveEditLabel, nullptr) << "the form's owner holds no further Tab stop";
  EXPECT_EQ(b->Editor, nullptr);
}

TEST_F(EditorTest, TabEntersAFrameFromItsFirstComponent) {
  auto* a = NewLabel("OuterA", gfx::Bounds(10, 10, 80, 20));
  auto* frame = new ui::TFrame(form);
  frame->SetBounds(100, 0, 200, 200);
  frame->SetParent(form);
  // It is created before the label so that it comes first in the frame's component list. Tab has
  // to step into the frame and then past this panel to reach the label.
  auto* plain = new ui::TPanel(frame);  // not a Tab stop
  plain->SetParent(frame);
  auto* inner = NewLabel("InnerA", gfx::Bounds(10, 10, 80, 20), frame, frame);
  Tap(a);
  Key(9);
  EXPECT_EQ(ActiveEditLabel, inner);
}
