/*
 * Checks how a seed, meaning a curve type with a list of (position, value) break points, expands
 * into a 256-entry float table, how a value is looked up back to its index, and how a manager
 * shares finished tables. The curve tests go through Build, which fills the table with a marker
 * first so that entries the builder leaves alone stay visible. The cache tests ask the manager
 * instead, whose tables start at 0.
 */
#include "core/model/response/ResponseCurves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Prefills the table, so an entry still at 7 afterwards was not written by BuildResponseLUT. The
// seed gets a pointer into v, which has to live until the build is done.
tResponseLUT Build(tCurveType type, std::initializer_list<tResponsePoint> pts, float fill = 7.0f) {
  std::vector<tResponsePoint> v(pts);
  tResponseSeed seed{type, "", uint16_t(v.size()), v.data()};
  tResponseLUT t;
  t.fill(fill);
  BuildResponseLUT(seed, t);
  return t;
}

TEST(ResponseCurves, LinearWithOppositeEndsHasExactZeroCentre) {
  auto t = Build(cv_Lin, {{0, -18}, {255, 18}});
  EXPECT_EQ(t[0], -18.0f);
  // Straight interpolation would give -18 + 127 x 36 / 255 = -0.07 here and +0.07 at 128; both
  // entries around the centre 127.5 must be exactly 0 instead.
  EXPECT_EQ(t[127], 0.0f);
  EXPECT_EQ(t[128], 0.0f);
  EXPECT_NEAR(t[255], 18.0f, 1e-3);
  EXPECT_NEAR(t[64], -18.0f + 64 * 36.0f / 255, 1e-3);
}

TEST(ResponseCurves, IntegerCurveRoundsHalfToEven) {
  // Step 0.5: the running values 0.5 and 1.5 are ties.
  auto t = Build(cv_Int, {{0, 0}, {4, 2}});
  EXPECT_EQ(t[0], 0.0f);
  EXPECT_EQ(t[1], 0.0f);  // 0.5
  EXPECT_EQ(t[2], 1.0f);
  EXPECT_EQ(t[3], 2.0f);  // 1.5
  EXPECT_EQ(t[4], 2.0f);
  EXPECT_EQ(t[5], 7.0f);  // not written

  auto bias = Build(cv_Int, {{0, 0}, {255, 6}});
  EXPECT_EQ(bias[0], 0.0f);
  EXPECT_EQ(bias[255], 6.0f);
  for (int j = 0; j < 256; ++j) {
    EXPECT_EQ(bias[j], std::nearbyint(bias[j]));
    // Rounding may move an entry at most half a unit off the straight line; the extra 1e-4 allows
    // for float error in the running value.
    EXPECT_LE(std::fabs(bias[j] - 6.0f * j / 255), 0.5f + 1e-4) << j;
  }
}

TEST(ResponseCurves, IntegerDelaySeedHoldsZerosAtTheBreakPoints) {
  auto t = Build(cv_Int, {{0, -127}, {127, 0}, {128, 0}, {255, 127}});
  EXPECT_EQ(t[0], -127.0f);
  EXPECT_EQ(t[127], 0.0f);
  EXPECT_EQ(t[128], 0.0f);
  EXPECT_EQ(t[255], 127.0f);
  // 127 units over 127 positions is a step of 1, so 64 steps from -127 give -63.
  EXPECT_EQ(t[64], -63.0f);
}

TEST(ResponseCurves, FaderLawBreakPoints) {
  auto t = Build(cv_Lin, {{0, -150}, {1, -150}, {2, -90}, {7, -60}, {19, -50}, {37, -40},
                          {69, -30}, {98, -20}, {128, -10}, {158, -5}, {194, 0}, {224, 5},
                          {255, 10}});
  // A shared break point takes the start value of the later segment.
  for (auto [p, v] : std::initializer_list<std::pair<int, float>>{
           {0, -150}, {1, -150}, {2, -90}, {7, -60}, {19, -50}, {37, -40},
           {69, -30}, {98, -20}, {128, -10}, {158, -5}, {194, 0}, {224, 5}})
    EXPECT_EQ(t[p], v) << p;
  // No later segment restarts the run at 255, so the last value may carry the rounding error of
  // the added steps.
  EXPECT_NEAR(t[255], 10.0f, 1e-4);
  EXPECT_NEAR(t[113], -15.0f, 1e-4);
  // The segment from 2 to 7 climbs 30 in 5 steps of 6, so two steps from -90 give -78.
  EXPECT_NEAR(t[4], -78.0f, 1e-4);
}

