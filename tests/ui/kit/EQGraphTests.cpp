// EQ graphs on a small channel of the model: coefficients read from the
// controllers, the deferral through the idle list, filter and EQ switches
// as the picture shows them.
#include "ui/kit/EQGraphs.h"

#include <memory>

#include <gtest/gtest.h>

#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "support/ModelTestTree.h"
#include "support/ReferenceImage.h"

using modeltest::tHooksScope;
using modeltest::tTestChannel;

namespace {

// Fixture with one channel that has an EQ and a filter module. A test changes controllers with
// Set, tells the graph through TallyChanged and lets Idle do the computing before it looks at
// samples or pixels.
class EQGraphTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitIndicators32();
    form = new ui::TForm(nullptr);
    form->SetBounds(0, 0, 240, 200);
    form->SetColor(0x202020);
    form->Show();
    eq = channel.AddModule(mtEQ);
    filters = channel.AddModule(mtInputFilters);
  }
  void TearDown() override {
    // The graphs go before the form, because each was given an indicator that the form owns.
    graphs.clear();
    delete form;
    sys::ProcessMessages();
    // The list is global. An index of -1 means that no graph is waiting, so the next test starts
    // without a pending scan.
    EQGraphList.UpdateIndex = -1;
  }
  // Either module may be null, which leaves out its part of the graph. The vector owns the graph,
  // and the returned pointer is valid until graphs is cleared. The fixed width of 200 is also the
  // number of samples that a finished curve reports.
  tEQGraph* Graph(tModule* filt, tModule* e, int height = 60, int top = 10) {
    auto* container = new tIndicator32(form);
    container->SetBounds(10, top, 200, height);
    container->SetParent(form);
    graphs.push_back(std::make_unique<tEQGraph>(filt, TRect{0, 0, 200, height}, container, e));
    return graphs.back().get();
  }
  // Writes the value straight into the controller, so the graph has to be told with TallyChanged
  // afterwards. A missing controller ends only this helper, not the test that called it, though
  // the test still fails.
  void Set(tModule* m, uint8_t band, uint8_t parameter, float v) {
    tController* c = m->FindController(band, parameter);
    ASSERT_NE(c, nullptr) << int(band) << "/" << int(parameter);
    c->Value = v;
  }
  // Runs the idle service until no graph waits.
  void Idle() {
    // The limit of 1000 calls turns a graph that never finishes into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 1000 && EQGraphList.Service_Changes(); ++i) {
    }
  }
  // Paints the whole form first, then compares without the alpha byte. Only exact matches count,
  // so blended pixels at the edge of a line are left out.
  int CountColour(gfx::TColor32 c) {
    form->PaintAll();
    int n = 0;
    const auto& s = form->Surface();
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) n += (s.Pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
    return n;
  }

  // Declared before the channel, so the hooks are in place when the channel is built and are still
  // there when it is destroyed.
  tHooksScope hooks;
  tTestChannel channel{1, 0, 10};
  tModule* eq = nullptr;
  tModule* filters = nullptr;
  ui::TForm* form = nullptr;
  std::vector<std::unique_ptr<tEQGraph>> graphs;
};

}  // namespace

TEST_F(EQGraphTest, GainsAreDrawnWithinEighteenDecibels) {
  tEQGraph* g = Graph(nullptr, eq);
  ASSERT_TRUE(g->ParametricCurve);
  EXPECT_EQ(g->ParametricCurve->nBands, 4);  // a mono input
  EXPECT_FALSE(g->BlueFiltersCurve);
  Set(eq, 1, egGain, 24);
  g->TallyChanged();
  // The limit applies to the graph's coefficient; the controller itself was set to 24.
  EXPECT_EQ(g->ParametricCurve->EQCoeffs[1][ecGain], 18);
  Idle();
  // The sample nearest the band's frequency reads the clamped gain.
  const int x = g->FrequencyToX(1600) - g->ParametricCurve->rView.Left;
  // FrequencyToX includes the view's left edge, which was taken off to get a sample index. 18 dB
  // is 180 in Data, and the margin of 2 allows for a sample that is not exactly at 1600 Hz.
  EXPECT_NEAR(g->ParametricCurve->Data[size_t(x)], 180, 2);
  Set(eq, 2, egGain, -30);
  g->TallyChanged();
  EXPECT_EQ(g->ParametricCurve->EQCoeffs[2][ecGain], -18);
}

TEST_F(EQGraphTest, AChangeOnlyMarksUntilTheIdleServiceComes) {
  tEQGraph* g = Graph(filters, eq);
  EXPECT_FALSE(g->Changed);
  Set(eq, 0, egGain, 6);
  g->TallyChanged();
  EXPECT_TRUE(g->Changed);
  // The old samples are declared stale at once, but none is computed until the idle service runs.
  EXPECT_EQ(g->ParametricCurve->nSamplesUpdated, 0);
  EXPECT_EQ(EQGraphList.UpdateIndex, 0);
  Idle();
  EXPECT_FALSE(g->Changed);
  EXPECT_EQ(g->ParametricCurve->nSamplesUpdated, 200);
  EXPECT_EQ(EQGraphList.UpdateIndex, -1);
  EXPECT_FALSE(EQGraphList.Service_Changes());
}

