// The drawn dynamics graphs: the transfer curves of compressor and gate by
// threshold, ratio, knee and range; the envelope's segments with and
// without hold and their times; which point a touch takes, how far a drag
// says it moved, and the pictures.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/processing/dynamics/CompressorGraphs.h"
#include "screens/processing/dynamics/EnvelopeGraphs.h"
#include "screens/processing/dynamics/GateGraphs.h"
#include "support/ReferenceImage.h"

namespace {

using Points = std::vector<gfx::TPoint>;

// Fixture that builds real graph controls on a shown form. A test makes a graph through Graph(),
// then either calls its calculations directly, paints the form and reads pixels or rectangles, or
// feeds it mouse events and watches the changes counter.
class DynamicsGraphTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitIndicators32();
    // Both point pictures are 14 pixels in size, and the expected plot widths and touch areas
    // below depend on that number.
    dyngraph::DrawControlPoint(normal, 14, 0xFF5AB4FF, false);
    dyngraph::DrawControlPoint(touched, 14, 0xFF5AB4FF, true);
    form = new ui::TForm(nullptr);
    form->SetBounds(0, 0, 460, 240);
    form->SetColor(0x202020);
    form->Show();
  }
  // The graphs hold pointers to the two bitmaps, so the form is deleted here, while the fixture's
  // members still exist. Messages still queued are handled before the next test starts.
  void TearDown() override {
    delete form;
    sys::ProcessMessages();
  }
  tIndicator32* Container(int left, int top, int width, int height) {
    auto* c = new tIndicator32(form);
    c->SetBounds(left, top, width, height);
    c->SetParent(form);
    return c;
  }
  // Builds a graph over a fresh container and checks the takeover: the container is hidden and the
  // graph has its parent and bounds. The extra arguments go to the graph's constructor; the
  // envelope uses this for its hold flag. The touched picture is passed before the normal one.
  template <class G, class... More>
  G* Graph(int left, int top, int width, int height, More... more) {
    tIndicator32* c = Container(left, top, width, height);
    auto* g = new G(c, &touched, &normal, more...);
    g->OnChange = [this](ui::TObject*) { ++changes; };
    EXPECT_FALSE(c->Visible());
    EXPECT_EQ(g->Parent(), form);
    EXPECT_EQ(g->BoundsRect(), c->BoundsRect());
    return g;
  }

  gfx::TBitmap32 normal, touched;
  ui::TForm* form = nullptr;
  int changes = 0;
};

struct tCurveCase {
  const char* name;
  float threshold, ratio;
  int knee;
  Points points;
  // Expected value of the out parameter, which is the height of the curve at the right edge and so
  // equals the last point's Y.
  int R;
};

// The plot spans 60 dB on both axes. For the hard knee, -20 dB lies 40/60 along: x = 43 + 66.7,
// about 110, and y = 115 - 66, or 49. At 0 dB in, the output is -20 + 20/4 = -15 dB, giving y =
// 41. A hard knee still yields a start and an end point, so the threshold appears twice. The soft
// knee is sampled every two columns from 88 to 98, around the threshold at 93.
TEST_F(DynamicsGraphTest, CompressorCurveFollowsThresholdRatioAndKnee) {
  // Left 43, bottom 115, top 16, right 143.
  const tCurveCase cases[] = {
      {"hard knee", -20, 4, 0, {{43, 115}, {110, 49}, {110, 49}, {143, 41}}, 41},
      {"threshold at 0 dB", 0, 3, 0, {{43, 115}, {143, 16}, {143, 16}, {143, 16}}, 16},
      {"soft knee",
       -30,
       2,
       1,
       {{43, 115}, {88, 70}, {90, 68}, {92, 66}, {94, 65}, {96, 63}, {98, 62}, {143, 40}},
       40},
  };
  tCompressorGraph* g = Graph<tCompressorGraph>(10, 10, 220, 140);
  for (const tCurveCase& c : cases) {
    SCOPED_TRACE(c.name);
    g->Threshold = c.threshold;
    g->Ratio = c.ratio;
    g->Knee = c.knee;
    int R = 0;
    EXPECT_EQ(g->ResponsePoints(43, 115, 16, 143, R), c.points);
    EXPECT_EQ(R, c.R);
  }
}

