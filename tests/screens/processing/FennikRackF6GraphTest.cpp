// The "Quilla 6" rack channel's response graph as its panel drives it: the
// side chains that shelves open to one side, what the total shows while a
// band is soloed by listen and split, and the console's display options.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gfx/Bitmap32.h"
#include "platform/ui/Forms.h"
#include "screens/processing/FennikRackF6Graph.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

// Named, so that it shares a unity batch with the other graph tests.
namespace f6graphtest {

// Builds a six-band graph on a hidden-size form, feeds it fixed band settings and reads the result
// back as curve data, pixels and reference pictures. The setters recompute the curves, while
// display options, listen and split are plain members that take effect at the next recomputation,
// so tests write them first and then call UpdateChanges or a setter. Curve data is held in tenths
// of a decibel and indexed by pixel column, which is why the tests go through Column and Total.
// Dragging reports back through OnEQControlChange, which the fixture records in a list.
constexpr int kGraphW = 400, kGraphH = 180, kDiameter = 15;

// A grey disc on black for the control points. Pixel centres count, and the radius is cut by 1 to
// 6.5: in the middle row, pixel 0 lies 7 from the centre and stays black, pixel 1 lies 6 away and
// is lit.
gfx::TBitmap32 Disc(uint8_t Level) {
  gfx::TBitmap32 b(kDiameter, kDiameter);
  const double r = kDiameter / 2.0;
  for (int y = 0; y < kDiameter; ++y)
    for (int x = 0; x < kDiameter; ++x) {
      const uint8_t v = std::hypot(x + 0.5 - r, y + 0.5 - r) <= r - 1 ? Level : 0;
      b.SetPixel(x, y, gfx::Color32(v, v, v));
    }
  return b;
}

class FennikRackF6GraphTest : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<ui::TForm>(nullptr);
    form->SetBounds(0, 0, kGraphW + 20, kGraphH + 20);
    form->SetColor(gfx::clBlack);
    bevel = new tIndicator32(form.get());
    bevel->SetBounds(10, 10, kGraphW, kGraphH);
    bevel->SetColor(0x301818);
    bevel->SetParent(form.get());
    graph = new tFennikRackF6Graph(6, bevel, Disc(255), Disc(200), Disc(255));
    const float freqs[6] = {60, 200, 700, 2000, 6000, 14000};
    const float gains[6] = {4, -3, 2, -6, 3, -2};
    for (int b = 0; b < 6; ++b) {
      graph->SetBandQ(b, 1.0f);
      graph->SetBandFrequency(b, freqs[b]);
      graph->SetBandGain(b, gains[b]);
      // Each range runs against the sign of its band's gain: band 0 goes from 4 down to -2 dB,
      // band 3 from -6 up to 0.
      graph->SetBandRange(b, b % 2 ? 6.0f : -6.0f);
    }
    // Connected after the bands are set up, so the list holds only what a test causes.
    graph->OnEQControlChange = [this](int32_t b, float f, float g) { changes.emplace_back(b, f, g); };
    form->PaintAll();
  }
  int Column(float f) const { return graph->FrequencyToPixel(f); }
  double Total(int i) const { return graph->TotalCurve->Data[size_t(i)] / 10.0; }
  // Paints first, then cuts the graph's area out of the form's surface, so the picture shows the
  // graph as it stands on the form.
  gfx::TBitmap32 Shot() {
    form->PaintAll();
    gfx::TBitmap32 shot;
    shot.SetSize(kGraphW, kGraphH);
    shot.CopyPixels(0, 0, graph->BoundsRect(), form->Surface());
    return shot;
  }
  // Counts the pixels that differ from the background in the bitmap as last drawn; it does not
  // redraw anything itself.
  int ParameterPixels() const {
    const gfx::TColor32 bg = gfx::Color32(graph->Color());
    int n = 0;
    for (int y = 0; y < kGraphH; ++y)
      for (int x = 0; x < kGraphW; ++x) n += graph->ParameterCurvesBitmap.Pixel(x, y) != bg;
    return n;
  }

  // The fixture deletes only the form; the bevel and the graph are plain pointers, with the bevel
  // created under the form as its owner.
  std::unique_ptr<ui::TForm> form;
  tIndicator32* bevel = nullptr;
  tFennikRackF6Graph* graph = nullptr;
  std::vector<std::tuple<int32_t, float, float>> changes;
};

