// Touches on an input strip's sections, on a built console with its banks:
// a section that no control under the finger takes opens its panel when
// the strip is the surface's assigned strip (and makes any other strip the
// assigned one), and touches on the send rows move the surface rows or
// select the strip. The panels and the rows answer through the strip
// screens' hooks, which these tests listen to.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/lib/FiFo.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "core/model/Module.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "platform/ui/Forms.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/SectionFrames.h"
#include "screens/strips/StripPanels.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/EQGraphs.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/StripFrames.h"

namespace {

// An input strip that tells which of its panels it was asked to open.
class TListeningStrip : public TInputChannelForm {
public:
  TListeningStrip(int aScreen, std::vector<std::string>& Calls) : TInputChannelForm(nullptr, aScreen), calls(Calls) {}
  void DisplaySetupForm() override { calls.push_back("setup"); }
  void DisplayEQForm() override { calls.push_back("eq"); }
  void DisplayDynamicsForm(int Band) override { calls.push_back("dynamics " + std::to_string(Band)); }
  void DisplayFeedsForm(int View) override { calls.push_back("output " + std::to_string(View)); }
  void DisplayAuxSendsForm(int Aux) override { calls.push_back("aux sends " + std::to_string(Aux)); }
  void DisplayExternalForm() override { calls.push_back("external"); }
  std::vector<std::string>& calls;
};

class StripTouch : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    tConsoleRec rec;
    rec.nInputs[0] = 12;
    rec.nAuxes[0] = 6;
    Build(rec);
    TheConsole->CreateModules();
    ChannelFormHooks = tChannelFormHooks();
    auto call = [this](std::string what) { calls.push_back(std::move(what)); };
    ChannelFormHooks.ManualAssignment = [call](TChannelForm& f) { call("assign " + std::to_string(f.nStrip)); };
    ChannelFormHooks.SetAssignedSend = [call](TChannelForm&, int Send) { call("send " + std::to_string(Send)); };
    ChannelFormHooks.SetRowAssignment = [call](TChannelForm&, int Row, tIndicator32* c) {
      call("row " + std::to_string(Row) + " " + c->Name);
    };
    ChannelFormHooks.SwitchAssignedRow = [call](TChannelForm& f, uint32_t Id) {
      call("strip " + std::to_string(f.nStrip) + " row " + std::to_string(Id));
    };
    ChannelFormHooks.DisplayRowLCDs = [call](int Screen) { call("row LCDs " + std::to_string(Screen)); };
    ChannelFormHooks.SurfaceStripForms = [this](int) { return strips; };
    // The left bay shows the first bank of its layer.
    tBankLayoutRec& left = ConsoleLayout.Section(1);
    left.CurrentRows[left.CurrentLayer] = 1;
    bank = ChannelBanks->CurrentBank(1);
    ASSERT_NE(bank, nullptr);
  }
  void TearDown() override {
    FreeScreenPanels();
    strips.clear();
    owned.clear();
    ChannelFormHooks = tChannelFormHooks();
    ConsoleWorld::TearDown();
  }
  tChannel* Input(int n) { return TheConsole->FindChannelID(uint16_t(cgInputs1 << 8 | n)); }
  // A panel open on the left bay's screen, freed when it closes.
  TListeningStrip* OpenPanel(tStripPanel Kind) {
    auto* panel = new TListeningStrip(1, calls);
    SetScreenPanel(1, Kind, panel);
    return panel;
  }
  TInputChannelForm* Strip(int Strip, int Screen = 1) {
    owned.push_back(std::make_unique<TListeningStrip>(Screen, calls));
    TInputChannelForm* f = owned.back().get();
    f->nStrip = uint8_t(Strip);
    f->SetChannel(Input(Strip - 1));
    strips.push_back(f);
    return f;
  }
  static void Send(TChannelForm* f, int x, int y, int State) {
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(State), ui::TouchPoint(x, y), 0};
    f->WndProc(m);
  }
  // A finger on the middle of a control, on and off.
  static void Tap(TChannelForm* f, tIndicator32* c) {
    const ui::TPoint o = c->Parent()->FormOrigin();
    const ui::TPoint self = f->FormOrigin();
    const int x = o.X - self.X + c->Left() + c->Width() / 2, y = o.Y - self.Y + c->Top() + c->Height() / 2;
    Send(f, x, y, ui::tsTouch);
    Send(f, x, y, ui::tsRelease);
  }
  // A finger on a section where no button, label or graph lies.
  static void TapSection(TChannelForm* f, ui::TFrame* Frame) {
    for (int y = Frame->Top() + 2; y < Frame->Top() + Frame->Height() - 2; y += 2)
      for (int x = Frame->Left() + 2; x < Frame->Left() + Frame->Width() - 2; x += 2) {
        ui::TControl* c = f->FindTouchControl(x, y);
        if (c && (dynamic_cast<tKXButton32*>(c) || dynamic_cast<tKXLabel32*>(c) || dynamic_cast<tEQGraph*>(c))) continue;
        if (c && c->Parent() != Frame && c->Parent()->Parent() != Frame) continue;
        Send(f, x, y, ui::tsTouch);
        Send(f, x, y, ui::tsRelease);
        return;
      }
    ADD_FAILURE() << "no free place on " << Frame->Name;
  }
  std::vector<std::string> Took() { return std::exchange(calls, {}); }

  tChannelBankRec* bank = nullptr;
  std::vector<std::unique_ptr<TInputChannelForm>> owned;
  std::vector<TChannelForm*> strips;
  std::vector<std::string> calls;
};

