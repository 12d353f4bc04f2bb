/*
 * Turns a value in a range into a draggable, page-sized knob, upright first and then sideways.
 * UpdateResponseCurve sizes rKnob and places it with ValueToPixels; drags run the other way, from
 * Slide through DragKnob to a value and on to PlaceKnob and ShowKnob. Paging and dragging end in
 * Change when the value moved, while SetValue by itself raises OnValueChange. The horizontal class
 * swaps the axes and inherits the paging, release and display code.
 */
#include "ui/kit/Scrollers32.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Forms.h"
#include "ui/kit/DirectDraw.h"

namespace {
// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundEven(double x) { return int32_t(std::nearbyint(x)); }
}  // namespace

// --- tVScroller32 -------------------------------------------------------------------

tVScroller32::tVScroller32(ui::TComponent* owner) : tIndicator32(owner) {
  fCurveMax = 100;
  SetText("");
  fNumGlyphs = 1;
  ControlType = ctScroller;
  fGlyphShared = false;
  SetBounds(Left(), Top(), 22, 44);
  Resize();
}

// The strip holds its frames side by side; the max keeps a frame count of 0 from dividing by zero.
int tVScroller32::FrameWidth() const {
  return fGlyphs ? fGlyphs->Width() / std::max(1, int(fNumGlyphs)) : 0;
}

int tVScroller32::MinValue() const { return RoundEven(fCurveMin); }
// The top value is the one whose page ends on CurveMax: 0..100 with a page of 10 gives 91, a page
// of 91..100. A page larger than the range would push this below the minimum, so it is held there,
// which also keeps the bounds of std::clamp in order.
int tVScroller32::MaxValue() const { return std::max(MinValue(), RoundEven(fCurveMax) - fPageSize + 1); }

void tVScroller32::SetPageSize(int32_t v) {
  if (v == fPageSize) return;
  fPageSize = v;
  UpdateResponseCurve();
}

void tVScroller32::SetBackGlyph(const gfx::TBitmap32& picture) {
  fBackGlyph.Assign(picture);
  if (AutoSize && !fBackGlyph.Empty()) SetWidth(fBackGlyph.Width());
  Resize();
}

void tVScroller32::Loaded() {
  tIndicator32::Loaded();
  SetText("");
  Resize();
}

void tVScroller32::Resize() {
  tIndicator32::Resize();
  UpdateResponseCurve();
}

// The buffer covers the whole control, not just the knob, so one redraw paints the new knob and
// wipes the old one.
void tVScroller32::ResizeGlyphs() {
  BackBufferWidth = Width();
  BackBufferHeight = Height();
}

// Spreads the values over the room the knob leaves free, so rKnob must already have its final
// height. With a height of 200, a 20 pixel knob and values 0..91, value 91 gives 180 and the knob
// ends on the lower edge. A page that covers the range pins the knob to the top.
int tVScroller32::ValueToPixels(int value) {
  const double den = double(fCurveMax) - fCurveMin - fPageSize + 1;
  if (den <= 0) return 0;
  return RoundEven((Height() - rKnob.Height()) * (value - double(fCurveMin)) / den);
}

void tVScroller32::UpdateResponseCurve() {
  const double span = double(fCurveMax) - fCurveMin + 1;
  const int fw = FrameWidth();
  // The knob takes the page's share of the height, 200 * 10 / 101 giving 20, but no less than the
  // glyph's own height, so the caps do not overlap. An empty range fills the control.
  const int h = span <= 0 ? Height() : std::max(GlyphHeight(), RoundEven(Height() * double(fPageSize) / span));
  rKnob = gfx::Bounds((Width() - fw + 1) / 2, 0, fw, h);
  // Placed in a second step because ValueToPixels reads the height set just above.
  rKnob = gfx::Bounds(rKnob.Left, ValueToPixels(fValue), fw, h);
  Invalidate();
}

void tVScroller32::SetValue(int32_t v) {
  fValue = std::clamp(v, MinValue(), MaxValue());
  PlaceKnob();
  if (OnValueChange) OnValueChange(this);
}

// SetValue does the clamping, so at an end of the range a page touch leaves the value alone and
// Change stays silent; OnValueChange has fired by then in either case.
void tVScroller32::ScrollPage(int dir) {
  const int32_t before = fValue;
  SetValue(fValue + dir * fPageSize);
  if (fValue != before) Change();
}

