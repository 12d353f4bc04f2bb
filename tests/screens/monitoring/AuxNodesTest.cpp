// The "Aux Nodes" panel through its command as the main menu's layout panel,
// the work surface and the console network give it: opened, closed and
// toggled (a close naming a channel never closes a panel opened by hand),
// passed on to mirrored consoles, following the assigned channel of its
// mode, sized and range-switched by the console's auxes and channels, its
// "clear" key blinking while nodes are selected, and typed gain read as the
// operator means it. Its nodes stand for the sends of the mode and range;
// the surface's touch-turn rotary and key, handed to the panel, move every
// selected node at the engine.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/ModuleEngineFixture.h"
#include "core/modules/SendModules.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/monitoring/AuxNodes.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "screens/strips/ChannelForm.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

namespace {

using R = TRangeDisplayMode;
using M = TSendDisplayMode;

TEST(AuxNodesLayout, RangesCountsAndHeightsFollowTheModeAndTheConsole) {
  struct {
    M Mode;
    R Range;
    int Auxes, Inputs, Groups;
    R Shown;
    bool Enabled256, GroupsOn;
    int Count, Rows, Height;
  } const cases[] = {
      {M::DisplayPerChannel, R::Display128, 0, 8, 4, R::Display128, false, false, 0, 1, 156},
      {M::DisplayPerChannel, R::Display128, 30, 8, 4, R::Display128, false, false, 30, 3, 272},
      {M::DisplayPerChannel, R::DisplayGroups, 30, 8, 4, R::Display128, false, false, 30, 3, 272},
      {M::DisplayPerChannel, R::Display256, 96, 200, 4, R::Display128, false, false, 96, 8, 562},
      {M::DisplayPerChannel, R::Display256, 160, 8, 4, R::Display256, true, false, 32, 3, 272},
      {M::DisplayPerChannel, R::Display128, 160, 8, 4, R::Display128, true, false, 160, 11, 736},
      {M::DisplayPerAuxBuss, R::Display128, 30, 64, 16, R::Display128, false, true, 64, 6, 446},
      {M::DisplayPerAuxBuss, R::DisplayGroups, 30, 64, 16, R::DisplayGroups, false, true, 16, 2, 214},
      {M::DisplayPerAuxBuss, R::Display256, 30, 144, 16, R::Display256, true, true, 16, 2, 214},
      {M::DisplayPerAuxBuss, R::Display128, 30, 4, 144, R::Display128, true, true, 4, 1, 156},
  };
  for (const auto& c : cases) {
    const tAuxNodesLayout l = tAuxNodesLayout::For(c.Mode, c.Range, c.Auxes, c.Inputs, c.Groups);
    SCOPED_TRACE(testing::Message() << int(c.Mode) << "/" << int(c.Range) << " " << c.Auxes << " " << c.Inputs << " "
                                    << c.Groups);
    EXPECT_EQ(l.Range, c.Shown);
    EXPECT_EQ(l.Range256Enabled, c.Enabled256);
    EXPECT_EQ(l.GroupsEnabled, c.GroupsOn);
    EXPECT_EQ(l.DisplayAuxCount, c.Count);
    EXPECT_EQ(l.Rows, c.Rows);
    EXPECT_EQ(l.Height, c.Height);
  }
}

TEST(AuxNodesGainEntry, TypedTextGivesALevelOrNothing) {
  struct {
    const char* Text;
    std::optional<double> Level;
  } const cases[] = {{"off", -150.0}, {"OFF", -150.0}, {"-6.5", -6.5}, {"0", 0.0},     {"12", 10.0},
                     {"-200", -150.0}, {"nan", -150.0}, {"abc", std::nullopt}, {"", std::nullopt}, {"3dB", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParseAuxNodeGain(c.Text), c.Level) << c.Text;
}

using AuxNodesSent = std::tuple<uint16_t, uint16_t, int32_t, int32_t, bool>;

class AuxNodesPanelTest : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    FreeCommandList();
    ResetAuxNodesState();
    RegisterAuxNodesCommands();
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    // The screen's own strips lie beneath every panel.
    base = new ui::TForm(screen.get());
    base->SetParent(screen.get());
    savedScreen = ScreenForms[0];
    ScreenForms[0] = screen.get();
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool s) {
      sent.emplace_back(id, sub, index, value, s);
    };
    tConsoleRec rec;
    rec.nInputs[0] = 8;
    rec.nAuxes[0] = 30;
    rec.nGroups[0] = 4;
    Build(rec);
  }
  void TearDown() override {
    if (AuxNodesPanel) AuxNodesPanel->FormClose();
    sys::ProcessMessages();
    SetTouchTurnControl(nullptr, nullptr, nullptr);
    ChannelFormHooks.Function2Active = nullptr;
    ModelSurfaceHooks.BringChannelToSurface = nullptr;
    ScreenForms[0] = savedScreen;
    screen.reset();
    NetworkLayerHooks.SendPanelCommand = nullptr;
    ModelScreenHooks.ShowAuxSendNodes = nullptr;
    ScreenLayerHooks.FlashAuxNodes = nullptr;
    FreeCommandList();
    ResetAuxNodesState();
    ConsoleWorld::TearDown();
  }
  static void Run(int32_t Index, int32_t Value) { CommandList->Execute(2105, 0, Index, Value, true); }
  static tChannel* Nth(uint8_t g, int i) { return tConsole::FindGroup(g)->Channel(i); }
  static void Closed() { sys::ProcessMessages(); }

  std::unique_ptr<ui::TForm> screen;
  ui::TForm* base = nullptr;
  ui::TCustomForm* savedScreen = nullptr;
  std::vector<AuxNodesSent> sent;
};

