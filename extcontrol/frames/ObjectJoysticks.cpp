/*
 * Adds a second knob, level rings and drag rules to the plain joystick, and draws the bar that
 * widens from its middle. Touch decides which knob a drag moves, and Slide keeps to that choice,
 * turns the pointer into raw values from 0 to 255 and calls Change when they changed. Each knob
 * has raw values, a pixel position and a rectangle that must agree, because moves shift the right
 * rectangle by the pixel difference alone. In stereo the whole control is painted here; in mono
 * the base class paints it.
 */
#include "extcontrol/frames/ObjectJoysticks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "console/sessions/ConsoleOptions.h"
#include "platform/gfx/Canvas.h"
#include "ui/kit/DirectDraw.h"

namespace {

// The ring round a knob: three quarters of a circle, opening downwards.
constexpr double kRingStartDegrees = 135.0;
// Screen Y grows downwards, so 135 degrees is the lower left and growing angles run clockwise over
// the top to 405, the lower right.
constexpr double kRingSweepDegrees = 270.0;
constexpr gfx::TColor kMainKnobColour = gfx::clSilver;
constexpr gfx::TColor kRightKnobColour = 0x3399FF;  // orange (0x00BBGGRR)
constexpr gfx::TColor kRingColour = gfx::clWhite;

}  // namespace

// --- tObjectJoystick -----------------------------------------------------------------------

tObjectJoystick::tObjectJoystick(ui::TComponent* owner) : tJoystick32(owner) {}

void tObjectJoystick::Resize() {
  tJoystick32::Resize();
  // Puts the markers together again in case CustomRescale has set them apart while two objects are
  // shown.
  if (fIsStereo) Mark2Pos = Mark1Pos;
  RightTrackPos = ValueToPixels(fRightPan);
  RightTrackPosFB = FBToPixels(fRightDistance);
  // The rectangle is built afresh, centred on the track position; MoveRightKnob later only shifts
  // it, so it relies on this having run for the current size.
  rRightKnob = gfx::Bounds(RightTrackPos + fTrackLeft - fKnobWidth / 2, RightTrackPosFB + fTrackTop - fKnobHeight / 2,
                           fKnobWidth, fKnobHeight);
}

bool tObjectJoystick::MoveRightKnob(int dX, int dFB) {
  const bool changed = StepKnobValues(fRightPan, fRightDistance, dX, dFB);
  const int x = ValueToPixels(fRightPan), y = FBToPixels(fRightDistance);
  // Several raw values can share a pixel. The move then needs no repaint, but the result still
  // says that the value changed, so that Change is not missed.
  if (x == RightTrackPos && y == RightTrackPosFB) return changed;
  rRightKnob = rRightKnob.Offset(x - RightTrackPos, y - RightTrackPosFB);
  RightTrackPos = x;
  RightTrackPosFB = y;
  Invalidate();
  return changed;
}

void tObjectJoystick::SetLeftSubLevel(int32_t v) {
  // Level 0 draws no ring at all, 255 the full sweep.
  fLeftSubLevel = std::clamp(v, 0, 255);
  Invalidate();
}

void tObjectJoystick::SetRightSubLevel(int32_t v) {
  fRightSubLevel = std::clamp(v, 0, 255);
  Invalidate();
}

void tObjectJoystick::SetIsStereo(bool v) {
  fIsStereo = v;
  // The test keeps a repeated call from saving the joined markers. With 5 and 10, the first stereo
  // call saves 10 and sets 5, a second saves nothing, and going back to mono restores 10.
  if (Mark2Pos != Mark1Pos) SavedMark2Pos = Mark2Pos;
  Mark2Pos = v ? Mark1Pos : SavedMark2Pos;
  Invalidate();
}

void tObjectJoystick::SetKnobBitmap(int Side, const gfx::TBitmap32& Bitmap) {
  // The mask keeps the index within the two entries, 0 for the main knob and 1 for the right. An
  // empty bitmap brings back the drawn ellipse.
  fKnobBitmaps[size_t(Side & 1)].Assign(Bitmap);
  Invalidate();
}

