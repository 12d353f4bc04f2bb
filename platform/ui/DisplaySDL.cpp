// Forms on the screen through SDL2 windows; X11 only to read a window's
// pixels back from the window system.
#include <poll.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/Sys.h"
#include "platform/sys/Timing.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/FormWindow.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"

// After our own headers: X11 defines macros such as KeyPress.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace ui {

namespace {

struct TScreenPlace {
  TCustomForm* Form;
  gfx::TRect Place;
  double Scale;
  bool Side = false;
};

struct TDisplayState {
  bool Open = false;
  bool Windowed = false;
  std::vector<TFormWindow*> Windows;
  std::vector<TScreenPlace> Layout;
  // The area the screens were laid in, and the secondary screens (meter
  // bridges, overview) placed in the room they leave.
  gfx::TRect LayoutArea;
  std::vector<TCustomForm*> Side;
  std::unique_ptr<sys::TTimer> Pump;
};

// Kept for the whole run: the pump timer must not be torn down after the
// message layer at program exit.
TDisplayState& DisplayState() {
  static auto* d = new TDisplayState;
  return *d;
}

bool HeadlessForced() {
  const char* e = std::getenv("TARSINE_HEADLESS");
  return e && *e && std::strcmp(e, "0") != 0;
}

TCustomForm* FormOfWindow(uint32_t id) {
  for (TFormWindow* w : DisplayState().Windows)
    if (w->WindowId() == id) return w->Form();
  return nullptr;
}

// A point of a scaled window in its form's pixels.
int Unscaled(TCustomForm* f, int v) {
  const double s = f && f->Window() ? f->Window()->Scale() : 1.0;
  return s == 1.0 ? v : int(v / s);
}

// The form the program raised last (the form select bar's target).
TCustomForm*& RaisedSlot() {
  static TCustomForm* raised = nullptr;
  return raised;
}

const TScreenPlace* PlaceOf(TCustomForm* f) {
  for (const TScreenPlace& p : DisplayState().Layout)
    if (p.Form == f) return &p;
  return nullptr;
}

// The screen a floating form belongs to: the form that owns it, or the
// form its owning control lies on.
TCustomForm* ScreenOwning(TCustomForm* form) {
  for (TComponent* o = form ? form->Owner() : nullptr; o; o = o->Owner())
    if (auto* c = dynamic_cast<TControl*>(o))
      if (TCustomForm* f = c->ParentForm()) return f;
  return nullptr;
}

// The form whose focused control takes the keys of a window. A box
// floating over a screen (the touch keypad) takes the window system's
// focus when it is raised, yet holds no focused control of its own: the
// keys are for the field being edited on its screen.
TCustomForm* KeyTarget(uint32_t windowId) {
  TCustomForm* f = FormOfWindow(windowId);
  if (f && !f->ActiveControl())
    if (TCustomForm* screen = ScreenOwning(f)) return screen;
  return f;
}

TShiftState ShiftOf(uint16_t mod, uint32_t buttons) {
  TShiftState s = 0;
  if (mod & KMOD_SHIFT) s |= ssShift;
  if (mod & KMOD_ALT) s |= ssAlt;
  if (mod & KMOD_CTRL) s |= ssCtrl;
  if (buttons & SDL_BUTTON_LMASK) s |= ssLeft;
  if (buttons & SDL_BUTTON_RMASK) s |= ssRight;
  if (buttons & SDL_BUTTON_MMASK) s |= ssMiddle;
  return s;
}

TMouseButton ButtonOf(uint8_t b) {
  return b == SDL_BUTTON_RIGHT ? TMouseButton::mbRight
                               : b == SDL_BUTTON_MIDDLE ? TMouseButton::mbMiddle : TMouseButton::mbLeft;
}

// The class library's controls know keys by their virtual-key codes: a
// letter by its capital, the arrows, Delete and the like by codes of
// their own. 0 for a key no control acts on.
int VirtualKeyOf(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return int('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return int(k);
  if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + int(k - SDLK_F1);
  switch (k) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return 32;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    // The key left of 1: the console's own keyboards give it as OEM 8.
    case SDLK_BACKQUOTE: return VK_OEM_8;
    default: return 0;
  }
}

void HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Touches reach the forms as touch messages, not as mouse presses.
      if (e.button.which == SDL_TOUCH_MOUSEID) return;
      TCustomForm* f = FormOfWindow(e.button.windowID);
      if (!f) return;
      TShiftState s = ShiftOf(SDL_GetModState(), SDL_GetMouseState(nullptr, nullptr));
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      // A press takes the keyboard to its window, as a click activates a
      // window on the console's own system: a box that had the keyboard
      // and closed would otherwise leave it nowhere, and a name typed into
      // the editor the press opened would be lost.
      if (down)
        if (SDL_Window* w = SDL_GetWindowFromID(e.button.windowID); w && SDL_GetKeyboardFocus() != w)
          SDL_SetWindowInputFocus(w);
      const int x = Unscaled(f, e.button.x), y = Unscaled(f, e.button.y);
      f->MouseInput(down ? TCustomForm::TMouseAction::Down : TCustomForm::TMouseAction::Up, ButtonOf(e.button.button),
                    s, x, y);
      if (down && e.button.clicks == 2) f->MouseInput(TCustomForm::TMouseAction::DblClick, ButtonOf(e.button.button), s, x, y);
      return;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return;
      if (TCustomForm* f = FormOfWindow(e.motion.windowID))
        f->MouseInput(TCustomForm::TMouseAction::Move, TMouseButton::mbLeft, ShiftOf(SDL_GetModState(), e.motion.state),
                      Unscaled(f, e.motion.x), Unscaled(f, e.motion.y));
      return;
    }
    case SDL_MOUSEWHEEL: {
      // The window system's wheel buttons (X buttons 4 and 5) arrive here,
      // one event a notch.
      if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
      TCustomForm* f = FormOfWindow(e.wheel.windowID);
      if (!f) return;
      int notches = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      int x = 0, y = 0;
      const uint32_t buttons = SDL_GetMouseState(&x, &y);
      f->MouseWheelInput(ShiftOf(SDL_GetModState(), buttons), notches * WHEEL_DELTA, Unscaled(f, x), Unscaled(f, y));
      return;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      TCustomForm* f = FormOfWindow(e.tfinger.windowID);
      if (!f) return;
      int state = e.type == SDL_FINGERDOWN ? tsTouch : e.type == SDL_FINGERUP ? tsRelease : tsMove;
      int x = int(e.tfinger.x * f->Width()), y = int(e.tfinger.y * f->Height());
      sys::PostMessage(f->Handle(), UM_TOUCHSCREEN, sys::WPARAM(state), TouchPoint(x, y));
      return;
    }
    case SDL_TEXTINPUT: {
      if (TCustomForm* f = KeyTarget(e.text.windowID))
        for (const char* p = e.text.text; *p; ++p) f->KeyInput(*p);
      return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      SetKeyboardShiftState(ShiftOf(SDL_GetModState(), 0));
      if (e.type != SDL_KEYDOWN) return;
      TCustomForm* f = KeyTarget(e.key.windowID);
      if (!f) return;
      if (const int vk = VirtualKeyOf(e.key.keysym.sym)) f->KeyDownInput(vk, KeyboardShiftState());
      switch (e.key.keysym.sym) {
        case SDLK_TAB: f->KeyInput(9); break;
        case SDLK_RETURN: case SDLK_KP_ENTER: f->KeyInput(13); break;
        case SDLK_ESCAPE: f->KeyInput(27); break;
        case SDLK_BACKSPACE: f->KeyInput(8); break;
        default: break;
      }
      return;
    }
    case SDL_WINDOWEVENT:
      // A window the window system uncovered, showed or resized lost its
      // pixels: the whole form goes on it at once.
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESTORED)
        if (TCustomForm* f = FormOfWindow(e.window.windowID); f && f->Window()) {
          f->Window()->Present(f->ClientRect());
          f->Window()->Flush();
        }
      return;
    default:
      return;
  }
}

}  // namespace