bool tVScroller32::DragKnob(int offset) {
  const int32_t before = fValue;
  // Here the full height stands for the full span: at height 200 and range 0..100 an offset of 180
  // gives 101 * 180 / 200 = 90.9, so 91, the top value for a page of 10. Offsets outside the
  // control are legal and end at the clamp.
  const int v = RoundEven(fCurveMin + (double(fCurveMax) - fCurveMin + 1) * offset / std::max(1, Height()));
  fValue = std::clamp(v, MinValue(), MaxValue());
  PlaceKnob();
  return fValue != before;
}

// Expects rKnob to be moved already and its former place in old. Inside a frame it asks the parent
// to repaint both places; elsewhere it draws at once.
void tVScroller32::ShowKnob(const TRect& old) {
  if (!IsVisible() || !Parent()) return;
  if (dynamic_cast<ui::TFrame*>(Parent())) {
    Parent()->InvalidateRect(old.Union(rKnob).Offset(Left(), Top()));
    return;
  }
  TDirectDraw dd(this);
  if (!dd.Ok()) return;
  bool created = CreatedBackBuffer();
  DrawBackground();
  DrawGlyph();
  DestroyBackBuffer(created);
  dd.Drawn(BoundsRect());
}

void tVScroller32::PlaceKnob() {
  const int top = ValueToPixels(fValue);
  // Long ranges put several values on one pixel; then there is nothing to redraw although fValue
  // has changed.
  if (top == rKnob.Top) return;
  const TRect old = rKnob;
  rKnob = rKnob.Offset(0, top - rKnob.Top);
  ShowKnob(old);
}

void tVScroller32::DrawBackground() {
  tIndicator32::DrawBackground();
  if (fBackBuffer && !fBackGlyph.Empty())
    fBackBuffer->StretchDraw(fBackBuffer->BoundsRect(), fBackGlyph.BoundsRect(), fBackGlyph);
}

void tVScroller32::DrawGlyph() {
  if (!IsVisible() || !fBackBuffer || !Canvas) return;
  if (fGlyphs && !fGlyphs->Empty()) {
    // The glyph's height is cut in three: with 30 rows, rows 0..9 and 20..29 are drawn unscaled as
    // caps and 10..19 are stretched between them, to 30 pixels for a knob 50 tall.
    const int fw = FrameWidth(), gh = fGlyphs->Height(), third = gh / 3;
    const int sx = (fNumGlyphs >= 2 && TouchCount > 0) ? fw : 0;
    gfx::TBitmap32& bb = *fBackBuffer;
    const TRect& k = rKnob;
    bb.Draw(k.Left, k.Top, gfx::Bounds(sx, 0, fw, third), *fGlyphs);
    bb.Draw(k.Left, k.Bottom - third, gfx::Bounds(sx, gh - third, fw, third), *fGlyphs);
    bb.StretchDraw({k.Left, k.Top + third, k.Right, k.Bottom - third}, gfx::Bounds(sx, third, fw, third), *fGlyphs);
  }
  Canvas->Draw(Left() + fGlyphPosition.X, Top() + fGlyphPosition.Y, *fBackBuffer);
}

void tVScroller32::Touch(int x, int y) {
  TouchPos = {x, y};
  // A touch beside the knob pages without setting KnobTouched, so sliding on from there does not
  // drag.
  if (y < rKnob.Top) {
    ScrollPage(-1);
  } else if (y > rKnob.Bottom) {
    ScrollPage(1);
  } else {
    // From here on TouchPos.Y is the grab offset. Slide subtracts it, so the knob keeps its place
    // under the finger instead of jumping its top edge there.
    TouchPos.Y = y - rKnob.Top;
    KnobTouched = true;
  }
  tIndicator32::Touch(x, y);
  // With two frames the knob's look depends on TouchCount, so it is repainted even if it has not
  // moved.
  if (fNumGlyphs >= 2 && Parent()) Parent()->InvalidateRect(rKnob.Offset(Left(), Top()));
}

void tVScroller32::Release() {
  KnobTouched = false;
  tIndicator32::Release();
  if (fNumGlyphs >= 2 && Parent()) Parent()->InvalidateRect(rKnob.Offset(Left(), Top()));
}

void tVScroller32::Slide(int, int y) {
  if (KnobTouched && DragKnob(y - TouchPos.Y)) Change();
}

void tVScroller32::MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
  if (UseMouse && IsVisible() && button == ui::TMouseButton::mbLeft) Touch(x, y);
  tIndicator32::MouseDown(button, shift, x, y);
}

