/*
 * Draws the parts that dynamics graphs share and gives them a common base control. The free
 * functions blend lines, grids, curves, labels and point pictures into a bitmap supplied by the
 * caller. The control keeps a back buffer the size of its bounds: a paint clears it and calls
 * DrawGlyph, DrawPoint adds to it, and CopyToCanvas brings it to the screen. Mouse events are
 * turned into the Touch, Slide and Release calls, with TouchedIndex holding the grabbed point
 * between them.
 */
#include "screens/processing/dynamics/DynamicsGraphDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/gfx/Polygons.h"
#include "ui/kit/Polygon32.h"

namespace dyngraph {

// Both ends are inclusive and may come in either order: 2 to 5 covers four pixels, hence the + 1
// on the rectangle's far edge.
void HorzLine(gfx::TBitmap32& b, int x1, int y, int x2, gfx::TColor32 c) {
  if (x2 < x1) std::swap(x1, x2);
  b.FillRectBlend({x1, y, x2 + 1, y + 1}, c);
}

void VertLine(gfx::TBitmap32& b, int x, int y1, int y2, gfx::TColor32 c) {
  if (y2 < y1) std::swap(y1, y2);
  b.FillRectBlend({x, y1, x + 1, y2 + 1}, c);
}

void Frame(gfx::TBitmap32& b, int x1, int y1, int x2, int y2, gfx::TColor32 c) {
  HorzLine(b, x1, y1, x2 - 1, c);
  HorzLine(b, x1, y2 - 1, x2 - 1, c);
  // The corners belong to the rows already drawn: blend each pixel once.
  if (y2 - 2 >= y1 + 1) {
    // Without the check above, a frame two pixels high would give VertLine reversed ends, which it
    // swaps, blending the corner pixels a second time.
    VertLine(b, x1, y1 + 1, y2 - 2, c);
    if (x2 - 1 > x1) VertLine(b, x2 - 1, y1 + 1, y2 - 2, c);
  }
}

void DrawTransferGrid(gfx::TBitmap32& b, int Left, int Side) {
  const int right = Left + Side;
  Frame(b, 0, kPlotTop, right, Side + kPlotTop, kGridColour);
  for (int i = 1; i <= 3; ++i) {
    // Rows divide Side, but columns divide the whole width: with Left 20 and Side 200, rows fall
    // 50, 100 and 150 below kPlotTop and columns at 55, 110 and 165.
    HorzLine(b, 0, i * Side / 4 + kPlotTop, right, kGridColour);
    VertLine(b, i * right / 4, kPlotTop, Side + kPlotTop, kGridColour);
  }
}

namespace {
TPolygon32 PolygonOf(const std::vector<gfx::TPoint>& points, bool closed) {
  TPolygon32 p;
  p.SetAntialiased(true);
  p.SetClosed(closed);
  for (const gfx::TPoint& q : points) p.Add(FixedPoint(q.X, q.Y));
  return p;
}
}  // namespace

void FillPolygon(gfx::TBitmap32& b, const std::vector<gfx::TPoint>& points, gfx::TColor32 c) {
  if (points.size() < 3) return;
  PolygonOf(points, true).DrawFill(b, c);
}

void DrawCurve(gfx::TBitmap32& b, const std::vector<gfx::TPoint>& points, gfx::TColor32 c) {
  if (points.size() < 2) return;
  TPolygon32 line = PolygonOf(points, false);
  TPolygon32 outline = line.Outline();
  // The open line becomes an outline widened by half a pixel, kFixedOne being one pixel in fixed
  // point.
  TPolygon32 grown = outline.Grow(kFixedOne / 2, 0.1f);
  grown.SetFillMode(TPolyFillMode32::pfWinding);
  grown.DrawEdge(b, c);
}

void TextCanvas(gfx::TCanvas& canvas, gfx::TBitmap32& b, int Size, gfx::TColor Colour, bool Bold) {
  canvas.SetTarget(&b);
  canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  canvas.Font.Name = "Arial";
  canvas.Font.Size = Size;
  canvas.Font.Color = Colour;
  canvas.Font.Style = Bold ? gfx::fsBold : 0;
}

void DrawScaleLabels(gfx::TCanvas& canvas, int Left, int Side) {
  static const char* const kLabels[] = {"-60", "-45", "-30", "-15", "  0"};
  const int step = Side / 4;
  // The labels climb diagonally: with Left 20 and Side 200, the first stands at 6, 202 and the
  // last at 206, 2. Font and target must already be set, as by TextCanvas.
  for (int i = 0; i < 5; ++i) canvas.TextOut(Left - 14 + i * step, Side + 2 - i * step, kLabels[i]);
}

std::string LevelText(float Value) {
  char text[32];
  std::snprintf(text, sizeof text, "%-2.1f", double(Value));
  return text;
}

void DrawControlPoint(gfx::TBitmap32& b, int Diameter, gfx::TColor32 Colour, bool Touched) {
  b.SetSize(Diameter, Diameter);
  b.Clear(0);
  b.DrawMode = gfx::TDrawMode::dmBlend;
  auto disc = [&b](double cx, double r, gfx::TColor32 c) {
    gfx::TContour circle;
    for (int i = 0; i < 32; ++i) {
      const double a = i * 2 * 3.14159265358979 / 32;
      circle.push_back({cx + r * std::cos(a), cx + r * std::sin(a)});
    }
    gfx::PolyPolygonFill(b, {circle}, c, gfx::TPolyFillMode::pfWinding, true);
  };
  const double centre = Diameter / 2.0;
  if (Touched) {
    // At diameter 16 the white disc has radius 8 and the coloured one 6, leaving a two-pixel ring;
    // an untouched point gets radius 7.
    disc(centre, centre, 0xFFFFFFFF);
    disc(centre, centre - 2, Colour);
  } else {
    disc(centre, centre - 1, Colour);
  }
}

gfx::TRect PointArea(const gfx::TBitmap32* Picture, int x, int y) {
  // Without a picture the area shrinks to the margins around x, y.
  const int w = Picture ? Picture->Width() : 0, h = Picture ? Picture->Height() : 0;
  return {x - kPointMargin, y - kPointMargin, x + w + kPointMargin, y + h + kPointMargin};
}

}  // namespace dyngraph

