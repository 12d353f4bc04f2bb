// The strip section frames: fader scale numbers and extra meters, gate
// lamps and modes, dynamics surround meters, input phase, EQ dynamics
// marks and the safe tallies.
#include "ui/kit/StripFrames.h"

#include <memory>

#include <gtest/gtest.h>

#include "platform/sys/Messages.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

namespace {

// Gives each test a shown form and default settings. The settings are shared between tests, so
// they are reset both before and after.
class StripFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitIndicators32();
    form = std::make_unique<ui::TForm>(nullptr);
    form->SetBounds(0, 0, 600, 400);
    form->Show();
    StripFrameSettings = {};
  }
  void TearDown() override {
    // The form goes first and the queue is emptied after it, so messages left by one test do not
    // wait for the next.
    form.reset();
    sys::ProcessMessages();
    StripFrameSettings = {};
  }
  // Makes a frame on the form, passing the form to the constructor and as parent. The tests do not
  // delete what they get. Settings a frame reads while being built must be in place before this
  // call.
  template <class T>
  T* Frame() {
    auto* f = new T(form.get());
    f->SetParent(form.get());
    return f;
  }
  std::unique_ptr<ui::TForm> form;
};

}  // namespace

TEST_F(StripFrameTest, FaderScaleNumbersComeFromTheFaderLawWithoutASurface) {
  // Set before the frame is made and loaded; with the default setting labels 1 to 9 are not
  // created.
  StripFrameSettings.NoSurface = true;
  auto* f = Frame<TFaderMuteFrame>();
  f->Loaded();
  const char* expected[9] = {"-50", "-40", "-30", "-20", "-10", "-5", "+0", "+5", "+10"};
  // Labels count from 1 here, as slot 0 holds the designed label, hence the i - 1 into the
  // expected texts.
  for (int i = 1; i <= 9; ++i) {
    ASSERT_NE(f->GradLabels[size_t(i)], nullptr) << i;
    EXPECT_EQ(f->GradLabels[size_t(i)]->Caption(), expected[i - 1]) << i;
  }
  EXPECT_EQ(f->GradLabels[1]->Font.Size, 7);
  // Higher numbers stand higher.
  EXPECT_LT(f->GradLabels[9]->Top(), f->GradLabels[1]->Top());
  // The first text goes to label 0 and the second to label 9, with those between emptied. A text
  // of 40 characters is cut to 31.
  f->ClearGradLabels("bottom", std::string(40, 't'));
  EXPECT_EQ(f->GradLabels[0]->Caption(), "bottom");
  EXPECT_EQ(f->GradLabels[5]->Caption(), "");
  EXPECT_EQ(f->GradLabels[9]->Caption(), std::string(31, 't'));
}

TEST_F(StripFrameTest, FaderFrameWithASurfaceShowsNoNumbers) {
  auto* f = Frame<TFaderMuteFrame>();
  f->Loaded();
  EXPECT_EQ(f->GradLabels[0], f->GradLabel);
  EXPECT_EQ(f->GradLabels[1], nullptr);
  EXPECT_EQ(f->Fader->Mark1Pos, 6);
  EXPECT_EQ(f->Fader->Mark2Pos, 17);
  EXPECT_EQ(f->Fader->GradPositions().size(), 11u);
  EXPECT_TRUE(f->AuxToMastersButton->Enabled());
  EXPECT_EQ(f->RedInd->MessageHeader(), 3090u);
  // The headers are chosen while the frame is built, so the setting affects only the second frame,
  // and no Loaded call is needed to see it.
  StripFrameSettings.DynAutoActive = true;
  auto* automated = Frame<TFaderMuteFrame>();
  EXPECT_EQ(automated->RedInd->MessageHeader(), 2561u);
  EXPECT_EQ(automated->GreenInd->MessageHeader(), 2562u);
}

