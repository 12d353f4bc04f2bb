/*
 * Implements the kit's drawn controls: a base with glyph strip, caption, border, response curve
 * and touch count, and the bevel, label and button built on it. A controller's value enters
 * through ShowControllerValue, becomes a raw value in SetCurveValue and reaches the screen through
 * SetValue. Paint composes background and glyph in a back buffer, copies that to the canvas, then
 * adds caption and border. Glyphs and back buffers may be shared through two lists that last for
 * the whole run; ownership flags tell a control what it may delete. Labels open one text editor at
 * a time, tracked by ActiveEditLabel.
 */
#include "ui/kit/Indicators32.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <string_view>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "core/lib/KXList.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "platform/ui/Forms.h"
#include "ui/kit/DirectDraw.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/TouchForms.h"

// The label being edited, or null. Edit closes the previous label's editor before it sets this,
// and EditorExit and the label's destructor clear it.
tKXLabel32* ActiveEditLabel = nullptr;
// Both keypad hooks may be null; they are called just for labels with fGlobalEditor set.
TKeyPadShowProc KeyPadShowHook = nullptr;
TKeyPadHideProc KeyPadHideHook = nullptr;

namespace {

struct TCaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      // The cast to uint8_t matters: tolower is undefined for a negative char, which letters
      // beyond ASCII can be.
      return std::tolower(uint8_t(x)) < std::tolower(uint8_t(y));
    });
  }
};

// Glyph strips by component name, shared by every form for the whole run.
using TGlyphShareList = std::map<std::string, gfx::TBitmap32*, TCaseLess>;

// Back buffers by size, shared by every control with a shared glyph. The
// key of a buffer is Width + Height * 65536, carried in the key pointer
// itself and compared as a plain signed integer.
class tBackBufferList : public tSortedList {
public:
  // AutoFree is off because controls hold plain pointers to these buffers while they paint; the
  // list must not delete them.
  tBackBufferList() : tSortedList(32, CompareKeys, "BackBufferList") { AutoFree = false; }
  static const void* Key(int32_t k) { return reinterpret_cast<const void*>(intptr_t(k)); }
  const void* KeyOf(const void* item) const override {
    auto* b = static_cast<const gfx::TBitmap32*>(item);
    // A buffer of 32 by 20 has the key 32 + 20 * 65536 = 1310752. Keys stay distinct as long as
    // widths are below 65536. CreatedBackBuffer and FindSharedBackBuffer build the same sum and
    // must match it.
    return Key(b->Width() + b->Height() * 65536);
  }
  gfx::TBitmap32* Buffer(int32_t i) const { return static_cast<gfx::TBitmap32*>(Items(i)); }
  void* LoadItem(tKXStream&) override {
    Error("Back buffers are not stored", 0);
    return nullptr;
  }
  void StoreItem(tKXStream&, void*) override { Error("Back buffers are not stored", 0); }

private:
  static int CompareKeys(const void* a, const void* b) {
    int32_t x = int32_t(reinterpret_cast<intptr_t>(a)), y = int32_t(reinterpret_cast<intptr_t>(b));
    // Compared rather than subtracted, as a difference of two large keys could overflow.
    return x < y ? -1 : x > y ? 1 : 0;
  }
};

TGlyphShareList& GlyphShareList() {
  // Allocated and never deleted, so the list can still be used by controls destroyed late in the
  // program's shutdown.
  static auto* list = new TGlyphShareList;
  return *list;
}

tBackBufferList& BackBufferList() {
  static auto* list = new tBackBufferList;
  return *list;
}

// Delphi's Round: halves go to the even neighbour.
int32_t RoundEven(double x) { return int32_t(std::nearbyint(x)); }

bool gInitialised = false;

// Registers the classes during static initialisation, before main runs. gInitialised is a
// constant-initialised flag, so a call from another unit's start-up finds it valid, and whichever
// call comes second returns at once.
struct TUnitStart {
  TUnitStart() { InitIndicators32(); }
} gUnitStart;

}  // namespace

void InitIndicators32() {
  if (gInitialised) return;
  gInitialised = true;
  // These calls create the shared lists now, ahead of the first control that needs them.
  GlyphShareList();
  BackBufferList();
  TrackArc32List();
  TouchedKnobs32();
  ui::RegisterClass("tIndicator32", [](ui::TComponent* o) { return new tIndicator32(o); });
  ui::RegisterClass("tKXBevel32", [](ui::TComponent* o) { return new tKXBevel32(o); });
  ui::RegisterClass("tKXLabel32", [](ui::TComponent* o) { return new tKXLabel32(o); });
  ui::RegisterClass("tKXButton32", [](ui::TComponent* o) { return new tKXButton32(o); });
  ui::RegisterClass("tVMeter32", [](ui::TComponent* o) { return new tVMeter32(o); });
  ui::RegisterClass("tHMeter32", [](ui::TComponent* o) { return new tHMeter32(o); });
  ui::RegisterClass("tRotary32", [](ui::TComponent* o) { return new tRotary32(o); });
  ui::RegisterClass("tHSlider32", [](ui::TComponent* o) { return new tHSlider32(o); });
}

gfx::TBitmap32* FindSharedGlyph(const std::string& name) {
  auto it = GlyphShareList().find(name);
  return it == GlyphShareList().end() ? nullptr : it->second;
}
int SharedGlyphCount() { return int(GlyphShareList().size()); }
int SharedBackBufferCount() { return BackBufferList().Count(); }
gfx::TBitmap32* FindSharedBackBuffer(int width, int height) {
  int32_t i;
  return BackBufferList().Search(tBackBufferList::Key(width + height * 65536), i) ? BackBufferList().Buffer(i)
                                                                                 : nullptr;
}

