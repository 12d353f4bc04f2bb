// The output section frames on their own: the meter layouts of every width,
// with and without retained meters and the mono offset, meter standards,
// the output-safe colour and the effect keys' release.
#include <gtest/gtest.h>

#include "screens/strips/OutputFrames.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"

namespace {

using tColumn = TOutputSectionFrame::tColumn;

int LeftOf(const TOutputSectionFrame& f, tColumn c) { return f.Meters[c] ? f.Meters[c]->Left() : -1; }

TEST(OutputFrames, SurroundLayoutsPlaceTheColumnsByWidth) {
  struct Case {
    int Mode;
    int Lefts[6];  // L C R Sl Sr sub
  } cases[] = {
      {5, {21, 42, 30, 62, 71, 50}},
      {6, {21, 42, 30, 62, 71, 50}},
      {7, {21, 34, 50, 58, 66, 74}},
      {8, {21, 34, 50, 58, 66, 74}},
  };
  for (const Case& k : cases) {
    TAuxOutputVorneFrame f(nullptr);
    f.PositionMeters(k.Mode);
    for (int c = 0; c < TOutputSectionFrame::kColumns; ++c) {
      EXPECT_EQ(LeftOf(f, tColumn(c)), k.Lefts[c]) << "mode " << k.Mode << " column " << c;
      EXPECT_EQ(f.Overs[size_t(c)]->Left(), k.Lefts[c]);
      ASSERT_NE(f.Meters[size_t(c)], nullptr);
      EXPECT_TRUE(f.Meters[size_t(c)]->Visible());
    }
    EXPECT_TRUE(f.SubMeterSymbol->Visible());
    EXPECT_EQ(f.SubMeterSymbol->Left(), f.Meters[TOutputSectionFrame::colSub]->Left() + 1);
  }
}

TEST(OutputFrames, NarrowLayoutsFreeTheColumnsTheyDoNotUse) {
  TAuxOutputVorneFrame f(nullptr);
  const int scale = f.MeterScale->Left();
  f.PositionMeters(2);
  EXPECT_EQ(f.Meters[TOutputSectionFrame::colCentre], nullptr);
  EXPECT_EQ(f.Meters[TOutputSectionFrame::colSurround], nullptr);
  EXPECT_EQ(f.MeterLabels[TOutputSectionFrame::colSurround], nullptr);
  EXPECT_EQ(LeftOf(f, TOutputSectionFrame::colLeft), 37);
  EXPECT_EQ(f.MeterScale->Left(), scale + 16);
  // Laying out for the same width again changes nothing.
  f.PositionMeters(2);
  EXPECT_EQ(LeftOf(f, TOutputSectionFrame::colLeft), 37);
  // A meter standard after the freeing touches only what is left.
  f.SetMeterStandard(3);
  EXPECT_EQ(f.MeterScale->MeterStandard, 3);

  TAuxOutputVorneFrame quad(nullptr);
  quad.PositionMeters(4);
  EXPECT_EQ(LeftOf(quad, TOutputSectionFrame::colCentre), 55);
  EXPECT_EQ(LeftOf(quad, TOutputSectionFrame::colRight), 35);
  EXPECT_EQ(quad.MeterLabels[TOutputSectionFrame::colSurround]->Caption(), "S");
  EXPECT_EQ(quad.Meters[TOutputSectionFrame::colSub], nullptr);
  EXPECT_EQ(quad.SubMeterSymbol, nullptr);
}

TEST(OutputFrames, MatrixMonoLayouts) {
  // With the mono offset the left column stays and its label is centred,
  // then emptied; without it the column moves into the centre's place.
  TMatrixOutputVorneFrame offset(nullptr);
  offset.PositionMeters(1, true);
  EXPECT_EQ(LeftOf(offset, TOutputSectionFrame::colLeft), 21);
  EXPECT_EQ(offset.LeftLabel()->Alignment(), ui::TAlignment::taCenter);
  EXPECT_EQ(offset.LeftLabel()->Caption(), "");
  EXPECT_EQ(offset.Meters[TOutputSectionFrame::colRight], nullptr);
  EXPECT_EQ(offset.MeterScale->Left(), 21 - offset.MeterScale->Width() - 1);

  TMatrixOutputVorneFrame plain(nullptr);
  plain.PositionMeters(1, false);
  EXPECT_EQ(LeftOf(plain, TOutputSectionFrame::colLeft), 37);
  EXPECT_EQ(plain.MeterScale->Left(), 37 - plain.MeterScale->Width() - 1);
}

TEST(OutputFrames, RetainedMetersStayForALaterWiderLayout) {
  TMatrixOutputFrame f(nullptr);
  f.RetainUnusedMeters = true;
  f.PositionMeters(1, true);
  for (int c = 0; c < TOutputSectionFrame::kColumns; ++c) ASSERT_NE(f.Meters[size_t(c)], nullptr) << c;
  EXPECT_FALSE(f.Meters[TOutputSectionFrame::colRight]->Visible());
  f.PositionMeters(6, true);
  for (int c = 0; c < TOutputSectionFrame::kColumns; ++c) {
    ASSERT_NE(f.Meters[size_t(c)], nullptr) << c;
    ASSERT_NE(f.Overs[size_t(c)], nullptr) << c;
  }
  ASSERT_NE(f.SubMeterSymbol, nullptr);
}

TEST(OutputFrames, OutputSafeColoursOutAndEffectKeysReset) {
  TAuxOutputVorneFrame f(nullptr);
  f.OutputSafeTallyButton->SetValue(1);
  EXPECT_EQ(f.OutputLabel->Font.Color, 216u);
  f.OutputSafeTallyButton->SetValue(0);
  EXPECT_EQ(f.OutputLabel->Font.Color, gfx::clBlack);
  // Letting go of "ext" resets the "output" key, not itself.
  f.FXOutputButton->SetValue(1);
  f.ExternalButton->SetValue(1);
  f.ExternalButton->OnRelease(f.ExternalButton);
  EXPECT_EQ(f.FXOutputButton->Value(), 0);
  EXPECT_EQ(f.ExternalButton->Value(), 1);
}

TEST(OutputFrames, TheFamilyDiffersWhereItSays) {
  TAuxOutputVorneFrame aux(nullptr);
  TMatrixOutputVorneFrame matrix(nullptr);
  TMatrixOutputFrame solo(nullptr);
  EXPECT_EQ(aux.Height(), 342);
  EXPECT_EQ(matrix.Height(), 342);
  EXPECT_EQ(solo.Height(), 384);
  EXPECT_EQ(aux.Meters[0]->Height(), 125);
  EXPECT_EQ(matrix.Meters[0]->Height(), 177);
  EXPECT_EQ(solo.Meters[0]->Height(), 219);
  EXPECT_TRUE(aux.SafeButton->Visible());
  EXPECT_FALSE(matrix.SafeButton->Visible());
  EXPECT_FALSE(matrix.GangButton->Enabled());
  EXPECT_FALSE(aux.AuxSendsButton->Visible());
  EXPECT_EQ(aux.Meters[0]->Name, "LeftAuxMeter");
  EXPECT_EQ(solo.Meters[5]->Name, "SubMatrixLargeMeter");
  // The talk key takes no screen touch.
  EXPECT_TRUE(aux.TalkToAuxButton->TouchRect.IsEmpty());
}

}  // namespace
