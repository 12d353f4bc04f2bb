/*
 * Makes the round pictures for rotary knobs and keeps them for reuse. The form draws black and
 * white masks once for each supported diameter; a cap is then built by tinting those masks with
 * shades of one colour. Each cap is a strip of two squares, the plain face on the left and the
 * face with its ring on the right. GetKnobCap looks in the sorted list first and adds what it has
 * to make, and the Assign functions hand the result to a rotary. They do nothing until
 * CreateKnobCapsForm has been called.
 */
#include "ui/kit/KnobCaps.h"

#include <cmath>
#include <cstring>

#include "core/lib/Utils.h"
#include "platform/gfx/Polygons.h"
#include "ui/kit/Rotary32.h"

TKnobCapsForm* KnobCapsForm = nullptr;

namespace {

// The diameters of the caps, and the ring colour of a cap that shows a
// touch turning it.
constexpr int kCapDiameters[] = {27, 23};
constexpr gfx::TColor32 kTouchTurnRing = gfx::Color32(255, 213, 0);

// Sorts by height, then by outer colour; the search picture in GetKnobCap therefore needs just
// these two set.
int CompareCaps(const void* a, const void* b) {
  auto* x = static_cast<const tKnobCapBitmap*>(a);
  auto* y = static_cast<const tKnobCapBitmap*>(b);
  if (x->Height() != y->Height()) return x->Height() < y->Height() ? -1 : 1;
  if (x->OuterColor != y->OuterColor) return x->OuterColor < y->OuterColor ? -1 : 1;
  return 0;
}

class tKnobCapList : public tSortedList {
public:
  tKnobCapList() : tSortedList(32, CompareCaps, "KnobCapList") {
    // The list holds untyped pointers, so the cast is needed for the bitmap's destructor to run.
    Deleter = [](void* p) { delete static_cast<tKnobCapBitmap*>(p); };
  }
  ~tKnobCapList() override { Clear(); }
  void* LoadItem(tKXStream&) override {
    Error("Knob caps are not stored", 0);
    return nullptr;
  }
  void StoreItem(tKXStream&, void*) override { Error("Knob caps are not stored", 0); }
};

// A polygon of 96 corners, 3.75 degrees apart; the first point is not repeated at the end.
gfx::TContour Circle(double cx, double cy, double r) {
  gfx::TContour c;
  constexpr int kSteps = 96;
  for (int i = 0; i < kSteps; ++i)
    c.push_back({cx + r * std::cos(i * 2 * M_PI / kSteps), cy + r * std::sin(i * 2 * M_PI / kSteps)});
  return c;
}

// Screen mask: the cap's face in the left square; in the right square the
// face with the ring around it (white lets through). Outline mask: the
// face's rim.
constexpr double kRingWidth = 3;

void DrawScreenMask(gfx::TBitmap32& b, int d) {
  b.SetSize(2 * d, d);
  b.Clear(0xFF000000u);
  // For a diameter of 27, r is 13.5: the left circle has radius 10.5, and the right one has radius
  // 13 about x = 40.5.
  const double r = d / 2.0;
  gfx::PolyPolygonFill(b, {Circle(r, r, r - kRingWidth)}, 0xFFFFFFFFu, gfx::TPolyFillMode::pfWinding, true);
  gfx::PolyPolygonFill(b, {Circle(d + r, r, r - 0.5)}, 0xFFFFFFFFu, gfx::TPolyFillMode::pfWinding, true);
}

void DrawOutlineMask(gfx::TBitmap32& b, int d) {
  b.SetSize(d, d);
  b.Clear(0xFF000000u);
  const double r = d / 2.0;
  // The stroke is 1.5 wide and centred 0.75 inside the face's edge, so its outer side meets that
  // edge: for 27, it runs from 9 to 10.5.
  gfx::PolyPolylineStroke(b, {Circle(r, r, r - kRingWidth - 0.75)}, 0xFFFFFFFFu, 1.5, true, true);
}

ui::TImage32* AddMask(TKnobCapsForm* form, const std::string& name, void (*draw)(gfx::TBitmap32&, int), int d) {
  auto* image = new ui::TImage32(form);
  image->Name = name;
  draw(image->Bitmap, d);
  image->SetBounds(0, 0, image->Bitmap.Width(), image->Bitmap.Height());
  image->SetParent(form);
  return image;
}

// A d × d tile of one colour whose opacity is the brightness of a square
// of the mask, blended onto the strip at x.
void BlendTile(gfx::TBitmap32& strip, int x, const gfx::TBitmap32& mask, int maskX, int d, gfx::TColor colour) {
  gfx::TBitmap32 square(d, d), tile(d, d);
  square.CopyPixels(0, 0, gfx::Bounds(maskX, 0, d, d), mask);
  tile.Clear(gfx::Color32(colour));
  // Must follow Clear, which writes every pixel's alpha as well as its colour.
  gfx::IntensityToAlpha(tile, square);
  tile.DrawMode = gfx::TDrawMode::dmBlend;
  strip.Draw(x, 0, tile);
}

}  // namespace

