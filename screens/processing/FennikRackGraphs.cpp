/*
 * Draws a rack's response graph and turns touches and mouse drags on its band points into calls to
 * DragBand. Painting has two layers: UpdateChanges renders the slower parameter curves into
 * ParameterCurvesBitmap, and Paint copies that into the back buffer and adds the total curve and
 * the control points. Audio levels take a shorter path, in which SetAudioControlLevel marks a
 * refresh and RefreshAudio recomputes the total alone. DrawControlPoints also records the touch
 * areas that Touch tests, so hits follow what was last painted. A derived constructor has to call
 * CreateBands before the graph can be used.
 */
#include "screens/processing/FennikRackGraphs.h"

#include <algorithm>
#include <cmath>

#include "core/model/response/ResponseCurves.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Polygons.h"

namespace fennikgraph {
constexpr uint8_t kGraphControlType = 22;
// Around a control point's edge a finger still takes it.
constexpr int kTouchMargin = 12;
// The top byte is the alpha, 0x5F or 95 of 255, so the band curves stay visible beneath the fill.
constexpr gfx::TColor32 kRangeFill = 0x5F0080A0;
constexpr gfx::TColor kUpperRangeColour = 0x907000, kLowerRangeColour = 0xB09000;
}  // namespace fennikgraph

// Uses one sample per pixel of width, which lets a sample index double as a column. A negative
// size counts as 0 and gives a curve without samples, a case the drawing code checks for.
std::unique_ptr<tEQCurve> MakeRackCurve(int Width, int Height, int Bands, bool F6) {
  auto c = std::make_unique<tEQCurve>(20, kRackCurveMin, 20000, kRackCurveMax, std::max(0, Width), Bands, F6);
  c->rView = {0, 0, 0, 0};
  c->SetView(std::max(0, Width), std::max(0, Height));
  return c;
}

// Builds a round or otherwise shaped point from two masks: ColourMask sets where the tint covers a
// white square, BrightnessMask sets the opacity of the result. The glyph is a square as wide as
// BrightnessMask.
void MakeControlPointGlyph(gfx::TBitmap32& Glyph, gfx::TColor Colour, const gfx::TBitmap32& ColourMask,
                           const gfx::TBitmap32& BrightnessMask) {
  const int d = BrightnessMask.Width();
  Glyph.SetSize(d, d);
  Glyph.Clear(gfx::Color32(255, 255, 255));
  gfx::TBitmap32 tint(d, d);
  const gfx::TColor32 c = gfx::Color32(Colour);
  tint.Clear((c & 0xFFFFFF) | 0xFE000000u);
  // A colour mask of another size is not applied, and the tint then covers the whole square almost
  // opaquely, with alpha 254.
  if (ColourMask.Width() == d && ColourMask.Height() == d) gfx::IntensityToAlpha(tint, ColourMask);
  tint.DrawMode = gfx::TDrawMode::dmBlend;
  Glyph.Draw(0, 0, tint);
  // The width matches by construction, so the height is the one thing left to test; a mask that is
  // not square leaves the glyph opaque.
  if (BrightnessMask.Height() == d) gfx::IntensityToAlpha(Glyph, BrightnessMask);
  Glyph.DrawMode = gfx::TDrawMode::dmBlend;
}

// Takes over the container's bounds and colour and hides it. The bands and glyphs are not made
// here: InitialiseBands is virtual and needs the derived class to be under construction.
tFennikRackGraph::tFennikRackGraph(int32_t NumBands, tIndicator32* aContainer, const gfx::TBitmap32&,
                                   const gfx::TBitmap32& ScreenMask, const gfx::TBitmap32&)
    : tIndicator32(aContainer ? aContainer->Owner() : nullptr) {
  if (aContainer) {
    SetBounds(aContainer->Left(), aContainer->Top(), aContainer->Width(), aContainer->Height());
    SetColor(aContainer->Color());
    aContainer->SetVisible(false);
  }
  BackBufferWidth = Width();
  BackBufferHeight = Height();
  Name = "FennikRackGraph";
  SetNumGlyphs(1);
  ControlType = fennikgraph::kGraphControlType;
  // Holds the count within what the curves take, so later code can use it as a size without
  // checking for negatives.
  nBands = std::clamp(NumBands, 0, kMaxEQBands);
  ControlPointDiameter = ScreenMask.Width();
  container_ = aContainer;
}

tFennikRackGraph::~tFennikRackGraph() = default;

