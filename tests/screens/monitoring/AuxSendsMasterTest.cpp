// The grid of send nodes inside the "Aux Nodes" panel, as the operator meets
// it: made again for each mode and range at the panel's top, its nodes bound
// to the sends of one channel or of every input (or group) to one aux, sends
// that pass no signal greyed, nodes selected and highlighted by touching
// them, a touch on another node ending the last one's solo and bypass, the
// other mode following the node touched, and processing asked for and
// given per source channel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/modules/SendModules.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/monitoring/AuxNodeExpanded.h"
#include "screens/monitoring/AuxNodes.h"
#include "screens/monitoring/AuxSendsMaster.h"
#include "screens/monitoring/AuxSendsPanels.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "snapshots/PivexProcessors.h"
#include "support/ConsoleFixture.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

namespace {

using M = TSendDisplayMode;
using R = TRangeDisplayMode;

class AuxSendsMasterView : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    FreeCommandList();
    ResetAuxNodesState();
    RegisterAuxNodesCommands();
    InstallAuxSendsPanels();
    InstallPivexProcessors();
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    savedScreen = ScreenForms[0];
    ScreenForms[0] = screen.get();
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      sent.emplace_back(id, sub, index, value);
    };
  }
  void Make(int Inputs, int Auxes, int Groups) {
    tConsoleRec rec;
    rec.nInputs[0] = uint16_t(Inputs);
    rec.nAuxes[0] = uint16_t(Auxes);
    rec.nGroups[0] = uint16_t(Groups);
    Build(rec);
    TheConsole->CreateModules();
  }
  void TearDown() override {
    if (AuxNodesPanel) AuxNodesPanel->FormClose();
    sys::ProcessMessages();
    SetTouchTurnControl(nullptr, nullptr, nullptr);
    ScreenForms[0] = savedScreen;
    screen.reset();
    NetworkLayerHooks.SendCommand = nullptr;
    NetworkLayerHooks.SendPanelCommand = nullptr;
    ModelScreenHooks.ShowAuxSendNodes = nullptr;
    ScreenLayerHooks.FlashAuxNodes = nullptr;
    FreeCommandList();
    ResetAuxNodesState();
    ConsoleWorld::TearDown();
  }
  // The panel opened at a channel (its mode follows the channel's kind).
  TAuxSendsMasterForm* Open(tChannel* Shown) {
    CommandList->Execute(2105, 0, Shown->ID(), 1, true);
    return AuxNodesPanel ? AuxNodesPanel->AuxSendsForm : nullptr;
  }
  static tChannel* Nth(uint8_t g, int i) { return tConsole::FindGroup(g)->Channel(i); }
  // Input n (0-based) through the input groups.
  static tChannel* Input(int n) { return AuxNodesSourceChannel(R::Display128, n); }
  // A finger on the node, as the main screen hands it to the panel (in the
  // panel's coordinates).
  static void Touch(TAuxSendsMasterForm* v, int Node, int State) {
    const tIndicator32* g = v->Nodes[size_t(Node)].Gain;
    const int x = v->Left() + g->Left() + g->Width() / 2, y = v->Top() + g->Top() + g->Height() / 2;
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(State), sys::LPARAM(uint32_t(y) << 16 | uint32_t(x)), 0};
    AuxNodesPanel->WndProc(m);
  }
  static void Tap(TAuxSendsMasterForm* v, int Node) {
    Touch(v, Node, ui::tsTouch);
    Touch(v, Node, ui::tsRelease);
    Settle();
  }
  // The controllers take what was written and the controls bound to them
  // show it, as the next tick would.
  static void Settle() {
    ProcessQueuedInputs();
    tRTControl* c = nullptr;
    while (ChangedQueue().Retrieve(c))
      for (int i = 0; i < c->Tallys.Count(); ++i)
        if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
  }
  static void Press(tKXButton32* b, int Value) {
    b->SetValue(Value);
    b->OnChange(b);
    Settle();
  }
  static int Grids(TAuxNodesForm* p) {
    int n = 0;
    for (int i = 0; i < p->ComponentCount(); ++i) n += dynamic_cast<TAuxSendsMasterForm*>(p->Components(i)) ? 1 : 0;
    return n;
  }

  std::unique_ptr<ui::TForm> screen;
  ui::TCustomForm* savedScreen = nullptr;
  std::vector<std::tuple<int, int, int, int>> sent;
};