TEST_F(StripTouch, TheAssignedStripsSectionsOpenTheirPanels) {
  TInputChannelForm* f = Strip(3);
  bank->AssignedStrip = 3;
  const struct {
    ui::TFrame* Frame;
    tIndicator32* Control;  // none: a free place of the section
    const char* Opens;
  } cases[] = {
      {f->InputFrame, nullptr, "setup"},
      {f->FiltersFrame, nullptr, "setup"},
      {f->EQFrame, nullptr, "eq"},
      {f->CompressorFrame, f->CompressorFrame->CompThreshold, "dynamics 1"},
      {f->GateFrame, f->GateFrame->GateThreshold, "dynamics 3"},
      {f->InsertAFrame, nullptr, "output 1"},
      {f->InsertBFrame, nullptr, "output 2"},
      {f->BussRoutingFrame, f->BussRoutingFrame->Panner, "output 0"},
  };
  for (const auto& c : cases) {
    if (c.Control)
      Tap(f, c.Control);
    else
      TapSection(f, c.Frame);
    EXPECT_EQ(Took(), std::vector<std::string>{c.Opens}) << c.Frame->Name;
    EXPECT_EQ(TheConsole->GetLastAssignedChannel(cgInputs1), f->Channel) << c.Frame->Name;
  }
  // A button of a section is the button's: the EQ switches, nothing opens.
  tController* eqOn = TChannelForm::BoundController(f->EQFrame->EQOnButton);
  ASSERT_NE(eqOn, nullptr);
  const float before = eqOn->NextValue;
  Tap(f, f->EQFrame->EQOnButton);
  EXPECT_NE(eqOn->NextValue, before);
  EXPECT_TRUE(Took().empty());
}

