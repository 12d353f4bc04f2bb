// Reference pictures of the object frames on the input strip, drawn by our
// own code: an L-ISA source (mono and stereo, with its width, elevation and
// sub-level rings) and an AFM object in distance and azimuth.
#include <gtest/gtest.h>

#include "console/sessions/ConsoleOptions.h"
#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/modules/AudioModules.h"
#include "extcontrol/frames/ExternalFrames.h"
#include "screens/strips/InputChannelForm.h"
#include "support/ChannelWorld.h"
#include "support/ReferenceImage.h"

namespace {

class ExternalFramePictures : public channeltest::tChannelWorld {
protected:
  void TearDown() override {
    ConsoleOptions = tConsoleOptionsRec();
    tChannelWorld::TearDown();
  }
};

TEST_F(ExternalFramePictures, LISAAndAFMObjects) {
  struct Case {
    const char* Name;
    tExternalType Kind;
    uint8_t Mode, DA;
  } cases[] = {{"external_lisa_mono", etLISA, 1, 0}, {"external_lisa_stereo", etLISA, 2, 0},
               {"external_afm_polar", etAFM, 1, 1}};
  uint8_t number = 0;
  for (const Case& c : cases) {
    ConsoleOptions.AFMXYDAValue = c.DA;
    ConsoleRec.ExternalOptions = uint16_t(1u << c.Kind);
    tChannel* in = Add(1, number++, c.Mode);
    in->DataRec.ExternalControllers = uint8_t(kExternalViewShown | 1u << c.Kind);
    tModule* ext = in->FindModule(19, 0);
    ASSERT_NE(ext, nullptr);
    // An object off centre, wide and raised, with its rings part filled.
    const struct {
      uint8_t P;
      float V;
    } values[] = {{10, 0.7f}, {12, 0.6f}, {14, 0.5f}, {16, 0.8f}, {18, 0.4f},
                  {20, 0.25f}, {22, 0.3f}, {24, 0.6f}, {26, 0.5f}, {28, 0.9f}};
    for (const auto& v : values)
      if (tController* k = ext->FindController(0, v.P)) k->Value = k->NextValue = k->OutputValue = v.V;
    auto* form = new TInputChannelForm(nullptr, 1);
    form->SetChannel(in);
    ASSERT_NE(form->ExternalFrame, nullptr) << c.Name;
    form->Show();
    form->PaintAll();
    const TExternalFrame* f = form->ExternalFrame;
    gfx::TBitmap32 picture(f->Width(), f->Height());
    picture.CopyPixels(0, 0, gfx::Bounds(f->Left(), f->Top(), f->Width(), f->Height()), form->Surface());
    EXPECT_TRUE(testsupport::MatchesReference(picture, "tests/screens/strips/reference", c.Name)) << c.Name;
    delete form;
  }
}

}  // namespace