// Draws the strip once, on the first call, and returns the same bitmap from then on. Glyph 0 has
// no lit spoke; glyph 1 lights the top spoke, glyph 3 the one pointing right.
const gfx::TBitmap32& WheelGlyphs() {
  static gfx::TBitmap32 strip = [] {
    constexpr int n = kWheelGlyphSize;
    constexpr double kPi = 3.14159265358979323846;
    gfx::TBitmap32 b;
    b.SetSize(kWheelGlyphs * n, n);
    b.Clear(0);
    gfx::TCanvas c;
    c.SetTarget(&b);
    for (int glyph = 0; glyph < kWheelGlyphs; ++glyph) {
      const int cx = glyph * n + n / 2, cy = n / 2;
      // Eight spokes round the hub, clockwise from the top; the lit one
      // moves on a step per glyph.
      for (int spoke = 0; spoke < 8; ++spoke) {
        const double a = spoke * kPi / 4;
        const int x = cx + int(std::lround(std::sin(a) * (n / 2 - 2)));
        // The cosine is subtracted because y grows downwards. Spoke 2 has the angle pi / 2, so it
        // ends at the right, level with the hub.
        const int y = cy - int(std::lround(std::cos(a) * (n / 2 - 2)));
        const bool lit = glyph > 0 && spoke == glyph - 1;
        c.Pen.Color = lit ? gfx::clLime : gfx::TColor(0xB0B0B0);
        c.Pen.Width = lit ? 2 : 1;
        c.MoveTo(cx, cy);
        c.LineTo(x, y);
      }
      c.Pen.Width = 1;
      c.Pen.Color = gfx::TColor(0xD0D0D0);
      c.Brush.Style = gfx::TBrushStyle::bsSolid;
      c.Brush.Color = gfx::TColor(0x404040);
      // Drawn after the spokes so that the hub covers the point where they meet.
      c.Ellipse({cx - 2, cy - 2, cx + 3, cy + 3});
    }
    b.DrawMode = gfx::TDrawMode::dmBlend;
    return b;
  }();
  return strip;
}

// Takes the width before the bottom colour, while gfx::Frame3D takes it last.
void DrawFrame3D(gfx::TCanvas& canvas, TRect r, TColor topColour, int width, TColor bottomColour) {
  gfx::Frame3D(canvas, r, topColour, bottomColour, width);
}

// --- tIndicator32 ---------------------------------------------------------------

tIndicator32::tIndicator32(ui::TComponent* owner) : ui::TControl(owner) {
  fGlyphs = new gfx::TBitmap32;
  ownsGlyphs_ = true;
  Font.Name = "Arial";
  SetBounds(0, 0, 8, 8);
  // Touch area and old bounds start equal to the bounds. Resize takes that equality as the sign
  // that the touch area follows the control.
  TouchRect = BoundsRect();
  OldBoundsRect = TouchRect;
  rBorder = TouchRect;
}

// Deletes just the bitmaps this control owns. Shared glyphs and shared back buffers belong to
// their lists and stay for the other controls.
tIndicator32::~tIndicator32() {
  if (KitSurfaceHooks.ControlDestroyed) KitSurfaceHooks.ControlDestroyed(this);
  if (ownsGlyphs_) delete fGlyphs;
  if (ownsBackBuffer_) delete fBackBuffer;
}

void tIndicator32::DisownGlyph() {
  if (ownsGlyphs_) delete fGlyphs;
  fGlyphs = nullptr;
  ownsGlyphs_ = false;
}

// Visibility carries the enabled state with it: showing a hidden control also enables it, even if
// it had been disabled separately. Callers that want it disabled must say so afterwards.
void tIndicator32::SetVisible(bool v) {
  if (v == fVisible) return;
  fVisible = v;
  SetEnabled(v);
  Invalidate();
}

// The picture is borrowed, not owned; it has to outlive its use here, and the destructor leaves it
// alone.
void tIndicator32::SetBackground(gfx::TBitmap32* picture) {
  fBackground = picture;
  fBackgroundModified = true;
  Invalidate();
}

void tIndicator32::SetBorderColour1(TColor c) {
  fBorderColour1 = c;
  Invalidate();
}
void tIndicator32::SetBorderColour2(TColor c) {
  fBorderColour2 = c;
  Invalidate();
}
void tIndicator32::SetActiveColour(TColor c) {
  fActiveColour = c;
  Invalidate();
}
void tIndicator32::SetDisabledColour(TColor c) {
  fDisabledColour = c;
  Invalidate();
}
void tIndicator32::SetTextLeft(int v) {
  fTextOffset.X = v;
  Invalidate();
}
void tIndicator32::SetTextTop(int v) {
  fTextOffset.Y = v;
  Invalidate();
}
void tIndicator32::SetAlignment(ui::TAlignment a) {
  fAlignment = a;
  Invalidate();
}
void tIndicator32::SetGlyphLeft(int v) {
  fGlyphPosition.X = v;
  Invalidate();
}
void tIndicator32::SetGlyphTop(int v) {
  fGlyphPosition.Y = v;
  Invalidate();
}

// Takes ownership of the bitmap unless fGlyphShared is set, so that flag must be right before the
// call. Passing the bitmap already held just measures it again, which is needed after its contents
// changed size.
void tIndicator32::SetGlyphs(gfx::TBitmap32* bitmap) {
  if (bitmap != fGlyphs) {
    if (ownsGlyphs_) delete fGlyphs;
    fGlyphs = bitmap;
    ownsGlyphs_ = bitmap && !fGlyphShared;
  }
  ResizeGlyphs();
  Invalidate();
}

void tIndicator32::SetNumGlyphs(uint16_t n) {
  fNumGlyphs = n;
  ResizeGlyphs();
  Invalidate();
}

void tIndicator32::SetGlyphIndex(int i) {
  int top = std::max(0, int(fNumGlyphs) - 1);
  // With 4 glyphs an index of 7 becomes 3 and -1 becomes 0; with no glyphs it is 0.
  fGlyphIndex = uint16_t(std::clamp(i, 0, top));
  Invalidate();
}

void tIndicator32::SetBorderSize(uint8_t v) {
  fBorderSize = v;
  Resize();
  Invalidate();
}

// An equal value is dropped without event or repaint. The glyph index is clamped but the value is
// not: 9 on a strip of 4 glyphs shows glyph 3 while fValue stays 9. OnValueChange runs before the
// repaint, so what a handler changes is drawn at once.
void tIndicator32::SetValue(int32_t v) {
  if (v == fValue) return;
  fValue = v;
  fGlyphIndex = uint16_t(std::max(0, std::min(v, int32_t(fNumGlyphs) - 1)));
  if (OnValueChange) OnValueChange(this);
  if (IsVisible()) Repaint();
}

