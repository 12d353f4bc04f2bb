/*
 * Draws a key's picture into the shared LCDBitmap, reads it back as rows of bits, packs those into
 * a glyph message and then sends or queues it. SendLCDBitmap is the common way out: it also keeps
 * the rows per key in gKeyPictures, from which a partial change is merged, and passes them to the
 * on-screen control. Colours take a separate path through SetLCDKeyColour and go out at once, so a
 * key's colour can leave before its waiting picture. InitLCDGlyphs must run first, because the
 * Show routines return without effect while LCDBitmap is null. Bitmap and font size are shared by
 * all keys, so a routine clears its area and sets the size before it writes text.
 */
#include "ui/kit/LCDbuttons.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "core/lib/ISAserial.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Sys.h"

// The face as kept in the repository (KXLCD.FON), built into the program.
extern const char* const KXLCDFontText;

bool DimLCDButtons = false;
bool LCDInvert = false;
uint8_t LCDBrightness = 11;

// An entry's position is the index used in colour messages, in LCDDimTable and by the lc
// constants, so entries cannot be moved here alone.
const std::array<gfx::TColor32, kLCDColourCount> LCDColours = {
    gfx::Color32(128, 128, 128), gfx::Color32(255, 0, 0),     gfx::Color32(192, 0, 0),
    gfx::Color32(0, 255, 0),     gfx::Color32(0, 192, 0),     gfx::Color32(128, 255, 0),
    gfx::Color32(174, 255, 210), gfx::Color32(80, 255, 228),  gfx::Color32(26, 232, 255),
    gfx::Color32(47, 219, 255),  gfx::Color32(45, 92, 255),   gfx::Color32(0, 98, 217),
    gfx::Color32(43, 159, 255),  gfx::Color32(166, 226, 255), gfx::Color32(121, 205, 255),
    gfx::Color32(202, 237, 255), gfx::Color32(255, 51, 240),  gfx::Color32(128, 80, 224),
    gfx::Color32(194, 94, 255),  gfx::Color32(174, 90, 231),  gfx::Color32(198, 205, 255),
    gfx::Color32(255, 238, 34),  gfx::Color32(218, 255, 9),   gfx::Color32(179, 223, 0),
    gfx::Color32(215, 255, 187), gfx::Color32(223, 255, 242),
};

// Indexed by the wanted colour, gives the index to send when dimming is on. Index 1 (255, 0, 0)
// becomes 2 (192, 0, 0); index 2 stays 2.
const std::array<uint8_t, kLCDColourCount> LCDDimTable = {0,  2,  2,  4,  4,  4,  4,  8,  8,  8,  11, 11, 12,
                                                          12, 12, 14, 18, 17, 19, 17, 14, 21, 23, 23, 23, 14};

gfx::TBitmap32* LCDBitmap = nullptr;
// Holds the indexes as sent, that is after dimming, not the ones asked for.
std::array<std::array<uint8_t, kLCDKeysPerPort>, kLCDPorts> LCDKeyColours{};
std::array<std::array<std::string, kLCDKeysPerPort>, kLCDPorts> PendingLCDGlyphs;
uint8_t PendingLCDPorts = 0;
std::array<std::array<tLCDKeyImage*, kLCDKeysPerPort>, kLCDPorts> LCDKeyControls{};

