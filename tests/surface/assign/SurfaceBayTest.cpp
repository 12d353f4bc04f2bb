// A fader bay end to end: its bank's strips take the bay's motor faders, a
// fader moved on the section moves its strip's controller through the main
// form's tick, and a fader moved on the screen drives the motor.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "console/ConsoleSettings.h"
#include "console/ConsoleBuilder.h"
#include "console/MainFormHooks.h"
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
#include "surface/banks/FaderBankCommands.h"
#include "surface/banks/LCDMenu.h"
#include "surface/banks/SurfaceUnit.h"
#include "support/ReferenceImage.h"
#include "platform/gfx/Bitmap32.h"
#include "console/commands/CommandManager.h"
#include "ui/kit/LCDbuttons.h"
#include <algorithm>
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
    rec.nInputs[0] = 30;
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = form.get();
    bay = new tSurfaceForm(form.get(), 1);
    ScreenForms[1] = bay;
    right = new tSurfaceForm(form.get(), 2);
    ScreenForms[2] = right;
    InitLCDGlyphs();
    bay->InitialAssignment();
    right->InitialAssignment();
    DrainAll();
  }
  void TearDown() override {
    delete bay;
    delete right;
    ScreenForms[0] = ScreenForms[1] = ScreenForms[2] = nullptr;
    IniSettings = tConsoleIniSettings();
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
  // Ticks until the condition holds (bounded): the section's message has
  // been read and dispatched.
  bool TickUntil(const std::function<bool()>& Done) {
    return sys::RunUntil(
        [&] {
          Ticks(1);
          return Done();
        },
        5000);
  }
  TInputChannelForm* Strip(int s) {
    return dynamic_cast<TInputChannelForm*>(ChannelBanks->CurrentBank(1)->ChannelForms[size_t(s - 1)]);
  }
  // Frames of a kind among those sent.
  static std::vector<Bytes> OfKind(const std::vector<Bytes>& Sent, uint8_t Code) {
    std::vector<Bytes> out;
    for (const Bytes& m : Sent)
      if (!m.empty() && m[0] == Code) out.push_back(m);
    return out;
  }
  std::unique_ptr<TMasterForm> form;
  tSurfaceForm* bay = nullptr;
  tSurfaceForm* right = nullptr;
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
  ASSERT_TRUE(TickUntil([&] { return strip->FaderMuteFrame->Fader->Value() == 200; }));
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

TEST_F(SurfaceBay, ABankKeyPressedOnTheBaySwitchesItsScreenAndItsFaders) {
  bay->SwitchBank(1, 1);
  Ticks(1);
  DrainAll();
  ASSERT_EQ(SurfaceAssignments[1].Switches[14], bay->BankButtons[1]);
  ASSERT_TRUE(boards[1]->SendKey(14, true));  // the second row key
  ASSERT_TRUE(TickUntil([] { return SurfaceAssignments[1].SwitchPressed(14); }));
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentRows[0], 2);
  EXPECT_EQ(bay->ActiveBankForm, bay->BankForms[0][2]);
  const tChannelBankRec* bank = ChannelBanks->CurrentBank(1);
  ASSERT_NE(bank, nullptr);
  auto* strip = dynamic_cast<TInputChannelForm*>(bank->ChannelForms[0]);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(SurfaceAssignments[1].Faders[0], strip->FaderMuteFrame->Fader) << "the new bank's strips take the faders";
  const std::vector<Bytes> sent = Drain(1);
  EXPECT_EQ(OfKind(sent, '2').size(), 6u) << "every motor of the new bank's six inputs";
  const std::vector<Bytes> colours = OfKind(sent, smLCDColour);
  EXPECT_NE(std::find(colours.begin(), colours.end(), Bytes{smLCDColour, 14, 21}), colours.end())
      << "the pressed row's key is marked as the current bank";
  EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{'4', 12, 15, 0}), sent.end()) << "the layer key's LED: layer 1";
}

TEST_F(SurfaceBay, AHeldRowKeyMovesTheOtherOuterBayToTheSameRow) {
  bay->SwitchBank(1, 1);
  right->SwitchBank(2, 1);
  ASSERT_TRUE(boards[1]->SendKey(14, true));
  ASSERT_TRUE(TickUntil([] { return SurfaceAssignments[1].SwitchPressed(14); }));
  EXPECT_EQ(bay->BankButtonPressed, 2);
  EXPECT_TRUE(bay->BankButtonTimer.Enabled());
  bay->BankButtonTimerEvent();  // the key is still held when the timer fires
  EXPECT_EQ(ConsoleLayout.Section(2).CurrentRows[0], 2);
  EXPECT_FALSE(bay->BankButtonTimer.Enabled());
}