TEST(ResponseCurves, GeometricCurve) {
  auto t = Build(cv_Log2, {{0, 2000}, {255, 20000}});
  EXPECT_EQ(t[0], 2000.0f);
  EXPECT_NEAR(t[255], 20000.0f, 0.01);
  // Neighbours differ by a constant ratio, not a constant step: the tenfold range is spread over
  // 255 equal factors.
  EXPECT_NEAR(t[255 / 2 + 1] / t[255 / 2], std::pow(10.0, 1.0 / 255), 1e-6);
  EXPECT_NEAR(t[85], 2000 * std::pow(10.0, 85.0 / 255), 0.05);

  auto law = Build(cv_Log2, {{0, 10}, {77, 100}, {127, 440}, {154, 1000}, {232, 10000}, {255, 20000}});
  EXPECT_EQ(law[0], 10.0f);
  EXPECT_EQ(law[77], 100.0f);
  EXPECT_EQ(law[127], 440.0f);
  EXPECT_EQ(law[154], 1000.0f);
  EXPECT_EQ(law[232], 10000.0f);
  EXPECT_NEAR(law[255], 20000.0f, 0.01);
}

TEST(ResponseCurves, GeometricFromZeroWritesNothing) {
  // A ratio from a start value of 0 does not exist, so the whole segment is skipped.
  auto t = Build(cv_Log2, {{0, 0}, {255, 10}});
  for (float v : t) EXPECT_EQ(v, 7.0f);
}

TEST(ResponseCurves, LogarithmicCurves) {
  auto lg = Build(cv_Log10, {{0, 0}, {255, 1}});
  EXPECT_EQ(lg[0], 0.0f);
  EXPECT_NEAR(lg[255], 1.0f, 1e-6);
  // Entry j follows log(1 + j) / log(256), so 15 gives 4 / 8 = 0.5.
  EXPECT_NEAR(lg[15], std::log(16.0) / std::log(256.0), 1e-6);

  auto rev = Build(cv_RevLog10, {{0, 0.01f}, {255, 50}});
  EXPECT_NEAR(rev[0], 0.01f, 1e-5);
  EXPECT_NEAR(rev[255], 50.0f, 1e-5);
  // The same curve mirrored: 240 is 15 from the end, so it has covered 1 - 0.5 of the range, about
  // 25.005.
  EXPECT_NEAR(rev[240], 0.01 + 49.99 * (1 - std::log(16.0) / std::log(256.0)), 1e-4);
}

TEST(ResponseCurves, SquareCurves) {
  auto sq = Build(cv_Sqr, {{0, 0}, {255, 100}});
  EXPECT_EQ(sq[0], 0.0f);
  EXPECT_NEAR(sq[255], 100.0f, 1e-4);
  EXPECT_NEAR(sq[128], 100.0 * 128 * 128 / (255.0 * 255), 1e-4);
  auto rsq = Build(cv_RevSqr, {{0, 0}, {255, 100}});
  EXPECT_EQ(rsq[0], 0.0f);
  EXPECT_NEAR(rsq[255], 100.0f, 1e-4);
  // Mirrored again: 127 is 128 from the end, giving 100 x (1 - 0.252), about 74.8.
  EXPECT_NEAR(rsq[127], 100.0 * (1 - 128.0 * 128 / (255.0 * 255)), 1e-4);
}

TEST(ResponseCurves, SineAndSpread) {
  auto s = Build(cv_Sine, {{0, 0}, {255, 1}});
  EXPECT_EQ(s[0], 0.0f);
  EXPECT_NEAR(s[255], 1.0f, 1e-6);
  // The curve is a quarter wave over 255 steps, so a third of the way is sin(30 degrees) = 0.5.
  EXPECT_NEAR(s[85], std::sin(85 * M_PI / 510), 1e-6);

  // The end value plays no part in a spread curve.
  auto sp = Build(cv_Spread, {{0, 0}, {255, 55}});
  EXPECT_EQ(sp[0], 0.0f);
  EXPECT_NEAR(sp[255], 100.0f, 1e-3);
  EXPECT_NEAR(sp[128], std::pow(101.0, 128.0 / 255) - 1, 1e-3);
}

TEST(ResponseCurves, SeedsThatBuildNothing) {
  // A single point has no segment to fill; the custom type and positions that run backwards must
  // leave the table alone too.
  auto one = Build(cv_Lin, {{0, 1}});
  for (float v : one) EXPECT_EQ(v, 7.0f);
  auto custom = Build(cv_Custom, {{0, 1}, {255, 2}});
  for (float v : custom) EXPECT_EQ(v, 7.0f);
  auto backwards = Build(cv_Lin, {{200, 1}, {100, 2}});
  for (float v : backwards) EXPECT_EQ(v, 7.0f);
}