TKnobCapsForm::TKnobCapsForm(ui::TComponent* owner) : ui::TForm(owner), KnobCapList(new tKnobCapList) {
  Name = "KnobCapsForm";
  SetBounds(-1024, -100, 120, 100);
  // Only these diameters get masks; for another size MakeKnobCap returns null.
  for (int d : kCapDiameters) {
    AddMask(this, "ScreenMask" + std::to_string(d), DrawScreenMask, d);
    AddMask(this, "OutlineMask" + std::to_string(d), DrawOutlineMask, d);
  }
}

TKnobCapsForm::~TKnobCapsForm() {
  // Lets AssignCap see that the form is gone, and CreateKnobCapsForm make another.
  if (KnobCapsForm == this) KnobCapsForm = nullptr;
}

ui::TImage32* TKnobCapsForm::FindMask(const char* name, int diameter) const {
  const size_t n = std::strlen(name);
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* image = dynamic_cast<ui::TImage32*>(Components(i));
    // The name is matched by its beginning and the size by height, since a screen mask is twice as
    // wide as its diameter.
    if (image && image->Name.compare(0, n, name) == 0 && image->Bitmap.Height() == diameter) return image;
  }
  return nullptr;
}

tKnobCapBitmap* TKnobCapsForm::MakeKnobCap(gfx::TColor colour, int d, bool ring) {
  ui::TImage32* screen = FindMask("ScreenMask", d);
  if (!screen) return nullptr;
  ui::TImage32* outline = FindMask("OutlineMask", d);
  auto* cap = new tKnobCapBitmap;
  cap->SetSize(2 * d, d);
  cap->Clear(ring ? kTouchTurnRing : gfx::Color32(colour));
  // Part of the list's sort key, so it must be set before the cap is added.
  cap->OuterColor = colour;
  cap->FillRect(gfx::Bounds(0, 0, d, d), gfx::Color32(ScaleColour(colour, 0.6)));
  // The face is laid over the right square through the mask's left circle, which leaves a ring of
  // the cleared colour 3 pixels wide around it.
  BlendTile(*cap, d, screen->Bitmap, 0, d, ScaleColour(colour, 0.8));
  if (outline) {
    BlendTile(*cap, 0, outline->Bitmap, 0, d, ScaleColour(colour, 0.27));
    BlendTile(*cap, d, outline->Bitmap, 0, d, ScaleColour(colour, 0.27));
  }
  // Done last, when both squares are fully painted: it cuts away all that lies outside the mask's
  // circles.
  gfx::IntensityToAlpha(*cap, screen->Bitmap);
  cap->DrawMode = gfx::TDrawMode::dmBlend;
  return cap;
}

tKnobCapBitmap* TKnobCapsForm::GetKnobCap(gfx::TColor colour, int diameter, bool touchTurnRing) {
  SearchBM.SetSize(0, diameter);
  SearchBM.OuterColor = colour;
  int32_t i;
  if (KnobCapList->Search(&SearchBM, i)) return static_cast<tKnobCapBitmap*>(KnobCapList->Items(i));
  // A size without masks gives null and is not stored. A cap that was added stays the list's, so
  // the caller must not delete it.
  tKnobCapBitmap* cap = MakeKnobCap(colour, diameter, touchTurnRing);
  if (cap) KnobCapList->Add(cap);
  return cap;
}

void TKnobCapsForm::ClearKnobCaps() { KnobCapList->Clear(); }

TKnobCapsForm* CreateKnobCapsForm() {
  if (!KnobCapsForm) KnobCapsForm = new TKnobCapsForm(nullptr);
  return KnobCapsForm;
}

namespace {
void AssignCap(tRotary32* rotary, bool ring) {
  // A rotary that already shares a picture keeps it, even if its colour has changed since.
  if (!rotary || !KnobCapsForm || rotary->SharesGlyph()) return;
  // The rotary's height serves as the diameter: one 27 high gets a cap, one 30 high is left as it
  // was.
  tKnobCapBitmap* cap = KnobCapsForm->GetKnobCap(rotary->GradColour(), rotary->Height(), ring);
  if (!cap) return;
  rotary->SetGlyphShared(true);
  rotary->SetGlyphs(cap);
}
}  // namespace

void AssignRotaryKnobCap(tRotary32* rotary) { AssignCap(rotary, false); }
void AssignRotaryKnobCapRing(tRotary32* rotary) { AssignCap(rotary, true); }
