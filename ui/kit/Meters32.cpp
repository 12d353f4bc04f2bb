/*
 * Maps a raw level to a pixel position and keeps a coloured or glyph bar, with a one-pixel peak
 * line, in step with it. ValueToPixels is the shared scale: Resize runs it over the colour
 * positions to fill ColourScaled, and the drawing code compares rows or columns with that table to
 * pick segments. Paint rebuilds the whole bar, while SetValue touches just the band between two
 * levels, so both must split it at the same pixels. In the horizontal meter columns rise with the
 * value, where the vertical meter's rows fall. A change of MaxValue or positions needs a Resize
 * before the next drawing.
 */
#include "ui/kit/Meters32.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "ui/kit/DirectDraw.h"

namespace {
// The scale marks and segment starts of a new meter.
const tNumberString kDefaultMeterMarks{char(96), char(136), char(176), char(216), char(255)};
// Each byte is the raw value where a segment starts, and the first is also the bar's floor: levels
// under 136 light nothing, lime starts at 136, yellow at 216 and red at 236.
const tNumberString kDefaultColourPositions{char(136), char(216), char(236)};

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int32_t RoundEven(double x) { return int32_t(std::nearbyint(x)); }
}  // namespace

// --- tVMeter32 ---------------------------------------------------------------------

tVMeter32::tVMeter32(ui::TComponent* owner) : tIndicator32(owner) {
  SetText("");
  fNumGlyphs = 0;
  fBorderSize = 1;
  fBorderColour2 = gfx::clBlack;
  fGradPositions = kDefaultMeterMarks;
  ControlType = ctMeter;
  SetColour(0, gfx::clLime);
  SetColour(1, gfx::clYellow);
  SetColour(2, gfx::clRed);
  fColourPositions = kDefaultColourPositions;
  SetBounds(Left(), Top(), 8, 66);
  Resize();
}

TColor tVMeter32::GetColour(int index) const {
  return index >= 0 && index < int(fColours.size()) ? fColours[size_t(index)] : gfx::clNone;
}

TColor tVMeter32::OffColour(int index) const {
  return index >= 0 && index < int(OffColours.size()) ? OffColours[size_t(index)] : gfx::clNone;
}

// An index outside the list appends, so index 7 on three colours creates entry 3. Both lists grow
// together, because SegmentColour uses one index for either. The unlit colour follows Inverted as
// it stands at this call: a channel of 200 becomes 50, or 255 when Inverted, as 800 is capped.
void tVMeter32::SetColour(int index, TColor colour) {
  TColor rgb = gfx::ColorToRGB(colour);
  auto channel = [&](int shift) {
    int c = (rgb >> shift) & 0xFF;
    return Inverted ? std::min(255, c * 4) : c >> 2;
  };
  TColor off = channel(0) | (channel(8) << 8) | (channel(16) << 16);
  if (index < 0 || index >= int(fColours.size())) {
    fColours.push_back(colour);
    OffColours.push_back(off);
  } else {
    fColours[size_t(index)] = colour;
    OffColours[size_t(index)] = off;
  }
  Invalidate();
}

// Segments beyond the last colour share it: segment 5 of a three-colour meter uses entry 2. i must
// be at least 1, since 0 would wrap to a huge index.
TColor tVMeter32::SegmentColour(int i, bool lit) const {
  if (fColours.empty()) return gfx::clBlack;
  size_t k = size_t(std::min(i, int(fColours.size())) - 1);
  return lit ? fColours[k] : OffColours[k];
}

// Resize has to come before any drawing, because the loops index ColourScaled up to the new
// segment count.
void tVMeter32::SetColourPositions(const tNumberString& positions) {
  fColourPositions = positions.substr(0, kNumberStringMax);
  Resize();
  Invalidate();
}

// Whether this list is empty decides if AdjustMeterRect takes the mark strip off the bar, hence
// the Resize.
void tVMeter32::SetGradPositions(const tNumberString& positions) {
  fGradPositions = positions.substr(0, kNumberStringMax);
  Resize();
  Invalidate();
}

void tVMeter32::SetGradColour(TColor c) {
  fGradColour = c;
  if (fGradSize != 0) Invalidate();
}

void tVMeter32::SetGradSize(uint16_t v) {
  fGradSize = v;
  Resize();
  Invalidate();
}

void tVMeter32::SetGradFirst(bool v) {
  fGradFirst = v;
  Resize();
  Invalidate();
}

void tVMeter32::SetPeakCurveValue(float x) {
  if (fResponseLUT)
    SetPeakValue(FindLUTIndex(fResponseLUT->data(), 255, x));
  else
    SetPeakValue(RoundEven(x));
}

