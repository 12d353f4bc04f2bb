// The display's window of one form (SDL), private to the form layer.
#pragma once

#include <memory>

#include "platform/gfx/Bitmap32.h"

namespace ui {

class TCustomForm;

// A form that goes leaves the screen layout.
void ForgetScreenPlace(TCustomForm* form);

class TFormWindow {
public:
  // None when no display is open.
  static std::unique_ptr<TFormWindow> Create(TCustomForm* form);
  ~TFormWindow();
  // Marks an area of the form as due on the window; Flush puts what is due
  // on the window. A repaint never waits for the window system: many
  // repaints between two pumps go out as one.
  void Present(const gfx::TRect& formRect);
  void Flush();
  // How often the window system has been given pixels.
  uint64_t Flushes() const { return flushes_; }
  void SetVisible(bool visible);
  // The window stays above the others (or no longer does).
  void SetTopmost(bool on);
  void SetBounds(int left, int top, int width, int height);
  // Where the window lies on the display and how much its form's pixels
  // are scaled there; set when the form has a place in the screen layout.
  void Place(int left, int top, double scale);
  double Scale() const { return scale_; }
  unsigned long NativeId() const;
  bool ReadPixels(gfx::TBitmap32& out) const;
  uint32_t WindowId() const { return id_; }
  TCustomForm* Form() const { return form_; }

private:
  TFormWindow() = default;
  TCustomForm* form_ = nullptr;
  void* window_ = nullptr;  // SDL_Window
  uint32_t id_ = 0;
  gfx::TRect due_;
  bool placed_ = false;
  // A window over a placed screen: its form's bounds are that screen's
  // points, shown at the screen's place and scale.
  bool onScreen_ = false;
  int placedLeft_ = 0, placedTop_ = 0;
  double scale_ = 1.0;
  uint64_t flushes_ = 0;
};

}  // namespace ui