TEST_F(StripTouch, AnInsertIntoAMixerCardShowsTheCardsPanelForItsChannel) {
  constexpr int kRack = 6;
  const uint8_t keep = RackTable[kRack].RackType;
  RackTable[kRack].RackType = 53;
  EnsureCommandList();
  std::vector<std::pair<int32_t, int32_t>> shown;
  CommandList->CreateItem(2030, 1, "AMM Display", 203,
                          [&shown](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Local) {
                            EXPECT_TRUE(Local);
                            shown.emplace_back(Index, v.Int);
                          },
                          0, 1);
  TInputChannelForm* f = Strip(3);
  bank->AssignedStrip = 3;
  // Insert B sends into the card's fifth AMM channel.
  tController* sendB = Input(2)->FindModule(mtInsert, 1)->FindController(1, 254);
  ASSERT_NE(sendB, nullptr);
  sendB->SetOutputValueBase(false, true, BitsFloat(int32_t(uint32_t(RackOutputSocketGroup(kRack) << 8 | 4) << 16)));
  TapSection(f, f->InsertBFrame);
  EXPECT_TRUE(Took().empty()) << "no outputs panel";
  EXPECT_EQ(shown, (std::vector<std::pair<int32_t, int32_t>>{{kRack | int32_t(Input(2)->ID()) << 16, 1}}));
  // Insert A sends nowhere: its outputs panel; nor does a rack of another
  // type show a panel of its own.
  TapSection(f, f->InsertAFrame);
  EXPECT_EQ(Took(), std::vector<std::string>{"output 1"});
  RackTable[kRack].RackType = 1;
  TapSection(f, f->InsertBFrame);
  EXPECT_EQ(Took(), std::vector<std::string>{"output 2"});
  EXPECT_EQ(shown.size(), 1u);
  RackTable[kRack].RackType = keep;
  FreeCommandList();
}

TEST_F(StripTouch, AnotherStripsSectionAssignsThatStripKeepingThePanelOfTheSameKind) {
  TInputChannelForm* f = Strip(5);
  bank->AssignedStrip = 3;
  OpenPanel(tStripPanel::Setup);
  TapSection(f, f->EQFrame);
  EXPECT_EQ(Took(), (std::vector<std::string>{"assign 5"}));
  EXPECT_EQ(ScreenPanel(1, tStripPanel::Setup), nullptr) << "the other kinds close";
  TListeningStrip* eqPanel = OpenPanel(tStripPanel::Dynamics);
  OpenPanel(tStripPanel::Feeds);
  TapSection(f, f->EQFrame);
  EXPECT_EQ(Took(), (std::vector<std::string>{"assign 5"}));
  EXPECT_EQ(ScreenPanel(1, tStripPanel::Dynamics), nullptr);
  EXPECT_EQ(ScreenPanel(1, tStripPanel::Feeds), nullptr);
  // An open dynamics panel stays and follows to the touched dynamics band.
  eqPanel = OpenPanel(tStripPanel::Dynamics);
  OpenPanel(tStripPanel::Setup);
  Tap(f, f->GateFrame->GateThreshold);
  EXPECT_EQ(Took(), (std::vector<std::string>{"assign 5", "dynamics 3"}));
  EXPECT_EQ(ScreenPanel(1, tStripPanel::Dynamics), eqPanel);
  EXPECT_EQ(ScreenPanel(1, tStripPanel::Setup), nullptr);
  // With the aux-sends panel open nothing else closes (the dynamics panel
  // still follows the strip).
  OpenPanel(tStripPanel::AuxSends);
  TapSection(f, f->InputFrame);
  EXPECT_EQ(Took(), (std::vector<std::string>{"assign 5", "dynamics 0"}));
  EXPECT_EQ(ScreenPanel(1, tStripPanel::Dynamics), eqPanel);
  EXPECT_NE(ScreenPanel(1, tStripPanel::AuxSends), nullptr);
}

