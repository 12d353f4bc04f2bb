// The channel copy panel: the module types each scope key copies, counts
// kept within the group, copies that stop at the group's end, the buss-leg
// limit, one undo for every channel a copy changed, copy from, the picks of
// a strip's LCD key, and the matrix inputs' own scope keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/OpenPanels.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "platform/ui/Forms.h"
#include "screens/io/setup/ChannelCopy.h"
#include "screens/io/setup/ChannelSetup.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/Indicators32.h"

namespace {

// Each test builds a small console, opens the copy panel from a strip's setup panel, lights one
// scope key and picks a channel, then compares the same controller on several channels. Values set
// with SetFromSurface and values written by a copy pass through a queue, so the tests call
// ProcessQueuedInputs before they read OutputValue. The open panel, the copy undo and the form
// hooks are shared by the whole program, so SetUp and TearDown clear them for the next test.
class ChannelCopy : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    InstallChannelSetupForms();
    // The expected numbers rest on these counts: eight inputs have indexes 0 to 7, and the
    // four-leg group is the one the buss leg test looks for.
    tConsoleRec rec;
    rec.nInputs[0] = 8;
    rec.nGroups[0] = 1;
    rec.nGroups[3] = 1;  // a four-leg group
    rec.nMatrixInputs = 2;
    rec.nMatrixOutputs = 2;
    Build(rec);
    ConsoleRec = rec;
    TheConsole->CreateModules();
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, 768);
    // An undo preset left by an earlier test would make CopyUndoAvailable true before this test
    // has copied anything.
    DiscardCopyUndoPreset();
  }
  void TearDown() override {
    // The copy panel sits in the open-panel registry and not in a screen slot, so it is closed on
    // its own. The cast gives null when a pick has already closed it.
    if (auto* p = dynamic_cast<TChannelCopyForm*>(OpenPanels().Find<IChannelCopyPanel>())) p->Close();
    FreeScreenPanels();
    bay.reset();
    // One test sets LCDFunction. Assigning fresh hooks keeps that function from answering in later
    // tests, and it happens after the forms are gone.
    ChannelFormHooks = tChannelFormHooks();
    StripPanelFactories = tStripPanelFactories();
    DiscardCopyUndoPreset();
    ConsoleWorld::TearDown();
  }
  // The channel ID has the group in its high byte and the zero-based channel in its low byte, so
  // Input(3) is 0x103 and is the fourth input.
  tChannel* Input(int n) { return TheConsole->FindChannelID(uint16_t(0x100 | n)); }
  // The strip is created with the bay as owner and parent, and the tests never delete it
  // themselves. Strips are 85 wide and start at 62, so strip 3 has its left edge at 232 and strip
  // 5 at 402.
  TInputChannelForm* Strip(tChannel* Channel, int Screen = 1, int nStrip = 3) {
    auto* f = new TInputChannelForm(bay.get(), Screen);
    f->nStrip = uint8_t(nStrip);
    f->SetChannel(Channel);
    f->SetBounds(62 + (nStrip - 1) * 85, 0, 85, 768);
    f->SetParent(bay.get());
    return f;
  }
  // The copy panel opened from a channel's setup panel.
  TChannelCopyForm* OpenCopy(tChannel* Channel, bool To) {
    // The panel is opened the way an operator does it: strip, setup section, then the copy key.
    // Strip defaults to screen 1, which is the slot read next. The result is null if either panel
    // is not there, so callers assert on it.
    Strip(Channel)->DisplaySetupForm();
    auto* setup = dynamic_cast<TChannelSetupForm*>(ScreenPanel(1, tStripPanel::Setup));
    if (!setup) return nullptr;
    tKXButton32* key = To ? setup->CopyToButton : setup->CopyFromButton;
    key->SetValue(1);
    key->OnChange(key);
    return dynamic_cast<TChannelCopyForm*>(OpenPanels().Find<IChannelCopyPanel>());
  }
  // Lights Key and clears the other scope keys with SetValue alone, without running OnChange. The
  // tests therefore rely on the panel reading its scope from the key values at the time of the
  // copy.
  static void OnlyScope(TChannelCopyForm* p, tKXButton32* Key) {
    for (tKXButton32* b : {p->InputRouteScopeButton, p->InputGainScopeButton, p->InputScopeButton, p->EQScopeButton,
                           p->DynamicsScopeButton, p->InsertScopeButton, p->AuxScopeButton, p->GroupScopeButton,
                           p->VornePreampScopeButton, p->VorneEQScopeButton, p->VorneCompScopeButton,
                           p->VorneGateScopeButton})
      b->SetValue(b == Key ? 1 : 0);
  }
  // A controller of the module type whose value the test moves.
  static tController* Probe(tChannel* Ch, uint8_t Module) {
    // Takes the first controller with DataType 0 in the channel's first module of the type. The
    // result is null when the channel has no such module or the module no such controller.
    tModule* m = Ch->FindFirstModule(Module);
    if (!m) return nullptr;
    for (int i = 0; i < m->Count(); ++i)
      if (tController* c = m->Controller(i); c && c->Lib && c->Lib->DataType == 0) return c;
    return nullptr;
  }
  // Copies the whole ID and replaces only the channel part, so parameter, module and band stay the
  // same and the result is the matching controller on the other channel.
  static tController* Same(tChannel* Ch, const tController* Like) {
    tControlID id = Like->ID;
    id.SetIDhi(Ch->ChannelID());
    return Ch->FindController(id);
  }
  std::unique_ptr<ui::TForm> bay;
};

