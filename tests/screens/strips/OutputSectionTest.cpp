// An output strip on its bay's board: the rows turn the trim, dynamics and
// delay controls the strip shows for their functions (Shift, the de-esser
// and the alternate solo on row 2 included), and while it is the bank's
// assigned strip the selected-channel section carries its EQ, dynamics
// and insert keys and the dynamics encoders by the compressor's and gate's
// modes (taken again as a mode changes), nothing while the strip turns by
// touch, and the gate and gain-reduction LEDs only from the bank's
// assigned strip off the centre.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "OutputStripWorld.h"
#include "console/OpenPanels.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "platform/ui/Forms.h"
#include "screens/strips/Backgrounds.h"
#include "screens/strips/OutputChannelForm.h"
#include "screens/strips/OutputsPanel.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/SectionFrames.h"
#include "screens/strips/StripRows.h"
#include "screens/strips/VorneFrames.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/StripFrames.h"

namespace {

constexpr int kBay = 1, kCentre = 3, kStripAt = 4;

class OutputSection : public tOutputStripWorld {
protected:
  void SetUp() override {
    tOutputStripWorld::SetUp();
    for (int screen : {kBay, kCentre}) {
      tBankLayoutRec& layout = ConsoleLayout.Section(screen);
      layout.CurrentRows[layout.CurrentLayer] = 1;
    }
    ChannelFormHooks.AssignSurfaceSwitch = [this](int Surface, int Switch, tIndicator32* c) {
      switches[{Surface, Switch}] = c;
    };
    ChannelFormHooks.AssignSurfaceRotary = [this](int Surface, int Rotary, tIndicator32* c) {
      rotaries[{Surface, Rotary}] = c;
    };
    ChannelFormHooks.AssignSurfaceJoystick = [this](int Surface, tIndicator32* c) {
      joystick = {Surface, c == nullptr};
    };
    ChannelFormHooks.SendGateLEDs = [this](int Screen, bool Red, int Yellow, int Green) {
      leds.push_back("gate " + std::to_string(Screen) + " " + std::to_string(Red) + " " + std::to_string(Yellow) +
                     " " + std::to_string(Green));
    };
    ChannelFormHooks.SendGainReductionLEDs = [this](int Screen, int Meter, int Value) {
      leds.push_back("gr " + std::to_string(Screen) + " " + std::to_string(Meter) + " " + std::to_string(Value));
    };
  }
  void TearDown() override {
    FreeScreenPanels();
    for (int screen : {kBay, kCentre})
      if (tChannelBankRec* b = ChannelBanks ? ChannelBanks->CurrentBank(screen) : nullptr) b->ChannelForms.fill(nullptr);
    bankStrips.clear();
    StripPanelFactories = tStripPanelFactories();
    ChannelFormHooks = tChannelFormHooks();
    tOutputStripWorld::TearDown();
  }
  // The strip for the channel on a screen, standing at kStripAt of its
  // bank and made the bank's assigned strip.
  template <class F = TOutputChannelForm>
  F* Assigned(tChannel* Channel, int Screen = kBay) {
    delete form;
    form = CreateOutputStripForm(nullptr, Screen, Channel);
    if (!form) return nullptr;
    form->nStrip = kStripAt;
    form->SetChannel(Channel);
    tChannelBankRec* b = ChannelBanks->CurrentBank(Screen);
    if (!b) return nullptr;
    b->ChannelForms[kStripAt - 1] = form;
    b->AssignedStrip = kStripAt;
    return dynamic_cast<F*>(form);
  }
  // A tally's new value as the controller would show it: its value change
  // runs once, also where the drawing does not move (a meter redraws only
  // for a new pixel row).
  static void Shows(tIndicator32* c, int Value) {
    bool ran = false;
    const ui::TNotifyEvent own = c->OnValueChange;
    c->OnValueChange = [&ran, &own](ui::TObject* s) {
      ran = true;
      if (own) own(s);
    };
    c->SetValue(Value);
    c->OnValueChange = own;
    if (!ran && own) own(c);
  }
  // A strip of the bay's bank at At, on the bay's form.
  TChannelForm* BankStrip(tChannel* Channel, int At, bool Unfolded = false) {
    Bay.SetBounds(0, 0, kScreenWidth, 1105);
    bankStrips.emplace_back(CreateOutputStripForm(&Bay, kBay, Channel, Unfolded));
    TChannelForm* f = bankStrips.back().get();
    if (!f) return nullptr;
    f->nStrip = uint8_t(At);
    f->SetChannel(Channel);
    f->SetParent(&Bay);
    ChannelBanks->CurrentBank(kBay)->ChannelForms[size_t(At - 1)] = f;
    return f;
  }
  // The strip's select key pressed on the board.
  static void Select(TChannelForm* f) {
    sys::TMessage m{0, sys::WPARAM(kWSSwitch << 16 | 66u), sys::LPARAM(1), 0};
    f->umWSController(m);
  }
  // The strips go before the form they stand on.
  ui::TForm Bay{nullptr};
  std::vector<std::unique_ptr<TChannelForm>> bankStrips;
  tIndicator32* Switch(int S, int Surface = kBay) { return switches.at({Surface, S}); }
  tIndicator32* Rotary(int R, int Surface = kBay) { return rotaries.at({Surface, R}); }
  std::map<std::pair<int, int>, tIndicator32*> switches, rotaries;
  std::pair<int, bool> joystick{-1, false};
  std::vector<std::string> leds;
};

TEST_F(OutputSection, TheAssignedStripPutsItsKeysAndDynamicsOnTheSectionByTheModes) {
  auto* f = Assigned(Of(cgAuxOutputs, 1));
  ASSERT_NE(f, nullptr);
  // Something else held the section's free keys before.
  tIndicator32* stale = f->FaderMuteFrame->MuteButton1;
  switches[{kBay, 44}] = switches[{kBay, 57}] = stale;
  f->AssignModules();
  EXPECT_EQ(Switch(44), nullptr);
  EXPECT_EQ(Switch(47), f->EQFrame->EQOnButton);
  EXPECT_EQ(Switch(53), f->CompressorFrame->CompOnButton);
  EXPECT_EQ(Switch(54), f->GateFrame->GateOnButton);
  EXPECT_EQ(Switch(55), f->InsertAFrame->InsertButton);
  EXPECT_EQ(Switch(56), f->InsertBFrame->InsertButton);
  EXPECT_EQ(Switch(57), nullptr);
  EXPECT_EQ(joystick, (std::pair<int, bool>{kBay, true}));

  // The modes as the console's tallies change them: the section's
  // encoders follow at once.
  TCompressorFrame* c = f->CompressorFrame;
  TGateFrame* g = f->GateFrame;
  tController* gateMode = TChannelForm::BoundController(g->GateModeTallyButton);
  ASSERT_NE(gateMode, nullptr);
  const struct {
    int Dynamics, Gate;
    tIndicator32 *Threshold, *Gain, *GateThreshold;
  } cases[] = {
      {0, 0, c->CompThreshold, c->CompGain, g->GateThreshold},
      {1, 1, c->CompThreshold, c->CompGain, g->GateThreshold},
      {2, 0, c->DesserThreshold, nullptr, g->GateThreshold},  // a de-esser has no gain
      {0, 2, c->CompThreshold, c->CompGain, g->SCCompThreshold},
      {2, 3, c->DesserThreshold, nullptr, g->SCCompThreshold},
  };
  for (const auto& k : cases) {
    rotaries.clear();
    Shows(c->DynamicsMultiTallyButton, k.Dynamics);
    gateMode->OutputValue = float(k.Gate);
    Shows(g->GateModeTallyButton, k.Gate);
    const std::string what = "modes " + std::to_string(k.Dynamics) + "/" + std::to_string(k.Gate);
    EXPECT_EQ(Rotary(61), k.Threshold) << what;
    EXPECT_EQ(Rotary(60), k.Gain) << what;
    EXPECT_EQ(Rotary(67), k.GateThreshold) << what;
    EXPECT_EQ(Switch(53), c->CompOnButton) << what;
  }

  // Another strip assigned in the bank: a mode change of this one leaves
  // the section alone.
  ChannelBanks->CurrentBank(kBay)->AssignedStrip = kStripAt + 1;
  rotaries.clear();
  Shows(c->DynamicsMultiTallyButton, 0);
  EXPECT_TRUE(rotaries.empty());
}

TEST_F(OutputSection, TheCentreShowingTheBayCarriesItsSectionThroughTheModes) {
  int centre = 0;
  ChannelFormHooks.CentreScreen = [&centre] { return centre; };
  auto* f = Assigned(Of(cgAuxOutputs, 1));
  ASSERT_NE(f, nullptr);
  TCompressorFrame* c = f->CompressorFrame;
  // The centre shows no bay: its section is left alone.
  f->AssignModules();
  EXPECT_EQ(rotaries.count({kCentre, 61}), 0u);
  EXPECT_EQ(switches.count({kCentre, 53}), 0u);
  centre = kBay;
  f->AssignModules();
  EXPECT_EQ(Rotary(61, kCentre), c->CompThreshold);
  EXPECT_EQ(Rotary(60, kCentre), c->CompGain);
  EXPECT_EQ(Rotary(67, kCentre), f->GateFrame->GateThreshold);
  EXPECT_EQ(Switch(53, kCentre), c->CompOnButton);
  EXPECT_EQ(Switch(47, kCentre), f->EQFrame->EQOnButton);
  // A de-esser: the centre's encoders change with the bay's.
  Shows(c->DynamicsMultiTallyButton, 2);
  EXPECT_EQ(Rotary(61, kCentre), c->DesserThreshold);
  EXPECT_EQ(Rotary(60, kCentre), nullptr);
  // The centre gone to another screen: a mode change leaves its copy.
  centre = 2;
  rotaries.clear();
  Shows(c->DynamicsMultiTallyButton, 0);
  EXPECT_EQ(Rotary(61), c->CompThreshold);
  EXPECT_EQ(rotaries.count({kCentre, 61}), 0u);
  // The centre never copies a strip of its own screen.
  rotaries.clear();
  centre = kCentre;
  ASSERT_NE(Assigned(Of(cgAuxOutputs, 1), kCentre), nullptr);
  form->AssignModules();
  EXPECT_EQ(rotaries.count({kBay, 61}), 0u);
}

TEST_F(OutputSection, TheDynamicsKnobsTurnTheirControllersOverTheirRanges) {
  auto* f = Assigned(Of(cgAuxOutputs, 1));
  ASSERT_NE(f, nullptr);
  TCompressorFrame* c = f->CompressorFrame;
  TGateFrame* g = f->GateFrame;
  const struct {
    const char* Name;
    tIndicator32* Knob;
    float Bottom, Top;
  } cases[] = {
      {"threshold", c->CompThreshold, -60, 0},
      {"gain", c->CompGain, 0, 40},
      {"de-esser threshold", c->DesserThreshold, -60, 0},
      {"gate threshold", g->GateThreshold, -60, 0},
      {"side-chain threshold", g->SCCompThreshold, -60, 0},
  };
  for (const auto& k : cases) {
    tController* bound = TChannelForm::BoundController(k.Knob);
    ASSERT_NE(bound, nullptr) << k.Name;
    // The knob stands where its controller does, not at the knob's end.
    EXPECT_NEAR(k.Knob->CurveValue(), bound->Value, 0.5f) << k.Name;
    k.Knob->SetValue(0);
    EXPECT_NEAR(k.Knob->CurveValue(), k.Bottom, 0.01f) << k.Name;
    k.Knob->SetValue(255);
    EXPECT_NEAR(k.Knob->CurveValue(), k.Top, 0.01f) << k.Name;
  }
}

TEST_F(OutputSection, RowsTurnTheControlsTheStripShowsForTheirFunctions) {
  auto* f = Assigned(Of(cgAuxOutputs, 1));
  ASSERT_NE(f, nullptr);
  ChannelFormHooks.RowControlNumbers = [](int Row, int Strip, int& Rotary, int& Switch) {
    Rotary = 100 + Row * 20 + Strip;
    Switch = 200 + Row * 20 + Strip;
    return true;
  };
  bool shift = false;
  ChannelFormHooks.Function2Active = [&shift](int) { return shift; };
  const uint32_t savedOptions = ConsoleRec.ExtraOptions;
  TBussTrimFrame* t = f->BussTrimFrame;
  TCompressorFrame* c = f->CompressorFrame;
  TGateFrame* g = f->GateFrame;
  tIndicator32* altSolo = f->MainFaderFrame ? f->MainFaderFrame->AlternateSoloButton : nullptr;
  ASSERT_NE(altSolo, nullptr) << "the aux strip has no alternate solo key";
  const struct {
    uint32_t ID;
    int Row;
    bool Shift, Desser, AltSolo;
    tIndicator32 *Rotary, *Switch;
  } cases[] = {
      {StripHeader(1, mtBussTrim), 1, false, false, false, t->TrimGain, t->PhaseButton},
      {StripHeader(9, mtDynamics), 1, false, false, false, c->CompGain, c->CompOnButton},
      {StripHeader(14, mtDynamics), 1, false, false, false, c->CompThreshold, c->CompOnButton},
      {StripHeader(14, mtDynamics, 3), 1, false, false, false, g->GateThreshold, g->GateOnButton},
      {StripHeader(8, mtDelay), 1, false, false, false, t->InputDelay, t->DelayButton},
      {StripHeader(8, mtDelay), 1, true, false, false, t->InputDelayFine, t->DelayButton},
      {StripHeader(23, mtDelay), 1, false, false, false, t->InputDelayFine, t->DelayButton},
      // A de-esser has no gain to turn but keeps its on key.
      {StripHeader(56, mtDynamics), 1, false, true, false, nullptr, c->CompOnButton},
      {StripHeader(57, mtDynamics), 1, false, true, false, c->DesserThreshold, c->CompOnButton},
      // Row 2 with the alternate solo on: its key, but never on a delay row
      // and not while Shift is held.
      {StripHeader(57, mtDynamics), 2, false, false, true, c->CompThreshold, altSolo},
      {StripHeader(57, mtDynamics), 2, true, false, true, c->CompThreshold, c->CompOnButton},
      {StripHeader(8, mtDelay), 2, false, false, true, t->InputDelay, t->DelayButton},
      {StripHeader(12, mtEQ), 2, false, false, true, nullptr, altSolo},
  };
  for (const auto& k : cases) {
    const std::string what = "row " + std::to_string(k.Row) + " function " + std::to_string(k.ID) +
                             (k.Shift ? " shifted" : "") + (k.Desser ? " de-esser" : "") + (k.AltSolo ? " alt solo" : "");
    Shows(c->DynamicsMultiTallyButton, k.Desser ? 2 : 0);
    ConsoleRec.ExtraOptions = k.AltSolo ? savedOptions | 1u << 3 : savedOptions & ~(1u << 3);
    shift = k.Shift;
    f->AssignedRowIDs[size_t(k.Row)] = k.ID;
    f->AssignedRowLocked[size_t(k.Row)] = true;
    rotaries.clear();
    switches.clear();
    f->AssignRow(k.Row);
    EXPECT_EQ(Rotary(100 + k.Row * 20 + kStripAt), k.Rotary) << what;
    EXPECT_EQ(Switch(200 + k.Row * 20 + kStripAt), k.Switch) << what;
    // The row keeps the function it was given.
    EXPECT_EQ(f->AssignedRowIDs[size_t(k.Row)], k.ID) << what;
  }
  ConsoleRec.ExtraOptions = savedOptions;
}

TEST_F(OutputSection, TheTopRowScrollAndShiftKeysStepBetweenTrimAndDelay) {
  auto* f = Assigned(Of(cgMatrixOutputs, 1));
  ASSERT_NE(f, nullptr);
  ChannelFormHooks.RowControlNumbers = [](int Row, int Strip, int& Rotary, int& Switch) {
    Rotary = 100 + Row * 20 + Strip;
    Switch = 200 + Row * 20 + Strip;
    return true;
  };
  auto key = [f](int Switch) {
    sys::TMessage m{0, sys::WPARAM(kWSSwitch << 16 | uint32_t(Switch)), sys::LPARAM(1), 0};
    f->umWSController(m);
  };
  const uint32_t trim = StripHeader(1, mtBussTrim), delay = StripHeader(8, mtDelay);
  const tChannelBankRec* bank = ChannelBanks->CurrentBank(kBay);
  // The top-row keys: up to the delay, down to the trim.
  key(114);
  EXPECT_EQ(f->AssignedRowIDs[0], delay);
  EXPECT_EQ(Rotary(100 + kStripAt), f->BussTrimFrame->InputDelay);
  EXPECT_EQ(uint32_t(bank->LockedRowIDs[kStripAt - 1][0]), delay);
  key(113);
  EXPECT_EQ(f->AssignedRowIDs[0], trim);
  EXPECT_EQ(Rotary(100 + kStripAt), f->BussTrimFrame->TrimGain);
  EXPECT_EQ(uint32_t(bank->LockedRowIDs[kStripAt - 1][0]), trim);
  // A locked trim row scrolled on becomes the delay row, the top row with
  // it; scrolled back, the trim.
  f->AssignedRowIDs[1] = trim;
  f->AssignedRowLocked[1] = true;
  key(110);
  EXPECT_EQ(f->AssignedRowIDs[1], delay);
  EXPECT_EQ(f->AssignedRowIDs[0], delay);
  EXPECT_EQ(Rotary(120 + kStripAt), f->BussTrimFrame->InputDelay);
  EXPECT_EQ(uint32_t(bank->LockedRowIDs[kStripAt - 1][1]), delay);
  key(109);
  EXPECT_EQ(f->AssignedRowIDs[1], trim);
  EXPECT_EQ(Rotary(120 + kStripAt), f->BussTrimFrame->TrimGain);

  // Shift held and let go: the top row's coarse delay turns the fine delay
  // and back.
  bool shift = false;
  ChannelFormHooks.Function2Active = [&shift](int) { return shift; };
  key(114);
  ASSERT_EQ(Rotary(100 + kStripAt), f->BussTrimFrame->InputDelay);
  auto shiftKey = [f](bool Held) {
    sys::TMessage m{0, sys::WPARAM(kWSSwitch << 16 | 111u), sys::LPARAM(Held ? 1u << 16 | 1u : 0), 0};
    f->umWSController(m);
  };
  shift = true;
  shiftKey(true);
  EXPECT_EQ(Rotary(100 + kStripAt), f->BussTrimFrame->InputDelayFine);
  shift = false;
  shiftKey(false);
  EXPECT_EQ(Rotary(100 + kStripAt), f->BussTrimFrame->InputDelay);
}

// A setup panel of a feature not built here: a plain strip form.
class TSectionSetupPanel : public TChannelForm {
public:
  TSectionSetupPanel() : TChannelForm(nullptr) { SetBounds(0, 0, 300, 500); }
};

TEST_F(OutputSection, TheAssignedStripTakesTheScreensSetupAndOutputsPanelsByKin) {
  ui::TForm bay(nullptr);
  bay.SetBounds(0, 0, kScreenWidth, 1105);
  int made = 0;
  StripPanelFactories.CreateChannelSetupForm = [&made](TChannelForm&, int) {
    ++made;
    return new TSectionSetupPanel;
  };
  std::vector<std::unique_ptr<TChannelForm>> strips;
  auto strip = [&](tChannel* Channel, int At, bool Unfolded = false) {
    strips.emplace_back(CreateOutputStripForm(&bay, kBay, Channel, Unfolded));
    TChannelForm* f = strips.back().get();
    f->nStrip = uint8_t(At);
    f->SetChannel(Channel);
    f->SetParent(&bay);
    ChannelBanks->CurrentBank(kBay)->ChannelForms[size_t(At - 1)] = f;
    return f;
  };
  tChannel* mono = Of(cgAuxOutputs, 1);
  tChannel* stereo = Of(cgAuxOutputs, 2);
  tChannel* matrix = Of(cgMatrixOutputs, 1);
  tChannel* leg = stereo ? TheConsole->FindChannelID(stereo->BussID()) : nullptr;
  ASSERT_TRUE(mono && stereo && matrix && leg && (leg->ID() >> 8) == cgBussLegs) << "no auxes, leg or matrix";
  TChannelForm* first = strip(mono, 2);
  TChannelForm* same = strip(stereo, 3);
  TChannelForm* related = strip(leg, 4, true);
  TChannelForm* other = strip(matrix, 5);
  for (TChannelForm* f : {first, same, related, other}) ASSERT_NE(f, nullptr);

  // The setup panel: kept for another aux, opened again for a leg of an
  // aux, closed for a matrix.
  first->ManualAssignment();
  first->DisplaySetupForm();
  TChannelForm* setup = ScreenPanel(kBay, tStripPanel::Setup);
  ASSERT_NE(setup, nullptr);
  ASSERT_EQ(made, 1);
  same->ManualAssignment();
  EXPECT_EQ(ScreenPanel(kBay, tStripPanel::Setup), setup);
  EXPECT_EQ(setup->Channel, stereo);
  EXPECT_EQ(setup->MainChannelForm, same);
  related->ManualAssignment();
  ASSERT_NE(ScreenPanel(kBay, tStripPanel::Setup), nullptr);
  EXPECT_EQ(made, 2) << "the panel was not made again for the leg";
  EXPECT_EQ(ScreenPanel(kBay, tStripPanel::Setup)->Channel, leg);
  other->ManualAssignment();
  EXPECT_EQ(ScreenPanel(kBay, tStripPanel::Setup), nullptr);

  // The outputs panel the same, opened again in the view it showed.
  first->ManualAssignment();
  first->DisplayFeedsForm(2);
  auto* outputs = dynamic_cast<TChannelOutputsForm*>(ScreenPanel(kBay, tStripPanel::Feeds));
  ASSERT_NE(outputs, nullptr);
  same->ManualAssignment();
  EXPECT_EQ(ScreenPanel(kBay, tStripPanel::Feeds), outputs);
  EXPECT_EQ(outputs->Channel, stereo);
  related->ManualAssignment();
  outputs = dynamic_cast<TChannelOutputsForm*>(ScreenPanel(kBay, tStripPanel::Feeds));
  ASSERT_NE(outputs, nullptr);
  EXPECT_EQ(outputs->Channel, leg);
  EXPECT_EQ(outputs->RouteView, 2);
  other->ManualAssignment();
  EXPECT_EQ(ScreenPanel(kBay, tStripPanel::Feeds), nullptr);

  FreeScreenPanels();
  ChannelBanks->CurrentBank(kBay)->ChannelForms.fill(nullptr);
  strips.clear();
  StripPanelFactories = tStripPanelFactories();
}

// A processing panel of a feature not built here: a plain strip form that
// counts its surface bindings.
class TSectionProcessingPanel : public TChannelForm {
public:
  explicit TSectionProcessingPanel(char Kind) : TChannelForm(nullptr), Kind(Kind) { SetBounds(0, 0, 400, 300); }
  void AssignModuleControllers(int) override { ++Bound; }
  char Kind;
  int Bound = 0;
};

TEST_F(OutputSection, TheBoardsSelectKeyHandsTheProcessingPanelsToTheNewAssignedStrip) {
  std::string made;
  auto maker = [&made](char Kind) {
    return [&made, Kind](auto&&...) -> TChannelForm* {
      made += Kind;
      return new TSectionProcessingPanel(Kind);
    };
  };
  StripPanelFactories.CreateDynamicsForm = maker('d');
  StripPanelFactories.CreateVorneDynamicsForm = maker('v');
  StripPanelFactories.CreateVornePreAmpForm = maker('p');
  StripPanelFactories.CreateAuxSendsForm = maker('s');
  auto strip = [&](tChannel* Channel, int At) { return BankStrip(Channel, At); };
  auto select = &OutputSection::Select;
  auto panel = [](tStripPanel Kind) { return dynamic_cast<TSectionProcessingPanel*>(ScreenPanel(kBay, Kind)); };
  tChannel* aux1 = Of(cgAuxOutputs, 1);
  tChannel* aux2 = Of(cgAuxOutputs, 2);
  tGroup* groups = TheConsole->FindGroup(cgGroupOutputs);
  ASSERT_TRUE(groups && groups->Count() >= 2) << "fewer than two groups";
  tChannel* group = groups->Channel(0);
  tChannel* group2 = groups->Channel(1);
  tChannel* matrix = Of(cgMatrixOutputs, 1);
  ASSERT_TRUE(aux1 && aux2 && matrix) << "no auxes or matrix";
  TChannelForm* first = strip(aux1, 2);
  TChannelForm* second = strip(aux2, 3);
  TChannelForm* groupStrip = strip(group, 4);
  TChannelForm* matrixStrip = strip(matrix, 5);
  TChannelForm* groupStrip2 = strip(group2, 6);
  for (TChannelForm* f : {first, second, groupStrip, matrixStrip, groupStrip2}) ASSERT_NE(f, nullptr);

  // The dynamics and the Pellark pre-amp panels: kept, working for the new
  // channel and its strip, bound to the surface again.
  for (tStripPanel kind : {tStripPanel::Dynamics, tStripPanel::VornePreAmp}) {
    SCOPED_TRACE(int(kind));
    made.clear();
    select(first);
    if (kind == tStripPanel::Dynamics)
      first->DisplayDynamicsForm(0);
    else
      first->DisplayVornePreAmpForm();
    TSectionProcessingPanel* p = panel(kind);
    ASSERT_NE(p, nullptr);
    const int bound = p->Bound;
    select(second);
    EXPECT_EQ(panel(kind), p);
    EXPECT_EQ(p->Channel, aux2);
    EXPECT_EQ(p->MainChannelForm, second);
    EXPECT_EQ(p->nStrip, 3);
    EXPECT_GT(p->Bound, bound);
    EXPECT_EQ(made.size(), 1u) << made;
    CloseScreenPanel(kBay, kind);
  }

  // The Pellark dynamics panel goes back to the standard one for a strip
  // in the standard view.
  made.clear();
  select(first);
  first->DisplayVorneDynamicsForm(0);
  ASSERT_NE(panel(tStripPanel::VorneDynamics), nullptr);
  select(second);
  EXPECT_EQ(panel(tStripPanel::VorneDynamics), nullptr);
  ASSERT_NE(panel(tStripPanel::Dynamics), nullptr);
  EXPECT_EQ(panel(tStripPanel::Dynamics)->Channel, aux2);
  EXPECT_EQ(made, "vd");
  CloseScreenPanel(kBay, tStripPanel::Dynamics);

  // The aux-sends panel follows a group, and closes for an aux or a matrix.
  for (TChannelForm* next : {first, matrixStrip}) {
    made.clear();
    select(groupStrip);
    groupStrip->DisplayAuxSendsForm(1);
    TSectionProcessingPanel* sends = panel(tStripPanel::AuxSends);
    ASSERT_NE(sends, nullptr);
    select(groupStrip2);
    EXPECT_EQ(panel(tStripPanel::AuxSends), sends);
    EXPECT_EQ(sends->MainChannelForm, groupStrip2);
    EXPECT_EQ(sends->Channel, group2);
    select(next);
    EXPECT_EQ(panel(tStripPanel::AuxSends), nullptr);
    EXPECT_EQ(made, "s");
  }
}

// The KLANG and Pivex panels' side: what the strips ask of them.
class TOutputAuxProcessing : public IAuxSendProcessing {
public:
  int KlangAux = -1, NodeAux = -1;
  std::vector<std::string> Asked;
  int OpenKlangAux(int) const override { return KlangAux; }
  int OpenNodeAux(int) const override { return NodeAux; }
  int RememberedNodeAux() const override { return -1; }
  int NodeDisplayMode() const override { return 0; }
  void ShowKlang(TChannelForm& Strip, int Aux) override {
    Asked.push_back("klang " + std::to_string(Strip.nStrip) + " " + std::to_string(Aux));
  }
  void CloseKlang(int Screen) override { Asked.push_back("close klang " + std::to_string(Screen)); }
  void ShowNode(TChannelForm& Strip, int) override { Asked.push_back("node " + std::to_string(Strip.nStrip)); }
  void CloseNode(int Screen) override { Asked.push_back("close node " + std::to_string(Screen)); }
};

TEST_F(OutputSection, TheSelectKeyHandsAnOpenKlangPanelToAGroupButShowsNoPivexProcessing) {
  tGroup* groups = TheConsole->FindGroup(cgGroupOutputs);
  ASSERT_TRUE(groups && groups->Count() >= 1);
  tChannel* group = groups->Channel(0);
  TChannelForm* strip = BankStrip(group, 5);
  ASSERT_NE(strip, nullptr);
  constexpr uint8_t kAux = 0, kKlangMode = 11, kPivexInsert = 8;
  tController* klang = strip->GetMessageHeaderController(StripHeader(kKlangMode, mtAuxSend, kAux));
  tController* pivex = strip->GetMessageHeaderController(StripHeader(kPivexInsert, mtAuxSend, kAux));
  ASSERT_TRUE(klang && pivex) << "the group sends to the auxes";
  klang->NextValue = pivex->NextValue = 1;
  TOutputAuxProcessing processing;
  TOpenPanelEntry<IAuxSendProcessing> entry(&processing);
  entry.Open();
  processing.KlangAux = processing.NodeAux = kAux;
  Select(strip);
  EXPECT_EQ(processing.Asked, (std::vector<std::string>{"klang 5 0"})) << "an output strip asks for no Pivex node";
  processing.Asked.clear();
  klang->NextValue = 0;
  Select(BankStrip(group, 6));
  EXPECT_EQ(processing.Asked, (std::vector<std::string>{"close klang 1"}));
}

// An effect's panel beside a strip; it tells when it is freed.
class TBesideEffectPanel : public TChannelForm {
public:
  explicit TBesideEffectPanel(std::set<const TChannelForm*>& Freed, const TChannelForm* Strip)
      : TChannelForm(nullptr), Freed(Freed), Strip(Strip) {}
  ~TBesideEffectPanel() override { Freed.insert(Strip); }
  std::set<const TChannelForm*>& Freed;
  const TChannelForm* Strip;
};

TEST_F(OutputSection, TheSelectKeyMovesTheHighlightAndALegWearsItsBussesBrightPictures) {
  tChannel* mono = Of(cgAuxOutputs, 1);
  tChannel* stereo = Of(cgAuxOutputs, 2);
  tChannel* leg = stereo ? TheConsole->FindChannelID(stereo->BussID()) : nullptr;
  ASSERT_TRUE(mono && stereo && leg) << "no auxes or leg";
  struct tCase {
    const char* Name;
    TChannelForm* Strip;
    int Number;  // the pictures the strip wears
  };
  const tCase cases[] = {
      {"mono aux", BankStrip(mono, 2), cgAuxOutputs},
      {"stereo aux", BankStrip(stereo, 3), cgAuxOutputs},
      {"leg of a stereo aux", BankStrip(leg, 4, true), cgAuxOutputs + kBrightNumber},
  };
  auto wears = [](TChannelForm* f, int Number, bool Assigned) {
    auto* image = dynamic_cast<ui::TImage32*>(f->FindComponent("BackgroundImage"));
    const gfx::TBitmap32* picture = GetStripBackground(f->Name, Number, image ? image->Height() : 0, Assigned, false);
    return image && picture && image->Bitmap == *picture;
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NE(c.Strip, nullptr);
    EXPECT_TRUE(wears(c.Strip, c.Number, false)) << "not the plain pictures once bound";
  }
  // The filter knobs' marks: lit on the assigned strip alone.
  auto marked = [](TChannelForm* f) {
    int lit = 0;
    for (tRotary32* knob : f->FilterFreqRotaries()) lit += knob && knob->GlyphIndex() == 1 ? 1 : 0;
    return lit;
  };
  // Each strip has an effect's panel open beside it.
  std::set<const TChannelForm*> freed;
  for (const tCase& c : cases) c.Strip->FXForms.push_back(new TBesideEffectPanel(freed, c.Strip));
  // Each strip selected in turn stands out; the one before goes back.
  const tCase* before = nullptr;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Select(c.Strip);
    // Its effect panels close, as those of the strips selected before did;
    // the strips still to come keep theirs.
    for (const tCase& o : cases) {
      const bool gone = &o <= &c;
      EXPECT_EQ(freed.count(o.Strip) == 1, gone) << o.Name;
      EXPECT_EQ(o.Strip->FXForms.empty(), gone) << o.Name;
    }
    EXPECT_TRUE(wears(c.Strip, c.Number, true));
    EXPECT_FALSE(wears(c.Strip, c.Number, false));
    EXPECT_EQ(marked(c.Strip), 2);
    if (before) {
      EXPECT_TRUE(wears(before->Strip, before->Number, false)) << before->Name;
      EXPECT_EQ(marked(before->Strip), 0) << before->Name;
    }
    before = &c;
  }
}

