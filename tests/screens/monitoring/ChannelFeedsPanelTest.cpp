// The feeds panel as a strip opens it: the buss type keys per width in the
// order the widths first appear, the buss keys of the type and width chosen
// (twelve at a time, scrolled beyond), the channel's own buss listed but
// disabled, the mix-minus keys of a mono input and their refusals, the
// group-to-group panel placed beside the panel, the no-source set-up of a
// solo buss and the talk-to-buss set-up of a talkback channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleResources.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/monitoring/ChannelFeeds.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/monitoring/GroupToGroupForm.h"
#include "screens/monitoring/NoSoloSetup.h"
#include "screens/monitoring/TalkToAuxSetup.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/OutputFrame.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "core/modules/ModuleEngineFixture.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

#include "StripBayTestWorld.h"

namespace {

// Opens the feeds panel from a strip on bay 1 and checks its keys against the routes they control.
// A test builds a console from a string of group widths, opens the panel with Feeds, presses keys,
// and calls Tick before it reads a control or a lit key, because a press only queues the change.
// Routes are looked up on the channel by control ID, independently of the panel, so a key bound to
// the wrong buss shows up. The width chosen last is shared by all panels through
// RememberedBussMode, which is why set-up and teardown both put it back to mono.
class ChannelFeedsPanel : public feedstest::StripBayWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    ResetConsoleResources();
    TChannelFeedsForm::RememberedBussMode = 1;
    InstallGroupToGroupSources();
    RegisterGroupToGroupCommands();
    InstallStripScreens();
    InstallChannelFeeds();
    // The bay comes last, when the strip screens and the feeds panel have been installed for its
    // strips to use.
    OpenBay();
  }
  void TearDown() override {
    // The base goes first, taking panels and strips away, and only then are the shared resources
    // and the remembered width reset.
    StripBayWorld::TearDown();
    ResetConsoleResources();
    TChannelFeedsForm::RememberedBussMode = 1;
  }
  // Groups of the widths given, one character each, in console order.
  static void BuildWithGroups(const std::string& GroupModes, tConsoleRec rec = {}) {
    // Each character is a number from 1 to 8, not a digit, and w - 1 is used as an index, so 0
    // would fall outside the array. The string {1, 6, 2, 1, 6} counts two groups in nGroups[0],
    // one in nGroups[1] and two in nGroups[5], and is passed on as well to give their order. The
    // record is a copy: aux and matrix counts from the caller are kept, input counts are
    // overwritten.
    rec.nInputs[0] = 2;
    rec.nInputs[1] = 1;
    for (char w : GroupModes) ++rec.nGroups[size_t(w - 1)];
    Build(rec, "", "", "", "", "", "", GroupModes);
    // The routes the tests look up are controllers of these modules, so they cannot be found
    // before this.
    TheConsole->CreateModules();
  }
  // The strip's feeds key: the panel of the view.
  template <class T = TChannelFeedsForm>
  T* Feeds(tChannel* Channel, int RouteView = 0) {
    TInputChannelForm* s = Strip(Channel);
    // A wide group's strip opens its feeds panel folded: unfolded it shows
    // its legs.
    s->CopyToFolded = (Channel->ChannelID() >> 8) == cgGroupOutputs && Channel->StereoMode() > 1;
    s->DisplayFeedsForm(RouteView);
    // Taken from the screen's slot for feeds panels. The result is null if the slot is empty or
    // holds a panel of another type, so the tests assert it before use.
    return dynamic_cast<T*>(ScreenPanel(1, tStripPanel::Feeds));
  }
  // The tick that applies the queued changes, then the displays follow as
  // the main form's changed-controller service shows them.
  static void Tick() {
    // Applies the queued values to the controls and leaves the changed ones in the queue that the
    // loop below drains.
    ServiceRTControls();
    void* p = nullptr;
    while (ChangedQueue().Retrieve(p)) {
      auto* c = static_cast<tRTControl*>(p);
      if (!c) continue;
      if (c->Changes & chValue)
        for (int i = c->Tallys.Count() - 1; i >= 0; --i) {
          // The list is walked from its end because a callback may remove tallies. If the call at
          // index 4 leaves three entries, index 3 is skipped here and the walk goes on at 2.
          if (i >= c->Tallys.Count()) continue;
          // Copied, since the callback may change the list the entry stands in.
          const tTally t = c->Tallys[i];
          if (t.Kind == 0 && t.Object) t.Object->TallyChanged();
        }
      // The change flags are cleared only when no newer value is waiting; a control asked to move
      // again keeps them.
      if (c->NextValue == c->Value) c->Changes = 0;
    }
    sys::ProcessMessages();
  }
  // Another console: every panel and strip of the last one goes first.
  void Rebuild() {
    // Strips and panels refer to channels, so they go before the console does. Every channel,
    // controller and panel pointer from before this call is dead afterwards, and a test must fetch
    // them anew.
    CloseBay();
    consoletest::ResetConsoleWorld();
    ResetConsoleResources();
    OpenBay();
  }
  // Counts from 0, so Group(2) is the third group; the number is also used as the low byte of its
  // channel ID in the scroll test.
  static tChannel* Group(int n) { return tConsole::FindGroup(cgGroupOutputs)->Channel(n); }
  // A channel ID has the group type in its high byte and the number within it in the low byte, so
  // 0x100 is number 0 of type 1.
  static tChannel* MonoInput() { return TheConsole->FindChannelID(0x100); }
  // Found by its width instead of a fixed ID, and null if no input is stereo.
  static tChannel* StereoInput() {
    tGroup* g = tConsole::FindGroup(cgInputs1);
    for (int32_t i = 0; i < g->Count(); ++i)
      if (g->Channel(i)->StereoMode() == 2) return g->Channel(i);
    return nullptr;
  }
  // The ID takes the parameter before the module, the reverse of this function's own order. The
  // channel goes in the high part, and a control the channel lacks should be asserted against null
  // by the caller.
  static tController* Ctl(tChannel* ch, uint8_t Module, uint8_t Parameter, uint8_t Band = 0) {
    tControlID id(Parameter, Module, Band, 0, 0);
    id.SetIDhi(ch->ChannelID());
    return ch->FindController(id);
  }
  // The switch that feeds a channel into a group is parameter 9 of module 3, with the group's
  // number as the band.
  static tController* Route(tChannel* ch, const tChannel* Group) {
    return Ctl(ch, 3, 9, uint8_t(Group->ChannelID() & 0xFF));
  }
  // The type keys shown, top to bottom.
  static std::vector<tKXButton32*> TypeKeys(const TChannelFeedsForm& p) {
    std::vector<tKXButton32*> keys;
    for (const auto& slot : p.BussTypeButtons)
      for (tKXButton32* b : slot)
        if (b) keys.push_back(b);
    // The keys are stored by type and width, with empty slots between them, so they are sorted by
    // position to get the order the operator sees.
    std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return a->Top() < b->Top(); });
    return keys;
  }
  static std::vector<std::string> Captions(const std::vector<tKXButton32*>& keys) {
    std::vector<std::string> v;
    for (tKXButton32* b : keys) v.push_back(b->Caption());
    return v;
  }
  // Counts only the first nBussButtons entries, the ones the panel has made.
  static int VisibleBussKeys(const TChannelFeedsForm& p) {
    int n = 0;
    for (int i = 0; i < p.nBussButtons; ++i) n += p.BussButtons[size_t(i)]->Visible() ? 1 : 0;
    return n;
  }
  // The band is in bits 16 to 23 of a key's message header, above the module and parameter.
  static int Band(const tKXButton32* b) { return int((b->MessageHeader() >> 16) & 0xFF); }
  // What the operator sees: the panel drawn on its own.
  static ::testing::AssertionResult LooksAsReference(TChannelForm& p, const std::string& Name) {
    // Without a parent the panel paints on a surface of its own, so nothing around it gets into
    // the picture.
    p.SetParent(nullptr);
    p.Show();
    p.PaintAll();
    return testsupport::MatchesReference(p.Surface(), "tests/screens/monitoring/reference", Name);
  }
};

