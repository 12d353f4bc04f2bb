// The aux and matrix strips' processing view: the view switch below insert
// B, above the output frame; the Pellark sections shown in place of the
// band-page keys to insert B and back; the lit half only making the strip
// the assigned strip; and a leg of a wider buss switching itself while a
// strip of the whole buss asks through the bank.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "OutputStripWorld.h"
#include "core/lib/FiFo.h"
#include "core/model/Controller.h"
#include "core/model/RTControl.h"
#include "screens/strips/OutputChannelForm.h"
#include "screens/strips/OutputFrames.h"
#include "screens/strips/VorneFrames.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/StripFrames.h"

namespace {

class OutputViewSwitch : public tOutputStripWorld {
protected:
  void TearDown() override {
    ChannelFormHooks = tChannelFormHooks();
    tOutputStripWorld::TearDown();
  }
  static void Press(tKXButton32* b) {
    b->SetValue(b->Value() ? 0 : 1);
    b->OnChange(b);
  }
  static std::vector<ui::TFrame*> Standard(TBussOutputChannelForm* f) {
    return {f->FiltersPFrame, f->InsertAFrame, f->EQFrame, f->CompressorFrame, f->GateFrame, f->InsertBFrame};
  }
  static std::vector<ui::TFrame*> Pellark(TBussOutputChannelForm* f) {
    return {f->VornePreAmpFrame, f->VorneFiltersFrame, f->VorneEQFrame, f->VorneCompressorFrame, f->VorneGateFrame};
  }
};

TEST_F(OutputViewSwitch, TheSwitchShowsOneSectionOrTheOtherAndAsksTheBankForAWholeBuss) {
  for (tChannel* ch : {Of(cgAuxOutputs, 1), Of(cgMatrixOutputs, 1)}) {
    auto* f = Strip<TBussOutputChannelForm>(ch);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->VorneViewFrame, nullptr) << f->Name;
    EXPECT_EQ(f->VorneViewFrame->Top(), f->InsertBFrame->Top() + f->InsertBFrame->Height());
    EXPECT_EQ(f->VorneViewFrame->Top() + f->VorneViewFrame->Height(), f->OutputFrame->Top());
    // The Pellark sections fill the standard ones' place exactly.
    int top = f->FiltersPFrame->Top();
    for (ui::TFrame* p : Pellark(f)) {
      EXPECT_EQ(p->Top(), top) << p->Name;
      EXPECT_FALSE(p->Visible()) << p->Name;
      top += p->Height();
    }
    EXPECT_EQ(top, f->InsertBFrame->Top() + f->InsertBFrame->Height());
    std::vector<std::pair<int, bool>> asked;
    ChannelFormHooks.SetStripProcessingView = [&](int, int Strip, bool Vorne) { asked.push_back({Strip, Vorne}); };
    f->nStrip = 4;
    Press(f->VorneViewFrame->VorneProcViewButton);
    ASSERT_EQ(asked.size(), 1u) << f->Name;
    EXPECT_EQ(asked[0], (std::pair<int, bool>{4, true}));
    // The bank switches the strip.
    f->SwitchProcessingView(true);
    for (ui::TFrame* s : Standard(f)) EXPECT_FALSE(s->Visible()) << s->Name;
    for (ui::TFrame* p : Pellark(f)) EXPECT_TRUE(p->Visible()) << p->Name;
    EXPECT_EQ(f->VorneViewFrame->MVProcViewButton->Value(), 0);
    // The lit half asks for nothing and stays lit.
    Press(f->VorneViewFrame->VorneProcViewButton);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(f->VorneViewFrame->VorneProcViewButton->Value(), 1);
    f->SwitchProcessingView(false);
    for (ui::TFrame* s : Standard(f)) EXPECT_TRUE(s->Visible()) << s->Name;
    EXPECT_FALSE(f->FiltersFrame->Visible());
    for (ui::TFrame* p : Pellark(f)) EXPECT_FALSE(p->Visible()) << p->Name;
    ChannelFormHooks.SetStripProcessingView = nullptr;
  }
}

TEST_F(OutputViewSwitch, TheTalkbackInputsFiltersShowTheirFrequenciesWithUnits) {
  auto* talkback = Strip<TOutputChannelForm>(Of(cgTalkbackInput, 1));
  ASSERT_NE(talkback, nullptr);
  const TFiltersFrame* standard = talkback->FiltersFrame;
  EXPECT_EQ(standard->HiFilterReadout->Caption(), "20.0") << "the high filter at its top, 0.8 of 25 kHz";
  EXPECT_EQ(standard->HiFilterReadoutLabel->Caption(), "kHz");
  EXPECT_EQ(standard->LoFilterReadout->Caption(), "20.0");
  EXPECT_EQ(standard->LoFilterReadoutLabel->Caption(), "Hz");
}

// A console whose channels carry the Pellark modules.
class OutputViewSwitchPellark : public OutputViewSwitch {
protected:
  void SetUp() override {
    PellarkModules = true;
    OutputViewSwitch::SetUp();
  }
};

TEST_F(OutputViewSwitchPellark, ThePellarkFiltersShowTheirFrequenciesWithUnits) {
  tChannel* aux = Of(cgAuxOutputs, 1);
  auto* f = Strip<TBussOutputChannelForm>(aux);
  ASSERT_NE(f, nullptr);
  f->SwitchProcessingView(true);
  const TFiltersFrame* pellark = f->VorneFiltersFrame;
  tController* lo = TChannelForm::BoundController(pellark->LoFilterReadout);
  ASSERT_NE(lo, nullptr) << "the aux has no Pellark filters";
  for (const auto& [value, readout, unit] : {std::tuple{800.0f, "1.00", "kHz"}, std::tuple{80.0f, "100", "Hz"}}) {
    lo->SetFromSurfaceNow(false, value);
    tRTControl* c = nullptr;
    while (ChangedQueue().Retrieve(c))
      for (int i = 0; i < c->Tallys.Count(); ++i)
        if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
    EXPECT_EQ(pellark->LoFilterReadout->Caption(), readout) << value;
    EXPECT_EQ(pellark->LoFilterReadoutLabel->Caption(), unit) << value;
  }
}

TEST_F(OutputViewSwitch, ALegOfAWiderBussSwitchesItself) {
  auto* f = Strip<TBussOutputChannelForm>(Of(cgAuxOutputs, 2), true);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->ShowsLeg());
  ASSERT_NE(f->VorneViewFrame, nullptr);
  bool asked = false;
  ChannelFormHooks.SetStripProcessingView = [&](int, int, bool) { asked = true; };
  Press(f->VorneViewFrame->VorneProcViewButton);
  EXPECT_FALSE(asked);
  EXPECT_TRUE(f->ViewingVorne);
  EXPECT_TRUE(f->VorneGateFrame->Visible());
  // The whole stereo buss asks the bank.
  auto* whole = Strip<TBussOutputChannelForm>(Of(cgAuxOutputs, 2));
  ASSERT_NE(whole, nullptr);
  EXPECT_FALSE(whole->ShowsLeg());
}

}  // namespace