bool tVMeter32::GlyphMeter() const { return fGlyphs && !fGlyphs->Empty(); }

// Rows count down from the control's top, so a higher value gives a smaller row. At height 66,
// border 1 and the default positions, b is 63: 255 gives row 1, 216 gives 63 - 42 + 1 = 22, and
// 136 gives 64. Anything under 136 gives b + 2 = 65, just past the lowest lit row, which stands
// for an empty bar.
int tVMeter32::ValueToPixels(int value) {
  value = std::min(value, MaxValue);
  const int b = Height() - 2 * fBorderSize - 1;
  const int p0 = fColourPositions.empty() ? 0 : uint8_t(fColourPositions[0]);
  if (value < p0) return b + 2;
  // A maximum at or below the floor leaves no travel: a lit bar is full.
  if (MaxValue <= p0) return 1;
  return b - b * (value - p0) / (MaxValue - p0) + 1;
}

void tVMeter32::SetBounds(int left, int top, int width, int height) {
  tIndicator32::SetBounds(left, top, width, height);
  AdjustMeterRect();
}

// Starts again from rBorder each time, so repeated calls do not shrink the bar further.
void tVMeter32::AdjustMeterRect() {
  const int bs = fBorderSize;
  MeterRect = {rBorder.Left + bs, rBorder.Top + bs, rBorder.Right - bs, rBorder.Bottom - bs};
  if (bs == 0 && GlyphMeter() && HelpContext != 0)
    MeterRect = {MeterRect.Left + 1, MeterRect.Top + 1, MeterRect.Right - 1, MeterRect.Bottom - 1};
  if (fGradSize > 0 && !fGradPositions.empty()) {
    if (fGradFirst)
      MeterRect.Left += fGradSize;
    else
      MeterRect.Right -= fGradSize;
  }
}

void tVMeter32::Resize() {
  tIndicator32::Resize();
  AdjustMeterRect();
  // Entry 0 is extra, so that segment i, counted from 1, starts at ColourScaled[i]. The defaults
  // give 65, 64, 22, 12; the loops rely on this order, so colour positions must ascend.
  ColourScaled.assign(fColourPositions.size() + 1, 0);
  ColourScaled[0] = ValueToPixels(0);
  for (size_t i = 0; i < fColourPositions.size(); ++i) ColourScaled[i + 1] = ValueToPixels(uint8_t(fColourPositions[i]));
}

void tVMeter32::ShareGlyph() { tIndicator32::ShareGlyph(); }

// The row at to is left out, whereas FillColumns fills its last column as well. Empty bands are
// dropped, so callers need not test for them.
void tVMeter32::FillRows(int from, int to, TColor colour) {
  if (to <= from || !Canvas) return;
  Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
  Canvas->Brush.Color = colour;
  Canvas->FillRect({MeterRect.Left, Top() + from, MeterRect.Right, Top() + to});
}

void tVMeter32::FillColumns(int from, int to, TColor colour) {
  if (to < from || !Canvas) return;
  Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
  Canvas->Brush.Color = colour;
  Canvas->FillRect({Left() + from, MeterRect.Top, Left() + to + 1, MeterRect.Bottom});
}

void tVMeter32::DrawScaleMarks() {
  if (fGradSize == 0 || !Canvas) return;
  Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
  Canvas->Brush.Color = fGradColour;
  const bool vertical = !Horizontal();
  for (unsigned char p : fGradPositions) {
    int at = ValueToPixels(p);
    if (vertical) {
      int y = Top() + at;
      if (fGradFirst)
        Canvas->FillRect({Left(), y, Left() + fGradSize, y + 1});
      else
        Canvas->FillRect({MeterRect.Right, y, Left() + Width(), y + 1});
    } else {
      int x = Left() + at;
      if (fGradFirst)
        Canvas->FillRect({x, Top(), x + 1, Top() + fGradSize});
      else
        Canvas->FillRect({x, MeterRect.Bottom, x + 1, Top() + Height()});
    }
  }
}