bool OpenDisplay(bool windowed) {
  TDisplayState& d = DisplayState();
  if (d.Open) return true;
  if (HeadlessForced()) return false;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The forms draw their own pixels: the window system's plain image
  // transfer puts them on the window; a GL renderer in between only costs
  // time (software GL on a display without a graphics card).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  d.Open = true;
  d.Windowed = windowed;
  SetSystemClipboard({[] {
                        char* t = SDL_GetClipboardText();
                        std::string s = t ? t : "";
                        SDL_free(t);
                        return s;
                      },
                      [](const std::string& s) { SDL_SetClipboardText(s.c_str()); }});
  SDL_StartTextInput();
  d.Pump = std::make_unique<sys::TTimer>();
  d.Pump->SetInterval(10);
  d.Pump->SetOnTimer([] { PumpDisplayEvents(); });
  d.Pump->SetEnabled(true);
  return true;
}

void CloseDisplay() {
  TDisplayState& d = DisplayState();
  if (!d.Open) return;
  d.Pump.reset();
  d.Open = false;
  d.Layout.clear();
  d.Side.clear();
  SetSystemClipboard({});
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool DisplayOpen() { return DisplayState().Open; }

void KeepOnDisplays(int& left, int& top, int& width, int& height) {
  // Headless, the desktop is the console's four screens side by side.
  TRect area{0, 0, 4 * 1024, 768};
  if (DisplayState().Open) {
    const int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
      SDL_Rect b;
      if (SDL_GetDisplayBounds(i, &b) != 0) continue;
      const TRect r{b.x, b.y, b.x + b.w, b.y + b.h};
      if (i == 0) {
        area = r;
      } else {
        area.Left = std::min(area.Left, r.Left);
        area.Top = std::min(area.Top, r.Top);
        area.Right = std::max(area.Right, r.Right);
        area.Bottom = std::max(area.Bottom, r.Bottom);
      }
    }
  }
  width = std::min(width, area.Width());
  height = std::min(height, area.Height());
  left = std::clamp(left, area.Left, area.Right - std::max(width, 1));
  top = std::clamp(top, area.Top, area.Bottom - std::max(height, 1));
}

