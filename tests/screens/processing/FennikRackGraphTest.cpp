// The rack channel's response graph as the "Torvel 6" panel drives it: its
// control points taken by touch and dragged, solo and bypass, the engine's
// band levels moving only the total curve, the crossover weights sharing the
// total, the side-chain band-pass limits and the range fill.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/gfx/Bitmap32.h"
#include "platform/ui/Forms.h"
#include "screens/processing/FennikRackC6Graph.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

constexpr int kGraphW = 400, kGraphH = 180, kDiameter = 15;

// A graph that counts its full recomputations.
class tCountedC6Graph : public tFennikRackC6Graph {
public:
  using tFennikRackC6Graph::tFennikRackC6Graph;
  void UpdateChanges() override {
    ++Updates;
    tFennikRackC6Graph::UpdateChanges();
  }
  int Updates = 0;
};

gfx::TBitmap32 Disc(uint8_t Level) {
  gfx::TBitmap32 b(kDiameter, kDiameter);
  const double r = kDiameter / 2.0;
  for (int y = 0; y < kDiameter; ++y)
    for (int x = 0; x < kDiameter; ++x) {
      const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
      const uint8_t v = d <= r - 1 ? Level : 0;
      b.SetPixel(x, y, gfx::Color32(v, v, v));
    }
  return b;
}

class FennikRackC6GraphTest : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<ui::TForm>(nullptr);
    form->SetBounds(0, 0, kGraphW + 20, kGraphH + 20);
    form->SetColor(gfx::clBlack);
    bevel = new tIndicator32(form.get());
    bevel->SetBounds(10, 10, kGraphW, kGraphH);
    bevel->SetColor(0x301818);
    bevel->SetParent(form.get());
    graph = new tCountedC6Graph(6, bevel, Disc(255), Disc(200), Disc(255));
    // As the panel sets it up at creation.
    graph->SetCrossoverQ(0.4f);
    graph->SetCrossoverFrequency(0, 150);
    graph->SetCrossoverFrequency(1, 1000);
    graph->SetCrossoverFrequency(2, 5000);
    for (int b : {4, 5}) graph->SetParametricQ(b, 1.0f);
    graph->SetParametricFrequency(4, 300);
    graph->SetParametricFrequency(5, 8000);
    // Below the crossover ranges' points, so that each point stands alone.
    for (int b : {4, 5}) graph->SetBandGain(b, -10.0f);
    graph->OnEQControlChange = [this](int32_t b, float f, float g) { changes.emplace_back(b, f, g); };
    form->PaintAll();
  }
  // The total curve in dB at a frequency.
  double TotalAt(float f) const {
    return graph->TotalCurve->Data[size_t(graph->FrequencyToPixel(f))] / 10.0;
  }
  TPoint PointOf(int band) const {
    const TRect& r = graph->FilterBands[size_t(band)].TouchRect;
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  gfx::TBitmap32 Shot() {
    form->PaintAll();
    gfx::TBitmap32 shot;
    shot.SetSize(kGraphW, kGraphH);
    shot.CopyPixels(0, 0, graph->BoundsRect(), form->Surface());
    return shot;
  }

  std::unique_ptr<ui::TForm> form;
  tIndicator32* bevel = nullptr;
  tCountedC6Graph* graph = nullptr;
  std::vector<std::tuple<int32_t, float, float>> changes;
};

TEST_F(FennikRackC6GraphTest, TakesTheBevelsPlaceWithBandsColouredByType) {
  EXPECT_FALSE(bevel->Visible());
  EXPECT_TRUE(graph->Visible());
  EXPECT_EQ(graph->BoundsRect(), bevel->BoundsRect());
  EXPECT_EQ(graph->Name, "FennikRackGraph");
  ASSERT_EQ(graph->FilterBands.size(), 6u);
  EXPECT_EQ(graph->FirstParametricBand, 4);
  EXPECT_EQ(graph->ParametricBands, 0x30);
  EXPECT_EQ(graph->TotalCurveColour, gfx::TColor(0x00FF40));
  EXPECT_EQ(graph->FilterBands[3].Colour, gfx::TColor(0xFF9101));
  EXPECT_EQ(graph->ControlPointDiameter, kDiameter);
  EXPECT_EQ(graph->FilterBands[0].EQCurve->nBands, 1);
  EXPECT_EQ(graph->FilterBands[2].EQCurve->nBands, 2);
  EXPECT_EQ(graph->FilterBands[5].EQCurve->FilterSlope, 2.0f);
}