void tVMeter32::Paint() {
  if (!IsVisible() || !Canvas) return;
  if (fBorderSize > 0) {
    const int bs = fBorderSize;
    DrawFrame3D(*Canvas, {MeterRect.Left - bs, MeterRect.Top - bs, MeterRect.Right + bs, MeterRect.Bottom + bs},
                fBorderColour1, bs, fBorderColour2);
  }
  // Marks on the far side start at MeterRect.Right or Bottom, where the frame's edge lies, so they
  // are drawn after the frame.
  DrawScaleMarks();
  tIndicator32::Paint();
  if (!GlyphMeter()) {
    // Segments from the top one down: unlit above the bar, lit within.
    int top = MeterRect.Top - Top();
    const int y = ValueToPixels(fValue);
    // top only moves down, so no row is filled twice. With the default scale and value 216, y is
    // 22: segment 3 fills rows 1 to 12 unlit, segment 2 fills 13 to 21 unlit and 22 lit, segment 1
    // fills 23 to 64 lit.
    for (int i = SegmentCount(); i >= 1; --i) {
      const int c = ColourScaled[size_t(i)];
      if (top < y) {
        const int e = std::min(y, c + 1);
        FillRows(top, e, SegmentColour(i, false));
        top = std::max(top, e);
      }
      if (c >= y) {
        FillRows(top, c + 1, SegmentColour(i, true));
        top = std::max(top, c + 1);
      }
    }
  }
  PaintPeak(true);
}

void tVMeter32::DrawGlyph() {
  if (!IsVisible() || !GlyphMeter() || !fBackBuffer || fBackBuffer->Empty() || !Canvas) return;
  gfx::TBitmap32& bb = *fBackBuffer;
  const int w = bb.Width(), h = bb.Height();
  // Without a border an empty bar maps to Height() + 1, so the row is held within the buffer.
  const int y = std::clamp(ValueToPixels(fValue), 0, h);
  bb.CopyPixels(0, 0, {0, 0, w, y}, *fGlyphs);
  bb.CopyPixels(0, y, {w, y, 2 * w, h}, *fGlyphs);
  Canvas->Draw(Left() + fGlyphPosition.X, Top() + fGlyphPosition.Y, bb);
}

void tVMeter32::UpdateGlyph(int lo, int hi, bool on) {
  if (FullDraw) {
    Invalidate();
    return;
  }
  if (!Canvas || !GlyphMeter()) return;
  // Clipping to the bar keeps the border and the marks untouched.
  const int r0 = std::max(lo, MeterRect.Top - Top()), r1 = std::min(hi, MeterRect.Bottom - Top());
  if (r1 <= r0) return;
  const int sx = MeterRect.Left - Left() + (on ? Width() : 0);
  Canvas->CopyPixels(MeterRect.Left, Top() + r0, {sx, r0, sx + MeterRect.Width(), r1}, *fGlyphs);
}

void tVMeter32::SetValue(int32_t v) {
  const int oldRow = ValueToPixels(fValue);
  v = std::clamp(v, 0, 255);
  const int newRow = ValueToPixels(v);
  const int pk = ValueToPixels(fPeakValue);
  PreviousValue = fValue;
  fValue = v;
  // The new value is kept even when the row stays the same, but no event fires: 136 and 137 both
  // map to row 64.
  if (oldRow == newRow) return;
  if (OnValueChange) OnValueChange(this);
  if (!IsVisible()) return;
  TDirectDraw dd(this);
  if (!dd.Ok()) return;
  const int lo = std::min(oldRow, newRow), hi = std::max(oldRow, newRow);
  const bool on = newRow < oldRow;  // the bar grew
  if (GlyphMeter()) {
    UpdateGlyph(lo, hi, on);
  } else if (SegmentCount() > 0) {
    // The band [lo, hi) segment by segment, from the one holding lo down.
    int i = SegmentCount();
    while (i > 1 && ColourScaled[size_t(i)] < lo) --i;
    int to = std::min(hi, ColourScaled[size_t(i)] + 1);
    FillRows(lo, to, SegmentColour(i, on));
    // Going from 216 to 236 gives the band 12 to 22: segment 3 lights row 12, then segment 2
    // lights rows 13 to 21. Row 22 was lit already.
    while (i >= 2 && ColourScaled[size_t(i)] < hi) {
      const int from = to;
      --i;
      to = std::min(hi, ColourScaled[size_t(i)] + 1);
      FillRows(from, to, SegmentColour(i, on));
    }
  }
  // The fills may have covered the peak line; PaintPeak itself checks whether it still stands
  // above the bar.
  if (pk >= lo && pk <= hi) PaintPeak(true);
  dd.Drawn({MeterRect.Left, Top() + lo, MeterRect.Right, Top() + hi + 1});
}