TEST_F(StripTouch, SendRowsMoveTheSurfaceRowsOrSelectTheStrip) {
  TInputChannelForm* f = Strip(3);
  TInputChannelForm* beside = Strip(4);
  bank->AssignedStrip = 4;
  ASSERT_GE(f->Sends.size(), 4u);
  // Rows 1 and 2 carry sends 0 and 1: touching send 1 selects the strip.
  Tap(f, f->Sends[1].Gain);
  EXPECT_EQ(Took(), (std::vector<std::string>{"assign 3"}));
  // Send 3: every strip of the surface takes it on its rows.
  Tap(f, f->Sends[3].Gain);
  const uint32_t id = (f->Sends[3].Gain->MessageHeader() & 0xFF00FFFFu) | 3u << 16;
  EXPECT_EQ(Took(), (std::vector<std::string>{"strip 3 row " + std::to_string(id), "strip 4 row " + std::to_string(id),
                                               "row LCDs 1"}));
  EXPECT_EQ(f->AssignedSend, 3);
  EXPECT_EQ(beside->AssignedSend, 3);
  // On the assigned strip a send on its rows opens the aux-sends panel
  // there.
  Tap(beside, beside->Sends[3].Gain);
  EXPECT_EQ(Took(), (std::vector<std::string>{"aux sends 4"}));
  // The row-assign mode puts the touched control on its row.
  ChannelFormHooks.RowAssignMode = [](int) { return 2; };
  Tap(f, f->CompressorFrame->CompThreshold);
  EXPECT_EQ(Took(), (std::vector<std::string>{"row 2 CompThreshold"}));
  ChannelFormHooks.RowAssignMode = nullptr;
  // Every row locked: a send only selects the strip.
  f->AssignedRowLocked = {false, true, true, true};
  Tap(f, f->Sends[2].Gain);
  EXPECT_EQ(Took(), (std::vector<std::string>{"assign 3"}));
  // On the master screen a send row only changes the assigned send.
  TInputChannelForm* master = Strip(6, 0);
  Tap(master, master->Sends[2].Gain);
  EXPECT_EQ(Took(), (std::vector<std::string>{"send 2"}));
}

TEST_F(StripTouch, ThePannerOfAnExternallyPlacedChannelOpensAndClosesItsPanel) {
  TInputChannelForm* f = Strip(3);
  bank->AssignedStrip = 3;
  static_cast<tChannel*>(f->Channel)->DataRec.ExternalControllers = 1u << 0 | 1u << 2;
  ASSERT_FALSE(f->SurroundPanFrame->Visible());
  Tap(f, f->BussRoutingFrame->Panner);
  EXPECT_EQ(Took(), (std::vector<std::string>{"external"}));
  OpenPanel(tStripPanel::External);
  Tap(f, f->BussRoutingFrame->Panner);
  EXPECT_TRUE(Took().empty());
  EXPECT_EQ(ScreenPanel(1, tStripPanel::External), nullptr) << "the open panel closed";
}

TEST_F(StripTouch, TheRightMouseButtonIsAFingerTheLeftOneOnlyWhereTheStripSaysSo) {
  TInputChannelForm* f = Strip(3);
  bank->AssignedStrip = 3;
  tRotary32* threshold = f->CompressorFrame->CompThreshold;
  ASSERT_TRUE(threshold->OnMouseDown);
  threshold->OnMouseDown(threshold, ui::TMouseButton::mbLeft, {}, 3, 3);
  threshold->OnMouseUp(threshold, ui::TMouseButton::mbLeft, {}, 3, 3);
  EXPECT_TRUE(Took().empty());
  threshold->OnMouseDown(threshold, ui::TMouseButton::mbRight, {}, 3, 3);
  threshold->OnMouseUp(threshold, ui::TMouseButton::mbRight, {}, 3, 3);
  EXPECT_EQ(Took(), (std::vector<std::string>{"dynamics 1"}));
  f->LeftButtonTouch = true;
  threshold->OnMouseDown(threshold, ui::TMouseButton::mbLeft, {}, 3, 3);
  threshold->OnMouseUp(threshold, ui::TMouseButton::mbLeft, {}, 3, 3);
  EXPECT_EQ(Took(), (std::vector<std::string>{"dynamics 1"}));
}

