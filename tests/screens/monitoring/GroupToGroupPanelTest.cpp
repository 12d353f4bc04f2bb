// The group-to-group panel on the master screen of a console started as the
// program starts: its captions and leg buttons by width, the feed buttons'
// texts and colours, switching and defaulting through touches, the trim
// relative to the node's default (on a bay's strip encoder, whose earlier
// owner takes it back, or on the touch-turn encoder), the busy engine
// queue's coalescing on the panel's 100 ms timer, the "default all"
// question, the "copy from" list, and the redraw that follows a change
// from elsewhere. A picture of a 5.1 group's panel is kept beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/modules/FeedMatrix.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/monitoring/GroupToGroupForm.h"
#include "screens/strips/ChannelForm.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

// A named namespace: the test files of this program share unity units.
namespace g2gpaneltest {

// Drives the panel that sets how a group's legs feed groups of other widths, and checks both what
// it shows and what it writes. The fixture starts a console with six groups of four widths; a test
// finds a group by width, opens the panel on it and works its buttons through their touch
// handlers. Presses change gains in the group's own BussToBussMatrix, one feed matrix per leg with
// nodes addressed by target width and target leg, so the tests read that matrix beside the
// captions. The panel must be closed before the console world is torn down.
constexpr gfx::TColor kWhiteText = 0xFFFFFF, kBlackText = 0x000000;

// Gives null both when the console has no group outputs and when Position is past the last one;
// Width relies on that null to end its search.
tChannel* GroupAt(int Position) {
  tGroup* g = tConsole::FindGroup(cgGroupOutputs);
  return g && Position < g->Count() ? g->Channel(Position) : nullptr;
}

class GroupToGroupPanel : public consoletest::MasterFormWorld {
protected:
  // The sources and commands are installed before StartWindowed builds the console, because the
  // group outputs get their matrices while they are being built.
  void SetUp() override {
    MasterFormWorld::SetUp();
    InstallGroupToGroupSources();
    RegisterGroupToGroupCommands();
    // Two stereo groups, a 5.0, two 5.1 and a 7.1 group.
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = 2;
    // The index into nGroups is one less than the width: 1 makes the stereo pair, 4 the 5-wide
    // group, 5 the two 6-wide ones and 7 the 8-wide one. Together 2 + 1 + 2 + 1 gives the six
    // counted below.
    ConsoleRec.nGroups[1] = 2;
    ConsoleRec.nGroups[4] = 1;
    ConsoleRec.nGroups[5] = 2;
    ConsoleRec.nGroups[7] = 1;
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    ASSERT_EQ(tConsole::FindGroup(cgGroupOutputs)->Count(), 6);
  }
  // GoogleTest runs TearDown even after a fatal failure in SetUp, hence the null checks on panel
  // and CommandList. The panel is closed and the message queue worked off while the console still
  // stands.
  void TearDown() override {
    if (panel) panel->ClosePanel();
    panel = nullptr;
    sys::ProcessMessages();
    if (CommandList) CommandList->Execute(g2gcmd::kGroup, g2gcmd::kStoreUndo, 0, 0, false);
    MasterFormWorld::TearDown();
    ResetModelHooks();
  }
  // Keeps the opened panel in the field so that TearDown can close it. WS and Strip choose the
  // surface strip whose encoder the trim borrows; with both left at 0 the trim goes to the
  // touch-turn encoder instead.
  TGroupToGroupForm& Open(tChannel* Group, int WS = 0, int Strip = 0) {
    panel = OpenGroupToGroupPanel(ScreenForms[0], Group, nullptr, WS, Strip, 0, 200, 60);
    EXPECT_NE(panel, nullptr);
    return *panel;
  }
  // A whole touch, finger down and up, handed to the button itself, so the button's place on the
  // screen plays no part.
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  // Nth counts down only on groups of the wanted width, because && stops before it on the others.
  // Width(6, 1): the first 5.1 group finds Nth at 1, fails and leaves it at 0; the second finds 0
  // and is returned. Null means there are too few such groups.
  static tChannel* Width(int W, int Nth = 0) {
    for (int i = 0; GroupAt(i); ++i)
      if (GroupAt(i)->StereoMode() == W && Nth-- == 0) return GroupAt(i);
    return nullptr;
  }
  // Set by Open. A test that closes the panel itself sets this to null afterwards, or TearDown
  // would close it a second time.
  TGroupToGroupForm* panel = nullptr;
};

TEST_F(GroupToGroupPanel, LegButtonsFollowTheGroupsWidthAndShowEachLegOnce) {
  struct Case {
    int Width;
    std::vector<std::string> Captions;  // of the visible buttons, from the top
    std::vector<int> Legs;
    std::vector<std::string> Names;
  };
  // The three vectors run by button position, not by leg number. On a 6-wide group the second
  // button, R, picks leg 2 and the third, C, picks leg 1, because the legs themselves are ordered
  // left, centre, right, the surrounds and then the LFE.
  const Case cases[] = {
      {2, {"L", "R"}, {0, 1}, {"LEFT", "RIGHT"}},
      {5, {"L", "R", "C", "Sl", "Sr"}, {0, 2, 1, 3, 4}, {"LEFT", "RIGHT", "CENTRE", "S-LEFT", "S-RIGHT"}},
      {6, {"L", "R", "C", "LFE", "Sl", "Sr"}, {0, 2, 1, 5, 3, 4}, {"LEFT", "RIGHT", "CENTRE", "LFE", "S-LEFT", "S-RIGHT"}},
      {8, {"L", "Sr", "R", "LFE", "Bl", "Br"}, {0, 4, 2, 7, 5, 6}, {"LEFT", "S-RIGHT", "RIGHT", "LFE", "B-LEFT", "B-RIGHT"}},
  };
  for (const Case& c : cases) {
    tChannel* g = Width(c.Width);
    ASSERT_NE(g, nullptr) << c.Width;
    TGroupToGroupForm& p = Open(g);
    EXPECT_EQ(p.Title(), "Group " + std::to_string(g->ChannelNumber() + 1) + " to Group UpMix/DownMix");
    for (int b = 0; b < 6; ++b) {
      EXPECT_EQ(p.SignalButtons[size_t(b)]->Visible(), b < c.Width) << c.Width << " button " << b;
      // The case vectors hold no entries for hidden buttons, so going on past this line would
      // index beyond their end. For the 8-wide group the condition is not met, since the panel has
      // six buttons.
      if (b >= c.Width) continue;
      EXPECT_EQ(p.SignalButtons[size_t(b)]->Caption(), c.Captions[size_t(b)]) << c.Width << " button " << b;
      Press(p.SignalButtons[size_t(b)]);
      // This compares pointers: the panel works on the group's own leg matrix and not on a copy,
      // so a change made in the panel is at once a change to the group.
      EXPECT_EQ(p.CurrentMatrix, g->BussToBussMatrix->GetFeedMatrix(c.Legs[size_t(b)])) << c.Width << " button " << b;
      EXPECT_EQ(p.SignalNameLabel->Caption(), c.Names[size_t(b)]);
      EXPECT_EQ(p.SignalButtons[size_t(b)]->Value(), 1);
      EXPECT_EQ(p.SignalIndicator->Top(), p.SignalButtons[size_t(b)]->Top());
      // Touching the pressed one keeps it.
      Press(p.SignalButtons[size_t(b)]);
      EXPECT_EQ(p.SignalButtons[size_t(b)]->Value(), 1);
    }
    // The next pass opens a new panel and overwrites the field. Clearing it also keeps TearDown
    // correct if the next pass stops at its ASSERT before opening one.
    p.ClosePanel();
    panel = nullptr;
    sys::ProcessMessages();
  }
  // Width 5 and 7 never show a leg twice.
  for (int w : {5, 7}) {
    std::vector<int> seen;
    for (int b = 0; b < std::min(w, 6); ++b) {
      // LegAt needs no open panel, which lets the test cover width 7 although the console has no
      // group of that width.
      const int leg = TGroupToGroupForm::LegAt(w, b);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), leg), 0) << w << " position " << b;
      seen.push_back(leg);
    }
  }
}

