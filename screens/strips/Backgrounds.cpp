/*
 * Paints the background pictures of strips, bridges and mini strips in code and hands out versions
 * fitted to a strip's height. The one TBackgroundsForm paints the table kPictures into its own
 * images when first asked for; these are the sources. GetStripBackground turns a frame name, a
 * number and the strip's state into a cache key, and on a miss tiles and decorates a source, or
 * copies it whole, and caches the result. The key holds no height, so a strip that changes height
 * needs its entry dropped before asking again. Returned bitmaps belong to the form or its cache.
 */
#include "screens/strips/Backgrounds.h"

#include <algorithm>
#include <map>
#include <memory>

#include "console/ConsoleSettings.h"
#include "core/model/ChannelTypes.h"

namespace {

// The title band's cut-off between channel types and socket groups.
constexpr int kFirstSocketType = cgInternalSources;
// The strip title band and the overview mini strip.
constexpr int kBandWidth = 85, kBandHeight = 27;
constexpr int kMiniWidth = 14, kMiniHeight = 230;
constexpr int kBridgeHeight = 256, kVorneHeight = 100;
// The rows the Vorne view switch takes above the output frames.
constexpr int kVorneBandOffset = 42;
// Decorations.
constexpr gfx::TColor32 kColourBand = 0xFF90A6D4;      // RGB 144, 166, 212
constexpr gfx::TColor32 kColourBandLine = 0xFF0B214D;  // RGB 11, 33, 77
constexpr float kShade = 0.8f;
constexpr int kControlGroupRepeat = 646, kAuxSendsRepeat = 42;

constexpr gfx::TColor32 Rgb(int r, int g, int b) {
  return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Scales the three colour parts and keeps the alpha. Fractions are cut off and the result is held
// to 0 to 255: 78 by 0.8 gives 62, and 200 by 1.5 stops at 255.
gfx::TColor32 Scale(gfx::TColor32 c, float f) {
  auto ch = [&](int shift) { return uint32_t(std::clamp(int(float((c >> shift) & 0xFF) * f), 0, 255)) << shift; };
  return (c & 0xFF000000u) | ch(16) | ch(8) | ch(0);
}

// Our own artwork: a panel of the kind's colour, lighter towards the
// middle, with a light left and a dark right edge. Every row is the same,
// so the picture tiles downwards without a seam.
void PaintPanel(gfx::TBitmap32& b, gfx::TColor32 base) {
  const int w = b.Width();
  for (int x = 0; x < w; ++x) {
    // The value is 1 in the middle and about 0.5 at the sides. At 85 wide, x = 42 gives a factor
    // of 1.15 and x = 1 about 1.0; the two edge columns are then overridden.
    const float centre = 1.0f - std::abs(float(x) - float(w - 1) / 2) / float(w);
    gfx::TColor32 c = Scale(base, 0.85f + 0.3f * centre);
    if (x == 0) c = Scale(base, 1.5f);
    if (x == w - 1) c = Scale(base, 0.5f);
    b.VertLine(x, 0, b.Height() - 1, c);
  }
}

// The mini strip: a panel with the fader's slot down its lower half.
void PaintMini(gfx::TBitmap32& b, gfx::TColor32 base) {
  PaintPanel(b, base);
  b.FillRect(gfx::Bounds(6, 120, 2, 100), Scale(base, 0.35f));
}

// The meter bridge strip: dark with a lit top edge.
void PaintBridge(gfx::TBitmap32& b, gfx::TColor32 base) {
  // The base colour shows in the top row alone. Tiling would repeat that lit row down the strip,
  // so GetStripBackground copies bridge pictures whole.
  b.Clear(Rgb(24, 24, 28));
  b.HorzLine(0, 0, b.Width() - 1, base);
  b.VertLine(b.Width() - 1, 0, b.Height() - 1, Rgb(8, 8, 8));
}

struct tPicture {
  const char* Name;
  int ID;
  int Width, Height;
  gfx::TColor32 Colour;
  void (*Paint)(gfx::TBitmap32&, gfx::TColor32);
};

// Find matches name and ID together and takes the first hit, so BridgeFull must stay ahead of
// BridgeFull_Tr3, which has the same ID and begins with the same name. The flat title pictures
// have ID -1, which keeps them out of searches that use a real channel type as ID.
constexpr tPicture kPictures[] = {
    {"BridgeFull", 0, kBandWidth, kBridgeHeight, Rgb(90, 110, 140), PaintBridge},
    {"BridgeMaster", 0, kBandWidth, kBridgeHeight, Rgb(150, 120, 60), PaintBridge},
    {"BridgeFull_Tr3", 0, kBandWidth, kBridgeHeight, Rgb(90, 140, 110), PaintBridge},
    {"MatrixInput13", cgMatrixInputs, kBandWidth, kBandHeight, Rgb(96, 82, 118), PaintPanel},
    {"MatrixInSends13", cgMatrixInputs, kBandWidth, kBandHeight, Rgb(84, 72, 104), PaintPanel},
    {"SocketInChannel40", cgInternalSources, kBandWidth, kBandHeight, Rgb(72, 96, 88), PaintPanel},
    {"SocketOutChannel80", cgInternalOutputs, kBandWidth, kBandHeight, Rgb(96, 88, 72), PaintPanel},
    {"SocketChannelAssigned", 0, kBandWidth, kBandHeight, Rgb(170, 156, 92), PaintPanel},
    {"SocketChannelDisabled", 0, kBandWidth, kBandHeight, Rgb(150, 150, 150), PaintPanel},
    {"InChanMini", 0, kMiniWidth, kMiniHeight, Rgb(78, 94, 116), PaintMini},
    {"AssignedMini", 0, kMiniWidth, kMiniHeight, Rgb(170, 156, 92), PaintMini},
    {"BussMini", 0, kMiniWidth, kMiniHeight, Rgb(122, 96, 64), PaintMini},
    {"AuxMini", 0, kMiniWidth, kMiniHeight, Rgb(72, 108, 80), PaintMini},
    {"MatrixMini", 0, kMiniWidth, kMiniHeight, Rgb(96, 78, 118), PaintMini},
    {"CGMini", 0, kMiniWidth, kMiniHeight, Rgb(62, 108, 114), PaintMini},
    {"TalkbackMini", 0, kMiniWidth, kMiniHeight, Rgb(112, 112, 66), PaintMini},
    {"BlankMini", 0, kMiniWidth, kMiniHeight, Rgb(52, 52, 52), PaintMini},
    {"MultiMini", 0, kMiniWidth, kMiniHeight, Rgb(100, 100, 132), PaintMini},
    {"SoloMini", 0, kMiniWidth, kMiniHeight, Rgb(122, 66, 66), PaintMini},
    {"SoftMini", 0, kMiniWidth, kMiniHeight, Rgb(88, 88, 88), PaintMini},
    {"flat_unassigned", -1, kBandWidth, kBandHeight, Rgb(72, 72, 72), PaintPanel},
    {"flat_input", -1, kBandWidth, kBandHeight, Rgb(78, 94, 116), PaintPanel},
    {"flat_aux", -1, kBandWidth, kBandHeight, Rgb(72, 108, 80), PaintPanel},
    {"flat_group", -1, kBandWidth, kBandHeight, Rgb(122, 96, 64), PaintPanel},
    {"flat_matrix", -1, kBandWidth, kBandHeight, Rgb(96, 78, 118), PaintPanel},
    {"flat_cg", -1, kBandWidth, kBandHeight, Rgb(62, 108, 114), PaintPanel},
    {"flat_assigned", -1, kBandWidth, kBandHeight, Rgb(170, 156, 92), PaintPanel},
    {"flat_solo", -1, kBandWidth, kBandHeight, Rgb(122, 66, 66), PaintPanel},
    {"flat_multi", -1, kBandWidth, kBandHeight, Rgb(100, 100, 132), PaintPanel},
    {"flat_soft", -1, kBandWidth, kBandHeight, Rgb(88, 88, 88), PaintPanel},
    {"flat_talkback", -1, kBandWidth, kBandHeight, Rgb(112, 112, 66), PaintPanel},
    {"flat_pivex", -1, kBandWidth, kBandHeight, Rgb(66, 88, 122), PaintPanel},
    {"VorneGate", cgMatrixInputs, kBandWidth, kVorneHeight, Rgb(60, 70, 60), PaintPanel},
    {"VorneCompressor", cgMatrixInputs, kBandWidth, kVorneHeight, Rgb(70, 60, 60), PaintPanel},
    {"VorneEQ", cgMatrixInputs, kBandWidth, kVorneHeight, Rgb(60, 60, 76), PaintPanel},
    {"VornePreAmp", cgMatrixInputs, kBandWidth, kVorneHeight, Rgb(76, 68, 56), PaintPanel},
    {"VorneFilters", cgMatrixInputs, kBandWidth, kVorneHeight, Rgb(60, 72, 76), PaintPanel},
};

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool IsStockName(const std::string& Name) {
  for (const char* p : {"BridgeMaster", "BridgeFull", "_103x256BridgeFull", "BridgeBlank", "MatrixIn"})
    if (StartsWith(Name, p)) return true;
  return false;
}

ui::TImage32* NewPicture(int Width, int Height) {
  auto* p = new ui::TImage32(nullptr);
  p->SetBounds(0, 0, Width, Height);
  p->Bitmap.SetSize(Width, Height);
  return p;
}

// The source repeated downwards to Height, its last row closing the picture.
ui::TImage32* TiledPicture(const gfx::TBitmap32& Source, int Height) {
  const int w = Source.Width(), hs = Source.Height();
  ui::TImage32* p = NewPicture(w, Height);
  // The last source row is held back from the repeats. With 27 rows and a Height of 100 the step
  // is 26, copies go to rows 0, 26, 52 and 78, and source row 26 lands on row 99. The copy at 78
  // overhangs and relies on CopyPixels to clip it. The minimum of 1 keeps the loop moving for a
  // source of one row.
  const int step = std::max(1, hs - 1);
  for (int top = 0; top < Height; top += step) p->Bitmap.CopyPixels(0, top, gfx::Bounds(0, 0, w, step), Source);
  p->Bitmap.CopyPixels(0, Height - 1, gfx::Bounds(0, hs - 1, w, 1), Source);
  return p;
}

// One pixel just inside the left edge gives the colour, so the area becomes a flat tone at 0.8 of
// it; reading that pixel needs a picture of at least 3 by 3.
void Shade(gfx::TBitmap32& b, int y1, int y2) {
  if (b.Width() < 3 || b.Height() < 3) return;
  const gfx::TColor32 c = Scale(b.Pixel(2, 2), kShade);
  b.FillRect(gfx::TRect{0, std::max(0, y1), b.Width() - 1, std::min(b.Height(), y2)}, c);
}

void ColourBand(gfx::TBitmap32& b, int y1, int y2) {
  // The band is cut at the picture's bottom, and one that starts below it is left out: at a height
  // of 200 the aux band from 209 to 261 is not drawn.
  y2 = std::min(y2, b.Height() - 1);
  if (y1 > y2) return;
  b.FillRect(gfx::TRect{0, y1, b.Width() - 1, y2}, kColourBand);
  b.HorzLine(0, y1, b.Width() - 1, kColourBandLine);
  b.HorzLine(0, y2, b.Width() - 1, kColourBandLine);
}

void RepeatBottomRow(gfx::TBitmap32& b, int Every) {
  const int last = b.Height() - 1;
  // With Every at 42 and 100 rows, the bottom row is copied to rows 41 and 83. Every must be above
  // 0 or the loop would not end.
  for (int y = Every - 1; y < last; y += Every) b.CopyPixels(0, y, gfx::Bounds(0, last, b.Width(), 1), b);
}

// Name comes with its state suffixes, which the prefix tests ignore. A short control group strip
// arrives as MiniControlGroupFrame, matches no branch and gets no repeated rows. With d at 42 the
// aux band moves up from rows 209 to 261 to rows 167 to 219, while the shading still starts at 24.
void Decorate(gfx::TBitmap32& b, const std::string& Name, int d) {
  const int h = b.Height();
  if (StartsWith(Name, "TalkDirect")) {
    ColourBand(b, 0, h - 1);
  } else if (StartsWith(Name, "AuxOutput")) {
    Shade(b, 24, 209 - d);
    ColourBand(b, 209 - d, 261 - d);
  } else if (StartsWith(Name, "MatrixOutput")) {
    Shade(b, 24, 261 - d);
  } else if (StartsWith(Name, "ControlGroup")) {
    RepeatBottomRow(b, kControlGroupRepeat);
  } else if (StartsWith(Name, "AuxSends")) {
    RepeatBottomRow(b, kAuxSendsRepeat);
  }
}

}  // namespace

// --- TBackgroundsForm ---------------------------------------------------------------------

struct TBackgroundsForm::tCache {
  std::map<std::string, std::unique_ptr<ui::TImage32>> Pictures;
};

TBackgroundsForm::TBackgroundsForm() : ui::TForm(nullptr), cache_(new tCache) {
  Name = "BackgroundsForm";
  for (const tPicture& p : kPictures) {
    auto* image = new ui::TImage32(this);
    image->Name = p.Name;
    // HelpContext serves as storage for the table's ID, which Find compares.
    image->HelpContext = p.ID;
    image->SetBounds(0, 0, p.Width, p.Height);
    image->Bitmap.SetSize(p.Width, p.Height);
    p.Paint(image->Bitmap, p.Colour);
  }
}

TBackgroundsForm::~TBackgroundsForm() { delete cache_; }

ui::TImage32* TBackgroundsForm::Find(const std::string& Name, int ID) const {
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* image = dynamic_cast<ui::TImage32*>(Components(i));
    if (image && image->HelpContext == ID && StartsWith(image->Name, Name.c_str())) return image;
  }
  return nullptr;
}

