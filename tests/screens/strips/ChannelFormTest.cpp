// The strip screens' change handler: the operator lock, the solo maximum,
// flashing controls and the hand-over to the controller.
#include "screens/strips/ChannelForm.h"

#include <gtest/gtest.h>

#include "support/ModelTestTree.h"

using modeltest::tHooksScope;
using modeltest::tTestChannel;

namespace {

class ChannelFormTest : public ::testing::Test {
protected:
  void TearDown() override {
    ChannelFormHooks = tChannelFormHooks();
    CurrentDelayScreen = 0;
  }
  tHooksScope hooks;
  tTestChannel input{1, 0, 10};
  tModule* fader = input.AddModule(12);
  TChannelForm form{nullptr, &input, 2};
};

TEST_F(ChannelFormTest, AllowedChangeEndsInSetFromSurface) {
  tController* level = fader->FindController(0, 33);
  form.UpdateController(level, -10);
  EXPECT_EQ(level->NextValue, -10);
  EXPECT_EQ(InputQueue().Count(), 1);
}

TEST_F(ChannelFormTest, LockedControlIsOnlyShownAgainOnTheFormsScreen) {
  int warnedOn = -1;
  ModelConsoleHooks.SecurityMode = [] { return 1; };
  ModelConsoleHooks.CheckLiveSecurity = [&](int, int ws) { warnedOn = ws; };
  input.Locked.set(12);
  tController* level = fader->FindController(0, 33);
  form.UpdateController(level, -10);
  EXPECT_EQ(warnedOn, 2);
  EXPECT_EQ(level->NextValue, -150);
  EXPECT_EQ(InputQueue().Count(), 0);
  EXPECT_EQ(ChangedQueue().Count(), 1);  // re-shown
}

TEST_F(ChannelFormTest, SoloBeyondTheMaximumIsRefusedWithAWarning) {
  int warnedOn = -1;
  ChannelFormHooks.MaySolo = [](TChannelForm&, tController*, float) { return false; };
  ChannelFormHooks.ShowMaximumSolosWarning = [&](int ws) { warnedOn = ws; };
  tController* solo = fader->FindController(0, 3);
  form.UpdateController(solo, 1);
  EXPECT_EQ(warnedOn, 2);
  EXPECT_EQ(solo->NextValue, 0);
  // Switching a solo off is never refused.
  warnedOn = -1;
  solo->NextValue = 1;
  form.UpdateController(solo, 0);
  EXPECT_EQ(warnedOn, -1);
  EXPECT_EQ(solo->NextValue, 0);
}

TEST_F(ChannelFormTest, FlashingControlIsSwitchedOff) {
  tController* mute = fader->FindController(0, 34);
  mute->SetFlashing(true);
  mute->NextValue = mute->OutputValue = 0;
  form.UpdateController(mute, 1);
  EXPECT_EQ(mute->NextValue, 0);
  EXPECT_EQ(InputQueue().Count(), 1);  // 1 -> 0 counts as a change
  mute->SetFlashing(false);
  RemoveFromFlashList(mute);
}

TEST_F(ChannelFormTest, DelayTimeSetsTheDelayScreenAndChannelHookTakesTheChange) {
  tTestChannel ch(1, 1, 20);
  tModule* delay = ch.AddModule(9);
  tController* time = delay->FindController(0, 7);
  ASSERT_NE(time, nullptr);
  std::vector<float> passed;
  ChannelFormHooks.PassToChannel = [&](TChannelForm& f, tController* c, float v) {
    EXPECT_EQ(&f, &form);
    EXPECT_EQ(c, time);
    passed.push_back(v);
  };
  form.UpdateController(time, 0.5f);
  EXPECT_EQ(CurrentDelayScreen, 2);
  EXPECT_EQ(passed, std::vector<float>{0.5f});
}

}  // namespace
