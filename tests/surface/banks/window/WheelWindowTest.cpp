// The mouse wheel over a fader bay's window, turned through the window
// system's own input (XTest: X buttons 4 and 5), works the touch-turn:
// the pan touched on a strip moves one step a notch and its controller
// follows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/ConsoleSettings.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/modules/AudioModules.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/StripFrames.h"
#include "ui/kit/TouchForms.h"

namespace {

bool NoDisplay(std::string& why) {
  const char* display = std::getenv("DISPLAY");
  const char* headless = std::getenv("TARSINE_HEADLESS");
  if (headless && *headless && std::string(headless) != "0") {
    why = "TARSINE_HEADLESS is set";
    return true;
  }
  if (!display || !*display || !ui::OpenDisplay(false)) {
    why = "no display can be opened (DISPLAY unset or refused)";
    return true;
  }
  return false;
}

class WheelWindow : public consoletest::ConsoleWorld {
protected:
  void TearDown() override {
    if (ChannelFormHooks.SetTouchTurnControl) ChannelFormHooks.SetTouchTurnControl(1, nullptr, nullptr);
    delete surface;
    ScreenForms[0] = ScreenForms[1] = nullptr;
    IniSettings = tConsoleIniSettings();
    ChannelFormHooks = tChannelFormHooks();
    ConsoleWorld::TearDown();
  }
  ui::TForm main{nullptr};
  tSurfaceForm* surface = nullptr;
};

TEST_F(WheelWindow, WheelNotchesOverTheBayTurnTheTouchedPan) {
  std::string why;
  if (NoDisplay(why)) GTEST_SKIP() << why;
  IniSettings.MouseWheelTouchTurn = true;
  InstallStripScreens();
  InstallSurfaceForms();
  tConsoleRec rec;
  rec.nInputs[0] = 12;
  Build(rec);
  TheConsole->CreateModules();
  ScreenForms[0] = &main;
  surface = new tSurfaceForm(&main, 1);
  ScreenForms[1] = surface;
  surface->SwitchBank(1, 1);
  // On the display's own area, whatever the bay's place on the console.
  surface->SetBounds(0, 0, tSurfaceForm::kScreenWidth, tSurfaceForm::kScreenHeight);
  auto* strip = dynamic_cast<TInputChannelForm*>(ChannelBanks->CurrentBank(1)->ChannelForms[1]);
  ASSERT_NE(strip, nullptr);
  surface->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(surface); }, 5000)) << "window never became viewable";

  tHSlider32* pan = strip->BussRoutingFrame->Panner;
  tController* c = TChannelForm::BoundController(pan);
  ASSERT_NE(c, nullptr);
  const ui::TPoint o = pan->Parent()->FormOrigin();
  const int x = o.X + pan->Left() + pan->Width() / 2, y = o.Y + pan->Top() + pan->Height() / 2;
  // The touch (the right button always touches) hands the pan over.
  for (int state : {ui::tsTouch, ui::tsRelease}) {
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(x, y), 0};
    surface->WndProc(m);
  }
  ASSERT_EQ(ChannelFormHooks.TouchTurnTarget(1), pan);
  const int start = pan->Value();
  ASSERT_TRUE(ui::WindowSystemWheel(surface, x, y, 3));
  ASSERT_TRUE(sys::RunUntil([&] { return pan->Value() == start + 3; }, 5000))
      << "three notches up moved the pan to " << pan->Value() << " from " << start;
  EXPECT_EQ(c->NextValue, pan->CurveValue());
  ASSERT_TRUE(ui::WindowSystemWheel(surface, x, y, -1));
  ASSERT_TRUE(sys::RunUntil([&] { return pan->Value() == start + 2; }, 5000))
      << "one notch down left the pan at " << pan->Value();
  EXPECT_EQ(c->NextValue, pan->CurveValue());
  surface->Hide();
}

}  // namespace
