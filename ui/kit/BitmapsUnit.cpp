/*
 * Paints the kit's pictures in code and parks each strip in a hidden holder component. The
 * constructor walks tables of names: a Draw function puts the frames side by side into the
 * holder's glyphs, and SetNumGlyphs gives their count. Once the holders and key images exist it
 * announces the form as loaded, and only then hands the rotary strips to the shared track and blob
 * lists. CreateBitmapsForm keeps a single form behind the global pointer, which the destructor
 * clears.
 */
#include "ui/kit/BitmapsUnit.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Polygons.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"

TBitmapsForm* BitmapsForm = nullptr;

namespace {

// The numbers in a holder's name: "Meter74x2L" gives 74 and 2.
void NameNumbers(const std::string& name, int& a, int& b) {
  // Zeroed first, so a part the name lacks stays 0: "Meter51" gives 51 and 0. The constructor
  // raises a missing bar count to 1.
  a = b = 0;
  size_t i = name.find_first_of("0123456789");
  if (i == std::string::npos) return;
  a = std::atoi(name.c_str() + i);
  // The search starts at the first digit, so an x in the letters before it does not count. atoi
  // stops at a trailing L, C or R.
  size_t x = name.find('x', i);
  if (x != std::string::npos) b = std::atoi(name.c_str() + x + 1);
}

gfx::TColor32 Dim(gfx::TColor32 c, int div) {
  return gfx::Color32(uint8_t(gfx::RedOf(c) / div), uint8_t(gfx::GreenOf(c) / div), uint8_t(gfx::BlueOf(c) / div));
}

// The colour of a meter row: red at the top, yellow below, green under.
gfx::TColor32 MeterRowColour(int row, int height) {
  // Scales the row to 0..255 whatever the height. At height 74, row 5 gives 17 and is red, row 11
  // gives 38 and is yellow, row 13 gives 44 and is green. The limits 236 and 216 also go to
  // SetColourPositions in the constructor, so change them together.
  const int fromTop = row * 256 / std::max(1, height);
  if (fromTop < 256 - 236) return gfx::Color32(230, 30, 20);
  if (fromTop < 256 - 216) return gfx::Color32(240, 220, 30);
  return gfx::Color32(40, 220, 60);
}

// A bar meter strip: unlit frame, lit frame; LED rows with dark gaps.
void DrawMeterStrip(gfx::TBitmap32& b, int height, int bars, bool gainReduction) {
  // Each bar takes 3 columns and a gap, with one more gap column per frame: 2 bars make a frame 9
  // wide and a strip 18 wide.
  const int bw = 3, w = bars * (bw + 1) + 1;
  b.SetSize(2 * w, height);
  b.Clear(gfx::Color32(16, 16, 16));
  for (int f = 0; f < 2; ++f)
    for (int bar = 0; bar < bars; ++bar)
      for (int y = 1; y < height - 1; ++y) {
        if (y % 2 == 0) continue;
        gfx::TColor32 c = gainReduction ? gfx::Color32(240, 160, 30) : MeterRowColour(y, height);
        // Both frames use the same offsets, so lit and unlit LEDs coincide: with 2 bars, the
        // second starts at column 5 unlit and 14 lit.
        b.FillRect(gfx::Bounds(f * w + 1 + bar * (bw + 1), y, bw, 1), f == 1 ? c : Dim(c, 4));
      }
}

// A meter background: dark with scale ticks every eighth.
void DrawMeterBackground(gfx::TBitmap32& b, int height, int bars) {
  const int w = std::max(4, bars * 4 + 1);
  b.SetSize(w, height);
  b.Clear(gfx::Color32(24, 24, 28));
  // Integer division spreads the remainder: at height 51 the ticks fall on rows 6, 12, 19, 25, 31,
  // 38 and 44.
  for (int k = 1; k < 8; ++k) b.HorzLine(0, k * height / 8, w - 1, gfx::Color32(70, 70, 80));
}

// An overload lamp: off and on.
void DrawLamp(gfx::TBitmap32& b, int w, int h) {
  b.SetSize(2 * w, h);
  b.FillRect(gfx::Bounds(0, 0, w, h), gfx::Color32(70, 10, 10));
  b.FillRect(gfx::Bounds(w, 0, w, h), gfx::Color32(255, 40, 30));
  b.FrameRect(gfx::Bounds(0, 0, w, h), gfx::Color32(30, 0, 0));
  b.FrameRect(gfx::Bounds(w, 0, w, h), gfx::Color32(120, 0, 0));
}

// A pan background: a dark bar with a centre mark and end marks.
void DrawPanBackground(gfx::TBitmap32& b, int w) {
  const int h = 9;
  b.SetSize(w, h);
  b.Clear(gfx::Color32(30, 30, 36));
  b.HorzLine(0, h / 2, w - 1, gfx::Color32(90, 90, 100));
  b.VertLine(w / 2, 0, h - 1, gfx::Color32(200, 200, 200));
  b.VertLine(0, 2, h - 3, gfx::Color32(140, 140, 140));
  b.VertLine(w - 1, 2, h - 3, gfx::Color32(140, 140, 140));
}

gfx::TContour Circle(double cx, double cy, double r) {
  gfx::TContour c;
  constexpr int kSteps = 96;
  for (int i = 0; i < kSteps; ++i)
    c.push_back({cx + r * std::cos(i * 2 * M_PI / kSteps), cy + r * std::sin(i * 2 * M_PI / kSteps)});
  return c;
}

// A rotary track strip of three d × d masks, white where they let through:
// the ring of dots, the knob body, the body's shadow.
void DrawRotaryTrack(gfx::TBitmap32& b, int d) {
  b.SetSize(3 * d, d);
  b.Clear(0xFF000000u);
  const double r = d / 2.0;
  // Under the alternate rule the inner circle cuts a hole in the outer one and leaves a band 5
  // pixels wide, radii 13 and 8 at d = 27. The winding rule would fill the hole, as both circles
  // run the same way.
  std::vector<gfx::TContour> ring{Circle(r, r, r - 0.5), Circle(r, r, r - 5.5)};
  gfx::PolyPolygonFill(b, ring, 0xFFFFFFFFu, gfx::TPolyFillMode::pfAlternate, true);
  gfx::PolyPolygonFill(b, {Circle(d + r, r, r - 7)}, 0xFFFFFFFFu, gfx::TPolyFillMode::pfWinding, true);
  // Lies 1 pixel right and 1.5 down from the body's place in its frame, with a radius half a pixel
  // larger. The mid grey lets it through only in part.
  gfx::PolyPolygonFill(b, {Circle(2 * d + r + 1, r + 1.5, r - 6.5)}, 0xFF808080u, gfx::TPolyFillMode::pfWinding, true);
}

void DrawBlob(gfx::TBitmap32& b, int d) {
  b.SetSize(d, d);
  b.Clear(0xFF000000u);
  gfx::PolyPolygonFill(b, {Circle(d / 2.0, d / 2.0, d / 2.0 - 0.3)}, 0xFFFFFFFFu, gfx::TPolyFillMode::pfWinding, true);
}

// Key symbols, 16 × 12, white on transparent.
void DrawArrow(gfx::TBitmap32& b, int tag) {
  b.SetSize(16, 12);
  b.Clear(0);
  const gfx::TColor32 c = 0xFFFFFFFFu;
  const bool left = tag != tagCursorRightArrow && tag != tagDeleteRightArrow;
  std::vector<gfx::TContour> head{left ? gfx::TContour{{1, 6}, {6, 1}, {6, 11}} : gfx::TContour{{15, 6}, {10, 1}, {10, 11}}};
  gfx::PolyPolygonFill(b, head, c, gfx::TPolyFillMode::pfWinding, true);
  b.FillRect(left ? gfx::Bounds(6, 5, 9, 2) : gfx::Bounds(1, 5, 9, 2), c);
  // An upright at the shaft's right end turns the left arrow into a return sign.
  if (tag == tagReturnArrow) b.FillRect(gfx::Bounds(13, 0, 2, 7), c);
  if (tag == tagDeleteLeftArrow || tag == tagDeleteRightArrow) b.FrameRect(gfx::Bounds(0, 0, 16, 12), c);
  b.DrawMode = gfx::TDrawMode::dmBlend;
}

// Holders lie apart on the hidden form, so that no bevel among them hands
// its picture to the others as a background.
template <class T>
T* Holder(TBitmapsForm* form, const std::string& name) {
  // The form owns the holder. Each one raises the component count, so slots 10 apart hold squares
  // 8 wide with a gap of 2.
  T* c = new T(form);
  c->Name = name;
  c->SetBounds(10 * form->ComponentCount(), 0, 8, 8);
  c->SetVisible(false);
  return c;
}

// The first number is the height, the one after x the bar count. A name is both the sharing key
// and the source of the size, so renaming an entry can change its picture.
const char* const kMeterBackgrounds[] = {"Meter237x9", "Meter237x7", "Meter183x7", "Meter96x7", "Meter96x5",
                                         "Meter51",    "LeftMeter51", "RightMeter51", "Meter43x6", "Meter43x5",
                                         "Meter38x6",  "LeftMeter38x3", "RightMeter38x3", "Meter17x4", "GRMeter51",
                                         "GRMeter40x6", "GRMeter38x6"};
const char* const kBarMeters[] = {"Meter74x6",   "Meter74x4",   "Meter74x2",   "Meter74x2L",  "Meter74x2C",
                                  "Meter74x2R",  "Meter74x1L",  "Meter74x1C",  "Meter74x1R",  "Meter35x3",
                                  "Meter35x2",   "Meter35x2L",  "Meter35x2C",  "Meter35x2R",  "Meter35x1L",
                                  "Meter35x1C",  "Meter35x1R",  "Meter123x7",  "Meter123x5",  "Meter123x2",
                                  "Meter123x2L", "Meter123x2C", "Meter123x2R", "Meter51x4",   "Meter51x2C",
                                  "Meter51x1L",  "Meter51x1C",  "Meter51x1R",  "GRMeter51x4", "GRMeter51x2L",
                                  "GRMeter51x2C", "GRMeter51x2R", "GRMeter51x1L", "GRMeter51x1C", "GRMeter51x1R"};
const char* const kLamps[] = {"SmallOver3", "SmallOver2",  "SmallOver2L", "SmallOver2C", "SmallOver2R",
                              "SmallOver1L", "SmallOver1C", "SmallOver1R", "LargeOver9",  "LargeOver7",
                              "LargeOver6",  "LargeOver4",  "LargeOver2",  "LargeOver2L", "LargeOver2C",
                              "LargeOver2R", "LargeOver1L", "LargeOver1C", "LargeOver1R"};

}  // namespace

