// Reference pictures of the input strip for a mono, a stereo and a 5.1
// channel, each with a fader level, meter levels and the meter section
// shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/modules/AudioModules.h"
#include "screens/strips/ChannelMeterFrame.h"
#include "screens/strips/InputChannelForm.h"
#include "support/ChannelWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/FaderFrame.h"
#include "platform/gfx/Bitmap32.h"
#include "ui/kit/Indicators32.h"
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

// From five legs on the wide meters and overs narrow to the others' width:
// on a 5.1 strip the left and right meters (side by side in the surround
// order) leave the background between them.
TEST_F(InputStripPictures, SurroundMetersDoNotTouch) {
  struct Case {
    uint8_t Mode;
    int Width;
  } cases[] = {{2, 9}, {4, 9}, {5, 7}, {6, 7}};
  uint8_t number = 0;
  for (const Case& c : cases) {
    tChannel* in = Add(1, number++, c.Mode);
    auto* form = new TInputChannelForm(nullptr, 1);
    form->SetChannel(in);
    form->DisplayChannelMeterFrame(true);
    TChannelMeterFrame* f = form->ChannelMeterFrame;
    std::vector<std::pair<int, int>> spans;  // visible meters and overs, left to right
    for (int s = 1; s <= TChannelMeterFrame::kSlots; ++s) {
      const size_t i = size_t(s - 1);
      if (TChannelMeterFrame::SlotX(c.Mode, s) == 0) continue;
      if (s == 1 || s == 3 || s == 5 || s == 6) {
        if (f->Meters[i]) {
          EXPECT_EQ(f->Meters[i]->Width(), c.Width) << int(c.Mode) << "/" << s;
        }
        EXPECT_EQ(f->Overs[i]->Width(), c.Width) << int(c.Mode) << "/" << s;
      }
      spans.push_back({f->Overs[i]->Left(), f->Overs[i]->Left() + f->Overs[i]->Width()});
    }
    std::sort(spans.begin(), spans.end());
    for (size_t k = 1; k < spans.size(); ++k)
      EXPECT_LT(spans[k - 1].second, spans[k].first) << "mode " << int(c.Mode) << ": legs touch at " << spans[k].first;
    if (c.Mode == 6) {
      // Painted: the columns between the left and right meters show what
      // is there without the meters.
      form->Show();
      for (tVMeter32* m : f->Meters)
        if (m) m->ShowMeterLevel(200);
      form->PaintAll();
      gfx::TBitmap32 with;
      with.Assign(form->Surface());
      tVMeter32* left = f->Meters[0];
      tVMeter32* right = f->Meters[4];
      ASSERT_NE(left, nullptr);
      ASSERT_NE(right, nullptr);
      ASSERT_LT(left->Left(), right->Left());
      left->SetVisible(false);
      right->SetVisible(false);
      form->PaintAll();
      const ui::TPoint o = f->FormOrigin();
      int differ = 0;
      for (int x = left->Left() + left->Width(); x < right->Left(); ++x)
        for (int y = left->Top(); y < left->Top() + left->Height(); ++y)
          differ += with.Pixel(o.X + x, o.Y + y) != form->Surface().Pixel(o.X + x, o.Y + y);
      EXPECT_GT(right->Left() - (left->Left() + left->Width()), 0);
      EXPECT_EQ(differ, 0) << "a meter reaches into the gap";
    }
    delete form;
  }
}

}  // namespace