TEST(ResponseCurves, FindLUTIndexOnRisingFallingAndFlatTables) {
  tResponseLUT up, down, flat;
  for (int i = 0; i < 256; ++i) {
    up[i] = float(i) * 2;
    down[i] = 100.0f - i;
    flat[i] = 3.0f;
  }
  EXPECT_EQ(FindLUTIndex(up.data(), 255, -10), 0);
  EXPECT_EQ(FindLUTIndex(up.data(), 255, 1e6f), 255);
  EXPECT_EQ(FindLUTIndex(up.data(), 255, 100.9f), 50);
  // 101.1 lies between 100 at 50 and 102 at 51, and is nearer to the second.
  EXPECT_EQ(FindLUTIndex(up.data(), 255, 101.1f), 51);
  EXPECT_EQ(FindLUTIndex(up.data(), 255, 101.0f), 50);  // tie keeps the estimate
  EXPECT_EQ(FindLUTIndex(down.data(), 255, 1000), 0);
  EXPECT_EQ(FindLUTIndex(down.data(), 255, -1000), 255);
  EXPECT_EQ(FindLUTIndex(down.data(), 255, 40.2f), 60);
  // A flat table has no slope to estimate from, so index 0 is the answer even for a value it does
  // not hold.
  EXPECT_EQ(FindLUTIndex(flat.data(), 255, 3.0f), 0);
  EXPECT_EQ(FindLUTIndex(flat.data(), 255, 9.0f), 0);

  // An uneven table: the estimate must walk to the bracketing entry.
  auto law = Build(cv_Lin, {{0, -150}, {1, -150}, {2, -90}, {7, -60}, {19, -50}, {37, -40},
                            {69, -30}, {98, -20}, {128, -10}, {158, -5}, {194, 0}, {224, 5},
                            {255, 10}});
  EXPECT_EQ(FindLUTIndex(law.data(), 255, 0.0f), 194);
  EXPECT_EQ(FindLUTIndex(law.data(), 255, -10.0f), 128);
  // A straight-line guess between the ends would be 61 / 160 x 255, about 97, far from entry 2.
  EXPECT_EQ(FindLUTIndex(law.data(), 255, -89.0f), 2);
  // Entries 0 and 1 both hold -150; the lower index wins.
  EXPECT_EQ(FindLUTIndex(law.data(), 255, -150.0f), 0);
}

TEST(ResponseCurves, CacheSharesTablesOfEqualSeeds) {
  tResponseLUTManager m;
  const tResponsePoint a[] = {{0, -60}, {255, 0}};
  const tResponsePoint b[] = {{0, -60}, {255, 0}};
  const tResponsePoint c[] = {{0, -60}, {255, 6}};
  pResponseLUT ta = m.GetResponseLUT({cv_Lin, "dB", 2, a});
  // Equal points in another array and with another unit text still match: the points are compared
  // by content and the unit is ignored.
  pResponseLUT tb = m.GetResponseLUT({cv_Lin, "%", 2, b});
  EXPECT_EQ(ta, tb);
  EXPECT_EQ(m.Count(), 1);
  EXPECT_EQ((*ta)[0], -60.0f);
  pResponseLUT tc = m.GetResponseLUT({cv_Lin, "dB", 2, c});
  EXPECT_NE(ta, tc);
  EXPECT_EQ(m.Count(), 2);
  EXPECT_NE(ta, m.GetResponseLUT({cv_Sine, "dB", 2, a}));
  EXPECT_EQ(m.Count(), 3);
}

TEST(ResponseCurves, ChecksumCollisionStillGivesSeparateTables) {
  // Moving the first point up by 2 and the second down by 1 leaves the sum
  // (1 x posn0 + 2 x posn1) unchanged.
  const tResponsePoint a[] = {{0, 0}, {255, 10}};
  const tResponsePoint b[] = {{2, 0}, {254, 10}};
  tResponseSeed sa{cv_Lin, "", 2, a}, sb{cv_Lin, "", 2, b};
  // Without equal checksums the rest of this test would not exercise a collision.
  ASSERT_EQ(ResponseSeedChecksum(sa), ResponseSeedChecksum(sb));
  tResponseLUTManager m;
  pResponseLUT ta = m.GetResponseLUT(sa);
  pResponseLUT tb = m.GetResponseLUT(sb);
  EXPECT_NE(ta, tb);
  EXPECT_EQ((*tb)[2], 0.0f);
  EXPECT_NEAR((*ta)[255], 10.0f, 1e-4);
  EXPECT_EQ((*tb)[255], 0.0f);  // beyond its seed: untouched, starts at 0
  EXPECT_EQ(m.GetResponseLUT(sb), tb);
  EXPECT_EQ(m.Count(), 2);
}

TEST(ResponseCurves, ChecksumFollowsTheFormula) {
  const tResponsePoint p[] = {{0, 1.0f}, {255, 2.0f}};
  // 1.0f = 0x3F800000, 2.0f = 0x40000000
  int32_t expect = int32_t(uint32_t(cv_Lin) + 2u + 1u * (0u + 0x3F800000u) + 2u * (255u + 0x40000000u));
  // The floats enter by their bit patterns. The sum is formed unsigned because it passes the
  // int32_t range, then converted to the signed result.
  EXPECT_EQ(ResponseSeedChecksum({cv_Lin, "", 2, p}), expect);
}

}  // namespace