ui::TImage32* TBackgroundsForm::Cached(const std::string& Key) const {
  // A lookup through the index operator would add an empty entry on a miss.
  auto it = cache_->Pictures.find(Key);
  return it == cache_->Pictures.end() ? nullptr : it->second.get();
}

void TBackgroundsForm::Cache(const std::string& Key, ui::TImage32* Picture) {
  cache_->Pictures[Key].reset(Picture);
}

bool TBackgroundsForm::Drop(const std::string& Key) { return cache_->Pictures.erase(Key) != 0; }

int TBackgroundsForm::CacheCount() const { return int(cache_->Pictures.size()); }

TBackgroundsForm& BackgroundsForm() {
  static TBackgroundsForm form;
  return form;
}

// --- lookups ----------------------------------------------------------------------------

std::string TitleBackgroundOfType(int Type, bool Bright, bool Assigned) {
  // The order of the tests sets the precedence: no type, then assigned, then bright. Bright
  // changes socket types only; a type below them keeps its usual picture.
  if (Type <= 0) return "flat_unassigned";
  if (Assigned) return Type < kFirstSocketType ? "flat_assigned" : "SocketChannelAssigned";
  if (Bright && Type >= kFirstSocketType) return "SocketChannelDisabled";
  if (IsInputGroup(Type)) return "flat_input";
  switch (Type) {
    case cgAuxOutputs: return "flat_aux";
    case cgGroupOutputs: return "flat_group";
    case cgControlGroups: return "flat_cg";
    case cgSolo: return "flat_solo";
    case cgTalkbackInput: return "flat_talkback";
    case cgSoftChannels: return "flat_soft";
    case cgMatrixOutputs: return "flat_matrix";
    case cgMultis: return "flat_multi";
    default: break;
  }
  // The range test needs the types from cgPivex1 to cgFennikRack to stay together in their
  // numbering. An empty result makes GetStripBackground search by the frame's name instead.
  if (Type >= cgPivex1 && Type <= cgFennikRack) return "flat_pivex";
  return "";
}

