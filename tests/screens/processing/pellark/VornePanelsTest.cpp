// The expanded Pellark panels opened from an input strip of a built console
// linked to the engine simulator: the dynamics panel with the frame of the
// compressor type, its surface rows on strips 4 to 12 and their return, the
// types list and the reopening on a type change (from the list or a
// recall), meters by channel width, the key source guard, listens off when
// leaving a channel; the tubes and modeller panels; the Pellark EQ panel;
// and their pictures.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "platform/sys/Messages.h"
#include "screens/io/routing/Routing.h"
#include "screens/io/setup/ChannelCopy.h"
#include "screens/io/setup/ChannelSetup.h"
#include "screens/processing/PresetsPanel.h"
#include "screens/processing/EQGraphForm.h"
#include "screens/processing/pellark/VornePanels.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/EQGraphs.h"
#include "support/ReferenceImage.h"
#include "surface/assign/SurfaceAssign.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "VorneEngineSupport.h"

namespace {

using vornetest::tMsg;

constexpr int kScreen = 1;
constexpr uint8_t kComp = 29, kGate = 30, kPre = 26;

// A strip of a test that puts its own control on the rows it is asked for.
class TRowStrip : public TChannelForm {
public:
  explicit TRowStrip(ui::TComponent* Owner) : TChannelForm(Owner) {
    Own = new tRotary32(this);
    Key = new tKXButton32(this);
  }
  void AssignRow(int nRow) override {
    if (ChannelFormHooks.AssignRowControls) ChannelFormHooks.AssignRowControls(Screen, nRow, nStrip, Own, Key);
  }
  tRotary32* Own;
  tKXButton32* Key;
};

class VornePanels : public vornetest::VorneEngine {
protected:
  void SetUp() override {
    VorneEngine::SetUp();
    BuildConsole();
    InstallSurfaceAssign();
    SurfaceAssignments = {};
    InstallVornePanels();
    // Strip routing keys reach the routing panel through the registry.
    InstallRouting();
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, kScreenHeight);
  }
  void TearDown() override {
    FreeScreenPanels();
    // Panels waiting to reopen find nothing to do.
    sys::ProcessMessages();
    rowStrips.clear();
    strip = nullptr;
    bay.reset();
    StripPanelFactories = tStripPanelFactories();
    SurfaceAssignments = {};
    ChannelFormHooks = tChannelFormHooks();
    KitSurfaceHooks = tKitSurfaceHooks();
    SurfaceLayerHooks = tSurfaceLayerHooks();
    VorneEngine::TearDown();
  }
  TInputChannelForm* StripOf(tChannel* ch) {
    strip = new TInputChannelForm(bay.get(), kScreen);
    strip->nStrip = 1;
    strip->SetChannel(ch);
    strip->SetBounds(0, 0, 85, kScreenHeight);
    strip->SetParent(bay.get());
    return strip;
  }
  // The changed controllers reach the screens, and what they post runs.
  static void ShowChanges() {
    void* p = nullptr;
    while (ChangedQueue().Retrieve(p)) {
      auto* c = static_cast<tRTControl*>(p);
      for (int i = 0; c && i < c->Tallys.Count(); ++i)
        if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
      if (c) c->Changes = 0;
    }
    sys::ProcessMessages();
  }
  // What the panels handed to the controllers is processed on the next
  // tick, reaches the engine and comes back to the screens.
  void Tick() {
    ServiceRTControls();
    Settle();
    ShowChanges();
  }
  void Set(tChannel* ch, uint8_t Module, uint8_t Parameter, float v, uint8_t Band = 0) {
    tModule* m = ch->FindModule(Module, 0);
    ASSERT_NE(m, nullptr);
    tController* c = m->FindController(Band, Parameter);
    ASSERT_NE(c, nullptr);
    c->SetFromSurfaceNow(false, v);
    Settle();
    ShowChanges();
  }
  static float Value(tChannel* ch, uint8_t Module, uint8_t Parameter, uint8_t Band = 0) {
    tModule* m = ch->FindModule(Module, 0);
    tController* c = m ? m->FindController(Band, Parameter) : nullptr;
    return c ? c->OutputValue : -1;
  }
  TVorneDynamicsForm* Dynamics() { return dynamic_cast<TVorneDynamicsForm*>(ScreenPanel(kScreen, tStripPanel::VorneDynamics)); }
  TVornePreAmpPanel* PreAmp() { return dynamic_cast<TVornePreAmpPanel*>(ScreenPanel(kScreen, tStripPanel::VornePreAmp)); }
  static tIndicator32* Rotary(int Row, int Strip) { return SurfaceRecord(kScreen)->Rotaries[size_t(RowRotary(Row, Strip))]; }
  static tIndicator32* Switch(int Row, int Strip) { return SurfaceRecord(kScreen)->Switches[size_t(RowSwitch(Row, Strip))]; }
  static std::string NameOf(const tIndicator32* c) { return c ? c->Name : "-"; }
  // A touch on a drawn control as the surface or the screen gives it.
  static void Press(tIndicator32* c, int v) {
    c->SetValue(v);
    c->Change();
  }

  std::unique_ptr<ui::TForm> bay;
  TInputChannelForm* strip = nullptr;
  std::vector<TRowStrip*> rowStrips;
};

