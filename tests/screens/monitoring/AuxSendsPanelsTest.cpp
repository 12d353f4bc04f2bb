// The aux sends panel a strip opens from one of its sends: the grid's
// size and node places, the nodes bound to the console's auxes from the
// first shown aux row, opening scrolled to the touched aux, surface rows 1
// and 2 carrying the shown nodes, a node's level reaching the channel's
// send, and scrolling and closing giving the rows back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>
#include <vector>
#include <array>
#include <string>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/lib/FiFo.h"
#include "core/model/RTControl.h"
#include "core/model/ModuleTypes.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "console/ConfirmForms.h"
#include "console/OpenPanels.h"
#include "core/model/ConsoleRec.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/ModelHooks.h"
#include "extcontrol/bridge/ConsoleCommand.h"
#include "core/modules/SendModules.h"
#include "screens/monitoring/AuxSendsPanels.h"
#include "snapshots/PivexProcessors.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripRows.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/TouchForms.h"

namespace {

TEST(AuxSendsGrid, RowsFollowTheAuxesAndTheExpandState) {
  struct {
    int Auxes;
    bool Expanded;
    int Rows, MaxTopRow;
  } const cases[] = {
      {0, false, 2, 0}, {8, false, 2, 0}, {24, false, 2, 0}, {25, false, 2, 1}, {96, false, 2, 6},
      {8, true, 2, 0},  {30, true, 3, 0}, {60, true, 5, 0},  {96, true, 5, 3},  {256, true, 5, 17},
  };
  for (const auto& c : cases) {
    const tAuxSendsGrid g = tAuxSendsGrid::Size(c.Auxes, c.Expanded);
    EXPECT_EQ(g.Rows, c.Rows) << c.Auxes << (c.Expanded ? " expanded" : "");
    EXPECT_EQ(g.MaxTopRow, c.MaxTopRow) << c.Auxes << (c.Expanded ? " expanded" : "");
  }
}

TEST(AuxSendsGrid, NodesStandInColumnsWithTheSeparatorsBetweenFours) {
  struct {
    int Index, X, Y;
  } const cases[] = {{0, 0, 0},   {3, 255, 0},  {4, 341, 0}, {7, 596, 0},
                     {8, 682, 0}, {11, 937, 0}, {12, 0, 58}, {29, 426, 116}};
  for (const auto& c : cases) {
    const gfx::TPoint p = tAuxSendsGrid::NodeOrigin(c.Index);
    EXPECT_EQ(p.X, c.X) << c.Index;
    EXPECT_EQ(p.Y, c.Y) << c.Index;
  }
}

class AuxSendsPanel : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    savedHooks = ChannelFormHooks;
    InstallStripScreens();
    InstallAuxSendsPanels();
    ChannelFormHooks.AssignRowControls = [this](int Screen, int Row, int Strip, tIndicator32* Rotary,
                                                tIndicator32* Switch) {
      rows[{Screen, Row, Strip}] = {Rotary, Switch};
    };
    InstallPivexProcessors();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nAuxes[0] = 30;
    rec.nGroups[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, 768);
  }
  void TearDown() override {
    FreeScreenPanels();
    bay.reset();
    StripPanelFactories = tStripPanelFactories();
    ChannelFormHooks = savedHooks;
    NetworkLayerHooks.SendCommand = nullptr;
    TAuxSendsForm::Expanded = false;
    ConsoleWorld::TearDown();
  }
  TInputChannelForm* Strip() {
    auto* f = new TInputChannelForm(bay.get(), 1);
    f->nStrip = 2;
    f->SetChannel(TheConsole->FindChannelID(0x100));
    f->SetBounds(147, 0, 85, 768);
    f->SetParent(bay.get());
    return f;
  }
  TAuxSendsForm* Panel() { return dynamic_cast<TAuxSendsForm*>(ScreenPanel(1, tStripPanel::AuxSends)); }
  tIndicator32* RowRotary(int Row, int Strip) { return rows[{1, Row, Strip}].first; }
  tIndicator32* RowSwitch(int Row, int Strip) { return rows[{1, Row, Strip}].second; }

  tChannelFormHooks savedHooks;
  std::unique_ptr<ui::TForm> bay;
  std::map<std::tuple<int, int, int>, std::pair<tIndicator32*, tIndicator32*>> rows;
};

