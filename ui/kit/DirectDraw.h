// Drawing of a drawn control outside the paint cycle: a dragged knob, a
// meter band, a blinking mark. The control's canvas is pointed at its
// form's surface over the whole container, and what was drawn is shown at
// the form's next update without a repaint. Inside a paint (or a direct
// draw already under way) the canvas is left as it is. GUI thread only.
#pragma once

#include "platform/gfx/Types.h"

class tIndicator32;
namespace ui {
class TWinControl;
}

class TDirectDraw {
public:
  explicit TDirectDraw(tIndicator32* control);
  ~TDirectDraw();
  TDirectDraw(const TDirectDraw&) = delete;
  TDirectDraw& operator=(const TDirectDraw&) = delete;

  // False when the control lies on no form: nothing may be drawn.
  bool Ok() const { return ok_; }
  // A rectangle in the container's client (the control's parent)
  // coordinates that was drawn.
  void Drawn(const gfx::TRect& r) { drawn_ = drawn_.Union(r); }

  // Paints of controls mark themselves so that what they call draws
  // through the paint's canvas.
  static void EnterPaint();
  static void LeavePaint();

private:
  ui::TWinControl* container_ = nullptr;
  gfx::TRect drawn_;
  bool ok_ = false;
  bool outer_ = false;
};

// Marks a paint for TDirectDraw for as long as it lives.
struct TPaintScope {
  TPaintScope() { TDirectDraw::EnterPaint(); }
  ~TPaintScope() { TDirectDraw::LeavePaint(); }
  TPaintScope(const TPaintScope&) = delete;
  TPaintScope& operator=(const TPaintScope&) = delete;
};