namespace {
// Paints and transfers that hold the GUI thread a noticeable time go into
// the timing record: the marks say where the time between two ticks went.
void MarkIfLong(const char* name, uint64_t start) {
  const uint64_t took = sys::MicroTicks() - start;
  if (took >= 500) sys::MarkTiming(name, took);
}
}  // namespace

void PumpDisplayEvents() {
  if (!DisplayState().Open) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
  // Invalidated areas become visible within one pump, each window painted
  // and put on the display at once with all that piled up in it since its
  // last turn. Painting every screen in one go held the thread past the
  // console's tick: a tick falling due meanwhile is handled between a
  // window's paint and its transfer and between two windows, so the pass
  // delays it by one of these at most, and every window is still painted
  // on every pass.
  const std::vector<TFormWindow*> windows = DisplayState().Windows;
  const bool timed = sys::TimingRecorded();
  for (TFormWindow* w : windows) {
    // A tick handled between two windows may have closed a form.
    const auto& now = DisplayState().Windows;
    if (std::find(now.begin(), now.end(), w) == now.end()) continue;
    uint64_t start = timed ? sys::MicroTicks() : 0;
    w->Form()->Update();
    if (timed) MarkIfLong("paint", start);
    sys::ProcessWaitingTicks();
    // The tick may have closed the form, or left more to paint on it for
    // the next pass.
    if (std::find(now.begin(), now.end(), w) == now.end()) continue;
    start = timed ? sys::MicroTicks() : 0;
    w->Flush();
    if (timed) MarkIfLong("flush", start);
    sys::ProcessWaitingTicks();
  }
}

void RaiseFormWindow(TCustomForm* form) {
  RaisedSlot() = form;
  if (form && form->Window() && DisplayState().Open)
    if (SDL_Window* w = SDL_GetWindowFromID(form->Window()->WindowId())) SDL_RaiseWindow(w);
}

TCustomForm* LastRaisedForm() { return RaisedSlot(); }

bool DisplayInputPending() {
  if (!DisplayState().Open) return false;
  SDL_PumpEvents();
  return SDL_HasEvents(SDL_KEYDOWN, SDL_KEYUP) || SDL_HasEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL) ||
         SDL_HasEvents(SDL_FINGERDOWN, SDL_FINGERMOTION);
}

unsigned long NativeWindowId(TCustomForm* form) {
  return form && form->Window() ? form->Window()->NativeId() : 0;
}

bool ReadWindowPixels(TCustomForm* form, gfx::TBitmap32& out) {
  return form && form->Window() && form->Window()->ReadPixels(out);
}

namespace {
bool X11Of(TCustomForm* form, ::Display*& dpy, ::Window& win) {
  if (!form || !form->Window()) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(SDL_GetWindowFromID(form->Window()->WindowId()), &info) ||
      info.subsystem != SDL_SYSWM_X11)
    return false;
  dpy = info.info.x11.display;
  win = info.info.x11.window;
  return true;
}

// The system's own pointer moves to a point of the form's window (form
// pixels) through the X test extension; false without one.
bool FakePointerTo(TCustomForm* form, int x, int y, ::Display*& dpy) {
  ::Window win;
  int ev, err, major, minor;
  if (!X11Of(form, dpy, win) || !XTestQueryExtension(dpy, &ev, &err, &major, &minor)) return false;
  int rx, ry;
  ::Window child;
  XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(dpy, -1, rx, ry, CurrentTime);
  return true;
}
}  // namespace

bool WindowViewable(TCustomForm* form) {
  ::Display* dpy;
  ::Window win;
  if (!X11Of(form, dpy, win)) return false;
  XWindowAttributes attr;
  return XGetWindowAttributes(dpy, win, &attr) && attr.map_state == IsViewable;
}

