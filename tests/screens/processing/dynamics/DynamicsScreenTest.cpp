// The expanded dynamics screen opened from an input strip of a built
// console linked to the engine simulator: its sections by compressor type
// and gate mode, its surface rows on strips 4 to 12 and their return, a
// board rotary moving the threshold at the engine, the rebuild on a type
// or mode change, listens off when leaving a channel, the knee and gate
// lights, the three-band screen's row pairs and band meters, and the
// pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cmath>
#include <string>
#include <vector>

#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/MeterLists.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "core/modules/DynamicsModules.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/OptionCommands.h"
#include "console/OpenPanels.h"
#include "core/model/ConsoleRec.h"
#include "core/modules/ModuleEngineFixture.h"
#include "platform/sys/Messages.h"
#include "console/commands/CommandManager.h"
#include "screens/io/routing/LinkRouting.h"
#include "screens/io/setup/ChannelCopy.h"
#include "screens/io/setup/ChannelSetup.h"
#include "screens/io/routing/Routing.h"
#include "screens/processing/FiltersInteractive.h"
#include "screens/processing/PresetsPanel.h"
#include "screens/processing/dynamics/CompressorGraphs.h"
#include "screens/processing/dynamics/DynamicsExpanded.h"
#include "screens/processing/dynamics/DynamicsGraphicsPanels.h"
#include "screens/processing/dynamics/DynamicsGraphs.h"
#include "screens/processing/dynamics/DynamicsMultiband.h"
#include "screens/processing/dynamics/ExpDynamicsFrames.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/OutputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "screens/strips/StripUndo.h"
#include "support/ReferenceImage.h"
#include "surface/assign/SurfaceAssign.h"
#include "ui/kit/EQGraphs.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/StripFrames.h"

namespace {

using moduletest::tMsg;

constexpr int kDynScreen = 1;
constexpr uint8_t kDynModule = mtDynamics;

// A strip screen of a test that puts its own controls on the rows asked.
class TOwnRowStrip : public TChannelForm {
public:
  explicit TOwnRowStrip(ui::TComponent* Owner) : TChannelForm(Owner) {
    Own = new tRotary32(this);
    Key = new tKXButton32(this);
  }
  void AssignRow(int nRow) override {
    if (ChannelFormHooks.AssignRowControls) ChannelFormHooks.AssignRowControls(Screen, nRow, nStrip, Own, Key);
  }
  tRotary32* Own;
  tKXButton32* Key;
};

class DynamicsScreen : public moduletest::ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    BuildConsole();
    InstallSurfaceAssign();
    SurfaceAssignments = {};
    // Strip routing keys reach the routing panel through the registry.
    InstallRouting();
    InstallDynamicsForms();
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, kScreenHeight);
  }
  void TearDown() override {
    FreeScreenPanels();
    sys::ProcessMessages();
    ViewDynamicsGraphFlags = {};
    strip = nullptr;
    bay.reset();
    StripPanelFactories = tStripPanelFactories();
    SurfaceAssignments = {};
    ChannelFormHooks = tChannelFormHooks();
    KitSurfaceHooks = tKitSurfaceHooks();
    SurfaceLayerHooks = tSurfaceLayerHooks();
    EQGraphList.UpdateIndex = -1;
    ModuleEngine::TearDown();
  }
  TInputChannelForm* StripOf(tChannel* ch) {
    strip = new TInputChannelForm(bay.get(), kDynScreen);
    strip->nStrip = 1;
    strip->SetChannel(ch);
    strip->SetBounds(0, 0, 85, kScreenHeight);
    strip->SetParent(bay.get());
    return strip;
  }
  // Strips 4 to 12 show strip screens with their own rows.
  std::vector<TChannelForm*> OwnRows() {
    std::vector<TChannelForm*> forms(12, nullptr);
    for (int s = 4; s <= 12; ++s) {
      auto* f = new TOwnRowStrip(bay.get());
      f->Screen = kDynScreen;
      f->nStrip = uint8_t(s);
      f->Own->Name = "own" + std::to_string(s);
      forms[size_t(s - 1)] = f;
      for (int row = 1; row <= 3; ++row) f->AssignRow(row);
    }
    ChannelFormHooks.SurfaceStripForms = [forms](int) { return forms; };
    return forms;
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
  static tController* Control(tChannel* ch, uint8_t ModuleBand, uint8_t Band, uint8_t Parameter) {
    tModule* m = ch->FindModule(kDynModule, ModuleBand);
    return m ? m->FindController(Band, Parameter) : nullptr;
  }
  void Set(tChannel* ch, uint8_t ModuleBand, uint8_t Band, uint8_t Parameter, float v) {
    tController* c = Control(ch, ModuleBand, Band, Parameter);
    ASSERT_NE(c, nullptr) << int(Band) << "/" << int(Parameter);
    c->SetFromSurfaceNow(false, v);
    Settle();
    ShowChanges();
  }
  // What a screen control handed to its controller is processed on the
  // next tick, reaches the engine and comes back to the screens.
  void Tick() {
    ServiceRTControls();
    Settle();
    ShowChanges();
  }
  // The same tick, for the messages the engine received, with what came
  // back shown on the screens.
  std::vector<tMsg> TickShown() {
    ServiceRTControls();
    Settle();
    std::vector<tMsg> v;
    for (const auto& m : engine.arrived)
      v.push_back({uint8_t(m.ID() >> 8), uint8_t(m.ID()), m.Band(), m.Channel(), m.Data(0), m.N() > 4 ? m.Data(1) : 0});
    ShowChanges();
    return v;
  }
  // The same tick, for the messages the engine received.
  std::vector<tMsg> TickSent() {
    ServiceRTControls();
    return Arrived();
  }
  TDynamicsForm* Screen() { return dynamic_cast<TDynamicsForm*>(ScreenPanel(kDynScreen, tStripPanel::Dynamics)); }
  static tIndicator32* Rotary(int Row, int Strip) {
    return SurfaceRecord(kDynScreen)->Rotaries[size_t(RowRotary(Row, Strip))];
  }
  static tIndicator32* Switch(int Row, int Strip) {
    return SurfaceRecord(kDynScreen)->Switches[size_t(RowSwitch(Row, Strip))];
  }
  static std::string NameOf(const tIndicator32* c) { return c ? c->Name : "-"; }
  static void Press(tIndicator32* c, int v) {
    c->SetValue(v);
    c->Change();
  }

  std::unique_ptr<ui::TForm> bay;
  TInputChannelForm* strip = nullptr;
};

using tRowNames = std::array<std::pair<const char*, const char*>, 9>;

struct tSectionCase {
  int type, mode;
  const char* compFrame;
  const char* gateFrame;
  tRowNames row1, row2;
};

const tRowNames kCompRow = {{{"-", "CompTypeButton"}, {"-", "-"}, {"CompThreshold", "CompOnRoundButton"},
                             {"CompAttack", "-"}, {"CompRelease", "-"}, {"CompRatio", "AutoGainButton"},
                             {"CompressorGain", "-"}, {"-", "-"}, {"-", "CompKneeButton"}}};
const tRowNames kDesserRow = {{{"-", "CompTypeButton"}, {"-", "-"}, {"DesserThreshold", "CompOnRoundButton"},
                               {"DesserAttack", "-"}, {"DesserRelease", "-"}, {"DesserRatio", "-"},
                               {"-", "DesserListenButton"}, {"CentreFreq", "-"}, {"FreqWidth", "-"}}};
const tRowNames kGateRow = {{{"-", "GateModeButton"}, {"-", "CompLinkButton"}, {"GateThreshold", "GateOnRoundButton"},
                             {"GateAttack", "GateKeyButton"}, {"GateHold", "-"}, {"GateRelease", "-"},
                             {"GateRange", "GateKeySoloButton"}, {"CentreFreq", "-"}, {"FreqWidth", "-"}}};
const tRowNames kSCRow = {{{"-", "GateModeButton"}, {"-", "CompLinkButton"}, {"SCCompThreshold", "CompOnRoundButton"},
                           {"CompAttack", "SideChainButton"}, {"CompRelease", "-"}, {"CompRatio", "AutoGainButton"},
                           {"CompressorGain", "GateKeySoloButton"}, {"CentreFreq", "-"}, {"FreqWidth", "-"}}};
// On a mono channel the compressor link sits beside the gate mode key.
// The expander has no gain: its gain rotary and auto-gain switch are
// cleared from the row.
const tRowNames kExpRow = {{{"-", "GateModeButton"}, {"-", "CompLinkButton"}, {"SCCompThreshold", "CompOnRoundButton"},
                            {"CompAttack", "SideChainButton"}, {"CompRelease", "-"}, {"CompRatio", "-"},
                            {"-", "GateKeySoloButton"}, {"CentreFreq", "-"}, {"FreqWidth", "-"}}};

}  // namespace

TEST_F(DynamicsScreen, TouchingTheDynamicsOpensTheSectionsOfTypeAndModeOnTheRows) {
  tChannel* ch = Input(1);
  StripOf(ch);
  std::vector<TChannelForm*> forms = OwnRows();
  const tSectionCase cases[] = {
      {dmSingle, gmGate, "CompressorFrame", "GateFrame", kCompRow, kGateRow},
      {dmDeEsser, gmDucker, "DesserFrame", "GateFrame", kDesserRow, kGateRow},
      {dmSingle, gmCompressor, "CompressorFrame", "CompressorSCFrame", kCompRow, kSCRow},
      {dmDeEsser, gmCompressor, "DesserFrame", "CompressorSCFrame", kDesserRow, kSCRow},
  };
  for (const tSectionCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.mode));
    Set(ch, 0, 0, ci::dynamics::Mode, float(c.type));
    Set(ch, 1, 3, ci::dynamics::GateMode, float(c.mode));
    strip->DisplayDynamicsForm(0);
    TDynamicsForm* p = Screen();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Left() + p->Width(), kScreenWidth);
    EXPECT_EQ(p->Top() + p->Height(), kScreenHeight);
    EXPECT_EQ(p->Channel, ch);
    EXPECT_EQ(p->MainChannelForm, strip);
    const TExpDynamicsFrame* top = p->CompFrame ? static_cast<TExpDynamicsFrame*>(p->CompFrame) : p->DesserFrame;
    const TExpDynamicsFrame* bottom = p->GateFrame ? static_cast<TExpDynamicsFrame*>(p->GateFrame) : p->CompSCFrame;
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);
    EXPECT_FALSE(p->CompFrame && p->DesserFrame);
    EXPECT_FALSE(p->GateFrame && p->CompSCFrame);
    EXPECT_EQ(top->Name, c.compFrame);
    EXPECT_EQ(bottom->Name, c.gateFrame);
    EXPECT_EQ(top->Top(), 34);
    EXPECT_EQ(bottom->Top(), 96);
    // Key filters drawn on the de-esser and in the gate section.
    EXPECT_EQ(p->DesserEQGraph != nullptr, p->DesserFrame != nullptr);
    ASSERT_NE(p->GateEQGraph, nullptr);
    EXPECT_EQ(p->GateEQGraph->FiltersModule, ch->FindModule(kDynModule, 1));
    EXPECT_TRUE(p->AssignedToRotaries);
    for (int s = 4; s <= 12; ++s) {
      EXPECT_EQ(NameOf(Rotary(1, s)), c.row1[size_t(s - 4)].first) << "strip " << s;
      EXPECT_EQ(NameOf(Switch(1, s)), c.row1[size_t(s - 4)].second) << "strip " << s;
      EXPECT_EQ(NameOf(Rotary(2, s)), c.row2[size_t(s - 4)].first) << "strip " << s;
      EXPECT_EQ(NameOf(Switch(2, s)), c.row2[size_t(s - 4)].second) << "strip " << s;
      // Row 3 stays with the strip screen.
      EXPECT_EQ(NameOf(Rotary(3, s)), "own" + std::to_string(s)) << "strip " << s;
    }
    // A second touch closes it, and the strip screens take their rows back.
    strip->DisplayDynamicsForm(0);
    ASSERT_EQ(Screen(), nullptr);
    for (int s = 4; s <= 12; ++s)
      for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(NameOf(Rotary(r, s)), "own" + std::to_string(s)) << "row " << r << " strip " << s;
        EXPECT_EQ(Switch(r, s), static_cast<TOwnRowStrip*>(forms[size_t(s - 1)])->Key);
      }
  }
  for (TChannelForm* f : forms) delete f;
}