std::string MiniBackgroundOfType(int Type) {
  if (IsInputGroup(Type)) return "InChanMini";
  switch (Type) {
    case -1: return "BlankMini";
    case 0: return "AssignedMini";
    case cgAuxOutputs: return "AuxMini";
    case cgGroupOutputs: return "BussMini";
    case cgControlGroups: return "CGMini";
    case cgSolo: return "SoloMini";
    case cgTalkbackInput: return "TalkbackMini";
    case cgSoftChannels: return "SoftMini";
    case cgMatrixOutputs: return "MatrixMini";
    case cgMultis: return "MultiMini";
    default: return "";
  }
}

ui::TImage32* FindBackground(const std::string& Name, int ID) {
  TBackgroundsForm& form = BackgroundsForm();
  if (StartsWith(Name, "BridgeMaster")) return form.Find("BridgeMaster", 0);
  if (StartsWith(Name, "BridgeFull") || StartsWith(Name, "_103x256BridgeFull") || StartsWith(Name, "BridgeBlank"))
    return form.Find("BridgeFull", 0);
  std::string cut = Name;
  size_t p = Name.find("Frame");
  if (p == std::string::npos) p = Name.find("Form");
  // Counted from 1, a "Frame" or "Form" past the third place cuts the name
  // short of its last letter before it.
  if (p != std::string::npos && p + 1 > 3) cut = Name.substr(0, p - 1);
  // MatrixInputFrame arrives here as MatrixInpu, which still matches MatrixInput13 because Find
  // compares beginnings. Suffixes such as _bright stand after Frame and so fall away with it.
  return form.Find(cut, ID);
}