namespace {

// Forms in a grid of equal cells within an area: as many columns as make
// them largest, scaled alike (never up). Gives each form's place and the
// scale.
std::vector<gfx::TRect> GridPlaces(const std::vector<TCustomForm*>& forms, const gfx::TRect& area, double& scale) {
  int cellW = 0, cellH = 0;
  for (TCustomForm* f : forms) cellW = std::max(cellW, f->Width()), cellH = std::max(cellH, f->Height());
  const int n = int(forms.size());
  scale = 0;
  int bestColumns = n;
  if (cellW <= 0 || cellH <= 0 || area.Width() <= 0 || area.Height() <= 0) return {};
  for (int columns = n; columns >= 1; --columns) {
    const int rows = (n + columns - 1) / columns;
    const double s = std::min({1.0, double(area.Width()) / (columns * cellW), double(area.Height()) / (rows * cellH)});
    if (s > scale + 1e-9) scale = s, bestColumns = columns;
  }
  std::vector<gfx::TRect> places;
  for (int i = 0; i < n; ++i) {
    TCustomForm* f = forms[size_t(i)];
    const int left = area.Left + int((i % bestColumns) * cellW * scale);
    const int top = area.Top + int((i / bestColumns) * cellH * scale);
    places.push_back(gfx::Bounds(left, top, std::max(1, int(f->Width() * scale)), std::max(1, int(f->Height() * scale))));
  }
  return places;
}

// Smaller than this a secondary screen shows nothing readable: it then
// keeps the console's own arrangement.
constexpr double kSmallestSideScale = 0.2;

void LayOutSideWindows() {
  TDisplayState& d = DisplayState();
  auto& l = d.Layout;
  l.erase(std::remove_if(l.begin(), l.end(), [](const TScreenPlace& p) { return p.Side; }), l.end());
  if (l.empty() || d.Side.empty()) return;
  gfx::TRect used = l.front().Place;
  for (const TScreenPlace& p : l) used = used.Union(p.Place);
  const gfx::TRect& area = d.LayoutArea;
  // The room right of the screens or below them, whichever shows the
  // secondary screens larger.
  const gfx::TRect right{std::max(area.Left, used.Right), area.Top, area.Right, area.Bottom};
  const gfx::TRect below{area.Left, std::max(area.Top, used.Bottom), area.Right, area.Bottom};
  double rightScale = 0, belowScale = 0;
  std::vector<gfx::TRect> rightPlaces = GridPlaces(d.Side, right, rightScale);
  std::vector<gfx::TRect> belowPlaces = GridPlaces(d.Side, below, belowScale);
  const bool useRight = rightScale >= belowScale;
  const double scale = useRight ? rightScale : belowScale;
  if (scale < kSmallestSideScale) return;
  const std::vector<gfx::TRect>& places = useRight ? rightPlaces : belowPlaces;
  for (size_t i = 0; i < d.Side.size(); ++i) {
    TCustomForm* f = d.Side[i];
    l.push_back({f, places[i], scale, true});
    if (f->Window()) f->Window()->Place(places[i].Left, places[i].Top, scale);
  }
}

}  // namespace

void LayOutScreenWindows(const std::vector<TCustomForm*>& forms, gfx::TRect display) {
  TDisplayState& d = DisplayState();
  d.Layout.clear();
  if (display.IsEmpty()) {
    SDL_Rect r{0, 0, 0, 0};
    if (!d.Open || SDL_GetDisplayBounds(0, &r) != 0) return;
    display = gfx::Bounds(r.x, r.y, r.w, r.h);
  }
  d.LayoutArea = display;
  std::vector<TCustomForm*> shown;
  for (TCustomForm* f : forms)
    if (f) shown.push_back(f);
  if (shown.empty()) return;
  // One row, or as many rows as make the screens largest; every cell is
  // as large as the largest screen, so the screens line up.
  double best = 0;
  const std::vector<gfx::TRect> places = GridPlaces(shown, display, best);
  for (size_t i = 0; i < places.size(); ++i) {
    TCustomForm* f = shown[i];
    d.Layout.push_back({f, places[i], best});
    if (f->Window()) f->Window()->Place(places[i].Left, places[i].Top, best);
  }
  LayOutSideWindows();
}

void AddSideScreenWindow(TCustomForm* form) {
  TDisplayState& d = DisplayState();
  if (!form || VirtualMonitorsGiven() || std::find(d.Side.begin(), d.Side.end(), form) != d.Side.end()) return;
  d.Side.push_back(form);
  LayOutSideWindows();
}

void ForgetScreenPlace(TCustomForm* form) {
  // A form going is no longer the one raised last.
  if (RaisedSlot() == form) RaisedSlot() = nullptr;
  auto& l = DisplayState().Layout;
  l.erase(std::remove_if(l.begin(), l.end(), [form](const TScreenPlace& p) { return p.Form == form; }), l.end());
  auto& side = DisplayState().Side;
  side.erase(std::remove(side.begin(), side.end(), form), side.end());
}