namespace {

constexpr gfx::TColor32 kLit = 0xFF000000, kUnlit = 0xFFFFFFFF;
// The low 36 bits set, one per pixel of a row. It also serves as the mask after an inversion,
// which would otherwise set the 28 unused high bits.
constexpr uint64_t kAllWhite = (uint64_t(1) << kLCDWidth) - 1;
constexpr int kGlyphWidth = 5, kGlyphHeight = 7, kAdvance = 6;
// Texts of this many characters or more are never centred.
constexpr size_t kCentreMaxChars = 30;
// Six characters are 36 wide and still centred; seven are 42 and start at the left edge.
constexpr int kCentreMaxWidth = 38;
constexpr size_t kMaxLineChars = 31;
constexpr int kPleaseWaitFirstKey = 4, kPleaseWaitLastKey = 7;

using tGlyph = std::array<uint8_t, kGlyphHeight>;  // bit 4 = leftmost pixel
// Glyphs by character code. A code without an entry draws nothing but keeps its cell.
std::map<uint8_t, tGlyph> gFace;
int gFontSize = 7;

// What each queuing key shows now, so that a merge can send it whole.
std::array<std::array<tLCDRows, kLCDKeysPerPort>, kLCDPorts> BlankKeyPictures() {
  std::array<std::array<tLCDRows, kLCDKeysPerPort>, kLCDPorts> all;
  for (auto& port : all)
    for (auto& key : port) key.fill(kAllWhite);
  return all;
}
// Rows are kept here without inversion; LCDInvert is applied when they are packed or shown.
std::array<std::array<tLCDRows, kLCDKeysPerPort>, kLCDPorts> gKeyPictures = BlankKeyPictures();

// Reads "char=" lines, each followed by seven rows in which '#' is a lit pixel. The glyphs are
// gathered in a local map and replace gFace only when at least one is complete, so a useless file
// leaves the present face alone.
bool ParseFace(std::istream& in) {
  std::map<uint8_t, tGlyph> face;
  std::string line;
  int code = -1, row = 0;
  tGlyph g{};
  while (std::getline(in, line)) {
    // getline leaves the carriage return of a CR LF line ending, which would keep an empty line
    // from being seen as empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line.rfind("char=", 0) == 0) {
      code = std::atoi(line.c_str() + 5);
      row = 0;
      g = {};
      continue;
    }
    // Skips other settings, rows before the first character, rows of a code outside 0 to 255 and
    // rows after the seventh.
    if (line.find('=') != std::string::npos || code < 0 || code > 255 || row >= kGlyphHeight) continue;
    uint8_t bits = 0;
    // The leftmost pixel goes to bit 4: "#...#" gives 16 + 1 = 17. Pixels missing from a short
    // line stay blank.
    for (int i = 0; i < kGlyphWidth && i < int(line.size()); ++i)
      if (line[size_t(i)] == '#') bits |= uint8_t(1 << (kGlyphWidth - 1 - i));
    g[size_t(row++)] = bits;
    // A glyph is stored with its seventh row, so one that breaks off earlier is dropped.
    if (row == kGlyphHeight) face[uint8_t(code)] = g;
  }
  if (face.empty()) return false;
  gFace = std::move(face);
  return true;
}

// Guards every index into the per-key tables, which have room for ports 0 to 3 only; messages to
// higher ports bypass those tables.
bool InsideKey(int port, int key) { return port >= 0 && port < kLCDPorts && key >= 0 && key < kLCDKeysPerPort; }

// Both rows are included; the rectangle's end is exclusive, hence the + 1.
void ClearBand(int top, int bottom) {
  LCDBitmap->FillRect({0, top, kLCDWidth, bottom + 1}, kUnlit);
}

void HorzLineAt(int y) { LCDBitmap->HorzLine(0, y, kLCDWidth - 1, kLit); }

// Centres short text about column 18, the middle of the key. "WAIT" is 24 wide, so x is 18 - 12 =
// 6 and its ink starts at column 7. Longer text starts at x = -1, which puts the ink at column 0.
void DrawLCDTextLine(int y, const std::string& text) {
  const int w = LCDTextWidth(text);
  if (text.size() < kCentreMaxChars && w < kCentreMaxWidth)
    LCDTextOut(18 - w / 2, y, text);
  else
    LCDTextOut(-1, y, text);
}

// A big value takes the key for itself, without name or footer; an empty one falls through to the
// small layout so that these still show. A divider of 0 means no line.
void DrawLCDValueGlyph(const std::string& name, const std::string& value, const std::string& footer, bool big,
                       int divider) {
  if (divider != 0) HorzLineAt(divider);
  if (big && !value.empty()) {
    SetLCDFontSize(10);
    // The doubled glyphs are 14 rows high: with a divider they fill rows 2 to 15, without one rows
    // 7 to 20.
    DrawLCDTextLine(divider != 0 ? 1 : 6, value);
    return;
  }
  SetLCDFontSize(7);
  DrawLCDTextLine(6, value);
  SetLCDFontSize(6);
  if (!name.empty() && name[0] == '*') {
    // A starred name marks itself with a block in the corner.
    LCDTextOut(1, -1, name);
    // The block covers columns 0 to 3 and is painted after the text. The name's second character
    // starts at column 8, clear of it.
    LCDBitmap->FillRect({0, 0, 4, 5}, kLit);
  } else if (!name.empty()) {
    LCDTextOut(-1, -1, name);
  }
  if (!footer.empty()) LCDTextOut(-1, 17, footer);
}

