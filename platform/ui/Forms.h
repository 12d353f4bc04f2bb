// Forms and the containers that carry drawn controls: panels, frames and
// the 32-bit image control. Every form paints into its own 32-bit surface;
// a display (SDL windows) shows it, or nothing does when running headless.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <memory>

#include "platform/gfx/Bitmap32.h"
#include "platform/ui/Controls.h"

namespace ui {

// The touch-screen message: state in the low byte of wParam (1 first
// touch, 3 move, 0 release), x in the low and y in the high 16 bits of
// lParam, in form client coordinates.
constexpr sys::UINT UM_TOUCHSCREEN = sys::UM_TOUCH;
enum : uint8_t { tsRelease = 0, tsTouch = 1, tsMove = 3 };
inline sys::LPARAM TouchPoint(int x, int y) { return sys::LPARAM((uint32_t(y & 0xFFFF) << 16) | uint32_t(x & 0xFFFF)); }

enum class TFormBorderStyle { bsNone, bsSingle };

class TFormWindow;  // the display's window of a form

class TCustomForm : public TWinControl {
public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;

  TFormBorderStyle BorderStyle = TFormBorderStyle::bsNone;
  // The layered window's opacity, 255 opaque. A window of its own carries
  // it in the alpha of its painted pixels; a form inside another form is
  // blended at this opacity over what lies under it.
  uint8_t AlphaBlendValue = 255;
  void SetAlphaBlendValue(uint8_t v);
  void SetBounds(int left, int top, int width, int height) override;

  // The painted picture of the whole client area. It takes the form's size
  // when first asked for after a change: a form that is made and never
  // painted (the hidden meter forms of a bridge) holds no picture.
  gfx::TBitmap32& Surface() {
    if (surface_.Width() != Width() || surface_.Height() != Height()) surface_.SetSize(Width(), Height());
    return surface_;
  }
  // Paints what is invalid now (when the form is showing) and shows it.
  void Update();
  // Paints everything, showing or not (tests, screenshots).
  void PaintAll();
  void InvalidateFormRect(const TRect& formRect);
  // What the next Update paints lies within this rectangle; it paints only
  // the areas invalidated in it (DirtyParts), not the room between them.
  TRect DirtyRect() const { return dirty_; }
  const std::vector<TRect>& DirtyParts() const { return dirtyParts_; }
  // A rectangle already drawn on the surface outside the paint cycle: the
  // next Update shows it on the display without painting it again.
  void PresentFormRect(const TRect& formRect);
  TRect PresentRect() const { return present_; }
  bool SaveToPNG(const std::string& fileName);

  void Show();
  void Hide();
  void Close() { Hide(); }
  TNotifyEvent OnShow, OnHide, OnPaint;

  // Focus of the form's controls.
  TWinControl* ActiveControl() const { return active_; }
  void SetActiveControl(TWinControl* c);
  void FocusRemoved(TWinControl* c);

  void WndProc(sys::TMessage& msg) override;
  // A touch that hit no control (state, form client coordinates).
  virtual void TouchForm(int touchState, int x, int y);
  // The control pressed by the touch in progress, or none.
  TControl* TouchedControl() const { return touched_; }
  // Descends panels, frames and image controls, last child first.
  TControl* FindTouchControl(int x, int y) const;

  // Mouse input from the display, in form client coordinates; the control
  // pressed keeps the mouse until the button is released (SetCaptureControl
  // hands it on meanwhile).
  enum class TMouseAction { Down, Move, Up, DblClick };
  void MouseInput(TMouseAction action, TMouseButton button, TShiftState shift, int x, int y);
  void KeyInput(char key);
  // A key of the keyboard: an accelerator's command, else the focused
  // control's KeyDown; then what it changed is shown.
  void KeyDownInput(int key, TShiftState shift);
  // A turn of the mouse wheel over the form (form client coordinates):
  // the form's MouseWheelHandler takes it; then what it changed is shown.
  void MouseWheelInput(TShiftState shift, int wheelDelta, int x, int y);
  // The framework's wheel hook: runs OnMouseWheel; true when handled.
  virtual bool MouseWheelHandler(TShiftState shift, int wheelDelta, int x, int y);
  TMouseWheelEvent OnMouseWheel;

  void ControlRemoved(TControl* c);
  TFormWindow* Window() const { return window_.get(); }