TEST_F(ChannelCopy, EachScopeKeyNamesItsModuleTypes) {
  TChannelCopyForm* p = OpenCopy(Input(0), true);
  ASSERT_NE(p, nullptr);
  struct tCase {
    tKXButton32* Key;
    std::vector<int> Modules;
  } cases[] = {{p->InputRouteScopeButton, {128}}, {p->InputGainScopeButton, {17}}, {p->InputScopeButton, {1, 9, 11}},
               {p->EQScopeButton, {4, 7}},        {p->DynamicsScopeButton, {5}},   {p->AuxScopeButton, {2, 6}},
               {p->GroupScopeButton, {3, 12, 13}}, {p->VornePreampScopeButton, {26}}, {p->VorneEQScopeButton, {27, 28}},
               {p->VorneCompScopeButton, {29}},   {p->VorneGateScopeButton, {30}}};
  for (const tCase& c : cases) {
    OnlyScope(p, c.Key);
    std::bitset<256> expected;
    for (int m : c.Modules) expected.set(size_t(m));
    // The whole set is compared, so a key that copies one module type too many fails just like a
    // key that misses one.
    EXPECT_EQ(p->ScopeSet(), expected) << c.Key->Caption();
  }
}

TEST_F(ChannelCopy, ACopyToTakesTheScopeOnlyAndUndoPutsEveryChannelBack) {
  tChannel* source = Input(0);
  tController* eq = Probe(source, 4);
  tController* dyn = Probe(source, 5);
  ASSERT_NE(eq, nullptr);
  ASSERT_NE(dyn, nullptr);
  // Input 3 stands for every destination here. Inputs 4, 5 and 6 are later compared with its
  // values, which works because the inputs start out alike.
  const float eqBefore = Same(Input(3), eq)->OutputValue, dynBefore = Same(Input(3), dyn)->OutputValue;
  // The new value is picked to differ from the present one, 2 if it was 1 and otherwise 1. With an
  // unchanged value a copy could not be told from no copy.
  eq->SetFromSurface(false, eq->OutputValue == 1.0f ? 2.0f : 1.0f);
  dyn->SetFromSurface(false, dyn->OutputValue == 1.0f ? 2.0f : 1.0f);
  ProcessQueuedInputs();
  TChannelCopyForm* p = OpenCopy(source, true);
  ASSERT_NE(p, nullptr);
  OnlyScope(p, p->EQScopeButton);
  // Three channels from input 3.
  p->CountButtons[2]->SetValue(1);
  // ManyCount counts the channels after the first. Key index 2 therefore gives ManyCount 2, while
  // the label shows the full run of 3.
  p->CountButtons[2]->OnChange(p->CountButtons[2]);
  EXPECT_EQ(p->ManyCount, 2);
  EXPECT_EQ(p->ManyCountLabel->Caption(), "3");
  p->SelectChannel(Input(3), false);
  ProcessQueuedInputs();
  // A copy to puts the one source on each channel of the run, so inputs 3, 4 and 5 all end with
  // input 0's value. A copy from pairs two runs channel by channel instead.
  for (int n : {3, 4, 5}) {
    EXPECT_EQ(Same(Input(n), eq)->OutputValue, eq->OutputValue) << "input " << n;
    EXPECT_EQ(Same(Input(n), dyn)->OutputValue, dynBefore) << "dynamics are out of the scope, input " << n;
  }
  EXPECT_EQ(Same(Input(6), eq)->OutputValue, eqBefore) << "the fourth channel is past the count";
  EXPECT_EQ(OpenPanels().Find<IChannelCopyPanel>(), nullptr) << "a pick closes the panel";
  ASSERT_TRUE(CopyUndoAvailable());
  RecallCopyUndoPreset();
  ProcessQueuedInputs();
  for (int n : {3, 4, 5}) EXPECT_EQ(Same(Input(n), eq)->OutputValue, eqBefore) << "undo, input " << n;
  // Recalling the preset uses it up, so the same copy cannot be undone twice.
  EXPECT_FALSE(CopyUndoAvailable());
}

