// The expanded EQ panel as a strip opens it: its controls bound to the
// band page shown, the page keys of channels without filters, the
// pre-insert end bands that work as filters, the precision and classic
// keys, the EQ/dynamics order lights, "flat", the graph window key and a
// channel without an EQ.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "platform/ui/Forms.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "support/ChannelWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"

namespace {

// Opens the expanded EQ panel from an input strip on a hidden bay form and checks what its
// controls bind to, show and write. A test adds a channel, usually puts controller values in place
// with Set, and lets OpenOn build the strip and return the panel. Keys are then worked through
// Press or the panel's own handlers, and the results are read back from the channel's controllers,
// from the controls or from a reference picture. The hook and factory tables are global, so the
// fixture must put them back after each test.
class EQPanel : public channeltest::tChannelWorld {
protected:
  void SetUp() override {
    channeltest::tChannelWorld::SetUp();
    // The hook captures the fixture and fills leds with entries such as "2:1805 on" for screen 2.
    // Other switches are dropped, so tests can compare the list without noise from the rest of the
    // strip.
    ChannelFormHooks.SetSwitchLED = [this](int Screen, int Switch, bool On) {
      // The order lights only.
      if (Switch == 1805 || Switch == 1806)
        leds.push_back(std::to_string(Screen) + ":" + std::to_string(Switch) + (On ? " on" : " off"));
    };
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, 768);
  }
  // The panels go before the bay that holds their strips, and the channel world goes last. Both
  // tables are reset because their lambdas capture the fixture or a test's locals, which would
  // dangle in the next test.
  void TearDown() override {
    FreeScreenPanels();
    bay.reset();
    ChannelFormHooks = tChannelFormHooks();
    StripPanelFactories = tStripPanelFactories();
    channeltest::tChannelWorld::TearDown();
  }
  // The channel is set before the panel is opened, so a stored page or order must already be in
  // its controllers. The strip is handed to the bay as owner and parent, and no test deletes it.
  // The result is whatever panel the screen has.
  TEQExpandedForm* OpenOn(tChannel* Channel, int Screen = 1) {
    auto* f = new TInputChannelForm(bay.get(), Screen);
    f->nStrip = 2;
    f->SetChannel(Channel);
    f->SetBounds(147, 0, 85, 768);
    f->SetParent(bay.get());
    f->DisplayEQForm();
    return EQPanelOfScreen(Screen);
  }
  // Gives nullptr where the channel has no such controller; OutputWithEQ uses that to tell channel
  // types apart. In module 4 the gain knob binds parameter 7, the frequency knob 5 and the Q knob
  // 6.
  static tController* C(tChannel* c, uint8_t Parameter, uint8_t Module, uint8_t Band = 0) {
    return c->FindController(tControlID(Parameter, Module, Band, 0, 0));
  }
  // Writes the three values directly, past the control queue, so no change is left pending. Tests
  // that do this under an open panel call its refresh themselves. The ASSERT leaves this helper
  // alone: the calling test runs on after a null controller.
  static void Set(tController* c, float v) {
    ASSERT_NE(c, nullptr);
    c->Value = c->NextValue = c->OutputValue = v;
  }
  // The band sits in bits 16 to 23 of the message header; the cast cuts off what lies above them.
  static uint8_t BandShown(tIndicator32* c) { return uint8_t(c->MessageHeader() >> 16); }
  // Toggles first and calls the handler second, as the handler reads the new value. Servicing the
  // controls afterwards carries the requested values through to OutputValue, which the "flat" test
  // reads.
  static void Press(tKXButton32* b) {
    b->SetValue(b->Value() ? 0 : 1);
    b->OnChange(b);
    ServiceRTControls();
  }
  // A channel of a type without a filters module, with an EQ.
  tChannel* OutputWithEQ() {
    // A gain at band index 4 means the channel has the second page of bands, and a missing
    // parameter 5 in module 7 means it has no filters. The first type that meets both is taken.
    for (uint8_t type : {5, 6, 16, 9})
      if (tChannel* c = Add(type, 0); c && C(c, 7, 4, 4) && !C(c, 5, 7, 0)) return c;
    return nullptr;
  }
  std::unique_ptr<ui::TForm> bay;
  std::vector<std::string> leds;
};

