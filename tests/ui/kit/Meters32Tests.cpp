#include <gtest/gtest.h>

#include <random>

#include "KitFormFixture.h"
#include "KitGlyphs.h"
#include "ui/kit/Meters32.h"

using kittest::KitFormTest;

namespace {

class MeterTest : public KitFormTest {
protected:
  tVMeter32* Meter(const char* name = "Meter") {
    auto* m = Add<tVMeter32>(name, gfx::Bounds(20, 20, 10, 200));
    m->SetGradSize(0);
    return m;
  }
  // The colour in the meter's middle column at a raw level's row.
  gfx::TColor32 RowColour(tVMeter32* m, int raw) {
    return At(m->MeterRect.Left + 2, m->Top() + m->ValueToPixels(raw) - 1);
  }
  static gfx::TColor32 C(TColor c) { return gfx::Color32(c); }
};

const TColor kGreenOff = 0x003F00, kYellowOff = 0x003F3F, kRedOff = 0x00003F;

}  // namespace

TEST_F(MeterTest, SegmentsLightByLevel) {
  tVMeter32* m = Meter();
  struct Case {
    int value;
    TColor green, yellow, red;
  } cases[] = {
      {135, kGreenOff, kYellowOff, kRedOff},
      {200, gfx::clLime, kYellowOff, kRedOff},
      {230, gfx::clLime, gfx::clYellow, kRedOff},
      {255, gfx::clLime, gfx::clYellow, gfx::clRed},
  };
  for (const Case& c : cases) {
    m->SetValue(c.value);
    form->PaintAll();
    EXPECT_EQ(RowColour(m, 180), C(c.green)) << c.value;
    EXPECT_EQ(RowColour(m, 226), C(c.yellow)) << c.value;
    EXPECT_EQ(RowColour(m, 246), C(c.red)) << c.value;
  }
}

TEST_F(MeterTest, ChangesWithinOneRowAreSilent) {
  auto* m = Add<tVMeter32>("Short", gfx::Bounds(20, 20, 10, 66));
  int events = 0;
  m->OnValueChange = [&](ui::TObject*) { ++events; };
  // 63 rows for 119 steps: some neighbours share a row.
  int v = 200;
  while (m->ValueToPixels(v) != m->ValueToPixels(v + 1)) ++v;
  m->SetValue(v);
  ASSERT_EQ(events, 1);
  m->SetValue(v + 1);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(m->Value(), v + 1);
  m->SetValue(300);
  EXPECT_EQ(m->Value(), 255);
  EXPECT_EQ(m->PreviousValue, v + 1);
}

TEST_F(MeterTest, LevelChangesDrawOnlyTheirBand) {
  tVMeter32* m = Meter();
  m->SetValue(150);
  form->PaintAll();
  gfx::TBitmap32 before;
  before.Assign(form->Surface());
  m->SetValue(220);
  EXPECT_TRUE(form->DirtyRect().IsEmpty()) << "nothing is left for a repaint";
  const int lo = m->Top() + m->ValueToPixels(220), hi = m->Top() + m->ValueToPixels(150);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) {
      const bool inBand = y >= lo && y < hi && x >= m->MeterRect.Left && x < m->MeterRect.Right;
      if (!inBand) {
        ASSERT_EQ(form->Surface().Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
      }
    }
  EXPECT_EQ(form->PresentRect().Top, lo);
}

TEST_F(MeterTest, BandDrawingMatchesARepaintForBothOrientationsAndGlyphs) {
  tVMeter32* v = Meter("V");
  auto* h = Add<tHMeter32>("H", gfx::Bounds(60, 20, 300, 12));
  auto* g = Add<tVMeter32>("G", gfx::Bounds(40, 20, 8, 120));
  g->Glyphs()->Assign(*std::unique_ptr<gfx::TBitmap32>(kittest::NewStrip(8, 120, 2)));
  g->SetNumGlyphs(2);
  g->SetGradSize(0);  // a glyph carries its own scale
  g->Loaded();
  auto* hg = Add<tHMeter32>("HG", gfx::Bounds(60, 60, 120, 8));
  hg->Glyphs()->Assign(*std::unique_ptr<gfx::TBitmap32>(kittest::NewStrip(120, 8, 2)));
  hg->SetNumGlyphs(2);
  hg->SetGradSize(0);
  hg->Loaded();
  auto* h2 = Add<tHMeter32>("NoLevel", gfx::Bounds(60, 80, 300, 12));
  h2->UseLevel = false;
  form->PaintAll();
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> level(0, 255);
  for (int step = 0; step < 300; ++step) {
    for (tVMeter32* m : {v, static_cast<tVMeter32*>(h), g, static_cast<tVMeter32*>(hg), static_cast<tVMeter32*>(h2)}) {
      m->SetValue(level(rng));
      if (step % 3 == 0) m->SetPeakValue(level(rng));
    }
    if (step % 50 == 49) {
      ASSERT_TRUE(SameAsFullRepaint()) << "step " << step;
    }
  }
}

