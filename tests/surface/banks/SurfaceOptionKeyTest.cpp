// A fader bay's OPTION and 2nd FUNCTION keys: a short press latches the
// mode and a long one keeps it only while held, through the bay's commands;
// the strips of the bay read the modes, and the OPTION key held down
// copies a change on one strip to the other strips of the same kind.
#include <gtest/gtest.h>

#include "core/model/ConsoleRec.h"

#include "console/commands/CommandManager.h"
#include "core/lib/Globals.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/RTControl.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/TouchForms.h"

namespace {

class SurfaceOptionKey : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    Reset();
    InstallStripScreens();
    InstallSurfaceForms();
    tConsoleRec rec;
    rec.nInputs[0] = 12;
    rec.nAuxes[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = &main;
    surface = new tSurfaceForm(&main, 1);
    ScreenForms[1] = surface;
    surface->InitialAssignment();
    surface->SwitchBank(1, 1);
  }
  void TearDown() override {
    delete surface;
    ScreenForms[0] = nullptr;
    ScreenForms[1] = nullptr;
    Reset();
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  static void Reset() {
    ChannelFormHooks = tChannelFormHooks();
    OptionLatches = Function2Latches = OptionWord = 0;
    TickCount = 0;
  }
  // A press of a key held for a number of ticks, a while after the last.
  void Press(tKXButton32* Key, uint32_t Ticks) {
    Hold(Key);
    LetGo(Key, Ticks);
  }
  void Hold(tKXButton32* Key) {
    clock += 1000;
    TickCount = clock;
    Key->Touch(2, 2);
  }
  void LetGo(tKXButton32* Key, uint32_t Ticks) {
    TickCount = clock + Ticks;
    Key->Release();
  }
  uint32_t clock = 0;
  TInputChannelForm* StripAt(int Strip) {
    return dynamic_cast<TInputChannelForm*>(ChannelBanks->CurrentBank(1)->ChannelForms[size_t(Strip - 1)]);
  }

  ui::TForm main{nullptr};
  tSurfaceForm* surface = nullptr;
};

TEST_F(SurfaceOptionKey, AShortPressLatchesALongOneActsWhileHeld) {
  const struct {
    uint32_t Held;
    bool LatchedAfter;
  } presses[] = {{20, true}, {20, false}, {80, false}, {50, true}, {51, false}};
  for (const auto& p : presses) {
    Press(surface->OptionButton, p.Held);
    EXPECT_EQ((OptionLatches >> 1) & 1, p.LatchedAfter ? 1 : 0) << p.Held << " ticks";
    EXPECT_EQ(surface->OptionButton->Value(), p.LatchedAfter ? 1 : 0) << p.Held << " ticks";
    EXPECT_EQ(OptionWord, p.LatchedAfter ? 0x9 : 0) << p.Held << " ticks";
    EXPECT_EQ(ChannelFormHooks.OptionActive(1), p.LatchedAfter);
  }
  // While held the mode is on whatever the press will turn out to be.
  Hold(surface->OptionButton);
  EXPECT_TRUE(ChannelFormHooks.OptionActive(1));
  EXPECT_TRUE(ChannelFormHooks.OptionKeyHeld(1));
  EXPECT_FALSE(ChannelFormHooks.OptionKeyHeld(2));
  LetGo(surface->OptionButton, 100);
  EXPECT_FALSE(ChannelFormHooks.OptionKeyHeld(1));
  EXPECT_FALSE(ChannelFormHooks.OptionActive(1));
  // 2nd FUNCTION latches the same way.
  Press(surface->Function2Button, 10);
  EXPECT_TRUE(ChannelFormHooks.Function2Active(1));
  Press(surface->Function2Button, 10);
  EXPECT_FALSE(ChannelFormHooks.Function2Active(1));
}

TEST_F(SurfaceOptionKey, ALatched2ndFunctionCancelsItselfWhenNobodyWorksWithIt) {
  ConsoleRec.MiscOptions = uint16_t(ConsoleRec.MiscOptions | 1u << 14);
  Press(surface->Function2Button, 10);
  ASSERT_TRUE(ChannelFormHooks.Function2Active(1));
  EXPECT_TRUE(surface->Function2CancelTimer.Enabled());
  for (int i = 0; i < 9; ++i) surface->Function2CancelTimerEvent();
  EXPECT_TRUE(ChannelFormHooks.Function2Active(1));
  // Work on a strip keeps it on.
  surface->ChannelControllerChange(nullptr);
  for (int i = 0; i < 9; ++i) surface->Function2CancelTimerEvent();
  EXPECT_TRUE(ChannelFormHooks.Function2Active(1));
  surface->Function2CancelTimerEvent();
  EXPECT_FALSE(ChannelFormHooks.Function2Active(1));
  EXPECT_FALSE(surface->Function2CancelTimer.Enabled());
  ConsoleRec.MiscOptions = uint16_t(ConsoleRec.MiscOptions & ~(1u << 14));
  // Without the option it stays on.
  Press(surface->Function2Button, 10);
  EXPECT_FALSE(surface->Function2CancelTimer.Enabled());
}

TEST_F(SurfaceOptionKey, TheCommandsSwitchTheModesAndToggle) {
  CommandList->Execute(904, 0, 1, -1, false);
  EXPECT_TRUE(ChannelFormHooks.OptionActive(1));
  EXPECT_EQ(surface->OptionButton->Value(), 1);
  CommandList->Execute(904, 0, 1, -1, false);
  EXPECT_FALSE(ChannelFormHooks.OptionActive(1));
  CommandList->Execute(905, 0, 1, 1, false);
  EXPECT_TRUE(ChannelFormHooks.Function2Active(1));
  EXPECT_EQ(surface->Function2Button->Value(), 1);
  // A bay without a form is left alone.
  CommandList->Execute(904, 0, 2, 1, false);
  EXPECT_EQ(OptionLatches, 0);
}

TEST_F(SurfaceOptionKey, HoldingOptionCopiesAStripsChangeToTheBaysOtherInputs) {
  TInputChannelForm* a = StripAt(1);
  TInputChannelForm* b = StripAt(2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  tVSlider32* fader = a->FaderMuteFrame->Fader;
  tController* la = TChannelForm::BoundController(fader);
  tController* lb = TChannelForm::BoundController(b->FaderMuteFrame->Fader);
  la->NextValue = -20;
  lb->NextValue = -30;
  // Not held: the strip's own fader only.
  fader->SetValue(128);
  fader->OnChange(fader);
  const float moved = la->NextValue;
  EXPECT_EQ(lb->NextValue, -30);
  // Held on the bay: the other input moves by as much, and the change
  // carries the option mark.
  la->NextValue = moved;
  Hold(surface->OptionButton);
  fader->SetValue(140);
  fader->OnChange(fader);
  EXPECT_FLOAT_EQ(lb->NextValue, -30 + (la->NextValue - moved));
  EXPECT_NE(la->Changes & (chNotGanged | chUpdateCues), 0);
  LetGo(surface->OptionButton, 100);
  // A latched OPTION is the mode, not the key held: nothing is copied.
  const float before = lb->NextValue;
  Press(surface->OptionButton, 10);
  ASSERT_TRUE(ChannelFormHooks.OptionActive(1));
  fader->SetValue(160);
  fader->OnChange(fader);
  EXPECT_EQ(lb->NextValue, before);
}

TEST_F(SurfaceOptionKey, WhileOptionIsLatchedTheKeyHeldAgainCopiesNothing) {
  TInputChannelForm* a = StripAt(1);
  TInputChannelForm* b = StripAt(2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  tVSlider32* fader = a->FaderMuteFrame->Fader;
  tController* lb = TChannelForm::BoundController(b->FaderMuteFrame->Fader);
  lb->NextValue = -30;
  // The key held from off is the held mode, not the latch.
  Hold(surface->OptionButton);
  EXPECT_FALSE(ChannelFormHooks.OptionAllLatched());
  LetGo(surface->OptionButton, 10);
  // A short press let go latches it, console-wide.
  EXPECT_TRUE(ChannelFormHooks.OptionAllLatched());
  // Held again on the latched bay: the mode stays latched, and the change
  // stays with its own strip.
  Hold(surface->OptionButton);
  ASSERT_TRUE(ChannelFormHooks.OptionKeyHeld(1));
  EXPECT_TRUE(ChannelFormHooks.OptionAllLatched());
  fader->SetValue(150);
  fader->OnChange(fader);
  EXPECT_EQ(lb->NextValue, -30);
  // A long hold lets the latch go.
  LetGo(surface->OptionButton, 100);
  EXPECT_FALSE(ChannelFormHooks.OptionAllLatched());
  // The command latches it as a short press does.
  CommandList->Execute(904, 0, 1, 1, false);
  EXPECT_TRUE(ChannelFormHooks.OptionAllLatched());
  CommandList->Execute(904, 0, 1, 0, false);
  EXPECT_FALSE(ChannelFormHooks.OptionAllLatched());
}

}  // namespace
