// The graphic EQs panel through its three commands as the main menu, a
// channel's insert display and the console network send them: toggled open
// and shut, opened on a graphic EQ and closed only by its opener, expanded
// on pages of small panels that follow the main graphic EQ, scrolled by its
// keys (auto-repeat on the scroll timer's beats) and the surface's switches,
// each step passed on to the mirrored consoles.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/processing/GraphicEQForm.h"
#include "screens/processing/GraphicEQsPanel.h"
#include "screens/processing/PresetsPanel.h"
#include "screens/processing/model/Presets.h"
#include "screens/strips/StripRows.h"
#include "support/ConsoleFixture.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "surface/assign/SurfaceAssign.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/Sliders32.h"

namespace {

using GEQSent = std::tuple<uint16_t, int32_t, int32_t>;

class GraphicEQsPanelTest : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    FreeCommandList();
    RegisterGraphicEQCommands();
    GraphicEQExpandPage = 0;
    GraphicEQShown = 1;
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    savedScreen = ScreenForms[0];
    ScreenForms[0] = screen.get();
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool) {
      if (id == geqcmd::kGroup) sent.emplace_back(sub, index, value);
    };
  }
  void TearDown() override {
    for (TPresetsForm* f : PresetsForms)
      if (f) f->FormClose();
    if (GraphicEQsPanel) GraphicEQsPanel->FormClose();
    sys::ProcessMessages();
    if (tSurfaceAssignRec* master = SurfaceRecord(0)) master->SetSwitchPressed(112, false);
    PresetsList.reset();
    ScreenForms[0] = savedScreen;
    screen.reset();
    NetworkLayerHooks.SendPanelCommand = nullptr;
    FreeCommandList();
    GraphicEQExpandPage = 0;
    GraphicEQShown = 1;
    ConsoleWorld::TearDown();
  }
  void BuildWith(int32_t nGraphicEQs) {
    tConsoleRec rec;
    rec.nInputs[0] = 1;
    rec.nGraphicEQs = nGraphicEQs;
    Build(rec);
    group = tConsole::FindGroup(cgGraphicEQs);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Count(), nGraphicEQs);
  }
  static void Run(uint16_t Sub, int32_t Index, int32_t Value) {
    CommandList->Execute(geqcmd::kGroup, Sub, Index, Value, true);
  }
  // The graphic EQ numbers the small panels show, 0 for an empty one.
  static std::vector<int> MiniNumbers() {
    std::vector<int> v;
    for (int i = 0; i < GraphicEQsPanel->MiniEQCount; ++i) {
      const tChannel* c = GraphicEQsPanel->MiniEQForms[size_t(i)]->GraphicEQ();
      v.push_back(c ? c->DataRec.nLogicalChannel : 0);
    }
    return v;
  }
  static std::vector<int> Numbers(int From, int To) {
    std::vector<int> v;
    for (int n = From; n <= To; ++n) v.push_back(n);
    return v;
  }
  static int Bottom() { return GraphicEQsPanel->Top() + GraphicEQsPanel->Height(); }

  std::unique_ptr<ui::TForm> screen;
  ui::TCustomForm* savedScreen = nullptr;
  std::vector<GEQSent> sent;
  tGroup* group = nullptr;
};

TEST(GraphicEQsGrid, SmallPanelsAndExpandedHeightFollowTheGraphicEQCount) {
  struct Case {
    int32_t n, minis, height;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 208}, {8, 8, 320}, {32, 32, 656}, {33, 24, 544}, {48, 24, 544}}) {
    EXPECT_EQ(MiniGraphicEQCount(c.n), c.minis) << c.n;
    EXPECT_EQ(ExpandedGraphicEQsHeight(c.n), c.height) << c.n;
  }
}

TEST_F(GraphicEQsPanelTest, CommandsAreRegisteredForMacrosUpToTheLargestConsole) {
  struct Case {
    uint16_t sub;
    const char* name;
    int32_t max;
  };
  for (const Case& c : std::vector<Case>{
           {geqcmd::kView, "View Graphic EQs", 1}, {geqcmd::kDisplay, "Display Graphic EQ", 48},
           {geqcmd::kExpand, "Expand Graphic EQs", 2}}) {
    tCommandRec* r = CommandList->Find(geqcmd::kGroup, c.sub);
    ASSERT_NE(r, nullptr) << c.sub;
    EXPECT_EQ(r->Description, c.name);
    EXPECT_EQ(r->MacroGroup, 203);
    EXPECT_EQ(r->MinValue, 0);
    EXPECT_EQ(r->MaxValue, c.max);
  }
}