TEST_F(MeterTest, PeakLineShowsAboveTheBarOnly) {
  tVMeter32* m = Meter();
  m->SetValue(180);
  m->SetPeakValue(240);
  form->PaintAll();
  const int pkRow = m->Top() + m->ValueToPixels(240);
  EXPECT_EQ(At(m->MeterRect.Left + 2, pkRow), C(gfx::clRed));
  EXPECT_EQ(At(m->MeterRect.Left + 2, pkRow - 1), C(kRedOff));
  // A peak below the bar's top is not drawn; once the bar falls below it
  // the band redraw shows it.
  m->SetPeakValue(170);
  m->SetValue(250);
  m->SetValue(160);
  EXPECT_EQ(At(m->MeterRect.Left + 2, m->Top() + m->ValueToPixels(170)), C(gfx::clLime));
  EXPECT_EQ(m->PreviousPeakValue, 240);
  EXPECT_TRUE(SameAsFullRepaint());
}

TEST_F(MeterTest, HorizontalPeakInsideTheBarNeedsUseLevelOff) {
  for (bool useLevel : {true, false}) {
    auto* m = Add<tHMeter32>("H", gfx::Bounds(20, 20, 300, 12));
    m->UseLevel = useLevel;
    m->SetValue(240);
    form->PaintAll();
    m->SetPeakValue(200);  // inside the bar
    const int col = m->Left() + m->ValueToPixels(200);
    EXPECT_EQ(form->PresentRect().Left == col, !useLevel) << "useLevel " << useLevel;
    form->PaintAll();
    m->SetPeakValue(250);  // right of the bar: always shown
    EXPECT_EQ(At(m->Left() + m->ValueToPixels(250), 25), C(gfx::clRed)) << "useLevel " << useLevel;
    m->SetPeakValue(210);  // back inside: the bar is whole again
    EXPECT_EQ(At(col + 4, 25), C(gfx::clLime));
    EXPECT_TRUE(SameAsFullRepaint());
    delete m;
  }
}

TEST_F(MeterTest, UnlitColoursAreAQuarterOrFourTimes) {
  tVMeter32* m = Meter();
  m->SetColour(0, 0x4080C0);
  EXPECT_EQ(m->OffColour(0), 0x102030);
  m->Inverted = true;
  m->SetColour(3, 0x10204080);  // past the end: appended
  EXPECT_EQ(m->GetColour(3), 0x10204080);
  EXPECT_EQ(m->OffColour(3), 0x80FFFF) << "four times, capped at 255";
  EXPECT_EQ(m->OffColour(0), 0x102030) << "set before Inverted: not recomputed";
}

TEST_F(MeterTest, PeakCurveValueWithoutTableRounds) {
  tVMeter32* m = Meter();
  int events = 0;
  m->OnValueChange = [&](ui::TObject*) { ++events; };
  m->SetPeakCurveValue(180.6f);
  EXPECT_EQ(m->PeakValue(), 181);
  m->SetPeakCurveValue(181.2f);
  EXPECT_EQ(events, 1) << "an unchanged peak fires nothing";
}

TEST_F(MeterTest, FullDrawInvalidatesGlyphMetersInsteadOfBlitting) {
  auto* g = Add<tVMeter32>("G", gfx::Bounds(40, 20, 8, 120));
  g->Glyphs()->Assign(*std::unique_ptr<gfx::TBitmap32>(kittest::NewStrip(8, 120, 2)));
  g->SetNumGlyphs(2);
  g->FullDraw = true;
  form->PaintAll();
  g->SetValue(250);
  EXPECT_EQ(form->DirtyRect(), g->BoundsRect());
  EXPECT_TRUE(SameAsFullRepaint());
}

