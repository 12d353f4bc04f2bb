// The control group's strip on a fader bay: the bank builder makes it for
// a control group, it binds the group's fader, mute and keys, lists the
// members without buss legs in type and number order and scrolls them by a
// finger, asks before clearing the group, spills the group from its SPILL
// key and shows whichever group is spilled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/modules/ControlGroup.h"
#include "core/lib/ISAserial.h"
#include "core/model/RTControl.h"
#include "core/modules/FaderModule.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "surface/assign/SurfaceInput.h"
#include "surface/banks/Spiller.h"
#include "surface/banks/SurfaceUnit.h"
#include "surface/groups/CGChannelForm.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"

namespace {

// The world holds 48 inputs, a stereo aux and three control groups, with one bank on bay 1
// carrying groups 1 and 2 and then input 2. Strips and inputs are counted from 1 in the helpers,
// but groups from 0, so Join(1, ...) fills the group that Strip(2) shows.
class CGStrip : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    // The command list has to exist before the tests run, since the spill command is executed
    // through it; TearDown frees it again.
    EnsureCommandList();
    InstallStripScreens();
    InstallSurfaceForms();
    tConsoleRec rec;
    rec.nInputs[0] = 48;
    rec.nAuxes[1] = 1;  // a stereo aux: its right leg is a buss leg
    rec.nControlGroups = 3;
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = &main;
    bay = new tSurfaceForm(&main, 1);
    ScreenForms[1] = bay;
    bay->InitialAssignment();
    // The control groups on the first strips of layer 2, row 1.
    tChannelBankRec* bank = ChannelBanks->CreateBank(nullptr);
    // A layer's slot holds the bank's index, not its pointer, so the new bank is looked up by
    // address to find the number to store.
    for (int i = 0; i < ChannelBanks->Count(); ++i)
      if (ChannelBanks->Bank(i) == bank) ConsoleLayout.Section(1).BankSlots[2][0] = int16_t(i);
    // The third channel is input 2, put there so that the tests have a neighbour that is not a
    // control group strip.
    bank->ChannelIDs[0] = 0x0A00;
    bank->ChannelIDs[1] = 0x0A01;
    bank->ChannelIDs[2] = 0x0101;
    // The layer is chosen before the switch, because the slot filled above belongs to layer 2 and
    // the switch brings up a bank of the current layer.
    ConsoleLayout.Section(1).CurrentLayer = 2;
    bay->SwitchBank(1, 1);
  }
  void TearDown() override {
    SendsToFaders = tSendsToFaders();
    // The spill is undone while the bay and its banks still exist, and the shared spiller is then
    // replaced by a fresh one so that no state reaches the next test.
    Spiller().ClearSpill();
    Spiller() = tSpiller();
    delete bay;
    ScreenForms[0] = ScreenForms[1] = nullptr;
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  // Takes a strip number from 1 and gives nullptr when that strip holds another kind of form,
  // which the tests use to tell an input's strip from a group's.
  TCGChannelForm* Strip(int s) {
    return dynamic_cast<TCGChannelForm*>(ChannelBanks->CurrentBank(1)->ChannelForms[size_t(s - 1)]);
  }
  // Input n has the channel ID 0x100 + n - 1, so Input(9) looks up 0x108.
  static tChannel* Input(int n) { return TheConsole->FindChannelID(uint16_t(0x100 + n - 1)); }
  // Writes straight into the member list without the join key or a command. Nothing is told of the
  // change, so a test that looks at the rows refreshes the list itself.
  static void Join(int Group, tChannel* Channel) {
    ControlGroupTable[size_t(Group)]->GroupMembers.Items.push_back(dynamic_cast<tFaderModule*>(Channel->FaderModule));
  }
  // Sends a touch message to the strip's own window procedure, with X in the low 16 bits and Y in
  // the high 16. The casts through uint16_t keep a negative X from running into Y's half.
  static void Touch(TChannelForm* f, int State, int X, int Y) {
    sys::TMessage m{};
    m.Msg = ui::UM_TOUCHSCREEN;
    m.WParam = sys::WPARAM(State);
    m.LParam = sys::LPARAM(uint32_t(uint16_t(X)) | uint32_t(uint16_t(Y)) << 16);
    f->WndProc(m);
  }
  // A press of a key, as a finger makes it.
  static void Press(tKXButton32* Key) {
    Key->Touch(0, 0);
    Key->Release();
  }
  // Gives the rows now visible as "number title", in list order. Rows count from 1 in
  // MemberTitles, and hidden rows are left out, so the size of the result is the number of members
  // on view.
  std::vector<std::string> Shown(TCGChannelForm* f) {
    std::vector<std::string> rows;
    for (size_t i = 1; i < f->MemberTitles.size(); ++i)
      if (f->MemberTitles[i] && f->MemberTitles[i]->Visible())
        rows.push_back(f->MemberNumbers[i]->Caption() + " " + f->MemberTitles[i]->Caption());
    return rows;
  }

  ui::TForm main{nullptr};
  tSurfaceForm* bay = nullptr;
};