TPoint FormPointOnForm(const TCustomForm* From, TPoint P, const TCustomForm* To) {
  const TPoint from = From->DesktopOrigin(), to = To->DesktopOrigin();
  const TCustomForm* fromTop = From->ParentForm();
  const TCustomForm* toTop = To->ParentForm();
  const TFormWindow* a = fromTop ? fromTop->Window() : nullptr;
  const TFormWindow* b = toTop ? toTop->Window() : nullptr;
  if (!a || !b || a == b) return {P.X + from.X - to.X, P.Y + from.Y - to.Y};
  // The windows need not lie as the forms do on the desktop: a desk's
  // display shows the screens side by side, scaled to fit.
  int ax = 0, ay = 0, bx = 0, by = 0;
  SDL_GetWindowPosition(SDL_GetWindowFromID(a->WindowId()), &ax, &ay);
  SDL_GetWindowPosition(SDL_GetWindowFromID(b->WindowId()), &bx, &by);
  const double x = ax + (P.X + from.X - fromTop->Left()) * a->Scale();
  const double y = ay + (P.Y + from.Y - fromTop->Top()) * a->Scale();
  return {int(std::floor((x - bx) / b->Scale())) - (to.X - toTop->Left()),
          int(std::floor((y - by) / b->Scale())) - (to.Y - toTop->Top())};
}

bool ScreenWindowPlace(TCustomForm* form, gfx::TRect& place, double& scale) {
  const TScreenPlace* p = PlaceOf(form);
  if (!p) return false;
  place = p->Place;
  scale = p->Scale;
  return true;
}

uint64_t WindowFlushes(TCustomForm* form) { return form && form->Window() ? form->Window()->Flushes() : 0; }

bool WindowSystemRaise(TCustomForm* form) {
  ::Display* dpy;
  ::Window win;
  if (!X11Of(form, dpy, win)) return false;
  XRaiseWindow(dpy, win);
  XFlush(dpy);
  return true;
}

bool WindowSystemMouse(TCustomForm* form, int x, int y, bool down) {
  ::Display* dpy;
  if (!FakePointerTo(form, x, y, dpy)) return false;
  XTestFakeButtonEvent(dpy, 1, down ? True : False, CurrentTime);
  XFlush(dpy);
  return true;
}

bool WindowSystemPointerAbsolute(TCustomForm* form, int x, int y, TPointerAction action) {
  ::Display* dpy;
  ::Window win;
  int ev, err, major, minor;
  if (!X11Of(form, dpy, win) || !XTestQueryExtension(dpy, &ev, &err, &major, &minor)) return false;
  const int screen = DefaultScreen(dpy);
  const long w = DisplayWidth(dpy, screen), h = DisplayHeight(dpy, screen);
  const int px = int((long(std::clamp(x, 0, 65535)) * (w - 1) + 32767) / 65535);
  const int py = int((long(std::clamp(y, 0, 65535)) * (h - 1) + 32767) / 65535);
  XTestFakeMotionEvent(dpy, screen, px, py, CurrentTime);
  if (action != TPointerAction::Move)
    XTestFakeButtonEvent(dpy, 1, action == TPointerAction::Press ? True : False, CurrentTime);
  XFlush(dpy);
  return true;
}

bool WindowSystemPointer(TCustomForm* form, int& x, int& y) {
  ::Display* dpy;
  ::Window win;
  if (!X11Of(form, dpy, win)) return false;
  ::Window root, child;
  int wx, wy;
  unsigned int buttons;
  return XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &x, &y, &wx, &wy, &buttons) == True;
}

void ScreenSize(int& width, int& height) {
  width = 1024;
  height = 768;
  SDL_Rect r{0, 0, 0, 0};
  if (DisplayState().Open && SDL_GetDisplayBounds(0, &r) == 0 && r.w > 1 && r.h > 1) {
    width = r.w;
    height = r.h;
  }
}

void WarpPointerGlobal(int x, int y) {
  if (DisplayState().Open) SDL_WarpMouseGlobal(x, y);
}

bool WindowSystemMouseMove(TCustomForm* form, int x, int y) {
  ::Display* dpy;
  if (!FakePointerTo(form, x, y, dpy)) return false;
  XFlush(dpy);
  return true;
}

bool WindowSystemWheel(TCustomForm* form, int x, int y, int notches) {
  ::Display* dpy;
  if (!FakePointerTo(form, x, y, dpy)) return false;
  // X reports the wheel as buttons: 4 away from the user, 5 towards.
  const unsigned button = notches > 0 ? 4 : 5;
  for (int i = 0; i < std::abs(notches); ++i) {
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
  }
  XFlush(dpy);
  return true;
}

