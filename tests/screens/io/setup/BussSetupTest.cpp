// The buss setup panels: identification only after a held press, the merge
// input's name, the aux panel's send positions and copied levels on the
// chosen destinations, its pan link, the group panel's list that follows
// the routes, "join all" and "clear all", the matrix output's copied sends,
// and the aux and group panels as the operator sees them.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "console/ConfirmForms.h"
#include "core/lib/FiFo.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "core/model/RTControl.h"
#include "platform/ui/Forms.h"
#include "ui/kit/ChannelListFrame.h"
#include "screens/io/setup/AuxSetup.h"
#include "screens/io/setup/BussChannelSetup.h"
#include "screens/io/setup/ChannelSetup.h"
#include "screens/io/setup/GroupSetup.h"
#include "screens/io/setup/MatrixOutSetup.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"

namespace {

class BussSetup : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    InstallChannelSetupForms();
    // The hook only records the text. The callback passed with it is dropped, so whatever a caller
    // puts there does not run in these tests.
    ModelConsoleHooks.ShowInformation = [this](const std::string& Text, int, std::function<void()>) {
      boxes.push_back(Text);
    };
    tConsoleRec rec;
    // The tests index inputs 0 to 3 and count on there being exactly four: "join all" plus one
    // feeding group must list five channels.
    rec.nInputs[0] = 4;
    rec.nAuxes[0] = 2;
    rec.nAuxes[1] = 1;
    rec.nGroups[0] = 2;
    rec.nGroups[1] = 1;
    rec.nMatrixInputs = 3;
    rec.nMatrixOutputs = 2;
    Build(rec);
    ConsoleRec = rec;
    TheConsole->CreateModules();
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, 768);
    // One bit per channel group type. Both bits set is the "inputs & groups" state from which the
    // tests count their presses of the destination button. It is a global, so TearDown sets it
    // again for whatever runs next.
    AuxSendDestinations = (1u << cgInputs1) | (1u << cgGroupOutputs);
  }
  // The panels go first, while the bay that parents their strips still exists; the console is
  // taken down last.
  void TearDown() override {
    FreeScreenPanels();
    bay.reset();
    StripPanelFactories = tStripPanelFactories();
    AuxSendDestinations = (1u << cgInputs1) | (1u << cgGroupOutputs);
    ConsoleWorld::TearDown();
  }
  // A channel ID holds the type in its high byte and the index in its low byte, so n has to stay
  // within 0 to 255 or it would spill into the type. The same low byte serves later as the band of
  // a buss's route controllers.
  tChannel* Of(int Type, int n) { return TheConsole->FindChannelID(uint16_t(Type << 8 | n)); }
  template <class T>
  T* Open(tChannel* Channel, int Screen = 1, int Strip = 3) {
    // Any setup panel already on this screen is closed first, so a pointer from an earlier Open on
    // the same screen must not be used again. The final cast gives null when no panel opened or it
    // is of another type, hence the null checks in the tests.
    CloseScreenPanel(Screen, tStripPanel::Setup);
    auto* f = new TInputChannelForm(bay.get(), Screen);
    f->nStrip = uint8_t(Strip);
    f->SetChannel(Channel);
    f->CopyToFolded = true;
    // Strips are 85 wide and start at 62, so the default strip 3 has its left edge at 62 + 2 * 85
    // = 232.
    f->SetBounds(62 + (Strip - 1) * 85, 0, 85, 768);
    f->SetParent(bay.get());
    f->DisplaySetupForm();
    return dynamic_cast<T*>(ScreenPanel(Screen, tStripPanel::Setup));
  }
  // A null channel gives a null controller, so a failed lookup shows up in the caller's null check
  // instead of crashing here.
  static tController* C(tChannel* c, uint8_t Parameter, uint8_t Module, uint8_t Band = 0) {
    return c ? c->FindController(tControlID(Parameter, Module, Band, 0, 0)) : nullptr;
  }
  // The fatal assertion leaves only this helper: the test is marked failed but its next line still
  // runs.
  static void Set(tController* c, float v) {
    ASSERT_NE(c, nullptr);
    c->SetFromSurface(false, v);
    ProcessQueuedInputs();
  }
  // The changed controllers shown, as the program's idle work does.
  static void ShowChanges() {
    // Drains the whole queue. Changes is cleared only once NextValue has reached Value, so a
    // controller still on its way keeps its flags.
    tRTControl* c = nullptr;
    while (ChangedQueue().Retrieve(c)) {
      if (!(c->Changes & chValue)) continue;
      // Runs from the back and checks the index again, because TallyChanged may take entries off
      // the list while it is being walked.
      for (int i = c->Tallys.Count() - 1; i >= 0; --i)
        if (i < c->Tallys.Count() && c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
      if (c->NextValue == c->Value) c->Changes = 0;
    }
  }
  // Flips the value and calls the handler by hand, as a finished press would. It does not go
  // through Touch and Release, so the identification hold has to be tested with those instead.
  static void Press(tKXButton32* b) {
    b->SetValue(b->Value() ? 0 : 1);
    if (b->OnChange) b->OnChange(b);
  }
  std::unique_ptr<ui::TForm> bay;
  std::vector<std::string> boxes;
};

