// The rack panel through its two commands as the main menu and a channel's
// rack display send them: toggled open and shut, opened on a rack channel
// and closed only by the opener that opened it, a linked pair shown through
// its even half, each step passed on to the mirrored consoles.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "FennikRackEngineSupport.h"
#include "console/ConfirmForms.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/lib/FiFo.h"
#include "core/lib/Log.h"
#include "core/model/Controller.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SoloModule.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/processing/FennikRackChannelForms.h"
#include "screens/processing/FennikRackPanel.h"
#include "screens/processing/PresetsPanel.h"
#include "screens/processing/pellark/VornePanels.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/ListForms.h"
#include "ui/kit/Meters32.h"
#include "support/ReferenceImage.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

namespace {

using Sent = std::tuple<uint16_t, int32_t, int32_t>;

// Fixture that opens the panel on a bare 1024 by 768 form standing in screen slot 0. Each panel
// command passed on under id 445 is kept in sent as (sub, index, value); the id and the closing
// bool are dropped, so a test compares whole sequences in order.
class FennikRackPanel : public moduletest::FennikRackEngine {
protected:
  // The base brings up the racks first, and the form has to be in ScreenForms[0] before any
  // command opens the panel, since the panel takes its parent from there.
  void SetUp() override {
    FennikRackEngine::SetUp();
    RegisterFennikRackPanelCommands();
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    // The slot is global, so whatever held it is remembered here and put back in TearDown.
    savedScreen = ScreenForms[0];
    ScreenForms[0] = screen.get();
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool) {
      if (id == 445) sent.emplace_back(sub, index, value);
    };
  }
  // The order matters: the panel is a child of the screen form, so it is closed and its queued
  // messages run while that form still lives. Then the slot is given back, and after that the form
  // is destroyed.
  void TearDown() override {
    // This option is global and outlives the panel. Left true, it would make the next test's panel
    // open with the touch-turn key lit instead of the faders key.
    ConsoleOptions.FennikRackUsesTouchTurn = false;
    if (FennikRackForm) FennikRackForm->FormClose();
    sys::ProcessMessages();
    ScreenForms[0] = savedScreen;
    screen.reset();
    FennikRackEngine::TearDown();
  }
  // Runs one panel command through the registry. For the view command Value is 1 to open, 0 to
  // close and -1 to toggle. For the display command Index is the opener and Value the rack counted
  // from 1, with 0 meaning the opener lets go.
  static void Run(uint16_t Sub, int32_t Index, int32_t Value) {
    CommandList->Execute(fennikcmd::kGroup, Sub, Index, Value, true);
  }

  // A finger on a panel key and off again.
  static void Press(tKXButton32* Key) {
    Key->Touch(1, 1);
    Key->Release();
  }
  // The queued changes taken, and shown on the screen objects that follow
  // them, as the GUI thread's service does.
  static void ShowChanges() {
    // Has to run before the queue is read. Tests call ShowChanges between changing a controller
    // and looking at a key or caption, because the screen objects are told of the change here and
    // not when the value is set.
    ServiceRTControls();
    tRTControl* c = nullptr;
    while (ChangedQueue().Retrieve(c)) {
      if (!c) continue;
      // Counted down so that a tally which takes itself off the list while being told does not
      // shift the entries still to be visited.
      for (int i = c->Tallys.Count() - 1; i >= 0; --i)
        if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
      // Cleared after the loop, so the tallies are called while the control's pending changes are
      // still marked.
      c->Changes = 0;
    }
  }
  // The listen destination of every rack channel, when all agree; -1 when not.
  int ListenDestination() const {
    // The start value -2 means no rack has been read yet, which keeps it apart from -1 for
    // disagreement. Racks at 3, 3, 2 set v to 3 and then return -1 at the third; an empty group
    // would return -2.
    int v = -2;
    for (int i = 0; i < group->Count(); ++i) {
      // Rounded to a whole number so that racks are compared by destination: 0 destructive, 1 Solo
      // 1, 2 Solo 2, 3 both buses.
      const int r = int(std::lround(RackModule(Rack(i))->FindController(0, fr::ListenDest)->OutputValue));
      if (v == -2) v = r;
      if (r != v) return -1;
    }
    return v;
  }
  // Destructive, Solo 1, Solo 2 lit.
  static std::vector<int> ListenKeys() {
    // Read from the keys and not from the racks, so a test can check both sides. Destination 3
    // shows here as {0, 1, 1} and destination 0 as {1, 0, 0}.
    return {FennikRackForm->DestructiveListenButton->Value(), FennikRackForm->Solo1ListenButton->Value(),
            FennikRackForm->Solo2ListenButton->Value()};
  }

  std::unique_ptr<ui::TForm> screen;
  // Not owned, merely held until TearDown; the form made by the fixture is the one the unique_ptr
  // destroys.
  ui::TCustomForm* savedScreen = nullptr;
  std::vector<Sent> sent;
};