TEST_F(OutputSection, TheExternalPanelFollowsWhileItsKindFitsTheNewChannel) {
  std::string made;
  StripPanelFactories.CreateExternalForm = [&made](TChannelForm&) -> TChannelForm* {
    made += 'e';
    return new TSectionProcessingPanel('e');
  };
  constexpr uint8_t kGeneric = 1u << 1, kLISA = 1u << 2, kAFM = 1u << 5;
  tChannel* mono = Of(cgAuxOutputs, 1);
  tChannel* stereo = Of(cgAuxOutputs, 2);
  tChannel* matrix = Of(cgMatrixOutputs, 1);
  tGroup* groups = TheConsole->FindGroup(cgGroupOutputs);
  ASSERT_TRUE(mono && stereo && matrix && groups && groups->Count() >= 1) << "no auxes, matrix or group";
  tChannel* group = groups->Channel(0);
  TChannelForm* monoStrip = BankStrip(mono, 2);
  TChannelForm* stereoStrip = BankStrip(stereo, 3);
  TChannelForm* matrixStrip = BankStrip(matrix, 4);
  TChannelForm* groupStrip = BankStrip(group, 5);
  for (TChannelForm* f : {monoStrip, stereoStrip, matrixStrip, groupStrip}) ASSERT_NE(f, nullptr);
  auto open = [] { return ScreenPanel(kBay, tStripPanel::External); };
  group->DataRec.ExternalControllers = 0;

  // The plain panel: kept from one channel to another.
  mono->DataRec.ExternalControllers = matrix->DataRec.ExternalControllers = kGeneric;
  Select(monoStrip);
  monoStrip->DisplayExternalForm();
  TChannelForm* panel = open();
  ASSERT_NE(panel, nullptr);
  Select(matrixStrip);
  EXPECT_EQ(open(), panel);
  EXPECT_EQ(panel->Channel, matrix);
  EXPECT_EQ(panel->MainChannelForm, matrixStrip);
  EXPECT_EQ(made, "e");

  // The stereo L-ISA and AFM panels are other kinds: the panel is made
  // again, also from a stereo L-ISA panel for a mono L-ISA channel.
  const struct {
    TChannelForm* Strip;
    uint8_t Bits;
    tChannel* Channel;
  } steps[] = {{stereoStrip, kLISA, stereo}, {monoStrip, kLISA, mono}, {stereoStrip, kAFM, stereo}};
  for (const auto& k : steps) {
    k.Channel->DataRec.ExternalControllers = k.Bits;
    made.clear();
    Select(k.Strip);
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(open()->Channel, k.Channel);
    EXPECT_EQ(made, "e") << "the panel was not made again for " << k.Channel->DataRec.Title;
  }

  // A channel without external control closes it.
  Select(groupStrip);
  EXPECT_EQ(open(), nullptr);
}