// Characters with the values 2 and 1, not the digits: sixteen stereo groups followed by eight mono
// ones.
const std::string kStereo16Mono8 = std::string(16, char(2)) + std::string(8, char(1));

// In the second case the widths 1, 6, 2, 1, 6 give mono, 5.1, stereo: a width that comes back adds
// no second key, and the order is neither by number nor by count.
TEST_F(ChannelFeedsPanel, TypeKeysStandPerWidthInTheOrderTheWidthsFirstAppear) {
  const struct {
    std::string Groups;
    std::vector<std::string> Captions;
  } cases[] = {
      {kStereo16Mono8, {"stereo", "mono"}},
      {std::string{1, 6, 2, 1, 6}, {"mono", "5.1", "stereo"}},
      {std::string{4, 3, 8, 7, 5}, {"LCRS", "LCR", "7.1", "6.1", "5.0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Captions.front());
    BuildWithGroups(c.Groups);
    TChannelFeedsForm* p = Feeds(MonoInput());
    ASSERT_NE(p, nullptr);
    const std::vector<tKXButton32*> keys = TypeKeys(*p);
    EXPECT_EQ(Captions(keys), c.Captions);
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_TRUE(keys[i]->Visible());
      EXPECT_EQ(keys[i]->Top(), keys[0]->Top() + 24 * int(i));
      // A type key holds its buss type times 256 plus its width. Width 6 leaves remainder 6, and 6
      // - 1 = 5 picks "5.1" from the list.
      EXPECT_EQ(keys[i]->HelpContext / 256, cgGroupOutputs);
      EXPECT_EQ(keys[i]->Caption(), std::vector<std::string>({"mono", "stereo", "LCR", "LCRS", "5.0", "5.1", "6.1",
                                                              "7.1"})[size_t(keys[i]->HelpContext % 256 - 1)]);
    }
    Rebuild();
  }
}

// Sixteen stereo groups exceed the twelve keys, so the scroller appears with a maximum of 15, the
// index of the last buss. Eight mono groups fit and need none.
TEST_F(ChannelFeedsPanel, ATypeKeyListsItsBussesAndItsWidthIsKeptForTheNextPanel) {
  BuildWithGroups(kStereo16Mono8);
  TChannelFeedsForm* p = Feeds(MonoInput());
  ASSERT_NE(p, nullptr);
  // The width first shown is mono (the width kept at start), which exists.
  EXPECT_EQ(p->BussMode, 1);
  const struct {
    int Width;
    int Shown;
    bool Scroller;
    int Max;
  } cases[] = {{2, 12, true, 15}, {1, 8, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    Press(p->GetBussTypeButton(cgGroupOutputs, c.Width));
    EXPECT_EQ(p->BussType, cgGroupOutputs);
    EXPECT_EQ(p->BussMode, c.Width);
    EXPECT_EQ(p->GetBussTypeButton(cgGroupOutputs, c.Width)->Value(), 1);
    // Only widths 1 and 2 occur here, so 3 minus one of them is the other, whose key must have
    // gone out.
    EXPECT_EQ(p->GetBussTypeButton(cgGroupOutputs, 3 - c.Width)->Value(), 0);
    EXPECT_EQ(VisibleBussKeys(*p), c.Shown);
    EXPECT_EQ(p->Scroller->Visible(), c.Scroller);
    if (c.Scroller) {
      EXPECT_EQ(int(p->Scroller->CurveMax()), c.Max);
    }
    // The keys name the busses of that width in console order.
    const std::vector<tChannel*> busses = TChannelFeedsForm::ListBusses(cgGroupOutputs, c.Width);
    for (int i = 0; i < c.Shown; ++i) {
      EXPECT_EQ(Band(p->BussButtons[size_t(i)]), busses[size_t(i)]->ChannelID() & 0xFF);
      EXPECT_EQ(p->BussButtons[size_t(i)]->HelpContext, cgGroupOutputs);
      // The low half of the header is module times 256 plus parameter: 3 * 256 + 9 = 777, the
      // route into a group.
      EXPECT_EQ(p->BussButtons[size_t(i)]->MessageHeader() & 0xFFFF, 777u);
      EXPECT_FALSE(p->BussButtons[size_t(i)]->Caption().empty());
    }
  }
  // The loop ended on mono, which is also the width at start. Stereo is chosen before closing so
  // that the new panel's width can only come from the remembered one.
  Press(p->GetBussTypeButton(cgGroupOutputs, 2));
  CloseScreenPanel(1, tStripPanel::Feeds);
  TChannelFeedsForm* next = Feeds(MonoInput());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->BussMode, 2) << "a new panel starts on the width chosen last";
  EXPECT_EQ(next->GetBussTypeButton(cgGroupOutputs, 2)->Value(), 1);
}

TEST_F(ChannelFeedsPanel, FourteenGroupsShowTwelveKeysScrolledUpToThirteen) {
  BuildWithGroups(std::string(14, char(1)));
  TChannelFeedsForm* p = Feeds(MonoInput());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->nBussButtons, 12);
  EXPECT_EQ(VisibleBussKeys(*p), 12);
  EXPECT_TRUE(p->Scroller->Visible());
  // The maximum is the last buss index, 14 - 1 = 13, not the 2 at which the last twelve busses
  // fill the keys.
  EXPECT_EQ(int(p->Scroller->CurveMax()), 13);
  // Twelve rows fit beside the output frame: the panel keeps its height,
  // its foot above the screen's keys, and the scroller stands beside the
  // keys within it.
  EXPECT_EQ(p->Height(), p->OrigHeight);
  EXPECT_EQ(p->Top() + p->Height(), TChannelOutputsForm::kBottom);
  EXPECT_EQ(p->Width(), TChannelFeedsForm::kFeedsWidth);
  EXPECT_LE(p->BussButtons[11]->Top() + p->BussButtons[11]->Height(), p->Height());
  EXPECT_EQ(p->Scroller->Top(), p->BussButtons[0]->Top());
  EXPECT_EQ(p->Scroller->Top() + p->Scroller->Height(), p->BussButtons[11]->Top() + p->BussButtons[11]->Height());
  EXPECT_GT(p->Scroller->Left(), p->BussButtons[0]->Left() + p->BussButtons[0]->Width() - 1);
  // Scrolling moves the bindings: key k shows buss v + k.
  for (int v : {2, 0, 1}) {
    SCOPED_TRACE(v);
    p->Scroller->SetValue(v);
    // The handler is run by hand after the value is set, and it is what binds the keys to the
    // other busses.
    p->Scroller->OnChange(p->Scroller);
    for (int k = 0; k < 12; ++k) {
      tKXButton32* b = p->BussButtons[size_t(k)];
      EXPECT_EQ(Band(b), v + k);
      EXPECT_EQ(TChannelForm::BoundController(b), Route(MonoInput(), Group(v + k)));
    }
  }
}

