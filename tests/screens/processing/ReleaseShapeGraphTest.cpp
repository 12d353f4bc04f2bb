// The release-shape picture of a rack channel panel: its attack and release
// curves by their formulas, the picture an operator sees, and a curve that
// cannot be drawn reported once in the log while the rest still shows.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/lib/Utils.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/processing/ReleaseShapeGraphs.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

constexpr int kW = 100, kH = 42;
constexpr gfx::TColor kPanelColour = 0x402020;

class ReleaseShapeGraph : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<ui::TForm>(nullptr);
    form->SetBounds(0, 0, kW + 20, kH + 20);
    form->SetColor(gfx::clBlack);
    bevel = new tIndicator32(form.get());
    bevel->SetBounds(10, 10, kW, kH);
    bevel->SetColor(kPanelColour);
    bevel->SetParent(form.get());
    graph = new tReleaseShapeGraph(bevel);
  }
  // The picture as painted on the form, the graph's bounds only.
  gfx::TBitmap32 Shot() {
    form->PaintAll();
    gfx::TBitmap32 shot;
    shot.SetSize(graph->Width(), graph->Height());
    shot.CopyPixels(0, 0, graph->BoundsRect(), form->Surface());
    return shot;
  }
  static int CountColour(const gfx::TBitmap32& b, gfx::TColor c, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = x0; x < x1; ++x) n += (b.Pixel(x, y) & 0xFFFFFF) == (gfx::Color32(c) & 0xFFFFFF);
    return n;
  }

  std::unique_ptr<ui::TForm> form;
  tIndicator32* bevel = nullptr;
  tReleaseShapeGraph* graph = nullptr;
};

TEST_F(ReleaseShapeGraph, TakesTheBevelsPlaceWithAFifthForTheAttack) {
  EXPECT_FALSE(bevel->Visible());
  EXPECT_TRUE(graph->Visible());
  EXPECT_EQ(graph->BoundsRect(), bevel->BoundsRect());
  EXPECT_EQ(graph->Parent(), form.get());
  EXPECT_EQ(graph->ReleaseShape(), 1.0f);
  EXPECT_EQ(graph->AttackCurve->nSamples, kW / 5);
  EXPECT_EQ(graph->ReleaseCurve->nSamples, kW - kW / 5 - 2);
  EXPECT_EQ(graph->AttackCurve->rView, (TRect{1, 1, 1 + kW / 5, 1 + kH}));
  EXPECT_EQ(graph->ReleaseCurve->rView, (TRect{kW / 5, 1, kW / 5 + kW - kW / 5 - 2, 1 + kH}));
  // The attack rises from below the floor towards 0.8 of the height.
  const float top = float(kH - 2);
  EXPECT_NEAR(graph->AttackCurve->Data[0], -0.2f * top, 1e-4);
  EXPECT_LT(graph->AttackCurve->Data[19], 0.8f * top);
  EXPECT_NEAR(graph->AttackCurve->Data[19], 0.8f * top, 0.01f * top);
}

TEST_F(ReleaseShapeGraph, TheShapeBendsTheDecayAroundAStraightLine) {
  const auto& c = *graph->ReleaseCurve;
  const int m = c.nSamples, mid = m / 2;
  const float top = 0.8f * c.yMax;
  struct Case {
    float shape;
    int sign;  // of the middle sample against the straight line
  };
  for (const Case& k : std::vector<Case>{{0.5f, 0}, {1.0f, 1}, {2.0f, 1}, {0.2f, -1}, {0.0f, -1}}) {
    SCOPED_TRACE(k.shape);
    graph->SetReleaseShape(k.shape);
    EXPECT_EQ(graph->ReleaseShape(), k.shape);
    EXPECT_FLOAT_EQ(c.Data[0], top);
    const float straight = top * (1 - float(mid) / float(m));
    if (k.sign == 0) {
      for (int i = 0; i < m; ++i) EXPECT_NEAR(c.Data[size_t(i)], top * (1 - float(i) / float(m)), 1e-3);
    } else {
      EXPECT_GT(k.sign * (c.Data[size_t(mid)] - straight), 1.0f);
    }
    // Every shape falls, never rises.
    for (int i = 1; i < m; ++i) EXPECT_LE(c.Data[size_t(i)], c.Data[size_t(i - 1)]);
  }
}

