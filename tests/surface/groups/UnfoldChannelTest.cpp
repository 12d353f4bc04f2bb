// A multi unfolded on a fader bay: its strip's UNFOLD key puts the unfolded
// strip and one strip per member at the slots the member count gives, FOLD
// gives the bay its bank back, the member keys choose the member on top
// only while the multi has folded controls, and the links hand out the
// lowest free number and never leave one member alone on a link.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <string>
#include <vector>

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
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "screens/processing/model/Presets.h"
#include "screens/strips/BlankChannelForm.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/OutputChannelForm.h"
#include "screens/strips/OutputFrames.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "surface/banks/FaderBankCommands.h"
#include "surface/banks/SurfaceUnit.h"
#include "surface/groups/MultiChannelForm.h"
#include "surface/groups/UnfoldChannel.h"
#include "surface/multis/MultiCommands.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/WarningForms.h"

namespace {

constexpr uint16_t kUnfoldMultiID = 0x1200;

// Builds the same bay, bank and multi as a folded view needs and adds the unfolded strips. A test
// usually calls JoinInputs, which also shows the bank, then Unfold, then fetches the unfolded
// strip and checks it for null.
class UnfoldView : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    EnsureCommandList();
    InstallStripScreens();
    InstallSurfaceForms();
    InstallUnfoldStrips();
    RegisterMultiCommands();
    RegisterFaderBankCommands();
    tConsoleRec rec;
    rec.nInputs[0] = 12;
    // The hook runs before the record is copied to ConsoleRec and built, so that a derived
    // fixture's channels are in both.
    Configure(rec);
    ConsoleRec = rec;
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = &main;
    bay = new tSurfaceForm(&main, 1);
    ScreenForms[1] = bay;
    bay->InitialAssignment();
    CommandList->Execute(kMultiCommand, kMultiCreate, kUnfoldMultiID, 1, true);
    tChannelBankRec* bank = ChannelBanks->CreateBank(nullptr);
    for (int i = 0; i < ChannelBanks->Count(); ++i)
      if (ChannelBanks->Bank(i) == bank) ConsoleLayout.Section(1).BankSlots[2][0] = int16_t(i);
    bank->ChannelIDs[0] = kUnfoldMultiID;
    bank->ChannelIDs[1] = 0x0100;
    ConsoleLayout.Section(1).CurrentLayer = 2;
  }
  void TearDown() override {
    // Runs from the end, because deleting a box takes it out of the bay's components and would
    // shift the ones after it.
    for (int i = bay->ComponentCount() - 1; i >= 0; --i)
      if (auto* box = dynamic_cast<TWarningForm*>(bay->Components(i))) delete box;
    delete bay;
    ScreenForms[0] = ScreenForms[1] = nullptr;
    // The hook is cleared along with the strips it works on, so that it does not outlast the bay.
    ChannelFormHooks.SetMultiLink = nullptr;
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  // Does nothing here; a derived fixture overrides it to add channels before the console is built.
  virtual void Configure(tConsoleRec&) {}
  static tChannel* Input(int n) { return TheConsole->FindChannelID(uint16_t(0x100 + n - 1)); }
  static tChannel* Multi() { return FindMulti(kUnfoldMultiID); }
  static tController* FaderOf(tChannel* Channel, uint8_t Parameter) {
    tModule* m = Channel->FindModule(mtFader, 0);
    return m ? m->FindController(0, Parameter) : nullptr;
  }
  // Link numbers are held as floats and are rounded to compare as whole numbers, with 0 for no
  // link. There is no null check, so the channel must have a fader link controller.
  static int Link(tChannel* Channel) { return int(std::lround(FaderOf(Channel, ci::fader::Link)->OutputValue)); }
  // Joins inputs 1 to Count in that order, so input n stands at place n - 1. The place goes in the
  // high 16 bits and the multi's ID in the low 16, which gives 0x00021200 for input 3. The bank is
  // shown last, once the joins have been worked off.
  void JoinInputs(int Count) {
    for (int k = 0; k < Count; ++k)
      FaderOf(Input(k + 1), ci::fader::Multi)
          ->SetFromSurfaceNow(false, std::bit_cast<float>(uint32_t(k) << 16 | kUnfoldMultiID));
    ProcessQueuedInputs();
    bay->SwitchBank(1, 1);
  }
  // Reads the bank and not the screen, so it still finds the folded strip while the unfolded view
  // covers it.
  TMultiChannelForm* FoldedStrip() {
    return dynamic_cast<TMultiChannelForm*>(ChannelBanks->CurrentBank(1)->ChannelForms[0]);
  }
  static void Press(tKXButton32* Key) {
    Key->Touch(0, 0);
    Key->Release();
  }
  // The assertion only leaves this helper, not the test that called it, so tests check the outcome
  // themselves afterwards.
  void Unfold() {
    ASSERT_NE(FoldedStrip(), nullptr);
    Press(FoldedStrip()->MultiGroupFrame->UnfoldMultiButton);
  }
  TUnfoldChannelForm* UnfoldStrip() { return UnfoldStripOfScreen(1); }
  // The changed controllers' tallies, as the main form serves them.
  static void ServeUnfoldTallies() {
    // Unlike the strip tests' helper this one does not run the queued inputs, so callers do that
    // first or the latest changes are not among those served.
    for (tRTControl* c = nullptr; ChangedQueue().Retrieve(c);)
      for (int i = 0; i < c->Tallys.Count(); ++i)
        if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
  }
  // Gives one mark per slot: U for the unfolded strip, a dash for a blank one, else the channel's
  // logical number. The unfolded strip is tested first so that it is never listed by a channel it
  // carries. A slot without a form, or a form without a channel, gives a question mark.
  std::vector<std::string> Layout() {
    std::vector<std::string> kinds;
    for (TChannelForm* f : bay->BankStripForms()) {
      if (dynamic_cast<TUnfoldChannelForm*>(f))
        kinds.push_back("U");
      else if (dynamic_cast<TBlankChannelForm*>(f))
        kinds.push_back("-");
      else if (auto* ch = f ? dynamic_cast<tChannel*>(f->Channel) : nullptr)
        kinds.push_back(std::to_string(ch->DataRec.nLogicalChannel));
      else
        kinds.push_back("?");
    }
    return kinds;
  }
  // The information boxes on the bay's screen.
  std::vector<std::string> Boxes() {
    // Gathers the lines of all boxes into one list, so a test can look for a text without knowing
    // which box shows it.
    std::vector<std::string> lines;
    for (int i = 0; i < bay->ComponentCount(); ++i)
      if (auto* w = dynamic_cast<TWarningForm*>(bay->Components(i)))
        for (const std::string& l : w->Lines()) lines.push_back(l);
    return lines;
  }

  ui::TForm main{nullptr};
  tSurfaceForm* bay = nullptr;
};