TEST_F(AuxSendsPanel, OpensScrolledToTheTouchedAuxWithItsRowsOnTheSurface) {
  TInputChannelForm* f = Strip();
  f->DisplayAuxSendsForm(17);
  TAuxSendsForm* p = Panel();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->Visible());
  EXPECT_EQ(p->Channel, f->Channel);
  EXPECT_EQ(p->MainChannelForm, f);
  EXPECT_EQ(p->Top(), TAuxSendsForm::kTop);
  EXPECT_EQ(p->Width(), TAuxSendsForm::kWidth);
  // 30 auxes, two rows shown: aux 17 is on the second aux row, so the grid
  // starts at aux 13 and the last six nodes show nothing.
  ASSERT_EQ(p->AuxCount, 30);
  ASSERT_EQ(p->Nodes.size(), 24u);
  EXPECT_EQ(p->TopRow, 1);
  EXPECT_EQ(p->AssignedScreenRow, 0);
  EXPECT_EQ(p->Nodes[0].Gain->MessageHeader(), StripHeader(1, mtAuxSend, 12));
  EXPECT_EQ(p->Nodes[0].On->MessageHeader(), StripHeader(2, mtAuxSend, 12));
  EXPECT_EQ(p->Nodes[17].Gain->MessageHeader(), StripHeader(1, mtAuxSend, 29));
  EXPECT_TRUE(p->Nodes[17].Gain->Visible());
  EXPECT_EQ(p->NodeAux(18), 0);
  EXPECT_EQ(p->Nodes[18].Gain->MessageHeader(), 0u);
  EXPECT_FALSE(p->Nodes[18].Gain->Visible());
  EXPECT_FALSE(p->Nodes[18].On->Visible());
  // The node's level is the channel's send to that aux.
  tController* send = TChannelForm::BoundController(p->Nodes[4].Gain);
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->ID.Module, mtAuxSend);
  EXPECT_EQ(send->ID.Band, 16);
  EXPECT_EQ(send->ID.Parameter, 1);
  // Surface rows 1 and 2 carry the two shown rows; strips without an aux
  // are freed.
  EXPECT_EQ(RowRotary(1, 1), p->Nodes[0].Gain);
  EXPECT_EQ(RowSwitch(1, 1), p->Nodes[0].On);
  EXPECT_EQ(RowRotary(1, 12), p->Nodes[11].Gain);
  EXPECT_EQ(RowRotary(2, 6), p->Nodes[17].Gain);
  EXPECT_EQ(RowRotary(2, 7), nullptr);
  EXPECT_EQ(RowSwitch(2, 7), nullptr);
}

TEST_F(AuxSendsPanel, ANodeLevelMovedReachesTheChannelsSendAndNoOther) {
  Strip()->DisplayAuxSendsForm(3);
  TAuxSendsForm* p = Panel();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->TopRow, 0);
  tController* three = TChannelForm::BoundController(p->Nodes[2].Gain);
  tController* four = TChannelForm::BoundController(p->Nodes[3].Gain);
  ASSERT_NE(three, nullptr);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(three->ID.Band, 2);
  const float before = four->NextValue;
  p->Nodes[2].Gain->SetValue(200);
  p->Nodes[2].Gain->OnChange(p->Nodes[2].Gain);
  EXPECT_FLOAT_EQ(three->NextValue, p->Nodes[2].Gain->CurveValue());
  EXPECT_NE(three->NextValue, before);
  EXPECT_EQ(four->NextValue, before);
}

TEST_F(AuxSendsPanel, ScrollingRebindsTheNodesAndClosingGivesTheRowsBack) {
  Strip()->DisplayAuxSendsForm(30);
  TAuxSendsForm* p = Panel();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->TopRow, 1);
  // The surface's scroll keys, as the surface reports them: down, already
  // at the last row, does nothing; up scrolls.
  auto key = [p](int Switch) {
    sys::TMessage m{sys::UM_SURFACE_INPUT, sys::WPARAM(kWSSwitch << 16 | uint32_t(Switch)), 1, 0};
    p->WndProc(m);
  };
  key(110);
  EXPECT_EQ(p->TopRow, 1);
  key(109);
  EXPECT_EQ(p->TopRow, 0);
  EXPECT_EQ(p->Nodes[0].Gain->MessageHeader(), StripHeader(1, mtAuxSend, 0));
  EXPECT_EQ(TChannelForm::BoundController(p->Nodes[23].Gain)->ID.Band, 23);
  EXPECT_TRUE(p->Nodes[23].Gain->Visible());
  EXPECT_EQ(RowRotary(2, 12), p->Nodes[23].Gain);
  p->CloseButton->OnChange(p->CloseButton);
  EXPECT_EQ(Panel(), nullptr);
  FreeScreenPanels();
  EXPECT_EQ(RowRotary(1, 1), nullptr);
  EXPECT_EQ(RowRotary(2, 12), nullptr);
}

}  // namespace

