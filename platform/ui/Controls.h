// Components and controls of the GUI class library, as the screens use them:
// ownership by component, window-less controls painting in their parent's
// coordinates, windowed containers with a canvas on their form's surface,
// mouse and touch entry points, focus, and a class registry by name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Types.h"
#include "platform/sys/Messages.h"

namespace ui {

using gfx::TColor;
using gfx::TPoint;
using gfx::TRect;

class TObject {
public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = uint8_t;
enum : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;
// The mouse wheel: WheelDelta is WHEEL_DELTA per notch, positive away from
// the user; x and y in the receiver's client coordinates. Handled set true
// keeps the framework from doing more with it.
constexpr int WHEEL_DELTA = 120;
using TMouseWheelEvent =
    std::function<void(TObject* sender, TShiftState shift, int wheelDelta, int x, int y, bool& handled)>;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// Virtual key codes of KeyDown, as the class library numbers them: the
// grid and its editor act on the editing keys, the program's accelerators
// on the function and system keys (F1 to F12 follow one another).
enum : int { VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_PAUSE = 0x13, VK_ESCAPE = 27,
             VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40,
             VK_DELETE = 46, VK_F1 = 0x70, VK_F12 = 0x7B, VK_SCROLL = 0x91, VK_OEM_8 = 0xDF };

// Window messages the controls answer themselves.
constexpr sys::UINT WM_COMMAND = 0x0111;
// Keys posted to a control: a key-down (wParam the key code; lParam bit 0
// set: Shift counts as held) and a typed character (wParam the character).
constexpr sys::UINT WM_KEYDOWN = 0x0100;
constexpr sys::UINT WM_CHAR = 0x0102;
constexpr sys::LPARAM kKeyShifted = 1;
constexpr sys::UINT WM_GETDLGCODE = 0x0087;

class TComponent : public TObject {
public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string Name;
  intptr_t Tag = 0;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return int(components_.size()); }
  TComponent* Components(int i) const { return components_[size_t(i)]; }
  int ComponentIndex() const;
  TComponent* FindComponent(std::string_view name) const;
  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);

  // After a form and its components have been built (streamed in).
  virtual void Loaded() {}
  // There is no form designer at run time.
  bool Designing() const { return false; }
  bool Destroying() const { return destroying_; }

private:
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  bool destroying_ = false;
};

class TWinControl;
class TCustomForm;

class TControl : public TComponent {
public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return gfx::Bounds(left_, top_, width_, height_); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  TRect ClientRect() const { return {0, 0, width_, height_}; }
  // Called after every change of the bounds.
  virtual void Resize() {}

  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool v);
  // Visible here and on every parent up to a visible form.
  bool Showing() const;

  const std::string& Caption() const { return caption_; }
  void SetText(std::string_view text);  // the class library's caption setter
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  gfx::TFont Font;
  int HelpContext = 0;

  virtual void Invalidate();
  // Invalidates and paints the parent's dirty area at once; while a
  // TPaintsDeferred lives, only invalidates.
  virtual void Repaint();
  // Paint message: the canvas draws in parent coordinates, clipped to the
  // control. Window-less controls paint here.
  virtual void PaintMessage(gfx::TCanvas& canvas);
  virtual void Paint() {}

  // Mouse input in control coordinates.
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void DblClick();
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnDblClick;

  // Touch entry points of the touch-screen message: the hit test takes
  // parent coordinates; the press and move take the point less the
  // control's left and top.
  virtual bool TouchHitTest(int x, int y) const;
  virtual void TouchPress(int, int) {}
  // False leaves the move to the form's own touch handling.
  virtual bool TouchMove(int, int) { return false; }
  virtual void TouchRelease() {}

  // A window that lets touches and mouse presses through to what lies
  // under it, as a transparent layered window does: the searches for the
  // control under a point (`ControlAtPos`, the form's touch search) pass
  // over it and everything inside it.
  bool InputTransparent = false;

  virtual bool IsWinControl() const { return false; }
  // Containers that the touch search descends into.
  virtual bool IsTouchContainer() const { return false; }
  TCustomForm* ParentForm() const;
  // This control's client origin on its form's surface.
  TPoint FormOrigin() const;
  // How much of the rectangle (form surface coordinates) shown windowed
  // controls stacked above this one (a panel standing over it in its
  // parent or in any parent further out) cover: Whole when one of them
  // covers all of it.
  enum class TCover { None, Part, Whole };
  TCover CoverAbove(const TRect& formRect) const;

