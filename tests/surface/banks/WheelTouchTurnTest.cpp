// The mouse wheel as the touch-turn encoder of a fader bay: one wheel
// event is one step of the touched control whatever the wheel's
// resolution, and a step of a strip's control reaches its controller as a
// touched one would; without the option the wheel turns nothing.
#include <gtest/gtest.h>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/OptionCommands.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ChannelBanks.h"
#include "core/modules/AudioModules.h"
#include "platform/sys/Messages.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "surface/banks/WheelBayWorld.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/StripFrames.h"
#include "ui/kit/TouchForms.h"

namespace {

TEST(WheelTouchTurnStep, OneStepAnEventByItsDirection) {
  struct {
    int WheelDelta, Step;
  } cases[] = {{120, 1}, {-120, -1}, {360, 1}, {-240, -1}, {1, 1}, {-1, -1}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(WheelTouchTurnStep(c.WheelDelta), c.Step) << c.WheelDelta;
}

class WheelTouchTurn : public tWheelBayWorld {
protected:
  void SetUp() override {
    tWheelBayWorld::SetUp();
    BuildBay();
    strip = dynamic_cast<TInputChannelForm*>(ChannelBanks->CurrentBank(1)->ChannelForms[2]);
  }
  TInputChannelForm* strip = nullptr;
};

TEST_F(WheelTouchTurn, ANotchTurnsTheTouchedPanOneStepAndReachesItsController) {
  ASSERT_NE(strip, nullptr);
  tHSlider32* pan = strip->BussRoutingFrame->Panner;
  tController* c = TChannelForm::BoundController(pan);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(strip->UsesTouchTurn);
  const int start = pan->Value();
  const ui::TPoint p = Touch(pan);
  ASSERT_EQ(ChannelFormHooks.TouchTurnTarget(1), pan) << "the touch hands the pan to the touch-turn";
  EXPECT_EQ(pan->Value(), start) << "a touch in touch-turn moves nothing";
  struct {
    int WheelDelta, Value;
  } steps[] = {{ui::WHEEL_DELTA, start + 1}, {3 * ui::WHEEL_DELTA, start + 2}, {-ui::WHEEL_DELTA, start + 1},
               {-ui::WHEEL_DELTA, start}, {-ui::WHEEL_DELTA, start - 1}};
  for (const auto& s : steps) {
    surface->MouseWheelInput(0, s.WheelDelta, p.X, p.Y);
    EXPECT_EQ(pan->Value(), s.Value) << s.WheelDelta;
    EXPECT_EQ(c->NextValue, pan->CurveValue()) << "the step reaches the pan controller";
  }
}

TEST_F(WheelTouchTurn, TheWheelTurnsNothingWithoutTheOptionOrATarget) {
  ASSERT_NE(strip, nullptr);
  tHSlider32* pan = strip->BussRoutingFrame->Panner;
  const int start = pan->Value();
  // No target yet.
  surface->MouseWheelInput(0, ui::WHEEL_DELTA, 10, 10);
  EXPECT_EQ(pan->Value(), start);
  const ui::TPoint p = Touch(pan);
  ASSERT_EQ(ChannelFormHooks.TouchTurnTarget(1), pan);
  IniSettings.MouseWheelTouchTurn = false;
  surface->MouseWheelInput(0, ui::WHEEL_DELTA, p.X, p.Y);
  EXPECT_EQ(pan->Value(), start);
  // A value at its end stays there.
  IniSettings.MouseWheelTouchTurn = true;
  pan->SetValue(255);
  surface->MouseWheelInput(0, ui::WHEEL_DELTA, p.X, p.Y);
  EXPECT_EQ(pan->Value(), 255);
}

TEST_F(WheelTouchTurn, TheMasterScreensWheelStepsALabelTargetOnly) {
  ASSERT_TRUE(SurfaceLayerHooks.TurnTouchTurnLabel);
  tKXLabel32 count(nullptr);
  count.SetCurveMin(1);
  count.SetCurveMax(8);
  count.SetValue(7);
  int shown = 0;
  count.OnValueChange = [&](ui::TObject*) { ++shown; };
  ChannelFormHooks.SetTouchTurnControl(1, &count, nullptr);
  EXPECT_TRUE(SurfaceLayerHooks.TurnTouchTurnLabel(1));
  EXPECT_EQ(count.Value(), 8);
  EXPECT_TRUE(SurfaceLayerHooks.TurnTouchTurnLabel(1));
  EXPECT_EQ(count.Value(), 8) << "held at its curve's end";
  EXPECT_TRUE(SurfaceLayerHooks.TurnTouchTurnLabel(-1));
  EXPECT_EQ(count.Value(), 7);
  EXPECT_EQ(shown, 2);
  ChannelFormHooks.SetTouchTurnControl(1, nullptr, nullptr);
  // A rotary or slider target is the bays' wheel's, not the master's.
  ASSERT_NE(strip, nullptr);
  ChannelFormHooks.SetTouchTurnControl(1, strip->BussRoutingFrame->Panner, nullptr);
  const int pan = strip->BussRoutingFrame->Panner->Value();
  EXPECT_FALSE(SurfaceLayerHooks.TurnTouchTurnLabel(1));
  EXPECT_EQ(strip->BussRoutingFrame->Panner->Value(), pan);
}

// 600/122 as the options panel runs it (the option has no registry
// entry): the wheel option hands the bay's selected-
// channel section and rows to the strips' own surface controls or takes them
// back for the touch turn, on every bank strip at once.
TEST_F(WheelTouchTurn, TheOptionCommandGivesTheBayToTheStripsAndTakesItBack) {
  ASSERT_NE(strip, nullptr);
  constexpr int kEQOnSwitch = 47;
  tSurfaceAssignRec* bay = SurfaceRecord(1);
  ASSERT_NE(bay, nullptr);
  strip->AssignModules();
  EXPECT_EQ(bay->Switches[kEQOnSwitch], nullptr) << "a strip on the touch turn binds no section key";

  ProcessOptionCommand(tOptionSender::Panel, 122, 0, 0, false);
  EXPECT_FALSE(IniSettings.MouseWheelTouchTurn);
  for (TChannelForm* f : ChannelBanks->CurrentBank(1)->ChannelForms)
    if (f) {
      EXPECT_FALSE(f->UsesTouchTurn) << f->nStrip;
    }
  strip->AssignModules();
  EXPECT_EQ(bay->Switches[kEQOnSwitch], strip->EQFrame->EQOnButton) << "the section's EQ key is the strip's";

  ProcessOptionCommand(tOptionSender::Panel, 122, 0, 1, false);
  for (TChannelForm* f : ChannelBanks->CurrentBank(1)->ChannelForms)
    if (f) {
      EXPECT_TRUE(f->UsesTouchTurn) << f->nStrip;
    }
  EXPECT_EQ(bay->Switches[kEQOnSwitch], nullptr) << "the section lets go of the strip";
  strip->AssignModules();
  EXPECT_EQ(bay->Switches[kEQOnSwitch], nullptr);
}

}  // namespace