void tVMeter32::PaintPeak(bool isOn) {
  if (!IsVisible()) return;
  const int pk = ValueToPixels(fPeakValue);
  // Height() - 2 shuts out the empty position, row 65 of a 66-pixel meter with a border of 1.
  if (pk >= ValueToPixels(fValue) || pk > Height() - 2) return;
  int i = SegmentCount();
  while (i >= 1 && ColourScaled[size_t(i)] < pk) --i;
  if (i < 1) return;
  TDirectDraw dd(this);
  if (!dd.Ok()) return;
  if (isOn)
    FillRows(pk, pk + 1, SegmentColour(i, true));
  else if (GlyphMeter())
    UpdateGlyph(pk, pk + 1, false);
  else
    FillRows(pk, pk + 1, SegmentColour(i, false));
  dd.Drawn({MeterRect.Left, Top() + pk, MeterRect.Right, Top() + pk + 1});
}

void tVMeter32::SetPeakValue(int32_t v) {
  if (uint16_t(v) == fPeakValue) return;
  // The old line must go while fPeakValue still holds its place, since PaintPeak finds the row
  // from that field.
  PaintPeak(false);
  PreviousPeakValue = fPeakValue;
  fPeakValue = uint16_t(v);
  PaintPeak(true);
  if (OnValueChange) OnValueChange(this);
}

// --- tHMeter32 ---------------------------------------------------------------------

tHMeter32::tHMeter32(ui::TComponent* owner) : tVMeter32(owner) {
  ControlType = ctMeter;
  // While the base constructor ran, virtual calls reached the vertical versions, so the bar and
  // ColourScaled have to be worked out again here.
  SetBounds(Left(), Top(), 66, 8);
  Resize();
}

// At width 66, border 1 and the default positions, 136 gives column 1, 216 gives 42 + 1 = 43 and
// 255 gives 64. Below the floor the result is -1, left of every column, so nothing is lit.
// ColourScaled therefore ascends here: -1, 1, 43, 53.
int tHMeter32::ValueToPixels(int value) {
  value = std::min(value, MaxValue);
  const int p0 = fColourPositions.empty() ? 0 : uint8_t(fColourPositions[0]);
  if (value < p0) return -1;
  if (MaxValue <= p0) return Width() - fBorderSize - 1;
  return (value - p0) * (Width() - 2 * fBorderSize - 1) / (MaxValue - p0) + fBorderSize;
}

void tHMeter32::AdjustMeterRect() {
  const int bs = fBorderSize;
  MeterRect = {rBorder.Left + bs, rBorder.Top + bs, rBorder.Right - bs, rBorder.Bottom - bs};
  if (bs == 0 && GlyphMeter() && HelpContext != 0)
    MeterRect = {MeterRect.Left + 1, MeterRect.Top + 1, MeterRect.Right - 1, MeterRect.Bottom - 1};
  if (fGradSize > 0 && !fGradPositions.empty()) {
    if (fGradFirst)
      MeterRect.Top += fGradSize;
    else
      MeterRect.Bottom -= fGradSize;
  }
}

void tHMeter32::Paint() {
  if (!IsVisible() || !Canvas) return;
  if (fBorderSize > 0) {
    const int bs = fBorderSize;
    DrawFrame3D(*Canvas, {MeterRect.Left - bs, MeterRect.Top - bs, MeterRect.Right + bs, MeterRect.Bottom + bs},
                fBorderColour1, bs, fBorderColour2);
  }
  DrawScaleMarks();
  tIndicator32::Paint();
  if (!GlyphMeter()) {
    // Segments from the right: unlit right of the bar, lit within.
    int right = MeterRect.Right - Left();
    const int x = ValueToPixels(fValue);
    // Column x itself is lit, so the unlit part starts at x + 1. For value 216, x is 43: segment 3
    // fills 53 to 64 unlit, segment 2 fills 44 to 52 unlit and 43 lit, segment 1 fills 1 to 42
    // lit.
    for (int i = SegmentCount(); i >= 1; --i) {
      const int c = ColourScaled[size_t(i)];
      if (x < right) {
        const int s = std::max(x + 1, c);
        if (s < right) {
          FillColumns(s, right - 1, SegmentColour(i, false));
          right = s;
        }
      }
      if (x >= c && c < right) {
        FillColumns(c, right - 1, SegmentColour(i, true));
        right = c;
      }
    }
  }
  PaintPeak(true);
}

bool tHMeter32::FillGlyphBuffer() {
  if (!IsVisible() || !GlyphMeter() || !fBackBuffer || fBackBuffer->Empty() || !Canvas) return false;
  gfx::TBitmap32& bb = *fBackBuffer;
  const int w = bb.Width(), h = bb.Height();
  // The clamp turns the -1 of an empty bar into 0, which leaves the whole buffer to the unlit
  // frame.
  const int x = std::clamp(ValueToPixels(fValue), 0, w);
  bb.CopyPixels(0, 0, {w, 0, w + x, h}, *fGlyphs);
  bb.CopyPixels(x, 0, {x, 0, w, h}, *fGlyphs);
  return true;
}

