// The compressor's transfer graph: output level against input level from
// -60 to 0 dB, the curve bending at the threshold through a soft knee, a
// threshold point on the curve and a ratio point at its right end. A touch
// left of the plot's right edge takes the threshold point, at or beyond it
// the ratio point; dragging right raises the threshold, dragging down
// raises the ratio (the panel turns DragDistance into knob steps). GUI
// thread only.
#pragma once

#include <array>
#include <string>

#include "screens/processing/dynamics/DynamicsGraphDrawing.h"

class tCompressorGraph : public tDynamicsGraph {
public:
  static constexpr size_t kTitleMax = 30;
  tCompressorGraph(tIndicator32* aContainer, gfx::TBitmap32* aTouchedControlPointBitmap,
                   gfx::TBitmap32* aControlPointBitmap);

  // ---- Fields ----
  float Threshold = -20;  // dB
  float Ratio = 3;
  int32_t Knee = 0;  // 0, 1 or 2
  std::array<gfx::TColor32, 2> LineColours{0xFFBFBFBF, 0xFF64D148};  // [IsOn]
  std::array<gfx::TColor32, 2> PolyColours{0xFF3F3F3F, 0xFF45606F};  // [IsOn]
  // Threshold and ratio point areas, found while drawing.
  std::array<gfx::TRect, 2> ControlPointRects{};
  int32_t GraphLeft = 43;
  int32_t GraphWidth = 0;
  std::string Title;

  // Each stores and repaints.
  void SetThreshold(float Value);
  void SetRatio(float Value);
  void SetKnee(int32_t Value);
  // Cut to kTitleMax characters; repaints.
  void SetTitle(const std::string& Value);

  // The curve from (left, bottom) to (right, R); returns R, the row of its
  // right end.
  int DrawResponse(int left, int bottom, int top, int right);
  // The points of that curve, as DrawResponse draws them.
  std::vector<gfx::TPoint> ResponsePoints(int left, int bottom, int top, int right, int& R) const;

  void DrawGlyph() override;
  void ResizeGlyphs() override;
  // Index 0 threshold (left of the plot's right edge), 1 ratio.
  void Touch(int x, int y) override;
  void Slide(int x, int y) override;
};
