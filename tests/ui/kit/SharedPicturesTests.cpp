/*
 * Checks the pictures and colours that controls share: meter scales, knob caps, bitmap strips and
 * the dots of a curved rotary track. Several tests place controls on the fixture's form, paint it
 * and read single pixels back, so a position inside a control has to be shifted by the control's
 * own place first. The scale tests also steer CurrentMeterStandard and MeterOperatingLevel, which
 * are put back after each of them. A scale takes its table when it is made, so the standard must
 * be set before CreateMeterScale.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "core/lib/Utils.h"

#include "KitFormFixture.h"
#include "ui/kit/BitmapsUnit.h"
#include "ui/kit/KnobCaps.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"

using kittest::KitFormTest;

namespace {

class ScaleTest : public KitFormTest {
protected:
  // Restores standard 0 and level 22, which the tests below overwrite; otherwise a later test
  // would start from whatever the last one left behind.
  void TearDown() override {
    CurrentMeterStandard = 0;
    MeterOperatingLevel = 22;
    KitFormTest::TearDown();
  }
  // The top is fixed at 20 and the width at 8, so a test varies only the height, which picks the
  // tall or short table, and the left edge when two meters stand side by side.
  tVMeter32* MeterOf(int height, int left = 100) {
    auto* m = Add<tVMeter32>("ScaledMeter", gfx::Bounds(left, 20, 8, height));
    return m;
  }
  // The numbers a scale draws, from the top, read back from where they go.
  static std::vector<float> Numbers(const tMeterSpec& meter) {
    std::vector<float> v;
    for (float f : meter.NumberLevels)
      if (f != kNoLevel) v.push_back(f);
    return v;
  }
};

// Counts the columns of a row that differ from the background.
int InkInRow(const gfx::TBitmap32& b, int y, int x0, int x1, gfx::TColor32 ground) {
  int n = 0;
  // Each comparison adds 0 or 1; column x1 itself is not counted.
  for (int x = x0; x < x1; ++x) n += b.Pixel(x, y) != ground;
  return n;
}

}  // namespace

TEST_F(ScaleTest, TallAndShortScalesAndTheirSizes) {
  struct Case {
    int meterHeight;
    bool tall;
    int width, fontSize, gradSize;
  } cases[] = {{100, false, 17, 6, 3}, {101, true, 17, 6, 3}, {120, true, 19, 7, 3}, {59, false, 8, 5, 0}};
  for (const Case& c : cases) {
    tVMeter32* m = MeterOf(c.meterHeight);
    tMeterScale* s = CreateMeterScale(m, false);
    EXPECT_EQ(s->MeterSpec, &MeterSpecOf(0, c.tall)) << c.meterHeight;
    EXPECT_EQ(s->Width(), c.width) << c.meterHeight;
    EXPECT_EQ(s->Font.Size, c.fontSize) << c.meterHeight;
    EXPECT_EQ(s->GradSize, c.gradSize) << c.meterHeight;
    // The scale ends where the meter begins and overhangs it by 3 pixels at both ends. For the 100
    // pixel meter at 100,20 that gives left 83, top 17 and height 106.
    EXPECT_EQ(s->Left(), m->Left() - c.width);
    EXPECT_EQ(s->Top(), m->Top() - 3);
    EXPECT_EQ(s->Height(), c.meterHeight + 6);
    EXPECT_EQ(s->Parent(), m->Parent());
    // The scale's ends meet the meter's: raw 0 and 255 at the bar's ends.
    EXPECT_NEAR(s->Top() + s->ValueToPixels(255), m->Top() + 1, 1);
    EXPECT_NEAR(s->Top() + s->ValueToPixels(0), m->Top() + c.meterHeight - 2, 1);
    delete s;
    delete m;
  }
}

TEST_F(ScaleTest, EveryStandardDrawsItsTicksAndNumbers) {
  for (int standard = 0; standard < kMeterStandardCount; ++standard) {
    for (bool tall : {true, false}) {
      tVMeter32* m = MeterOf(tall ? 200 : 80);
      // Must precede CreateMeterScale, which picks the table of the current standard.
      CurrentMeterStandard = standard;
      tMeterScale* s = CreateMeterScale(m, false);
      s->SetColor(gfx::clWhite);
      ASSERT_EQ(s->MeterSpec, &MeterSpecOf(standard, tall));
      const tMeterSpec& meter = *s->MeterSpec;
      form->PaintAll();
      const gfx::TColor32 ground = gfx::Color32(gfx::TColor(0x404040));
      // A tick at the row of every gradation level the response reaches.
      int ticks = 0;
      const tResponsePoint* pts = meter.ResponseSeed.ResponsePoints;
      const float top = pts[meter.ResponseSeed.nPoints - 1].Value, bottom = pts[0].Value;
      for (float level : meter.GradationLevels) {
        // Unused slots and levels outside the response curve have no tick to look for; the 0.01
        // keeps a level lying exactly on an end from being lost to float rounding.
        if (level == kNoLevel || level > top + 0.01f || level < bottom - 0.01f) continue;
        // Searches for the lowest raw value whose response, rounded to tenths, reaches the level.
        // For level -20 a response of -20.04 counts, since it rounds to -200 tenths, while -20.1
        // does not. The bound keeps j within 0 to 255.
        int j = 0;
        while (j < 255 && std::nearbyint(meter.ResponseCurve[size_t(j)] * 10) < level * 10) ++j;
        const int y = s->Top() + s->ValueToPixels(j);
        EXPECT_EQ(form->Surface().Pixel(s->Left() + s->Width() - 1, y), 0xFFFFFFFFu)
            << MeterStandardNames[standard] << (tall ? " tall " : " short ") << level;
        ++ticks;
      }
      // Guards against a table whose levels were all skipped above, which would pass without one
      // pixel being checked.
      EXPECT_GE(ticks, 3) << MeterStandardNames[standard];
      // Numbers stand left of the ticks.
      int inked = 0;
      // Counts rows, not pixels: a row adds 1 however many of its first ten columns are inked.
      for (int y = s->Top(); y < s->Top() + s->Height(); ++y) inked += InkInRow(form->Surface(), y, s->Left(), s->Left() + 10, ground) > 0;
      EXPECT_GT(inked, 10) << MeterStandardNames[standard];
      delete s;
      delete m;
    }
  }
}

TEST_F(ScaleTest, NordicRedLineAndTestLevel) {
  CurrentMeterStandard = 3;
  tVMeter32* left = MeterOf(200, 100);
  // Set 100 pixels apart so that the scale left of one meter and the scale right of the other have
  // room of their own.
  tVMeter32* right = MeterOf(200, 200);
  tMeterScale* ls = CreateMeterScale(left, false);
  tMeterScale* rs = CreateMeterScale(right, true);
  EXPECT_TRUE(rs->NoSigns);
  form->PaintAll();
  const tMeterSpec& meter = *ls->MeterSpec;
  EXPECT_TRUE(meter.Test0dB);
  EXPECT_EQ(meter.RedLevel, 6);
  // Finds the first raw value within 0.05 of +6, which ValueToPixels then turns into a row. The
  // search relies on this standard's curve reaching that level.
  int j6 = 0;
  while (meter.ResponseCurve[size_t(j6)] < 6 - 0.05f) ++j6;
  const int y6 = ls->Top() + ls->ValueToPixels(j6);
  const gfx::TColor32 red = gfx::Color32(160, 0, 0);
  // The red line runs along the meter side from the top down to +6.
  EXPECT_EQ(form->Surface().Pixel(ls->Left() + ls->Width() - 1, ls->Top() + ls->Origin + 2), red);
  EXPECT_EQ(form->Surface().Pixel(rs->Left(), rs->Top() + rs->Origin + 2), red);
  // Six rows below the +6 mark the line must have ended.
  EXPECT_NE(form->Surface().Pixel(ls->Left() + ls->Width() - 1, y6 + 6), red);
  // "T 0" left of a meter and "0 T" right of it: the text is wider than
  // a lone "0".
  const gfx::TColor32 ground = gfx::Color32(gfx::TColor(0x404040));
  int j0 = 0;
  while (meter.ResponseCurve[size_t(j0)] < -0.05f) ++j0;
  const int y0 = ls->Top() + ls->ValueToPixels(j0);
  int leftInk = 0, rightInk = 0;
  // The text need not be centred exactly on the 0 row, so the widest of five rows counts. The four
  // columns nearest the meter are left out on both sides, because ticks and the red line would add
  // to the ink.
  for (int dy = -2; dy <= 2; ++dy) {
    leftInk = std::max(leftInk, InkInRow(form->Surface(), y0 + dy, ls->Left(), ls->Left() + ls->Width() - 4, ground));
    rightInk = std::max(rightInk, InkInRow(form->Surface(), y0 + dy, rs->Left() + 4, rs->Left() + rs->Width(), ground));
  }
  EXPECT_GE(leftInk, 5);
  EXPECT_GE(rightInk, 5);
}

TEST_F(ScaleTest, StandardAbove8IsIgnored) {
  tVMeter32* m = MeterOf(150);
  // Standard 4 differs from the default 0, so falling back to the default would show up as well as
  // switching to 9.
  CurrentMeterStandard = 4;
  tMeterScale* s = CreateMeterScale(m, false);
  s->SwitchMeterStandard(9);
  EXPECT_EQ(s->MeterStandard, 4);
  EXPECT_EQ(s->MeterSpec, &MeterSpecOf(4, true));
}

TEST_F(ScaleTest, ColourPositionAndMaximumFollowTheOperatingLevel) {
  tVMeter32* m = MeterOf(150);
  struct Case {
    // Standard 0 gives the same result at both levels, while standard 6 shifts with the level: 22
    // takes 12 off (241 to 229, 164 to 152) and 15 adds 2 (243 and 166). The maximum may exceed
    // 255, as 259 for standard 8 shows.
    int standard, level, maximum, position;
  } cases[] = {
      {0, 22, 255, 136}, {0, 15, 255, 136}, {6, 22, 255 - 14 - 12, 164 - 12},
      {6, 15, 255 - 14 + 2, 164 + 2}, {1, 22, 255 + 4 - 12, 140 - 12}, {8, 16, 259, 211},
  };
  for (const Case& c : cases) {
    MeterOperatingLevel = c.level;
    // Kept to show that recolouring leaves the bar where it was.
    const TRect rect = m->MeterRect;
    SetMeterStandardColours(m, c.standard);
    EXPECT_EQ(m->MaxValue, c.maximum) << c.standard << "@" << c.level;
    ASSERT_EQ(m->ColourPositions().size(), 1u);
    // The positions are held as chars, and where char is signed 136 would read as -120; the cast
    // brings back 0 to 255.
    EXPECT_EQ(uint8_t(m->ColourPositions()[0]), c.position) << c.standard << "@" << c.level;
    EXPECT_EQ(m->MeterRect, rect);
    // MeterStandardColourPosition takes no argument and works from the current settings, whereas
    // SetMeterStandardColours was given its standard directly.
    CurrentMeterStandard = c.standard;
    EXPECT_EQ(MeterStandardColourPosition(), c.position);
  }
  SetMeterStandardColours(nullptr, 3);  // ignored
}

TEST_F(KitFormTest, KnobCapsAreMadeOncePerColourAndDiameter) {
  TKnobCapsForm* caps = CreateKnobCapsForm();
  // Emptied first so that the count of 2 below covers only the caps made here.
  caps->ClearKnobCaps();
  auto rotary = [&](const char* name, int size, TColor colour) {
    auto* r = Add<tRotary32>(name, gfx::Bounds(10, 10, size, size));
    r->SetGradColour(colour);
    return r;
  };
  tRotary32* a = rotary("A", 27, 0x2080E0);
  tRotary32* b = rotary("B", 27, 0x2080E0);
  tRotary32* c = rotary("C", 27, 0x20E080);
  tRotary32* odd = rotary("D", 25, 0x2080E0);
  // Remembered before the assignment, to prove that a size without a cap keeps its own strip.
  gfx::TBitmap32* own = odd->Glyphs();
  for (tRotary32* r : {a, b, c, odd}) AssignRotaryKnobCap(r);
  EXPECT_EQ(a->Glyphs(), b->Glyphs());
  EXPECT_NE(a->Glyphs(), c->Glyphs());
  EXPECT_EQ(odd->Glyphs(), own) << "no cap of height 25";
  // Four rotaries but two caps: A and B share one, C's colour needs another, and D gets none.
  EXPECT_EQ(caps->KnobCapCount(), 2);
  // Two 27 pixel frames side by side, so 27 + 13 below is the centre column of the second frame.
  EXPECT_EQ(a->Glyphs()->Width(), 54);
  EXPECT_EQ(a->Glyphs()->Height(), 27);
  // The ring variant after the plain one is the plain one.
  EXPECT_EQ(caps->GetKnobCap(0x2080E0, 27, true), a->Glyphs());
  // A rotary sharing a strip already keeps it.
  tRotary32* e = rotary("E", 27, 0x20E080);
  // E has C's colour and size, so a fresh assignment would hand it C's cap; still holding A's
  // shows that the shared strip was left alone.
  e->SetGlyphs(a->Glyphs());
  AssignRotaryKnobCap(e);
  EXPECT_EQ(e->Glyphs(), a->Glyphs());
  // The cap's corners are clear; its face carries the colour's shades.
  const gfx::TBitmap32& cap = *a->Glyphs();
  EXPECT_EQ(gfx::AlphaOf(cap.Pixel(0, 0)), 0);
  EXPECT_EQ(gfx::AlphaOf(cap.Pixel(13, 13)), 255);
  EXPECT_EQ(cap.Pixel(13, 13) & 0xFFFFFF, gfx::Color32(ScaleColour(0x2080E0, 0.6)) & 0xFFFFFF);
  EXPECT_EQ(cap.Pixel(27 + 13, 13) & 0xFFFFFF, gfx::Color32(ScaleColour(0x2080E0, 0.8)) & 0xFFFFFF);
  // The ring flag counts only when a colour and diameter are first asked for. This pair is new, so
  // the ring is drawn; row 1 of the second frame lies above the face.
  EXPECT_EQ(caps->GetKnobCap(0x123456, 23, true)->Pixel(23 + 11, 1) & 0xFFFFFF, 0xFFD500u)
      << "a ring cap made first shows the ring colour outside the face";
}

TEST_F(KitFormTest, BitmapsFormSharesItsStripsByName) {
  TBitmapsForm* bitmaps = CreateBitmapsForm();
  ASSERT_GE(RotaryTracks().Count(), 2);
  EXPECT_EQ(RotaryTracks().Bitmap(0)->Width(), 81);
  EXPECT_EQ(RotaryTracks().Bitmap(0)->Height(), 27);
  EXPECT_EQ(RotaryTracks().Bitmap(1)->Width(), 69);
  EXPECT_EQ(RotaryBlobs().Bitmap(0)->Width(), 7);
  EXPECT_EQ(RotaryBlobs().Bitmap(1)->Width(), 6);
  EXPECT_LT(bitmaps->Left(), 0);
  // With its left edge negative and its bottom edge at 0, the form starts outside the visible
  // area.
  EXPECT_EQ(bitmaps->Top(), -bitmaps->Height());
  auto* key = dynamic_cast<ui::TImage32*>(bitmaps->FindComponent("ReturnArrowImage"));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->Tag, tagReturnArrow);
  // A meter of a holder's name on a screen takes the holder's strip.
  auto* m = Add<tVMeter32>("Meter74x2L", gfx::Bounds(10, 10, 8, 74));
  m->SetNumGlyphs(2);
  // The name lookup shows its result after Loaded, so the name and glyph count are set before it.
  m->Loaded();
  EXPECT_EQ(m->Glyphs(), FindSharedGlyph("Meter74x2L"));
  auto* gr = dynamic_cast<tVMeter32*>(bitmaps->FindComponent("GRMeter51x1C"));
  ASSERT_NE(gr, nullptr);
  EXPECT_EQ(gr->Value(), 255);
  // A second call hands back the existing form, so its strips are not made twice.
  EXPECT_EQ(CreateBitmapsForm(), bitmaps);
}

TEST_F(KitFormTest, CurvedRotaryLightsDotsUpToItsValue) {
  CreateBitmapsForm();
  auto* r = Add<tRotary32>("Curved", gfx::Bounds(20, 20, 27, 27));
  r->SetColor(0x303030);
  r->SetGradColour(0x00C0FF);
  r->SetCurvedTrack(true);
  r->Resize();
  ASSERT_NE(r->TrackArc, nullptr);
  ASSERT_FALSE(r->TrackArc->TrackPoints.empty());
  auto litDots = [&] {
    form->PaintAll();
    int n = 0;
    for (const tTrackPoint& p : r->TrackArc->TrackPoints) {
      // Three offsets add up here: the rotary's place at 20, the track within the rotary and the
      // point within the track.
      gfx::TColor32 c = At(20 + r->TrackLeft() + p.X, 20 + r->TrackTop() + p.Y);
      // The 0x303030 background has red 48 and cannot pass for a lit dot.
      n += gfx::RedOf(c) > 200 && gfx::GreenOf(c) > 150;  // the lit colour is orange-yellow
    }
    return n;
  };
  r->SetValue(0);
  EXPECT_EQ(litDots(), 0);
  r->SetValue(128);
  const int half = litDots();
  r->SetValue(255);
  const int all = litDots();
  EXPECT_GT(half, 3);
  EXPECT_GT(all, half + 3);
  // At 255 the last point of the track is lit.
  const tTrackPoint& last = r->TrackArc->TrackPoints.back();
  gfx::TColor32 c = At(20 + r->TrackLeft() + last.X, 20 + r->TrackTop() + last.Y);
  EXPECT_GT(gfx::RedOf(c), 200);
}