void tObjectJoystick::Touch(int x, int y) {
  LastMousePos = {x, y};
  // Settled once per touch, so a drag stays with its knob even when the two cross. Where they
  // overlap the right one is taken, which is also the one painted on top.
  ControllingRight = fIsStereo && fRightEnabled && rRightKnob.Contains(x, y);
  if (!AbsolutePosition) {
    tJoystick32::Touch(x, y);
    return;
  }
  if (!Enabled()) return;
  const TRect& knob = ControllingRight ? rRightKnob : rKnob;
  // In absolute mode a touch beside the knob is ignored, so the object cannot jump to the finger.
  if (!knob.Contains(x, y)) return;
  // The distance from the knob's corner is kept so that Slide can follow the corner and the knob
  // does not leap at the first move.
  fGrab = {x - knob.Left, y - knob.Top};
  tJoystick32::Touch(x, y);
}

void tObjectJoystick::Slide(int x, int y) {
  if (TouchCount <= 0) return;
  bool changed = false;
  if (AbsolutePosition) {
    // Multiplied before dividing to keep the fraction: on a track of 64 pixels, 16 gives 64, and
    // 64 gives 256, held at 255. A track without length gives 0.
    int a = TrackLength > 0 ? std::clamp(((x - fGrab.X) * 256) / TrackLength, 0, 255) : 0;
    int b = TrackLengthFB > 0 ? std::clamp(((y - fGrab.Y) * 256) / TrackLengthFB, 0, 255) : 0;
    // Confined before the comparison, so that dragging on outside the permitted area reports no
    // change while the knob rests at the same point.
    ConfinePoint(a, b);
    if (ControllingRight) {
      if (a != fRightPan || b != fRightDistance) changed = MoveRightKnob(a - fRightPan, b - fRightDistance);
    } else if (a != fValue || b != fValueFB) {
      changed = MoveStick(a - fValue, b - fValueFB);
    }
  } else if (x != LastMousePos.X || y != LastMousePos.Y) {
    // One raw step a pixel.
    const int dx = x - LastMousePos.X, dy = y - LastMousePos.Y;
    changed = ControllingRight ? MoveRightKnob(dx, dy) : MoveStick(dx, dy);
    LastMousePos = {x, y};
  }
  if (changed) Change();
}

void tObjectJoystick::DrawKnobAt(const TRect& Knob, int Side, int Level) {
  // Knob rectangles are relative to the control and the canvas is not, hence the shift.
  const TRect k = Knob.Offset(Left(), Top());
  const gfx::TBitmap32& picture = fKnobBitmaps[size_t(Side & 1)];
  if (!picture.Empty()) {
    Canvas->Draw(k.Left, k.Top, picture);
  } else {
    Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
    Canvas->Brush.Color = Side == 0 ? kMainKnobColour : kRightKnobColour;
    Canvas->Pen.Color = gfx::clBlack;
    Canvas->Ellipse(k);
  }
  if (Level <= 0) return;
  // The ring fills clockwise with the level.
  const double r = fKnobWidth / 2 - 3 + (fKnobWidth < 21 ? 2 : 0);
  const double cx = k.Left + k.Width() / 2.0, cy = k.Top + k.Height() / 2.0;
  // About one point for each 10 degrees: level 255 gives 29, level 1 gives 2. At least two are
  // needed for a line, and they keep steps - 1 below from being zero.
  const int steps = std::max(2, int(kRingSweepDegrees * Level / 255.0 / 10.0) + 2);
  std::vector<gfx::TPoint> arc;
  for (int i = 0; i < steps; ++i) {
    const double deg = kRingStartDegrees + kRingSweepDegrees * Level / 255.0 * i / (steps - 1);
    const double rad = deg * M_PI / 180.0;
    arc.push_back({int(std::lround(cx + r * std::cos(rad))), int(std::lround(cy + r * std::sin(rad)))});
  }
  Canvas->Pen.Color = kRingColour;
  Canvas->Polyline(arc.data(), int(arc.size()));
}