TEST_F(ChannelFeedsPanel, TheGroupsOwnBussIsListedButDisabled) {
  BuildWithGroups(std::string(4, char(1)));
  TChannelFeedsForm* p = Feeds(Group(2));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(VisibleBussKeys(*p), 4);
  // Group(2) counts from 0, so its own buss is on the third key; it keeps its place, and the
  // others stay in step with the group numbers.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p->BussButtons[size_t(i)]->Enabled(), i != 2) << i;
}

TEST_F(ChannelFeedsPanel, ABussKeyRoutesTheChannelAndLightsItsTypeKey) {
  BuildWithGroups(std::string{1, 1, 2, 2});
  tChannel* in = MonoInput();
  TChannelFeedsForm* p = Feeds(in);
  ASSERT_NE(p, nullptr);
  Press(p->GetBussTypeButton(cgGroupOutputs, 2));
  // The second stereo group: the first is the master group, which every
  // input joins when it is made.
  tKXButton32* key = p->BussButtons[1];
  ASSERT_EQ(Band(key), Group(3)->ChannelID() & 0xFF);
  // Must be off beforehand, or the press would take the channel out of the group instead of
  // routing it.
  ASSERT_EQ(Route(in, Group(3))->OutputValue, 0.0f);
  // Mono lights only while the channel feeds a mono group.
  const gfx::TColor plain = p->OutputFrame->SelectDirectButton->Color();
  EXPECT_EQ(p->GetBussTypeButton(cgGroupOutputs, 1)->Color(), plain);
  // The stereo key is lit already, because the input feeds the master group, which is stereo,
  // before anything is pressed.
  EXPECT_EQ(p->GetBussTypeButton(cgGroupOutputs, 2)->Color(), gfx::TColor(96));
  Press(key);
  Tick();
  EXPECT_EQ(Route(in, Group(3))->OutputValue, 1.0f);
  EXPECT_EQ(key->Value(), 1);
  EXPECT_EQ(p->GetBussTypeButton(cgGroupOutputs, 2)->ActiveColour(), gfx::TColor(160));
  // If the two colours were equal, the lit and unlit checks above would prove nothing.
  EXPECT_NE(plain, gfx::TColor(96));
  // A mono group routed elsewhere lights the mono key.
  Route(in, Group(1))->SetFromSurfaceNow(false, 1.0f);
  Tick();
  EXPECT_EQ(p->GetBussTypeButton(cgGroupOutputs, 1)->Color(), gfx::TColor(96));
  // The key turns the route over, so a second press takes the channel out again.
  Press(key);
  Tick();
  EXPECT_EQ(Route(in, Group(3))->OutputValue, 0.0f);
}