TEST_F(StripFrameTest, FaderMetersForEachWidthAreBoundToTheirLegs) {
  struct Case {
    int mode;
    // The offset is added to 3120: meter 3 of mode 6 listens to 3127, but meter 3 of mode 4 to
    // 3125. The same meter number can thus stand for a different header in each mode.
    std::vector<std::pair<int, int>> meters;  // meter, header offset
  };
  const Case cases[] = {
      {2, {{1, 4}}},
      {3, {{1, 2}, {2, 4}}},
      {4, {{1, 4}, {2, 2}, {3, 5}}},
      {6, {{1, 4}, {2, 2}, {3, 7}, {4, 5}, {5, 6}}},
  };
  for (const auto& c : cases) {
    // A new frame for each mode, so meters made for an earlier one do not enter the count.
    auto* f = Frame<TFaderMuteFrame>();
    f->SetStereoMode(c.mode);
    int made = 0;
    for (auto* m : f->Meters) made += m != nullptr;
    // One more meter exists than the table lists, so mode 6 has six.
    EXPECT_EQ(made, int(c.meters.size()) + 1) << c.mode;
    for (auto [n, offset] : c.meters) {
      ASSERT_NE(f->Meters[size_t(n)], nullptr) << c.mode << "/" << n;
      EXPECT_EQ(f->Meters[size_t(n)]->MessageHeader(), 3120u + uint32_t(offset)) << c.mode << "/" << n;
    }
    tVMeter32* first = f->Meters[1];
    // Repeating the mode must not replace the meters, or pointers held to them would go stale.
    f->SetStereoMode(c.mode);
    EXPECT_EQ(f->Meters[1], first);  // made once
  }
}

TEST_F(StripFrameTest, GateLampsFollowTheGateOutput) {
  auto* g = Frame<TGateFrame>();
  struct Case {
    int output, green, yellow;
  };
  // The frame keeps the source after the loop, so it reads a value that lives as long as the test.
  float out = 0;
  g->GateOutputValue = [&out] { return out; };
  // Green lights at 255 alone. Yellow is a level from 0 to 7 rather than on or off: 254 still
  // gives 7, 253 gives 6 and 128 gives 1.
  for (Case c : {Case{255, 1, 7}, Case{254, 0, 7}, Case{253, 0, 6}, Case{128, 0, 1}, Case{0, 0, 0}}) {
    out = float(c.output);
    // A change of the red lamp is what makes the frame read the output again; adding 1 ensures the
    // value really differs from the last.
    g->GateRedInd->SetValue(g->GateRedInd->Value() + 1);  // the gate controller changed
    EXPECT_EQ(g->GateGreenInd->Value(), c.green) << c.output;
    EXPECT_EQ(g->GateYellowInd->Value(), c.yellow) << c.output;
  }
  g->ClearMeters();
  // The cleared state is not all zeros: red rests at 1.
  EXPECT_EQ(g->GateRedInd->Value(), 1);
  EXPECT_EQ(g->GateYellowInd->Value(), 0);
  EXPECT_EQ(g->GateGreenInd->Value(), 0);
}

TEST_F(StripFrameTest, GateModesSwapTheControls) {
  auto* g = Frame<TGateFrame>();
  const char* names[4] = {"gate", "duck", "comp", "exp"};
  for (int mode = 0; mode < 4; ++mode) {
    g->GateModeTallyButton->SetValue(mode);
    // Modes 0 and 1 use the gate's controls, 2 and 3 those of the compressor; each mode hides the
    // other set.
    const bool gate = mode < 2;
    EXPECT_EQ(g->GateLabel->Caption(), names[mode]);
    EXPECT_EQ(g->GateThreshold->Visible(), gate);
    EXPECT_EQ(g->GateGreenInd->Visible(), gate);
    EXPECT_EQ(g->SCCompThreshold->Visible(), !gate);
    EXPECT_EQ(g->DynamicsGR4Meter->Visible(), !gate);
  }
  // A mode beyond 3 has no name of its own and leaves the caption at the last one.
  g->GateModeTallyButton->SetValue(9);
  EXPECT_EQ(g->GateLabel->Caption(), "exp");
  // IsCompressor asks this source on each call and does not go by the tally button, which still
  // holds 9. The variable is captured by reference, so changing it is enough.
  float mode = 2;
  g->ModeOutputValue = [&mode] { return mode; };
  EXPECT_TRUE(g->IsCompressor());
  mode = 1;
  EXPECT_FALSE(g->IsCompressor());
  EXPECT_EQ(g->GateThreshold->TouchRect, g->ClientRect());
}

