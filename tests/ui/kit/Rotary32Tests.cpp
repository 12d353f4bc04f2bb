/*
 * Checks the rotary control and the track geometry beneath it. The plain tests call EllipseOutline
 * and the shared arc list directly. The RotaryTest cases put tRotary32 controls on the fixture's
 * form and drive them by touch, slide and release, or by mouse events at form coordinates. Arc
 * records are keyed by radius and angle and outlive a single test, so checks on the list compare
 * counts before and after instead of expecting fixed totals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "KitFormFixture.h"
#include "ui/kit/Rotary32.h"

using kittest::KitFormTest;

namespace {
class RotaryTest : public KitFormTest {};
}  // namespace

TEST(CircleOutline, EveryPointLiesOnTheCircleAndStepsToItsNeighbour) {
  for (int r : {1, 3, 6, 8, 13, 20, 41}) {
    std::vector<tTrackPoint> pts = EllipseOutline(0, 0, r, r);
    ASSERT_FALSE(pts.empty()) << r;
    EXPECT_EQ(pts.size() % 4, 0u);
    EXPECT_EQ(pts[0], (tTrackPoint{0, int16_t(r)})) << "starts at the bottom centre";
    std::set<std::pair<int, int>> seen;
    for (size_t i = 0; i < pts.size(); ++i) {
      const tTrackPoint& p = pts[i];
      // The modulo pairs the last point with the first, so the step check also proves that the
      // outline closes.
      const tTrackPoint& q = pts[(i + 1) % pts.size()];
      // Rounding both coordinates to whole pixels moves a point by at most the root of 0.5, about
      // 0.71, so 0.75 allows for rounding and little more.
      EXPECT_NEAR(std::hypot(p.X, p.Y), r, 0.75) << "radius " << r << " point " << i;
      EXPECT_LE(std::abs(p.X - q.X), 1) << "radius " << r << " point " << i;
      EXPECT_LE(std::abs(p.Y - q.Y), 1) << "radius " << r << " point " << i;
      // Where the two runs of a quarter meet, a point may come twice in a
      // row; no point comes back later.
      if (i > 0 && p == pts[i - 1]) continue;
      EXPECT_TRUE(seen.insert({p.X, p.Y}).second) << "radius " << r << " repeats point " << i;
    }
    // Clockwise on screen: from the bottom the outline goes left first.
    EXPECT_LT(pts[1].X, 0);
    // The size divides by four, so these indices fall exactly on the axes: a quarter of the way
    // round is the leftmost point, half way is the top, where Y is negative.
    EXPECT_EQ(pts[pts.size() / 4], (tTrackPoint{int16_t(-r), 0}));
    EXPECT_EQ(pts[pts.size() / 2], (tTrackPoint{0, int16_t(-r)}));
  }
}

TEST(TrackArcs, ValuesRunClockwiseOverTheTopWithTheGapAtTheBottom) {
  pTrackArc32Rec arc = TrackArc32List().GetTrackArc(13, 270);
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->RecSize, kTrackArcRecSize);
  tTrackPoint first = UnpackTrackPoint(arc->TrackScale[0]), last = UnpackTrackPoint(arc->TrackScale[255]);
  tTrackPoint middle = UnpackTrackPoint(arc->TrackScale[128]);
  EXPECT_LT(first.X, 0);
  EXPECT_GT(first.Y, 0) << "raw 0 at the lower left";
  EXPECT_GT(last.X, 0);
  EXPECT_GT(last.Y, 0) << "raw 255 at the lower right";
  EXPECT_EQ(first.X, -last.X) << "the gap is centred on the bottom";
  EXPECT_EQ(first.Y, last.Y);
  // The exact middle of 0 to 255 is 127.5, so entry 128 lies slightly past the top and X may be
  // one pixel off.
  EXPECT_LE(std::abs(middle.X), 1);
  EXPECT_EQ(middle.Y, -13) << "half way is the top";
  // 270 degrees: the ends sit 45 degrees either side of straight down.
  EXPECT_NEAR(std::atan2(first.Y, -first.X) * 180 / M_PI, 45, 6);
}

TEST(TrackArcs, PackingKeepsNegativeCoordinates) {
  // Every pairing of signs is tried, since a negative coordinate must not disturb the other one
  // packed beside it.
  for (int x : {-13, -1, 0, 1, 13})
    for (int y : {-13, -1, 0, 1, 13}) EXPECT_EQ(UnpackTrackPoint(PackTrackPoint(x, y)), (tTrackPoint{int16_t(x), int16_t(y)}));
}

TEST(TrackArcs, OneRecordPerRadiusAndAngle) {
  tTrackArc32List& list = TrackArc32List();
  // The list lives for the whole run: an arc asked for before is there already.
  auto held = [&list](uint16_t radius, uint16_t angle) {
    for (int i = 0; i < list.Count(); ++i)
      if (list.TrackArc(i)->Radius == radius && list.TrackArc(i)->Angle == angle) return true;
    return false;
  };
  pTrackArc32Rec a = list.GetTrackArc(17, 270);
  int count = list.Count();
  EXPECT_EQ(list.GetTrackArc(17, 270), a);
  EXPECT_EQ(list.Count(), count);
  // Other tests may already have created these records, so the expected growth, 0 to 2, has to be
  // worked out before the calls below add them.
  const int fresh = int(!held(17, 360)) + int(!held(17 | kArcFromCentre, 360));
  pTrackArc32Rec b = list.GetTrackArc(17, 360);
  EXPECT_NE(b, a);
  // The flag is part of the radius key, so the same circle measured from the centre gets a record
  // of its own.
  EXPECT_NE(list.GetTrackArc(17 | kArcFromCentre, 360), b);
  EXPECT_EQ(list.Count(), count + fresh);
  EXPECT_TRUE(held(17, 360) && held(17 | kArcFromCentre, 360));
  EXPECT_EQ(list.TrackArc(list.Count()), nullptr);
  // A full circle ends where it began.
  EXPECT_EQ(b->TrackScale[0], PackTrackPoint(0, 17));
}

TEST(TrackArcs, RingPolygonsGrowOnePointAtATime) {
  tTrackArc32List& list = TrackArc32List();
  // The shapes are stored in the shared record, which is why the same radius and angle fetch them
  // on the next line.
  list.BuildRingPolygons(20, 270, 2, 3.0f);
  pTrackArc32Rec arc = list.GetTrackArc(20, 270);
  int distinct = 0;
  // Neighbouring raw values can share a track point, so the number of shapes follows the changes
  // of point, not the 256 values.
  for (int i = 1; i < 256; ++i) distinct += arc->TrackScale[i] != arc->TrackScale[i - 1];
  ASSERT_EQ(int(arc->RingPolygons.size()), distinct - 1);
  // Each shape is one closed contour around a longer path than the last.
  gfx::TBitmap32 small(60, 60), large(60, 60);
  // Shape 0 is the first point alone: nothing to fill.
  arc->RingPolygons[1].DrawFill(small, 0xFFFFFFFFu);
  arc->RingPolygons.back().DrawFill(large, 0xFFFFFFFFu);
  auto lit = [](const gfx::TBitmap32& b) {
    int n = 0;
    // Only pixels more than half opaque count, which keeps faint edge pixels out of the areas
    // compared.
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) n += gfx::AlphaOf(b.Pixel(x, y)) > 128;
    return n;
  };
  EXPECT_GT(lit(small), 0);
  EXPECT_GT(lit(large), 8 * lit(small));
  // From the centre: the middle shape is empty and both halves grow out.
  list.BuildRingPolygons(20 | kArcFromCentre, 270, 2, 3.0f);
  pTrackArc32Rec centre = list.GetTrackArc(20 | kArcFromCentre, 270);
  ASSERT_EQ(centre->RingPolygons.size(), arc->RingPolygons.size());
}

TEST_F(RotaryTest, PlainRotaryGeometry) {
  auto* r = Add<tRotary32>("Gain", gfx::Bounds(10, 10, 31, 31));
  EXPECT_EQ(r->ControlType, ctRotary);
  EXPECT_EQ(r->TrackLeft(), 15);
  EXPECT_EQ(r->TrackTop(), 15);
  EXPECT_EQ(r->KnobWidth(), 31);
  EXPECT_EQ(r->Mark2Pos, 13);
  ASSERT_NE(r->TrackArc, nullptr);
  EXPECT_EQ(r->TrackArc->Radius, 13);
  EXPECT_EQ(r->TrackArc->Angle, 270);
  EXPECT_EQ(r->TrackWidth(), 0);
}

// With auto size off, the knob's 19 pixels set the pointer and the arc, although the control
// itself is 27 wide: radius 8, against 13 for the 31 pixel knob above.
TEST_F(RotaryTest, KnobWidthCapsThePointer) {
  auto* r = Add<tRotary32>("Small", gfx::Bounds(10, 10, 31, 31));
  r->SetAutoSize(false);
  r->SetKnobWidth(19);
  r->SetBounds(10, 10, 27, 27);
  EXPECT_EQ(r->Mark2Pos, 8);
  EXPECT_EQ(r->TrackArc->Radius, 8);
}

TEST_F(RotaryTest, RotariesOfOneRadiusShareTheirArc) {
  auto* a = Add<tRotary32>("A", gfx::Bounds(10, 10, 31, 31));
  auto* b = Add<tRotary32>("B", gfx::Bounds(50, 10, 31, 31));
  auto* c = Add<tRotary32>("C", gfx::Bounds(90, 10, 41, 41));
  EXPECT_EQ(a->TrackArc, b->TrackArc);
  EXPECT_NE(a->TrackArc, c->TrackArc);
}

// The value moves by the distance right minus the distance down, measured from the touch at (15,
// 15). At (25, 25) that is 10 - 10 = 0, at (35, 25) 20 - 10 gives 110, and at (35, 5) 20 + 10
// gives 130.
TEST_F(RotaryTest, RightAndUpRaiseTheValue) {
  auto* r = Add<tRotary32>("Gain", gfx::Bounds(10, 10, 31, 31));
  int changes = 0;
  r->OnChange = [&](ui::TObject*) { ++changes; };
  // Setting the value from code must not raise OnChange: the count is still 0 after the first
  // slide.
  r->SetValue(100);
  r->Touch(15, 15);
  r->Slide(25, 25);  // ten right, ten down
  EXPECT_EQ(r->Value(), 100);
  EXPECT_EQ(changes, 0);
  r->Slide(35, 25);
  EXPECT_EQ(r->Value(), 110);
  r->Slide(35, 5);
  EXPECT_EQ(r->Value(), 130);
  EXPECT_EQ(changes, 2);
  r->Release();
  EXPECT_EQ(r->TrackPos, r->ValueToPixels(130));
}

TEST_F(RotaryTest, RelativeRotarySpringsBackAndReportsTheMovement) {
  auto* r = Add<tRotary32>("Endless", gfx::Bounds(10, 10, 31, 31));
  r->SetRelative(true);
  EXPECT_EQ(r->TrackArc->Angle, 360);
  EXPECT_EQ(r->TrackArc->Radius, 12);
  r->SetValue(127);
  std::vector<int> reported;
  // The value has to be read inside the handler, because it is back at 127 by the time Slide
  // returns.
  r->OnChange = [&](ui::TObject*) { reported.push_back(r->Value()); };
  const int marks = r->TrackEndMark;
  r->Touch(0, 0);
  r->Slide(5, 0);
  EXPECT_EQ(r->Value(), 127);
  r->Slide(5, 3);
  EXPECT_EQ(r->Value(), 127);
  // Each report is 127 plus the movement since the previous slide, not since the touch: 5 right
  // gives 132, then 3 down gives 124. The marks keep the net sum, 5 - 3 = 2.
  EXPECT_EQ(reported, (std::vector<int>{132, 124}));
  EXPECT_EQ(r->TrackEndMark, marks + 2) << "the dots turn with the movement";
  r->Release();
  // The ring is closed: the last values land on the first point.
  EXPECT_EQ(r->TrackArc->TrackScale[255], r->TrackArc->TrackScale[0]);
}

// A linear curve from -100 to 100 crosses zero at raw 127.5, between two values. Resetting from
// 200 ends on 128, resetting from 50 ends on 127.
TEST_F(RotaryTest, CentreIs128OverAFlatMiddle) {
  auto* r = Add<tRotary32>("Pan", gfx::Bounds(10, 10, 31, 31));
  r->SetCurveMin(-100);
  r->SetCurveMax(100);
  r->SetCurveType(cv_Lin);
  ASSERT_NE(r->ResponseLUT(), nullptr);
  r->SetValue(200);
  r->ResetToCentre();
  EXPECT_EQ(r->Value(), 128);
  r->SetValue(50);
  r->ResetToCentre();
  EXPECT_EQ(r->Value(), 127);
}

TEST_F(RotaryTest, TurningRepaintsOnlyWhatARepaintWould) {
  auto* r = Add<tRotary32>("Gain", gfx::Bounds(10, 10, 31, 31));
  r->SetColor(0x606060);
  auto* rel = Add<tRotary32>("Endless", gfx::Bounds(60, 10, 31, 31));
  rel->SetRelative(true);
  // A complete first painting gives the drags something to update piecemeal; the final comparison
  // would then show any pixels left stale.
  form->PaintAll();
  MouseDown(25, 25);
  // The drag runs well outside the control's bounds, up to (102, -8), so the value is also driven
  // while the pointer is elsewhere.
  for (int i = 0; i < 12; ++i) MouseMove(25 + 7 * i, 25 - 3 * i);
  MouseUp(100, 0);
  MouseDown(75, 25);
  for (int i = 0; i < 9; ++i) MouseMove(75 + 5 * i, 25);
  MouseUp(120, 25);
  EXPECT_EQ(rel->Value(), 127);
  EXPECT_TRUE(SameAsFullRepaint());
}