TEST_F(BussSetup, IdentificationStartsOnlyAfterAHeldPress) {
  TAuxSetupForm* p = Open<TAuxSetupForm>(Of(cgAuxOutputs, 0));
  ASSERT_NE(p, nullptr);
  tController* ident = C(Of(cgAuxOutputs, 0), 56, 11);
  ASSERT_NE(ident, nullptr);
  // A tap: the box explains, identification stays off.
  p->IdentButton->Touch(2, 2);
  // Touching starts the hold timer and releasing stops it. With no beat in between, the release
  // counts as a tap and brings up the box.
  EXPECT_TRUE(p->IdentTimerRunning());
  p->IdentButton->Release();
  EXPECT_FALSE(p->IdentTimerRunning());
  ProcessQueuedInputs();
  EXPECT_EQ(ident->OutputValue, 0.0f);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], kBussIdentificationText);
  // Held through two beats of the popup timer: tone.
  p->IdentButton->Touch(2, 2);
  // The beat is called directly. The first leaves the output at 0, the second sets it to 1.
  p->PopupTimerEvent();
  ProcessQueuedInputs();
  EXPECT_EQ(ident->OutputValue, 0.0f) << "one beat is not yet a hold";
  p->PopupTimerEvent();
  ProcessQueuedInputs();
  EXPECT_EQ(ident->OutputValue, 1.0f);
  p->IdentButton->Release();
  // The count is still the one from the tap: releasing after a completed hold adds no box.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(p->IdentButton->Value(), 1);
  // Once on, a tap on noise switches at once.
  p->NoiseButton->Touch(2, 2);
  p->NoiseButton->Release();
  ProcessQueuedInputs();
  // Tone and noise share one controller, 1 for tone and 2 for noise, so switching to noise also
  // puts out the tone button.
  EXPECT_EQ(ident->OutputValue, 2.0f);
  EXPECT_EQ(p->NoiseButton->Value(), 1);
  EXPECT_EQ(p->IdentButton->Value(), 0);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(BussSetup, TheMergeLabelNamesItsRouteAndARackSocketMayBeListenSafe) {
  tChannel* aux = Of(cgAuxOutputs, 0);
  TAuxSetupForm* p = Open<TAuxSetupForm>(aux);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->AltInputRouteLabel->Caption(), "none");
  EXPECT_FALSE(p->ListenSafeButton2->Visible());
  tController* merge = C(aux, 0, 11, 1);
  ASSERT_NE(merge, nullptr);
  // The first input of rack 1, a rack of the first kind with a card in
  // its first slot.
  RackTable[1].RackType = 1;
  RackTable[1].Slots[1][0] = 22;
  // The route is an integer whose bits are carried in a float: 29 << 8 is 0x1D00, and shifted by
  // 16 it becomes 0x1D000000. Read as a number that is about 2 to the power -69, so it must be
  // compared by its bits; a tolerance would take it for "none".
  const int32_t route = int32_t(uint32_t(29 << 8) << 16);
  // All three values are written directly, past the queue, so the label's handler has to be called
  // by hand afterwards.
  merge->Value = merge->OutputValue = merge->NextValue = std::bit_cast<float>(route);
  p->AltInputRouteLabelValueChange();
  std::string name;
  merge->GetStringValue(false, name, merge->OutputValue);
  ASSERT_FALSE(name.empty());
  // The caption holds at most the first 31 characters of the name.
  EXPECT_EQ(p->AltInputRouteLabel->Caption(), name.substr(0, 31));
  EXPECT_TRUE(p->ListenSafeButton2->Visible()) << "a rack's socket may be listen-safe";
  merge->Value = merge->OutputValue = merge->NextValue = 0.0f;
  p->AltInputRouteLabelValueChange();
  EXPECT_EQ(p->AltInputRouteLabel->Caption(), "none");
  EXPECT_FALSE(p->ListenSafeButton2->Visible());
  // The rack table is global, so the card put in above is cleared for the tests that follow.
  for (tRackRec& r : RackTable) r = tRackRec();
}