namespace {
// The test's own link to the display, kept while $DISPLAY names the same
// one: a pointer action must not wait for a new connection.
struct TOwnLink {
  ::Display* Dpy = nullptr;
  std::string Name;
};
TOwnLink& OwnLink() {
  static auto* l = new TOwnLink;
  return *l;
}
::Display* OwnDisplay() {
  TOwnLink& l = OwnLink();
  const char* now = std::getenv("DISPLAY");
  if (l.Dpy && l.Name == (now ? now : "")) return l.Dpy;
  if (l.Dpy) XCloseDisplay(l.Dpy);
  l.Name = now ? now : "";
  l.Dpy = XOpenDisplay(nullptr);
  return l.Dpy;
}

void AddShown(::Display* dpy, ::Window w, std::vector<TShownWindow>& out, int depth) {
  ::Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return;
  // The topmost first: the last child is on top.
  for (unsigned i = n; i-- > 0;) {
    XWindowAttributes attr;
    if (!XGetWindowAttributes(dpy, children[i], &attr) || attr.map_state != IsViewable) continue;
    char* name = nullptr;
    TShownWindow shown;
    if (XFetchName(dpy, children[i], &name) && name) {
      shown.Title = name;
      XFree(name);
    }
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(dpy, children[i], root, 0, 0, &x, &y, &child);
    shown.Place = gfx::Bounds(x, y, attr.width, attr.height);
    out.push_back(shown);
    // A window manager puts its frame around the program's window.
    if (depth < 2) AddShown(dpy, children[i], out, depth + 1);
  }
  if (children) XFree(children);
}

// Another program's window may go between the listing and the look at
// it: that error is the program's, not the caller's.
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }
}  // namespace

void WindowSystemLetGo() {
  TOwnLink& l = OwnLink();
  if (l.Dpy) XCloseDisplay(l.Dpy);
  l.Dpy = nullptr;
  l.Name.clear();
}

std::vector<TShownWindow> WindowSystemShownWindows() {
  std::vector<TShownWindow> out;
  ::Display* dpy = OwnDisplay();
  if (!dpy) return out;
  XSync(dpy, False);
  auto* before = XSetErrorHandler(IgnoreXError);
  AddShown(dpy, DefaultRootWindow(dpy), out, 0);
  XSync(dpy, False);
  XSetErrorHandler(before);
  return out;
}

namespace {
// The viewable window of a title under w (a window manager's frames
// included), or 0.
::Window FindTitled(::Display* dpy, ::Window w, const std::string& title, int depth) {
  ::Window root, parent, *children = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return 0;
  for (unsigned i = n; i-- > 0 && !found;) {
    XWindowAttributes attr;
    if (!XGetWindowAttributes(dpy, children[i], &attr) || attr.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(dpy, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
    if (!found && depth < 2) found = FindTitled(dpy, children[i], title, depth + 1);
  }
  if (children) XFree(children);
  return found;
}
}  // namespace

bool WindowSystemRaiseTitled(const std::string& title) {
  ::Display* dpy = OwnDisplay();
  if (!dpy) return false;
  XSync(dpy, False);
  auto* before = XSetErrorHandler(IgnoreXError);
  const ::Window w = FindTitled(dpy, DefaultRootWindow(dpy), title, 0);
  if (w) XRaiseWindow(dpy, w);
  XSync(dpy, False);
  XSetErrorHandler(before);
  return w != 0;
}

std::vector<uint32_t> WindowSystemScreenPixels(const gfx::TRect& r) {
  std::vector<uint32_t> out;
  ::Display* dpy = OwnDisplay();
  if (!dpy || r.IsEmpty()) return out;
  auto* before = XSetErrorHandler(IgnoreXError);
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), r.Left, r.Top, unsigned(r.Width()), unsigned(r.Height()), AllPlanes,
                          ZPixmap);
  XSync(dpy, False);
  XSetErrorHandler(before);
  if (!img) return out;
  const size_t width = size_t(r.Width());
  // Tests read whole screens many times a second: a 32-bit image in this
  // machine's byte order is copied row by row, any other read pixel by pixel.
  const int ownOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  if (img->bits_per_pixel == 32 && img->byte_order == ownOrder) {
    out.resize(width * size_t(r.Height()));
    for (int y = 0; y < r.Height(); ++y)
      std::memcpy(out.data() + size_t(y) * width, img->data + ptrdiff_t(y) * img->bytes_per_line, width * sizeof(uint32_t));
    for (uint32_t& p : out) p &= 0xFFFFFF;
  } else {
    out.reserve(width * size_t(r.Height()));
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x) out.push_back(uint32_t(XGetPixel(img, x, y)) & 0xFFFFFF);
  }
  XDestroyImage(img);
  return out;
}

bool WindowSystemPointerAt(int x, int y, TPointerAction action) {
  ::Display* dpy = OwnDisplay();
  int ev, err, major, minor;
  if (!dpy || !XTestQueryExtension(dpy, &ev, &err, &major, &minor)) return false;
  if (action != TPointerAction::Release) XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  if (action != TPointerAction::Move) XTestFakeButtonEvent(dpy, 1, action == TPointerAction::Press ? True : False, CurrentTime);
  XSync(dpy, False);
  return true;
}

namespace {
// The topmost shown window of root's children that contains the point and
// takes the window system's pings; 0 when none does.
::Window PingableWindowAt(::Display* dpy, int x, int y, Atom ping) {
  ::Window root, parent, *children = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) return 0;
  for (unsigned i = n; i-- > 0 && !found;) {
    XWindowAttributes attr;
    if (!XGetWindowAttributes(dpy, children[i], &attr) || attr.map_state != IsViewable) continue;
    if (x < attr.x || y < attr.y || x >= attr.x + attr.width || y >= attr.y + attr.height) continue;
    Atom* list = nullptr;
    int count = 0;
    if (XGetWMProtocols(dpy, children[i], &list, &count) && list) {
      for (int k = 0; k < count; ++k)
        if (list[k] == ping) found = children[i];
      XFree(list);
    }
  }
  if (children) XFree(children);
  return found;
}