TEST_F(FennikRackF6GraphTest, EveryBandIsABellWithItsOwnSideChain) {
  EXPECT_EQ(graph->ParametricBands, 0x3F);
  EXPECT_EQ(graph->FirstParametricBand, 0);
  EXPECT_EQ(graph->TotalCurveColour, gfx::TColor(0x60C060));
  EXPECT_EQ(graph->FilterBands[0].Colour, gfx::TColor(0xFF10B0));
  EXPECT_FALSE(graph->DrawSideChains_user || graph->DrawBandGain_user || graph->DrawRange_user);
  // Unsoloed, the total is the sum of the bands.
  for (int b = 0; b < 6; ++b) {
    const int i = Column(graph->FilterBands[size_t(b)].CentreFrequency);
    // The total is kept in whole tenths, so rounding alone can put it 0.05 dB off.
    EXPECT_NEAR(Total(i), graph->ParametricCurve->CalculateGain(i), 0.051);
  }
  // 2 to the power 1.6 is about 3.03, so band 2 at 700 Hz listens from about 231 to 2122 Hz. For
  // band 5 the upper limit would be 14000 * 3.03, about 42400 Hz, and is held at 18000.
  const float d = std::pow(2.0f, 1.0f / 2.0f + 1.1f);
  const auto& side = graph->SideChainFilters[2].EQCurve->EQCoeffs;
  EXPECT_NEAR(side[0][ecFrequency], 700 / d, 0.01);
  EXPECT_NEAR(side[1][ecFrequency], 700 * d, 0.1);
  EXPECT_EQ(graph->SideChainFilters[5].EQCurve->EQCoeffs[1][ecFrequency], 18000.0f);
}

TEST_F(FennikRackF6GraphTest, AShelfOpensItsSideChainToItsSideAtTheNextFrequencyOrQuality) {
  struct Case {
    float type;
    int filter;  // the side-chain filter that opens
    float open;
  };
  for (const Case& k : std::vector<Case>{{eqLowShelf, 0, 10.0f}, {eqHighShelf, 1, 18000.0f}}) {
    SCOPED_TRACE(k.type);
    // A reference, so the checks below see the coefficients as each setter leaves them.
    auto& side = graph->SideChainFilters[2].EQCurve->EQCoeffs;
    const float before = side[size_t(k.filter)][ecFrequency];
    graph->SetBandType(2, k.type);
    EXPECT_EQ(graph->ParametricCurve->EQCoeffs[2][ecType], k.type);
    // The type alone leaves the side chain where it was; the frequency set next opens it.
    EXPECT_EQ(side[size_t(k.filter)][ecFrequency], before);
    graph->SetBandFrequency(2, 800);
    EXPECT_EQ(side[size_t(k.filter)][ecFrequency], k.open);
    graph->SetBandType(2, eqBell);
    // Back to a bell, the quality is what closes the side chain again. It takes a new value in
    // both rounds, 2 and then 3, and the frequency returns to 700 so that 800 is a change next
    // time.
    graph->SetBandQ(2, 2.0f + float(k.filter));
    EXPECT_NE(side[size_t(k.filter)][ecFrequency], k.open);
    graph->SetBandFrequency(2, 700);
  }
}

TEST_F(FennikRackF6GraphTest, ASoloedBandShowsWhatItsListenHears) {
  struct Case {
    std::string what;
    bool listen, split, bypassed;
    float type;
    bool side, band;  // in the total
  };
  // The last two columns say what the total must contain. Split brings in the side chain without
  // listen; listen brings in the band as well, but a shelf loses the side chain and a bypassed
  // band its own curve.
  const std::vector<Case> cases = {
      {"split off, no listen", false, false, false, eqBell, false, false},
      {"split, no listen", false, true, false, eqBell, true, false},
      {"listen on a bell", true, false, false, eqBell, true, true},
      {"listen on a shelf", true, false, false, eqLowShelf, false, true},
      {"listen on a bypassed bell", true, false, true, eqBell, true, false},
  };
  const int s = 3;
  // The level moves the total but not the range curves, which are checked against the set gain
  // further down.
  graph->SetAudioControlLevel(s, -2);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    graph->BandListen = k.listen;
    graph->FilterBands[s].Split = k.split;
    graph->SetBandType(s, k.type);
    graph->SetBandBypassed(s, k.bypassed);
    // Comes after listen, split, type and bypass, so the soloed curve is worked out from all of
    // them. The solo is taken off at the end of the round, which makes this a real change each
    // time.
    graph->SetBandSoloed(s, true);
    const tEQCurve& side = *graph->SideChainFilters[s].EQCurve;
    const tEQCurve& own = *graph->FilterBands[s].EQCurve;
    for (int i = 5; i < kGraphW; i += 37) {
      // The band's own curve is drawn for -6 dB; with the level of -2 it stands at -8, so it is
      // scaled by 8/6, about 1.33.
      double expected = k.side ? side.CalculateGain(i) : 0.0;
      // The band as the engine moves it now: its gain and level.
      if (k.band) expected += own.CalculateGain(i) * (-6.0 - 2.0) / -6.0;
      EXPECT_NEAR(Total(i), expected, 0.2) << i;
      if (k.bypassed) {
        // With the band bypassed there is no range to show, and both edges lie exactly on the
        // total.
        EXPECT_EQ(graph->UpperRangeCurve->Data[size_t(i)], graph->TotalCurve->Data[size_t(i)]);
        EXPECT_EQ(graph->LowerRangeCurve->Data[size_t(i)], graph->TotalCurve->Data[size_t(i)]);
      }
    }
    if (!k.bypassed) {
      // The range still shows: band 3 rises by 6 dB from -6.
      const int c = Column(2000);
      const double sideAt = k.side ? side.CalculateGain(c) : 0.0;
      if (k.type == float(eqBell)) {
        // The upper edge is -6 + 6 = 0 dB and the lower one -6, each on top of the side chain
        // where that is shown.
        EXPECT_NEAR(graph->UpperRangeCurve->Data[size_t(c)] / 10.0, sideAt, 0.3);
        EXPECT_NEAR(graph->LowerRangeCurve->Data[size_t(c)] / 10.0, sideAt - 6.0, 0.3);
      }
    }
    graph->SetBandSoloed(s, false);
    graph->SetBandBypassed(s, false);
  }
}