// Knee 2 reaches 10 columns to either side of the threshold, twice as far as knee 1. With the
// threshold at -60 dB, on the left edge at 43, it would start at 33 and ends at 53. At 0 dB in,
// the output is -60 + 60/4 = -45 dB, a quarter of the way up, at y = 90.
TEST_F(DynamicsGraphTest, AWideKneeAtTheBottomStartsInsideThePlot) {
  tCompressorGraph* g = Graph<tCompressorGraph>(10, 10, 220, 140);
  g->Threshold = -60;
  g->Ratio = 4;
  g->Knee = 2;
  int R = 0;
  const Points p = g->ResponsePoints(43, 115, 16, 143, R);
  ASSERT_GE(p.size(), 3u);
  // The knee starts below the plot: no line in from the bottom left.
  EXPECT_NE(p.front(), (gfx::TPoint{43, 115}));
  for (const gfx::TPoint& q : p) {
    EXPECT_LT(q.Y, 115);
    EXPECT_LE(q.X, 143);
  }
  EXPECT_EQ(p[p.size() - 2], (gfx::TPoint{53, 112}));  // the knee's end
  EXPECT_EQ(p.back(), (gfx::TPoint{143, 90}));
  EXPECT_EQ(R, 90);
}

TEST_F(DynamicsGraphTest, PlotSizeFollowsTheControlAndThePointPicture) {
  tCompressorGraph* c = Graph<tCompressorGraph>(10, 10, 220, 140);
  EXPECT_EQ(c->GraphLeft, 43);
  // The width alone would allow 220 - 14 - 68 = 138, so the smaller limit set by the height wins.
  // The narrow graph below is the opposite case, with 98 from its width.
  EXPECT_EQ(c->GraphWidth, 124);  // limited by the height
  tCompressorGraph* narrow = Graph<tCompressorGraph>(10, 10, 180, 200);
  EXPECT_EQ(narrow->GraphWidth, 180 - 14 - 68);
  tGateGraph* gate = Graph<tGateGraph>(10, 10, 150, 140);
  EXPECT_EQ(gate->Name, "gatecurve");
  // The compressor's width rule would leave only 68 here; the gate sets aside less room beside its
  // plot.
  EXPECT_EQ(gate->GraphWidth, 107);
  EXPECT_EQ(c->ControlType, 22);
}

// The points run from right to left. Above the threshold output equals input; at -20 dB (x = 110)
// the curve falls by 40 of 60 dB, about 67 rows, from 49 to 116. The left end lands at 183, below
// the plot, so the points are not clipped to it. With range 0 the drop vanishes and the threshold
// points coincide.
TEST_F(DynamicsGraphTest, GateCurveDropsByTheRangeAtTheThreshold) {
  tGateGraph* g = Graph<tGateGraph>(10, 10, 220, 140);
  g->Threshold = -20;
  g->Range = 40;
  EXPECT_EQ(g->ResponsePoints(43, 116, 16, 143), (Points{{143, 16}, {110, 49}, {110, 116}, {43, 183}}));
  g->Threshold = 0;
  g->Range = 0;
  EXPECT_EQ(g->ResponsePoints(43, 116, 16, 143), (Points{{143, 16}, {143, 16}, {143, 16}, {43, 116}}));
}

