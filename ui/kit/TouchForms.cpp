/*
 * Runs the movable touch panels: placing, dragging, sizing, stacking and closing them, with
 * helpers for message boxes, the live lock, mouse simulation and drags between screens. WndProc
 * hands a touch message to umTouchScreen, which picks a control on the press and keeps it in
 * LastControlPressed for the moves and release that follow. The title and corner handles set
 * TouchMoving or TouchSizing, and TouchForm then turns moves into new bounds. FormCreate must
 * follow construction: it restores the saved placement and sets created_, on which resizing and
 * saving depend. FormClose hides the form and posts the message that deletes it.
 */
#include "ui/kit/KeyPad.h"
#include "ui/kit/TouchForms.h"

#include <algorithm>
#include <cmath>

#include "core/model/ConsoleTypes.h"
#include "core/lib/HookOwners.h"
#include "core/lib/Utils.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/WarningForms.h"

// Entries may be null. Entry 0 is the fallback owner for message boxes and the fallback target of
// a drag between screens.
std::array<ui::TCustomForm*, kMaxScreenForms> ScreenForms{};

// Sums positions up the parent chain but leaves out a listed screen form's own position. A control
// at (10, 20) in a panel at (100, 50) on a screen form at (1920, 0) gives (110, 70). A null
// control gives (0, 0).
gfx::TPoint ScreenOrigin(const ui::TControl* c) {
  gfx::TPoint p{0, 0};
  for (; c; c = c->Parent()) {
    if (!c->Parent() && std::find(ScreenForms.begin(), ScreenForms.end(), c) != ScreenForms.end()) break;
    p.X += c->Left();
    p.Y += c->Top();
  }
  return p;
}
bool RefreshMenuRequired = false;
bool RefreshChannelListsRequired = false;
// When false, FormCreate ignores the stored placement, but FormDestroy still writes one.
bool UseSavedFormPositions = true;
int MessageDisplayTime = 2;
std::function<void(int, tMousePoint)> SimulateMouseProc;
tOperatorLockHooks OperatorLockHooks;
tKitConsoleHooks KitConsoleHooks;
tKitSurfaceHooks KitSurfaceHooks;

// The flags are read at the call, so a hook installed later shows up in a new list and not in one
// already returned.
std::vector<tHookOwner> KitHookOwners() {
  return {tHookOwner{"KitConsoleHooks.ExecuteCommand", "console/MasterForm", bool(KitConsoleHooks.ExecuteCommand)},
          tHookOwner{"KitSurfaceHooks.ControlDestroyed", "surface/assign/SurfaceAssign",
                     bool(KitSurfaceHooks.ControlDestroyed)}};
}

namespace {
// A closed form is freed from the message loop, after the handler that
// closed it has returned.
constexpr sys::UINT kReleaseMessage = 0xB001;
// SetParentRect keeps this strip at the top of ScreenForms[0] free of panels.
constexpr int kMenuBarHeight = 33;
// The low byte is red, so the hex digits read blue, green, red: 0x9D is the 157.
constexpr gfx::TColor kFormColour = 0x9D8E8A;  // RGB (138, 142, 157)
constexpr gfx::TColor kTitleShadow = 0x817069;  // RGB (107, 112, 129)
constexpr gfx::TColor kTitleText = 0xD3D3D3;    // RGB (211, 211, 211)

// The refusal box of the operator lock: one at a time.
TWarningForm* LiveSecurityBox = nullptr;

// Negative amounts shrink the rectangle, as SetParentRect does with -3.
gfx::TRect Grow(const gfx::TRect& r, int dx, int dy) { return {r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy}; }

// Works on the three colour bytes separately, rounding and clamping so that a bright channel can't
// spill into its neighbour: 240 at 1.2 would be 288 and becomes 255. kFormColour at 1.2 gives RGB
// (166, 170, 188).
gfx::TColor Scale(gfx::TColor c, double f) {
  auto ch = [&](int shift) {
    int v = int(std::lround(double((uint32_t(c) >> shift) & 0xFF) * f));
    return uint32_t(std::clamp(v, 0, 255)) << shift;
  };
  return gfx::TColor(ch(0) | ch(8) | ch(16));
}
}  // namespace

