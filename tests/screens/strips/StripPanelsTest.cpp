// The panels a strip opens on its screen: one of a kind per screen, the
// toggling panels, the panel class chosen for the channel, where the
// panels stand, and the EQ and dynamics panels that open by themselves
// when their surface controls move and close again after the auto-expand
// time (the strip's popup timer ticked by hand).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "core/model/Channel.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "platform/ui/Forms.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/OutputsPanel.h"
#include "screens/strips/StripPanels.h"
#include "support/ChannelWorld.h"

namespace {

// A panel of a feature not built here: a plain strip form that tells
// what it was made as.
class TMadePanel : public TChannelForm {
public:
  TMadePanel(std::string aKind, int W, int H) : TChannelForm(nullptr), Kind(std::move(aKind)) { SetBounds(0, 0, W, H); }
  std::string Kind;
};

class StripPanels : public channeltest::tChannelWorld {
protected:
  void SetUp() override {
    channeltest::tChannelWorld::SetUp();
    // The bay's strips stand in a container as wide as the screen.
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, 1105);
    IniSettings.ModulePopupTime = 5;
  }
  void TearDown() override {
    FreeScreenPanels();
    strips.clear();
    bay.reset();
    StripPanelFactories = tStripPanelFactories();
    IniSettings = tConsoleIniSettings();
    channeltest::tChannelWorld::TearDown();
  }
  TChannelForm* StripAt(tChannel* Channel, int Strip, int Screen = 1) {
    auto* f = new TInputChannelForm(bay.get(), Screen);
    f->nStrip = uint8_t(Strip);
    f->SetChannel(Channel);
    f->SetBounds(62 + (Strip - 1) * 85, -120, 85, 1105);
    f->SetParent(bay.get());
    strips.push_back(f);
    return f;
  }
  void MakePanels() {
    StripPanelFactories.CreateChannelSetupForm = [this](TChannelForm&, int Type) {
      made.push_back("setup " + std::to_string(Type));
      return new TMadePanel("setup", 300, 500);
    };
    StripPanelFactories.CreateDynamicsForm = [this](TChannelForm&, bool Multiband, int Row) {
      made.push_back(std::string(Multiband ? "multiband " : "dynamics ") + std::to_string(Row));
      return new TMadePanel("dynamics", 400, 300);
    };
    StripPanelFactories.CreateChannelFeedsForm = [this](TChannelForm&) {
      made.push_back("feeds");
      return new TChannelOutputsForm(nullptr);
    };
    StripPanelFactories.CreateNoSoloSetupForm = [this](TChannelForm&) {
      made.push_back("no solo");
      return new TMadePanel("no solo", 163, 300);
    };
  }
  std::unique_ptr<ui::TForm> bay;
  std::vector<TChannelForm*> strips;  // owned by the bay
  std::vector<std::string> made;
};

TEST_F(StripPanels, EachScreenShowsOnePanelOfAKindAndTheTogglingOnesClose) {
  MakePanels();
  TChannelForm* a = StripAt(Add(1, 0), 1);
  TChannelForm* b = StripAt(Add(1, 1), 2);
  TChannelForm* other = StripAt(Add(1, 2), 3, 2);
  a->DisplaySetupForm();
  TChannelForm* setup = ScreenPanel(1, tStripPanel::Setup);
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->Channel, a->Channel);
  EXPECT_TRUE(setup->Visible());
  // Another kind closes it; the other screen keeps its own panels.
  other->DisplaySetupForm();
  a->DisplayDynamicsForm(1);
  EXPECT_EQ(ScreenPanel(1, tStripPanel::Setup), nullptr);
  ASSERT_NE(ScreenPanel(1, tStripPanel::Dynamics), nullptr);
  EXPECT_NE(ScreenPanel(2, tStripPanel::Setup), nullptr);
  // A second press closes the toggling panel, whoever presses.
  b->DisplayDynamicsForm(1);
  EXPECT_EQ(ScreenPanel(1, tStripPanel::Dynamics), nullptr);
  b->DisplayDynamicsForm(3);
  EXPECT_EQ(ScreenPanel(1, tStripPanel::Dynamics)->Channel, b->Channel);
  // The EQ panel is kept: it hides, and the next strip takes it.
  a->DisplayEQForm();
  TEQExpandedForm* eq = EQPanelOfScreen(1);
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(ScreenPanel(1, tStripPanel::Dynamics), nullptr);
  EXPECT_EQ(eq->Channel, a->Channel);
  EXPECT_EQ(eq->MainChannelForm, a);
  b->DisplayEQForm();
  EXPECT_EQ(EQPanelOfScreen(1), eq) << "one EQ panel per screen";
  EXPECT_EQ(eq->Channel, b->Channel);
  EXPECT_EQ(eq->MainChannelForm, b);
  CloseOtherChannelScreens(1, nullptr);
  EXPECT_FALSE(eq->Visible());
  EXPECT_EQ(ScreenPanel(1, tStripPanel::EQ), nullptr);
  EXPECT_EQ(EQPanelOfScreen(1), eq);
  EXPECT_EQ(made, (std::vector<std::string>{"setup 1", "setup 1", "dynamics 1", "dynamics 3"}));
}