TEST_F(DynamicsScreen, TouchingAnOutputStripsCompressorOrGateOpensTheScreenAtThatSectionsRow) {
  tChannel* aux = Output(cgAuxOutputs, 2);
  ASSERT_NE(aux, nullptr);
  tBankLayoutRec& bay1 = ConsoleLayout.Section(kDynScreen);
  bay1.CurrentRows[bay1.CurrentLayer] = 1;
  tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(kDynScreen) : nullptr;
  ASSERT_NE(bank, nullptr);
  auto* out = dynamic_cast<TOutputChannelForm*>(CreateOutputStripForm(bay.get(), kDynScreen, aux));
  ASSERT_NE(out, nullptr);
  out->nStrip = 4;
  out->SetChannel(aux);
  out->SetBounds(3 * 80, 0, out->Width(), out->Height());
  out->SetParent(bay.get());
  bank->AssignedStrip = 4;
  auto touch = [out](int X, int Y) {
    for (int state : {ui::tsTouch, ui::tsRelease}) {
      sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(X, Y), 0};
      out->WndProc(m);
    }
  };
  auto centreOf = [out](const ui::TControl* c) {
    const ui::TPoint o = c->Parent()->FormOrigin(), self = out->FormOrigin();
    return ui::TPoint{o.X - self.X + c->Left() + c->Width() / 2, o.Y - self.Y + c->Top() + c->Height() / 2};
  };
  const struct {
    ui::TFrame* Frame;
    ui::TControl* Control;  // none: a free place of the section
    int Row;
  } cases[] = {
      {out->CompressorFrame, out->CompressorFrame->CompThreshold, 1},
      {out->CompressorFrame, nullptr, 1},
      {out->GateFrame, out->GateFrame->GateThreshold, 3},
      {out->GateFrame, out->GateFrame->ExtKeyLabel, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Frame->Name + " " + (c.Control ? c.Control->Name : std::string("free place")));
    ui::TPoint at{};
    if (c.Control) {
      at = centreOf(c.Control);
    } else {
      // The first place of the section that no bound control or key covers.
      bool found = false;
      for (int y = c.Frame->Top() + 1; !found && y < c.Frame->Top() + c.Frame->Height() - 1; ++y)
        for (int x = 1; !found && x < c.Frame->Width() - 1; ++x)
          if (auto* k = dynamic_cast<tIndicator32*>(out->FindTouchControl(x, y));
              !k || (k->MessageHeader() == 0 && !dynamic_cast<tKXButton32*>(k))) {
            at = {x, y};
            found = true;
          }
      ASSERT_TRUE(found);
    }
    touch(at.X, at.Y);
    TDynamicsForm* p = Screen();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Channel, aux);
    EXPECT_EQ(p->MainChannelForm, out);
    EXPECT_EQ(p->RowAssigned, c.Row);
    // The same touch again closes it.
    touch(at.X, at.Y);
    EXPECT_EQ(Screen(), nullptr);
  }
}

TEST_F(DynamicsScreen, AnExpanderOrAChannelWithoutKeyClearsWhatItHides) {
  // The expander has no make-up gain; a channel without a key source of
  // its own has no key switch: the row clears those strips rather than
  // bind hidden controls.
  ui::TForm owner(nullptr);
  auto* sc = new TExpSCCompressorFrame(&owner);
  sc->ShowGain(false);
  auto names = [](const tDynRow& row) {
    std::vector<std::pair<std::string, std::string>> v;
    for (const tDynRowColumn& c : row) v.push_back({NameOf(c.Rotary), NameOf(c.Switch)});
    return v;
  };
  std::vector<std::pair<std::string, std::string>> want;
  for (size_t i = 2; i < kExpRow.size(); ++i) want.push_back({kExpRow[i].first, kExpRow[i].second});
  EXPECT_EQ(names(sc->RowControls()), want);
  sc->HideSCSource();
  EXPECT_EQ(NameOf(sc->RowControls()[1].Switch), "-");
  auto* gate = new TExpGateFrame(&owner);
  EXPECT_EQ(NameOf(gate->RowControls()[1].Switch), "GateKeyButton");
  gate->HideGateKey();
  EXPECT_EQ(NameOf(gate->RowControls()[1].Switch), "-");
  EXPECT_FALSE(gate->KeyRouteLabel->Visible());
}

TEST_F(DynamicsScreen, BoardRotariesMoveTheThresholdsAtTheEngine) {
  tChannel* ch = Input(1);
  StripOf(ch);
  strip->DisplayDynamicsForm(0);
  ASSERT_NE(Screen(), nullptr);
  struct {
    int row;
    const char* name;
    uint8_t moduleBand, band;
  } cases[] = {{1, "CompThreshold", 0, 0}, {2, "GateThreshold", 1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tIndicator32* knob = Rotary(c.row, 6);
    ASSERT_NE(knob, nullptr);
    ASSERT_EQ(knob->Name, c.name);
    tController* threshold = Control(ch, c.moduleBand, c.band, ci::dynamics::Threshold);
    const float before = threshold->OutputValue;
    Press(knob, knob->Value() - 40);
    const std::vector<tMsg> sent = Only(TickSent(), ci::dynamics::Threshold);
    EXPECT_LT(threshold->OutputValue, before);
    bool reached = false;
    for (const tMsg& m : sent) reached |= m.Band == c.band;
    EXPECT_TRUE(reached) << "threshold of band " << int(c.band) << " not sent";
  }
}

TEST_F(DynamicsScreen, TheTypeKeyStepsTheTypeAndTheSectionsFollow) {
  tChannel* ch = Input(1);
  StripOf(ch);
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->CompFrame, nullptr);
  EXPECT_EQ(p->CompTypeReadout->DisabledColour(), gfx::TColor(0x0000FF));
  // comp to multi: the three-band screen opens in the single one's place,
  // mid and lo bands on the rows.
  Press(p->CompTypeButton, 0);
  Tick();
  EXPECT_EQ(Control(ch, 0, 0, ci::dynamics::Mode)->OutputValue, dmMultiband);
  auto* multi = dynamic_cast<TDynamicsMultibandForm*>(Screen());
  ASSERT_NE(multi, nullptr);
  EXPECT_TRUE(multi->IsMultiBand);
  EXPECT_EQ(multi->Channel, ch);
  EXPECT_EQ(multi->RowAssigned, 1);
  EXPECT_EQ(NameOf(Rotary(1, 6)), "Comp2Threshold");
  EXPECT_EQ(multi->MultiTypeReadout->DisabledColour(), gfx::TColor(0x0000FF));
  // multi to de-esser: the single-band screen comes back with the de-esser;
  // its mode key steps the gate mode.
  Press(multi->CompTypeButton, 0);
  Tick();
  p = Screen();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->DesserFrame, nullptr);
  EXPECT_EQ(p->DesserTypeReadout->DisabledColour(), gfx::TColor(0x0000FF));
  EXPECT_EQ(p->CompTypeIndicator->Top(), p->DesserTypeReadout->Top() + 3);
  for (int mode : {gmDucker, gmCompressor, gmGate}) {
    Press(p->GateModeButton, 0);
    Tick();
    EXPECT_EQ(Control(ch, 1, 3, ci::dynamics::GateMode)->OutputValue, mode);
    ASSERT_EQ(Screen(), p);
    EXPECT_EQ(p->CompSCFrame != nullptr, mode == gmCompressor) << mode;
    EXPECT_EQ(NameOf(Rotary(2, 6)), mode == gmCompressor ? "SCCompThreshold" : "GateThreshold") << mode;
  }
  // The type changed elsewhere (a recall, another screen) rebuilds too.
  Set(ch, 0, 0, ci::dynamics::Mode, dmSingle);
  ASSERT_EQ(Screen(), p);
  EXPECT_NE(p->CompFrame, nullptr);
  EXPECT_EQ(p->DesserFrame, nullptr);
  EXPECT_EQ(NameOf(Rotary(1, 6)), "CompThreshold");
}

namespace {
const tRowNames kHiRow = {{{"-", "-"}, {"HiCrossoverFreq", "-"}, {"Comp1Threshold", "CompBand1Button"},
                           {"Comp1Attack", "-"}, {"Comp1Release", "-"}, {"Comp1Ratio", "AutoGain1Button"},
                           {"Compressor1Gain", "SCsolo1Button"}, {"-", "-"}, {"-", "-"}}};
const tRowNames kMidRow = {{{"-", "CompTypeButton"}, {"-", "-"}, {"Comp2Threshold", "CompBand2Button"},
                            {"Comp2Attack", "-"}, {"Comp2Release", "-"}, {"Comp2Ratio", "AutoGain2Button"},
                            {"Compressor2Gain", "SCsolo2Button"}, {"-", "CompOnRoundButton"}, {"-", "CompKneeButton"}}};
const tRowNames kLoRow = {{{"-", "-"}, {"LoCrossoverFreq", "-"}, {"CompThreshold", "CompBandButton"},
                           {"CompAttack", "-"}, {"CompRelease", "-"}, {"CompRatio", "AutoGainButton"},
                           {"CompressorGain", "SCsoloButton"}, {"-", "-"}, {"-", "-"}}};
const tRowNames kNoRow = {{{"-", "-"}, {"-", "-"}, {"-", "-"}, {"-", "-"}, {"-", "-"}, {"-", "-"}, {"-", "-"},
                           {"-", "-"}, {"-", "-"}}};
}  // namespace

TEST_F(DynamicsScreen, MultibandRowPairsCarryTwoOfTheFourRowsAndGiveThemBack) {
  tChannel* ch = Input(1);
  Set(ch, 0, 0, ci::dynamics::Mode, dmMultiband);
  StripOf(ch);
  std::vector<TChannelForm*> forms = OwnRows();
  // A touch on the strip's multiband section asks for the hi and mid rows.
  strip->DisplayDynamicsForm(0);
  auto* p = dynamic_cast<TDynamicsMultibandForm*>(Screen());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Height(), TDynamicsMultibandForm::kMultiHeight);
  EXPECT_EQ(p->Top() + p->Height(), kScreenHeight);
  EXPECT_EQ(p->Left() + p->Width(), kScreenWidth);
  ASSERT_NE(p->GateFrame, nullptr);
  EXPECT_EQ(p->GateFrame->Top(), TDynamicsMultibandForm::kMultiGateTop);
  EXPECT_EQ(p->CompFrame, nullptr);
  EXPECT_EQ(p->DesserFrame, nullptr);
  const struct {
    int rowAssigned;
    const tRowNames *row1, *row2;
  } cases[] = {{0, &kHiRow, &kMidRow}, {1, &kMidRow, &kLoRow}, {2, &kLoRow, &kGateRow},
               {3, &kLoRow, &kGateRow}, {4, &kNoRow, &kNoRow}};
  for (const auto& c : cases) {
    SCOPED_TRACE("rows " + std::to_string(c.rowAssigned));
    p->DisplayDynamicsForm(c.rowAssigned);
    ASSERT_EQ(Screen(), p);
    EXPECT_EQ(p->RowAssigned, c.rowAssigned);
    for (int s = 4; s <= 12; ++s) {
      EXPECT_EQ(NameOf(Rotary(1, s)), (*c.row1)[size_t(s - 4)].first) << "strip " << s;
      EXPECT_EQ(NameOf(Switch(1, s)), (*c.row1)[size_t(s - 4)].second) << "strip " << s;
      EXPECT_EQ(NameOf(Rotary(2, s)), (*c.row2)[size_t(s - 4)].first) << "strip " << s;
      EXPECT_EQ(NameOf(Switch(2, s)), (*c.row2)[size_t(s - 4)].second) << "strip " << s;
      EXPECT_EQ(NameOf(Rotary(3, s)), "own" + std::to_string(s)) << "strip " << s;
    }
  }
  // With touch-turn a band's gain operates its listen, its threshold its
  // band-in, its ratio its auto gain; its times and crossovers "all on".
  const TExpCompressorBandFrame* mid = p->BandFrames[2];
  const TExpCompressorBandFrame* hi = p->BandFrames[1];
  ASSERT_NE(mid, nullptr);
  ASSERT_NE(hi, nullptr);
  const struct {
    const tIndicator32* rotary;
    const tIndicator32* button;
  } touchTurn[] = {{mid->CompressorGain, mid->SCsoloButton},    {mid->CompAttack, mid->CompOnRoundButton},
                   {hi->CompThreshold, hi->CompBandButton},     {hi->CompRatio, hi->AutoGainButton},
                   {hi->CrossoverFreq, mid->CompOnRoundButton}, {p->GateFrame->GateThreshold, p->GateFrame->GateOnRoundButton}};
  for (const auto& t : touchTurn)
    EXPECT_EQ(p->GetAssociatedButton(t.rotary->MessageHeader()), t.button) << t.rotary->Name;
  // Row 1 of strip 6 on the mid pair turns the mid band's threshold at the
  // engine.
  p->DisplayDynamicsForm(1);
  tController* threshold = Control(ch, 0, 2, ci::dynamics::Threshold);
  const float before = threshold->OutputValue;
  Press(Rotary(1, 6), Rotary(1, 6)->Value() - 40);
  const std::vector<tMsg> sent = Only(TickSent(), ci::dynamics::Threshold);
  EXPECT_LT(threshold->OutputValue, before);
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const tMsg& m) { return m.Band == 2; }));
  // The three band meters of a mono channel, each on its band.
  for (uint8_t band = 0; band < 3; ++band) {
    ASSERT_NE(p->MonoGRMeters[band], nullptr);
    EXPECT_TRUE(p->MonoGRMeters[band]->Visible());
    EXPECT_EQ(TChannelForm::BoundController(p->MonoGRMeters[band]), Control(ch, 0, band, 12)) << int(band);
  }
  // Closing gives every row back.
  strip->DisplayDynamicsForm(0);
  ASSERT_EQ(Screen(), nullptr);
  for (int s = 4; s <= 12; ++s)
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(NameOf(Rotary(r, s)), "own" + std::to_string(s)) << r << "/" << s;
  for (TChannelForm* f : forms) delete f;
}