namespace {

TEST_F(AuxSendsPanel, RaisingASendFromOffSwitchesItOnAndNothingElse) {
  Strip()->DisplayAuxSendsForm(1);
  TAuxSendsForm* p = Panel();
  ASSERT_NE(p, nullptr);
  tController* level = TChannelForm::BoundController(p->Nodes[0].Gain);
  tController* on = TChannelForm::BoundController(p->Nodes[0].On);
  tController* otherOn = TChannelForm::BoundController(p->Nodes[1].On);
  ASSERT_NE(level, nullptr);
  ASSERT_NE(on, nullptr);
  ASSERT_EQ(level->OutputValue, -150);
  ASSERT_EQ(on->OutputValue, 0);
  // Moved but still at the bottom: stays off.
  p->Nodes[0].Gain->SetValue(0);
  p->Nodes[0].Gain->OnChange(p->Nodes[0].Gain);
  EXPECT_EQ(on->NextValue, 0);
  p->Nodes[0].Gain->SetValue(200);
  p->Nodes[0].Gain->OnChange(p->Nodes[0].Gain);
  EXPECT_GT(level->NextValue, -150);
  EXPECT_EQ(on->NextValue, 1);
  EXPECT_EQ(otherOn->NextValue, 0);
}

TEST_F(AuxSendsPanel, TheExpandKeyReopensThePanelAtTheSameAuxesOnceItsHandlingIsOver) {
  TInputChannelForm* f = Strip();
  f->DisplayAuxSendsForm(17);
  TAuxSendsForm* p = Panel();
  ASSERT_NE(p, nullptr);
  // 30 auxes need three rows: the key shows, reading "MORE".
  ASSERT_TRUE(p->ExpandButton->Visible());
  EXPECT_EQ(p->ExpandButton->Value(), 1);
  EXPECT_EQ(p->Rows, 2);
  ChannelFormHooks.SurfaceStripForms = [f](int Screen) {
    std::vector<TChannelForm*> strips(12, nullptr);
    if (Screen == 1) strips[1] = f;
    return strips;
  };
  p->ExpandButton->SetValue(0);
  p->ExpandButton->OnChange(p->ExpandButton);
  // The old panel is out of its slot but not freed under its own key; the
  // new one opens once the key's handling is over.
  EXPECT_FALSE(p->Visible());
  EXPECT_EQ(Panel(), nullptr);
  sys::ProcessMessages();
  TAuxSendsForm* q = Panel();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->Rows, 3);
  EXPECT_EQ(q->TopRow, 0);
  EXPECT_EQ(q->Nodes.size(), 30u);
  EXPECT_EQ(q->ExpandButton->Value(), 0);
  // Every row shows now: the surface keeps the first two, aux 13 on row 2.
  EXPECT_EQ(q->AssignedScreenRow, 0);
  EXPECT_EQ(RowRotary(1, 1), q->Nodes[0].Gain);
  EXPECT_EQ(RowRotary(2, 1), q->Nodes[12].Gain);
  EXPECT_EQ(q->MainChannelForm, f);
}

}  // namespace

namespace {

TEST_F(AuxSendsPanel, TheCollapsedPanelLooksAsTheOperatorExpects) {
  Strip()->DisplayAuxSendsForm(1);
  TAuxSendsForm* p = Panel();
  ASSERT_NE(p, nullptr);
  // Painted on its own, as its screen would show it.
  p->SetParent(nullptr);
  p->Show();
  p->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(p->Surface(), "tests/screens/monitoring/reference", "aux_sends_collapsed"));
}

}  // namespace

namespace {

// A touch and a release of a node's level as the screen reports them.
void TouchNode(TAuxSendsForm* p, int Node, int State) {
  const tIndicator32* g = p->Nodes[size_t(Node)].Gain;
  const int x = g->Left() + g->Width() / 2, y = g->Top() + g->Height() / 2;
  sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(State), sys::LPARAM(uint32_t(y) << 16 | uint32_t(x)), 0};
  p->WndProc(m);
}
// The controllers take what was written and their screen objects show it,
// as the next tick would.
void Settle() {
  ProcessQueuedInputs();
  tRTControl* c = nullptr;
  while (ChangedQueue().Retrieve(c))
    for (int i = 0; i < c->Tallys.Count(); ++i)
      if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
}
void TapNode(TAuxSendsForm* p, int Node) {
  TouchNode(p, Node, ui::tsTouch);
  TouchNode(p, Node, ui::tsRelease);
  Settle();
}
void Press(tKXButton32* b, int Value) {
  b->SetValue(Value);
  b->OnChange(b);
  Settle();
}
tAuxSendModule* SendOf(TAuxSendsForm* p, int Node) { return p->NodeSend(Node); }