TEST_F(FennikRackPanel, TheMenuCommandTogglesThePanelThatListsEveryRackChannel) {
  // A toggle is passed on as the state it led to, not as a toggle: -1 on a shut panel leaves as
  // {0, 0, 1}. A mirrored console whose panel was already open therefore stays in step.
  Run(fennikcmd::kView, 0, -1);
  ASSERT_NE(FennikRackForm, nullptr);
  EXPECT_EQ(FennikRackForm->Title(), "Fennik Rack");
  EXPECT_EQ(FennikRackForm->Parent(), screen.get());
  const auto& list = FennikRackForm->ButtonListFrame->SelectList;
  ASSERT_EQ(int(list.size()), group->Count());
  for (int i = 0; i < group->Count(); ++i) {
    EXPECT_EQ(list[size_t(i)].Caption, std::to_string(Rack(i)->DataRec.nLogicalChannel) + ". " + Rack(i)->Title());
    // List IDs count from 1 while racks count from 0, so rack 3 is entry ID 4. The display command
    // uses the same count, which leaves 0 free to mean closing.
    EXPECT_EQ(list[size_t(i)].ID, i + 1);
  }
  // A touch on a list entry shows that rack channel with its type, through
  // the display command passed to the peers.
  Press(FennikRackForm->ButtonListFrame->SelectButtons[3]);
  EXPECT_EQ(FennikRackForm->Channel, Rack(3));
  EXPECT_EQ(FennikRackForm->TypeNameLabel->Caption(), "Torvel 6");
  EXPECT_EQ(FennikRackForm->ButtonListFrame->SelectedID(), 4);
  EXPECT_EQ(FennikRackForm->ButtonListFrame->SelectButtons[3]->Value(), 1);
  // The first entry is the toggle, sent as an open. The second is the list press, sent as a
  // display with opener 0 and rack ID 4.
  EXPECT_EQ(sent, (std::vector<Sent>{{0, 0, 1}, {1, 0, 4}}));
  // A press on the lit entry leaves it lit.
  Press(FennikRackForm->ButtonListFrame->SelectButtons[3]);
  EXPECT_EQ(FennikRackForm->ButtonListFrame->SelectButtons[3]->Value(), 1);
  EXPECT_EQ(FennikRackForm->Channel, Rack(3));
  // Drops what the presses so far have sent, so that the sequence checked at the end starts with
  // the closing toggle.
  sent.clear();

  Run(fennikcmd::kView, 0, -1);
  EXPECT_EQ(FennikRackForm, nullptr);
  // Open and close again: the second open is not a toggle.
  Run(fennikcmd::kView, 0, 1);
  Run(fennikcmd::kView, 0, 1);
  EXPECT_NE(FennikRackForm, nullptr);
  Run(fennikcmd::kView, 0, 0);
  EXPECT_EQ(FennikRackForm, nullptr);
  // One entry for each of the four commands: the toggle that closed, the two opens and the close.
  // The second open is passed on even though the panel was already there.
  EXPECT_EQ(sent, (std::vector<Sent>{{0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}}));
}

TEST_F(FennikRackPanel, ARackDisplayOpensOnItsChannelAndOnlyItsOpenerClosesIt) {
  // The type is changed before the panel exists, so the display has to pick up Quilla when it
  // opens and not through a later update. The index counts from 0 here, so 5 is the rack that
  // display value 6 shows.
  ChangeFennikRackType(nullptr, fennikcmd::kChangeType, 5, 1, false);
  ASSERT_EQ(Rack(5)->FennikRackType(), 1);
  Run(fennikcmd::kDisplay, 7, 6);
  ASSERT_NE(FennikRackForm, nullptr);
  EXPECT_EQ(FennikRackForm->Channel, Rack(5));
  // The opener's number is kept on the panel; a later let-go is compared with it to decide whether
  // the panel closes.
  EXPECT_EQ(FennikRackForm->SoloedChannelOpened, 7);
  EXPECT_EQ(FennikRackForm->TypeNameLabel->Caption(), "Quilla 6");
  EXPECT_EQ(FennikRackForm->ButtonListFrame->SelectedID(), 6);

  // Another opener's let-go leaves it; a rack index past the rack shows nothing new.
  Run(fennikcmd::kDisplay, 9, 0);
  ASSERT_NE(FennikRackForm, nullptr);
  // Rack values count from 1, so Count() + 1 is the first one past the last rack.
  Run(fennikcmd::kDisplay, 7, group->Count() + 1);
  EXPECT_EQ(FennikRackForm->Channel, Rack(5));

  Run(fennikcmd::kDisplay, 7, 0);
  EXPECT_EQ(FennikRackForm, nullptr);
  // The open is passed on as the display, the close as the panel's own close.
  EXPECT_EQ(sent, (std::vector<Sent>{{1, 7, 6}, {1, 7, group->Count() + 1}, {0, 7, 0}}));
}

TEST_F(FennikRackPanel, APanelOpenedFromTheMenuIsNotClosedByARackDisplay) {
  Run(fennikcmd::kView, 0, 1);
  Run(fennikcmd::kDisplay, 7, 3);
  ASSERT_NE(FennikRackForm, nullptr);
  EXPECT_EQ(FennikRackForm->Channel, Rack(2));
  // Opener 0 stands for the menu. The display from 7 changed the shown rack without taking the
  // panel over, so the let-go from 7 finds no match and the panel stays.
  EXPECT_EQ(FennikRackForm->SoloedChannelOpened, 0);
  Run(fennikcmd::kDisplay, 7, 0);
  EXPECT_NE(FennikRackForm, nullptr);
}

