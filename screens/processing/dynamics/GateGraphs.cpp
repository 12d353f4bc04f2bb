/*
 * Draws the gate curve into a back bitmap and turns touches into drag steps. A setter or a touch
 * ends in Repaint, and DrawGlyph then rebuilds the whole picture from Threshold, Range and
 * TouchedIndex, so no drawn state carries over. ResizeGlyphs has to run first, as GraphWidth is 0
 * until then and nothing is drawn.
 */
#include "screens/processing/dynamics/GateGraphs.h"

#include <algorithm>
#include <cmath>

using namespace dyngraph;

tGateGraph::tGateGraph(tIndicator32* aContainer, gfx::TBitmap32* aTouchedControlPointBitmap,
                       gfx::TBitmap32* aControlPointBitmap)
    : tDynamicsGraph(aContainer, aTouchedControlPointBitmap, aControlPointBitmap) {
  Name = "gatecurve";
  ResizeGlyphs();
  SetVisible(true);
}

void tGateGraph::ResizeGlyphs() {
  tDynamicsGraph::ResizeGlyphs();
  // The smaller side wins, so the plot stays square and the 1:1 line runs at 45 degrees.
  GraphWidth = std::min(Width() - GraphLeft, Height() - kPlotTop);
}

void tGateGraph::SetThreshold(float Value) {
  Threshold = Value;
  Repaint();
}

void tGateGraph::SetRange(float Value) {
  Range = Value;
  Repaint();
}

std::vector<gfx::TPoint> tGateGraph::ResponsePoints(int left, int bottom, int top, int right) const {
  const int w = right - left, h = bottom - top;
  // A threshold of 0 lands on (right, top) and one of -kPlotRange on (left, bottom); values
  // outside that span leave the plot.
  const int tx = int(std::lround((Threshold + kPlotRange) * float(w) / kPlotRange)) + left;
  const int ty = bottom - int(std::lround((Threshold + kPlotRange) * float(h) / kPlotRange));
  const int r = int(std::lround(float(h) * Range / kPlotRange));
  return {{right, top}, {tx, ty}, {tx, ty + r}, {left, bottom + r}};
}

void tGateGraph::DrawResponse(int left, int bottom, int top, int right) {
  DrawCurve(back_, ResponsePoints(left, bottom, top, right), LineColours[IsOn]);
}

void tGateGraph::DrawGlyph() {
  const int L = GraphLeft, S = GraphWidth;
  if (S <= 0) return;
  FillPolygon(back_, {{L, S + kPlotTop}, {L + S, kPlotTop}, {L + S, S + kPlotTop}}, PolyColours[IsOn]);
  gfx::TCanvas canvas;
  TextCanvas(canvas, back_, 7, gfx::clSilver, false);
  DrawScaleLabels(canvas, L, S);
  DrawResponse(L, S + kPlotTop, kPlotTop, L + S);
  TextCanvas(canvas, back_, 8, gfx::clWhite, true);
  // The marker sits left of the curve's corner by its own width and 2 pixels.
  const int x = int(std::lround(float(S) * Threshold / kPlotRange)) + L + S - PointWidth() - 2;
  const int t = int(std::lround(-Threshold * float(S) / kPlotRange));
  DrawPoint(x, t + 2, TouchedIndex == 0);
  ControlPointRect = PointArea(Point(TouchedIndex == 0), x, t + 2);
  const std::string threshold = LevelText(Threshold);
  canvas.TextOut(x - 3 - canvas.TextWidth(threshold), t + 1, threshold);
  DrawTransferGrid(back_, L, S);
  CopyToCanvas();
}

void tGateGraph::Touch(int x, int y) {
  tIndicator32::Touch(x, y);
  TouchedIndex = 0;
  TouchPoint = {x, y};
  Repaint();
}

void tGateGraph::Slide(int x, int y) {
  if (!Dragging()) return;
  // The distance is counted from the last event: a touch at 100 slid to 104 and then 107 gives 4
  // and then 3.
  DragDistance = x - TouchPoint.X;
  TouchPoint = {x, y};
  Dragged();
}