void tIndicator32::SetCommands(const std::vector<std::string>& lines) {
  if (!fCommands) fCommands = std::make_unique<std::vector<std::string>>();
  *fCommands = lines;
}

void tIndicator32::SetCurveMin(float v) {
  if (v == fCurveMin) return;
  fCurveMin = v;
  UpdateResponseCurve();
}

void tIndicator32::SetCurveMax(float v) {
  if (v == fCurveMax) return;
  fCurveMax = v;
  UpdateResponseCurve();
}

void tIndicator32::SetCurveType(tCurveType t) {
  // Forms set the range first: a type without a range is ignored.
  if (t == fCurveType || !(fCurveMax > fCurveMin)) return;
  fCurveType = t;
  UpdateResponseCurve();
}

// Turns a controller's value into the raw value: through the response table if there is one, as a
// bit pattern for controls without a range, or rounded to a whole number. NaN and values beyond 32
// bits also go as bits, since converting them to int32_t would be undefined.
void tIndicator32::SetCurveValue(float x) {
  try {
    if (fResponseLUT) {
      SetValue(FindLUTIndex(fResponseLUT->data(), 255, x));
    } else if (fCurveMin == 65535.0f || std::fabs(x) > 2147483647.0f || std::isnan(x)) {
      // Controls without a range carry a raw 32-bit pattern.
      int32_t bits;
      // Copies the bits unchanged, so 1.0 arrives as 1065353216 (0x3F800000).
      std::memcpy(&bits, &x, 4);
      SetValue(bits);
    } else {
      SetValue(RoundEven(x));
    }
  } catch (...) {
    // Flipping the lowest bit gives a value that differs from the present one, so SetValue does
    // not return early.
    SetValue(fValue ^ 1);
  }
}

// The way back from raw value to curve value. Outside 0 to 255, or without a table, the raw value
// itself is returned.
float tIndicator32::FindCurveValue(int32_t value) const {
  if (fResponseLUT && value >= 0 && value <= 255) return (*fResponseLUT)[size_t(value)];
  return float(value);
}

void tIndicator32::SetResponseCurve(const tResponseSeed& seed) {
  // The seed is copied with its pointer, not its points, so the point array must live as long as
  // the seed is used.
  fResponseSeed = seed;
  fResponseLUT = ResponseLUTManager.GetResponseLUT(seed);
}

void tIndicator32::RoundResponseCurve(float toValue) {
  if (!fResponseLUT || toValue == 0) return;
  float s = float(1.0 / toValue);
  for (float& e : *fResponseLUT) e = float(RoundEven(double(e) * s) / double(s));
}

void tIndicator32::UpdateResponseCurve() {
  // Buttons use fCurveMax as their highest value in Touch, not as a curve, and a custom law set
  // through SetResponseCurve must not be replaced by a two-point one.
  if (ControlType == ctButton || fCurveType == cv_Custom) return;
  if (fCurveMax != fCurveMin) {
    // A range of -150 to 10 maps 0 to -150 and 255 to 10. The points are kept in a member because
    // the seed stored by SetResponseCurve goes on pointing at them.
    ownPoints_ = {tResponsePoint{0, fCurveMin}, tResponsePoint{255, fCurveMax}};
    SetResponseCurve(tResponseSeed{fCurveType, "", 2, ownPoints_.data()});
  } else {
    fResponseLUT = nullptr;
  }
}

// Uses the mask's intensity as the glyph's alpha. If the mask cannot be loaded or is empty, the
// glyph is drawn opaque.
void tIndicator32::LoadAlpha(const std::string& fileName) {
  if (!fGlyphs) return;
  gfx::TBitmap32 mask;
  if (!mask.LoadFromFile(fileName) || mask.Empty()) {
    fGlyphs->DrawMode = gfx::TDrawMode::dmOpaque;
    return;
  }
  gfx::IntensityToAlpha(*fGlyphs, mask);
  fGlyphs->DrawMode = gfx::TDrawMode::dmBlend;
}

// The first control of a name gives its bitmap to the list, and later ones drop their own and use
// that. Name must therefore be set before Loaded. An empty glyph with no entry under its name is
// discarded instead of being listed, so a later control can still supply the picture.
void tIndicator32::ShareGlyph() {
  if (!fGlyphs || !fGlyphShared || Designing()) return;
  auto& list = GlyphShareList();
  auto it = list.find(Name);
  if (it != list.end()) {
    if (it->second != fGlyphs) {
      if (ownsGlyphs_) delete fGlyphs;
      fGlyphs = it->second;
    }
    ownsGlyphs_ = false;
  } else if (fGlyphs->Empty()) {
    DisownGlyph();
  } else {
    list.emplace(Name, fGlyphs);
    ownsGlyphs_ = false;
  }
  ResizeGlyphs();
}

void tIndicator32::Loaded() {
  ui::TControl::Loaded();
  ShareGlyph();
}

void tIndicator32::SetParent(ui::TWinControl* parent) {
  ui::TControl::SetParent(parent);
  if (parent) SetCanvas();
}

// Chooses the surface to draw on. A control in a frame looks past it to the frame's owner, or else
// its parent. An image also supplies the background picture; panels and forms give their own
// canvas, and after them the control's owner is tried. If nothing matches, Canvas keeps what it
// had.
void tIndicator32::SetCanvas() {
  ui::TWinControl* p = Parent();
  if (auto* frame = dynamic_cast<ui::TFrame*>(p)) {
    auto* owner = dynamic_cast<ui::TWinControl*>(frame->Owner());
    p = owner ? owner : frame->Parent();
  }
  if (auto* image = dynamic_cast<ui::TImage32*>(p)) {
    Canvas = &image->Canvas;
    fBackground = &image->Bitmap;
    fBackgroundModified = true;
  } else if (dynamic_cast<ui::TPanel*>(p) || dynamic_cast<ui::TCustomForm*>(p)) {
    Canvas = &p->Canvas;
  } else if (auto* form = dynamic_cast<ui::TCustomForm*>(Owner())) {
    Canvas = &form->Canvas;
  } else if (auto* owner = dynamic_cast<ui::TWinControl*>(Owner())) {
    Canvas = &owner->Canvas;
  } else if (p) {
    Canvas = &p->Canvas;
  }
}