TEST_F(CGStrip, TheBankBuilderMakesAControlGroupStripBoundToTheGroup) {
  TCGChannelForm* f = Strip(1);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(Strip(2), nullptr);
  EXPECT_EQ(Strip(3), nullptr) << "an input keeps its own strip";
  tChannel* cg = TheConsole->FindChannelID(0x0A00);
  // The bank was given the ID 0x0A00 for this strip; the strip must hold that very channel object.
  EXPECT_EQ(f->Channel, cg);
  EXPECT_EQ(f->CGFrame->CGLabel->Caption(), "cg " + std::to_string(cg->DataRec.nLogicalChannel));
  tControlGroup* g = ControlGroupTable[0];
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(TChannelForm::BoundController(f->MainFaderFrame->Fader), g->FaderControl);
  EXPECT_EQ(TChannelForm::BoundController(f->MainFaderFrame->MuteButton1), g->MuteControl);
  EXPECT_EQ(TChannelForm::BoundController(f->CGFrame->JoinLeaveButton), g->JoinControl);
  EXPECT_EQ(TChannelForm::BoundController(f->CGFrame->CGModeButton), g->PostFaderControl);
  // The SPILL key has no controller behind it: its state comes from the spiller, so one key can go
  // dark when another group is spilled.
  EXPECT_EQ(TChannelForm::BoundController(f->CGFrame->SpillButton), nullptr);
  // The mode key's captions follow the mode.
  const char* const captions[] = {"move fader", "vca style", "mute only"};
  for (int mode = 0; mode <= 2; ++mode) {
    f->CGFrame->CGModeButton->SetValue(mode);
    EXPECT_EQ(f->CGFrame->CGModeButton->Caption(), captions[mode]);
  }
}

TEST_F(CGStrip, TheBaysFaderUnderTheStripMovesTheGroupAndSoItsMembers) {
  TCGChannelForm* f = Strip(1);
  ASSERT_NE(f, nullptr);
  tControlGroup* g = ControlGroupTable[0];
  Join(0, Input(3));
  Join(0, Input(4));
  auto* member = dynamic_cast<tFaderModule*>(Input(3)->FaderModule);
  auto* other = dynamic_cast<tFaderModule*>(Input(4)->FaderModule);
  ASSERT_TRUE(member && other && member->VCAControl && other->VCAControl);
  // The motors of the bank just shown have travelled.
  for (int i = 0; i < 100; ++i) CountDownFaderHolds();
  // The start level is taken only after the holds have run out, so the difference below comes from
  // the three board messages alone.
  const float groupBefore = g->FaderControl->OutputValue;
  // Touched, moved and let go on the board, as its messages come in.
  for (const std::string& m : {std::string{char(smFaderTouch), 0, 1}, std::string{char(smFader), 0, char(230)},
                               std::string{char(smFaderTouch), 0, 0}}) {
    // The controls are serviced after each message, so that the touch, the move and the release
    // each take effect in turn. Fed all at once, the move could not be told from the state after
    // the release.
    ProcessSurfaceMessage(1, m);
    ServiceRTControls();
  }
  const float moved = g->FaderControl->OutputValue - groupBefore;
  EXPECT_GT(moved, 0) << "the group's fader did not follow the board";
  // A new group is "vca style": each member's VCA level takes the move.
  EXPECT_FLOAT_EQ(member->VCAControl->OutputValue, moved);
  EXPECT_FLOAT_EQ(other->VCAControl->OutputValue, moved);
  // The last message lets the fader go, and a controller left touched would show that the release
  // was lost.
  EXPECT_FALSE(g->FaderControl->Touched());
}

