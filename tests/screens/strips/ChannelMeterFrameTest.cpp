// The strip meter frame per display mode: where meters and labels stand,
// what the labels say, what each meter is bound to, and the input strip's
// reduction to its left and right meters.
#include "screens/strips/ChannelMeterFrame.h"

#include <gtest/gtest.h>

#include "screens/strips/ChannelForm.h"
#include "support/ModelTestTree.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"

using modeltest::tHooksScope;
using modeltest::tTestChannel;

namespace {

constexpr uint32_t kInputMeters = StripHeader(48, 1);

class MeterFrameTest : public ::testing::Test {
protected:
  tHooksScope hooks;
  tTestChannel input{1, 0, 10, 2};
  tModule* inputModule = input.AddModule(1);
  TChannelForm form{nullptr, &input, 1};
  TChannelMeterFrame* frame = new TChannelMeterFrame(&form);
};

TEST_F(MeterFrameTest, SlotPositionsPerMode) {
  struct Case {
    int Mode;
    std::vector<int> X;  // slots 1..11
  } cases[] = {
      {1, {40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {2, {34, 0, 0, 0, 46, 0, 0, 0, 0, 0, 0}},
      {3, {26, 0, 38, 0, 50, 0, 0, 0, 0, 0, 0}},
      {5, {22, 0, 34, 0, 46, 58, 70, 0, 0, 0, 0}},
      {7, {19, 28, 37, 46, 55, 64, 73, 0, 0, 0, 0}},
      {9, {7, 15, 23, 31, 39, 47, 55, 63, 71, 0, 0}},
      {11, {4, 11, 18, 25, 32, 39, 46, 53, 60, 67, 74}},
  };
  for (const Case& c : cases)
    for (int s = 1; s <= 11; ++s) EXPECT_EQ(TChannelMeterFrame::SlotX(c.Mode, s), c.X[size_t(s - 1)]) << c.Mode << "/" << s;
}

TEST_F(MeterFrameTest, StereoInputShowsLeftAndRightWithItsGain) {
  frame->PositionMeters(&form, 2, 2, kInputMeters, true);
  tVMeter32* left = frame->Meters[0];
  tVMeter32* right = frame->Meters[4];
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(left->Left(), 34);
  EXPECT_EQ(right->Left(), 46);
  EXPECT_EQ(left->Width(), 9);
  EXPECT_EQ(TChannelForm::BoundController(left), inputModule->FindController(0, 48));
  EXPECT_EQ(TChannelForm::BoundController(right), inputModule->FindController(0, 52));
  EXPECT_EQ(frame->Labels[0]->Caption(), "L");
  EXPECT_EQ(frame->Labels[4]->Caption(), "R");
  EXPECT_TRUE(frame->InputGainReadout->IsVisible());
  // Only the left and right meters are kept; later layouts live with that.
  for (int s : {2, 3, 4, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(frame->Meters[size_t(s - 1)], nullptr) << s;
  frame->PositionMeters(&form, 1, 1, kInputMeters, true);
  EXPECT_EQ(frame->Meters[0]->Left(), 40);
  EXPECT_FALSE(frame->Meters[4]->IsVisible());
  EXPECT_EQ(TChannelForm::BoundController(frame->Meters[4]), nullptr);
}

// In the surround orders every meter stands under its own leg's label.
TEST_F(MeterFrameTest, SurroundOrdersKeepMetersUnderTheirLabels) {
  for (int mode : {4, 6}) {
    frame->PositionMeters(&form, mode, mode, kInputMeters, false);
    for (int s = 1; s <= 8; ++s) {
      if (TChannelMeterFrame::SlotX(mode, s) == 0) continue;
      tVMeter32* m = frame->Meters[size_t(s - 1)];
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->MessageHeader(), kInputMeters + uint32_t(s - 1)) << mode << "/" << s;
      if (s == 8) continue;  // the LFE leg shows its symbol instead
      tKXLabel32* l = frame->Labels[size_t(s - 1)];
      EXPECT_LE(std::abs(l->Left() - m->Left()), 2) << mode << "/" << s << " " << l->Caption();
    }
  }
  // Mode 6 reads L R C (symbol) Sl Sr from left to right.
  frame->PositionMeters(&form, 6, 6, kInputMeters, false);
  std::vector<std::pair<int, std::string>> shown;
  for (int s : {1, 3, 5, 6, 7}) shown.push_back({frame->Labels[size_t(s - 1)]->Left(), frame->Labels[size_t(s - 1)]->Caption()});
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> order;
  for (auto& p : shown) order.push_back(p.second);
  EXPECT_EQ(order, (std::vector<std::string>{"L", "R", "C", "Sl", "Sr"}));
  EXPECT_TRUE(frame->SubMeterSymbol->IsVisible());
  EXPECT_FALSE(frame->Labels[7]->IsVisible());
}

TEST_F(MeterFrameTest, LegNames) {
  EXPECT_EQ(TChannelMeterFrame::LegName(1, 1), "");
  EXPECT_EQ(TChannelMeterFrame::LegName(4, 4), "S");
  EXPECT_EQ(TChannelMeterFrame::LegName(6, 6), "LFE");
  EXPECT_EQ(TChannelMeterFrame::LegName(8, 7), "Br");
}

}  // namespace