TEST_F(OutputSection, ThePellarkLimiterTradesThresholdAndGainForItsGains) {
  auto* f = Assigned<TBussOutputChannelForm>(Of(cgAuxOutputs, 1));
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->VorneCompressorFrame, nullptr) << "no Pellark sections on the aux strip";
  TVorneCompressorFrame* v = f->VorneCompressorFrame;
  f->SwitchProcessingView(true);
  rotaries.clear();
  Shows(v->DynamicsModeTallyButton, 4);
  EXPECT_EQ(Rotary(61), v->LimiterInputGain);
  EXPECT_EQ(Rotary(60), v->LimiterOutputGain);
  rotaries.clear();
  Shows(v->DynamicsModeTallyButton, 1);
  EXPECT_EQ(Rotary(61), f->CompressorFrame->CompThreshold);
  EXPECT_EQ(Rotary(60), f->CompressorFrame->CompGain);
}

TEST_F(OutputSection, AStripTurnedByTouchLeavesTheSectionAlone) {
  auto* f = Assigned(Of(cgMatrixOutputs, 1));
  ASSERT_NE(f, nullptr);
  f->UsesTouchTurn = true;
  f->AssignModuleControllers(kBay);
  f->AssignDynamicsModuleControllers(kBay);
  EXPECT_TRUE(switches.empty());
  EXPECT_TRUE(rotaries.empty());
}

