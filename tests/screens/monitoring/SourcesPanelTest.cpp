// The Sources panel on the master screen of a console started as the
// program starts, opened through its command and touched as the operator
// touches it: the list rows, new sources and the panel's source button,
// assigning, deleting, the signal buttons by width, the feed buttons'
// captions and colours, the trim relative to the node's default, the
// "default all" question, input routing with ripple by stem order and the
// ripple keys' enabling, and the route readouts that follow a rename. A
// picture of the panel with a routed 5.1 source and its routing panel is
// kept beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/RackTable.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/MonitorSources.h"
#include "platform/sys/Messages.h"
#include "screens/io/model/RouteValues.h"
#include "screens/io/routing/Routing.h"
#include "screens/monitoring/Sources.h"
#include "screens/monitoring/SourcesForm.h"
#include "screens/monitoring/UpMixPresets.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

// A named namespace: the test files of this program share unity units.
namespace sourcespaneltest {

// Opens the Sources panel by its command on a windowed console and works it by touches, checking
// both the panel and the source list behind it. A touch runs a command or changes a source, and
// the panel's current source, signal and leg decide which one; the checks then read captions,
// lights and model gains. The source list, the racks and the socket groups are global, so set-up
// clears them before the console is built. Values set straight in the model do not show until
// something redraws the panel, which several tests use on purpose.
constexpr gfx::TColor kWhiteText = 0xFFFFFF, kBlackText = 0x000000;

class SourcesPanelForm : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    SourcesList().Clear();
    InstallSourcesPanel();
    // The routing panel names the racks: the console is built as a fresh
    // program's first one is, which defines the default racks, whatever
    // racks and socket groups an earlier test left.
    ClearRackTable();
    // Has to come before StartWindowed, as the default racks are defined while the console is
    // built.
    InputSocketGroups.Clear();
    OutputSocketGroups.Clear();
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = 2;
    ConsoleRec.nAuxes[0] = 8;
    // One 5.1 group, the multichannel signal that the ripple test routes from; the eight auxes
    // above are the mono ones.
    ConsoleRec.nGroups[5] = 1;
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    ASSERT_NE(ControlRoomModule, nullptr);
  }
  void TearDown() override {
    // Closes the panel while the form and the source list still exist. CommandList is tested
    // because set-up may have failed before there was one.
    if (CommandList) CommandList->Execute(srccmd::kGroup, srccmd::kPanel, 0, 0, false);
    sys::ProcessMessages();
    SourcesList().Clear();
    MasterFormWorld::TearDown();
    ResetModelHooks();
  }
  TSourcesForm& Open() {
    CommandList->Execute(srccmd::kGroup, srccmd::kPanel, 0, 1, true);
    TSourcesForm* p = SourcesPanel();
    EXPECT_NE(p, nullptr);
    return *p;
  }
  // Takes the base indicator type, so route readouts can be touched as well as buttons.
  static void Press(tIndicator32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  // The main loop's changed-controller service, until nothing is waiting.
  void ServiceChanges() {
    ProcessQueuedInputs();
    // The work is done in the condition, which reports whether more is waiting. The limit ends the
    // loop if changes keep causing new ones.
    for (int i = 0; i < 100000 && form->ServiceChangedControllers(); ++i) {
    }
  }
  static int32_t Aux(int n) { return int32_t(uint32_t(ChannelIDOf(cgAuxOutputs, uint8_t(n))) << 16); }
  static tChannel* AuxChannel(int n) { return TheConsole->FindChannelID(ChannelIDOf(cgAuxOutputs, uint8_t(n))); }
  static tAudioSource* Source(int i) { return SourcesList().AudioSource(i); }
};

TEST_F(SourcesPanelForm, OpensThroughItsCommandAtTheTopCentreAndClosesOnASecondToggle) {
  TSourcesForm& p = Open();
  // At 32, or just below the master screen's menu bar where that is lower.
  EXPECT_EQ(p.Top(), std::max(32, p.ParentRect.Top));
  EXPECT_EQ(p.Left(), (1024 - TSourcesForm::kWidth) / 2);
  EXPECT_EQ(p.Grid->Cells(0, 0), "Assigned");
  EXPECT_EQ(p.Grid->Cells(1, 0), "Name");
  EXPECT_EQ(p.CurrentSource, nullptr);
  EXPECT_EQ(p.CurrentSignal, -1);
  // A value of -1 toggles, where 1 opens and 0 closes.
  CommandList->Execute(srccmd::kGroup, srccmd::kPanel, 0, -1, true);
  EXPECT_EQ(SourcesPanel(), nullptr);
  CommandList->Execute(srccmd::kGroup, srccmd::kPanel, 0, -1, true);
  EXPECT_NE(SourcesPanel(), nullptr);
}