TEST_F(FennikRackPanel, ALinkedPairIsShownThroughItsEvenHalf) {
  Run(fennikcmd::kView, 0, 1);
  ASSERT_NE(FennikRackForm, nullptr);
  // Both halves are marked straight in their records. Racks 2 and 3 form a pair because the even
  // index comes first.
  Rack(2)->DataRec.GangMember = 1;
  Rack(3)->DataRec.GangMember = 1;
  TButtonListFrame& list = *FennikRackForm->ButtonListFrame;
  // The odd half pressed in the list: the even half shows, both entries lit.
  Press(list.SelectButtons[3]);
  EXPECT_EQ(FennikRackForm->Channel, Rack(2));
  EXPECT_TRUE(list.MultiSelect);
  // The selected ID counts from 1 and the bits of MultiSelectSet from 0, so rack 2 is ID 3 but bit
  // 2.
  EXPECT_EQ(list.SelectedID(), 3);
  EXPECT_TRUE(list.MultiSelectSet.test(2) && list.MultiSelectSet.test(3));
  EXPECT_EQ(list.MultiSelectSet.count(), 2u);
  EXPECT_EQ(list.SelectButtons[2]->Value(), 1);
  EXPECT_EQ(list.SelectButtons[3]->Value(), 1);
  // Unlinked, the odd half shows itself, alone in the list.
  Rack(2)->DataRec.GangMember = 0;
  Rack(3)->DataRec.GangMember = 0;
  // Writing the records tells the panel nothing, so the channel is selected again to have the
  // pairing read afresh.
  FennikRackForm->SetChannelIndex(3);
  EXPECT_EQ(FennikRackForm->Channel, Rack(3));
  EXPECT_FALSE(list.MultiSelect);
  EXPECT_EQ(list.SelectedID(), 4);
  EXPECT_EQ(list.SelectButtons[2]->Value(), 0);
  EXPECT_EQ(list.SelectButtons[3]->Value(), 1);
}

TEST_F(FennikRackPanel, TheListFollowsEveryRacksNameSourceAndSafeWhoeverChangesThem) {
  Run(fennikcmd::kView, 0, 1);
  ASSERT_NE(FennikRackForm, nullptr);
  // A reference into the panel's own list, so each later check sees the entries as they are then.
  // It is good for as long as the panel stays open.
  const auto& entries = FennikRackForm->ButtonListFrame->SelectList;
  // Racks not shown: renamed, fed and made safe from elsewhere.
  Rack(4)->SetChannelName("Vox comp", false, false, false);
  ShowChanges();
  EXPECT_EQ(entries[4].Caption, std::to_string(Rack(4)->DataRec.nLogicalChannel) + ". Vox comp");
  tChannel* input = tConsole::FindGroup(cgInputs1)->Channel(0);
  ASSERT_NE(input, nullptr);
  // A route holds the source channel's ID in its upper 16 bits and the tap in the lower 16, here 0
  // for the output. The shift is done unsigned so that an ID with its top bit set cannot overflow
  // a signed integer.
  RackModule(Rack(5))
      ->FindController(0, fr::SourceRoute)
      ->SetFromSurface(false, modsupport::RouteValue(int32_t(uint32_t(input->ID()) << 16)));
  ShowChanges();
  EXPECT_EQ(entries[5].Caption,
            std::to_string(Rack(5)->DataRec.nLogicalChannel) + ". " + Rack(5)->Title() + " - " + input->Title());
  tController* safe = RackModule(Rack(3))->FindController(0, fr::Safe);
  safe->SetFromSurface(false, 1);
  ShowChanges();
  // An entry without a colour of its own reads as 0, which is neither the safe colour nor white,
  // so a missing colour fails the check too.
  EXPECT_EQ(entries[3].FontColor.value_or(0), 0x8080FF);
  EXPECT_EQ(FennikRackForm->ButtonListFrame->SelectButtons[3]->Font.Color, 0x8080FF);
  // Rack 5 was changed in the same test but not made safe, which shows that the colour belongs to
  // the one entry.
  EXPECT_EQ(entries[5].FontColor.value_or(0), gfx::clWhite);
  safe->SetFromSurface(false, 0);
  ShowChanges();
  EXPECT_EQ(entries[3].FontColor.value_or(0), gfx::clWhite);
  EXPECT_EQ(FennikRackForm->ButtonListFrame->SelectButtons[3]->Font.Color, gfx::clWhite);
  // A type change rebuilds the rack's controllers: the list follows the new
  // ones (and the old ones are let go).
  const int newType = Rack(4)->FennikRackType() == 0 ? 1 : 0;
  ChangeFennikRackType(nullptr, fennikcmd::kChangeType, 4, newType, false);
  ASSERT_EQ(Rack(4)->FennikRackType(), newType);
  // The rename comes after the rebuild, so the caption can follow it only if the list listens to
  // the rack as it is now and not to what it was attached to before.
  Rack(4)->SetChannelName("Lead comp", false, false, false);
  ShowChanges();
  EXPECT_EQ(entries[4].Caption, std::to_string(Rack(4)->DataRec.nLogicalChannel) + ". Lead comp");
}