TEST_F(GroupToGroupPanel, FeedButtonsShowTheirGainsInWhiteOrAsDecibelsInBlack) {
  TGroupToGroupForm& p = Open(Width(2));
  tFeedMatrix* left = p.CurrentMatrix;
  ASSERT_EQ(left, Width(2)->BussToBussMatrix->GetFeedMatrix(0));
  struct Case {
    float Gain;
    const char* Text;
    gfx::TColor Colour;
    int On;
  };
  // White text marks a gain that is one of the fixed steps, black a gain between or above them,
  // shown with one decimal. 0.8414 is -1.5 dB and a step; 0.8 is 20 * log10(0.8) = -1.94 dB, so it
  // reads "-1.9" in black. A gain of 0 shows as "OFF" with the button up.
  const Case cases[] = {{0.0f, "OFF", kWhiteText, 0},   {1.0f, "0dB", kWhiteText, 1},  {0.8913f, "-1", kWhiteText, 1},
                        {0.8414f, "-1.5", kWhiteText, 1}, {0.2371f, "-12.5", kWhiteText, 1}, {0.1259f, "-18", kWhiteText, 1},
                        {0.8f, "-1.9", kBlackText, 1},    {2.0f, "6.0", kBlackText, 1}};
  // The first index is the target's width and the second the target's leg, so this is the button
  // for the centre of a 5.1 group.
  tKXButton32* b = p.FeedButtons[6][1];
  for (const Case& c : cases) {
    left->SetNodeGain(6, 1, c.Gain);
    // SetNodeGain writes to the matrix without a command, so the test asks for the redraw itself
    // before reading the button.
    p.Redraw();
    EXPECT_EQ(b->Caption(), c.Text) << c.Gain;
    EXPECT_EQ(b->Font.Color, c.Colour) << c.Gain;
    EXPECT_EQ(b->Value(), c.On) << c.Gain;
  }
  // The panel's buttons stand where the table puts them, with their tags.
  const int tags[][2] = {{1, 0}, {2, 0}, {2, 1}, {3, 2}, {4, 3}, {6, 5}};
  for (const auto& t : tags) ASSERT_NE(p.FeedButtons[size_t(t[0])][size_t(t[1])], nullptr);
  EXPECT_EQ(p.FeedButtons[4][3]->Name, "S_LCRSFeedButton");
  // A tag is the target width times 256 plus the leg: 4 * 256 + 3 = 1027 here, and 6 * 256 + 5 =
  // 1541 for the LFE button below.
  EXPECT_EQ(p.FeedButtons[4][3]->Tag, 1027);
  EXPECT_EQ(p.FeedButtons[6][5]->Name, "Sub_51FeedButton");
  EXPECT_EQ(p.FeedButtons[6][5]->Tag, 1541);
  // The table has no buttons for 5-wide targets, so this row stays null, and code that walks
  // FeedButtons has to check each pointer.
  for (auto* x : p.FeedButtons[5]) EXPECT_EQ(x, nullptr);
}