// Each mode and range gives its nodes, rows and height; each node is bound to
// the send it stands for, the per-aux nodes to their source channel's send to
// the bound aux; groups take no processing.
TEST_F(AuxSendsMasterView, TheGridIsSizedAndBoundForEachModeAndRange) {
  Make(140, 136, 6);
  struct {
    M Mode;
    R Range;
    tChannel* Shown;
    size_t Nodes;
    int Rows;
    int Node;
    tChannel* Source;
    tChannel* Aux;
    bool Processing;
  } const cases[] = {
      {M::DisplayPerChannel, R::Display128, Input(3), 128, 11, 0, Input(3), Nth(cgAuxOutputs, 0), true},
      {M::DisplayPerChannel, R::Display256, Input(3), 8, 1, 7, Input(3), Nth(cgAuxOutputs, 135), true},
      {M::DisplayPerChannel, R::Display128, Nth(cgGroupOutputs, 1), 128, 11, 9, Nth(cgGroupOutputs, 1),
       Nth(cgAuxOutputs, 9), false},
      {M::DisplayPerAuxBuss, R::Display128, Nth(cgAuxOutputs, 4), 128, 11, 5, Input(5), Nth(cgAuxOutputs, 4), true},
      // Node 0 is input 129; the count is the inputs less 128.
      {M::DisplayPerAuxBuss, R::Display256, Nth(cgAuxOutputs, 4), 12, 1, 0, Input(128), Nth(cgAuxOutputs, 4), true},
      {M::DisplayPerAuxBuss, R::Display256, Nth(cgAuxOutputs, 130), 12, 1, 11, Input(139), Nth(cgAuxOutputs, 130),
       true},
      {M::DisplayPerAuxBuss, R::DisplayGroups, Nth(cgAuxOutputs, 4), 6, 1, 2, Nth(cgGroupOutputs, 2),
       Nth(cgAuxOutputs, 4), false},
  };
  CommandList->Execute(2105, 0, 0, 1, true);
  TAuxNodesForm* p = AuxNodesPanel;
  ASSERT_NE(p, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Mode) << "/" << int(c.Range) << " node " << c.Node);
    p->SetDisplayMode(c.Mode);
    p->SetRangeMode(c.Range);
    p->SetChannel(c.Shown);
    TAuxSendsMasterForm* v = p->AuxSendsForm;
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Grids(p), 1) << "one grid at a time";
    EXPECT_EQ(v->Parent(), p);
    EXPECT_EQ(v->Left(), 0);
    EXPECT_EQ(v->Top(), 24);
    EXPECT_TRUE(v->Visible());
    EXPECT_EQ(v->ActiveDisplayMode, c.Mode);
    EXPECT_EQ(v->ChannelOffset, c.Range == R::Display256 ? 128 : 0);
    EXPECT_EQ(v->Nodes.size(), c.Nodes);
    EXPECT_EQ(v->Rows, c.Rows);
    EXPECT_EQ(v->TopRow, 0);
    // The grid fills the panel between its title and its keys.
    EXPECT_EQ(v->Top() + v->Height(), p->Height() - 30);
    tAuxSendModule* m = v->NodeSend(c.Node);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Parent, c.Source);
    EXPECT_EQ(m->ID.Band, uint8_t(c.Aux->ID() & 0xFF));
    EXPECT_EQ(m, p->NodeSend(c.Node)) << "the panel and its grid mean the same send";
    EXPECT_EQ(TChannelForm::BoundController(v->Nodes[size_t(c.Node)].On), m->OnControl);
    EXPECT_EQ(v->AddProcessingButton->Visible(), c.Processing);
    if (c.Mode == M::DisplayPerAuxBuss) {
      EXPECT_EQ(v->Nodes[size_t(c.Node)].Label->Caption(), c.Source->Title()) << "the node names its channel";
    }
    EXPECT_FALSE(v->CloseButton->Visible());
    EXPECT_FALSE(v->ExpCopyToButton->Visible());
  }
}