TEST_F(AuxNodesPanelTest, TheCommandIsRegisteredForMacros) {
  tCommandRec* r = CommandList->Find(2105, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Description, "Aux Nodes panel");
  EXPECT_EQ(r->MacroGroup, 202);
  EXPECT_EQ(r->MinValue, 0);
  EXPECT_EQ(r->MaxValue, 1);
}

TEST_F(AuxNodesPanelTest, OpensClosesAndTogglesAndPassesEachStepOn) {
  Run(0, -1);
  ASSERT_NE(AuxNodesPanel, nullptr);
  EXPECT_TRUE(AuxNodesPanel->OpenedManually);
  EXPECT_EQ(AuxNodesPanel->Parent(), screen.get());
  // A close naming a channel leaves the panel the operator opened.
  const int32_t input = Nth(cgInputs1, 2)->ID();
  Run(input, 0);
  ASSERT_NE(AuxNodesPanel, nullptr);
  Run(0, -1);
  Closed();
  EXPECT_EQ(AuxNodesPanel, nullptr);
  // Opened for a channel, a close naming a channel closes it.
  Run(input, 1);
  ASSERT_NE(AuxNodesPanel, nullptr);
  EXPECT_FALSE(AuxNodesPanel->OpenedManually);
  EXPECT_EQ(AuxNodesPanel->Channel, Nth(cgInputs1, 2));
  Run(input, 0);
  Closed();
  EXPECT_EQ(AuxNodesPanel, nullptr);
  // 2 brings a covered panel to the front and closes the panel on top.
  Run(0, 1);
  ASSERT_NE(AuxNodesPanel, nullptr);
  auto* other = new TTouchForm(screen.get(), "OtherPanel", 0, 100, 300, 200);
  other->SetParent(screen.get());
  other->Show();
  ASSERT_FALSE(AuxNodesPanel->IsOnTop());
  Run(0, 2);
  ASSERT_NE(AuxNodesPanel, nullptr);
  EXPECT_TRUE(AuxNodesPanel->IsOnTop());
  Run(0, 2);
  Closed();
  EXPECT_EQ(AuxNodesPanel, nullptr);
  const std::vector<AuxNodesSent> want{{2105, 0, 0, 1, false},     {2105, 0, input, 0, false}, {2105, 0, 0, 0, false},
                                       {2105, 0, input, 1, false}, {2105, 0, input, 0, false}, {2105, 0, 0, 1, false},
                                       {2105, 0, 0, 2, false},     {2105, 0, 0, 2, false}};
  EXPECT_EQ(sent, want);
}

TEST_F(AuxNodesPanelTest, APeersCommandIsNotPassedBack) {
  CommandList->Execute(2105, 0, 0, 1, false);
  ASSERT_NE(AuxNodesPanel, nullptr);
  EXPECT_TRUE(sent.empty());
}

