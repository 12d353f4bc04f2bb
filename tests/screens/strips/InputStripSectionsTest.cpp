// The input strip's sections that follow the console: one aux send row per
// aux bound to its send, the rows visible by the widest buss, raising a
// send from off switching it on, the on key's toggle, and the surround
// panner in place of the stereo one on a console with surround busses.
#include <gtest/gtest.h>

#include <string>

#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/SectionFrames.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/StripFrames.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"

namespace {

class InputStripSections : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
  }
  void TearDown() override {
    delete form;
    ConsoleWorld::TearDown();
  }
  // A console of four inputs with the given auxes and groups (counts by
  // width, element w - 1 for width w).
  void BuildConsole(std::array<uint16_t, 8> Auxes, std::array<uint16_t, 8> Groups = {}) {
    tConsoleRec rec;
    rec.nInputs[0] = 4;
    rec.nAuxes = Auxes;
    rec.nGroups = Groups;
    Build(rec);
    TheConsole->CreateModules();
    input = TheConsole->FindChannelID(0x100);
    form = new TInputChannelForm(nullptr, 1);
    form->SetChannel(input);
  }
  tController* Send(int Aux, uint8_t Parameter) {
    tChannel* aux = TheConsole->FindGroup(5)->Channel(Aux);
    tControlID id(Parameter, 2, uint8_t(aux->ID()), 0, 0);
    id.SetIDhi(input->ID());
    return input->FindController(id);
  }
  tChannel* input = nullptr;
  TInputChannelForm* form = nullptr;
};

TEST_F(InputStripSections, OneRowPerAuxBoundToItsSend) {
  BuildConsole({2, 1});
  ASSERT_EQ(form->Sends.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const auto& row = form->Sends[size_t(i)];
    EXPECT_EQ(row.Gain->Name, "AuxSendGain" + std::to_string(i));
    EXPECT_EQ(row.Gain->Top(), form->Sends[0].Gain->Top() + 42 * i);
    EXPECT_EQ(row.Gain->HelpContext, i);
    EXPECT_EQ(TChannelForm::BoundController(row.Gain), Send(i, 1)) << "row " << i;
    EXPECT_EQ(TChannelForm::BoundController(row.On), Send(i, 2)) << "row " << i;
    // The row's label shows the aux's own name: console-wide, channel type 5.
    const uint8_t aux = uint8_t(TheConsole->FindGroup(5)->Channel(i)->ID());
    EXPECT_EQ(row.Label->MessageHeader() >> 24, 5u);
    EXPECT_EQ((row.Label->MessageHeader() >> 16) & 0xFF, aux);
  }
  // The stereo aux has a pan, the mono ones a "dB".
  EXPECT_FALSE(form->Sends[0].Pan->Visible());
  EXPECT_TRUE(form->Sends[0].dB->Visible());
  ASSERT_NE(form->Sends[2].Pan, nullptr);
  EXPECT_TRUE(form->Sends[2].Pan->Visible());
  EXPECT_FALSE(form->Sends[2].dB->Visible());
  EXPECT_EQ(TChannelForm::BoundController(form->Sends[2].Pan), Send(2, 3));
  // Touching anywhere in a row touches its level.
  EXPECT_EQ(form->Sends[1].Gain->TouchRect.Width(), TInputChannelForm::kWidth);
}

TEST_F(InputStripSections, TwentyFourAuxesMakeTheRowsAndTheirBackground) {
  BuildConsole({24});
  ASSERT_EQ(form->Sends.size(), 24u);
  EXPECT_EQ(form->Sends[23].Gain->Name, "AuxSendGain23");
  EXPECT_EQ(form->AuxSendsFrame->BackgroundBevel->Height(), 1008);
  // Vorne available: one row fewer than the five of a console without
  // surround busses.
  EXPECT_EQ(form->MaxSendVisible, 4);
  EXPECT_EQ(form->AuxSendsFrame->Height(), 4 * 42);
}

TEST_F(InputStripSections, RaisingASendFromOffSwitchesItOn) {
  BuildConsole({2});
  tController* level = Send(0, 1);
  tController* on = Send(0, 2);
  ASSERT_NE(level, nullptr);
  ASSERT_NE(on, nullptr);
  ProcessQueuedInputs();
  ASSERT_EQ(level->OutputValue, -150);
  ASSERT_EQ(on->OutputValue, 0);
  tRotary32* gain = form->Sends[0].Gain;
  gain->SetValue(180);
  form->ControllerChange(gain);
  EXPECT_GT(level->NextValue, -150);
  EXPECT_EQ(on->NextValue, 1);
  ProcessQueuedInputs();
  EXPECT_EQ(on->OutputValue, 1);
  // A send that is on already is left as it is; one raised from above off
  // does not switch anything.
  on->NextValue = 0;
  gain->SetValue(200);
  form->ControllerChange(gain);
  EXPECT_EQ(on->NextValue, 0);
}

