// The side-chain filters of a channel's dynamics as a small response curve
// with two points: the low-cut filter (band 0) on the left, the high-cut
// filter (band 1) on the right. Every touch takes the point nearer
// horizontally; a drag step sets DragDistance (pixels, right positive) and
// fires OnChange, and the owning panel steps its low-cut or high-cut rotary
// by that many raw steps. The curve itself changes no controller. GUI
// thread only.
#pragma once

#include <array>

#include "ui/kit/EQGraphs.h"

class tFiltersInteractive : public tEQGraph {
public:
  // The graph of the filters module alone in rGraph of the container's
  // place; the touch area reaches 12 pixels further right and up. The four
  // pictures (band 0 normal, touched, band 1 normal, touched) belong to the
  // owner.
  tFiltersInteractive(tModule* aFiltersModule, tIndicator32* aContainer, const TRect& rGraph,
                      gfx::TBitmap32* aBand1Bitmap, gfx::TBitmap32* aBand1BitmapTouched,
                      gfx::TBitmap32* aBand2Bitmap, gfx::TBitmap32* aBand2BitmapTouched);

  // ---- Fields ----
  int32_t BandTouched = -1;  // -1 none, 0 low-cut, 1 high-cut
  int32_t DragDistance = 0;
  std::array<gfx::TBitmap32*, 4> BandBitmaps{};
  std::array<gfx::TRect, 2> BandRects{};
  gfx::TPoint TouchPoint;

  // An effects module keeps each band's frequency in its value parameter;
  // other modules read as every filter graph does.
  void GetCoefficients() override;
  // The two points on one row just under 0 dB, at their frequencies.
  void DrawFreqPoints(gfx::TBitmap32& Buffer) override;
  void Touch(int x, int y) override;
  void Release() override;
  void Slide(int x, int y) override;
  void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
  void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
  void MouseMove(ui::TShiftState shift, int x, int y) override;

private:
  // Marks the graph for the idle paint without computing the curve again.
  void Redraw();
};
