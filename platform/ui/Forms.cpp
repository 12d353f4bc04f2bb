#include "platform/ui/Forms.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/FormWindow.h"

namespace ui {

namespace {
// The program's accelerator table and the form its commands go to.
TCustomForm* AcceleratorTarget = nullptr;
std::vector<TAccelerator> Accelerators;
TShiftState gShiftState = 0;
// The form whose window took the press in progress: its window goes on
// reporting the drag, wherever the pointer goes.
TCustomForm* PressedForm = nullptr;

// The areas a form has to paint are kept apart while they lie apart: the
// bounding rectangle of a strip invalidated at the left of a screen and
// another at its right is the whole screen. Painting takes a fifth of
// the console's processor time in the whole-system tests, and nearly
// half of what it painted lay between such areas (a bay's strips built
// one by one, the bridges' meter labels). Areas that overlap, touch or
// nearly fill their bounding rectangle go together, and past
// kMaxDirtyParts a new area joins the one it enlarges least, so a paint
// walks the form's controls a few times at most.
constexpr size_t kMaxDirtyParts = 8;

int64_t Area(const TRect& r) { return r.IsEmpty() ? 0 : int64_t(r.Width()) * r.Height(); }

bool PaintedAsOne(const TRect& a, const TRect& b) {
  const int64_t both = Area(a) + Area(b);
  return a.Intersects(b) || Area(a.Union(b)) <= both + both / 4;
}

void AddDirtyPart(std::vector<TRect>& parts, TRect r) {
  for (auto it = parts.begin(); it != parts.end();) {
    if (!PaintedAsOne(*it, r)) {
      ++it;
      continue;
    }
    // The joined area may now overlap parts passed over before.
    r = r.Union(*it);
    parts.erase(it);
    it = parts.begin();
  }
  if (parts.size() < kMaxDirtyParts) {
    parts.push_back(r);
    return;
  }
  auto growth = [&r](const TRect& p) { return Area(p.Union(r)) - Area(p); };
  auto least = std::min_element(parts.begin(), parts.end(),
                                [&](const TRect& a, const TRect& b) { return growth(a) < growth(b); });
  r = r.Union(*least);
  parts.erase(least);
  AddDirtyPart(parts, r);
}

bool IsInside(const TControl* c, const TControl* container) {
  for (; c; c = c->Parent())
    if (c == container) return true;
  return false;
}

// Where a control's own (0, 0) lies on its form's surface.
TPoint ControlOrigin(const TControl* c) {
  if (c->IsWinControl()) return c->FormOrigin();
  TPoint p = c->Parent() ? c->Parent()->FormOrigin() : TPoint{};
  return {p.X + c->Left(), p.Y + c->Top()};
}
}  // namespace

TShiftState KeyboardShiftState() { return gShiftState; }
void SetKeyboardShiftState(TShiftState s) { gShiftState = s; }

// --- TCustomForm -------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) { SetVisibleQuiet(false); }

TCustomForm::~TCustomForm() {
  if (AcceleratorTarget == this) SetAccelerators(nullptr, {});
  if (PressedForm == this) PressedForm = nullptr;
  window_.reset();
  ForgetScreenPlace(this);
}

void TCustomForm::SetBounds(int left, int top, int width, int height) {
  TWinControl::SetBounds(left, top, width, height);
  if (surface_.Width() != Width() || surface_.Height() != Height()) {
    dirty_ = ClientRect();
    dirtyParts_.clear();
    if (!dirty_.IsEmpty()) dirtyParts_.push_back(dirty_);
  }
  if (window_) window_->SetBounds(Left(), Top(), Width(), Height());
}

void TCustomForm::SetAlphaBlendValue(uint8_t v) {
  if (v == AlphaBlendValue) return;
  AlphaBlendValue = v;
  Invalidate();
}

void TCustomForm::InvalidateFormRect(const TRect& formRect) {
  const TRect r = formRect.Intersect(ClientRect());
  if (r.IsEmpty()) return;
  dirty_ = dirty_.Union(r);
  AddDirtyPart(dirtyParts_, r);
}

void TCustomForm::PresentFormRect(const TRect& formRect) {
  present_ = present_.Union(formRect.Intersect(ClientRect()));
}

void TCustomForm::Update() {
  if ((dirty_.IsEmpty() && present_.IsEmpty()) || !Visible()) return;
  // What the paint invalidates again waits for the next Update.
  const std::vector<TRect> parts = std::move(dirtyParts_);
  const TRect shown = dirty_.Union(present_);
  dirtyParts_.clear();
  dirty_ = {};
  present_ = {};
  for (const TRect& r : parts) PaintTree(r);
  if (window_) window_->Present(shown);
}

void TCustomForm::PaintAll() {
  dirty_ = {};
  dirtyParts_.clear();
  present_ = {};
  PaintTree(ClientRect());
  if (window_) window_->Present(ClientRect());
}

bool TCustomForm::SaveToPNG(const std::string& fileName) {
  PaintAll();
  return Surface().SaveToFile(fileName);
}

void TCustomForm::Show() {
  if (!Visible()) {
    SetVisible(true);
    // A form inside another is drawn on that form's surface: a window of
    // its own would lie over the other screens, unpainted, and take their
    // presses.
    if (!window_ && !Parent()) window_ = TFormWindow::Create(this);
    if (window_) window_->SetVisible(true);
    if (OnShow) OnShow(this);
  }
  PaintAll();
}

void TCustomForm::Hide() {
  if (!Visible()) return;
  SetVisible(false);
  if (window_) window_->SetVisible(false);
  if (OnHide) OnHide(this);
}

void TCustomForm::SetTopmost(bool on) {
  if (on == topmost_) return;
  topmost_ = on;
  if (window_) window_->SetTopmost(on);
}

void TCustomForm::MoveToParent(TWinControl* parent) {
  if (parent == Parent() || parent == this) return;
  const bool shown = Visible();
  // Inside a form it is drawn on that form's surface: a window of its own
  // would lie over the screen unpainted. Out on the desktop it needs one.
  if (parent) window_.reset();
  SetParent(parent);
  if (!parent && shown && !window_) {
    window_ = TFormWindow::Create(this);
    if (window_) window_->SetVisible(true);
  }
  if (shown) PaintAll();
}

TPoint TCustomForm::DesktopOrigin() const {
  TPoint p{Left(), Top()};
  for (const TControl* c = Parent(); c; c = c->Parent()) {
    p.X += c->Left();
    p.Y += c->Top();
  }
  return p;
}

void TCustomForm::SetActiveControl(TWinControl* c) {
  if (c == active_) return;
  TWinControl* old = active_;
  active_ = c;
  if (old) old->DoExit();
  if (c && active_ == c) c->DoEnter();
}

void TCustomForm::FocusRemoved(TWinControl* c) {
  if (active_ && IsInside(active_, c)) active_ = nullptr;
}

void TCustomForm::ControlRemoved(TControl* c) {
  if (touched_ && IsInside(touched_, c)) touched_ = nullptr;
  if (captured_ && IsInside(captured_, c)) captured_ = nullptr;
  if (active_ && IsInside(active_, c)) active_ = nullptr;
  // The press may be held by a control of this form from another's window.
  if (PressedForm && PressedForm != this && PressedForm->captured_ && IsInside(PressedForm->captured_, c))
    PressedForm->captured_ = nullptr;
}

void TCustomForm::PaintBackground() {
  Canvas.Brush.Color = Color() == gfx::clNone ? gfx::clBtnFace : Color();
  Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
  Canvas.FillRect(ClientRect());
}

namespace {
TControl* FindIn(const TWinControl* w, int x, int y) {
  for (int i = w->ControlCount() - 1; i >= 0; --i) {
    TControl* c = w->Controls(i);
    if (!c->Visible() || !c->Enabled() || c->InputTransparent) continue;
    if (c->IsTouchContainer()) {
      if (!c->BoundsRect().Contains(x, y)) continue;
      if (TControl* inner = FindIn(static_cast<const TWinControl*>(c), x - c->Left(), y - c->Top())) return inner;
      continue;
    }
    if (c->TouchHitTest(x, y)) return c;
  }
  return nullptr;
}

TControl* MouseTarget(const TWinControl* w, int x, int y) {
  TControl* c = w->ControlAtPos(x, y, false);
  if (c && c->IsWinControl()) {
    if (TControl* inner = MouseTarget(static_cast<const TWinControl*>(c), x - c->Left(), y - c->Top())) return inner;
  }
  return c;
}
}  // namespace

TControl* TCustomForm::FindTouchControl(int x, int y) const { return FindIn(this, x, y); }

void TCustomForm::TouchForm(int, int, int) {}

void TCustomForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg != UM_TOUCHSCREEN) {
    TWinControl::WndProc(msg);
    return;
  }
  msg.Result = 0;
  int state = int(msg.WParam & 0xFF);
  int x = int16_t(msg.LParam & 0xFFFF), y = int16_t((msg.LParam >> 16) & 0xFFFF);
  // A form inside another form has its origin on the outer form's surface;
  // the point is in this form's own coordinates.
  const TPoint self = Parent() ? FormOrigin() : TPoint{};
  auto local = [&](TControl* c, int& px, int& py) {
    // The point in the control's parent coordinates, less its left and top.
    TPoint o = c->Parent() ? c->Parent()->FormOrigin() : TPoint{};
    px = x - (o.X - self.X) - c->Left();
    py = y - (o.Y - self.Y) - c->Top();
  };
  int px, py;
  switch (state) {
    case tsTouch:
      touched_ = FindTouchControl(x, y);
      if (!touched_) break;
      local(touched_, px, py);
      touched_->TouchPress(px, py);
      return;
    case tsMove:
      if (!touched_) break;
      local(touched_, px, py);
      if (touched_->TouchMove(px, py)) return;
      break;
    case tsRelease:
      if (TControl* c = touched_) {
        touched_ = nullptr;
        c->TouchRelease();
        return;
      }
      break;
    default:
      return;
  }
  TouchForm(state, x, y);
}