// One ping to the window and its answer, which the program sends to the
// root window; false when none came by the deadline.
bool PingAnswered(::Display* dpy, ::Window w, Atom protocols, Atom ping, long stamp,
                  std::chrono::steady_clock::time_point deadline, const std::function<bool()>& Enough) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = protocols;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = long(ping);
  ev.xclient.data.l[1] = stamp;
  ev.xclient.data.l[2] = long(w);
  XSendEvent(dpy, w, False, NoEventMask, &ev);
  XFlush(dpy);
  for (;;) {
    while (XPending(dpy) > 0) {
      XEvent got;
      XNextEvent(dpy, &got);
      if (got.type == ClientMessage && got.xclient.message_type == protocols && got.xclient.format == 32 &&
          Atom(got.xclient.data.l[0]) == ping && got.xclient.data.l[1] == stamp)
        return true;
    }
    if (Enough && Enough()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    ::poll(&p, 1, int(std::min<long long>(left.count(), 20)));
  }
}
}  // namespace

bool WindowSystemInputTaken(int x, int y, int Rounds, uint32_t TimeoutMs, const std::function<bool()>& Enough) {
  ::Display* dpy = OwnDisplay();
  if (!dpy) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
  auto* before = XSetErrorHandler(IgnoreXError);
  const ::Window w = PingableWindowAt(dpy, x, y, ping);
  bool answered = w != 0;
  if (answered) {
    // The answers go to the root window: heard only while this link
    // listens there, and only for as long as the pings take.
    const ::Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    static long stamp = 0;
    for (int r = 0; r < Rounds && answered; ++r) answered = PingAnswered(dpy, w, protocols, ping, ++stamp, deadline, Enough);
    XSelectInput(dpy, root, NoEventMask);
    XSync(dpy, True);  // what came meanwhile goes with the selection
  }
  XSync(dpy, False);
  XSetErrorHandler(before);
  return answered;
}

namespace {
// Presses (or releases) one key code with Shift around it when asked.
void FakeKey(::Display* dpy, KeyCode code, bool shifted) {
  const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
  if (shifted && shift) XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  if (shifted && shift) XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
}
}  // namespace

bool WindowSystemKey(const std::string& keyName, bool shifted) {
  ::Display* dpy = OwnDisplay();
  int ev, err, major, minor;
  if (!dpy || !XTestQueryExtension(dpy, &ev, &err, &major, &minor)) return false;
  const KeySym sym = XStringToKeysym(keyName.c_str());
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
  if (!code) return false;
  FakeKey(dpy, code, shifted);
  XSync(dpy, False);
  return true;
}

bool WindowSystemType(const std::string& text) {
  ::Display* dpy = OwnDisplay();
  int ev, err, major, minor;
  if (!dpy || !XTestQueryExtension(dpy, &ev, &err, &major, &minor)) return false;
  for (const char ch : text) {
    // Printable ASCII characters are their own key symbols.
    const auto sym = KeySym(static_cast<unsigned char>(ch));
    if (sym < 0x20 || sym > 0x7E) return false;
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    if (!code) return false;
    // A character that is not the key's plain symbol is its shifted one.
    FakeKey(dpy, code, XkbKeycodeToKeysym(dpy, code, 0, 0) != sym);
  }
  XSync(dpy, False);
  return true;
}

// --- TFormWindow ---------------------------------------------------------------

std::unique_ptr<TFormWindow> TFormWindow::Create(TCustomForm* form) {
  TDisplayState& d = DisplayState();
  if (!d.Open) return nullptr;
  uint32_t flags = SDL_WINDOW_HIDDEN;
  // Screen forms cover their touch screen without a frame; a windowed run
  // gives every form a normal window.
  if (!d.Windowed) flags |= SDL_WINDOW_BORDERLESS;
  if (form->Topmost()) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  SDL_Window* win = SDL_CreateWindow(form->Caption().c_str(), form->Left(), form->Top(), std::max(1, form->Width()),
                                     std::max(1, form->Height()), flags);
  if (!win) return nullptr;
  std::unique_ptr<TFormWindow> w(new TFormWindow);
  w->form_ = form;
  w->window_ = win;
  w->id_ = SDL_GetWindowID(win);
  d.Windows.push_back(w.get());
  if (const TScreenPlace* p = PlaceOf(form)) {
    w->Place(p->Place.Left, p->Place.Top, p->Scale);
  } else if (const TScreenPlace* s = PlaceOf(ScreenOwning(form))) {
    // A box or keypad floating over a screen stands where the screen shows
    // that point, at the screen's scale.
    w->onScreen_ = true;
    w->placedLeft_ = s->Place.Left;
    w->placedTop_ = s->Place.Top;
    w->scale_ = s->Scale;
    w->SetBounds(form->Left(), form->Top(), form->Width(), form->Height());
  }
  return w;
}

