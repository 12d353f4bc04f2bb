// LCD key glyphs without a surface: the pixel packing of the glyph message,
// the colour tables, the queue per key and the on-screen copy.
#include "ui/kit/LCDbuttons.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gfx/Bitmap32.h"
#include "support/ReferenceImage.h"

namespace {

tLCDRows AllWhite() {
  tLCDRows r;
  r.fill((uint64_t(1) << kLCDWidth) - 1);
  return r;
}

void ResetLCDState() {
  for (auto& port : PendingLCDGlyphs)
    for (auto& g : port) g.clear();
  PendingLCDPorts = 0;
  for (auto& port : LCDKeyControls) port.fill(nullptr);
  DimLCDButtons = false;
  LCDInvert = false;
}

class LCDKeys : public ::testing::Test {
protected:
  void SetUp() override {
    InitLCDGlyphs();
    ResetLCDState();
  }
  void TearDown() override { ResetLCDState(); }
};

}  // namespace

TEST(LCDGlyphCodec, BandsPackToTheirOffsetsAndLengths) {
  struct Case {
    int first, rows, offset;
    size_t data;
  };
  const Case cases[] = {
      {0, 24, 0, 108},  // a full key
      {0, 6, 255, 28},  // the name band: three pairs, filler, offset wraps
      {6, 10, 26, 46},  // the value band
      {16, 8, 72, 36},  // the footer band
      {4, 2, 17, 10},   // one pair starts a byte early behind a filler
      {3, 5, 9, 18},    // an odd last row is not sent
  };
  const tLCDRows rows = AllWhite();
  for (const auto& c : cases) {
    const std::string p = LCDGlyphPayload(7, rows, c.first, c.rows, false);
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(uint8_t(p[0]), smLCDGlyph);
    EXPECT_EQ(uint8_t(p[1]), 7);
    EXPECT_EQ(uint8_t(p[2]), c.offset) << c.first << "+" << c.rows;
    EXPECT_EQ(p.size() - 3, c.data) << c.first << "+" << c.rows;
  }
}