// A meter on a hidden part of the form (a bank of strips not shown) draws
// nothing over what the form shows there; shown again, its part paints it
// as it stands.
TEST_F(MeterTest, AMeterOnAHiddenPanelDrawsNothingUntilItsPanelIsShown) {
  auto* panel = new ui::TPanel(form);
  panel->SetBounds(10, 10, 100, 300);
  panel->SetParent(form);
  auto* m = new tVMeter32(panel);
  m->SetBounds(10, 10, 10, 200);
  m->SetGradSize(0);
  m->SetParent(panel);
  m->SetValue(150);
  form->PaintAll();
  panel->SetVisible(false);
  form->PaintAll();
  gfx::TBitmap32 hidden;
  hidden.Assign(form->Surface());
  for (const int v : {220, 255, 200}) {
    m->SetValue(v);
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x) ASSERT_EQ(At(x, y), hidden.Pixel(x, y)) << "level " << v << " at " << x << "," << y;
  }
  panel->SetVisible(true);
  form->PaintAll();
  // Within the panel at (10, 10).
  EXPECT_EQ(At(10 + m->MeterRect.Left + 2, 10 + m->Top() + m->ValueToPixels(180) - 1), gfx::Color32(gfx::clLime))
      << "the shown meter stands at its level";
}

// A panel standing over part of a strip (a routing panel beside a setup
// panel on a bay): the strip's meter moving under it draws nothing over
// the panel; its uncovered part shows the level once the form is painted.
// Under a whole panel it costs no painting at all.
TEST_F(MeterTest, AMeterUnderAPanelDrawsNothingOverThePanel) {
  auto* strip = new ui::TPanel(form);
  strip->SetBounds(10, 10, 100, 300);
  strip->SetParent(form);
  auto* m = new tVMeter32(strip);
  m->SetBounds(10, 10, 10, 200);
  m->SetGradSize(0);
  m->SetParent(strip);
  auto* over = new ui::TPanel(form);
  over->SetBounds(15, 5, 200, 40);  // over the meter's top rows, the loudest
  over->SetColor(gfx::clNavy);
  over->SetParent(form);
  m->SetValue(100);
  form->PaintAll();
  gfx::TBitmap32 before;
  before.Assign(form->Surface());
  for (const int v : {255, 200, 250}) {
    m->SetValue(v);
    for (int y = over->Top(); y < over->Top() + over->Height(); ++y)
      for (int x = over->Left(); x < over->Left() + over->Width(); ++x)
        ASSERT_EQ(At(x, y), before.Pixel(x, y)) << "level " << v << " at " << x << "," << y;
  }
  const int uncoveredY = 10 + m->Top() + m->ValueToPixels(180) - 1;
  ASSERT_GE(uncoveredY, over->Top() + over->Height());
  ASSERT_LT(10 + m->Top() + m->ValueToPixels(250), over->Top() + over->Height()) << "the loudest rows are covered";
  form->Update();
  for (int y = over->Top(); y < over->Top() + over->Height(); ++y)
    for (int x = over->Left(); x < over->Left() + over->Width(); ++x)
      ASSERT_EQ(At(x, y), before.Pixel(x, y)) << "painted at " << x << "," << y;
  EXPECT_EQ(At(10 + m->MeterRect.Left + 2, uncoveredY), gfx::Color32(gfx::clLime)) << "the uncovered part stands at the level";
  // Under a whole panel (a panel over the bay) it neither draws nor has
  // its place painted again at each move; shown again, it stands at its
  // level.
  over->SetBounds(0, 0, 300, 300);
  form->PaintAll();
  before.Assign(form->Surface());
  for (const int v : {100, 255, 200}) {
    m->SetValue(v);
    EXPECT_TRUE(form->DirtyRect().IsEmpty()) << "level " << v;
  }
  form->Update();
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) ASSERT_EQ(At(x, y), before.Pixel(x, y)) << "at " << x << "," << y;
  over->SetVisible(false);
  form->Update();
  EXPECT_EQ(At(10 + m->MeterRect.Left + 2, uncoveredY), gfx::Color32(gfx::clLime));
  // A meter no panel covers still draws straight away.
  m->SetValue(100);
  EXPECT_NE(At(10 + m->MeterRect.Left + 2, uncoveredY), gfx::Color32(gfx::clLime));
}