TEST_F(ReleaseShapeGraph, AStraightReleaseRunsFromFourFifthsOfTheHeightToTheBottomRight) {
  graph->SetReleaseShape(0.5f);
  const gfx::TBitmap32 shot = Shot();
  const auto& c = *graph->ReleaseCurve;
  const gfx::TColor32 release = gfx::Color32(gfx::TColor(0xFFFF00)) & 0xFFFFFF;
  // The line's first column at 0.8 of the height, its last on the bottom rows.
  EXPECT_EQ(shot.Pixel(c.XtoView(0), c.YtoView(c.Data[0])) & 0xFFFFFF, release);
  const int last = c.nSamples - 1;
  EXPECT_EQ(shot.Pixel(c.XtoView(last - 1), c.YtoView(c.Data[size_t(last - 1)])) & 0xFFFFFF, release);
  EXPECT_GE(c.YtoView(c.Data[size_t(last - 1)]), kH - 3);
  // The frame and the brighter attack area.
  EXPECT_EQ(shot.Pixel(0, 0) & 0xFFFFFF, gfx::Color32(gfx::TColor(0x646400)) & 0xFFFFFF);
  EXPECT_EQ(shot.Pixel(kW - 1, kH - 1) & 0xFFFFFF, gfx::Color32(gfx::TColor(0x646400)) & 0xFFFFFF);
  EXPECT_EQ(shot.Pixel(kW / 5 - 3, kH - 4) & 0xFFFFFF, gfx::Color32(ScaleColour(kPanelColour, 1.5)) & 0xFFFFFF);
  EXPECT_EQ(shot.Pixel(kW - 4, 3) & 0xFFFFFF, gfx::Color32(kPanelColour) & 0xFFFFFF);
  EXPECT_GT(CountColour(shot, 0xFFA090, 0, kW / 5 + 1), kW / 10 - 2);
}

TEST_F(ReleaseShapeGraph, PictureOfTheReleaseShape) {
  graph->SetReleaseShape(1.5f);
  EXPECT_TRUE(testsupport::MatchesReference(Shot(), "tests/screens/processing/reference", "release_shape_graph"));
}

TEST_F(ReleaseShapeGraph, ACurveThatCannotBeDrawnIsLoggedOnceAndTheRestStillShows) {
  std::vector<std::string> logged;
  sys::HWND window = sys::AllocateHWnd([&](sys::TMessage& m) {
    if (m.Msg == sys::UM_LOG) logged.push_back(*reinterpret_cast<std::string*>(m.LParam));
  });
  MainWindowHandle.store(window);
  graph->SetReleaseShape(std::nanf(""));
  gfx::TBitmap32 shot = Shot();
  Shot();
  MainWindowHandle.store(0);
  sys::DeallocateHWnd(window);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("Release shape graph"), std::string::npos);
  // The attack curve and the frame are still on the screen, the release not.
  EXPECT_GT(CountColour(shot, 0xFFA090, 0, kW / 5 + 1), kW / 10 - 2);
  EXPECT_EQ(CountColour(shot, 0xFFFF00, 0, kW), 0);
  EXPECT_EQ(shot.Pixel(0, 0) & 0xFFFFFF, gfx::Color32(gfx::TColor(0x646400)) & 0xFFFFFF);
  // A drawable shape draws again.
  graph->SetReleaseShape(0.5f);
  EXPECT_GT(CountColour(Shot(), 0xFFFF00, 0, kW), kW / 2);
}

}  // namespace