void tFennikRackGraph::CreateBands(const gfx::TBitmap32& ColourMask, const gfx::TBitmap32& ScreenMask,
                                   const gfx::TBitmap32& ScreenTouchedMask) {
  // Has to come first: it fills FilterBands, whose colours the glyph loop below reads.
  InitialiseBands();
  back_.SetSize(BackBufferWidth, BackBufferHeight);
  ParameterCurvesBitmap.SetSize(BackBufferWidth, BackBufferHeight);
  for (auto& b : FilterBands) {
    // Slot 0 is the resting look and slot 1 the touched one; DrawControlPoints picks between them
    // by TouchedBand.
    MakeControlPointGlyph(b.Bitmaps[0], b.Colour, ColourMask, ScreenMask);
    MakeControlPointGlyph(b.Bitmaps[1], b.Colour, ColourMask, ScreenTouchedMask);
  }
  // Joining the parent waits until bands, bitmaps and glyphs exist, so a paint that follows finds
  // them ready.
  if (container_ && container_->Parent()) SetParent(container_->Parent());
  SetVisible(true);
}

// The value itself is ignored; the call just rebuilds and repaints the graph.
void tFennikRackGraph::SetValue(int32_t) { UpdateChanges(); }

// Both bitmaps get the same size, because Paint copies one onto the other from the top left
// corner.
void tFennikRackGraph::ResizeGlyphs() {
  back_.SetSize(BackBufferWidth, BackBufferHeight);
  ParameterCurvesBitmap.SetSize(BackBufferWidth, BackBufferHeight);
}

// At most one band is soloed. Soloing band 3 while band 1 is soloed clears band 1; a later request
// to end band 1's solo finds it already off and returns, so band 3 stays soloed.
void tFennikRackGraph::SetBandSoloed(int32_t aBand, bool isSoloed) {
  if (aBand < 0 || aBand >= int32_t(FilterBands.size())) return;
  if (FilterBands[size_t(aBand)].Soloed == isSoloed) return;
  if (isSoloed) {
    for (size_t b = 0; b < FilterBands.size(); ++b) FilterBands[b].Soloed = int32_t(b) == aBand;
    SoloedBand = aBand;
  } else {
    FilterBands[size_t(aBand)].Soloed = false;
    SoloedBand = -1;
  }
  UpdateChanges();
}

void tFennikRackGraph::SetBandBypassed(int32_t aBand, bool isBypassed) {
  if (aBand < 0 || aBand >= int32_t(FilterBands.size())) return;
  tFennikRackBandRec& b = FilterBands[size_t(aBand)];
  if (b.Bypassed == isBypassed) return;
  b.Bypassed = isBypassed;
  // Row of the parametric curve: rows count from the first parametric band, so if that is band 1,
  // band 3 uses row 2.
  const int k = aBand - FirstParametricBand;
  if (IsParametric(aBand) && k >= 0 && k < kMaxEQBands)
    ParametricCurve->EQCoeffs[size_t(k)][ecSwitch] = isBypassed ? 0.0f : 1.0f;
  UpdateChanges();
}

// Stores the level and marks the graph without drawing, so several level changes between two calls
// of RefreshAudio cost one redraw.
void tFennikRackGraph::SetAudioControlLevel(int32_t aBand, float aValue) {
  if (aBand < 0 || aBand >= int32_t(FilterBands.size())) return;
  tFennikRackBandRec& b = FilterBands[size_t(aBand)];
  if (b.AudioControlLevel == aValue) return;
  b.AudioControlLevel = aValue;
  const int k = aBand - FirstParametricBand;
  if (IsParametric(aBand) && k >= 0 && k < kMaxEQBands)
    ParametricCurve->EQCoeffs[size_t(k)][ecGain] = b.Gain + b.AudioControlLevel;
  RefreshRequired = true;
}

void tFennikRackGraph::RefreshAudio() {
  if (!RefreshRequired) return;
  RefreshRequired = false;
  // False keeps the range curves and ParameterCurvesBitmap as they are, since a level moves
  // neither.
  GenerateTotalCurve(false);
  Repaint();
}

// The order matters: the range gains must be set before GenerateTotalCurve samples the range
// curves, and those samples must be ready before DrawParameterCurves draws them.
void tFennikRackGraph::UpdateChanges() {
  for (int32_t b = 0; b < int32_t(FilterBands.size()); ++b) {
    FilterBands[size_t(b)].EQCurve->Generate();
    SetParametricRange(b);
  }
  GenerateTotalCurve(true);
  DrawParameterCurves();
  Repaint();
}