// Sends that pass no signal are grey with the dim rotary background; a send
// given to KLANG while KLANG is bypassed is heard by its KLANG level and on.
TEST_F(AuxSendsMasterView, ASendThatPassesNoSignalLooksInactive) {
  Make(4, 4, 2);
  const uint16_t options = ConsoleRec.ExternalOptions;
  struct {
    const char* Name;
    float Level, On;
    bool Klang;  // given to KLANG, KLANG enabled and bypassed
    float KlangLevel, KlangOn;
    bool Active;
  } const cases[] = {
      {"up and on", -10, 1, false, -150, 0, true},
      {"off at -150 dB though on", -150, 1, false, -150, 0, false},
      {"up but switched off", -10, 0, false, -150, 0, false},
      {"up but on 2", -10, 2, false, -150, 0, false},
      {"KLANG level and on up", -150, 0, true, -10, 1, true},
      {"KLANG level off", -10, 1, true, -150, 1, false},
      {"KLANG off", -10, 1, true, -10, 0, false},
  };
  TAuxSendsMasterForm* v = Open(Nth(cgAuxOutputs, 1));
  ASSERT_NE(v, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ConsoleRec.ExternalOptions = uint16_t(c.Klang ? options | (1u << 3) | (1u << 12) : options);
    tAuxSendModule* m = v->NodeSend(2);
    ASSERT_NE(m, nullptr);
    m->KlangModeControl->SetFromSurfaceNow(false, c.Klang ? 3 : 0);
    m->GainControl->SetFromSurfaceNow(false, c.Level);
    m->OnControl->SetFromSurfaceNow(false, c.On);
    m->KlangGainControl->SetFromSurfaceNow(false, c.KlangLevel);
    m->KlangUnmuteControl->SetFromSurfaceNow(false, c.KlangOn);
    Settle();
    // Bound again (another aux and back), every node takes its look.
    AuxNodesPanel->SetChannel(Nth(cgAuxOutputs, 0));
    AuxNodesPanel->SetChannel(Nth(cgAuxOutputs, 1));
    const TAuxSendsForm::tNode& n = v->Nodes[2];
    EXPECT_EQ(n.Label->Font.Color, c.Active ? gfx::TColor(0xFFFFFF) : gfx::TColor(0xA0A0A0));
    EXPECT_EQ(n.PrePost->Font.Color, c.Active ? gfx::TColor(0xFFFFFF) : gfx::TColor(0xC0C0C0));
    EXPECT_EQ(n.Readout->BorderColour2(), c.Active ? gfx::TColor(0xD3CBCB) : gfx::TColor(0xB8ABAB));
    EXPECT_EQ(n.Gain->Background(), c.Active ? v->Image_AuxSendExpGain_On.get() : v->Image_AuxSendExpGain_Off.get());
  }
  ConsoleRec.ExternalOptions = options;
  // Moved on the engine's side, the level's tally alone turns the look.
  tAuxSendModule* m = v->NodeSend(1);
  m->OnControl->SetFromSurfaceNow(false, 1);
  m->GainControl->SetFromSurfaceNow(false, -10);
  Settle();
  EXPECT_EQ(v->Nodes[1].Gain->Background(), v->Image_AuxSendExpGain_On.get());
  m->GainControl->SetFromSurfaceNow(false, -150);
  Settle();
  EXPECT_EQ(v->Nodes[1].Gain->Background(), v->Image_AuxSendExpGain_Off.get());
  EXPECT_EQ(v->Nodes[1].Label->Font.Color, gfx::TColor(0xA0A0A0));
  // A safe node's name is red whatever its look.
  m->SafeControl->SetFromSurfaceNow(false, 1);
  Settle();
  EXPECT_EQ(v->Nodes[1].Label->Font.Color, gfx::TColor(216));
}

