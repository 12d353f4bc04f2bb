/*
 * Builds two sampled curves once in the graph's constructor and draws them as coloured lines over
 * a framed background. Generate fills a curve's Data through its virtual Yfunction, so a new
 * release shape needs a fresh Generate before the repaint, while the attack samples stay as built.
 * Painting takes the back buffer through DrawBackground, then both curves, and copies it to the
 * canvas.
 */
#include "screens/processing/ReleaseShapeGraphs.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

namespace releaseshape {

constexpr uint8_t kGraphControlType = 22;
constexpr gfx::TColor kAttackColour = 0xFFA090;
constexpr gfx::TColor kReleaseColour = 0xFFFF00;
constexpr gfx::TColor kFrameColour = 0x646400;  // RGB (0, 100, 100)

}  // namespace releaseshape

tAttackCurve::tAttackCurve(int Samples, float xMin_, float yMin_, float xMax_, float yMax_)
    : tFloatCurve(xMin_, yMin_, xMax_, yMax_, Samples) {}

// Starts under the axis and levels off towards 0.8 of yMax, the height at which the release curve
// begins: x = 0 gives -0.2 yMax, x = 3 gives 0.44 yMax.
float tAttackCurve::Yfunction(int x) { return (0.8f - std::pow(0.6f, float(x) / 1.5f)) * yMax; }

void tAttackCurve::DrawCurve(gfx::TBitmap32& ToBitmap) {
  const int last = std::min(ViewWidth, nSamples) - 1;
  // Every sample is checked before the first line is drawn, so a bad one leaves no half-drawn
  // curve in the bitmap.
  for (int i = 0; i <= last; ++i)
    if (!std::isfinite(Data[size_t(i)])) throw std::domain_error("sample " + std::to_string(i) + " is not a number");
  gfx::TCanvas canvas;
  canvas.SetTarget(&ToBitmap);
  canvas.Pen.Color = CurveColour;
  if (last < 0) return;
  canvas.MoveTo(XtoView(0), YtoView(Data[0]));
  for (int i = 1; i <= last; ++i) canvas.PixelLineTo(XtoView(i), YtoView(Data[size_t(i)]));
}

tReleaseCurve::tReleaseCurve(int Samples, float xMin_, float yMin_, float xMax_, float yMax_)
    : tAttackCurve(Samples, xMin_, yMin_, xMax_, yMax_) {}

float tReleaseCurve::Yfunction(int x) {
  const float top = 0.8f * yMax;
  // A curve with no time span would divide by zero below.
  if (x == 0 || xMax == 0) return top;
  const float t = float(x) / xMax;
  // Shape 0.5 gives exponent 1, a straight line. Shape 1 gives about 2.24, so halfway along the
  // level is still 0.79 of the top; shape 0 gives about 0.45 and leaves 0.27 there.
  const float p = std::pow(0.2f, 0.5f - ReleaseShape);
  return top * (1 - std::pow(t, p));
}

tReleaseShapeGraph::tReleaseShapeGraph(tIndicator32* aContainer)
    : tIndicator32(aContainer ? aContainer->Owner() : nullptr) {
  SetVisible(false);
  SetGlyphShared(false);
  ControlType = releaseshape::kGraphControlType;
  SetText("");
  int w = 0, h = 0;
  if (aContainer) {
    SetBounds(aContainer->Left(), aContainer->Top(), aContainer->Width(), aContainer->Height());
    SetColor(aContainer->Color());
    aContainer->SetVisible(false);
    w = aContainer->Width();
    h = aContainer->Height();
  }
  const int n = w / 5;
  AttackCurve = std::make_unique<tAttackCurve>(n, 0.0f, 0.0f, float(n), float(h - 2));
  AttackCurve->SetView(n, h);
  AttackCurve->rView = AttackCurve->rView.Offset(1, 1);
  AttackCurve->CurveColour = releaseshape::kAttackColour;
  AttackCurve->Generate();
  // A width of 100 gives 20 attack and 78 release samples. The offsets of 1 and n below keep both
  // inside the frame and let them meet at the end of the attack fifth.
  const int m = std::max(0, w - n - 2);
  ReleaseCurve = std::make_unique<tReleaseCurve>(m, 0.0f, 0.0f, float(m), float(h - 2));
  ReleaseCurve->SetView(m, h);
  ReleaseCurve->rView = ReleaseCurve->rView.Offset(n, 1);
  ReleaseCurve->CurveColour = releaseshape::kReleaseColour;
  ReleaseCurve->Generate();
  if (aContainer && aContainer->Parent()) SetParent(aContainer->Parent());
  SetVisible(true);
}

tReleaseShapeGraph::~tReleaseShapeGraph() = default;

void tReleaseShapeGraph::SetReleaseShape(float aShape) {
  ReleaseCurve->ReleaseShape = aShape;
  ReleaseCurve->Generate();
  Repaint();
}

void tReleaseShapeGraph::ResizeGlyphs() {
  BackBufferWidth = Width();
  BackBufferHeight = Height();
  if (fBackBuffer) fBackBuffer->SetSize(BackBufferWidth, BackBufferHeight);
}

void tReleaseShapeGraph::DrawBackground() {
  tIndicator32::DrawBackground();
  if (!IsVisible() || !fBackBuffer) return;
  const int w = Width(), h = Height();
  fBackBuffer->FrameRect(gfx::Bounds(0, 0, w, h), gfx::Color32(releaseshape::kFrameColour));
  fBackBuffer->FillRect(TRect{1, 1, w / 5, h - 2}, gfx::Color32(ScaleColour(Color(), 1.5)));
}

void tReleaseShapeGraph::DrawGlyph() {
  if (!IsVisible() || !fBackBuffer) return;
  try {
    AttackCurve->DrawCurve(*fBackBuffer);
    ReleaseCurve->DrawCurve(*fBackBuffer);
  } catch (const std::exception& e) {
    // Said once: repeating it with every repaint would only bury the log.
    if (!FailureLogged) SendLogText(std::string("Release shape graph not drawn: ") + e.what());
    FailureLogged = true;
  }
  // Runs after a failure too, so the background still reaches the screen.
  if (Canvas) Canvas->Draw(Left(), Top(), *fBackBuffer);
}
