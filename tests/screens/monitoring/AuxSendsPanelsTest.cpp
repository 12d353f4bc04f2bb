// The aux sends panel a strip opens from one of its sends: the grid's
// size and node places, the nodes bound to the console's auxes from the
// first shown aux row, opening scrolled to the touched aux, surface rows 1
// and 2 carrying the shown nodes, a node's level reaching the channel's
// send, and scrolling and closing giving the rows back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/monitoring/AuxSendsPanels.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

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
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nAuxes[0] = 30;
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
  // Already at the last row: no further scroll.
  p->ScrollRow(1);
  EXPECT_EQ(p->TopRow, 1);
  p->ScrollRow(-1);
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