TEST_F(DynamicsScreen, MultibandMetersLegByLegByTheLegsType) {
  // A 5.1 multiband channel meters every band of every leg; a leg whose
  // own compressor is a plain one meters it on the mid row alone.
  tChannel* ch = Input(sm51);
  ASSERT_NE(ch, nullptr);
  Set(ch, 0, 0, ci::dynamics::Mode, dmMultiband);
  StripOf(ch);
  strip->DisplayDynamicsForm(1);
  auto* p = dynamic_cast<TDynamicsMultibandForm*>(Screen());
  ASSERT_NE(p, nullptr);
  for (uint8_t band = 0; band < 3; ++band) {
    EXPECT_FALSE(p->MonoGRMeters[band]->Visible());
    for (int k = 0; k < 6; ++k) {
      tVMeter32* gr = p->SurroundGRMeters[band][size_t(k)];
      ASSERT_NE(gr, nullptr) << int(band) << "/" << k;
      const uint16_t leg = k == 0 ? uint16_t(ch->ChannelID()) : uint16_t(ch->BussID() + k - 1);
      tControlID id(58, kDynModule, 0, 0, 0);
      id.SetIDhi(leg);
      tController* legType = TheConsole->FindControllerID(id);
      const bool multiLeg = legType && std::lround(legType->OutputValue) == dmMultiband;
      const bool shown = multiLeg || band == 2;
      EXPECT_EQ(gr->Visible(), shown) << int(band) << "/" << k;
      EXPECT_EQ(gr->MessageHeader(), !shown ? 0u : TDynamicsForm::PackedGRHeader(leg, multiLeg ? band : 0))
          << int(band) << "/" << k;
    }
  }
  EXPECT_EQ(TChannelForm::BoundController(p->SurroundGRMeters[1][0]), Control(ch, 0, 1, 12));
}

TEST_F(DynamicsScreen, LeavingAChannelSwitchesItsListensOff) {
  tChannel* a = Input(1, 0);
  tChannel* b = Input(1, 1);
  ASSERT_NE(b, nullptr);
  StripOf(a);
  Set(a, 0, 2, ci::dynamics::Listen, 1);
  Set(a, 1, 0, ci::dynamics::KeySolo, 1);
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  // Showing the same channel again keeps them.
  p->SetChannel(a);
  Tick();
  EXPECT_EQ(Control(a, 0, 2, ci::dynamics::Listen)->OutputValue, 1);
  p->SetChannel(b);
  Tick();
  EXPECT_EQ(Control(a, 0, 2, ci::dynamics::Listen)->OutputValue, 0);
  EXPECT_EQ(Control(a, 1, 0, ci::dynamics::KeySolo)->OutputValue, 0);
  EXPECT_EQ(p->Channel, b);
}

TEST_F(DynamicsScreen, KneeWordsAndGateLightsFollowTheirControllers) {
  tChannel* ch = Input(1);
  StripOf(ch);
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  TExpCompressorFrame* comp = p->CompFrame;
  ASSERT_NE(comp, nullptr);
  for (int k : {2, 0, 1}) {
    Set(ch, 0, 0, ci::dynamics::Knee, float(k));
    const tKXLabel32* lit[] = {comp->HardKneeReadout, comp->MedKneeReadout, comp->SoftKneeReadout};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(lit[i]->DisabledColour(), gfx::TColor(i == k ? 0x0000FF : 0xC0C0C0)) << k << " word " << i;
    EXPECT_EQ(comp->KneeIndicator->Top(),
              k * (comp->MedKneeReadout->Top() - comp->HardKneeReadout->Top()) + comp->HardKneeReadout->Top() + 2);
  }
  const struct {
    int meter, yellow;
  } levels[] = {{0, 0}, {127, 0}, {128, 1}, {253, 6}, {254, 7}, {255, 7}};
  for (const auto& l : levels) EXPECT_EQ(TExpGateFrame::YellowLevel(l.meter), l.yellow) << l.meter;
  TExpGateFrame* gate = p->GateFrame;
  ASSERT_NE(gate, nullptr);
  ASSERT_NE(TChannelForm::BoundController(gate->GateRedInd), nullptr);
  for (int g : {255, 128, 0}) {
    Press(gate->GateRedInd, g);
    EXPECT_EQ(gate->GateGreenInd->Value(), g == 255 ? 1 : 0) << g;
    EXPECT_EQ(gate->GateYellowInd->Value(), TExpGateFrame::YellowLevel(g)) << g;
  }
}

TEST_F(DynamicsScreen, ScreenAsTheOperatorSeesIt) {
  // A mono channel with compressor and gate; a 5.1 channel with de-esser
  // and side-chain compressor, its meters leg by leg; a stereo channel's
  // three-band compressor above its gate.
  struct {
    int width, type, mode;
    const char* picture;
  } cases[] = {{1, dmSingle, gmGate, "dynamics_screen"},
               {sm51, dmDeEsser, gmCompressor, "dynamics_screen_51"},
               {2, dmMultiband, gmGate, "dynamics_screen_multiband"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.picture);
    tChannel* ch = Input(k.width);
    ASSERT_NE(ch, nullptr);
    StripOf(ch);
    Set(ch, 0, 0, ci::dynamics::Knee, 1);
    Set(ch, 0, 0, ci::dynamics::Mode, float(k.type));
    Set(ch, 1, 3, ci::dynamics::GateMode, float(k.mode));
    strip->DisplayDynamicsForm(0);
    TDynamicsForm* p = Screen();
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 1000 && EQGraphList.Service_Changes(); ++i) {
    }
    bay->PaintAll();
    const gfx::TBitmap32& s = bay->Surface();
    gfx::TBitmap32 shot(p->Width(), p->Height());
    shot.CopyPixels(0, 0, gfx::Bounds(p->Left(), p->Top(), p->Width(), p->Height()), s);
    EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/processing/dynamics/reference", k.picture));
    strip->DisplayDynamicsForm(0);
    sys::ProcessMessages();
  }
}

// The meter's pixels on the bay as drawn.
std::vector<uint32_t> MeterPixels(const TDynamicsForm* Screen, const tVMeter32* Meter, ui::TForm& Bay) {
  gfx::TBitmap32 shot(Meter->Width(), Meter->Height());
  const ui::TControl* parent = Meter->Parent();
  int left = Screen->Left() + Meter->Left(), top = Screen->Top() + Meter->Top();
  if (parent && parent != Screen) left += parent->Left(), top += parent->Top();
  shot.CopyPixels(0, 0, gfx::Bounds(left, top, Meter->Width(), Meter->Height()), Bay.Surface());
  std::vector<uint32_t> px;
  for (int y = 0; y < Meter->Height(); ++y)
    for (int x = 0; x < Meter->Width(); ++x) px.push_back(uint32_t(shot.Pixel(x, y)));
  return px;
}

TEST_F(DynamicsScreen, EveryLegOfA51ChannelDrawsTheLevelsItsMetersAreGiven) {
  // The legs' bars are three pixels wide: the input level and the
  // compressor's gain reduction of each leg light them, as the single
  // meters of a mono channel.
  for (const int width : {1, int(sm51)}) {
    SCOPED_TRACE("width " + std::to_string(width));
    tChannel* ch = Input(width);
    ASSERT_NE(ch, nullptr);
    StripOf(ch);
    strip->DisplayDynamicsForm(0);
    TDynamicsForm* p = Screen();
    ASSERT_NE(p, nullptr);
    std::vector<tVMeter32*> meters;
    if (width == 1) {
      meters = {p->MonoInputMeter, p->MonoGRMeters[0]};
    } else {
      for (int k = 0; k < 6; ++k) meters.insert(meters.end(), {p->SurroundInputMeters[size_t(k)], p->SurroundGRMeters[0][size_t(k)]});
    }
    bay->PaintAll();
    for (size_t i = 0; i < meters.size(); ++i) {
      SCOPED_TRACE("meter " + std::to_string(i));
      tVMeter32* m = meters[i];
      ASSERT_NE(m, nullptr);
      tController* meter = TChannelForm::BoundController(m);
      // The fixture's console has no buss legs: the legs after the first
      // have nothing to show.
      if (!meter) {
        EXPECT_TRUE(width != 1 && i >= 2);
        continue;
      }
      const std::vector<uint32_t> silent = MeterPixels(p, m, *bay);
      DMAList.UpdatedMeter(meter, 220, false, 220);
      bay->PaintAll();
      EXPECT_NE(MeterPixels(p, m, *bay), silent) << m->Name << " shows no level";
      DMAList.UpdatedMeter(meter, 0, false, 0);
    }
    strip->DisplayDynamicsForm(0);
    sys::ProcessMessages();
  }
}

