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
#include "core/modules/AudioModules.h"
#include "core/modules/SoloModule.h"
#include "automation/AutomationState.h"
#include "links/engine/EngineHooks.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "surface/assign/SurfaceBoards.h"
#include "surface/assign/SurfaceInput.h"
#include "core/modules/ControlGroup.h"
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
    ClearLCDFunctionSelection();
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
  EXPECT_EQ(SurfaceAssignments[1].Switches[4], Strip(5)->FaderMuteFrame->LCDButton)
      << "the menu gives the keys back to their strips";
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

// --- the strips' LCD keys ---

TEST_F(SurfaceBay, EachStripsLCDKeyIsItsSoloKeyWithItsChannelsColours) {
  bay->SwitchBank(1, 1);
  ASSERT_TRUE(sys::RunUntil([] { return !SendPendingLCDGlyphs() && SurfacePorts[1]->SendingCount() == 0; }, 5000));
  TInputChannelForm* strip = Strip(3);
  ASSERT_NE(strip, nullptr);
  const tSurfaceAssignRec& r = SurfaceAssignments[1];
  EXPECT_EQ(r.Switches[2], strip->FaderMuteFrame->LCDButton);
  EXPECT_EQ(r.LCDParts[2][0], strip->FaderMuteFrame->StatusLabel);
  EXPECT_EQ(r.LCDParts[2][1], strip->ChannelLabel);
  EXPECT_EQ(r.LCDParts[2][2], strip->FaderMuteFrame->LCDButton);
  EXPECT_EQ(r.LCDColourOff[2], ChannelTypeLCDColour(1)) << "off: the channel type's colour";
  EXPECT_EQ(r.LCDColourOn[2], 3) << "on: the solo colour";
  const std::vector<Bytes> sent = Drain(1);
  size_t keys = 0;
  for (const Bytes& m : OfKind(sent, smLCDGlyph))
    if (m.size() > 2 && m[1] == 2) ++keys;
  EXPECT_GE(keys, 1u) << "strip 3's key is drawn";
}

TEST_F(SurfaceBay, ASoloPressedOnTheLCDKeyLightsTheKeyAndRelabelsItsBottomBand) {
  bay->SwitchBank(1, 1);
  Ticks(1);
  ASSERT_TRUE(sys::RunUntil([] { return !SendPendingLCDGlyphs() && SurfacePorts[1]->SendingCount() == 0; }, 5000));
  DrainAll();
  tController* solo = TInputChannelForm::BoundController(Strip(3)->FaderMuteFrame->LCDButton);
  ASSERT_NE(solo, nullptr);
  ASSERT_TRUE(boards[1]->SendKey(2, true));
  ASSERT_TRUE(TickUntil([&] { return solo->Value != 0; }));
  ASSERT_TRUE(boards[1]->SendKey(2, false));
  Ticks(2);
  ASSERT_TRUE(sys::RunUntil([] { return !SendPendingLCDGlyphs() && SurfacePorts[1]->SendingCount() == 0; }, 5000));
  const std::vector<Bytes> sent = Drain(1);
  const std::vector<Bytes> colours = OfKind(sent, smLCDColour);
  EXPECT_NE(std::find(colours.begin(), colours.end(), Bytes{smLCDColour, 2, 3}), colours.end()) << "the solo colour";
  size_t bands = 0;
  for (const Bytes& m : OfKind(sent, smLCDGlyph))
    if (m.size() > 2 && m[1] == 2) ++bands;
  EXPECT_GE(bands, 1u) << "the bottom band shows the marked solo word";
  EXPECT_EQ(GetLCDButtonText(solo), std::string("PFL 1  \x83"));
}

TEST_F(SurfaceBay, InUnassignFadersAStripsKeyTakesItsChannelOffTheBank) {
  bay->SwitchBank(1, 1);
  bay->SwitchSurfaceLCDFunction(5);
  tChannelBankRec* bank = ChannelBanks->CurrentBank(1);
  ASSERT_NE(bank->ChannelIDs[3], 0);
  EXPECT_EQ(SurfaceAssignments[1].LCDColourOff[3], 23);
  EXPECT_EQ(TInputChannelForm::BoundController(Strip(4)->FaderMuteFrame->LCDButton), nullptr)
      << "the key is the strip's own, not the solo";
  ASSERT_TRUE(boards[1]->SendKey(3, true));
  ASSERT_TRUE(TickUntil([&] {
    sys::ProcessMessages();
    return bank->ChannelIDs[3] == 0;
  }));
  EXPECT_NE(bank->ChannelIDs[2], 0) << "only the pressed strip";
  ASSERT_TRUE(boards[1]->SendKey(3, false));
  Ticks(1);
  sys::ProcessMessages();
  EXPECT_EQ(bay->LCDFunction, 5);
}