void tFennikRackGraph::Paint() {
  if (!IsVisible() || !Canvas) return;
  rBorder = BoundsRect();
  if (back_.Width() != Width() || back_.Height() != Height()) {
    BackBufferWidth = Width();
    BackBufferHeight = Height();
    ResizeGlyphs();
  }
  // Every pixel of the back buffer is opaque: it goes to the screen as it is.
  back_.DrawMode = gfx::TDrawMode::dmOpaque;
  // Covers the previous frame, so the total curve and the points from the last paint need no
  // erasing.
  back_.CopyPixels(0, 0, ParameterCurvesBitmap.BoundsRect(), ParameterCurvesBitmap);
  DrawTotalCurve();
  const gfx::TColor32 bg = gfx::Color32(Color());
  const int h = back_.Height(), w = back_.Width();
  // Blanks the two top and two bottom rows, for a height of 100 rows 0, 1, 98 and 99. It comes
  // before the control points, so a point near the edge is not cut.
  for (int y : {0, 1, h - 2, h - 1})
    if (y >= 0 && y < h) back_.HorzLine(0, y, w - 1, bg);
  DrawControlPoints();
  Canvas->Draw(Left() + fGlyphPosition.X, Top() + fGlyphPosition.Y, back_);
}

void tFennikRackGraph::DrawTotalCurve() {
  if (!TotalCurve) return;
  const tEQCurve& c = *TotalCurve;
  gfx::TContour line;
  const int n = std::min(c.ViewWidth, c.nSamples);
  line.reserve(size_t(std::max(0, n)));
  // The half pixel puts the line through pixel centres.
  for (int i = 0; i < n; ++i) line.push_back({double(c.XtoView(i)) + 0.5, double(c.YtoView(c.Data[size_t(i)])) + 0.5});
  if (line.size() < 2) return;
  gfx::PolyPolylineStroke(back_, {line}, gfx::Color32(TotalCurveColour), 0.8, false, true);
}

void tFennikRackGraph::DrawControlPoints() {
  if (!ParametricCurve) return;
  const tEQCurve& p = *ParametricCurve;
  const int r = ControlPointDiameter / 2;
  std::vector<bool> drawn(FilterBands.size(), false);
  // Walks up the frequencies and places a band at the first sample that reaches its centre
  // frequency. A band above the last sample's frequency is not drawn.
  for (int i = 0; i < p.nSamples; ++i) {
    for (size_t b = 0; b < FilterBands.size(); ++b) {
      if (drawn[b] || p.FrequencyLUT[size_t(i)] < FilterBands[b].CentreFrequency) continue;
      drawn[b] = true;
      tFennikRackBandRec& band = FilterBands[b];
      // The view's vertical axis counts in tenths, so a gain of 4.5 is looked up as 45.
      const int y = p.YtoView(int32_t(std::lround(band.Gain * 10)));
      const gfx::TBitmap32& glyph = band.Bitmaps[int32_t(b) == TouchedBand ? 1 : 0];
      const int cx = p.rView.Left + i, cy = p.rView.Top + y;
      if (!glyph.Empty()) back_.Draw(cx - r, cy - r, glyph);
      const int half = r + fennikgraph::kTouchMargin;
      // The area reaches past the glyph by the margin: a diameter of 20 gives half = 22 and an
      // area 44 wide. Touch works out the same half to find the centre again.
      band.TouchRect = {cx - half, cy - half, cx + half, cy + half};
    }
  }
}

int tFennikRackGraph::FrequencyToPixel(float f) const {
  const tEQCurve& p = *ParametricCurve;
  // Without samples there is no table to search, so the left edge is returned. ParametricCurve
  // itself must exist.
  if (p.nSamples <= 0) return p.rView.Left;
  return FindLUTIndex(p.FrequencyLUT.data(), p.nSamples - 1, f) + p.rView.Left;
}

void tFennikRackGraph::DrawCurveLine(const tEQCurve& Curve, gfx::TColor Colour) {
  gfx::TCanvas canvas;
  canvas.SetTarget(&ParameterCurvesBitmap);
  canvas.Pen.Color = Colour;
  const int n = std::min(Curve.ViewWidth, Curve.nSamples);
  // Has to come before MoveTo, which reads sample 0.
  if (n <= 0) return;
  canvas.MoveTo(Curve.XtoView(0), Curve.YtoView(Curve.Data[0]));
  for (int i = 1; i < n; ++i) canvas.PixelLineTo(Curve.XtoView(i), Curve.YtoView(Curve.Data[size_t(i)]));
}