TEST_F(UnfoldView, MembersUnfoldAtTheSlotsTheirCountGives) {
  struct tCase {
    int Members;
    std::vector<std::string> Layout;
  };
  // The bay has twelve slots. Three or four members end at slot 8 with the unfolded strip just
  // before them, eight members run from slot 5 to 12, and nine need the whole view to start at
  // slot 1.
  const std::vector<tCase> cases = {
      {3, {"-", "-", "-", "-", "U", "1", "2", "3", "-", "-", "-", "-"}},
      {4, {"-", "-", "-", "U", "1", "2", "3", "4", "-", "-", "-", "-"}},
      {8, {"-", "-", "-", "U", "1", "2", "3", "4", "5", "6", "7", "8"}},
      {9, {"U", "1", "2", "3", "4", "5", "6", "7", "8", "9", "-", "-"}},
  };
  // Kept across the rounds: the multi grows from 3 to 4, 8 and 9 members, and each round joins
  // only the missing inputs at the next places.
  int joined = 0;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Members);
    for (; joined < c.Members; ++joined)
      FaderOf(Input(joined + 1), ci::fader::Multi)
          ->SetFromSurfaceNow(false, std::bit_cast<float>(uint32_t(joined) << 16 | kUnfoldMultiID));
    ProcessQueuedInputs();
    bay->SwitchBank(1, 1);
    Unfold();
    ASSERT_TRUE(bay->UnfoldVisible());
    EXPECT_EQ(Layout(), c.Layout);
    for (TChannelForm* f : bay->BankStripForms())
      if (auto* input = dynamic_cast<TInputChannelForm*>(f)) {
        EXPECT_TRUE(input->UnfoldedMulti);
      }
    ASSERT_NE(UnfoldStrip(), nullptr);
    EXPECT_EQ(UnfoldStrip()->TypeLabel->Caption(), "multi inputs");
    // Folding ends the round so that the next one starts from the bank. The view goes only when
    // the messages have been processed, which is why the check comes after them.
    Press(UnfoldStrip()->FoldButton);
    sys::ProcessMessages();
    EXPECT_FALSE(bay->UnfoldVisible());
  }
}

TEST_F(UnfoldView, FoldGivesTheBayItsBankBackAndTheUnfoldKeyGoesOff) {
  JoinInputs(3);
  // A selected strip is set so that there is something to restore: the view drops it to 0, and
  // folding has to bring back 2.
  ChannelBanks->CurrentBank(1)->AssignedStrip = 2;
  Unfold();
  ASSERT_TRUE(bay->UnfoldVisible());
  EXPECT_EQ(ChannelBanks->CurrentBank(1)->AssignedStrip, 0);
  EXPECT_EQ(FoldedStrip()->MultiGroupFrame->UnfoldMultiButton->Value(), 1);
  Press(UnfoldStrip()->FoldButton);
  sys::ProcessMessages();
  EXPECT_FALSE(bay->UnfoldVisible());
  EXPECT_EQ(UnfoldStrip(), nullptr) << "the unfolded strips are freed";
  EXPECT_EQ(ChannelBanks->CurrentBank(1)->AssignedStrip, 2);
  ASSERT_NE(FoldedStrip(), nullptr);
  EXPECT_EQ(FoldedStrip()->MultiGroupFrame->UnfoldMultiButton->Value(), 0);
  // The screen shows the bank's own strip again, not a copy of it.
  EXPECT_EQ(bay->BankStripForms()[0], FoldedStrip());
  // The UNFOLD key again, then off: the bank as well.
  Unfold();
  ASSERT_TRUE(bay->UnfoldVisible());
  // The folded strip's key is a second way out: pressed while it is on, it folds as the FOLD key
  // does.
  Press(FoldedStrip()->MultiGroupFrame->UnfoldMultiButton);
  sys::ProcessMessages();
  EXPECT_FALSE(bay->UnfoldVisible());
}

TEST_F(UnfoldView, FoldAfterTheFoldedStripWentTouchesNothingFreed) {
  JoinInputs(3);
  Unfold();
  ASSERT_TRUE(bay->UnfoldVisible());
  // The bank's strip of the multi goes while the view is open.
  TMultiChannelForm* folded = FoldedStrip();
  // The slot is emptied first so that the bank holds no freed strip. The view was opened from that
  // strip, so folding now must manage without it.
  ChannelBanks->CurrentBank(1)->ChannelForms[0] = nullptr;
  delete folded;
  Press(UnfoldStrip()->FoldButton);
  sys::ProcessMessages();
  EXPECT_FALSE(bay->UnfoldVisible());
  ASSERT_NE(FoldedStrip(), nullptr) << "the bank builds the strip again";
  EXPECT_EQ(FoldedStrip()->MultiGroupFrame->UnfoldMultiButton->Value(), 0);
}

TEST_F(UnfoldView, AMultiWithOneMemberDoesNotUnfold) {
  // One member is the edge case: there is nothing to spread out, so the view stays shut and the
  // key must not stay lit.
  JoinInputs(1);
  Unfold();
  EXPECT_FALSE(bay->UnfoldVisible());
  EXPECT_EQ(FoldedStrip()->MultiGroupFrame->UnfoldMultiButton->Value(), 0);
}

TEST_F(UnfoldView, MemberKeysChooseTheMemberOnTopOnlyWithFoldedControls) {
  JoinInputs(3);
  Unfold();
  TUnfoldChannelForm* u = UnfoldStrip();
  ASSERT_NE(u, nullptr);
  // Member keys count from 0, so key 1 carries input 2's title, and key 3 has no member to show.
  EXPECT_EQ(u->MemberButtons[1]->Caption(), Input(2)->Title());
  EXPECT_FALSE(u->MemberButtons[3]->Visible());
  Press(u->MemberButtons[2]);
  EXPECT_EQ(Multi()->DataRec.OnTopIndex, 0) << "no folded controls: nothing changes";
  const std::vector<std::string> box = Boxes();
  EXPECT_NE(std::find(box.begin(), box.end(), "No channel controls are enabled for multiple control when folded."),
            box.end());
  // The refused key must not stay lit, or it would show a member on top that was never chosen.
  EXPECT_EQ(u->MemberButtons[2]->Value(), 0);
  // One module type in the set is enough to allow the choice; EQ stands for any of them here.
  Multi()->DataRec.MultiModulesOnTop = 1u << 4;
  Press(u->MemberButtons[2]);
  EXPECT_EQ(Multi()->DataRec.OnTopIndex, 2);
  EXPECT_EQ(u->MemberButtons[2]->Value(), 1);
  EXPECT_EQ(u->MemberButtons[0]->Value(), 0);
}