  // The form's window stays above every other window. Only a form with a
  // window of its own has one: a form inside another is drawn there.
  bool Topmost() const { return topmost_; }
  void SetTopmost(bool on);
  // Moves the form into another form (a screen), or with none out of its
  // form onto the desktop in a window of its own; its bounds are the
  // caller's to set (DesktopOrigin gives where it stood). A shown form stays
  // shown where it goes.
  void MoveToParent(TWinControl* parent);
  // Where the form's own (0, 0) lies on the desktop: its place in the forms
  // that hold it plus the place of the outermost one.
  TPoint DesktopOrigin() const;

protected:
  void PaintBackground() override;

private:
  friend class TFormWindow;
  friend void SetCaptureControl(TControl* c);
  gfx::TBitmap32 surface_;
  TRect dirty_;
  std::vector<TRect> dirtyParts_;
  TRect present_;
  TWinControl* active_ = nullptr;
  TControl* touched_ = nullptr;
  TControl* captured_ = nullptr;
  std::unique_ptr<TFormWindow> window_;
  bool topmost_ = false;
};

class TForm : public TCustomForm {
public:
  using TCustomForm::TCustomForm;
};

// The control takes the rest of the press in progress, the moves and the
// release, wherever it lies: on another form too, when a drag has carried
// it onto another screen, it takes the points the pressed form's window
// reports where that form shows them. Nothing without a press in progress.
void SetCaptureControl(TControl* c);

// Where a point of a form (its client pixels; beyond its edges too, as the
// window holding a drag reports them) lies on another form, as the display
// shows the two: through the places and scales of their windows, or,
// where either has none, through their places on the desktop. A form
// inside another counts by its place there.
TPoint FormPointOnForm(const TCustomForm* From, TPoint P, const TCustomForm* To);

class TPanel : public TWinControl {
public:
  explicit TPanel(TComponent* owner);
  bool IsTouchContainer() const override { return true; }
};

// A frame is transparent: what lies under it is its parent's.
class TFrame : public TWinControl {
public:
  explicit TFrame(TComponent* owner);
  bool IsTouchContainer() const override { return true; }

protected:
  void PaintBackground() override {}
};

// The 32-bit image control: shows its bitmap at the top-left corner.
class TImage32 : public TWinControl {
public:
  explicit TImage32(TComponent* owner);
  bool IsTouchContainer() const override { return true; }
  gfx::TBitmap32 Bitmap;

protected:
  void PaintBackground() override;
};

// The program's keyboard accelerators, as the window system's accelerator
// table: a key pressed on any form with exactly the entry's Shift, Ctrl and
// Alt is sent to the target form as WM_COMMAND (the command in the low word
// of wParam, 1 in the high word) instead of reaching the form's controls.
// One table for the program: a new one replaces it, and it goes with its
// target form. GUI thread only.
struct TAccelerator {
  int Key;  // a virtual key code (VK_F1, 'A', ...)
  TShiftState Shift;
  uint16_t Command;
};
void SetAccelerators(TCustomForm* Target, std::vector<TAccelerator> Table);

// The display of the forms. Headless (the default, and always when the
// environment variable TARSINE_HEADLESS is set to anything but 0) nothing is
// shown; OpenDisplay switches to SDL windows: borderless 1024 by 768 screen
// forms, or normal windows in a windowed run.
bool OpenDisplay(bool windowed);
void CloseDisplay();
bool DisplayOpen();
// Holds a saved window placement to the displays' area (headless, to the
// console's four screens side by side): never larger than the area, never
// outside it.
void KeepOnDisplays(int& left, int& top, int& width, int& height);
// Handles waiting window-system events (mouse, touch, keys, exposure).
// The display also does this from a 10 ms timer of the message loop.
void PumpDisplayEvents();
// The window system's id of a form's window (0 when none) and its pixels
// read back from the window system.
unsigned long NativeWindowId(TCustomForm* form);
bool ReadWindowPixels(TCustomForm* form, gfx::TBitmap32& out);
// True once the window system shows the form's window.
bool WindowViewable(TCustomForm* form);
// The console's screens on a desktop: laid side by side in the given order
// (in rows where that lets them be larger), all within the display and
// scaled down alike where the display is smaller than they are. A form's
// window takes its place when it is created or when this is called; the
// forms' own bounds stay as they are. Display is the area to fill (the
// display's own size when empty).
void LayOutScreenWindows(const std::vector<TCustomForm*>& forms, gfx::TRect display = {});
// A secondary screen (a meter bridge, the overview) on that desktop: the
// secondary screens share the room the screens leave right of or below
// them, scaled alike; with no room worth showing, or before the screens
// are laid out, a form keeps its own place. Monitors given by name keep
// their forms: this is for the console's own arrangement only.
void AddSideScreenWindow(TCustomForm* form);
// Where the layout put a form's window (the display's pixels) and its
// scale; false when the form has no place in it.
bool ScreenWindowPlace(TCustomForm* form, gfx::TRect& place, double& scale);
// How often the form's pixels have been handed to the window system.
uint64_t WindowFlushes(TCustomForm* form);
// Raises the form's window above the others through the window system
// itself, as a window manager or a user would.
bool WindowSystemRaise(TCustomForm* form);
// Moves the window system's pointer to (x, y) of the form and presses or
// releases the left button there, through the window system's own input
// (XTest), as a user's mouse would; for tests and the surface test tool.
bool WindowSystemMouse(TCustomForm* form, int x, int y, bool down);
// The pointer on the whole screen in absolute coordinates (0 to 65535 across
// each axis, as the system's synthetic mouse input takes them): moves it
// there and, for press or release, acts with the left button, through the
// window system's own input (XTest). The form only names the display;
// false without one.
enum class TPointerAction { Move, Press, Release };
bool WindowSystemPointerAbsolute(TCustomForm* form, int x, int y, TPointerAction action);
// Where the window system's pointer is on the whole screen, in pixels, as
// the window system itself reports it. The form only names the display;
// false without one.
bool WindowSystemPointer(TCustomForm* form, int& x, int& y);
// The screen's size in pixels: the display's, or 1024 by 768 headless.
void ScreenSize(int& width, int& height);
// Moves the pointer to (x, y) of the whole display, as the program itself
// asks (the display's own warp in global coordinates, no input given to
// any window); nothing headless.
void WarpPointerGlobal(int x, int y);
// Moves the window system's pointer to (x, y) of the form without pressing
// or releasing anything (a drag while the button is held).
bool WindowSystemMouseMove(TCustomForm* form, int x, int y);
// Moves the window system's pointer to (x, y) of the form and turns the
// wheel there by notches (positive away from the user) through the window
// system's own input, as a user's wheel would: X buttons 4 (up) and 5
// (down), pressed and released once per notch.
bool WindowSystemWheel(TCustomForm* form, int x, int y, int notches);
// The windows shown on the display that $DISPLAY names, another program's
// as well, topmost first: each one's title (empty when it has none) and
// where it lies (the display's pixels). Empty when no display can be
// reached. For tests that drive the console program as a process.
struct TShownWindow {
  std::string Title;
  gfx::TRect Place;
};
std::vector<TShownWindow> WindowSystemShownWindows();
// Raises the shown window of that title above the others through the
// window system, as a user would bring it forward; false when none.
bool WindowSystemRaiseTitled(const std::string& title);
// The display's pixels in the rectangle, row by row (0x00RRGGBB); empty
// when the display cannot be read there.
std::vector<uint32_t> WindowSystemScreenPixels(const gfx::TRect& r);
// Moves the display's pointer to (x, y) of the whole display and presses
// or releases the left button there through the window system's own
// input (XTest), or only moves it (a drag while the button is held). A
// release lets go where the pointer is: moving it first would be a drag.
bool WindowSystemPointerAt(int x, int y, TPointerAction action);
// Presses and releases a key of the display's keyboard through the window
// system's own input (XTest), as a user's keyboard would: the key is named
// as the window system names it ("a", "BackSpace", "Return", "Left"), and
// Shift is held around it when shifted. The window that has the keyboard
// focus takes it. False without a display or such a key.
bool WindowSystemKey(const std::string& keyName, bool shifted = false);
// Types printable text key by key (Shift held where a character needs it).
bool WindowSystemType(const std::string& text);
// Whether the program showing the window at (x, y) of the whole display
// has read every input given to it so far and gone round its loop Rounds
// times since: the window system's ping (the program's answer to it comes
// from its event loop, after the input that was queued before it) is sent
// and answered Rounds times in a row. A program that answers its pings
// from the same loop that paints has then painted what that input did at
// once. Enough, when given, is asked while the answers are awaited: once
// it holds, what was awaited has come and the wait ends early, true. False
// when a ping goes unanswered within TimeoutMs (a program in a loop of its
// own, such as a modal box's, may read input without answering pings), or
// the window takes no pings.
bool WindowSystemInputTaken(int x, int y, int Rounds, uint32_t TimeoutMs, const std::function<bool()>& Enough = {});
// Closes the link that the pointer, key and window-listing calls keep to
// $DISPLAY's display: before that display ends (a test's own server),
// since a later display may come under the same name.
void WindowSystemLetGo();

// The console's displays as one virtual desktop: each monitor by its name
// and where it lies. By default the console's arrangement: the master
// screen at (0, 0), bay 1 to its left and bay 2 to its right, the meter
// bridges above the bays (top -768) and the overview above the master.
// The environment variable TARSINE_MONITORS, read once, gives another
// ("Name=left,top,width,height;..."); tests may set one directly.
struct TVirtualMonitor {
  std::string Name;
  gfx::TRect Bounds;
};
const std::vector<TVirtualMonitor>& VirtualMonitors();
void SetVirtualMonitors(std::vector<TVirtualMonitor> monitors);
// True when the monitors were given (the environment or a test), not the
// console's own arrangement.
bool VirtualMonitorsGiven();
// The monitor of that name (case as given); false when there is none.
bool FindVirtualMonitor(const std::string& name, gfx::TRect& bounds);
// Keyboard or mouse input waits on the display (false headless).
bool DisplayInputPending();
// Brings a form's window above the others, as the program itself asks
// (the form select bar); the last form so raised, also headless.
void RaiseFormWindow(TCustomForm* form);
TCustomForm* LastRaisedForm();

// The application object: the GUI thread's message loop with its idle and
// exception handlers (the loop itself is the system layer's).
class TApplication {
public:
  void Run();
  void Terminate();
  void ProcessMessages();
  void HandleMessage();
  std::function<void(bool& done)> OnIdle;
  std::function<void(std::exception_ptr)> OnException;
  // Installs the handlers above in the loop.
  void Install();
};
TApplication& Application();

}  // namespace ui