TEST_F(SurfaceBay, InMoveFadersAStripsKeyOpensAGapThere) {
  bay->SwitchBank(1, 1);
  tChannelBankRec* bank = ChannelBanks->CurrentBank(1);
  // Room at the end of the bank for the channels to move into.
  CommandList->Execute(1700, 11, BankSlotIndex(1, 0, 1), 12, true);
  const uint16_t fifth = bank->ChannelIDs[4];
  bay->SwitchSurfaceLCDFunction(14);
  ASSERT_TRUE(boards[1]->SendKey(4, true));
  ASSERT_TRUE(TickUntil([&] {
    sys::ProcessMessages();
    return bank->ChannelIDs[4] == 0;
  }));
  EXPECT_EQ(bank->ChannelIDs[5], fifth) << "strip 5's channel moved one strip on";
}

// --- the two-step functions ---

// Presses and lets go of a key of a board, the console taking both.
#define PRESS(Board, Key, Done)                                  \
  do {                                                           \
    ASSERT_TRUE(boards[Board]->SendKey(Key, true));              \
    ASSERT_TRUE(TickUntil([&] {                                  \
      sys::ProcessMessages();                                    \
      return (Done);                                             \
    }));                                                         \
    ASSERT_TRUE(boards[Board]->SendKey(Key, false));             \
    Ticks(1);                                                    \
    sys::ProcessMessages();                                      \
  } while (0)

TEST_F(SurfaceBay, AssignFadersChosenOnOneBayTakesAChannelPickedOnAnother) {
  bay->SwitchBank(1, 1);
  right->SwitchBank(2, 1);
  tChannelBankRec* left = ChannelBanks->CurrentBank(1);
  tChannelBankRec* other = ChannelBanks->CurrentBank(2);
  ASSERT_NE(left, other);
  if (other->ChannelIDs[0] == 0)
    CommandList->Execute(1700, 10, BankSlotIndex(2, 0, 1), int32_t(uint32_t(0x0114) << 16 | 0x1FFE), true);
  const uint16_t picked = other->ChannelIDs[0];
  ASSERT_NE(picked, 0);
  bay->SwitchSurfaceLCDFunction(4);
  PRESS(1, 2, right->LCDFunction == 11);
  PRESS(1, 3, PendingStrips == 0x0018);
  EXPECT_EQ(right->LCDFunction, 11) << "the other bay shows TO BANK";
  PRESS(2, 0, left->ChannelIDs[2] == picked);
  EXPECT_EQ(left->ChannelIDs[3], picked + 1) << "the picked channel and the next of its group";
  EXPECT_EQ(right->LCDFunction, 1) << "the other bay returns to what it did";
  EXPECT_EQ(bay->LCDFunction, 4);
  EXPECT_EQ(PendingStrips, 0);
  EXPECT_EQ(ChosenBank, -1);
}

TEST_F(SurfaceBay, ABayWithStripsChosenPicksChannelsOnItsOtherBanks) {
  bay->SwitchBank(1, 1);
  CommandList->Execute(1700, 10, BankSlotIndex(1, 0, 2), int32_t(uint32_t(0x0114) << 16 | 0x1FFE), true);
  bay->SwitchSurfaceLCDFunction(4);
  PRESS(1, 2, right->LCDFunction == 11);
  PRESS(1, 3, PendingStrips == 0x0018);
  PRESS(1, 3, PendingStrips == 0x0008);  // pressed again: unmarked
  PRESS(1, 14, ConsoleLayout.Section(1).CurrentRows[0] == 2);  // row key 2
  EXPECT_EQ(bay->LCDFunction, 11);
  EXPECT_EQ(SurfaceAssignments[1].LCDColourOff[0], 24) << "the strips offer their channels";
  PRESS(1, 13, ConsoleLayout.Section(1).CurrentRows[0] == 1);
  EXPECT_EQ(bay->LCDFunction, 4) << "back on the chosen bank";
  EXPECT_EQ(PendingStrips, 0x0008);
}