TTouchForm::TTouchForm(ui::TComponent* owner, const std::string& name, int left, int top, int width, int height)
    : ui::TForm(owner) {
  Name = name;
  SetColor(kFormColour);
  Font.Name = "Arial";
  // Calls the base directly, because FormResize uses the title and buttons that are made further
  // down.
  ui::TForm::SetBounds(left, top, width, height);

  // The shadow lies one pixel right of and below TitleLabel1, with the same text and font.
  TitleLabel2 = new tKXLabel32(this);
  TitleLabel2->Name = "TitleLabel2";
  TitleLabel2->SetBounds(2, 2, 453, 20);
  TitleLabel2->Font.Color = kTitleShadow;
  TitleLabel2->SetAlignment(ui::TAlignment::taCenter);
  TitleLabel2->SetParent(this);
  TitleLabel1 = new tKXLabel32(this);
  TitleLabel1->Name = "TitleLabel1";
  TitleLabel1->SetBounds(1, 1, 453, 20);
  TitleLabel1->Font.Color = kTitleText;
  TitleLabel1->SetAlignment(ui::TAlignment::taCenter);
  TitleLabel1->SetParent(this);
  for (auto* l : {TitleLabel1, TitleLabel2}) {
    l->SetColor(gfx::clNone);
    l->Font.Style = gfx::fsBold;
    l->Font.SetHeight(-12);
  }
  // umTouchScreen has stored the press in TouchPoint before this runs, so TouchForm anchors the
  // drag there and raises the form. Moves on the label then reach TouchForm, which acts on them
  // because TouchMoving is set.
  TitleLabel1->OnTouch = [this](ui::TObject*) {
    TouchForm(ui::tsTouch, TouchPoint.X, TouchPoint.Y);
    TouchMoving = true;
  };
  TitleLabel1->OnRelease = [this](ui::TObject*) { TouchForm(ui::tsRelease, 0, 0); };
  FollowMouse(TitleLabel1, [this] { TouchMoving = true; });

  CloseButton = new tKXButton32(this);
  CloseButton->Name = "CloseButton";
  CloseButton->SetBounds(width - 50, 2, 48, 20);
  CloseButton->SetText("CLOSE");
  CloseButton->SetColor(gfx::clSilver);
  CloseButton->DownNotify = false;
  CloseButton->SetParent(this);
  CloseButton->OnChange = [this](ui::TObject* s) { CloseButtonChange(s); };

  // Makes a sizing handle that stays hidden and disabled until SetResizable turns it on;
  // FormResize gives it its place. The side is captured by value because the handlers outlive this
  // call.
  auto handle = [this](const char* n, bool left) {
    auto* b = new tKXButton32(this);
    b->Name = n;
    b->SetBounds(0, 0, 19, 19);
    b->SetParent(this);
    b->SetVisible(false);
    b->SetEnabled(false);
    b->OnTouch = [this, left](ui::TObject*) {
      TouchSizingLeft = left;
      TouchForm(ui::tsTouch, TouchPoint.X, TouchPoint.Y);
      TouchSizing = true;
    };
    b->OnRelease = [this](ui::TObject*) { TouchForm(ui::tsRelease, 0, 0); };
    FollowMouse(b, [this, left] {
      TouchSizingLeft = left;
      TouchSizing = true;
    });
    return b;
  };
  ResizeButton = handle("ResizeButton", false);
  ResizeLeftButton = handle("ResizeLeftButton", true);
}

// The mouse drags and sizes as a finger does. A press through the mouse has
// already come as a touch at the last touch point: the press's own point
// replaces it, and the mouse, which the control holds until its release,
// moves the form from there.
void TTouchForm::FollowMouse(ui::TControl* Grip, std::function<void()> Start) {
  Grip->OnMouseDown = [this, Grip, Start](ui::TObject*, ui::TMouseButton Button, ui::TShiftState, int x, int y) {
    if (Button != ui::TMouseButton::mbLeft) return;
    // Mouse points are relative to the grip, while TouchForm works in form coordinates. Adding the
    // grip's position is enough because the grips are direct children of the form.
    TouchForm(ui::tsTouch, Grip->Left() + x, Grip->Top() + y);
    Start();
    mouseHeld_ = true;
  };
  Grip->OnMouseMove = [this, Grip](ui::TObject*, ui::TShiftState, int x, int y) {
    if (mouseHeld_) TouchForm(ui::tsMove, Grip->Left() + x, Grip->Top() + y);
  };
  Grip->OnMouseUp = [this](ui::TObject*, ui::TMouseButton, ui::TShiftState, int, int) {
    if (!mouseHeld_) return;
    mouseHeld_ = false;
    TouchForm(ui::tsRelease, 0, 0);
  };
}

// clearVar_ is still set here if the form is deleted without FormClose. The placement is written
// only if FormCreate ran, so a form that was never placed doesn't overwrite the saved one.
TTouchForm::~TTouchForm() {
  if (clearVar_) clearVar_();
  if (created_) FormDestroy();
}