void tIndicator32::SetBounds(int left, int top, int width, int height) {
  rBorder = gfx::Bounds(left, top, width, height);
  if (!TouchRect.IsEmpty()) {
    // A touch rectangle larger than the control keeps its margins.
    TouchRect.Left += left - Left();
    TouchRect.Top += top - Top();
    TouchRect.Right += (left + width) - (Left() + Width());
    TouchRect.Bottom += (top + height) - (Top() + Height());
  }
  OldBoundsRect = rBorder;
  ui::TControl::SetBounds(left, top, width, height);
}

void tIndicator32::Resize() {
  rBorder = BoundsRect();
  // A touch area that equalled the old bounds follows the new ones; one set by hand is left as it
  // is.
  if (TouchRect == OldBoundsRect) TouchRect = rBorder;
  OldBoundsRect = rBorder;
  ui::TControl::Resize();
}

void tIndicator32::PaintMessage(gfx::TCanvas& canvas) {
  Canvas = &canvas;
  TPaintScope painting;  // what the paint calls draws through this canvas
  Paint();
}

// Disabled controls are hit as well; Touch is what ignores them.
bool tIndicator32::TouchHitTest(int x, int y) const { return fVisible && TouchRect.Contains(x, y); }

void tIndicator32::ResizeGlyphs() {
  if (!fGlyphs || fGlyphs->Empty()) return;
  // A strip twice the control's height holds a normal and a touched row, and the buffer takes one
  // row. A strip of 128 by 40 with 4 glyphs gives 32 by 20 on a control 20 high, but 32 by 40 on
  // one 30 high.
  BackBufferHeight = (Height() == fGlyphs->Height() / 2) ? Height() : fGlyphs->Height();
  BackBufferWidth = fGlyphs->Width() / std::max(1, int(fNumGlyphs));
  // A shared buffer is left alone, because its size is its key in the list.
  if (fBackBuffer && ownsBackBuffer_) fBackBuffer->SetSize(BackBufferWidth, BackBufferHeight);
}

// Returns true only when this call made a private buffer, which Paint must then have deleted.
// Controls of one size with shared glyphs use the same listed buffer, so its contents hold good
// for a single Paint.
bool tIndicator32::CreatedBackBuffer() {
  if (fBackBuffer) return false;
  if (!fGlyphShared || Designing()) {
    fBackBuffer = new gfx::TBitmap32;
    ownsBackBuffer_ = true;
    ResizeGlyphs();
    // Controls whose buffer is not one glyph frame (scrollers, curved
    // rotaries) only set the size in their ResizeGlyphs.
    fBackBuffer->SetSize(BackBufferWidth, BackBufferHeight);
    return true;
  }
  if (BackBufferWidth == 0 || BackBufferHeight == 0) ResizeGlyphs();
  int32_t key = BackBufferWidth + BackBufferHeight * 65536;
  int32_t index;
  if (BackBufferList().Search(tBackBufferList::Key(key), index)) {
    fBackBuffer = BackBufferList().Buffer(index);
  } else {
    fBackBuffer = new gfx::TBitmap32(BackBufferWidth, BackBufferHeight);
    BackBufferList().Add(fBackBuffer);
  }
  ownsBackBuffer_ = false;
  return false;
}

// The pointer is cleared in either case, so the next Paint looks for a buffer again and picks up a
// changed glyph size.
void tIndicator32::DestroyBackBuffer(bool created) {
  if (created && ownsBackBuffer_) delete fBackBuffer;
  fBackBuffer = nullptr;
  ownsBackBuffer_ = false;
}

// The order matters: DrawGlyph copies the buffer to the canvas, so the background must be in it by
// then, while caption and border go straight onto the canvas and would be covered if drawn
// earlier.
void tIndicator32::Paint() {
  if (!IsVisible() || !Canvas) return;
  rBorder = BoundsRect();
  bool created = CreatedBackBuffer();
  DrawBackground();
  DrawGlyph();
  DrawCaption();
  DestroyBackBuffer(created);
  DrawBorder();
}

void tIndicator32::DrawBorder() {
  if (fBorderSize == 0 || !Canvas) return;
  // The outer line has its colours swapped and the rest of the border lies inside it: a border of
  // 3 is one line outside and two within.
  if (InvertOuterBorder && fBorderSize > 1) {
    DrawFrame3D(*Canvas, rBorder, fBorderColour2, 1, fBorderColour1);
    DrawFrame3D(*Canvas, {rBorder.Left + 1, rBorder.Top + 1, rBorder.Right - 1, rBorder.Bottom - 1}, fBorderColour1,
                fBorderSize - 1, fBorderColour2);
  } else {
    DrawFrame3D(*Canvas, rBorder, fBorderColour1, fBorderSize, fBorderColour2);
  }
}

void tIndicator32::DrawBackground() {
  if (!IsVisible() || !fBackBuffer) return;
  if (!fBackground || fBackground->Empty()) {
    if (Color() == gfx::clNone) return;
    // The active colour replaces the normal one for any value other than 0, provided one is set.
    TColor c = (fValue != 0 && fActiveColour != gfx::clNone) ? fActiveColour : Color();
    fBackBuffer->Clear(gfx::Color32(c));
    return;
  }
  // The part of the picture under the control; a picture one strip wide
  // repeats along the row. The source keeps the control's width even at
  // the picture's right edge.
  int left = Left() % fBackground->Width();
  // The remainder keeps the sign of Left(). With a picture 100 wide, a control at 230 starts at
  // 30, and one at -20 gives -20, which becomes 80.
  if (left < 0) left += fBackground->Width();
  TRect src = gfx::Bounds(left, Top(), Width(), Height());
  fBackBuffer->StretchDraw(fBackBuffer->BoundsRect(), src, *fBackground);
}