void TCustomForm::MouseInput(TMouseAction action, TMouseButton button, TShiftState shift, int x, int y) {
  // The rest of a press belongs to the form that took it, whichever window
  // the window system reports it through once the pointer has left that
  // form's window; a form the press has put away has let the press go.
  if (PressedForm && PressedForm != this && action != TMouseAction::Down) {
    if (PressedForm->Visible()) {
      const TPoint p = FormPointOnForm(this, {x, y}, PressedForm);
      PressedForm->MouseInput(action, button, shift, p.X, p.Y);
      return;
    }
    PressedForm = nullptr;
  }
  TControl* target = captured_ ? captured_ : MouseTarget(this, x, y);
  if (!target) target = this;
  // A control carried onto another form during the press takes the point
  // where that form shows it.
  if (TCustomForm* on = target->ParentForm(); on && on != ParentForm()) {
    const TPoint p = FormPointOnForm(this, {x, y}, on);
    x = p.X;
    y = p.Y;
  }
  TPoint o = ControlOrigin(target);
  switch (action) {
    case TMouseAction::Down:
      captured_ = target;
      PressedForm = this;
      target->MouseDown(button, shift, x - o.X, y - o.Y);
      break;
    case TMouseAction::Move:
      target->MouseMove(shift, x - o.X, y - o.Y);
      break;
    case TMouseAction::Up:
      captured_ = nullptr;
      if (PressedForm == this) PressedForm = nullptr;
      target->MouseUp(button, shift, x - o.X, y - o.Y);
      break;
    case TMouseAction::DblClick:
      target->DblClick();
      break;
  }
  Update();
}