TEST_F(GroupToGroupPanel, TouchesSwitchAndDefaultTheShownLeg) {
  tChannel* g = Width(2);
  TGroupToGroupForm& p = Open(g);
  tFeedMatrix* left = g->BussToBussMatrix->GetFeedMatrix(0);
  tKXButton32* stereoLeft = p.FeedButtons[2][0];
  tKXButton32* wideRight = p.FeedButtons[6][2];
  Press(stereoLeft);
  EXPECT_EQ(left->GetNodeGain(2, 0), 0.0f);
  EXPECT_EQ(stereoLeft->Caption(), "OFF");
  // Off by default: on at the width level.
  Press(wideRight);
  // The node's default gain is 0, so switching it on cannot return to the default; it takes the
  // width level of -1 dB, which is 10^(-1/20) = 0.8913.
  EXPECT_EQ(left->GetNodeGain(6, 2), 0.8913f);
  EXPECT_EQ(wideRight->Caption(), "-1");
  // The right leg was not touched.
  EXPECT_EQ(g->BussToBussMatrix->GetFeedMatrix(1)->Nodes, tAudioSource(2).GetFeedMatrix(1)->Nodes);
  // "defaults" puts the whole leg back and springs back.
  Press(p.FeedDefaultsButton);
  EXPECT_EQ(left->Nodes, tAudioSource(2).GetFeedMatrix(0)->Nodes);
  EXPECT_EQ(p.FeedDefaultsButton->Value(), 0);
  EXPECT_EQ(stereoLeft->Caption(), "0dB");
  EXPECT_EQ(wideRight->Caption(), "OFF");
  // With "adjust levels" on, a touch picks the node and "default" names it.
  Press(p.AdjustLevelsButton);
  EXPECT_EQ(p.FeedDefaultsButton->Caption(), "default");
  left->SetNodeGain(6, 1, 0.1f);
  // A second node is moved as well, so that the check after "default" can tell one node being
  // reset from the whole leg being reset. The picked centre returns to -8 dB, 0.3981, while this
  // one stays at 0.1.
  left->SetNodeGain(6, 0, 0.1f);
  Press(p.FeedButtons[6][1]);
  EXPECT_EQ(left->GetNodeGain(6, 1), 0.1f) << "picking a node does not switch it";
  EXPECT_EQ(p.CurrentFeedButton, p.FeedButtons[6][1]);
  // The bevel frames the picked button, starting 3 pixels outside it at the left and the top.
  EXPECT_EQ(p.AdjustSelectBevel->Left(), p.FeedButtons[6][1]->Left() - 3);
  EXPECT_EQ(p.AdjustSelectBevel->Top(), p.FeedButtons[6][1]->Top() - 3);
  Press(p.FeedDefaultsButton);
  EXPECT_EQ(left->GetNodeGain(6, 1), 0.3981f);
  EXPECT_EQ(left->GetNodeGain(6, 0), 0.1f);
  Press(p.AdjustLevelsButton);
  EXPECT_EQ(p.FeedDefaultsButton->Caption(), "defaults");
  EXPECT_FALSE(p.AdjustGain->Visible());
}