TEST_F(ChannelFeedsPanel, OnlyAMonoInputListsTheMonoGroupsItFeedsForMixMinus) {
  // Group 1 is mono but not fed and group 3 is fed but stereo, so only groups 0 and 2 meet both
  // conditions and get a mix-minus key.
  BuildWithGroups(std::string{1, 1, 1, 2});
  for (tChannel* in : {MonoInput(), StereoInput()})
    for (int g = 0; g < 4; ++g) Route(in, Group(g))->SetFromSurfaceNow(false, g == 1 ? 0.0f : 1.0f);
  Tick();
  TChannelFeedsForm* stereo = Feeds(StereoInput());
  ASSERT_NE(stereo, nullptr);
  EXPECT_TRUE(stereo->MixMinusImage->Visible());
  for (tKXButton32* b : stereo->MixMinusButtons) EXPECT_FALSE(b->Visible());
  CloseScreenPanel(1, tStripPanel::Feeds);
  TChannelFeedsForm* mono = Feeds(MonoInput());
  ASSERT_NE(mono, nullptr);
  EXPECT_TRUE(mono->MixMinusLabel->Visible());
  EXPECT_EQ(mono->MixMinusLabel->Caption(), "mix minus");
  // A mix-minus key's header is the channel ID of its group in the upper 16 bits, with the lower
  // 16 left at zero.
  const uint32_t want[] = {uint32_t(Group(0)->ChannelID()) << 16, uint32_t(Group(2)->ChannelID()) << 16};
  for (size_t i = 0; i < 4; ++i) {
    tKXButton32* b = mono->MixMinusButtons[i];
    // Listed groups fill the keys from the first without gaps; those left over are hidden.
    EXPECT_EQ(b->Visible(), i < 2) << i;
    if (i < 2) {
      EXPECT_EQ(b->MessageHeader(), want[i]);
    }
  }
  EXPECT_FALSE(mono->MixMinusScroller->Visible());
  // The insert views have no mix-minus.
  Press(mono->OutputFrame->SelectInsertAButton);
  EXPECT_FALSE(mono->MixMinusImage->Visible());
  for (tKXButton32* b : mono->MixMinusButtons) EXPECT_FALSE(b->Visible());
}

TEST_F(ChannelFeedsPanel, AMixMinusKeyTakesAFreeOutputOrTellsWhyNot) {
  BuildWithGroups(std::string{1, 1});
  tChannel* in = MonoInput();
  for (int g = 0; g < 2; ++g) Route(in, Group(g))->SetFromSurfaceNow(false, 1.0f);
  Tick();
  std::vector<std::string> shown;
  std::function<void()> closeBox;
  // Keeps the box's closing callback instead of running it, so the test decides how long the box
  // counts as open.
  ModelConsoleHooks.ShowInformation = [&](const std::string& Text, int, std::function<void()> OnClose) {
    shown.push_back(Text);
    closeBox = std::move(OnClose);
  };
  const std::string full =
      "Mix-Minus not available\r\nThe maximum of 128 mix-minus outputs are already in use";
  const struct {
    const char* Name;
    int InUse;  // nodes counted in use; the first 128 nodes are all taken unless 0
    std::string Text;  // empty: the key takes the group
  } cases[] = {
      {"all in use", 128, full},
      {"some free, no run", 100, full + "\r\nor there is no adjacent stereo pair"},
      {"free", 0, ""},
  };
  // This control names the group chosen for mix-minus and is 0 when there is none.
  tController* mm = Ctl(in, 14, 63);
  ASSERT_NE(mm, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetConsoleResources();
    if (c.InUse > 0)
      for (int n = 0; n < 128; ++n) MixMinusNodes.Used.set(size_t(n));
    // The count is set apart from the node map. At 100 with the first 128 nodes marked as taken,
    // the count is below the limit yet no free node is found, which brings the longer message.
    MixMinusNodes.InUse = c.InUse;
    shown.clear();
    TChannelFeedsForm* p = Feeds(in);
    ASSERT_NE(p, nullptr);
    // Both groups are mono and fed, so the second key belongs to Group(1).
    tKXButton32* key = p->MixMinusButtons[1];
    ASSERT_TRUE(key->Visible());
    Press(key);
    Tick();
    if (c.Text.empty()) {
      EXPECT_TRUE(shown.empty());
      // The group's ID is kept as raw bits in a float, so the bits are compared and not the number
      // they would make.
      EXPECT_EQ(uint32_t(FloatBits(mm->OutputValue)), uint32_t(Group(1)->ChannelID()) << 16);
      EXPECT_EQ(key->Value(), 1);
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0], c.Text);
      EXPECT_EQ(FloatBits(mm->OutputValue), 0);
      // A refused key falls back, so it does not show a mix-minus the channel has not got.
      EXPECT_EQ(key->Value(), 0);
      // Once while the box is open; again after it closed.
      Press(key);
      // A second press while the box is open adds no other box; once the callback has run, the
      // next press may show one again.
      EXPECT_EQ(shown.size(), 1u);
      closeBox();
      Press(key);
      EXPECT_EQ(shown.size(), 2u);
      closeBox();
    }
    CloseScreenPanel(1, tStripPanel::Feeds);
    sys::ProcessMessages();
  }
  // A box that outlives its panel closes on its own.
  ResetConsoleResources();
  for (int n = 0; n < 128; ++n) MixMinusNodes.Used.set(size_t(n));
  MixMinusNodes.InUse = 128;
  shown.clear();
  TChannelFeedsForm* p = Feeds(in);
  ASSERT_NE(p, nullptr);
  Press(p->MixMinusButtons[0]);
  ASSERT_EQ(shown.size(), 1u);
  CloseScreenPanel(1, tStripPanel::Feeds);
  sys::ProcessMessages();
  // The panel has been freed by now, so the callback has to manage without it.
  closeBox();
}