TEST_F(AuxNodesPanelTest, AnAuxOpensThePerAuxModeAndTheTitleNamesTheChannel) {
  Nth(cgAuxOutputs, 4)->DataRec.Title = "Wedge 5";
  Run(Nth(cgAuxOutputs, 4)->ID(), 1);
  ASSERT_NE(AuxNodesPanel, nullptr);
  EXPECT_EQ(AuxNodesDisplayMode, TSendDisplayMode::DisplayPerAuxBuss);
  EXPECT_EQ(AuxNodesPanel->Title(), "Aux Send Nodes for Aux 5 - Wedge 5");
  EXPECT_EQ(AuxNodesPanel->DisplayAuxCount, 8);
  EXPECT_EQ(AuxNodesPanel->Height(), 98 + 58);
  EXPECT_TRUE(AuxNodesPanel->DisplayAuxBussButton->Value());
  EXPECT_FALSE(AuxNodesPanel->DisplayInputButton->Value());
  EXPECT_TRUE(AuxNodesPanel->DisplayGroupsAuxButton->Enabled());
  // In this mode an input channel is not taken.
  AuxNodesPanel->SetChannel(Nth(cgInputs1, 0));
  EXPECT_EQ(AuxNodesPanel->Channel, Nth(cgAuxOutputs, 4));
  // Back to the channel's sends: the groups range falls away.
  AuxNodesPanel->DisplayGroupsAuxButton->SetValue(1);
  AuxNodesPanel->DisplayGroupsAuxButton->OnChange(AuxNodesPanel->DisplayGroupsAuxButton);
  EXPECT_EQ(AuxNodesRange, TRangeDisplayMode::DisplayGroups);
  EXPECT_EQ(AuxNodesPanel->DisplayAuxCount, 4);
  AuxNodesPanel->DisplayInputButton->OnChange(AuxNodesPanel->DisplayInputButton);
  EXPECT_EQ(AuxNodesDisplayMode, TSendDisplayMode::DisplayPerChannel);
  EXPECT_EQ(AuxNodesRange, TRangeDisplayMode::Display128);
  EXPECT_FALSE(AuxNodesPanel->DisplayGroupsAuxButton->Enabled());
  EXPECT_EQ(AuxNodesPanel->Channel, nullptr);
  EXPECT_EQ(AuxNodesPanel->Title(), "Aux Send Nodes");
  EXPECT_TRUE(AuxNodesPanel->SelectChannelPromptLabel->Visible());
  EXPECT_EQ(AuxNodesPanel->SelectChannelPromptLabel->Caption(), "Please select an input or group channel");
  EXPECT_EQ(AuxNodesPanel->DisplayAuxCount, 30);
  EXPECT_EQ(AuxNodesPanel->Height(), 98 + 3 * 58);
  AuxNodesPanel->SetChannel(Nth(cgAuxOutputs, 0));
  EXPECT_EQ(AuxNodesPanel->Channel, nullptr);
  AuxNodesPanel->SetChannel(Nth(cgGroupOutputs, 1));
  EXPECT_EQ(AuxNodesPanel->Title(), "Aux Send Nodes for Group 2 - Grp 2");
  AuxNodesPanel->SetChannel(Nth(cgInputs1, 6));
  EXPECT_EQ(AuxNodesPanel->Title(), "Aux Send Nodes for Channel 7 - Ch 7");
}

TEST_F(AuxNodesPanelTest, ThePanelFollowsTheChannelAssignedOnTheSurface) {
  // Closed, an assignment opens nothing.
  TheConsole->SetLastAssignedChannel(Nth(cgInputs1, 3), 1);
  EXPECT_EQ(AuxNodesPanel, nullptr);
  Run(0, 1);
  ASSERT_NE(AuxNodesPanel, nullptr);
  TheConsole->SetLastAssignedChannel(Nth(cgInputs1, 3), 1);
  EXPECT_EQ(AuxNodesPanel->Channel, Nth(cgInputs1, 3));
  TheConsole->SetLastAssignedChannel(Nth(cgGroupOutputs, 2), 0);
  EXPECT_EQ(AuxNodesPanel->Channel, Nth(cgGroupOutputs, 2));
  // An aux is not a channel with sends: the channel mode keeps the group.
  TheConsole->SetLastAssignedChannel(Nth(cgAuxOutputs, 1), 1);
  EXPECT_EQ(AuxNodesPanel->Channel, Nth(cgGroupOutputs, 2));
  AuxNodesPanel->SetDisplayMode(TSendDisplayMode::DisplayPerAuxBuss);
  TheConsole->SetLastAssignedChannel(Nth(cgAuxOutputs, 1), 1);
  EXPECT_EQ(AuxNodesPanel->Channel, Nth(cgAuxOutputs, 1));
  TheConsole->SetLastAssignedChannel(Nth(cgInputs1, 0), 1);
  EXPECT_EQ(AuxNodesPanel->Channel, Nth(cgAuxOutputs, 1));
}

TEST_F(AuxNodesPanelTest, TheNextPanelOpensWithTheLastModeAndChannel) {
  Run(Nth(cgAuxOutputs, 9)->ID(), 1);
  Run(0, 0);
  Closed();
  ASSERT_EQ(AuxNodesPanel, nullptr);
  Run(0, 1);
  ASSERT_NE(AuxNodesPanel, nullptr);
  EXPECT_EQ(AuxNodesPanel->Channel, Nth(cgAuxOutputs, 9));
  EXPECT_EQ(AuxNodesPanel->Title(), "Aux Send Nodes for Aux 10 - Aux 10");
}