TEST_F(CGStrip, TheFaderTrimsTheAuxSendsWhileAnAuxIsOnTheFadersAndTheGroupSendsAreOn) {
  TCGChannelForm* f = Strip(1);
  tControlGroup* g = ControlGroupTable[0];
  ASSERT_TRUE(g->AuxSendControl && g->AuxSendEnableControl);
  tChannel* aux = TheConsole->FindChannelID(0x0500);
  tController* auxFader = dynamic_cast<tFaderModule*>(aux->FaderModule)->FaderControl;
  struct tCase {
    bool AuxOnFaders, SendsOn, Trim;
  };
  // The four cases are the whole truth table: the fader trims the sends only when an aux is on the
  // faders and the group's sends are on as well. Either one alone leaves it on the group's own
  // level.
  const tCase cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
  for (const tCase& c : cases) {
    SendsToFaders.AuxOutput = c.AuxOnFaders ? auxFader : nullptr;
    g->AuxSendEnableControl->SetOutputValue(true, true, c.SendsOn ? 1.0f : 0.0f);
    // The fader's binding is chosen when it is assigned, so each case assigns it again after
    // setting both conditions.
    f->AssignChannelFader(1, 1);
    EXPECT_EQ(f->UseAuxTrim, c.Trim) << c.AuxOnFaders << c.SendsOn;
    EXPECT_EQ(TChannelForm::BoundController(f->MainFaderFrame->Fader), c.Trim ? g->AuxSendControl : g->FaderControl)
        << c.AuxOnFaders << c.SendsOn;
  }
  SendsToFaders = tSendsToFaders();
}

TEST_F(CGStrip, MembersAreListedByTypeAndNumberWithoutBussLegs) {
  tChannel* aux = TheConsole->FindChannelID(0x0500);
  ASSERT_NE(aux, nullptr);
  const tGroup* legs = tConsole::FindGroup(cgBussLegs);
  ASSERT_TRUE(legs && legs->Count() > 0);
  Input(9)->DataRec.Title = "Bass";
  // The members join out of order, aux first and input 9 before input 2, with a buss leg between
  // them. A list kept in joining order, or one that lets the leg through, cannot match the
  // expected three.
  Join(0, aux);
  Join(0, Input(9));
  Join(0, legs->Channel(0));
  Join(0, Input(2));
  Strip(1)->ListRefreshTimerEvent();
  const std::vector<tChannel*> expected{Input(2), Input(9), aux};
  EXPECT_EQ(Strip(1)->Members(), expected);
  const std::vector<std::string> rows = Shown(Strip(1));
  ASSERT_EQ(rows.size(), 3u);
  // The number caption already carries the type's prefix, so the second row reads as the prefix,
  // then "9 Bass".
  EXPECT_EQ(rows[1], ChannelPrefix(cgInputs1) + "9 Bass");
}