TEST_F(StripTouch, WithFaderAssignsChannelAHeldFaderAssignsItsStripAndLettingGoPassesItOn) {
  TInputChannelForm* left = Strip(2);
  TInputChannelForm* middle = Strip(5);
  TInputChannelForm* right = Strip(8);
  bank->AssignedStrip = 5;
  auto fader = [](TInputChannelForm* f) { return f->FaderMuteFrame->Fader; };
  // Without the option a touched fader assigns nothing.
  fader(left)->Touch(2, 2);
  fader(left)->Release();
  EXPECT_TRUE(Took().empty());
  ConsoleRec.InputAssignment |= 1u << 0;
  // The assigned strip's own fader changes nothing; another strip's does.
  fader(middle)->Touch(2, 2);
  EXPECT_TRUE(Took().empty());
  fader(right)->Touch(2, 2);
  fader(left)->Touch(2, 2);
  EXPECT_EQ(Took(), (std::vector<std::string>{"assign 8", "assign 2"}));
  // Letting go: the nearest held fader to the left takes it, else to the
  // right.
  fader(middle)->Release();
  EXPECT_EQ(Took(), (std::vector<std::string>{"assign 2"}));
  fader(left)->Release();
  EXPECT_EQ(Took(), (std::vector<std::string>{"assign 8"}));
  // The fader's module knows it is held, and the channel's name shows it.
  tController* level = TChannelForm::BoundController(fader(right));
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(level->Parent->HardTouch);
  fader(right)->Release();
  EXPECT_FALSE(level->Parent->HardTouch);
  EXPECT_FALSE(level->Touched());
}

TEST_F(StripTouch, TheDynamicsMarksFollowTheModesAndTheMeterScale) {
  TInputChannelForm* f = Strip(3);
  TCompressorFrame* c = f->CompressorFrame;
  const struct {
    int Dynamics, Gate, Standard;
    bool Comp, Multiband, Desser, Gating, SideChain;
  } cases[] = {
      {0, 0, 0, true, false, false, true, false}, {1, 1, 0, true, true, false, true, false},
      {2, 2, 1, false, false, true, false, true}, {0, 3, 0, true, false, false, false, true},
      {1, 0, 2, false, false, false, false, false},
  };
  for (const auto& k : cases) {
    c->SetMeterStandard(k.Standard);
    c->DynamicsMultiTallyButton->SetValue(k.Dynamics);
    c->DynamicsMultiTallyButton->OnValueChange(c->DynamicsMultiTallyButton);
    f->GateFrame->GateModeTallyButton->SetValue(k.Gate);
    f->GateFrame->GateModeTallyButton->OnValueChange(f->GateFrame->GateModeTallyButton);
    const std::string what = "modes " + std::to_string(k.Dynamics) + "/" + std::to_string(k.Gate) + ", scale " +
                             std::to_string(k.Standard);
    EXPECT_EQ(c->CompIndicator->Visible(), k.Comp) << what;
    EXPECT_EQ(c->Comp1Indicator->Visible(), k.Multiband) << what;
    EXPECT_EQ(c->Comp2Indicator->Visible(), k.Multiband) << what;
    EXPECT_EQ(c->DesserIndicator->Visible(), k.Desser) << what;
    EXPECT_EQ(c->GateIndicator->Visible(), k.Gating) << what;
    EXPECT_EQ(c->CompSCIndicator->Visible(), k.SideChain) << what;
  }
}