TEST_F(BussSetup, TheAuxPanelSetsThePositionOnTheChosenDestinations) {
  tChannel* aux = Of(cgAuxOutputs, 1);
  TAuxSetupForm* p = Open<TAuxSetupForm>(aux);
  ASSERT_NE(p, nullptr);
  tChannel* input = Of(cgInputs1, 0);
  tChannel* group = Of(cgGroupOutputs, 0);
  // Band 1 is the send to aux 1, the aux whose panel is open.
  tController* inputPos = C(input, 4, 2, 1);
  tController* groupPos = C(group, 4, 2, 1);
  ASSERT_NE(inputPos, nullptr);
  ASSERT_NE(groupPos, nullptr);
  struct tCase {
    int DestPresses;  // from "inputs & groups"
    int Position;
    // Presses add up from case to case: both, then inputs only, then groups only, then both again.
    // In the third case the input must therefore still hold the 5 set by the second, while the
    // group goes from 1 to 3.
    bool Inputs, Groups;
  } cases[] = {{0, 1, true, true}, {1, 5, true, false}, {1, 3, false, true}, {1, 0, true, true}};
  for (const tCase& c : cases) {
    for (int i = 0; i < c.DestPresses; ++i) p->DestTypeButton->OnChange(p->DestTypeButton);
    const float inBefore = inputPos->NextValue, groupBefore = groupPos->NextValue;
    p->SetAuxPrePost(c.Position);
    ProcessQueuedInputs();
    EXPECT_EQ(inputPos->OutputValue, c.Inputs ? float(c.Position) : inBefore) << c.Position;
    EXPECT_EQ(groupPos->OutputValue, c.Groups ? float(c.Position) : groupBefore) << c.Position;
  }
}

TEST_F(BussSetup, FaderLevelsCopiedToGroupsOnlySwitchOnSendsThatWereOff) {
  tChannel* aux = Of(cgAuxOutputs, 0);
  TAuxSetupForm* p = Open<TAuxSetupForm>(aux);
  ASSERT_NE(p, nullptr);
  // Groups only.
  p->DestTypeButton->OnChange(p->DestTypeButton);
  p->DestTypeButton->OnChange(p->DestTypeButton);
  EXPECT_EQ(p->DestTypeButton->Value(), 2);
  tChannel* input = Of(cgInputs1, 1);
  tChannel* stereoGroup = nullptr;
  // With several stereo groups the last one wins; any of them would do.
  for (int i = 0; i < tConsole::FindGroup(cgGroupOutputs)->Count(); ++i)
    if (tConsole::FindGroup(cgGroupOutputs)->Channel(i)->ChannelStereoMode() == 2)
      stereoGroup = tConsole::FindGroup(cgGroupOutputs)->Channel(i);
  ASSERT_NE(stereoGroup, nullptr);
  // The stereo group's further leg is a channel of its own, found through the group's BussID.
  tChannel* leg = TheConsole->FindChannelID(stereoGroup->DataRec.BussID);
  ASSERT_NE(leg, nullptr);
  Set(C(stereoGroup, 33, 12), -6.0f);
  if (tController* legFader = C(leg, 33, 12)) Set(legFader, -6.0f);
  // The input's fader differs from the group's, and its send starts at -150 dB and off, so a copy
  // that wrongly reached inputs would show as -3.
  Set(C(input, 33, 12), -3.0f);
  for (tChannel* ch : {stereoGroup, leg, input}) {
    Set(C(ch, 1, 2, 0), -150.0f);
    Set(C(ch, 2, 2, 0), 0.0f);
  }
  p->SetSendLevels(TAuxSetupForm::lsFader);
  ProcessQueuedInputs();
  EXPECT_EQ(C(stereoGroup, 1, 2, 0)->OutputValue, -6.0f);
  EXPECT_EQ(C(stereoGroup, 2, 2, 0)->OutputValue, 1.0f) << "a send at -150 dB comes on";
  EXPECT_EQ(C(leg, 1, 2, 0)->OutputValue, -6.0f) << "the group's further leg follows";
  EXPECT_EQ(C(leg, 2, 2, 0)->OutputValue, 1.0f);
  EXPECT_EQ(C(input, 1, 2, 0)->OutputValue, -150.0f) << "inputs are not chosen";
  EXPECT_EQ(C(input, 2, 2, 0)->OutputValue, 0.0f);
  // "off" takes them back down.
  p->SetSendLevels(TAuxSetupForm::lsOff);
  ProcessQueuedInputs();
  EXPECT_EQ(C(stereoGroup, 1, 2, 0)->OutputValue, -150.0f);
}

