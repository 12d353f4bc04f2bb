// The input strip on real input channels: every section bound to the
// channel, a mouse drag of the fader reaching the engine, a change from
// another route moving the drawn fader, and the width adaptations.
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/ChannelMeterFrame.h"

#include <gtest/gtest.h>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "support/ChannelWorld.h"
#include "support/ModelTestTree.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/StripFrames.h"
#include "ui/kit/Indicators32.h"

using channeltest::tChannelWorld;

namespace {

// Tests one strip against channels added one by one. The tests bind the strip with SetChannel()
// and compare its controls with the controllers found directly in the channel's modules.
class InputStripTest : public tChannelWorld {
protected:
  void SetUp() override {
    tChannelWorld::SetUp();
  }
  // The strip goes before the channels, since its controls are still registered with their
  // controllers.
  void TearDown() override {
    delete form;
    tChannelWorld::TearDown();
  }
  // The fader level is parameter 33 in band 0 of the channel's fader module; the mute is its
  // neighbour, 34.
  tController* Level(tChannel* ch) { return ch->FaderModule->FindController(0, 33); }
  // Does by hand the step that carries model changes to the screen: it empties the queue of
  // changed controllers and tells each object registered under tally kind 0 to refresh. Until it
  // runs, a value set on a controller need not show on the strip.
  void ShowChanges() {
    tRTControl* c = nullptr;
    while (ChangedQueue().Retrieve(c))
      for (int i = 0; i < c->Tallys.Count(); ++i)
        if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
  }