TEST_F(OutputSection, OnlyTheAssignedStripOffTheCentreLightsTheGateAndGainReductionLEDs) {
  auto* f = Assigned(Of(cgAuxOutputs, 1));
  ASSERT_NE(f, nullptr);
  TGateFrame* g = f->GateFrame;
  tController* open = TChannelForm::BoundController(g->GateRedInd);
  tController* mode = TChannelForm::BoundController(g->GateModeTallyButton);
  ASSERT_TRUE(open && mode);
  auto gateMoves = [&](float Output, int Raw) {
    open->OutputValue = Output;
    Shows(g->GateRedInd, Raw);
  };
  tVMeter32* gr = f->CompressorFrame->DynamicsGR1Meter;
  // Not the assigned strip.
  ChannelBanks->CurrentBank(kBay)->AssignedStrip = kStripAt + 1;
  gateMoves(255, 1);
  Shows(gr, 40);
  EXPECT_TRUE(leds.empty());
  ChannelBanks->CurrentBank(kBay)->AssignedStrip = kStripAt;
  gateMoves(255, 1);
  gateMoves(0, 0);
  Shows(gr, 300 / 3);
  Shows(g->DynamicsGR4Meter, 60);  // the gate's own reduction lights nothing
  EXPECT_EQ(leds, (std::vector<std::string>{"gate 1 0 14 1", "gate 1 1 0 0", "gr 1 1 100"}));
  // A gate working as a side-chain compressor leaves the gate LEDs dark.
  leds.clear();
  mode->OutputValue = 2;
  gateMoves(255, 1);
  EXPECT_EQ(leds, (std::vector<std::string>{"gate 1 0 0 0"}));

  // Becoming the assigned strip sends both again.
  leds.clear();
  mode->OutputValue = 0;
  f->AssignModules();
  EXPECT_EQ(leds, (std::vector<std::string>{"gate 1 0 14 1", "gr 1 1 100"}));

  // The centre bay's strips light nothing.
  leds.clear();
  auto* centre = Assigned(Of(cgAuxOutputs, 1), kCentre);
  ASSERT_NE(centre, nullptr);
  Shows(centre->CompressorFrame->DynamicsGR1Meter, 50);
  centre->AssignModules();
  EXPECT_TRUE(leds.empty());
}

TEST_F(OutputSection, ASurroundBussLightsTheDeepestReductionOfItsLegs) {
  auto* f = Assigned(Of(cgGroupOutputs, 6));
  ASSERT_NE(f, nullptr);
  TCompressorFrame* c = f->CompressorFrame;
  ASSERT_TRUE(c->SurroundLGRMeter && c->SurroundSRGRMeter && c->SurroundLFEGRMeter) << "no leg meters of the 5.1 buss";
  for (tVMeter32* m : {c->SurroundLGRMeter, c->SurroundCGRMeter, c->SurroundRGRMeter, c->SurroundSLGRMeter,
                       c->SurroundSRGRMeter, c->SurroundLFEGRMeter})
    Shows(m, 200);
  leds.clear();
  Shows(c->SurroundSRGRMeter, 90);
  Shows(c->SurroundCGRMeter, 120);
  EXPECT_EQ(leds, (std::vector<std::string>{"gr 1 1 90", "gr 1 1 90"}));
}

}  // namespace
