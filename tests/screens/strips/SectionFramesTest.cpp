// The section frames on their own: the buss trim frame's delay rotaries and
// readout borders by the surface's delay assignment and its safe labels,
// and the aux row's aux-wide headers before a strip fills in its aux.
#include <gtest/gtest.h>

#include "screens/strips/SectionFrames.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

namespace {

TEST(BussTrimFrame, AFreshFrameShowsTheCoarseDelayWithNormalBorders) {
  TBussTrimFrame f(nullptr);
  EXPECT_TRUE(f.InputDelay->Visible());
  EXPECT_FALSE(f.InputDelayFine->Visible());
  EXPECT_EQ(f.DelayTotalReadout->BorderColour1(), f.AssignedBorder1[0]);
  EXPECT_EQ(f.DelaySamplesReadout->BorderColour1(), f.AssignedBorder1[0]);
  EXPECT_EQ(f.DelaySamplesReadout->BorderColour2(), f.AssignedBorder2[0]);
}

TEST(BussTrimFrame, TheAssignedDelayWearsTheAssignedBorder) {
  TBussTrimFrame f(nullptr);
  struct {
    int Assigned;
    bool Coarse, Fine;
    size_t Total, Samples;
  } cases[] = {{1, true, false, 1, 0}, {2, false, true, 0, 1}, {0, true, false, 0, 0}};
  for (const auto& c : cases) {
    f.SwitchDelayAssignment(c.Assigned);
    EXPECT_EQ(f.InputDelay->Visible(), c.Coarse) << c.Assigned;
    EXPECT_EQ(f.InputDelayFine->Visible(), c.Fine) << c.Assigned;
    EXPECT_EQ(f.DelayTotalReadout->BorderColour1(), f.AssignedBorder1[c.Total]);
    EXPECT_EQ(f.DelaySamplesReadout->BorderColour1(), f.AssignedBorder1[c.Samples]);
    EXPECT_EQ(f.DelaySamplesReadout->BorderColour2(), f.AssignedBorder2[c.Samples]);
  }
  EXPECT_NE(f.AssignedBorder1[0], f.AssignedBorder1[1]);
}

TEST(BussTrimFrame, TheGroupLabelsTurnRedWhileTheInputIsSafe) {
  TBussTrimFrame f(nullptr);
  f.InputSafeTallyButton->SetValue(1);
  EXPECT_EQ(f.BussLabel->Font.Color, 216u);
  EXPECT_EQ(f.BussNumberLabel->Font.Color, 216u);
  f.InputSafeTallyButton->SetValue(0);
  EXPECT_EQ(f.BussLabel->Font.Color, gfx::clBlack);
}

TEST(AuxSendsFrame, TheAuxWideControlsCarryChannelType5AndNoAuxYet) {
  TAuxSendsFrame f(nullptr);
  EXPECT_EQ(f.AuxSendLabel->MessageHeader() >> 24, 5u);
  EXPECT_EQ((f.AuxSendLabel->MessageHeader() >> 16) & 0xFF, 0u);
  EXPECT_EQ(f.AuxMixSafeTallyButton->MessageHeader() >> 24, 5u);
  // The row's own controls address the strip's channel.
  EXPECT_EQ(f.AuxSendGain->MessageHeader(), 0x0201u);
  EXPECT_EQ(f.AuxOnButton->MessageHeader(), 0x0202u);
  EXPECT_EQ(f.AuxSendLabel->MessageHeader() & 0xFFFF, 0x0BFFu);
}

TEST(TalkDirectFrame, TheGainTakesTouchesFromTheFramesCorner) {
  TTalkDirectFrame f(nullptr);
  EXPECT_EQ(f.TalkDirectGain->TouchRect.Left, 0);
  EXPECT_EQ(f.TalkDirectGain->TouchRect.Top, 0);
}

}  // namespace