TEST_F(EQGraphTest, MarkingRestartsTheScanAndDisabledGraphsLoseTheirMark) {
  tEQGraph* a = Graph(nullptr, eq, 40, 0);
  tEQGraph* b = Graph(nullptr, eq, 40, 50);
  tEQGraph* c = Graph(nullptr, eq, 40, 100);
  (void)b;
  c->Repaint();
  // Only the third graph is marked. The two calls pass the unmarked graphs 0 and 1 and leave the
  // scan at 2.
  EXPECT_TRUE(EQGraphList.Service_Changes());
  EXPECT_TRUE(EQGraphList.Service_Changes());
  EXPECT_EQ(EQGraphList.UpdateIndex, 2);
  a->SetEnabled(false);
  // Marking graph 0 sends the scan back to the start even though that graph is disabled. Without
  // the restart, a mark behind the current index would be missed.
  a->Repaint();
  EXPECT_EQ(EQGraphList.UpdateIndex, 0);
  Idle();
  EXPECT_FALSE(a->Changed);
  EXPECT_EQ(a->ParametricCurve->nSamplesUpdated, 0);  // skipped, not computed
  EXPECT_FALSE(c->Changed);
  EXPECT_EQ(c->ParametricCurve->nSamplesUpdated, 200);
}

TEST_F(EQGraphTest, ALowFilterGraphShowsOnlyTheKneeAndNoTicks) {
  tEQGraph* low = Graph(filters, nullptr, 20);
  ASSERT_TRUE(low->BlueFiltersCurve);
  // Read in tenths of a decibel like the samples, this range is only -6 to -3 dB, the part around
  // the corner of a filter.
  EXPECT_EQ(low->BlueFiltersCurve->yMin, -60);
  EXPECT_EQ(low->BlueFiltersCurve->yMax, -30);
  EXPECT_EQ(CountColour(low->FiltersColours[0]) + CountColour(low->FiltersColours[1]), 0);
  // This removes the low graph from the count that follows; its container stays on the form, which
  // owns it.
  graphs.clear();
  tEQGraph* tall = Graph(filters, nullptr, 40);
  EXPECT_EQ(tall->BlueFiltersCurve->yMax, 20);
  Set(filters, 0, egFrequency, 8000);
  Set(filters, 1, egFrequency, 100);
  tall->TallyChanged();
  Idle();
  // The count is exact, so the two ticks must stay clear of each other; 8000 and 100 Hz put them
  // far apart.
  EXPECT_EQ(CountColour(tall->FiltersColours[0]), 4);
  EXPECT_EQ(CountColour(tall->FiltersColours[1]), 4);
}

TEST_F(EQGraphTest, SwitchesDarkenTheirOutlines) {
  tEQGraph* g = Graph(filters, eq);
  Set(filters, 0, egBandOn, 1);
  Set(filters, 1, egBandOn, 1);
  Set(filters, 0, egFrequency, 5000);
  Set(filters, 1, egFrequency, 80);
  Set(eq, 0, egEQIn, 1);
  g->TallyChanged();
  Idle();
  const gfx::TColor32 filterOn = gfx::Color32(255, 0, 0), filterOff = gfx::Color32(160, 0, 0);
  const gfx::TColor32 eqOn = gfx::Color32(0, 255, 64), eqOff = gfx::Color32(0, 160, 64);
  EXPECT_GT(CountColour(filterOn), 0);
  EXPECT_GT(CountColour(eqOn), 0);
  EXPECT_EQ(CountColour(eqOff), 0);
  Set(filters, 0, egBandOn, 0);
  Set(filters, 1, egBandOn, 0);
  Set(eq, 0, egEQIn, 0);
  g->TallyChanged();
  Idle();
  EXPECT_EQ(CountColour(filterOn), 0);
  EXPECT_GT(CountColour(filterOff), 0);
  EXPECT_EQ(CountColour(eqOn), 0);
  EXPECT_GT(CountColour(eqOff), 0);
}

TEST_F(EQGraphTest, GoingControllersLeaveTheGraphIntact) {
  tEQGraph* g = Graph(filters, eq);
  channel.Clear();  // the modules and their controllers go first
  // The graph outlives its modules here and has to forget them, since the calls below would
  // otherwise use freed memory. The fixture's own eq and filters still hold the old addresses and
  // must not be passed to Set after this.
  EXPECT_EQ(g->EQModule, nullptr);
  g->TallyChanged();
  Idle();
  graphs.clear();  // and the graph after them
}

TEST_F(EQGraphTest, GraphAsTheStripShowsIt) {
  tEQGraph* g = Graph(filters, eq, 80);
  Set(eq, 0, egEQIn, 1);
  Set(eq, 0, egGain, 9);
  Set(eq, 1, egGain, -6);
  Set(eq, 2, egType, eqLowShelf);
  Set(eq, 2, egGain, 4);
  Set(filters, 0, egBandOn, 1);
  Set(filters, 0, egFrequency, 12000);
  Set(filters, 1, egBandOn, 1);
  Set(filters, 1, egFrequency, 60);
  g->TallyChanged();
  // The form is painted only when the idle service has finished, as a picture taken earlier would
  // not have the complete curves.
  Idle();
  form->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(form->Surface(), "tests/ui/kit/reference", "kit_eq_graph"));
}
