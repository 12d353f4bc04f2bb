/*
 * Draws a knob that moves on two axes, its raw values fValue and fValueFB, and lays over it the
 * lines of a stick that reports its own position. Finger moves, set values and coupled stick
 * readings all go through MoveStick, which clamps and stores the values and redraws the knob if
 * its pixels change. A stick reading takes hold of an axis once it passes the knob's value there;
 * until then it moves just its own lines. Partial redraws erase at the old position before the new
 * one is stored, then restore what the erasing cut through.
 */
#include "ui/kit/Joystick32.h"

#include <algorithm>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Sys.h"
#include "ui/kit/DirectDraw.h"

tJoystick32::tJoystick32(ui::TComponent* owner) : tHSlider32(owner) {
  ControlType = ctJoystick;
  fAutoSize = false;
  fTrackWidth = 0;
  fKnobWidth = 9;
  fKnobHeight = 9;
  SetColor(gfx::clBlack);
  TrackColour = gfx::clSilver;
  SetBounds(Left(), Top(), 48, 48);
  Resize();
}

// The two-axis geometry is set after the base Resize so that it stands. Track positions count from
// the knob's centre at its lowest position, and rKnob is relative to the control, not the parent.
// With width 48, knob 9 and border 0, the track starts at 4 and is 39 long; TrackPos 10 puts the
// knob's left edge at 10 + 4 - 4 = 10.
void tJoystick32::Resize() {
  tHSlider32::Resize();
  fTrackLeft = fBorder + fKnobWidth / 2;
  fTrackTop = fBorder + fKnobHeight / 2;
  TrackLength = Width() - fKnobWidth - 2 * fBorder;
  TrackLengthFB = Height() - fKnobHeight - 2 * fBorder;
  TrackPos = ValueToPixels(fValue);
  TrackPosFB = FBToPixels(fValueFB);
  Mark2Pos = fKnobWidth - 1;
  rKnob = gfx::Bounds(TrackPos + fTrackLeft - fKnobWidth / 2, TrackPosFB + fTrackTop - fKnobHeight / 2, fKnobWidth,
                      fKnobHeight);
  fGlyphPosition = {rKnob.Left, rKnob.Top};
}

void tJoystick32::SetBackGlyph(const gfx::TBitmap32& picture) {
  fBackGlyph.Assign(picture);
  if (fAutoSize && !fBackGlyph.Empty())
    SetBounds(Left(), Top(), fBackGlyph.Width(), fBackGlyph.Height());
  else
    Invalidate();
}

void tJoystick32::LoadBackGlyph(const std::string& fileName) {
  gfx::TBitmap32 b;
  if (b.LoadFromFile(fileName)) SetBackGlyph(b);
}

// A value from elsewhere breaks the stick's hold only if it differs from the last stick reading
// and the stick has been quiet for longer than kStickReleaseMs. Forgetting that reading (-1) means
// the stick must pass the knob again to regain hold. OnValueChange fires even when the value stays
// the same.
void tJoystick32::SetValue(int32_t v) {
  if (v != JoystickValue && StickStuck && sys::GetTickCount() - StickMoveTime > kStickReleaseMs) {
    StickStuck = false;
    JoystickValue = -1;
  }
  MoveStick(v - fValue, 0);
  if (OnValueChange) OnValueChange(this);
}

void tJoystick32::SetValueFB(int32_t v) {
  if (v != JoystickValueFB && StickStuckFB && sys::GetTickCount() - StickMoveTime > kStickReleaseMs) {
    StickStuckFB = false;
    JoystickValueFB = -1;
  }
  MoveStick(0, v - fValueFB);
  if (OnValueChange) OnValueChange(this);
}

// Moves both axes in one redraw and raises neither Change nor OnValueChange itself. Out-of-range
// input is clamped later, in MoveStick.
void tJoystick32::MoveStickTo(int x, int fb) {
  x = int16_t(x);
  fb = int16_t(fb);
  if (x == fValue && fb == fValueFB) return;
  MoveStick(x - fValue, fb - fValueFB);
}

// Returns whether a clamped value really changed: 250 plus 10 gives 255 and true, a further 10
// gives false.
bool tJoystick32::StepKnobValues(int32_t& Value, int32_t& ValueFB, int dX, int dFB) {
  const int32_t v = std::clamp(Value + dX, 0, 255), fb = std::clamp(ValueFB + dFB, 0, 255);
  const bool changed = v != Value || fb != ValueFB;
  Value = v;
  ValueFB = fb;
  return changed;
}