TEST_F(GraphicEQsPanelTest, TheMenuCommandTogglesACollapsedPanelOnTheFirstGraphicEQ) {
  BuildWith(32);
  Run(geqcmd::kView, 0, -1);
  ASSERT_NE(GraphicEQsPanel, nullptr);
  EXPECT_EQ(GraphicEQsPanel->Title(), "Graphic Equalisers");
  EXPECT_EQ(GraphicEQsPanel->Parent(), screen.get());
  EXPECT_EQ(GraphicEQsPanel->MainChannel, group->Channel(0));
  EXPECT_EQ(GraphicEQsPanel->Height(), TGraphicEQsForm::kMainHeight + TGraphicEQsForm::kTitleHeight);
  EXPECT_EQ(Bottom(), 768);
  EXPECT_TRUE(RefreshMenuRequired);

  Run(geqcmd::kView, 0, -1);
  EXPECT_EQ(GraphicEQsPanel, nullptr);
  Run(geqcmd::kView, 0, 1);
  Run(geqcmd::kView, 0, 1);
  EXPECT_NE(GraphicEQsPanel, nullptr);
  Run(geqcmd::kView, 0, 0);
  EXPECT_EQ(GraphicEQsPanel, nullptr);
  // The close button closes it here and at the peers.
  Run(geqcmd::kView, 0, 1);
  ASSERT_NE(GraphicEQsPanel, nullptr);
  GraphicEQsPanel->CloseButton->Touch(1, 1);
  GraphicEQsPanel->CloseButton->Release();
  EXPECT_EQ(GraphicEQsPanel, nullptr);
  EXPECT_EQ(sent, (std::vector<GEQSent>{{0, 0, 1}, {0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}}));
}

TEST_F(GraphicEQsPanelTest, AnInsertDisplayOpensOnItsGraphicEQAndOnlyItClosesThePanel) {
  BuildWith(8);
  Run(geqcmd::kDisplay, 0x0105, 5);
  ASSERT_NE(GraphicEQsPanel, nullptr);
  EXPECT_EQ(GraphicEQsPanel->SoloedChannelOpened, 0x0105);
  EXPECT_EQ(GraphicEQsPanel->MainChannel, group->Channel(4));
  EXPECT_EQ(GraphicEQShown, 5);

  // Numbers past this console's graphic EQs name none.
  Run(geqcmd::kDisplay, 0x0105, 9);
  EXPECT_EQ(GraphicEQsPanel->MainChannel, group->Channel(4));

  // Another channel takes the panel over; the first one no longer closes it.
  Run(geqcmd::kDisplay, 0x0106, 2);
  EXPECT_EQ(GraphicEQsPanel->MainChannel, group->Channel(1));
  Run(geqcmd::kDisplay, 0x0105, 0);
  ASSERT_NE(GraphicEQsPanel, nullptr);
  Run(geqcmd::kDisplay, 0x0106, 0);
  EXPECT_EQ(GraphicEQsPanel, nullptr);
  EXPECT_EQ(sent, (std::vector<GEQSent>{{1, 0x0105, 5}, {1, 0x0106, 2}, {0, 0x0106, 0}}));

  // Opened by hand the panel stays so, and reopens on the graphic EQ shown last.
  Run(geqcmd::kView, 0, 1);
  ASSERT_NE(GraphicEQsPanel, nullptr);
  EXPECT_EQ(GraphicEQsPanel->MainChannel, group->Channel(1));
  Run(geqcmd::kDisplay, 0x0107, 3);
  EXPECT_EQ(GraphicEQsPanel->SoloedChannelOpened, 0);
  Run(geqcmd::kDisplay, 0x0107, 0);
  EXPECT_NE(GraphicEQsPanel, nullptr);
}