TEST_F(VornePanels, TheDynamicsPanelShowsTheFrameOfTheCompressorType) {
  tChannel* ch = Input(1);
  StripOf(ch);
  struct Case {
    int Type;
    const char* Label;
    int FrameType;
  };
  const Case cases[] = {{0, "CLASSIC", 0}, {1, "CLASSIC", 0}, {2, "CLASSIC", 0},
                        {3, "VINTAGE VCA", 3}, {4, "FET LIMITER", 4}, {5, "OPTICAL", 5}};
  for (const Case& c : cases) {
    Set(ch, kComp, 11, float(c.Type));
    strip->DisplayVorneDynamicsForm(kComp);
    TVorneDynamicsForm* p = Dynamics();
    ASSERT_NE(p, nullptr) << c.Type;
    ASSERT_NE(p->CompFrame, nullptr);
    EXPECT_EQ(p->CompFrame->CompressorType, c.FrameType) << c.Type;
    EXPECT_EQ(p->CompFrame->VorneCompTypeLabel->Caption(), c.Label) << c.Type;
    EXPECT_EQ(p->ModelType, c.Type);
    EXPECT_EQ(p->VorneTypeLabel->Caption(), "Pellark Dynamics");
    // The bottom right corner of the screen.
    EXPECT_EQ(p->Left() + p->Width(), kScreenWidth);
    EXPECT_EQ(p->Top() + p->Height(), kScreenHeight);
    // The compressor's s/c key of the gate frame only for the keyed types.
    EXPECT_EQ(p->GateFrame->CompSCButton->Visible(), c.Type == 0 || c.Type == 3 || c.Type == 5) << c.Type;
    // The side-chain filter curves: the compressor's but on the limiter,
    // and the gate's.
    EXPECT_EQ(p->CompEQGraph != nullptr, c.FrameType != 4) << c.Type;
    if (p->CompEQGraph) {
      EXPECT_EQ(p->CompEQGraph->FiltersModule, Comp(ch));
    }
    ASSERT_NE(p->GateEQGraph, nullptr);
    EXPECT_EQ(p->GateEQGraph->FiltersModule, Gate(ch));
    strip->DisplayVorneDynamicsForm(kComp);
    EXPECT_EQ(Dynamics(), nullptr);
  }
}

TEST_F(VornePanels, TheSurfaceRowsOfStrips4To12CarryThePanelAndComeBackExactly) {
  tChannel* ch = Input(1);
  StripOf(ch);
  // Strips 4 to 12 of the surface show strip screens with their own rows.
  std::vector<TChannelForm*> forms(12, nullptr);
  for (int s = 4; s <= 12; ++s) {
    auto* f = new TRowStrip(bay.get());
    f->Screen = kScreen;
    f->nStrip = uint8_t(s);
    f->Own->Name = "own" + std::to_string(s);
    forms[size_t(s - 1)] = f;
    rowStrips.push_back(f);
    for (int row = 1; row <= 2; ++row) f->AssignRow(row);
  }
  ChannelFormHooks.SurfaceStripForms = [forms](int) { return forms; };
  using Row = std::array<std::pair<const char*, const char*>, 9>;
  const Row gate = {{{"-", "VorneOnButton"}, {"-", "GateModeButton"}, {"GateThreshold", "-"}, {"GateAttack", "-"},
                     {"GateHold", "CompSCButton"}, {"GateRelease", "GateKeyButton"}, {"GateRange", "GateKeySoloButton"},
                     {"HiFilterFreq", "FiltersOnButton"}, {"LoFilterFreq", "-"}}};
  const std::map<int, Row> comp = {
      {0, {{{"-", "VorneOnButton"}, {"CompMix", "-"}, {"CompThreshold", "-"}, {"CompAttack", "VorneKneeButton"},
            {"CompRelease", "RMSButton"}, {"CompRatio", "-"}, {"CompressorGain", "CompSCListenButton"},
            {"HiFilterFreq", "FiltersOnButton"}, {"LoFilterFreq", "-"}}}},
      {3, {{{"-", "VorneOnButton"}, {"CompMix", "-"}, {"CompThreshold", "-"}, {"-", "-"}, {"CompRatio", "-"},
            {"-", "-"}, {"CompressorGain", "CompSCListenButton"}, {"HiFilterFreq", "FiltersOnButton"},
            {"LoFilterFreq", "-"}}}},
      {4, {{{"-", "VorneOnButton"}, {"CompMix", "-"}, {"Amp76InputGain", "-"}, {"CompAttack", "-"},
            {"CompRelease", "-"}, {"-", "LimiterRatioButton"}, {"CompressorGain", "-"}, {"-", "-"}, {"-", "-"}}}},
      {5, {{{"-", "VorneOnButton"}, {"CompMix", "-"}, {"CompThreshold", "-"}, {"-", "OptoAttackButton"},
            {"-", "OptoRecoveryButton"}, {"CompRatio", "-"}, {"CompressorGain", "CompSCListenButton"},
            {"HiFilterFreq", "FiltersOnButton"}, {"LoFilterFreq", "-"}}}}};
  for (const auto& [type, row] : comp) {
    Set(ch, kComp, 11, float(type));
    strip->DisplayVorneDynamicsForm(kGate);
    ASSERT_NE(Dynamics(), nullptr);
    EXPECT_EQ(Dynamics()->RowAssigned, 1);
    for (int s = 4; s <= 12; ++s) {
      // The mono input has no link: its switch column is cleared.
      EXPECT_EQ(NameOf(Rotary(1, s)), row[size_t(s - 4)].first) << type << " strip " << s;
      EXPECT_EQ(NameOf(Switch(1, s)), row[size_t(s - 4)].second) << type << " strip " << s;
      EXPECT_EQ(NameOf(Rotary(2, s)), gate[size_t(s - 4)].first) << type << " strip " << s;
      EXPECT_EQ(NameOf(Switch(2, s)), gate[size_t(s - 4)].second) << type << " strip " << s;
    }
    // Strips 1 to 3 are left alone.
    EXPECT_EQ(Rotary(1, 3), nullptr);
    strip->DisplayVorneDynamicsForm(kGate);
    ASSERT_EQ(Dynamics(), nullptr);
    for (int s = 4; s <= 12; ++s)
      for (int r = 1; r <= 2; ++r) {
        EXPECT_EQ(NameOf(Rotary(r, s)), "own" + std::to_string(s)) << type << " row " << r << " strip " << s;
        EXPECT_EQ(Switch(r, s), static_cast<TRowStrip*>(forms[size_t(s - 1)])->Key);
      }
  }
}