TEST_F(StripPanels, WithoutTheirMakersNothingOpens) {
  TChannelForm* a = StripAt(Add(1, 0), 1);
  a->DisplaySetupForm();
  a->DisplayDynamicsForm(0);
  a->DisplayAuxSendsForm(3);
  a->DisplayExternalForm();
  a->DisplayVornePreAmpForm();
  a->DisplayVorneDynamicsForm(29);
  a->DisplayFeedsForm(1);
  for (tStripPanel k : {tStripPanel::Setup, tStripPanel::Dynamics, tStripPanel::AuxSends, tStripPanel::External,
                        tStripPanel::VornePreAmp, tStripPanel::VorneDynamics, tStripPanel::Feeds})
    EXPECT_EQ(ScreenPanel(1, k), nullptr) << int(k);
}

TEST_F(StripPanels, ThePanelClassFollowsTheChannel) {
  MakePanels();
  tChannel* in = Add(1, 0);
  tChannel* aux = Add(5, 0, 2);
  tChannel* solo = Add(11, 0);
  struct {
    tChannel* Channel;
    bool Folded;
    int RouteView;
    const char* Made;  // nullptr: the outputs panel of this unit
  } feeds[] = {
      {in, false, 1, "feeds"}, {aux, true, 0, nullptr}, {aux, false, 0, nullptr}, {solo, false, 2, "no solo"},
      {solo, false, 1, nullptr},
  };
  for (const auto& k : feeds) {
    made.clear();
    TChannelForm* s = StripAt(k.Channel, 4);
    s->CopyToFolded = k.Folded;
    s->DisplayFeedsForm(k.RouteView);
    TChannelForm* panel = ScreenPanel(1, tStripPanel::Feeds);
    ASSERT_NE(panel, nullptr);
    if (k.Made) {
      EXPECT_EQ(made, std::vector<std::string>{k.Made});
    } else {
      EXPECT_TRUE(made.empty());
      ASSERT_NE(dynamic_cast<TChannelOutputsForm*>(panel), nullptr);
      EXPECT_EQ(static_cast<TChannelOutputsForm*>(panel)->RouteView, k.RouteView);
    }
    EXPECT_EQ(panel->MainChannelForm, s);
    CloseScreenPanel(1, tStripPanel::Feeds);
  }
  // A stereo aux shown leg by leg is set up as a buss leg.
  made.clear();
  StripAt(aux, 5)->DisplaySetupForm();
  CloseScreenPanel(1, tStripPanel::Setup);
  TChannelForm* folded = StripAt(aux, 6);
  folded->CopyToFolded = true;
  folded->DisplaySetupForm();
  EXPECT_EQ(made, (std::vector<std::string>{"setup 7", "setup 5"}));
  // Multiband dynamics open the multiband panel at the row asked for.
  made.clear();
  tController* mode = in->FindController(tControlID(58, 5, 0, 0, 0));
  ASSERT_NE(mode, nullptr);
  TChannelForm* s = StripAt(in, 7);
  s->DisplayDynamicsForm(2);
  s->DisplayDynamicsForm(2);
  mode->Value = 1;
  s->DisplayDynamicsForm(2);
  EXPECT_EQ(made, (std::vector<std::string>{"dynamics 2", "multiband 2"}));
}

TEST_F(StripPanels, PanelsStandWhereTheirKindSays) {
  // Setup and feeds: centred on the strip's right edge, a strip width to
  // the left at a time until they fit; on the master screen at the strip.
  struct {
    int Screen, StripLeft, PanelWidth, Left;
  } side[] = {{1, 62, 163, 66}, {1, 912, 163, 831}, {0, 912, 163, 827}, {0, 300, 163, 300}, {1, 0, 1100, 0}};
  for (const auto& k : side)
    EXPECT_EQ(SidePanelLeft(k.Screen, k.StripLeft, 85, k.PanelWidth, kScreenWidth), k.Left)
        << "screen " << k.Screen << " strip at " << k.StripLeft;
  // The EQ: centred on the strip, inside the screen.
  struct {
    int StripLeft, Left;
  } centred[] = {{62, 21}, {0, 0}, {997, 857}, {500, 459}};
  for (const auto& k : centred)
    EXPECT_EQ(CentredPanelLeft(k.StripLeft, 85, TEQExpandedForm::kWidth, kScreenWidth), k.Left) << k.StripLeft;

  MakePanels();
  tChannel* in = Add(1, 0);
  TChannelForm* last = StripAt(in, 12);
  last->DisplayEQForm();
  TEQExpandedForm* eq = EQPanelOfScreen(1);
  EXPECT_EQ(eq->Left(), kScreenWidth - TEQExpandedForm::kWidth);
  EXPECT_EQ(eq->Top(), 120) << "the top of what the scrolled strip shows";
  EXPECT_EQ(eq->Parent(), bay.get());
  last->DisplayDynamicsForm(0);
  TChannelForm* dyn = ScreenPanel(1, tStripPanel::Dynamics);
  EXPECT_EQ(dyn->Top() + dyn->Height(), kScreenHeight);
  last->DisplaySetupForm();
  TChannelForm* setup = ScreenPanel(1, tStripPanel::Setup);
  EXPECT_EQ(setup->Top(), 75);
  EXPECT_EQ(setup->Left(), SidePanelLeft(1, last->Left(), 85, 300, kScreenWidth));
  EXPECT_LE(setup->Left() + setup->Width(), kScreenWidth);
}