bool tJoystick32::MoveStick(int dX, int dFB) {
  const bool changed = StepKnobValues(fValue, fValueFB, dX, dFB);
  const int np = ValueToPixels(fValue), npfb = FBToPixels(fValueFB);
  // Several raw values can share a pixel, so the result reports the raw change even when nothing
  // is redrawn.
  if (np == TrackPos && npfb == TrackPosFB) return changed;
  auto place = [&] {
    // The offset is taken from the old TrackPos and TrackPosFB, so the rectangle must move before
    // they are overwritten.
    rKnob = rKnob.Offset(np - TrackPos, npfb - TrackPosFB);
    fGlyphPosition = {rKnob.Left, rKnob.Top};
    TrackPos = np;
    TrackPosFB = npfb;
  };
  if (!IsVisible()) {
    place();
    return changed;
  }
  TDirectDraw dd(this);
  if (!dd.Ok()) {
    place();
    return changed;
  }
  // EraseKnob works from the old rKnob and track positions, so it has to run before place().
  EraseKnob(0);
  place();
  DrawGlyph();
  DrawStick();  // the stick's lines lie over the knob, as in a paint
  dd.Drawn(BoundsRect());
  return changed;
}

void tJoystick32::Slide(int x, int y) {
  if (ControlType == ctJoystick && TouchCount > 0 && (x != LastMousePos.X || y != LastMousePos.Y)) {
    // One pixel of finger travel is one raw step, whatever the track length. LastMousePos advances
    // even at a limit, so the knob turns back as soon as the finger does.
    if (MoveStick(x - LastMousePos.X, y - LastMousePos.Y)) Change();
    LastMousePos = {x, y};
  }
}

// Coordinates are track pixels; a negative one leaves out that line. The lines span the whole
// control, not just the track.
void tJoystick32::DrawCrosshair(int x, int fb, TColor colour) {
  if (!IsVisible() || !Canvas) return;
  Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
  Canvas->Brush.Color = colour;
  if (fb >= 0) Canvas->FillRect(gfx::Bounds(Left(), Top() + fTrackTop + fb, Width(), 1));
  if (x >= 0) Canvas->FillRect(gfx::Bounds(Left() + fTrackLeft + x, Top(), 1, Height()));
}

void tJoystick32::EraseCrosshair(int x, int fb) {
  if (!IsVisible() || !Canvas) return;
  if (fBackGlyph.Empty()) {
    DrawCrosshair(x, fb, Color());
    return;
  }
  const int row = fTrackTop + fb, col = fTrackLeft + x;
  // The source rectangle is in the control's own coordinates, the target in the parent's, hence
  // Left() and Top() on the target alone.
  if (fb >= 0) Canvas->CopyPixels(Left(), Top() + row, gfx::Bounds(0, row, Width(), 1), fBackGlyph);
  if (x >= 0) Canvas->CopyPixels(Left() + col, Top(), gfx::Bounds(col, 0, 1, Height()), fBackGlyph);
}

void tJoystick32::DrawTrack(bool toBackBuffer, int, int) {
  if (toBackBuffer) return;  // the crosshair lies on the canvas only
  if (Erasing)
    EraseCrosshair(TrackPos, TrackPosFB);
  else
    DrawCrosshair(TrackPos, TrackPosFB, TrackColour);
}

void tJoystick32::MarkKnob() {
  if (!IsVisible() || !Canvas || Mark1Pos == Mark2Pos) return;
  Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
  Canvas->Brush.Color = (TouchCount > 0 && TouchedKnobs32().FlashState) ? FlashColour : MarkColour;
  const int x0 = Left() + rKnob.Left, y0 = Top() + rKnob.Top;
  Canvas->FillRect({x0 + Mark1Pos, y0 + fKnobHeight / 2, x0 + Mark2Pos, y0 + fKnobHeight / 2 + 1});
  Canvas->FillRect({x0 + fKnobWidth / 2, y0 + Mark1Pos, x0 + fKnobWidth / 2 + 1, y0 + Mark2Pos});
}