TEST_F(FennikRackC6GraphTest, CrossoverWeightsShareTheTotalBetweenTheFourRanges) {
  // The reference falls from about 1 through 0.5 and mirrors about it.
  const auto& ref = graph->PhaseValues1k;
  EXPECT_GT(ref.front(), 0.95f);
  EXPECT_LT(ref.back(), 0.05f);
  for (size_t i = 1; i < ref.size(); ++i) EXPECT_LE(ref[i], ref[i - 1] + 1e-6f);
  // Each crossover's row crosses 0.5 at its own column.
  for (int c = 0; c < 3; ++c) {
    const int a = graph->FrequencyToPixel(graph->CrossoverFrequencies[size_t(c)]);
    EXPECT_GT(graph->PhaseValues[size_t(c)][size_t(a - 3)], 0.5f) << c;
    EXPECT_LT(graph->PhaseValues[size_t(c)][size_t(a + 3)], 0.5f) << c;
  }
  // One gain on all four ranges lifts the whole curve by it (the bells flat).
  for (int b : {4, 5}) graph->SetBandGain(b, 0.0f);
  for (int b = 0; b < 4; ++b) graph->SetBandGain(b, 6.0f);
  for (float f : {25.0f, 150.0f, 700.0f, 3000.0f, 19000.0f}) EXPECT_NEAR(TotalAt(f), 6.0, 0.11) << f;
  // The lowest range alone: full below its crossover, nothing far above.
  for (int b = 1; b < 4; ++b) graph->SetBandGain(b, 0.0f);
  EXPECT_NEAR(TotalAt(25), 6.0, 0.3);
  EXPECT_NEAR(TotalAt(150), 3.0, 0.5);
  EXPECT_NEAR(TotalAt(10000), 0.0, 0.11);
  // A bypassed range gives nothing.
  graph->SetBandBypassed(0, true);
  EXPECT_NEAR(TotalAt(25), 0.0, 0.11);
}

TEST_F(FennikRackC6GraphTest, TheSideChainBandPassStaysBetween10HzAnd18kHz) {
  struct Case {
    float f, q, hp, lp;
  };
  const float d1 = std::pow(2.0f, 1.0f / 2.0f + 1.1f);
  for (const Case& k : std::vector<Case>{{1000, 1, 1000 / d1, 1000 * d1}, {30, 1, 10, 30 * d1}, {12000, 1, 12000 / d1, 18000}}) {
    SCOPED_TRACE(k.f);
    graph->SetParametricQ(4, k.q);
    graph->SetParametricFrequency(4, k.f);
    const auto& c = graph->FilterBands[4].EQCurve->EQCoeffs;
    EXPECT_NEAR(c[0][ecFrequency], k.hp, 0.01f);
    EXPECT_NEAR(c[1][ecFrequency], k.lp, 0.5f);
  }
  // A quality of 0 leaves the side chain as it was.
  const auto before = graph->FilterBands[4].EQCurve->EQCoeffs;
  graph->SetParametricQ(4, 0);
  EXPECT_EQ(graph->FilterBands[4].EQCurve->EQCoeffs, before);
}

TEST_F(FennikRackC6GraphTest, ALowerBandWinsWhereControlPointsOverlapAndASecondTouchChangesNothing) {
  // Bands 4 and 5 on one spot: both touch areas hold it.
  graph->SetParametricFrequency(5, 300);
  form->PaintAll();
  EXPECT_EQ(graph->FilterBands[4].TouchRect, graph->FilterBands[5].TouchRect);
  const TPoint p = PointOf(5);
  graph->Touch(p.X, p.Y);
  EXPECT_EQ(graph->TouchedBand, 4);
  const TPoint q = PointOf(0);
  graph->Touch(q.X, q.Y);
  EXPECT_EQ(graph->TouchedBand, 4);
  graph->Release();
  graph->Release();
  EXPECT_EQ(graph->TouchedBand, -1);
  // Nowhere near a point: nothing is taken.
  graph->Touch(PointOf(0).X, 2);
  EXPECT_EQ(graph->TouchedBand, -1);
  graph->Release();
}