TEST_F(CGStrip, TheListScrollsByAFingerWithinItsLength) {
  TCGChannelForm* f = Strip(1);
  for (int n = 1; n <= 40; ++n) Join(0, Input(n));
  f->ListRefreshTimerEvent();
  // The number of rows on view depends on the strip's height, so the expected positions are worked
  // out from it; the checks below make sure that 40 members do not all fit.
  const int visible = f->MaxMembersVisible;
  ASSERT_GT(visible, 0);
  ASSERT_LT(visible, 40);
  EXPECT_EQ(int(Shown(f).size()), visible);
  const int x = 40, y0 = f->CGFrame->Top() + f->CGFrame->MemberTitleLabel->Top() + 20;
  struct tCase {
    int Move;  // finger movement in pixels (negative: up)
    int Pos;   // the scroll position afterwards
  };
  // Each case starts from the position the one before it left. The small moves fit one row for
  // every whole 4 pixels once the move is over 4: 5 and 7 give one row, 8 gives two, and 40 down
  // goes back ten.
  const tCase cases[] = {
      {4, 0},          // too small a move
      {-4, 0},         // up by 4: too small
      {-5, 1},         // up by 5: one row on
      {-7, 2},         // 7: still one row
      {-8, 4},         // 8: two rows
      {-400, 40 - visible},  // held to the end (the finger leaves the list: clamped by the list)
      {40, 40 - visible - 10},
      {400, 0},        // never above the first member
  };
  for (const tCase& c : cases) {
    // An upward move starts lower by its own length, at most 300 pixels, so that it ends at y0.
    // For -8 the finger goes down at y0 + 8 and moves to y0.
    Touch(f, ui::tsTouch, x, y0 + (c.Move > 0 ? 0 : std::min(-c.Move, 300)));
    const int from = y0 + (c.Move > 0 ? 0 : std::min(-c.Move, 300));
    Touch(f, ui::tsMove, x, from + (c.Move < -300 ? -300 : c.Move > 300 ? 300 : c.Move));
    Touch(f, ui::tsRelease, x, from);
    // The two moves of 400 are longer than the finger's 300 here, so their end positions are
    // checked through ScrollMembers instead.
    if (c.Move > -300 && c.Move < 300) {
      EXPECT_EQ(f->MembersScrollPos, c.Pos) << c.Move;
    } else {
      // The sign turns round: a finger moving up goes on through the list, which is a positive
      // scroll. A step of 1000 is far beyond 40 members, so the result is the limit itself, 40 -
      // visible at one end and 0 at the other.
      f->ScrollMembers(c.Move > 0 ? -1000 : 1000);
      EXPECT_EQ(f->MembersScrollPos, c.Pos) << c.Move;
    }
  }
  EXPECT_EQ(Shown(f).front(), ChannelPrefix(cgInputs1) + "1 " + Input(1)->Title());
}

TEST_F(CGStrip, ClearingAsksFirstNamingTheGroupOrItsNumber) {
  TCGChannelForm* f = Strip(2);
  tChannel* cg = TheConsole->FindChannelID(0x0A01);
  // No members: the key only goes back off.
  Press(f->CGFrame->CGClearButton);
  EXPECT_EQ(f->ClearConfirmForm, nullptr);
  EXPECT_EQ(f->CGFrame->CGClearButton->Value(), 0);
  Join(1, Input(4));
  Join(1, Input(5));
  struct tCase {
    std::string Title, Named;
    bool Yes;
  };
  // The refused case comes first, so the two members are still there for the second case to clear.
  // The second has an empty title and must be named by the group's logical number.
  const tCase cases[] = {{"Brass", "Brass?", false},
                         {"", std::to_string(cg->DataRec.nLogicalChannel) + "?", true}};
  for (const tCase& c : cases) {
    cg->DataRec.Title = c.Title;
    Press(f->CGFrame->CGClearButton);
    ASSERT_NE(f->ClearConfirmForm, nullptr);
    EXPECT_EQ(f->ClearConfirmForm->MessageLines(),
              (std::vector<std::string>{"Clear all members from Control Group ", c.Named}));
    // The form pointer is kept aside because the strip sets its own ClearConfirmForm back to null
    // once the answer is in.
    tConfirmForm* box = f->ClearConfirmForm;
    box->ButtonChange(c.Yes ? box->YesButton : box->NoButton);
    EXPECT_EQ(f->ClearConfirmForm, nullptr);
    EXPECT_EQ(f->CGFrame->CGClearButton->Value(), 0);
    // No leaves both members in place and Yes empties the group; in either case the key has gone
    // back off.
    EXPECT_EQ(ControlGroupTable[1]->GroupMembers.Count(), c.Yes ? 0 : 2);
  }
  EXPECT_TRUE(f->Members().empty());
}