// Opens the panel as rack display 7, listens to a band on the first solo bus, then lets go as 7.
// In single-solo mode the panel must survive that let-go; otherwise it closes.
TEST_F(FennikRackPanel, ABandListenOnASingleSoloBusKeepsThePanelItsOpenerWouldClose) {
  ASSERT_NE(SoloModules[0], nullptr);
  ASSERT_NE(SoloModules[0]->SoloSingleControl, nullptr);
  struct Case {
    float Single;  // the first solo bus in single-solo mode
    bool StaysOpen;
  };
  for (const Case c : {Case{0, false}, Case{1, true}}) {
    SoloModules[0]->SoloSingleControl->SetOutputValue(true, true, c.Single);
    Run(fennikcmd::kDisplay, 7, 3);
    ASSERT_NE(FennikRackForm, nullptr);
    TFennikRackForm& f = *FennikRackForm;
    ASSERT_EQ(f.SoloedChannelOpened, 7);
    // The band listen has to go to the first solo bus. The key is pressed only when dark, because
    // a press on a lit key beside a lit Solo 2 would take the racks off that bus.
    if (f.Solo1ListenButton->Value() == 0) Press(f.Solo1ListenButton);
    ShowChanges();
    ASSERT_EQ(f.Solo1ListenButton->Value(), 1);
    ASSERT_NE(f.ChannelForm, nullptr);
    Press(f.ChannelForm->BandFrames[1]->BandSoloButton);
    ShowChanges();
    Run(fennikcmd::kDisplay, 7, 0);
    EXPECT_EQ(FennikRackForm != nullptr, c.StaysOpen) << c.Single;
    // A panel that stayed open is closed with the view command, which does not ask who opened it,
    // so that the next case starts without one.
    if (FennikRackForm) Run(fennikcmd::kView, 0, 0);
  }
}

TEST_F(FennikRackPanel, TheTestKeyListsEveryRacksEngineChannel) {
  Run(fennikcmd::kView, 0, 1);
  ASSERT_NE(FennikRackForm, nullptr);
  EXPECT_FALSE(FennikRackForm->TestButton->IsVisible());
  EXPECT_FALSE(FennikRackForm->TestButton->Enabled());
  std::vector<std::string> lines;
  MessageProc = [&](const std::string& t) { lines.push_back(t); };
  // The key is hidden and disabled, so its handler is called directly in place of a touch.
  FennikRackForm->TestButtonChange();
  // The lambda holds a reference to the local lines, so the global hook is emptied before the test
  // returns.
  MessageProc = nullptr;
  // Two heading lines, then one line for each rack with its logical number and its engine channel.
  ASSERT_EQ(int(lines.size()), 2 + group->Count());
  EXPECT_EQ(lines[0], "Audio Channels");
  EXPECT_EQ(lines[1], "----- --------");
  EXPECT_EQ(lines[2], std::to_string(Rack(0)->DataRec.nLogicalChannel) + " " + std::to_string(Rack(0)->nAudioChannel));
}

TEST_F(FennikRackPanel, TheSoloBusesTakeTheListenOfEveryRackAndNeverLetItGoToNone) {
  Run(fennikcmd::kView, 0, 1);
  ASSERT_NE(FennikRackForm, nullptr);
  TFennikRackForm& f = *FennikRackForm;
  // Both buses, then only the second, then the last lit key let go: it
  // lights again and the racks stay on it.
  Press(f.Solo1ListenButton);
  Press(f.Solo2ListenButton);
  ShowChanges();
  // The starting destination is not assumed. If the two presses left Solo 1 dark, one more lights
  // it beside Solo 2, so that the test goes on from both buses.
  if (f.Solo1ListenButton->Value() == 0) {
    Press(f.Solo1ListenButton);
    ShowChanges();
  }
  // The two buses add up: 1 for Solo 1 and 2 for Solo 2 give 3. Letting Solo 1 go leaves 2.
  EXPECT_EQ(ListenDestination(), 3);
  EXPECT_EQ(ListenKeys(), (std::vector<int>{0, 1, 1}));
  Press(f.Solo1ListenButton);
  ShowChanges();
  EXPECT_EQ(ListenDestination(), 2);
  EXPECT_EQ(ListenKeys(), (std::vector<int>{0, 0, 1}));
  // Taking 2 away from 2 would give 0, and 0 is the destructive listen. That is why the last lit
  // bus key must light again instead of sending the racks there.
  Press(f.Solo2ListenButton);
  ShowChanges();
  EXPECT_EQ(ListenDestination(), 2);
  EXPECT_EQ(ListenKeys(), (std::vector<int>{0, 0, 1}));
  // Another rack shown shows the same.
  f.SetChannelIndex(7);
  EXPECT_EQ(ListenKeys(), (std::vector<int>{0, 0, 1}));
}