void TTouchForm::SetBounds(int left, int top, int width, int height) {
  // Compared before the base call, after which Width() and Height() would already be the new ones.
  // A plain move skips the layout in FormResize.
  const bool sized = width != Width() || height != Height();
  ui::TForm::SetBounds(left, top, width, height);
  if (sized && created_) FormResize();
}

void TTouchForm::FormCreate() {
  int l = Left(), t = Top(), w = Width(), h = Height();
  // A floating form's design position is relative to its owner: with the owner at 1920, a form
  // designed at 40 opens at 1960.
  if (FloatOnDesktop && Owner()) {
    if (auto* o = dynamic_cast<ui::TControl*>(Owner())) {
      l += o->Left();
      t += o->Top();
    }
  }
  // Taken before the saved placement is read, so it keeps the design position and size.
  DefaultPosition = gfx::Bounds(l, t, w, h);
  int sl = l, st = t, sw = w, sh = h, sp = IniParameter;
  // The s variables start as the defaults and count only when a placement was read. The saved size
  // is used only for a resizable form, so SetResizable has to come before FormCreate for that size
  // to return.
  if (UseSavedFormPositions && ReadFormPlacement(Name, sl, st, sw, sh, sp)) {
    ui::KeepOnDisplays(sl, st, sw, sh);
    l = sl;
    t = st;
    IniParameter = sp;
    if (fResizable) {
      w = sw;
      h = sh;
    }
  }
  AutoBorderSize = 1;
  EnableFocus = true;
  // An empty touch rectangle keeps the shadow label from taking presses meant for the title.
  TitleLabel2->TouchRect = {};
  created_ = true;
  // The base call skips FormResize; it runs once below, even if the size hasn't changed, after the
  // parent is settled.
  ui::TForm::SetBounds(l, t, w, h);
  if (StayOnTop || FloatOnDesktop) {
    // An empty ParentRect means no limits, both for RestrictPosition and for drags in TouchForm.
    ParentRect = {};
  } else if (auto* o = dynamic_cast<ui::TWinControl*>(Owner())) {
    // The order matters: SetParentRect reads the parent, and RestrictPosition reads the rectangle
    // that it sets.
    SetParent(o);
    SetParentRect();
    RestrictPosition();
  }
  FormResize();
  GetValues();
}

// The form's Name is the key, so two forms with the same name share one stored placement.
void TTouchForm::FormDestroy() {
  WriteFormPlacement(Name, Left(), Top(), Width(), Height(), IniParameter);
}

void TTouchForm::FormClose() {
  // A second call must not post a second release message for a form that the first one already
  // deletes.
  if (closing_) return;
  closing_ = true;
  // Editing on keypads ends with the form that owns the editors.
  HideKeyPadsOfForm(this);
  // Run now rather than at the delayed delete, and then emptied so that the destructor doesn't run
  // it again.
  if (clearVar_) {
    clearVar_();
    clearVar_ = nullptr;
  }
  RefreshMenuRequired = true;
  Hide();
  if (auto* p = Parent()) p->Invalidate();
  sys::PostMessage(Handle(), kReleaseMessage, 0, 0);
}

// Places the close button and handles and widens their touch areas. In a 400 by 300 form the right
// handle sits at (379, 279), and its touch area runs from (300, 225) to (403, 303); the left
// handle's area spans -3 to 100 across. FindIn searches from the last child back, so controls that
// lie in front of the handles still get their presses in these corners.
void TTouchForm::FormResize() {
  const int w = Width(), h = Height();
  CloseButton->SetLeft(w - CloseButton->Width() - 2);
  CloseButton->TouchRect = Grow(CloseButton->BoundsRect(), 5, 5);
  ResizeButton->SetBounds(w - 21, h - 21, 19, 19);
  ResizeLeftButton->SetBounds(2, h - 21, 19, 19);
  gfx::TRect r = Grow(ResizeButton->BoundsRect(), 5, 5);
  r.Left = w * 3 / 4;
  r.Top = h * 3 / 4;
  ResizeButton->TouchRect = r;
  r = Grow(ResizeLeftButton->BoundsRect(), 5, 5);
  r.Right = w / 4;
  r.Top = h * 3 / 4;
  ResizeLeftButton->TouchRect = r;
  r = Grow(TitleLabel1->BoundsRect(), 0, 5);
  if (r.Left == 5) r.Left = 0;
  TitleLabel1->TouchRect = r;
}

