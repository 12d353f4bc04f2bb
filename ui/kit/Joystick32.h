// The two-axis pad: a knob moved over a back picture sets a left/right
// value (Value) and a front/back value (ValueFB, 0 at the top); a hardware
// stick can be assigned with the same pick-up rules as the horizontal
// slider, on each axis apart. Crosshairs through the knob and the stick are
// drawn and erased in place. GUI thread only.
#pragma once

#include "platform/gfx/Bitmap32.h"
#include "ui/kit/Sliders32.h"

class tJoystick32 : public tHSlider32 {
public:
  explicit tJoystick32(ui::TComponent* owner);

  int32_t ValueFB() const { return fValueFB; }
  // The stick lets go first (as for Value), then MoveStick, then
  // OnValueChange every time.
  virtual void SetValueFB(int32_t v);
  const gfx::TBitmap32& BackGlyph() const { return fBackGlyph; }
  // Copied; with AutoSize the joystick takes the picture's size.
  void SetBackGlyph(const gfx::TBitmap32& picture);
  void LoadBackGlyph(const std::string& fileName);
  void SetBackGlyphResource(int) {}

  int32_t TrackPosFB = 0;
  int32_t JoystickValueFB = -1;
  bool StickStuckFB = false;
  bool Erasing = false;            // DrawTrack erases instead of drawing
  TPoint JoystickPos{-1, -1};      // the stick crosshair, -1 = none (hides the slider's column)
  intptr_t TagFB = 0;
  int32_t TrackLengthFB = 0;

  // Both axes by their deltas, clamped apart; redraws the knob when it
  // moved; true when a value changed.
  bool MoveStick(int dX, int dFB);
  virtual void MoveStickTo(int x, int fb);
  virtual void DrawCrosshair(int x, int fb, TColor colour);
  void MoveStickX(int x) override;
  void MoveStickY(int y) override;
  void UnAssign() override;

  void Resize() override;
  void Paint() override;
  void SetValue(int32_t v) override;
  void DrawGlyph() override;
  void Slide(int x, int y) override;
  void EraseKnob(int d) override;
  void DrawTrack(bool toBackBuffer, int from, int to) override;
  void MarkKnob() override;
  bool MoveKnob(int) override { return false; }

protected:
  int FBToPixels(int v) const { return int((int64_t(uint32_t(v)) * TrackLengthFB + 127) / 256); }
  // A knob's two values moved by a step, each held to 0..255: whether
  // either changed.
  static bool StepKnobValues(int32_t& Value, int32_t& ValueFB, int dX, int dFB);
  void EraseCrosshair(int x, int fb);
  void DrawStick();
  void EraseStick();
  void StickMoved(int x, int y);

  int32_t fValueFB = 0;
  uint8_t fBorder = 1;
  gfx::TBitmap32 fBackGlyph;
};