TFormWindow::~TFormWindow() {
  auto& list = DisplayState().Windows;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (window_ && DisplayState().Open) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
}

void TFormWindow::Present(const gfx::TRect& formRect) { due_ = due_.Union(formRect); }

void TFormWindow::Flush() {
  if (due_.IsEmpty()) return;
  const gfx::TRect formRect = due_;
  due_ = {};
  auto* win = static_cast<SDL_Window*>(window_);
  SDL_Surface* ws = SDL_GetWindowSurface(win);
  if (!ws) return;
  gfx::TBitmap32& src = form_->Surface();
  if (scale_ != 1.0) {
    // The form's pixels scaled onto the smaller window: the whole form, so
    // no seam shows where two areas met.
    gfx::TRect r = src.BoundsRect();
    if (r.IsEmpty()) return;
    ++flushes_;
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(src.ScanLine(0), src.Width(), src.Height(), 32,
                                                           src.Width() * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!from) return;
    SDL_Rect sr{0, 0, src.Width(), src.Height()}, dr{0, 0, ws->w, ws->h};
    SDL_BlitScaled(from, &sr, ws, &dr);
    SDL_FreeSurface(from);
    SDL_UpdateWindowSurface(win);
    return;
  }
  gfx::TRect r = formRect.Intersect(src.BoundsRect()).Intersect({0, 0, ws->w, ws->h});
  if (r.IsEmpty()) return;
  ++flushes_;
  if (SDL_MUSTLOCK(ws)) SDL_LockSurface(ws);
  auto* dst = static_cast<uint8_t*>(ws->pixels) + size_t(r.Top) * ws->pitch + size_t(r.Left) * ws->format->BytesPerPixel;
  SDL_ConvertPixels(r.Width(), r.Height(), SDL_PIXELFORMAT_ARGB8888, src.ScanLine(r.Top) + r.Left, src.Width() * 4,
                    ws->format->format, dst, ws->pitch);
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  SDL_Rect sr{r.Left, r.Top, r.Width(), r.Height()};
  SDL_UpdateWindowSurfaceRects(win, &sr, 1);
}

void TFormWindow::SetVisible(bool visible) {
  auto* win = static_cast<SDL_Window*>(window_);
  if (visible) {
    SDL_ShowWindow(win);
    SDL_RaiseWindow(win);
  } else {
    SDL_HideWindow(win);
  }
}

void TFormWindow::SetTopmost(bool on) {
  SDL_SetWindowAlwaysOnTop(static_cast<SDL_Window*>(window_), on ? SDL_TRUE : SDL_FALSE);
}

void TFormWindow::SetBounds(int left, int top, int width, int height) {
  auto* win = static_cast<SDL_Window*>(window_);
  if (onScreen_) {
    left = placedLeft_ + int(left * scale_);
    top = placedTop_ + int(top * scale_);
    width = int(width * scale_);
    height = int(height * scale_);
  } else if (placed_) {
    left = placedLeft_;
    top = placedTop_;
    width = int(width * scale_);
    height = int(height * scale_);
  }
  SDL_SetWindowPosition(win, left, top);
  SDL_SetWindowSize(win, std::max(1, width), std::max(1, height));
}

void TFormWindow::Place(int left, int top, double scale) {
  placed_ = true;
  placedLeft_ = left;
  placedTop_ = top;
  scale_ = scale;
  SetBounds(left, top, form_->Width(), form_->Height());
  due_ = form_->ClientRect();
}

unsigned long TFormWindow::NativeId() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window_), &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

bool TFormWindow::ReadPixels(gfx::TBitmap32& out) const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window_), &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Display* dpy = info.info.x11.display;
  XWindowAttributes attr;
  if (!XGetWindowAttributes(dpy, info.info.x11.window, &attr)) return false;
  XImage* img = XGetImage(dpy, info.info.x11.window, 0, 0, unsigned(attr.width), unsigned(attr.height), AllPlanes, ZPixmap);
  if (!img) return false;
  out.SetSize(attr.width, attr.height);
  auto channel = [](unsigned long pixel, unsigned long mask) -> uint8_t {
    if (!mask) return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long v = (pixel & mask) >> shift, max = mask >> shift;
    return uint8_t(v * 255 / max);
  };
  for (int y = 0; y < attr.height; ++y)
    for (int x = 0; x < attr.width; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      out.SetPixel(x, y, gfx::Color32(channel(p, img->red_mask), channel(p, img->green_mask), channel(p, img->blue_mask)));
    }
  XDestroyImage(img);
  return true;
}

}  // namespace ui