void tIndicator32::DrawGlyph() {
  // Without a glyph nothing is copied to the canvas, the background included. tKXBevel32::Paint
  // fills its rectangle directly and so does not depend on this.
  if (!IsVisible() || !fGlyphs || fGlyphs->Empty() || !fBackBuffer || !Canvas) return;
  int rowOffset = (Height() == fGlyphs->Height() / 2 && TouchCount >= 1) ? Height() : 0;
  if (rowOffset != 0 || fNumGlyphs > 1) {
    int last = std::max(0, int(fNumGlyphs) - 1);
    // A disabled control shows the last glyph of its strip.
    int frame = Enabled() ? fGlyphIndex : last;
    // SetNumGlyphs and a button's Touch can leave the index beyond the strip, so it is limited
    // again here.
    frame = std::min(frame, last);
    // With a buffer of 32 by 20, frame 2 of a touched control is read from 64, 20.
    TRect src = gfx::Bounds(frame * fBackBuffer->Width(), rowOffset, fBackBuffer->Width(), fBackBuffer->Height());
    fBackBuffer->Draw(0, 0, src, *fGlyphs);
  } else {
    fBackBuffer->Draw(0, 0, *fGlyphs);
  }
  Canvas->Draw(Left() + fGlyphPosition.X, Top() + fGlyphPosition.Y, *fBackBuffer);
}

void tIndicator32::DrawCaption() {
  std::string_view text = Caption();
  if (!IsVisible() || text.empty() || !Canvas) return;
  if (text.size() > 255) text = text.substr(0, 255);
  if (ValueAltersText) {
    // "a|b|c": the part chosen by Value, the last one beyond the end.
    int32_t want = std::max(0, fValue);
    // For "off|on|auto" the value 1 gives "on", 5 stops at the last bar and gives "auto", and a
    // negative value counts as 0 and gives "off".
    size_t start = 0;
    for (int32_t i = 0; i < want; ++i) {
      size_t bar = text.find('|', start);
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
    size_t end = text.find('|', start);
    text = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  }
  gfx::TCanvas& c = *Canvas;
  c.Font = Font;
  if (!Enabled() && fDisabledColour != gfx::clNone) c.Font.Color = fDisabledColour;
  c.Brush.Style = gfx::TBrushStyle::bsClear;
  const int bs = fBorderSize, tl = fTextOffset.X, tt = fTextOffset.Y;
  // Text wider than the space falls back to the left edge, so its beginning stays visible. For a
  // width of 36, a border of 1, no offset and a line of 20, centring gives 1 + (34 - 20) / 2 = 8
  // and right alignment gives 14.
  auto xOf = [&](std::string_view line) {
    int w = c.TextWidth(line);
    switch (fAlignment) {
      case ui::TAlignment::taRightJustify:
        return Width() - 2 * bs - tl < w ? bs + tl : Width() + tl - w - bs - 1;
      case ui::TAlignment::taCenter: {
        int b = Width() - 2 * bs;
        return b - tl < w ? bs + tl : bs + tl + (b - w) / 2;
      }
      default:
        return bs + tl;
    }
  };
  int n = 1 + int(std::count(text.begin(), text.end(), CRchar));
  int th = c.TextHeight(text);
  if (n == 1) {
    int a = Height() - 2 * bs;
    // A single line sits one pixel below the middle: a height of 22, a border of 1 and a face of
    // 12 give 1 + (20 - 12) / 2 + 1 = 6. Edit uses the same sum to lay the editor over the text.
    int y = Top() + bs + tt + (th < a ? (a - th) / 2 + 1 : 0);
    c.TextOut(Left() + xOf(text), y, text);
    return;
  }
  int h = Font.Size > 5 ? th - 2 : th;
  // The lines are stacked without gaps, and the free height is divided by n + 1 to set the top
  // margin. A height of 40, a border of 1 and two lines of 10 give 18 / 3 + 1 = 7, with the second
  // line at 17.
  int y = (Height() - 2 * bs - h * n) / (n + 1) + bs + tt;
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    size_t brk = text.find(CRchar, start);
    std::string_view line = text.substr(start, brk == std::string_view::npos ? std::string_view::npos : brk - start);
    start = brk + 1;
    // A line that would run out at the bottom is pulled up inside the border, even if it then
    // overlaps the one before.
    if (y + h >= Height()) y = Height() - bs - h;
    c.TextOut(Left() + xOf(line), Top() + y, line);
    y += h;
  }
}

void tIndicator32::Touch(int, int) {
  if (!Enabled()) return;
  // Several fingers may rest on one control; OnTouch fires for the first alone.
  if (++TouchCount == 1 && OnTouch) OnTouch(this);
}

void tIndicator32::Release() {
  // Counted down even when the control is disabled, so that disabling it under a finger does not
  // leave it touched.
  if (TouchCount > 0) --TouchCount;
  if (TouchCount == 0 && Enabled() && OnRelease) OnRelease(this);
}

void tIndicator32::Slide(int, int) {}

// Shows a controller's state according to its library's DataType. Kind 3 sends the peak to meters
// and the output value to the control, kind 4 writes text to labels alone, kind 2 shows the output
// value with negatives as 0, and the rest show Value.
void ShowControllerValue(tIndicator32* Control, tController* c, bool EchoGuard) {
  if (!Control || !c) return;
  const uint8_t kind = c->Lib ? c->Lib->DataType : 0;
  if (kind == 3) {
    if (Control->ControlType == ctMeter) Control->ShowMeterPeak(int(std::lround(c->RestoreValue)));
    Control->SetCurveValue(c->OutputValue);
    return;
  }
  if (kind == 4) {
    if (auto* label = dynamic_cast<tKXLabel32*>(Control)) {
      std::string text;
      c->GetStringValue(false, text, c->Value);
      label->SetCaption(text);
    }
    return;
  }
  const float shown = kind == 2 ? c->OutputValue : c->Value;
  // A label is rewritten even when its value stands, so that its text
  // follows the controller.
  if (Control->CurveValue() == shown && Control->ControlType != ctLabel) return;
  const bool guard = EchoGuard && bool(Control->OnValueChange);
  // The flag is up just while SetCurveValue runs, so an OnValueChange handler can tell this update
  // from a user's and need not send it back to the controller.
  if (guard) c->Changes |= chBindingEcho;
  Control->SetCurveValue(kind == 2 && shown < 0 ? 0.0f : shown);
  if (guard) c->Changes &= uint16_t(~chBindingEcho);
}