TEST_F(FennikRackC6GraphTest, DraggingABellChangesItsFrequencyAndGainWithinEighteenDecibels) {
  const TPoint p = PointOf(4);
  graph->Touch(p.X, p.Y);
  ASSERT_EQ(graph->TouchedBand, 4);
  graph->Slide(p.X + 40, p.Y - 30);
  ASSERT_EQ(changes.size(), 1u);
  const auto [band, f, gain] = changes[0];
  EXPECT_EQ(band, 4);
  EXPECT_GT(f, 300.0f);
  EXPECT_GT(gain, -9.0f);
  EXPECT_EQ(graph->FilterBands[4].CentreFrequency, f);
  EXPECT_EQ(graph->FilterBands[4].Gain, gain);
  EXPECT_EQ(graph->ParametricCurve->EQCoeffs[0][ecFrequency], f);
  // Beyond the top and the bottom the gain stops at the graph's limits.
  graph->Slide(p.X, -500);
  EXPECT_FLOAT_EQ(std::get<2>(changes.back()), 18.0f);
  graph->Slide(p.X, kGraphH + 500);
  EXPECT_FLOAT_EQ(std::get<2>(changes.back()), -18.0f);
  graph->Release();
  // Released, a slide drags nothing.
  graph->Slide(p.X + 80, p.Y);
  EXPECT_EQ(changes.size(), 3u);
}

TEST_F(FennikRackC6GraphTest, DraggingAMiddleRangeMovesTheMidCrossoverTwoColumnsAPixelWithinItsNeighbours) {
  const int mid = graph->FrequencyToPixel(1000);
  const TPoint p = PointOf(2);
  graph->Touch(p.X, p.Y);
  ASSERT_EQ(graph->TouchedBand, 2);
  // A finger that has not moved moves nothing.
  graph->Slide(p.X, p.Y);
  EXPECT_EQ(graph->FrequencyToPixel(graph->CrossoverFrequencies[1]), mid);
  graph->Slide(p.X + 5, p.Y);
  EXPECT_EQ(graph->FrequencyToPixel(graph->CrossoverFrequencies[1]), mid + 10);
  graph->Slide(p.X + 2, p.Y);
  EXPECT_EQ(graph->FrequencyToPixel(graph->CrossoverFrequencies[1]), mid + 4);
  // Far right: stopped at the high crossover.
  graph->Slide(p.X + 300, p.Y);
  EXPECT_EQ(graph->CrossoverFrequencies[1], graph->CrossoverFrequencies[2]);
  graph->Release();
  // The panel's own setting is stored as given, out of order or not.
  graph->SetCrossoverFrequency(0, 9000);
  EXPECT_EQ(graph->CrossoverFrequencies[0], 9000.0f);
}

TEST_F(FennikRackC6GraphTest, RepeatedSoloOrBypassChangesNothing) {
  const int before = graph->Updates;
  graph->SetBandSoloed(2, true);
  graph->SetBandBypassed(5, true);
  EXPECT_EQ(graph->Updates, before + 2);
  graph->SetBandSoloed(2, true);
  graph->SetBandBypassed(5, true);
  graph->SetBandSoloed(3, false);
  EXPECT_EQ(graph->Updates, before + 2);
  EXPECT_EQ(graph->SoloedBand, 2);
  // Soloing another takes the solo from the first; unsoloing leaves none.
  graph->SetBandSoloed(4, true);
  EXPECT_FALSE(graph->FilterBands[2].Soloed);
  EXPECT_EQ(graph->SoloedBand, 4);
  graph->SetBandSoloed(4, false);
  EXPECT_EQ(graph->SoloedBand, -1);
  // A bypassed bell is switched off in the bell curves.
  EXPECT_EQ(graph->ParametricCurve->EQCoeffs[1][ecSwitch], 0.0f);
  EXPECT_EQ(graph->UpperRangeCurve->EQCoeffs[1][ecSwitch], 0.0f);
}

TEST_F(FennikRackC6GraphTest, ASoloedBypassedRangeShowsOnlyItsCrossoverShape) {
  graph->SetBandGain(1, 6.0f);
  graph->SetBandBypassed(1, true);
  graph->SetBandSoloed(1, true);
  for (int i = 0; i < graph->TotalCurve->nSamples; i += 17)
    EXPECT_EQ(graph->TotalCurve->Data[size_t(i)], std::lround(graph->FilterBands[1].EQCurve->CalculateGain(i) * 10));
  graph->SetBandBypassed(1, false);
  EXPECT_NEAR(TotalAt(graph->FilterBands[1].CentreFrequency),
              graph->FilterBands[1].EQCurve->CalculateGain(graph->FrequencyToPixel(graph->FilterBands[1].CentreFrequency)) + 6,
              0.11);
}