TEST_F(FennikRackPanel, DestructiveListenIsAskedFirstAndLeftOnlyForASoloBus) {
  Run(fennikcmd::kView, 0, 1);
  ASSERT_NE(FennikRackForm, nullptr);
  TFennikRackForm& f = *FennikRackForm;
  Press(f.Solo1ListenButton);
  ShowChanges();
  // Gets to Solo 1 alone from different starts. From 0 the first press already gives 1; from 2 it
  // gives 3, and the press on Solo 2 then leaves 1.
  if (ListenDestination() != 1) {
    Press(f.Solo2ListenButton);
    ShowChanges();
  }
  ASSERT_EQ(ListenDestination(), 1);
  // Asked, and answered no: nothing changes.
  Press(f.DestructiveListenButton);
  ASSERT_NE(f.DestructiveConfirmForm, nullptr);
  // The key stays dark while the question is open; it shows what the racks do, not what was asked
  // for.
  EXPECT_EQ(f.DestructiveListenButton->Value(), 0);
  f.DestructiveConfirmForm->ButtonChange(f.DestructiveConfirmForm->NoButton);
  // The question's pointer is checked after the message queue has run, since its closing may still
  // be waiting there.
  sys::ProcessMessages();
  ShowChanges();
  EXPECT_EQ(f.DestructiveConfirmForm, nullptr);
  EXPECT_EQ(ListenDestination(), 1);
  EXPECT_EQ(ListenKeys(), (std::vector<int>{0, 1, 0}));
  // A second press closes an open question.
  Press(f.DestructiveListenButton);
  ASSERT_NE(f.DestructiveConfirmForm, nullptr);
  Press(f.DestructiveListenButton);
  sys::ProcessMessages();
  EXPECT_EQ(f.DestructiveConfirmForm, nullptr);
  // Yes: every rack listens destructively.
  Press(f.DestructiveListenButton);
  ASSERT_NE(f.DestructiveConfirmForm, nullptr);
  f.DestructiveConfirmForm->ButtonChange(f.DestructiveConfirmForm->YesButton);
  sys::ProcessMessages();
  ShowChanges();
  EXPECT_EQ(ListenDestination(), 0);
  EXPECT_EQ(ListenKeys(), (std::vector<int>{1, 0, 0}));
  // Pressed again it stays; a solo bus leaves it without asking.
  Press(f.DestructiveListenButton);
  // With the racks already on destructive there is nothing to confirm, so no question opens.
  EXPECT_EQ(f.DestructiveConfirmForm, nullptr);
  EXPECT_EQ(ListenKeys(), (std::vector<int>{1, 0, 0}));
  Press(f.Solo2ListenButton);
  ShowChanges();
  EXPECT_EQ(ListenDestination(), 2);
  EXPECT_EQ(ListenKeys(), (std::vector<int>{0, 0, 1}));
}

TEST_F(FennikRackPanel, TheTouchAssignmentIsKeptOnTheConsole) {
  Run(fennikcmd::kView, 0, 1);
  ASSERT_NE(FennikRackForm, nullptr);
  TFennikRackForm& f = *FennikRackForm;
  // Faders are the choice when the option is false, which is how TearDown leaves it for each test.
  EXPECT_EQ(f.AssignFadersButton->Value(), 1);
  EXPECT_EQ(f.AssignTouchTurnButton->Value(), 0);
  Press(f.AssignTouchTurnButton);
  EXPECT_TRUE(ConsoleOptions.FennikRackUsesTouchTurn);
  // The lit key pressed again stays lit.
  Press(f.AssignTouchTurnButton);
  EXPECT_TRUE(ConsoleOptions.FennikRackUsesTouchTurn);
  EXPECT_EQ(f.AssignTouchTurnButton->Value(), 1);
  EXPECT_EQ(f.AssignFadersButton->Value(), 0);
  // A panel opened again shows the console's choice.
  Run(fennikcmd::kView, 0, 0);
  sys::ProcessMessages();
  // The first panel is gone by now and the reference f with it, so the checks below go through
  // FennikRackForm again.
  Run(fennikcmd::kView, 0, 1);
  ASSERT_NE(FennikRackForm, nullptr);
  EXPECT_EQ(FennikRackForm->AssignTouchTurnButton->Value(), 1);
  Press(FennikRackForm->AssignFadersButton);
  EXPECT_FALSE(ConsoleOptions.FennikRackUsesTouchTurn);
  EXPECT_EQ(FennikRackForm->AssignTouchTurnButton->Value(), 0);
}

TEST_F(FennikRackPanel, ATypeChangeOfTheShownChannelShowsItAgainOnItsNewModule) {
  Run(fennikcmd::kDisplay, 3, 3);
  ASSERT_NE(FennikRackForm, nullptr);
  TFennikRackForm& f = *FennikRackForm;
  ASSERT_EQ(f.Channel, Rack(2));
  // Goes through the registry as a command from elsewhere would. The index counts from 0, so 2 is
  // the same rack that display value 3 opened.
  CommandList->Execute(fennikcmd::kGroup, fennikcmd::kChangeType, 2, 1, false);
  ASSERT_EQ(Rack(2)->FennikRackType(), 1);
  EXPECT_EQ(f.Channel, Rack(2));
  EXPECT_EQ(f.TypeNameLabel->Caption(), "Quilla 6");
  // Fetched after the type change, because the rebuild replaced the module and its controllers.
  tController* dest = RackModule(Rack(2))->FindController(0, fr::ListenDest);
  // The tally button carries the address of the controller it follows in its Tag. An address from
  // before the rebuild would mean that it still follows the old module.
  EXPECT_EQ(f.ListenDestTallyButton->Tag, reinterpret_cast<intptr_t>(dest));
  // The new module's listen destination, changed from elsewhere, shows.
  const int other = std::lround(dest->OutputValue) == 2 ? 1 : 2;
  dest->SetFromSurface(false, float(other));
  ShowChanges();
  EXPECT_EQ(ListenKeys(), (std::vector<int>{0, other == 1 ? 1 : 0, other == 2 ? 1 : 0}));
  // Another rack's type change leaves the shown channel alone.
  CommandList->Execute(fennikcmd::kGroup, fennikcmd::kChangeType, 5, 1, false);
  EXPECT_EQ(f.Channel, Rack(2));
  // An unchanged address shows that rack 5's rebuild did not attach the shown channel anew.
  EXPECT_EQ(f.ListenDestTallyButton->Tag, reinterpret_cast<intptr_t>(dest));
}

}  // namespace