// Draws one unbroken stretch: it skips leading samples below yMin, starts at the first one on or
// above it and stops at the next one below.
void tFennikRackGraph::DrawCurveAboveFloor(const tEQCurve& Curve, gfx::TColor Colour) {
  const int n = std::min(Curve.ViewWidth, Curve.nSamples);
  int i = 0;
  while (i < n && Curve.Data[size_t(i)] < Curve.yMin) ++i;
  if (i >= n) return;
  gfx::TCanvas canvas;
  canvas.SetTarget(&ParameterCurvesBitmap);
  canvas.Pen.Color = Colour;
  canvas.MoveTo(Curve.XtoView(i), Curve.YtoView(Curve.Data[size_t(i)]));
  for (++i; i < n && Curve.Data[size_t(i)] >= Curve.yMin; ++i)
    canvas.PixelLineTo(Curve.XtoView(i), Curve.YtoView(Curve.Data[size_t(i)]));
}

void tFennikRackGraph::DrawRangeFill(const tEQCurve& Upper, const tEQCurve& Lower) {
  // Both curves are read with the same index, so the shorter one sets the limit.
  const int n = std::min({Upper.ViewWidth, Upper.nSamples, Lower.nSamples});
  for (int i = 0; i < n; ++i) {
    const int x = Upper.XtoView(i);
    if (x < 0 || x >= ParameterCurvesBitmap.Width()) continue;
    int a = Upper.YtoView(Upper.Data[size_t(i)]), b = Lower.YtoView(Lower.Data[size_t(i)]);
    // The rectangle needs its smaller row first, whichever curve lies higher on the screen.
    if (a > b) std::swap(a, b);
    ParameterCurvesBitmap.FillRectBlend({x, a, x + 1, b + 1}, fennikgraph::kRangeFill);
  }
  // The outlines follow the fill so that they are not tinted by it.
  DrawCurveLine(Upper, fennikgraph::kUpperRangeColour);
  DrawCurveLine(Lower, fennikgraph::kLowerRangeColour);
}

void tFennikRackGraph::Touch(int x, int y) {
  tIndicator32::Touch(x, y);
  // A band already held keeps the drag; a second touch does not switch to another.
  if (TouchedBand >= 0) return;
  const int half = ControlPointDiameter / 2 + fennikgraph::kTouchMargin;
  // Where areas overlap, the lowest band number wins.
  for (size_t b = 0; b < FilterBands.size(); ++b) {
    const TRect& r = FilterBands[b].TouchRect;
    if (!r.Contains(x, y)) continue;
    TouchedBand = int32_t(b);
    const int vx = ParametricCurve ? ParametricCurve->rView.Left : 0;
    const int vy = ParametricCurve ? ParametricCurve->rView.Top : 0;
    // Keeps how far the finger is from the point, for DragBand to subtract. With the view at 0, an
    // area starting at 178 and half = 22, a touch at 205 gives 5; dragging to 215 then puts the
    // point at column 210.
    TouchPoint = {x + vx - r.Left - half, y + vy - r.Top - half - 2};
    // Where the point itself stands, so a finger that has not moved yet
    // moves nothing on its first drag.
    LastPoint = {x - TouchPoint.X, y - TouchPoint.Y};
    Repaint();
    return;
  }
}

void tFennikRackGraph::Release() {
  tIndicator32::Release();
  TouchedBand = -1;
  // Shows the point with its resting glyph again.
  Repaint();
}

void tFennikRackGraph::Slide(int x, int y) {
  // A touch that took no point drags nothing.
  if (TouchCount > 0 && TouchedBand >= 0) DragBand(x, y);
}

// Reports the move as handled even when no band is held.
bool tFennikRackGraph::TouchMove(int x, int y) {
  Slide(x, y);
  return true;
}

void tFennikRackGraph::MouseDown(ui::TMouseButton Button, ui::TShiftState Shift, int x, int y) {
  if (Button == ui::TMouseButton::mbLeft) Touch(x, y);
  tIndicator32::MouseDown(Button, Shift, x, y);
}

void tFennikRackGraph::MouseUp(ui::TMouseButton Button, ui::TShiftState Shift, int x, int y) {
  if (Button == ui::TMouseButton::mbLeft) Release();
  tIndicator32::MouseUp(Button, Shift, x, y);
}

void tFennikRackGraph::MouseMove(ui::TShiftState Shift, int x, int y) {
  // The button is tested as well, so moving the mouse with the left button up does not drag a
  // band.
  if ((Shift & ui::ssLeft) && TouchCount > 0 && TouchedBand >= 0) DragBand(x, y);
  tIndicator32::MouseMove(Shift, x, y);
}