gfx::TBitmap32* GetStripBackground(std::string Name, int Number, int Height, bool Assigned, bool Bright) {
  if (size_t p = Name.find("Form_"); p != std::string::npos) Name.resize(p + 4);
  bool tiled = true;
  // A number from kBrightNumber up is another way to ask for the bright state; the remainder is
  // the number used from here on.
  if (Number >= kBrightNumber) {
    Number %= kBrightNumber;
    Bright = true;
  }
  int d = 0;
  if (VorneAvailable) {
    // The Pellark frames wear their own pictures.
    for (const char* vorne : {"VornePreAmp", "VorneFilters", "VorneEQ", "VorneCompressor", "VorneGate"})
      if (Name == std::string(vorne) + "Frame") {
        ui::TImage32* picture = BackgroundsForm().Find(vorne, cgMatrixInputs);
        return picture ? &picture->Bitmap : nullptr;
      }
    d = kVorneBandOffset;
  }
  // The state goes into the name so that each state has its own entry: AuxOutputFrame bright with
  // number 5 is kept as AuxOutputFrame_bright5.
  if (Bright) Name += "_bright";
  if (Assigned) Name += "_assigned";
  if (StartsWith(Name, "ControlGroupFrame") && Height < 300) Name = "Mini" + Name;
  const std::string key = Name + std::to_string(Number);
  TBackgroundsForm& form = BackgroundsForm();
  // A hit is returned whatever Height says: the height of the call that made the picture stands
  // until the entry is dropped.
  if (ui::TImage32* cached = form.Cached(key)) return &cached->Bitmap;

  ui::TImage32* source = nullptr;
  if (!IsStockName(Name)) {
    // Number is read as a channel type here. The flat pictures are found under -1; the socket
    // title pictures have ID 0 and need the second search.
    const std::string title = TitleBackgroundOfType(Number, Bright, Assigned);
    if (!title.empty()) source = form.Find(title, -1);
    if (!source && !title.empty()) source = form.Find(title, 0);
  } else {
    source = FindBackground(Name, Number);
    tiled = false;
  }
  if (!source) source = FindBackground(Name, Number);
  if (!source || source->Bitmap.Empty() || Height <= 0) return nullptr;

  ui::TImage32* picture = nullptr;
  if (tiled) {
    picture = TiledPicture(source->Bitmap, Height);
    Decorate(picture->Bitmap, Name, d);
  } else {
    // The cache owns what it holds: a stock picture goes in as a copy.
    picture = NewPicture(source->Bitmap.Width(), source->Bitmap.Height());
    picture->Bitmap.Assign(source->Bitmap);
  }
  form.Cache(key, picture);
  return &picture->Bitmap;
}