protected:
  void SetVisibleQuiet(bool v) { visible_ = v; }
  // Lets derived controls adjust the stored bounds without side effects.
  void StoreBounds(int l, int t, int w, int h) {
    left_ = l;
    top_ = t;
    width_ = w;
    height_ = h;
  }

private:
  friend class TWinControl;
  TWinControl* parent_ = nullptr;
  // Counted among its parent's windowed children: kept from the insert,
  // since by the time ~TControl takes it out it no longer says it is one.
  bool windowedChild_ = false;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  std::string caption_;
  TColor color_ = gfx::clBtnFace;
};

class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  bool IsWinControl() const override { return true; }
  int ControlCount() const { return int(controls_.size()); }
  TControl* Controls(int i) const { return controls_[size_t(i)]; }
  void InsertControl(TControl* c);
  void RemoveControl(TControl* c);
  // A child moves under its sisters (first in the paint order).
  void SendChildToBack(TControl* c);
  // Puts a child in front of its siblings; only the order changes: a
  // control that holds the mouse or the focus inside it keeps them.
  void BringChildToFront(TControl* c);
  // The topmost visible child under a point in client coordinates.
  TControl* ControlAtPos(int x, int y, bool allowDisabled) const;

  // The canvas of this container, a view on its form's surface.
  gfx::TCanvas Canvas;

  // A window handle for posted and sent messages, made on first use.
  sys::HWND Handle();
  bool HandleAllocated() const { return handle_ != 0; }
  virtual void WndProc(sys::TMessage& msg);

  // Focus.
  virtual bool CanFocus() const;
  void SetFocus();
  bool Focused() const;
  virtual void DoEnter();
  virtual void DoExit();
  TNotifyEvent OnEnter, OnExit;
  // Keys reaching the focused control.
  virtual void KeyPress(char& key);
  virtual void KeyDown(int key, TShiftState shift);

  void InvalidateRect(const TRect& clientRect);
  void Invalidate() override;
  // Drawing outside the paint cycle (meters, dragged knobs): points Canvas
  // at the form's surface over this container's whole client area, as far
  // as its parents show it; false when the container lies on no form.
  bool PrepareDirectCanvas();
  // What was drawn straight onto the surface in that client rectangle is
  // shown at the form's next update, without repainting anything.
  void DirectDrawn(const TRect& clientRect);
  // Paints this container and its children inside formClip (form surface
  // coordinates).
  void PaintTree(const TRect& formClip);

protected:
  // Background of the container (its whole client area, clipped).
  virtual void PaintBackground();

private:
  friend class TControl;
  std::vector<TControl*> controls_;
  // How many of controls_ are windowed: only they can lie over a direct
  // draw (CoverAbove), and most containers hold none.
  int windowedChildren_ = 0;
  sys::HWND handle_ = 0;
};

// The shift keys held now (the asynchronous key state), kept by the display;
// tests may set it.
TShiftState KeyboardShiftState();
void SetKeyboardShiftState(TShiftState s);

// Ends the building of a form in code as streaming it in would: Loaded of
// every component that root owns (depth first, in creation order), then of
// root itself.
void NotifyLoaded(TComponent* root);

// Class registry for streaming by name (case-insensitive).
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;
void RegisterClass(const std::string& className, TComponentFactory factory);
bool IsClassRegistered(std::string_view className);
// A new component of a registered class, or none.
TComponent* CreateComponent(std::string_view className, TComponent* owner);

// While one lives, and the forms are on a display, Repaint only
// invalidates: the display pump paints what piled up, each window once,
// within its next pass (10 ms). For work on the GUI thread that must keep
// its beat, the console's tick: its meter and control updates each painted
// their form at once, over and over, holding the tick for tens of
// milliseconds. Headless nothing pumps, and Repaint paints as ever. GUI
// thread only; they nest.
class TPaintsDeferred {
public:
  TPaintsDeferred();
  ~TPaintsDeferred();
  TPaintsDeferred(const TPaintsDeferred&) = delete;
  TPaintsDeferred& operator=(const TPaintsDeferred&) = delete;

private:
  bool active_;
};

}  // namespace ui