void TCustomForm::MouseWheelInput(TShiftState shift, int wheelDelta, int x, int y) {
  if (wheelDelta == 0) return;
  MouseWheelHandler(shift, wheelDelta, x, y);
  Update();
}

void SetCaptureControl(TControl* c) {
  if (PressedForm) PressedForm->captured_ = c;
}

bool TCustomForm::MouseWheelHandler(TShiftState shift, int wheelDelta, int x, int y) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, x, y, handled);
  return handled;
}

void TCustomForm::KeyInput(char key) {
  if (active_) active_->KeyPress(key);
  Update();
}

namespace {
// Only the modifiers count: a mouse button held while a key goes down
// changes nothing.
constexpr TShiftState kAcceleratorShift = ssShift | ssCtrl | ssAlt;

bool TranslateAccelerator(int key, TShiftState shift) {
  if (!AcceleratorTarget) return false;
  for (const TAccelerator& a : Accelerators)
    if (a.Key == key && (a.Shift & kAcceleratorShift) == (shift & kAcceleratorShift)) {
      sys::SendMessage(AcceleratorTarget->Handle(), WM_COMMAND, sys::WPARAM(1u << 16 | a.Command), 0);
      return true;
    }
  return false;
}
}  // namespace

void SetAccelerators(TCustomForm* Target, std::vector<TAccelerator> Table) {
  AcceleratorTarget = Target;
  Accelerators = Target ? std::move(Table) : std::vector<TAccelerator>();
}