TEST_F(AuxSendsPanel, TheTopKeysFollowTheChannelKind) {
  struct {
    uint16_t Channel;
    bool Processing;
  } const cases[] = {{0x100, true}, {0x101, true}, {0x600, false}};
  Strip()->DisplayAuxSendsForm(1);
  TAuxSendsForm* p = Panel();
  ASSERT_NE(p, nullptr);
  // 30 auxes need three rows: the processing keys narrow for the expand key.
  EXPECT_EQ(p->AddProcessingButton->Width(), 47);
  EXPECT_EQ(p->BypassProcessingButton->Left() - p->AddProcessingButton->Left(), 59);
  EXPECT_EQ(p->SafeExpButton->MessageHeader(), StripHeader(242, mtFader));
  // KLANG is not enabled on this console.
  EXPECT_FALSE(p->KlangSelectButton->Visible());
  for (const auto& c : cases) {
    p->SetChannel(TheConsole->FindChannelID(c.Channel));
    EXPECT_EQ(p->AddProcessingButton->Visible(), c.Processing) << std::hex << c.Channel;
    EXPECT_EQ(p->RemoveProcessingButton->Visible(), c.Processing) << std::hex << c.Channel;
    EXPECT_EQ(p->PivexProcessingLabel->Visible(), c.Processing) << std::hex << c.Channel;
    EXPECT_EQ(p->ProcessingEditMode, c.Processing ? p->ProcessingEditMode : -1);
  }
}

TEST_F(AuxSendsPanel, RowKeysNameTheAuxesAndWhatTheRowDoes) {
  bool shift = false;
  ChannelFormHooks.Function2Active = [&shift](int) { return shift; };
  Strip()->DisplayAuxSendsForm(1);
  TAuxSendsForm* p = Panel();
  ASSERT_NE(p, nullptr);
  struct {
    int Surface, Band;
    bool Shift;
    bool Shown;
    const char *Top, *Middle, *Bottom;
  } const cases[] = {
      {1, 0, false, true, "Aux 1 - 12", "LEVEL", "ON/OFF"},
      {2, 12, false, true, "Aux 13 - 24", "LEVEL", "ON/OFF"},
      {1, 0, true, true, "Aux 1 - 12", "LEVEL", "POSITION"},
      {1, 200, false, true, "", "", ""},  // no such aux: three empty texts
      {0, 0, false, false, "", "", ""},
      {3, 0, false, false, "", "", ""},
  };
  for (const auto& c : cases) {
    shift = c.Shift;
    std::array<std::string, 3> t;
    EXPECT_EQ(p->RowLCDTexts(StripHeader(1, mtAuxSend, uint8_t(c.Band)), c.Surface, t), c.Shown) << c.Surface;
    EXPECT_EQ(t[0], c.Top) << c.Surface << " " << c.Band;
    EXPECT_EQ(t[1], c.Middle) << c.Surface << " " << c.Band;
    EXPECT_EQ(t[2], c.Bottom) << c.Surface << " " << c.Band;
  }
  // Scrolled to the last aux row, the row ends at the last aux.
  p->ScrollRow(1);
  p->ScrollRow(1);
  ASSERT_EQ(p->TopRow, 1);
  std::array<std::string, 3> t;
  ASSERT_TRUE(p->RowLCDTexts(StripHeader(1, mtAuxSend, 24), 1, t));
  EXPECT_EQ(t[0], "Aux 25 - 30");
}

TEST_F(AuxSendsPanel, SecondFunctionPutsThePrePostOnTheRowSwitch) {
  bool shift = true;
  std::map<int, uint32_t> rings;
  ChannelFormHooks.Function2Active = [&shift](int) { return shift; };
  ChannelFormHooks.RowControlNumbers = [](int Row, int Strip, int& Rotary, int& Switch) {
    Rotary = Row * 20 + Strip;
    Switch = Rotary;
    return true;
  };
  ChannelFormHooks.SendRotaryLEDs = [&rings](int, int Rotary, uint32_t Colour) { rings[Rotary] = Colour; };
  Strip()->DisplayAuxSendsForm(1);
  TAuxSendsForm* p = Panel();
  ASSERT_NE(p, nullptr);
  // A mono aux: the level stays on the rotary, its pre/post on the switch.
  EXPECT_EQ(RowRotary(1, 1), p->Nodes[0].Gain);
  EXPECT_EQ(RowSwitch(1, 1), p->Nodes[0].PrePost);
  EXPECT_EQ(p->Nodes[0].PrePost->Height(), 16);
  EXPECT_EQ(rings[21], uint32_t(p->Nodes[0].Gain->Color()));
  shift = false;
  p->SwitchShiftIndicators(false);
  EXPECT_EQ(RowSwitch(1, 1), p->Nodes[0].On);
  EXPECT_EQ(p->Nodes[0].PrePost->Height(), 14);
}