TEST_F(SourcesPanelForm, ANewSourceTakesThePanelsButtonOnlyWhileNoSourceHasIt) {
  TSourcesForm& p = Open();
  // The panel remembers the button it was called for; a new source takes it if it is free.
  SourcesSetSourceButton(3);
  EXPECT_EQ(p.SourceButton, 3);
  Press(p.New51Button);
  ASSERT_EQ(SourcesList().Count(), 1);
  EXPECT_EQ(Source(0)->Count(), 6);
  EXPECT_EQ(Source(0)->AssignedButton, 3);
  EXPECT_EQ(p.CurrentSource, Source(0));
  EXPECT_EQ(p.New51Button->Value(), 0) << "dark once released";
  Press(p.NewStereoButton);
  ASSERT_EQ(SourcesList().Count(), 2);
  EXPECT_EQ(Source(1)->AssignedButton, 0) << "button 3 is taken";
  EXPECT_EQ(p.CurrentSource, Source(1));
  EXPECT_EQ(p.Grid->Cells(0, 1), "      3");
  // The name is still empty, so the cell holds just the width after its space.
  EXPECT_EQ(p.Grid->Cells(1, 1), " (5.1)");
  EXPECT_EQ(p.Grid->Cells(0, 2), "");
  // The monitoring panel's button finds the first source on it.
  SourcesSetSourceButton(3);
  EXPECT_EQ(p.CurrentSource, Source(0));
  // No source is on button 9, so the panel is left without a current one.
  SourcesSetSourceButton(9);
  EXPECT_EQ(p.CurrentSource, nullptr);
}

TEST_F(SourcesPanelForm, AssignKeysGiveTheButtonOrTakeItBackAndDeleteConfirmsEachPick) {
  TSourcesForm& p = Open();
  Press(p.NewMonoButton);
  Press(p.NewStereoButton);
  Press(p.AssignSourceButton);
  EXPECT_TRUE(p.AssignButtonsPanel->Visible());
  EXPECT_EQ(p.Action, TSourcesForm::saAssign);
  struct Case {
    int Key;
    int Button;  // the stereo source's afterwards
  };
  // The stereo source is current throughout. Touching a new key moves it there, and touching the
  // key it already has, as in the second 7, takes the button back and leaves 0.
  for (const Case& c : std::vector<Case>{{4, 4}, {7, 7}, {7, 0}, {10, 10}}) {
    Press(p.AssignButtons[size_t(c.Key - 1)]);
    EXPECT_EQ(Source(1)->AssignedButton, c.Button) << c.Key;
    // With Button 0 no key may be lit, because the tags begin at 1.
    for (tKXButton32* b : p.AssignButtons) EXPECT_EQ(b->Value() != 0, b->Tag == c.Button) << c.Key << " " << b->Tag;
    EXPECT_EQ(p.Grid->Cells(0, 2), c.Button ? "      " + std::to_string(c.Button) : std::string());
  }
  Press(p.AssignSourceButton);
  EXPECT_FALSE(p.AssignButtonsPanel->Visible());

  Press(p.NewLCRButton);
  ASSERT_EQ(SourcesList().Count(), 3);
  Press(p.DeleteSourceButton);
  ASSERT_EQ(p.Action, TSourcesForm::saDelete);
  // Row 0 is the heading, so rows 1 and 3 are sources 0 and 2. Deleting source 0 moves the LCR
  // source from 2 to 1, and the stereo one left over shows that the right two went.
  p.SelectRow(1, 1);
  p.SelectRow(1, 3);
  Press(p.SelectConfirmButton);
  ASSERT_EQ(SourcesList().Count(), 1);
  EXPECT_EQ(Source(0)->Count(), 2);
  EXPECT_EQ(Source(0)->AssignedButton, 10);
  EXPECT_EQ(p.Action, TSourcesForm::saNone);
  EXPECT_EQ(p.DeleteSourceButton->Value(), 0);
}