TEST_F(DynamicsScreen, TheGraphKeyOpensTheWindowAboveWithThePanelsOfTheModes) {
  tChannel* ch = Input(1);
  StripOf(ch);
  ASSERT_TRUE(CommandList);
  const tCommandRec* command = CommandList->Find(kDynamicsGraphCommand, 0);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->Description, "View Dynamics graph");
  EXPECT_EQ(command->MacroGroup, 0);
  EXPECT_EQ(command->MaxValue, 1);
  struct {
    int type, mode;
    const char *top, *bottom;
  } cases[] = {{dmSingle, gmGate, "CompressorGraphicsForm", "GateGraphicsForm"},
               {dmDeEsser, gmDucker, "DeEsserGraphicsForm", "GateGraphicsForm"},
               {dmSingle, gmCompressor, "CompressorGraphicsForm", "CompressorSCGraphicsForm"},
               {dmMultiband, gmGate, "MultibandCompGraphicsForm", "GateGraphicsForm"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.type) + "/" + std::to_string(k.mode));
    Set(ch, 0, 0, ci::dynamics::Mode, float(k.type));
    Set(ch, 1, 3, ci::dynamics::GateMode, float(k.mode));
    strip->DisplayDynamicsForm(0);
    TDynamicsForm* p = Screen();
    ASSERT_NE(p, nullptr);
    Press(p->ViewGraphButton, 1);
    TDynamicsGraphForm* w = p->DynamicsGraphForm;
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(ViewDynamicsGraphFlags[kDynScreen]);
    // Right-aligned with the screen, standing on it by three pixels.
    EXPECT_EQ(w->Left() + w->Width(), p->Left() + p->Width());
    EXPECT_EQ(w->Top() + w->Height(), p->Top() + 3);
    ASSERT_NE(w->CompressorGraphForm, nullptr);
    ASSERT_NE(w->GateGraphForm, nullptr);
    EXPECT_EQ(w->CompressorGraphForm->Name, k.top);
    EXPECT_EQ(w->GateGraphForm->Name, k.bottom);
    EXPECT_EQ(w->Height(), 2 * TDynamicsGraphicsForm::kHeight + 16);
    EXPECT_EQ(w->GateGraphForm->Top(), w->Height() - TDynamicsGraphicsForm::kHeight - 4);
    // The gate panel names its mode; its filters curve is the gate's.
    if (k.mode == gmDucker) {
      EXPECT_EQ(w->GateGraphForm->ModeLabel->Caption(), "Ducker");
    }
    ASSERT_NE(w->GateGraphForm->FiltersGraph, nullptr);
    EXPECT_EQ(w->GateGraphForm->FiltersGraph->FiltersModule, ch->FindModule(kDynModule, 1));
    EXPECT_EQ(w->CompressorGraphForm->FiltersGraph != nullptr, k.type == dmDeEsser);
    // Closing the screen closes the window; the wish stays for the screen.
    strip->DisplayDynamicsForm(0);
    sys::ProcessMessages();
    EXPECT_EQ(Screen(), nullptr);
    EXPECT_TRUE(ViewDynamicsGraphFlags[kDynScreen]);
    // Reopened, the screen opens the window again by itself; the key up
    // closes it and the wish goes.
    strip->DisplayDynamicsForm(0);
    p = Screen();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->DynamicsGraphForm, nullptr);
    EXPECT_EQ(p->ViewGraphButton->Value(), 1);
    Press(p->ViewGraphButton, 0);
    EXPECT_EQ(p->DynamicsGraphForm, nullptr);
    EXPECT_FALSE(ViewDynamicsGraphFlags[kDynScreen]);
    strip->DisplayDynamicsForm(0);
    sys::ProcessMessages();
  }
  // Out-of-range screens are ignored.
  ViewDynamicsGraph(nullptr, 0, 8, 1, false);
  ViewDynamicsGraph(nullptr, 0, -1, 1, false);
  for (bool f : ViewDynamicsGraphFlags) EXPECT_FALSE(f);
}

TEST_F(DynamicsScreen, DraggingTheGraphsPointsMovesTheControllersAndTheFiltersNeverCross) {
  tChannel* ch = Input(1);
  StripOf(ch);
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  Press(p->ViewGraphButton, 1);
  TDynamicsGraphForm* w = p->DynamicsGraphForm;
  ASSERT_NE(w, nullptr);
  // The compressor's threshold point dragged to the right: the threshold
  // rises at the engine, and the graph shows the controller's value.
  tCompressorGraph* g = w->CompressorGraphForm->CompressorGraph;
  ASSERT_NE(g, nullptr);
  tController* threshold = Control(ch, 0, 0, ci::dynamics::Threshold);
  const float before = threshold->OutputValue;
  EXPECT_NEAR(g->Threshold, before, 0.5);
  g->MouseDown(ui::TMouseButton::mbLeft, ui::ssLeft, 20, 100);
  ASSERT_EQ(g->TouchedIndex, 0);
  g->MouseMove(ui::ssLeft, 50, 100);
  g->MouseUp(ui::TMouseButton::mbLeft, 0, 50, 100);
  ServiceRTControls();
  const std::vector<tMsg> sent = Only(Arrived(), ci::dynamics::Threshold);
  ShowChanges();
  EXPECT_GT(threshold->OutputValue, before);
  EXPECT_NEAR(g->Threshold, threshold->OutputValue, 0.5);
  bool reached = false;
  for (const tMsg& m : sent) reached |= m.Band == 0;
  EXPECT_TRUE(reached);
  // The gate's key filters: its band 1 point (the lo filter) dragged far
  // right stops at the hi filter's knob, and back.
  Set(ch, 1, 3, ci::dynamics::Frequency, 200);
  Set(ch, 1, 2, ci::dynamics::Frequency, 6000);
  TDynamicsGraphicsForm* gate = w->GateGraphForm;
  ASSERT_NE(gate->FiltersGraph, nullptr);
  tFiltersInteractive* f = gate->FiltersGraph;
  for (int i = 0; i < 1000 && EQGraphList.Service_Changes(); ++i) {
  }
  bay->PaintAll();  // the points take their places as they are drawn
  const int loX = (f->BandRects[1].Left + f->BandRects[1].Right) / 2;
  f->MouseDown(ui::TMouseButton::mbLeft, ui::ssLeft, loX, 20);
  ASSERT_EQ(f->BandTouched, 1);
  f->MouseMove(ui::ssLeft, loX + 400, 20);
  EXPECT_EQ(gate->LoFilterKnob->Value(), gate->HiFilterKnob->Value());
  f->MouseMove(ui::ssLeft, loX + 800, 20);
  EXPECT_EQ(gate->LoFilterKnob->Value(), gate->HiFilterKnob->Value());
  f->MouseUp(ui::TMouseButton::mbLeft, 0, 0, 0);
  const int hiX = (f->BandRects[0].Left + f->BandRects[0].Right) / 2;
  f->MouseDown(ui::TMouseButton::mbLeft, ui::ssLeft, hiX, 20);
  ASSERT_EQ(f->BandTouched, 0);
  f->MouseMove(ui::ssLeft, hiX - 600, 20);
  EXPECT_GE(gate->HiFilterKnob->Value(), gate->LoFilterKnob->Value());
  f->MouseUp(ui::TMouseButton::mbLeft, 0, 0, 0);
  Tick();
  EXPECT_LE(Control(ch, 1, 3, ci::dynamics::Frequency)->OutputValue,
            Control(ch, 1, 2, ci::dynamics::Frequency)->OutputValue);
  // A mode change swaps the bottom panel.
  Set(ch, 1, 3, ci::dynamics::GateMode, gmCompressor);
  ASSERT_EQ(p->DynamicsGraphForm, w);
  EXPECT_EQ(w->GateGraphForm->Name, "CompressorSCGraphicsForm");
}

TEST_F(DynamicsScreen, GraphWindowAsTheOperatorSeesIt) {
  // Each pair of panels: compressor above gate, de-esser above side-chain
  // compressor.
  struct {
    int type, mode;
    const char* picture;
  } cases[] = {{dmSingle, gmGate, "dynamics_graph_window"},
               {dmDeEsser, gmCompressor, "dynamics_graph_window_desser_sc"},
               {dmMultiband, gmGate, "dynamics_graph_window_multiband"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.picture);
    tChannel* ch = Input(1);
    StripOf(ch);
    Set(ch, 0, 0, ci::dynamics::In, 1);
    Set(ch, 0, 0, ci::dynamics::Knee, 1);
    Set(ch, 0, 0, ci::dynamics::Mode, float(k.type));
    Set(ch, 1, 3, ci::dynamics::GateMode, float(k.mode));
    strip->DisplayDynamicsForm(0);
    TDynamicsForm* p = Screen();
    ASSERT_NE(p, nullptr);
    Press(p->ViewGraphButton, 1);
    TDynamicsGraphForm* w = p->DynamicsGraphForm;
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 1000 && EQGraphList.Service_Changes(); ++i) {
    }
    bay->PaintAll();
    gfx::TBitmap32 shot(w->Width(), w->Height());
    shot.CopyPixels(0, 0, gfx::Bounds(w->Left(), w->Top(), w->Width(), w->Height()), bay->Surface());
    EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/processing/dynamics/reference", k.picture));
    Press(p->ViewGraphButton, 0);
    strip->DisplayDynamicsForm(0);
    sys::ProcessMessages();
  }
}

TEST_F(DynamicsScreen, MetersFollowTheChannelWidthLegByLeg) {
  struct {
    int mode;
    bool mono, stereo;
    int legs;
  } widths[] = {{1, true, false, 0}, {2, false, true, 0}, {sm51, false, false, 6}};
  for (const auto& w : widths) {
    SCOPED_TRACE("width " + std::to_string(w.mode));
    tChannel* ch = Input(w.mode);
    ASSERT_NE(ch, nullptr);
    StripOf(ch);
    strip->DisplayDynamicsForm(0);
    TDynamicsForm* p = Screen();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->MonoInputMeter->Visible(), w.mono);
    EXPECT_EQ(p->MonoInputMeter->MessageHeader(), w.mono ? 1328u : 0u);
    EXPECT_EQ(p->LeftInputMeter->Visible(), w.stereo);
    EXPECT_EQ(p->LeftInputMeter->MessageHeader(), w.stereo ? 1328u : 0u);
    EXPECT_EQ(p->RightInputMeter->MessageHeader(), w.stereo ? 1332u : 0u);
    if (w.stereo) {
      EXPECT_EQ(p->RightInputMeter->Left(), p->LeftInputMeter->Left() + 4);
      EXPECT_EQ(TChannelForm::BoundController(p->RightInputMeter), Control(ch, 0, 0, 52));
    }
    if (w.mono) {
      EXPECT_EQ(TChannelForm::BoundController(p->MonoInputMeter), Control(ch, 0, 0, 48));
    }
    // The compressor's gain reduction: one meter, or one a leg.
    ASSERT_NE(p->MonoGRMeters[0], nullptr);
    EXPECT_EQ(p->MonoGRMeters[0]->Visible(), w.legs == 0);
    EXPECT_EQ(p->MonoGRMeters[0]->MessageHeader(), w.legs == 0 ? 1292u : 0u);
    EXPECT_EQ(p->MonoGRMeters[3], nullptr);  // the gate has none
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE("leg " + std::to_string(k));
      tVMeter32* in = p->SurroundInputMeters[size_t(k)];
      tVMeter32* gr = p->SurroundGRMeters[0][size_t(k)];
      if (k >= w.legs) {
        if (in) {
          EXPECT_FALSE(in->Visible());
          EXPECT_EQ(in->MessageHeader(), 0u);
        }
        if (gr) {
          EXPECT_FALSE(gr->Visible());
          EXPECT_EQ(gr->MessageHeader(), 0u);
        }
        continue;
      }
      const uint16_t leg = k == 0 ? uint16_t(ch->ChannelID()) : uint16_t(ch->BussID() + k - 1);
      ASSERT_NE(in, nullptr);
      EXPECT_TRUE(in->Visible());
      EXPECT_EQ(in->MessageHeader(), uint32_t(leg) << 16 | 1328u);
      ASSERT_NE(gr, nullptr);
      EXPECT_TRUE(gr->Visible());
      EXPECT_EQ(gr->MessageHeader(), TDynamicsForm::PackedGRHeader(leg, 0));
      // The packed header finds the leg's own gain-reduction meter.
      if (k == 0) {
        tController* meter = TChannelForm::BoundController(gr);
        ASSERT_NE(meter, nullptr);
        EXPECT_EQ(meter, Control(ch, 0, 0, 12));
        EXPECT_EQ(TChannelForm::BoundController(in), Control(ch, 0, 0, 48));
      }
      // Six legs stand in speaker order: 0, 2, 1, 5, 3, 4 left to right,
      // the gain-reduction legs of a row as the input legs.
      constexpr int kSixLegSlots[6] = {0, 2, 1, 4, 5, 3};
      EXPECT_EQ(in->Left(), p->MonoInputMeter->Left() + 4 * kSixLegSlots[k]);
      EXPECT_EQ(gr->Left(), p->MonoGRMeters[0]->Left() + 4 * kSixLegSlots[k]);
    }
    strip->DisplayDynamicsForm(0);
    sys::ProcessMessages();
  }
  // The reduction meter's marks stand right of the last leg, or of the
  // single meter.
  auto marks = [](const TDynamicsForm* Screen) {
    auto* l = dynamic_cast<ui::TControl*>(Screen->CompFrame->FindComponent("GRMeterLabel1"));
    return l ? l->Left() : -1;
  };
  // The screen going on from the 5.1 channel to a mono one gives the single
  // reduction meter its header back.
  StripOf(Input(sm51));
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->MonoGRMeters[0]->MessageHeader(), 0u);
  ASSERT_NE(p->CompFrame, nullptr);
  EXPECT_EQ(marks(p), p->MonoGRMeters[0]->Left() + 25);
  p->SetChannel(Input(1));
  EXPECT_EQ(marks(p), p->MonoGRMeters[0]->Left() + 8);
  EXPECT_TRUE(p->MonoGRMeters[0]->Visible());
  EXPECT_EQ(p->MonoGRMeters[0]->MessageHeader(), 1292u);
  EXPECT_EQ(TChannelForm::BoundController(p->MonoGRMeters[0]), Control(Input(1), 0, 0, 12));
}

