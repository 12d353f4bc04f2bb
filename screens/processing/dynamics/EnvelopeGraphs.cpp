/*
 * Draws attack, hold and release as segments sharing the graph's width in proportion to their
 * times, and lets a finger drag the point in the middle of each. Edges works out the segment ends
 * for both drawing and touch, so the two agree. Touch picks a point, and Slide then reports signed
 * steps through DragDistance and Dragged; the times themselves change through the setters.
 */
#include "screens/processing/dynamics/EnvelopeGraphs.h"

#include <algorithm>
#include <cmath>

#include "core/model/ConsoleRoutines.h"

using namespace dyngraph;

namespace {
// The text row under the picture.
constexpr int kTextRows = 12;
}  // namespace

tEnvelopeGraph::tEnvelopeGraph(tIndicator32* aContainer, gfx::TBitmap32* aTouchedControlPointBitmap,
                               gfx::TBitmap32* aControlPointBitmap, bool aUseHold)
    : tDynamicsGraph(aContainer, aTouchedControlPointBitmap, aControlPointBitmap), UseHold(aUseHold) {
  HoldTime = UseHold ? 0.2f : 0;
  SetVisible(true);
}

void tEnvelopeGraph::SetAttack(float Value) {
  AttackTime = Value;
  Repaint();
}

void tEnvelopeGraph::SetHold(float Value) {
  if (!UseHold) return;
  HoldTime = Value;
  Repaint();
}

void tEnvelopeGraph::SetRelease(float Value) {
  ReleaseTime = Value;
  Repaint();
}

// Half a point's width stays free at either side. With a width of 200, points 20 wide and times of
// 0.1, 0.2 and 0.3 s, x0 is 11 and w is 180, so the ends are 41, 101 and 191. Without a hold xh
// equals xa.
tEnvelopeGraph::tEdges tEnvelopeGraph::Edges() const {
  const int gw = PointWidth();
  const int x0 = gw / 2 + 1, w = Width() - gw;
  const float hold = UseHold ? HoldTime : 0;
  const float sum = AttackTime + hold + ReleaseTime;
  // Times of nothing at all leave the segments as wide as each other
  // rather than dividing by zero.
  auto at = [&](float part, int thirds) {
    return sum > 0 ? int(std::lround(float(w) * part / sum)) + x0 : x0 + thirds * w / 3;
  };
  const int xa = at(AttackTime, 1);
  const int xh = UseHold ? at(AttackTime + hold, 2) : xa;
  return {x0, xa, xh, x0 + w};
}

std::string tEnvelopeGraph::TimeText(float Seconds) {
  std::string units, number;
  SecondsToStr(units, number, Seconds);
  return (number + " " + units).substr(0, 31);
}

// Centred on the segment from a to b and on the picture's height without the text row, and widened
// by kPointMargin all round. The size does not shrink with the segment, so areas of short segments
// can overlap.
gfx::TRect tEnvelopeGraph::AreaOf(int a, int b) const {
  const int gw = PointWidth(), gh = PointHeight(), H = Height();
  return {(a + b - gw) / 2 - kPointMargin, (H - kTextRows - gh) / 2 - kPointMargin,
          (a + b + gw) / 2 + kPointMargin, (H - kTextRows + gh) / 2 + kPointMargin};
}

void tEnvelopeGraph::DrawValue(gfx::TCanvas& canvas, int a, int b, bool Touched, float aValue) {
  const std::string text = TimeText(aValue);
  const int tw = canvas.TextWidth(text);
  // A text wider than its segment sticks out evenly on both sides, but stays inside the graph. The
  // inner max keeps the clamp's upper bound from falling below 0 when the text is wider than the
  // graph.
  const int x = std::clamp((b - a - tw) / 2 + a, 0, std::max(0, Width() - tw - 1));
  canvas.TextOut(x, Height() - 11, text);
  DrawPoint((b - a - PointWidth()) / 2 + a, (Height() - PointHeight() - 13) / 2, Touched);
}

void tEnvelopeGraph::DrawGrid() {
  const int W = Width(), H = Height(), gw = PointWidth(), g = gw / 2;
  Frame(back_, g, 0, W - g, H - kTextRows, kGridColour);
  HorzLine(back_, g, (H - kTextRows) / 2, W - g, kGridColour);
  // Five lines make six equal columns: at a width of 200 with points 20 wide they stand at 40, 70,
  // 100, 130 and 160.
  for (int i = 1; i <= 5; ++i) VertLine(back_, g + i * (W - gw) / 6, 0, H - kTextRows, kGridColour);
}

void tEnvelopeGraph::DrawGlyph() {
  const tEdges e = Edges();
  const int bottom = Height() - kTextRows;
  const gfx::TColor32 colour = Colours[IsOn];
  FillPolygon(back_, {{e.x0, bottom}, {e.xa, 2}, {e.xa, bottom}}, colour);
  if (UseHold && e.xh > e.xa) back_.FillRectBlend({e.xa + 1, 2, e.xh + 1, bottom + 1}, colour);
  FillPolygon(back_, {{e.xh + 1, 2}, {e.xr - 2, bottom}, {e.xh + 1, bottom}}, colour);
  ControlPointRects[kAttack] = AreaOf(e.x0, e.xa);
  ControlPointRects[kHold] = UseHold ? AreaOf(e.xa, e.xh) : gfx::TRect{};
  ControlPointRects[kRelease] = AreaOf(e.xh, e.xr);
  gfx::TCanvas canvas;
  TextCanvas(canvas, back_, 7, gfx::clWhite, false);
  DrawValue(canvas, e.x0, e.xa, TouchedIndex == kAttack, AttackTime);
  if (UseHold) DrawValue(canvas, e.xa, e.xh, TouchedIndex == kHold, HoldTime);
  DrawValue(canvas, e.xh, e.xr, TouchedIndex == kRelease, ReleaseTime);
  // Drawn after the segments, so that the grid lines stay visible across them.
  DrawGrid();
  CopyToCanvas();
}

void tEnvelopeGraph::Touch(int x, int y) {
  tIndicator32::Touch(x, y);
  // A point already taken is kept until it is let go; a further touch does not switch to another.
  if (TouchedIndex >= 0) return;
  // The areas as they stand for the present times, whether or not the
  // graph has been drawn since they changed.
  const tEdges e = Edges();
  ControlPointRects[kAttack] = AreaOf(e.x0, e.xa);
  ControlPointRects[kHold] = UseHold ? AreaOf(e.xa, e.xh) : gfx::TRect{};
  ControlPointRects[kRelease] = AreaOf(e.xh, e.xr);
  // Where areas overlap, the earlier one wins: attack, then hold, then release. The empty hold
  // area can never match, as its right edge is exclusive.
  for (int32_t i = kAttack; i <= kRelease; ++i) {
    const gfx::TRect& r = ControlPointRects[size_t(i)];
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
      TouchedIndex = i;
      TouchPoint = {x, y};
      Repaint();
      return;
    }
  }
}

void tEnvelopeGraph::Slide(int x, int y) {
  if (!Dragging()) return;
  // The distance counts from the last step and not from the first touch, because TouchPoint moves
  // along. For the release the sign is turned: a move from 150 to 145 gives 5 and lengthens it.
  DragDistance = TouchedIndex == kRelease ? TouchPoint.X - x : x - TouchPoint.X;
  TouchPoint = {x, y};
  Dragged();
}
