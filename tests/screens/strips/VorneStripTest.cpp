// The Pellark section of the input strip: the view switch, the five
// Pellark frames bound to the channel's Pellark controllers, the pre-amp's
// label, the compressor type's limiter controls and colour, and pictures
// of the section per compressor type.
#include <gtest/gtest.h>

#include <string>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/SectionFrames.h"
#include "screens/strips/VorneFrames.h"
#include "support/ChannelWorld.h"
#include "support/ReferenceImage.h"
#include "platform/gfx/Bitmap32.h"
#include "ui/kit/EQGraphs.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

namespace {

// Builds an input strip form on a one-channel test world and checks it from two sides. Some tests
// call a key's OnChange by hand and look at the frames or the controllers. Others write a
// controller through Set, which then runs ShowChanges so that the bound displays are told of it,
// and read captions, colours or pixels straight after. The form holds the channel throughout, so
// both are made anew for each test.
class VorneStrip : public channeltest::tChannelWorld {
protected:
  void SetUp() override {
    tChannelWorld::SetUp();
    // Set before the channel and the form are made, so both are built with the flag already on.
    ChannelGlobals.VorneEnabled = true;
    ch = Add(1, 0, 1);
    form = new TInputChannelForm(nullptr, 1);
    form->SetChannel(ch);
  }
  void TearDown() override {
    // The form is still bound to ch, so it goes first, while the world it was built on is still
    // up.
    delete form;
    tChannelWorld::TearDown();
  }
  // Takes the parameter before the band, the reverse of FindController on the module. A module the
  // channel lacks gives null, which Set turns into a test failure.
  tController* Control(uint8_t Module, uint8_t Parameter, uint8_t Band = 0) {
    tModule* m = ch->FindModule(Module, 0);
    return m ? m->FindController(Band, Parameter) : nullptr;
  }
  // The displays take what changed, as the changed-controller service does.
  static void ShowChanges() {
    tRTControl* c = nullptr;
    // Empties the whole shared queue, not just the entry of the controller last set. Tallys of a
    // Kind other than 0, or without an Object, are passed over.
    while (ChangedQueue().Retrieve(c))
      for (int i = 0; i < c->Tallys.Count(); ++i)
        if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
  }
  void Set(uint8_t Module, uint8_t Parameter, float Value, uint8_t Band = 0) {
    tController* c = Control(Module, Parameter, Band);
    // A failed ASSERT leaves only Set; the calling test runs on with the failure recorded.
    ASSERT_NE(c, nullptr);
    c->SetFromSurfaceNow(false, Value);
    ShowChanges();
  }
  tChannel* ch = nullptr;
  TInputChannelForm* form = nullptr;
};

TEST_F(VorneStrip, TheViewSwitchShowsOneSectionOrTheOther) {
  ASSERT_NE(form->VorneViewFrame, nullptr);
  // Below the aux rows, which gave up a row for it.
  EXPECT_EQ(form->VorneViewFrame->Top(), form->AuxSendsFrame->Top() + form->AuxSendsFrame->Height());
  EXPECT_TRUE(form->EQFrame->Visible());
  EXPECT_FALSE(form->VorneEQFrame->Visible());
  EXPECT_EQ(form->VorneViewFrame->MVProcViewButton->Value(), 1);
  // The key's value is not set first: the handler alone has to change the view and both keys'
  // values, which are read below.
  form->VorneViewFrame->VorneProcViewButton->OnChange(form->VorneViewFrame->VorneProcViewButton);
  for (ui::TFrame* f : std::initializer_list<ui::TFrame*>{form->FiltersFrame, form->InsertAFrame, form->EQFrame,
                                                          form->CompressorFrame, form->GateFrame, form->InsertBFrame})
    EXPECT_FALSE(f->Visible()) << f->Name;
  // A running edge: each frame must start where the one before it ended, so a gap or an overlap of
  // one pixel fails.
  int top = form->FiltersFrame->Top();
  for (ui::TFrame* f : std::initializer_list<ui::TFrame*>{form->VornePreAmpFrame, form->VorneFiltersFrame,
                                                          form->VorneEQFrame, form->VorneCompressorFrame,
                                                          form->VorneGateFrame}) {
    EXPECT_TRUE(f->Visible()) << f->Name;
    EXPECT_EQ(f->Top(), top) << f->Name;
    top += f->Height();
  }
  // The Pellark section ends where insert B did.
  EXPECT_EQ(top, form->InsertBFrame->Top() + form->InsertBFrame->Height());
  EXPECT_EQ(form->VorneViewFrame->MVProcViewButton->Value(), 0);
  EXPECT_EQ(form->VorneViewFrame->VorneProcViewButton->Value(), 1);
  form->VorneViewFrame->MVProcViewButton->OnChange(form->VorneViewFrame->MVProcViewButton);
  EXPECT_TRUE(form->EQFrame->Visible());
  EXPECT_FALSE(form->VorneEQFrame->Visible());
}

TEST_F(VorneStrip, FramesBindThePellarkControllers) {
  struct Case {
    tIndicator32* Control;
    uint8_t Module, Parameter, Band;
  };
  // Each row ends in module, parameter, band. The high filter is band 0 and the low filter band 1.
  // The position key sits on the gate frame but belongs to module 26, the pre-amp's, not to the
  // gate's 30.
  const Case cases[] = {
      {form->VornePreAmpFrame->PreAmpOnButton, 26, 2, 0},
      {form->VorneFiltersFrame->LoFilterButton, 27, 3, 1},
      {form->VorneFiltersFrame->HiFilterFreq, 27, 5, 0},
      {form->VorneEQFrame->EQOnButton, 28, 2, 0},
      {form->VorneCompressorFrame->CompOnButton, 29, 2, 0},
      {form->VorneCompressorFrame->CompThreshold, 29, 14, 0},
      {form->VorneCompressorFrame->LimiterOutputGain, 29, 77, 0},
      {form->VorneCompressorFrame->DynamicsModeTallyButton, 29, 11, 0},
      {form->VorneGateFrame->GateThreshold, 30, 14, 0},
      {form->VorneGateFrame->VornePositionButton, 26, 225, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TChannelForm::BoundController(c.Control), Control(c.Module, c.Parameter, c.Band)) << c.Control->Name;
  // A touch on the Pellark compressor switches it on.
  tController* on = Control(29, 2);
  // The key holds its new value before the handler runs, as after a touch. The result is looked
  // for in NextValue, the value asked for.
  form->VorneCompressorFrame->CompOnButton->SetValue(1);
  form->VorneCompressorFrame->CompOnButton->OnChange(form->VorneCompressorFrame->CompOnButton);
  EXPECT_EQ(on->NextValue, 1);
}

TEST_F(VorneStrip, BothFiltersSectionsShowTheirFrequenciesWithUnits) {
  // The high filter reads 0.8 of its controller, the low one 1.25.
  struct tCase {
    TFiltersFrame* Frame;
    uint8_t Module, Band;
    float Value;
    const char *Readout, *Unit;
  };
  // The unit goes by the scaled frequency, not the controller's: 1250 times 0.8 is 1000, which
  // already reads "1.00" kHz, while 400 times 1.25 stays "500" Hz. The readouts keep three
  // figures.
  const tCase cases[] = {
      {form->FiltersFrame, mtInputFilters, 0, 100, "80.0", "Hz"},
      {form->FiltersFrame, mtInputFilters, 0, 15000, "12.0", "kHz"},
      {form->FiltersFrame, mtInputFilters, 1, 400, "500", "Hz"},
      {form->FiltersFrame, mtInputFilters, 1, 2000, "2.50", "kHz"},
      {form->VorneFiltersFrame, mtVorneFilters, 0, 1250, "1.00", "kHz"},
      {form->VorneFiltersFrame, mtVorneFilters, 1, 40, "50.0", "Hz"},
  };
  for (const tCase& c : cases) {
    // The band is cast to int because a uint8_t would be printed as a character.
    SCOPED_TRACE(testing::Message() << c.Frame->Name << " band " << int(c.Band) << " " << c.Value);
    Set(c.Module, 5, c.Value, c.Band);
    tKXLabel32* readout = c.Band == 0 ? c.Frame->HiFilterReadout : c.Frame->LoFilterReadout;
    tKXLabel32* unit = c.Band == 0 ? c.Frame->HiFilterReadoutLabel : c.Frame->LoFilterReadoutLabel;
    EXPECT_EQ(readout->Caption(), c.Readout);
    EXPECT_EQ(unit->Caption(), c.Unit);
  }
  // Bound again, the strip shows them from the controllers.
  form->SetChannel(nullptr);
  form->SetChannel(ch);
  // Rests on the order of the rows above: the last value set for this band was 2000, and 2000
  // times 1.25 gives 2.50 kHz.
  EXPECT_EQ(form->FiltersFrame->LoFilterReadout->Caption(), "2.50");
  EXPECT_EQ(form->FiltersFrame->LoFilterReadoutLabel->Caption(), "kHz");
  EXPECT_EQ(form->VorneFiltersFrame->HiFilterReadoutLabel->Caption(), "kHz");
}

TEST_F(VorneStrip, PreAmpLabelFollowsTypeAndSafe) {
  tKXLabel32* label = form->VornePreAmpFrame->TubeLabel;
  EXPECT_EQ(label->Caption(), "tube");
  Set(26, 59, 0);
  EXPECT_EQ(label->Caption(), "modeller");
  Set(26, 241, 1);
  // Colours keep red in the lowest byte, so this is red, not blue.
  EXPECT_EQ(label->Font.Color, gfx::TColor(0x0000FF));
  Set(26, 241, 0);
  EXPECT_EQ(label->Font.Color, gfx::TColor(0xFFFFFF));
}

TEST_F(VorneStrip, TheLimiterTypeSwapsTheKnobsInPlace) {
  TVorneCompressorFrame* f = form->VorneCompressorFrame;
  // Taken before the type changes, to compare the limiter's knob with the place the threshold knob
  // had while it was shown.
  const int thresholdTop = f->CompThreshold->Top();
  Set(29, 11, 4);
  EXPECT_FALSE(f->CompThreshold->Visible());
  EXPECT_FALSE(f->CompGain->Visible());
  EXPECT_TRUE(f->LimiterInputGain->Visible());
  EXPECT_TRUE(f->LimiterOutputGain->Visible());
  EXPECT_EQ(f->LimiterInputGain->Top(), thresholdTop);
  EXPECT_EQ(f->CompThreshLabel->Caption(), "in gain");
  Set(29, 11, 0);
  EXPECT_TRUE(f->CompThreshold->Visible());
  EXPECT_FALSE(f->LimiterInputGain->Visible());
  EXPECT_EQ(f->CompThreshLabel->Caption(), "thresh");
  // Types 1, 2 and 6 give 0. TypeColour is called on the class, so the type set on the form plays
  // no part.
  const std::pair<int, gfx::TColor> colours[] = {{0, 0xA76767}, {1, 0}, {2, 0}, {3, 0x3C00AA}, {4, 0x8C8A00},
                                                 {5, 0x7F4880}, {6, 0}};
  for (const auto& [type, colour] : colours) EXPECT_EQ(TVorneCompressorFrame::TypeColour(type), colour) << type;
}

TEST_F(VorneStrip, PellarkSectionPerCompressorType) {
  form->VorneViewFrame->VorneProcViewButton->OnChange(form->VorneViewFrame->VorneProcViewButton);
  // A lifted mid band and the low cut in: the EQ frame draws the curve.
  ASSERT_NE(form->VorneEQGraph, nullptr);
  Set(28, 7, 9, 1);
  Set(27, 3, 1, 1);
  // With the low filter's factor of 1.25 the readout in the pictures is 150 Hz.
  Set(27, 5, 120, 1);
  // Serviced until no change is left, so the curve is up to date before the first picture is
  // painted.
  while (EQGraphList.Service_Changes()) {
  }
  // The four types that have a colour other than 0 in the limiter test.
  const std::pair<int, const char*> cases[] = {
      {0, "vorne_strip_classic"}, {3, "vorne_strip_vca"}, {4, "vorne_strip_fet"}, {5, "vorne_strip_optical"}};
  for (const auto& [type, name] : cases) {
    // The same form goes through all the types, so each picture also depends on the previous
    // type's controls being put back: after 4 the threshold knob has to return for 5.
    Set(29, 11, float(type));
    form->Show();
    form->PaintAll();
    // The section from the pre-amp to the view switch.
    const int top = form->VornePreAmpFrame->Top();
    const int bottom = form->VorneViewFrame->Top() + form->VorneViewFrame->Height();
    gfx::TBitmap32 part;
    part.SetSize(form->Width(), bottom - top);
    // Row 0 of the part is row top of the form, so the reference holds the section alone and
    // changes elsewhere on the strip do not affect it.
    for (int y = 0; y < bottom - top; ++y)
      for (int x = 0; x < form->Width(); ++x) part.SetPixel(x, y, form->Surface().Pixel(x, y + top));
    EXPECT_TRUE(testsupport::MatchesReference(part, "tests/screens/strips/reference", name)) << name;
  }
}

}  // namespace
