// The envelope picture of a compressor or gate: an attack ramp, an
// optional hold plateau and a release ramp whose widths follow the times,
// each with a point and its time below. A touch inside a point's area takes
// that point; dragging right lengthens attack and hold, dragging the
// release point left lengthens the release (the panel turns DragDistance
// into knob steps). GUI thread only.
#pragma once

#include <array>
#include <string>

#include "screens/processing/dynamics/DynamicsGraphDrawing.h"

class tEnvelopeGraph : public tDynamicsGraph {
public:
  enum : int32_t { kAttack = 0, kHold = 1, kRelease = 2 };
  tEnvelopeGraph(tIndicator32* aContainer, gfx::TBitmap32* aTouchedControlPointBitmap,
                 gfx::TBitmap32* aControlPointBitmap, bool aUseHold);

  // ---- Fields ----
  bool UseHold = false;
  float AttackTime = 0.01f;  // seconds
  float HoldTime = 0;        // 0.2 s with a hold, else 0
  float ReleaseTime = 0.2f;
  std::array<gfx::TColor32, 2> Colours{0xFF3F3F3F, 0xFF45606F};  // [IsOn]
  // Attack, hold and release point areas; the hold area stays empty
  // without a hold.
  std::array<gfx::TRect, 3> ControlPointRects{};

  // Each stores and repaints; SetHold does nothing without a hold.
  void SetAttack(float Value);
  void SetHold(float Value);
  void SetRelease(float Value);

  // The segment ends: x0, attack end, hold end, and the release end x0 + w.
  struct tEdges {
    int x0, xa, xh, xr;
  };
  tEdges Edges() const;

  // A time as the graph writes it under its segment: number, blank, unit;
  // at most 31 characters.
  static std::string TimeText(float Seconds);

  void DrawGlyph() override;
  void Touch(int x, int y) override;
  void Slide(int x, int y) override;

private:
  void DrawValue(gfx::TCanvas& canvas, int a, int b, bool Touched, float aValue);
  void DrawGrid();
  gfx::TRect AreaOf(int a, int b) const;
};
