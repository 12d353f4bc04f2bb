// Sampled curves and the EQ response: the pixel mappings, the frequency
// axis, the two equation sets and the computation that yields to input.
#include "ui/kit/EQCurve.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

namespace {

constexpr int kSamples = 200;

// Replaces all six coefficients of a band, so a call without an option also clears an earlier one.
// Gains go in as decibels while the curve's Data holds tenths: a gain of 12 reads as 120.
void SetBand(tEQCurve& c, int band, float on, float type, float freq, float q, float gain, float option = 0) {
  c.EQCoeffs[size_t(band)] = {on, type, freq, q, gain, option};
}

// A curve whose sample sits exactly on 1 kHz, so that gains read exactly.
struct ExactCurve : tEQCurve {
  ExactCurve(int bands, bool f6) : tEQCurve(0, -180, 0, 180, kSamples, bands, f6) {
    // On the plain axis sample 100 of 200 lies at 20 * 1000^(100/199), about 644 Hz. Overwriting
    // it makes only this one sample read 1 kHz; its neighbours keep their places near 622 and 666
    // Hz, so exact checks must use index 100.
    FrequencyLUT[100] = 1000.0f;
  }
};

class IntCurve : public tCurve {
public:
  // Generate runs here and not in the base constructor, where a virtual call would not yet reach
  // this class's Yfunction.
  IntCurve() : tCurve(0, -100, 99, 100, 100) { Generate(); }
  int32_t Yfunction(int x) override { return x * 2 - 100; }
};

class FloatRamp : public tFloatCurve {
public:
  FloatRamp() : tFloatCurve(0, 0, 1, 1, 10) { Generate(); }
  float Yfunction(int x) override { return float(x) / 9.0f; }
};

}  // namespace

TEST(Curves, IntegerMappingsTruncateTowardsZero) {
  IntCurve c;
  // The view of 50 by 40 is then moved by 10 and 5, so its bottom is 45. The offsets show up any
  // mapping that forgets the view's origin.
  c.SetView(50, 40);
  c.rView.Left += 10;
  c.rView.Right += 10;
  c.rView.Top += 5;
  c.rView.Bottom += 5;
  EXPECT_EQ(c.XtoView(0), 10);
  // 99 * 50 / 100 is 49 in whole numbers, which gives column 59.
  EXPECT_EQ(c.XtoView(99), 99 * 50 / 100 + 10);
  EXPECT_EQ(c.ViewtoX(35), 25 * 100 / 50);
  // Bottom row for the minimum, above the view's bottom edge by one.
  EXPECT_EQ(c.YtoView(-100), 45 - 0 - 1);
  // The maximum maps to row 4, one above the view's top at 5, because the full height of 40 is
  // subtracted as well as the extra 1.
  EXPECT_EQ(c.YtoView(100), 45 - 40 - 1);
  EXPECT_EQ(c.YtoView(-97), 45 - 0 - 1);  // 3 * 40 / 200 truncates to 0
  EXPECT_EQ(c.ViewtoY(44), -100);
  // Row 25 is 19 rows above the lowest one: 19 * 200 / 40 - 100 = -5.
  EXPECT_EQ(c.ViewtoY(25), (45 - 25 - 1) * 200 / 40 - 100);
  EXPECT_EQ(c.Data[10], -80);
}

TEST(Curves, FloatMappingRoundsAndDrawsThroughEverySample) {
  FloatRamp c;
  c.SetView(10, 10);
  EXPECT_EQ(c.YtoView(0.0f), 9);
  EXPECT_EQ(c.YtoView(1.0f), -1);
  // 0.26 of 10 rows is 2.6 and rounds to 3, giving row 6. Truncating as the integer curve does
  // would give row 7.
  EXPECT_EQ(c.YtoView(0.26f), 10 - 3 - 1);
  EXPECT_FLOAT_EQ(c.ViewtoY(9), 0.0f);
  gfx::TBitmap32 b(10, 10);
  b.Clear(0xFF000000);
  gfx::TCanvas canvas;
  canvas.SetTarget(&b);
  canvas.Pen.Color = gfx::clWhite;
  c.DrawCurve(canvas, 0, 1000);  // the last index is cut to the last sample
  int lit = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) lit += (b.Pixel(x, y) & 0xFFFFFF) != 0;
  // The last sample has the value 1 and maps to row -1, outside the bitmap, so fewer than ten lit
  // pixels are still correct.
  EXPECT_GE(lit, 8);
}