TEST_F(StripTouch, TheAssignedStripLightsTheSurfacesGateAndGainReductionLEDs) {
  TInputChannelForm* f = Strip(3);
  std::vector<std::string> leds;
  ChannelFormHooks.SendGateLEDs = [&](int Screen, bool Red, int Yellow, int Green) {
    leds.push_back("gate " + std::to_string(Screen) + " " + std::to_string(Red) + " " + std::to_string(Yellow) + " " +
                   std::to_string(Green));
  };
  ChannelFormHooks.SendGainReductionLEDs = [&](int Screen, int Meter, int Value) {
    leds.push_back("gr " + std::to_string(Screen) + " " + std::to_string(Meter) + " " + std::to_string(Value));
  };
  TGateFrame* gate = f->GateFrame;
  tController* open = TChannelForm::BoundController(gate->GateRedInd);
  ASSERT_NE(open, nullptr);
  // A new value of a control: its value change runs once, as the
  // controller's tally would run it.
  auto shows = [](tIndicator32* c, int Value) {
    const bool changes = c->Value() != Value;
    c->SetValue(Value);
    if (!changes) c->OnValueChange(c);
  };
  auto gateMoves = [&](float Output, int Raw) {
    open->OutputValue = Output;
    shows(gate->GateRedInd, Raw);
  };
  auto reduces = [&](tVMeter32* Meter, int Value) { shows(Meter, Value); };
  // Not the assigned strip: the surface shows another channel.
  bank->AssignedStrip = 4;
  gateMoves(255, 1);
  reduces(f->CompressorFrame->DynamicsGR1Meter, 40);
  EXPECT_TRUE(leds.empty());
  bank->AssignedStrip = 3;
  gateMoves(255, 1);
  gateMoves(0, 0);
  reduces(f->CompressorFrame->DynamicsGR1Meter, 40);
  reduces(gate->DynamicsGR4Meter, 60);  // the gate's own reduction lights nothing
  EXPECT_EQ(leds, (std::vector<std::string>{"gate 1 0 14 1", "gate 1 1 0 0", "gr 1 1 40"}));
  // A gate working as a compressor leaves the gate LEDs dark.
  leds.clear();
  TChannelForm::BoundController(gate->GateModeTallyButton)->OutputValue = 2;
  gateMoves(255, 1);
  EXPECT_EQ(leds, (std::vector<std::string>{"gate 1 0 0 0"}));
}

TEST_F(StripTouch, TheLinkKeyShowsTheMembersLinkSet) {
  TInputChannelForm* f = Strip(3);
  tKXButton32* link = f->BussRoutingFrame->LinkButton;
  auto* ch = static_cast<tChannel*>(f->Channel);
  link->SetNumGlyphs(5);
  // Set 0 is no link; sets 1.. count down from the last glyph and wrap.
  const struct {
    uint8_t Set;
    int Glyph;
  } cases[] = {{0, 0}, {1, 4}, {2, 3}, {4, 1}, {5, 4}, {6, 3}};
  for (const auto& c : cases) {
    ch->DataRec.MultiLinked = c.Set;
    link->OnChange(link);
    EXPECT_EQ(link->Value(), c.Glyph) << "link set " << int(c.Set);
  }
}

TEST_F(StripTouch, AnUnfoldedMembersTouchSetsItsLinkWhileTheUnfoldStripAsks) {
  TInputChannelForm* f = Strip(3);
  f->UnfoldedMulti = true;
  bool linking = true;
  int links = 0;
  ChannelFormHooks.SetMultiLink = [&](TChannelForm& Form) {
    EXPECT_EQ(&Form, f);
    if (linking) ++links;
    return linking;
  };
  tController* eqOn = TChannelForm::BoundController(f->EQFrame->EQOnButton);
  const float before = eqOn->NextValue;
  Tap(f, f->EQFrame->EQOnButton);
  EXPECT_EQ(links, 1);
  EXPECT_EQ(eqOn->NextValue, before) << "the touch set the link, not the key";
  linking = false;
  Tap(f, f->EQFrame->EQOnButton);
  EXPECT_NE(eqOn->NextValue, before);
}

TEST_F(StripTouch, WithoutACurrentBankABaySectionOpensNothing) {
  TInputChannelForm* f = Strip(3);
  delete ChannelBanks;
  ChannelBanks = nullptr;
  TapSection(f, f->EQFrame);
  EXPECT_TRUE(Took().empty());
}