TEST_F(ChannelCopy, CountsStayWithinTheGroupAndCopiesStopAtItsEnd) {
  TChannelCopyForm* p = OpenCopy(Input(0), true);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ManyMax, 7);
  // The typed text is the full number of channels and Count is the number after the first. So "5"
  // gives 4, "999" is held at ManyMax 7, and zero, negative or non-numeric text gives 0.
  struct tCase {
    const char* Typed;
    int Count;
  } cases[] = {{"0", 0}, {"abc", 0}, {"1", 0}, {"5", 4}, {"999", 7}, {"-3", 0}};
  for (const tCase& c : cases) {
    p->ManyCountEdited(c.Typed);
    EXPECT_EQ(p->ManyCount, c.Count) << c.Typed;
  }
  // Twelve channels from input 6: inputs 6 and 7, then the group ends.
  p->SwitchRippling(11);
  tController* eq = Probe(Input(0), 4);
  eq->SetFromSurface(false, eq->OutputValue == 1.0f ? 2.0f : 1.0f);
  ProcessQueuedInputs();
  OnlyScope(p, p->EQScopeButton);
  // Without this the pick would close the panel, and the undo key could not be read through p
  // afterwards.
  p->StayOpenButton->SetValue(1);
  p->SelectChannel(Input(6), false);
  ProcessQueuedInputs();
  EXPECT_EQ(Same(Input(6), eq)->OutputValue, eq->OutputValue);
  EXPECT_EQ(Same(Input(7), eq)->OutputValue, eq->OutputValue);
  EXPECT_NE(OpenPanels().Find<IChannelCopyPanel>(), nullptr) << "STAY OPEN keeps the panel";
  EXPECT_TRUE(p->CopyUndoButton->Enabled());
}