// At left 0 the panel opens at the feeds panel's right edge. At 800 it would run past the screen
// there, so its right edge meets the feeds panel's left one, at 800 less its own width.
TEST_F(ChannelFeedsPanel, UpDownMixOpensBesideThePanelAndLeftAtTheRightEdge) {
  BuildWithGroups(std::string{1, 2});
  const struct {
    int Left;
    int PanelLeft;
  } cases[] = {{0, TChannelFeedsForm::kFeedsWidth}, {800, 800 - TGroupToGroupForm::kWidth}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Left);
    TChannelFeedsForm* p = Feeds(Group(1));
    ASSERT_NE(p, nullptr);
    p->SetLeft(c.Left);
    ASSERT_TRUE(p->GroupToGroupMixButton->Visible());
    Press(p->GroupToGroupMixButton);
    ASSERT_NE(p->GroupToGroupForm, nullptr);
    EXPECT_EQ(p->GroupToGroupForm->Left(), c.PanelLeft);
    EXPECT_EQ(p->GroupToGroupForm->Top(), p->Top());
    EXPECT_EQ(p->GroupToGroupMixButton->Value(), 1);
    Press(p->GroupToGroupMixButton);
    sys::ProcessMessages();
    // The pointer is emptied when the panel has gone, so the feeds panel is not left referring to
    // a freed form.
    EXPECT_EQ(p->GroupToGroupForm, nullptr);
    EXPECT_EQ(p->GroupToGroupMixButton->Value(), 0);
    CloseScreenPanel(1, tStripPanel::Feeds);
    sys::ProcessMessages();
  }
}

TEST_F(ChannelFeedsPanel, TheExternalControlKeysRunTheChannelsExternalCommands) {
  // Generic OSC only: the view follows the control key at once.
  tConsoleRec rec;
  rec.ExternalOptions = 1u << 1;
  BuildWithGroups(std::string{1}, rec);
  // The option is set in the shared ConsoleRec as well as in the record given to the build, so
  // that both hold it when the panel opens.
  ConsoleRec.ExternalOptions = rec.ExternalOptions;
  tChannel* in = MonoInput();
  EnsureCommandList();
  // One entry per command run: sub-command, channel ID, value, and 1 if it was meant for the
  // network.
  std::vector<std::vector<int32_t>> ran;
  // Sub-command 8 switches external control and 9 the external view. Both only record their call,
  // except that 8 also updates the channel, which the panel reads.
  for (uint16_t sub : {8, 9})
    CommandList->CreateItem(550, sub, "External test", 0,
                            [&, sub](tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
                              ran.push_back({sub, Index, Value.Int, ToNetwork ? 1 : 0});
                              // The channel's external module follows, as the real command does.
                              if (sub == 8) in->DataRec.ExternalControllers = Value.Int ? 1 : 0;
                            },
                            0, 1);
  TChannelFeedsForm* p = Feeds(in);
  ASSERT_NE(p, nullptr);
  tKXButton32* control = p->OutputFrame->ExternalControlButton;
  tKXButton32* view = p->OutputFrame->ExternalViewButton;
  ASSERT_TRUE(control->Visible());
  EXPECT_EQ(control->Value(), 0);
  Press(control);
  // Switching control on runs 8 and then 9 with the same value, so the view comes on with it.
  EXPECT_EQ(ran, (std::vector<std::vector<int32_t>>{{8, in->ChannelID(), 1, 1}, {9, in->ChannelID(), 1, 1}}));
  EXPECT_TRUE(view->Enabled());
  EXPECT_EQ(view->Value(), 1);
  ran.clear();
  Press(control);
  // Switching off runs only 8; the view key goes out and is disabled without a command of its own.
  EXPECT_EQ(ran, (std::vector<std::vector<int32_t>>{{8, in->ChannelID(), 0, 1}}));
  EXPECT_FALSE(view->Enabled());
  EXPECT_EQ(view->Value(), 0);
  // Shown again from the channel.
  in->DataRec.ExternalControllers = 1;
  // The channel was changed directly, with no key pressed, so the keys can only get their state
  // from it here.
  p->RefreshExternalControlButtons();
  EXPECT_EQ(control->Value(), 1);
  EXPECT_EQ(view->Value(), 1);
  EXPECT_TRUE(view->Enabled()) << "a panel on a work surface offers the view";
}

