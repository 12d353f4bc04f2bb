// The side-chain filter curve with its two points: where the points are
// drawn, which a touch takes, how far a drag says it moved, a point beyond
// the table, and the picture.
#include <gtest/gtest.h>

#include <memory>

#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/processing/FiltersInteractive.h"
#include "screens/processing/dynamics/DynamicsGraphDrawing.h"
#include "support/ModelTestTree.h"
#include "support/ReferenceImage.h"

namespace {

// Drives a side-chain filter curve on a real form and checks where its two points land, which one
// a touch picks and what a drag reports. The fixture draws the point bitmaps and shows the form
// before adding a dynamics module to a test channel; a test then builds the curve through Curve().
// Frequencies are written straight into the module's controllers, so the curve must be told of the
// change and serviced before its BandRects or pixels mean anything.
class FiltersCurveTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitIndicators32();
    // Bitmaps 0 and 1 share one colour and go to band 0, 2 and 3 the other for band 1; the odd one
    // of each pair is drawn with the flag set.
    for (int i = 0; i < 4; ++i)
      dyngraph::DrawControlPoint(points[i], 12, i < 2 ? 0xFFFC02E7 : 0xFFFD5E11, i % 2 == 1);
    form = new ui::TForm(nullptr);
    form->SetBounds(0, 0, 220, 60);
    form->SetColor(0x202020);
    form->Show();
    gate = channel.AddModule(mtDynamics, 1);
  }
  // The curve goes first because its container belongs to the form. UpdateIndex is global, so it
  // is put back for the next test.
  void TearDown() override {
    curve.reset();
    delete form;
    sys::ProcessMessages();
    EQGraphList.UpdateIndex = -1;
  }
  tFiltersInteractive* Curve(tModule* m) {
    auto* container = new tIndicator32(form);
    container->SetBounds(10, 10, 200, 40);
    container->SetParent(form);
    curve = std::make_unique<tFiltersInteractive>(m, container, TRect{6, 0, 194, 40}, &points[0], &points[1],
                                                  &points[2], &points[3]);
    curve->OnChange = [this](ui::TObject*) { ++changes; };
    return curve.get();
  }
  // The gate's key filters: its bands 2 (high-cut) and 3 (low-cut) are
  // the curve's bands 0 and 1.
  void Frequencies(float band0, float band1) {
    gate->FindController(2, egFrequency)->Value = band0;
    gate->FindController(3, egFrequency)->Value = band1;
    curve->TallyChanged();
    Idle();
  }
  // Services the graph list until it reports no more work, then paints. The cap of 1000 passes
  // keeps a graph that never settles from hanging the test.
  void Idle() {
    for (int i = 0; i < 1000 && EQGraphList.Service_Changes(); ++i) {
    }
    form->PaintAll();
  }
  static int Centre(const gfx::TRect& r) { return (r.Left + r.Right) / 2; }

  modeltest::tHooksScope hooks;
  modeltest::tTestChannel channel{1, 0, 10};
  tModule* gate = nullptr;
  gfx::TBitmap32 points[4];
  ui::TForm* form = nullptr;
  std::unique_ptr<tFiltersInteractive> curve;
  int changes = 0;
};

}  // namespace

TEST_F(FiltersCurveTest, PointsSitAtTheirFrequenciesOnOneRow) {
  tFiltersInteractive* c = Curve(gate);
  // The container spans 10,10 to 210,50 on the form; only the top and right edges grow, to -2 and
  // 222.
  EXPECT_EQ(c->TouchRect, (gfx::TRect{10, -2, 222, 50}));  // 12 further right and up
  Frequencies(100, 8000);
  const gfx::TRect& low = c->BandRects[0];
  const gfx::TRect& high = c->BandRects[1];
  EXPECT_EQ(low.Width(), 12 + 24);
  EXPECT_EQ(low.Top, high.Top);
  EXPECT_NEAR(Centre(low), c->FrequencyToX(100), 1);
  EXPECT_NEAR(Centre(high), c->FrequencyToX(8000), 1);
  EXPECT_LT(Centre(low), Centre(high));
}