// Touching nodes makes the panel's touch-turn selection, shown on the nodes;
// "single" keeps one; "solo node" or a processing mode leave it alone.
TEST_F(AuxSendsMasterView, TouchedNodesMakeTheSelection) {
  Make(8, 4, 2);
  TAuxSendsMasterForm* v = Open(Nth(cgAuxOutputs, 0));
  ASSERT_NE(v, nullptr);
  TAuxNodesForm* p = AuxNodesPanel;
  Tap(v, 2);
  EXPECT_EQ(AuxNodesSelection, std::bitset<256>(0b100));
  EXPECT_EQ(TouchTurnTarget(), p->TouchTurnRotary);
  EXPECT_EQ(v->Nodes[2].Gain->GlyphIndex(), 1) << "the panel's own rotary drives it";
  EXPECT_EQ(v->LastSelectedSendIndex, 2);
  EXPECT_TRUE(v->PivexHighlightBevel->Visible());
  EXPECT_EQ(p->HighlightedNode, 2);
  EXPECT_TRUE(p->BringToSurfaceButton->Enabled());
  EXPECT_TRUE(p->AssignClearButton->Enabled());
  Tap(v, 5);
  EXPECT_EQ(AuxNodesSelection, std::bitset<256>(0b100000));
  EXPECT_EQ(v->Nodes[2].Gain->GlyphIndex(), 0);
  EXPECT_EQ(v->Nodes[5].Gain->GlyphIndex(), 1);
  // Another control takes the surface's rotary: the node shows it.
  auto* other = new tRotary32(screen.get());
  SetTouchTurnControl(other, nullptr, nullptr);
  v->RefreshSendHighlights();
  EXPECT_EQ(v->Nodes[5].Gain->GlyphIndex(), 3);
  Tap(v, 5);
  EXPECT_TRUE(AuxNodesSelection.none());
  EXPECT_EQ(v->Nodes[5].Gain->GlyphIndex(), 0);
  EXPECT_FALSE(p->AssignClearButton->Enabled());
  struct {
    const char* Name;
    tKXButton32* Key;
  } const held[] = {{"solo node", v->AuxSendSoloButton},
                    {"bypass", v->BypassProcessingButton},
                    {"remove", v->RemoveProcessingButton}};
  for (const auto& h : held) {
    SCOPED_TRACE(h.Name);
    Press(h.Key, 1);
    Tap(v, 3);
    EXPECT_TRUE(AuxNodesSelection.none());
    Press(h.Key, 0);
    if (v->ConfirmForm) v->ConfirmForm->ButtonChange(v->ConfirmForm->NoButton);
  }
  Tap(v, 3);
  EXPECT_EQ(AuxNodesSelection, std::bitset<256>(0b1000));
  // The grid's keys answer a finger on the panel too.
  tKXButton32* solo = v->AuxSendSoloButton;
  const int x = v->Left() + solo->Left() + 5, y = v->Top() + solo->Top() + 5;
  for (int state : {ui::tsTouch, ui::tsRelease}) {
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(x, y), 0};
    AuxNodesPanel->WndProc(m);
  }
  EXPECT_EQ(solo->Value(), 1);
  sys::ProcessMessages();
}