std::string Cut(const std::string& s) { return s.size() > kMaxLineChars ? s.substr(0, kMaxLineChars) : s; }

void SendNow(int port, const std::string& payload) { SendSurfaceMessage(port, payload); }

}  // namespace

// ---- The face ----------------------------------------------------------------------------

void SetLCDFontSize(int size) { gFontSize = size; }
int LCDFontSize() { return gFontSize; }

// The cells' width, each with its blank column.
int LCDTextWidth(const std::string& text) { return int(text.size()) * kAdvance; }

// Only the height doubles in large sizes, so LCDTextWidth holds for every size. The foot limit
// works like this: y = 17 in a small size would start at row 18, but 24 - 7 = 17 is the last start
// that fits.
void LCDTextOut(int x, int y, const std::string& text) {
  if (!LCDBitmap) return;
  const int scale = gFontSize >= kLCDLargeFontSize ? 2 : 1;
  // A character's cell has a blank column left of its glyph and a blank
  // row above it, so that a line placed one pixel left and above the key
  // starts its ink at the key's first column and row. A line that would
  // run off the key's foot stands on its last row instead.
  const int top = std::min(y + 1, kLCDHeight - kGlyphHeight * scale);
  for (size_t i = 0; i < text.size(); ++i) {
    auto it = gFace.find(uint8_t(text[i]));
    // The position comes from the character's index, so a missing glyph leaves a gap and the rest
    // of the line does not shift.
    if (it == gFace.end()) continue;
    const int gx = x + 1 + int(i) * kAdvance;
    for (int r = 0; r < kGlyphHeight; ++r)
      for (int c = 0; c < kGlyphWidth; ++c) {
        if (!(it->second[size_t(r)] & (1 << (kGlyphWidth - 1 - c)))) continue;
        for (int s = 0; s < scale; ++s) LCDBitmap->SetPixelS(gx + c, top + r * scale + s, kLit);
      }
  }
}

// ---- The codec ---------------------------------------------------------------------------

tLCDRows ReadLCDRows(const gfx::TBitmap32& Bitmap) {
  // Rows start as zero, which means lit: parts of the key that a smaller bitmap does not cover
  // read as black.
  tLCDRows rows{};
  for (int y = 0; y < kLCDHeight && y < Bitmap.Height(); ++y)
    for (int x = 0; x < kLCDWidth && x < Bitmap.Width(); ++x) {
      const gfx::TColor32 p = Bitmap.Pixel(x, y);
      // 384 is 3 times 128, so a pixel counts as white when its channels average at least 128.
      if (int(gfx::RedOf(p)) + gfx::GreenOf(p) + gfx::BlueOf(p) >= 384) rows[size_t(y)] |= uint64_t(1) << x;
    }
  return rows;
}

// Packs rows in pairs of 9 bytes behind a three-byte head. Rows 6 to 15 give 5 pairs at offset 27;
// as 5 is odd, a filler is added and the offset becomes 26, for 46 data bytes. A full key has 12
// pairs, offset 0 and 108 bytes.
std::string LCDGlyphPayload(int Key, const tLCDRows& Rows, int FirstRow, int RowCount, bool Invert) {
  // The limits keep the row index within the array; a band outside the key ends up with no pairs
  // and a message of the head alone.
  FirstRow = std::clamp(FirstRow, 0, kLCDHeight);
  RowCount = std::clamp(RowCount, 0, kLCDHeight - FirstRow);
  // Rows travel in whole pairs, so the division rounds down.
  const int pairs = RowCount / 2;
  std::string data;
  for (int k = 0; k < pairs; ++k) {
    uint64_t first = Rows[size_t(FirstRow + 2 * k)], second = Rows[size_t(FirstRow + 2 * k + 1)];
    if (Invert) {
      first = ~first & kAllWhite;
      second = ~second & kAllWhite;
    }
    // 72 bits: the second row's pixels 0..35, then the first row's, read
    // as 9 bytes most significant bit first and sent last byte first.
    uint8_t bytes[9] = {};
    for (int b = 0; b < 72; ++b) {
      // Pixel 0 of the first row is bit 36, which falls in byte 4 as 0x08; pixel 0 of the second
      // row is byte 0 as 0x80 and so travels in the last byte of the pair.
      const bool white = b < kLCDWidth ? (second >> b) & 1 : (first >> (b - kLCDWidth)) & 1;
      if (white) bytes[b / 8] |= uint8_t(0x80 >> (b % 8));
    }
    for (int j = 8; j >= 0; --j) data.push_back(char(bytes[j]));
  }
  int offset = (FirstRow / 2) * 9;
  // The link carries an even number of data bytes: an odd count of pairs
  // starts one byte early with a filler.
  if (pairs % 2 == 1) {
    data.insert(data.begin(), char(0xFF));
    offset -= 1;
  }
  std::string payload;
  payload.push_back(char(smLCDGlyph));
  payload.push_back(char(uint8_t(Key)));
  payload.push_back(char(uint8_t(offset)));  // a band at row 0 or 1 wraps to 255, as the keys expect
  return payload + data;
}

