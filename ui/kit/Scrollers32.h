// Scroll bars for lists and long panels: a knob sized by a page over the
// range CurveMin..CurveMax (no response table), paging on a touch beside
// the knob and dragging on the knob. The knob is cut from a three-part
// glyph (caps and a stretched middle) over a back picture. The touch form
// hands slides to scrollers directly. GUI thread only.
#pragma once

#include "platform/gfx/Bitmap32.h"
#include "ui/kit/Indicators32.h"

class tVScroller32 : public tIndicator32 {
public:
  explicit tVScroller32(ui::TComponent* owner);

  int32_t PageSize() const { return fPageSize; }
  // When changed: stored and the knob laid out again.
  void SetPageSize(int32_t v);
  const gfx::TBitmap32& BackGlyph() const { return fBackGlyph; }
  // Copied; with AutoSize the scroller takes its width (its height when
  // horizontal); then resized.
  virtual void SetBackGlyph(const gfx::TBitmap32& picture);
  bool AutoSize = true;

  TRect rKnob;               // control coordinates
  bool KnobTouched = false;  // the knob is being dragged
  TPoint TouchPos;           // the touch point, or the grab offset in the knob

  // One page back (-1) or on (+1); OnChange when the value changed.
  void ScrollPage(int dir);
  // The value for a knob edge at offset pixels; true when Value changed.
  virtual bool DragKnob(int offset);
  // Moves the knob to the value's position and shows it.
  virtual void PlaceKnob();
  // The lowest and highest value: Round(CurveMin) .. Round(CurveMax) - PageSize + 1.
  int MinValue() const;
  int MaxValue() const;

  void Loaded() override;
  void Resize() override;
  // Clamped to the range; the knob placed; OnValueChange every time.
  void SetValue(int32_t v) override;
  void DrawBackground() override;
  void DrawGlyph() override;
  // Lays the knob out (the range is not a response curve here).
  void UpdateResponseCurve() override;
  void ResizeGlyphs() override;
  void Touch(int x, int y) override;
  void Release() override;
  void Slide(int x, int y) override;
  int ValueToPixels(int value) override;
  bool TouchMove(int x, int y) override {
    Slide(x, y);
    return true;
  }

  void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
  void MouseMove(ui::TShiftState shift, int x, int y) override;
  void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;

protected:
  int FrameWidth() const;
  int GlyphHeight() const { return fGlyphs ? fGlyphs->Height() : 0; }
  void ShowKnob(const TRect& old);

  gfx::TBitmap32 fBackGlyph;
  int32_t fPageSize = 10;
};

class tHScroller32 : public tVScroller32 {
public:
  explicit tHScroller32(ui::TComponent* owner);
  void SetBackGlyph(const gfx::TBitmap32& picture) override;
  bool DragKnob(int offset) override;
  void PlaceKnob() override;
  void DrawGlyph() override;
  void UpdateResponseCurve() override;
  void Touch(int x, int y) override;
  void Slide(int x, int y) override;
  int ValueToPixels(int value) override;
};