TEST_F(FennikRackF6GraphTest, TheDisplayOptionsChooseWhatIsDrawnBehindTheTotal) {
  EXPECT_EQ(ParameterPixels(), 0);
  int last = 0;
  // Options stay on from round to round, so the count has to grow by more than 100 pixels with
  // each one added.
  for (bool* option : {&graph->DrawSideChains_user, &graph->DrawBandGain_user, &graph->DrawRange_user}) {
    *option = true;
    // The option is written through a pointer, which the graph cannot notice; without this call
    // the bitmap would stay as it was.
    graph->UpdateChanges();
    const int n = ParameterPixels();
    EXPECT_GT(n, last + 100);
    last = n;
  }
  // A bypassed band is grey and its gain is not filled.
  graph->DrawSideChains_user = false;
  graph->DrawRange_user = false;
  const int filled = ParameterPixels();
  graph->SetBandBypassed(0, true);
  EXPECT_LT(ParameterPixels(), filled);
}

TEST_F(FennikRackF6GraphTest, DraggingABandSetsItsFrequencyAndGain) {
  const TRect r = graph->FilterBands[2].TouchRect;
  const int x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
  graph->Touch(x, y);
  ASSERT_EQ(graph->TouchedBand, 2);
  // Left lowers the frequency from 700 Hz and up raises the gain from 2 dB. The touch itself
  // reports nothing, so this is the only change in the list.
  graph->Slide(x - 30, y - 20);
  ASSERT_EQ(changes.size(), 1u);
  const auto [band, f, gain] = changes[0];
  EXPECT_EQ(band, 2);
  EXPECT_LT(f, 700.0f);
  EXPECT_GT(gain, 2.0f);
  // The graph takes over exactly the values it reports, without waiting for its owner to set them.
  EXPECT_EQ(graph->FilterBands[2].CentreFrequency, f);
  EXPECT_EQ(graph->FilterBands[2].EQCurve->EQCoeffs[0][ecGain], gain);
  graph->Release();
  EXPECT_EQ(graph->TouchedBand, -1);
}

TEST_F(FennikRackF6GraphTest, PicturesOfTheGraphByDisplayOption) {
  struct Case {
    const char* name;
    bool side, gain, range;
  };
  for (const Case& k : std::vector<Case>{{"fennik_f6_graph_plain", false, false, false},
                                         {"fennik_f6_graph_sidechains", true, false, false},
                                         {"fennik_f6_graph_bandgain", false, true, false},
                                         {"fennik_f6_graph_range", false, false, true}}) {
    graph->DrawSideChains_user = k.side;
    graph->DrawBandGain_user = k.gain;
    graph->DrawRange_user = k.range;
    graph->SetBandBypassed(4, true);
    // Needed for the three options above: from the second round on, the bypass repeats what is
    // already set.
    graph->UpdateChanges();
    EXPECT_TRUE(testsupport::MatchesReference(Shot(), "tests/screens/processing/reference", k.name));
  }
  // Band 4 is still bypassed from the loop. Listen is set ahead of the solo, whose setter redraws
  // with it.
  graph->DrawRange_user = true;
  graph->BandListen = true;
  graph->SetBandSoloed(1, true);
  EXPECT_TRUE(testsupport::MatchesReference(Shot(), "tests/screens/processing/reference", "fennik_f6_graph_solo"));
}

}  // namespace f6graphtest