// ---- The on-screen copy ------------------------------------------------------------------

namespace {
constexpr int kImageWidth = 50, kImageHeight = 36;
// Right and bottom are exclusive. The LCD area covers columns 7 to 42 and rows 6 to 29, which
// leaves a margin of two pixels of backlight on all sides.
constexpr gfx::TRect kFace{5, 4, 45, 32};
constexpr int kAreaLeft = 7, kAreaTop = 6;
}  // namespace

// The picture has to be set before FillFace, which draws into it and does nothing without one. The
// key starts blank in colour 0.
tLCDKeyImage::tLCDKeyImage(ui::TComponent* owner) : tIndicator32(owner), keyColour_(LCDColours[0]) {
  SetGlyphShared(false);
  SetNumGlyphs(1);
  SetBounds(Left(), Top(), kImageWidth, kImageHeight);
  auto* picture = new gfx::TBitmap32(kImageWidth, kImageHeight);
  picture->Clear(0);
  SetGlyphs(picture);
  FillFace();
}

// Redraws the whole picture from keyColour_, rows_ and blank_, so colour and rows may arrive in
// either order.
void tLCDKeyImage::FillFace() {
  gfx::TBitmap32* p = Glyphs();
  if (!p) return;
  p->Clear(0);
  p->FillRect(kFace, keyColour_);
  // Rounded corners: the four corner pixels of the face stay clear.
  p->SetPixel(kFace.Left, kFace.Top, 0);
  p->SetPixel(kFace.Right - 1, kFace.Top, 0);
  p->SetPixel(kFace.Left, kFace.Bottom - 1, 0);
  p->SetPixel(kFace.Right - 1, kFace.Bottom - 1, 0);
  if (blank_) return;
  // The lit pixels are opaque black over the backlight.
  for (int y = 0; y < kLCDHeight; ++y)
    for (int x = 0; x < kLCDWidth; ++x)
      if (!((rows_[size_t(y)] >> x) & 1)) p->SetPixel(kAreaLeft + x, kAreaTop + y, kLit);
}

// The rows are copied, so the caller's array need not outlive the call. Null keeps the old rows
// but hides them behind blank_.
void tLCDKeyImage::SetGlyphRows(const std::array<uint64_t, kLCDHeight>* rows) {
  blank_ = rows == nullptr;
  if (rows) rows_ = *rows;
  FillFace();
  Invalidate();
}

void tLCDKeyImage::SetKeyColour(gfx::TColor32 colour) {
  keyColour_ = colour | 0xFF000000u;
  FillFace();
  Invalidate();
}

void MirrorLCDKeyGlyph(int Port, int Key, const std::array<uint64_t, kLCDHeight>* Rows) {
  if (!InsideKey(Port, Key) || !LCDKeyControls[size_t(Port)][size_t(Key)]) return;
  LCDKeyControls[size_t(Port)][size_t(Key)]->SetGlyphRows(Rows);
}

// SetLCDKeyColour passes the index before dimming, so the screen shows the full colour even when a
// dimmer one was sent.
void MirrorLCDKeyColour(int Port, int Key, int Index) {
  if (!InsideKey(Port, Key) || Index < 0 || Index >= kLCDColourCount) return;
  if (auto* c = LCDKeyControls[size_t(Port)][size_t(Key)]) c->SetKeyColour(LCDColours[size_t(Index)]);
}

// ---- Routines ----------------------------------------------------------------------------