TEST_F(EQPanel, AnInputShowsItsFiltersAndThePostInsertBands) {
  tChannel* in = Add(1, 0);
  TEQExpandedForm* eq = OpenOn(in);
  ASSERT_NE(eq, nullptr);
  EXPECT_TRUE(eq->Visible());
  EXPECT_TRUE(eq->HiFilterFreq1->Visible());
  EXPECT_FALSE(eq->PreInsertEQButton->Visible());
  // Both filter knobs bind the same parameter of module 7; the band field tells them apart, 0 for
  // the high and 1 for the low filter.
  EXPECT_EQ(TChannelForm::BoundController(eq->HiFilterFreq1), C(in, 5, 7, 0));
  EXPECT_EQ(TChannelForm::BoundController(eq->LoFilterFreq1), C(in, 5, 7, 1));
  for (int i = 0; i < 4; ++i) {
    const auto& b = eq->Bands[size_t(i)];
    EXPECT_EQ(TChannelForm::BoundController(b.EQGain), C(in, 7, 4, uint8_t(i))) << i;
    EXPECT_EQ(TChannelForm::BoundController(b.EQFreq), C(in, 5, 4, uint8_t(i))) << i;
    EXPECT_EQ(TChannelForm::BoundController(b.EQQ), C(in, 6, 4, uint8_t(i))) << i;
    EXPECT_TRUE(b.DynamicEQButton->Visible());
  }
  EXPECT_NE(eq->EQGraph, nullptr);
  EXPECT_EQ(eq->EQChannelLabel->MessageHeader() & 0xFF, 255u);
}

TEST_F(EQPanel, AChannelWithoutFiltersShowsThePageKeysAndItsStoredPage) {
  tChannel* out = OutputWithEQ();
  ASSERT_NE(out, nullptr) << "no output type with an EQ";
  // Stored before the panel opens, since opening is what reads it. Page 1 is the pre-insert page
  // and page 0 the post-insert one.
  Set(C(out, 123, 4), 1);
  TEQExpandedForm* eq = OpenOn(out);
  EXPECT_FALSE(eq->HiFilterFreq1->Visible());
  EXPECT_TRUE(eq->PreInsertEQButton->Visible());
  EXPECT_TRUE(eq->PostInsertEQButton->Visible());
  EXPECT_EQ(eq->PreInsertEQButton->Caption(), "eq bands 1-4");
  EXPECT_TRUE(eq->PreInsertBandsAssigned);
  // The pre-insert page shows controller bands 4 to 7 under the caption "eq bands 1-4", so knob n
  // binds band n + 4: Bands[0] has 4 here, and Bands[1] has 5 further down.
  EXPECT_EQ(TChannelForm::BoundController(eq->Bands[0].EQGain), C(out, 7, 4, 4));
  EXPECT_FALSE(eq->Bands[0].DynamicEQButton->Visible());
  // The post page key: bands 0..3, written to the channel's page.
  Press(eq->PostInsertEQButton);
  EXPECT_FALSE(eq->PreInsertBandsAssigned);
  EXPECT_EQ(TChannelForm::BoundController(eq->Bands[3].EQGain), C(out, 7, 4, 3));
  EXPECT_EQ(C(out, 123, 4)->NextValue, 0);
  EXPECT_TRUE(eq->Bands[0].DynamicEQButton->Visible());
  Press(eq->PreInsertEQButton);
  EXPECT_EQ(BandShown(eq->Bands[1].EQFreq), 5);
  EXPECT_EQ(C(out, 123, 4)->NextValue, 1);
  // A page key is never let go by pressing it again.
  Press(eq->PreInsertEQButton);
  // Press had already turned the lit key's value to 0, so a 1 here proves that the handler lit it
  // again.
  EXPECT_EQ(eq->PreInsertEQButton->Value(), 1);
  EXPECT_TRUE(eq->PreInsertBandsAssigned);
}