TEST_F(AuxNodesPanelTest, ClearBlinksWhileNodesAreSelectedAndEmptiesTheSelection) {
  Run(0, 1);
  ASSERT_NE(AuxNodesPanel, nullptr);
  tKXButton32* clear = AuxNodesPanel->AssignClearButton;
  EXPECT_FALSE(clear->Enabled());
  AuxNodesPanel->Flash(true);
  EXPECT_EQ(clear->Value(), 0);
  AuxNodesSelection.set(3);
  AuxNodesSelection.set(17);
  AuxNodesPanel->CheckAssignClear();
  ASSERT_TRUE(clear->Enabled());
  // The main form's 100 ms tick turns the blink phase every fourth tick
  // (from dark: an earlier test may have left the phase lit).
  FlashPhase = false;
  {
    TMasterForm form;
    for (int tick = 0; tick < 12; ++tick) {
      form.RepeatTimerEvent();
      EXPECT_EQ(clear->Value(), FlashPhase ? 1 : 0) << "tick " << tick;
    }
  }
  clear->OnChange(clear);
  EXPECT_TRUE(AuxNodesSelection.none());
  EXPECT_FALSE(clear->Enabled());
  EXPECT_EQ(clear->Value(), 0);
  // "single" going down empties the selection too; a mode change does.
  AuxNodesSelection.set(1);
  AuxNodesPanel->AssignSingleButton->SetValue(0);
  AuxNodesPanel->AssignSingleButton->OnChange(AuxNodesPanel->AssignSingleButton);
  EXPECT_FALSE(AuxNodesSingle);
  EXPECT_TRUE(AuxNodesSelection.any());
  AuxNodesPanel->AssignSingleButton->SetValue(1);
  AuxNodesPanel->AssignSingleButton->OnChange(AuxNodesPanel->AssignSingleButton);
  EXPECT_TRUE(AuxNodesSingle);
  EXPECT_TRUE(AuxNodesSelection.none());
  AuxNodesSelection.set(1);
  AuxNodesPanel->SetDisplayMode(TSendDisplayMode::DisplayPerAuxBuss);
  EXPECT_TRUE(AuxNodesSelection.none());
}

TEST_F(AuxNodesPanelTest, ThePanelStaysOnItsScreenWhenItGrows) {
  Run(0, 1);
  ASSERT_NE(AuxNodesPanel, nullptr);
  AuxNodesPanel->SetBounds(0, 700, AuxNodesPanel->Width(), AuxNodesPanel->Height());
  AuxNodesPanel->ConfigureForMode();
  EXPECT_EQ(AuxNodesPanel->Top() + AuxNodesPanel->Height(), 768);
  AuxNodesPanel->SetBounds(0, 0, AuxNodesPanel->Width(), AuxNodesPanel->Height());
  AuxNodesPanel->ConfigureForMode();
  EXPECT_EQ(AuxNodesPanel->Top(), 33);
}

TEST_F(AuxNodesPanelTest, ThePanelLooksAsTheOperatorExpectsInBothModes) {
  Nth(cgInputs1, 0)->DataRec.Title = "Kick";
  Nth(cgAuxOutputs, 2)->DataRec.Title = "IEM Bass";
  TheConsole->CreateModules();
  // With a node selected the gain entry shows and "bring to surface" is
  // enabled.
  struct {
    tChannel* Channel;
    int Selected;
    const char* Picture;
  } const cases[] = {{Nth(cgInputs1, 0), 3, "aux_nodes_per_channel"}, {Nth(cgAuxOutputs, 2), -1, "aux_nodes_per_aux"}};
  for (const auto& c : cases) {
    Run(c.Channel->ID(), 1);
    ASSERT_NE(AuxNodesPanel, nullptr);
    if (c.Selected >= 0) AuxNodesPanel->SetAssignedSend(c.Selected);
    AuxNodesPanel->SetParent(nullptr);
    AuxNodesPanel->Show();
    AuxNodesPanel->PaintAll();
    EXPECT_TRUE(
        testsupport::MatchesReference(AuxNodesPanel->Surface(), "tests/screens/monitoring/reference", c.Picture));
    AuxNodesPanel->SetParent(screen.get());
  }
}

