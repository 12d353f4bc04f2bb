// The folded multi's strip on a fader bay: the bank builder makes it for a
// multi, it binds the multi's own fader, mute and label, lists the members
// with their prefixes, shows the members' mutes, and its folded controls
// choose the module types whose sections come from the member on top, held
// as a bit pattern in the multi's folded-view controller.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ModuleTypes.h"
#include "core/lib/FiFo.h"
#include "core/lib/ISAserial.h"
#include "core/model/RTControl.h"
#include "core/modules/FaderModule.h"
#include "screens/strips/ChannelMeterFrame.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/Readouts.h"
#include "screens/strips/SectionFrames.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "surface/assign/SurfaceInput.h"
#include "surface/banks/FaderBankCommands.h"
#include "surface/assign/SurfaceInput.h"
#include "surface/banks/SurfaceUnit.h"
#include "surface/groups/MultiChannelForm.h"
#include "surface/multis/MultiCommands.h"
#include "surface/multis/MultiSetup.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/StripFrames.h"
#include "ui/kit/Indicators32.h"

namespace {

// Inputs take their IDs from 0x0100 up, so 0x1200 cannot meet one of the twelve made here. It also
// has to fit the low 16 bits of the value that joins a member.
constexpr uint16_t kMultiID = 0x1200;

// Gives each test a console of twelve inputs, a bay on screen 1 and a bank with the multi in slot
// 0 and input 1 in slot 1. A test joins members first, then calls ShowBank, and only then has a
// strip to fetch with Strip.
class MultiStrip : public consoletest::ConsoleWorld {
protected:
  // The order counts: the command list and its multi commands must exist before kMultiCreate is
  // executed, and the console must be built before its modules, which Fader and Own search later.
  void SetUp() override {
    ConsoleWorld::SetUp();
    EnsureCommandList();
    InstallStripScreens();
    InstallSurfaceForms();
    RegisterMultiCommands();
    RegisterFaderBankCommands();
    InstallMultiSetup();
    tConsoleRec rec;
    rec.nInputs[0] = 12;
    ConsoleRec = rec;
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = &main;
    bay = new tSurfaceForm(&main, 1);
    ScreenForms[1] = bay;
    bay->InitialAssignment();
    // The 4 makes a four-wide multi, which is why the strip's number label reads "LCRS multi" in
    // the first test.
    CommandList->Execute(kMultiCommand, kMultiCreate, kMultiID, 4, true);
    // A fatal failure here skips the test body but still runs TearDown, so no test works with a
    // null Multi().
    ASSERT_NE(FindMulti(kMultiID), nullptr);
    tChannelBankRec* bank = ChannelBanks->CreateBank(nullptr);
    // The layout names a bank by its index and not by pointer, so the new bank is looked for in
    // the list to learn its number.
    for (int i = 0; i < ChannelBanks->Count(); ++i)
      if (ChannelBanks->Bank(i) == bank) ConsoleLayout.Section(1).BankSlots[2][0] = int16_t(i);
    bank->ChannelIDs[0] = kMultiID;
    bank->ChannelIDs[1] = 0x0100;
    // Layer 2 matches the first index of BankSlots[2][0] above; without it SwitchBank(1, 1) would
    // not reach the bank made here.
    ConsoleLayout.Section(1).CurrentLayer = 2;
  }
  // The set-up panel goes first, while the bay still stands. The bay is deleted here because main,
  // its parent, is a member of the fixture and is destroyed only after TearDown, and ScreenForms
  // is emptied so that it keeps no pointer to either.
  void TearDown() override {
    CloseMultiSetup();
    sys::ProcessMessages();
    OpenPanels().Closed<IMultiSetupOpener>(OpenPanels().Find<IMultiSetupOpener>());
    delete bay;
    ScreenForms[0] = ScreenForms[1] = nullptr;
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  void ShowBank() { bay->SwitchBank(1, 1); }
  // Looks the strip up anew at each call and gives null when slot 0 holds no form or a strip of
  // another kind, so tests assert on the result before using it.
  TMultiChannelForm* Strip() {
    return dynamic_cast<TMultiChannelForm*>(ChannelBanks->CurrentBank(1)->ChannelForms[0]);
  }
  // Inputs count from 1 while their IDs count from 0x100: Input(3) is channel 0x102.
  static tChannel* Input(int n) { return TheConsole->FindChannelID(uint16_t(0x100 + n - 1)); }
  static tChannel* Multi() { return FindMulti(kMultiID); }
  // Despite the name this finds any controller of the channel's fader module, such as mute, gang
  // or link. It gives null if the module is missing.
  static tController* Fader(tChannel* Channel, uint8_t Parameter) {
    tModule* m = Channel->FindModule(mtFader, 0);
    return m ? m->FindController(0, Parameter) : nullptr;
  }
  // The multi's own controls live in its control group module. The tests use 20 for the
  // folded-view pattern, 28 for the group mute key, 31 for the members tally, 33 for the fader, 34
  // for its mute and 255 for the label.
  static tController* Own(uint8_t Parameter) {
    tModule* m = Multi()->FindModule(mtControlGroup, 0);
    return m ? m->FindController(0, Parameter) : nullptr;
  }
  // Inputs join the multi in this order, as the set-up panel joins them.
  static void Join(std::vector<int> Inputs) {
    // The value is a bit pattern carried in a float: the place in the multi in the high 16 bits,
    // the multi's ID in the low 16. The second input given gets 0x00011200. Places start at 0 on
    // each call, so joining in two calls would give two members the same place.
    for (size_t k = 0; k < Inputs.size(); ++k)
      Fader(Input(Inputs[k]), ci::fader::Multi)
          ->SetFromSurfaceNow(false, std::bit_cast<float>(uint32_t(k) << 16 | kMultiID));
    ProcessQueuedInputs();
  }
  // Goes through touch and release as a finger does, so the key's own handling runs. Where a test
  // uses SetValue instead, it calls the strip's change handler itself.
  static void Press(tKXButton32* Key) {
    Key->Touch(0, 0);
    Key->Release();
  }
  // Number and title of a member share one index. Missing and hidden rows are skipped, so the
  // result holds just what is seen, for example "5 Bass".
  static std::vector<std::string> Rows(TMultiChannelForm* f) {
    std::vector<std::string> rows;
    for (size_t i = 0; i < f->MemberTitles.size(); ++i)
      if (f->MemberTitles[i] && f->MemberTitles[i]->Visible())
        rows.push_back(f->MemberNumbers[i]->Caption() + " " + f->MemberTitles[i]->Caption());
    return rows;
  }
  // The folded-controls entry at list position p touched by a finger.
  static void TouchEntry(TMultiChannelForm* f, int p) {
    // The list has to be opened before an entry can be pressed. It is left open afterwards; a test
    // that wants it closed must set the button back itself.
    f->MultiGroupFrame->FoldedControlsButton->SetValue(1);
    f->FoldedControlsButtonChange();
    Press(f->FoldedViewButtonListFrame->SelectButtons[size_t(p)]);
  }
  // What the main form's service of changed controllers does: every
  // changed controller's tallies are told.
  static void ServeTallies() {
    // The queue of inputs runs first, because the controllers it changes are the ones then found
    // in ChangedQueue. The loop empties that queue and tells just the tallies of kind 0 that have
    // an object.
    ProcessQueuedInputs();
    for (tRTControl* c = nullptr; ChangedQueue().Retrieve(c);)
      for (int i = 0; i < c->Tallys.Count(); ++i)
        if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
  }
  // The bits are reinterpreted, not converted: the set 0x92 read as a float is about 2e-43, and a
  // numeric cast would turn it into 0.
  static uint32_t FoldedPattern() { return std::bit_cast<uint32_t>(Own(20)->OutputValue); }

  ui::TForm main{nullptr};
  tSurfaceForm* bay = nullptr;
};

// Input 3 joins first and is therefore on top. Slot 1 holds input 1, which is no multi, so the
// cast to the multi's strip must fail there.
TEST_F(MultiStrip, TheBankBuilderMakesAMultiStripBoundToTheMultisOwnControls) {
  Join({3, 4});
  ShowBank();
  TMultiChannelForm* f = Strip();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Channel, Multi());
  EXPECT_EQ(dynamic_cast<TMultiChannelForm*>(ChannelBanks->CurrentBank(1)->ChannelForms[1]), nullptr)
      << "an input keeps its own strip";
  EXPECT_EQ(TChannelForm::BoundController(f->FaderMuteFrame->Fader), Own(33));
  EXPECT_EQ(TChannelForm::BoundController(f->FaderMuteFrame->MuteButton1), Own(34));
  EXPECT_EQ(TChannelForm::BoundController(f->MultiGroupFrame->MuteButton), Own(28));
  EXPECT_EQ(TChannelForm::BoundController(f->MultiGroupFrame->ChannelLabel), Own(255));
  EXPECT_EQ(TChannelForm::BoundController(f->FoldedViewTallyButton), Own(20));
  EXPECT_EQ(TChannelForm::BoundController(f->MGMembersTallyButton), Own(31));
  // GANG follows the member on top (the first), console-wide.
  EXPECT_EQ(TChannelForm::BoundController(f->MultiGroupFrame->GangButton), Fader(Input(3), ci::fader::Gang));
  EXPECT_EQ(f->MaxSendVisible, 4);
  // The number is read from the record, so the test does not depend on which logical number the
  // create command hands out.
  const std::string number = std::to_string(Multi()->DataRec.nLogicalChannel);
  EXPECT_EQ(f->ChannelMeterFrame->NumberLabel->Caption(), "LCRS multi " + number);
}

// The multi's fader moved on the bay's board moves every member's fader by
// the same decibels.
TEST_F(MultiStrip, TheBaysFaderUnderTheStripMovesEveryMembersFader) {
  Join({3, 4});
  ShowBank();
  ASSERT_NE(Strip(), nullptr);
  tController* own = Own(33);
  tController* left = Fader(Input(3), ci::fader::Fader);
  tController* right = Fader(Input(4), ci::fader::Fader);
  ASSERT_TRUE(own && left && right);
  // The two members start 10 dB apart, so a fader that copied its level to them, instead of moving
  // each by the same amount, would be caught.
  left->SetFromSurfaceNow(false, -10.0f);
  right->SetFromSurfaceNow(false, -20.0f);
  ProcessQueuedInputs();
  // The motors of the bank just shown have travelled.
  for (int i = 0; i < 100; ++i) CountDownFaderHolds();
  const float ownBefore = own->OutputValue, leftBefore = left->OutputValue, rightBefore = right->OutputValue;
  // Touched, moved and let go on the board, as its messages come in.
  for (const std::string& m : {std::string{char(smFaderTouch), 0, 1}, std::string{char(smFader), 0, char(230)},
                               std::string{char(smFaderTouch), 0, 0}}) {
    // The messages are built from brace lists of bytes, which keeps the zero strip number inside
    // the string. Each one is served to the end before the next comes in, so touch, move and
    // release keep their order.
    ProcessSurfaceMessage(1, m);
    ServiceRTControls();
  }
  const float moved = own->OutputValue - ownBefore;
  // Without this check a fader that never moved would pass, since the members would then have
  // moved by the same zero.
  EXPECT_GT(moved, 0) << "the multi's fader did not follow the board";
  EXPECT_NEAR(left->OutputValue - leftBefore, moved, 0.01f);
  EXPECT_NEAR(right->OutputValue - rightBefore, moved, 0.01f);
}

// The join order 5, 2, 9 differs from the numeric order, so a list sorted by input number would
// fail. Input 9 keeps the title it was built with.
TEST_F(MultiStrip, MembersAreListedInTheirOrderWithPrefixes) {
  Input(5)->DataRec.Title = "Bass";
  Input(2)->DataRec.Title = "Gtr";
  Join({5, 2, 9});
  ShowBank();
  EXPECT_EQ(Rows(Strip()), (std::vector<std::string>{"5 Bass", "2 Gtr", "9 " + Input(9)->Title()}));
  // Members leave: the strip of the multi shows the rest once the members
  // tally moves.
  Fader(Input(9), ci::fader::Multi)->SetFromSurfaceNow(false, 0.0f);
  // The 0.0f written above has all its bits clear, so input 9 names no multi any more. The strip
  // learns of it through its members tally, which is what this call serves.
  ServeTallies();
  ASSERT_NE(Strip(), nullptr);
  EXPECT_EQ(Rows(Strip()), (std::vector<std::string>{"5 Bass", "2 Gtr"}));
}

// The mute is put on input 2, a member that is not on top, so a key that followed only the top
// member would stay dark. Each round ends with the mute off again, which also leaves the other
// keys' rounds undisturbed.
TEST_F(MultiStrip, TheGroupKeysShowTheMembersMutes) {
  Join({1, 2, 3});
  ShowBank();
  TMultiChannelForm* f = Strip();
  struct tCase {
    uint8_t Parameter;
    tKXButton32* Key;
  };
  const tCase cases[] = {{ci::fader::Mute, f->MultiGroupFrame->MuteButton},
                         {ci::fader::HardMute, f->MultiGroupFrame->KillButton},
                         {ci::fader::VCAMute, f->MultiGroupFrame->CGMuteButton}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(int(c.Parameter));
    f->RefreshMemberMutes();
    EXPECT_EQ(c.Key->Value(), 0);
    Fader(Input(2), c.Parameter)->SetOutputValue(true, true, 1.0f);
    f->RefreshMemberMutes();
    EXPECT_EQ(c.Key->Value(), 1) << "one member's mute lights the key";
    Fader(Input(2), c.Parameter)->SetOutputValue(true, true, 0.0f);
    f->RefreshMemberMutes();
    EXPECT_EQ(c.Key->Value(), 0);
  }
}

TEST_F(MultiStrip, FoldedControlsPutTheMemberOnTopsSectionsOnTheStripAsABitPattern) {
  Join({1, 2, 3, 4});
  ShowBank();
  TMultiChannelForm* f = Strip();
  ASSERT_NE(Own(20), nullptr);
  // With an empty set the strip shows its meter and the blank frame, the state the first touch
  // below starts from.
  EXPECT_EQ(Multi()->DataRec.MultiModulesOnTop, 0u);
  EXPECT_TRUE(f->ChannelMeterFrame->Visible());
  EXPECT_FALSE(f->InputFrame->Visible());
  EXPECT_TRUE(f->MultiBlankFrame->Visible());
  struct tCase {
    int Position;
    uint32_t Set;  // the set after the touch
    bool Input, EQ, Dynamics, Sends;
  };
  // The touches build on one another, so the order of the rows matters. Each one flips its module
  // bits in the set left by the row before: 0x82, 0x92, 0xB2, 0xB6, then input with its filters
  // off gives 0x34, and EQ off gives 0x24.
  const tCase cases[] = {
      {0, 1u << 1 | 1u << 7, true, false, false, false},  // Input takes the filters with it
      {1, 1u << 1 | 1u << 7 | 1u << 4, true, true, false, false},
      {2, 1u << 1 | 1u << 7 | 1u << 4 | 1u << 5, true, true, true, false},
      {3, 1u << 1 | 1u << 7 | 1u << 4 | 1u << 5 | 1u << 2, true, true, true, true},
      {0, 1u << 4 | 1u << 5 | 1u << 2, false, true, true, true},
      {1, 1u << 5 | 1u << 2, false, false, true, true},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Set);
    TouchEntry(f, c.Position);
    ProcessQueuedInputs();
    EXPECT_EQ(Multi()->DataRec.MultiModulesOnTop, c.Set);
    EXPECT_EQ(FoldedPattern(), c.Set) << "the controller holds the set's bits, not a number";
    EXPECT_EQ(f->InputFrame->Visible(), c.Input);
    EXPECT_EQ(f->FiltersFrame->Visible(), c.Input);
    // The meter and the input section exclude each other, as do the blank frame and the sends
    // below.
    EXPECT_EQ(f->ChannelMeterFrame->Visible(), !c.Input);
    EXPECT_EQ(f->EQFrame->Visible(), c.EQ);
    EXPECT_EQ(f->CompressorFrame->Visible(), c.Dynamics);
    EXPECT_EQ(f->GateFrame->Visible(), c.Dynamics);
    EXPECT_EQ(f->AuxSendsFrame->Visible(), c.Sends);
    EXPECT_EQ(f->MultiBlankFrame->Visible(), !c.Sends);
    // The list lights an entry when the bit of its module type is in the set. The filters have no
    // entry of their own; they come and go with the input's.
    for (size_t p = 0; p < 4; ++p)
      EXPECT_EQ(f->FoldedViewButtonListFrame->MultiSelectSet.test(p),
                ((c.Set >> TMultiChannelForm::kFoldedModules[p]) & 1) != 0);
  }
}

