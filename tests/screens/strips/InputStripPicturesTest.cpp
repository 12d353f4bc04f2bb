// Reference pictures of the input strip for a mono, a stereo and a 5.1
// channel, each with a fader level, meter levels and the meter section
// shown.
#include <gtest/gtest.h>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/modules/AudioModules.h"
#include "screens/strips/ChannelMeterFrame.h"
#include "screens/strips/InputChannelForm.h"
#include "support/ChannelWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Meters32.h"

namespace {

class InputStripPictures : public channeltest::tChannelWorld {
protected:
  void SetUp() override {
    tChannelWorld::SetUp();
  }
};

TEST_F(InputStripPictures, MonoStereoAndSurroundStrips) {
  struct Case {
    uint8_t Mode;
    const char* Name;
  } cases[] = {{1, "input_strip_mono"}, {2, "input_strip_stereo"}, {6, "input_strip_51"}};
  uint8_t number = 0;
  for (const Case& c : cases) {
    tChannel* in = Add(1, number++, c.Mode);
    in->FaderModule->FindController(0, 33)->Value = -10;
    auto* form = new TInputChannelForm(nullptr, 1);
    form->SetChannel(in);
    form->DisplayChannelMeterFrame(true);
    int level = 120;
    for (tVMeter32* m : form->FaderMuteFrame->Meters)
      if (m) m->ShowMeterLevel(level += 30);
    for (tVMeter32* m : form->ChannelMeterFrame->Meters)
      if (m) m->ShowMeterLevel(level -= 20);
    form->Show();
    form->PaintAll();
    EXPECT_TRUE(testsupport::MatchesReference(form->Surface(), "tests/screens/strips/reference", c.Name)) << c.Name;
    delete form;
  }
}

}  // namespace
