/*
 * Maps sample indexes and values to pixels and back for two parallel curve classes, one on
 * integers and one on floats, and draws the samples as a joined pen line. SetView fixes the scale,
 * Generate fills Data from the descendant's Yfunction, and DrawCurve reads Data back through
 * XtoView and YtoView. Values grow upwards while pixel rows grow downwards, so the vertical maps
 * count from rView.Bottom.
 */
#include "ui/kit/Curves.h"

#include <cmath>

#include "platform/gfx/Canvas.h"

// An empty range or view maps everything onto the view's edge rather than
// dividing by zero.

tCurve::tCurve(int32_t xMin_, int32_t yMin_, int32_t xMax_, int32_t yMax_, int Samples)
    : xMin(xMin_), yMin(yMin_), xMax(xMax_), yMax(yMax_), nSamples(Samples < 0 ? 0 : Samples),
      Data(size_t(nSamples), 0) {}

void tCurve::SetView(int Width, int Height) {
  rView.Right = rView.Left + Width;
  rView.Bottom = rView.Top + Height;
  ViewWidth = Width;
  ViewHeight = Height;
}

void tCurve::DrawCurve(gfx::TCanvas& Canvas, int First, int Last) {
  if (Last > nSamples - 1) Last = nSamples - 1;
  if (First < 0) First = 0;
  // Also catches a curve without samples: Last becomes -1 while First is at least 0, so Data is
  // not indexed.
  if (First > Last) return;
  Canvas.MoveTo(XtoView(First), YtoView(Data[size_t(First)]));
  for (int i = First + 1; i <= Last; ++i) Canvas.LineTo(XtoView(i), YtoView(Data[size_t(i)]));
}

int tCurve::XtoView(int x) const {
  if (nSamples <= 0) return rView.Left;
  // Multiplying in 64 bits before dividing keeps the fraction until the end: sample 50 of 200 in a
  // view 100 wide lands 25 pixels right of rView.Left.
  return int(int64_t(x) * ViewWidth / nSamples) + rView.Left;
}

int tCurve::ViewtoX(int px) const {
  if (ViewWidth == 0) return 0;
  return int(int64_t(px - rView.Left) * nSamples / ViewWidth);
}

int tCurve::YtoView(int32_t y) const {
  if (yMax == yMin) return rView.Bottom - 1;
  // yMin lands on row Bottom - 1. With a range of -180 to 180 and 100 rows, 0 gives 180 * 100 /
  // 360 = 50, so row Bottom - 51; yMax gives Bottom - 101, one row above the view, as nothing is
  // clipped here.
  return rView.Bottom - int((int64_t(y) - yMin) * ViewHeight / (int64_t(yMax) - yMin)) - 1;
}

int32_t tCurve::ViewtoY(int py) const {
  if (ViewHeight == 0) return yMin;
  return int32_t(int64_t(rView.Bottom - py - 1) * (int64_t(yMax) - yMin) / ViewHeight + yMin);
}

void tCurve::Generate() {
  for (int i = 0; i < nSamples; ++i) Data[size_t(i)] = Yfunction(i);
}

tFloatCurve::tFloatCurve(float xMin_, float yMin_, float xMax_, float yMax_, int Samples)
    : xMin(xMin_), yMin(yMin_), xMax(xMax_), yMax(yMax_), nSamples(Samples < 0 ? 0 : Samples),
      Data(size_t(nSamples), 0.0f) {}

void tFloatCurve::SetView(int Width, int Height) {
  rView.Right = rView.Left + Width;
  rView.Bottom = rView.Top + Height;
  ViewWidth = Width;
  ViewHeight = Height;
}

void tFloatCurve::DrawCurve(gfx::TCanvas& Canvas, int First, int Last) {
  if (Last > nSamples - 1) Last = nSamples - 1;
  if (First < 0) First = 0;
  if (First > Last) return;
  Canvas.MoveTo(XtoView(First), YtoView(Data[size_t(First)]));
  for (int i = First + 1; i <= Last; ++i) Canvas.LineTo(XtoView(i), YtoView(Data[size_t(i)]));
}

void tFloatCurve::Generate() {
  for (int i = 0; i < nSamples; ++i) Data[size_t(i)] = Yfunction(i);
}

int tFloatCurve::XtoView(int x) const {
  if (nSamples <= 0) return rView.Left;
  return int(int64_t(x) * ViewWidth / nSamples) + rView.Left;
}

int tFloatCurve::ViewtoX(int px) const {
  if (ViewWidth == 0) return 0;
  return int(int64_t(px - rView.Left) * nSamples / ViewWidth);
}

int tFloatCurve::YtoView(float y) const {
  if (yMax == yMin) return rView.Bottom - 1;
  // Rounds to the nearest row, where the integer curve cuts the fraction off.
  return rView.Bottom - int(std::nearbyint((double(y) - yMin) * ViewHeight / (double(yMax) - yMin))) - 1;
}

float tFloatCurve::ViewtoY(int py) const {
  if (ViewHeight == 0) return yMin;
  return float(yMin + double(rView.Bottom - py - 1) * (double(yMax) - yMin) / ViewHeight);
}