void tObjectJoystick::PaintStereo() {
  if (fBackGlyph.Empty()) {
    Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
    Canvas->Brush.Color = Color();
    Canvas->FillRect(BoundsRect());
  } else {
    Canvas->Draw(Left(), Top(), fBackGlyph);
  }
  DrawCrosshair(TrackPos, TrackPosFB, TrackColour);
  DrawCrosshair(RightTrackPos, RightTrackPosFB, TrackColour);
  // The right knob comes last and lies on top, in agreement with Touch, which tries it first.
  DrawKnobAt(rKnob, 0, fLeftSubLevel);
  DrawKnobAt(rRightKnob, 1, fRightSubLevel);
}

void tObjectJoystick::Paint() {
  if (!IsVisible() || !Canvas) return;
  if (fIsStereo) {
    PaintStereo();
    return;
  }
  tJoystick32::Paint();
}

void tObjectJoystick::DrawGlyph() {
  if (!IsVisible() || !Canvas) return;
  if (fIsStereo) {
    // Both knobs and their crosshairs: the whole control again.
    PaintStereo();
    return;
  }
  DrawTrack(false, 0, 0);
  DrawKnobAt(rKnob, 0, fLeftSubLevel);
  MarkKnob();
}

// --- tAFMJoystick -----------------------------------------------------------------------------

void tAFMJoystick::ConfineToCircle(int& a, int& b) {
  // The added 0.01 keeps both differences from being zero for whole coordinates.
  const double c = 127 - a + 0.01, d = b - 127 + 0.01;
  if (2 * std::sqrt(c * c + d * d) < 255) return;
  // Points 127.5 or more from the centre (127, 127) are drawn back along their own direction to
  // radius 127: the corner (255, 255) becomes (217, 217), and (255, 127) becomes (254, 127).
  const double f = M_PI - std::atan2(c, d);
  a = int(std::lround(127 - 127 * std::sin(f)));
  b = int(std::lround(127 - 127 * std::cos(f)));
}

void tAFMJoystick::ConfinePoint(int& a, int& b) {
  // In the other modes the whole square can be reached.
  if (ConsoleOptions.AFMXYDAValue == 1) ConfineToCircle(a, b);
}

// --- tWidthSlider -----------------------------------------------------------------------------

tWidthSlider::tWidthSlider(ui::TComponent* owner) : tHSlider32(owner) {
  fAutoSize = false;
  // No knob and no track: the bar's width alone shows the value.
  fKnobWidth = 0;
  fKnobHeight = 0;
  fTrackWidth = 0;
  Mark1Pos = 0;
  Mark2Pos = 0;
  SetColor(gfx::clBlack);
}

int tWidthSlider::ValueToPixels(int value) { return std::clamp(value, 0, 255) * std::max(0, Width() - 1) / 255; }

void tWidthSlider::Paint() {
  if (!IsVisible() || !Canvas) return;
  Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
  Canvas->Brush.Color = Color();
  Canvas->FillRect(BoundsRect());
  DrawGlyph();
}

void tWidthSlider::DrawGlyph() {
  if (!IsVisible() || !Canvas) return;
  // The extra pixel leaves a thin line at value 0. On a 64-pixel control 127 gives 31 + 1 = 32
  // pixels, starting 16 from the left, and 255 fills it.
  const int w = ValueToPixels(fValue) + 1;
  Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
  Canvas->Brush.Color = BarColour;
  Canvas->FillRect(gfx::Bounds(Left() + (Width() - w) / 2, Top(), w, Height()));
}

// DrawGlyph paints the bar but clears nothing, so a narrower bar needs the background again, which
// Paint supplies.
void tWidthSlider::EraseKnob(int) { Invalidate(); }

bool tWidthSlider::MoveKnob(int dv) {
  const int v = std::clamp(fValue + dv, 0, 255);
  // A step against either end changes nothing and returns false, without a repaint.
  if (v == fValue) return false;
  fValue = v;
  TrackPos = ValueToPixels(v);
  Invalidate();
  return true;
}