TEST_F(SurfaceBay, SwapFadersExchangesTwoStripsChannels) {
  bay->SwitchBank(1, 1);
  tChannelBankRec* bank = ChannelBanks->CurrentBank(1);
  const uint16_t second = bank->ChannelIDs[1], fifth = bank->ChannelIDs[4];
  bank->ChannelViewOptions[1] = 2;
  bay->SwitchSurfaceLCDFunction(12);
  PRESS(1, 1, right->LCDFunction == 12);
  PRESS(1, 1, right->LCDFunction == 1);  // the chosen strip again: forgotten
  EXPECT_EQ(ChosenStrip(), nullptr);
  PRESS(1, 1, right->LCDFunction == 12);
  EXPECT_EQ(SurfaceAssignments[1].LCDColourOff[1], 23);
  PRESS(1, 4, bank->ChannelIDs[1] == fifth);
  EXPECT_EQ(bank->ChannelIDs[4], second);
  EXPECT_EQ(bank->ChannelViewOptions[4], 2) << "the processing view travels with its channel";
  EXPECT_EQ(bank->ChannelViewOptions[1], 0);
  EXPECT_EQ(right->LCDFunction, 1);
  EXPECT_EQ(bay->LCDFunction, 12);
}

TEST_F(SurfaceBay, CopyBankFromTheNextBankKeyPressed) {
  bay->SwitchBank(1, 1);
  CommandList->Execute(1700, 10, BankSlotIndex(1, 0, 2), int32_t(uint32_t(0x0114) << 16 | 0x1FFE), true);
  const int32_t saved = BankSlotIndex(1, 0, 1);
  bay->SwitchSurfaceLCDFunction(6);
  EXPECT_EQ(bay->SavedBankRow, 1);
  PRESS(1, 14, bay->LCDFunction == 1);  // row key 2
  const tChannelBankRec* copy = ChannelBanks->Bank(LayoutBankAt(saved));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ChannelIDs[0], 0x0114) << "the pressed bank copied onto the saved one";
}

TEST_F(SurfaceBay, CopyBankToALockedBankIsRefused) {
  bay->SwitchBank(1, 1);
  CommandList->Execute(1700, 10, BankSlotIndex(1, 0, 2), int32_t(uint32_t(0x0114) << 16 | 0x1FFE), true);
  tChannelBankRec* locked = ChannelBanks->Bank(LayoutBankAt(BankSlotIndex(1, 0, 2)));
  locked->BankLocked = 1;
  bay->SwitchSurfaceLCDFunction(7);
  ASSERT_TRUE(boards[1]->SendKey(14, true));
  ASSERT_TRUE(TickUntil([&] { return SurfaceAssignments[1].SwitchPressed(14); }));
  EXPECT_EQ(bay->LCDFunction, 7) << "the bay waits for another bank";
  EXPECT_EQ(locked->ChannelIDs[0], 0x0114);
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentRows[0], 1) << "no bank switch either";
  ASSERT_TRUE(boards[1]->SendKey(14, false));
  // The bank the copy began on is an ordinary bank switch.
  EXPECT_FALSE(BankPressRequired(1, 1));
}

TEST_F(SurfaceBay, ClearBankAsksAndYesClears) {
  bay->SwitchBank(1, 1);
  tChannelBankRec* bank = ChannelBanks->CurrentBank(1);
  bay->SwitchSurfaceLCDFunction(8);
  EXPECT_EQ(SurfaceAssignments[1].Switches[0], nullptr) << "only YES and NO are keys";
  PRESS(1, 10, bay->LCDFunction == 1);  // NO
  EXPECT_NE(bank->ChannelIDs[0], 0);
  bay->SwitchSurfaceLCDFunction(8);
  PRESS(1, 9, bay->LCDFunction == 1);  // YES
  EXPECT_TRUE(ChannelBanks->BankEmpty(LayoutBankAt(BankSlotIndex(1, 0, 1))) || bank->BankLocked == kBankCleared);
}