TEST_F(SourcesPanelForm, TheNameEditRenamesCutToFifteen) {
  TSourcesForm& p = Open();
  Press(p.NewStereoButton);
  p.SourceNameLabel->SetCaption("Playback from the truck");
  // The edit's change handler is called by hand, as it would be once the operator has finished
  // typing.
  p.SourceNameLabel->OnChange(p.SourceNameLabel);
  EXPECT_EQ(Source(0)->Name, "Playback from t");
  EXPECT_EQ(p.SourceNameLabel->Caption(), "Playback from t");
  EXPECT_EQ(p.Grid->Cells(1, 1), "Playback from t (St)");
}

TEST_F(SourcesPanelForm, SignalButtonsFollowTheWidthInTheirOrder) {
  TSourcesForm& p = Open();
  struct Case {
    tKXButton32* New;
    std::vector<std::string> Captions;
    std::vector<int> Legs;
    std::vector<std::string> Names;
  };
  // Buttons stand in the operator's order, while legs are stored as L, C, R and so on. For 5.1 the
  // legs are L, C, R, Sl, Sr, LFE, so the second button R is leg 2 and the fourth, LFE, is leg 5.
  const Case cases[] = {
      {p.NewMonoButton, {""}, {0}, {""}},
      {p.NewStereoButton, {"L", "R"}, {0, 1}, {"LEFT", "RIGHT"}},
      {p.NewLCRSButton, {"L", "R", "C", "S"}, {0, 2, 1, 3}, {"LEFT", "RIGHT", "CENTRE", "SURROUND"}},
      {p.New51Button, {"L", "R", "C", "LFE", "Sl", "Sr"}, {0, 2, 1, 5, 3, 4},
       {"LEFT", "RIGHT", "CENTRE", "LFE", "S-LEFT", "S-RIGHT"}},
  };
  for (const Case& c : cases) {
    Press(c.New);
    tAudioSource* s = p.CurrentSource;
    ASSERT_NE(s, nullptr);
    const size_t w = c.Legs.size();
    for (size_t b = 0; b < 6; ++b) {
      EXPECT_EQ(p.SignalButtons[b]->Visible(), b < w) << w << " " << b;
      EXPECT_EQ(p.RouteReadouts[b]->Visible(), b < w) << w << " " << b;
      if (b >= w) continue;
      EXPECT_EQ(p.SignalButtons[b]->Caption(), c.Captions[b]);
      Press(p.SignalButtons[b]);
      EXPECT_EQ(p.CurrentMatrix, s->GetFeedMatrix(c.Legs[b])) << w << " " << b;
      EXPECT_EQ(p.SignalNameLabel->Caption(), c.Names[b]);
      EXPECT_EQ(p.SignalIndicator1->Top(), p.SignalButtons[b]->Top());
      // Signal buttons select and do not toggle, so there is a leg on show whichever one is
      // touched again.
      Press(p.SignalButtons[b]);
      EXPECT_EQ(p.SignalButtons[b]->Value(), 1) << "touching the lit one keeps it";
    }
    // A route readout selects its position too.
    Press(p.RouteReadouts[0]);
    EXPECT_EQ(p.CurrentSignal, 0);
  }
}