void tIndicator32::TallyChanged() {
  // Tag holds the bound controller's address, or 0 for none, which ShowControllerValue and the
  // test below both accept.
  auto* c = reinterpret_cast<tController*>(Tag);
  ShowControllerValue(this, c, false);
  // The channel lists show the routes as text.
  if (c && c->Lib && c->Lib->DataType == dtRoute) RefreshChannelListsRequired = true;
}

void tIndicator32::Change() {
  if (OnChange) OnChange(this);
}

// Copies look, geometry, Tag, event handlers and parent, but not the name, caption, value,
// response curve or message header; callers set those themselves.
void CopyIndicatorProperties(tIndicator32* source, tIndicator32* dest) {
  dest->Tag = source->Tag;
  dest->SetBoundsRect(source->BoundsRect());
  if (dest->fGlyphShared) {
    dest->DisownGlyph();
    // A sharing control takes the source's bitmap itself without owning it, so that bitmap must
    // outlive it. Other controls get a copy of the picture.
    dest->SetGlyphs(source->fGlyphs);
  } else if (source->fGlyphs) {
    if (!dest->fGlyphs) {
      dest->fGlyphs = new gfx::TBitmap32;
      dest->ownsGlyphs_ = true;
    }
    dest->fGlyphs->Assign(*source->fGlyphs);
  }
  dest->SetNumGlyphs(source->fNumGlyphs);
  dest->Font = source->Font;
  dest->SetBorderSize(source->fBorderSize);
  dest->SetColor(source->Color());
  dest->fActiveColour = source->fActiveColour;
  dest->fBorderColour1 = source->fBorderColour1;
  dest->fBorderColour2 = source->fBorderColour2;
  dest->fGlyphPosition = source->fGlyphPosition;
  dest->fTextOffset = source->fTextOffset;
  dest->fAlignment = source->fAlignment;
  dest->ValueAltersText = source->ValueAltersText;
  dest->OnTouch = source->OnTouch;
  dest->OnRelease = source->OnRelease;
  dest->OnChange = source->OnChange;
  dest->OnValueChange = source->OnValueChange;
  dest->SetVisible(source->Visible());
  // Comes last: it attaches the finished control and lets SetCanvas choose its canvas.
  dest->SetParent(source->Parent());
}

// --- tKXBevel32 -------------------------------------------------------------------

tKXBevel32::tKXBevel32(ui::TComponent* owner) : tIndicator32(owner) {
  ControlType = ctBevel;
  fBorderSize = 1;
  SetColor(gfx::clNone);
  SetText("");
  TouchRect = {};  // a bevel takes no touches
}

void tKXBevel32::Loaded() {
  tIndicator32::Loaded();
  // Runs after the base Loaded, since ShareGlyph may have exchanged the bitmap that the other
  // controls are to use as background.
  if (ControlType == ctBevel && fGlyphs && !fGlyphs->Empty()) SetComponentBackgrounds();
}

void tKXBevel32::SetGlyphs(gfx::TBitmap32* bitmap) {
  tIndicator32::SetGlyphs(bitmap);
  // The type check keeps labels and buttons, which derive from this class, from handing their
  // glyphs to their neighbours.
  if (ControlType == ctBevel) SetComponentBackgrounds();
}

// Gives the bevel's glyph as background to indicators of the same owner whose top left corner lies
// inside it. In a frame they also get the canvas of the bevel's parent, so that the whole group
// draws on one surface.
void tKXBevel32::SetComponentBackgrounds() {
  ui::TComponent* owner = Owner();
  if (!owner) return;
  if (dynamic_cast<ui::TFrame*>(owner) && Parent()) ControlCanvas = &Parent()->Canvas;
  TRect b = BoundsRect();
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    auto* c = dynamic_cast<tIndicator32*>(owner->Components(i));
    if (!c || c == this || !b.Contains(c->Left(), c->Top())) continue;
    c->SetBackground(fGlyphs);
    if (ControlCanvas) c->Canvas = ControlCanvas;
  }
}

void tKXBevel32::Paint() {
  if (IsVisible() && Color() != gfx::clNone && Canvas) {
    Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
    Canvas->Brush.Color = (fValue != 0 && fActiveColour != gfx::clNone) ? fActiveColour : Color();
    Canvas->FillRect(BoundsRect());
  }
  tIndicator32::Paint();
}

// --- tKXLabel32 -------------------------------------------------------------------

tKXLabel32::tKXLabel32(ui::TComponent* owner) : tKXBevel32(owner) {
  ControlType = ctLabel;
  fNumGlyphs = 1;
  SetBounds(Left(), Top(), 64, 20);
  // The bevel's constructor emptied the touch area and SetBounds leaves an empty one empty, so it
  // must be set again here.
  TouchRect = BoundsRect();
}

tKXLabel32::~tKXLabel32() {
  // The editor's handlers hold a pointer to this label, so it is closed while the label still
  // exists.
  if (Editor) EditorExit(Editor);
  if (ActiveEditLabel == this) ActiveEditLabel = nullptr;
}

// Unlike the base, it notifies even for an equal value, so that a handler can rewrite the text.
// ShowControllerValue relies on this for labels. It neither picks a glyph nor repaints.
void tKXLabel32::SetValue(int32_t v) {
  fValue = v;
  if (OnValueChange) OnValueChange(this);
}

void tKXLabel32::SetCaption(const std::string& text) {
  if (text == Caption()) return;
  SetText(text);
  if (Editor) Editor->SetText(text);
  Repaint();
}

void tKXLabel32::Release() {
  // Noted before the base call lowers the count. Editing then starts when the last finger lifts,
  // and not on a release without a touch.
  bool touched = TouchCount > 0;
  tKXBevel32::Release();
  if (touched && Enabled() && TouchCount == 0 && !Editor && fEditable) Edit();
}