namespace {

TEST_F(FennikRackPanel, PictureOfThePanelOnAQuillaChannel) {
  // The type and rack are set before opening, so the picture shows the Quilla form: display value
  // 2 is rack 1, the one changed here.
  ChangeFennikRackType(nullptr, fennikcmd::kChangeType, 1, 1, false);
  Run(fennikcmd::kDisplay, 3, 2);
  ASSERT_NE(FennikRackForm, nullptr);
  // The panel draws on its parent's surface, so the whole screen is painted first and the panel's
  // rectangle is then cut out of it.
  screen->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(FennikRackForm->Width(), FennikRackForm->Height());
  shot.CopyPixels(0, 0, FennikRackForm->BoundsRect(), screen->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/processing/reference", "fennik_rack_panel"));
}

}  // namespace

namespace {

// Types list rows: 1 "Torvel 6", 2 "Quilla 6".
constexpr int kTorvelRow = 1, kQuillaRow = 2;

// Adds the second way out to the peers: commands sent through SendCommand, which is where type
// changes go, are kept in commands apart from the panel commands in sent.
class FennikRackPanelKeys : public FennikRackPanel {
protected:
  void SetUp() override {
    FennikRackPanel::SetUp();
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      if (id == fennikcmd::kGroup) commands.emplace_back(sub, index, value);
    };
  }
  // Presses the type key and returns the list it opened, or null when the press closed an open
  // one. Choosing a row closes the list, so a test must fetch it again and not reuse the pointer.
  TVorneTypesForm* OpenTypes() {
    Press(FennikRackForm->VorneTypeButton);
    return FennikRackForm->VorneTypesForm;
  }
  std::vector<Sent> commands;
};

TEST_F(FennikRackPanelKeys, TheTypeKeyListsTheRackTypesAndAChosenTypeRebuildsTheRackOnItsNewEngineChannel) {
  Run(fennikcmd::kDisplay, 3, 3);
  ASSERT_NE(FennikRackForm, nullptr);
  TFennikRackForm& f = *FennikRackForm;
  ASSERT_EQ(f.Channel, Rack(2));
  TVorneTypesForm* list = OpenTypes();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Title(), "FennikRack Types");
  ASSERT_EQ(list->RecordCount(), 2);
  EXPECT_EQ(list->Grid->Cells(0, kTorvelRow), "Torvel 6");
  EXPECT_EQ(list->Grid->Cells(1, kTorvelRow), "Classic 6-band compressor");
  EXPECT_EQ(list->Grid->Cells(0, kQuillaRow), "Quilla 6");
  EXPECT_EQ(list->Grid->Cells(1, kQuillaRow), "6-band dynamic equaliser");
  EXPECT_EQ(list->TypeSelected(), 0);
  // The set is indexed by rack type, which is the grid row less one: the Quilla row 2 is type 1.
  EXPECT_FALSE(list->DisabledSet[kQuillaRow - 1]);
  EXPECT_EQ(list->Parent(), &f);
  // The list is placed with its right edge 2 pixels inside the panel's.
  EXPECT_EQ(list->Left() + list->Width(), f.Width() - 2);
  EXPECT_EQ(f.VorneTypeButton->Value(), 1);
  // The key closes it again.
  Press(f.VorneTypeButton);
  EXPECT_EQ(f.VorneTypesForm, nullptr);
  EXPECT_EQ(f.VorneTypeButton->Value(), 0);
  EXPECT_TRUE(commands.empty());

  list = OpenTypes();
  ASSERT_NE(list, nullptr);
  list->SelectRow(0, kQuillaRow);
  EXPECT_EQ(f.VorneTypesForm, nullptr);
  EXPECT_EQ(f.VorneTypeButton->Value(), 0);
  ASSERT_EQ(Rack(2)->FennikRackType(), 1);
  // The Quilla engine channels start at 16 with one for each rack, so rack 2 moves to 18.
  EXPECT_EQ(Rack(2)->nAudioChannel, 16 + 2);
  EXPECT_EQ(f.Channel, Rack(2));
  // The two types have different channel forms, so the form inside the panel must have been
  // replaced and not just relabelled.
  EXPECT_NE(dynamic_cast<TFennikRackF6ChannelForm*>(f.ChannelForm), nullptr);
  EXPECT_EQ(f.TypeNameLabel->Caption(), "Quilla 6");
  // The rack was named after its type: its list entry follows the new name.
  EXPECT_EQ(Rack(2)->Title(), "Quilla 6");
  EXPECT_EQ(f.ButtonListFrame->SelectList[2].Caption, std::to_string(Rack(2)->DataRec.nLogicalChannel) + ". Quilla 6");
  EXPECT_EQ(commands, (std::vector<Sent>{{fennikcmd::kChangeType, 2, 1}}));
  // Its own type again changes nothing.
  list = OpenTypes();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->TypeSelected(), 1);
  list->SelectRow(0, kQuillaRow);
  // Still the one command from the first choice. Picking the current type closes the list but
  // sends nothing.
  EXPECT_EQ(commands.size(), 1u);
  EXPECT_EQ(f.VorneTypesForm, nullptr);
}