TEST_F(SourcesPanelForm, FeedButtonsShowStepsInWhiteAndOtherGainsInBlackAndSwitchTheirNode) {
  TSourcesForm& p = Open();
  Press(p.NewStereoButton);
  tFeedMatrix* left = p.CurrentMatrix;
  ASSERT_EQ(left, Source(0)->GetFeedMatrix(0));
  tKXButton32* b = p.FeedButtons[6][1];
  // The tag packs the node as width times 256 plus signal: 6 * 256 + 1 = 1537, the 0x0601 used in
  // the adjust index below.
  ASSERT_EQ(b->Tag, 1537);
  struct Case {
    float Gain;
    const char* Caption;
    gfx::TColor Colour;
    int Lit;
  };
  // The caption is the gain in decibels to one place: 20 * log10(0.6) is about -4.44, shown as
  // -4.4. The colour goes by whether the gain is a step, not by how round the caption looks, so
  // 0.25 is black although it reads -12.0.
  const Case cases[] = {
      {0.6f, "-4.4", kBlackText, 1}, {0.5957f, "-4.5", kWhiteText, 1}, {0.0f, "OFF", kWhiteText, 0},
      {1.0f, "0dB", kWhiteText, 1},  {0.25f, "-12.0", kBlackText, 1},
  };
  for (const Case& c : cases) {
    CommandList->Execute(srccmd::kGroup, srccmd::kAdjustLeg0, int32_t(0x00000601),
                         std::bit_cast<int32_t>(c.Gain), false);
    EXPECT_EQ(b->Caption(), c.Caption) << c.Gain;
    EXPECT_EQ(b->Font.Color, c.Colour) << c.Gain;
    EXPECT_EQ(b->Value(), c.Lit) << c.Gain;
  }
  // A touch switches the node through the command.
  Press(b);
  EXPECT_EQ(left->GetNodeGain(6, 1), 0.0f);
  EXPECT_EQ(b->Caption(), "OFF");
  Press(b);
  // Just tested for being on: the gain a node comes back with need not be the one it had before.
  EXPECT_NE(left->GetNodeGain(6, 1), 0.0f);
  EXPECT_EQ(b->Value(), 1);
}

TEST_F(SourcesPanelForm, TheTrimIsRelativeToTheNodesDefault) {
  TSourcesForm& p = Open();
  Press(p.NewStereoButton);
  tFeedMatrix* left = p.CurrentMatrix;
  Press(p.AdjustLevelsButton);
  EXPECT_TRUE(p.AdjustGain->Visible());
  EXPECT_EQ(p.FeedDefaultsButton->Caption(), "default");
  EXPECT_EQ(TouchTurnTarget(), p.AdjustGain);
  struct Case {
    tKXButton32* Button;
    float Trim;
  };
  // Kept from before the trims, to compare with after "default" has been touched.
  const float mono = left->DefaultNodeGain(1, 0, false);
  for (const Case& c : std::vector<Case>{{p.FeedButtons[2][0], -3.0f}, {p.FeedButtons[1][0], 2.5f}}) {
    Press(c.Button);
    EXPECT_EQ(p.CurrentFeedButton, c.Button);
    EXPECT_EQ(p.AdjustSelectBevel->Left(), c.Button->Left() - 3);
    const int mode = int(c.Button->Tag >> 8), signal = int(c.Button->Tag & 0xFF);
    float d = left->DefaultNodeGain(mode, signal, false);
    // A default of zero gives no decibel reference, so the trim is then measured from the stereo
    // source's general gain for that width.
    if (d == 0) d = tFeedMatrix::WidthDefaultGain(2, mode);
    EXPECT_EQ(p.AdjustGain->CurveValue(), 0.0f) << "at its default";
    // The knob works in decibels above or below the reference: -3 multiplies the default gain by
    // about 0.708.
    p.AdjustGain->SetCurveValue(c.Trim);
    EXPECT_NEAR(GainToDB(left->GetNodeGain(mode, signal)) - GainToDB(d), c.Trim, 0.01) << mode;
  }
  EXPECT_NE(left->GetNodeGain(1, 0), mono);
  // "default" puts back the target only.
  const float stereo = left->GetNodeGain(2, 0);
  // While levels are being adjusted the key acts on the selected node. The mono feed was touched
  // last, so the stereo trim has to survive.
  Press(p.FeedDefaultsButton);
  EXPECT_EQ(left->GetNodeGain(1, 0), mono);
  EXPECT_EQ(left->GetNodeGain(2, 0), stereo);
  Press(p.AdjustLevelsButton);
  EXPECT_FALSE(p.AdjustGain->Visible());
  EXPECT_EQ(p.FeedDefaultsButton->Caption(), "defaults");
  EXPECT_EQ(TouchTurnTarget(), nullptr);
  // With adjusting off, the same key defaults the whole leg, which clears the stereo trim too.
  Press(p.FeedDefaultsButton);
  EXPECT_EQ(left->GetNodeGain(2, 0), left->DefaultNodeGain(2, 0, false));
}