void tKXLabel32::Edit() {
  if (ActiveEditLabel == this) return;
  if (ActiveEditLabel) {
    // Taking the focus ends the other edit.
    if (Parent()) Parent()->SetFocus();
    // The focus change may already have ended the other edit through its OnExit, so the pointer is
    // tested again.
    if (ActiveEditLabel && ActiveEditLabel->Editor) ActiveEditLabel->EditorExit(ActiveEditLabel->Editor);
    ActiveEditLabel = nullptr;
  }
  if (!Parent()) return;
  Editor = new tKXEdit32(this);
  Editor->AutoSize = false;
  Editor->Font = Font;
  Editor->BorderSingle = false;
  Editor->SetColor(Color() == gfx::clNone ? Parent()->Color() : Color());
  Editor->MaxLength = MaxLength;
  int bs = fBorderSize;
  int h = gfx::FontMetrics(Font).Height;
  int a = h < Height() - 2 * bs ? (Height() - 2 * bs - h) / 2 + 1 : 0;
  Editor->SetBounds(Left() + bs + TextLeft(), Top() + bs + TextTop() + a, Width() - 2 * (bs + TextLeft()),
                    Height() - 2 * bs - TextTop() - a);
  Editor->SetText(Caption());
  Editor->SetVisible(true);
  Editor->OnExit = [this](ui::TObject* s) { EditorExit(s); };
  Editor->OnKeyPress = [this](ui::TObject* s, char& k) { KeyPress(s, k); };
  Editor->SetParent(Parent());
  // Follows SetParent and the handlers: the editor needs a parent to take the focus, and OnExit
  // must be ready before the focus can leave.
  Editor->SetFocus();
  ActiveEditLabel = this;
  if (fGlobalEditor && KeyPadShowHook) KeyPadShowHook(Editor, BoundsRect(), false);
}

// Ends an edit, storing the text and calling Change if it was modified. Clearing Editor at the end
// makes a second call harmless.
void tKXLabel32::EditorExit(ui::TObject*) {
  if (ActiveEditLabel == this) ActiveEditLabel = nullptr;
  tKXEdit32* e = Editor;
  if (!e) return;
  if (e->Modified) {
    SetCaption(e->Text());
    Change();
  }
  if (fGlobalEditor && KeyPadHideHook) KeyPadHideHook(e);
  // This can run inside one of the editor's own events, so the editor is not deleted here. It
  // deletes itself in WndProc when this message arrives.
  sys::PostMessage(e->Handle(), ui::WM_COMMAND, 0, 0);
  // Losing the focus before that message arrives must not end the edit a second time.
  e->OnExit = nullptr;
  Editor = nullptr;
}

namespace {

bool IsTabStop(ui::TComponent* c) {
  // Buttons derive from the label but have another ControlType, so Tab passes over them.
  if (auto* l = dynamic_cast<tKXLabel32*>(c))
    return l->ControlType == ctLabel && (l->Editable() || l->HelpContext != 0) && l->Visible() && l->Enabled();
  if (auto* f = dynamic_cast<ui::TFrame*>(c)) return f->Visible() && f->Enabled();
  return false;
}

// The next Tab stop after c in its owner's list; wraps when the owner's
// owner is a form.
ui::TComponent* NextTabStop(ui::TComponent* c, bool backwards) {
  ui::TComponent* owner = c->Owner();
  if (!owner) return nullptr;
  bool wrap = dynamic_cast<ui::TCustomForm*>(owner->Owner()) != nullptr;
  int n = owner->ComponentCount();
  int i = c->ComponentIndex();
  // Bounded by the list's length, and reaching c again also ends the search. With 5 components and
  // wrapping, the step after index 4 is index 0.
  for (int steps = 0; steps < n; ++steps) {
    i += backwards ? -1 : 1;
    if (i < 0 || i >= n) {
      if (!wrap) return nullptr;
      i = backwards ? n - 1 : 0;
    }
    ui::TComponent* x = owner->Components(i);
    if (x == c) return nullptr;
    if (IsTabStop(x)) return x;
  }
  return nullptr;
}

// A frame hit continues inside the frame from its first component.
ui::TComponent* IntoFrames(ui::TComponent* hit, bool backwards) {
  for (int depth = 0; hit && depth < 8; ++depth) {
    auto* frame = dynamic_cast<ui::TFrame*>(hit);
    if (!frame) return hit;
    if (frame->ComponentCount() == 0) return nullptr;
    ui::TComponent* first = frame->Components(0);
    hit = IsTabStop(first) ? first : NextTabStop(first, backwards);
  }
  return nullptr;
}

}  // namespace

void tKXLabel32::KeyPress(ui::TObject*, char& key) {
  if (key != 9 && key != 13 && key != 27) return;
  // Esc discards the text: with Modified cleared, EditorExit leaves the caption alone.
  if (key == 27 && Editor) Editor->Modified = false;
  bool tab = key == 9;
  // Swallows Tab, Enter and Esc so that the edit control does not act on them as well.
  key = 0;
  EditorExit(Editor);
  if (!tab) return;
  bool backwards = (ui::KeyboardShiftState() & ui::ssShift) != 0;
  ui::TComponent* from = this;
  // If no label follows among the siblings, the search goes on from the owner, then from its
  // owner, over four levels at most.
  for (int level = 0; level < 4 && from; ++level, from = from->Owner()) {
    ui::TComponent* hit = IntoFrames(NextTabStop(from, backwards), backwards);
    if (auto* l = dynamic_cast<tKXLabel32*>(hit)) {
      l->Edit();
      return;
    }
  }
}

void tKXLabel32::MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
  if (UseMouse && IsVisible() && button == ui::TMouseButton::mbLeft) Touch(x, y);
  tKXBevel32::MouseDown(button, shift, x, y);
}

void tKXLabel32::MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
  if (UseMouse && IsVisible() && button == ui::TMouseButton::mbLeft) Release();
  tKXBevel32::MouseUp(button, shift, x, y);
}

// --- tKXButton32 ------------------------------------------------------------------

tKXButton32::tKXButton32(ui::TComponent* owner) : tKXLabel32(owner) {
  ControlType = ctButton;
  SetBounds(Left(), Top(), 32, 20);
  fBorderColour1 = gfx::clWhite;
  fBorderColour2 = gfx::clBlack;
  // An underscore breaks a button's caption, so "to_mast" is drawn on two lines.
  CRchar = '_';
}