TEST_F(SurfaceBay, AMenuBankEditOnALockedBankIsRefused) {
  bay->SwitchBank(1, 1);
  ChannelBanks->CurrentBank(1)->BankLocked = 1;
  bay->SwitchSurfaceLCDFunction(0);
  ASSERT_NE(bay->LCDMenu, nullptr);
  bay->LCDMenu->ButtonAction(6);  // UNASSIGN_FADERS
  EXPECT_EQ(bay->LCDFunction, 0) << "the menu stays";
  bay->LCDMenu->ButtonAction(3);  // GANG is no bank edit
  EXPECT_EQ(bay->LCDFunction, 3);
}

TEST_F(SurfaceBay, WhileOptionIsHeldTheStripKeysAreTheirIncludeKeys) {
  bay->SwitchBank(1, 1);
  bay->OptionButtonTouch();
  EXPECT_EQ(bay->LCDFunction, 18);
  tKXButton32* key = Strip(3)->FaderMuteFrame->LCDButton;
  EXPECT_EQ(SurfaceAssignments[1].Switches[2], key);
  EXPECT_EQ(key->MessageHeader(), uint32_t(12 << 8 | 223));
  EXPECT_EQ(SurfaceAssignments[1].LCDColourOff[2], 8);
  EXPECT_EQ(SurfaceAssignments[1].LCDColourOn[2], 10);
  bay->OptionButtonRelease();
  EXPECT_EQ(bay->LCDFunction, 1) << "back to the function before";
  EXPECT_EQ(key->MessageHeader(), uint32_t(12 << 8 | 3)) << "the solo key again";
}

TEST_F(SurfaceBay, TheOptionKeyOnTheBayLatchesItsModeAndLightsIt) {
  bay->SwitchBank(1, 1);
  Ticks(1);
  DrainAll();
  ASSERT_TRUE(boards[1]->SendKey(108, true));
  ASSERT_TRUE(TickUntil([&] { return bay->LCDFunction == 18; }));
  ASSERT_TRUE(boards[1]->SendKey(108, false));
  ASSERT_TRUE(TickUntil([&] { return bay->LCDFunction == 1; })) << "a short press: back to the function before on release";
  EXPECT_EQ(bay->OptionButton->Value(), 1) << "and the mode latched";
  Ticks(1);
  const std::vector<Bytes> sent = Drain(1);
  EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{'4', 5, 7, 15}), sent.end()) << "switch 108's LED";
  PRESS(1, 111, bay->Function2Button->Value() == 1);
  CommandList->Execute(904, 0, 1, 0, true);
  CommandList->Execute(905, 0, 1, 0, true);
}

// --- the screen and spill commands ---

TEST_F(SurfaceBay, SwitchScreenPutsABayOnTheCentreScreenOrTheMasterScreenBack) {
  bay->SwitchBank(1, 1);
  SetTouchTurnControl(Strip(2)->FaderMuteFrame->Fader, nullptr, nullptr);
  std::vector<std::pair<int, int>> passed;
  NetworkLayerHooks.SendCommand = [&](uint16_t id, uint16_t, int32_t, int32_t value) { passed.emplace_back(id, value); };
  CommandList->Execute(920, 0, 0, 2, true);
  EXPECT_EQ(CentreFollow.Bay, 2);
  EXPECT_FALSE(CentreFollow.Faders);
  EXPECT_EQ(right->ScreenAssignButton->Value(), 1);
  EXPECT_EQ(bay->ScreenAssignButton->Value(), 0);
  EXPECT_EQ(TouchTurnTarget(), nullptr) << "the encoder lets go";
  CommandList->Execute(920, 0, 0, 0, false);
  EXPECT_EQ(CentreFollow.Bay, 0);
  EXPECT_EQ(right->ScreenAssignButton->Value(), 0);
  ASSERT_EQ(passed.size(), 1u) << "only the local change goes to the peers";
  EXPECT_EQ(passed[0], std::make_pair(920, 2));
  NetworkLayerHooks.SendCommand = nullptr;
  CentreFollow = tCentreFollow();
}

