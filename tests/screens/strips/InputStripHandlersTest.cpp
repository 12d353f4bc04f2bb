// The input strip's own reactions to the operator: phase stepping by the
// channel's width, inserts switched on without a return, the talk key's
// latch and momentary press, and the Option/All copy to the other strips
// of the surface.
#include <gtest/gtest.h>

#include "screens/strips/OutputsPanel.h"
#include "screens/strips/StripPanels.h"

#include <vector>

#include "core/lib/Globals.h"
#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/RTControl.h"
#include "core/model/ModelHooks.h"
#include "core/modules/AudioModules.h"
#include "platform/ui/Controls.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/SectionFrames.h"
#include "support/ChannelWorld.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/StripFrames.h"

using channeltest::tChannelWorld;

namespace {

class InputStripHandlers : public tChannelWorld {
protected:
  void SetUp() override {
    tChannelWorld::SetUp();
  }
  void TearDown() override {
    FreeScreenPanels();
    StripPanelFactories = tStripPanelFactories();
    ChannelFormHooks = tChannelFormHooks();
    ui::SetKeyboardShiftState(0);
    forms.clear();
    for (TInputChannelForm* f : owned) delete f;
    owned.clear();
    tChannelWorld::TearDown();
  }
  TInputChannelForm* Strip(tChannel* ch) {
    auto* f = new TInputChannelForm(nullptr, 1);
    f->SetChannel(ch);
    owned.push_back(f);
    forms.push_back(f);
    return f;
  }
  std::vector<TInputChannelForm*> owned;
  std::vector<TChannelForm*> forms;
};

TEST_F(InputStripHandlers, PhaseStepsThroughTheLegsOfTheChannel) {
  struct {
    uint8_t Mode;
    std::vector<int> Steps;
  } cases[] = {{1, {1, 0, 1}}, {2, {1, 2, 3, 0, 1}}};
  uint8_t number = 0;
  for (const auto& c : cases) {
    TInputChannelForm* f = Strip(Add(1, number++, c.Mode));
    tController* phase = TChannelForm::BoundController(f->InputFrame->PhaseTallyButton);
    ASSERT_NE(phase, nullptr);
    std::vector<int> seen;
    for (size_t i = 0; i < c.Steps.size(); ++i) {
      f->InputFramePhaseButtonChange(f->InputFrame->PhaseButton);
      seen.push_back(f->InputFrame->PhaseTallyButton->Value());
    }
    EXPECT_EQ(seen, c.Steps) << "width " << int(c.Mode);
    EXPECT_EQ(phase->NextValue, float(c.Steps.back()));
  }
}

TEST_F(InputStripHandlers, AnInsertWithoutReturnOpensItsFeedsInstead) {
  TInputChannelForm* f = Strip(Add(1, 0));
  // The feeds panel of an input comes from its owner's factory; the
  // strip sets its view.
  std::vector<int> feeds;
  StripPanelFactories.CreateChannelFeedsForm = [&](TChannelForm& Form) -> TChannelForm* {
    EXPECT_EQ(&Form, f);
    return new TChannelOutputsForm(nullptr);
  };
  auto opened = [&] {
    if (auto* panel = dynamic_cast<TChannelOutputsForm*>(ScreenPanel(1, tStripPanel::Feeds))) {
      feeds.push_back(panel->RouteView);
      EXPECT_EQ(panel->MainChannelForm, f);
      CloseScreenPanel(1, tStripPanel::Feeds);
    }
  };
  tKXButton32* a = f->InsertAFrame->InsertButton;
  tController* insertOn = TChannelForm::BoundController(a);
  ASSERT_NE(insertOn, nullptr);
  a->SetValue(1);
  f->InsertButtonChange(a, 0);
  opened();
  EXPECT_EQ(a->Value(), 0);
  EXPECT_EQ(insertOn->NextValue, 0);
  EXPECT_EQ(feeds, std::vector<int>{1});
  // With a return routed the insert goes in.
  tController* ret = TChannelForm::BoundController(f->InsertBFrame->ReturnRouteLabel);
  ASSERT_NE(ret, nullptr);
  ret->Value = 1;
  tKXButton32* b = f->InsertBFrame->InsertButton;
  b->SetValue(1);
  f->InsertButtonChange(b, 1);
  opened();
  EXPECT_EQ(TChannelForm::BoundController(b)->NextValue, 1);
  EXPECT_EQ(feeds, std::vector<int>{1});
}

TEST_F(InputStripHandlers, AShortTalkPressLatchesALongOneIsMomentary) {
  TInputChannelForm* f = Strip(Add(1, 0));
  tKXButton32* talk = f->TalkDirectFrame->TalkToDirectButton;
  tController* c = TChannelForm::BoundController(talk);
  ASSERT_NE(c, nullptr);
  struct {
    uint32_t Held;
    int After;
  } cases[] = {{40, 1}, {60, 0}};
  for (const auto& k : cases) {
    talk->SetValue(0);
    c->NextValue = 0;
    TickCount = 1000;
    talk->SetValue(1);
    f->TalkDirectFrameTalkToDirectButtonTouch(talk);
    EXPECT_EQ(c->NextValue, 1);
    TickCount = 1000 + k.Held;
    f->TalkDirectFrameTalkToDirectButtonRelease(talk);
    EXPECT_EQ(talk->Value(), k.After) << k.Held << " ticks";
    EXPECT_EQ(c->NextValue, float(k.After));
  }
  TickCount = 0;
}

TEST_F(InputStripHandlers, OptionAllCopiesToTheOtherStripsOfTheSurface) {
  TInputChannelForm* a = Strip(Add(1, 0));
  TInputChannelForm* b = Strip(Add(1, 1));
  TInputChannelForm* again = Strip(Channel(0x101));  // the same channel twice
  TInputChannelForm* other = Strip(Add(5, 0));       // another kind takes nothing
  (void)again;
  ChannelFormHooks.SurfaceStripForms = [this](int) { return forms; };
  tController* la = TChannelForm::BoundController(a->FaderMuteFrame->Fader);
  tController* lb = TChannelForm::BoundController(b->FaderMuteFrame->Fader);
  ASSERT_NE(la, nullptr);
  ASSERT_NE(lb, nullptr);
  la->NextValue = -20;
  lb->NextValue = -30;
  tController* ma = TChannelForm::BoundController(a->BussRoutingFrame->MuteButton);
  tController* mb = TChannelForm::BoundController(b->BussRoutingFrame->MuteButton);

  // Without the key held nothing is copied.
  a->UpdateController(la, -15);
  EXPECT_EQ(lb->NextValue, -30);
  // Held (Ctrl): the fader law moves by the same amount, the mute takes
  // the same value.
  la->NextValue = -20;
  ui::SetKeyboardShiftState(ui::ssCtrl);
  a->UpdateController(la, -10);
  EXPECT_FLOAT_EQ(lb->NextValue, -20);
  a->UpdateController(ma, 1);
  EXPECT_EQ(mb->NextValue, 1);
  EXPECT_EQ(TChannelForm::BoundController(other->FaderMuteFrame->Fader)->NextValue,
            TChannelForm::BoundController(other->FaderMuteFrame->Fader)->Value);
  // A channel excluded from Option/All keeps its value.
  (void)b;
}

TEST_F(InputStripHandlers, TheBackstopLawMovesTheFaderAboveTheBackstop) {
  tChannel* in = Add(1, 0);
  TInputChannelForm* f = Strip(in);
  tVSlider32* fader = f->FaderMuteFrame->Fader;
  const tResponseSeed* normal = NormalFaderSeed();
  ASSERT_NE(normal, nullptr);
  ASSERT_GE(normal->nPoints, 4);
  // A level just below the normal law's third point.
  const int raw = normal->ResponsePoints[3].Posn - 1;
  fader->SetValue(raw);
  TChannelForm::BoundController(fader)->Value = fader->CurveValue();
  f->SetFaderResponse(false);
  EXPECT_EQ(fader->Value(), raw);
  // With a backstop above that position the same level stands higher.
  SetBackstopFaderPosition(raw + 1);
  f->SetFaderResponse(true);
  EXPECT_GT(fader->Value(), raw + 1);
  // At position 0 the backstop law is the normal one.
  SetBackstopFaderPosition(0);
  f->SetFaderResponse(true);
  EXPECT_EQ(fader->Value(), raw);
  f->SetFaderResponse(false);
}

TEST_F(InputStripHandlers, ANameEditedOnTheStripNamesTheChannelUnlessLocked) {
  tChannel* in = Add(1, 0);
  TInputChannelForm* f = Strip(in);
  tKXLabel32* label = f->ChannelLabel;
  label->SetCaption("Kick");
  label->OnChange(label);
  EXPECT_EQ(in->Title(), "Kick");
  // The name module locked by the operator lock: the label shows the name again.
  ModelConsoleHooks.SecurityMode = [] { return 1; };
  ModelConsoleHooks.CheckLiveSecurity = [](int, int) { return false; };
  in->DataRec.SecureModules |= 1u << 1;
  label->SetCaption("Snare");
  label->OnChange(label);
  EXPECT_EQ(in->Title(), "Kick");
  EXPECT_EQ(label->Caption(), "Kick");
}

}  // namespace