TEST_F(FennikRackC6GraphTest, TheEnginesLevelsMoveOnlyTheTotalCurve) {
  graph->SetBandRange(0, -10);
  graph->SetBandRange(4, 6);
  form->PaintAll();
  const int updates = graph->Updates;
  const auto upper = graph->UpperRangeCurve->Data;
  const auto lower = graph->LowerRangeCurve->Data;
  gfx::TBitmap32 params;
  params.SetSize(kGraphW, kGraphH);
  params.CopyPixels(0, 0, graph->ParameterCurvesBitmap.BoundsRect(), graph->ParameterCurvesBitmap);
  // An unchanged level asks for nothing.
  graph->SetAudioControlLevel(0, 0);
  EXPECT_FALSE(graph->RefreshRequired);
  const double at8k = TotalAt(8000);
  graph->SetAudioControlLevel(0, -4);
  graph->SetAudioControlLevel(5, 3);
  EXPECT_TRUE(graph->RefreshRequired);
  EXPECT_NEAR(TotalAt(25), 0.0, 0.3);  // not yet
  graph->RefreshAudio();
  EXPECT_FALSE(graph->RefreshRequired);
  EXPECT_NEAR(TotalAt(25), -4.0, 0.3);
  EXPECT_NEAR(TotalAt(8000) - at8k, 3.0, 0.3);
  EXPECT_EQ(graph->Updates, updates);
  EXPECT_EQ(graph->UpperRangeCurve->Data, upper);
  EXPECT_EQ(graph->LowerRangeCurve->Data, lower);
  for (int y = 0; y < kGraphH; y += 7)
    for (int x = 0; x < kGraphW; x += 5) ASSERT_EQ(params.Pixel(x, y), graph->ParameterCurvesBitmap.Pixel(x, y));
}

TEST_F(FennikRackC6GraphTest, TheRangeIsFilledBetweenItsTwoCurves) {
  graph->SetBandGain(0, 3);
  graph->SetBandRange(0, -9);
  const int x = graph->FrequencyToPixel(25);
  const int top = graph->UpperRangeCurve->YtoView(graph->UpperRangeCurve->Data[size_t(x)]);
  const int bottom = graph->LowerRangeCurve->YtoView(graph->LowerRangeCurve->Data[size_t(x)]);
  EXPECT_NEAR(graph->UpperRangeCurve->Data[size_t(x)], 30, 3);
  EXPECT_NEAR(graph->LowerRangeCurve->Data[size_t(x)], -60, 6);
  const gfx::TBitmap32& b = graph->ParameterCurvesBitmap;
  const gfx::TColor32 bg = gfx::Color32(graph->Color());
  const gfx::TColor32 fill = gfx::BlendPixel(0x5F0080A0, bg, 255);
  EXPECT_EQ(b.Pixel(x, (top + bottom) / 2) & 0xFFFFFF, fill & 0xFFFFFF);
  EXPECT_EQ(b.Pixel(x, top) & 0xFFFFFF, gfx::Color32(gfx::TColor(0x907000)) & 0xFFFFFF);
  EXPECT_EQ(b.Pixel(x, bottom) & 0xFFFFFF, gfx::Color32(gfx::TColor(0xB09000)) & 0xFFFFFF);
  EXPECT_EQ(b.Pixel(x, bottom + 8) & 0xFFFFFF, bg & 0xFFFFFF);
}

TEST_F(FennikRackC6GraphTest, PicturesOfTheGraph) {
  graph->SetBandGain(0, 4);
  graph->SetBandRange(0, -8);
  graph->SetBandGain(4, -5);
  graph->SetBandRange(4, 6);
  graph->SetBandGain(5, 3);
  graph->SetBandGain(2, -2);
  EXPECT_TRUE(testsupport::MatchesReference(Shot(), "tests/screens/processing/reference", "fennik_c6_graph"));
  graph->SetBandSoloed(4, true);
  graph->SetBandBypassed(2, true);
  EXPECT_TRUE(testsupport::MatchesReference(Shot(), "tests/screens/processing/reference", "fennik_c6_graph_solo"));
}

}  // namespace