TEST_F(CGStrip, TheSpillKeySpillsTheGroupAndEveryStripShowsTheSpilledOne) {
  Join(0, Input(3));
  Join(1, Input(7));
  // The spill moves the bay to the spill layer: the strips stay as made.
  TCGChannelForm* first = Strip(1);
  // Both strips are fetched before the spill. Afterwards the bay stands on the spill layer, and
  // Strip() would look in that layer's bank instead.
  TCGChannelForm* second = Strip(2);
  Press(first->CGFrame->SpillButton);
  // The spiller counts groups from 0, so the first strip's group is 0.
  EXPECT_EQ(Spiller().CGSpilled(), 0);
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentLayer, kSpillLayer);
  EXPECT_EQ(first->CGFrame->SpillButton->Value(), 1);
  EXPECT_EQ(second->CGFrame->SpillButton->Value(), 0);
  // The command counts groups from 1: its index 2 spills the group the spiller calls 1. The spill
  // passes from one group to the other without being ended in between, and both keys follow.
  CommandList->Execute(1920, 0, 2, 1, false);
  EXPECT_EQ(Spiller().CGSpilled(), 1);
  EXPECT_EQ(first->CGFrame->SpillButton->Value(), 0);
  EXPECT_EQ(second->CGFrame->SpillButton->Value(), 1);
  // Pressing the key of the group already spilled ends the spill, and the bay returns to layer 2,
  // where it stood before.
  Press(second->CGFrame->SpillButton);
  EXPECT_FALSE(Spiller().SpillActive());
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentLayer, 2);
}

TEST_F(CGStrip, TabMovesTheNameEditorToTheControlGroupStripBeside) {
  TCGChannelForm* first = Strip(1);
  TCGChannelForm* second = Strip(2);
  ASSERT_EQ(first->Screen, 1);
  TCGNameLabel* a = first->CGFrame->ChannelLabel;
  TCGNameLabel* b = second->CGFrame->ChannelLabel;
  // Types a Tab into the label's open editor and gives back the key as the handler left it, 0 when
  // it was swallowed. The shift state is shared by the whole program, so it is put back to none at
  // once.
  auto tab = [](TCGNameLabel* l, bool Shift) {
    ui::SetKeyboardShiftState(Shift ? ui::ssShift : 0);
    char key = '\t';
    l->KeyPress(l->Editor, key);
    ui::SetKeyboardShiftState(0);
    return key;
  };
  a->Edit();
  ASSERT_EQ(ActiveEditLabel, a);
  EXPECT_EQ(tab(a, false), 0) << "the key is swallowed";
  EXPECT_EQ(ActiveEditLabel, b);
  EXPECT_EQ(a->Editor, nullptr);
  // Strip 3 holds an input: the editing stays where it is.
  tab(b, false);
  EXPECT_EQ(ActiveEditLabel, b);
  // Back with Shift; from strip 1 there is nowhere to go.
  tab(b, true);
  EXPECT_EQ(ActiveEditLabel, a);
  tab(a, true);
  EXPECT_EQ(ActiveEditLabel, a);
  // The editing is closed by hand, so that the shared ActiveEditLabel does not outlive the strip
  // it points to.
  a->EditorExit(a->Editor);
  EXPECT_EQ(ActiveEditLabel, nullptr);
}

TEST_F(CGStrip, BecomingTheAssignedStripClearsTheSelectedChannelSection) {
  const tChannelFormHooks saved = ChannelFormHooks;
  std::vector<int> cleared;
  // The hook writes into a local vector, so the saved hooks go back before the test ends and
  // nothing can call it afterwards.
  ChannelFormHooks.ClearSelectedChannelSection = [&](int Surface) { cleared.push_back(Surface); };
  // An input strip first takes the section, then the control group's.
  TChannelForm* input = ChannelBanks->CurrentBank(1)->ChannelForms[2];
  ASSERT_NE(input, nullptr);
  input->ManualAssignment();
  // Whatever the input's own assignment cleared is forgotten, so that only the control group
  // strip's call is counted.
  cleared.clear();
  Strip(1)->ManualAssignment();
  ChannelFormHooks = saved;
  EXPECT_EQ(cleared, std::vector<int>{1}) << "the section lets go of the input shown before";
  EXPECT_EQ(ChannelBanks->CurrentBank(1)->AssignedStrip, 1);
}