void tHMeter32::DrawGlyph() {
  if (FillGlyphBuffer()) Canvas->Draw(Left() + fGlyphPosition.X, Top() + fGlyphPosition.Y, *fBackBuffer);
}

void tHMeter32::UpdateGlyphH() {
  if (FullDraw) {
    Invalidate();
    return;
  }
  // FillGlyphBuffer does nothing without a back buffer, so it has to run between this call and
  // DestroyBackBuffer, which takes the result back.
  bool created = CreatedBackBuffer();
  // Only the bar: the border and marks around it stay as they are.
  if (FillGlyphBuffer()) {
    const TPoint at{Left() + fGlyphPosition.X, Top() + fGlyphPosition.Y};
    Canvas->CopyPixels(MeterRect.Left, MeterRect.Top, MeterRect.Offset(-at.X, -at.Y), *fBackBuffer);
  }
  DestroyBackBuffer(created);
}

void tHMeter32::SetValue(int32_t v) {
  const int oldCol = ValueToPixels(fValue);
  v = std::clamp(v, 0, 255);
  const int newCol = ValueToPixels(v);
  const int pk = ValueToPixels(fPeakValue);
  PreviousValue = fValue;
  fValue = v;
  if (oldCol == newCol) return;
  if (OnValueChange) OnValueChange(this);
  if (!IsVisible()) return;
  TDirectDraw dd(this);
  if (!dd.Ok()) return;
  int lo = std::min(oldCol, newCol), hi = std::max(oldCol, newCol);
  const bool on = newCol > oldCol;
  if (!on) ++lo;  // the new end column stays lit
  if (GlyphMeter()) {
    UpdateGlyphH();
    dd.Drawn(MeterRect);
  } else if (SegmentCount() > 0) {
    int i = SegmentCount();
    while (i > 1 && hi < ColourScaled[size_t(i)]) --i;
    // Both ends of the band are filled. Falling from 236 to 216 gives lo 44 after the step above
    // and hi 53: segment 3 clears column 53, segment 2 clears 44 to 52, and column 43 stays lit as
    // the bar's end.
    if (hi >= ColourScaled[size_t(i)]) {
      FillColumns(std::max(lo, ColourScaled[size_t(i)]), hi, SegmentColour(i, on));
      while (i > 1 && lo < ColourScaled[size_t(i)]) {
        const int end = ColourScaled[size_t(i)] - 1;
        --i;
        FillColumns(std::max(lo, ColourScaled[size_t(i)]), end, SegmentColour(i, on));
      }
    }
    dd.Drawn({Left() + lo, MeterRect.Top, Left() + hi + 1, MeterRect.Bottom});
  }
  if (pk >= lo && pk <= hi) PaintPeak(true);
}

void tHMeter32::PaintPeak(bool isOn) {
  if (!IsVisible()) return;
  const int col = ValueToPixels(fPeakValue);
  // Without UseLevel the line is drawn inside the bar too, in the lit colour of its segment.
  if (UseLevel && (fPeakValue < fValue || col <= ValueToPixels(fValue))) return;
  if (col < 0) return;
  // The search ends on the last segment starting at or left of the peak: column 53 belongs to
  // segment 3, column 52 to segment 2.
  int i = SegmentCount();
  if (i < 1) return;
  while (i > 1 && ColourScaled[size_t(i)] > col) --i;
  if (ColourScaled[size_t(i)] > col) return;
  TDirectDraw dd(this);
  if (!dd.Ok()) return;
  // Erasing gives the column back what lies under it: the bar where the
  // peak sat inside it (shown there without UseLevel), else the unlit
  // segment; glyph meters copy it from their picture.
  const bool underBar = col <= ValueToPixels(fValue);
  if (!isOn && GlyphMeter() && !FullDraw) {
    const int gx = col - fGlyphPosition.X;
    const int frame = underBar ? Width() : 0;
    const int gy = MeterRect.Top - Top() - fGlyphPosition.Y;
    Canvas->CopyPixels(Left() + col, MeterRect.Top, gfx::Bounds(gx + frame, gy, 1, MeterRect.Height()), *fGlyphs);
  } else {
    FillColumns(col, col, SegmentColour(i, isOn || underBar));
  }
  dd.Drawn({Left() + col, MeterRect.Top, Left() + col + 1, MeterRect.Bottom});
}