void tKXButton32::SetLatching(bool v) {
  if (v == fLatching) return;
  fLatching = v;
  Invalidate();
}

// Skips the label's version, because a button needs its glyph chosen and a repaint when the value
// changes.
void tKXButton32::SetValue(int32_t v) { tIndicator32::SetValue(v); }

void tKXButton32::Touch(int x, int y) {
  if (Enabled() && TouchCount == 0) {
    // The highest value is the curve maximum if set, otherwise the last glyph, and at least 1.
    // With 3 glyphs and no maximum, touches step through 0, 1, 2 and back to 0.
    int highest = fCurveMax != 0 ? RoundEven(fCurveMax) : std::max(1, int(fNumGlyphs) - 1);
    int v = fValue + 1;
    if (v > highest) v = 0;
    // Set directly, so OnValueChange does not fire; a user's press is reported through Change, on
    // touch or on release as DownNotify says. The step comes before the base call so that OnTouch
    // sees the new value.
    fValue = v;
    fGlyphIndex = uint16_t(std::max(0, v));
  }
  tKXLabel32::Touch(x, y);
  if (TouchCount == 1) Repaint();
  if (DownNotify && Enabled()) Change();
}

void tKXButton32::Release() {
  tKXLabel32::Release();
  if (TouchCount == 0) Repaint();
  if (!DownNotify && Enabled()) Change();
}

// Paints the pressed look by altering the control's own fields, calling the bevel's Paint and
// putting them back. A latching button with a value other than 0 looks pressed without a finger on
// it.
void tKXButton32::Paint() {
  const bool pressed = TouchCount > 0 || (fLatching && fValue != 0);
  const int32_t touches = TouchCount;
  const TPoint text = fTextOffset, glyph = fGlyphPosition;
  const TColor c1 = fBorderColour1, c2 = fBorderColour2;
  const uint8_t border = fBorderSize;
  if (pressed) {
    int s = std::max(1, int(fBorderSize));
    fTextOffset.X += s;
    fTextOffset.Y += s;
    // A glyph at 0 is not moved on that axis; others shift along with the text.
    if (fGlyphPosition.X != 0) fGlyphPosition.X += s;
    if (fGlyphPosition.Y != 0) fGlyphPosition.Y += s;
    std::swap(fBorderColour1, fBorderColour2);
    if (fBorderSize > 1) --fBorderSize;
    TouchCount = 1;  // a two-row glyph shows its touched row
  } else {
    TouchCount = 0;
  }
  tKXBevel32::Paint();
  if (pressed) {
    fBorderSize = border;
    fTextOffset = text;
    fGlyphPosition = glyph;
    fBorderColour1 = c1;
    fBorderColour2 = c2;
    // The pressed frame was drawn one pixel thinner, and this line fills the gap along the left
    // and top inner edges with the second border colour.
    if (fBorderSize > 1 && !InvertOuterBorder && Canvas && IsVisible()) {
      Canvas->Pen.Color = fBorderColour2;
      Canvas->Pen.Width = 1;
      Canvas->MoveTo(rBorder.Left + 1, rBorder.Bottom - 3);
      Canvas->LineTo(rBorder.Left + 1, rBorder.Top + 1);
      Canvas->LineTo(rBorder.Right - 2, rBorder.Top + 1);
    }
  }
  // Puts back the true touch count, which Release needs to see the last finger lift.
  TouchCount = touches;
}

// --- tKXEdit32 --------------------------------------------------------------------

tKXEdit32::tKXEdit32(ui::TComponent* owner) : ui::TEdit(owner) {}

tKXEdit32::~tKXEdit32() {
  // A label may already have opened a newer editor; only its own is cleared.
  if (auto* label = dynamic_cast<tKXLabel32*>(Owner()); label && label->Editor == this) label->Editor = nullptr;
}

void tKXEdit32::WndProc(sys::TMessage& msg) {
  // The message EditorExit posts. Nothing of the object may be used after the delete, hence the
  // immediate return.
  if (msg.Msg == ui::WM_COMMAND && msg.WParam == 0 && msg.LParam == 0) {
    delete this;
    return;
  }
  if (msg.Msg == ui::WM_GETDLGCODE) {
    msg.Result = 7;  // arrows, Tab and all keys reach the key event
    return;
  }
  ui::TEdit::WndProc(msg);
}

void CopyBevelProperties(tKXBevel32* source, tKXBevel32* dest, int dx, int dy) {
  CopyIndicatorProperties(source, dest);
  // Overrides the bounds just copied: same size, moved by dx and dy.
  dest->SetBounds(source->Left() + dx, source->Top() + dy, source->Width(), source->Height());
}

void CopyButtonProperties(tKXButton32* source, tKXButton32* dest) {
  CopyIndicatorProperties(source, dest);
  dest->SetLatching(source->Latching());
  dest->CRchar = source->CRchar;
}

// The caption is owned by its parent, so the caller need not delete it.
tKXLabel32* NewPanelCaption(ui::TWinControl* Parent, const std::string& Name, const std::string& Text, int Left,
                            int Top, int Width, gfx::TColor Colour, bool Bold) {
  auto* x = new tKXLabel32(Parent);
  x->Name = Name;
  x->SetBounds(Left, Top, Width, 16);
  x->SetColor(gfx::clNone);
  x->SetBorderSize(0);
  x->Font.Color = Colour;
  x->Font.Size = 8;
  if (Bold) x->Font.Style = gfx::fsBold;
  x->SetCaption(Text);
  x->SetParent(Parent);
  return x;
}

gfx::TColor ChannelLabelColour(int Value) {
  // Colours in the class library's 0x00BBGGRR order.
  auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return gfx::TColor(r | g << 8 | b << 16); };
  switch (Value) {
    case 1: return rgb(222, 58, 58);
    case 2: return rgb(196, 176, 253);
    case 3: return rgb(173, 192, 255);
    case 4: return rgb(166, 248, 225);
    case 5: return rgb(166, 225, 248);
    default: return rgb(255, 255, 255);
  }
}