TEST_F(BussSetup, PanLinkAndItsReverse) {
  tChannel* aux = nullptr;
  for (int i = 0; i < tConsole::FindGroup(cgAuxOutputs)->Count(); ++i)
    if (tConsole::FindGroup(cgAuxOutputs)->Channel(i)->ChannelStereoMode() == 2) aux = tConsole::FindGroup(cgAuxOutputs)->Channel(i);
  ASSERT_NE(aux, nullptr);
  TAuxSetupForm* p = Open<TAuxSetupForm>(aux);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->LinkPansButton->Visible());
  tController* link = C(aux, 15, 12);
  ASSERT_NE(link, nullptr);
  Press(p->ReverseLinkPansButton);
  ProcessQueuedInputs();
  // The controller already has its value here; the two buttons follow only when its tallies are
  // run.
  ShowChanges();
  EXPECT_EQ(link->OutputValue, 2.0f);
  EXPECT_EQ(p->ReverseLinkPansButton->Value(), 1);
  EXPECT_EQ(p->LinkPansButton->Value(), 0);
  Press(p->LinkPansButton);
  ProcessQueuedInputs();
  ShowChanges();
  EXPECT_EQ(link->OutputValue, 1.0f);
  EXPECT_EQ(p->LinkPansButton->Value(), 1);
  EXPECT_EQ(p->ReverseLinkPansButton->Value(), 0);
  // A mono aux has no pans to link.
  EXPECT_FALSE(Open<TAuxSetupForm>(Of(cgAuxOutputs, 1))->LinkPansButton->Visible());
}

TEST_F(BussSetup, TheGroupListFollowsRoutesMadeElsewhere) {
  tChannel* group = Of(cgGroupOutputs, 0);
  TGroupSetupForm* p = Open<TGroupSetupForm>(group);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->ChannelListFrame->ListedChannels.empty());
  EXPECT_EQ(p->ListRefreshInterval(), TGroupSetupForm::kListRefreshMs);
  // A group's routes are addressed by the low byte of its channel ID, both as the controller's
  // band and as the bit in BussRoutes.
  const uint8_t band = uint8_t(group->ChannelID() & 0xFF);
  Set(C(Of(cgInputs1, 2), 9, 3, band), 1.0f);
  ASSERT_TRUE(Of(cgInputs1, 2)->DataRec.BussRoutes.test(band));
  ShowChanges();
  // The next beat of the 400 ms timer lists it.
  p->ListRefreshTimerEvent();
  ASSERT_EQ(p->ChannelListFrame->ListedChannels.size(), 1u);
  EXPECT_EQ(p->ChannelListFrame->ListedChannels[0].Channel, Of(cgInputs1, 2));
}

TEST_F(BussSetup, JoinAllSkipsTouchedFadersAndClearAllKeepsGroupFeeds) {
  tChannel* group = Of(cgGroupOutputs, 0);
  tChannel* feeder = Of(cgGroupOutputs, 1);
  TGroupSetupForm* p = Open<TGroupSetupForm>(group);
  ASSERT_NE(p, nullptr);
  const uint8_t band = uint8_t(group->ChannelID() & 0xFF);
  Set(C(feeder, 9, 3, band), 1.0f);
  tController* touched = C(Of(cgInputs1, 3), 33, 12);
  ASSERT_NE(touched, nullptr);
  // Sets the flag that a finger on the fader would set, without any surface.
  touched->States |= stTouched;
  Press(p->ConnectAllButton);
  ProcessQueuedInputs();
  // Joining switches the list to its other refresh interval.
  EXPECT_EQ(p->ListRefreshInterval(), TGroupSetupForm::kJoinRefreshMs);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Of(cgInputs1, i)->DataRec.BussRoutes.test(band)) << i;
  EXPECT_FALSE(Of(cgInputs1, 3)->DataRec.BussRoutes.test(band)) << "a touched fader is left alone";
  EXPECT_EQ(p->ConnectAllButton->Value(), 0);
  // The complement is an int, so it is cast back to the width of States.
  touched->States &= uint8_t(~stTouched);
  Set(C(Of(cgInputs1, 3), 9, 3, band), 1.0f);
  ShowChanges();
  p->ListRefreshTimerEvent();
  // Four inputs plus the feeding group.
  EXPECT_EQ(p->ChannelListFrame->ListedChannels.size(), 5u);
  // Clear all asks first; No leaves the routes.
  Press(p->ClearAllButton);
  ASSERT_NE(p->ConfirmForm, nullptr);
  EXPECT_EQ(p->ClearAllText(), "Clear all input channels feeding \r\n" + group->Title() +
                                   "?\r\n(Group feeds and touched faders will not be cleared)");
  const std::string title = group->DataRec.Title;
  // Without a title the question falls back to the logical channel number, and the note on group
  // feeds is left out. The title is put back before the dialog is answered.
  group->DataRec.Title.clear();
  EXPECT_EQ(p->ClearAllText(), "Clear all input channels feeding \r\nbus group " +
                                   std::to_string(group->DataRec.nLogicalChannel) + "?");
  group->DataRec.Title = title;
  p->ConfirmForm->ButtonChange(p->ConfirmForm->NoButton);
  ProcessQueuedInputs();
  EXPECT_TRUE(Of(cgInputs1, 0)->DataRec.BussRoutes.test(band));
  Press(p->ClearAllButton);
  // Each press asks anew, so the form is fetched from the panel again, not kept from the "No"
  // round.
  ASSERT_NE(p->ConfirmForm, nullptr);
  p->ConfirmForm->ButtonChange(p->ConfirmForm->YesButton);
  ProcessQueuedInputs();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Of(cgInputs1, i)->DataRec.BussRoutes.test(band)) << i;
  EXPECT_TRUE(feeder->DataRec.BussRoutes.test(band)) << "a group feeding the group stays";
  EXPECT_EQ(p->ClearAllButton->Value(), 0);
}

