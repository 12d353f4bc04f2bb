// A fader bay end to end: its bank's strips take the bay's motor faders, a
// fader moved on the section moves its strip's controller through the main
// form's tick, and a fader moved on the screen drives the motor.
#include <gtest/gtest.h>

#include <memory>

#include "console/ConsoleSettings.h"
#include "console/MasterForm.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/Controller.h"
#include "core/model/RTControl.h"
#include "core/modules/FaderModule.h"
#include "links/engine/EngineHooks.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "surface/assign/SurfaceBoards.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/TouchForms.h"

namespace {

using surfacetest::Bytes;

class SurfaceBay : public surfacetest::SurfaceBoards {
protected:
  void SetUp() override {
    SurfaceBoards::SetUp();
    form = std::make_unique<TMasterForm>(std::vector<std::string>{"x"});
    NoEngine = true;
    InstallStripScreens();
    InstallSurfaceForms();
    tConsoleRec rec;
    rec.nInputs[0] = 12;
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = form.get();
    bay = new tSurfaceForm(form.get(), 1);
    ScreenForms[1] = bay;
    DrainAll();
  }
  void TearDown() override {
    delete bay;
    ScreenForms[0] = ScreenForms[1] = nullptr;
    form.reset();
    ClearRTControlQueues();
    NoEngine = false;
    Initialising = true;
    SurfaceBoards::TearDown();
  }
  // Ticks of the main form until the controls the tick processed are shown.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) form->QFTimerEvent();
    while (form->ServiceChangedControllers()) {
    }
  }
  TInputChannelForm* Strip(int s) {
    return dynamic_cast<TInputChannelForm*>(ChannelBanks->CurrentBank(1)->ChannelForms[size_t(s - 1)]);
  }
  std::unique_ptr<TMasterForm> form;
  tSurfaceForm* bay = nullptr;
};

TEST_F(SurfaceBay, ABankSwitchGivesTheBaysFadersToTheBanksStrips) {
  bay->SwitchBank(1, 1);
  TInputChannelForm* strip = Strip(3);
  ASSERT_NE(strip, nullptr);
  tVSlider32* fader = strip->FaderMuteFrame->Fader;
  EXPECT_EQ(SurfaceAssignments[1].Faders[2], fader);
  EXPECT_EQ(SurfaceAssignments[1].StripForms[2], strip);
  const std::vector<Bytes> sent = Drain(1);
  int positions = 0;
  for (const Bytes& m : sent)
    if (m.size() == 3 && m[0] == '2') ++positions;
  EXPECT_EQ(positions, 12) << "every strip's motor fader is sent where its fader stands";
  // The strip's mute is on the strip's first switch, its LED on the bay's
  // map.
  EXPECT_EQ(SurfaceAssignments[1].Switches[25], strip->FaderMuteFrame->MuteButton1);
}

TEST_F(SurfaceBay, AFaderMovedOnTheBayMovesItsStripsController) {
  bay->SwitchBank(1, 1);
  TInputChannelForm* strip = Strip(1);
  ASSERT_NE(strip, nullptr);
  auto* fm = dynamic_cast<tFaderModule*>(dynamic_cast<tChannel*>(strip->Channel)->FaderModule);
  ASSERT_NE(fm, nullptr);
  Ticks(20);  // the bank switch's fader hold runs out
  ASSERT_TRUE(boards[1]->SendFader(0, 200));
  ASSERT_TRUE(sys::RunUntil([&] { return SurfacePorts[1] && SurfacePorts[1]->ReceivingCount() >= 5; }, 5000));
  Ticks(2);
  EXPECT_EQ(strip->FaderMuteFrame->Fader->Value(), 200);
  EXPECT_FLOAT_EQ(fm->FaderControl->Value, strip->FaderMuteFrame->Fader->CurveValue());
}

TEST_F(SurfaceBay, AFaderDraggedOnTheScreenDrivesTheMotor) {
  bay->SwitchBank(1, 1);
  TInputChannelForm* strip = Strip(2);
  ASSERT_NE(strip, nullptr);
  Ticks(1);  // what the build changed is shown
  Drain(1);
  tVSlider32* fader = strip->FaderMuteFrame->Fader;
  fader->SetValue(120);
  fader->Change();
  Ticks(2);
  EXPECT_EQ(Drain(1), (std::vector<Bytes>{{'2', 1, 120}}));
}

}  // namespace