// Touching a second node ends the first node's solo and Pivex bypass before
// the touch acts.
TEST_F(AuxSendsMasterView, TouchingAnotherNodeEndsTheLastOnesSoloAndBypass) {
  Make(8, 4, 2);
  TAuxSendsMasterForm* v = Open(Nth(cgAuxOutputs, 2));
  ASSERT_NE(v, nullptr);
  Tap(v, 0);
  tAuxSendModule* first = v->NodeSend(0);
  first->NodeSoloControl->SetFromSurfaceNow(false, 1);
  first->PivexInsertControl->SetFromSurfaceNow(false, 1);
  Settle();
  Tap(v, 0);
  EXPECT_EQ(first->NodeSoloControl->OutputValue, 1) << "the same node keeps them";
  EXPECT_EQ(first->PivexInsertControl->OutputValue, 1);
  Tap(v, 4);
  EXPECT_EQ(first->NodeSoloControl->OutputValue, 0);
  EXPECT_EQ(first->PivexInsertControl->OutputValue, 2);
  EXPECT_EQ(v->LastSelectedSendIndex, 4);
}

// With follow selection on, the node touched in one mode is what the other
// mode shows next: aux 5's node makes aux 5 the aux shown per aux.
TEST_F(AuxSendsMasterView, TheOtherModeShowsTheNodeTouched) {
  Make(8, 8, 2);
  TAuxSendsMasterForm* v = Open(Input(1));
  ASSERT_NE(v, nullptr);
  TAuxNodesForm* p = AuxNodesPanel;
  Tap(v, 4);
  p->DisplayAuxBussButton->SetValue(1);
  p->DisplayAuxBussButton->OnChange(p->DisplayAuxBussButton);
  EXPECT_EQ(p->Channel, Nth(cgAuxOutputs, 4));
  v = p->AuxSendsForm;
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->ActiveDisplayMode, M::DisplayPerAuxBuss);
  EXPECT_EQ(v->Channel, Nth(cgAuxOutputs, 4));
  Tap(v, 6);
  p->DisplayInputButton->SetValue(1);
  p->DisplayInputButton->OnChange(p->DisplayInputButton);
  EXPECT_EQ(p->Channel, Input(6));
  EXPECT_EQ(p->AuxSendsForm->Channel, Input(6));
  // A range change keeps the selection but makes the grid again.
  v = p->AuxSendsForm;
  Tap(v, 2);
  ASSERT_EQ(AuxNodesSelection, std::bitset<256>(0b100));
  p->SetDisplayMode(M::DisplayPerAuxBuss);
  EXPECT_TRUE(AuxNodesSelection.none()) << "a mode change empties it";
  Tap(p->AuxSendsForm, 1);
  p->DisplayGroupsAuxButton->SetValue(1);
  p->DisplayGroupsAuxButton->OnChange(p->DisplayGroupsAuxButton);
  EXPECT_EQ(AuxNodesSelection, std::bitset<256>(0b10));
  EXPECT_EQ(Grids(p), 1);
  EXPECT_EQ(p->AuxSendsForm->Nodes.size(), 2u);
  EXPECT_EQ(p->AuxSendsForm->Nodes[1].Gain->GlyphIndex(), 1);
}

// Per aux, processing is asked for with the source channel's name and given
// by 450/1 and 450/9 with the zero-based aux and the input.
TEST_F(AuxSendsMasterView, ProcessingPerAuxAsksThenGivesTheCommands) {
  Make(8, 8, 2);
  TAuxSendsMasterForm* v = Open(Nth(cgAuxOutputs, 3));
  ASSERT_NE(v, nullptr);
  Input(2)->DataRec.Title = "Snare";
  Press(v->AddProcessingButton, 1);
  Tap(v, 2);
  ASSERT_NE(v->ConfirmForm, nullptr);
  ASSERT_GE(v->ConfirmForm->MessageLines().size(), 2u);
  EXPECT_EQ(v->ConfirmForm->MessageLines()[0], "Do you want to add processing to this node?");
  EXPECT_NE(v->ConfirmForm->MessageLines()[1].find("Snare to "), std::string::npos)
      << v->ConfirmForm->MessageLines()[1];
  v->ConfirmForm->ButtonChange(v->ConfirmForm->YesButton);
  EXPECT_EQ(v->ConfirmForm, nullptr);
  EXPECT_TRUE(v->AddProcessingButton->Enabled());
  tAuxSendModule* send = v->NodeSend(2);
  EXPECT_EQ(send->PivexInsertControl->OutputValue, 2);
  const int aux = int(Nth(cgAuxOutputs, 3)->ID() & 0xFF);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_tuple(450, 1, aux, int(Input(2)->ID())));
  Press(v->AddProcessingButton, 0);
  Press(v->RemoveProcessingButton, 1);
  Tap(v, 2);
  ASSERT_NE(v->ConfirmForm, nullptr);
  v->ConfirmForm->ButtonChange(v->ConfirmForm->YesButton);
  EXPECT_EQ(send->PivexInsertControl->OutputValue, 0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], std::make_tuple(450, 9, aux, int(Input(2)->ID())));
  sys::ProcessMessages();
}

