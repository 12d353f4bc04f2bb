/*
 * Builds two separate trees, owners with their components and parents with their controls, and
 * carries changes, keys and painting through them. An owner deletes what it owns, while a parent
 * merely lists its children. Setters that change the look invalidate the control's rectangle,
 * which the parent clips and hands to the form in surface coordinates. PaintTree draws from a
 * container downwards, and direct drawing bypasses it with PrepareDirectCanvas before and
 * DirectDrawn after. A registry at the end creates components by class name.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/ui/Forms.h"

namespace ui {

// --- TComponent --------------------------------------------------------------

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  destroying_ = true;
  // Owned components go first, last created first.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    components_.pop_back();
    // With its owner cleared, the component's destructor does not call back into this list, which
    // has already dropped it.
    c->owner_ = nullptr;
    delete c;
  }
  if (owner_) owner_->RemoveComponent(this);
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  for (TComponent* c : components_) {
    // The equal sizes checked first keep std::equal from reading past the shorter name. Only
    // directly owned components are searched, and the first match in creation order wins.
    if (c->Name.size() == name.size() &&
        std::equal(name.begin(), name.end(), c->Name.begin(),
                   [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); }))
      return c;
  }
  return nullptr;
}

void TComponent::InsertComponent(TComponent* c) {
  // A component has one owner at a time, so it leaves the old list before joining the new one;
  // otherwise both owners would delete it.
  if (c->owner_) c->owner_->RemoveComponent(c);
  components_.push_back(c);
  c->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* c) {
  auto it = std::find(components_.begin(), components_.end(), c);
  if (it != components_.end()) components_.erase(it);
  if (c->owner_ == this) c->owner_ = nullptr;
}

// --- TControl ----------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  if (parent_) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) {
    // Has to come before the removal: Invalidate reaches the form through parent_, and afterwards
    // the old place could no longer be marked for painting.
    Invalidate();
    parent_->RemoveControl(this);
  }
  if (parent) parent->InsertControl(this);
  Invalidate();
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  // The first call marks the area being left, the one after the assignments marks the area now
  // taken; a move needs both painted.
  Invalidate();
  left_ = left;
  top_ = top;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  Invalidate();
  Resize();
}

void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  if (!v) Invalidate();
  visible_ = v;
  Invalidate();
}

void TControl::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  Invalidate();
}

// Climbs to the topmost control and answers true only if that is a form and nothing on the way,
// the form included, is hidden. A control whose chain of parents ends in something other than a
// form is not showing.
bool TControl::Showing() const {
  const TControl* c = this;
  while (c) {
    if (!c->visible_) return false;
    if (!c->parent_) return dynamic_cast<const TCustomForm*>(c) != nullptr;
    c = c->parent_;
  }
  return false;
}

void TControl::SetText(std::string_view text) {
  if (text == caption_) return;
  caption_.assign(text);
  Invalidate();
}

void TControl::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  Invalidate();
}

void TControl::Invalidate() {
  if (parent_) parent_->InvalidateRect(BoundsRect());
}

namespace {
int gPaintsDeferred = 0;  // TPaintsDeferred alive
}  // namespace

// The answer is kept in active_, so the destructor takes back exactly what was counted here even
// if the display opens or closes in between.
TPaintsDeferred::TPaintsDeferred() : active_(DisplayOpen()) {
  if (active_) ++gPaintsDeferred;
}
TPaintsDeferred::~TPaintsDeferred() {
  if (active_) --gPaintsDeferred;
}

void TControl::Repaint() {
  Invalidate();
  if (gPaintsDeferred > 0) return;
  if (TCustomForm* f = ParentForm()) f->Update();
}

void TControl::PaintMessage(gfx::TCanvas&) { Paint(); }

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

bool TControl::TouchHitTest(int x, int y) const { return visible_ && BoundsRect().Contains(x, y); }

TCustomForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->parent_) c = c->parent_;
  // Null when the topmost control is no form, so callers test the result before using it.
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

// Climbs from this control to the form and, at each level, tests the windowed siblings stacked
// above the branch it came from. One sibling must cover the rectangle alone to give Whole: two
// panels that each hide one half give Part. An example: for a rectangle from 10 to 50 both ways, a
// panel from 0 to 60 gives Whole, one from 30 to 60 gives Part.
TControl::TCover TControl::CoverAbove(const TRect& formRect) const {
  TCover cover = TCover::None;
  for (const TControl* c = this; c->parent_; c = c->parent_) {
    const TWinControl* p = c->parent_;
    // A meter updated many times a second in a container of a few hundred
    // window-less controls (a bridge's strips) went through them all on
    // every update; in the meter bridges' whole-system tests that walk took
    // a fifteenth of the console's processor time.
    if (p->windowedChildren_ - (c->windowedChild_ ? 1 : 0) == 0) continue;
    const TPoint o = p->FormOrigin();
    // Windowed children lie above the window-less ones, and above the
    // windowed ones before them.
    bool above = !c->IsWinControl();
    // List order is stacking order, so for a windowed branch only the siblings after it count. For
    // a window-less one, above starts true and every visible windowed sibling counts.
    for (int i = 0; i < p->ControlCount(); ++i) {
      const TControl* s = p->Controls(i);
      if (s == c) {
        above = true;
        continue;
      }
      if (!above || !s->IsWinControl() || !s->Visible()) continue;
      const TRect r = s->BoundsRect().Offset(o.X, o.Y);
      if (r.Intersect(formRect) == formRect) return TCover::Whole;
      if (r.Intersects(formRect)) cover = TCover::Part;
    }
  }
  return cover;
}

// Adds up the offsets of the windowed chain, leaving out the topmost control, whose position is
// not on its own surface. A panel at (10, 20) inside a panel at (100, 50) on a form gives (110,
// 70). A window-less control gives its parent's origin, because it paints in the parent's
// coordinates.
TPoint TControl::FormOrigin() const {
  TPoint p;
  if (!IsWinControl() || parent_) {
    // A form's own client area starts at its surface origin.
    const TControl* c = IsWinControl() ? this : parent_;
    while (c && c->parent_) {
      p.X += c->left_;
      p.Y += c->top_;
      c = c->parent_;
    }
  }
  return p;
}

// --- TWinControl -------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // Done while parent_ still leads to the form; the base destructor unhooks this control only
  // later.
  if (TCustomForm* f = ParentForm(); f && f != this) f->FocusRemoved(this);
  // Children that another component owns are only unhooked.
  while (!controls_.empty()) controls_.back()->SetParent(nullptr);
  if (handle_) sys::DeallocateHWnd(handle_);
}

void TWinControl::InsertControl(TControl* c) {
  controls_.push_back(c);
  c->parent_ = this;
  c->windowedChild_ = c->IsWinControl();
  if (c->windowedChild_) ++windowedChildren_;
}

void TWinControl::RemoveControl(TControl* c) {
  auto it = std::find(controls_.begin(), controls_.end(), c);
  if (it != controls_.end()) {
    controls_.erase(it);
    // Uses the flag stored at insertion, not IsWinControl, which answers false once a windowed
    // child's destruction has reached ~TControl. The count would then stay too high.
    if (c->windowedChild_) --windowedChildren_;
    c->windowedChild_ = false;
  }
  if (TCustomForm* f = ParentForm()) f->ControlRemoved(c);
  if (c->parent_ == this) c->parent_ = nullptr;
}

void TWinControl::SendChildToBack(TControl* c) {
  auto it = std::find(controls_.begin(), controls_.end(), c);
  if (it == controls_.end() || it == controls_.begin()) return;
  controls_.erase(it);
  controls_.insert(controls_.begin(), c);
  Invalidate();
}

void TWinControl::BringChildToFront(TControl* c) {
  auto it = std::find(controls_.begin(), controls_.end(), c);
  if (it == controls_.end() || it + 1 == controls_.end()) return;
  controls_.erase(it);
  controls_.push_back(c);
  c->Invalidate();
}

TControl* TWinControl::ControlAtPos(int x, int y, bool allowDisabled) const {
  // Windowed children lie above the window-less ones.
  for (int pass = 0; pass < 2; ++pass)
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
      TControl* c = *it;
      // Pass 0 takes the windowed children and pass 1 the window-less ones. Walking backwards
      // within a pass meets the child painted last, and so lying on top, first.
      if (c->IsWinControl() != (pass == 0)) continue;
      if (c->Visible() && !c->InputTransparent && (allowDisabled || c->Enabled()) && c->BoundsRect().Contains(x, y))
        return c;
    }
  return nullptr;
}

sys::HWND TWinControl::Handle() {
  // The callback captures this, so the handle must not outlive the control; the destructor
  // deallocates it.
  if (!handle_) handle_ = sys::AllocateHWnd([this](sys::TMessage& m) { WndProc(m); });
  return handle_;
}

void TWinControl::WndProc(sys::TMessage& msg) {
  msg.Result = 0;
  if (msg.Msg == WM_KEYDOWN) {
    // A key posted as shifted sees Shift held while it is handled.
    const TShiftState saved = KeyboardShiftState();
    if (msg.LParam & kKeyShifted) SetKeyboardShiftState(TShiftState(saved | ssShift));
    // KeyDown comes first and KeyPress follows for backspace, tab, return and escape. A tab posted
    // with the shift bit gives KeyDown(9) with ssShift added, then KeyPress(9), both with Shift
    // held. The state saved before is put back at the end.
    KeyDown(int(msg.WParam), KeyboardShiftState());
    // The loop's translation: these keys also arrive as characters.
    if (msg.WParam == 8 || msg.WParam == 9 || msg.WParam == 13 || msg.WParam == 27) {
      char c = char(msg.WParam);
      KeyPress(c);
    }
    SetKeyboardShiftState(saved);
  } else if (msg.Msg == WM_CHAR) {
    char c = char(msg.WParam);
    KeyPress(c);
  }
}

bool TWinControl::CanFocus() const { return Showing() && Enabled(); }

void TWinControl::SetFocus() {
  if (TCustomForm* f = ParentForm()) f->SetActiveControl(this);
}

bool TWinControl::Focused() const {
  TCustomForm* f = ParentForm();
  return f && f->ActiveControl() == this;
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}
void TWinControl::KeyPress(char&) {}
void TWinControl::KeyDown(int, TShiftState) {}

void TWinControl::InvalidateRect(const TRect& clientRect) {
  if (TCustomForm* f = ParentForm()) {
    TPoint o = FormOrigin();
    // Clips in client coordinates first and shifts afterwards. With the container at (100, 50) and
    // 80 wide, a rectangle from x 60 to 120 becomes 60 to 80, then 160 to 180 on the form.
    f->InvalidateFormRect(clientRect.Intersect(ClientRect()).Offset(o.X, o.Y));
  }
}

void TWinControl::Invalidate() {
  InvalidateRect(ClientRect());
  // Also goes through the parent, if there is one, in the parent's coordinates and clipped to its
  // client area; a topmost form has the first call only.
  TControl::Invalidate();
}

bool TWinControl::PrepareDirectCanvas() {
  TCustomForm* form = ParentForm();
  if (!form) return false;
  // A control in a hidden part of the form is not on the screen: it draws
  // nothing over what the form shows there, and is painted whole when
  // that part is shown again.
  for (const TControl* c = this; c->Parent(); c = c->Parent())
    if (!c->Visible()) return false;
  TPoint o = FormOrigin();
  // Starts as the whole client area on the surface and is cut by each ancestor's client area in
  // turn, so a container that sticks out of its parent cannot draw beyond it.
  TRect clip = ClientRect().Offset(o.X, o.Y);
  for (const TWinControl* p = Parent(); p; p = p->Parent()) {
    TPoint po = p->FormOrigin();
    clip = clip.Intersect(p->ClientRect().Offset(po.X, po.Y));
  }
  Canvas.SetTarget(&form->Surface(), o, clip);
  return true;
}

void TWinControl::DirectDrawn(const TRect& clientRect) {
  if (TCustomForm* f = ParentForm()) {
    TPoint o = FormOrigin();
    f->PresentFormRect(clientRect.Intersect(ClientRect()).Offset(o.X, o.Y));
  }
}

void TWinControl::PaintBackground() {
  if (Color() == gfx::clNone) return;
  Canvas.Brush.Color = Color();
  Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
  Canvas.FillRect(ClientRect());
}

// Paints in stacking order: background, the form's OnPaint, window-less children, then windowed
// children with their whole subtrees. The clip passed down is already cut to this container, so no
// descendant draws outside it. An empty clip ends the descent early.
void TWinControl::PaintTree(const TRect& formClip) {
  TCustomForm* form = ParentForm();
  if (!form) return;
  TPoint o = FormOrigin();
  TRect clip = ClientRect().Offset(o.X, o.Y).Intersect(formClip);
  if (clip.IsEmpty()) return;
  // A translucent form inside another is painted over what lies under it
  // and then mixed with that at its opacity.
  auto* self = dynamic_cast<TCustomForm*>(this);
  const bool translucent = self && self != form && self->AlphaBlendValue < 255;
  gfx::TBitmap32 under;
  if (translucent) {
    under.SetSize(clip.Width(), clip.Height());
    // Must be taken before the background is painted, which overwrites these pixels; the mixing at
    // the end needs them.
    under.CopyPixels(0, 0, clip, form->Surface());
  }
  Canvas.SetTarget(&form->Surface(), o, clip);
  PaintBackground();
  if (this == form && form->OnPaint) form->OnPaint(form);
  for (size_t i = 0; i < controls_.size(); ++i) {
    TControl* c = controls_[i];
    if (c->IsWinControl() || !c->Visible()) continue;
    TRect b = c->BoundsRect();
    if (!b.Offset(o.X, o.Y).Intersects(clip)) continue;
    // Keeps each child inside its own bounds; the saved clip is restored so the next sibling is
    // not cut to this one's area.
    TRect saved = Canvas.IntersectClip(b);
    c->PaintMessage(Canvas);
    Canvas.RestoreClip(saved);
  }
  for (size_t i = 0; i < controls_.size(); ++i) {
    TControl* c = controls_[i];
    if (c->IsWinControl() && c->Visible()) static_cast<TWinControl*>(c)->PaintTree(clip);
  }
  if (self && self == form && self->AlphaBlendValue < 255) {
    // A translucent window carries its opacity in its pixels.
    gfx::TBitmap32& s = form->Surface();
    // Runs after all children are painted, because it replaces the alpha byte of every pixel in
    // the clip and leaves the colour as it is. At opacity 128 a pixel 0xFF112233 becomes
    // 0x80112233.
    for (int y = clip.Top; y < clip.Bottom; ++y)
      for (int x = clip.Left; x < clip.Right; ++x)
        s.SetPixel(x, y, (s.Pixel(x, y) & 0x00FFFFFFu) | uint32_t(self->AlphaBlendValue) << 24);
  }
  if (translucent) {
    const uint32_t a = self->AlphaBlendValue;
    gfx::TBitmap32& s = form->Surface();
    for (int y = 0; y < clip.Height(); ++y)
      for (int x = 0; x < clip.Width(); ++x) {
        const gfx::TColor32 top = s.Pixel(clip.Left + x, clip.Top + y), low = under.Pixel(x, y);
        // Weighted mean of one colour channel; the 127 rounds to the nearest value. With a = 128,
        // t = 200 and l = 100 it is (25600 + 12700 + 127) / 255 = 150. The mixed pixel is stored
        // with full alpha.
        auto mix = [a](uint32_t t, uint32_t l) { return (t * a + l * (255 - a) + 127) / 255; };
        s.SetPixel(clip.Left + x, clip.Top + y,
                   0xFF000000u | mix((top >> 16) & 0xFF, (low >> 16) & 0xFF) << 16 |
                       mix((top >> 8) & 0xFF, (low >> 8) & 0xFF) << 8 | mix(top & 0xFF, low & 0xFF));
      }
  }
  Canvas.SetTarget(&form->Surface(), o, clip);
}

void NotifyLoaded(TComponent* root) {
  // The count is read anew on each pass, so components that a child's Loaded adds to root are
  // reached too.
  for (int i = 0; i < root->ComponentCount(); ++i) NotifyLoaded(root->Components(i));
  root->Loaded();
}

// --- class registry ------------------------------------------------------------

namespace {
// Orders names by their lower-case letters, so two spellings that differ only in case are one key.
// The cast to uint8_t is needed because std::tolower is undefined for negative char values.
struct TCaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(uint8_t(x)) < std::tolower(uint8_t(y));
    });
  }
};
std::map<std::string, TComponentFactory, TCaseLess>& Registry() {
  // Built on the first call, so registering works during static initialisation in whatever order
  // the units run. It is never destroyed, so lookups during program exit still find it.
  static auto* r = new std::map<std::string, TComponentFactory, TCaseLess>;
  return *r;
}
}  // namespace

void RegisterClass(const std::string& className, TComponentFactory factory) {
  // Registering a name again, in whatever case, replaces the earlier factory.
  Registry()[className] = std::move(factory);
}

bool IsClassRegistered(std::string_view className) { return Registry().count(std::string(className)) != 0; }

TComponent* CreateComponent(std::string_view className, TComponent* owner) {
  auto it = Registry().find(std::string(className));
  return it == Registry().end() ? nullptr : it->second(owner);
}

}  // namespace ui