TEST_F(EQPanel, ThePreInsertEndBandsWorkAsFiltersUnlessTheyAreBells) {
  tChannel* out = OutputWithEQ();
  ASSERT_NE(out, nullptr);
  Set(C(out, 123, 4), 1);
  struct {
    float LowType, HighType;
    // Bands 1..4 of the "eq bands 1-4" page.
    bool Band1Gain, Band1Freq, Band2Gain, Band2Freq, Band3Gain, Band4Freq;
  } cases[] = {
      {1, 1, true, true, true, true, true, true},
      {2, 1, false, true, false, false, true, true},  // band 1 hipass: band 2 goes with it
      {1, 0, true, true, true, true, false, true},  // band 8 lopass: band 7 goes with it
  };
  // One panel serves the three cases, so controls hidden by one case must come back in the next:
  // the third case has to show bands 1 and 2 again after the second hid them.
  TEQExpandedForm* eq = OpenOn(out);
  for (const auto& k : cases) {
    // Bands 4 and 7 are the first and last of the pre-insert page. With type 2 on the first, band
    // 1 loses its gain but keeps its frequency, while band 2 loses both.
    Set(C(out, 4, 4, 4), k.LowType);
    Set(C(out, 4, 4, 7), k.HighType);
    // Set tells the panel nothing, so the readout's handler is called by hand. Calling it for the
    // first band must refresh the whole page, including the end governed by the high type.
    eq->Bands[0].CurveReadout->OnValueChange(eq->Bands[0].CurveReadout);
    const std::string what = std::to_string(k.LowType) + "/" + std::to_string(k.HighType);
    EXPECT_EQ(eq->Bands[0].EQGain->Visible(), k.Band1Gain) << what;
    EXPECT_EQ(eq->Bands[0].EQFreq->Visible(), k.Band1Freq) << what;
    EXPECT_EQ(eq->Bands[1].EQGain->Visible(), k.Band2Gain) << what;
    EXPECT_EQ(eq->Bands[1].EQFreq->Visible(), k.Band2Freq) << what;
    EXPECT_EQ(eq->Bands[2].EQGain->Visible(), k.Band3Gain) << what;
    EXPECT_EQ(eq->Bands[3].EQFreq->Visible(), k.Band4Freq) << what;
  }
}

TEST_F(EQPanel, PrecisionAndClassicLightOnlyWhenThePageAgrees) {
  tChannel* in = Add(1, 0);
  TEQExpandedForm* eq = OpenOn(in);
  struct {
    float Styles[4];
    int Precision, Classic;
  } cases[] = {{{0, 0, 0, 0}, 1, 0}, {{1, 1, 1, 1}, 0, 1}, {{1, 1, 1, 0}, 0, 0}};
  // Style 0 is precision and 1 is classic. The last case mixes them, so neither key may light; it
  // also leaves three bands on classic, which gives the precision key something to change below.
  for (const auto& k : cases) {
    for (int b = 0; b < 4; ++b) Set(C(in, 124, 4, uint8_t(b)), k.Styles[b]);
    eq->SetPrecisionClassic();
    EXPECT_EQ(eq->EQPrecisionButton->Value(), k.Precision);
    EXPECT_EQ(eq->EQClassicButton->Value(), k.Classic);
  }
  // Precision pressed: the four bands of the page take it.
  eq->EQPrecisionButton->SetValue(1);
  eq->EQPrecisionButton->OnChange(eq->EQPrecisionButton);
  ServiceRTControls();
  for (int b = 0; b < 4; ++b) EXPECT_EQ(C(in, 124, 4, uint8_t(b))->OutputValue, 0) << b;
  eq->SetPrecisionClassic();
  EXPECT_EQ(eq->EQPrecisionButton->Value(), 1);
  // The band's readouts: the active style red.
  eq->Bands[2].RecipQReadout->SetValue(1);
  eq->RecipQReadoutValueChange(eq->Bands[2].RecipQReadout);
  // The colour holds red in its lowest byte, so 0x0000FF is red, not blue. A value of 1 marks the
  // symmetric readout, although the event came from the reciprocal one.
  EXPECT_EQ(eq->Bands[2].SymmQReadout->Font.Color, gfx::TColor(0x0000FF));
  EXPECT_NE(eq->Bands[2].RecipQReadout->Font.Color, gfx::TColor(0x0000FF));
}