TEST_F(UnfoldView, LinksHandOutTheLowestFreeNumberAndNeverKeepOneMember) {
  JoinInputs(4);
  // No member linked but the fourth, whose link number is in use then.
  for (int n = 1; n <= 4; ++n) FaderOf(Input(n), ci::fader::Link)->SetFromSurfaceNow(false, n == 4 ? 1.0f : 0.0f);
  ProcessQueuedInputs();
  Unfold();
  TUnfoldChannelForm* u = UnfoldStrip();
  ASSERT_NE(u, nullptr);
  ASSERT_TRUE(ChannelFormHooks.SetMultiLink);
  // Touches on members' link keys do nothing while "set links" is off.
  auto member = [&](int i) { return bay->BankStripForms()[size_t(u->nStrip + i)]; };
  // The unfolded strip's number counts from 1, so used as an index it points at the slot just
  // after it, the first member. With four members the strip is at index 3 and member 0 at index 4.
  // The false result says that the touch was not taken.
  EXPECT_FALSE(ChannelFormHooks.SetMultiLink(*member(0)));
  u->SetLinksButton->SetValue(1);
  u->StartSelectingLinks();
  // Input 4 already holds link 1, so 2 is the lowest number left for a new link.
  EXPECT_EQ(u->SelectingLink, 2);
  EXPECT_TRUE(ChannelFormHooks.SetMultiLink(*member(0)));
  // The queue runs between two touches so that the second one already sees the link the first one
  // made.
  ProcessQueuedInputs();
  EXPECT_TRUE(ChannelFormHooks.SetMultiLink(*member(1)));
  ProcessQueuedInputs();
  EXPECT_EQ(Link(Input(1)), 2);
  EXPECT_EQ(Link(Input(2)), 2);
  // Member 1 leaves: member 2 would stand alone on link 2, so it leaves too.
  EXPECT_TRUE(ChannelFormHooks.SetMultiLink(*member(0)));
  ProcessQueuedInputs();
  EXPECT_EQ(Link(Input(1)), 0);
  EXPECT_EQ(Link(Input(2)), 0);
  // Input 4 also stands alone on its link but is left as it was: only the link being set is tidied
  // up.
  EXPECT_EQ(Link(Input(4)), 1);
  u->SetLinksButton->SetValue(0);
  // Setting the value does not run the key's handler, so selecting is ended by hand, as it was
  // started.
  u->FinishSelectingLinks();
  // "link all" with "set links" off: the lowest free number, and "set
  // links" stays off.
  Press(u->SetAllLinksButton);
  ProcessQueuedInputs();
  // Input 4 is checked too: it gives up link 1 and joins the others on 2.
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(Link(Input(n)), 2) << n;
  EXPECT_EQ(u->SelectingLink, 0);
  EXPECT_EQ(u->SetLinksButton->Value(), 0);
  Press(u->ClearAllLinksButton);
  ProcessQueuedInputs();
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(Link(Input(n)), 0) << n;
  // Both keys sprang back: pressed again, they act again.
  EXPECT_EQ(u->SetAllLinksButton->Value(), 0);
  EXPECT_EQ(u->ClearAllLinksButton->Value(), 0);
  Press(u->SetAllLinksButton);
  ProcessQueuedInputs();
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(Link(Input(n)), 2) << n;
  Press(u->ClearAllLinksButton);
  ProcessQueuedInputs();
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(Link(Input(n)), 0) << n;
}

// A linked member's fader moved on its strip: the other linked members
// follow, but not while OPTION is held on the bay (it keeps the change to
// that member); once OPTION is latched they follow again.
TEST_F(UnfoldView, OptionHeldKeepsAMembersChangeFromItsLinkedMembersLatchedItDoesNot) {
  // All three inputs share link 1, so a move of input 1's fader can be read off input 2.
  JoinInputs(3);
  for (int n = 1; n <= 3; ++n) FaderOf(Input(n), ci::fader::Link)->SetFromSurfaceNow(false, 1.0f);
  ProcessQueuedInputs();
  Unfold();
  TUnfoldChannelForm* u = UnfoldStrip();
  ASSERT_NE(u, nullptr);
  auto* strip = dynamic_cast<TInputChannelForm*>(bay->BankStripForms()[size_t(u->nStrip)]);
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(strip->Channel, Input(1));
  tVSlider32* fader = strip->FaderMuteFrame->Fader;
  tController* own = FaderOf(Input(1), ci::fader::Fader);
  tController* linked = FaderOf(Input(2), ci::fader::Fader);
  // Makes sure that the slider found on the screen really works input 1's fader before anything is
  // concluded from moving it.
  ASSERT_EQ(TChannelForm::BoundController(fader), own);
  // Grows by ten with each move, to 110, 120 and 130, so that each call is a real change of
  // position.
  int position = 100;
  // The linked member's level after a move of the strip's fader.
  auto move = [&] {
    // The linked level is set to a known mark first. If it still reads -40 after the move, the
    // link did not carry the change.
    linked->NextValue = -40;
    fader->SetValue(position += 10);
    // Setting the slider by code does not report a change, so its handler is called as a finger's
    // move would.
    fader->OnChange(fader);
    ProcessQueuedInputs();
    return linked->NextValue;
  };
  EXPECT_NE(move(), -40) << "without OPTION the linked member follows";
  // Touched without a release, so the key counts as held until the Release below.
  bay->OptionButton->Touch(2, 2);
  ASSERT_TRUE(ChannelFormHooks.OptionActive(1));
  EXPECT_EQ(move(), -40) << "OPTION held";
  // OPTION stays active after the release, now as a latch. The two states look alike to
  // OptionActive, yet only the held one keeps the change to a single member.
  bay->OptionButton->Release();
  ASSERT_TRUE(ChannelFormHooks.OptionActive(1)) << "a short press latches";
  EXPECT_NE(move(), -40) << "OPTION latched";
  CommandList->Execute(904, 0, 1, 0, false);
}