TEST_F(GraphicEQsPanelTest, ExpandedPagesFollowTheMainGraphicEQAndTheBottomEdgeStaysPut) {
  BuildWith(48);
  // A closed panel ignores the expand command.
  Run(geqcmd::kExpand, 0, 1);
  EXPECT_EQ(GraphicEQExpandPage, 0);
  Run(geqcmd::kView, 0, 1);
  Run(geqcmd::kExpand, 0, -1);
  EXPECT_EQ(GraphicEQExpandPage, 1);
  EXPECT_EQ(GraphicEQsPanel->Height(), 544);
  EXPECT_EQ(Bottom(), 768);
  EXPECT_EQ(MiniNumbers(), Numbers(1, 24));
  EXPECT_EQ(GraphicEQsPanel->HighlightedIndex, 0);
  EXPECT_TRUE(GraphicEQsPanel->MiniEQForms[0]->Current);

  // The main graphic EQ on the second page turns the page.
  Run(geqcmd::kDisplay, 0, 30);
  EXPECT_EQ(GraphicEQExpandPage, 2);
  EXPECT_EQ(MiniNumbers(), Numbers(25, 48));
  EXPECT_EQ(GraphicEQsPanel->HighlightedIndex, 5);
  EXPECT_FALSE(GraphicEQsPanel->MiniEQForms[0]->Current);

  Run(geqcmd::kExpand, 0, 0);
  EXPECT_EQ(GraphicEQExpandPage, 0);
  EXPECT_EQ(GraphicEQsPanel->Height(), TGraphicEQsForm::kMainHeight + TGraphicEQsForm::kTitleHeight);
  EXPECT_EQ(Bottom(), 768);
  // The same page again does nothing and is not passed on.
  Run(geqcmd::kExpand, 0, 0);
  EXPECT_EQ(sent, (std::vector<GEQSent>{{0, 0, 1}, {2, 0, 1}, {2, 0, 2}, {1, 0, 30}, {2, 0, 0}}));

  // The page is kept while the panel is closed.
  Run(geqcmd::kExpand, 0, 2);
  Run(geqcmd::kView, 0, 0);
  Run(geqcmd::kView, 0, 1);
  ASSERT_NE(GraphicEQsPanel, nullptr);
  EXPECT_EQ(GraphicEQExpandPage, 2);
  EXPECT_EQ(GraphicEQsPanel->Height(), 544);
  EXPECT_EQ(MiniNumbers(), Numbers(25, 48));
}

TEST_F(GraphicEQsPanelTest, AHeldScrollKeyStepsAtOnceThenRepeatsFasterOnTheTimersBeats) {
  BuildWith(32);
  Run(geqcmd::kView, 0, 1);
  ASSERT_NE(GraphicEQsPanel, nullptr);
  TGraphicEQsForm* f = GraphicEQsPanel;
  EXPECT_EQ(f->Scroller->MinValue(), 1);
  EXPECT_EQ(f->Scroller->MaxValue(), 32);
  // The up key on the first graphic EQ makes no step.
  f->ScrollerUpButton->OnTouch(f->ScrollerUpButton);
  EXPECT_EQ(GraphicEQShown, 1);
  f->ScrollerUpButton->OnRelease(f->ScrollerUpButton);
  sent.clear();

  f->ScrollerDnButton->OnTouch(f->ScrollerDnButton);
  EXPECT_EQ(GraphicEQShown, 2) << "one step at once";
  EXPECT_TRUE(f->ScrollTimer->Enabled());
  // Each beat is 100 ms: the first repeat after 400 ms, then every 200 ms,
  // and every beat from 1.2 s on.
  std::vector<int> shown;
  for (int beat = 1; beat <= 15; ++beat) {
    f->ScrollTimerEvent();
    shown.push_back(GraphicEQShown);
  }
  EXPECT_EQ(shown, (std::vector<int>{2, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 8, 9, 10}));
  EXPECT_EQ(f->Scroller->Value(), 10);
  EXPECT_EQ(f->MainChannel, group->Channel(9));
  f->ScrollerDnButton->OnRelease(f->ScrollerDnButton);
  EXPECT_FALSE(f->ScrollTimer->Enabled());
  EXPECT_EQ(f->ScrollerDnButton->Value(), 0);
  // Every step went to the peers as "Display Graphic EQ".
  std::vector<GEQSent> steps;
  for (int n = 2; n <= 10; ++n) steps.emplace_back(geqcmd::kDisplay, 0, n);
  EXPECT_EQ(sent, steps);
}

