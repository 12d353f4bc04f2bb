// The small envelope picture of a rack channel's release shape: a fixed
// attack rise in the first fifth, then the release decay whose curvature
// follows the release-shape control. The channel panel takes a bevel's place
// with it and sets ReleaseShape whenever that readout changes. GUI thread
// only.
#pragma once

#include <memory>

#include "platform/gfx/Types.h"
#include "ui/kit/Curves.h"
#include "ui/kit/Indicators32.h"

namespace gfx {
class TBitmap32;
}

class tAttackCurve : public tFloatCurve {
public:
  tAttackCurve(int Samples, float xMin, float yMin, float xMax, float yMax);
  gfx::TColor CurveColour = gfx::clWhite;
  // A line through every sample of the view, cut to the bitmap. A sample
  // that is not a number has no row: that throws rather than draw nonsense.
  void DrawCurve(gfx::TBitmap32& ToBitmap);
  float Yfunction(int x) override;
};

class tReleaseCurve : public tAttackCurve {
public:
  tReleaseCurve(int Samples, float xMin, float yMin, float xMax, float yMax);
  // 0.5 decays in a straight line; more holds the level longer, less lets
  // it fall sooner.
  float ReleaseShape = 1;
  float Yfunction(int x) override;
};

class tReleaseShapeGraph : public tIndicator32 {
public:
  // Takes the container's place; the container hides.
  explicit tReleaseShapeGraph(tIndicator32* aContainer);
  ~tReleaseShapeGraph() override;

  std::unique_ptr<tAttackCurve> AttackCurve;
  std::unique_ptr<tReleaseCurve> ReleaseCurve;
  // A curve that could not be drawn has been logged.
  bool FailureLogged = false;

  float ReleaseShape() const { return ReleaseCurve->ReleaseShape; }
  void SetReleaseShape(float aShape);

  void ResizeGlyphs() override;
  void DrawBackground() override;
  void DrawGlyph() override;
};
