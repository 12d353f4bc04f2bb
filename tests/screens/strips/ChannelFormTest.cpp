// The strip screens' change handler: the operator lock,
// flashing controls and the hand-over to the controller.
#include "screens/strips/ChannelForm.h"

#include <gtest/gtest.h>

#include "support/ModelTestTree.h"

using modeltest::tHooksScope;
using modeltest::tTestChannel;

namespace {

// Members are built in the order declared, and that order matters: fader and form are both made
// from input, so input must stand before them.
class ChannelFormTest : public ::testing::Test {
protected:
  void TearDown() override {
    // These two are globals that outlive the fixture. Without the reset, an OptionActive hook or a
    // delay screen of 2 left by one test would reach the next.
    ChannelFormHooks = tChannelFormHooks();
    CurrentDelayScreen = 0;
  }
  tHooksScope hooks;
  tTestChannel input{1, 0, 10};
  tModule* fader = input.AddModule(12);
  // The 2 is the form's screen number, which the tests expect back in the security warning,
  // CurrentDelayScreen and OptionActive.
  TChannelForm form{nullptr, &input, 2};
};

TEST_F(ChannelFormTest, AllowedChangeEndsInSetFromSurface) {
  tController* level = fader->FindController(0, 33);
  form.UpdateController(level, -10);
  EXPECT_EQ(level->NextValue, -10);
  EXPECT_EQ(InputQueue().Count(), 1);
}

TEST_F(ChannelFormTest, LockedControlIsOnlyShownAgainOnTheFormsScreen) {
  // -1 is no screen used here, so a hook that was not called cannot pass for a warning on screen
  // 2.
  int warnedOn = -1;
  ModelConsoleHooks.SecurityMode = [] { return 1; };
  ModelConsoleHooks.CheckLiveSecurity = [&](int, int ws) {
    warnedOn = ws;
    return false;
  };
  input.Locked.set(12);
  tController* level = fader->FindController(0, 33);
  form.UpdateController(level, -10);
  EXPECT_EQ(warnedOn, 2);
  EXPECT_EQ(level->NextValue, -150);
  EXPECT_EQ(InputQueue().Count(), 0);
  EXPECT_EQ(ChangedQueue().Count(), 1);  // re-shown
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

TEST_F(ChannelFormTest, DelayTimeMakesTheFormsScreenTheDelayScreen) {
  // This channel is not the one the form was built with, so the 2 expected below can only come
  // from the form.
  tTestChannel ch(1, 1, 20);
  tModule* delay = ch.AddModule(9);
  tController* time = delay->FindController(0, 7);
  ASSERT_NE(time, nullptr);
  form.UpdateController(time, 0.5f);
  EXPECT_EQ(CurrentDelayScreen, 2);
  EXPECT_EQ(time->NextValue, 0.5f);
}

// What a change copies to the linked channels (multi members, folded legs,
// gang members) by the controller's gang kind and data type.
TEST_F(ChannelFormTest, LinkedChannelCopyByGangKind) {
  tController* level = fader->FindController(0, 33);
  ASSERT_NE(level->Lib, nullptr);
  // The cases write through the Lib pointer, so the whole record is kept and put back after the
  // loop.
  const tControllerLibrary saved = *level->Lib;
  struct Case {
    uint8_t GangFlag, DataType;
    bool Copied, Relative;
  } cases[] = {
      {0, 0, false, false}, {1, 0, true, false}, {1, 1, true, true}, {1, 2, false, false},
      {2, 1, true, false},  {3, 0, true, true},  {4, 0, false, false},
  };
  for (const Case& c : cases) {
    level->Lib->GangFlag = c.GangFlag;
    level->Lib->DataType = c.DataType;
    // Each case moves from -40 to -30: a relative copy hands on the difference, 10, an absolute
    // one the new value, -30. For gang kind 1 the data type decides: 0 absolute, 1 relative, 2 no
    // copy.
    level->NextValue = -40;
    level->Changes = 0;
    input.Copied.clear();
    form.UpdateController(level, -30);
    EXPECT_EQ(level->NextValue, -30) << int(c.GangFlag) << "/" << int(c.DataType);
    if (c.Copied)
      EXPECT_EQ(input.Copied, std::vector<float>{c.Relative ? 10.0f : -30.0f}) << int(c.GangFlag) << "/" << int(c.DataType);
    else
      EXPECT_TRUE(input.Copied.empty()) << int(c.GangFlag) << "/" << int(c.DataType);
  }
  *level->Lib = saved;
}

TEST_F(ChannelFormTest, SoloIsCopiedEvenWithoutGangKind) {
  tController* solo = fader->FindController(0, 3);
  const uint8_t saved = solo->Lib->GangFlag;
  // With kind 0 the level in the table above copies nothing, so the copied 1 comes from the
  // control being a solo.
  solo->Lib->GangFlag = 0;
  form.UpdateController(solo, 1);
  EXPECT_EQ(input.Copied, std::vector<float>{1});
  solo->Lib->GangFlag = saved;
}

TEST_F(ChannelFormTest, OptionAllMarksTheChange) {
  ChannelFormHooks.OptionActive = [](int ws) { return ws == 2; };
  tController* level = fader->FindController(0, 33);
  form.UpdateController(level, -20);
  EXPECT_TRUE(level->Changes & (chNotGanged | chUpdateCues));
}

TEST_F(ChannelFormTest, RefusedChangeCopiesNothing) {
  ModelConsoleHooks.SecurityMode = [] { return 1; };
  input.Locked.set(12);
  form.UpdateController(fader->FindController(0, 33), -10);
  // The lock has to stop the change before the copy step, or linked channels would move while this
  // one stays.
  EXPECT_TRUE(input.Copied.empty());
}

}  // namespace
