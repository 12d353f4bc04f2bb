/*
 * Draws a draggable point for each of two bands on a filter curve and turns touches or mouse input
 * into horizontal drag steps. Drawing stores each point's rectangle, and a touch uses those
 * rectangles to pick the nearer band. Sliding then records the step and calls OnChange; no filter
 * value is changed here, so that is left to the handler.
 */
#include "screens/processing/FiltersInteractive.h"

#include <cstdlib>

#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"

namespace {
// An effects module's band value.
constexpr uint8_t kFXValueParameter = 20;
// The points sit on the curve's row of -0.6 dB, just under its 0 dB line.
constexpr int32_t kPointRowValue = -6;
// Widens both the graph's touch area and the rectangle around each point.
constexpr int kPointMargin = 12;
}  // namespace

tFiltersInteractive::tFiltersInteractive(tModule* aFiltersModule, tIndicator32* aContainer, const TRect& rGraph,
                                         gfx::TBitmap32* aBand1Bitmap, gfx::TBitmap32* aBand1BitmapTouched,
                                         gfx::TBitmap32* aBand2Bitmap, gfx::TBitmap32* aBand2BitmapTouched)
    : tEQGraph(aFiltersModule, rGraph, aContainer, nullptr),
      BandBitmaps{aBand1Bitmap, aBand1BitmapTouched, aBand2Bitmap, aBand2BitmapTouched} {
  TouchRect.Right += kPointMargin;
  TouchRect.Top -= kPointMargin;
  // The base read its coefficients before this class was whole.
  GetCoefficients();
  if (BlueFiltersCurve) BlueFiltersCurve->Generate();
}

// For an effects module the two band values stand in as the curve's frequencies; a band without
// that controller keeps its coefficient. Other modules use the base's reading.
void tFiltersInteractive::GetCoefficients() {
  if (!FiltersModule || FiltersModule->ID.Module != mtFX || !BlueFiltersCurve) {
    tEQGraph::GetCoefficients();
    return;
  }
  for (uint8_t band = 0; band < 2; ++band)
    if (tController* c = FiltersModule->FindController(band, kFXValueParameter))
      BlueFiltersCurve->EQCoeffs[band][ecFrequency] = c->Value;
}

void tFiltersInteractive::DrawFreqPoints(gfx::TBitmap32& Buffer) {
  tEQCurve* c = BlueFiltersCurve.get();
  if (!c) return;
  // The first band's bitmap sizes the rectangles of both bands. With a bitmap 20 wide, r is 10 and
  // p is 22, so each rectangle is 44 wide.
  const gfx::TBitmap32* sizer = BandBitmaps[BandTouched >= 0 ? 1 : 0];
  const int r = sizer ? sizer->Width() / 2 : 0;
  const int p = r + kPointMargin;
  const int y = c->YtoView(kPointRowValue);
  for (int band = 0; band < 2; ++band) {
    if (FiltersColours[size_t(band)] == 0) continue;
    const float f = c->EQCoeffs[size_t(band)][ecFrequency];
    int i = 0;
    while (i < c->nSamples && c->FrequencyLUT[size_t(i)] < f) ++i;
    // Above the table's last frequency the point is not drawn and keeps
    // its last place.
    if (i >= c->nSamples) continue;
    // The table has one entry per pixel column, so the index of the first frequency not below f is
    // also the offset from the left edge.
    const int x = c->rView.Left + i;
    if (const gfx::TBitmap32* b = BandBitmaps[size_t(band * 2 + (BandTouched == band ? 1 : 0))])
      Buffer.Draw(x - b->Width() / 2, y - b->Height() / 2, *b);
    BandRects[size_t(band)] = {x - p, y - p, x + p, y + p};
  }
}

void tFiltersInteractive::Touch(int x, int y) {
  tEQGraph::Touch(x, y);
  const int c0 = (BandRects[0].Left + BandRects[0].Right) / 2;
  const int c1 = (BandRects[1].Left + BandRects[1].Right) / 2;
  const int rightHalf = x > Width() / 2 ? 1 : 0;
  // Subtracting 1 settles ties: in the right half equal distances choose band 1, in the left half
  // band 0. With both centres at 100 and a width of 150, x = 110 gives 9 < 10, so band 1; x = 60
  // gives 40 < 40, so band 0.
  BandTouched = std::abs(x - c1) - rightHalf < std::abs(x - c0) ? 1 : 0;
  TouchPoint = {x, y};
  Redraw();
}

void tFiltersInteractive::Slide(int x, int y) {
  if (TouchCount <= 0 || BandTouched < 0) return;
  // The step since the last move, not since the touch began: a touch at 100 sliding to 104 and
  // then 109 reports 4, then 5.
  DragDistance = x - TouchPoint.X;
  TouchPoint = {x, y};
  if (OnChange) OnChange(this);
}

void tFiltersInteractive::Release() {
  tEQGraph::Release();
  // Redraws only when a point was held, as its bitmap then goes back to the untouched one.
  if (BandTouched >= 0) {
    BandTouched = -1;
    Redraw();
  }
}

void tFiltersInteractive::Redraw() { EQGraphList.SetChanged(this); }

void tFiltersInteractive::MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
  // The mouse acts as a finger when UseMouse is set and the graph is visible; the base gets the
  // event either way.
  if (UseMouse && IsVisible() && button == ui::TMouseButton::mbLeft) Touch(x, y);
  tEQGraph::MouseDown(button, shift, x, y);
}

void tFiltersInteractive::MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
  if (UseMouse && IsVisible() && button == ui::TMouseButton::mbLeft) Release();
  tEQGraph::MouseUp(button, shift, x, y);
}

void tFiltersInteractive::MouseMove(ui::TShiftState shift, int x, int y) {
  if (UseMouse && IsVisible() && (shift & ui::ssLeft)) Slide(x, y);
  tEQGraph::MouseMove(shift, x, y);
}