// Nodes stand for the sends of the mode and range: "129-256" counts from 129
// in both modes, the groups range takes the group channels.
TEST_F(AuxNodesPanelTest, EachNodeStandsForTheSendOfItsModeAndRange) {
  consoletest::ResetConsoleWorld();
  tConsoleRec rec;
  rec.nInputs[0] = 140;
  rec.nAuxes[0] = 136;
  rec.nGroups[0] = 6;
  Build(rec);
  TheConsole->CreateModules();
  struct {
    M Mode;
    R Range;
    tChannel* Shown;
    int Node;
    tChannel* Source;  // null: no send
    tChannel* Aux;
    int Count;
  } const cases[] = {
      // The count is the whole group's; the nodes stop at 128.
      {M::DisplayPerChannel, R::Display128, Nth(cgInputs1, 3), 0, Nth(cgInputs1, 3), Nth(cgAuxOutputs, 0), 136},
      {M::DisplayPerChannel, R::Display128, Nth(cgInputs1, 3), 127, Nth(cgInputs1, 3), Nth(cgAuxOutputs, 127), 136},
      {M::DisplayPerChannel, R::Display128, Nth(cgInputs1, 3), 128, nullptr, nullptr, 136},
      {M::DisplayPerChannel, R::Display256, Nth(cgInputs1, 3), 0, Nth(cgInputs1, 3), Nth(cgAuxOutputs, 128), 8},
      {M::DisplayPerChannel, R::Display256, Nth(cgGroupOutputs, 2), 7, Nth(cgGroupOutputs, 2), Nth(cgAuxOutputs, 135),
       8},
      {M::DisplayPerChannel, R::Display256, Nth(cgInputs1, 3), 8, nullptr, nullptr, 8},
      {M::DisplayPerAuxBuss, R::Display128, Nth(cgAuxOutputs, 4), 5, Nth(cgInputs1, 5), Nth(cgAuxOutputs, 4), 140},
      {M::DisplayPerAuxBuss, R::Display256, Nth(cgAuxOutputs, 4), 0, Nth(cgInputs1, 128), Nth(cgAuxOutputs, 4), 12},
      {M::DisplayPerAuxBuss, R::Display256, Nth(cgAuxOutputs, 4), 11, Nth(cgInputs1, 139), Nth(cgAuxOutputs, 4), 12},
      {M::DisplayPerAuxBuss, R::DisplayGroups, Nth(cgAuxOutputs, 4), 5, Nth(cgGroupOutputs, 5), Nth(cgAuxOutputs, 4), 6},
      {M::DisplayPerAuxBuss, R::DisplayGroups, Nth(cgAuxOutputs, 4), 6, nullptr, nullptr, 6},
  };
  Run(0, 1);
  ASSERT_NE(AuxNodesPanel, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Mode) << "/" << int(c.Range) << " node " << c.Node);
    AuxNodesPanel->SetDisplayMode(c.Mode);
    AuxNodesPanel->SetRangeMode(c.Range);
    AuxNodesPanel->SetChannel(c.Shown);
    ASSERT_EQ(AuxNodesRange, c.Range);
    EXPECT_EQ(AuxNodesPanel->DisplayAuxCount, c.Count);
    tAuxSendModule* m = AuxNodesPanel->NodeSend(c.Node);
    if (!c.Source) {
      EXPECT_EQ(m, nullptr);
      continue;
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Parent, c.Source);
    EXPECT_EQ(m->ID.Band, uint8_t(c.Aux->ID() & 0xFF));
  }
}

// Touched nodes join the selection; "single" keeps one; the first takes the
// surface's touch-turn rotary and the last one leaving lets it go.
TEST_F(AuxNodesPanelTest, TouchedNodesMakeTheSelectionThatHoldsTheRotary) {
  TheConsole->CreateModules();
  Run(Nth(cgInputs1, 0)->ID(), 1);
  ASSERT_NE(AuxNodesPanel, nullptr);
  TAuxNodesForm* p = AuxNodesPanel;
  p->SetAssignedSend(2);
  EXPECT_EQ(AuxNodesSelection, std::bitset<256>(0b100));
  EXPECT_EQ(TouchTurnTarget(), p->TouchTurnRotary);
  EXPECT_EQ(p->HighlightedNode, 2);
  EXPECT_TRUE(p->AssignClearButton->Enabled());
  // "single" is down at start: a second node replaces the first.
  p->SetAssignedSend(5);
  EXPECT_EQ(AuxNodesSelection, std::bitset<256>(0b100000));
  p->AssignSingleButton->SetValue(0);
  p->AssignSingleButton->OnChange(p->AssignSingleButton);
  p->SetAssignedSend(7);
  EXPECT_EQ(AuxNodesSelection, std::bitset<256>(0b10100000));
  p->SetAssignedSend(5);
  EXPECT_EQ(AuxNodesSelection, std::bitset<256>(0b10000000));
  EXPECT_EQ(TouchTurnTarget(), p->TouchTurnRotary);
  p->SetAssignedSend(7);
  EXPECT_TRUE(AuxNodesSelection.none());
  EXPECT_EQ(TouchTurnTarget(), nullptr);
  EXPECT_FALSE(p->AssignClearButton->Enabled());
  // A node beyond the console's auxes is no node.
  p->SetAssignedSend(30);
  EXPECT_TRUE(AuxNodesSelection.none());
  // "clear" lets the rotary go too.
  p->SetAssignedSend(1);
  ASSERT_EQ(TouchTurnTarget(), p->TouchTurnRotary);
  p->AssignClearButton->OnChange(p->AssignClearButton);
  EXPECT_EQ(TouchTurnTarget(), nullptr);
}

// With the main screen's pointer a finger the grid's keys take a press as
// a touch (the pre/post keys stay off the pointer) and its rotaries leave
// the pointer alone; with a mouse every control takes it.
TEST_F(AuxNodesPanelTest, TheMainScreensLeftButtonTouchReachesTheGrid) {
  const uint32_t saved = IniSettings.SurfacesUsingLeftButtonTouch;
  TheConsole->CreateModules();
  for (const bool finger : {true, false}) {
    IniSettings.SurfacesUsingLeftButtonTouch = finger ? 1 : 0;
    Run(Nth(cgInputs1, 0)->ID(), 1);
    ASSERT_NE(AuxNodesPanel, nullptr) << finger;
    TAuxSendsMasterForm* view = AuxNodesPanel->AuxSendsForm;
    ASSERT_NE(view, nullptr) << finger;
    EXPECT_EQ(view->LeftButtonTouch, finger);
    ASSERT_FALSE(view->Nodes.empty());
    for (const TAuxSendsForm::tNode& n : view->Nodes) {
      EXPECT_EQ(n.Gain->UseMouse, !finger);
      EXPECT_EQ(n.PrePost->UseMouse, !finger);
      EXPECT_TRUE(n.On->UseMouse);
    }
    AuxNodesPanel->FormClose();
    Closed();
  }
  IniSettings.SurfacesUsingLeftButtonTouch = saved;
}

