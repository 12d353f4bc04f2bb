// An input strip in a real window of the window system: a drag of its fader
// through the window system's own pointer (XTest) reaches the channel's
// fader controller and leaves for the engine, and a change of the fader from
// another route moves the drawn fader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/strips/InputChannelForm.h"
#include "support/ChannelWorld.h"
#include "support/ModelTestTree.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Sliders32.h"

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

}  // namespace
