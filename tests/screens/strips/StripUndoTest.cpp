// One-step undo per screen, driven as the operator drives it: the EQ panel
// taken by a strip starts the undo period, edits made through the panel's
// controls make undo possible, and the panel's undo key alternates between
// the state at the last clear and the edited state.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/RTControl.h"
#include "platform/ui/Forms.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripUndo.h"
#include "support/ChannelWorld.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

namespace {

class StripUndo : public channeltest::tChannelWorld {
protected:
  void SetUp() override {
    channeltest::tChannelWorld::SetUp();
    ChannelFormHooks.SetSwitchLED = [this](int Screen, int Switch, bool On) {
      leds.push_back(std::to_string(Screen) + ":" + std::to_string(Switch) + (On ? " on" : " off"));
    };
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, 768);
  }
  void TearDown() override {
    FreeScreenPanels();
    FreeUndoPresets();
    bay.reset();
    ChannelFormHooks = tChannelFormHooks();
    channeltest::tChannelWorld::TearDown();
  }
  TChannelForm* StripOf(tChannel* Channel, int Strip, int Screen) {
    auto* f = new TInputChannelForm(bay.get(), Screen);
    f->nStrip = uint8_t(Strip);
    f->SetChannel(Channel);
    f->SetBounds(62 + (Strip - 1) * 85, 0, 85, 768);
    f->SetParent(bay.get());
    return f;
  }
  static tController* Control(tChannel* c, uint8_t Parameter, uint8_t Module, uint8_t Band = 0) {
    return c->FindController(tControlID(Parameter, Module, Band, 0, 0));
  }
  // The operator turns a bound rotary of the panel to a value.
  static void Turn(TEQExpandedForm* eq, tRotary32* Knob, float Value) {
    eq->UpdateController(TChannelForm::BoundController(Knob), Value);
    ServiceRTControls();
  }
  static void PressUndo(TEQExpandedForm* eq) {
    eq->EQUndoButton->SetValue(eq->EQUndoButton->Value() ? 0 : 1);
    eq->EQUndoButton->OnChange(eq->EQUndoButton);
    ServiceRTControls();
  }
  std::unique_ptr<ui::TForm> bay;
  std::vector<std::string> leds;
};

TEST_F(StripUndo, TheUndoKeyAlternatesBetweenTheClearedAndTheEditedChannel) {
  tChannel* in = Add(1, 0);
  ASSERT_NE(in->UndoControl, nullptr);
  TChannelForm* strip = StripOf(in, 3, 1);
  strip->DisplayEQForm();
  TEQExpandedForm* eq = EQPanelOfScreen(1);
  tController* gain = Control(in, 7, 4, 1);
  ASSERT_NE(gain, nullptr);
  ASSERT_EQ(TChannelForm::BoundController(eq->Bands[1].EQGain), gain);
  const float cleared = gain->OutputValue;
  // Nothing edited: the key does nothing.
  PressUndo(eq);
  EXPECT_EQ(in->UndoControl->OutputValue, 0);
  EXPECT_EQ(eq->EQUndoButton->Value(), 0);
  EXPECT_EQ(UndoPreset(1, 1), nullptr);
  leds.clear();
  Turn(eq, eq->Bands[1].EQGain, 6);
  ASSERT_EQ(gain->OutputValue, 6);
  EXPECT_EQ(in->UndoControl->OutputValue, 1);
  EXPECT_EQ(eq->EQUndoButton->Value(), 1);
  EXPECT_EQ(std::count(leds.begin(), leds.end(), "1:68 on"), 1);
  for (int round = 0; round < 2; ++round) {
    PressUndo(eq);  // undo
    EXPECT_EQ(gain->OutputValue, cleared) << "round " << round;
    EXPECT_EQ(in->UndoControl->OutputValue, 0);
    EXPECT_EQ(eq->EQUndoButton->Value(), 0);
    PressUndo(eq);  // redo
    EXPECT_EQ(gain->OutputValue, 6) << "round " << round;
    EXPECT_EQ(in->UndoControl->OutputValue, 1);
    EXPECT_EQ(eq->EQUndoButton->Value(), 1);
  }
  // A new clear starts over: the edited state is what undo returns to.
  ClearChannelUndo(1, in, false);
  EXPECT_EQ(eq->EQUndoButton->Value(), 0);
  EXPECT_EQ(UndoPreset(1, 1), nullptr);
  PressUndo(eq);
  EXPECT_EQ(gain->OutputValue, 6);
}

