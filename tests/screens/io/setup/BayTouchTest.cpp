// A touch on a bay's touch screen over its assigned strip's input section
// opens the channel's setup panel on the bay's screen, centred on the
// strip's right edge; the next closes it.
#include <gtest/gtest.h>

#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "platform/sys/Messages.h"
#include "console/OpenPanels.h"
#include "screens/io/setup/ChannelCopy.h"
#include "screens/io/setup/ChannelSetup.h"
#include "screens/io/setup/InputSetup.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/StripFrames.h"
#include "ui/kit/TouchForms.h"

namespace {

class BayTouch : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    InstallSurfaceForms();
    InstallChannelSetupForms();
    tConsoleRec rec;
    rec.nInputs[0] = 30;
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = &main;
    surface = new tSurfaceForm(&main, 1);
    ScreenForms[1] = surface;
  }
  void TearDown() override {
    FreeScreenPanels();
    delete surface;
    ScreenForms[0] = nullptr;
    ScreenForms[1] = nullptr;
    StripPanelFactories = tStripPanelFactories();
    ConsoleWorld::TearDown();
  }
  void Touch(int x, int y) {
    for (int state : {int(ui::tsTouch), int(ui::tsRelease)}) {
      sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(x, y), 0};
      surface->WndProc(m);
    }
  }
  ui::TForm main{nullptr};
  tSurfaceForm* surface = nullptr;
};

TEST_F(BayTouch, TheAssignedStripsInputSectionOpensItsSetupPanel) {
  surface->SwitchBank(1, 1);
  tChannelBankRec* bank = ChannelBanks->CurrentBank(1);
  auto* strip = dynamic_cast<TInputChannelForm*>(bank->ChannelForms[4]);
  ASSERT_NE(strip, nullptr);
  const ui::TPoint o = strip->FormOrigin();
  const int x = o.X + 79, y = o.Y + 45;
  // The strip is the bay's assigned one (as the channel brought to the
  // surface is).
  BringChannelToSurface(static_cast<tChannel*>(strip->Channel));
  ASSERT_EQ(bank->AssignedStrip, 5);
  Touch(x, y);
  auto* panel = dynamic_cast<TInputSetupForm*>(ScreenPanel(1, tStripPanel::Setup));
  ASSERT_NE(panel, nullptr) << "strip at " << o.X << "," << o.Y << " assigned " << int(bank->AssignedStrip);
  EXPECT_EQ(panel->Channel, strip->Channel);
  EXPECT_TRUE(panel->Visible());
  const ui::TPoint p = panel->FormOrigin();
  EXPECT_EQ(p.X, o.X + strip->Width() - TChannelSetupForm::kWidth / 2);
  EXPECT_EQ(p.Y, TChannelSetupForm::kTop);
  // The same section again closes it.
  Touch(x, y);
  EXPECT_EQ(ScreenPanel(1, tStripPanel::Setup), nullptr);
}

TEST_F(BayTouch, TheCopyPanelTurnsTheBaysLCDKeysToPicksUntilItCloses) {
  surface->SwitchBank(1, 1);
  tChannelBankRec* bank = ChannelBanks->CurrentBank(1);
  auto* strip = dynamic_cast<TInputChannelForm*>(bank->ChannelForms[1]);
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(surface->LCDFunction, 1);
  strip->DisplaySetupForm();
  auto* setup = dynamic_cast<TChannelSetupForm*>(ScreenPanel(1, tStripPanel::Setup));
  ASSERT_NE(setup, nullptr);
  setup->CopyToButton->SetValue(1);
  setup->CopyToButton->OnChange(setup->CopyToButton);
  auto* copy = dynamic_cast<TChannelCopyForm*>(OpenPanels().Find<IChannelCopyPanel>());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->CallingButton, setup->CopyToButton);
  EXPECT_EQ(surface->LCDFunction, 10);
  // The copy key again closes it: the keys are the bay's own again and the
  // key goes dark.
  setup->CopyToButton->SetValue(0);
  setup->CopyToButton->OnChange(setup->CopyToButton);
  EXPECT_EQ(OpenPanels().Find<IChannelCopyPanel>(), nullptr);
  EXPECT_EQ(surface->LCDFunction, 1);
  EXPECT_EQ(setup->CopyToButton->Value(), 0);
}

}  // namespace