// The surface gives its rotary back to the selection when it is let go,
// unless another touch form took it last.
TEST_F(AuxNodesPanelTest, ALetGoRotaryComesBackToTheSelection) {
  TheConsole->CreateModules();
  Run(Nth(cgInputs1, 0)->ID(), 1);
  ASSERT_NE(AuxNodesPanel, nullptr);
  AuxNodesPanel->SetAssignedSend(3);
  auto* otherForm = new TTouchForm(screen.get(), "OtherPanel", 0, 100, 300, 200);
  auto* onForm = new tRotary32(otherForm);
  onForm->SetParent(otherForm);
  auto* onScreen = new tRotary32(base);
  onScreen->SetParent(base);
  struct {
    tIndicator32* Taker;
    bool Back;
  } const cases[] = {{onScreen, true}, {onForm, false}};
  for (const auto& c : cases) {
    AuxNodesPanel->AssignTouchTurn();
    SetTouchTurnControl(c.Taker, nullptr, nullptr);
    ASSERT_EQ(TouchTurnTarget(), c.Taker);
    SetTouchTurnControl(nullptr, nullptr, nullptr);
    EXPECT_EQ(TouchTurnTarget(), c.Back ? AuxNodesPanel->TouchTurnRotary : nullptr);
  }
  // A touch on the panel takes it back in any case.
  AuxNodesPanel->TouchForm(ui::tsTouch, 500, 20);
  AuxNodesPanel->TouchForm(ui::tsRelease, 500, 20);
  EXPECT_EQ(TouchTurnTarget(), AuxNodesPanel->TouchTurnRotary);
  // Closed, the panel gives it up.
  Run(0, 0);
  Closed();
  EXPECT_EQ(TouchTurnTarget(), nullptr);
}

// With "follow selection" on, the highlighted node chooses what the other
// mode shows next; "bring to surface" waits for a highlighted node.
TEST_F(AuxNodesPanelTest, TheOtherModeFollowsTheHighlightedNode) {
  TheConsole->CreateModules();
  Run(Nth(cgInputs1, 0)->ID(), 1);
  ASSERT_NE(AuxNodesPanel, nullptr);
  TAuxNodesForm* p = AuxNodesPanel;
  EXPECT_FALSE(p->BringToSurfaceButton->Enabled());
  p->SetAssignedSend(4);
  EXPECT_TRUE(p->BringToSurfaceButton->Enabled());
  p->SetDisplayMode(M::DisplayPerAuxBuss);
  EXPECT_EQ(p->Channel, Nth(cgAuxOutputs, 4));
  EXPECT_FALSE(p->BringToSurfaceButton->Enabled());
  p->SetAssignedSend(6);
  p->SetDisplayMode(M::DisplayPerChannel);
  EXPECT_EQ(p->Channel, Nth(cgInputs1, 6));
  // Off, the other mode keeps what it showed.
  p->FollowSelection->SetValue(0);
  p->FollowSelection->OnChange(p->FollowSelection);
  p->SetAssignedSend(9);
  p->SetDisplayMode(M::DisplayPerAuxBuss);
  EXPECT_EQ(p->Channel, Nth(cgAuxOutputs, 4));
}

