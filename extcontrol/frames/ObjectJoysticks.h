// The drawn controls of the spatial-processor object frames: the object
// joystick, a two-axis pad whose main knob is an object (or the left leg of
// a stereo object) and whose second knob is the right leg, each with a
// ring that fills with a level; and the knobless width bar, whose fill
// grows from the middle with its value. The pictures are drawn by our own
// code. GUI thread only.
#pragma once

#include <array>

#include "platform/gfx/Bitmap32.h"
#include "ui/kit/Joystick32.h"

// The object joystick of the frames. Value and ValueFB are the main knob
// (left-right and front-back, 0 to 255, front-back 0 at the top);
// fRightPan and fRightDistance the right knob of a stereo object.
class tObjectJoystick : public tJoystick32 {
public:
  explicit tObjectJoystick(ui::TComponent* owner);

  // ---- The right knob.
  int32_t fRightPan = 0;
  int32_t fRightDistance = 0;
  int32_t RightTrackPos = 0;
  int32_t RightTrackPosFB = 0;
  TRect rRightKnob;
  // Moves the right knob by (dX, dFB), each value clamped to 0 to 255, and
  // redraws the control when the knob's pixels moved; fires nothing; true
  // when a value changed.
  bool MoveRightKnob(int dX, int dFB);
  // Move only their own axis of the right knob; fire nothing.
  void SetRightPan(int32_t v) { MoveRightKnob(v - fRightPan, 0); }
  void SetRightDistance(int32_t v) { MoveRightKnob(0, v - fRightDistance); }

  // ---- Rings (0 to 255): how far each knob's ring is filled; repaint.
  int32_t LeftSubLevel() const { return fLeftSubLevel; }
  void SetLeftSubLevel(int32_t v);
  int32_t RightSubLevel() const { return fRightSubLevel; }
  void SetRightSubLevel(int32_t v);

  // ---- Stereo: a second knob is shown; the second marker goes onto the
  // first while stereo and comes back when mono. Repaints.
  bool IsStereo() const { return fIsStereo; }
  void SetIsStereo(bool v);
  // The right knob may be dragged (only stored).
  bool RightEnabled() const { return fRightEnabled; }
  void SetRightEnabled(bool v) { fRightEnabled = v; }
  // Absolute: a finger drags the knob it lands on; relative: a finger
  // anywhere moves the knob by its own movement.
  bool AbsolutePosition = true;
  // The touch in progress holds the right knob.
  bool ControllingRight = false;
  int32_t SavedMark2Pos = 0;
  // The knob pictures (0 the main knob, 1 the right one); empty: drawn.
  gfx::TBitmap32* GetKnobBitmap(int Side) { return &fKnobBitmaps[size_t(Side & 1)]; }
  void SetKnobBitmap(int Side, const gfx::TBitmap32& Bitmap);

  void Resize() override;
  void Paint() override;
  void DrawGlyph() override;
  // Absolute mode: counts only on a knob (the right one while stereo and
  // enabled); relative mode: the slider's touch anywhere.
  void Touch(int x, int y) override;
  // Moves the held knob (absolute: to the finger, relative: by the
  // finger's movement) and fires OnChange when a value changed.
  void Slide(int x, int y) override;

protected:
  // A finger position (raw values of both axes) before it moves the main
  // knob; the AFM joystick keeps it inside its distance circle.
  virtual void ConfinePoint(int& a, int& b) { (void)a, (void)b; }
  int FBPixels(int v) const { return FBToPixels(v); }
  void DrawKnobAt(const TRect& Knob, int Side, int Level);
  void PaintStereo();

  int32_t fLeftSubLevel = 0;
  int32_t fRightSubLevel = 0;
  bool fIsStereo = false;
  bool fRightEnabled = true;
  TPoint fGrab;  // the finger's offset in the held knob
  std::array<gfx::TBitmap32, 2> fKnobBitmaps;
};

// The joystick of the AFM object frame: in distance/azimuth mode (console
// option AFMXYDAValue 1) the main knob stays inside the circle of radius
// 127 round the centre.
class tAFMJoystick : public tObjectJoystick {
public:
  using tObjectJoystick::tObjectJoystick;
  // The point a finger at raw values (a, b) gives the main knob.
  static void ConfineToCircle(int& a, int& b);

protected:
  void ConfinePoint(int& a, int& b) override;
};

// The L-ISA, d&b and Meyer object joysticks: the family's mechanics.
class tLISAJoystick : public tObjectJoystick {
public:
  using tObjectJoystick::tObjectJoystick;
};
class tDnBJoystick : public tObjectJoystick {
public:
  using tObjectJoystick::tObjectJoystick;
};
class tMeyerJoystick : public tObjectJoystick {
public:
  using tObjectJoystick::tObjectJoystick;
};

// The knobless width bar: as high as the control, as wide as the value's
// place on the track, centred, so that it grows from the middle to both
// sides with the value.
class tWidthSlider : public tHSlider32 {
public:
  explicit tWidthSlider(ui::TComponent* owner);
  int ValueToPixels(int value) override;
  void Paint() override;
  void DrawGlyph() override;
  void EraseKnob(int d) override;
  bool MoveKnob(int dv) override;
  // The bar's colour.
  TColor BarColour = gfx::clWhite;
};