TEST_F(DynamicsScreen, AnAutoExpandedScreenCountsDownUntilTouched) {
  tChannel* ch = Input(1);
  StripOf(ch);
  // The options as they were come back however the test ends.
  struct tRestore {
    decltype(ConsoleRec.InputAssignment) assignment = ConsoleRec.InputAssignment;
    int popup = IniSettings.ModulePopupTime;
    ~tRestore() {
      ConsoleRec.InputAssignment = assignment;
      IniSettings.ModulePopupTime = popup;
    }
  } restore;
  ConsoleRec.InputAssignment |= 1u << 5;  // dynamics open by themselves
  IniSettings.ModulePopupTime = 3;
  const int ticks = 2 * 3 + 1;
  strip->CheckAutoExpandFunctions(5, 0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(strip->DynamicsPopupTimerCount, ticks);
  ASSERT_TRUE(strip->PopupTimerEnabled());
  strip->PopupTimerEvent();
  strip->PopupTimerEvent();
  EXPECT_EQ(strip->DynamicsPopupTimerCount, ticks - 2);
  // Still moving its controls: the countdown starts again.
  p->CheckAutoExpandFunctions(5, 0);
  EXPECT_EQ(strip->DynamicsPopupTimerCount, ticks);
  // A touch on the screen keeps it open.
  sys::TMessage touch{ui::UM_TOUCHSCREEN, ui::tsTouch, 0, 0};
  p->WndProc(touch);
  EXPECT_EQ(strip->DynamicsPopupTimerCount, 0);
  for (int i = 0; i < ticks + 2; ++i) strip->PopupTimerEvent();
  EXPECT_EQ(Screen(), p);
  // Untouched, it closes after the auto-expand time.
  strip->DisplayDynamicsForm(0);
  ASSERT_EQ(Screen(), nullptr);
  strip->CheckAutoExpandFunctions(5, 0);
  ASSERT_NE(Screen(), nullptr);
  for (int i = 0; i < ticks; ++i) strip->PopupTimerEvent();
  EXPECT_EQ(Screen(), nullptr);
}

TEST_F(DynamicsScreen, TheKeyGoesOnOnlyWithASourceAndTheRouteLabelOpensTheRouting) {
  tChannel* ch = Input(1);
  StripOf(ch);
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->GateFrame, nullptr);
  tController* active = Control(ch, 1, 0, ci::dynamics::KeyActive);
  tController* route = Control(ch, 1, 0, ci::dynamics::KeyRoute);
  ASSERT_NE(active, nullptr);
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(p->GateFrame->KeyRouteLabel->Caption(), "self");
  // No source: the key stays off and the routing window opens on the key
  // route, right above the screen.
  Press(p->GateFrame->GateKeyButton, 1);
  Tick();
  EXPECT_EQ(p->GateFrame->GateKeyButton->Value(), 0);
  EXPECT_EQ(active->OutputValue, 0);
  ASSERT_NE(p->RoutingForm, nullptr);
  EXPECT_EQ(p->RoutingForm->Left(), p->Left());
  EXPECT_EQ(p->RoutingForm->Top(), std::max(0, p->Top() - p->RoutingForm->Height()));
  // A source picked: the label names it and the key pressed before goes on.
  const float source = std::bit_cast<float>(int32_t(0x01030000));
  Set(ch, 1, 0, ci::dynamics::KeyRoute, source);
  Tick();
  EXPECT_NE(p->GateFrame->KeyRouteLabel->Caption(), "self");
  EXPECT_EQ(active->OutputValue, 1);
  // A touch on the label closes the window, another opens it again.
  p->RoutingButtonChange(p->GateFrame->KeyRouteLabel);
  sys::ProcessMessages();
  EXPECT_EQ(p->RoutingForm, nullptr);
  p->RoutingButtonChange(p->GateFrame->KeyRouteLabel);
  EXPECT_NE(p->RoutingForm, nullptr);
  // With a source the key switches as any key; the screen's close takes
  // the window with it.
  Press(p->GateFrame->GateKeyButton, 0);
  Tick();
  EXPECT_EQ(active->OutputValue, 0);
  strip->DisplayDynamicsForm(0);
  sys::ProcessMessages();
  EXPECT_EQ(Screen(), nullptr);
}

TEST_F(DynamicsScreen, TheLinkControlsShowByChannelKind) {
  // A mono input links through a source window; a stereo input's legs are
  // linked anyway; a stereo aux edited as one leg links its two legs.
  tChannel* mono = Input(1);
  tChannel* stereoIn = Input(2);
  tChannel* stereoAux = Output(cgAuxOutputs, 2);
  ASSERT_NE(stereoIn, nullptr);
  ASSERT_NE(stereoAux, nullptr);
  StripOf(mono);
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  const struct {
    tChannel* ch;
    bool button, routeLabel;
  } cases[] = {{mono, true, true}, {stereoIn, false, false}, {stereoAux, true, true}, {mono, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ch->ChannelID());
    p->SetChannel(c.ch);
    EXPECT_EQ(p->CompLinkButton->Visible(), c.button);
    EXPECT_EQ(p->CompLinkButtonLabel->Visible(), c.button);
    EXPECT_EQ(p->LinkRouteLabel->Visible(), c.routeLabel);
    EXPECT_EQ(NameOf(Switch(2, 5)), c.button ? "CompLinkButton" : "-");
  }
}

TEST_F(DynamicsScreen, TheLinkButtonLinksTheLegsOfAStereoAux) {
  tChannel* aux = Output(cgAuxOutputs, 2);
  ASSERT_NE(aux, nullptr);
  ASSERT_NE(aux->BussID(), 0);
  tController* link = Control(aux, 0, 0, ci::dynamics::Link);
  ASSERT_NE(link, nullptr);
  StripOf(Input(1));
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  p->SetChannel(aux);
  Tick();
  const uint32_t linked = uint32_t(aux->BussID()) << 16;
  // The button shows the link the channel has.
  EXPECT_EQ(p->CompLinkButton->Value(), std::bit_cast<int32_t>(link->OutputValue) > 0 ? 1 : 0);
  // The switch under the link button lights with it.
  int rotary = 0, sw = 0;
  ASSERT_TRUE(ChannelFormHooks.RowControlNumbers(2, 5, rotary, sw));
  std::vector<bool> lit;
  auto real = ChannelFormHooks.SetSwitchLED;
  ChannelFormHooks.SetSwitchLED = [&lit, real, sw](int Surface, int Switch, bool On) {
    if (Surface == kDynScreen && Switch == sw) lit.push_back(On);
    real(Surface, Switch, On);
  };
  // Off, then on again: the route is the second leg in the upper half.
  Press(p->CompLinkButton, 0);
  Tick();
  EXPECT_EQ(std::bit_cast<uint32_t>(link->OutputValue), 0u);
  EXPECT_EQ(p->CompLinkButton->Value(), 0);
  EXPECT_EQ(p->LinkRouteLabel->Caption(), "none");
  ASSERT_FALSE(lit.empty());
  EXPECT_FALSE(lit.back());
  // The key window, open, gives way to the link.
  ASSERT_NE(p->GateFrame, nullptr);
  p->RoutingButtonChange(p->GateFrame->KeyRouteLabel);
  ASSERT_NE(p->RoutingForm, nullptr);
  Press(p->CompLinkButton, 1);
  sys::ProcessMessages();
  EXPECT_EQ(p->RoutingForm, nullptr);
  EXPECT_EQ(p->CompLinkButton->Value(), 1);
  Tick();
  EXPECT_EQ(std::bit_cast<uint32_t>(link->OutputValue), linked);
  EXPECT_EQ(p->CompLinkButton->Value(), 1);
  EXPECT_NE(p->LinkRouteLabel->Caption(), "none");
  EXPECT_TRUE(lit.back());
  // A link cleared from elsewhere (a recall, a peer) puts the button out.
  Set(aux, 0, 0, ci::dynamics::Link, 0);
  EXPECT_EQ(p->CompLinkButton->Value(), 0);
  EXPECT_FALSE(lit.back());
  EXPECT_EQ(p->LinkRouteLabel->Caption(), "none");
}

TEST_F(DynamicsScreen, TheLinkButtonOfAMonoChannelOpensTheLinkWindowWhoseSourceLinksTheCompressor) {
  tChannel* ch = Input(1);
  tChannel* other = Input(1, 1);
  tChannel* stereoAux = Output(cgAuxOutputs, 2);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(stereoAux, nullptr);
  tController* link = Control(ch, 0, 0, ci::dynamics::Link);
  ASSERT_NE(link, nullptr);
  StripOf(ch);
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(std::bit_cast<int32_t>(link->OutputValue), 0);
  // No source yet: the window opens right above the screen on the link,
  // and the button stays out.
  Press(p->CompLinkButton, 1);
  auto* w = dynamic_cast<TLinkRoutingForm*>(p->RoutingForm);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->RouteController, link);
  EXPECT_EQ(w->Left(), p->Left());
  EXPECT_EQ(w->Top(), std::max(0, p->Top() - w->Height()));
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(p->CompLinkButton->Value(), 0);
  // Another channel's compressor picked as the source: it reaches the
  // engine, the label names it and the button lights.
  const int32_t source = int32_t(uint32_t(other->ChannelID()) << 16);
  w->ChangeRoute(source, false);
  ServiceRTControls();
  ASSERT_TRUE(Settle());
  bool sent = false;
  for (const auto& m : engine.arrived) sent |= uint8_t(m.ID()) == ci::dynamics::Link;
  EXPECT_TRUE(sent) << "the link source never reached the engine";
  ShowChanges();
  EXPECT_EQ(std::bit_cast<int32_t>(link->OutputValue), source);
  EXPECT_EQ(p->CompLinkButton->Value(), 1);
  EXPECT_NE(p->LinkRouteLabel->Caption(), "none");
  // A second press closes the window and leaves the link as it is.
  Press(p->CompLinkButton, 0);
  sys::ProcessMessages();
  EXPECT_EQ(p->RoutingForm, nullptr);
  EXPECT_EQ(p->CompLinkButton->Value(), 1);
  EXPECT_EQ(std::bit_cast<int32_t>(link->NextValue), source);
  // The key and link windows give way to each other.
  ASSERT_NE(p->GateFrame, nullptr);
  p->RoutingButtonChange(p->GateFrame->KeyRouteLabel);
  ASSERT_NE(p->RoutingForm, nullptr);
  EXPECT_EQ(dynamic_cast<TLinkRoutingForm*>(p->RoutingForm), nullptr);
  Press(p->CompLinkButton, 0);
  sys::ProcessMessages();
  ASSERT_NE(dynamic_cast<TLinkRoutingForm*>(p->RoutingForm), nullptr);
  // The key pressed without a source opens the key window in its place.
  Press(p->GateFrame->GateKeyButton, 1);
  sys::ProcessMessages();
  ASSERT_NE(p->RoutingForm, nullptr);
  EXPECT_EQ(dynamic_cast<TLinkRoutingForm*>(p->RoutingForm), nullptr);
  EXPECT_EQ(p->GateFrame->GateKeyButton->Value(), 0);
  // An open link window follows the screen to another mono channel, and
  // closes on a channel whose button links its own legs.
  Press(p->CompLinkButton, 1);
  sys::ProcessMessages();
  ASSERT_NE(dynamic_cast<TLinkRoutingForm*>(p->RoutingForm), nullptr);
  p->SetChannel(other);
  ASSERT_NE(p->RoutingForm, nullptr);
  EXPECT_EQ(p->RoutingForm->RouteController, Control(other, 0, 0, ci::dynamics::Link));
  p->SetChannel(stereoAux);
  sys::ProcessMessages();
  EXPECT_EQ(p->RoutingForm, nullptr);
  strip->DisplayDynamicsForm(0);
  sys::ProcessMessages();
}