// The panel's typed gain: every selected node's level, as the operator
// means the text; Escape and non-numbers leave the levels alone.
TEST_F(AuxNodesPanelTest, TypedGainSetsEverySelectedLevel) {
  TheConsole->CreateModules();
  Run(Nth(cgAuxOutputs, 1)->ID(), 1);
  ASSERT_NE(AuxNodesPanel, nullptr);
  TAuxNodesForm* p = AuxNodesPanel;
  // No selection: the entry is hidden.
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{p->NumKeyboardButton, p->EnterValueLabel,
                                                             p->NodeEditReadout, p->NodeEditReadoutLabel})
    EXPECT_FALSE(c->Visible()) << c->Name;
  p->AssignSingleButton->SetValue(0);
  p->AssignSingleButton->OnChange(p->AssignSingleButton);
  for (int node : {0, 2, 5}) p->SetAssignedSend(node);
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{p->NumKeyboardButton, p->EnterValueLabel,
                                                             p->NodeEditReadout, p->NodeEditReadoutLabel})
    EXPECT_TRUE(c->Visible()) << c->Name;
  struct {
    const char* Text;
    char Key;
    float Level;  // every selected level after; the others stay
  } const cases[] = {{"-12.5", 13, -12.5f}, {"OFF", 13, -150.0f}, {"25", 13, 10.0f},
                     {"-200", 13, -150.0f}, {"-3", 27, -150.0f},   {"loud", 13, -150.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    p->NumKeyboardButton->SetValue(1);
    p->NumKeyboardButton->OnChange(p->NumKeyboardButton);
    ASSERT_NE(p->NodeEditReadout->Editor, nullptr);
    p->NodeEditReadout->Editor->SetText(c.Text);
    p->NodeEditReadout->Editor->Modified = true;
    char key = c.Key;
    p->NodeEditReadout->Editor->OnKeyPress(p->NodeEditReadout->Editor, key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(p->NodeEditReadout->Editor, nullptr);
    EXPECT_EQ(p->NumKeyboardButton->Value(), 0);
    ProcessQueuedInputs();
    for (int node = 0; node < 8; ++node) {
      const bool selected = node == 0 || node == 2 || node == 5;
      EXPECT_EQ(p->NodeSend(node)->GainControl->OutputValue, selected ? c.Level : -150.0f) << node;
    }
  }
  sys::ProcessMessages();
}

// "bring to surface": the node's channel goes onto a fader; the key springs
// back.
TEST_F(AuxNodesPanelTest, BringToSurfacePutsTheHighlightedNodesChannelOnAFader) {
  TheConsole->CreateModules();
  std::vector<tChannel*> brought;
  ModelSurfaceHooks.BringChannelToSurface = [&](tChannel* c) { brought.push_back(c); };
  Run(Nth(cgAuxOutputs, 2)->ID(), 1);
  ASSERT_NE(AuxNodesPanel, nullptr);
  AuxNodesPanel->SetAssignedSend(6);
  AuxNodesPanel->BringToSurfaceButton->SetValue(1);
  AuxNodesPanel->BringToSurfaceButton->OnChange(AuxNodesPanel->BringToSurfaceButton);
  EXPECT_EQ(brought, std::vector<tChannel*>{Nth(cgInputs1, 6)});
  EXPECT_EQ(AuxNodesPanel->BringToSurfaceButton->Value(), 0);
}

// Its own "CLOSE" ends the panel once the key's handling is over, never
// under the key.
TEST_F(AuxNodesPanelTest, TheCloseKeyEndsThePanelAfterItsHandler) {
  Run(0, 1);
  ASSERT_NE(AuxNodesPanel, nullptr);
  TAuxNodesForm* panel = AuxNodesPanel;
  tKXButton32* close = panel->CloseButton;
  close->OnChange(close);
  // Forgotten at once, hidden, and still whole while its key's handler runs.
  EXPECT_EQ(AuxNodesPanel, nullptr);
  EXPECT_FALSE(panel->Visible());
  EXPECT_EQ(close->Owner(), panel);
  Closed();
  EXPECT_EQ(sent.back(), AuxNodesSent(2105, 0, 0, 0, false));
}

// The touch-turn rotary and key of the surface, handed to the panel, move
// every selected node at the engine.
class AuxNodesEngineTest : public moduletest::ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    FreeCommandList();
    ResetAuxNodesState();
    RegisterAuxNodesCommands();
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    savedScreen = ScreenForms[0];
    ScreenForms[0] = screen.get();
    // Five mono inputs and two stereo ones, a mono and a stereo aux.
    tConsoleRec rec;
    rec.nInputs[0] = 5;
    rec.nInputs[1] = 2;
    rec.nAuxes[0] = 1;
    rec.nAuxes[1] = 1;
    ASSERT_TRUE(BuildAndSettle(rec));
  }
  void TearDown() override {
    if (AuxNodesPanel) AuxNodesPanel->FormClose();
    sys::ProcessMessages();
    SetTouchTurnControl(nullptr, nullptr, nullptr);
    ChannelFormHooks.Function2Active = nullptr;
    ScreenForms[0] = savedScreen;
    screen.reset();
    ModelScreenHooks.ShowAuxSendNodes = nullptr;
    ScreenLayerHooks.FlashAuxNodes = nullptr;
    FreeCommandList();
    ResetAuxNodesState();
    ModuleEngine::TearDown();
  }
  // The panel on aux n's sends with the nodes selected.
  TAuxNodesForm* Open(tChannel* Aux, std::initializer_list<int> Nodes) {
    CommandList->Execute(2105, 0, Aux->ID(), 1, true);
    if (!AuxNodesPanel) return nullptr;
    AuxNodesPanel->AssignSingleButton->SetValue(0);
    AuxNodesPanel->AssignSingleButton->OnChange(AuxNodesPanel->AssignSingleButton);
    for (int n : Nodes) AuxNodesPanel->SetAssignedSend(n);
    return AuxNodesPanel;
  }
  static tChannel* Nth(uint8_t g, int i) { return tConsole::FindGroup(g)->Channel(i); }
  static tController* Level(TAuxNodesForm* p, int Node) { return p->NodeSend(Node)->GainControl; }
  std::vector<moduletest::tMsg> Tick() {
    ServiceRTControls();
    return Arrived();
  }

  std::unique_ptr<ui::TForm> screen;
  ui::TCustomForm* savedScreen = nullptr;
};