TBitmapsForm::TBitmapsForm(ui::TComponent* owner) : ui::TForm(owner) {
  Name = "BitmapsForm";
  const int height = 300;
  // Wholly left of and above the origin: -1024 to -724 across, -300 to 0 down.
  SetBounds(-1024, -height, 300, height);
  for (const char* n : kMeterBackgrounds) {
    int a, b;
    NameNumbers(n, a, b);
    auto* c = Holder<tIndicator32>(this, n);
    DrawMeterBackground(*c->Glyphs(), a, std::max(1, b));
    c->SetNumGlyphs(1);
  }
  for (const char* n : kBarMeters) {
    int a, b;
    NameNumbers(n, a, b);
    const bool gr = std::string(n).compare(0, 2, "GR") == 0;
    auto* m = Holder<tVMeter32>(this, n);
    DrawMeterStrip(*m->Glyphs(), a, std::max(1, b), gr);
    m->SetNumGlyphs(2);
    m->SetColourPositions(tNumberString{char(136), char(216), char(236)});
    if (gr) m->SetValue(255);  // no gain reduction
  }
  for (const char* n : kLamps) {
    int a, b;
    NameNumbers(n, a, b);
    const bool large = std::string(n).compare(0, 5, "Large") == 0;
    auto* c = Holder<tIndicator32>(this, n);
    // "LargeOver9" gives a frame 36 by 6, "SmallOver2L" one of 6 by 4.
    DrawLamp(*c->Glyphs(), std::max(1, a) * (large ? 4 : 3), large ? 6 : 4);
    c->SetNumGlyphs(2);
  }
  // Width 1 stands for a name, not a size: "PanBackground01" is drawn 31 wide.
  for (int w : {1, 40, 50, 51}) {
    auto* c = Holder<tKXBevel32>(this, w == 1 ? "PanBackground01" : "PanBackground" + std::to_string(w));
    DrawPanBackground(*c->Glyphs(), w == 1 ? 31 : w);
    c->SetNumGlyphs(1);
  }
  struct TRotaryPicture {
    const char* Track;
    const char* Blob;
    int Diameter, BlobSize;
  } rotaries[] = {{"RotaryTrack27", "RotaryBlob27", 27, 7}, {"RotaryTrack23", "RotaryBlob23", 23, 6}};
  for (const TRotaryPicture& r : rotaries) {
    auto* track = Holder<tKXBevel32>(this, r.Track);
    DrawRotaryTrack(*track->Glyphs(), r.Diameter);
    track->SetNumGlyphs(3);
    auto* blob = Holder<tKXBevel32>(this, r.Blob);
    DrawBlob(*blob->Glyphs(), r.BlobSize);
    blob->SetNumGlyphs(1);
  }
  struct TKeyImage {
    const char* Name;
    int Tag;
  } keys[] = {{"ReturnArrowImage", tagReturnArrow},
              {"CursorLeftArrowImage", tagCursorLeftArrow},
              {"CursorRightArrowImage", tagCursorRightArrow},
              {"DeleteLeftArrowImage", tagDeleteLeftArrow},
              {"DeleteRightArrowImage", tagDeleteRightArrow}};
  for (const TKeyImage& k : keys) {
    auto* image = new ui::TImage32(this);
    image->Name = k.Name;
    image->Tag = k.Tag;
    DrawArrow(image->Bitmap, k.Tag);
    image->SetBounds(0, 0, 16, 12);
    image->SetParent(this);
  }
  // As a streamed form: every holder shares its strip under its name.
  ui::NotifyLoaded(this);
  // Runs after the load notice, so that the lists get the strips as shared by then. Tracks and
  // blobs are added in the same order, 27 before 23. The cast is unchecked: a holder of each name
  // must exist and be a tIndicator32 or derived from it.
  for (const TRotaryPicture& r : rotaries) {
    RotaryTracks().Add(static_cast<tIndicator32*>(FindComponent(r.Track))->Glyphs());
    RotaryBlobs().Add(static_cast<tIndicator32*>(FindComponent(r.Blob))->Glyphs());
  }
}

TBitmapsForm::~TBitmapsForm() {
  // Destroying some other form of this class leaves the global pointer alone.
  if (BitmapsForm == this) BitmapsForm = nullptr;
}

TBitmapsForm* CreateBitmapsForm() {
  // Made without an owner, so no component frees it. After a delete the pointer is null and the
  // next call makes a new form.
  if (!BitmapsForm) BitmapsForm = new TBitmapsForm(nullptr);
  return BitmapsForm;
}