TEST_F(InputStripSections, TheOnKeyTogglesItsSend) {
  BuildConsole({1});
  tController* on = Send(0, 2);
  form->AuxSendsFrameAuxOnButtonChange(form->Sends[0].On);
  EXPECT_EQ(on->NextValue, 1);
  EXPECT_EQ(form->Sends[0].On->Value(), 1);
  form->AuxSendsFrameAuxOnButtonChange(form->Sends[0].On);
  EXPECT_EQ(on->NextValue, 0);
  EXPECT_EQ(form->Sends[0].On->Value(), 0);
}

TEST_F(InputStripSections, SurroundBussesSwapInTheSurroundPanner) {
  struct {
    std::array<uint16_t, 8> Groups;
    bool Surround, Lfe;
  } cases[] = {{{2, 2}, false, false}, {{2, 0, 0, 1}, true, false}, {{2, 0, 0, 0, 0, 1}, true, true}};
  for (const auto& c : cases) {
    // The old console closes its strips as it goes.
    consoletest::ResetConsoleWorld();
    form = nullptr;
    InstallStripScreens();
    BuildConsole({1}, c.Groups);
    EXPECT_EQ(form->SurroundPanFrame->Visible(), c.Surround);
    EXPECT_EQ(form->BussRoutingFrame->Panner->Visible(), !c.Surround);
    if (c.Surround) {
      EXPECT_EQ(form->SurroundPanFrame->SubLevel->Visible(), c.Lfe);
      EXPECT_EQ(form->MaxSendVisible, 3);
    }
    EXPECT_TRUE(form->TalkDirectFrame->Visible());
  }
}

TEST_F(InputStripSections, ASendOnTheKlangProcessorDrivesItsKlangLevel) {
  BuildConsole({1, 1});
  ConsoleRec.ExternalOptions |= 1u << 3;  // KLANG enabled
  const auto& row = form->Sends[1];
  EXPECT_FALSE(row.Klang->Visible());
  tController* mode = TChannelForm::BoundController(row.Klang);
  ASSERT_NE(mode, nullptr);
  mode->OutputValue = 1;
  form->AuxSendsFrameKlangIndicatorButtonValueChange(row.Klang);
  EXPECT_TRUE(row.Klang->Visible());
  EXPECT_EQ(row.Klang->Value(), 1);
  EXPECT_FALSE(row.Pan->Visible()) << "a KLANG send has no aux pan";
  EXPECT_EQ(TChannelForm::BoundController(row.Gain), Send(1, 12));
  EXPECT_EQ(TChannelForm::BoundController(row.On), Send(1, 13));
  // Off the processor the row is the aux send again.
  mode->OutputValue = 0;
  form->AuxSendsFrameKlangIndicatorButtonValueChange(row.Klang);
  EXPECT_FALSE(row.Klang->Visible());
  EXPECT_TRUE(row.Pan->Visible());
  EXPECT_EQ(TChannelForm::BoundController(row.Gain), Send(1, 1));
  EXPECT_EQ(TChannelForm::BoundController(row.On), Send(1, 2));
}

TEST_F(InputStripSections, TouchTurnTakesTheTouchedRotaryWithItsSwitch) {
  BuildConsole({2});
  form->UsesTouchTurn = true;
  tIndicator32* target = nullptr;
  tIndicator32* push = nullptr;
  int calls = 0;
  ChannelFormHooks.SetTouchTurnControl = [&](int Screen, tIndicator32* Control, tIndicator32* Switch) {
    EXPECT_EQ(Screen, 1);
    target = Control;
    push = Switch;
    ++calls;
  };
  ChannelFormHooks.TouchTurnTarget = [&](int) { return target; };
  auto touch = [&](tIndicator32* c, int state) {
    const ui::TPoint o = c->Parent()->FormOrigin();
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state),
                    ui::TouchPoint(o.X + c->Left() + c->Width() / 2, o.Y + c->Top() + c->Height() / 2), 0};
    form->WndProc(m);
  };
  // A send row's level: the row's level and on key, and the level stays.
  tRotary32* gain = form->Sends[1].Gain;
  tController* level = TChannelForm::BoundController(gain);
  const float before = level->NextValue;
  touch(gain, ui::tsTouch);
  EXPECT_EQ(target, gain);
  EXPECT_EQ(push, form->Sends[1].On);
  EXPECT_EQ(level->NextValue, before);
  // The same control again changes nothing; a pan goes with its switch.
  touch(gain, ui::tsTouch);
  EXPECT_EQ(calls, 1);
  touch(form->BussRoutingFrame->Panner, ui::tsTouch);
  EXPECT_EQ(target, form->BussRoutingFrame->Panner);
  EXPECT_EQ(push, form->BussRoutingFrame->PanPosButton);
  // A strip that goes lets go of the encoder.
  delete form;
  form = nullptr;
  EXPECT_EQ(target, nullptr);
  ChannelFormHooks = tChannelFormHooks();
}

}  // namespace