TEST_F(SourcesPanelForm, DefaultAllAsksFirstAndASecondTouchClosesTheQuestion) {
  TSourcesForm& p = Open();
  Press(p.New51Button);
  tAudioSource* s = p.CurrentSource;
  // A gain planted in all six legs shows afterwards whether none or all of them were defaulted.
  for (int n = 0; n < 6; ++n) s->GetFeedMatrix(n)->SetNodeGain(1, 0, 0.05f);
  Press(p.FeedsDefaultAllButton);
  ASSERT_NE(ActiveConfirmForm, nullptr);
  ASSERT_EQ(p.DefaultConfirmForm, ActiveConfirmForm);
  std::string text;
  for (const std::string& l : ActiveConfirmForm->MessageLines()) text += l + "|";
  EXPECT_EQ(text, "This will cancel any changes to speaker feeds for all signals,|restoring default levels. Continue?|");
  Press(p.FeedsDefaultAllButton);
  EXPECT_EQ(p.DefaultConfirmForm, nullptr);
  EXPECT_EQ(p.FeedsDefaultAllButton->Value(), 0);
  sys::ProcessMessages();
  // Closing the question by its own key counts as no: the planted gain is still there.
  EXPECT_EQ(s->GetFeedMatrix(3)->GetNodeGain(1, 0), 0.05f);
  Press(p.FeedsDefaultAllButton);
  ASSERT_NE(ActiveConfirmForm, nullptr);
  ActiveConfirmForm->ButtonChange(ActiveConfirmForm->YesButton);
  sys::ProcessMessages();
  const tAudioSource fresh(6);
  for (int n = 0; n < 6; ++n) EXPECT_EQ(s->GetFeedMatrix(n)->Nodes, fresh.GetFeedMatrix(n)->Nodes) << n;
  EXPECT_EQ(p.FeedsDefaultAllButton->Value(), 0);
}

TEST_F(SourcesPanelForm, RippleKeysAreEnabledByWidthAndPosition) {
  TSourcesForm& p = Open();
  struct Case {
    tKXButton32* New;
    int Position;
    const char* Enabled;  // "off" .. "12", 1 enabled
    int Rippling;
  };
  // A position can ripple over the legs after it, n = width - 1 - position. With n above 0, "off"
  // and the keys 1 to n are enabled, so 5.1 at position 1 gives n = 4 and five ones; with n = 0
  // even "off" is disabled. At the first position the count is preset to n, elsewhere to 0.
  const Case cases[] = {
      {p.NewMonoButton, 0, "00000000", 0},   {p.NewStereoButton, 0, "11000000", 1},
      {p.NewStereoButton, 1, "00000000", 0}, {p.NewLCRButton, 0, "11100000", 2},
      {p.NewLCRSButton, 1, "11100000", 0},   {p.New51Button, 0, "11111100", 5},
      {p.New51Button, 1, "11111000", 0},     {p.New51Button, 4, "11000000", 0},
  };
  for (const Case& c : cases) {
    Press(c.New);
    Press(p.SignalButtons[size_t(c.Position)]);
    // The routing panel stays open from one case to the next; another touch on the lit key would
    // close it.
    if (p.SourceRoutingButton->Value() == 0) Press(p.SourceRoutingButton);
    ASSERT_NE(p.RoutingForm, nullptr);
    std::string enabled;
    for (tKXButton32* b : p.RoutingForm->RippleButtons) enabled += b->Enabled() ? '1' : '0';
    EXPECT_EQ(enabled, c.Enabled) << c.New->Caption() << " at " << c.Position;
    EXPECT_EQ(p.RoutingForm->RippleCount, c.Rippling) << c.New->Caption() << " at " << c.Position;
  }
}