void ResizeBackground(const std::string& Name, int ID, int Height) {
  ui::TImage32* p = FindBackground(Name, ID);
  // Pictures only grow here; a smaller Height is ignored. An empty picture must stop here, as a
  // copy height of 0 would keep the loop below from ending.
  if (!p || Height < p->Bitmap.Height() || p->Bitmap.Empty()) return;
  // The pixels are saved first, since the bitmap is resized and then refilled from the copy. This
  // changes the form's own source picture; strips already in the cache keep theirs.
  gfx::TBitmap32 copy;
  copy.Assign(p->Bitmap);
  p->SetBounds(p->Left(), p->Top(), p->Width(), Height);
  p->Bitmap.SetSize(copy.Width(), Height);
  for (int y = 0; y < Height; y += copy.Height()) p->Bitmap.CopyPixels(0, y, copy.BoundsRect(), copy);
}

// Dropping needs the exact key GetStripBackground built, suffixes included, such as
// AuxOutputFrame_bright with number 5. It deletes the picture, so bitmap pointers handed out for
// that key must no longer be used.
void ResizeOrDropBackground(const std::string& Name, int Number, int Height, bool Drop) {
  if (Drop)
    BackgroundsForm().Drop(Name + std::to_string(Number));
  else
    ResizeBackground(Name, Number, Height);
}