// The solo key of a channel with no solo resources left: the strip refuses
// the press and the box opens on the strip's own screen, once.
TEST_F(StripTouch, ASoloPastTheSoloResourcesIsRefusedOnTheStripsScreen) {
  TInputChannelForm* f = Strip(3, 2);
  auto* ch = static_cast<tChannel*>(f->Channel);
  ch->nAudioChannel = -1;  // no solo buss tap and no free monitor input
  std::vector<std::pair<std::string, int>> boxes;
  std::function<void()> close;
  ModelConsoleHooks.ShowInformation = [&](const std::string& Text, int Screen, std::function<void()> OnClose) {
    boxes.push_back({Text, Screen});
    close = std::move(OnClose);
  };
  // The console's idle work: inputs reach the controllers, and changed
  // controllers show themselves on their tallies.
  auto ServiceRTControls = [] {
    ::ServiceRTControls();
    tRTControl* c = nullptr;
    while (ChangedQueue().Retrieve(c))
      for (int i = 0; i < c->Tallys.Count(); ++i)
        if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
  };
  tKXButton32* key = f->FaderMuteFrame->LCDButton;
  tController* solo = TChannelForm::BoundController(key);
  ASSERT_NE(solo, nullptr);
  ASSERT_EQ(solo->ID.Parameter, 3);
  for (int press = 0; press < 2; ++press) {
    Tap(f, key);
    ServiceRTControls();
    EXPECT_EQ(solo->NextValue, 0) << press;
    EXPECT_EQ(solo->OutputValue, 0) << press;
    EXPECT_EQ(key->Value(), 0) << press;
  }
  EXPECT_EQ(boxes, (std::vector<std::pair<std::string, int>>{
                       {"Maximum Solos in use\r\nUnsolo some other Aux or Matrix outputs to solo this channel", 2}}));
  ASSERT_TRUE(close);
  close();
  // With a monitor input free the same key solos.
  ModelScreenHooks.MonitorMatrixUnusedInputs = [] { return 1; };
  Tap(f, key);
  ServiceRTControls();
  EXPECT_EQ(solo->OutputValue, 1);
  EXPECT_EQ(key->Value(), 1);
  // Switching it off is never refused, also when the resources are gone.
  ModelScreenHooks.MonitorMatrixUnusedInputs = nullptr;
  Tap(f, key);
  ServiceRTControls();
  EXPECT_EQ(solo->OutputValue, 0);
  EXPECT_EQ(boxes.size(), 1u);
}

// A finger moving after a touch slides the control it touched, where the
// strip lets that control take touches; otherwise the move does nothing.
TEST_F(StripTouch, AFingerMovingSlidesTheTouchedControl) {
  TInputChannelForm* f = Strip(3);
  bank->AssignedStrip = 3;
  tVSlider32* fader = f->FaderMuteFrame->Fader;
  tController* level = TChannelForm::BoundController(fader);
  ASSERT_NE(level, nullptr);
  const ui::TPoint o = fader->Parent()->FormOrigin();
  const ui::TPoint self = f->FormOrigin();
  const int x = o.X - self.X + fader->Left() + fader->Width() / 2, y = o.Y - self.Y + fader->Top() + fader->Height() / 2;
  const int before = fader->Value();
  for (bool allowed : {false, true}) {
    f->AllowFaderTouch = allowed;
    Send(f, x, y, ui::tsTouch);
    for (int step = 1; step <= 4; ++step) Send(f, x, y - 15 * step, ui::tsMove);
    Send(f, x, y - 60, ui::tsRelease);
    Took();
    if (!allowed) {
      EXPECT_EQ(fader->Value(), before) << "a fader belongs to the surface unless the strip says so";
      EXPECT_EQ(fader->TouchCount, 0);
    } else {
      EXPECT_GT(fader->Value(), before);
      EXPECT_EQ(level->NextValue, fader->CurveValue());
    }
  }
}

}  // namespace