TEST_F(EQPanel, FlatSetsEveryBandGainOfBothPagesAndKeepsTheGangFlags) {
  tChannel* in = OutputWithEQ();
  ASSERT_NE(in, nullptr);
  TEQExpandedForm* eq = OpenOn(in);
  std::vector<uint8_t> flags;
  for (int b = 0; b < 8; ++b) {
    tController* g = C(in, 7, 4, uint8_t(b));
    ASSERT_NE(g, nullptr) << b;
    Set(g, 6);
    // Noted before the key is pressed, because "flat" must leave the gang flags as it found them
    // while it writes the eight gains.
    flags.push_back(g->Lib->GangFlag);
  }
  Press(eq->EQFlatButton);
  EXPECT_FALSE(eq->PreInsertBandsAssigned) << "bands 5-8 shown, bands 1-4 flat as well";
  for (int b = 0; b < 8; ++b) {
    EXPECT_EQ(C(in, 7, 4, uint8_t(b))->OutputValue, 0) << "band " << b;
    EXPECT_EQ(C(in, 7, 4, uint8_t(b))->Lib->GangFlag, flags[size_t(b)]);
  }
  // Press raised the key to 1; the handler has to let it go again, as "flat" is a single action
  // and not a state.
  EXPECT_EQ(eq->EQFlatButton->Value(), 0);
}

TEST_F(EQPanel, TheOrderLightsTheGraphKeyAndAChannelWithoutEQ) {
  tChannel* in = Add(1, 0);
  Set(C(in, 129, 4), 1);
  leds.clear();
  TEQExpandedForm* eq = OpenOn(in, 2);
  // Guards the iterator arithmetic below: stepping back two from the end of a shorter list is
  // undefined. Just the last pair is compared, since opening may report the lights more than once.
  ASSERT_GE(leds.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(leds.end() - 2, leds.end()), (std::vector<std::string>{"2:1806 off", "2:1805 on"}));
  EXPECT_EQ(eq->DynamicsEQReadout->Font.Color, gfx::TColor(0x0000FF));
  // The graph key opens the graph window, and closes it when open.
  int graphs = 0;
  StripPanelFactories.PointEQGraphForm = [&](TChannelForm& Panel) {
    EXPECT_EQ(&Panel, eq);
    ++graphs;
  };
  eq->EQGraphTouch(nullptr);
  EXPECT_EQ(graphs, 1);
  // The stub factory opens no window, so one is linked by hand in both directions to reach the
  // branch that closes it. The count must then stay at 1.
  auto* window = new TChannelForm(nullptr);
  window->Show();
  window->MainChannelForm = eq;
  eq->EQGraphForm = window;
  eq->EQGraphTouch(nullptr);
  EXPECT_FALSE(window->Visible());
  EXPECT_EQ(eq->EQGraphForm, nullptr);
  EXPECT_EQ(graphs, 1);
  // A channel without an EQ: no graph, no style lit, both order lights off.
  tChannel* none = nullptr;
  // There is no early exit, so the last type without a gain at band 0 is used. Index 1 keeps these
  // channels apart from the input added at index 0.
  for (uint8_t type : {10, 13, 12, 8})
    if (tChannel* c = Add(type, 1); c && !C(c, 7, 4, 0)) none = c;
  ASSERT_NE(none, nullptr);
  leds.clear();
  eq = OpenOn(none, 2);
  EXPECT_EQ(eq->EQGraph, nullptr);
  EXPECT_EQ(eq->EQPrecisionButton->Value(), 0);
  EXPECT_EQ(eq->EQClassicButton->Value(), 0);
  // The list was cleared just before opening, so this exact match also proves that one pair of
  // messages was sent and no more.
  EXPECT_EQ(leds, (std::vector<std::string>{"2:1806 off", "2:1805 off"}));
}