// No key of the strip is touched: the set 0x30, EQ and dynamics, arrives through the controller
// alone, so the strip can only learn of it when its tally is served.
TEST_F(MultiStrip, ASetFromElsewhereIsShownAndTheOnTopNumberTurnsBlue) {
  Join({1, 2});
  ShowBank();
  TMultiChannelForm* f = Strip();
  // A snapshot or a peer writes the folded-view controller.
  const uint32_t set = 1u << 4 | 1u << 5;
  Own(20)->SetFromSurfaceNow(false, std::bit_cast<float>(set));
  ServeTallies();
  EXPECT_EQ(Multi()->DataRec.MultiModulesOnTop, set);
  EXPECT_TRUE(f->EQFrame->Visible());
  EXPECT_TRUE(f->CompressorFrame->Visible());
  EXPECT_FALSE(f->InputFrame->Visible());
  EXPECT_EQ(f->MemberNumbers[0]->Font.Color, MeterLabelColour(true)) << "the member on top";
  EXPECT_EQ(f->MemberNumbers[1]->Font.Color, MeterLabelColour(false));
}

TEST_F(MultiStrip, WithoutMembersTheFoldedControlsAreOffAndNothingIsOnTop) {
  // A set left over from earlier is planted straight in the record. With no members there is
  // nothing to take sections from, so showing the bank has to clear it.
  Multi()->DataRec.MultiModulesOnTop = 1u << 4;
  ShowBank();
  TMultiChannelForm* f = Strip();
  EXPECT_FALSE(f->MultiGroupFrame->FoldedControlsButton->Enabled());
  EXPECT_EQ(Multi()->DataRec.MultiModulesOnTop, 0u);
  EXPECT_FALSE(f->EQFrame->Visible());
  // The key is switched on although it is disabled, to see that the handler itself also refuses to
  // open the list.
  f->MultiGroupFrame->FoldedControlsButton->SetValue(1);
  f->FoldedControlsButtonChange();
  EXPECT_FALSE(f->FoldedViewButtonListFrame->Visible());
}