TEST_F(SurfaceBay, SpillControlGroupIsPassedOnOnlyForAGroupThatExists) {
  std::vector<std::pair<int32_t, int32_t>> passed;
  NetworkLayerHooks.SendCommand = [&](uint16_t, uint16_t, int32_t index, int32_t value) { passed.emplace_back(index, value); };
  CommandList->Execute(1920, 0, 0, 0, true);  // clear
  CommandList->Execute(1920, 0, 37, 1, true);
  int missing = 0;
  while (missing < kControlGroupCount && ControlGroupTable[size_t(missing)]) ++missing;
  if (missing < kControlGroupCount) CommandList->Execute(1920, 0, missing + 1, 1, true);
  CommandList->Execute(1920, 0, 0, 1, false);  // a peer's
  ASSERT_EQ(passed.size(), 1u);
  EXPECT_EQ(passed[0], std::make_pair(0, 0));
  NetworkLayerHooks.SendCommand = nullptr;
}

TEST_F(SurfaceBay, SoloLabelsFollowTheSoloModulesAndTheStripsChoice) {
  bay->SwitchBank(1, 1);
  ASSERT_NE(SoloModules[0], nullptr);
  ASSERT_NE(SoloModules[1], nullptr);
  auto* fader = dynamic_cast<tFaderModule*>(TheConsole->FindChannelID(0x0101)->FaderModule);
  ASSERT_NE(fader, nullptr);
  tController* solo = fader->FindController(0, 3);
  tController* alternate = fader->FindController(0, 228);
  ASSERT_NE(solo, nullptr);
  struct Case {
    float Choice, AFL1, AFL2, SIP;
    bool Alternate;
    const char* Text;
  };
  const Case cases[] = {
      {0, 0, 0, 0, false, "PFL 1"},        {1, 0, 1, 0, false, "AFL 2"},
      {2, 0, 0, 0, false, "PFL 1 & 2"},    {2, 0, 1, 0, false, "PFL 1 AFL 2"},
      {2, 1, 0, 0, false, "AFL 1 PFL 2"},  {0, 0, 0, 1, false, "SIP"},
      {0, 1, 0, 0, true, "PFL 1"},         {2, 0, 1, 0, true, "AFL 1 PFL 2"},
  };
  for (const Case& c : cases) {
    fader->SoloChoiceControl->Value = c.Choice;
    SoloModules[0]->SoloAFLControl->Value = c.AFL1;
    SoloModules[1]->SoloAFLControl->Value = c.AFL2;
    SoloModules[0]->SoloInPlaceControl->Value = c.SIP;
    tController* key = c.Alternate ? alternate : solo;
    if (!key) continue;
    EXPECT_EQ(GetLCDButtonText(key), c.Text) << c.Choice << " " << c.AFL1 << c.AFL2 << c.SIP << c.Alternate;
  }
  SoloModules[0]->SoloInPlaceControl->Value = 0;
  fader->SoloChoiceControl->Value = 0;
  solo->OutputValue = 1;
  EXPECT_EQ(GetLCDButtonText(solo), std::string("PFL 1  \x83")) << "a soloed channel is marked";
  solo->OutputValue = 0;
}

TEST_F(SurfaceBay, OtherKeysLabelsByModuleAndParameter) {
  auto* fader = dynamic_cast<tFaderModule*>(TheConsole->FindChannelID(0x0101)->FaderModule);
  ASSERT_NE(fader, nullptr);
  struct Case {
    uint8_t Parameter;
    float Value, Output;
    const char* Text;
  };
  const Case cases[] = {
      {5, 0, 0, "GANG"},      {5, 1, 1, "GANG  \x83"}, {11, 0, 0, "SOLO 1"},     {11, 1, 0, "SOLO 2"},
      {11, 2, 0, "SOLO 1 + 2"}, {11, 3, 0, ""},         {223, 0, 0, "INCLUDE \x83"}, {223, 1, 1, "EXCLUDE"},
      {238, 1, 1, "COPY"},     {240, 1, 1, "SAFE  \x83"}, {23, 1, 1, ""},
  };
  for (const Case& c : cases) {
    tController* k = fader->FindController(0, c.Parameter);
    if (!k) continue;
    const float v = k->Value, o = k->OutputValue;
    k->Value = c.Value;
    k->OutputValue = c.Output;
    EXPECT_EQ(GetLCDButtonText(k), c.Text) << int(c.Parameter);
    k->Value = v;
    k->OutputValue = o;
  }
  EXPECT_EQ(GetLCDButtonText(nullptr), "");
}

}  // namespace