void InitLCDGlyphs() {
  // The bitmap is made once and kept; a further call clears it and loads the face again.
  if (!LCDBitmap) LCDBitmap = new gfx::TBitmap32(kLCDWidth, kLCDHeight);
  LCDBitmap->Clear(kUnlit);
  std::ifstream file(sys::ProgramFolder() + "/KXLCD.FON");
  // A file that opens but holds no complete glyph counts as missing, and the built-in face is
  // used.
  if (!(file && ParseFace(file))) {
    std::istringstream builtIn(KXLCDFontText);
    ParseFace(builtIn);
  }
  SetLCDFontSize(7);
  LCDBrightness = 11;
}

// Stores the rows in the key's kept picture, updates the on-screen copy, then sends or queues. The
// kept picture must be updated before the whole key is packed from it, or a merge would lose the
// new band.
void SendLCDBitmap(int Port, int Key, const gfx::TBitmap32& Bitmap, int FirstRow, int Rows, bool Immediate) {
  const tLCDRows rows = ReadLCDRows(Bitmap);
  const std::string payload = LCDGlyphPayload(Key, rows, FirstRow, Rows, LCDInvert);
  const bool queues = InsideKey(Port, Key);
  tLCDRows shown = rows;
  if (queues) {
    // The key's picture takes the new rows; the rest stays as it was.
    tLCDRows& picture = gKeyPictures[size_t(Port)][size_t(Key)];
    for (int r = std::max(0, FirstRow); r < std::min(kLCDHeight, FirstRow + Rows); ++r)
      picture[size_t(r)] = rows[size_t(r)];
    shown = picture;
  }
  // The screen copy is inverted as the message is, so both show the same picture.
  if (LCDInvert)
    for (auto& r : shown) r = ~r & kAllWhite;
  MirrorLCDKeyGlyph(Port, Key, &shown);

  if (!queues) {
    SendNow(Port, payload);
    return;
  }
  std::string& waiting = PendingLCDGlyphs[size_t(Port)][size_t(Key)];
  // Three head bytes and 108 data bytes: such a message replaces anything that waits for the key.
  const bool full = payload.size() == 3 + size_t(kLCDFullGlyphBytes);
  // A partial band of a key that already waits goes out as the whole key,
  // so that neither the waiting band nor the new one is lost or stale.
  const std::string whole = LCDGlyphPayload(Key, gKeyPictures[size_t(Port)][size_t(Key)], 0, kLCDHeight, LCDInvert);
  if (Immediate) {
    SendNow(Port, payload);
    // A full picture sent now makes the waiting one obsolete. After a partial one the waiting
    // message is rebuilt, since it would otherwise put old rows over the band just sent.
    if (full)
      waiting.clear();
    else if (!waiting.empty())
      waiting = whole;
    return;
  }
  waiting = (full || waiting.empty()) ? payload : whole;
  PendingLCDPorts |= uint8_t(1u << Port);
}

// Goes through the waiting glyphs of each port that is enabled and has an empty output queue.
// Ports that are not ready keep their glyphs and their bit for the next call.
bool SendPendingLCDGlyphs() {
  bool sent = false;
  for (int port = 0; port < kLCDPorts; ++port) {
    if (!(PendingLCDPorts & (1u << port))) continue;
    if (!SurfacePortEnabled(port) || SurfaceTxQueueUsed(port) != 0) continue;
    bool remaining = false;
    for (auto& waiting : PendingLCDGlyphs[size_t(port)]) {
      if (waiting.empty()) continue;
      // A refused message stays in its slot and keeps the port's bit set.
      if (SendSurfaceMessageNoWait(port, waiting)) {
        waiting.clear();
        sent = true;
      } else {
        remaining = true;
      }
    }
    // The bit goes only when no glyph is left. It may also be set with nothing waiting, after a
    // slot was cleared elsewhere; this pass then resets it.
    if (!remaining) PendingLCDPorts &= uint8_t(~(1u << port));
  }
  return sent;
}

// An index outside the table is ignored altogether: nothing is stored, sent or mirrored.
void SetLCDKeyColour(int Port, int Key, int Index) {
  if (Index < 0 || Index >= kLCDColourCount) return;
  const uint8_t sent = DimLCDButtons ? LCDDimTable[size_t(Index)] : uint8_t(Index);
  if (InsideKey(Port, Key)) LCDKeyColours[size_t(Port)][size_t(Key)] = sent;
  SendNow(Port, std::string{char(smLCDColour), char(uint8_t(Key)), char(sent)});
  MirrorLCDKeyColour(Port, Key, Index);
}