TEST_F(StripUndo, TheDynamicsUndoRecallsTheDynamicsAlone) {
  tChannel* in = Add(1, 0);
  StripOf(in, 3, 2)->DisplayEQForm();
  TEQExpandedForm* eq = EQPanelOfScreen(2);
  tController* gain = Control(in, 7, 4, 0);
  tController* threshold = nullptr;
  for (uint8_t p = 0; p < 64 && !threshold; ++p)
    if (tController* c = Control(in, p, 5); c && c->Lib && c->Lib->SnapshotType != 0 && c->Lib->DataType < 2) threshold = c;
  ASSERT_NE(threshold, nullptr);
  const float gainBefore = gain->OutputValue, thresholdBefore = threshold->OutputValue;
  eq->UpdateController(gain, 9);
  eq->UpdateController(threshold, thresholdBefore + 3);
  ServiceRTControls();
  ASSERT_EQ(threshold->OutputValue, thresholdBefore + 3);
  ToggleChannelUndo(2, in, false, true);
  ServiceRTControls();
  EXPECT_EQ(threshold->OutputValue, thresholdBefore);
  EXPECT_EQ(gain->OutputValue, 9) << "the EQ is not the dynamics undo's";
  ToggleChannelUndo(2, in, false, true);
  ServiceRTControls();
  EXPECT_EQ(threshold->OutputValue, thresholdBefore + 3);
  ToggleChannelUndo(2, in, false, false);
  ServiceRTControls();
  EXPECT_EQ(threshold->OutputValue, thresholdBefore);
  EXPECT_EQ(gain->OutputValue, gainBefore);
}

TEST_F(StripUndo, OnlyTheChannelEditedOnTheScreenTakesPartAndTheLEDIsOnScreensOneAndTwo) {
  tChannel* a = Add(1, 0);
  tChannel* b = Add(1, 1);
  TChannelForm* stripA = StripOf(a, 3, 3);
  TChannelForm* stripB = StripOf(b, 4, 3);
  // No EQ panel on the screen: nothing is being edited there.
  stripB->UpdateController(Control(b, 7, 4, 0), 4);
  EXPECT_EQ(b->UndoControl->OutputValue, 0);
  stripA->DisplayEQForm();
  stripB->UpdateController(Control(b, 7, 4, 0), 5);
  EXPECT_EQ(b->UndoControl->OutputValue, 0) << "the panel shows another channel";
  stripA->UpdateController(Control(a, 7, 4, 0), 5);
  ServiceRTControls();
  EXPECT_EQ(Control(a, 7, 4, 0)->OutputValue, 5);
  EXPECT_EQ(a->UndoControl->OutputValue, 1);
  for (const std::string& led : leds) EXPECT_EQ(led.find(":68 "), std::string::npos) << "screen 3 has no undo LED: " << led;
  // The master screen keeps no undo.
  ClearChannelUndo(0, a, false);
  EXPECT_EQ(a->UndoControl->OutputValue, 1);
  // Taking the panel to the other strip starts a new period for it.
  stripB->DisplayEQForm();
  EXPECT_EQ(b->UndoControl->OutputValue, 0);
  ASSERT_NE(UndoPreset(3, 0), nullptr);
}

TEST_F(StripUndo, AStripAssignedWhileThePanelIsHiddenStartsTheUndoPeriodOfItsChannel) {
  tChannel* a = Add(1, 0);
  tChannel* b = Add(1, 1);
  TChannelForm* stripA = StripOf(a, 3, 1);
  TChannelForm* stripB = StripOf(b, 4, 1);
  // Channel a's band stands apart from b's when the panel takes a.
  stripA->UpdateController(Control(a, 7, 4, 1), 3);
  ServiceRTControls();
  stripA->DisplayEQForm();
  TEQExpandedForm* eq = EQPanelOfScreen(1);
  eq->FormClose();
  // Strip b assigned: the hidden panel works for it from now on, so that
  // the panel opened next already shows b.
  stripB->AssignModules();
  ASSERT_EQ(eq->Channel, b);
  tController* gain = Control(b, 7, 4, 1);
  const float cleared = gain->OutputValue;
  ASSERT_NE(cleared, 3);
  stripB->DisplayEQForm();
  ASSERT_TRUE(eq->Visible());
  Turn(eq, eq->Bands[1].EQGain, 6);
  ASSERT_EQ(b->UndoControl->OutputValue, 1);
  PressUndo(eq);
  EXPECT_EQ(gain->OutputValue, cleared) << "the undo went back to another channel's state, or nowhere";
  EXPECT_EQ(Control(a, 7, 4, 1)->OutputValue, 3);
  PressUndo(eq);
  EXPECT_EQ(gain->OutputValue, 6);
}

}  // namespace