// A continuous controller of a module type that presets carry.
tController* PresetProbe(tChannel* Ch, uint8_t Module) {
  // Returns the first continuous controller in band 0 of the module type whose library entry has
  // snapshot type 1 or 3. Missing modules and controllers without an entry are passed over, and
  // null means that none fits, so the caller has to check.
  for (int32_t k = 0; k < Ch->Count(); ++k) {
    tModule* m = Ch->Module(k);
    if (!m || m->ID.Module != Module || m->ID.Band != 0) continue;
    for (int i = 0; i < m->Count(); ++i)
      if (tController* c = m->Controller(i); c && c->Lib && c->Lib->DataType == dtContinuous &&
                                             (c->Lib->SnapshotType == 1 || c->Lib->SnapshotType == 3))
        return c;
  }
  return nullptr;
}

tController* SameOn(tChannel* Ch, const tController* Like) {
  // Works on a copy of the ID and changes only its channel part, so module, band and parameter
  // stay the same and the controller asked about is not touched.
  tControlID id = Like->ID;
  id.SetIDhi(Ch->ChannelID());
  return Ch->FindController(id);
}

TEST_F(UnfoldView, MatchKeysCopyTheMemberOnTopsSettingsOfTheirKindToTheOthers) {
  InstallPresetLibrary();
  JoinInputs(4);
  Multi()->DataRec.MultiModulesOnTop = 1u << mtEQ;
  Unfold();
  TUnfoldChannelForm* u = UnfoldStrip();
  ASSERT_NE(u, nullptr);
  // The channels each recall reaches, through the library's own recall.
  std::vector<uint16_t> recalled;
  // The library's own recall is kept and called from the wrapper below, so the settings are really
  // copied while the test notes which channels were reached, and in what order.
  const auto recall = ModelSnapshotHooks.RecallPreset;
  ModelSnapshotHooks.RecallPreset = [&](tPreset* p, tChannel* c, const std::bitset<256>& scope, uint16_t flags) {
    recalled.push_back(c->ID());
    EXPECT_EQ(flags, 0x2000);
    recall(p, c, scope, flags);
  };
  // The third member goes on top, not the first, because with the first on top the multi itself is
  // left out, which the end of the test covers.
  Press(u->MemberButtons[2]);
  ASSERT_EQ(Multi()->DataRec.OnTopIndex, 2);
  tChannel* top = Input(3);
  struct tProbe {
    const char* What;
    tController* Control;
  };
  // One controller per kind of setting, all on the member on top. They serve both to set it apart
  // from the others and to see afterwards which kinds a key has copied.
  const std::vector<tProbe> probes = {{"eq", PresetProbe(top, mtEQ)},
                                      {"filters", PresetProbe(top, mtInputFilters)},
                                      {"dynamics", PresetProbe(top, mtDynamics)},
                                      {"delay", top->FindController(tControlID(ci::delay::Delay, mtDelay, 0,
                                                                               uint8_t(top->ID()), uint8_t(top->ID() >> 8)))},
                                      {"fader", FaderOf(top, ci::fader::Fader)}};
  for (const tProbe& p : probes) ASSERT_NE(p.Control, nullptr) << p.What;
  struct tCase {
    tKXButton32* Key;
    std::vector<int> Scope;
    std::vector<std::string> Copied;
  };
  // Each row gives a key, the module types its recall must be limited to, and the probes that must
  // follow. The sends have no probe, so the last row shows that the five others stay as they were.
  const std::vector<tCase> cases = {
      {u->MatchEQButton, {4, 7, 27, 28}, {"eq", "filters"}},
      {u->MatchDynamicsButton, {5, 29, 30}, {"dynamics"}},
      {u->MatchTrimButton, {1, 9, 11, 26}, {"delay"}},
      {u->MatchFaderButton, {12}, {"fader"}},
      {u->MatchAuxSendsButton, {2, 6}, {}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Key->Caption());
    // The member on top set apart from the others, the others as they were.
    std::vector<std::vector<float>> before;
    for (const tProbe& p : probes) {
      std::vector<float> others;
      for (int n : {1, 2, 4}) others.push_back(SameOn(Input(n), p.Control)->OutputValue);
      // The step differs from probe to probe, from 3 for the first to 7 for the fifth, because one
      // entry is added to the list before each next probe.
      const float step = float(before.size() + 3);
      p.Control->SetFromSnapshot(true, p.Control->OutputValue - step);
      // Stepping down can land on the others' value, for instance from 3 to 0 with a step of 3.
      // Then the control goes up by twice the step, to 6, so that a copy and no copy can be told
      // apart.
      if (p.Control->OutputValue == others[0]) p.Control->SetFromSnapshot(true, p.Control->OutputValue + 2 * step);
      ASSERT_NE(p.Control->OutputValue, others[0]) << p.What;
      before.push_back(others);
    }
    // The changes made for the test are worked off before the press, so that what is seen
    // afterwards comes from the key.
    ProcessQueuedInputs();
    recalled.clear();
    Press(c.Key);
    ProcessQueuedInputs();
    EXPECT_EQ(c.Key->Value(), 0) << "the key springs back";
    std::bitset<256> scope;
    for (int t : c.Scope) scope.set(size_t(t));
    EXPECT_EQ(PresetRecallScope, scope) << "the scope stays the key's";
    // The multi comes first, then its members in order. Input 3, channel 0x0102, is the source and
    // is not written to itself.
    EXPECT_EQ(recalled, (std::vector<uint16_t>{kUnfoldMultiID, 0x0100, 0x0101, 0x0103}));
    // A copied kind must now equal the source on each other member, and a kind outside the key's
    // scope must still have the value noted before the press. Here o counts through the noted
    // values, as 1, 2, 4 are input numbers.
    for (size_t k = 0; k < probes.size(); ++k) {
      const bool copied = std::find(c.Copied.begin(), c.Copied.end(), probes[k].What) != c.Copied.end();
      int o = 0;
      for (int n : {1, 2, 4}) {
        const float now = SameOn(Input(n), probes[k].Control)->OutputValue;
        EXPECT_EQ(now, copied ? probes[k].Control->OutputValue : before[k][size_t(o)])
            << probes[k].What << " on input " << n;
        ++o;
      }
    }
  }
  // The first member on top: the multi itself is left alone.
  Press(u->MemberButtons[0]);
  ASSERT_EQ(Multi()->DataRec.OnTopIndex, 0);
  recalled.clear();
  Press(u->MatchEQButton);
  EXPECT_EQ(recalled, (std::vector<uint16_t>{0x0101, 0x0102, 0x0103}));
  // The Option/All key held with the latch on carries the state.
  ChannelFormHooks.OptionKeyHeld = [](int) { return true; };
  ChannelFormHooks.OptionAllLatched = [] { return true; };
  ModelSnapshotHooks.RecallPreset = [&](tPreset*, tChannel*, const std::bitset<256>&, uint16_t flags) {
    EXPECT_EQ(flags, 0x6000);
    recalled.push_back(0);
  };
  recalled.clear();
  Press(u->MatchFaderButton);
  // With the first member on top the multi is left out, so three of the four members are reached.
  EXPECT_EQ(recalled.size(), 3u);
  ChannelFormHooks.OptionAllLatched = nullptr;
  ChannelFormHooks.OptionKeyHeld = nullptr;
}