TEST_F(GroupToGroupPanel, TheTrimIsRelativeToTheNodesDefaultOrToTheWidthLevelWhereThatIsOff) {
  tChannel* g = Width(2);
  TGroupToGroupForm& p = Open(g);
  tFeedMatrix* left = g->BussToBussMatrix->GetFeedMatrix(0);
  Press(p.AdjustLevelsButton);
  ASSERT_TRUE(p.AdjustGain->Visible());
  EXPECT_EQ(p.AdjustGainUnits->Caption(), "trim dB");
  struct Case {
    int Mode, Signal;
    float TrimDB;
    float Gain;
    const char* Readout;
  };
  // Stereo left into the 5.1 right is off by default (the width level
  // -1 dB stands for it); into the 5.1 centre -8 dB; into stereo left 0 dB.
  const Case cases[] = {
      {6, 2, -3.0f, 0.6310f, "-3.0"}, {6, 2, 0.0f, 0.8913f, "0.0"}, {6, 1, 6.0f, 0.7943f, "6.0"},
      {6, 1, 0.0f, 0.3981f, "0.0"},   {2, 0, -6.0f, 0.5012f, "-6.0"}, {2, 0, 18.0f, 7.9433f, "18.0"},
  };
  for (const Case& c : cases) {
    // The node must be picked before the trim moves, because the trim acts on the current feed
    // button.
    Press(p.FeedButtons[size_t(c.Mode)][size_t(c.Signal)]);
    p.AdjustGain->SetCurveValue(c.TrimDB);
    // The gain is the node's reference level times 10^(trim/20). For the 5.1 right, -1 dB and a
    // trim of -3 dB give -4 dB, or 0.6310; for the centre, -8 dB and +6 dB give -2 dB, or 0.7943.
    EXPECT_NEAR(left->GetNodeGain(c.Mode, c.Signal), c.Gain, 2e-4f) << c.Mode << "." << c.Signal << " " << c.TrimDB;
    EXPECT_EQ(p.AdjustGainReadout->Caption(), c.Readout);
  }
  // Picking a trimmed node again shows its trim; the 5.1 right at +0.0 dB
  // reads as the width level, -3 dB below it as decibels in black.
  Press(p.FeedButtons[6][2]);
  EXPECT_EQ(p.AdjustGain->CurveValue(), 0.0f);
  EXPECT_EQ(p.FeedButtons[6][2]->Caption(), "-1");
  EXPECT_EQ(p.FeedButtons[6][2]->Font.Color, kWhiteText);
  p.AdjustGain->SetCurveValue(-3.0f);
  // Picking the centre in between takes the control off -3, since the centre's own trim was last
  // set to 0. The -3.0 read after returning must therefore be worked out from the node's gain.
  Press(p.FeedButtons[6][1]);
  Press(p.FeedButtons[6][2]);
  EXPECT_EQ(p.AdjustGain->CurveValue(), -3.0f);
  EXPECT_EQ(p.FeedButtons[6][2]->Caption(), "-4.0");
  EXPECT_EQ(p.FeedButtons[6][2]->Font.Color, kBlackText);
}