// The engine hears a buss key as the channel's feed switch into that
// group: 0 feeds, 1 does not.
class ChannelFeedsEngine : public moduletest::ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    TChannelFeedsForm::RememberedBussMode = 1;
    InstallStripScreens();
    InstallChannelFeeds();
    // This world has no strip bay of its own, so the test makes a plain form for the strip and the
    // panel to stand on.
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, 768);
    BuildConsole();
  }
  void TearDown() override {
    // The panels go while the bay and the console still exist; the message pump then frees what
    // was only marked as closed, before the form itself is dropped.
    FreeScreenPanels();
    sys::ProcessMessages();
    bay.reset();
    // The factories are shared by the whole program, so a later test must not find those installed
    // here.
    StripPanelFactories = tStripPanelFactories();
    TChannelFeedsForm::RememberedBussMode = 1;
    ModuleEngine::TearDown();
  }
  std::unique_ptr<ui::TForm> bay;
};

TEST_F(ChannelFeedsEngine, ABussKeySwitchesTheChannelsFeedIntoTheGroup) {
  tChannel* in = Input(smMono);
  tChannel* wide = Output(cgGroupOutputs, sm51);
  ASSERT_TRUE(in && wide);
  auto* strip = new TInputChannelForm(bay.get(), 1);
  strip->nStrip = 2;
  strip->SetChannel(in);
  strip->SetParent(bay.get());
  strip->DisplayFeedsForm(0);
  auto* p = dynamic_cast<TChannelFeedsForm*>(ScreenPanel(1, tStripPanel::Feeds));
  ASSERT_NE(p, nullptr);
  tKXButton32* type = p->GetBussTypeButton(cgGroupOutputs, sm51);
  ASSERT_NE(type, nullptr);
  type->Touch(1, 1);
  type->Release();
  tKXButton32* key = p->BussButtons[0];
  ASSERT_EQ((key->MessageHeader() >> 16) & 0xFF, wide->ChannelID() & 0xFFu);
  // Keeps the data of the messages of kind 37 that concern this input's audio channel, so that
  // changes on other channels do not count.
  auto feeds = [&](const std::vector<moduletest::tMsg>& Sent) {
    std::vector<uint32_t> v;
    for (const auto& m : Only(Sent, 37))
      if (m.Channel == in->nAudioChannel) v.push_back(m.Data);
    return v;
  };
  tControlID id(9, 3, uint8_t(wide->ChannelID() & 0xFF), 0, 0);
  id.SetIDhi(in->ChannelID());
  tController* route = in->FindController(id);
  ASSERT_NE(route, nullptr);
  // Each touch turns the route over, whichever way it stood (the master
  // group is joined when the input is made).
  for (int touch = 0; touch < 2; ++touch) {
    SCOPED_TRACE(touch);
    // Read before the touch: it is the state the touch should lead to, since the key turns the
    // route over.
    const bool on = route->OutputValue == 0;
    key->Touch(1, 1);
    key->Release();
    ServiceRTControls();
    const std::vector<uint32_t> sent = feeds(Arrived());
    EXPECT_EQ(route->OutputValue, on ? 1.0f : 0.0f);
    ASSERT_FALSE(sent.empty()) << "no feed switch of the input reached the engine";
    // The engine's switch is the inverse of the route, so a route that goes to 1 must arrive as 0.
    // Several messages may come for the wide group, and each has to agree.
    for (uint32_t d : sent) EXPECT_EQ(d, on ? 0u : 1u);
  }
}

// ---- the no-source set-up of a solo buss

TEST_F(ChannelFeedsPanel, TheNoSourceSetUpsKeysSetAndShowTheRouteUnlessLocked) {
  tConsoleRec rec;
  rec.nAuxes[0] = 2;
  rec.nMatrixOutputs = 2;
  BuildWithGroups(std::string{1, 2}, rec);
  tChannel* solo = tConsole::FindGroup(cgSolo)->Channel(0);
  // Route view 2 of a solo buss brings up the no-source set-up in the same slot that otherwise
  // holds the feeds panel.
  auto* p = Feeds<TNoSoloSetupForm>(solo, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->TitleLabel1->Caption(), "No Source Setup");
  EXPECT_EQ(p->AuxesLabel->Caption(), "auxes");
  EXPECT_EQ(p->MatrixLabel->Caption(), "matrix");
  EXPECT_TRUE(p->MatrixLabel->Visible());
  EXPECT_LE(p->Top(), TNoSoloSetupForm::kTop);
  EXPECT_LE(p->Top() + p->Height(), TChannelOutputsForm::kBottom);
  // Solo buss 1's up/down mix is its strip's, not the set-up's.
  EXPECT_FALSE(p->GroupToGroupMixButton->Visible());
  EXPECT_FALSE(p->MixMatrixImage->Visible());
  // Groups, then the auxes under their heading, then the matrix under its.
  const std::vector<tKXButton32*> keys = TypeKeys(*p);
  // Two group widths, then one width each of auxes and matrix, which is why "mono" stands there
  // three times.
  ASSERT_EQ(Captions(keys), (std::vector<std::string>{"mono", "stereo", "mono", "mono"}));
  // Rows are 24 high: the heading sits one row below the last group key, with 4 more pixels
  // between them.
  EXPECT_EQ(p->AuxesLabel->Top(), keys[1]->Top() + 24 + 4) << "the row after the groups' keys";
  EXPECT_GT(keys[2]->Top(), p->AuxesLabel->Top());
  EXPECT_GT(p->MatrixLabel->Top(), keys[2]->Top());
  EXPECT_GT(keys[3]->Top(), p->MatrixLabel->Top());
  // A single control holds the chosen buss as its channel ID in the upper 16 bits, so there can be
  // only one source at a time, and 0 means none.
  tController* source = Ctl(solo, 23, 0);
  ASSERT_NE(source, nullptr);
  const struct {
    int Type;
    int Index;
  } cases[] = {{cgAuxOutputs, 1}, {cgMatrixOutputs, 0}, {cgGroupOutputs, 0}};
  // The group case comes last on purpose: it leaves the list on the groups with the first key on,
  // and the presses after the loop rely on that.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    Press(p->GetBussTypeButton(c.Type, 1));
    tKXButton32* key = p->BussButtons[size_t(c.Index)];
    ASSERT_TRUE(key->Visible());
    const uint16_t id = TChannelFeedsForm::ListBusses(c.Type, 1)[size_t(c.Index)]->ChannelID();
    Press(key);
    Tick();
    EXPECT_EQ(uint32_t(FloatBits(source->OutputValue)), uint32_t(id) << 16);
    EXPECT_EQ(key->Value(), 1);
    // Shown again from the route, as after a change elsewhere.
    p->AssignBussButtons();
    EXPECT_EQ(key->Value(), 1);
    for (int i = 0; i < p->nBussButtons; ++i)
      if (i != c.Index) {
        EXPECT_EQ(p->BussButtons[size_t(i)]->Value(), 0) << i;
      }
  }
  // Off: no source.
  Press(p->BussButtons[0]);
  Tick();
  // Pressing the key of the buss in use clears the source instead of choosing it again.
  EXPECT_EQ(FloatBits(source->OutputValue), 0);
  // The operator lock refuses, and the keys show the route as it stands.
  Press(p->BussButtons[0]);
  Tick();
  const int32_t before = FloatBits(source->OutputValue);
  // A source must be set before the lock goes on; the refused press would otherwise have nothing
  // to take away and the check would pass by itself.
  ASSERT_NE(before, 0);
  ModelConsoleHooks.SecurityMode = [] { return 2; };
  Press(p->BussButtons[0]);
  Tick();
  EXPECT_EQ(FloatBits(source->OutputValue), before);
  // The press itself may not leave the key out: it has to show the route that still stands.
  EXPECT_EQ(p->BussButtons[0]->Value(), 1);
}