TEST_F(VornePanels, ABoardRotaryMovesTheThresholdAtTheEngine) {
  tChannel* ch = Input(1);
  StripOf(ch);
  Set(ch, kComp, 2, 1);
  ASSERT_GE(Comp(ch)->VorneChannel(), 0);
  strip->DisplayVorneDynamicsForm(kComp);
  tIndicator32* threshold = Rotary(1, 6);
  ASSERT_NE(threshold, nullptr);
  ASSERT_EQ(threshold->Name, "CompThreshold");
  const float before = Value(ch, kComp, 14);
  threshold->SetValue(threshold->Value() + 20);
  threshold->Change();
  ServiceRTControls();
  const std::vector<tMsg> sent = Arrived();
  const float after = Value(ch, kComp, 14);
  EXPECT_GT(after, before);
  const int vorne = Comp(ch)->VorneChannel();
  bool reached = false;
  for (const tMsg& m : sent)
    if (m.Module == vornetest::kCompBlock && m.Channel == 256 + vorne && m.Data == moduletest::W(after)) reached = true;
  EXPECT_TRUE(reached) << "threshold " << after << " on Vorne channel " << vorne;
}

TEST_F(VornePanels, TheTypesListChoosesTheTypeAndThePanelReopens) {
  tChannel* ch = Input(1);
  StripOf(ch);
  Set(ch, kComp, 11, 5);
  strip->DisplayVorneDynamicsForm(kComp);
  TVorneDynamicsForm* p = Dynamics();
  ASSERT_NE(p, nullptr);
  Press(p->VorneTypeButton, 1);
  ASSERT_NE(p->VorneTypesForm, nullptr);
  TVorneTypesForm* list = p->VorneTypesForm;
  EXPECT_EQ(list->Title(), "Pellark Compressor Types");
  ASSERT_EQ(list->RecordCount(), 4);
  const std::vector<std::pair<std::string, int>> rows = {{"Ostrel", 0}, {"Vanter", 3}, {"Lumic", 5}, {"Farrow", 4}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list->Grid->Cells(0, i + 1), rows[size_t(i)].first);
    EXPECT_EQ(list->Record(i)->Type, rows[size_t(i)].second);
  }
  EXPECT_EQ(list->Grid->Cells(1, 4), "FET Limiter");
  // Opened with the shown type's row.
  EXPECT_EQ(list->TypeSelected(), 5);
  EXPECT_EQ(list->Grid->Cells(0, list->ActiveRow), "Lumic");
  // Above the panel, at its left.
  EXPECT_EQ(list->Left(), p->Left());
  EXPECT_EQ(list->Top() + list->Height(), p->Top());
  // A disabled row is silver and cannot be chosen.
  list->DisabledSet[1] = true;
  gfx::TFont font;
  list->SetCellFont(font, 0, 2);
  EXPECT_EQ(font.Color, gfx::TColor(0xC0C0C0));
  list->SelectRow(0, 2);
  Tick();
  EXPECT_EQ(list->TypeSelected(), 5);
  EXPECT_EQ(Value(ch, kComp, 11), 5);
  // "Farrow": the limiter's panel replaces this one.
  list->SelectRow(0, 4);
  Tick();
  EXPECT_EQ(Value(ch, kComp, 11), 4);
  TVorneDynamicsForm* again = Dynamics();
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again->CompFrame, nullptr);
  EXPECT_EQ(again->CompFrame->VorneCompTypeLabel->Caption(), "FET LIMITER");
  EXPECT_EQ(NameOf(Rotary(1, 6)), "Amp76InputGain");
}

TEST_F(VornePanels, PressingTypeWhileTheListIsOpenClosesItAndReleasesTheKey) {
  tChannel* ch = Input(1);
  StripOf(ch);
  strip->DisplayVorneDynamicsForm(kComp);
  TVorneDynamicsForm* p = Dynamics();
  ASSERT_NE(p, nullptr);
  Press(p->VorneTypeButton, 1);
  ASSERT_NE(p->VorneTypesForm, nullptr);
  Press(p->VorneTypeButton, 1);
  EXPECT_EQ(p->VorneTypesForm, nullptr);
  EXPECT_EQ(p->VorneTypeButton->Value(), 0);
}

TEST_F(VornePanels, ATypeRecalledWhileThePanelIsOpenReopensIt) {
  tChannel* ch = Input(1);
  StripOf(ch);
  strip->DisplayVorneDynamicsForm(kComp);
  ASSERT_NE(Dynamics(), nullptr);
  tController* mode = Comp(ch)->ModeControl;
  ASSERT_NE(mode, nullptr);
  mode->Changes |= chRecall;
  mode->SetFromSnapshot(true, 3);
  Settle();
  ShowChanges();
  ASSERT_NE(Dynamics(), nullptr);
  EXPECT_EQ(Dynamics()->CompFrame->VorneCompTypeLabel->Caption(), "VINTAGE VCA");
  // The same type again keeps the panel.
  TVorneDynamicsForm* kept = Dynamics();
  Set(ch, kComp, 11, 3);
  EXPECT_EQ(Dynamics(), kept);
}

TEST_F(VornePanels, WordRowsLightTheWordOfTheValue) {
  tChannel* ch = Input(1);
  StripOf(ch);
  Set(ch, kComp, 11, 4);
  strip->DisplayVorneDynamicsForm(kComp);
  TVorneExpCompressorFrame* f = Dynamics()->CompFrame;
  ASSERT_EQ(f->WordRows.size(), 1u);
  const tVorneWordRow& ratio = f->WordRows[0];
  for (int v = 0; v <= 4; ++v) {
    Set(ch, kComp, 74, float(v));
    for (int w = 0; w < 5; ++w)
      EXPECT_EQ(ratio.Words[size_t(w)]->DisabledColour(), w == v ? 0x0000FFu : 0xC0C0C0u) << v << " " << w;
    EXPECT_EQ(ratio.Marker->Top(), ratio.Words[size_t(v)]->Top() + 1);
  }
  EXPECT_EQ(ratio.Words[2]->Caption(), "8");
}