TEST_F(StripFrameTest, SafeTalliesColourTheirLabels) {
  auto* g = Frame<TGateFrame>();
  // Read before the tally changes anything, as the colour to return to.
  const gfx::TColor designed = g->LabelColour;
  g->DynamicsSafeTallyButton->SetValue(1);
  EXPECT_EQ(g->GateLabel->Font.Color, kSafeColour);
  g->DynamicsSafeTallyButton->SetValue(0);
  EXPECT_EQ(g->GateLabel->Font.Color, designed);
  auto* b = Frame<TBussRoutingFrame>();
  // An odd colour on purpose: the buss frame goes back to black when the tally clears, not to the
  // colour the label had before, unlike the gate frame.
  b->PanLabel->Font.Color = 0x123456;
  b->PanSafeTallyButton->SetValue(1);
  EXPECT_EQ(b->PanLabel->Font.Color, kSafeColour);
  b->PanSafeTallyButton->SetValue(0);
  EXPECT_EQ(b->PanLabel->Font.Color, gfx::clBlack);
  b->FaderSafeTallyButton->SetValue(1);  // colours nothing
  // The bevel's colours are set before its value, since turning it on passes them to the channel
  // label; turning it off sets the label's to 0.
  b->MultiMemberBevel->SetBorderColour1(0x111111);
  b->MultiMemberBevel->SetBorderColour2(0x222222);
  b->MultiMemberBevel->SetValue(1);
  EXPECT_TRUE(b->MultiMemberBevel->Visible());
  EXPECT_EQ(b->ChannelLabel->BorderColour1(), 0x111111);
  b->MultiMemberBevel->SetValue(0);
  EXPECT_FALSE(b->MultiMemberBevel->Visible());
  EXPECT_EQ(b->ChannelLabel->BorderColour2(), 0);
  EXPECT_TRUE(b->CGMuteButton->TouchRect.IsEmpty());
  EXPECT_EQ(b->Panner->TrackColour, 4206624);
}

TEST_F(StripFrameTest, DynamicsInFiveOneMakesOneSetOfSurroundMeters) {
  auto* d = Frame<TCompressorFrame>();
  d->SetStereoMode(6);
  // Counted after the first call, so any meter made twice by the second would raise it.
  const int count = d->ComponentCount();
  ASSERT_NE(d->SurroundLFEDynamicsInMeter, nullptr);
  ASSERT_NE(d->SurroundSLGRMeter, nullptr);
  d->SetStereoMode(6);
  EXPECT_EQ(d->ComponentCount(), count);
  const auto in = d->InputMeters();
  ASSERT_EQ(in.size(), 6u);
  EXPECT_EQ(in[0]->Left(), 7);  // a narrow frame starts at its edge
  EXPECT_EQ(in[1]->Left(), 9);
  // With the first two at 7 and 9 the six stand at 7, 9, 10, 11, 12 and 13.
  for (size_t i = 2; i < in.size(); ++i) EXPECT_EQ(in[i]->Left(), in[i - 1]->Left() + 1) << i;
  EXPECT_FALSE(d->MeterdBLabels[0]->Visible());
  // Bars share their edges: 1 pixel each, the last at its right.
  EXPECT_EQ(in[0]->MeterRect.Width(), 1);
  EXPECT_EQ(in[5]->MeterRect.Right, in[5]->Left() + in[5]->Width());
  EXPECT_EQ(in[2]->MeterRect.Top, in[2]->Top() + 1);
  // The gain-reduction copies change colour once.
  EXPECT_EQ(d->SurroundLFEGRMeter->ColourPositions(), std::string(1, char(220)));
  d->ClearMeters();
  // Gain reduction meters rest at 255 and level meters at 0, so clearing sets them to opposite
  // ends.
  EXPECT_EQ(d->SurroundLFEGRMeter->Value(), 255);
  EXPECT_EQ(in[3]->Value(), 0);
}