// Each control point sits in the middle of its segment: (8 + 13) / 2 = 10, (13 + 103) / 2 = 58 and
// (103 + 194) / 2 = 148, rounded down. Its rectangle is 38 pixels square, 12 more than the picture
// on each side, and may reach past the control's left edge. Without hold, xh equals xa and the
// hold rectangle is empty, while release keeps index 2.
TEST_F(DynamicsGraphTest, EnvelopeSegmentsAndAreasWithAndWithoutHold) {
  tEnvelopeGraph* held = Graph<tEnvelopeGraph>(10, 10, 200, 80, true);
  EXPECT_FLOAT_EQ(held->HoldTime, 0.2f);
  auto e = held->Edges();
  EXPECT_EQ(e.x0, 8);
  EXPECT_EQ(e.xa, 13);
  EXPECT_EQ(e.xh, 103);
  EXPECT_EQ(e.xr, 194);
  form->PaintAll();
  EXPECT_EQ(held->ControlPointRects[0], (gfx::TRect{-9, 15, 29, 53}));
  EXPECT_EQ(held->ControlPointRects[1], (gfx::TRect{39, 15, 77, 53}));
  EXPECT_EQ(held->ControlPointRects[2], (gfx::TRect{129, 15, 167, 53}));

  tEnvelopeGraph* plain = Graph<tEnvelopeGraph>(10, 100, 200, 80, false);
  EXPECT_FLOAT_EQ(plain->HoldTime, 0);
  plain->SetHold(0.5f);  // no hold to set
  EXPECT_FLOAT_EQ(plain->HoldTime, 0);
  e = plain->Edges();
  EXPECT_EQ(e.xa, 17);
  EXPECT_EQ(e.xh, 17);
  form->PaintAll();
  EXPECT_TRUE(plain->ControlPointRects[1].IsEmpty());
  EXPECT_EQ(plain->ControlPointRects[2], (gfx::TRect{86, 15, 124, 53}));
}

// The unit follows the size of the value, and so do the decimals: 10 ms still has two, 200 ms has
// none.
TEST_F(DynamicsGraphTest, TimesAreWrittenWithTheirUnits) {
  const struct {
    float seconds;
    const char* text;
  } cases[] = {{0.01f, "10.00 mS"}, {0.2f, "200 mS"}, {1.5f, "1.50 S"}, {0.0005f, "500 uS"}, {0.005f, "5.00 mS"}};
  for (const auto& c : cases) EXPECT_EQ(tEnvelopeGraph::TimeText(c.seconds), c.text) << c.seconds;
}

struct tDragCase {
  const char* name;
  int graph;  // 0 compressor, 1 gate, 2 envelope with hold, 3 envelope without
  gfx::TPoint touch, slide;
  int index;     // the point taken, -1 none
  int distance;  // of the drag step (when a point was taken)
};

// The compressor's threshold is dragged sideways and its ratio vertically; the other axis is
// ignored, so {2, 130} to {9, 100} gives 7. The plot's end belongs to the ratio: 166 takes the
// threshold, 167 the ratio. Release counts backwards, 148 to 140 giving 8.
TEST_F(DynamicsGraphTest, TouchesTakeAPointAndDragsMeasureIt) {
  // Compressor and gate plots end at x = 43 + 124 = 167; the envelope's
  // points lie at 10, 58 and 148 (with hold), 12 and 105 (without).
  const tDragCase cases[] = {
      {"threshold, far left", 0, {2, 130}, {9, 100}, 0, 7},
      {"threshold, just inside the edge", 0, {166, 20}, {160, 20}, 0, -6},
      {"ratio, at the edge", 0, {167, 20}, {170, 28}, 1, 8},
      {"ratio, right of the plot", 0, {210, 130}, {200, 120}, 1, -10},
      {"gate anywhere", 1, {200, 5}, {190, 50}, 0, -10},
      {"attack", 2, {10, 34}, {14, 34}, 0, 4},
      {"hold", 2, {58, 30}, {50, 40}, 1, -8},
      {"release, moved left lengthens", 2, {148, 34}, {140, 34}, 2, 8},
      {"above every point", 2, {58, 5}, {70, 5}, -1, 0},
      {"no hold area without hold", 3, {60, 34}, {70, 34}, -1, 0},
      {"release without hold", 3, {100, 34}, {110, 34}, 2, -10},
  };
  for (const tDragCase& c : cases) {
    SCOPED_TRACE(c.name);
    tDynamicsGraph* g = nullptr;
    switch (c.graph) {
      case 0: g = Graph<tCompressorGraph>(10, 10, 220, 140); break;
      case 1: g = Graph<tGateGraph>(10, 10, 220, 140); break;
      default: g = Graph<tEnvelopeGraph>(10, 10, 200, 80, c.graph == 2); break;
    }
    // The counter belongs to the fixture and the graph is new for each case, so both start from
    // zero here; a touch that misses must leave them there.
    changes = 0;
    g->DragDistance = 0;
    g->MouseDown(ui::TMouseButton::mbLeft, ui::ssLeft, c.touch.X, c.touch.Y);
    EXPECT_EQ(g->TouchedIndex, c.index);
    g->MouseMove(ui::ssLeft, c.slide.X, c.slide.Y);
    EXPECT_EQ(changes, c.index >= 0 ? 1 : 0);
    EXPECT_EQ(g->DragDistance, c.distance);
    if (c.index >= 0) {
      EXPECT_EQ(g->TouchPoint, c.slide);
    }
    // Moving without the button drags nothing.
    g->MouseMove(0, c.slide.X + 20, c.slide.Y + 20);
    EXPECT_EQ(changes, c.index >= 0 ? 1 : 0);
    g->MouseUp(ui::TMouseButton::mbLeft, 0, c.slide.X, c.slide.Y);
    EXPECT_EQ(g->TouchedIndex, -1);
    // Released, a slide moves nothing.
    g->Slide(c.slide.X + 5, c.slide.Y + 5);
    EXPECT_EQ(changes, c.index >= 0 ? 1 : 0);
    delete g;
  }
}

