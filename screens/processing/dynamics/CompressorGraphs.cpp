/*
 * Draws a compressor's transfer curve in a square plot with two draggable points, one for the
 * threshold and one for the ratio. The setters store a value and repaint; DrawGlyph then builds
 * the picture in the back buffer and copies it out at the end. Dragging changes neither value
 * here: Slide only records the distance and reports it through Dragged.
 */
#include "screens/processing/dynamics/CompressorGraphs.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/Polygon32.h"

using namespace dyngraph;

tCompressorGraph::tCompressorGraph(tIndicator32* aContainer, gfx::TBitmap32* aTouchedControlPointBitmap,
                                   gfx::TBitmap32* aControlPointBitmap)
    : tDynamicsGraph(aContainer, aTouchedControlPointBitmap, aControlPointBitmap) {
  // While the base class is being constructed a virtual call cannot reach this class, so the plot
  // is sized here.
  ResizeGlyphs();
  SetVisible(true);
}

void tCompressorGraph::ResizeGlyphs() {
  tDynamicsGraph::ResizeGlyphs();
  // The smaller side wins, which keeps the plot square. A very small control can give zero or
  // less, and DrawGlyph then draws nothing.
  GraphWidth = std::min(Width() - PointWidth() - 68, Height() - kPlotTop);
}

void tCompressorGraph::SetThreshold(float Value) {
  Threshold = Value;
  Repaint();
}

void tCompressorGraph::SetRatio(float Value) {
  Ratio = Value;
  Repaint();
}

void tCompressorGraph::SetKnee(int32_t Value) {
  Knee = Value;
  Repaint();
}

void tCompressorGraph::SetTitle(const std::string& Value) {
  Title = Value.substr(0, kTitleMax);
  Repaint();
}

// With a range of 60 and a 240 pixel plot, a threshold of -20 lies 160 from the left and 80 below
// the top. Knee 2 reaches 24 pixels either side; at ratio 4 it ends 6 above the threshold, and R
// is 20 above it.
std::vector<gfx::TPoint> tCompressorGraph::ResponsePoints(int left, int bottom, int top, int right, int& R) const {
  const int w = right - left, h = bottom - top;
  const int tx = int(std::lround((Threshold + kPlotRange) * float(w) / kPlotRange)) + left;
  const int ty = bottom - int(std::lround((Threshold + kPlotRange) * float(h) / kPlotRange));
  // A ratio below 1 would turn the curve upwards past 0 dB; 0 would divide
  // by nothing. The graph shows such values as 1:1.
  const float ratio = Ratio >= 1 ? Ratio : 1;
  const int k = int(std::lround(float(Knee) * 3.0f * float(w) / kPlotRange));
  const gfx::TPoint kneeStart{tx - k, ty + k};
  const gfx::TPoint kneeEnd{tx + k, ty - int(std::lround(float(k) / ratio))};
  std::vector<gfx::TPoint> p;
  if (kneeStart.Y < bottom) {
    p.push_back({left, bottom});
    p.push_back(kneeStart);
  }
  // A knee of 0 skips this loop, so nothing is divided by zero.
  for (int a = 1; a < k; ++a) {
    const gfx::TPoint b = BezierPoint(kneeStart, {tx, ty}, kneeEnd, float(a) / float(k));
    if (b.X <= right && b.Y < bottom) p.push_back(b);
  }
  // Set even when the knee ends past the right edge, because the ratio point is placed by it.
  R = ty - int(std::lround(float(ty - top) / ratio));
  if (kneeEnd.X <= right) {
    p.push_back(kneeEnd);
    p.push_back({right, R});
  }
  return p;
}

int tCompressorGraph::DrawResponse(int left, int bottom, int top, int right) {
  int R = 0;
  DrawCurve(back_, ResponsePoints(left, bottom, top, right, R), LineColours[IsOn]);
  return R;
}

void tCompressorGraph::DrawGlyph() {
  const int L = GraphLeft, S = GraphWidth;
  if (S <= 0) return;
  FillPolygon(back_, {{L, S + kPlotTop}, {L + S, kPlotTop}, {L + S, S + kPlotTop}}, PolyColours[IsOn]);
  const int R = DrawResponse(L, S + kPlotTop - 1, kPlotTop, L + S);
  gfx::TCanvas canvas;
  TextCanvas(canvas, back_, 7, gfx::clSilver, false);
  DrawScaleLabels(canvas, L, S);
  TextCanvas(canvas, back_, 8, gfx::clWhite, true);
  // The threshold point sits left of its place on the curve, its value
  // left of it.
  const int x = int(std::lround(float(S) * Threshold / kPlotRange)) + L + S - PointWidth() - 2;
  const int t = int(std::lround(-Threshold * float(S) / kPlotRange));
  DrawPoint(x, t + 2, TouchedIndex == 0);
  ControlPointRects[0] = PointArea(Point(TouchedIndex == 0), x, t + 2);
  const std::string threshold = LevelText(Threshold);
  canvas.TextOut(x - 3 - canvas.TextWidth(threshold), t + 1, threshold);
  // The ratio point sits at the curve's right end, its value right of it.
  const int rx = L + S, ry = R - PointHeight() / 2;
  DrawPoint(rx, ry, TouchedIndex == 1);
  ControlPointRects[1] = PointArea(Point(TouchedIndex == 1), rx, ry);
  canvas.TextOut(rx + 16, ry - 1, LevelText(Ratio));
  DrawTransferGrid(back_, L, S);
  canvas.Font.Color = gfx::clSilver;
  canvas.TextOut(4, 0, Title);
  CopyToCanvas();
}

void tCompressorGraph::Touch(int x, int y) {
  tIndicator32::Touch(x, y);
  // A touch that hit neither point takes the ratio to the right of the plot and the threshold
  // elsewhere.
  if (TouchedIndex < 0) TouchedIndex = x >= GraphLeft + GraphWidth ? 1 : 0;
  TouchPoint = {x, y};
  Repaint();
}

void tCompressorGraph::Slide(int x, int y) {
  if (!Dragging()) return;
  DragDistance = TouchedIndex == 1 ? y - TouchPoint.Y : x - TouchPoint.X;
  // Moving the reference makes each step report only its own distance: y 100, 103, 105 gives 3,
  // then 2.
  TouchPoint = {x, y};
  Dragged();
}