// Sets the area, in the parent's client coordinates, in which the form may lie. Without a parent
// the old rectangle stays, unless the form floats.
void TTouchForm::SetParentRect() {
  ui::TWinControl* p = Parent();
  if (FloatOnDesktop) {
    ParentRect = {};
    return;
  }
  if (!p) return;
  ParentRect = p->ClientRect();
  if (p == ScreenForms[0]) ParentRect.Top = kMenuBarHeight;
  if (dynamic_cast<TTouchForm*>(p)) ParentRect = Grow(ParentRect, -3, -3);
}

// The right and bottom edges are corrected first and the left and top last, so a form too big for
// its parent keeps its title in view: 900 wide at 50 in an 800 wide parent goes to -100 and then
// to 0.
void TTouchForm::RestrictPosition() {
  if (ParentRect.IsEmpty()) return;
  int l = Left(), t = Top();
  if (l + Width() > ParentRect.Right) l = ParentRect.Right - Width();
  if (l < ParentRect.Left) l = ParentRect.Left;
  if (t + Height() > ParentRect.Bottom) t = ParentRect.Bottom - Height();
  if (t < ParentRect.Top) t = ParentRect.Top;
  if (l != Left() || t != Top()) ui::TForm::SetBounds(l, t, Width(), Height());
}

// Besides showing the handles, this decides whether FormCreate takes over the saved size.
void TTouchForm::SetResizable(bool v) {
  fResizable = v;
  for (auto* b : {ResizeButton, ResizeLeftButton}) {
    b->SetVisible(v);
    b->SetEnabled(v);
  }
}

void TTouchForm::SetTitle(const std::string& title) {
  TitleLabel1->SetCaption(title);
  TitleLabel2->SetCaption(title);
}

std::string TTouchForm::Title() const { return TitleLabel1->Caption(); }

// Looks from the topmost sibling down, and the first visible touch form met decides; other
// controls lying above are passed over. A visible form without a parent counts as on top.
bool TTouchForm::IsOnTop() const {
  if (!Visible()) return false;
  ui::TWinControl* p = Parent();
  if (!p) return true;
  for (int i = p->ControlCount() - 1; i > 0; --i) {
    auto* f = dynamic_cast<TTouchForm*>(p->Controls(i));
    if (f && f->Visible()) return f == this;
  }
  return false;
}

// A negative value toggles. 2 also toggles, but brings a covered panel forward first: closed gives
// Show, covered gives Front, on top gives Close. 1 gives Show even if the panel is open, and other
// values give Close even if Open is null, so the caller must cope with both.
tPanelRequest PanelRequest(int32_t Value, const TTouchForm* Open) {
  if (Value == 2 && Open && !Open->IsOnTop()) return tPanelRequest::Front;
  if (Value < 0 || Value == 2) return Open ? tPanelRequest::Close : tPanelRequest::Show;
  return Value == 1 ? tPanelRequest::Show : tPanelRequest::Close;
}

void TTouchForm::CloseButtonChange(ui::TObject*) { FormClose(); }

// The header packs two 16-bit numbers: 0x00120034 is passed on as 0x12 and 0x34. A zero header
// means that the button has no command.
void ExecuteButtonCommand(uint32_t header, int32_t value) {
  if (!header || !KitConsoleHooks.ExecuteCommand) return;
  KitConsoleHooks.ExecuteCommand(uint16_t(header >> 16), uint16_t(header & 0xFFFF), 0, value);
}

void TTouchForm::CommandButtonChange(ui::TObject* sender) {
  if (auto* c = dynamic_cast<tIndicator32*>(sender)) ExecuteButtonCommand(c->MessageHeader(), c->Value());
}

namespace {
// Searches from the topmost child down, in w's own coordinates. A container is searched with the
// point shifted: (120, 80) in a panel at (100, 50) becomes (20, 30). If nothing inside is hit, the
// container itself is returned and hides what lies beneath it.
ui::TControl* FindIn(const ui::TWinControl* w, int x, int y) {
  for (int i = w->ControlCount() - 1; i >= 0; --i) {
    ui::TControl* c = w->Controls(i);
    if (c->IsTouchContainer() || dynamic_cast<ui::TCustomForm*>(c)) {
      // The cast relies on IsTouchContainer being true only for window controls.
      auto* wc = static_cast<ui::TWinControl*>(c);
      // A container without children lets the press through to what lies below. One with children
      // must contain the point, so a touch rectangle reaching past its container's edge has no
      // effect out there.
      if (!c->Visible() || !c->BoundsRect().Contains(x, y) || wc->ControlCount() == 0) continue;
      if (ui::TControl* inner = FindIn(wc, x - c->Left(), y - c->Top())) return inner;
      return c;
    }
    if (!c->Visible() || !c->Enabled()) continue;
    if (auto* d = dynamic_cast<tIndicator32*>(c)) {
      // Drawn controls are hit by their touch rectangle, which may be larger than their bounds;
      // other controls are hit by their bounds.
      if (d->IsVisible() && d->TouchRect.Contains(x, y)) return c;
    } else if (c->BoundsRect().Contains(x, y)) {
      return c;
    }
  }
  return nullptr;
}

// The point's offset to the control's own coordinates, through panels and
// frames up to the form.
gfx::TPoint OffsetInForm(const ui::TControl* c, const ui::TCustomForm* form) {
  gfx::TPoint p{c->Left(), c->Top()};
  for (ui::TWinControl* w = c->Parent(); w && w != form; w = w->Parent()) {
    p.X += w->Left();
    p.Y += w->Top();
  }
  return p;
}
}  // namespace