TEST_F(AuxSendsPanel, TheHighlightFramesTheTouchedNode) {
  Strip()->DisplayAuxSendsForm(1);
  TAuxSendsForm* p = Panel();
  ASSERT_NE(p, nullptr);
  struct {
    int Node, Left, Width, Top;
  } const cases[] = {{0, 4, 84, 40}, {1, 86, 85, 40}, {5, 4 + 426 - 3, 85, 40}, {11, 4 + 937 - 3, 84, 40},
                     {12, 4, 84, 98}};
  for (const auto& c : cases) {
    TouchNode(p, c.Node, ui::tsTouch);
    TouchNode(p, c.Node, ui::tsRelease);
    EXPECT_EQ(p->LastSelectedSendIndex, c.Node);
    EXPECT_TRUE(p->PivexHighlightBevel->Visible());
    EXPECT_EQ(p->PivexHighlightBevel->Left(), c.Left) << c.Node;
    EXPECT_EQ(p->PivexHighlightBevel->Width(), c.Width) << c.Node;
    EXPECT_EQ(p->PivexHighlightBevel->Top(), c.Top) << c.Node;
    EXPECT_EQ(p->PivexHighlightBevel->BorderColour1(), gfx::TColor(0xC080C0));
  }
  p->HighlightNode(-1, false);
  EXPECT_FALSE(p->PivexHighlightBevel->Visible());
}

TEST_F(AuxSendsPanel, SoloAndSafeModesActOnTheTouchedNodeAndExcludeEachOther) {
  Strip()->DisplayAuxSendsForm(1);
  TAuxSendsForm* p = Panel();
  ASSERT_NE(p, nullptr);
  tAuxSendModule* two = SendOf(p, 2);
  ASSERT_NE(two, nullptr);
  Press(p->AuxSendSoloButton, 1);
  TapNode(p, 2);
  EXPECT_EQ(two->NodeSoloControl->NextValue, 1);
  // The on key shows the node solo beside the on state.
  EXPECT_EQ(p->Nodes[2].On->GlyphIndex(), 2);
  Press(p->NodeSafeButton, 1);
  EXPECT_EQ(p->AuxSendSoloButton->Value(), 0);
  EXPECT_EQ(two->NodeSoloControl->NextValue, 0) << "leaving solo mode ends the node solos";
  TapNode(p, 2);
  EXPECT_EQ(two->SafeControl->NextValue, 1);
  // A processing mode releases the node safe key; solo node and bypass
  // may be down together.
  Press(p->BypassProcessingButton, 1);
  EXPECT_EQ(p->NodeSafeButton->Value(), 0);
  EXPECT_EQ(p->ProcessingEditMode, 1);
  Press(p->AuxSendSoloButton, 1);
  Press(p->BypassProcessingButton, 1);
  EXPECT_EQ(p->AuxSendSoloButton->Value(), 1);
  EXPECT_EQ(p->ProcessingEditMode, 1);
  // Add ends the node solos.
  TapNode(p, 2);
  Press(p->AuxSendSoloButton, 0);
  Press(p->AuxSendSoloButton, 1);
  ASSERT_EQ(two->NodeSoloControl->OutputValue, 1);
  Press(p->AddProcessingButton, 1);
  EXPECT_EQ(p->AuxSendSoloButton->Value(), 0);
  EXPECT_EQ(two->NodeSoloControl->OutputValue, 0);
}