TEST_F(DynamicsScreen, AKeySourcePickedForAStereoAuxShownWholeGoesToItsSecondLegToo) {
  tChannel* aux = Output(cgAuxOutputs, 2);
  ASSERT_NE(aux, nullptr);
  tChannel* leg = TheConsole->FindChannelID(aux->BussID());
  ASSERT_NE(leg, nullptr);
  StripOf(Input(1));
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  p->CopyToFolded = true;
  p->SetChannel(aux);
  ASSERT_NE(p->GateFrame, nullptr);
  p->RoutingButtonChange(p->GateFrame->KeyRouteLabel);
  ASSERT_NE(p->RoutingForm, nullptr);
  const int32_t source = int32_t(uint32_t(Input(1, 1)->ChannelID()) << 16);
  p->RoutingForm->ChangeRoute(source, false);
  ServiceRTControls();
  ASSERT_TRUE(Settle());
  ShowChanges();
  EXPECT_EQ(std::bit_cast<int32_t>(Control(aux, 1, 0, ci::dynamics::KeyRoute)->OutputValue), source);
  EXPECT_EQ(std::bit_cast<int32_t>(Control(leg, 1, 0, ci::dynamics::KeyRoute)->OutputValue), source);
  strip->DisplayDynamicsForm(0);
  sys::ProcessMessages();
}

TEST_F(DynamicsScreen, TheLinkButtonWritesNothingOnAStereoInput) {
  tChannel* in = Input(2);
  ASSERT_NE(in, nullptr);
  tController* link = Control(in, 0, 0, ci::dynamics::Link);
  ASSERT_NE(link, nullptr);
  StripOf(in);
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  // A link source the channel was given elsewhere stays as it is.
  Set(in, 0, 0, ci::dynamics::Link, std::bit_cast<float>(uint32_t(0x01050000)));
  Tick();
  const uint32_t before = std::bit_cast<uint32_t>(link->NextValue);
  ASSERT_EQ(before, 0x01050000u);
  const int shown = p->CompLinkButton->Value();
  Press(p->CompLinkButton, shown ? 0 : 1);
  EXPECT_EQ(std::bit_cast<uint32_t>(link->NextValue), before);
  for (const tMsg& m : TickSent()) EXPECT_NE(m.Parameter, ci::dynamics::Link) << m.Channel;
  Settle();
  ShowChanges();
  EXPECT_EQ(p->CompLinkButton->Value(), shown);
  EXPECT_EQ(p->RoutingForm, nullptr);
}

TEST_F(DynamicsScreen, PresetsOpenTheChannelsDynamicsPresetsAboveAndCloseWithTheScreen) {
  InstallPresetsPanel();
  tChannel* ch = Input(1);
  StripOf(ch);
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->PresetsButton->Visible());
  Press(p->PresetsButton, 1);
  TPresetsForm* presets = PresetsForms[kDynScreen];
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(presets->ModuleID, kDynModule);
  EXPECT_EQ(presets->Channel, ch);
  EXPECT_LE(presets->Top() + presets->Height(), p->Top());
  // Closing the screen takes the list with it.
  strip->DisplayDynamicsForm(0);
  sys::ProcessMessages();
  EXPECT_EQ(Screen(), nullptr);
  EXPECT_EQ(PresetsForms[kDynScreen], nullptr);
}

TEST_F(DynamicsScreen, CopyToOpensTheCopyPanelWithTheDynamicsScopeAndLetsItGoWithTheScreen) {
  InstallChannelSetupForms();
  tChannel* ch = Input(1);
  tChannel* other = Input(1, 1);
  StripOf(ch);
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->ExpCopyToButton->Visible());
  const auto open = [] { return dynamic_cast<TChannelCopyForm*>(OpenPanels().Find<IChannelCopyPanel>()); };
  // Down: a copy-to panel from the channel, only the dynamics scope lit.
  Press(p->ExpCopyToButton, 1);
  TChannelCopyForm* copy = open();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->CopyTo);
  EXPECT_EQ(copy->CopySource(), ch);
  EXPECT_EQ(copy->CallingButton, p->ExpCopyToButton);
  EXPECT_EQ(copy->ScopeSet(), std::bitset<256>().set(kDynModule));
  // Up again: the panel closes.
  Press(p->ExpCopyToButton, 0);
  sys::ProcessMessages();
  EXPECT_EQ(open(), nullptr);
  // The screen going on to another channel ends a copy from the last.
  Press(p->ExpCopyToButton, 1);
  ASSERT_NE(open(), nullptr);
  p->SetChannel(other);
  sys::ProcessMessages();
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(p->ExpCopyToButton->Value(), 0);
  // The screen closing leaves an open panel without its key: closed later,
  // the panel touches no key of the freed screen.
  Press(p->ExpCopyToButton, 1);
  copy = open();
  ASSERT_NE(copy, nullptr);
  strip->DisplayDynamicsForm(0);
  sys::ProcessMessages();
  ASSERT_EQ(Screen(), nullptr);
  ASSERT_EQ(open(), copy);
  EXPECT_EQ(copy->CallingButton, nullptr);
  copy->Close();
  sys::ProcessMessages();
  EXPECT_EQ(open(), nullptr);
}

TEST_F(DynamicsScreen, ATalkbackChannelShowsNeitherPresetsNorCopyTo) {
  tGroup* talkback = tConsole::FindGroup(cgTalkbackInput);
  if (!talkback || talkback->Count() == 0) GTEST_SKIP() << "the console has no talkback channel";
  StripOf(Input(1));
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  p->SetChannel(talkback->Channel(0));
  EXPECT_FALSE(p->PresetsButton->Visible());
  EXPECT_FALSE(p->ExpCopyToButton->Visible());
  p->SetChannel(Input(1));
  EXPECT_TRUE(p->PresetsButton->Visible());
  EXPECT_TRUE(p->ExpCopyToButton->Visible());
}

TEST_F(DynamicsScreen, UndoOnTheScreenTakesBackTheDynamicsAlone) {
  tChannel* ch = Input(1);
  StripOf(ch);
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(ch->UndoControl, nullptr);
  tController* threshold = Control(ch, 0, 0, ci::dynamics::Threshold);
  tController* eqGain = ch->FindModule(mtEQ, 0)->FindController(0, 7);
  ASSERT_NE(eqGain, nullptr);
  const float thresholdBefore = threshold->OutputValue, gainBefore = eqGain->OutputValue;
  ClearChannelUndo(kDynScreen, ch, false);
  Set(ch, 0, 0, ci::dynamics::Threshold, thresholdBefore - 12);
  eqGain->SetFromSurfaceNow(false, gainBefore + 6);
  ch->UndoControl->SetFromSurfaceNow(false, 1);  // edits pending
  Settle();
  ShowChanges();
  Press(p->DynUndoButton, 1);
  Tick();
  EXPECT_FLOAT_EQ(threshold->OutputValue, thresholdBefore);
  EXPECT_FLOAT_EQ(eqGain->OutputValue, gainBefore + 6);  // not the screen's to undo
  // Pressed again, the edit comes back.
  Press(p->DynUndoButton, 0);
  Tick();
  EXPECT_FLOAT_EQ(threshold->OutputValue, thresholdBefore - 12);
  FreeUndoPresets();
}

namespace {
// The console's meter standard is set as the options set it, and is put
// back with the hooks that carry it to the screens.
struct tMeterStandardScope {
  tMeterStandardScope() : Screens(ScreenLayerHooks), Model(ModelScreenHooks) { InstallStripScreens(); }
  ~tMeterStandardScope() {
    MeterStandardCommand(0, false);
    ScreenLayerHooks = Screens;
    ModelScreenHooks = Model;
  }
  tScreenLayerHooks Screens;
  tModelScreenHooks Model;
};
}  // namespace

TEST_F(DynamicsScreen, ThresholdPointersShowOnTheScaledStandardsByTypeAndMode) {
  tMeterStandardScope scope;
  struct {
    int type, mode;
    bool comp, desser, gate, sideChain;
  } sections[] = {{dmSingle, gmGate, true, false, true, false},
                  {dmDeEsser, gmDucker, false, true, true, false},
                  {dmSingle, gmCompressor, true, false, false, true},
                  {dmDeEsser, gmCompressor, false, true, false, true}};
  tChannel* ch = Input(1);
  StripOf(ch);
  for (const auto& k : sections) {
    SCOPED_TRACE("type " + std::to_string(k.type) + " mode " + std::to_string(k.mode));
    Set(ch, 0, 0, ci::dynamics::Mode, float(k.type));
    Set(ch, 1, 3, ci::dynamics::GateMode, float(k.mode));
    strip->DisplayDynamicsForm(0);
    TDynamicsForm* p = Screen();
    ASSERT_NE(p, nullptr);
    for (int standard : {0, 2, 1, 6}) {
      SCOPED_TRACE("standard " + std::to_string(standard));
      MeterStandardCommand(standard, false);
      const bool scaled = standard < 2;
      EXPECT_EQ(p->CompExpIndicator->Visible(), scaled && k.comp);
      EXPECT_EQ(p->DesserExpIndicator->Visible(), scaled && k.desser);
      EXPECT_EQ(p->GateExpIndicator->Visible(), scaled && k.gate);
      EXPECT_EQ(p->CompSCExpIndicator->Visible(), scaled && k.sideChain);
      tVMeter32 reference(nullptr);
      SetMeterStandardColours(&reference, standard);
      EXPECT_EQ(p->MonoInputMeter->MaxValue, reference.MaxValue);
    }
    // A screen opened on a standard without pointers shows none.
    strip->DisplayDynamicsForm(0);
    sys::ProcessMessages();
    strip->DisplayDynamicsForm(0);
    p = Screen();
    ASSERT_NE(p, nullptr);
    for (tVSlider32* s : p->ThresholdPointers) EXPECT_FALSE(s->Visible()) << s->Name;
    MeterStandardCommand(0, false);
    strip->DisplayDynamicsForm(0);
    sys::ProcessMessages();
  }
  // The pointer follows its band's threshold.
  Set(ch, 0, 0, ci::dynamics::Mode, float(dmSingle));
  Set(ch, 1, 3, ci::dynamics::GateMode, float(gmGate));
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(TChannelForm::BoundController(p->CompExpIndicator), Control(ch, 0, 0, ci::dynamics::Threshold));
  EXPECT_EQ(TChannelForm::BoundController(p->GateExpIndicator), Control(ch, 1, 3, ci::dynamics::Threshold));
  // On the standard's meter law, 0 dB at the top and -60 dB at the
  // bottom: -20 dB two thirds of the way up, -40 dB one third.
  EXPECT_EQ(p->CompExpIndicator->Value(), 170);
  Set(ch, 0, 0, ci::dynamics::Threshold, -40.0f);
  EXPECT_EQ(p->CompExpIndicator->Value(), 85);
  EXPECT_EQ(p->GateExpIndicator->Value(), 170);
  strip->DisplayDynamicsForm(0);
  sys::ProcessMessages();
}

TEST_F(DynamicsScreen, ThresholdPointersStandRightOfTheInputMetersAndTheBandsGoWithThem) {
  tMeterStandardScope scope;
  for (int width : {1, 2, int(sm51)}) {
    SCOPED_TRACE("width " + std::to_string(width));
    StripOf(Input(width));
    strip->DisplayDynamicsForm(0);
    TDynamicsForm* p = Screen();
    ASSERT_NE(p, nullptr);
    int right = p->MonoInputMeter->Left() + 6;
    for (tVMeter32* in : p->SurroundInputMeters)
      if (in && in->Visible()) right = std::max(right, in->Left() + 5);
    if (p->RightInputMeter->Visible()) right = std::max(right, p->RightInputMeter->Left() + p->RightInputMeter->Width());
    for (tVSlider32* s : p->ThresholdPointers) EXPECT_EQ(s->Left(), right) << s->Name;
    strip->DisplayDynamicsForm(0);
    sys::ProcessMessages();
  }
  // The three-band screen: the hi and mid bands' pointers show and hide
  // with the lo band's.
  tChannel* ch = Input(1);
  Set(ch, 0, 0, ci::dynamics::Mode, float(dmMultiband));
  StripOf(ch);
  strip->DisplayDynamicsForm(0);
  auto* multi = dynamic_cast<TDynamicsMultibandForm*>(Screen());
  ASSERT_NE(multi, nullptr);
  ASSERT_NE(multi->Comp1ExpIndicator, nullptr);
  EXPECT_EQ(TChannelForm::BoundController(multi->Comp1ExpIndicator), Control(ch, 0, 1, ci::dynamics::Threshold));
  EXPECT_EQ(TChannelForm::BoundController(multi->Comp2ExpIndicator), Control(ch, 0, 2, ci::dynamics::Threshold));
  for (int standard : {1, 3, 0}) {
    MeterStandardCommand(standard, false);
    for (tVSlider32* s : {multi->CompExpIndicator, multi->Comp1ExpIndicator, multi->Comp2ExpIndicator}) {
      EXPECT_EQ(s->Visible(), standard < 2) << s->Name << " " << standard;
      EXPECT_EQ(s->Left(), multi->CompExpIndicator->Left()) << s->Name;
    }
  }
  strip->DisplayDynamicsForm(0);
  sys::ProcessMessages();
}