TEST_F(CGStrip, RowOneLCDKeyNamesTheSpillKeyAndTheOtherRowsAreBlank) {
  const tChannelFormHooks saved = ChannelFormHooks;
  constexpr int kPort = 1;
  // Sends every strip to key 0 of port 1. The checks below find row 1 of the strip at key 19 of
  // that port and row 2 at key 20.
  ChannelFormHooks.StripLCDKey = [](int, int, int& Port, int& Key) {
    Port = kPort;
    Key = 0;
    return true;
  };
  InitLCDGlyphs();
  for (auto& port : PendingLCDGlyphs)
    for (auto& g : port) g.clear();
  TCGChannelForm* f = Strip(1);
  f->DisplayRowLCD(0, 1, 1);
  // Each row of the picture is read as one number with a bit for each pixel across, so whole rows
  // can be compared at once.
  const tLCDRows rows = ReadLCDRows(*LCDBitmap);
  EXPECT_EQ(LCDKeyColours[kPort][19], ChannelTypeLCDColour(cgControlGroups));
  EXPECT_FALSE(PendingLCDGlyphs[kPort][19].empty()) << "the key is drawn";
  // A rule may be drawn light on dark or dark on light, so a row of all zeros and a row of all
  // ones both count as one.
  const uint64_t full = (uint64_t(1) << kLCDWidth) - 1;
  EXPECT_TRUE(rows[16] == 0 || rows[16] == full) << "a rule across the key at row 16";
  // Without this an empty picture would pass the check above, since its row 16 is uniform too; the
  // rule has to differ from the row over it.
  EXPECT_NE(rows[16], rows[15]);
  // "CG" above the rule and "SPILL" below it.
  bool above = false, below = false;
  // Row 0 is taken as plain background, and any row that differs from it up to row 14 must hold
  // lettering. The same test is made below the rule.
  for (int r = 0; r < 15; ++r) above = above || rows[size_t(r)] != rows[0];
  for (int r = 17; r < kLCDHeight; ++r) below = below || rows[size_t(r)] != rows[0];
  EXPECT_TRUE(above);
  EXPECT_TRUE(below);
  // Row 2 keeps nothing of a strip shown before; the centre bay draws
  // nothing.
  ShowLCDValue(kPort, 20, "AUX 1", "LEVEL", "ON/OFF", false, 19, 0);
  f->DisplayRowLCD(0, 1, 2);
  EXPECT_EQ(LCDKeyColours[kPort][20], 0);
  // The glyph drawn for row 1 is removed first, so that anything found here afterwards could only
  // come from the call for the centre bay.
  PendingLCDGlyphs[kPort][19].clear();
  f->DisplayRowLCD(0, 3, 1);
  EXPECT_TRUE(PendingLCDGlyphs[kPort][19].empty());
  ChannelFormHooks = saved;
  for (auto& port : PendingLCDGlyphs)
    for (auto& g : port) g.clear();
  PendingLCDPorts = 0;
}