TEST_F(GroupToGroupPanel, ABusyEngineQueueGetsTheLatestTrimOnceABeat) {
  tChannel* g = Width(2);
  TGroupToGroupForm& p = Open(g);
  tFeedMatrix* left = g->BussToBussMatrix->GetFeedMatrix(0);
  int queue = 0;
  // Replaces the panel's view of the engine queue with a local number. It is captured by
  // reference, so the later assignments to queue take effect at once.
  p.OutputQueueUsed = [&] { return queue; };
  Press(p.AdjustLevelsButton);
  Press(p.FeedButtons[2][0]);
  // 200 is the last fill level at which a trim still goes out directly; at 201 it is held back.
  queue = 200;
  p.AdjustGain->SetCurveValue(-1.0f);
  EXPECT_NEAR(left->GetNodeGain(2, 0), 0.8913f, 1e-4f) << "below the mark: at once";
  EXPECT_FALSE(p.GainUpdateTimer->Enabled());
  queue = 201;
  // The three positions overwrite one another while they wait, so the beat sends -4 dB, 0.6310,
  // and the engine does not see -2 or -3.
  for (float db : {-2.0f, -3.0f, -4.0f}) p.AdjustGain->SetCurveValue(db);
  EXPECT_NEAR(left->GetNodeGain(2, 0), 0.8913f, 1e-4f) << "kept for the timer";
  EXPECT_TRUE(p.GainUpdateTimer->Enabled());
  EXPECT_EQ(p.GainUpdateTimer->Interval(), 100u);
  // The beat sends the last position only, and stops the timer.
  p.GainUpdateTimerEvent();
  EXPECT_NEAR(left->GetNodeGain(2, 0), 0.6310f, 1e-4f);
  EXPECT_FALSE(p.GainUpdateTimer->Enabled());
  // A gain the trim would not produce is planted here, so that a second beat sending the old
  // position again would show up as a change.
  left->SetNodeGain(2, 0, 0.5f);
  p.GainUpdateTimerEvent();
  EXPECT_EQ(left->GetNodeGain(2, 0), 0.5f) << "an empty beat sends nothing";
}