TEST_F(GraphicEQsPanelTest, TheScrollerAndTheSurfaceSwitchesPickTheMainGraphicEQ) {
  BuildWith(32);
  Run(geqcmd::kDisplay, 0, 5);
  ASSERT_NE(GraphicEQsPanel, nullptr);
  TGraphicEQsForm* f = GraphicEQsPanel;
  EXPECT_EQ(f->Scroller->Value(), 5) << "the scroller shows the graphic EQ displayed";
  // A graphic EQ presets panel on the panel's screen follows the scroller.
  EnsurePresetsList();
  TPresetsForm* presets =
      DisplayPresetsForm(screen.get(), f->MainForm->Screen, f->MainChannel, mtGraphicEQ, false, 400);
  ASSERT_NE(presets, nullptr);
  sent.clear();
  f->Scroller->SetValue(12);
  EXPECT_EQ(f->MainChannel, group->Channel(11));
  EXPECT_EQ(presets->Channel, group->Channel(11));

  auto surface = [&](int Switch, int Pressed) {
    sys::SendMessage(f->Handle(), sys::UM_SURFACE_INPUT, sys::WPARAM(kWSSwitch << 16 | uint32_t(Switch)),
                     sys::LPARAM(Pressed));
    return GraphicEQShown;
  };
  EXPECT_EQ(surface(110, 1), 13);
  EXPECT_EQ(surface(110, 0), 13) << "a release makes no step";
  EXPECT_EQ(surface(109, 1), 12);
  // With the master section's switch 112 held, a row of eight small panels.
  ASSERT_NE(SurfaceRecord(0), nullptr);
  SurfaceRecord(0)->SetSwitchPressed(112, true);
  EXPECT_EQ(surface(110, 1), 20);
  EXPECT_EQ(surface(110, 1), 28);
  EXPECT_EQ(surface(110, 1), 28) << "a step past the last graphic EQ is not made";
  EXPECT_EQ(surface(109, 1), 20);
  SurfaceRecord(0)->SetSwitchPressed(112, false);
  EXPECT_EQ(surface(109, 1), 19);
  EXPECT_EQ(sent,
            (std::vector<GEQSent>{{1, 0, 12}, {1, 0, 13}, {1, 0, 12}, {1, 0, 20}, {1, 0, 28}, {1, 0, 20}, {1, 0, 19}}));
  // Closing the panel closes the presets panel of its screen.
  const int screenOf = f->MainForm->Screen;
  Run(geqcmd::kView, 0, 0);
  sys::ProcessMessages();
  EXPECT_EQ(PresetsForms[size_t(screenOf)], nullptr);
}

TEST_F(GraphicEQsPanelTest, ATouchedSmallPanelIsEditedOrWhileBuildingAGangJoinsOrLeavesIt) {
  BuildWith(32);
  Run(geqcmd::kView, 0, 1);
  Run(geqcmd::kExpand, 0, 1);
  ASSERT_NE(GraphicEQsPanel, nullptr);
  TGraphicEQsForm* f = GraphicEQsPanel;
  // A touch on the screen over small panel i, as the touch screen sends it.
  auto touch = [&](int i) {
    const TMiniGraphicEQForm* mini = f->MiniEQForms[size_t(i)];
    const tKXLabel32* l = mini->NumberLabel;
    const int x = mini->Left() + l->Left() + l->Width() / 2, y = mini->Top() + l->Top() + l->Height() / 2;
    for (int state : {ui::tsTouch, ui::tsRelease})
      sys::SendMessage(f->Handle(), ui::UM_TOUCHSCREEN, sys::WPARAM(state),
                       sys::LPARAM((y & 0xFFFF) << 16 | (x & 0xFFFF)));
  };
  sent.clear();
  touch(6);
  EXPECT_EQ(GraphicEQShown, 7);
  EXPECT_EQ(f->MainChannel, group->Channel(6));
  EXPECT_EQ(f->Scroller->Value(), 7);
  EXPECT_EQ(f->HighlightedIndex, 6);
  EXPECT_EQ(sent, (std::vector<GEQSent>{{geqcmd::kDisplay, 0, 7}}));

  // With "build gang" down a touch takes the graphic EQ into the gang being
  // built, a second touch out of it; the panel goes on editing the same one.
  tKXButton32* build = f->MainForm->BuildGangButton;
  build->SetValue(1);
  build->OnChange(build);
  ServiceRTControls();
  const uint8_t gang = group->Channel(6)->DataRec.GangMember;
  ASSERT_NE(gang, 0);
  touch(2);
  ServiceRTControls();
  EXPECT_EQ(group->Channel(2)->DataRec.GangMember, gang);
  EXPECT_EQ(GraphicEQShown, 7);
  touch(2);
  ServiceRTControls();
  EXPECT_EQ(group->Channel(2)->DataRec.GangMember, 0);
  build->SetValue(0);
  build->OnChange(build);
}