TEST_F(AuxSendsPanel, AddingAndRemovingProcessingAsksThenGivesTheCommands) {
  std::vector<std::tuple<int, int, int, int>> sent;
  NetworkLayerHooks.SendCommand = [&sent](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
    sent.emplace_back(id, sub, index, value);
  };
  Strip()->DisplayAuxSendsForm(1);
  TAuxSendsForm* p = Panel();
  ASSERT_NE(p, nullptr);
  tAuxSendModule* send = SendOf(p, 3);
  ASSERT_NE(send, nullptr);
  Press(p->AddProcessingButton, 1);
  TouchNode(p, 3, ui::tsTouch);
  EXPECT_EQ(p->ConfirmForm, nullptr) << "add mode acts on release";
  TouchNode(p, 3, ui::tsRelease);
  ASSERT_NE(p->ConfirmForm, nullptr);
  EXPECT_FALSE(p->AddProcessingButton->Enabled());
  ASSERT_GE(p->ConfirmForm->MessageLines().size(), 2u);
  EXPECT_EQ(p->ConfirmForm->MessageLines()[0], "Do you want to add processing to this node?");
  EXPECT_NE(p->ConfirmForm->MessageLines()[1].find(" to "), std::string::npos);
  // While the question is open, other nodes do nothing.
  TapNode(p, 4);
  EXPECT_EQ(p->LastSelectedSendIndex, 3);
  p->ConfirmForm->ButtonChange(p->ConfirmForm->YesButton);
  EXPECT_EQ(p->ConfirmForm, nullptr);
  EXPECT_TRUE(p->AddProcessingButton->Enabled());
  ASSERT_NE(send->PivexProcessorID, 0);
  EXPECT_EQ(send->PivexProcessorID >> 8, cgPivex1);
  EXPECT_EQ(send->PivexInsertControl->OutputValue, 2);
  ASSERT_NE(tPivexProcessors::Find()->ProcessorOf(send), nullptr);
  EXPECT_GE(tPivexProcessors::Find()->ProcessorOf(send)->nAudioChannel, 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_tuple(450, 1, 3, 0x100)) << "zero-based aux and the channel";
  // Releasing on a node that has processing asks nothing in add mode.
  TapNode(p, 3);
  EXPECT_EQ(p->ConfirmForm, nullptr);

  // Bypass mode toggles at once, the highlighted node as the key goes
  // down; leaving it un-bypasses.
  Press(p->BypassProcessingButton, 1);
  EXPECT_EQ(send->PivexInsertControl->OutputValue, 1);
  TapNode(p, 3);
  EXPECT_EQ(send->PivexInsertControl->OutputValue, 2);
  TapNode(p, 3);
  EXPECT_EQ(send->PivexInsertControl->OutputValue, 1);
  Press(p->BypassProcessingButton, 0);
  EXPECT_EQ(send->PivexInsertControl->NextValue, 2);

  // A "No" changes nothing; a "Yes" removes.
  Press(p->RemoveProcessingButton, 1);
  TapNode(p, 3);
  ASSERT_NE(p->ConfirmForm, nullptr);
  EXPECT_EQ(p->ConfirmForm->MessageLines()[0], "Do you want to remove processing from this node?");
  p->ConfirmForm->ButtonChange(p->ConfirmForm->NoButton);
  EXPECT_NE(send->PivexProcessorID, 0);
  TapNode(p, 3);
  ASSERT_NE(p->ConfirmForm, nullptr);
  p->ConfirmForm->ButtonChange(p->ConfirmForm->YesButton);
  EXPECT_EQ(send->PivexProcessorID, 0);
  EXPECT_EQ(send->PivexInsertControl->OutputValue, 0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], std::make_tuple(450, 9, 3, 0x100));
  sys::ProcessMessages();
}

TEST_F(AuxSendsPanel, OnABayWhosePointerIsAFingerALeftPressTouchesANodeAndAKeyActsOncePerPress) {
  // The pointer as the bay's window reports it: a press and a release at
  // the middle of node 3's level, in add mode, where a touch asks.
  struct {
    bool LeftButtonTouch;
    ui::TMouseButton Button;
    bool Touches;
  } const cases[] = {
      {true, ui::TMouseButton::mbLeft, true},
      {false, ui::TMouseButton::mbLeft, false},
      {false, ui::TMouseButton::mbRight, true},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.LeftButtonTouch ? "left-button touch, " : "") +
                             (c.Button == ui::TMouseButton::mbLeft ? "left press" : "right press");
    TInputChannelForm* f = Strip();
    f->LeftButtonTouch = c.LeftButtonTouch;
    f->DisplayAuxSendsForm(1);
    TAuxSendsForm* p = Panel();
    ASSERT_NE(p, nullptr) << what;
    EXPECT_EQ(p->LeftButtonTouch, c.LeftButtonTouch) << what;
    // The pre/post key cycles on every press: it takes the pointer itself
    // only when the pointer is no finger; the rotaries are the surface's.
    EXPECT_EQ(p->Nodes[3].PrePost->UseMouse, !c.LeftButtonTouch) << what;
    EXPECT_EQ(p->Nodes[3].Gain->UseMouse, !c.LeftButtonTouch) << what;
    Press(p->AddProcessingButton, 1);
    const tRotary32* g = p->Nodes[3].Gain;
    const int x = p->Left() + g->Left() + g->Width() / 2, y = p->Top() + g->Top() + g->Height() / 2;
    const ui::TShiftState held = c.Button == ui::TMouseButton::mbLeft ? ui::ssLeft : ui::ssRight;
    bay->MouseInput(ui::TCustomForm::TMouseAction::Down, c.Button, held, x, y);
    bay->MouseInput(ui::TCustomForm::TMouseAction::Up, c.Button, {}, x, y);
    EXPECT_EQ(p->LastSelectedSendIndex, c.Touches ? 3 : -1) << what;
    EXPECT_EQ(p->ConfirmForm != nullptr, c.Touches) << what;
    if (p->ConfirmForm) {
      EXPECT_EQ(p->ConfirmForm->MessageLines()[0], "Do you want to add processing to this node?") << what;
      p->ConfirmForm->ButtonChange(p->ConfirmForm->NoButton);
    }
    // The node's on key switches its send once a press, however the press
    // reaches it.
    const tKXButton32* on = p->Nodes[3].On;
    const tController* onControl = TChannelForm::BoundController(on);
    ASSERT_NE(onControl, nullptr) << what;
    const float wasOn = onControl->NextValue;
    const int onX = p->Left() + on->Left() + on->Width() / 2, onY = p->Top() + on->Top() + on->Height() / 2;
    bay->MouseInput(ui::TCustomForm::TMouseAction::Down, c.Button, held, onX, onY);
    bay->MouseInput(ui::TCustomForm::TMouseAction::Up, c.Button, {}, onX, onY);
    Settle();
    EXPECT_NE(onControl->NextValue, wasOn) << what;
    FreeScreenPanels();
    sys::ProcessMessages();
  }
}