TEST_F(UnfoldView, AMatchWithoutAMemberOnTopDoesNothing) {
  InstallPresetLibrary();
  JoinInputs(3);
  Unfold();
  TUnfoldChannelForm* u = UnfoldStrip();
  ASSERT_NE(u, nullptr);
  // The member on top has gone from the multi.
  Multi()->DataRec.OnTopIndex = 7;
  int taken = 0, recalls = 0;
  // Both ends of a match are replaced by counters, so the test sees that no preset is even taken,
  // not only that none is recalled.
  ModelSnapshotHooks.TakePreset = [&](tChannel*) {
    ++taken;
    return static_cast<tPreset*>(nullptr);
  };
  ModelSnapshotHooks.RecallPreset = [&](tPreset*, tChannel*, const std::bitset<256>&, uint16_t) { ++recalls; };
  // The scope is set to EQ alone and then a dynamics key is pressed. Had the key written its own
  // scope before giving up, the EQ bit would be gone.
  PresetRecallScope.reset().set(mtEQ);
  Press(u->MatchDynamicsButton);
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(recalls, 0);
  EXPECT_TRUE(PresetRecallScope.test(mtEQ)) << "the scope is not touched";
}

// An LCRS aux beside the multi in the bay's bank.
class UnfoldSurroundBuss : public UnfoldView {
protected:
  // Index 3 asks for the four-wide kind of aux, the one whose StereoMode is 4 and which SetUp then
  // looks for.
  void Configure(tConsoleRec& Rec) override { Rec.nAuxes[3] = 1; }
  void SetUp() override {
    UnfoldView::SetUp();
    tGroup* auxes = TheConsole->FindGroup(cgAuxOutputs);
    for (int32_t i = 0; auxes && i < auxes->Count(); ++i)
      if (auxes->Channel(i)->StereoMode() == 4) aux = auxes->Channel(i);
    ASSERT_NE(aux, nullptr);
    // The aux joins the bank next to the multi and input 1. The bank is shown only afterwards,
    // since its strips are built from the IDs it holds at that moment.
    ChannelBanks->Bank(ConsoleLayout.Section(1).BankSlots[2][0])->ChannelIDs[2] = aux->ID();
    bay->SwitchBank(1, 1);
  }
  // Gives null if slot 2 holds no buss strip. Like FoldedStrip it reads the bank, so it also works
  // while the view is open.
  TBussOutputChannelForm* AuxStrip() {
    return dynamic_cast<TBussOutputChannelForm*>(ChannelBanks->CurrentBank(1)->ChannelForms[2]);
  }
  tChannel* aux = nullptr;
};

TEST_F(UnfoldSurroundBuss, TheUnfoldKeyOfAnLCRSAuxUnfoldsItsLegsAndFoldBringsTheBankBack) {
  ASSERT_NE(AuxStrip(), nullptr);
  tKXButton32* key = AuxStrip()->OutputFrame->UnfoldButton;
  ASSERT_TRUE(key->Visible());
  // Remembered by the view and compared at the end, when folding has to give strip 1 back.
  ChannelBanks->CurrentBank(1)->AssignedStrip = 1;
  Press(key);
  sys::ProcessMessages();
  ASSERT_TRUE(bay->UnfoldVisible());
  // Four legs: the unfolded strip at slot 4, one leg strip each after it.
  const std::vector<TChannelForm*> strips = bay->BankStripForms();
  ASSERT_EQ(strips.size(), 12u);
  EXPECT_NE(dynamic_cast<TUnfoldChannelForm*>(strips[3]), nullptr);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    auto* leg = dynamic_cast<TBussOutputChannelForm*>(strips[size_t(4 + k)]);
    ASSERT_NE(leg, nullptr);
    // Each strip must stand for one leg, in the buss's order, and shows as a single channel, not
    // as a four-wide buss.
    EXPECT_EQ(leg->Channel, aux->GetMultiMember(k));
    EXPECT_EQ(leg->DisplayStereoMode, 1);
  }
  for (size_t slot : {0u, 1u, 2u, 8u, 11u}) EXPECT_NE(dynamic_cast<TBlankChannelForm*>(strips[slot]), nullptr) << slot;
  EXPECT_EQ(ChannelBanks->CurrentBank(1)->AssignedStrip, 0) << "no strip of the bank behind the view";
  TUnfoldChannelForm* u = UnfoldStrip();
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->TypeLabel->Caption(), "LCRS aux");
  // Its fader section works the buss's own fader.
  auto* section = dynamic_cast<TFaderMuteFrame*>(u->MainFaderFrame);
  ASSERT_NE(section, nullptr);
  // Searches a controller's tallies for the screen control, which tells whether the two are bound.
  // A missing controller counts as not bound.
  auto shows = [](tController* c, tIndicator32* Control) {
    for (int i = 0; c && i < c->Tallys.Count(); ++i)
      if (c->Tallys[i].Object == Control) return true;
    return false;
  };
  EXPECT_TRUE(shows(FaderOf(aux, ci::fader::Fader), section->Fader));
  EXPECT_TRUE(shows(FaderOf(aux, ci::fader::Mute), section->MuteButton1));
  EXPECT_FALSE(u->MatchAuxSendsButton->Visible());
  // The sends key is hidden for a buss, and the fader key takes its place so that no gap is left.
  EXPECT_EQ(u->MatchFaderButton->Top(), u->MatchAuxSendsButton->Top()) << "fader & mute moves up";
  EXPECT_TRUE(u->MemberButtons[3]->Visible());
  EXPECT_FALSE(u->MemberButtons[4]->Visible());
  // A buss picks its leg on top without folded controls; GANG follows
  // the leg on top.
  auto gangShows = [&](tChannel* Leg) {
    // Tells whether the GANG key is tied to this leg's gang controller, in the same way as the
    // check above.
    tController* c = FaderOf(Leg, ci::fader::Gang);
    for (int i = 0; c && i < c->Tallys.Count(); ++i)
      if (c->Tallys[i].Object == u->UnfoldGangButton) return true;
    return false;
  };
  EXPECT_TRUE(u->UnfoldGangButton->Visible());
  EXPECT_TRUE(gangShows(aux->GetMultiMember(0)));
  Press(u->MemberButtons[2]);
  EXPECT_EQ(aux->DataRec.OnTopIndex, 2);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(gangShows(aux->GetMultiMember(2)));
  // Choosing another leg must also untie the old one, or the key would work two legs at once.
  EXPECT_FALSE(gangShows(aux->GetMultiMember(0)));
  // Links: the lowest number no leg of this buss uses.
  FaderOf(aux->GetMultiMember(1), ci::fader::Link)->SetFromSurfaceNow(false, 1.0f);
  FaderOf(aux->GetMultiMember(3), ci::fader::Link)->SetFromSurfaceNow(false, 1.0f);
  ProcessQueuedInputs();
  // Called directly, without the key, as only the number it picks is of interest: legs 1 and 3
  // hold link 1, so the next is 2.
  u->StartSelectingLinks();
  EXPECT_EQ(u->SelectingLink, 2);
  u->FinishSelectingLinks();
  Press(u->FoldButton);
  sys::ProcessMessages();
  EXPECT_FALSE(bay->UnfoldVisible());
  EXPECT_EQ(ChannelBanks->CurrentBank(1)->AssignedStrip, 1);
  ASSERT_NE(AuxStrip(), nullptr);
  EXPECT_EQ(AuxStrip()->OutputFrame->UnfoldButton->Value(), 0);
}

