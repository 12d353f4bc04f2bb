// Binding of a strip screen's drawn controls to a channel's controllers:
// by message header, the echo guard of the binding step, following later
// changes, and rebinding to another channel.
#include <gtest/gtest.h>

#include "screens/strips/ChannelForm.h"
#include "support/ModelTestTree.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Sliders32.h"

using modeltest::tHooksScope;
using modeltest::tTestChannel;

namespace {

constexpr uint32_t kFaderLevel = StripHeader(33, 12);
constexpr uint32_t kMute = StripHeader(34, 12);

// Shows every controller change on the screen objects registered with it,
// as the main form's changed-controller service does.
void ShowChange(tController* c) {
  for (int i = 0; i < c->Tallys.Count(); ++i)
    if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
}

class StripBindingTest : public ::testing::Test {
protected:
  StripBindingTest() {
    fader->SetCurveType(cv_Custom);
    fader->SetCurveMin(-150);
    fader->SetCurveMax(10);
    fader->SetMessageHeader(kFaderLevel);
    mute->SetMessageHeader(kMute);
    mute->ControlType = ctButton;
    unbound->SetMessageHeader(StripHeader(200, 99));
    form.ConnectComponents(&form);
  }
  void TearDown() override { ChannelFormHooks = tChannelFormHooks(); }

  tController* Level(tTestChannel& ch) { return static_cast<tModule*>(ch.Items(0))->FindController(0, 33); }

  tHooksScope hooks;
  tTestChannel a{1, 0, 10};
  tTestChannel b{1, 1, 20};
  tModule* faderA = a.AddModule(12);
  tModule* faderB = b.AddModule(12);
  TChannelForm form{nullptr, &a, 1};
  tVSlider32* fader = new tVSlider32(&form);
  tIndicator32* mute = new tIndicator32(&form);
  tIndicator32* unbound = new tIndicator32(&form);
};

TEST_F(StripBindingTest, ControlsFindTheirControllersByHeader) {
  EXPECT_EQ(TChannelForm::BoundController(fader), Level(a));
  EXPECT_EQ(TChannelForm::BoundController(mute), faderA->FindController(0, 34));
  // A header without a controller leaves the control unbound and inert.
  EXPECT_EQ(TChannelForm::BoundController(unbound), nullptr);
  EXPECT_EQ(Level(a)->Tallys.Count(), 1);
  EXPECT_NEAR(fader->CurveValue(), Level(a)->Value, 1);
}

TEST_F(StripBindingTest, BindingTwiceRegistersOnce) {
  form.ConnectComponents(&form);
  EXPECT_EQ(Level(a)->Tallys.Count(), 1);
}

TEST_F(StripBindingTest, ControllerChangesMoveTheDrawnControl) {
  tController* level = Level(a);
  level->Value = -20;
  ShowChange(level);
  EXPECT_NEAR(fader->CurveValue(), -20, 1);
}

TEST_F(StripBindingTest, MoveOfTheControlReachesTheController) {
  fader->OnChange = [this](ui::TObject* s) { form.ControllerChange(s); };
  fader->SetCurveValue(-12);
  fader->Change();
  EXPECT_NEAR(Level(a)->NextValue, -12, 1);
  EXPECT_EQ(Level(a)->NextValue, fader->CurveValue());
  EXPECT_EQ(InputQueue().Count(), 1);
}

TEST_F(StripBindingTest, BindingIsNoMoveOfTheOperator) {
  // The value-change handler sees the echo bit while binding copies the
  // value in, and a change passed on from it is swallowed.
  tController* level = Level(b);
  level->Value = -30;
  std::vector<bool> echo;
  fader->OnValueChange = [&](ui::TObject* s) {
    tController* c = TChannelForm::BoundController(static_cast<tIndicator32*>(s));
    echo.push_back(c && (c->Changes & chBindingEcho));
    form.ControllerChange(s);
  };
  form.SetChannel(&b);
  EXPECT_EQ(echo, std::vector<bool>{true});
  EXPECT_EQ(level->Changes & chBindingEcho, 0);
  EXPECT_EQ(InputQueue().Count(), 0);
  // Outside binding the bit is never set.
  level->Value = -5;
  ShowChange(level);
  EXPECT_EQ(echo.back(), false);
}

TEST_F(StripBindingTest, RebindingMovesEveryTally) {
  form.SetChannel(&b);
  EXPECT_EQ(Level(a)->Tallys.Count(), 0);
  EXPECT_EQ(Level(b)->Tallys.Count(), 1);
  EXPECT_EQ(TChannelForm::BoundController(fader), Level(b));
  form.SetChannel(nullptr);
  EXPECT_EQ(Level(b)->Tallys.Count(), 0);
  EXPECT_EQ(TChannelForm::BoundController(fader), nullptr);
  EXPECT_EQ(TChannelForm::BoundController(mute), nullptr);
}

TEST_F(StripBindingTest, ReconnectTakesTheNewHeader) {
  form.ReconnectControl(mute, StripHeader(3, 12));  // solo
  EXPECT_EQ(TChannelForm::BoundController(mute), faderA->FindController(0, 3));
  EXPECT_EQ(faderA->FindController(0, 34)->Tallys.Count(), 0);
}

TEST_F(StripBindingTest, ControllerGoingAwayUnbindsTheControl) {
  form.SetChannel(&b);
  b.Clear();
  EXPECT_EQ(TChannelForm::BoundController(fader), nullptr);
  form.SetChannel(nullptr);  // nothing left to unregister from
}

TEST_F(StripBindingTest, OutputKindShowsNegativeOutputAsZero) {
  tController* level = Level(a);
  ASSERT_NE(level->Lib, nullptr);
  const uint8_t kind = level->Lib->DataType;
  level->Lib->DataType = 2;
  level->OutputValue = -40;
  ShowChange(level);
  EXPECT_NEAR(fader->CurveValue(), 0, 1);
  level->OutputValue = 7;
  ShowChange(level);
  EXPECT_NEAR(fader->CurveValue(), 7, 1);
  level->Lib->DataType = kind;
}

}  // namespace