TEST_F(GraphicEQsPanelTest, ASmallPanelsControlsAreItsGraphicEQs) {
  BuildWith(8);
  Run(geqcmd::kView, 0, 1);
  Run(geqcmd::kExpand, 0, 1);
  ASSERT_NE(GraphicEQsPanel, nullptr);
  TMiniGraphicEQForm* mini = GraphicEQsPanel->MiniEQForms[2];
  ASSERT_NE(mini, nullptr);
  tModule* geq = group->Channel(2)->FindModule(mtGraphicEQ, 0);
  ASSERT_NE(geq, nullptr);
  EXPECT_EQ(mini->NumberLabel->Caption(), "3");
  for (int band : {0, 17, 31})
    EXPECT_EQ(mini->BoundController(mini->Faders[size_t(band)]), geq->FindController(uint8_t(band), 7)) << band;
  EXPECT_EQ(mini->BoundController(mini->SmallOnRoundButton), geq->FindController(0, 2));
  EXPECT_EQ(mini->BoundController(mini->SafeButton12), geq->FindController(0, 240));
  EXPECT_EQ(mini->BoundController(mini->GEQGangButton12), geq->FindController(0, 5));
  EXPECT_TRUE(mini->GEQGangButton12->TouchRect.IsEmpty()) << "a gang is built on the main panel";
  // A thin fader moved to its top lifts its band to +12 dB.
  tVSlider32* f = mini->Faders[9];
  f->SetValue(255);
  f->OnChange(f);
  ServiceRTControls();
  EXPECT_NEAR(geq->FindController(9, 7)->OutputValue, 12.0f, 1e-3f);
}

TEST_F(GraphicEQsPanelTest, PictureOfThePanelExpandedOn32GraphicEQs) {
  BuildWith(32);
  Run(geqcmd::kView, 0, 1);
  Run(geqcmd::kExpand, 0, 1);
  Run(geqcmd::kDisplay, 0, 7);
  ASSERT_NE(GraphicEQsPanel, nullptr);
  screen->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(GraphicEQsPanel->Width(), GraphicEQsPanel->Height());
  shot.CopyPixels(0, 0, GraphicEQsPanel->BoundsRect(), screen->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/processing/reference", "graphic_eqs_panel_32"));
}

TEST_F(GraphicEQsPanelTest, PictureOfThePanelExpandedOn48GraphicEQs) {
  BuildWith(48);
  Run(geqcmd::kView, 0, 1);
  Run(geqcmd::kExpand, 0, 1);
  Run(geqcmd::kDisplay, 0, 40);
  ASSERT_NE(GraphicEQsPanel, nullptr);
  screen->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(GraphicEQsPanel->Width(), GraphicEQsPanel->Height());
  shot.CopyPixels(0, 0, GraphicEQsPanel->BoundsRect(), screen->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/processing/reference", "graphic_eqs_panel_48"));
}

// The main menu's key runs the panel's command through the registry as the
// program registers it at start.
class GraphicEQsMenuKey : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    GraphicEQExpandPage = 0;
    GraphicEQShown = 1;
    // As the program's start registers them before the form starts.
    RegisterGraphicEQCommands();
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
  }
  void TearDown() override {
    if (GraphicEQsPanel) GraphicEQsPanel->FormClose();
    sys::ProcessMessages();
    MasterFormWorld::TearDown();
  }
};

TEST_F(GraphicEQsMenuKey, TheGraphicEQsKeyOpensAndClosesThePanel) {
  tKXButton32* key = form->MenuButton("GraphicEQsMenuButton");
  ASSERT_NE(key, nullptr);
  Initialising = false;
  // Lit the key runs its command with 1, unlit with 2 (close when in front).
  for (const int32_t lit : {1, 0}) {
    auto handler = key->OnChange;
    key->OnChange = nullptr;
    key->SetValue(lit);
    key->OnChange = handler;
    form->MenuCommandButtonChange(key);
    sys::ProcessMessages();
    EXPECT_EQ(GraphicEQsPanel != nullptr, lit == 1);
    if (lit == 1 && GraphicEQsPanel) {
      EXPECT_EQ(GraphicEQsPanel->Title(), "Graphic Equalisers");
    }
  }
}

}  // namespace