TEST_F(FiltersCurveTest, ATouchTakesTheNearerPoint) {
  tFiltersInteractive* c = Curve(gate);
  struct {
    const char* name;
    float band0, band1;
    int where;  // 0 midway, -1 far left, 1 far right, 2 just right of midway
    int band;
  } cases[] = {
      {"midway in the left half", 40, 450, 0, 0},
      {"midway in the right half", 2000, 16000, 0, 1},
      {"nearer the high-cut in the left half", 40, 400, 2, 1},
      {"far left of both", 2000, 16000, -1, 0},
      {"far right of both", 40, 400, 1, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Frequencies(k.band0, k.band1);
    const int c0 = Centre(c->BandRects[0]), c1 = Centre(c->BandRects[1]);
    ASSERT_LT(c0, c1);
    // Only a tie depends on the half of the curve it falls in; one pixel right of midway already
    // belongs to the right-hand point.
    int x = k.where == -1 ? 0 : k.where == 1 ? c->Width() - 1 : (c0 + c1) / 2 + (k.where == 2 ? 1 : 0);
    // An odd gap has no middle pixel: centres 50 and 81 give x = 65, 15 from one and 16 from the
    // other, which would not test a tie.
    if (k.where == 0 && (c1 - c0) % 2 != 0) GTEST_FAIL() << "no tie between " << c0 << " and " << c1;
    c->Touch(x, 20);
    EXPECT_EQ(c->BandTouched, k.band);
    c->Release();
    EXPECT_EQ(c->BandTouched, -1);
  }
}

TEST_F(FiltersCurveTest, DragsReportHorizontalStepsUntilReleased) {
  tFiltersInteractive* c = Curve(gate);
  Frequencies(100, 8000);
  c->MouseDown(ui::TMouseButton::mbLeft, ui::ssLeft, Centre(c->BandRects[1]), 20);
  ASSERT_EQ(c->BandTouched, 1);
  c->MouseMove(ui::ssLeft, Centre(c->BandRects[1]) - 7, 30);
  EXPECT_EQ(c->DragDistance, -7);
  c->MouseMove(ui::ssLeft, Centre(c->BandRects[1]) - 4, 2);
  // Each distance counts from the previous move, not from the press: -7 to -4 is 3. The rectangle
  // stays put meanwhile, as no frequency changes, and the vertical movement is ignored.
  EXPECT_EQ(c->DragDistance, 3);
  EXPECT_EQ(changes, 2);
  // The held point shows its touched picture, a size larger ring included.
  Idle();
  c->MouseUp(ui::TMouseButton::mbLeft, 0, 0, 0);
  EXPECT_EQ(c->BandTouched, -1);
  c->Slide(50, 20);
  EXPECT_EQ(changes, 2);
  // The curve itself writes nothing.
  EXPECT_FLOAT_EQ(gate->FindController(3, egFrequency)->Value, 8000);
}

TEST_F(FiltersCurveTest, APointBeyondTheTableIsNotDrawnAndKeepsItsPlace) {
  tFiltersInteractive* c = Curve(gate);
  Frequencies(100, 8000);
  // A copy, not a reference, or the later comparison would be of the rectangle with itself.
  const gfx::TRect before = c->BandRects[1];
  Frequencies(100, 30000);
  EXPECT_EQ(c->BandRects[1], before);
  auto count = [&](gfx::TColor32 colour) {
    int n = 0;
    const auto& s = form->Surface();
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) n += (s.Pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
  };
  EXPECT_EQ(count(0xFFFD5E11), 0);
  EXPECT_GT(count(0xFFFC02E7), 20);
}

TEST_F(FiltersCurveTest, CurveAsThePanelsShowIt) {
  tFiltersInteractive* c = Curve(gate);
  c->SetColor(0x101010);
  // The points are crossed here, band 0 lying to the right of band 1.
  Frequencies(6000, 150);
  // Held until after the comparison, so the picture includes the touched look of band 1.
  c->Touch(Centre(c->BandRects[1]), 20);
  ASSERT_EQ(c->BandTouched, 1);
  Idle();
  EXPECT_TRUE(testsupport::MatchesReference(form->Surface(), "tests/screens/processing/dynamics/reference",
                                            "key_filters_curve"));
  c->Release();
}