// A node with processing opens its own panel on the bays whose strips show
// its channel, and its frame turns when that panel is open; a node without
// closes them; "bring to surface" does the same for the highlighted node.
TEST_F(AuxSendsMasterView, TouchedNodesOpenTheirPanelsOnTheBays) {
  const tChannelFormHooks savedHooks = ChannelFormHooks;
  InstallStripScreens();
  InstallAuxNodeExpanded();
  Make(8, 8, 2);
  ui::TForm bay(nullptr);
  bay.SetBounds(0, 0, kScreenWidth, 768);
  auto* strip = new TInputChannelForm(&bay, 1);
  strip->nStrip = 3;
  strip->SetChannel(Input(3));
  strip->SetBounds(170, 0, 85, 768);
  strip->SetParent(&bay);
  ChannelFormHooks.SurfaceStripForms = [&](int Screen) {
    std::vector<TChannelForm*> strips(12, nullptr);
    if (Screen == 1) strips[2] = strip;
    return strips;
  };
  std::vector<tChannel*> brought;
  ModelSurfaceHooks.BringChannelToSurface = [&](tChannel* c) { brought.push_back(c); };
  TAuxSendsMasterForm* v = Open(Nth(cgAuxOutputs, 1));
  ASSERT_NE(v, nullptr);
  tAuxSendModule* node = v->NodeSend(3);
  CommandList->Execute(450, 1, node->ID.Band, Input(3)->ID(), false);
  Settle();
  ASSERT_EQ(node->PivexInsertControl->OutputValue, 2);
  auto panel = [] { return dynamic_cast<TAuxNodeExpandedForm*>(ScreenPanel(1, tStripPanel::AuxNode)); };
  Tap(v, 3);
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(panel()->AuxSendModule, node);
  EXPECT_EQ(ScreenPanel(2, tStripPanel::AuxNode), nullptr) << "no strip of that bay shows the channel";
  EXPECT_EQ(v->PivexHighlightBevel->BorderColour1(), gfx::TColor(0xFF00FF)) << "its own panel is open";
  Tap(v, 4);
  sys::ProcessMessages();
  EXPECT_EQ(panel(), nullptr);
  EXPECT_EQ(v->PivexHighlightBevel->BorderColour1(), gfx::TColor(0xC080C0));
  Tap(v, 3);
  Tap(v, 3);
  ASSERT_NE(panel(), nullptr);
  panel()->FormClose();
  sys::ProcessMessages();
  ASSERT_EQ(panel(), nullptr);
  AuxNodesPanel->BringToSurfaceButton->SetValue(1);
  AuxNodesPanel->BringToSurfaceButton->OnChange(AuxNodesPanel->BringToSurfaceButton);
  EXPECT_EQ(brought, std::vector<tChannel*>{Input(3)});
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(panel()->AuxSendModule, node);
  // Closed, the grid takes the panel showing its highlighted node with it.
  CommandList->Execute(2105, 0, 0, 0, true);
  sys::ProcessMessages();
  EXPECT_EQ(panel(), nullptr);
  FreeScreenPanels();
  OpenPanels().Closed<IAuxSendProcessing>(OpenPanels().Find<IAuxSendProcessing>());
  StripPanelFactories = tStripPanelFactories();
  ModelSurfaceHooks.BringChannelToSurface = nullptr;
  ChannelFormHooks = savedHooks;
}