void tVScroller32::MouseMove(ui::TShiftState shift, int x, int y) {
  if (UseMouse && IsVisible() && (shift & ui::ssLeft)) Slide(x, y);
  tIndicator32::MouseMove(shift, x, y);
}

void tVScroller32::MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
  if (UseMouse && IsVisible() && button == ui::TMouseButton::mbLeft) Release();
  tIndicator32::MouseUp(button, shift, x, y);
}

// --- tHScroller32 -------------------------------------------------------------------

tHScroller32::tHScroller32(ui::TComponent* owner) : tVScroller32(owner) {
  // The base constructor has laid out an upright scroller, since virtual calls made there do not
  // reach this class; this second layout uses the horizontal overrides.
  SetBounds(Left(), Top(), 44, 22);
  Resize();
}

void tHScroller32::SetBackGlyph(const gfx::TBitmap32& picture) {
  fBackGlyph.Assign(picture);
  if (AutoSize && !fBackGlyph.Empty()) SetHeight(fBackGlyph.Height());
  Resize();
}

int tHScroller32::ValueToPixels(int value) {
  const double den = double(fCurveMax) - fCurveMin - fPageSize + 1;
  if (den <= 0) return 0;
  return RoundEven((Width() - rKnob.Width()) * (value - double(fCurveMin)) / den);
}

void tHScroller32::UpdateResponseCurve() {
  const double span = double(fCurveMax) - fCurveMin + 1;
  const int fw = FrameWidth(), gh = GlyphHeight();
  // The least width is two thirds of a frame, room for the two unscaled caps; the stretched middle
  // may shrink to nothing.
  const int w = span <= 0 ? Width() : std::max(fw * 2 / 3, RoundEven(Width() * double(fPageSize) / span));
  rKnob = gfx::Bounds(0, (Height() - gh + 1) / 2, w, gh);
  rKnob = gfx::Bounds(ValueToPixels(fValue), rKnob.Top, w, gh);
  Invalidate();
}

bool tHScroller32::DragKnob(int offset) {
  const int32_t before = fValue;
  const int v = RoundEven(fCurveMin + (double(fCurveMax) - fCurveMin + 1) * offset / std::max(1, Width()));
  fValue = std::clamp(v, MinValue(), MaxValue());
  PlaceKnob();
  return fValue != before;
}

void tHScroller32::PlaceKnob() {
  const int left = ValueToPixels(fValue);
  if (left == rKnob.Left) return;
  const TRect old = rKnob;
  rKnob = rKnob.Offset(left - rKnob.Left, 0);
  ShowKnob(old);
}

void tHScroller32::DrawGlyph() {
  if (!IsVisible() || !fBackBuffer || !Canvas) return;
  if (fGlyphs && !fGlyphs->Empty()) {
    // The cut runs across the width here: a 30 pixel frame gives a left cap of columns 0..9, a
    // right cap of 20..29 and a stretched 10..19, counted from sx.
    const int fw = FrameWidth(), gh = fGlyphs->Height(), third = fw / 3;
    const int sx = (fNumGlyphs >= 2 && TouchCount > 0) ? fw : 0;
    gfx::TBitmap32& bb = *fBackBuffer;
    const TRect& k = rKnob;
    bb.Draw(k.Left, k.Top, gfx::Bounds(sx, 0, third, gh), *fGlyphs);
    bb.Draw(k.Right - third, k.Top, gfx::Bounds(sx + fw - third, 0, third, gh), *fGlyphs);
    bb.StretchDraw({k.Left + third, k.Top, k.Right - third, k.Bottom}, gfx::Bounds(sx + third, 0, third, gh), *fGlyphs);
  }
  Canvas->Draw(Left() + fGlyphPosition.X, Top() + fGlyphPosition.Y, *fBackBuffer);
}

void tHScroller32::Touch(int x, int y) {
  // A disabled scroller drops the touch before the base class sees it.
  if (!Enabled()) return;
  TouchPos = {x, y};
  if (x < rKnob.Left) {
    ScrollPage(-1);
  } else if (x > rKnob.Right) {
    ScrollPage(1);
  } else {
    TouchPos.X = x - rKnob.Left;
    KnobTouched = true;
  }
  tIndicator32::Touch(x, y);
  if (fNumGlyphs >= 2 && Parent()) Parent()->InvalidateRect(rKnob.Offset(Left(), Top()));
}

void tHScroller32::Slide(int x, int) {
  if (KnobTouched && DragKnob(x - TouchPos.X)) Change();
}