TEST_F(EQPanel, ABandsDynamicEQShowsWhatItTakesOrAddsInItsLabelsRow) {
  tChannel* in = Add(1, 0);
  // Bands 1 and 3 work dynamically: the first cuts 6 dB, the third lifts
  // 3 dB, each with its meter; band 2 is plain.
  struct Band {
    int Index;
    float Gain;
    float Meter;
    bool On;
    int Left, Right;  // the meters' values
  } bands[] = {{0, -6.0f, 230.0f, true, 230, 0}, {1, 0.0f, 240.0f, false, 255, 220}, {2, 3.0f, 240.0f, true, 255, 235}};
  // With a cut the left meter shows the meter value itself, 230, and the right stays at 0. With a
  // lift the left rests at 255 and the right shows the change, 235 here. The plain band's two
  // numbers are not compared, as its meters are hidden.
  for (const Band& b : bands) {
    Set(C(in, 7, 4, uint8_t(b.Index)), b.Gain);
    Set(C(in, 12, 4, uint8_t(b.Index)), b.Meter);
    Set(C(in, 125, 4, uint8_t(b.Index)), b.On ? 1.0f : 0.0f);
  }
  TEQExpandedForm* eq = OpenOn(in);
  ASSERT_NE(eq, nullptr);
  for (const Band& b : bands) {
    SCOPED_TRACE(b.Index);
    const auto& band = eq->Bands[size_t(b.Index)];
    EXPECT_EQ(band.GRLeftMeter->Visible(), b.On);
    EXPECT_EQ(band.GRRightMeter->Visible(), b.On);
    for (tKXLabel32* l : band.MeterScale) EXPECT_EQ(l->Visible(), b.On) << l->Caption();
    EXPECT_EQ(band.GainLabel->Visible(), !b.On) << "the display takes the names' row";
    EXPECT_EQ(band.DynamicEQButton->Font.Color, gfx::TColor(b.On ? 0x0000FF : 0xFFFFFF));
    if (b.On) {
      EXPECT_EQ(band.GRLeftMeter->Value(), b.Left);
      EXPECT_EQ(band.GRRightMeter->Value(), b.Right);
    }
  }
  EXPECT_EQ(eq->Bands[2].MeterLabel, nullptr) << "the third band has no \"band gain\" label";
  ASSERT_NE(eq->Bands[0].MeterLabel, nullptr);
  EXPECT_EQ(eq->Bands[0].MeterLabel->Caption(), "band gain");
  eq->SetParent(nullptr);
  eq->Show();
  eq->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(eq->Surface(), "tests/screens/strips/reference", "eq_panel_dynamic_eq"));
  // The pre-insert page has no dynamic bands.
  eq->SwitchPrePostBands(true);
  EXPECT_FALSE(eq->Bands[0].GRLeftMeter->Visible());
  EXPECT_TRUE(eq->Bands[0].GainLabel->Visible());
  EXPECT_EQ(eq->Bands[0].DynamicEQButton->Font.Color, gfx::TColor(0xFFFFFF));
}

TEST_F(EQPanel, BothPagesLookAsTheOperatorExpects) {
  tChannel* out = OutputWithEQ();
  ASSERT_NE(out, nullptr);
  for (int page = 0; page < 2; ++page) {
    Set(C(out, 123, 4), float(page));
    // The panel is opened anew for each page, because the stored page is taken up on opening. Page
    // 0 gives the picture of bands 5-8, page 1 that of bands 1-4.
    TEQExpandedForm* eq = OpenOn(out);
    // Painted on its own, as its screen would show it.
    eq->SetParent(nullptr);
    eq->Show();
    eq->PaintAll();
    const std::string name = page ? "eq_panel_bands_1_4" : "eq_panel_bands_5_8";
    EXPECT_TRUE(testsupport::MatchesReference(eq->Surface(), "tests/screens/strips/reference", name)) << name;
  }
}

}  // namespace