TEST(EQCurve, AxisIsLogarithmicFromTwentyHertzToTwentyKilohertz) {
  for (int n : {2, 7, 300}) {
    tEQCurve c(0, -180, 0, 180, n, 4, false);
    EXPECT_FLOAT_EQ(c.FrequencyLUT.front(), 20.0f) << n;
    EXPECT_NEAR(c.FrequencyLUT.back(), 20000.0f, 0.05f) << n;
    // Two samples are just the two ends of the axis, which are checked above. With 7 samples each
    // step multiplies the frequency by 1000^(1/6), about 3.16.
    if (n > 2) {
      EXPECT_NEAR(c.FrequencyLUT[size_t(n / 2)] / c.FrequencyLUT[size_t(n / 2 - 1)],
                  std::pow(1000.0, 1.0 / (n - 1)), 1e-3);
    }
  }
}

TEST(EQCurve, WithoutBandsTheCurveStaysZero) {
  tEQCurve c(0, -180, 0, 180, kSamples, 0, false);
  SetBand(c, 0, 1, eqBell, 1000, 1, 12);
  c.Generate();
  for (int v : c.Data) ASSERT_EQ(v, 0);
  // Setting the count to 0 is what makes ReGenerate start over; it returns true once the curve is
  // complete.
  c.nSamplesUpdated = 0;
  EXPECT_TRUE(c.ReGenerate());
  EXPECT_EQ(c.Data[100], 0);
}

TEST(EQCurve, BellReadsItsGainAtItsFrequencyAndMirrorsWithTheOption) {
  ExactCurve c(4, false);
  SetBand(c, 0, 1, eqBell, 1000, 1, 12);
  c.Generate();
  EXPECT_EQ(c.Data[100], 120);
  EXPECT_LT(c.Data[10], 10);  // far below, hardly anything
  ExactCurve m(4, false);
  SetBand(m, 0, 1, eqBell, 1000, 1, -12, 1);
  m.Generate();
  EXPECT_EQ(m.Data[100], -120);
  // The mirror has to hold at every sample, not just at the centre, where the cut without the
  // option reads -120 too.
  for (int i = 0; i < kSamples; ++i) ASSERT_EQ(m.Data[size_t(i)], -c.Data[size_t(i)]) << i;
  // Without the option a cut is not the mirror of the boost.
  ExactCurve plain(4, false);
  SetBand(plain, 0, 1, eqBell, 1000, 1, -12);
  plain.Generate();
  EXPECT_EQ(plain.Data[100], -120);
  bool differs = false;
  for (int i = 0; i < kSamples; ++i) differs |= plain.Data[size_t(i)] != -c.Data[size_t(i)];
  EXPECT_TRUE(differs);
}

TEST(EQCurve, StandardShelvesAreCappedAtQualityPointEightFive) {
  ExactCurve steep(4, false), capped(4, false);
  SetBand(steep, 0, 1, eqLowShelf, 1000, 2, 9);
  SetBand(capped, 0, 1, eqLowShelf, 1000, 0.85f, 9);
  steep.Generate();
  capped.Generate();
  // Quality 2 and quality 0.85 must give the same curve, sample for sample, which shows that the
  // higher one is cut to the cap.
  EXPECT_EQ(steep.Data, capped.Data);
  EXPECT_NEAR(steep.Data[0], 90, 1);   // the shelf's full gain far below
  EXPECT_NEAR(steep.Data[199], 0, 1);  // nothing far above
  // The F6 set uses the quality as given.
  ExactCurve f6a(4, true), f6b(4, true);
  SetBand(f6a, 0, 1, eqLowShelf, 1000, 2, 9);
  SetBand(f6b, 0, 1, eqLowShelf, 1000, 0.85f, 9);
  f6a.Generate();
  f6b.Generate();
  EXPECT_NE(f6a.Data, f6b.Data);
  EXPECT_NEAR(f6a.Data[0], 90, 1);
}

TEST(EQCurve, HighShelfAndFiltersByTheStandardSet) {
  ExactCurve c(4, false);
  SetBand(c, 0, 1, eqHighShelf, 1000, 0.7f, -6);
  c.Generate();
  EXPECT_NEAR(c.Data[199], -60, 1);
  EXPECT_NEAR(c.Data[0], 0, 1);
  ExactCurve lp(4, false);
  SetBand(lp, 0, 1, eqLowPass, 1000, 5, 0);
  lp.Generate();
  // -3 dB at the corner, whatever the quality.
  EXPECT_EQ(lp.Data[100], int(std::nearbyint(10 * 20 * std::log10(std::sqrt(0.5)))));
  lp.FilterSlope = 2;
  lp.Generate();
  // The slope multiplies the unrounded level: 2 * -30.1 = -60.2 tenths, rounded to -60.
  EXPECT_EQ(lp.Data[100], -60);
  ExactCurve hp(4, false);
  SetBand(hp, 0, 1, eqHighPass, 1000, 1, 0);
  hp.Generate();
  EXPECT_EQ(hp.Data[100], -30);
  // 20 Hz is more than five octaves below the corner. Even at 6 dB an octave that is about -34 dB,
  // or -340 in Data.
  EXPECT_LT(hp.Data[0], -300);
}