TEST(LCDGlyphCodec, PairBytesGoOutLastByteFirst) {
  tLCDRows rows = AllWhite();
  rows[0] &= ~uint64_t(1);               // first row, pixel 0
  rows[0] &= ~(uint64_t(1) << 35);       // first row, pixel 35
  rows[1] &= ~(uint64_t(1) << 35);       // second row, pixel 35
  rows[1] &= ~uint64_t(1);               // second row, pixel 0
  const std::string p = LCDGlyphPayload(0, rows, 0, 2, false);
  ASSERT_EQ(p.size(), 3u + 10u);
  const std::string d = p.substr(4);  // behind the filler
  EXPECT_EQ(uint8_t(p[3]), 0xFF);
  // The byte with the first row's pixels 28..35 comes first.
  EXPECT_EQ(uint8_t(d[0]), 0xFE);
  // The shared byte: second row's pixels 32..35, first row's 0..3.
  EXPECT_EQ(uint8_t(d[4]), 0xE7);
  // The second row's pixels 0..7 come last.
  EXPECT_EQ(uint8_t(d[8]), 0x7F);
  for (int i : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(uint8_t(d[size_t(i)]), 0xFF) << i;
  // Inverted, a white key reads all lit.
  const std::string inv = LCDGlyphPayload(0, AllWhite(), 0, 24, true);
  EXPECT_EQ(inv.substr(3), std::string(108, '\0'));
}

TEST(LCDGlyphCodec, ColourIndexes) {
  EXPECT_EQ(LCDColourIndex(LCDColours[21]), 21);
  EXPECT_EQ(LCDColourIndex(gfx::Color32(1, 2, 3)), 0);
  EXPECT_EQ(LCDColourIndex(LCDColours[0]), 0);  // "off" is never matched exactly
  EXPECT_EQ(NearestLCDColourIndex(gfx::Color32(40, 40, 40)), 0);
  EXPECT_EQ(NearestLCDColourIndex(gfx::Color32(250, 5, 5)), 1);
  EXPECT_EQ(NearestLCDColourIndex(gfx::Color32(200, 0, 0)), 2);
}

TEST_F(LCDKeys, TwoValuesBeforeThePortIsFreeLeaveOneGlyphWaiting) {
  ShowLCDValue(1, 3, "gain", "-12.5", "dB", false, 10, 0);
  const std::string first = PendingLCDGlyphs[1][3];
  ShowLCDValue(1, 3, "gain", "+3.0", "dB", false, 10, 0);
  EXPECT_EQ(PendingLCDPorts, 0x02);
  EXPECT_EQ(PendingLCDGlyphs[1][3], LCDGlyphPayload(3, ReadLCDRows(*LCDBitmap), 0, 24, false));
  EXPECT_NE(PendingLCDGlyphs[1][3], first);
  EXPECT_EQ(LCDKeyColours[1][3], 10);
}

TEST_F(LCDKeys, BandsMergeIntoTheWholeKey) {
  // A band alone waits as a band.
  UpdateLCDPart(0, 5, 1, false, "NAME");
  EXPECT_EQ(PendingLCDGlyphs[0][5].size(), 3u + 28u);
  // A second band of the same key: the key goes whole, with both bands.
  UpdateLCDPart(0, 5, 3, false, "FOOT");
  const std::string& merged = PendingLCDGlyphs[0][5];
  ASSERT_EQ(merged.size(), 3u + 108u);
  gfx::TBitmap32 expect(kLCDWidth, kLCDHeight);
  expect.Clear(0xFFFFFFFF);
  LCDBitmap->Clear(0xFFFFFFFF);
  SetLCDFontSize(6);
  LCDTextOut(-1, -1, "NAME");
  LCDBitmap->HorzLine(0, 16, kLCDWidth - 1, 0xFF000000);
  LCDTextOut(-1, 17, "FOOT");
  EXPECT_EQ(merged, LCDGlyphPayload(5, ReadLCDRows(*LCDBitmap), 0, 24, false));
}

TEST_F(LCDKeys, FooterAfterAQueuedFullGlyphCarriesTheRestOfTheKey) {
  ShowLCDValue(0, 2, "eq", "1k2", "Hz", false, 12, 0);
  const tLCDRows before = ReadLCDRows(*LCDBitmap);
  UpdateLCDPart(0, 2, 3, false, "kHz");
  const std::string& waiting = PendingLCDGlyphs[0][2];
  ASSERT_EQ(waiting.size(), 3u + 108u);
  tLCDRows after = ReadLCDRows(*LCDBitmap);
  for (int r = 0; r < 16; ++r) after[size_t(r)] = before[size_t(r)];
  EXPECT_EQ(waiting, LCDGlyphPayload(2, after, 0, 24, false));
}

TEST_F(LCDKeys, DimmedColoursAreSentRemappedWhileTheCopyShowsTheAskedColour) {
  tLCDKeyImage image(nullptr);
  LCDKeyControls[2][9] = &image;
  DimLCDButtons = true;
  SetLCDKeyColour(2, 9, 21);
  EXPECT_EQ(LCDKeyColours[2][9], 21);
  SetLCDKeyColour(2, 9, 25);
  EXPECT_EQ(LCDKeyColours[2][9], 14);
  EXPECT_EQ(image.KeyColour(), LCDColours[25]);
}

TEST_F(LCDKeys, BlankingClearsTheWaitingGlyphAndTheCopy) {
  tLCDKeyImage image(nullptr);
  LCDKeyControls[0][0] = &image;
  ShowLCDScribble(0, 0, "Vox_Lead", false);
  ASSERT_FALSE(PendingLCDGlyphs[0][0].empty());
  BlankLCDKey(0, 0);
  EXPECT_TRUE(PendingLCDGlyphs[0][0].empty());
  EXPECT_EQ(LCDKeyColours[0][0], 0);
  // The LCD area is the backlight colour alone.
  EXPECT_EQ(image.Picture()->Pixel(7 + 18, 6 + 12), LCDColours[0]);
}

// A left-aligned line keeps its first column and a footer its last row:
// "Bank 2" starts with the whole upright of its "B" at the key's left edge,
// and the footer "dB" stands on the key's bottom row.
TEST_F(LCDKeys, LinesAtTheKeysEdgesAreDrawnWhole) {
  auto lit = [](const tLCDRows& rows, int x, int y) { return !((rows[size_t(y)] >> x) & 1); };
  ShowLCDThreeLines(0, 0, "Bank 2", "DRUMS", "1-8");
  tLCDRows rows = ReadLCDRows(*LCDBitmap);
  for (int y = 0; y < 7; ++y) EXPECT_TRUE(lit(rows, 0, y)) << "row " << y;
  ShowLCDValue(0, 1, "gain", "-12.5", "dB", false, 10, 0);
  rows = ReadLCDRows(*LCDBitmap);
  // The last rows of "d" (".####") and "B" ("####."), one cell apart.
  std::vector<int> bottom;
  for (int x = 0; x < kLCDWidth; ++x)
    if (lit(rows, x, kLCDHeight - 1)) bottom.push_back(x);
  EXPECT_EQ(bottom, (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 9}));
  // The name's "g" keeps its first column too.
  int first = 0;
  for (int y = 0; y < 7; ++y) first += lit(rows, 0, y);
  EXPECT_GT(first, 0);
}

TEST_F(LCDKeys, KeysAsTheTouchScreensShowThem) {
  std::vector<std::unique_ptr<tLCDKeyImage>> keys;
  for (int i = 0; i < 5; ++i) {
    keys.push_back(std::make_unique<tLCDKeyImage>(nullptr));
    LCDKeyControls[0][size_t(i)] = keys.back().get();
  }
  ShowLCDValue(0, 0, "*gain", "-12.5", "dB", false, 10, 0);
  ShowLCDValue(0, 1, "", "+18", "", true, 3, 0);
  ShowLCDScribble(0, 2, "Vox_Lead", false);
  ShowLCDThreeLines(0, 3, "Bank 2", "DRUMS", "1-8");
  ShowLCDCommaText(0, 4, "Kick,Snare,OH");
  gfx::TBitmap32 sheet(5 * 50, 36);
  sheet.Clear(0xFF202020);
  for (int i = 0; i < 5; ++i) sheet.Draw(i * 50, 0, *keys[size_t(i)]->Picture());
  gfx::TBitmap32 big(sheet.Width() * 3, sheet.Height() * 3);
  big.StretchDraw(big.BoundsRect(), sheet.BoundsRect(), sheet);
  EXPECT_TRUE(testsupport::MatchesReference(big, "tests/ui/kit/reference", "kit_lcd_keys"));
}
