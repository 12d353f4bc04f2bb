// The mouse wheel over a fader bay's window, turned through the window
// system's own input (XTest: X buttons 4 and 5), works the touch-turn:
// the pan touched on a strip moves one step a notch and its controller
// follows.
#include <gtest/gtest.h>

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
#include "support/WindowDisplay.h"
#include "surface/banks/SurfaceUnit.h"
#include "surface/banks/WheelBayWorld.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/StripFrames.h"
#include "ui/kit/TouchForms.h"

namespace {

using testsupport::NoDisplay;

class WheelWindow : public tWheelBayWorld {};

TEST_F(WheelWindow, WheelNotchesOverTheBayTurnTheTouchedPan) {
  std::string why;
  if (NoDisplay(why)) GTEST_SKIP() << why;
  BuildBay();
  // On the display's own area, whatever the bay's place on the console.
  surface->SetBounds(0, 0, tSurfaceForm::kScreenWidth, tSurfaceForm::kScreenHeight);
  auto* strip = dynamic_cast<TInputChannelForm*>(ChannelBanks->CurrentBank(1)->ChannelForms[1]);
  ASSERT_NE(strip, nullptr);
  surface->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(surface); }, 5000)) << "window never became viewable";

  tHSlider32* pan = strip->BussRoutingFrame->Panner;
  tController* c = TChannelForm::BoundController(pan);
  ASSERT_NE(c, nullptr);
  // The touch (the right button always touches) hands the pan over.
  const ui::TPoint p = Touch(pan);
  const int x = p.X, y = p.Y;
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

namespace {
class BayOnADesktop : public tWheelBayWorld {};

// A bay's screen shown as a window on a desktop: its twelfth strip lies
// wholly left of the side bar, and the window shows it there.
TEST_F(BayOnADesktop, TheTwelfthStripIsNotUnderTheSideBar) {
  std::string why;
  if (NoDisplay(why)) GTEST_SKIP() << why;
  BuildBay();
  auto* twelfth = ChannelBanks->CurrentBank(1)->ChannelForms[11];
  ASSERT_NE(twelfth, nullptr);
  const int stripRight = twelfth->FormOrigin().X + twelfth->Width();
  EXPECT_GE(surface->SideBar->Left(), stripRight) << "the side bar covers the twelfth strip";
  EXPECT_EQ(surface->Width(), surface->SideBar->Left() + surface->SideBar->Width());
  // Placed on the display as the program places its screens.
  ui::LayOutScreenWindows({surface}, gfx::Bounds(0, 0, surface->Width(), surface->Height()));
  surface->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(surface); }, 5000)) << "window never became viewable";
  gfx::TBitmap32 shown;
  // The side bar's own colour starts right of the strip, not over it.
  EXPECT_TRUE(sys::RunUntil(
      [&] { return ui::ReadWindowPixels(surface, shown) && shown.Width() == surface->Width() && shown.Pixel(surface->SideBar->Left() + 1, 300) == 0xFF202830u; },
      5000))
      << "side bar pixel " << std::hex << shown.PixelS(surface->SideBar->Left() + 1, 300);
  surface->Hide();
}
}  // namespace
