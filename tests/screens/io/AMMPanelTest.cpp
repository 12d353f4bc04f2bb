// The automatic mic mixer panel over a console with two mixer cards: opened
// and closed by 2030/0 and 2030/1 and by the Audio I-O panel's key, its
// strips on the card's sockets, weights assigned to the touch-turn and
// moved by it, groups cycled by its switch, the card's share meters and its
// coming on line shown, a master's reset of its group, the slot keys.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/InsertModule.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/model/RackTable.h"
#include "core/modules/SocketModules.h"
#include "links/devices/KCICore.h"
#include "links/io/CardBoxMessages.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/io/AMMControl.h"
#include "screens/io/AMMPanel.h"
#include "screens/io/AudioIOCommands.h"
#include "screens/io/AudioIOPanel.h"
#include "support/ConsoleFixture.h"
#include "support/ModelTestSeams.h"
#include "support/ReferenceImage.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KnobCaps.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"

namespace {

// Mixer cards in card slot 0 (rack 2) and slot 1 (rack 3).
class AMMPanel : public consoletest::ConsoleWorld {
protected:
  // Rack numbers rather than card slots: the loop in SetUp derives the slot by subtracting kRack,
  // so the two must stay consecutive.
  static constexpr int kRack = 2, kOtherRack = 3;
  // Builds the world in order: rack table first, then the console, then its modules, then the
  // commands and hooks the panel works through. The lambdas capture this fixture, so a hook set
  // here has to be taken down in TearDown.
  void SetUp() override {
    ConsoleWorld::SetUp();
    for (int r : {kRack, kOtherRack}) {
      RackTable[r].RackType = kAMMCardRack;
      // Rack 2 gets engine port 32 and port number 0, rack 3 gets 33 and 1.
      RackTable[r].EnginePort = uint8_t(32 + r - kRack);
      RackTable[r].PortType = 5;
      RackTable[r].PortNumber = uint8_t(r - kRack);
      // Slots count from 1, so the loop runs up to and including kRackSlots.
      for (int s = 1; s <= kRackSlots; ++s) RackTable[r].Slots[s][0] = kAMMCardRack;
    }
    // Inputs mono, mono, stereo, mono, mono: runs of them take one AMM
    // channel per signal.
    tConsoleRec rec;
    // Four mono and one stereo input, which must add up to the five entries of the layout string
    // given to Build.
    rec.nInputs[0] = 4;
    rec.nInputs[1] = 1;
    {
      // The guard's scope ends right after Build; the rack entries filled in above have to be
      // there when the tests open the panel.
      tKeepTestRacks keepRacks;
      // The braces make a string of the byte values 1, 1, 2, 1, 1, not of the digits; 2 is the
      // stereo channel's place.
      Build(rec, "", "", "", "", std::string{1, 1, 2, 1, 1});
    }
    TheConsole->CreateModules();
    FreeCommandList();
    RegisterAMMCommands();
    // The assignments and the last used rack outlive a panel, so both are reset here. Otherwise a
    // test would start with another test's weights assigned, or "rack 0" would open on that test's
    // rack.
    AMMWeightAssignments().Clear();
    LastAMMRack() = 0;
    // Messages are collected instead of shown, so a test can compare their texts or check that
    // none came.
    ModelConsoleHooks.ShowInformation = [this](const std::string& t, int, std::function<void()>) { boxes.push_back(t); };
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool) {
      peers.emplace_back(id, sub, index, value);
    };
    // Only the first control handed over is kept. Letting the touch-turn go arrives as a null
    // control, which is how the tests see a release.
    ChannelFormHooks.SetTouchTurnControl = [this](int, tIndicator32* c, tIndicator32*) { target = c; };
    ChannelFormHooks.TouchTurnTarget = [this](int) { return target; };
  }
  // The panel is closed first, while its command and the hooks still exist, and posted messages
  // are run before anything they might need is taken away.
  void TearDown() override {
    if (AMMControlForm) Run(0, 0);
    sys::ProcessMessages();
    // These hooks hold lambdas pointing at this fixture; left set, they would call into a
    // destroyed object.
    ChannelFormHooks.SetTouchTurnControl = nullptr;
    ChannelFormHooks.TouchTurnTarget = nullptr;
    NetworkLayerHooks.SendPanelCommand = nullptr;
    ModelConsoleHooks.ShowInformation = nullptr;
    ModelScreenHooks.AMMCardOnline = nullptr;
    // SetUp does not set this hook; it is found set once a panel is open, so it is cleared here
    // for the next test.
    ScreenLayerHooks.FlashAMMPanel = nullptr;
    // The share meters' tests make the card slots; later tests find none.
    FreeKCISlots();
    AMMWeightAssignments().Clear();
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  // Sends the panel's command as the console does. With sub 0, Value is -1 to toggle, 0 to close,
  // 1 to open and 2 to close a panel that is on top; with sub 1, the upper 16 bits of Rack carry a
  // channel.
  static void Run(int Rack, int Value, uint16_t Sub = 0) { CommandList->Execute(2030, Sub, Rack, Value, true); }
  // Index counts from 0, so the strip labelled "07" is In(6). The result is dereferenced
  // unchecked: the rack must be a mixer card's with its modules created.
  static tAMMInputSocketModule& In(int Index) { return *AMMInputSocket(kRack, Index); }
  // A touch and its release on a control of a strip.
  static void Touch(TChannelForm& Strip, tIndicator32* Control) {
    // Both messages carry the control's middle in the strip's own coordinates, which holds only
    // for a control placed directly on the strip.
    for (int state : {int(ui::tsTouch), int(ui::tsRelease)}) {
      sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state),
                      ui::TouchPoint(Control->Left() + Control->Width() / 2, Control->Top() + Control->Height() / 2), 0};
      Strip.WndProc(m);
    }
  }
  // The main form's tick: changed controllers show on what is bound to them.
  static void ShowChanges() {
    // Empties the queue of changed controllers and tells the objects tied to each. Until this
    // runs, meters and names that follow a controller still show their old state, so tests call it
    // before reading them.
    tRTControl* c = nullptr;
    while (ChangedQueue().Retrieve(c))
      for (int i = 0; i < c->Tallys.Count(); ++i)
        if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
  }
  // Steps count from where the rotary stands. It rests at 128, so Turn(3) gives the handler 131,
  // and the handler puts it back to 128.
  static void Turn(int Steps) {
    tRotary32* r = AMMControlForm->TouchTurnRotary;
    r->SetValue(r->Value() + Steps);
    r->OnChange(r);
  }
  // The routing popup of a strip, opened as the operator does: a touch
  // on its routed channel's name and the release.
  static TAMMRoutingForm& Popup(int Strip) {
    // Strip counts from 0. A missing popup throws because a gtest ASSERT can't be used in a
    // function that returns a value.
    TAMMSocketForm& s = *AMMControlForm->Channels[size_t(Strip)];
    Touch(s, s.RouteChannelLabel);
    if (!AMMRoutingForm) throw std::runtime_error("no routing popup");
    return *AMMRoutingForm;
  }
  // Entry is a place in the whole list, while the buttons are only the rows on view, hence the
  // scroll position taken off: entry 3 in a list scrolled by 2 is button 1. The entry must be in
  // view. A pick may route at once and close the popup, after which the caller's reference must
  // not be used.
  static void Choose(TAMMRoutingForm& Popup, int Entry) {
    TButtonListFrame& list = *Popup.ChannelButtonListFrame;
    tKXButton32* b = list.SelectButtons[size_t(Entry - list.ScrollPosition())];
    b->SetValue(1);
    list.SelectButtonChange(b);
  }
  // The ASSERT leaves only this function, not the test that called it. The answered box may be
  // gone once the messages have run, so callers fetch ConfirmForm anew for each question.
  static void Answer(tConfirmForm* Box, bool Yes) {
    ASSERT_NE(Box, nullptr);
    Box->ButtonChange(Yes ? Box->YesButton : Box->NoButton);
    sys::ProcessMessages();
  }
  // Typed into a count label as the keypad ends an edit.
  static void Type(tKXLabel32* Label, const std::string& Text) {
    Label->SetCaption(Text);
    Label->OnChange(Label);
  }
  // Entry counts channels from 0, a stereo one as a single entry: Input(2) is the stereo channel.
  static tChannel* Input(int Entry) { return tConsole::FindGroup(1)->Channel(Entry); }
  // Index 1 is the second insert of the channel, insert B, the one the routing popup uses.
  static tInsertModule& InsertB(int Entry) { return *dynamic_cast<tInsertModule*>(Input(Entry)->FindModule(mtInsert, 1)); }
  // A socket's ID has its group in the high byte and its index in the low byte. This is the side
  // on which the card's signal returns to the console.
  static uint16_t AMMIn(int Index) { return uint16_t((RackInputSocketGroup(kRack) << 8) | Index); }
  // 0x3200 adds 50 to the group in the high byte: input group 30 becomes output group 80 with the
  // same index. This is the side that feeds the card.
  static uint16_t AMMOut(int Index) { return uint16_t(AMMIn(Index) + 0x3200); }
  // A route is kept as a bit pattern inside a float, with the source's ID in the upper 16 bits.
  // The bits must be taken as they are, not converted as a number: 0x01000000 gives ID 0x0100, and
  // 0 means no route.
  static uint16_t RouteOf(const tController* c) { return uint16_t(uint32_t(FloatBits(c->OutputValue)) >> 16); }
  // What feeds the AMM channel, read at the card's own output socket. This proves a route reached
  // the card and not just the insert's send control.
  static uint16_t SourceOf(int Index) {
    return RouteOf(OutputSocketOf(TheConsole->FindChannelID(AMMOut(Index)))->SourceRouteControl);
  }
  std::vector<std::string> boxes;
  // Command, sub command, index and value of each panel command passed to the peers, in the order
  // sent.
  std::vector<std::tuple<uint16_t, uint16_t, int32_t, int32_t>> peers;
  // The control that holds the touch-turn now, null when none does.
  tIndicator32* target = nullptr;
};