TEST_F(AuxSendsPanel, TheQuestionStandsUnderItsNodeOnTheBaysOwnScreen) {
  // The bay's screen stands left of the master's among the displays; a
  // box over it is placed in its own pixels.
  bay->SetBounds(-kScreenWidth, 0, kScreenWidth, 768);
  ui::TCustomForm* const saved = ScreenForms[1];
  ScreenForms[1] = bay.get();
  Strip()->DisplayAuxSendsForm(1);
  TAuxSendsForm* p = Panel();
  ASSERT_NE(p, nullptr);
  Press(p->AddProcessingButton, 1);
  for (const int node : {0, 5, 11, 13}) {
    TouchNode(p, node, ui::tsTouch);
    TouchNode(p, node, ui::tsRelease);
    ASSERT_NE(p->ConfirmForm, nullptr) << node;
    const tConfirmForm* box = p->ConfirmForm;
    EXPECT_GE(box->Left(), 0) << node;
    EXPECT_LE(box->Left() + box->Width(), kScreenWidth) << node;
    EXPECT_GE(box->Top(), p->Top()) << node;
    EXPECT_LE(box->Top() + box->Height(), p->Top() + p->Height()) << node;
    // Where the screen leaves room, centred under the node.
    if (node == 5) {
      const int left = 4 + tAuxSendsGrid::NodeOrigin(node).X, centre = box->Left() + box->Width() / 2;
      EXPECT_GE(centre, left) << node;
      EXPECT_LE(centre, left + tAuxSendsGrid::kNodeWidth) << node;
    }
    p->ConfirmForm->ButtonChange(p->ConfirmForm->NoButton);
    sys::ProcessMessages();
  }
  ScreenForms[1] = saved;
}

TEST_F(AuxSendsPanel, TheLockInLiveRefusesAddingAndRemovingProcessorsFromMacroSteps) {
  EnsureCommandList();
  tAuxSendModule* send = PivexSendOf(0x100, 0);
  ASSERT_NE(send, nullptr);
  const auto step = [](uint16_t Sub) {
    tMacroCommandRec r = tMacroCommandRec::Registry(0, 450, Sub, 0, 0x100);
    ExecuteConsoleCommand(r, ccsMacro);
  };
  struct tCase {
    uint32_t Restricted;  // the classes the lock holds back in Live
    bool Runs;
  };
  struct tLock {
    tLock() {
      ModelConsoleHooks.CheckLiveSecurity = [](int Class, int) { return SecurityAllows(Class); };
      OperatorLockHooks.SecurityState = [] { return int(lsLive); };
    }
    ~tLock() {
      OperatorLockHooks = {};
      ModelConsoleHooks.CheckLiveSecurity = nullptr;
    }
  } lock;
  for (const tCase& c : {tCase{1u << 5, false}, tCase{0, true}}) {
    SCOPED_TRACE(c.Restricted);
    static uint32_t restricted;
    restricted = c.Restricted;
    OperatorLockHooks.LiveRestrictions = [] { return restricted; };
    step(1);
    EXPECT_EQ(send->PivexProcessorID != 0, c.Runs);
    // The one the console had stays while the lock holds.
    if (!c.Runs) {
      ASSERT_TRUE(tPivexProcessors::Find()->AddProcessor(send));
    }
    step(9);
    EXPECT_EQ(send->PivexProcessorID == 0, c.Runs);
    tPivexProcessors::Find()->RemoveProcessor(send);
  }
}

TEST_F(AuxSendsPanel, ChangingTheChannelEndsTheNodeSolosAndBypasses) {
  Strip()->DisplayAuxSendsForm(1);
  TAuxSendsForm* p = Panel();
  ASSERT_NE(p, nullptr);
  tAuxSendModule* send = SendOf(p, 0);
  ASSERT_NE(send, nullptr);
  EnsureCommandList();
  CommandList->Execute(450, 1, 0, 0x100, false);
  ASSERT_EQ(send->PivexInsertControl->OutputValue, 2);
  Press(p->AuxSendSoloButton, 1);
  Press(p->BypassProcessingButton, 1);
  TapNode(p, 0);
  ASSERT_EQ(send->PivexInsertControl->OutputValue, 1);
  Press(p->AuxSendSoloButton, 0);
  Press(p->AuxSendSoloButton, 1);
  ASSERT_EQ(send->NodeSoloControl->OutputValue, 1);
  p->SetChannel(TheConsole->FindChannelID(0x101));
  Settle();
  EXPECT_EQ(send->PivexInsertControl->OutputValue, 2);
  EXPECT_EQ(send->NodeSoloControl->OutputValue, 0);
  // The surface rows carry the new channel's sends.
  ASSERT_NE(RowRotary(1, 1), nullptr);
  EXPECT_EQ(TChannelForm::BoundController(RowRotary(1, 1)), SendOf(p, 0)->GainControl);
  EXPECT_NE(SendOf(p, 0), send);
}