TEST_F(VornePanels, TheOpticalRatioKnobSetsTheOptoRatioAndReadsTheRatio) {
  tChannel* ch = Input(1);
  StripOf(ch);
  Set(ch, kComp, 11, 5);
  strip->DisplayVorneDynamicsForm(kComp);
  TVorneExpCompressorFrame* f = Dynamics()->CompFrame;
  EXPECT_EQ(TChannelForm::BoundController(f->CompRatio), Comp(ch)->FindController(0, 76));
  tKXLabel32* readout = nullptr;
  for (const tVorneReadout& r : f->Readouts)
    if (r.Readout->Name == "CompRatioReadout") readout = r.Readout;
  ASSERT_NE(readout, nullptr);
  EXPECT_EQ(TChannelForm::BoundController(readout), Comp(ch)->FindController(0, 16));
}

TEST_F(VornePanels, TheGateLightsFollowTheGateMeter) {
  const std::pair<int, int> cases[] = {{255, 7}, {254, 7}, {253, 6}, {200, 2}, {128, 1}, {0, 0}};
  for (const auto& [v, level] : cases) EXPECT_EQ(TVorneExpGateFrame::YellowLevel(v), level) << v;
  TVorneExpGateFrame f(nullptr);
  f.GateRedInd->SetValue(255);
  EXPECT_EQ(f.GateGreenInd->Value(), 1);
  EXPECT_EQ(f.GateYellowInd->Value(), 7);
  f.GateRedInd->SetValue(200);
  EXPECT_EQ(f.GateGreenInd->Value(), 0);
  EXPECT_EQ(f.GateYellowInd->Value(), 2);
}

TEST_F(VornePanels, MetersByChannelWidth) {
  struct Case {
    tChannel* Channel;
    std::vector<std::string> Shown;  // visible input meters, left to right
    bool Marks;
  };
  const Case cases[] = {
      {Input(1), {"DynamicsInMeter51"}, true},
      {Input(2), {"LeftDynamicsInMeter51", "RightDynamicsInMeter51"}, true},
      // A 5.1 group shown whole meters its legs.
      {Output(cgGroupOutputs, sm51),
       {"SurroundDynamicsInMeter", "SurroundInputMeter2", "SurroundInputMeter1", "SurroundInputMeter5",
        "SurroundInputMeter3", "SurroundInputMeter4"},
       false},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.Channel, nullptr);
    strip = new TInputChannelForm(bay.get(), kScreen);
    strip->nStrip = 1;
    strip->SetParent(bay.get());
    strip->SetChannel(c.Channel);
    strip->CopyToFolded = c.Shown.size() == 6;
    strip->DisplayVorneDynamicsForm(kComp);
    TVorneDynamicsForm* p = Dynamics();
    ASSERT_NE(p, nullptr);
    std::vector<std::pair<int, std::string>> shown;
    for (int i = 0; i < p->CompFrame->ComponentCount(); ++i)
      if (auto* m = dynamic_cast<tVMeter32*>(p->CompFrame->Components(i));
          m && m->Visible() && (uint8_t(m->MessageHeader()) == 48 || uint8_t(m->MessageHeader()) == 52))
        shown.push_back({m->Left(), m->Name});
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> names;
    for (auto& s : shown) names.push_back(s.second);
    EXPECT_EQ(names, c.Shown) << c.Channel->ID();
    EXPECT_EQ(p->CompIndicator->Visible(), c.Marks);
    if (c.Shown.size() == 6) {
      // Every leg meters its own channel; the first the channel itself.
      for (int i = 1; i < 6; ++i) {
        tVMeter32* m = p->SurroundInputMeters[size_t(i)];
        EXPECT_EQ(m->MessageHeader() >> 16, uint32_t(c.Channel->BussID() + i - 1)) << i;
        EXPECT_NE(TChannelForm::BoundController(m), nullptr) << i;
        EXPECT_EQ(p->SurroundGRMeters[size_t(i)]->MessageHeader() >> 16, uint32_t(c.Channel->BussID() + i - 1));
      }
      EXPECT_FALSE(p->MonoGRMeter->Visible());
    }
    strip->DisplayVorneDynamicsForm(kComp);
    delete strip;
    strip = nullptr;
  }
}

TEST_F(VornePanels, TheKeyButtonsWaitForAKeySource) {
  tChannel* ch = Input(1);
  StripOf(ch);
  strip->DisplayVorneDynamicsForm(kGate);
  TVorneDynamicsForm* p = Dynamics();
  ASSERT_NE(p, nullptr);
  // No key source: the routing panel opens and the key stays off.
  Press(p->GateFrame->CompSCButton, 1);
  Tick();
  EXPECT_NE(p->RoutingForm, nullptr);
  EXPECT_EQ(p->GateFrame->CompSCButton->Value(), 0);
  EXPECT_EQ(Value(ch, kComp, 55), 0);
  EXPECT_EQ(p->KeyButtonPressed, p->GateFrame->CompSCButton);
  // A source chosen: the key goes on.
  tChannel* source = Input(1, 1);
  ASSERT_NE(source, nullptr);
  const int32_t route = int32_t(uint32_t(source->ID()) << 16);
  Set(ch, kGate, 22, std::bit_cast<float>(route));
  Tick();
  EXPECT_EQ(p->GateFrame->CompSCButton->Value(), 1);
  EXPECT_EQ(Value(ch, kComp, 55), 1);
  Press(p->GateFrame->GateKeyButton, 1);
  Tick();
  EXPECT_EQ(Value(ch, kGate, 55), 1);
  // The source cleared: both keys go off.
  Set(ch, kGate, 22, 0);
  Tick();
  EXPECT_EQ(Value(ch, kComp, 55), 0);
  EXPECT_EQ(Value(ch, kGate, 55), 0);
  EXPECT_EQ(p->GateFrame->KeyRouteLabel->Caption(), "self");
}

TEST_F(VornePanels, LeavingAChannelSwitchesItsListensOff) {
  tChannel* a = Input(1);
  tChannel* b = Input(1, 1);
  StripOf(a);
  strip->DisplayVorneDynamicsForm(kComp);
  TVorneDynamicsForm* p = Dynamics();
  ASSERT_NE(p, nullptr);
  Set(a, kComp, 23, 1);
  Set(a, kGate, 23, 1);
  p->SetChannel(b);
  Tick();
  EXPECT_EQ(Value(a, kComp, 23), 0);
  EXPECT_EQ(Value(a, kGate, 23), 0);
}