ui::TControl* TTouchForm::FindTouched(int x, int y) const { return FindIn(this, x, y); }

// Result is 1 when a control holds the touch and 0 otherwise, including when the unattended lock
// swallows the message.
void TTouchForm::umTouchScreen(sys::TMessage& msg) {
  msg.Result = 0;
  if (OperatorLockHooks.SecurityState && OperatorLockHooks.SecurityState() == lsUnattended) return;
  const int state = int(msg.WParam & 0xFF);
  // The words are signed because a drag can leave the form to the left or above: 0xFFFB is -5.
  const int x = int16_t(msg.LParam & 0xFFFF), y = int16_t((msg.LParam >> 16) & 0xFFFF);
  ui::TControl* c = nullptr;
  if (state == ui::tsTouch) {
    // A new press during a drag or sizing is ignored, so the held control stays the one that gets
    // the release.
    if (TouchMoving || TouchSizing) return;
    LastControlPressed = FindTouched(x, y);
  }
  c = LastControlPressed;
  msg.Result = c ? 1 : 0;
  auto* d = dynamic_cast<tIndicator32*>(c);
  // With no control, or one that isn't a drawn control, the touch goes to the form itself, which
  // comes to the front.
  if (!d) {
    TouchForm(state, x, y);
    return;
  }
  switch (state) {
    case ui::tsTouch: {
      // Must be set before Touch, because the handlers of the title and the sizing handles read it
      // as their anchor.
      TouchPoint = {x, y};
      const gfx::TPoint o = OffsetInForm(c, this);
      d->Touch(x - o.X, y - o.Y);
      break;
    }
    case ui::tsMove:
      // A scroller follows the finger itself. For other controls the move goes to the form, which
      // ignores it unless the title or a handle has started a drag.
      if (d->ControlType == ctScroller) {
        const gfx::TPoint o = OffsetInForm(c, this);
        d->Slide(x - o.X, y - o.Y);
      } else {
        TouchForm(ui::tsMove, x, y);
      }
      break;
    case ui::tsRelease:
      d->Release();
      break;
    default:
      break;
  }
  // The form still exists here after a press on CLOSE, because FormClose leaves the delete to a
  // later message.
  Update();
}

void TTouchForm::TouchForm(int touchState, int x, int y) {
  switch (touchState) {
    case ui::tsRelease:
      TouchMoving = false;
      TouchSizing = false;
      TouchSizingLeft = false;
      break;
    case ui::tsTouch:
      // An edit field isn't kept as the held control, so the later moves and release come to the
      // form.
      if (dynamic_cast<ui::TEdit*>(LastControlPressed)) LastControlPressed = nullptr;
      if (!ActiveEditLabel) BringToFront();
      TouchPoint = {x, y};
      break;
    case ui::tsMove:
      if (TouchMoving) {
        // TouchPoint stays fixed during a move, because x and y are relative to the form, which
        // moves along. With Left 100, TouchPoint.X 30 and x 50, Left becomes 120; a finger at rest
        // then reads 30 again and nothing moves.
        int l = Left() + x - TouchPoint.X, t = Top() + y - TouchPoint.Y;
        if (!ParentRect.IsEmpty()) {
          // The inner max keeps the clamp's limits in order when the form is larger than its
          // parent; such a form is held at the left and top.
          l = std::clamp(l, ParentRect.Left, std::max(ParentRect.Left, ParentRect.Right - Width()));
          t = std::clamp(t, ParentRect.Top, std::max(ParentRect.Top, ParentRect.Bottom - Height()));
        }
        ui::TForm::SetBounds(l, t, Width(), Height());
      } else if (TouchSizing) {
        int l = Left(), w = Width();
        if (TouchSizingLeft) {
          w = Width() + TouchPoint.X - x;
        } else {
          w = Width() + x - TouchPoint.X;
        }
        int h = Height() + y - TouchPoint.Y;
        const int maxW = TouchSizingLeft && MaxWidth > 0 ? MaxWidth
                         : !ParentRect.IsEmpty()         ? ParentRect.Width()
                                                         : 0;
        // The minimum is applied after the maximum and wins if the two conflict; a maxW of 0 sets
        // no limit.
        if (maxW > 0) w = std::min(w, maxW);
        w = std::max(w, MinWidth);
        if (!ParentRect.IsEmpty()) h = std::min(h, ParentRect.Height());
        h = std::max(h, MinHeight);
        // Sizing from the left keeps the right edge still by moving Left the other way. The form's
        // origin moves too, so x is shifted to match: with Left 200, Width 300, TouchPoint.X 10
        // and x -10, the width becomes 320, Left 180 and x 10.
        if (TouchSizingLeft) {
          const int dw = w - Width();
          l -= dw;
          x += dw;
        }
        // Uses this class's SetBounds so that FormResize moves the handles along. The anchor then
        // advances, since the next change is measured from the size just set.
        SetBounds(l, Top(), w, h);
        TouchPoint = {x, y};
      }
      break;
    default:
      break;
  }
}