void tJoystick32::DrawGlyph() {
  if (!IsVisible() || !Canvas) return;
  // The crosshair goes first, so that the knob covers its crossing and the marks end up on top.
  DrawTrack(false, 0, 0);
  TRect k = rKnob.Offset(Left(), Top());
  if (!fGlyphs || fGlyphs->Empty()) {
    Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
    Canvas->Brush.Color = gfx::clSilver;
    Canvas->FillRect(k);
    DrawFrame3D(*Canvas, k, gfx::clWhite, 1, gfx::clGray);
  } else {
    Canvas->Draw(k.Left, k.Top, *fGlyphs);
  }
  MarkKnob();
}

void tJoystick32::EraseKnob(int) {
  if (!IsVisible() || !Canvas) return;
  // Erasing switches DrawTrack to restoring the background for this one call; left set, later
  // paints would wipe the crosshair instead of drawing it.
  Erasing = true;
  DrawTrack(false, 0, 0);
  Erasing = false;
  TRect k = rKnob.Offset(Left(), Top());
  if (fBackGlyph.Empty()) {
    Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
    Canvas->Brush.Color = Color();
    Canvas->FillRect(k);
  } else {
    Canvas->CopyPixels(k.Left, k.Top, rKnob, fBackGlyph);
  }
  // Clearing the knob and its crosshair may have cut the stick's lines, so they are drawn again.
  DrawStick();
}

void tJoystick32::DrawStick() {
  if (JoystickPos.X >= 0 || JoystickPos.Y >= 0) DrawCrosshair(JoystickPos.X, JoystickPos.Y, gfx::clLime);
}

void tJoystick32::EraseStick() {
  if (JoystickPos.X < 0 && JoystickPos.Y < 0) return;
  EraseCrosshair(JoystickPos.X, JoystickPos.Y);
  // The erased lines crossed the knob and its crosshair: draw them again.
  DrawGlyph();
}

void tJoystick32::Paint() {
  if (!IsVisible() || !Canvas) return;
  if (fBackGlyph.Empty()) {
    Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
    Canvas->Brush.Color = Color();
    Canvas->FillRect(BoundsRect());
  } else {
    Canvas->Draw(Left(), Top(), fBackGlyph);
  }
  tHSlider32::Paint();
  DrawStick();
}

void tJoystick32::StickMoved(int x, int y) {
  if (!IsVisible()) return;
  TDirectDraw dd(this);
  if (!dd.Ok()) return;
  // EraseStick reads JoystickPos, so the old position must still be there when it runs.
  EraseStick();
  JoystickPos = {x, y};
  DrawStick();
  dd.Drawn(BoundsRect());
}

void tJoystick32::MoveStickX(int x) {
  // The stick takes hold when it reaches the knob from below or passes it from above. With the
  // knob at 120 and the last reading 100, 110 does not hold but 125 does; with the last reading
  // 150, 130 does not but 110 does. After -1 there is no earlier side to compare, so the first
  // reading is just recorded.
  if (!StickStuck && StickEnabled) StickStuck = (fValue < JoystickValue) != (JoystickValue != -1 && x >= fValue);
  if (StickStuck && MoveStick(x - fValue, 0)) Change();
  // Stamped even for a repeated reading, and shared by both axes, so activity on either one delays
  // release on both.
  StickMoveTime = sys::GetTickCount();
  if (x == JoystickValue) return;
  JoystickValue = x;
  const int column = ValueToPixels(x);
  if (column != JoystickPos.X) StickMoved(column, JoystickPos.Y);
}

void tJoystick32::MoveStickY(int y) {
  if (!StickStuckFB && StickEnabled)
    StickStuckFB = (fValueFB < JoystickValueFB) != (JoystickValueFB != -1 && y >= fValueFB);
  if (StickStuckFB && MoveStick(0, y - fValueFB)) Change();
  StickMoveTime = sys::GetTickCount();
  if (y == JoystickValueFB) return;
  // Stored after the hold test above, which needs the previous reading.
  JoystickValueFB = y;
  const int row = FBToPixels(y);
  if (row != JoystickPos.Y) StickMoved(JoystickPos.X, row);
}

void tJoystick32::UnAssign() {
  if (IsVisible()) {
    TDirectDraw dd(this);
    if (dd.Ok()) {
      // The lines are erased while JoystickPos still locates them; the knob and its values stay as
      // they are.
      EraseStick();
      dd.Drawn(BoundsRect());
    }
  }
  JoystickValue = -1;
  JoystickValueFB = -1;
  JoystickPos = {-1, -1};
  StickStuck = false;
  StickStuckFB = false;
}