TEST_F(FennikRackPanelKeys, ARackBeyondTheEnginesBlocksCannotChooseAnotherType) {
  // The seventeenth rack: index 16 lies past the 16 engine channels a type has, so Quilla has no
  // channel to give it.
  tChannel* far = AddRack(16);
  Run(fennikcmd::kView, 0, 1);
  ASSERT_NE(FennikRackForm, nullptr);
  FennikRackForm->SetChannelIndex(group->Count() - 1);
  ASSERT_EQ(FennikRackForm->Channel, far);
  TVorneTypesForm* list = OpenTypes();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->DisabledSet[kQuillaRow - 1]);
  // The row is chosen although it is disabled, to show that the choice itself is refused and not
  // merely greyed out.
  list->SelectRow(0, kQuillaRow);
  EXPECT_EQ(far->FennikRackType(), 0);
  EXPECT_TRUE(commands.empty());
}

TEST_F(FennikRackPanelKeys, AStereoPairTakesTheChosenTypeOnBothHalvesEvenFirst) {
  Run(fennikcmd::kDisplay, 3, 5);
  ASSERT_NE(FennikRackForm, nullptr);
  TFennikRackForm& f = *FennikRackForm;
  Press(f.StereoButton);
  ShowChanges();
  ASSERT_EQ(f.StereoButton->Value(), 1);
  ASSERT_EQ(f.Channel, Rack(4));
  // Linking the pair may have sent commands of its own; from here on the record holds the type
  // change alone.
  commands.clear();
  TVorneTypesForm* list = OpenTypes();
  ASSERT_NE(list, nullptr);
  list->SelectRow(0, kQuillaRow);
  ShowChanges();
  // The value is the type plus the stereo flag, so a peer that rebuilds a rack keeps it linked.
  // Rack 4 goes before rack 5.
  EXPECT_EQ(commands, (std::vector<Sent>{{fennikcmd::kChangeType, 4, 1 + fennikcmd::kStereo},
                                         {fennikcmd::kChangeType, 5, 1 + fennikcmd::kStereo}}));
  EXPECT_EQ(Rack(4)->FennikRackType(), 1);
  EXPECT_EQ(Rack(5)->FennikRackType(), 1);
  EXPECT_EQ(Rack(4)->nAudioChannel, 16 + 4);
  EXPECT_EQ(Rack(5)->nAudioChannel, 16 + 5);
  // Both modules are new, so the link has to have been carried over to each of them by the change.
  EXPECT_EQ(RackModule(Rack(5))->FindController(0, fr::StereoLink)->NextValue, 1);
  tController* link = RackModule(Rack(4))->FindController(0, fr::StereoLink);
  EXPECT_EQ(link->NextValue, 1);
  // The stereo tally must follow the even rack's new link controller, not the one the rebuild
  // removed.
  EXPECT_EQ(f.MonoStereoTallyButton->Tag, reinterpret_cast<intptr_t>(link));
  EXPECT_EQ(f.Channel, Rack(4));
  EXPECT_EQ(f.StereoButton->Value(), 1);
}

TEST_F(FennikRackPanelKeys, ThePresetsKeyOpensTheRackPresetsOfTheShownChannelAndClosesThem) {
  InstallPresetsPanel();
  Run(fennikcmd::kDisplay, 3, 2);
  ASSERT_NE(FennikRackForm, nullptr);
  TFennikRackForm& f = *FennikRackForm;
  ASSERT_NE(f.ChannelForm, nullptr);
  // PresetsForms has one slot for each screen, and the channel form knows which screen it is on.
  const int ws = f.ChannelForm->Screen;
  Press(f.PresetsButton);
  TPresetsForm* presets = PresetsForms[size_t(ws)];
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(presets->Channel, Rack(1));
  // Recalled through the rack's own recall, which rebuilds the type.
  EXPECT_EQ(presets->RecallCommand, 212);
  // The presets panel lines up with the bottom edge of the rack panel.
  EXPECT_EQ(presets->Top() + presets->Height(), f.Top() + f.Height());
  Press(f.PresetsButton);
  sys::ProcessMessages();
  EXPECT_EQ(PresetsForms[size_t(ws)], nullptr);
  // The factories are global, so they are emptied again to keep other tests from finding a presets
  // panel installed.
  StripPanelFactories = tStripPanelFactories();
}