TEST_F(GroupToGroupPanel, DefaultAllAsksFirstAndThenDefaultsEveryLeg) {
  tChannel* g = Width(6);
  TGroupToGroupForm& p = Open(g);
  // One node is moved on all six legs, including the five the panel is not showing, so the test
  // can tell "default all" from defaulting the shown leg.
  for (int n = 0; n < 6; ++n) g->BussToBussMatrix->GetFeedMatrix(n)->SetNodeGain(1, 0, 0.05f);
  Press(p.FeedsDefaultAllButton);
  ASSERT_NE(ActiveConfirmForm, nullptr);
  ASSERT_EQ(p.DefaultConfirmForm, ActiveConfirmForm);
  std::string text;
  // The separator makes the line breaks of the question part of the comparison.
  for (const std::string& l : ActiveConfirmForm->MessageLines()) text += l + "|";
  EXPECT_EQ(text, "This will cancel any changes to group feeds for all signals,|restoring default levels. Continue?|");
  ActiveConfirmForm->ButtonChange(ActiveConfirmForm->NoButton);
  sys::ProcessMessages();
  // Leg 3 is not the one shown, so its unchanged gain proves that "No" left the hidden legs alone
  // too.
  EXPECT_EQ(g->BussToBussMatrix->GetFeedMatrix(3)->GetNodeGain(1, 0), 0.05f);
  EXPECT_EQ(p.FeedsDefaultAllButton->Value(), 0);
  // A second touch while it is open closes it.
  Press(p.FeedsDefaultAllButton);
  ASSERT_NE(p.DefaultConfirmForm, nullptr);
  Press(p.FeedsDefaultAllButton);
  EXPECT_EQ(p.DefaultConfirmForm, nullptr);
  sys::ProcessMessages();
  Press(p.FeedsDefaultAllButton);
  ASSERT_NE(ActiveConfirmForm, nullptr);
  ActiveConfirmForm->ButtonChange(ActiveConfirmForm->YesButton);
  sys::ProcessMessages();
  const tAudioSource fresh(6);
  for (int n = 0; n < 6; ++n)
    EXPECT_EQ(g->BussToBussMatrix->GetFeedMatrix(n)->Nodes, fresh.GetFeedMatrix(n)->Nodes) << n;
  EXPECT_EQ(p.FeedsDefaultAllButton->Value(), 0);
}

TEST_F(GroupToGroupPanel, CopyFromListsTheOtherGroupsOfTheSameWidthAndCopiesTheChosenOne) {
  tChannel* a = Width(6, 0);
  tChannel* b = Width(6, 1);
  // The title is given before the list is opened, as the list's captions come from it.
  b->DataRec.Title = "Stems B";
  TGroupToGroupForm& p = Open(a);
  Press(p.CopyFromGroupButton);
  ASSERT_TRUE(p.ButtonListFrame->Visible());
  ASSERT_EQ(p.ButtonListFrame->SelectList.size(), 1u) << "neither the 5.0 nor this group";
  EXPECT_EQ(p.ButtonListFrame->SelectList[0].Caption, "Stems B");
  EXPECT_EQ(p.ButtonListFrame->SelectList[0].ID, b->ID());
  // The source's gains change after the list is already open, so the copy has to read them when
  // the entry is chosen. 0.2 is -13.98 dB, which the button shows as "-14.0".
  for (int n = 0; n < 6; ++n) b->BussToBussMatrix->GetFeedMatrix(n)->SetNodeGain(2, 1, 0.2f);
  Press(p.ButtonListFrame->SelectButtons[0]);
  for (int n = 0; n < 6; ++n) EXPECT_EQ(a->BussToBussMatrix->GetFeedMatrix(n)->GetNodeGain(2, 1), 0.2f) << n;
  EXPECT_FALSE(p.ButtonListFrame->Visible());
  EXPECT_EQ(p.CopyFromGroupButton->Value(), 0);
  EXPECT_EQ(p.FeedButtons[2][1]->Caption(), "-14.0") << "the panel shows the copied gains";
}

TEST_F(GroupToGroupPanel, AChangeFromElsewhereRedrawsTheShownLegAndAnUndoRedrawsToo) {
  tChannel* g = Width(2);
  TGroupToGroupForm& p = Open(g);
  // Turns off the left leg's mono node by command, with neither a touch nor a Redraw, so the new
  // caption shows that the command itself refreshed the panel.
  CommandList->Execute(g2gcmd::kGroup, g2gcmd::kSwitch, g2gcmd::LegIndex(g->ID(), 0), g2gcmd::NodeValue(1, 0, false), false);
  EXPECT_EQ(p.FeedButtons[1][0]->Caption(), "OFF");
  // The undo state is stored while the node is off and before the direct write to 1.0; in the
  // reverse order the recall would bring back "0dB".
  CommandList->Execute(g2gcmd::kGroup, g2gcmd::kStoreUndo, g->ID(), 1, false);
  g->BussToBussMatrix->GetFeedMatrix(0)->SetNodeGain(1, 0, 1.0f);
  p.Redraw();
  EXPECT_EQ(p.FeedButtons[1][0]->Caption(), "0dB");
  CommandList->Execute(g2gcmd::kGroup, g2gcmd::kRecallUndo, 0, 0, false);
  EXPECT_EQ(p.FeedButtons[1][0]->Caption(), "OFF");
}