  // Made with the test object, so it exists before SetUp() runs and has no channel until a test
  // gives it one.
  TInputChannelForm* form = new TInputChannelForm(nullptr, 1);
};

TEST_F(InputStripTest, SectionsBindToTheChannel) {
  tChannel* in = Add(1, 0);
  form->SetChannel(in);
  EXPECT_EQ(TChannelForm::BoundController(form->FaderMuteFrame->Fader), Level(in));
  // The two inserts differ in both module number and band: insert A is module 0, band 0, and
  // insert B is module 1, band 1, each with parameter 2 behind its button.
  EXPECT_EQ(TChannelForm::BoundController(form->InsertAFrame->InsertButton), in->FindModule(8, 0)->FindController(0, 2));
  // Insert B shows the second insert.
  EXPECT_EQ(TChannelForm::BoundController(form->InsertBFrame->InsertButton), in->FindModule(8, 1)->FindController(1, 2));
  EXPECT_EQ(TChannelForm::BoundController(form->BussRoutingFrame->MuteButton), in->FaderModule->FindController(0, 34));
  EXPECT_EQ(TChannelForm::BoundController(form->FaderMuteFrame->InputMeter), in->FindModule(1, 0)->FindController(0, 48));
}

TEST_F(InputStripTest, FaderDragReachesTheEngine) {
  tChannel* in = Add(1, 0);
  form->SetChannel(in);
  modeltest::tEngineCapture engine;
  // Discards whatever the engine has been sent so far, so the messages taken after the drag are
  // due to the drag.
  engine.Take();
  tVSlider32* fader = form->FaderMuteFrame->Fader;
  const float before = Level(in)->NextValue;
  // The press lands 10 pixels above the foot of the fader and the move goes 60 pixels up, since y
  // grows downwards; the level must therefore rise.
  const int x = fader->Width() / 2, y = fader->Height() - 10;
  fader->MouseDown(ui::TMouseButton::mbLeft, ui::ssLeft, x, y);
  fader->MouseMove(ui::ssLeft, x, y - 60);
  fader->MouseUp(ui::TMouseButton::mbLeft, 0, x, y - 60);
  EXPECT_GT(Level(in)->NextValue, before);
  // The controller holds the fader's value as soon as the mouse is released; the message to the
  // engine is looked for only after the queued inputs have been processed.
  EXPECT_EQ(Level(in)->NextValue, fader->CurveValue());
  ProcessQueuedInputs();
  bool sent = false;
  for (const auto& m : engine.Take())
    if (m.Parameter() == 33) sent = true;  // the fader level, in the engine's module numbering
  EXPECT_TRUE(sent);
}

TEST_F(InputStripTest, ChangeFromAnotherRouteMovesTheDrawnFader) {
  tChannel* in = Add(1, 0);
  form->SetChannel(in);
  // Set on the controller without touching the slider, so the fader can reach 0 only through the
  // tally that ShowChanges() notifies.
  Level(in)->SetOutputValue(true, true, 0);
  ShowChanges();
  EXPECT_NEAR(form->FaderMuteFrame->Fader->CurveValue(), 0, 0.5);
}

TEST_F(InputStripTest, RebindingToAnotherInput) {
  tChannel* a = Add(1, 0);
  tChannel* b = Add(1, 1);
  form->SetChannel(a);
  form->SetChannel(b);
  // No tally may stay on the first input's level; one left behind would let changes of that input
  // move a fader that now shows the second.
  EXPECT_EQ(Level(a)->Tallys.Count(), 0);
  EXPECT_EQ(TChannelForm::BoundController(form->FaderMuteFrame->Fader), Level(b));
}

TEST_F(InputStripTest, StereoInputGetsASecondLegMeter) {
  tChannel* in = Add(1, 0, 2);
  form->SetChannel(in);
  tVMeter32* right = form->FaderMuteFrame->Meters[1];
  ASSERT_NE(right, nullptr);
  tController* c = TChannelForm::BoundController(right);
  ASSERT_NE(c, nullptr);
  // The second leg's meter is parameter 52 of module type 1, where the first leg's meter is
  // parameter 48.
  EXPECT_EQ(c->ID.Parameter, 52);
  EXPECT_EQ(c->ID.Module, 1);
  // Bound on its own, not a copy of the left leg's binding: the leg's
  // controller shows its changes on it.
  int registered = 0;
  // Counts how often this meter is registered with the controller. Zero would mean it never hears
  // of changes, and two that it was bound twice.
  for (int i = 0; i < c->Tallys.Count(); ++i) registered += c->Tallys[i].Object == right;
  EXPECT_EQ(registered, 1);
}

TEST_F(InputStripTest, MeterSectionTakesThePlaceOfInputAndFilters) {
  tChannel* in = Add(1, 0, 2);
  form->SetChannel(in);
  EXPECT_FALSE(form->ChannelMeterFrame->Visible());
  // The meter section and the input and filter sections use the same room on the strip, so showing
  // one must hide the others, and switching it off must bring the input section back.
  form->DisplayChannelMeterFrame(true);
  EXPECT_TRUE(form->ChannelMeterFrame->Visible());
  EXPECT_FALSE(form->InputFrame->Visible());
  EXPECT_FALSE(form->FiltersFrame->Visible());
  // The stereo input's left and right meters, bound to its legs.
  tController* right = TChannelForm::BoundController(form->ChannelMeterFrame->Meters[4]);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->ID.Parameter, 52);
  form->DisplayChannelMeterFrame(false);
  EXPECT_TRUE(form->InputFrame->Visible());
}

TEST_F(InputStripTest, ReadoutsShowTheControllersText) {
  tChannel* in = Add(1, 0);
  form->SetChannel(in);
  tKXLabel32* readout = form->BussRoutingFrame->FaderTotReadout;
  tController* c = TChannelForm::BoundController(readout);
  ASSERT_NE(c, nullptr);
  std::string text;
  // The expected text comes from the controller's own formatting of its current value, so the test
  // needs no fixed wording or number.
  c->GetStringValue(false, text, c->Value);
  EXPECT_EQ(readout->Caption(), text);
  // Binding is no change of the operator: nothing was enlarged.
  EXPECT_EQ(readout->HelpContext, 0);
  // Moving the value by 3 gives the readout something new to show; the text is then formatted
  // again from the value the controller actually took, which also holds if it was limited.
  c->SetOutputValue(true, true, c->Value + 3);
  ShowChanges();
  c->GetStringValue(false, text, c->Value);
  EXPECT_EQ(readout->Caption(), text);
}

}  // namespace