TEST(EQCurve, FSixSetGivesTheGainAtTheCentreAndTwoSectionsForFilters) {
  ExactCurve c(4, true);
  SetBand(c, 0, 1, eqBell, 1000, 2, 7.5f);
  c.Generate();
  EXPECT_EQ(c.Data[100], 75);
  ExactCurve lp(4, true);
  // Quality 0.5 gives 0.25 at the corner, so the level is 200 * log10(0.25) = -120.4, read as
  // -120.
  SetBand(lp, 0, 1, eqLowPass, 1000, 0.5f, 0);
  lp.Generate();
  // t = Q^2 at the corner: 20 log10(0.25).
  EXPECT_EQ(lp.Data[100], int(std::nearbyint(200 * std::log10(0.25))));
  // Slope and option belong to the standard set only.
  lp.FilterSlope = 3;
  lp.Generate();
  EXPECT_EQ(lp.Data[100], int(std::nearbyint(200 * std::log10(0.25))));
  // Type 10 is not in the F6 set.
  ExactCurve ten(4, true);
  SetBand(ten, 0, 1, eqSwitchedLowPass, 1000, 1, 0);
  ten.Generate();
  EXPECT_EQ(ten.Data[100], 0);
}

TEST(EQCurve, FSixBandOfQualityZeroIsSkippedNotTheWholeSum) {
  ExactCurve c(4, true);
  SetBand(c, 0, 1, eqBell, 1000, 0, 12);
  SetBand(c, 1, 1, eqBell, 1000, 1, 6);
  c.Generate();
  EXPECT_EQ(c.Data[100], 60);
  // Only the boost of band 1 may count, so no sample can fall below zero. A bad result from the
  // band of quality 0 would show here.
  for (int v : c.Data) ASSERT_GE(v, 0);
}

TEST(EQCurve, BandsLeftOutByFrequencyOrSwitch) {
  ExactCurve c(4, false);
  // Band 0 drops out for its frequency of 0, whatever the switches do. Band 1 is switched off but
  // has a valid frequency, so its 6 dB are all that can be read.
  SetBand(c, 0, 1, eqBell, 0, 1, 12);
  SetBand(c, 1, 0, eqBell, 1000, 1, 6);
  c.Generate();
  EXPECT_EQ(c.Data[100], 60);  // switches ignored by default
  c.IgnoreInSwitches = false;
  c.Generate();
  EXPECT_EQ(c.Data[100], 0);
  // Bands beyond nBands are not summed.
  ExactCurve two(2, false);
  SetBand(two, 3, 1, eqBell, 1000, 1, 6);
  two.Generate();
  EXPECT_EQ(two.Data[100], 0);
}

TEST(EQCurve, ViewIsNeverLeft) {
  tEQCurve c(0, -180, 0, 180, kSamples, 4, false);
  c.SetView(kSamples, 60);
  c.rView.Top += 3;
  c.rView.Bottom += 3;
  // Unlimited, 300 would map to 63 - 480 * 60 / 360 - 1 = -18. It is held at the view's top row 3,
  // and -300, which would give 82, at the bottom row 62.
  EXPECT_EQ(c.YtoView(300), 3);
  EXPECT_EQ(c.YtoView(-300), 62);
  EXPECT_EQ(c.YtoView(0), 63 - 30 - 1);
}

TEST(EQCurve, ReGenerationYieldsToWaitingInputAndResumes) {
  ExactCurve c(4, false);
  SetBand(c, 0, 1, eqBell, 1000, 1, 12);
  ExactCurve full(4, false);
  SetBand(full, 0, 1, eqBell, 1000, 1, 12);
  full.Generate();
  c.nSamplesUpdated = 0;
  int calls = 0;
  // Reports waiting input on each 50th call. For 200 samples that makes three unfinished returns,
  // at 50, 100 and 150, since the fourth stretch completes the curve.
  ModelConsoleHooks.InputPending = [&] { return ++calls % 50 == 0; };
  int passes = 0;
  while (!c.ReGenerate()) ++passes;
  // The hook is global and refers to the local counter, so it must be gone before this test
  // returns.
  ModelConsoleHooks.InputPending = nullptr;
  EXPECT_EQ(passes, kSamples / 50 - 1 + (kSamples % 50 ? 1 : 0));
  EXPECT_EQ(c.nSamplesUpdated, kSamples);
  EXPECT_EQ(c.Data, full.Data);
}