// A send given to KLANG per aux: its level and on become the KLANG ones of
// the same source channel and aux, its pan goes.
TEST_F(AuxSendsMasterView, AKlangNodeTakesItsKlangLevelAndOn) {
  tConsoleRec rec;
  rec.nInputs[0] = 4;
  rec.nAuxes[1] = 2;  // stereo auxes: their mono inputs' sends pan
  Build(rec);
  TheConsole->CreateModules();
  const uint16_t options = ConsoleRec.ExternalOptions;
  ConsoleRec.ExternalOptions = uint16_t(options | (1u << 3));
  TAuxSendsMasterForm* v = Open(Nth(cgAuxOutputs, 1));
  ASSERT_NE(v, nullptr);
  tAuxSendModule* m = v->NodeSend(2);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(v->Nodes[2].Pan->Visible());
  EXPECT_FALSE(v->Nodes[2].Unit->Visible());
  Press(v->KlangSelectButton, 1);
  Tap(v, 2);
  EXPECT_EQ(m->KlangModeControl->OutputValue, 3);
  EXPECT_TRUE(v->Nodes[2].Klang->Visible());
  EXPECT_FALSE(v->Nodes[2].Pan->Visible());
  EXPECT_EQ(TChannelForm::BoundController(v->Nodes[2].Gain), m->KlangGainControl);
  EXPECT_EQ(TChannelForm::BoundController(v->Nodes[2].On), m->KlangUnmuteControl);
  Tap(v, 2);
  EXPECT_EQ(m->KlangModeControl->OutputValue, 0);
  EXPECT_EQ(TChannelForm::BoundController(v->Nodes[2].Gain), m->GainControl);
  EXPECT_TRUE(v->Nodes[2].Pan->Visible());
  ConsoleRec.ExternalOptions = options;
}

// While a surface is in 2nd function the selected nodes show what the
// touch-turn rotary and key drive now: the pan, and a raised, framed
// pre/post key; a touch on the grid takes the rotary back for them.
TEST_F(AuxSendsMasterView, SelectedNodesShowWhatTheRotaryDrives) {
  tConsoleRec rec;
  rec.nInputs[0] = 4;
  rec.nAuxes[1] = 1;
  Build(rec);
  TheConsole->CreateModules();
  bool function2 = false;
  const auto savedFunction2 = ChannelFormHooks.Function2Active;
  ChannelFormHooks.Function2Active = [&](int Surface) { return Surface == 2 && function2; };
  TAuxSendsMasterForm* v = Open(Nth(cgAuxOutputs, 0));
  ASSERT_NE(v, nullptr);
  Tap(v, 1);
  const int readout = v->Nodes[1].Readout->Top();
  struct {
    bool Function2;
    int Node, Gain, Pan, PrePostTop, PrePostHeight, Border;
  } const cases[] = {
      {false, 1, 1, 0, readout - 15, 14, 0},
      {true, 1, 3, 1, readout - 18, 16, 1},
      {true, 0, 0, 0, readout - 15, 14, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Function2 << " node " << c.Node);
    function2 = c.Function2;
    // The surface tells the open panel, as its 2nd-function key does.
    OpenPanels().Find<IAuxNodesPanel>()->Function2Changed(c.Function2);
    const TAuxSendsForm::tNode& n = v->Nodes[size_t(c.Node)];
    EXPECT_EQ(n.Gain->GlyphIndex(), c.Gain);
    EXPECT_EQ(n.Pan->GlyphIndex(), c.Pan);
    EXPECT_EQ(n.PrePost->Top(), c.PrePostTop);
    EXPECT_EQ(n.PrePost->Height(), c.PrePostHeight);
    EXPECT_EQ(n.PrePost->BorderSize(), c.Border);
  }
  auto* other = new tRotary32(screen.get());
  SetTouchTurnControl(other, nullptr, nullptr);
  Touch(v, 3, ui::tsTouch);
  Touch(v, 3, ui::tsRelease);
  EXPECT_EQ(TouchTurnTarget(), AuxNodesPanel->TouchTurnRotary);
  ChannelFormHooks.Function2Active = savedFunction2;
}