TEST_F(SourcesPanelForm, RoutingRipplesOverTheLegsByStemOrder) {
  TSourcesForm& p = Open();
  Press(p.New51Button);
  tAudioSource* s = p.CurrentSource;
  Press(p.SourceRoutingButton);
  TRoutingForm* r = p.RoutingForm;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Title(), "Monitoring Source Input Route");
  // The routing panel stands beside its key, overlapping it by at most one pixel, and must still
  // fit within the screen's width.
  EXPECT_GE(r->Left(), p.Left() + p.SourceRoutingButton->Left() + p.SourceRoutingButton->Width() - 1);
  EXPECT_LE(r->Left() + r->Width(), 1024);
  // A 5.1 group's route takes stem order 1: L, R, C, LFE, Sl, Sr.
  tChannel* group = tConsole::FindGroup(cgGroupOutputs)->Channel(0);
  ASSERT_EQ(group->StereoMode(), 6);
  const int32_t first = int32_t(uint32_t(group->ID()) << 16);
  // The ripple count is the number of further legs, so 5 routes six legs in all.
  Press(r->RippleButtons[5]);
  ASSERT_EQ(r->RippleCount, 5);
  r->ChangeRoute(first, false);
  // The group's sockets run L, R, C, LFE, Sl, Sr, and these are the legs holding those signals, so
  // the fourth socket lands on leg 5.
  const int legs[6] = {0, 2, 1, 5, 3, 4};
  int32_t route = first;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s->GetFeedMatrix(legs[i])->SignalID, route) << i;
    route = TheConsole->FindNextSocketRoute(route);
  }
  // Mono auxes in the stem order picked on the panel, here 0; a negative
  // route clears what it takes.
  Press(r->SurroundOrderButtons[0]);
  Press(r->RippleButtons[2]);
  r->ChangeRoute(Aux(1), false);
  for (int leg = 0; leg < 3; ++leg) EXPECT_EQ(s->GetFeedMatrix(leg)->SignalID, Aux(1 + leg)) << leg;
  // Three auxes went to legs 0 to 2 and the LFE leg keeps the group's fourth socket. The socket
  // number sits from bit 8 of a route, hence 3 << 8.
  EXPECT_EQ(s->GetFeedMatrix(5)->SignalID, first + (3 << 8));
  Press(r->RippleButtons[0]);
  // With the ripple off just leg 0 is cleared; leg 1 keeps its aux.
  r->ChangeRoute(-Aux(1), false);
  EXPECT_EQ(s->GetFeedMatrix(0)->SignalID, 0);
  EXPECT_EQ(s->GetFeedMatrix(1)->SignalID, Aux(2));
  // Beyond the first leg one leg only.
  Press(p.SignalButtons[2]);
  // Moving to another position drops the ripple. The third button is C, which is leg 1, so the
  // next route goes there and leg 2 keeps Aux(3).
  EXPECT_EQ(r->RippleCount, 0);
  r->ChangeRoute(Aux(6), false);
  EXPECT_EQ(s->GetFeedMatrix(1)->SignalID, Aux(6));
  EXPECT_EQ(s->GetFeedMatrix(2)->SignalID, Aux(3));
  // "input" again closes it.
  Press(p.SourceRoutingButton);
  EXPECT_EQ(p.RoutingForm, nullptr);
}

TEST_F(SourcesPanelForm, RouteReadoutsNameTheChannelAndFollowItsRename) {
  TSourcesForm& p = Open();
  Press(p.NewStereoButton);
  EXPECT_EQ(p.RouteReadouts[1]->Caption(), "none");
  CommandList->Execute(srccmd::kGroup, srccmd::kInputRoute, srccmd::LegIndex(0, 1), Aux(2), false);
  tChannel* aux = AuxChannel(2);
  ASSERT_NE(aux->LabelControl, nullptr);
  EXPECT_EQ(p.RouteReadouts[1]->Caption(), aux->Title());
  aux->SetChannelName("Band mix", false, true, false);
  // The readout follows the name through the changed-controller service, so the new caption can be
  // expected after this has run.
  ServiceChanges();
  EXPECT_EQ(p.RouteReadouts[1]->Caption(), "Band mix");
  CommandList->Execute(srccmd::kGroup, srccmd::kInputRoute, srccmd::LegIndex(0, 1), -Aux(2), false);
  EXPECT_EQ(p.RouteReadouts[1]->Caption(), "none");
  // Once the route is cleared, a rename of the old channel must not bring its name back.
  aux->SetChannelName("Band mix 2", false, true, false);
  ServiceChanges();
  EXPECT_EQ(p.RouteReadouts[1]->Caption(), "none");
}