TEST_F(BussSetup, AMatrixOutputCopiesTheSendsOfEveryMatrixInput) {
  tChannel* out0 = Of(cgMatrixOutputs, 0);
  tChannel* out1 = Of(cgMatrixOutputs, 1);
  ASSERT_NE(out0, nullptr);
  ASSERT_NE(out1, nullptr);
  TMatrixOutSetupForm* p = Open<TMatrixOutSetupForm>(out1);
  ASSERT_NE(p, nullptr);
  tChannel* in = Of(cgMatrixInputs, 1);
  ASSERT_NE(in, nullptr);
  const uint8_t b0 = uint8_t(out0->ChannelID() & 0xFF), b1 = uint8_t(out1->ChannelID() & 0xFF);
  // The argument is either one of the preset levels or the channel ID of another matrix output to
  // copy from. The panel belongs to out1, so the writes land in band b1.
  p->SetSendLevels(TMatrixOutSetupForm::ls0dB);
  ProcessQueuedInputs();
  EXPECT_EQ(C(in, 36, 6, b1)->OutputValue, 0.0f);
  EXPECT_EQ(C(in, 37, 6, b1)->OutputValue, 1.0f);
  Set(C(in, 36, 6, b0), -12.0f);
  // A second controller of the same send is changed too, to show that the copy takes more than the
  // level.
  Set(C(in, 8, 6, b0), 0.01f);
  p->SetSendLevels(out0->ChannelID());
  ProcessQueuedInputs();
  EXPECT_EQ(C(in, 36, 6, b1)->OutputValue, -12.0f);
  EXPECT_NEAR(C(in, 8, 6, b1)->OutputValue, 0.01f, 1e-6f);
  p->SetSendLevels(TMatrixOutSetupForm::lsOff);
  ProcessQueuedInputs();
  EXPECT_EQ(C(in, 36, 6, b1)->OutputValue, -150.0f);
  EXPECT_EQ(C(in, 37, 6, b1)->OutputValue, 0.0f);
}

TEST_F(BussSetup, AuxAndGroupPanelsAsTheOperatorSeesThem) {
  // The panels are on different screens because Open closes whatever setup panel its own screen
  // holds; both must be alive in the loop.
  TAuxSetupForm* aux = Open<TAuxSetupForm>(Of(cgAuxOutputs, 0), 1);
  TGroupSetupForm* group = Open<TGroupSetupForm>(Of(cgGroupOutputs, 0), 2);
  ASSERT_NE(aux, nullptr);
  ASSERT_NE(group, nullptr);
  for (auto [p, name] : {std::pair<TChannelForm*, const char*>{aux, "aux_setup"}, {group, "group_setup"}}) {
    // Taken off its parent, each panel paints on a surface of its own, and the picture compared
    // holds just that panel.
    p->SetParent(nullptr);
    p->Show();
    p->PaintAll();
    EXPECT_TRUE(testsupport::MatchesReference(p->Surface(), "tests/screens/io/setup/reference", name)) << name;
  }
}

}  // namespace