// Sends a glyph message of type and key alone, without offset or data. The waiting glyph is
// dropped, or it would bring the old picture back after the blank, and the kept picture turns
// white so that a later partial update does not revive old rows.
void BlankLCDKey(int Port, int Key) {
  SetLCDKeyColour(Port, Key, lcOff);
  SendNow(Port, std::string{char(smLCDGlyph), char(uint8_t(Key))});
  MirrorLCDKeyGlyph(Port, Key, nullptr);
  if (InsideKey(Port, Key)) {
    PendingLCDGlyphs[size_t(Port)][size_t(Key)].clear();
    gKeyPictures[size_t(Port)][size_t(Key)].fill(kAllWhite);
  }
}

// The first underscore splits the text into two lines, on rows 4 to 10 and 13 to 19; further ones
// stay in the second line. The frame lines at rows 5 and 19 are drawn for a single line only, as
// they would cross the ink of two.
void ShowLCDScribble(int Port, int Key, const std::string& Text, bool Frame) {
  if (!LCDBitmap) return;
  LCDBitmap->Clear(kUnlit);
  SetLCDFontSize(7);
  const std::string text = Cut(Text);
  const size_t bar = text.find('_');
  if (bar != std::string::npos) {
    DrawLCDTextLine(3, text.substr(0, bar));
    DrawLCDTextLine(12, text.substr(bar + 1));
  } else {
    DrawLCDTextLine(8, text);
    if (Frame) {
      HorzLineAt(5);
      HorzLineAt(19);
    }
  }
  SendLCDBitmap(Port, Key, *LCDBitmap, 0, kLCDHeight, false);
  SetLCDKeyColour(Port, Key, lcScribble);
}

void ShowLCDValue(int Port, int Key, const std::string& Name, const std::string& Value, const std::string& Footer,
                  bool BigValue, int Colour, int DividerRow) {
  if (!LCDBitmap) return;
  LCDBitmap->Clear(kUnlit);
  DrawLCDValueGlyph(Name, Value, Footer, BigValue, DividerRow);
  MirrorLCDKeyColour(Port, Key, Colour);
  SendLCDBitmap(Port, Key, *LCDBitmap, 0, kLCDHeight, false);
  SetLCDKeyColour(Port, Key, Colour);
}

void ShowLCDValueWithBitmap(int Port, int Key, const std::string& Value, const gfx::TBitmap32* Picture,
                            const std::string& Footer, int Colour, int DividerRow, bool Immediate) {
  if (!LCDBitmap) return;
  LCDBitmap->Clear(kUnlit);
  DrawLCDValueGlyph("", Value, Footer, false, DividerRow);
  // Drawn after the text and from the key's top-left corner, so the picture lies over it where
  // they meet.
  if (Picture) LCDBitmap->Draw(0, 0, *Picture);
  MirrorLCDKeyColour(Port, Key, Colour);
  SendLCDBitmap(Port, Key, *LCDBitmap, 0, kLCDHeight, Immediate);
  SetLCDKeyColour(Port, Key, Colour);
}

// The lines take rows 0 to 6, 8 to 14 and 17 to 23. Sizes 6 and 7 draw alike, both being below the
// large size.
void ShowLCDThreeLines(int Port, int Key, const std::string& Top, const std::string& Middle,
                       const std::string& Bottom) {
  if (!LCDBitmap) return;
  LCDBitmap->Clear(kUnlit);
  SetLCDFontSize(6);
  LCDTextOut(-1, -1, Top);
  LCDTextOut(-1, 16, Bottom);
  SetLCDFontSize(7);
  LCDTextOut(-1, 7, Middle);
  SendLCDBitmap(Port, Key, *LCDBitmap, 0, kLCDHeight, false);
  SetLCDKeyColour(Port, Key, lcThreeLines);
}