tDynamicsGraph::tDynamicsGraph(tIndicator32* aContainer, gfx::TBitmap32* aTouchedControlPointBitmap,
                               gfx::TBitmap32* aControlPointBitmap)
    : tIndicator32(aContainer ? aContainer->Owner() : nullptr) {
  ControlType = 22;
  SetColor(gfx::clBlack);
  // Index 0 is the plain picture and 1 the touched one, the reverse of the parameter order.
  ControlPointBitmaps = {aControlPointBitmap, aTouchedControlPointBitmap};
  SetNumGlyphs(1);
  if (aContainer) {
    SetBounds(aContainer->Left(), aContainer->Top(), aContainer->Width(), aContainer->Height());
    aContainer->SetVisible(false);
  }
  SetText("");
  back_.SetSize(Width(), Height());
  if (aContainer && aContainer->Parent()) SetParent(aContainer->Parent());
}

void tDynamicsGraph::SetOn(bool ToOn) {
  IsOn = ToOn;
  Repaint();
}

void tDynamicsGraph::ResizeGlyphs() { back_.SetSize(Width(), Height()); }

void tDynamicsGraph::Paint() {
  if (!IsVisible() || !Canvas) return;
  rBorder = BoundsRect();
  // Catches a size change that has not reached the buffer yet, so DrawGlyph starts with a buffer
  // matching the bounds.
  if (back_.Width() != Width() || back_.Height() != Height()) ResizeGlyphs();
  back_.Clear(gfx::Color32(Color() == gfx::clNone ? gfx::clBlack : Color()));
  DrawGlyph();
}

void tDynamicsGraph::DrawPoint(int x, int y, bool Touched) {
  if (const gfx::TBitmap32* p = Point(Touched)) back_.Draw(x, y, *p);
}

void tDynamicsGraph::CopyToCanvas() {
  if (Canvas) Canvas->Draw(Left(), Top(), back_);
}

void tDynamicsGraph::Dragged() {
  if (OnChange) OnChange(this);
}

void tDynamicsGraph::Release() {
  tIndicator32::Release();
  // TouchedIndex is -1 while no point is held, so a release without a grabbed point costs no
  // repaint.
  if (TouchedIndex >= 0) {
    TouchedIndex = -1;
    Repaint();
  }
}

void tDynamicsGraph::MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
  if (UseMouse && IsVisible() && button == ui::TMouseButton::mbLeft) Touch(x, y);
  tIndicator32::MouseDown(button, shift, x, y);
}

void tDynamicsGraph::MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
  if (UseMouse && IsVisible() && button == ui::TMouseButton::mbLeft) Release();
  tIndicator32::MouseUp(button, shift, x, y);
}

void tDynamicsGraph::MouseMove(ui::TShiftState shift, int x, int y) {
  // Movement counts as a drag only while the left button is held.
  if (UseMouse && IsVisible() && (shift & ui::ssLeft)) Slide(x, y);
  tIndicator32::MouseMove(shift, x, y);
}
