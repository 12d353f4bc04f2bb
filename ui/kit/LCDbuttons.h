// The LCD keys of the work surface: small monochrome displays of 36 by 24
// pixels with a coloured backlight, 24 keys per surface port. This unit
// draws a key's picture (scribble names, values with a name and a footer,
// three lines, comma-separated texts) into the one shared LCDBitmap with the
// LCD face "KX LCD", packs the pixels into the surface link's glyph message,
// sets the backlight from a 26-entry colour table and keeps the on-screen
// copy of the key (when a work-surface screen registered one) in step.
//
// Glyphs for ports 0 to 3 normally wait in a queue, one message per key,
// and go out from the main form's idle handler while a port's output queue
// is empty (SendPendingLCDGlyphs). A new full glyph replaces a waiting one;
// a partial update of a key that already waits is merged by queuing the
// whole key as it now stands, so no band can be lost or left stale. Ports 4
// and above, and callers that ask for it, send at once.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/lib/ISAserial.h"
#include "ui/kit/Indicators32.h"

namespace gfx {
class TBitmap32;
}

constexpr int kLCDWidth = 36, kLCDHeight = 24;
constexpr int kLCDPorts = 4;          // ports that queue and have on-screen copies
constexpr int kLCDKeysPerPort = 24;
constexpr int kLCDColourCount = 26;
constexpr int kLCDFullGlyphBytes = 108;  // 12 row pairs of 9 bytes


// Colour indexes the unit itself uses.
enum : uint8_t {
  lcOff = 0,
  lcThreeLines = 14,
  lcScribble = 21,
  lcPleaseWait = 25,
};

// ---- Settings ----
extern bool DimLCDButtons;     // indexes pass through LCDDimTable before they are sent
extern bool LCDInvert;         // glyphs are sent inverted
extern uint8_t LCDBrightness;  // backlight level of the options; 11 at start

// ---- Tables ----
extern const std::array<gfx::TColor32, kLCDColourCount> LCDColours;  // 0xAARRGGBB, alpha 255
extern const std::array<uint8_t, kLCDColourCount> LCDDimTable;

// ---- Unit state ----
extern gfx::TBitmap32* LCDBitmap;  // the drawing surface of one key; after InitLCDGlyphs
extern std::array<std::array<uint8_t, kLCDKeysPerPort>, kLCDPorts> LCDKeyColours;
extern std::array<std::array<std::string, kLCDKeysPerPort>, kLCDPorts> PendingLCDGlyphs;
extern uint8_t PendingLCDPorts;  // bit per port with waiting glyphs

// ---- The face ----
// Every glyph of "KX LCD" is 5 by 7 pixels with a 6-pixel advance. Sizes
// up to 8 draw it with a blank row above (8 rows high); larger sizes double
// every row (15 rows high).
constexpr int kLCDLargeFontSize = 9;
void SetLCDFontSize(int size);
int LCDFontSize();
int LCDTextWidth(const std::string& text);
// Black text on LCDBitmap with its top-left at (x, y); pixels off the key
// are cut.
void LCDTextOut(int x, int y, const std::string& text);

// ---- The on-screen copy of a key ----
// A drawn control that shows one LCD key: a face of (5, 4) to (45, 32) in
// the key's colour with the 36 by 24 LCD area at (7, 6).
class tLCDKeyImage : public tIndicator32 {
public:
  explicit tLCDKeyImage(ui::TComponent* owner);
  // The key's rows, bit i of a row = pixel i white; null blanks the key.
  void SetGlyphRows(const std::array<uint64_t, kLCDHeight>* rows);
  void SetKeyColour(gfx::TColor32 colour);
  gfx::TColor32 KeyColour() const { return keyColour_; }
  gfx::TBitmap32* Picture() const { return Glyphs(); }

private:
  void FillFace();
  gfx::TColor32 keyColour_;
  std::array<uint64_t, kLCDHeight> rows_{};
  bool blank_ = true;
};

// The table of on-screen copies, filled by the work-surface screens; an
// empty slot means the key has no copy. Held, never owned.
extern std::array<std::array<tLCDKeyImage*, kLCDKeysPerPort>, kLCDPorts> LCDKeyControls;

// ---- Routines ----
// Creates LCDBitmap, registers the face (the file "KXLCD.FON" beside the
// program when there is one, else the copy built into the program), sets
// LCDBrightness to 11. Idempotent.
void InitLCDGlyphs();
// Packs rows FirstRow .. FirstRow + Rows - 1 of the bitmap (black = lit)
// and sends them at once (Immediate, or ports 4 and above) or queues them;
// the on-screen copy follows.
void SendLCDBitmap(int Port, int Key, const gfx::TBitmap32& Bitmap, int FirstRow, int Rows, bool Immediate);
// Offers waiting glyphs of ports 0 to 3 whose output queue is empty; true
// when one went out. Called from the main form's idle handler.
bool SendPendingLCDGlyphs();
void SetLCDKeyColour(int Port, int Key, int Index);
void BlankLCDKey(int Port, int Key);
void ShowLCDScribble(int Port, int Key, const std::string& Text, bool Frame);
void ShowLCDValue(int Port, int Key, const std::string& Name, const std::string& Value, const std::string& Footer,
                  bool BigValue, int Colour, int DividerRow);
void ShowLCDValueWithBitmap(int Port, int Key, const std::string& Value, const gfx::TBitmap32* Picture,
                            const std::string& Footer, int Colour, int DividerRow, bool Immediate);
void ShowLCDThreeLines(int Port, int Key, const std::string& Top, const std::string& Middle,
                       const std::string& Bottom);
// The key's area to redraw: 1 the name (rows 0..6), 2 the value (rows 0..15
// big, else 6..15), 3 the footer (rows 16..23).
void UpdateLCDPart(int Port, int Key, int Part, bool Big, const std::string& Text);
void ShowLCDCommaText(int Port, int Key, const std::string& Text);
// The shut-down screens on keys 4 to 7, sent at once.
void ShowLCDPleaseWait(int Port, uint8_t Value);
int LCDColourIndex(gfx::TColor32 Colour);
int NearestLCDColourIndex(gfx::TColor32 Colour);
void MirrorLCDKeyGlyph(int Port, int Key, const std::array<uint64_t, kLCDHeight>* Rows);
void MirrorLCDKeyColour(int Port, int Key, int Index);

// ---- The codec ----
// The rows of a key picture, bit i = pixel i white (unlit).
using tLCDRows = std::array<uint64_t, kLCDHeight>;
tLCDRows ReadLCDRows(const gfx::TBitmap32& Bitmap);
// The glyph message of rows FirstRow .. FirstRow + Rows - 1: smLCDGlyph,
// key, start offset, packed pairs (with a leading 0xFF and the offset one
// lower when the number of pairs is odd).
std::string LCDGlyphPayload(int Key, const tLCDRows& Rows, int FirstRow, int RowCount, bool Invert);