// Adds the positions of the form and its parents, the outermost included, because SimulateMouse
// expects a point on the whole display. Nothing is passed on while the form is being dragged or
// sized.
void TTouchForm::PassToMouse(int touchState, int x, int y) {
  if (TouchMoving || TouchSizing) return;
  int sx = x + Left(), sy = y + Top();
  for (ui::TWinControl* p = Parent(); p; p = p->Parent()) {
    sx += p->Left();
    sy += p->Top();
  }
  SimulateMouse(touchState, sx, sy);
}

void TTouchForm::BringToFront() {
  ui::TWinControl* p = Parent();
  // The last child is the topmost; a form already there isn't repainted.
  if (!p || p->Controls(p->ControlCount() - 1) == this) return;
  // Only the order changes: the press that brought the form up keeps
  // its control (a drag by a label goes on).
  p->BringChildToFront(this);
  Invalidate();
}

void TTouchForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == ui::UM_TOUCHSCREEN) {
    umTouchScreen(msg);
    return;
  }
  if (msg.Msg == kReleaseMessage) {
    // No member may be touched after this, hence the return. The form must have been made with
    // new.
    delete this;
    return;
  }
  ui::TForm::WndProc(msg);
}

void TTouchForm::PaintBackground() {
  ui::TForm::PaintBackground();
  if (AutoBorderSize > 0) PaintFormBorder(this, AutoBorderSize);
}

// --- unit-level operations ---------------------------------------------------

void EnlargeTouchRects(ui::TComponent* component, int margin) {
  // Walks owned components, going into frames and forms, and changes the touch rectangles of
  // buttons in place, so a second call enlarges them again. With margin 5, (10, 10, 58, 30)
  // becomes (6, 6, 63, 35).
  for (int i = 0; i < component->ComponentCount(); ++i) {
    ui::TComponent* c = component->Components(i);
    if (auto* b = dynamic_cast<tKXButton32*>(c)) {
      gfx::TRect& r = b->TouchRect;
      r = {r.Left - (margin - 1), r.Top - (margin - 1), r.Right + margin, r.Bottom + margin};
    } else if (dynamic_cast<ui::TFrame*>(c) || dynamic_cast<ui::TCustomForm*>(c)) {
      EnlargeTouchRects(c, margin);
    }
  }
}

// Draws up to three rings inwards from the edge: black, then a strong and a weaker bevel in shades
// of the form's colour, light at the top and left. With n at 0 nothing is drawn.
void PaintFormBorder(ui::TCustomForm* form, int n) {
  gfx::TCanvas& cv = form->Canvas;
  const int w = form->Width(), h = form->Height();
  const gfx::TColor base = form->Color();
  auto line = [&](int inset, gfx::TColor tl, gfx::TColor br) {
    cv.Pen.Color = tl;
    cv.MoveTo(inset, h - 1 - inset);
    cv.LineTo(inset, inset);
    cv.LineTo(w - 1 - inset, inset);
    cv.Pen.Color = br;
    cv.MoveTo(inset, h - 1 - inset);
    cv.LineTo(w - 1 - inset, h - 1 - inset);
    // Runs on to inset - 1 so that the top right corner pixel takes the second colour too.
    cv.LineTo(w - 1 - inset, inset - 1);
  };
  if (n >= 1) line(0, gfx::clBlack, gfx::clBlack);
  if (n >= 2) line(1, Scale(base, 1.2), Scale(base, 0.4));
  if (n >= 3) line(2, Scale(base, 1.1), Scale(base, 0.7));
}