TEST_F(MultiStrip, ChoosingTheMemberOnTopAgainKeepsFourEntries) {
  Join({1, 2, 3});
  ShowBank();
  // These are places in the multi, counted from 0, so place 1 is input 2. The round ends on 0 to
  // cover the way back to the first member. A list that was filled again without being emptied
  // would hold eight entries.
  for (int member : {1, 2, 0}) {
    CommandList->Execute(kMultiCommand, kMultiOnTop, kMultiID, member, true);
    TMultiChannelForm* f = Strip();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FoldedViewButtonListFrame->SelectList.size(), 4u);
    EXPECT_EQ(TChannelForm::BoundController(f->MultiGroupFrame->GangButton),
              Fader(Input(member + 1), ci::fader::Gang));
  }
}

TEST_F(MultiStrip, TheSelectedMultiGivesTheEQPanelItselfOnlyWithEQOrFiltersOnTop) {
  Join({3, 4});
  ShowBank();
  ASSERT_NE(Strip(), nullptr);
  struct tCase {
    uint32_t Set;
    bool Shown;      // the panel was open beside another strip
    bool GetsMulti;  // else the panel shows no channel
    bool StaysShown;
  };
  const tCase cases[] = {
      {1u << 5, false, false, false},                   // dynamics only
      {1u << 2 | 1u << 5, true, false, false},          // sends and dynamics
      {1u << 1 | 1u << 7, false, true, false},          // input with its filters
      {1u << 1 | 1u << 7, true, true, false},           // the panel closes without the EQ
      {1u << 4, true, true, true},                      // EQ on top keeps it open
  };
  // Nothing in the loop closes the panel before a round, so a row that wants it hidden has to
  // follow one that leaves it closed. A hidden row after the EQ row would fail its own
  // precondition.
  for (const tCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Set << (c.Shown ? " shown" : " hidden"));
    Multi()->DataRec.MultiModulesOnTop = c.Set;
    // The panel worked for the input on strip 2, the bank's selected strip.
    TChannelForm* input = ChannelBanks->CurrentBank(1)->ChannelForms[1];
    ASSERT_NE(input, nullptr);
    // Selecting strip 2 hands the panel to input 1. The assertions below hold this starting point
    // fast, so that a change of channel can only come from the key messages.
    input->ManualAssignment();
    TEQExpandedForm* eq = EQPanelFor(1, bay);
    ASSERT_NE(eq, nullptr);
    if (c.Shown) input->DisplayEQForm();
    ASSERT_EQ(eq->Channel, Input(1));
    ASSERT_EQ(eq->Visible(), c.Shown);
    // The bay's previous-strip key selects the multi.
    ProcessSurfaceMessage(1, std::string{'5', 66, 1});
    ProcessSurfaceMessage(1, std::string{'5', 66, 0});
    sys::ProcessMessages();
    // Strips count from 1 here, so strip 1 is slot 0, the multi.
    ASSERT_EQ(ChannelBanks->CurrentBank(1)->AssignedStrip, 1);
    EXPECT_EQ(eq->Channel, c.GetsMulti ? static_cast<tConsoleList*>(Multi()) : nullptr);
    EXPECT_EQ(eq->Visible(), c.StaysShown);
  }
  // An open Pellark EQ panel stays open for a multi with dynamics on top,
  // showing no channel.
  Multi()->DataRec.MultiModulesOnTop = 1u << 5;
  ChannelBanks->CurrentBank(1)->ChannelForms[1]->ManualAssignment();
  // This form lives on the stack and is only lent to the panel table. It is taken out again at the
  // end of the test, and the checks before that are non-fatal so that the last line is always
  // reached.
  TChannelForm pellarkEQ(nullptr);
  SetScreenPanel(1, tStripPanel::VorneEQ, &pellarkEQ);
  pellarkEQ.SetChannel(Input(1));
  pellarkEQ.Show();
  ProcessSurfaceMessage(1, std::string{'5', 66, 1});
  ProcessSurfaceMessage(1, std::string{'5', 66, 0});
  sys::ProcessMessages();
  EXPECT_EQ(ChannelBanks->CurrentBank(1)->AssignedStrip, 1);
  EXPECT_EQ(ScreenPanel(1, tStripPanel::VorneEQ), &pellarkEQ);
  EXPECT_EQ(pellarkEQ.Channel, nullptr);
  SetScreenPanel(1, tStripPanel::VorneEQ, nullptr);
}

