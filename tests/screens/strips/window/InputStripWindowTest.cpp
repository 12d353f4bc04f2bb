// An input strip in a real window of the window system: a drag of its fader
// through the window system's own pointer (XTest) reaches the channel's
// fader controller and leaves for the engine, and a change of the fader from
// another route moves the drawn fader.
#include <gtest/gtest.h>

#include "screens/strips/StripPanels.h"

#include <string>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/strips/InputChannelForm.h"
#include "support/ChannelWorld.h"
#include "support/ModelTestTree.h"
#include "support/WindowDisplay.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/StripFrames.h"

namespace {

using testsupport::NoDisplay;

class InputStripWindow : public channeltest::tChannelWorld {
protected:
  void SetUp() override {
    tChannelWorld::SetUp();
  }
};

TEST_F(InputStripWindow, MouseDragOfTheFaderReachesTheEngine) {
  std::string why;
  if (NoDisplay(why)) GTEST_SKIP() << why;
  tChannel* in = Add(1, 0);
  tController* level = in->FaderModule->FindController(0, 33);
  auto* form = new TInputChannelForm(nullptr, 1);
  form->SetChannel(in);
  form->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(form); }, 5000)) << "window never became viewable";
  modeltest::tEngineCapture engine;
  engine.Take();

  tVSlider32* fader = form->FaderMuteFrame->Fader;
  const float before = level->NextValue;
  const int x0 = fader->Left() + form->FaderMuteFrame->Left() + fader->rKnob.Left + fader->rKnob.Width() / 2;
  const int y0 = fader->Top() + form->FaderMuteFrame->Top() + fader->rKnob.Top + fader->rKnob.Height() / 2;
  ASSERT_TRUE(ui::WindowSystemMouse(form, x0, y0, true));
  for (int step = 1; step <= 8; ++step) {
    const int v = fader->Value();
    ui::WindowSystemMouseMove(form, x0, y0 - 10 * step);
    ASSERT_TRUE(sys::RunUntil([&] { return fader->Value() != v; }, 5000)) << "the drag never reached the fader";
  }
  ASSERT_TRUE(ui::WindowSystemMouse(form, x0, y0 - 80, false));
  ASSERT_TRUE(sys::RunUntil([&] { return fader->TouchCount == 0; }, 5000));
  EXPECT_GT(level->NextValue, before);
  EXPECT_EQ(level->NextValue, fader->CurveValue());

  ProcessQueuedInputs();
  bool sent = false;
  for (const auto& m : engine.Take()) sent |= m.Parameter() == 33;
  EXPECT_TRUE(sent) << "no fader level left for the engine";

  // Another route sets the fader; the changed-controller service shows it.
  const int raw = fader->Value();
  level->SetOutputValue(true, true, -150);
  tRTControl* c = nullptr;
  while (ChangedQueue().Retrieve(c))
    for (int i = 0; i < c->Tallys.Count(); ++i)
      if (c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
  EXPECT_LT(fader->Value(), raw);
  delete form;
}

TEST_F(InputStripWindow, AMouseClickOnASectionActsAsAFingerWhereTheStripSaysSo) {
  std::string why;
  if (NoDisplay(why)) GTEST_SKIP() << why;
  tChannel* in = Add(1, 0);
  // The dynamics panel comes from its owner's factory, at the row asked.
  std::vector<int> opened;
  StripPanelFactories.CreateDynamicsForm = [&](TChannelForm&, bool, int Band) -> TChannelForm* {
    opened.push_back(Band);
    return nullptr;
  };
  auto* form = new TInputChannelForm(nullptr, 0);
  form->SetChannel(in);
  form->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(form); }, 5000)) << "window never became viewable";
  // The gate's threshold: a rotary, which a finger does not turn; the touch
  // is the gate section's and asks for the dynamics panel at the gate.
  tIndicator32* threshold = form->GateFrame->GateThreshold;
  const int x = form->GateFrame->Left() + threshold->Left() + threshold->Width() / 2;
  const int y = form->GateFrame->Top() + threshold->Top() + threshold->Height() / 2;
  // Each click is awaited until its release has reached the control.
  int releases = 0;
  auto strips = threshold->OnMouseUp;
  threshold->OnMouseUp = [&](ui::TObject* s, ui::TMouseButton b, ui::TShiftState k, int mx, int my) {
    ++releases;
    strips(s, b, k, mx, my);
  };
  auto click = [&] {
    const int before = releases;
    EXPECT_TRUE(ui::WindowSystemMouse(form, x, y, true));
    EXPECT_TRUE(ui::WindowSystemMouse(form, x, y, false));
    return sys::RunUntil([&] { return releases > before; }, 5000);
  };
  // The left button is the control's own until the strip takes it as a
  // finger.
  ASSERT_TRUE(click()) << "the click never reached the control";
  EXPECT_TRUE(opened.empty());
  form->LeftButtonTouch = true;
  ASSERT_TRUE(click()) << "the click never reached the control";
  EXPECT_EQ(opened, std::vector<int>{3});
  StripPanelFactories = tStripPanelFactories();
  ChannelFormHooks = tChannelFormHooks();
  delete form;
}

}  // namespace
