#include <gtest/gtest.h>

#include "platform/gfx/Bitmap32.h"
#include "ui/kit/Polygon32.h"

namespace {
TPolygon32 Path(std::initializer_list<std::pair<int, int>> pts, bool closed) {
  TPolygon32 p;
  p.SetClosed(closed);
  for (auto [x, y] : pts) p.Add(FixedPoint(x, y));
  return p;
}
}  // namespace

TEST(Polygon32, MulDivRoundsHalvesAwayFromZeroAndFlagsOverflow) {
  EXPECT_EQ(MulDiv(3, 1, 2), 2);
  EXPECT_EQ(MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(MulDiv(5, 1, 4), 1);
  EXPECT_EQ(MulDiv(65536, 65536, 65536), 65536);
  EXPECT_EQ(MulDiv(0x7FFFFFFF, 4, 1), -1);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(Polygon32, OutlineGoesThereAndBack) {
  TPolygon32 open = Path({{0, 0}, {10, 0}, {10, 10}}, false);
  TPolygon32 o = open.Outline();
  ASSERT_EQ(o.Points().size(), 1u);
  ASSERT_EQ(o.Points()[0].size(), 6u);
  EXPECT_EQ(o.Points()[0][2], FixedPoint(10, 10));
  EXPECT_EQ(o.Points()[0][3], FixedPoint(10, 10));
  EXPECT_EQ(o.Points()[0][5], FixedPoint(0, 0));
  EXPECT_FALSE(o.Closed());
  TPolygon32 closed = Path({{0, 0}, {10, 0}, {10, 10}}, true);
  TPolygon32 c = closed.Outline();
  ASSERT_EQ(c.Points().size(), 2u);
  EXPECT_EQ(c.Points()[1][0], FixedPoint(10, 10));
}

TEST(Polygon32, NormalsPointLeftOfTheDirectionOnScreen) {
  TPolygon32 p = Path({{0, 0}, {10, 0}, {10, 10}}, false);
  const auto& n = p.Normals();
  ASSERT_EQ(n[0].size(), 3u);
  EXPECT_EQ(n[0][0], (TFixedPoint{0, -65536}));
  EXPECT_EQ(n[0][1], (TFixedPoint{65536, 0}));
  EXPECT_EQ(n[0][2], (TFixedPoint{65536, 0})) << "the last point of an open path keeps the direction before";
}

TEST(Polygon32, RightAngleIsMitredAndSharpTurnsAreBevelled) {
  const TFixed d = 2 * kFixedOne;
  // A closed square: every corner turns by 90 degrees and is mitred.
  TPolygon32 square = Path({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  TPolygon32 g = square.Grow(d, 0.5f);
  ASSERT_EQ(g.Points().size(), 1u);
  ASSERT_EQ(g.Points()[0].size(), 4u);
  // Point (10, 0): M from the edge before (normal (0, 1)... of the edge
  // from (0, 10) back to (0, 0)) and N of the edge to (10, 10).
  EXPECT_EQ(g.Points()[0][1], FixedPoint(12, -2));
  // A turn of 120 degrees or more is bevelled with two points: the base
  // corners turn by 141 degrees, the apex by 77.
  TPolygon32 sharp = Path({{0, 0}, {10, 0}, {5, 4}}, true);
  TPolygon32 s = sharp.Grow(d, 0.5f);
  EXPECT_EQ(s.Points()[0].size(), 5u);
  // Just under 120 degrees at every corner: all mitred.
  EXPECT_EQ(Path({{0, 0}, {10, 0}, {5, 9}}, true).Grow(d, 0.5f).Points()[0].size(), 4u);
  // Sharpness beyond its range is clamped: 5 behaves as 0.99, -1 as 0.
  EXPECT_EQ(sharp.Grow(d, 5.0f).Points(), sharp.Grow(d, 0.99f).Points());
  EXPECT_EQ(sharp.Grow(d, -1.0f).Points(), sharp.Grow(d, 0.0f).Points());
  EXPECT_EQ(square.Grow(0, 0.5f).Points(), square.Points());
}

TEST(Polygon32, TurnBackOfAnOutlinedPathIsBevelled) {
  TPolygon32 line = Path({{0, 0}, {10, 0}}, false);
  TPolygon32 o = line.Outline();
  TPolygon32 g = o.Grow(kFixedOne, 0.5f);
  // 4 points there and back; the far end turns 180 degrees: bevelled.
  ASSERT_EQ(g.Points().size(), 1u);
  EXPECT_EQ(g.Points()[0].size(), 5u);
  EXPECT_EQ(g.Points()[0].front(), FixedPoint(0, -1));
  EXPECT_EQ(g.Points()[0].back(), FixedPoint(0, 1));
}

TEST(Polygon32, FillAndEdgeDrawWhereTheShapeIs) {
  TPolygon32 square = Path({{2, 2}, {12, 2}, {12, 12}, {2, 12}}, true);
  gfx::TBitmap32 b(16, 16);
  b.Clear(0xFF000000u);
  square.Draw(b, 0x00FFFFFFu, 0xFF00FF00u);  // outline without alpha: fill only
  EXPECT_EQ(b.Pixel(7, 7), 0xFF00FF00u);
  EXPECT_EQ(b.Pixel(1, 1), 0xFF000000u);
  EXPECT_EQ(b.Pixel(2, 2), 0xFF00FF00u);
  gfx::TBitmap32 e(16, 16);
  e.Clear(0xFF000000u);
  square.Draw(e, 0xFFFF0000u, 0x00000000u);  // transparent fill: only the edge
  EXPECT_EQ(e.Pixel(7, 7), 0xFF000000u);
  EXPECT_NE(e.Pixel(7, 2), 0xFF000000u);
}

TEST(Polygon32, BezierPoints) {
  gfx::TPoint p0{0, 0}, p1{10, 20}, p2{30, 0};
  EXPECT_EQ(BezierPoint(p0, p1, p2, 0.0f), p0);
  EXPECT_EQ(BezierPoint(p0, p1, p2, 1.0f), p2);
  EXPECT_EQ(BezierPoint(p0, p1, p2, 0.5f), (gfx::TPoint{12, 10}));  // (0 + 20 + 30) / 4 = 12.5 -> 12
  EXPECT_EQ(BezierPoint({0, 0}, {1, 1}, {2, 0}, 0.5f), (gfx::TPoint{1, 0}));  // y 0.5 -> 0
}