TEST_F(CGStrip, TheStripAsTheOperatorSeesIt) {
  TheConsole->FindChannelID(0x0A00)->DataRec.Title = "Drums";
  Input(1)->DataRec.Title = "Kick";
  Input(2)->DataRec.Title = "Snare";
  for (int n : {1, 2, 3}) Join(0, Input(n));
  TCGChannelForm* f = Strip(1);
  // The titles and members were changed behind the strip's back, so the same channel is set again
  // to make it show them before the picture is taken.
  f->SetChannel(f->Channel);
  f->CGFrame->CGModeButton->SetValue(1);
  main.SetBounds(0, 0, 1200, 1200);
  bay->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(f->Width(), f->Height());
  const gfx::TRect r = f->BoundsRect();
  const ui::TPoint o = f->FormOrigin();
  // The strip is painted into the bay's picture, so its place there is its form origin, while the
  // bounds give only the size.
  shot.CopyPixels(0, 0, gfx::Bounds(o.X, o.Y, r.Width(), r.Height()), bay->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/surface/groups/reference", "cg_strip"));
}

// --- the Control Groups panel ----------------------------------------------------------

class ControlGroupsPanel : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    EnsureCommandList();
    InstallStripScreens();
    // Only the panel's commands are registered here; each test builds its own console, because the
    // number of groups is what varies.
    RegisterControlGroupCommands();
    ScreenForms[0] = &main;
    main.SetBounds(0, 0, 1024, 768);
    // Commands passed on are recorded as "id/sub:index,value", so the tests can compare what was
    // sent and what was not.
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool) {
      sent.push_back(std::to_string(id) + "/" + std::to_string(sub) + ":" + std::to_string(index) + "," +
                     std::to_string(value));
    };
  }
  void TearDown() override {
    delete ControlGroupsForm;
    // Goes from the last component to the first, because deleting a box takes it off the main
    // form's list and moves the later ones down.
    for (int i = main.ComponentCount() - 1; i >= 0; --i)
      if (auto* box = dynamic_cast<TTouchForm*>(main.Components(i))) delete box;
    ScreenForms[0] = nullptr;
    NetworkLayerHooks = {};
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  void BuildGroups(int n) {
    tConsoleRec rec;
    rec.nInputs[0] = 8;
    rec.nControlGroups = uint8_t(n);
    Build(rec);
    TheConsole->CreateModules();
  }
  // Gathers the text of every warning box open on the main form, so a test can check both the
  // wording and that no other box has come up.
  std::vector<std::string> Boxes() {
    std::vector<std::string> lines;
    for (int i = 0; i < main.ComponentCount(); ++i)
      if (auto* w = dynamic_cast<TWarningForm*>(main.Components(i)))
        for (const std::string& l : w->Lines()) lines.push_back(l);
    return lines;
  }
  ui::TForm main{nullptr};
  std::vector<std::string> sent;
};

TEST_F(ControlGroupsPanel, OneMiniStripPerGroupTwelveToARow) {
  struct tCase {
    int Groups, Width, Height, LastX, LastY;
  };
  // A mini strip takes 85 pixels of width and 233 of height, and the frame adds 4 and 30. Twelve
  // make 12 * 85 + 4 = 1024, just the screen's width, so the thirteenth starts a second row at X
  // 2, Y 260, and the height becomes 2 * 233 + 30 = 496.
  const tCase cases[] = {
      {3, 3 * 85 + 4, 233 + 30, 2 * 85 + 2, 26},
      {12, 12 * 85 + 4 > 1024 ? 1024 : 12 * 85 + 4, 233 + 30, 11 * 85 + 2, 26},
      {13, 1024, 2 * 233 + 30, 2, 234 + 26},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Groups);
    consoletest::ResetConsoleWorld();
    BuildGroups(c.Groups);
    CommandList->Execute(2300, 0, 0, 1, true);
    ASSERT_NE(ControlGroupsForm, nullptr);
    EXPECT_EQ(ControlGroupsForm->FormCount(), c.Groups);
    EXPECT_EQ(ControlGroupsForm->Width(), c.Width);
    EXPECT_EQ(ControlGroupsForm->Height(), c.Height);
    // The panel stands on the lower edge of the 768 pixel screen, so a second row moves its top up
    // from 505 to 272.
    EXPECT_EQ(ControlGroupsForm->Top(), 768 - c.Height);
    TMiniCGChannelForm* last = ControlGroupsForm->CGForms[size_t(c.Groups - 1)];
    EXPECT_EQ(last->Left(), c.LastX);
    EXPECT_EQ(last->Top(), c.LastY);
    EXPECT_EQ(last->Height(), 233);
    EXPECT_EQ(last->MaxMembersVisible, 6);
    EXPECT_EQ(last->Channel, TheConsole->FindChannelID(uint16_t(0x0A00 + c.Groups - 1)));
    // TearDown deletes the same pointer again, so this relies on the form setting
    // ControlGroupsForm to null as it goes.
    delete ControlGroupsForm;
  }
}