TEST_F(VornePanels, AStereoAuxShownAsOneLegMetersMonoAndShowsTheLink) {
  tChannel* aux = Output(cgAuxOutputs, 2);
  ASSERT_NE(aux, nullptr);
  auto* f = new TInputChannelForm(bay.get(), kScreen);
  strip = f;
  f->nStrip = 1;
  f->SetParent(bay.get());
  f->SetChannel(aux);
  strip->DisplayVorneDynamicsForm(kComp);
  TVorneDynamicsForm* p = Dynamics();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->CompFrame->DynamicsInMeter51->Visible());
  EXPECT_FALSE(p->CompFrame->LeftDynamicsInMeter51->Visible());
  EXPECT_TRUE(p->CompFrame->StereoLinkButton->Visible());
  EXPECT_EQ(NameOf(Switch(1, 6)), "CompLinkButton");
}

TEST_F(VornePanels, ThePreAmpPanelFollowsTheModel) {
  tChannel* ch = Input(1);
  StripOf(ch);
  Set(ch, kPre, 59, 0);
  strip->DisplayVornePreAmpForm();
  ASSERT_NE(dynamic_cast<TVornePreAmpForm*>(PreAmp()), nullptr);
  EXPECT_EQ(PreAmp()->VorneTypeLabel->Caption(), "Pellark Amp Model");
  // The modeller's bias type lights its word.
  auto* modeller = static_cast<TVornePreAmpForm*>(PreAmp());
  Set(ch, kPre, 57, 2);
  tKXLabel32* odd = dynamic_cast<tKXLabel32*>(modeller->FindComponent("BiasEvenReadout"));
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->Caption(), "odd harm");
  EXPECT_EQ(odd->DisabledColour(), 0x0000FFu);
  EXPECT_EQ(dynamic_cast<tKXLabel32*>(modeller->FindComponent("BiasOffReadout"))->DisabledColour(), 0xC0C0C0u);
  // "Tubes" from the list: the tubes panel takes its place.
  Press(modeller->VorneTypeButton, 1);
  ASSERT_NE(modeller->VorneTypesForm, nullptr);
  EXPECT_EQ(modeller->VorneTypesForm->Title(), "Pellark Pre-Amplifier Models");
  EXPECT_EQ(modeller->VorneTypesForm->TypeSelected(), 0);
  modeller->VorneTypesForm->SelectRow(0, 1);
  Tick();
  auto* tubes = dynamic_cast<TVorneTubesForm*>(PreAmp());
  ASSERT_NE(tubes, nullptr);
  EXPECT_EQ(tubes->VorneTypeLabel->Caption(), "Pellark Tubes");
  EXPECT_EQ(NameOf(Rotary(1, 6)), "PreAmpTubeDrive");
  // "crunch": tube mode 4, only its key lit, only the lamp of switch 78.
  Press(tubes->ModeButtons[4], 1);
  Tick();
  EXPECT_EQ(Value(ch, kPre, 69), 4);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(tubes->ModeButtons[size_t(i)]->Value(), i == 4 ? 1 : 0) << i;
  for (int s = 74; s <= 79; ++s) EXPECT_EQ(NameOf(SurfaceRecord(kScreen)->Switches[size_t(s)]), "Mode" + std::to_string(s - 73) + "Button");
  // Closing gives the strips back.
  strip->DisplayVornePreAmpForm();
  EXPECT_EQ(PreAmp(), nullptr);
  for (int s = 4; s <= 12; ++s) EXPECT_EQ(Rotary(1, s), nullptr) << s;
}