TEST_F(DynamicsGraphTest, TitleIsCutToThirtyCharacters) {
  tCompressorGraph* g = Graph<tCompressorGraph>(10, 10, 220, 140);
  g->SetTitle("Compressor of channel forty-two, left leg");
  EXPECT_EQ(g->Title, "Compressor of channel forty-tw");
}

TEST_F(DynamicsGraphTest, SwitchedOnTheCurvesTakeTheirColours) {
  tCompressorGraph* c = Graph<tCompressorGraph>(10, 10, 220, 140);
  tGateGraph* g = Graph<tGateGraph>(235, 10, 220, 140);
  // Counts pixels of exactly this colour, leaving alpha out of the comparison.
  auto count = [](const gfx::TBitmap32& b, gfx::TColor32 colour) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) n += (b.Pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
  };
  // The first paint is done switched off and proves that the on colour is absent beforehand, so
  // the later counts can only come from SetOn.
  form->PaintAll();
  EXPECT_EQ(count(c->BackBuffer(), c->LineColours[true]), 0);
  EXPECT_GT(count(c->BackBuffer(), c->LineColours[false]), 20);
  c->SetOn(true);
  g->SetOn(true);
  form->PaintAll();
  EXPECT_GT(count(c->BackBuffer(), c->LineColours[true]), 20);
  EXPECT_GT(count(g->BackBuffer(), g->LineColours[true]), 20);
  EXPECT_GT(count(c->BackBuffer(), c->PolyColours[true]), 500);
}

// One reference picture covers all the graphs: three switched on and the envelope without hold
// left off, each at its own place on the form.
TEST_F(DynamicsGraphTest, GraphsAsThePanelsShowThem) {
  tCompressorGraph* c = Graph<tCompressorGraph>(4, 4, 220, 140);
  c->SetOn(true);
  c->SetThreshold(-24);
  c->SetRatio(4);
  c->SetKnee(1);
  c->SetTitle("comp");
  tGateGraph* g = Graph<tGateGraph>(232, 4, 170, 140);
  g->SetOn(true);
  g->SetThreshold(-40);
  g->SetRange(30);
  tEnvelopeGraph* held = Graph<tEnvelopeGraph>(4, 150, 220, 80, true);
  held->SetOn(true);
  held->SetAttack(0.02f);
  tEnvelopeGraph* plain = Graph<tEnvelopeGraph>(232, 150, 220, 80, false);
  plain->SetRelease(0.5f);
  // A point held while drawing shows its touched picture.
  plain->Touch(20, 34);
  ASSERT_EQ(plain->TouchedIndex, 0);
  form->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(form->Surface(), "tests/screens/processing/dynamics/reference",
                                            "dynamics_graphs"));
  plain->Release();
}

}  // namespace