TEST_F(AuxSendsPanel, TheExpandedPanelLooksAsTheOperatorExpects) {
  TAuxSendsForm::Expanded = true;
  Strip()->DisplayAuxSendsForm(1);
  TAuxSendsForm* p = Panel();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->Rows, 3);
  p->HighlightNode(13, false);
  // The longest pre/post captions, as the operator would pick them.
  p->Nodes[1].PrePost->SetValue(3);
  p->Nodes[2].PrePost->SetValue(4);
  p->SetParent(nullptr);
  p->Show();
  p->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(p->Surface(), "tests/screens/monitoring/reference", "aux_sends_expanded"));
}

}  // namespace

namespace {

// The KLANG panel's side, as the strips reach it: what the aux sends panel
// asks of it.
class TKlangPanelSide : public IAuxSendProcessing {
public:
  int KlangAux = -1;
  std::vector<std::string> Asked;
  int OpenKlangAux(int) const override { return KlangAux; }
  int OpenNodeAux(int) const override { return -1; }
  int RememberedNodeAux() const override { return -1; }
  int NodeDisplayMode() const override { return 0; }
  void ShowKlang(TChannelForm&, int Aux) override {
    KlangAux = Aux;
    Asked.push_back("klang " + std::to_string(Aux));
  }
  void CloseKlang(int Screen) override {
    KlangAux = -1;
    Asked.push_back("close klang " + std::to_string(Screen));
  }
  void ShowNode(TChannelForm&, int) override {}
  void CloseNode(int) override {}
};

TEST_F(AuxSendsPanel, KlangSelectGivesANodeToKlangAndItsPanelTakesTheRightOfTheRows) {
  const uint16_t options = ConsoleRec.ExternalOptions;
  ConsoleRec.ExternalOptions = uint16_t(options | (1u << 3));
  TKlangPanelSide side;
  OpenPanels().Opened<IAuxSendProcessing>(&side);
  Strip()->DisplayAuxSendsForm(1);
  TAuxSendsForm* p = Panel();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->KlangSelectButton->Visible());
  tAuxSendModule* send = SendOf(p, 4);
  ASSERT_NE(send, nullptr);
  ASSERT_NE(send->KlangModeControl, nullptr);

  Press(p->KlangSelectButton, 1);
  TouchNode(p, 4, ui::tsTouch);
  Settle();
  EXPECT_EQ(send->KlangModeControl->OutputValue, 3);
  // The node shows its KLANG key and its level and on become KLANG's.
  EXPECT_TRUE(p->Nodes[4].Klang->Visible());
  EXPECT_EQ(p->Nodes[4].Klang->Value(), 1);
  EXPECT_EQ(TChannelForm::BoundController(p->Nodes[4].Gain), send->KlangGainControl);
  EXPECT_EQ(TChannelForm::BoundController(p->Nodes[4].On), send->KlangUnmuteControl);
  EXPECT_FALSE(p->Nodes[4].Pan->Visible());
  // Touching the KLANG key itself changes nothing.
  p->Nodes[4].Klang->OnChange(p->Nodes[4].Klang);
  EXPECT_EQ(send->KlangModeControl->NextValue, 3);

  // Let go, the node's KLANG panel opens; the panel keeps strips 1 to 5.
  TouchNode(p, 4, ui::tsRelease);
  ASSERT_EQ(side.Asked.size(), 1u);
  EXPECT_EQ(side.Asked[0], "klang 4");
  rows.clear();
  p->AssignModuleControllers(1);
  EXPECT_EQ(RowRotary(1, 5), p->Nodes[4].Gain);
  EXPECT_EQ(rows.count({1, 1, 6}), 0u);

  // Touched again with KLANG select down, the node leaves KLANG and its
  // open KLANG panel closes.
  TouchNode(p, 4, ui::tsTouch);
  Settle();
  EXPECT_EQ(send->KlangModeControl->OutputValue, 0);
  EXPECT_FALSE(p->Nodes[4].Klang->Visible());
  EXPECT_EQ(TChannelForm::BoundController(p->Nodes[4].Gain), send->GainControl);
  EXPECT_EQ(side.Asked.back(), "close klang 1");

  OpenPanels().Closed<IAuxSendProcessing>(&side);
  FreeScreenPanels();
  ConsoleRec.ExternalOptions = options;
}

}  // namespace