TEST_F(ControlGroupsPanel, TheCommandTogglesAndWithoutGroupsOnlyTells) {
  BuildGroups(0);
  CommandList->Execute(2300, 0, 0, 1, true);
  EXPECT_EQ(ControlGroupsForm, nullptr);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"No control groups are configured in this session structure"}));
  consoletest::ResetConsoleWorld();
  BuildGroups(2);
  sent.clear();
  // A value of -1 toggles: the first call opens the panel and the second closes it, while 1 asks
  // for it to be open.
  CommandList->Execute(2300, 0, 0, -1, true);
  ASSERT_NE(ControlGroupsForm, nullptr);
  CommandList->Execute(2300, 0, 0, -1, false);
  EXPECT_EQ(ControlGroupsForm, nullptr);
  sys::ProcessMessages();
  CommandList->Execute(2300, 0, 0, 1, true);
  ASSERT_NE(ControlGroupsForm, nullptr);
  // The closing call had false as its last argument and is missing from the list: only calls made
  // with true are passed on.
  EXPECT_EQ(sent, (std::vector<std::string>{"2300/0:0,-1", "2300/0:0,1"}));
}

TEST_F(ControlGroupsPanel, TabMovesTheNameEditorAlongTheMiniStrips) {
  BuildGroups(3);
  CommandList->Execute(2300, 0, 0, 1, true);
  ASSERT_NE(ControlGroupsForm, nullptr);
  auto label = [](int i) { return ControlGroupsForm->CGForms[size_t(i)]->CGFrame->ChannelLabel; };
  auto tab = [](TCGNameLabel* l, bool Shift) {
    ui::SetKeyboardShiftState(Shift ? ui::ssShift : 0);
    char key = '\t';
    l->KeyPress(l->Editor, key);
    ui::SetKeyboardShiftState(0);
  };
  label(0)->Edit();
  tab(label(0), false);
  EXPECT_EQ(ActiveEditLabel, label(1));
  tab(label(1), false);
  EXPECT_EQ(ActiveEditLabel, label(2));
  tab(label(2), false);
  // The editing does not wrap round to the first strip, and the label keeps its editor, so the
  // Shift+Tab that follows still has one to work in.
  EXPECT_EQ(ActiveEditLabel, label(2)) << "the last mini strip keeps the editing";
  tab(label(2), true);
  EXPECT_EQ(ActiveEditLabel, label(1));
  // The editor is closed before TearDown deletes the panel that owns the label.
  label(1)->EditorExit(label(1)->Editor);
}

TEST_F(ControlGroupsPanel, ThePanelAsTheOperatorSeesIt) {
  BuildGroups(3);
  TheConsole->FindChannelID(0x0A00)->DataRec.Title = "Drums";
  TheConsole->FindChannelID(0x0A01)->DataRec.Title = "Vocals";
  for (int n : {1, 2, 3})
    ControlGroupTable[0]->GroupMembers.Items.push_back(
        dynamic_cast<tFaderModule*>(TheConsole->FindChannelID(uint16_t(0x100 + n - 1))->FaderModule));
  // The titles and members are in place before the panel opens, so its strips are made with them
  // and need no refresh.
  CommandList->Execute(2300, 0, 0, 1, true);
  ASSERT_NE(ControlGroupsForm, nullptr);
  main.PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(ControlGroupsForm->Width(), ControlGroupsForm->Height());
  // The panel is painted as part of the main form, so its bounds serve directly as the area to cut
  // out of the main form's picture.
  shot.CopyPixels(0, 0, ControlGroupsForm->BoundsRect(), main.Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/surface/groups/reference", "control_groups_panel"));
}

}  // namespace
