// The gate's transfer graph: the 1:1 line above the threshold, a drop of
// the range at the threshold and a line the range lower below it, with one
// threshold point. Every touch takes that point; dragging right raises the
// threshold (the panel turns DragDistance into knob steps). GUI thread
// only.
#pragma once

#include <array>

#include "screens/processing/dynamics/DynamicsGraphDrawing.h"

class tGateGraph : public tDynamicsGraph {
public:
  tGateGraph(tIndicator32* aContainer, gfx::TBitmap32* aTouchedControlPointBitmap,
             gfx::TBitmap32* aControlPointBitmap);

  // ---- Fields ----
  float Threshold = -20;  // dB
  float Range = 40;       // dB
  std::array<gfx::TColor32, 2> LineColours{0xFFBFBFBF, 0xFFD38D2B};  // [IsOn]
  std::array<gfx::TColor32, 2> PolyColours{0xFF3F3F3F, 0xFF45606F};  // [IsOn]
  gfx::TRect ControlPointRect;
  int32_t GraphLeft = 43;
  int32_t GraphWidth = 0;

  // Each stores and repaints.
  void SetThreshold(float Value);
  void SetRange(float Value);

  // The points of the curve as drawn from (right, top) down to below the
  // plot.
  std::vector<gfx::TPoint> ResponsePoints(int left, int bottom, int top, int right) const;
  void DrawResponse(int left, int bottom, int top, int right);

  void DrawGlyph() override;
  void ResizeGlyphs() override;
  void Touch(int x, int y) override;
  void Slide(int x, int y) override;
};