TEST_F(DynamicsScreen, TheThreeBandGraphsFollowTheirBandsAndTheirDragsReachTheEngine) {
  tChannel* ch = Input(1);
  Set(ch, 0, 0, ci::dynamics::Mode, float(dmMultiband));
  Set(ch, 0, 0, ci::dynamics::In, 1);
  for (uint8_t band : {0, 1, 2}) Set(ch, 0, band, ci::dynamics::BandIn, 1);
  StripOf(ch);
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  Press(p->ViewGraphButton, 1);
  ASSERT_NE(p->DynamicsGraphForm, nullptr);
  auto* m = dynamic_cast<tMultibandCompGraphicsForm*>(p->DynamicsGraphForm->CompressorGraphForm);
  ASSERT_NE(m, nullptr);
  // Columns hi, mid, lo: compressor bands 1, 2, 0.
  const struct {
    uint8_t band;
    const char* title;
  } columns[] = {{1, "hi"}, {2, "mid"}, {0, "lo"}};
  for (size_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(columns[n].title);
    const tMultibandCompGraphicsForm::tBand& b = m->Bands[n];
    EXPECT_EQ(b.CompressorGraph->Title, columns[n].title);
    EXPECT_EQ(TChannelForm::BoundController(b.ThresholdKnob), Control(ch, 0, columns[n].band, ci::dynamics::Threshold));
    EXPECT_EQ(TChannelForm::BoundController(b.ReleaseKnob), Control(ch, 0, columns[n].band, ci::dynamics::Release));
    EXPECT_EQ(TChannelForm::BoundController(b.BandOnButton), Control(ch, 0, columns[n].band, ci::dynamics::BandIn));
    EXPECT_TRUE(b.CompressorGraph->IsOn);
  }
  EXPECT_EQ(TChannelForm::BoundController(m->OnButton), Control(ch, 0, 0, ci::dynamics::In));
  // A band set off greys its own graphs; the compressor off greys all.
  Set(ch, 0, 2, ci::dynamics::BandIn, 0);
  EXPECT_FALSE(m->Bands[1].CompressorGraph->IsOn);
  EXPECT_FALSE(m->Bands[1].EnvelopeGraph->IsOn);
  EXPECT_TRUE(m->Bands[0].CompressorGraph->IsOn);
  EXPECT_TRUE(m->Bands[2].EnvelopeGraph->IsOn);
  Set(ch, 0, 0, ci::dynamics::In, 0);
  for (const auto& b : m->Bands) EXPECT_FALSE(b.CompressorGraph->IsOn);
  Set(ch, 0, 0, ci::dynamics::In, 1);
  // The operator's band key: its graphs follow at once, the band at the
  // engine on the next tick.
  Press(m->Bands[1].BandOnButton, 1);
  EXPECT_TRUE(m->Bands[1].CompressorGraph->IsOn);
  Tick();
  EXPECT_EQ(Control(ch, 0, 2, ci::dynamics::BandIn)->OutputValue, 1);
  // The knee is the three bands'.
  Set(ch, 0, 0, ci::dynamics::Knee, 2);
  for (const auto& b : m->Bands) EXPECT_EQ(b.CompressorGraph->Knee, 2);
  // The hi band's threshold point dragged right raises band 1's threshold
  // at the engine and nothing of the other bands.
  tCompressorGraph* g = m->Bands[0].CompressorGraph;
  tController* hi = Control(ch, 0, 1, ci::dynamics::Threshold);
  tController* lo = Control(ch, 0, 0, ci::dynamics::Threshold);
  const float before = hi->OutputValue, loBefore = lo->OutputValue;
  g->MouseDown(ui::TMouseButton::mbLeft, ui::ssLeft, 20, 60);
  ASSERT_EQ(g->TouchedIndex, 0);
  g->MouseMove(ui::ssLeft, 50, 60);
  g->MouseUp(ui::TMouseButton::mbLeft, 0, 50, 60);
  ServiceRTControls();
  const std::vector<tMsg> sent = Only(Arrived(), ci::dynamics::Threshold);
  ShowChanges();
  EXPECT_GT(hi->OutputValue, before);
  EXPECT_EQ(lo->OutputValue, loBefore);
  EXPECT_NEAR(g->Threshold, hi->OutputValue, 0.5);
  ASSERT_FALSE(sent.empty());
  for (const tMsg& msg : sent) EXPECT_EQ(msg.Band, 1);
  // The lo band's release point dragged left lengthens band 0's release.
  tEnvelopeGraph* e = m->Bands[2].EnvelopeGraph;
  tController* release = Control(ch, 0, 0, ci::dynamics::Release);
  const float releaseBefore = release->OutputValue;
  bay->PaintAll();  // the points take their places as they are drawn
  const gfx::TRect r = e->ControlPointRects[tEnvelopeGraph::kRelease];
  const int x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
  e->MouseDown(ui::TMouseButton::mbLeft, ui::ssLeft, x, y);
  ASSERT_EQ(e->TouchedIndex, tEnvelopeGraph::kRelease);
  e->MouseMove(ui::ssLeft, x - 30, y);
  e->MouseUp(ui::TMouseButton::mbLeft, 0, x - 30, y);
  Tick();
  EXPECT_NE(release->OutputValue, releaseBefore);
  Press(p->ViewGraphButton, 0);
  strip->DisplayDynamicsForm(0);
  sys::ProcessMessages();
}

// The graph window of the channel's type and mode, opened from its screen.
static TDynamicsGraphForm* OpenGraphWindow(TDynamicsForm* p) {
  if (!p) return nullptr;
  p->ViewGraphButton->SetValue(1);
  p->ViewGraphButton->Change();
  return p->DynamicsGraphForm;
}

// A drag on a slider's knob, Rows upwards, as the finger makes it.
static void DragUp(tVSlider32* Slider, int Rows) {
  const int x = Slider->Width() / 2, y = Slider->GlyphTop() + 5;
  Slider->Touch(x, y);
  EXPECT_EQ(Slider->GlyphIndex(), 1);
  Slider->Slide(x, y - Rows);
  Slider->Release();
  EXPECT_EQ(Slider->GlyphIndex(), 0);
}

TEST_F(DynamicsScreen, MakeUpGainSlidersWriteTheirControllersAndTheirReadoutsRideTheKnobs) {
  struct {
    int type, mode;
    bool bottom;    // the side-chain compressor below, else the top panel
    int column;     // three-band panel column, -1 on the single panels
    uint8_t moduleBand, band;
  } cases[] = {{dmSingle, gmGate, false, -1, 0, 0},
               {dmDeEsser, gmCompressor, true, -1, 1, 3},
               {dmMultiband, gmGate, false, 0, 0, 1},
               {dmMultiband, gmGate, false, 1, 0, 2},
               {dmMultiband, gmGate, false, 2, 0, 0}};
  tChannel* ch = Input(1);
  StripOf(ch);
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.type) + "/" + std::to_string(k.mode) + " column " + std::to_string(k.column));
    Set(ch, 0, 0, ci::dynamics::Mode, float(k.type));
    Set(ch, 1, 3, ci::dynamics::GateMode, float(k.mode));
    // A new gate mode holds the gate's values back for two ticks.
    ServiceGateModeTimers();
    ServiceGateModeTimers();
    strip->DisplayDynamicsForm(0);
    TDynamicsGraphForm* w = OpenGraphWindow(Screen());
    ASSERT_NE(w, nullptr);
    TDynamicsGraphicsForm* panel = k.bottom ? w->GateGraphForm : w->CompressorGraphForm;
    ASSERT_NE(panel, nullptr);
    tVSlider32* slider = panel->MakeupGainSlider;
    tKXLabel32* readout = panel->MakeupGainReadout;
    if (k.column >= 0) {
      auto* m = dynamic_cast<tMultibandCompGraphicsForm*>(panel);
      ASSERT_NE(m, nullptr);
      slider = m->Bands[size_t(k.column)].MakeupGainSlider;
      readout = m->Bands[size_t(k.column)].MakeupGainReadout;
      // The three-band readouts stand left of their sliders.
      ASSERT_NE(readout, nullptr);
      EXPECT_LE(readout->Left() + readout->Width(), slider->Left());
    }
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(readout, nullptr);
    tController* gain = Control(ch, k.moduleBand, k.band, ci::dynamics::MakeUp);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(TChannelForm::BoundController(slider), gain);
    EXPECT_EQ(TChannelForm::BoundController(readout), gain);
    // The controller's value on the slider, its number on the readout,
    // which stands on the knob's row.
    Set(ch, k.moduleBand, k.band, ci::dynamics::MakeUp, 12);
    EXPECT_NEAR(slider->CurveValue(), 12, 0.5);
    EXPECT_NE(readout->Caption().find("12"), std::string::npos) << readout->Caption();
    EXPECT_EQ(readout->Top(), slider->Top() + slider->GlyphTop() - 1);
    const int readoutTop = readout->Top();
    // The slider's ends are 0 and 40 dB.
    EXPECT_NEAR(slider->FindCurveValue(0), 0, 0.01);
    EXPECT_NEAR(slider->FindCurveValue(255), 40, 0.01);
    // The operator's drag upwards raises the gain at the engine; the
    // readout follows the knob up.
    DragUp(slider, 30);
    const std::vector<tMsg> sent = Only(TickShown(), ci::dynamics::MakeUp);
    EXPECT_GT(gain->OutputValue, 12.5f);
    bool reached = false;
    for (const tMsg& m : sent) reached |= m.Band == k.band;
    EXPECT_TRUE(reached);
    EXPECT_LT(readout->Top(), readoutTop);
    EXPECT_EQ(readout->Top(), slider->Top() + slider->GlyphTop() - 1);
    strip->DisplayDynamicsForm(0);
    sys::ProcessMessages();
  }
  // Neither the de-esser nor the gate has a make-up gain.
  Set(ch, 0, 0, ci::dynamics::Mode, float(dmDeEsser));
  Set(ch, 1, 3, ci::dynamics::GateMode, float(gmGate));
  strip->DisplayDynamicsForm(0);
  TDynamicsGraphForm* w = OpenGraphWindow(Screen());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->CompressorGraphForm->MakeupGainSlider, nullptr);
  EXPECT_EQ(w->GateGraphForm->MakeupGainSlider, nullptr);
  strip->DisplayDynamicsForm(0);
  sys::ProcessMessages();
}