// Maps a pixel to the range 0 to 65535. The + 1 makes up for the cut of the division: at width
// 1920, pixel 1 gives 68, which scales back to 1.99 and so to pixel 1, where 34 would scale back
// to 0.99. The last pixel gives 65536 and is clamped. The shift is done in 64 bits to avoid
// overflow.
tMousePoint ScaleMousePoint(int x, int y, int monitorWidth, int monitorHeight) {
  auto scale = [](int v, int size) {
    if (size <= 0) return 0;
    const int64_t s = (int64_t(v + 1) << 16) / size;
    return int(std::clamp<int64_t>(s, 0, 65535));
  };
  return {scale(x, monitorWidth), scale(y, monitorHeight)};
}

// State 0 is a release, 1 a press and 3 a move; other states are dropped.
void SimulateMouse(int state, int x, int y, int monitorWidth, int monitorHeight) {
  if (state != 0 && state != 1 && state != 3) return;
  const tMousePoint p = ScaleMousePoint(x, y, monitorWidth, monitorHeight);
  if (SimulateMouseProc) {
    SimulateMouseProc(state, p);
    return;
  }
  // Without a platform mouse the point goes to the screen form under it.
  for (ui::TCustomForm* f : ScreenForms) {
    // Null and hidden screen forms are skipped, and the first one in list order that contains the
    // point gets the event in its own coordinates.
    if (!f || !f->Visible() || !f->BoundsRect().Contains(x, y)) continue;
    const int fx = x - f->Left(), fy = y - f->Top();
    using A = ui::TCustomForm::TMouseAction;
    if (state == 1) f->MouseInput(A::Down, ui::TMouseButton::mbLeft, ui::ssLeft, fx, fy);
    else if (state == 0) f->MouseInput(A::Up, ui::TMouseButton::mbLeft, 0, fx, fy);
    else f->MouseInput(A::Move, ui::TMouseButton::mbLeft, 0, fx, fy);
    return;
  }
}

namespace {
// A screen number out of range becomes 0. If that screen has no form, the first screen's form owns
// the box, but the box still gets the requested number.
TWarningForm* ShowBox(bool warning, const std::string& message, int screen) {
  if (screen < 0 || screen >= kMaxScreenForms) screen = 0;
  return new TWarningForm(ScreenForms[size_t(screen)] ? ScreenForms[size_t(screen)] : ScreenForms[0], warning, screen,
                          message);
}
}  // namespace

TWarningForm* ShowInformation(const std::string& message, int screen) { return ShowBox(false, message, screen); }
TWarningForm* ShowWarning(const std::string& message, int screen) { return ShowBox(true, message, screen); }

// Restrictions apply only in the live state, and a missing state hook counts as setup. Live, class
// 0 is refused and classes 1 to 31 are refused if their bit is set: a set of 0x0A refuses 1 and 3
// and allows 2.
bool SecurityAllows(int operationClass) {
  const int state = OperatorLockHooks.SecurityState ? OperatorLockHooks.SecurityState() : lsSetup;
  if (state != lsLive) return true;
  // Has to come before the shift below, which is undefined for 32 and more.
  if (operationClass < 0 || operationClass > 31) return true;  // 255 and others beyond the set
  if (operationClass == 0) return false;
  const uint32_t set = OperatorLockHooks.LiveRestrictions ? OperatorLockHooks.LiveRestrictions() : 0;
  return !(set & (1u << operationClass));
}

// Returns whether the operation may go on. A refusal shows one box, however often it is repeated
// while that box is open, and sets a drawn control that sent it back to 0.
bool CheckLiveSecurity(ui::TObject* sender, int operationClass, int screen) {
  if (SecurityAllows(operationClass)) return true;
  if (!LiveSecurityBox) {
    LiveSecurityBox = ShowWarning("Live Security\r\nReturn to Setup state to enable this operation", screen);
    // Lets the box clear LiveSecurityBox when it goes; otherwise the next refusal would find a
    // stale pointer and show nothing.
    LiveSecurityBox->SetVarPointer(&LiveSecurityBox);
  }
  if (auto* c = dynamic_cast<tIndicator32*>(sender)) c->SetValue(0);
  return false;
}