// A match on a buss differs from one on a multi: the buss itself is channel and first leg in one,
// so it must be written once and not twice.
TEST_F(UnfoldSurroundBuss, AFaderMatchCopiesTheLegOnTopToTheBussAndItsOtherLegs) {
  InstallPresetLibrary();
  ASSERT_NE(AuxStrip(), nullptr);
  Press(AuxStrip()->OutputFrame->UnfoldButton);
  sys::ProcessMessages();
  TUnfoldChannelForm* u = UnfoldStrip();
  ASSERT_NE(u, nullptr);
  Press(u->MemberButtons[2]);
  ASSERT_EQ(aux->DataRec.OnTopIndex, 2);
  tChannel* top = aux->GetMultiMember(2);
  tController* fader = FaderOf(top, ci::fader::Fader);
  ASSERT_NE(fader, nullptr);
  // Puts the top leg 20 below where it was, so that the copy shows on the others.
  fader->SetFromSnapshot(true, fader->OutputValue - 20.0f);
  ProcessQueuedInputs();
  std::vector<uint16_t> recalled;
  const auto recall = ModelSnapshotHooks.RecallPreset;
  ModelSnapshotHooks.RecallPreset = [&](tPreset* p, tChannel* c, const std::bitset<256>& scope, uint16_t flags) {
    recalled.push_back(c->ID());
    recall(p, c, scope, flags);
  };
  Press(u->MatchFaderButton);
  ProcessQueuedInputs();
  // The buss once, as itself and as its first leg, then the other legs.
  EXPECT_EQ(recalled, (std::vector<uint16_t>{aux->ID(), aux->GetMultiMember(1)->ID(), aux->GetMultiMember(3)->ID()}));
  // Leg 0 is included to see that the one recall to the buss reached its first leg as well.
  for (int k : {0, 1, 3}) EXPECT_EQ(FaderOf(aux->GetMultiMember(k), ci::fader::Fader)->OutputValue, fader->OutputValue) << k;
}

TEST_F(UnfoldSurroundBuss, TheUnfoldedBussTakesTheSectionWithItsCompressorGateHardAndSafe) {
  ASSERT_NE(AuxStrip(), nullptr);
  Press(AuxStrip()->OutputFrame->UnfoldButton);
  sys::ProcessMessages();
  TUnfoldChannelForm* u = UnfoldStrip();
  ASSERT_NE(u, nullptr);
  // Builds the full controller ID on the buss, with the channel ID split into its low and high
  // byte, and looks for the control among the tallies.
  auto bound = [&](tIndicator32* Control, uint8_t Module, uint8_t Parameter, uint8_t Band) {
    tController* c = aux->FindController(tControlID(Parameter, Module, Band, uint8_t(aux->ID()), uint8_t(aux->ID() >> 8)));
    for (int i = 0; c && i < c->Tallys.Count(); ++i)
      if (c->Tallys[i].Object == Control) return true;
    return false;
  };
  struct tCase {
    const char* What;
    tIndicator32* Control;
    uint8_t Module, Parameter, Band;
    bool Rotary;
    int Number;
  };
  // Compressor and gate share one module and are told apart by band, 0 and 3; both switch on with
  // parameter 2. The last number is that of a surface rotary or switch, depending on the flag
  // before it.
  const std::vector<tCase> cases = {
      {"compressor on", u->CompOnButton, mtDynamics, 2, 0, false, 53},
      {"compressor threshold", u->CompThreshold, mtDynamics, 57, 0, true, 61},
      {"compressor gain", u->CompGain, mtDynamics, 56, 0, true, 60},
      {"gate on", u->GateOnButton, mtDynamics, 2, 3, false, 54},
      {"gate threshold", u->GateThreshold, mtDynamics, 14, 3, true, 67},
      {"hard mute", u->KillButton, mtFader, ci::fader::HardMute, 0, false, 65},
      {"safe", u->SafeButton, mtFader, ci::FullSafe, 0, false, 64},
  };
  std::map<int, tIndicator32*> switches, rotaries;
  const auto sw = ChannelFormHooks.AssignSurfaceSwitch;
  const auto rot = ChannelFormHooks.AssignSurfaceRotary;
  // From here on the assignments are only noted in the maps and do not reach the surface. Both
  // hooks are put back before the test ends, since they refer to its local maps.
  ChannelFormHooks.AssignSurfaceSwitch = [&](int Surface, int Switch, tIndicator32* Control) {
    if (Surface == 1) switches[Switch] = Control;
  };
  ChannelFormHooks.AssignSurfaceRotary = [&](int Surface, int Rotary, tIndicator32* Control) {
    if (Surface == 1) rotaries[Rotary] = Control;
  };
  u->AssignModules();
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_TRUE(c.Control->Visible());
    EXPECT_TRUE(bound(c.Control, c.Module, c.Parameter, c.Band));
    EXPECT_EQ((c.Rotary ? rotaries : switches)[c.Number], c.Control);
  }
  // The numbers must have been assigned, and assigned to nothing. One that was never assigned
  // yields the FOLD key here, which is not null, so leaving a switch alone fails the check.
  for (int n : {44, 55, 56, 57}) EXPECT_EQ(switches.count(n) ? switches[n] : u->FoldButton, nullptr) << n;
  // With the kill key disabled, switch 65 stays empty.
  ConsoleRec.DisableOptions = 1u << 3;
  switches.clear();
  // Only the controllers are assigned again, into the emptied map, so the old entry for switch 65
  // cannot hide a missing one.
  u->AssignModuleControllers(1);
  EXPECT_EQ(switches.at(65), nullptr);
  ChannelFormHooks.AssignSurfaceSwitch = sw;
  ChannelFormHooks.AssignSurfaceRotary = rot;
}

