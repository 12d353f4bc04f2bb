// Reference pictures of the output strips: a mono and a stereo aux, a 5.1
// group and a matrix, each with a fader level and its meters lit, and an
// aux in the Pellark processing view.
#include <gtest/gtest.h>

#include "OutputStripWorld.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "platform/gfx/Bitmap32.h"
#include "screens/strips/OutputChannelForm.h"
#include "screens/strips/OutputFrames.h"
#include "screens/strips/SoloChanstrip.h"
#include "screens/strips/TalkbackInputChannel.h"
#include "support/ReferenceImage.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Meters32.h"

namespace {

// Each test takes a channel of the wanted group and width from the fixture, has Strip build the
// form for it, then shows and paints that form and compares its surface with a named reference
// picture. What belongs to the channel, such as the fader level or the stereo mode, is set before
// the form is built; meter levels and the processing view are set on the finished form, before
// Show and PaintAll.
class OutputStripPictures : public tOutputStripWorld {};

TEST_F(OutputStripPictures, AuxGroupAndMatrixStrips) {
  struct Case {
    uint8_t Group, Mode;
    const char* Name;
  } cases[] = {{cgAuxOutputs, 1, "output_strip_aux_mono"},
               {cgAuxOutputs, 2, "output_strip_aux_stereo"},
               {cgGroupOutputs, 6, "output_strip_group_51"},
               {cgMatrixOutputs, 1, "output_strip_matrix"}};
  for (const Case& c : cases) {
    tChannel* ch = Of(c.Group, c.Mode);
    ASSERT_NE(ch, nullptr);
    // A channel without this module or controller keeps its own level, and the case still runs.
    if (tModule* fader = ch->FindModule(mtFader, 0))
      if (tController* level = fader->FindController(0, 33)) level->Value = -10;
    auto* f = Strip<TBussOutputChannelForm>(ch);
    ASSERT_NE(f, nullptr);
    int level = 200;
    // The level drops by 15 before it is used, so the first visible meter gets 185, the next 170,
    // then 155. Unequal heights make two swapped meters show up in the picture. Empty slots and
    // hidden meters use up no step.
    for (tVMeter32* m : f->OutputFrame->Meters)
      if (m && m->Visible()) m->ShowMeterLevel(level -= 15);
    f->Show();
    f->PaintAll();
    // An EXPECT, so one differing picture does not keep the remaining widths from being compared.
    EXPECT_TRUE(testsupport::MatchesReference(f->Surface(), "tests/screens/strips/reference", c.Name)) << c.Name;
  }
}

TEST_F(OutputStripPictures, AnAuxStripInThePellarkView) {
  tChannel* ch = Of(cgAuxOutputs, 1);
  ASSERT_NE(ch, nullptr);
  auto* f = Strip<TBussOutputChannelForm>(ch);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->VorneViewFrame, nullptr) << "the strip has no processing view switch";
  f->DisplayVorneProcessing(true);
  // Asserted before painting, as a form still in its normal view would only give a misleading
  // picture difference.
  ASSERT_TRUE(f->ViewingVorne);
  f->Show();
  f->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(f->Surface(), "tests/screens/strips/reference", "output_strip_aux_vorne"));
}

TEST_F(OutputStripPictures, SoloStrips) {
  tChannel* solo = Of(cgSolo, 2);
  ASSERT_NE(solo, nullptr);
  struct Case {
    uint8_t Mode;
    const char* Name;
  } cases[] = {{2, "solo_strip_stereo"}, {6, "solo_strip_51"}};
  for (const Case& c : cases) {
    // Both cases reuse the one solo channel, so its mode has to be changed before Strip builds the
    // next form.
    solo->DataRec.StereoMode = c.Mode;
    auto* f = Strip<TSoloChanstripForm>(solo);
    ASSERT_NE(f, nullptr);
    int level = 200;
    for (tVMeter32* m : f->SoloOutputFrame->Meters)
      if (m && m->Visible()) m->ShowMeterLevel(level -= 15);
    f->Show();
    f->PaintAll();
    EXPECT_TRUE(testsupport::MatchesReference(f->Surface(), "tests/screens/strips/reference", c.Name)) << c.Name;
  }
}

TEST_F(OutputStripPictures, TalkbackInputStrip) {
  tChannel* tb = Of(cgTalkbackInput, 1);
  ASSERT_NE(tb, nullptr);
  auto* f = Strip<TTalkbackInputChannelForm>(tb);
  ASSERT_NE(f, nullptr);
  f->TalkbackMeterFrame->TalkbackChannelMeter->ShowMeterLevel(170);
  f->Show();
  f->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(f->Surface(), "tests/screens/strips/reference", "talkback_input_strip"));
}

}  // namespace