// The cases form one sequence: each starts from the panel and the last used rack that the case
// before left behind, so they can't be reordered or run alone.
TEST_F(AMMPanel, TheCommandsOpenCloseAndMoveThePanel) {
  struct Case {
    const char* what;
    uint16_t sub;
    int rack, value;
    int shown;  // the rack shown afterwards, -1 none
  };
  // In the sub 1 cases the rack is the low half and the channel the high half, as the shift binds
  // before the or. Channel 0x0105 opened the panel, so the hide from 0x0106 is ignored and only
  // the one from 0x0105 closes it.
  const Case cases[] = {
      {"toggle opens on the lowest mixer rack", 0, 0, -1, kRack},
      {"toggle closes", 0, 0, -1, -1},
      {"open on the other card", 0, kOtherRack, 1, kOtherRack},
      {"open on a given rack closes the panel of another", 0, kRack, 1, kRack},
      {"rack 0 takes the rack last used", 0, 0, 0, -1},
      {"rack 0 reopens the rack last used", 0, 0, 1, kRack},
      {"close when on top", 0, 0, 2, -1},
      {"a channel's insert display shows the panel", 1, kOtherRack | 0x0105 << 16, 1, kOtherRack},
      {"another channel's hide leaves it", 1, 0x0106 << 16, 0, kOtherRack},
      {"its own channel's hide closes it", 1, 0x0105 << 16, 0, -1},
  };
  for (const Case& c : cases) {
    Run(c.rack, c.value, c.sub);
    sys::ProcessMessages();
    if (c.shown < 0) {
      EXPECT_EQ(AMMControlForm, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(AMMControlForm, nullptr) << c.what;
    EXPECT_EQ(AMMControlForm->nRack, c.shown) << c.what;
  }
  EXPECT_TRUE(boxes.empty());
  ASSERT_FALSE(peers.empty());
  // The operator's toggle was rack 0, value -1, yet the peers receive rack 2, value 1. They get
  // the outcome, so a peer whose panel is in another state doesn't toggle the wrong way.
  EXPECT_EQ(peers.front(), std::make_tuple(uint16_t(2030), uint16_t(0), int32_t(kRack), int32_t(1))) << "peers follow";
}

TEST_F(AMMPanel, WithoutAMixerCardNothingOpensAndNothingGoesToPeers) {
  // Rack 7 was never given a mixer card in SetUp.
  Run(kRack + 5, 1);
  EXPECT_EQ(AMMControlForm, nullptr);
  EXPECT_EQ(boxes, std::vector<std::string>{"Cannot find a KCI AMM card"});
  EXPECT_TRUE(peers.empty());
}

TEST_F(AMMPanel, StripsStandOnTheCardsSocketsAndShowItsShareMeters) {
  Run(kRack, 1);
  ASSERT_NE(AMMControlForm, nullptr);
  int strips = 0;
  // Places without a strip are passed over; the strips found must still carry socket indexes 0, 1,
  // 2 and so on without a gap.
  for (TAMMSocketForm* s : AMMControlForm->Channels) {
    if (!s) continue;
    EXPECT_EQ(s->SocketIndex(), strips++);
  }
  EXPECT_EQ(strips, 64);
  ASSERT_NE(AMMControlForm->Channels[6], nullptr);
  EXPECT_EQ(AMMControlForm->Channels[6]->SocketNumberLabel->Caption(), "07");
  EXPECT_EQ(AMMControlForm->MasterChannels[1]->GroupLabel->Caption(), "B");
  EXPECT_EQ(AMMControlForm->MasterChannels[0]->FloorLabel->Caption(), "A floor");
  // A share meter from the card reaches its strip; small shares show at
  // the meter's least lit step.
  const int untouched = AMMControlForm->Channels[8]->AMMShareMeter->Value();
  CreateKCISlotMessageHandler();
  KCISlotMessageHandler->ReceiveKCIAMMShareMeter(kRack, 6, 90);
  KCISlotMessageHandler->ReceiveKCIAMMShareMeter(kRack, 7, 3);
  ShowChanges();
  EXPECT_EQ(AMMControlForm->Channels[6]->AMMShareMeter->Value(), 90);
  EXPECT_EQ(AMMControlForm->Channels[7]->AMMShareMeter->Value(), 14);
  EXPECT_EQ(AMMControlForm->Channels[8]->AMMShareMeter->Value(), untouched);
  // The card coming on line: the caption drops "not connected".
  EXPECT_NE(AMMControlForm->Title().find(" - not connected"), std::string::npos) << AMMControlForm->Title();
  // The flag goes in before the notice, because the notice carries only the rack number and not
  // its new state.
  RackTable[kRack].Flags |= RackFlag::Answers;
  TheConsole->NotifyKCIAMMOnline(kRack);
  EXPECT_EQ(AMMControlForm->Title().find("not connected"), std::string::npos) << AMMControlForm->Title();
}

TEST_F(AMMPanel, TouchedWeightsTakeTheTouchTurnAndMoveTogether) {
  Run(kRack, 1);
  TAMMControlForm& f = *AMMControlForm;
  // Weights move along this table and not by a fixed amount, so the test starts them on known
  // entries and expects results by entry: 100 and 3 steps give lut[103]. Input 0's table is taken
  // to serve the other inputs too.
  const tResponseLUT& lut = *In(0).WeightControl->Lib->ResponseLUT;
  for (int i : {1, 4, 9}) In(i).WeightControl->SetFromSurfaceNow(false, lut[100]);
  // Three steps from 253 would be 256, one past the last entry, which makes this the input that
  // shows the limit.
  In(4).WeightControl->SetFromSurfaceNow(false, lut[253]);
  // "single" is pressed at start: a second touch moves the assignment.
  Touch(*f.Channels[1], f.Channels[1]->AMMWeightKnob);
  EXPECT_EQ(target, f.TouchTurnRotary) << "an assignment takes the touch-turn";
  EXPECT_EQ(f.Channels[1]->AMMWeightKnob->GlyphIndex(), 2);
  Touch(*f.Channels[4], f.Channels[4]->AMMWeightKnob);
  // Strip 4 replaced strip 1 instead of joining it.
  EXPECT_EQ(AMMWeightAssignments().Indices(), std::vector<int>{4});
  // "all" off "single": the assignments add up.
  f.AssignSingleButton->SetValue(0);
  f.AssignSingleButton->OnChange(f.AssignSingleButton);
  // Strip 4 is still assigned from the "single" part, so this touch takes it out and leaves none.
  // The loop further down can then add all three from an empty start.
  Touch(*f.Channels[4], f.Channels[4]->AMMWeightKnob);
  EXPECT_EQ(target, nullptr) << "the last one leaving lets the touch-turn go";
  for (int i : {1, 4, 9}) Touch(*f.Channels[size_t(i)], f.Channels[size_t(i)]->AMMWeightKnob);
  EXPECT_EQ(AMMWeightAssignments().Indices(), (std::vector<int>{1, 4, 9}));
  EXPECT_TRUE(f.AssignClearButton->Enabled());
  EXPECT_TRUE(f.NumKeyboardButton->Visible()) << "the keypad stands in for the safes while any is assigned";
  EXPECT_FALSE(f.SafeAllButton->Visible());
  Turn(3);
  EXPECT_EQ(In(1).WeightControl->NextValue, lut[103]);
  EXPECT_EQ(In(9).WeightControl->NextValue, lut[103]);
  EXPECT_EQ(In(4).WeightControl->NextValue, lut[255]) << "held at the table's end";
  EXPECT_EQ(In(2).WeightControl->NextValue, 0.0f) << "not assigned";
  // Back in the middle, the next turn is again measured from 128 and has room both ways.
  EXPECT_EQ(f.TouchTurnRotary->Value(), 128) << "the rotary rests again";
  // The switch cycles every assigned group none, A, B, none.
  for (int g : {1, 2, 0}) {
    f.TouchTurnSwitch->OnTouch(f.TouchTurnSwitch);
    // The group is stored as a number in a float: 0 none, 1 A, 2 B. The inputs start at none, so
    // three touches pass through 1 and 2 and return to 0.
    for (int i : {1, 4, 9}) EXPECT_EQ(In(i).ABGroupControl->NextValue, float(g)) << "input " << i;
  }
  // The clear key blinks with the main form's phase while it is usable.
  ASSERT_TRUE(ScreenLayerHooks.FlashAMMPanel);
  ScreenLayerHooks.FlashAMMPanel(true);
  EXPECT_EQ(f.AssignClearButton->Value(), 1);
  ScreenLayerHooks.FlashAMMPanel(false);
  EXPECT_EQ(f.AssignClearButton->Value(), 0);
  // "clear" ends them all.
  f.AssignClearButton->SetValue(1);
  f.AssignClearButton->OnChange(f.AssignClearButton);
  EXPECT_TRUE(AMMWeightAssignments().Empty());
  EXPECT_EQ(target, nullptr);
  EXPECT_FALSE(f.AssignClearButton->Enabled());
  EXPECT_TRUE(f.SafeAllButton->Visible());
}

// No weight is assigned here, so the key acts on its own strip alone; the neighbour at index 6
// shows nothing else was touched.
TEST_F(AMMPanel, AGroupKeyOfAnUnassignedStripSetsOnlyItsOwnGroup) {
  Run(kRack, 1);
  TAMMSocketForm& s = *AMMControlForm->Channels[5];
  s.GroupBButton->SetValue(1);
  s.GroupBButton->OnChange(s.GroupBButton);
  EXPECT_EQ(In(5).ABGroupControl->NextValue, 2.0f);
  EXPECT_EQ(In(6).ABGroupControl->NextValue, 0.0f);
}

TEST_F(AMMPanel, AMastersResetAsksAndTakesOnlyItsGroup) {
  Run(kRack, 1);
  // One input without a group, one in A and two in B, so B's reset must change inputs 2 and 3 and
  // leave 0 and 1 at -12.
  const int groups[] = {0, 1, 2, 2};
  for (int i = 0; i < 4; ++i) {
    In(i).ABGroupControl->SetFromSurfaceNow(false, float(groups[i]));
    In(i).WeightControl->SetFromSurfaceNow(false, -12.0f);
  }
  TAMMMasterForm& b = *AMMControlForm->MasterChannels[1];
  // The refusal comes first because it must leave the weights at -12 for the accepted pass to
  // start from.
  for (bool yes : {false, true}) {
    b.ResetWeightsButton->SetValue(1);
    b.ResetWeightsButton->OnChange(b.ResetWeightsButton);
    ASSERT_NE(b.ConfirmForm, nullptr);
    // Only the first 22 characters are compared, exactly the length of the expected text; what
    // follows it is left open.
    EXPECT_EQ(b.ConfirmForm->MessageLines().front().substr(0, 22), "All channels in Group ");
    tConfirmForm* box = b.ConfirmForm;
    box->ButtonChange(yes ? box->YesButton : box->NoButton);
    sys::ProcessMessages();
    // The key comes back up whatever the answer, so it can be pressed again on the next pass.
    EXPECT_EQ(b.ResetWeightsButton->Value(), 0);
    const float expected[] = {-12, -12, yes ? 0.0f : -12, yes ? 0.0f : -12};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(In(i).WeightControl->NextValue, expected[i]) << "input " << i << (yes ? " yes" : " no");
  }
}

TEST_F(AMMPanel, SlotKeysMoveToTheOtherCardOrGoDark) {
  Run(kRack, 1);
  EXPECT_EQ(AMMControlForm->KCI1Button->Value(), 1);
  EXPECT_TRUE(AMMControlForm->KCI2Button->Enabled());
  AMMControlForm->KCI2Button->SetValue(1);
  AMMControlForm->KCI2Button->OnChange(AMMControlForm->KCI2Button);
  sys::ProcessMessages();
  ASSERT_NE(AMMControlForm, nullptr);
  EXPECT_EQ(AMMControlForm->nRack, kOtherRack);
  EXPECT_EQ(AMMControlForm->KCI2Button->Value(), 1);
  // Slot 0 holds another card now: its key goes dark.
  RackTable[kRack].RackType = 1;
  AMMControlForm->KCI1Button->SetValue(1);
  AMMControlForm->KCI1Button->OnChange(AMMControlForm->KCI1Button);
  EXPECT_EQ(AMMControlForm->nRack, kOtherRack);
  EXPECT_EQ(AMMControlForm->KCI1Button->Value(), 0);
  EXPECT_FALSE(AMMControlForm->KCI1Button->Enabled());
  // The rack table is shared beyond this test, so the entry is put back.
  RackTable[kRack].RackType = kAMMCardRack;
}

TEST_F(AMMPanel, TheAudioIOPanelsKeyOpensAndFollowsThePanel) {
  auto* io = new TAudioIOForm(nullptr);
  // The global pointer is set by hand because the form is made directly here; it is how the mixer
  // panel's opening and closing can reach this form's key.
  AudioIOForm = io;
  io->FormCreate();
  io->ChangePort(kRack);
  ASSERT_TRUE(io->AMMControlButton->Visible());
  io->AMMControlButton->SetValue(1);
  io->AMMControlButton->OnChange(io->AMMControlButton);
  ASSERT_NE(AMMControlForm, nullptr);
  EXPECT_EQ(AMMControlForm->nRack, kRack);
  Run(kRack, 0);
  EXPECT_EQ(io->AMMControlButton->Value(), 0) << "the panel's close releases the key";
  Run(kRack, 1);
  EXPECT_EQ(io->AMMControlButton->Value(), 1) << "the panel's opening presses it";
  // The mixer panel goes first and its posted messages are run while the Audio I-O form still
  // exists. The global is cleared before the delete so that nothing follows it to a freed form.
  Run(kRack, 0);
  sys::ProcessMessages();
  AudioIOForm = nullptr;
  delete io;
}

TEST_F(AMMPanel, ARackThatChangesTypeOrGoesClosesItsPanelOnly) {
  Run(kRack, 1);
  // Removing rack 3 must leave the panel of rack 2 alone; only the type change of its own rack
  // closes it.
  RemoveAudioPortCommand(kOtherRack, false);
  ASSERT_NE(AMMControlForm, nullptr) << "another rack went";
  AudioRackTypeCommand(kRack, 1, false);
  EXPECT_EQ(AMMControlForm, nullptr);
}

TEST_F(AMMPanel, TheRoutingPopupInsertsARunOfChannelsIntoTheAMMChannels) {
  Run(kRack, 1);
  TAMMControlForm& f = *AMMControlForm;
  TAMMRoutingForm& popup = Popup(4);
  EXPECT_EQ(popup.Title(), "AMM Routing");
  EXPECT_EQ(popup.SelectLabel->Caption(), "Select channel to insert AMM 5");
  EXPECT_EQ(popup.ClearLabel->Caption(), "from AMM 5");
  EXPECT_TRUE(f.Channels[4]->RouteChannelBevel->Visible()) << "the served strip is marked";
  // One entry per channel, not per signal: the stereo input is a single line although it takes two
  // AMM channels.
  ASSERT_EQ(popup.ChannelButtonListFrame->SelectList.size(), 5u);
  EXPECT_EQ(popup.ChannelButtonListFrame->SelectList[2].Caption, "3. " + Input(2)->Title());
  // Beside the name, on the panel.
  tKXLabel32* name = f.Channels[4]->RouteChannelLabel;
  EXPECT_EQ(popup.Left(), f.Channels[4]->Left() + name->Left() + name->Width() + 1);
  EXPECT_EQ(popup.Top(), f.Channels[4]->Top() + name->Top() - 1);
  // Three channels from the second: mono, stereo, mono.
  popup.ChannelCountLabel->SetValue(3);
  EXPECT_EQ(popup.ChannelCount, 3);
  Choose(popup, 1);
  sys::ProcessMessages();
  EXPECT_EQ(AMMRoutingForm, nullptr) << "free channels are routed at once";
  EXPECT_FALSE(f.Channels[4]->RouteChannelBevel->Visible());
  // The run starts at AMM index 4 with a mono channel; the stereo one takes 5 and 6, so the next
  // mono lands on 7. The first free index is then 8.
  const int firstAMM[] = {4, 5, 7};
  for (int i = 0; i < 3; ++i) {
    tInsertModule& b = InsertB(1 + i);
    const std::string what = "input " + std::to_string(2 + i);
    // The insert sends to the card's output socket and returns from the input socket of the same
    // index, so the signal passes through one AMM channel and back.
    EXPECT_EQ(RouteOf(b.SendRouteControl), AMMOut(firstAMM[i])) << what;
    EXPECT_EQ(RouteOf(b.ReturnRouteControl), AMMIn(firstAMM[i])) << what;
    EXPECT_EQ(b.SwitchControl->OutputValue, 1.0f) << what;
    EXPECT_EQ(b.PositionControl->OutputValue, 0.0f) << what << " post-fade";
    EXPECT_EQ(b.MonoToStereoControl->OutputValue, 1.0f) << what;
    EXPECT_EQ(SourceOf(firstAMM[i]), Input(1 + i)->ID()) << what << " reaches the card";
  }
  EXPECT_EQ(SourceOf(6), Input(2)->ID()) << "the stereo channel's second leg";
  EXPECT_EQ(SourceOf(8), 0) << "the run ends";
  // The input before the chosen one keeps its insert free.
  EXPECT_EQ(RouteOf(InsertB(0).SendRouteControl), 0);
  // The strip names the channel sent into the AMM channel and the channel
  // that takes its return.
  ShowChanges();
  EXPECT_EQ(f.Channels[4]->RouteChannelLabel->Caption(), Input(1)->Title());
  EXPECT_EQ(f.Channels[4]->RouteChannelNumberLabel->Caption(), ChannelShortName(1) + " 2");
  EXPECT_EQ(f.Channels[7]->RouteChannelNumberLabel->Caption(), ChannelShortName(1) + " 4");
  EXPECT_EQ(f.Channels[8]->RouteChannelNumberLabel->Caption(), "");
}

TEST_F(AMMPanel, TheRoutingPopupAsksBeforeOverwritingRoutes) {
  Run(kRack, 1);
  // Sets the stage for the questions: input 1 goes through AMM 10, so that AMM channel and insert
  // B of input 1 are the only ones in use.
  Choose(Popup(9), 0);
  sys::ProcessMessages();
  ASSERT_EQ(SourceOf(9), Input(0)->ID());
  struct Case {
    const char* what;
    int strip, entry, count;
    std::string question;
  };
  // Each case meets just one conflict. Strip 8 with two mono inputs takes AMM indexes 8 and 9, of
  // which 9 is used; strip 20 is free, so there only input 1's insert stands in the way.
  const Case cases[] = {
      {"an AMM channel in use", 9, 3, 1, "This AMM channel is already in use"},
      {"AMM channels in use", 8, 3, 2, "Some AMM channels in this range are already in use"},
      {"an insert in use", 20, 0, 1, "Insert B on this channel is already in use"},
      {"inserts in use", 20, 0, 2, "Insert B is already in use on some channels in this range"},
  };
  for (const Case& c : cases) {
    TAMMRoutingForm& popup = Popup(c.strip);
    // The count is typed before the pick, because picking acts at once with the count as it
    // stands.
    Type(popup.ChannelCountLabel, std::to_string(c.count));
    Choose(popup, c.entry);
    ASSERT_NE(popup.ConfirmForm, nullptr) << c.what;
    EXPECT_EQ(popup.ConfirmForm->MessageLines().front(), c.question + ".") << c.what;
    Answer(popup.ConfirmForm, false);
    // The refused entry is unselected again and the popup stays open, ready for another choice.
    EXPECT_EQ(popup.ChannelButtonListFrame->SelectIndex, -1) << c.what;
    EXPECT_EQ(SourceOf(9), Input(0)->ID()) << c.what << ": a refusal changes nothing";
    EXPECT_EQ(RouteOf(InsertB(0).SendRouteControl), AMMOut(9)) << c.what;
    EXPECT_EQ(RouteOf(InsertB(3).SendRouteControl), 0) << c.what;
  }
  // Overwriting: the old insert goes back to direct and AMM 10 takes input 4.
  TAMMRoutingForm& popup = Popup(9);
  Type(popup.ChannelCountLabel, "1");
  Choose(popup, 3);
  Answer(popup.ConfirmForm, true);
  EXPECT_EQ(AMMRoutingForm, nullptr);
  EXPECT_EQ(SourceOf(9), Input(3)->ID());
  EXPECT_EQ(RouteOf(InsertB(3).ReturnRouteControl), AMMIn(9));
  EXPECT_EQ(InsertB(0).SwitchControl->OutputValue, 0.0f) << "the insert that lost its AMM channel is out";
  EXPECT_EQ(RouteOf(InsertB(0).SendRouteControl), 0);
  EXPECT_EQ(RouteOf(InsertB(0).ReturnRouteControl), 0);
}

TEST_F(AMMPanel, ClearFreesTheServedAMMChannelOrAsksForSeveral) {
  Run(kRack, 1);
  {
    // The block limits the reference, since the popup it names is gone once the routing is done.
    TAMMRoutingForm& popup = Popup(0);
    Type(popup.ChannelCountLabel, "5");
    Choose(popup, 0);
    sys::ProcessMessages();
  }
  // Five channels from AMM 1 fill six AMM channels: mono on 0 and 1, stereo on 2 and 3, mono on 4
  // and 5. Input 5 on index 5 therefore proves the whole run went in.
  ASSERT_EQ(SourceOf(5), Input(4)->ID());
  // One socket: no question.
  TAMMRoutingForm& one = Popup(1);
  one.ClearButton->SetValue(1);
  one.ClearButton->OnChange(one.ClearButton);
  sys::ProcessMessages();
  EXPECT_EQ(AMMRoutingForm, nullptr);
  EXPECT_EQ(SourceOf(1), 0);
  EXPECT_EQ(InsertB(1).SwitchControl->OutputValue, 0.0f);
  EXPECT_EQ(RouteOf(InsertB(1).ReturnRouteControl), 0);
  EXPECT_EQ(SourceOf(0), Input(0)->ID()) << "only the served one";
  // Several with routes: asked; a refusal keeps them.
  for (bool yes : {false, true}) {
    // Three sockets from index 2 cover both legs of the stereo channel and input 4; index 5 lies
    // just past them and has to keep its route.
    TAMMRoutingForm& popup = Popup(2);
    Type(popup.SocketCountLabel, "3");
    popup.ClearButton->SetValue(1);
    popup.ClearButton->OnChange(popup.ClearButton);
    ASSERT_NE(popup.ConfirmForm, nullptr);
    EXPECT_EQ(popup.ConfirmForm->MessageLines().front(), "Confirm remove all routing to and from these AMM sockets?");
    Answer(popup.ConfirmForm, yes);
    for (int amm : {2, 3, 4}) EXPECT_EQ(SourceOf(amm) != 0, !yes) << "AMM " << amm + 1 << (yes ? " yes" : " no");
    if (!yes) {
      EXPECT_EQ(popup.ClearButton->Value(), 0);
      // A refusal leaves the popup open, so it is closed here and the accepted pass starts with a
      // fresh one.
      popup.ClosePopup();
      sys::ProcessMessages();
    }
  }
  EXPECT_EQ(SourceOf(5), Input(4)->ID()) << "beyond the count";
  EXPECT_EQ(AMMRoutingForm, nullptr);
}

TEST_F(AMMPanel, TheRoutingCountsStayInTheirRanges) {
  Run(kRack, 1);
  // Strip 59 has 64 - 59 = 5 sockets up to the card's end, itself included, and the console has
  // five inputs, so both counts stop at 5.
  TAMMRoutingForm& popup = Popup(59);
  struct Case {
    tKXLabel32* label;
    const char* typed;
    int expected;
  };
  // The order counts: text that isn't a number keeps the value before it. "x" therefore leaves the
  // 3 just typed, and "2a" leaves the 5 that "64" was cut to, not 2.
  const Case cases[] = {
      {popup.SocketCountLabel, "99", 5},  {popup.SocketCountLabel, "0", 1},   {popup.SocketCountLabel, "3", 3},
      {popup.SocketCountLabel, "x", 3},   {popup.ChannelCountLabel, "64", 5}, {popup.ChannelCountLabel, "2a", 5},
  };
  for (const Case& c : cases) {
    Type(c.label, c.typed);
    EXPECT_EQ(c.label == popup.SocketCountLabel ? popup.SocketCount : popup.ChannelCount, c.expected) << c.typed;
    EXPECT_EQ(c.label->Caption(), std::to_string(c.expected)) << c.typed;
  }
  // The indicator gives the touch-turn to its count; a second touch on the
  // label types it.
  popup.SocketCountIndicator->OnTouch(popup.SocketCountIndicator);
  EXPECT_EQ(target, popup.SocketCountLabel);
  EXPECT_FALSE(popup.SocketCountLabel->Editable());
  popup.SocketCountLabel->OnTouch(popup.SocketCountLabel);
  EXPECT_TRUE(popup.SocketCountLabel->Editable());
  // A popup moved to another strip serves that one.
  TAMMRoutingForm& again = Popup(2);
  // The same form is moved, not a second one made, so the earlier reference now serves strip 2 as
  // well.
  EXPECT_EQ(&again, &popup);
  EXPECT_EQ(again.SelectLabel->Caption(), "Select channel to insert AMM 3");
  EXPECT_FALSE(AMMControlForm->Channels[59]->RouteChannelBevel->Visible());
  EXPECT_TRUE(AMMControlForm->Channels[2]->RouteChannelBevel->Visible());
  // The panel's close takes the popup with it.
  Run(kRack, 0);
  sys::ProcessMessages();
  EXPECT_EQ(AMMRoutingForm, nullptr);
}

TEST_F(AMMPanel, LooksAsDesigned) {
  // The knob caps the program makes at its start.
  CreateKnobCapsForm();
  // Set before the panel opens, so that it opens on a card that already answers.
  RackTable[kRack].Flags |= RackFlag::Answers;
  Run(kRack, 1);
  TAMMControlForm& f = *AMMControlForm;
  for (int i = 0; i < 8; ++i) {
    // The groups repeat none, A, B across the eight strips and the weights fall from 0 to -21, so
    // the picture holds a spread of key and knob states.
    In(i).ABGroupControl->SetFromSurfaceNow(false, float(i % 3));
    In(i).WeightControl->SetFromSurfaceNow(false, float(-3 * i));
  }
  Touch(*f.Channels[2], f.Channels[2]->AMMWeightKnob);
  CreateKCISlotMessageHandler();
  for (int i = 0; i < 8; ++i) KCISlotMessageHandler->ReceiveKCIAMMShareMeter(kRack, i, 20 * i);
  // The share values, 0 to 140 in steps of 20, must reach the meters before the panel is painted.
  ShowChanges();
  f.ShowConnected(true);
  f.PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(f.Surface(), "tests/screens/io/reference", "amm_panel"));
}

TEST_F(AMMPanel, TheRoutingPopupLooksAsDesigned) {
  Run(kRack, 1);
  TAMMRoutingForm& popup = Popup(11);
  popup.ChannelCountLabel->SetValue(2);
  // The popup is drawn on the panel, which holds it.
  TAMMControlForm& f = *AMMControlForm;
  f.PaintAll();
  // Just the popup's area is cut out, so a change elsewhere on the panel doesn't fail this
  // picture.
  gfx::TBitmap32 shown(popup.Width(), popup.Height());
  for (int y = 0; y < popup.Height(); ++y)
    for (int x = 0; x < popup.Width(); ++x)
      shown.Bits()[y * popup.Width() + x] = f.Surface().Bits()[(popup.Top() + y) * f.Surface().Width() + popup.Left() + x];
  EXPECT_TRUE(testsupport::MatchesReference(shown, "tests/screens/io/reference", "amm_routing"));
}

}  // namespace