// The section's LCD key as the strip binds it: the part-2 element and the
// key's colours.
struct tSectionKey {
  tIndicator32* Name = nullptr;
  // The value -1 marks a colour that was never set, so it cannot be taken for a real one.
  int Off = -1, On = -1;
};

// Replaces the two LCD hooks for as long as it lives and puts them back when it goes, even if the
// test leaves early. Meanwhile the calls are noted and not passed on.
class SectionKeyProbe {
public:
  // The key is held by reference, so it must outlive the probe. The tests declare it outside the
  // block that holds the probe and read it after the hooks are back.
  explicit SectionKeyProbe(tSectionKey& Key) : lcd(ChannelFormHooks.AssignSurfaceLCD), colours(ChannelFormHooks.SetLCDKeyColours) {
    // Only key 22 of surface 1 is noted, and of its parts only the second. If it is assigned more
    // than once, the last one counts.
    ChannelFormHooks.AssignSurfaceLCD = [&Key](int Surface, int K, int Part, tIndicator32* Element) {
      if (Surface == 1 && K == 22 && Part == 2) Key.Name = Element;
    };
    ChannelFormHooks.SetLCDKeyColours = [&Key](int Surface, int K, int Off, int On) {
      if (Surface == 1 && K == 22) {
        Key.Off = Off;
        Key.On = On;
      }
    };
  }
  ~SectionKeyProbe() {
    ChannelFormHooks.AssignSurfaceLCD = lcd;
    ChannelFormHooks.SetLCDKeyColours = colours;
  }

private:
  decltype(ChannelFormHooks.AssignSurfaceLCD) lcd;
  decltype(ChannelFormHooks.SetLCDKeyColours) colours;
};

TEST_F(UnfoldSurroundBuss, TheUnfoldedBussTakesTheSectionAsTheBussAndNamesItsLeftLeg) {
  aux->DataRec.Title = "Wedges";
  ASSERT_NE(AuxStrip(), nullptr);
  Press(AuxStrip()->OutputFrame->UnfoldButton);
  sys::ProcessMessages();
  TUnfoldChannelForm* u = UnfoldStrip();
  ASSERT_NE(u, nullptr);
  // The first member is the buss's left leg.
  EXPECT_EQ(u->MemberButtons[0]->Caption(), "Wedges L");
  // The strip's channel label is the first member key itself, not a second label with the same
  // text.
  EXPECT_EQ(u->ChannelLabel, u->MemberButtons[0]);
  for (int k = 1; k < 4; ++k) {
    const std::string name = u->MemberButtons[size_t(k)]->Caption();
    // The length is tested first because comparing from size minus two would throw on a shorter
    // name.
    EXPECT_TRUE(name.size() < 2 || name.compare(name.size() - 2, 2, " L") != 0) << name;
  }
  // Renamed, the buss's label is marked again, once.
  aux->SetChannelName("Fills", false, true, false);
  ProcessQueuedInputs();
  // The key's caption follows the new name only through its tallies. A second mark on top of the
  // first would read "Fills L L".
  ServeUnfoldTallies();
  EXPECT_EQ(u->MemberButtons[0]->Caption(), "Fills L");
  // The section: the EQ panel works for the buss from this strip and
  // copies to the legs; the section's key names the left leg in the
  // strip's colour.
  tSectionKey key;
  {
    SectionKeyProbe probe(key);
    u->AssignModules();
  }
  TEQExpandedForm* eq = EQPanelOfScreen(1);
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->Channel, aux);
  EXPECT_EQ(eq->MainChannelForm, u);
  // An edit in the panel is therefore passed on to the legs and does not stop at the buss.
  EXPECT_TRUE(eq->CopyToFolded);
  EXPECT_EQ(key.Name, u->MemberButtons[0]);
  EXPECT_EQ(key.Off, 25);
  EXPECT_EQ(key.On, 25);
}

TEST_F(UnfoldSurroundBuss, AtUnfoldTheLegOnTopTakesTheSection) {
  // Set before the view opens, as the test is about the leg that was already on top at that
  // moment.
  aux->DataRec.OnTopIndex = 2;
  ASSERT_NE(AuxStrip(), nullptr);
  std::map<int, tIndicator32*> switches;
  const auto sw = ChannelFormHooks.AssignSurfaceSwitch;
  // In place before the key is pressed, because the section is taken during the unfolding and not
  // by a later call.
  ChannelFormHooks.AssignSurfaceSwitch = [&](int Surface, int Switch, tIndicator32* Control) {
    if (Surface == 1) switches[Switch] = Control;
  };
  Press(AuxStrip()->OutputFrame->UnfoldButton);
  sys::ProcessMessages();
  ChannelFormHooks.AssignSurfaceSwitch = sw;
  ASSERT_TRUE(bay->UnfoldVisible());
  // The third leg stands at slot 7 (the unfolded strip at 4).
  TChannelForm* leg = bay->BankStripForms()[6];
  ASSERT_EQ(leg->Channel, aux->GetMultiMember(2));
  TEQExpandedForm* eq = EQPanelOfScreen(1);
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->Channel, aux->GetMultiMember(2));
  EXPECT_EQ(eq->MainChannelForm, leg);
  // The section's compressor key is the leg's.
  auto ownedByLeg = [leg](const tIndicator32* c) {
    for (const ui::TComponent* o = c ? c->Owner() : nullptr; o; o = o->Owner())
      if (o == leg) return true;
    return false;
  };
  EXPECT_TRUE(ownedByLeg(switches[53]));
  EXPECT_EQ(ChannelBanks->CurrentBank(1)->AssignedStrip, 0) << "no strip of the bank behind the view";
}