TEST_F(StripPanels, AnAutomaticallyOpenedEQPanelClosesAfterTheAutoExpandTime) {
  tChannel* in = Add(1, 0);
  TChannelForm* s = StripAt(in, 3);
  s->DisplayEQForm();
  TEQExpandedForm* eq = EQPanelOfScreen(1);
  eq->FormClose();
  // Without the option a surface EQ control opens nothing.
  s->CheckAutoExpandFunctions(4, 0);
  EXPECT_FALSE(eq->Visible());
  ConsoleRec.InputAssignment |= 1u << 4;
  s->CheckAutoExpandFunctions(4, 0);
  EXPECT_TRUE(eq->Visible());
  EXPECT_TRUE(s->PopupTimerEnabled());
  // Ticks of 500 ms: 5 s plus half a second after the last move it closes.
  for (int i = 0; i < 6; ++i) s->PopupTimerEvent();
  s->CheckAutoExpandFunctions(4, 0);  // moved again: the time starts over
  for (int i = 0; i < 10; ++i) s->PopupTimerEvent();
  EXPECT_TRUE(eq->Visible());
  s->PopupTimerEvent();
  EXPECT_FALSE(eq->Visible());
  EXPECT_FALSE(s->PopupTimerEnabled());
  // A touch on the panel keeps it open.
  s->CheckAutoExpandFunctions(4, 0);
  sys::TMessage touch{ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsTouch), ui::TouchPoint(5, 300), 0};
  eq->WndProc(touch);
  for (int i = 0; i < 20; ++i) s->PopupTimerEvent();
  EXPECT_TRUE(eq->Visible());
  // A panel opened by hand is not closed by the timer, nor is a panel
  // showing another channel opened by a surface move.
  CloseScreenPanel(1, tStripPanel::EQ);
  TChannelForm* other = StripAt(Add(1, 1), 4);
  other->DisplayEQForm();
  s->CheckAutoExpandFunctions(4, 0);
  EXPECT_EQ(eq->Channel, other->Channel);
  EXPECT_EQ(s->EQPopupTimerCount, 0);
  for (int i = 0; i < 20; ++i) other->PopupTimerEvent();
  EXPECT_TRUE(eq->Visible());
}

TEST_F(StripPanels, AnAutomaticallyOpenedDynamicsPanelClosesAfterTheAutoExpandTime) {
  MakePanels();
  TChannelForm* s = StripAt(Add(1, 0), 3);
  ConsoleRec.InputAssignment |= 1u << 5;
  s->CheckAutoExpandFunctions(5, 1);
  ASSERT_NE(ScreenPanel(1, tStripPanel::Dynamics), nullptr);
  EXPECT_EQ(made, std::vector<std::string>{"dynamics 3"});
  for (int i = 0; i < 10; ++i) s->PopupTimerEvent();
  EXPECT_NE(ScreenPanel(1, tStripPanel::Dynamics), nullptr);
  s->PopupTimerEvent();
  EXPECT_EQ(ScreenPanel(1, tStripPanel::Dynamics), nullptr);
  // With the aux-node panel on the screen nothing opens by itself.
  auto* node = new TMadePanel("aux node", 100, 100);
  SetScreenPanel(1, tStripPanel::AuxNode, node);
  s->CheckAutoExpandFunctions(5, 0);
  EXPECT_EQ(ScreenPanel(1, tStripPanel::Dynamics), nullptr);
}

TEST_F(StripPanels, AStripThatGoesLeavesNoPanelWorkingForIt) {
  TChannelForm* s = StripAt(Add(1, 0), 3);
  s->DisplayEQForm();
  TEQExpandedForm* eq = EQPanelOfScreen(1);
  strips.clear();
  delete s;
  EXPECT_EQ(eq->MainChannelForm, nullptr);
  // A panel freed with its owner leaves its slot.
  bay.reset();
  EXPECT_EQ(EQPanelOfScreen(1), nullptr);
  EXPECT_EQ(ScreenPanel(1, tStripPanel::EQ), nullptr);
}

}  // namespace