TEST_F(AuxNodesEngineTest, TheRotaryStepsEverySelectedLevelThroughTheTable) {
  TAuxNodesForm* p = Open(Nth(cgAuxOutputs, 0), {0, 2, 3});
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(TouchTurnTarget(), p->TouchTurnRotary);
  tController* first = Level(p, 0);
  const auto& lut = *first->Lib->ResponseLUT;
  const int zero = first->ResponseLUTIndex(0.0f);
  struct {
    float From;  // every selected level before
    int Steps;
    float To;
  } const cases[] = {
      // A step up from off skips the table's first step.
      {-150.0f, 1, lut[2]},
      {-150.0f, 3, lut[3]},
      {lut[40], -1, lut[39]},
      {lut[250], 10, lut[255]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.From << " " << c.Steps);
    for (int node : {0, 2, 3}) Level(p, node)->SetFromSurfaceNow(false, c.From);
    Arrived();
    TouchTurnRotate(c.Steps);
    const auto sent = moduletest::ModuleEngine::Only(Tick(), 36);
    for (int node : {0, 2, 3}) EXPECT_FLOAT_EQ(Level(p, node)->OutputValue, c.To) << node;
    EXPECT_EQ(Level(p, 1)->OutputValue, -150.0f);
    EXPECT_EQ(sent.size(), 3u) << "one gain for each selected node";
    EXPECT_EQ(p->TouchTurnRotary->Value(), TAuxNodesForm::kRotaryRest);
  }
  // A step down from exactly 0 dB leaves 0 dB.
  ASSERT_GT(zero, 0);
  Level(p, 0)->SetFromSurfaceNow(false, 0.0f);
  Arrived();
  TouchTurnRotate(-1);
  Tick();
  EXPECT_LT(Level(p, 0)->OutputValue, 0.0f);
  // Raised from off, a switched-off send comes on.
  Level(p, 2)->SetFromSurfaceNow(false, -150.0f);
  p->NodeSend(2)->OnControl->SetFromSurfaceNow(false, 0);
  Arrived();
  TouchTurnRotate(1);
  Tick();
  ServiceRTControls();
  EXPECT_EQ(p->NodeSend(2)->OnControl->OutputValue, 1);
}

TEST_F(AuxNodesEngineTest, TheKeySwitchesEverySelectedNodeAsTheFirst) {
  TAuxNodesForm* p = Open(Nth(cgAuxOutputs, 0), {1, 2, 4});
  ASSERT_NE(p, nullptr);
  // The first selected is off, the others on: all come on.
  p->NodeSend(0)->OnControl->SetFromSurfaceNow(false, 1);
  p->NodeSend(1)->OnControl->SetFromSurfaceNow(false, 0);
  p->NodeSend(2)->OnControl->SetFromSurfaceNow(false, 1);
  p->NodeSend(4)->OnControl->SetFromSurfaceNow(false, 1);
  Arrived();
  TouchTurnKey(true);
  TouchTurnKey(false);
  Tick();
  for (int node : {1, 2, 4}) EXPECT_EQ(p->NodeSend(node)->OnControl->OutputValue, 1) << node;
  TouchTurnKey(true);
  TouchTurnKey(false);
  const auto sent = moduletest::ModuleEngine::Only(Tick(), 37);
  for (int node : {1, 2, 4}) EXPECT_EQ(p->NodeSend(node)->OnControl->OutputValue, 0) << node;
  EXPECT_FALSE(sent.empty()) << "the feed switches reach the engine";
  EXPECT_EQ(p->NodeSend(0)->OnControl->OutputValue, 1) << "an unselected node stays";
}

TEST_F(AuxNodesEngineTest, With2ndFunctionTheRotaryPansAndTheKeyStepsThePrePost) {
  bool function2 = true;
  ChannelFormHooks.Function2Active = [&](int Surface) { return Surface == 2 && function2; };
  // The stereo aux: its mono inputs' sends pan.
  TAuxNodesForm* p = Open(Nth(cgAuxOutputs, 1), {0, 1});
  ASSERT_NE(p, nullptr);
  tController* pan = p->NodeSend(0)->PanControl;
  const float before = pan->OutputValue;
  const float level = Level(p, 0)->OutputValue;
  TouchTurnRotate(4);
  Tick();
  EXPECT_GT(pan->OutputValue, before);
  EXPECT_EQ(p->NodeSend(1)->PanControl->OutputValue, pan->OutputValue);
  EXPECT_EQ(Level(p, 0)->OutputValue, level);
  struct {
    float From, To;
  } const steps[] = {{0, 1}, {4, 5}, {5, 0}};
  for (const auto& s : steps) {
    for (int node : {0, 1}) p->NodeSend(node)->PrePostControl->SetFromSurfaceNow(false, s.From);
    Arrived();
    TouchTurnKey(true);
    TouchTurnKey(false);
    Tick();
    for (int node : {0, 1}) EXPECT_EQ(p->NodeSend(node)->PrePostControl->OutputValue, s.To) << s.From;
  }
}

}  // namespace