// Mono and stereo inputs follow each other on the grid per aux, each node
// bound to its own input's send.
TEST_F(AuxSendsMasterView, MonoAndStereoInputsFollowEachOther) {
  tConsoleRec rec;
  rec.nInputs[0] = 3;
  rec.nInputs[1] = 2;
  rec.nAuxes[0] = 2;
  Build(rec);
  TheConsole->CreateModules();
  TAuxSendsMasterForm* v = Open(Nth(cgAuxOutputs, 1));
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->Nodes.size(), 5u);
  for (int node = 0; node < 5; ++node) {
    SCOPED_TRACE(node);
    tAuxSendModule* m = v->NodeSend(node);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Parent, Input(node));
    EXPECT_EQ(m->ID.Band, uint8_t(Nth(cgAuxOutputs, 1)->ID() & 0xFF));
    EXPECT_EQ(m, AuxNodesPanel->NodeSend(node));
  }
  EXPECT_GT(Input(3)->ChannelStereoMode(), Input(0)->ChannelStereoMode());
}

// The main screen's open presets panel follows the channel the grid shows,
// folded as the grid is.
TEST_F(AuxSendsMasterView, ThePresetsPanelFollowsTheGridsChannel) {
  Make(4, 4, 2);
  std::vector<std::pair<int, const tConsoleList*>> handed;
  StripPanelFactories.HandOverPresetsForm = [&](TChannelForm& Strip,
                                                const std::function<bool(const tConsoleList*)>& Keeps) {
    if (Keeps(nullptr)) handed.emplace_back(Strip.Screen, Strip.Channel);
  };
  Open(Input(2));
  Open(Nth(cgAuxOutputs, 3));
  const std::vector<std::pair<int, const tConsoleList*>> want{{0, Input(2)}, {0, Nth(cgAuxOutputs, 3)}};
  EXPECT_EQ(handed, want);
  ASSERT_NE(AuxNodesPanel->AuxSendsForm, nullptr);
  EXPECT_TRUE(AuxNodesPanel->AuxSendsForm->CopyToFolded) << "per aux";
  StripPanelFactories = tStripPanelFactories();
}

// The console built again under the open panel (a session loads): the
// panel lets go of the freed aux and shows it again from the new console.
TEST_F(AuxSendsMasterView, AConsoleBuiltAgainLeavesThePanelWhole) {
  Make(4, 4, 2);
  const auto savedClose = ModelScreenHooks.CloseChannelForm;
  auto closeForm = [](tChannel*, void* Form) { static_cast<TChannelForm*>(Form)->ChannelFreed(); };
  ModelScreenHooks.CloseChannelForm = closeForm;
  TAuxSendsMasterForm* v = Open(Nth(cgAuxOutputs, 2));
  ASSERT_NE(v, nullptr);
  Tap(v, 1);
  consoletest::ResetConsoleWorld();
  ASSERT_EQ(AuxNodesPanel->AuxSendsForm, v) << "the grid stays with its panel";
  EXPECT_EQ(AuxNodesPanel->Channel, nullptr);
  EXPECT_EQ(v->Channel, nullptr);
  EXPECT_FALSE(v->Visible());
  EXPECT_EQ(AuxNodesPanel->Title(), "Aux Send Nodes");
  ModelScreenHooks.CloseChannelForm = closeForm;
  Make(4, 4, 2);
  AuxNodesPanel->RestoreLastChannel();
  EXPECT_EQ(AuxNodesPanel->Channel, Nth(cgAuxOutputs, 2));
  EXPECT_EQ(v->NodeSend(1)->Parent, Input(1));
  ModelScreenHooks.CloseChannelForm = savedClose;
}

}  // namespace
