// The reverb graph's parts on their own: the parameter list read from an FX
// parameter table, the envelope, the time scale, the control points and
// their touches, the filter colour and the filter slider's knobs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <memory>
#include <vector>

#include "core/model/ConsoleRoutines.h"
#include "core/model/response/ResponseCurves.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/ui/Forms.h"
#include "screens/processing/FXFactory.h"
#include "screens/processing/ReverbGraph.h"
#include "ui/kit/NewControl.h"

namespace {

constexpr gfx::TColor32 kDecayColour = 0xFF10E020, kPreDelayColour = 0xFF2010E0, kTouchedColour = 0xFFE0E0E0;
constexpr gfx::TColor32 kTick = 0xFF7F7F7F;
constexpr int kPoint = 10;

uint32_t Bits(float f) {
  uint32_t b = 0;
  std::memcpy(&b, &f, 4);
  return b;
}

// A frequency table 20 Hz to 20 kHz in steps of 2^(1/25.6), as the filter
// controllers' are.
const tResponseLUT& FrequencyTable() {
  static tResponseLUT t = [] {
    tResponseLUT l{};
    for (int i = 0; i < 256; ++i) l[size_t(i)] = float(20.0 * std::pow(1000.0, i / 255.0));
    return l;
  }();
  return t;
}

class ReverbGraph : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<ui::TForm>(nullptr);
    form->SetBounds(0, 0, 800, 400);
    auto solid = [](gfx::TBitmap32& b, gfx::TColor32 c) {
      b.SetSize(kPoint, kPoint);
      b.Clear(c);
    };
    solid(decay, kDecayColour);
    solid(decayTouched, kTouchedColour);
    solid(preDelay, kPreDelayColour);
    solid(preDelayTouched, kTouchedColour);
  }
  // A graph 500 + the half point wide, so that the view is 500 columns.
  tReverbGraph* Graph(int32_t MaxTime, int Width = 500 + kPoint / 2, int Height = 210) {
    auto* box = NewControl<tKXBevel32>(form.get(), "box", 10, 10, Width, Height);
    auto* g = new tReverbGraph(box, MaxTime, &decay, &decayTouched, &preDelay, &preDelayTouched);
    return g;
  }
  std::unique_ptr<ui::TForm> form;
  gfx::TBitmap32 decay, decayTouched, preDelay, preDelayTouched;
};

TEST_F(ReverbGraph, TheListReadsATableSortedByBandParameterAndSignal) {
  const std::vector<uint32_t> table = {
      0x40031201, Bits(0.030f),  // signal 0, band 3, parameter 1
      0x41001201, Bits(0.010f),  // signal 1, band 0, parameter 1
      0x45001203, Bits(0.5f),    // signal 5 is kept as signal 0
      0x40001201, Bits(0.020f),  // signal 0, band 0, parameter 1
      0x40001201, Bits(0.025f),  // the same key again
      0,
  };
  tReverbParameterList list(table.data());
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Description(), "ReverbParamList");
  // Band 0 before band 3; within band 0 parameter 1 before 3; signal 0
  // before 1.
  const std::vector<std::tuple<int, int, int>> order = {{0, 1, 0}, {0, 1, 0}, {1, 1, 0}, {0, 3, 0}, {0, 1, 3}};
  for (int i = 0; i < 5; ++i) {
    const tReverbParameterRec* r = list.Parameter(i);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::make_tuple(int(r->Signal), int(r->Parameter), int(r->Band)), order[size_t(i)]) << i;
    EXPECT_EQ(r->filler, 0);
  }
  EXPECT_EQ(list.Parameter(5), nullptr);
  EXPECT_EQ(list.Parameter(-1), nullptr);
  EXPECT_FLOAT_EQ(list.FindParameter(0, 1, 3)->FloatValue, 0.030f);
  EXPECT_FLOAT_EQ(list.FindParameter(0, 3, 0)->FloatValue, 0.5f);
  const float twice = list.FindParameter(0, 1, 0)->FloatValue;
  EXPECT_TRUE(twice == 0.020f || twice == 0.025f);
  EXPECT_EQ(list.FindParameter(1, 1, 3), nullptr);
  list.FreeItem(list.Parameter(0));
  EXPECT_EQ(list.Count(), 4);

  // A factory reverb's whole table.
  const std::vector<uint32_t>& hall = *FXParameterTable(20151);
  tReverbParameterList all(hall.data());
  EXPECT_EQ(size_t(all.Count()), (hall.size() - 1) / 2);
}