TEST_F(FennikRackPanelKeys, ClosingEndsTheBandListensAndTakesTheRackPresetsWithIt) {
  InstallPresetsPanel();
  Run(fennikcmd::kDisplay, 3, 2);
  ASSERT_NE(FennikRackForm, nullptr);
  ASSERT_NE(FennikRackForm->ChannelForm, nullptr);
  const int ws = FennikRackForm->ChannelForm->Screen;
  Press(FennikRackForm->PresetsButton);
  ASSERT_NE(PresetsForms[size_t(ws)], nullptr);
  // The module pointer stays good after the panel is closed, because closing does not change the
  // rack's type.
  tFennikRackModule* rack = RackModule(Rack(1));
  tController* solo = rack->FindController(2, fr::BandSolo);
  ASSERT_NE(solo, nullptr);
  solo->SetFromSurface(false, 1);
  ShowChanges();
  ASSERT_EQ(rack->SoloedBand, 2);
  Run(fennikcmd::kView, 0, 0);
  ShowChanges();
  EXPECT_EQ(FennikRackForm, nullptr);
  // -1 means that no band is soloed. Closing has to end the listen on the rack itself, not just on
  // the keys that went away with the panel.
  EXPECT_EQ(rack->SoloedBand, -1);
  EXPECT_EQ(solo->NextValue, 0);
  // The rack panel's pointer is null at once, but the presets panel's slot is checked after the
  // message queue has run.
  sys::ProcessMessages();
  EXPECT_EQ(PresetsForms[size_t(ws)], nullptr);
  StripPanelFactories = tStripPanelFactories();
}

TEST_F(FennikRackPanelKeys, TheSafeKeyMakesTheShownRackSafeAndFollowsItsSafe) {
  Run(fennikcmd::kDisplay, 3, 4);
  ASSERT_NE(FennikRackForm, nullptr);
  TFennikRackForm& f = *FennikRackForm;
  tController* safe = RackModule(Rack(3))->FindController(0, fr::Safe);
  ASSERT_NE(safe, nullptr);
  EXPECT_EQ(f.SafeExpButton->Value(), 0);
  Press(f.SafeExpButton);
  ShowChanges();
  EXPECT_EQ(safe->NextValue, 1);
  // The key works through the controller into the channel's record, so both are checked along with
  // the lit key.
  EXPECT_NE(Rack(3)->DataRec.SnapshotSafe, 0);
  EXPECT_EQ(f.SafeExpButton->Value(), 1);
  // Changed elsewhere, and another rack shown: the key follows.
  safe->SetFromSurface(false, 0);
  ShowChanges();
  EXPECT_EQ(f.SafeExpButton->Value(), 0);
  // Rack 6 is made safe while rack 3 is shown, so the key has to read the new rack's state when
  // the channel is switched.
  RackModule(Rack(6))->FindController(0, fr::Safe)->SetFromSurface(false, 1);
  ShowChanges();
  f.SetChannelIndex(6);
  EXPECT_EQ(f.SafeExpButton->Value(), 1);
}

struct FeedCase {
  int32_t Tap;  // the route's low 16 bits: 0 the output, else an insert
  const char* Shown;
};

TEST_F(FennikRackPanelKeys, TheFeedingChannelShowsWithItsTapAndFollowsTheSourceAndItsName) {
  tChannel* input = tConsole::FindGroup(cgInputs1)->Channel(1);
  ASSERT_NE(input, nullptr);
  Run(fennikcmd::kDisplay, 3, 3);
  ASSERT_NE(FennikRackForm, nullptr);
  TFennikRackForm& f = *FennikRackForm;
  tController* source = RackModule(Rack(2))->FindController(0, fr::SourceRoute);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(f.SendChannelLabel->Caption(), "");
  const std::string number =
      ChannelShortName(uint8_t(input->ID() >> 8)) + " " + std::to_string(input->DataRec.nLogicalChannel) + " ";
  // The taps are the low 16 bits of the route: 0 is the output, 1 the first insert and 16 << 8 |
  // 1, which is 0x1001, the second. The shift binds before the or.
  const FeedCase cases[] = {{0, "out"}, {1, "ins A"}, {16 << 8 | 1, "ins B"}};
  for (const FeedCase& c : cases) {
    // The ID goes in the upper half and the tap in the lower. An ID of 0x0101 with tap 0x1001
    // gives 0x01011001.
    source->SetFromSurface(false, modsupport::RouteValue(int32_t(uint32_t(input->ID()) << 16) | c.Tap));
    ShowChanges();
    EXPECT_EQ(f.SendChannelNumberLabel->Caption(), number + c.Shown) << c.Shown;
    EXPECT_EQ(f.SendChannelLabel->Caption(), input->Title()) << c.Shown;
  }
  // The rack's list entry names its feeder, and the feeder's rename shows.
  EXPECT_EQ(f.ButtonListFrame->SelectList[2].Caption,
            std::to_string(Rack(2)->DataRec.nLogicalChannel) + ". " + Rack(2)->Title() + " - " + input->Title());
  input->SetChannelName("Kick In", false, false, false);
  ShowChanges();
  EXPECT_EQ(f.SendChannelLabel->Caption(), "Kick In");
  // No source: nothing shown.
  source->SetFromSurface(false, 0);
  ShowChanges();
  EXPECT_EQ(f.SendChannelNumberLabel->Caption(), "");
  EXPECT_EQ(f.SendChannelLabel->Caption(), "");
}

}  // namespace
