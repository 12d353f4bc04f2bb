// The drawn faders: `tVSlider32`, a knob travelling along a track over a
// scale of marks, dragged one raw step per pixel and repainted in place
// (only the knob goes through the back buffer; the strip it uncovers is
// invalidated for the parent to repaint); `tHSlider32`, the same sideways
// with the pick-up of an external stick; and `tTouchedKnobs32`, the knobs
// touched now, whose mark lines blink together when the main form's repeat
// timer calls Flash. Rotaries and joysticks derive these classes.
// GUI thread only.
#pragma once

#include <string>

#include "core/lib/KXList.h"
#include "ui/kit/Indicators32.h"

class tVSlider32 : public tIndicator32 {
public:
  explicit tVSlider32(ui::TComponent* owner);
  ~tVSlider32() override;

  // Published properties. The geometry setters invalidate; those marked
  // "resizes" lay the slider out again.
  bool AutoSize() const { return fAutoSize; }
  void SetAutoSize(bool v);
  const tNumberString& GradPositions() const { return fGradPositions; }
  void SetGradPositions(const tNumberString& positions);  // at most 15; resizes
  TColor GradColour() const { return fGradColour; }
  void SetGradColour(TColor c);
  int GradStart() const { return Grad1Pos; }
  void SetGradStart(int v);  // resizes
  int GradEnd() const { return Grad2Pos; }
  void SetGradEnd(int v);  // resizes
  bool GradFirst() const { return fGradFirst; }
  void SetGradFirst(bool v) { fGradFirst = v; }
  int TrackWidth() const { return fTrackWidth; }
  void SetTrackWidth(int v);
  // The graphics panels' sliders: a plain dark track three wide, no marks,
  // no end mark, no flash, over a raw range of 0 to 255; sized by hand.
  void SetPlainTrack();
  int KnobWidth() const { return fKnobWidth; }
  void SetKnobWidth(int v);
  int KnobHeight() const { return fKnobHeight; }
  void SetKnobHeight(int v);  // also resets rKnob to the knob's size at (0, 0)
  int TrackLeft() const { return fTrackLeft; }
  void SetTrackLeft(int v);  // also resets rKnob
  int TrackTop() const { return fTrackTop; }
  void SetTrackTop(int v);
  bool ControlEnabled() const { return fControlEnabled; }
  void SetControlEnabled(bool v);  // sets Enabled alike

  // Public fields.
  std::string TrackEndText;  // first label, a NUL character, second label
  TRect rKnob;               // control coordinates
  TPoint LastMousePos;
  TColor FlashColour = gfx::clBlack;
  TColor MarkColour = gfx::clWhite;
  TColor TrackColour = gfx::clBlack;
  int32_t TrackLength = 0;  // pixels of travel (rotaries: degrees of arc)
  int32_t TrackPos = 0;     // pixel offset of Value (rotaries: packed arc point)
  int32_t Mark1Pos = 1;
  int32_t Mark2Pos = 0;
  int32_t FlashPos = 0;
  int32_t TrackEndMark = 0;
  bool UseColorAsBackground = false;

  // Moves the knob by dv raw steps (clamped) and repaints it through the
  // back buffer; fires nothing; true when Value changed.
  virtual bool MoveKnob(int dv);
  // Invalidates on the parent what a knob move of d pixels uncovered.
  virtual void EraseKnob(int d);
  // Marks, track and end marks between From and To (rows or columns),
  // onto the canvas or, in knob coordinates, into the back buffer.
  virtual void DrawTrack(bool toBackBuffer, int from, int to);
  // The mark line across the knob; blinks in FlashColour while touched.
  virtual void MarkKnob();
  // MarkKnob outside the paint cycle (the blinking, the release).
  void MarkKnobNow();

  // tIndicator32.
  void Loaded() override;
  void Resize() override;
  void Paint() override;
  // MoveKnob, then OnValueChange, every time.
  void SetValue(int32_t v) override;
  void DrawBackground() override;
  void DrawGlyph() override;
  void Touch(int x, int y) override;
  void Release() override;
  void Slide(int x, int y) override;
  int ValueToPixels(int value) override;

  void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
  void MouseMove(ui::TShiftState shift, int x, int y) override;
  void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;

protected:
  virtual bool Horizontal() const { return false; }
  // Rotaries fill their back buffer from under the whole control.
  virtual bool WholeControlBackground() const { return false; }
  // A line between two points on the canvas (last pixel left out) or into
  // the back buffer in knob coordinates (last pixel drawn).
  void TrackLine(bool toBackBuffer, int x1, int y1, int x2, int y2, TColor colour);
  void PlaceKnob();  // rKnob and the glyph position from TrackPos

  TColor fGradColour = gfx::clWhite;
  int32_t fKnobWidth = 0;
  int32_t fKnobHeight = 0;
  int32_t Grad1Pos = 0;
  int32_t Grad2Pos = 0;
  int32_t fTrackWidth = 0;
  int32_t fTrackLeft = 0;
  int32_t fTrackTop = 0;
  tNumberString fGradPositions;
  bool fGradFirst = false;
  bool fControlEnabled = true;
  bool fAutoSize = true;
};

class tHSlider32 : public tVSlider32 {
public:
  explicit tHSlider32(ui::TComponent* owner);

  int32_t JoystickValue = -1;  // last stick value, -1 = none
  int32_t JoystickPos = -1;    // column of the stick line, -1 = none
  bool StickStuck = false;     // the slider follows the stick
  bool StickEnabled = true;    // pick-up allowed
  uint32_t StickMoveTime = 0;  // tick count of the last stick movement

  // The external stick: ends snap (above 252 is 256, below 3 is 0); the
  // slider picks the stick up once it passes over the value and then
  // follows it, firing OnChange on every call.
  virtual void MoveStickX(int x);
  virtual void MoveStickY(int) {}
  // Forgets the stick and its line.
  virtual void UnAssign();

  void Paint() override;
  // A program value other than the stick's, more than 500 ms after the
  // stick last moved, lets go of the stick first.
  void SetValue(int32_t v) override;
  void Slide(int x, int y) override;
  void EraseKnob(int d) override;
  void DrawTrack(bool toBackBuffer, int from, int to) override;
  void MarkKnob() override;
  bool MoveKnob(int dv) override;

protected:
  bool Horizontal() const override { return true; }
  void DrawStickLine();
  void InvalidateStickLine();
};

// How long a stuck stick holds the control against program values.
constexpr uint32_t kStickReleaseMs = 500;

// The knobs touched now. Holds, never owns, its knobs.
class tTouchedKnobs32 : public tKXList {
public:
  tTouchedKnobs32();
  bool FlashState = false;
  // Sets FlashState and redraws the mark of every listed knob.
  void Flash(bool isOn);
  void* LoadItem(tKXStream&) override;
  void StoreItem(tKXStream&, void*) override;
  tVSlider32* Knob(int i) const { return static_cast<tVSlider32*>(Items(i)); }
};
tTouchedKnobs32& TouchedKnobs32();