TEST_F(ReverbGraph, TheEnvelopeIsFullToThePreDelayAndEmptyFromOnePointTwoTimesTheDecay) {
  tReverbCurve c(5000, 500);
  c.SetView(500, 200);
  c.PreDelay = 0.1f;   // column 10
  c.DecayTime = 2.0f;  // 1.2 times: 2400 ms, column 240
  EXPECT_EQ(c.Yfunction(0), 999);
  EXPECT_EQ(c.Yfunction(9), 999);
  EXPECT_EQ(c.Yfunction(10), 999);
  EXPECT_EQ(c.Yfunction(125), 250);  // half way down the parabola: a quarter
  EXPECT_EQ(c.Yfunction(240), 0);
  EXPECT_EQ(c.Yfunction(400), 0);
  EXPECT_EQ(c.TimetoView(2400), 240);
  EXPECT_EQ(c.ViewtoTime(240), 2400);
  c.SetView(0, 200);
  EXPECT_EQ(c.Yfunction(3), 0);
}

TEST_F(ReverbGraph, TheScaleTicksByItsTimeRange) {
  struct Case {
    int32_t MaxTime;
    std::vector<int> Ticks;     // ms with a short tick
    std::vector<int> NoTicks;   // ms without one
  };
  // (The whole second's label stands where its tick would.)
  const Case cases[] = {{1999, {250, 500, 750, 1250}, {0}},
                        {2000, {500, 1500}, {250, 750}},
                        {4000, {}, {500, 1500, 2500}}};
  for (const Case& k : cases) {
    tReverbGraph* g = Graph(k.MaxTime);
    g->DrawGlyph();
    const gfx::TBitmap32& b = g->BackBuffer();
    const int base = g->ViewY(0);
    for (int t : k.Ticks) EXPECT_EQ(b.Pixel(g->StartX + g->Curve->TimetoView(t), base + 4), kTick) << k.MaxTime << " " << t;
    for (int t : k.NoTicks)
      EXPECT_NE(b.Pixel(g->StartX + g->Curve->TimetoView(t), base + 4), kTick) << k.MaxTime << " " << t;
    // The whole second is labelled: some text right of its place.
    const int x1 = g->StartX + g->Curve->TimetoView(1000);
    bool label = false;
    for (int y = g->Height() - 11; y < g->Height(); ++y)
      for (int x = x1; x < x1 + 8; ++x) label |= (b.Pixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_TRUE(label) << k.MaxTime;
  }
}

TEST_F(ReverbGraph, TheControlPointsStandAtTheirTimesAndTheDecayStopsAtTheEdge) {
  tReverbGraph* g = Graph(5000);
  ASSERT_EQ(g->ControlPointWidth, kPoint);
  g->SetController(15, 0, 0.5f);   // column 50
  g->SetController(18, 0, 2.0f);   // column 200
  g->DrawGlyph();
  const int mid = kPoint / 2;
  EXPECT_EQ(g->BackBuffer().Pixel(g->StartX + 200 - mid + 1, (g->Height() - kPoint) / 2 + 1), kDecayColour);
  EXPECT_EQ(g->BackBuffer().Pixel(g->StartX + 50 - mid + 1, 1), kPreDelayColour);
  // A decay beyond the right edge keeps its point there.
  g->SetController(18, 0, 9.0f);
  g->DrawGlyph();
  EXPECT_EQ(g->BackBuffer().Pixel(g->Width() - 1, (g->Height() - kPoint) / 2 + 1), kDecayColour);
  EXPECT_EQ(g->BackBuffer().Pixel(g->Width() - kPoint, (g->Height() - kPoint) / 2 + 1), kDecayColour);
}

TEST_F(ReverbGraph, EveryTouchTakesAPointAndASlideReportsItsDistance) {
  tReverbGraph* g = Graph(5000);
  g->SetController(15, 0, 0.5f);  // the pre-delay point ends at column 50 + 10
  int changes = 0;
  g->OnChange = [&](ui::TObject*) { ++changes; };
  struct Case {
    int X;
    int Taken;
  };
  for (const Case& k : {Case{0, 1}, Case{59, 1}, Case{60, 0}, Case{480, 0}}) {
    g->Touch(k.X, 100);
    EXPECT_EQ(g->TouchedIndex, k.Taken) << k.X;
    g->Slide(k.X + 7, 100);
    EXPECT_EQ(g->DragDistance, 7);
    g->Slide(k.X + 4, 90);
    EXPECT_EQ(g->DragDistance, -3);
    g->Release();
    EXPECT_EQ(g->TouchedIndex, -1);
    g->Slide(k.X + 20, 90);
  }
  EXPECT_EQ(changes, 8) << "no slide after the release";
}

TEST_F(ReverbGraph, ControllersSetTheGraphAndTheFiltersColourIt) {
  tReverbGraph* g = Graph(5000);
  EXPECT_EQ(g->Curve->DecayTime, 5.0f);
  EXPECT_EQ(g->LPFilter, 1000.0f);
  EXPECT_EQ(g->HPFilter, 1000.0f);
  g->SetController(20, 0, 8000);
  g->SetController(20, 1, 120);
  g->SetController(46, 0, -6);
  g->SetController(55, 0, 4000);
  g->SetController(99, 0, 1);
  EXPECT_EQ(g->LPFilter, 8000.0f);
  EXPECT_EQ(g->HPFilter, 120.0f);
  EXPECT_FLOAT_EQ(g->ERLevel, DBToGain(-6));
  EXPECT_EQ(g->HiDamping, 4000.0f);
  g->SetFrequencyLUT(20, 0, &FrequencyTable());
  g->SetFrequencyLUT(20, 1, &FrequencyTable());
  g->SetFrequencyLUT(55, 0, &FrequencyTable());
  EXPECT_EQ(g->DampingLUT, &FrequencyTable());
  EXPECT_EQ(g->FilterColour(20, 20000), 0xFFFFFFFFu) << "open filters are white";
  EXPECT_EQ(g->FilterColour(20000, 20000), 0xFF0000FFu) << "a high low-cut is blue";
  EXPECT_EQ(g->FilterColour(20, 20), 0xFFFF0000u) << "a low high-cut is red";
}

TEST_F(ReverbGraph, TheFilterSlidersKnobsStandByTheirFrequencies) {
  gfx::TBitmap32 lo, hi;
  lo.SetSize(2 * kPoint, kPoint);
  hi.SetSize(2 * kPoint, kPoint);
  tReverbGraph* g = Graph(5000);
  auto* box = NewControl<tKXBevel32>(form.get(), "filterbox", 600, 10, 38, 200 + kPoint);
  auto* s = new tFilterSlider(box, g, &lo, &hi);
  EXPECT_EQ(s->Width(), kPoint + 2);
  EXPECT_EQ(s->Height(), 200 + kPoint);
  EXPECT_EQ(s->Name, "reverbfilter");
  // Raw 255 stands one pixel below the top of a 200-pixel travel.
  EXPECT_EQ(s->ValuePositions[0], 1);
  EXPECT_EQ(s->ValuePositions[1], 1);
  s->ChangeValue(0, 32);
  EXPECT_EQ(s->ValuePositions[0], 200);
  EXPECT_EQ(s->Value(), 0);
  s->ChangeValue(1, 20000);
  EXPECT_EQ(s->ValuePositions[1], 1);
  s->ChangeValue(1, 1000);
  EXPECT_GT(s->ValuePositions[1], 1);
  EXPECT_LT(s->ValuePositions[1], 200);
  EXPECT_EQ(s->CurveValue2, 1000.0f);
  // A touch takes the nearer knob; a slide upwards is a positive distance.
  s->Touch(5, 195);
  EXPECT_EQ(s->TouchedIndex, 0);
  s->Slide(5, 190);
  EXPECT_EQ(s->DragDistance, 5);
  s->Release();
  EXPECT_EQ(s->TouchedIndex, -1);
  s->Touch(5, s->ValuePositions[1] + kPoint / 2 + 2);
  EXPECT_EQ(s->TouchedIndex, 1);
  s->Release();
}

}  // namespace