TEST_F(UnfoldView, AtUnfoldTheMemberOnTopTakesTheSection) {
  JoinInputs(3);
  // The second member is chosen since a view that simply took the first one would then fail.
  Multi()->DataRec.OnTopIndex = 1;
  Unfold();
  ASSERT_TRUE(bay->UnfoldVisible());
  // Three members from slot 6 (the unfolded strip at 5).
  TChannelForm* member = bay->BankStripForms()[6];
  ASSERT_EQ(member->Channel, Input(2));
  TEQExpandedForm* eq = EQPanelOfScreen(1);
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->Channel, Input(2));
  EXPECT_EQ(eq->MainChannelForm, member);
}

TEST_F(UnfoldView, AnUnfoldedMultiLeavesTheEQPanelToNoneAndNamesItsFirstMemberOnTheSectionKey) {
  Input(1)->DataRec.Title = "Kick";
  JoinInputs(3);
  // The EQ panel worked for an input before.
  TEQExpandedForm* eq = EQPanelFor(1, bay);
  ASSERT_NE(eq, nullptr);
  // Gives the panel a channel that is not in the multi, so that finding none afterwards shows it
  // was cleared and not merely empty from the start.
  eq->SetChannel(Input(5));
  Unfold();
  TUnfoldChannelForm* u = UnfoldStrip();
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->MemberButtons[0]->Caption(), "Kick") << "a multi's members are not legs";
  tSectionKey key;
  {
    SectionKeyProbe probe(key);
    u->AssignModules();
  }
  // A multi has no EQ of its own to show here, so the panel is left without a channel, while the
  // section's key still names the first member.
  EXPECT_EQ(EQPanelOfScreen(1)->Channel, nullptr);
  EXPECT_EQ(ChannelBanks->CurrentBank(1)->AssignedStrip, 0);
  EXPECT_EQ(key.Name, u->MemberButtons[0]);
  EXPECT_EQ(key.Off, 25);
}

TEST_F(UnfoldView, AnUnfoldedMultiShowsNoBussSectionAndGivesTheSectionNone) {
  JoinInputs(3);
  Unfold();
  TUnfoldChannelForm* u = UnfoldStrip();
  ASSERT_NE(u, nullptr);
  // The list type is written out because the controls are of different classes, and their pointers
  // would not agree on one type by themselves.
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{u->CompOnButton, u->GateOnButton, u->CompThreshold,
                                                               u->CompGain, u->GateThreshold, u->KillButton,
                                                               u->SafeButton})
    EXPECT_FALSE(c->Visible()) << c->Name;
  EXPECT_FALSE(u->UnfoldGangButton->Visible()) << "no GANG on a multi";
  std::map<int, tIndicator32*> switches;
  const auto sw = ChannelFormHooks.AssignSurfaceSwitch;
  ChannelFormHooks.AssignSurfaceSwitch = [&](int, int Switch, tIndicator32* Control) { switches[Switch] = Control; };
  u->AssignModuleControllers(1);
  // Two outcomes are told apart: no entry means that the switch was not touched at all, while a
  // null entry for 65 and 64 below means that it was cleared on purpose.
  EXPECT_EQ(switches.count(53), 0u) << "a multi leaves the compressor key alone";
  EXPECT_EQ(switches.at(65), nullptr);
  EXPECT_EQ(switches.at(64), nullptr);
  ChannelFormHooks.AssignSurfaceSwitch = sw;
}

TEST_F(UnfoldSurroundBuss, TheUnfoldedBussAsTheOperatorSeesIt) {
  aux->DataRec.Title = "Wedges";
  ASSERT_NE(AuxStrip(), nullptr);
  Press(AuxStrip()->OutputFrame->UnfoldButton);
  sys::ProcessMessages();
  TUnfoldChannelForm* u = UnfoldStrip();
  ASSERT_NE(u, nullptr);
  // Queued changes and tallies are served before painting, so that the picture shows the settled
  // state.
  ProcessQueuedInputs();
  ServeUnfoldTallies();
  main.SetBounds(0, 0, 1200, 1200);
  bay->PaintAll();
  // The unfolded strip and its first two legs.
  const ui::TPoint o = u->FormOrigin();
  gfx::TBitmap32 shot;
  // Wide enough for three strips and two pixels more, so the third and fourth legs are not in the
  // picture.
  shot.SetSize(3 * tSurfaceForm::kStripWidth + 2, u->Height());
  shot.CopyPixels(0, 0, gfx::Bounds(o.X, o.Y, shot.Width(), shot.Height()), bay->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/surface/groups/reference", "unfolded_buss"));
}

TEST_F(UnfoldView, TheUnfoldedMultiAsTheOperatorSeesIt) {
  Input(1)->DataRec.Title = "Kick";
  Input(2)->DataRec.Title = "Snare";
  Input(3)->DataRec.Title = "Hat";
  JoinInputs(3);
  // Links are cleared first so that the picture shows only the ones made below.
  for (int n = 1; n <= 3; ++n) FaderOf(Input(n), ci::fader::Link)->SetFromSurfaceNow(false, 0.0f);
  ProcessQueuedInputs();
  Unfold();
  TUnfoldChannelForm* u = UnfoldStrip();
  ASSERT_NE(u, nullptr);
  u->SetLinksButton->SetValue(1);
  u->StartSelectingLinks();
  // Links the first two members straight on the strip, without touching their keys. The third
  // stays out, to show an empty link number beside the filled ones.
  for (int i : {0, 1}) u->SetLink(i);
  ProcessQueuedInputs();
  ServeUnfoldTallies();
  for (int i : {0, 1}) EXPECT_EQ(u->MemberLinks[size_t(i)]->Caption(), std::to_string(u->SelectingLink));
  EXPECT_EQ(u->MemberLinks[2]->Caption(), "");
  main.SetBounds(0, 0, 1200, 1200);
  bay->PaintAll();
  // The unfolded strip and its three members.
  const ui::TPoint o = u->FormOrigin();
  gfx::TBitmap32 shot;
  // Four strip widths: the unfolded strip and its three members, which stand directly after it.
  shot.SetSize(4 * tSurfaceForm::kStripWidth + 2, u->Height());
  shot.CopyPixels(0, 0, gfx::Bounds(o.X, o.Y, shot.Width(), shot.Height()), bay->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/surface/groups/reference", "unfolded_multi"));
}

}  // namespace