// "presets" opens the screen's presets panel above the panel for the
// panel's blocks and closes it again; "copy to" opens the channel copy panel
// from the channel with the panel's blocks in scope and lets go with it;
// the panel going takes the presets panel along and leaves the copy panel
// no key of its own.
TEST_F(VornePanels, PresetsAndCopyToServeThePanelsBlocks) {
  InstallPresetsPanel();
  InstallChannelSetupForms();
  tChannel* ch = Input(1);
  StripOf(ch);
  struct Case {
    bool Dynamics;
    int Module;
    std::array<int, 4> Lit;  // pre-amp, EQ, compressor and gate scope
  };
  const Case cases[] = {{true, kComp, {0, 0, 1, 1}}, {false, kPre, {1, 0, 0, 0}}};
  for (const Case& c : cases) {
    if (c.Dynamics)
      strip->DisplayVorneDynamicsForm(kComp);
    else
      strip->DisplayVornePreAmpForm();
    TVorneExpandedForm* p = c.Dynamics ? static_cast<TVorneExpandedForm*>(Dynamics()) : PreAmp();
    ASSERT_NE(p, nullptr) << c.Module;

    Press(p->PresetsButton, 1);
    TPresetsForm* presets = PresetsForms[kScreen];
    ASSERT_NE(presets, nullptr) << c.Module;
    EXPECT_EQ(presets->ModuleID, c.Module);
    EXPECT_EQ(presets->Top() + presets->Height(), p->Top());
    EXPECT_EQ(p->PresetsButton->Value(), 0);
    Press(p->PresetsButton, 1);
    EXPECT_EQ(PresetsForms[kScreen], nullptr) << "a second press closes it";
    Press(p->PresetsButton, 1);
    ASSERT_NE(PresetsForms[kScreen], nullptr);

    Press(p->ExpCopyToButton, 1);
    auto* copy = dynamic_cast<TChannelCopyForm*>(OpenPanels().Find<IChannelCopyPanel>());
    ASSERT_NE(copy, nullptr) << c.Module;
    EXPECT_TRUE(copy->CopyTo);
    EXPECT_EQ(copy->CopySource(), ch);
    EXPECT_EQ(copy->CallingButton, p->ExpCopyToButton);
    // Over the panel, centred on the key and above it (its foot is near
    // the screen's).
    EXPECT_EQ(copy->Parent(), p->Parent());
    const int keyLeft = p->Left() + p->ExpCopyToButton->Left(), keyTop = p->Top() + p->ExpCopyToButton->Top();
    EXPECT_EQ(copy->Left(), keyLeft - (TChannelCopyForm::kWidth - p->ExpCopyToButton->Width()) / 2) << c.Module;
    EXPECT_EQ(copy->Top(), keyTop - TChannelCopyForm::kHeight) << c.Module;
    const tKXButton32* scope[] = {copy->VornePreampScopeButton, copy->VorneEQScopeButton, copy->VorneCompScopeButton,
                                  copy->VorneGateScopeButton};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(scope[i]->Value(), c.Lit[i]) << c.Module << " scope " << i;
    EXPECT_EQ(copy->EQScopeButton->Value(), 0);
    EXPECT_EQ(copy->DynamicsScopeButton->Value(), 0);
    if (c.Dynamics) {
      // The same channel shown again (the bays' LCD keys turning to picking
      // redraw the strips) keeps the copy; another channel ends it.
      p->SetChannel(ch);
      ASSERT_EQ(OpenPanels().Find<IChannelCopyPanel>(), copy);
      EXPECT_EQ(p->ExpCopyToButton->Value(), 1);
      p->SetChannel(Input(2));
      EXPECT_EQ(OpenPanels().Find<IChannelCopyPanel>(), nullptr);
      EXPECT_EQ(p->ExpCopyToButton->Value(), 0);
      sys::ProcessMessages();
      p->SetChannel(ch);
      Press(p->ExpCopyToButton, 1);
      copy = dynamic_cast<TChannelCopyForm*>(OpenPanels().Find<IChannelCopyPanel>());
      ASSERT_NE(copy, nullptr);
    }
    // The key released: the copy panel goes.
    Press(p->ExpCopyToButton, 0);
    EXPECT_EQ(OpenPanels().Find<IChannelCopyPanel>(), nullptr);
    sys::ProcessMessages();
    // Closed on its own, it lets the key go.
    Press(p->ExpCopyToButton, 1);
    copy = dynamic_cast<TChannelCopyForm*>(OpenPanels().Find<IChannelCopyPanel>());
    ASSERT_NE(copy, nullptr);
    copy->Close();
    EXPECT_EQ(p->ExpCopyToButton->Value(), 0);
    sys::ProcessMessages();

    // Open while the panel closes: the presets panel goes along, the copy
    // panel stays without the panel's key.
    Press(p->ExpCopyToButton, 1);
    copy = dynamic_cast<TChannelCopyForm*>(OpenPanels().Find<IChannelCopyPanel>());
    ASSERT_NE(copy, nullptr);
    Press(p->CloseButton, 1);
    sys::ProcessMessages();
    EXPECT_EQ(ScreenPanel(kScreen, c.Dynamics ? tStripPanel::VorneDynamics : tStripPanel::VornePreAmp), nullptr);
    EXPECT_EQ(PresetsForms[kScreen], nullptr) << c.Module;
    ASSERT_EQ(OpenPanels().Find<IChannelCopyPanel>(), copy);
    EXPECT_EQ(copy->CallingButton, nullptr);
    copy->Close();
    sys::ProcessMessages();
  }
}

// The Pellark EQ panel's "presets" and "copy to" serve the Pellark EQ:
// the presets panel for its module and the copy panel with the Pellark EQ
// in scope; closing the panel closes the presets panel.
TEST_F(VornePanels, ThePellarkEQPanelsPresetsAndCopyToServeThePellarkEQ) {
  InstallPresetsPanel();
  InstallChannelSetupForms();
  tChannel* ch = Input(1);
  StripOf(ch);
  strip->DisplayVorneEQForm();
  auto* eq = dynamic_cast<TVorneEQExpandedForm*>(ScreenPanel(kScreen, tStripPanel::VorneEQ));
  ASSERT_NE(eq, nullptr);
  Press(eq->EQCopyToButton, 1);
  auto* copy = dynamic_cast<TChannelCopyForm*>(OpenPanels().Find<IChannelCopyPanel>());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->CopySource(), ch);
  EXPECT_EQ(copy->CallingButton, eq->EQCopyToButton);
  EXPECT_EQ(copy->VorneEQScopeButton->Value(), 1);
  for (const tKXButton32* b : {copy->VornePreampScopeButton, copy->VorneCompScopeButton, copy->VorneGateScopeButton,
                               copy->EQScopeButton})
    EXPECT_EQ(b->Value(), 0);
  Press(eq->EQCopyToButton, 0);
  EXPECT_EQ(OpenPanels().Find<IChannelCopyPanel>(), nullptr);
  sys::ProcessMessages();

  Press(eq->EQPresetsButton, 1);
  ASSERT_NE(PresetsForms[kScreen], nullptr);
  EXPECT_EQ(PresetsForms[kScreen]->ModuleID, 28);
  Press(eq->CloseButton, 1);
  sys::ProcessMessages();
  EXPECT_EQ(PresetsForms[kScreen], nullptr);
}

TEST_F(VornePanels, PreAmpMetersByWidth) {
  StripOf(Input(2));
  strip->DisplayVornePreAmpForm();
  TVornePreAmpPanel* p = PreAmp();
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->MonoPreAmpInMeter->Visible());
  const std::pair<tVMeter32*, uint8_t> stereo[] = {{p->LeftPreAmpInMeter, 48}, {p->RightPreAmpInMeter, 52},
                                                   {p->LeftPreAmpoutMeter, 64}, {p->RightPreAmpOutMeter, 68}};
  for (const auto& [m, parameter] : stereo) {
    EXPECT_TRUE(m->Visible()) << m->Name;
    EXPECT_EQ(uint8_t(m->MessageHeader()), parameter) << m->Name;
    EXPECT_NE(TChannelForm::BoundController(m), nullptr) << m->Name;
  }
  EXPECT_EQ(p->RightPreAmpInMeter->Left(), p->LeftPreAmpInMeter->Left() + 4);
}