// ---- the talk-to-buss set-up of a talkback channel

class TalkToAuxSetup : public ChannelFeedsPanel {
protected:
  // The panel is not in the screen's feeds slot, so CloseScreenPanel does not reach it and each
  // test deletes it itself.
  TTalkToAuxSetupForm* Open(tChannel* Talkback) {
    // As the talkback panel makes it.
    auto* p = new TTalkToAuxSetupForm(bay.get());
    p->SetParent(bay.get());
    p->SetChannel(Talkback);
    p->SetBounds(100, 100, p->Width(), p->Height());
    // Comes after SetChannel, since the routes shown are those of the talkback channel.
    p->AssignChannelStrip(0, 0);
    p->Show();
    return p;
  }
  static tChannel* Talkback(int n) { return tConsole::FindGroup(cgTalkbackOutputs)->Channel(n); }
};

TEST_F(TalkToAuxSetup, ListsMatrixBussesOnlyUnderThirtyTwoMatrixInputs) {
  const struct {
    int MatrixInputs;
    std::vector<std::string> Captions;
  } cases[] = {{8, {"mono", "stereo", "mono", "mono"}}, {32, {"mono", "stereo", "mono"}}};
  // The two cases differ only in the matrix inputs: with 8 the matrix busses get a key, with 32
  // the fourth key and its heading are left out.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.MatrixInputs);
    tConsoleRec rec;
    rec.nAuxes[0] = 2;
    rec.nMatrixOutputs = 2;
    rec.nMatrixInputs = uint8_t(c.MatrixInputs);
    BuildWithGroups(std::string{1, 2}, rec);
    TTalkToAuxSetupForm* p = Open(Talkback(0));
    // The shared pointer names the open set-up and is null again after the delete below.
    EXPECT_EQ(TalkToAuxSetupForm, p);
    EXPECT_EQ(p->TitleLabel1->Caption(), "Talk to Bus Setup");
    EXPECT_EQ(p->TitleLabel2->Caption(), "Talk to Bus Setup");
    EXPECT_EQ(Captions(TypeKeys(*p)), c.Captions);
    EXPECT_TRUE(p->StereoGroupsLabel->Visible());
    EXPECT_TRUE(p->AuxesLabel->Visible());
    // The heading may be missing altogether or made and hidden, and either counts as not shown.
    EXPECT_EQ(p->MatrixLabel != nullptr && p->MatrixLabel->Visible(), c.MatrixInputs < 32);
    bool closed = false;
    // The callback runs from the panel's destructor, so the flag it refers to has to outlive the
    // panel.
    p->OnClosed = [&] { closed = true; };
    delete p;
    EXPECT_TRUE(closed);
    EXPECT_EQ(TalkToAuxSetupForm, nullptr);
    Rebuild();
  }
}