TEST_F(ChannelCopy, ACopyToABussLegReachesOnlyTheLegsAfterItOfTheSameBuss) {
  tChannel* wide = nullptr;
  for (int i = 0; i < tConsole::FindGroup(cgGroupOutputs)->Count(); ++i)
    if (tConsole::FindGroup(cgGroupOutputs)->Channel(i)->ChannelStereoMode() == 4)
      wide = tConsole::FindGroup(cgGroupOutputs)->Channel(i);
  ASSERT_NE(wide, nullptr);
  // The further legs have consecutive channel IDs from BussID on, so Leg 0, 1 and 2 are the
  // second, third and fourth legs.
  const uint16_t first = wide->DataRec.BussID;  // the buss's second leg
  // The limit is the smaller of the count asked for and the legs left in the buss. The second leg
  // has two legs after it, so a count of 4 becomes 2, while a count of 1 stays 1.
  struct tCase {
    int Leg;  // 0: the first further leg
    int Count, Limit;
  } cases[] = {{0, 4, 2}, {1, 4, 1}, {2, 4, 0}, {0, 1, 1}, {1, 0, 0}};
  for (const tCase& c : cases) {
    tChannel* leg = TheConsole->FindChannelID(uint16_t(first + c.Leg));
    ASSERT_NE(leg, nullptr) << c.Leg;
    EXPECT_EQ(BussLegCopyLimit(leg, c.Count), c.Limit) << "leg " << c.Leg << " count " << c.Count;
  }
  // A buss's own channel is no leg: no limit.
  EXPECT_EQ(BussLegCopyLimit(wide, 4), 4);
}

TEST_F(ChannelCopy, CopyFromTakesTheSourcesRunOntoThePanelsChannels) {
  tController* eq = Probe(Input(5), 4);
  ASSERT_NE(eq, nullptr);
  for (int n : {5, 6, 7}) {
    tController* c = Same(Input(n), eq);
    // Inputs 5, 6 and 7 get 0.55, 0.65 and 0.75. Different values show whether each destination
    // took its own source and not a neighbour's.
    c->SetFromSurface(false, float(n) / 10.0f + 0.05f);
  }
  ProcessQueuedInputs();
  TChannelCopyForm* p = OpenCopy(Input(1), false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->SelectMessageLabel->Caption(), "select first source channel");
  EXPECT_FALSE(p->StayOpenButton->Visible());
  OnlyScope(p, p->EQScopeButton);
  p->SwitchRippling(5);
  // Source 5, 6, 7 onto 1, 2, 3: the source's group ends after three.
  const float untouched = Same(Input(4), eq)->OutputValue;
  // In a copy from, the pick names the first source, and the panel's own channel, input 1, is the
  // first destination.
  p->SelectChannel(Input(5), false);
  ProcessQueuedInputs();
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(Same(Input(1 + i), eq)->OutputValue, Same(Input(5 + i), eq)->OutputValue, 1e-6f) << i;
  EXPECT_EQ(Same(Input(4), eq)->OutputValue, untouched);
}

// A copy from a run of the same group that overlaps the panel's run: each
// destination takes what its source held before the copy, whichever run
// comes first.
struct tOverlapCase {
  // Panel and Source are zero-based inputs, the first destination and the first source. Count is
  // the full length of the run, first channel included.
  int Panel, Source, Count;
};
class ChannelCopyOverlap : public ChannelCopy, public ::testing::WithParamInterface<tOverlapCase> {};