TEST_F(SurfaceBay, TheLayerKeyStepsOverOmittedLayers) {
  // A bank on layer 1 of the left bay.
  tBankLayoutRec& layout = ConsoleLayout.Section(1);
  tChannelBankRec* extra = ChannelBanks->CreateBank(ChannelBanks->Bank(layout.BankSlots[0][0]));
  layout.BankSlots[1][0] = int16_t(extra->Key);
  bay->SwitchBank(1, 1);
  EXPECT_EQ(bay->GetMaxLayer(), 1);
  bay->BankButtonTouch(0);
  bay->BankButtonRelease();
  EXPECT_EQ(layout.CurrentLayer, 1);
  bay->BankButtonTouch(0);
  bay->BankButtonRelease();
  EXPECT_EQ(layout.CurrentLayer, 0) << "past the highest layer in use the keys wrap";
  IniSettings.LayersOmitted[0] = 0x06;  // layers 2 and 3 omitted
  bay->BankButtonTouch(0);
  bay->BankButtonRelease();
  EXPECT_EQ(layout.CurrentLayer, 0) << "no other layer qualifies";
}

TEST_F(SurfaceBay, AfterDroppedOutputTheBayGetsAllItShowsAgain) {
  bay->SwitchBank(1, 1);
  Ticks(1);
  SetSwitchLED(1, 44, true);
  DrainAll();
  // The main form's answer to an overflow of the bay's output queue.
  SurfaceLayerHooks.RefreshSurfaceBank(1);
  const std::vector<Bytes> sent = Drain(1);
  EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{'4', 8, 15, 15}), sent.end()) << "the lit LED again";
  EXPECT_EQ(OfKind(sent, '2').size(), 12u) << "every motor fader again";
  const std::vector<Bytes> colours = OfKind(sent, smLCDColour);
  EXPECT_NE(std::find(colours.begin(), colours.end(), Bytes{smLCDColour, 13, 21}), colours.end()) << "the bank keys again";
}

TEST_F(SurfaceBay, TheLCDFunctionKeyOpensTheMenuAndAKeyChoosesAFunction) {
  bay->SwitchBank(1, 1);
  Ticks(1);
  DrainAll();
  ASSERT_TRUE(boards[1]->SendKey(38, true));
  ASSERT_TRUE(TickUntil([&] { return bay->LCDFunction == 0; }));
  ASSERT_NE(bay->LCDMenu, nullptr);
  EXPECT_EQ(bay->LCDMenu->CurrentLCDFunction, 1);
  EXPECT_EQ(SurfaceAssignments[1].Switches[4], bay->LCDMenu->Keys[4]) << "the strip keys answer to the menu";
  // The items' pictures go out as the port's output queue empties.
  ASSERT_TRUE(sys::RunUntil([] { return !SendPendingLCDGlyphs() && SurfacePorts[1]->SendingCount() == 0; }, 5000));
  const std::vector<Bytes> sent = Drain(1);
  size_t pictures = 0;
  for (const Bytes& m : OfKind(sent, smLCDGlyph))
    if (m.size() > 2 && m[1] < 12) ++pictures;
  EXPECT_GE(pictures, 12u);
  ASSERT_TRUE(boards[1]->SendKey(38, false));
  ASSERT_TRUE(boards[1]->SendKey(4, true));  // item 5, "ASSIGN_FADERS"
  ASSERT_TRUE(TickUntil([&] { return bay->LCDFunction != 0; }));
  EXPECT_EQ(bay->LCDFunction, 4);
  EXPECT_EQ(bay->PrevLCDFunction, 4);
  EXPECT_EQ(bay->LCDMenu, nullptr);
  EXPECT_EQ(SurfaceAssignments[1].Switches[4], nullptr) << "the menu gives the keys back";
}

TEST_F(SurfaceBay, TheOperatorLockRefusesAFunctionItGuards) {
  OperatorLockHooks.SecurityState = [] { return int(lsLive); };
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 2); };
  bay->SwitchSurfaceLCDFunction(0);
  ASSERT_NE(bay->LCDMenu, nullptr) << "the menu itself is never refused";
  bay->LCDMenu->ButtonAction(5);  // ASSIGN_FADERS, lock class 2
  EXPECT_EQ(bay->LCDFunction, 0);
  bay->LCDMenu->ButtonAction(3);  // GANG, lock class 3
  EXPECT_EQ(bay->LCDFunction, 3);
  OperatorLockHooks = {};
}

TEST_F(SurfaceBay, TheLCDMenuAsTheOperatorSeesIt) {
  bay->SwitchBank(1, 1);
  bay->SwitchSurfaceLCDFunction(0);
  ASSERT_TRUE(sys::RunUntil([] { return !SendPendingLCDGlyphs() && SurfacePorts[1]->SendingCount() == 0; }, 5000));
  bay->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(bay->Width(), 60);
  shot.CopyPixels(0, 0, gfx::TRect{0, 0, bay->Width(), 60}, bay->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/surface/assign/reference", "lcd_menu"));
}

TEST_F(SurfaceBay, ClosingTheSessionLeavesTheBaysShowingNothing) {
  bay->SwitchBank(1, 1);
  SetSwitchLED(1, 44, true);
  Ticks(1);
  DrainAll();
  CloseSession();
  for (tIndicator32* f : SurfaceAssignments[1].Faders) EXPECT_EQ(f, nullptr);
  EXPECT_EQ(SurfaceAssignments[1].LEDStates[8], 0);
  const std::vector<Bytes> sent = Drain(1);
  EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{'=', 13, 0}), sent.end());
  Bytes darkRow{'4', 8, 0};
  darkRow.resize(19, 0);
  EXPECT_NE(std::find(sent.begin(), sent.end(), darkRow), sent.end()) << "every LED goes out";
}

}  // namespace