TEST_F(SourcesPanelForm, AFiveOneSourceRoutedWithItsRoutingPanelAsTheOperatorSeesIt) {
  TSourcesForm& p = Open();
  SourcesSetSourceButton(1);
  // The stereo source is made first and takes button 1, so the 5.1 source is number 1 in the list
  // and has no button.
  Press(p.NewStereoButton);
  Press(p.New51Button);
  CommandList->Execute(srccmd::kGroup, srccmd::kRename, 1, tCommandValue::OfText("Surround mix"), false);
  for (int leg = 0; leg < 6; ++leg)
    CommandList->Execute(srccmd::kGroup, srccmd::kInputRoute, srccmd::LegIndex(1, leg), Aux(leg), false);
  p.CurrentSource->GetFeedMatrix(0)->SetNodeGain(6, 1, 0.6f);
  // Selecting the signal again redraws the feeds, which brings the gain set directly above into
  // the picture.
  p.ChangeSignal(0);
  Press(p.AdjustLevelsButton);
  Press(p.SourceRoutingButton);
  ASSERT_NE(p.RoutingForm, nullptr);
  form->PaintAll();
  gfx::TBitmap32 shot;
  // The whole screen is taken here because the routing panel reaches beyond the Sources panel's
  // own bounds.
  shot.SetSize(1024, 768);
  shot.CopyPixels(0, 0, gfx::TRect(0, 0, 1024, 768), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/monitoring/reference", "sources_panel_51"));
  EXPECT_EQ(p.SourceNameLabel->Caption(), "Surround mix");
  // The feeds the routing panel covers, with it closed.
  Press(p.SourceRoutingButton);
  ASSERT_EQ(p.RoutingForm, nullptr);
  sys::ProcessMessages();
  form->PaintAll();
  gfx::TBitmap32 panel;
  panel.SetSize(p.Width(), p.Height());
  panel.CopyPixels(0, 0, p.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(panel, "tests/screens/monitoring/reference", "sources_panel_51_feeds"));
}

}  // namespace sourcespaneltest

namespace sourcespaneltest {

TEST_F(SourcesPanelForm, WhatTheOtherPanelsCallReachTheOpenPanel) {
  TSourcesForm& p = Open();
  Press(p.NewStereoButton);
  Press(p.NewStereoButton);
  // A preset recalled elsewhere: only the panel showing that source redraws.
  tKXButton32* b = p.FeedButtons[1][0];
  // The second source is the current one. The new gain is in the first, so redisplaying that one
  // must leave the caption as it is.
  Source(0)->GetFeedMatrix(1)->SetNodeGain(1, 0, 0.6f);
  SourcesRedisplayNodes(Source(0));
  EXPECT_NE(b->Caption(), "-4.4");
  Source(1)->GetFeedMatrix(0)->SetNodeGain(1, 0, 0.6f);
  SourcesRedisplayNodes(Source(1));
  EXPECT_EQ(b->Caption(), "-4.4");
  // The Speakers panel's routing closes this one's.
  Press(p.SourceRoutingButton);
  ASSERT_NE(p.RoutingForm, nullptr);
  CloseSourcesRouting();
  EXPECT_EQ(p.RoutingForm, nullptr);
  EXPECT_EQ(p.SourceRoutingButton->Value(), 0);
  // The presets panel stands right-aligned below this one, or at the top
  // where it would pass the screen's bottom; the key stays dark when none
  // opens.
  Press(p.UpMixPresetsButton);
  // Both outcomes are accepted, as the presets panel may not open here; the key has to agree with
  // whichever it is.
  if (TTouchForm* presets = UpMixPresetsPanel()) {
    EXPECT_EQ(p.UpMixPresetsButton->Value(), 1);
    EXPECT_EQ(presets->Left() + presets->Width(), p.Left() + p.Width());
    const int below = p.Top() + p.Height();
    EXPECT_EQ(presets->Top(), below + presets->Height() <= 768 ? below : 32);
    Press(p.UpMixPresetsButton);
    EXPECT_EQ(UpMixPresetsPanel(), nullptr);
  } else {
    EXPECT_EQ(p.UpMixPresetsButton->Value(), 0);
  }
  CloseSourcesPanel();
  EXPECT_EQ(SourcesPanel(), nullptr);
  sys::ProcessMessages();
}

}  // namespace sourcespaneltest