TEST_F(MultiStrip, EditMultiOpensTheSetUpPanelForTheMultiAndClosingTheStripClosesIt) {
  Join({1, 2});
  ShowBank();
  TMultiChannelForm* f = Strip();
  // Setting the value does not stand for a touch, so the handler is called by hand after each
  // change: on opens the panel, off closes it.
  f->MultiGroupFrame->EditMultiButton->SetValue(1);
  f->EditMultiButtonChange();
  ASSERT_NE(MultiSetupForm, nullptr);
  EXPECT_EQ(MultiSetupForm->BuildingMulti(), Multi());
  f->MultiGroupFrame->EditMultiButton->SetValue(0);
  f->EditMultiButtonChange();
  EXPECT_EQ(MultiSetupForm, nullptr);
  f->MultiGroupFrame->EditMultiButton->SetValue(1);
  f->EditMultiButtonChange();
  ASSERT_NE(MultiSetupForm, nullptr);
  // The slot is emptied before the strip is deleted, so that the bank keeps no pointer to freed
  // memory when the bay is taken down.
  ChannelBanks->CurrentBank(1)->ChannelForms[0] = nullptr;
  delete f;
  EXPECT_EQ(MultiSetupForm, nullptr);
}

TEST_F(MultiStrip, TheStripAsTheOperatorSeesIt) {
  Multi()->DataRec.Title = "Drums";
  Input(1)->DataRec.Title = "Kick";
  Input(2)->DataRec.Title = "Snare";
  Input(3)->DataRec.Title = "Hat";
  Join({1, 2, 3});
  ShowBank();
  TMultiChannelForm* f = Strip();
  // Entry 1 puts the EQ section on the strip. The list is then closed again so that it does not
  // appear in the picture.
  TouchEntry(f, 1);
  ProcessQueuedInputs();
  f->MultiGroupFrame->FoldedControlsButton->SetValue(0);
  f->FoldedControlsButtonChange();
  main.SetBounds(0, 0, 1200, 1200);
  bay->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(f->Width(), f->Height());
  const gfx::TRect r = f->BoundsRect();
  const ui::TPoint o = f->FormOrigin();
  // The strip is cut out of the bay's painted surface: its bounds give only the size, its form
  // origin the place.
  shot.CopyPixels(0, 0, gfx::Bounds(o.X, o.Y, r.Width(), r.Height()), bay->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/surface/groups/reference", "multi_strip"));
}

}  // namespace