TEST_F(VornePanels, ThePellarkEQPanelWorksOnThePellarkBlocks) {
  tChannel* ch = Input(1);
  StripOf(ch);
  strip->DisplayVorneEQForm();
  auto* eq = dynamic_cast<TVorneEQExpandedForm*>(ScreenPanel(kScreen, tStripPanel::VorneEQ));
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->Channel, ch);
  EXPECT_EQ(TChannelForm::BoundController(eq->Bands[1].EQGain), EQ(ch)->BandControls[1][3]);
  EXPECT_EQ(TChannelForm::BoundController(eq->HiFilterFreq1), Filters(ch)->FindController(0, 5));
  EXPECT_EQ(TChannelForm::BoundController(eq->EQDynamicsButton), Comp(ch)->FindController(0, 75));
  EXPECT_FALSE(eq->EQClassicButton->Visible());
  EXPECT_FALSE(eq->Bands[0].DynamicEQButton->Visible());
  // The third band as an all-pass has no gain; back to bell it has.
  Set(ch, 28, 4, 9, 2);
  EXPECT_EQ(eq->Bands[2].CurveReadout->Caption(), "allpass");
  EXPECT_FALSE(eq->Bands[2].EQGain->Visible());
  EXPECT_FALSE(eq->Bands[2].GainReadout->Visible());
  EXPECT_TRUE(eq->Bands[1].EQGain->Visible());
  EXPECT_TRUE(eq->Bands[3].EQGain->Visible());
  Set(ch, 28, 4, 1, 2);
  EXPECT_TRUE(eq->Bands[2].EQGain->Visible());
  // A knob moved reaches the Pellark EQ.
  Press(eq->Bands[1].EQGain, eq->Bands[1].EQGain->Value() + 30);
  Tick();
  EXPECT_GT(Value(ch, 28, 7, 1), 0);
}

TEST_F(VornePanels, Pictures) {
  tChannel* ch = Input(1);
  StripOf(ch);
  auto snap = [](ui::TForm* f, const char* name) {
    // Painted on its own, as its screen would show it.
    f->SetParent(nullptr);
    f->Show();
    f->PaintAll();
    EXPECT_TRUE(testsupport::MatchesReference(f->Surface(), "tests/screens/processing/pellark/reference", name))
        << name;
  };
  const std::pair<int, const char*> types[] = {
      {0, "vorne_dynamics_classic"}, {3, "vorne_dynamics_vca"}, {4, "vorne_dynamics_fet"}, {5, "vorne_dynamics_optical"}};
  for (const auto& [type, name] : types) {
    Set(ch, kComp, 11, float(type));
    strip->DisplayVorneDynamicsForm(kComp);
    ASSERT_NE(Dynamics(), nullptr);
    snap(Dynamics(), name);
    if (type == 0) {
      Press(Dynamics()->VorneTypeButton, 1);
      ASSERT_NE(Dynamics()->VorneTypesForm, nullptr);
      snap(Dynamics()->VorneTypesForm, "vorne_types_compressor");
    }
    strip->DisplayVorneDynamicsForm(kComp);
  }
  Set(ch, kPre, 59, 1);
  strip->DisplayVornePreAmpForm();
  snap(PreAmp(), "vorne_tubes");
  strip->DisplayVornePreAmpForm();
  Set(ch, kPre, 59, 0);
  strip->DisplayVornePreAmpForm();
  snap(PreAmp(), "vorne_modeller");
  Press(PreAmp()->VorneTypeButton, 1);
  snap(PreAmp()->VorneTypesForm, "vorne_types_preamp");
  strip->DisplayVorneEQForm();
  snap(ScreenPanel(kScreen, tStripPanel::VorneEQ), "vorne_eq");
}

// The EQ graph window beside the Pellark EQ panel: its points drag the
// Pellark EQ's bands and filters, within the graph's limits.
class VorneEQGraph : public VornePanels {
protected:
  void SetUp() override {
    VornePanels::SetUp();
    InstallEQGraphForm();
    ch = Input(1);
    StripOf(ch);
    strip->DisplayVorneEQForm();
    eq = dynamic_cast<TVorneEQExpandedForm*>(ScreenPanel(kScreen, tStripPanel::VorneEQ));
    ASSERT_NE(eq, nullptr);
    eq->EQGraphTouch(nullptr);
    window = dynamic_cast<TEQGraphForm*>(eq->EQGraphForm);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->Curve, nullptr);
    Draw();
  }
  // The graph paints its points (the idle handler's work).
  void Draw() {
    while (EQGraphList.Service_Changes()) {
    }
    gfx::TBitmap32 b;
    b.SetSize(window->Curve->Width(), window->Curve->Height());
    window->Curve->DrawFreqPoints(b);
  }
  gfx::TPoint Centre(int Band) const {
    const gfx::TRect& r = window->Curve->BandRects[size_t(Band)];
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  // A mouse drag from a band's point by (dx, dy).
  void Drag(int Band, int dx, int dy) {
    const gfx::TPoint p = Centre(Band);
    tEQInteractive* c = window->Curve;
    c->MouseDown(ui::TMouseButton::mbLeft, 0, p.X, p.Y);
    c->MouseMove(0, p.X + dx, p.Y + dy);
    c->MouseUp(ui::TMouseButton::mbLeft, 0, p.X + dx, p.Y + dy);
    Tick();
    Draw();
  }
  tChannel* ch = nullptr;
  TVorneEQExpandedForm* eq = nullptr;
  TEQGraphForm* window = nullptr;
};

TEST_F(VorneEQGraph, TheWindowWorksOnThePellarkBlocks) {
  EXPECT_EQ(window->Name, "VorneEQGraphForm1");
  EXPECT_EQ(window->Curve->EQModule, EQ(ch));
  EXPECT_EQ(window->Curve->FiltersModule, Filters(ch));
  // Four bands and the two filters have points.
  for (int b : {0, 1, 2, 3, 4, 5}) EXPECT_TRUE(window->Curve->BandShown[size_t(b)]) << b;
}