TEST_F(StripFrameTest, DynamicsStereoBarsAndTheDesser) {
  auto* d = Frame<TCompressorFrame>();
  d->SetStereoMode(2);
  EXPECT_TRUE(d->LeftDynamicsInMeter->Visible());
  EXPECT_FALSE(d->DynamicsInMeter->Visible());
  EXPECT_EQ(d->LeftDynamicsInMeter->MeterRect.Width(), 2);
  // The left bar is 2 pixels wide, and the right one starts 2 pixels before its meter's right
  // edge.
  EXPECT_EQ(d->RightDynamicsInMeter->MeterRect.Left, d->RightDynamicsInMeter->Left() + d->RightDynamicsInMeter->Width() - 2);
  EXPECT_EQ(d->CompGain->TouchRect.Right, d->Width());
  // Value 2 selects the desser, which hides the threshold; value 1 selects multiband, which shows
  // its own label and keeps the caption "comp".
  d->DynamicsMultiTallyButton->SetValue(2);
  EXPECT_TRUE(d->IsDesser());
  EXPECT_FALSE(d->CompThreshold->Visible());
  EXPECT_EQ(d->CompLabel->Caption(), "desser");
  d->DynamicsMultiTallyButton->SetValue(1);
  EXPECT_TRUE(d->MultibandLabel->Visible());
  EXPECT_EQ(d->CompLabel->Caption(), "comp");
  EXPECT_FALSE(d->IsDesser());
}

TEST_F(StripFrameTest, PhaseTallyLightsThePhaseButtons) {
  auto* f = Frame<TInputFrame>();
  f->SetStereoMode(2);
  EXPECT_EQ(f->PhaseButton->Left(), 5);
  // In stereo the tally holds one bit per side: 2 for the left button and 1 for the right. So 3
  // lights both and 1 only the right.
  f->PhaseTallyButton->SetValue(3);
  EXPECT_EQ(f->PhaseButton->Value(), 1);
  EXPECT_EQ(f->RightPhaseButton->Value(), 1);
  f->PhaseTallyButton->SetValue(1);
  EXPECT_EQ(f->PhaseButton->Value(), 0);
  EXPECT_EQ(f->RightPhaseButton->Value(), 1);
  f->SetStereoMode(1);
  EXPECT_FALSE(f->RightInputMeter->Visible());
  EXPECT_EQ(f->PhaseButton->Left(), 10);
  // In mono there is no split, and the single button takes the whole value 3.
  f->PhaseTallyButton->SetValue(3);
  EXPECT_EQ(f->PhaseButton->Value(), 3);
}

TEST_F(StripFrameTest, DynamicEQMarksShowWithTheDynLabel) {
  auto* e = Frame<TEQFrame>();
  // A band that is on but not dynamic shows no mark.
  e->BandOnTallyButtons[2]->SetValue(1);
  EXPECT_FALSE(e->DynEQIndicators[2]->Visible());
  e->DynamicTallyButtons[2]->SetValue(1);
  EXPECT_TRUE(e->DynamicLabel->Visible());
  EXPECT_TRUE(e->DynEQIndicators[2]->Visible());
  // 2 means dynamic with the band on, 1 dynamic with the band off, and 0 not dynamic, as for band
  // 0 here.
  EXPECT_EQ(e->DynEQIndicators[2]->Value(), 2);
  EXPECT_EQ(e->DynEQIndicators[0]->Value(), 0);
  e->BandOnTallyButtons[2]->SetValue(0);
  EXPECT_EQ(e->DynEQIndicators[2]->Value(), 1);
  e->DynamicTallyButtons[2]->SetValue(0);
  EXPECT_FALSE(e->DynamicLabel->Visible());
  EXPECT_FALSE(e->DynEQIndicators[2]->Visible());
}