// Makes three controls that are enabled but invisible, so FindIn passes over them and no finger
// can hit them. Form owns them, so the returned pointers must not be used after it is gone.
void MakeTouchTurnTargets(TTouchForm* Form, int CurveMin, int CurveMax, int Rest, tRotary32*& Rotary,
                          tKXButton32*& Switch, tKXButton32*& Indicator) {
  Rotary = new tRotary32(Form);
  Rotary->Name = "TouchTurnRotary";
  Rotary->SetBounds(0, 0, 1, 1);
  Rotary->SetCurveMin(CurveMin);
  Rotary->SetCurveMax(CurveMax);
  Rotary->SetValue(Rest);
  Switch = new tKXButton32(Form);
  Switch->Name = "TouchTurnSwitch";
  Switch->SetBounds(0, 0, 1, 1);
  Indicator = new tKXButton32(Form);
  Indicator->Name = "TouchTurnIndicator";
  Indicator->SetBounds(0, 0, 1, 1);
  Indicator->SetCurveMax(1);
  for (tIndicator32* c : {static_cast<tIndicator32*>(Rotary), static_cast<tIndicator32*>(Switch),
                          static_cast<tIndicator32*>(Indicator)}) {
    c->SetParent(Form);
    c->SetVisible(false);
    c->SetEnabled(true);
  }
}

// X and Y are the pointer in Form's coordinates, GrabX and GrabY the point where it was seized.
// With Left 100, X 50 and GrabX 20 the pointer is at 150 and the form goes to 130, which keeps the
// grabbed point under the pointer.
void DragFormAcrossScreens(TTouchForm* Form, int X, int Y, int GrabX, int GrabY,
                           std::initializer_list<ui::TCustomForm*> Screens) {
  ui::TWinControl* parent = Form ? Form->Parent() : nullptr;
  if (!parent) return;
  // The pointer in the parent's coordinates.
  const int px = Form->Left() + X, py = Form->Top() + Y;
  ui::TCustomForm* from = parent->ParentForm();
  if (!from || parent->ClientRect().Contains(px, py)) {
    Form->SetBounds(px - GrabX, py - GrabY, Form->Width(), Form->Height());
    return;
  }
  // Off its screen: the screen the display shows under the pointer takes
  // the form, which need not be the one beside it on the desktop.
  const auto under = [&](ui::TCustomForm* s) {
    const ui::TPoint at = ui::FormPointOnForm(from, {px, py}, s);
    return s->ClientRect().Contains(at.X, at.Y);
  };
  // Used when none of the given screens lies under the pointer. If it is already the parent, the
  // form simply follows the pointer past the edge.
  ui::TCustomForm* target = ScreenForms[0];
  for (ui::TCustomForm* s : Screens)
    if (s && s != from && under(s)) {
      target = s;
      break;
    }
  if (!target || target == parent) {
    Form->SetBounds(px - GrabX, py - GrabY, Form->Width(), Form->Height());
    return;
  }
  // Mapped from the old screen's coordinates; px and py were worked out before the change of
  // parent and don't hold for the new one.
  const ui::TPoint at = ui::FormPointOnForm(from, {px, py}, target);
  Form->SetParent(target);
  Form->BringToFront();
  // Captures the mouse for the form under its new parent, so that the rest of the drag still
  // reaches it.
  ui::SetCaptureControl(Form);
  const gfx::TRect area = target->ClientRect();
  // Unlike a move within one screen, the arrival is clamped to the new screen's client area; a
  // form larger than that lands at its left and top.
  const int l = std::clamp(at.X - GrabX, area.Left, std::max(area.Left, area.Right - Form->Width()));
  const int t = std::clamp(at.Y - GrabY, area.Top, std::max(area.Top, area.Bottom - Form->Height()));
  Form->SetBounds(l, t, Form->Width(), Form->Height());
}

void PaintDragFrame(TTouchForm* Form) {
  const gfx::TRect r = Form->ClientRect();
  gfx::TCanvas& c = Form->Canvas;
  c.Pen.Width = 1;
  c.Pen.Color = kDragFrameLight;
  c.MoveTo(r.Left, r.Bottom - 1);
  c.LineTo(r.Left, r.Top);
  c.LineTo(r.Right - 1, r.Top);
  // The pen goes on from the top right corner, where the light line ended, so no MoveTo is needed.
  c.Pen.Color = kDragFrameDark;
  c.LineTo(r.Right - 1, r.Bottom - 1);
  c.LineTo(r.Left, r.Bottom - 1);
}

// On the master the dropped form goes behind its siblings, elsewhere in front of them. It is
// repainted either way, as BringToFront does nothing for a form already on top.
void SettleDroppedForm(TTouchForm* Form, bool OnMaster) {
  if (!OnMaster)
    Form->BringToFront();
  else if (auto* p = Form->Parent())
    p->SendChildToBack(Form);
  Form->Invalidate();
}