TEST_F(TalkToAuxSetup, EachKeyIsTheTalkToRouteOfItsBussAndSwitchesIt) {
  tConsoleRec rec;
  rec.nAuxes[0] = 2;
  rec.nMatrixOutputs = 2;
  BuildWithGroups(std::string{1, 1}, rec);
  tChannel* tb = Talkback(1);
  TTalkToAuxSetupForm* p = Open(tb);
  const struct {
    int Type;
    // Each buss type has its own parameter in module 33, with the buss number as the band.
    uint8_t Parameter;
  } cases[] = {{cgAuxOutputs, 234}, {cgGroupOutputs, 230}, {cgMatrixOutputs, 229}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    Press(p->GetBussTypeButton(c.Type, 1));
    const std::vector<tChannel*> busses = TChannelFeedsForm::ListBusses(c.Type, 1);
    for (size_t i = 0; i < busses.size(); ++i) {
      tKXButton32* b = p->BussButtons[i];
      EXPECT_EQ(b->MessageHeader(), StripHeader(c.Parameter, 33, uint8_t(busses[i]->ChannelID() & 0xFF)));
      EXPECT_EQ(p->GetButtonMessage(*busses[i]), b->MessageHeader());
      EXPECT_TRUE(b->Enabled());
    }
    // The second buss is used because its number is not 0, so a key that ignored the band would be
    // bound to another route.
    tController* route = Ctl(tb, 33, c.Parameter, uint8_t(busses[1]->ChannelID() & 0xFF));
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(TChannelForm::BoundController(p->BussButtons[1]), route);
    Press(p->BussButtons[1]);
    Tick();
    EXPECT_EQ(route->OutputValue, 1.0f);
    Press(p->BussButtons[1]);
    Tick();
    EXPECT_EQ(route->OutputValue, 0.0f);
  }
  // Another type talks to nothing.
  EXPECT_EQ(p->GetButtonMessage(*MonoInput()) & 0xFF, 0u);
  delete p;
}

TEST_F(TalkToAuxSetup, OpensOnTheTypeOfTheFirstBussItTalksTo) {
  tConsoleRec rec;
  rec.nAuxes[0] = 1;
  rec.nAuxes[1] = 2;
  rec.nMatrixOutputs = 2;
  BuildWithGroups(std::string{1, 1, 2, 2, 1}, rec);
  tChannel* tb = Talkback(0);
  const struct {
    const char* Name;
    uint8_t Parameter;  // 0: nothing in use
    int Type, Number;   // the buss talked to
    int OpenType, OpenWidth;
  } cases[] = {
      {"group 3", 230, cgGroupOutputs, 3, cgGroupOutputs, 2},
      {"aux 2", 234, cgAuxOutputs, 2, cgAuxOutputs, 2},
      {"matrix 1", 229, cgMatrixOutputs, 1, cgMatrixOutputs, 1},
      {"none", 0, 0, 0, cgGroupOutputs, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    tController* route = c.Parameter ? Ctl(tb, 33, c.Parameter, uint8_t(c.Number)) : nullptr;
    if (c.Parameter) {
      ASSERT_NE(route, nullptr);
    }
    // Switched on before the panel opens, because the type is chosen at the opening.
    if (route) route->SetFromSurfaceNow(false, 1.0f);
    Tick();
    TTalkToAuxSetupForm* p = Open(tb);
    EXPECT_EQ(p->BussType, c.OpenType);
    EXPECT_EQ(p->BussMode, c.OpenWidth);
    EXPECT_EQ(p->GetBussTypeButton(c.OpenType, c.OpenWidth)->Value(), 1);
    int pressed = 0;
    for (tKXButton32* b : TypeKeys(*p)) pressed += b->Value();
    EXPECT_EQ(pressed, 1);
    delete p;
    // Switched off again, so that the next case finds only its own buss in use.
    if (route) route->SetFromSurfaceNow(false, 0.0f);
    Tick();
  }
}

// ---- pictures

TEST_F(ChannelFeedsPanel, ThePanelsAsTheOperatorSeesThem) {
  tConsoleRec rec;
  rec.nAuxes[0] = 2;
  rec.nAuxes[1] = 2;
  rec.nMatrixOutputs = 2;
  BuildWithGroups(std::string{1, 1, 1, 2, 2, 6}, rec);
  tChannel* in = MonoInput();
  // Two mono groups and a stereo one are fed, so the picture has both type keys lit and two
  // mix-minus keys, the second of them for group 2.
  for (int g : {0, 2, 3}) Route(in, Group(g))->SetFromSurfaceNow(false, 1.0f);
  Tick();
  {
    TChannelFeedsForm* p = Feeds(in);
    ASSERT_NE(p, nullptr);
    Press(p->MixMinusButtons[1]);
    Tick();
    EXPECT_TRUE(LooksAsReference(*p, "channel_feeds_input"));
    // The slot is emptied and the closed panel freed before the next block opens another one in
    // it.
    CloseScreenPanel(1, tStripPanel::Feeds);
    sys::ProcessMessages();
  }
  {
    // A stereo group this time, so the panel is opened unfolded and the group's own buss is listed
    // as disabled.
    TChannelFeedsForm* p = Feeds(Group(3));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(LooksAsReference(*p, "channel_feeds_group"));
    CloseScreenPanel(1, tStripPanel::Feeds);
    sys::ProcessMessages();
  }
  {
    auto* p = Feeds<TNoSoloSetupForm>(tConsole::FindGroup(cgSolo)->Channel(0), 2);
    ASSERT_NE(p, nullptr);
    Press(p->GetBussTypeButton(cgAuxOutputs, 1));
    Press(p->BussButtons[1]);
    Tick();
    EXPECT_TRUE(LooksAsReference(*p, "no_source_setup"));
    CloseScreenPanel(1, tStripPanel::Feeds);
    sys::ProcessMessages();
  }
  {
    auto* p = new TTalkToAuxSetupForm(bay.get());
    p->SetParent(bay.get());
    p->SetChannel(tConsole::FindGroup(cgTalkbackOutputs)->Channel(0));
    // Drawn without Open, since the picture function takes the panel off its parent and shows it
    // by itself.
    EXPECT_TRUE(LooksAsReference(*p, "talk_to_bus_setup"));
    delete p;
  }
}

}  // namespace