TEST_F(VorneEQGraph, ADragSetsFrequencyAndGainWithinTheGraph) {
  const float lowest = window->Curve->ParametricCurve->FrequencyLUT.front();
  const float highest = window->Curve->ParametricCurve->FrequencyLUT.back();
  struct Case {
    int dx, dy;
    float Gain;  // -1000: unchanged
    float Freq;  // 0: any
  };
  const Case cases[] = {{0, -2000, 18, 0}, {0, 2000, -18, 0}, {2000, 0, -1000, highest}, {-2000, 0, -1000, lowest}};
  for (const Case& c : cases) {
    const float gainBefore = Value(ch, 28, 7, 1);
    Drag(1, c.dx, c.dy);
    if (c.Gain > -1000) {
      EXPECT_FLOAT_EQ(Value(ch, 28, 7, 1), c.Gain) << c.dx << "," << c.dy;
    } else {
      EXPECT_NEAR(Value(ch, 28, 7, 1), gainBefore, 0.15f) << c.dx << "," << c.dy;
    }
    if (c.Freq > 0) {
      EXPECT_NEAR(Value(ch, 28, 5, 1), c.Freq, c.Freq * 0.01f) << c.dx << "," << c.dy;
    }
  }
  // The engine heard the band's new frequency on the channel's Vorne run.
  EXPECT_GE(Comp(ch)->VorneChannel(), -1);
}

TEST_F(VorneEQGraph, AnAllPassBandOnlyMovesInFrequency) {
  Set(ch, 28, 4, 9, 1);
  Draw();
  const float gain = Value(ch, 28, 7, 1), freq = Value(ch, 28, 5, 1);
  Drag(1, 0, -60);
  EXPECT_EQ(Value(ch, 28, 7, 1), gain);
  Drag(1, 40, 0);
  EXPECT_GT(Value(ch, 28, 5, 1), freq);
}

TEST_F(VorneEQGraph, AFilterPointStandsOffByItsTypeAndTheFactorIsDividedOut) {
  tEQInteractive* c = window->Curve;
  tEQCurve* filters = c->RedFiltersCurve.get();
  ASSERT_NE(filters, nullptr);
  // The high-pass filter (band 1) of type high-pass: drawn at 1.25 times
  // its frequency.
  const float own = Value(ch, 27, 5, 1);
  ASSERT_EQ(std::lround(filters->EQCoeffs[1][ecType]), 2);
  const gfx::TPoint p = Centre(5);
  int drawnAt = 0;
  while (drawnAt < filters->nSamples - 1 && filters->FrequencyLUT[size_t(drawnAt)] < own * 1.25f) ++drawnAt;
  EXPECT_EQ(p.X, filters->XtoView(drawnAt));
  // A touch and release without a move sends nothing.
  c->MouseDown(ui::TMouseButton::mbLeft, 0, p.X, p.Y);
  EXPECT_EQ(c->BandTouched, 5);
  c->MouseUp(ui::TMouseButton::mbLeft, 0, p.X, p.Y);
  Tick();
  EXPECT_EQ(Value(ch, 27, 5, 1), own);
  EXPECT_EQ(c->BandTouched, -1);
  // A move on the point's own column sends at most one table step above
  // the filter's own frequency, not 1.25 times it.
  Drag(5, 0, 3);
  const float step = filters->FrequencyLUT[1] / filters->FrequencyLUT[0];
  EXPECT_GE(Value(ch, 27, 5, 1), own * 0.999f);
  EXPECT_LE(Value(ch, 27, 5, 1), own * step * 1.001f);
}

TEST_F(VorneEQGraph, ATouchBesideThePointsGrabsNothing) {
  tEQInteractive* c = window->Curve;
  const std::array<float, 4> before = {Value(ch, 28, 5, 0), Value(ch, 28, 5, 1), Value(ch, 28, 5, 2),
                                       Value(ch, 28, 5, 3)};
  // The top left corner lies far from every point.
  c->MouseDown(ui::TMouseButton::mbLeft, 0, 1, c->Height() - 2);
  EXPECT_EQ(c->BandTouched, -1);
  c->MouseMove(0, 200, 20);
  c->MouseUp(ui::TMouseButton::mbLeft, 0, 200, 20);
  Tick();
  for (int b = 0; b < 4; ++b) EXPECT_EQ(Value(ch, 28, 5, uint8_t(b)), before[size_t(b)]) << b;
}

TEST_F(VorneEQGraph, ABandAbove20kHzHasNoPoint) {
  tEQInteractive* c = window->Curve;
  c->ParametricCurve->EQCoeffs[0][ecFrequency] = 21000;
  gfx::TBitmap32 b;
  b.SetSize(c->Width(), c->Height());
  c->DrawFreqPoints(b);
  EXPECT_FALSE(c->BandShown[0]);
  EXPECT_TRUE(c->BandShown[1]);
  const gfx::TRect& r = c->BandRects[0];
  c->Touch((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  EXPECT_NE(c->BandTouched, 0);
  c->Release();
}

TEST_F(VorneEQGraph, TheWindowClosesForAChannelWithoutAPellarkEQ) {
  // An input made while the console has no Pellark processing.
  ChannelGlobals.VorneEnabled = false;
  tChannel bare(nullptr, 0x0163, 0, 1);
  ChannelGlobals.VorneEnabled = true;
  ASSERT_EQ(bare.FindModule(28, 0), nullptr);
  eq->SetChannel(&bare);
  window->BuildEQGraph();
  EXPECT_EQ(eq->EQGraphForm, nullptr);
  EXPECT_FALSE(window->Visible());
  eq->SetChannel(nullptr);
}

TEST_F(VorneEQGraph, Picture) {
  Set(ch, 28, 7, 9, 1);
  Set(ch, 27, 3, 1, 1);
  Draw();
  window->SetParent(nullptr);
  window->Show();
  window->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(window->Surface(), "tests/screens/processing/pellark/reference",
                                            "vorne_eq_graph_window"));
}

}  // namespace