void TCustomForm::KeyDownInput(int key, TShiftState shift) {
  if (!TranslateAccelerator(key, shift) && active_) active_->KeyDown(key, shift);
  Update();
}

// --- containers ----------------------------------------------------------------

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {}
TFrame::TFrame(TComponent* owner) : TWinControl(owner) {}
TImage32::TImage32(TComponent* owner) : TWinControl(owner) {}

void TImage32::PaintBackground() {
  TWinControl::PaintBackground();
  Canvas.Draw(0, 0, Bitmap);
}

// --- application ---------------------------------------------------------------

TApplication& Application() {
  static TApplication app;
  return app;
}

void TApplication::Install() {
  if (OnIdle) sys::SetIdleHandler(OnIdle);
  if (OnException) sys::SetExceptionHandler(OnException);
}

void TApplication::Run() {
  Install();
  sys::RunMessageLoop();
}

void TApplication::Terminate() { sys::TerminateMessageLoop(); }
void TApplication::ProcessMessages() { sys::ProcessMessages(); }
void TApplication::HandleMessage() { sys::HandleMessage(); }

}  // namespace ui

namespace ui {

namespace {

std::vector<TVirtualMonitor> DefaultMonitors() {
  return {{"Master", gfx::Bounds(0, 0, 1024, 768)},       {"Bay 1", gfx::Bounds(-1024, 0, 1024, 768)},
          {"Bay 2", gfx::Bounds(1024, 0, 1024, 768)},     {"Bridge 1", gfx::Bounds(-1024, -768, 1024, 768)},
          {"Bridge 2", gfx::Bounds(1024, -768, 1024, 768)}, {"Overview", gfx::Bounds(0, -768, 1024, 768)}};
}

// "Name=left,top,width,height;..."; an entry that does not read so is
// passed over, and nothing readable keeps the default.
std::vector<TVirtualMonitor> MonitorsFromText(const std::string& text) {
  std::vector<TVirtualMonitor> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(start, end - start);
    const size_t eq = entry.find('=');
    int l, t, w, h;
    char tail;
    if (eq != std::string::npos && eq > 0 &&
        std::sscanf(entry.c_str() + eq + 1, "%d,%d,%d,%d%c", &l, &t, &w, &h, &tail) == 4 && w > 0 && h > 0)
      out.push_back({entry.substr(0, eq), gfx::Bounds(l, t, w, h)});
    start = end + 1;
  }
  return out;
}

bool& MonitorsGiven() {
  static bool given = false;
  return given;
}

std::vector<TVirtualMonitor>& Monitors() {
  static std::vector<TVirtualMonitor> monitors = [] {
    if (const char* env = std::getenv("TARSINE_MONITORS"); env && *env) {
      std::vector<TVirtualMonitor> given = MonitorsFromText(env);
      if (!given.empty()) {
        MonitorsGiven() = true;
        return given;
      }
    }
    return DefaultMonitors();
  }();
  return monitors;
}

}  // namespace

const std::vector<TVirtualMonitor>& VirtualMonitors() { return Monitors(); }

bool VirtualMonitorsGiven() {
  Monitors();
  return MonitorsGiven();
}

void SetVirtualMonitors(std::vector<TVirtualMonitor> monitors) {
  MonitorsGiven() = !monitors.empty();
  Monitors() = monitors.empty() ? DefaultMonitors() : std::move(monitors);
}

bool FindVirtualMonitor(const std::string& name, gfx::TRect& bounds) {
  for (const TVirtualMonitor& m : Monitors())
    if (m.Name == name) {
      bounds = m.Bounds;
      return true;
    }
  return false;
}

}  // namespace ui