TEST_F(GroupToGroupPanel, TheTrimTakesTheStripsEncoderAndGivesItBack) {
  const int ws = 1, strip = 3;
  tSurfaceAssignRec* r = SurfaceRecord(ws);
  ASSERT_NE(r, nullptr);
  const int rotary = RowRotary(1, strip);
  // A negative index would mean that this row and strip have no encoder, and the checks below use
  // it as an index into Rotaries.
  ASSERT_GE(rotary, 0);
  // A strip screen at that strip whose row 1 encoder is a control of its own.
  auto* strip3 = new TChannelForm(ScreenForms[0]);
  auto* own = new tRotary32(strip3);
  SetSurfaceStripForm(ws, strip, strip3);
  // The encoder needs an owner before the panel opens, or there would be nothing to give back when
  // the trim goes away.
  AssignSurfaceRotary(ws, rotary, own);
  TGroupToGroupForm& p = Open(Width(2), ws, strip);
  Press(p.AdjustLevelsButton);
  EXPECT_EQ(r->Rotaries[size_t(rotary)], p.AdjustGain);
  Press(p.AdjustLevelsButton);
  EXPECT_EQ(r->Rotaries[size_t(rotary)], own) << "the strip's control has its encoder back";
  // Closing with the trim shown gives it back too.
  Press(p.AdjustLevelsButton);
  EXPECT_EQ(r->Rotaries[size_t(rotary)], p.AdjustGain);
  p.ClosePanel();
  panel = nullptr;
  sys::ProcessMessages();
  EXPECT_EQ(r->Rotaries[size_t(rotary)], own);
  // Both registrations are cleared before strip3 is deleted, so the surface keeps no pointer to
  // the strip screen or its control.
  SetSurfaceStripForm(ws, strip, nullptr);
  AssignSurfaceRotary(ws, rotary, nullptr);
  delete strip3;
}

TEST_F(GroupToGroupPanel, WithoutASurfaceTheTrimIsTheTouchTurnTarget) {
  TGroupToGroupForm& p = Open(Width(2));
  Press(p.AdjustLevelsButton);
  EXPECT_EQ(TouchTurnTarget(), p.AdjustGain);
  Press(p.AdjustLevelsButton);
  EXPECT_EQ(TouchTurnTarget(), nullptr);
}

TEST_F(GroupToGroupPanel, AFiveOneGroupsPanelAsTheOperatorSeesIt) {
  tChannel* g = Width(6);
  TGroupToGroupForm& p = Open(g);
  // The LFE leg shown, with one trimmed node.
  Press(p.SignalButtons[3]);
  // The gain is written before the node is picked, so that picking it brings up the matching trim
  // for the picture.
  g->BussToBussMatrix->GetFeedMatrix(5)->SetNodeGain(2, 0, 0.8f);
  Press(p.AdjustLevelsButton);
  Press(p.FeedButtons[2][0]);
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(p.Width(), p.Height());
  // The panel is drawn on the master form's surface, so the picture is cut out of that surface at
  // the panel's rectangle, after PaintAll has brought it up to date.
  shot.CopyPixels(0, 0, p.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/monitoring/reference", "group_to_group_panel_51"));
  // The copy list stands inside the panel, beside the grid.
  Press(p.CopyFromGroupButton);
  ASSERT_TRUE(p.ButtonListFrame->Visible());
  EXPECT_LE(p.ButtonListFrame->Left() + p.ButtonListFrame->Width(), p.Width());
  EXPECT_LE(p.ButtonListFrame->Top() + p.ButtonListFrame->Height(), p.FeedDefaultsButton->Top());
  for (auto& row : p.FeedButtons)
    for (tKXButton32* b : row)
      if (b) {
        EXPECT_LE(b->Left() + b->Width(), p.ButtonListFrame->Left()) << b->Name;
      }
}

}  // namespace g2gpaneltest