TEST_F(DynamicsScreen, TheGatesRangeSliderShowsTheRangeDownwardsAndWritesItThroughItsKnob) {
  tChannel* ch = Input(1);
  StripOf(ch);
  Set(ch, 1, 3, ci::dynamics::GateMode, float(gmGate));
  strip->DisplayDynamicsForm(0);
  TDynamicsGraphForm* w = OpenGraphWindow(Screen());
  ASSERT_NE(w, nullptr);
  TDynamicsGraphicsForm* gate = w->GateGraphForm;
  ASSERT_NE(gate->RangeSlider, nullptr);
  ASSERT_NE(gate->RangeReadout, nullptr);
  tController* range = Control(ch, 1, 3, ci::dynamics::Range);
  ASSERT_NE(range, nullptr);
  // The slider itself shows no controller; the readout and the knob do.
  EXPECT_EQ(TChannelForm::BoundController(gate->RangeSlider), nullptr);
  EXPECT_EQ(TChannelForm::BoundController(gate->RangeReadout), range);
  EXPECT_EQ(TChannelForm::BoundController(gate->RangeKnob), range);
  // Its top is 0 dB, its bottom -90.
  EXPECT_NEAR(gate->RangeSlider->FindCurveValue(255), 0, 0.01);
  EXPECT_NEAR(gate->RangeSlider->FindCurveValue(0), -90, 0.01);
  for (float dB : {30.0f, 72.0f, 0.0f}) {
    SCOPED_TRACE(dB);
    Set(ch, 1, 3, ci::dynamics::Range, dB);
    EXPECT_NEAR(gate->RangeSlider->CurveValue(), -range->OutputValue, 0.5);
    EXPECT_NEAR(gate->GateGraph->Range, range->OutputValue, 0.5);
    EXPECT_EQ(gate->RangeReadout->Top(), gate->RangeSlider->Top() + gate->RangeSlider->GlyphTop() - 1);
  }
  // Dragged down from 0 dB, the range grows at the engine.
  Set(ch, 1, 3, ci::dynamics::Range, 20);
  DragUp(gate->RangeSlider, -60);
  const std::vector<tMsg> sent = Only(TickShown(), ci::dynamics::Range);
  EXPECT_GT(range->OutputValue, 30.0f);
  EXPECT_FALSE(sent.empty());
  EXPECT_NEAR(gate->RangeSlider->CurveValue(), -range->OutputValue, 0.5);
  EXPECT_NEAR(gate->GateGraph->Range, range->OutputValue, 0.5);
  EXPECT_NEAR(std::stof(gate->RangeReadout->Caption()), range->OutputValue, 0.5) << gate->RangeReadout->Caption();
  EXPECT_EQ(gate->RangeReadout->Top(), gate->RangeSlider->Top() + gate->RangeSlider->GlyphTop() - 1);
  strip->DisplayDynamicsForm(0);
  sys::ProcessMessages();
}

TEST_F(DynamicsScreen, TheKeyFiltersFrequenciesStandWithTheirUnits) {
  struct {
    int type, mode;
    bool bottom;
    uint8_t moduleBand, loBand, hiBand;
  } cases[] = {{dmDeEsser, gmGate, false, 0, 0, 1},
               {dmSingle, gmGate, true, 1, 3, 2},
               {dmSingle, gmCompressor, true, 1, 3, 2}};
  tChannel* ch = Input(1);
  StripOf(ch);
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.type) + "/" + std::to_string(k.mode));
    Set(ch, 0, 0, ci::dynamics::Mode, float(k.type));
    Set(ch, 1, 3, ci::dynamics::GateMode, float(k.mode));
    strip->DisplayDynamicsForm(0);
    TDynamicsGraphForm* w = OpenGraphWindow(Screen());
    ASSERT_NE(w, nullptr);
    TDynamicsGraphicsForm* panel = k.bottom ? w->GateGraphForm : w->CompressorGraphForm;
    ASSERT_NE(panel->LoFilterFreqReadout, nullptr);
    ASSERT_NE(panel->HiFilterFreqReadout, nullptr);
    ASSERT_NE(panel->FreqUnitLabel, nullptr);
    EXPECT_FALSE(panel->FreqUnitLabel->Visible());
    EXPECT_EQ(TChannelForm::BoundController(panel->LoFilterFreqReadout),
              Control(ch, k.moduleBand, k.loBand, ci::dynamics::Frequency));
    EXPECT_EQ(TChannelForm::BoundController(panel->HiFilterFreqReadout),
              Control(ch, k.moduleBand, k.hiBand, ci::dynamics::Frequency));
    Set(ch, k.moduleBand, k.loBand, ci::dynamics::Frequency, 200);
    Set(ch, k.moduleBand, k.hiBand, ci::dynamics::Frequency, 6000);
    const std::string lo = panel->LoFilterFreqReadout->Caption(), hi = panel->HiFilterFreqReadout->Caption();
    EXPECT_NE(lo.find("200"), std::string::npos) << lo;
    EXPECT_TRUE(lo.size() > 3 && lo.compare(lo.size() - 3, 3, " Hz") == 0) << lo;
    EXPECT_NE(hi.find('6'), std::string::npos) << hi;
    EXPECT_TRUE(hi.size() > 4 && hi.compare(hi.size() - 4, 4, " kHz") == 0) << hi;
    // A change of one keeps one unit on each.
    Set(ch, k.moduleBand, k.loBand, ci::dynamics::Frequency, 250);
    const std::string lo2 = panel->LoFilterFreqReadout->Caption();
    EXPECT_NE(lo2.find("250"), std::string::npos) << lo2;
    EXPECT_EQ(lo2.find("Hz"), lo2.rfind("Hz")) << lo2;
    EXPECT_EQ(panel->HiFilterFreqReadout->Caption(), hi);
    strip->DisplayDynamicsForm(0);
    sys::ProcessMessages();
  }
}

TEST_F(DynamicsScreen, EveryGraphPanelsMetersShowTheirControllersFromTheMeterService) {
  // Per panel: the gain-reduction meters' controllers (module band, band),
  // none on the gate.
  using tGR = std::vector<std::pair<uint8_t, uint8_t>>;
  struct {
    int type, mode;
    bool bottom;
    const char* panel;
    tGR gr;
  } cases[] = {{dmSingle, gmGate, false, "CompressorGraphicsForm", {{0, 0}}},
               {dmDeEsser, gmGate, false, "DeEsserGraphicsForm", {{0, 2}}},
               {dmSingle, gmGate, true, "GateGraphicsForm", {}},
               {dmSingle, gmCompressor, true, "CompressorSCGraphicsForm", {{1, 3}}},
               {dmMultiband, gmGate, false, "MultibandCompGraphicsForm", {{0, 1}, {0, 2}, {0, 0}}}};
  tChannel* ch = Input(1);
  StripOf(ch);
  tController* input = Control(ch, 0, 0, ci::dynamics::InMeterLeft);
  ASSERT_NE(input, nullptr);
  int level = 100;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.panel);
    Set(ch, 0, 0, ci::dynamics::Mode, float(k.type));
    Set(ch, 1, 3, ci::dynamics::GateMode, float(k.mode));
    strip->DisplayDynamicsForm(0);
    TDynamicsGraphForm* w = OpenGraphWindow(Screen());
    ASSERT_NE(w, nullptr);
    TDynamicsGraphicsForm* panel = k.bottom ? w->GateGraphForm : w->CompressorGraphForm;
    ASSERT_EQ(panel->Name, k.panel);
    std::vector<tVMeter32*> inputs, grs;
    if (auto* m = dynamic_cast<tMultibandCompGraphicsForm*>(panel)) {
      for (const auto& b : m->Bands) {
        inputs.push_back(b.InputMeter);
        grs.push_back(b.GRMeter);
      }
    } else {
      inputs.push_back(panel->InputMeter);
      if (panel->GRMeter) grs.push_back(panel->GRMeter);
    }
    ASSERT_EQ(grs.size(), k.gr.size());
    // The meter service's level reaches every meter of its controller.
    ++level;
    for (tVMeter32* in : inputs) {
      ASSERT_NE(in, nullptr);
      EXPECT_TRUE(in->Visible());
      EXPECT_EQ(TChannelForm::BoundController(in), input);
    }
    DMAList.UpdatedMeter(input, level, false, level);
    for (tVMeter32* in : inputs) EXPECT_EQ(in->Value(), level);
    for (size_t i = 0; i < grs.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_NE(grs[i], nullptr);
      tController* gr = Control(ch, k.gr[i].first, k.gr[i].second, ci::dynamics::GRMeter);
      ASSERT_NE(gr, nullptr);
      EXPECT_EQ(TChannelForm::BoundController(grs[i]), gr);
      DMAList.UpdatedMeter(gr, 60 + int(i) * 20, false, 60 + int(i) * 20);
      EXPECT_EQ(grs[i]->Value(), 60 + int(i) * 20);
    }
    for (tVMeter32* g : grs) DMAList.ClearMeter(TChannelForm::BoundController(g));
    DMAList.ClearMeter(input);
    // The compressor's gain-reduction meter carries its scale.
    if (k.type == dmSingle && !k.bottom) {
      const char* marks[] = {"0", "6", "12", "18"};
      int above = -1;
      for (int i = 0; i < 4; ++i) {
        auto* l = dynamic_cast<tKXLabel32*>(panel->FindComponent("GRScaleLabel" + std::to_string(i + 1)));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->Caption(), marks[i]);
        EXPECT_GT(l->Top(), above);
        above = l->Top();
      }
    }
    strip->DisplayDynamicsForm(0);
    sys::ProcessMessages();
  }
}

TEST_F(DynamicsScreen, AKeySourcePickedGoesToTheLinkedMembersOfTheChannelsMultiAndTheLinkStaysItsOwn) {
  // Three mono inputs, the first two members of a multi.
  tConsoleRec rec;
  rec.nInputs[0] = 3;
  rec.nMultiGroups = 1;
  ASSERT_TRUE(BuildAndSettle(rec));
  tChannel* multi = TheConsole->FindChannelID(ChannelIDOf(cgMultis, 0));
  tChannel *ch = Input(1), *member = Input(1, 1), *outside = Input(1, 2);
  ASSERT_TRUE(multi && ch && member && outside);
  ch->JoinMultiChannel(multi->ID(), 0);
  member->JoinMultiChannel(multi->ID(), 1);
  ASSERT_EQ(member->GetMainChannel(), multi);
  ASSERT_EQ(member->DataRec.MultiLinked, ch->DataRec.MultiLinked);
  StripOf(ch);
  strip->DisplayDynamicsForm(0);
  TDynamicsForm* p = Screen();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->GateFrame, nullptr);
  auto route = [](tChannel* c, uint8_t ModuleBand, uint8_t Parameter) {
    return std::bit_cast<int32_t>(Control(c, ModuleBand, 0, Parameter)->OutputValue);
  };
  // The key source picked in the routing window: the linked member takes
  // it, the channel outside the multi does not.
  p->RoutingButtonChange(p->GateFrame->KeyRouteLabel);
  ASSERT_NE(p->RoutingForm, nullptr);
  const int32_t key = int32_t(uint32_t(outside->ChannelID()) << 16);
  p->RoutingForm->ChangeRoute(key, false);
  ServiceRTControls();
  ASSERT_TRUE(Settle());
  ShowChanges();
  EXPECT_EQ(route(ch, 1, ci::dynamics::KeyRoute), key);
  EXPECT_EQ(route(member, 1, ci::dynamics::KeyRoute), key);
  EXPECT_EQ(route(outside, 1, ci::dynamics::KeyRoute), 0);
  p->RoutingButtonChange(p->GateFrame->KeyRouteLabel);
  sys::ProcessMessages();
  ASSERT_EQ(p->RoutingForm, nullptr);
  // A member set apart from the multi's links keeps its own key.
  member->DataRec.MultiLinked = uint8_t(ch->DataRec.MultiLinked + 1);
  p->RoutingButtonChange(p->GateFrame->KeyRouteLabel);
  ASSERT_NE(p->RoutingForm, nullptr);
  p->RoutingForm->ChangeRoute(0, false);
  ServiceRTControls();
  ASSERT_TRUE(Settle());
  ShowChanges();
  EXPECT_EQ(route(ch, 1, ci::dynamics::KeyRoute), 0);
  EXPECT_EQ(route(member, 1, ci::dynamics::KeyRoute), key);
  p->RoutingButtonChange(p->GateFrame->KeyRouteLabel);
  sys::ProcessMessages();
  member->DataRec.MultiLinked = ch->DataRec.MultiLinked;
  // The compressor's link source stays each member's own.
  Press(p->CompLinkButton, 1);
  auto* w = dynamic_cast<TLinkRoutingForm*>(p->RoutingForm);
  ASSERT_NE(w, nullptr);
  const int32_t link = int32_t(uint32_t(outside->ChannelID()) << 16);
  w->ChangeRoute(link, false);
  ServiceRTControls();
  ASSERT_TRUE(Settle());
  ShowChanges();
  EXPECT_EQ(route(ch, 0, ci::dynamics::Link), link);
  EXPECT_EQ(route(member, 0, ci::dynamics::Link), 0);
  Press(p->CompLinkButton, 0);
  strip->DisplayDynamicsForm(0);
  sys::ProcessMessages();
}