// Only the band is cleared and sent. The other rows of LCDBitmap may still hold another key's
// drawing; that does no harm, as SendLCDBitmap takes just the band's rows from it.
void UpdateLCDPart(int Port, int Key, int Part, bool Big, const std::string& Text) {
  if (!LCDBitmap) return;
  int top, bottom;
  switch (Part) {
    case 1:
      top = 0, bottom = 6;
      ClearBand(top, bottom);
      SetLCDFontSize(6);
      LCDTextOut(-1, -1, Text);
      break;
    case 2:
      // A big value also takes the name's rows, since its glyphs stand on rows 2 to 15.
      top = Big ? 0 : 6, bottom = 15;
      ClearBand(top, bottom);
      SetLCDFontSize(Big ? 10 : 7);
      DrawLCDTextLine(Big ? 1 : 6, Text);
      break;
    case 3:
      top = 16, bottom = 23;
      ClearBand(top, bottom);
      HorzLineAt(16);
      SetLCDFontSize(6);
      LCDTextOut(-1, 17, Text);
      break;
    default: return;
  }
  SendLCDBitmap(Port, Key, *LCDBitmap, top, bottom - top + 1, false);
}

// Splits at the first two commas; "A,B,C,D" gives "A", "B" and "C,D". The backlight is left as it
// is.
void ShowLCDCommaText(int Port, int Key, const std::string& Text) {
  if (!LCDBitmap) return;
  std::vector<std::string> lines;
  size_t start = 0;
  while (lines.size() < 2) {
    const size_t comma = Text.find(',', start);
    if (comma == std::string::npos) break;
    lines.push_back(Cut(Text.substr(start, comma - start)));
    start = comma + 1;
  }
  // The rest is added even when empty, so there is at least one line to draw.
  lines.push_back(Cut(Text.substr(std::min(start, Text.size()))));
  LCDBitmap->Clear(kUnlit);
  SetLCDFontSize(7);
  if (lines.size() == 3) {
    DrawLCDTextLine(-1, lines[0]);
    DrawLCDTextLine(8, lines[1]);
    SetLCDFontSize(6);
    DrawLCDTextLine(17, lines[2]);
  } else if (lines.size() == 2) {
    DrawLCDTextLine(2, lines[0]);
    DrawLCDTextLine(12, lines[1]);
  } else {
    DrawLCDTextLine(7, lines[0]);
  }
  SendLCDBitmap(Port, Key, *LCDBitmap, 0, kLCDHeight, false);
}

// The start message, the first three texts, the value message and the last three texts go out in
// this order. They are sent immediately, because queued glyphs would follow later and replace one
// another. Key 4 gets only the colour; the texts go to keys 5 to 7.
void ShowLCDPleaseWait(int Port, uint8_t Value) {
  if (!LCDBitmap) return;
  for (int key = kPleaseWaitFirstKey; key <= kPleaseWaitLastKey; ++key) SetLCDKeyColour(Port, key, lcPleaseWait);
  SetLCDFontSize(10);
  auto screen = [Port](const char* const (&texts)[3]) {
    for (int i = 0; i < 3; ++i) {
      LCDBitmap->Clear(kUnlit);
      DrawLCDTextLine(6, texts[i]);
      SendLCDBitmap(Port, kPleaseWaitFirstKey + 1 + i, *LCDBitmap, 0, kLCDHeight, true);
    }
  };
  SendNow(Port, std::string{char(smLCDShutDownStart), char(4)});
  screen({"PLEASE", "WAIT", "- - -"});
  SendNow(Port, std::string{char(smLCDShutDownValue), char(Value)});
  screen({"POWER", "OFF", "NOW"});
}

// Compares without alpha. The answer 0 stands for entry 0 as well as for a colour that is not in
// the table.
int LCDColourIndex(gfx::TColor32 Colour) {
  for (int i = kLCDColourCount - 1; i >= 1; --i)
    if ((LCDColours[size_t(i)] & 0xFFFFFF) == (Colour & 0xFFFFFF)) return i;
  return 0;
}

// Uses the squared distance in red, green and blue: (200, 0, 0) is 3025 from entry 1 and 64 from
// entry 2, so 2 wins. On a tie the lower index stays.
int NearestLCDColourIndex(gfx::TColor32 Colour) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < kLCDColourCount; ++i) {
    const gfx::TColor32 c = LCDColours[size_t(i)];
    const long dr = long(gfx::RedOf(c)) - gfx::RedOf(Colour), dg = long(gfx::GreenOf(c)) - gfx::GreenOf(Colour),
               db = long(gfx::BlueOf(c)) - gfx::BlueOf(Colour);
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}