TEST_P(ChannelCopyOverlap, EachDestinationTakesItsSourceAsItWasBeforeTheCopy) {
  const tOverlapCase c = GetParam();
  tController* eq = Probe(Input(0), 4);
  ASSERT_NE(eq, nullptr);
  std::vector<float> before;
  for (int n = 0; n < 8; ++n) Same(Input(n), eq)->SetFromSurface(false, float(n) / 10.0f + 0.05f);
  ProcessQueuedInputs();
  // The values are read back after the queue has run, so the comparison uses what the controllers
  // really hold and not the numbers sent to them.
  for (int n = 0; n < 8; ++n) before.push_back(Same(Input(n), eq)->OutputValue);
  // If neighbouring inputs held equal values, a copy from the wrong source would pass unnoticed.
  ASSERT_NE(before[1], before[2]);
  TChannelCopyForm* p = OpenCopy(Input(c.Panel), false);
  ASSERT_NE(p, nullptr);
  OnlyScope(p, p->EQScopeButton);
  p->SwitchRippling(c.Count - 1);
  p->SelectChannel(Input(c.Source), false);
  ProcessQueuedInputs();
  for (int n = 0; n < 8; ++n) {
    // A run stops where either run leaves the group.
    const bool copied = n >= c.Panel && n < c.Panel + c.Count && c.Source + n - c.Panel < 8;
    // With panel 2, source 0 and count 4, input 4 must get before[2], although input 2 has itself
    // been overwritten by then. With panel 1, source 4 and count 6, inputs 1 to 4 take 4 to 7, and
    // input 5 stays because its source would be input 8.
    EXPECT_EQ(Same(Input(n), eq)->OutputValue, before[size_t(copied ? c.Source + n - c.Panel : n)]) << "input " << n;
  }
  // The undo puts the run back as it was.
  RecallCopyUndoPreset();
  ProcessQueuedInputs();
  for (int n = 0; n < 8; ++n) EXPECT_EQ(Same(Input(n), eq)->OutputValue, before[size_t(n)]) << "undo, input " << n;
}

// Overlaps in both directions are needed. A channel-by-channel copy going upwards would spoil its
// sources when the source run comes first, and one going downwards would spoil them when the
// panel's run comes first.
INSTANTIATE_TEST_SUITE_P(Runs, ChannelCopyOverlap,
                         ::testing::Values(tOverlapCase{2, 0, 4},   // the source run first, overlapping by two
                                           tOverlapCase{1, 0, 6},   // the source run one place before
                                           tOverlapCase{0, 2, 5},   // the source run after the panel's
                                           tOverlapCase{5, 1, 3},   // apart
                                           tOverlapCase{4, 2, 6},   // cut at the group's end
                                           tOverlapCase{1, 4, 6}));  // the source cut at the group's end

TEST_F(ChannelCopy, AStripsLCDKeyPicksInThePickFunction) {
  // The hook answers 10 for every argument, which puts the LCD keys in the pick function. In that
  // function a press on a strip picks the strip's channel for the open copy panel.
  ChannelFormHooks.LCDFunction = [](int) { return 10; };
  tController* eq = Probe(Input(0), 4);
  eq->SetFromSurface(false, eq->OutputValue == 1.0f ? 2.0f : 1.0f);
  ProcessQueuedInputs();
  TChannelCopyForm* p = OpenCopy(Input(0), true);
  ASSERT_NE(p, nullptr);
  OnlyScope(p, p->EQScopeButton);
  // This second strip shows input 2 at place 5, away from the strip at place 3 that OpenCopy made.
  // Its LCD key takes the place of the direct SelectChannel call in the other tests.
  TInputChannelForm* other = Strip(Input(2), 1, 5);
  other->LCDButtonPressed(1);
  ProcessQueuedInputs();
  EXPECT_EQ(Same(Input(2), eq)->OutputValue, eq->OutputValue);
  EXPECT_EQ(OpenPanels().Find<IChannelCopyPanel>(), nullptr);
}

TEST_F(ChannelCopy, MatrixInputsCopySendsInPlaceOfProcessing) {
  tChannel* in = TheConsole->FindChannelID(uint16_t(cgMatrixInputs << 8));
  ASSERT_NE(in, nullptr);
  TChannelCopyForm* p = OpenCopy(in, true);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->EQScopeButton->Visible());
  EXPECT_FALSE(p->DynamicsScopeButton->Visible());
  EXPECT_FALSE(p->GroupScopeButton->Visible());
  EXPECT_EQ(p->AuxScopeButton->Caption(), "sends");
  // The aux key does not only change its caption, it also moves to the left edge of the insert
  // key.
  EXPECT_EQ(p->AuxScopeButton->Left(), p->InsertScopeButton->Left());
}

}  // namespace
