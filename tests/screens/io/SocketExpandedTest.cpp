// The expanded socket of the Audio I-O panel over a built console with the
// real group 2000 commands: what it shows of an input and an output socket
// in and out of line check, the "Line Check" key through 2000/30, listening
// through 2000/29, naming a run of sockets and the renaming rights.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/model/RackTable.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "core/modules/SocketModules.h"
#include "core/modules/SoloModule.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "screens/io/AudioIOCommands.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/SocketExpanded.h"
#include "screens/io/SocketStrips.h"
#include "screens/io/SocketTypeSwitch.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr int kRack = 1, kKzRack = 2;
int In(int Index) { return (28 + kRack) << 8 | Index; }
int Out(int Index) { return (78 + kRack) << 8 | Index; }

class SocketExpanded : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    savedPhotons = PhotonsEnabled;
    PhotonsEnabled = 0;
    savedOptocore = OptocoreEnabled;
    OptocoreEnabled = false;
    tConsole::BuildSocketGroups(true);
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    // Rack 1: mic cards (phantom power, gain) in input slots 1 and 2, none
    // in slot 3; DAC cards (output pad) in output slots 9 and 10.
    RackTable[kRack].Slots[1][0] = 22;
    RackTable[kRack].Slots[2][0] = 22;
    RackTable[kRack].Slots[3][0] = 0;
    RackTable[kRack].Slots[4][0] = 22;
    RackTable[kRack].Slots[9][0] = 1;
    RackTable[kRack].Slots[10][0] = 1;
    // AES42 inputs in slot 5; ADAT and AES outputs in slots 11 and 12.
    RackTable[kRack].Slots[5][0] = 10;
    RackTable[kRack].Slots[11][0] = 3;
    RackTable[kRack].Slots[12][0] = 7;
    // Rack 2: a KzRack on MADI port 8 with its four output cards.
    RackTable[kKzRack].RackType = 11;
    RackTable[kKzRack].EnginePort = 8;
    RackTable[kKzRack].ChannelMode = 57;
    RackTable[kKzRack].PortType = 2;
    for (int s = 1; s <= kRackSlots; ++s) RackTable[kKzRack].Slots[s][0] = s <= 4 ? 22 : s >= 9 && s <= 12 ? 1 : 0;
    TheConsole->SetAllSocketGroups();
    FreeCommandList();
    InstallAudioIOCommands();
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      sent.emplace_back(id, sub, index, value);
    };
    savedChoice = ConsoleRec.SocketListenSoloChoice;
    ConsoleRec.SocketListenSoloChoice = 0;
    AudioIOForm = new TAudioIOForm(nullptr);
    AudioIOForm->FormCreate();
    AudioIOForm->ChangePort(kRack);
    expanded = AudioIOForm->SocketExpandedForm;
  }
  void TearDown() override {
    delete AudioIOForm;
    AudioIOForm = nullptr;
    NetworkLayerHooks.SendCommand = nullptr;
    FreeCommandList();
    ConsoleRec.SocketListenSoloChoice = savedChoice;
    PhotonsEnabled = savedPhotons;
    OptocoreEnabled = savedOptocore;
    ConsoleWorld::TearDown();
  }
  void Select(int Slot, int Channel, bool Output = false) {
    TSocketChannelForm* s = Output ? static_cast<TSocketChannelForm*>(AudioIOForm->OutputSocketForms[size_t(Slot)][size_t(Channel)])
                                   : AudioIOForm->InputSocketForms[size_t(Slot)][size_t(Channel)];
    ASSERT_NE(s, nullptr);
    AudioIOForm->ChannelTouched(*s);
  }
  static void Press(tKXButton32* b, bool On) {
    b->SetValue(On ? 1 : 0);
    if (b->OnChange) b->OnChange(b);
  }
  static tChannel* Socket(int id) { return TheConsole->FindChannelID(uint16_t(id)); }
  std::vector<std::tuple<uint16_t, uint16_t, int32_t, int32_t>> sent;
  TSocketExpandedForm* expanded = nullptr;
  int savedPhotons = 0;
  bool savedOptocore = false;
  uint8_t savedChoice = 0;
};

TEST_F(SocketExpanded, ShowsTheSelectedSocketAndNothingWithoutOne) {
  EXPECT_FALSE(expanded->Visible()) << "no socket selected";
  Select(0, 2);
  ASSERT_TRUE(expanded->Visible());
  EXPECT_EQ(expanded->SocketNumber(), In(2));
  EXPECT_EQ(expanded->SocketNameLabel->Caption(), Socket(In(2))->Title());
  EXPECT_TRUE(expanded->PhantomButton->IsVisible()) << "a mic card feeds phantom power";
  EXPECT_FALSE(expanded->PadButton->IsVisible()) << "no output pad on an input";
  EXPECT_TRUE(expanded->ListenSafeButton->IsVisible());
  Select(0, 0, true);
  EXPECT_EQ(expanded->SocketNumber(), Out(0));
  EXPECT_TRUE(expanded->PadButton->IsVisible()) << "a DAC card has its pad";
  EXPECT_FALSE(expanded->PhantomButton->IsVisible());
  EXPECT_FALSE(expanded->ListenSafeButton->IsVisible()) << "listen safe belongs to inputs";
  AudioIOForm->ChangePort(0);
  EXPECT_FALSE(expanded->Visible()) << "another rack drops the selection";
  EXPECT_EQ(expanded->Channel, nullptr);
}

// The expanded socket offers what the socket's card has: AES42 inputs
// their pre-attenuation and converter, outputs with a sample-rate choice
// the four rates, AES outputs also the four input pairs.
TEST_F(SocketExpanded, TheOptionsFollowWhatTheSocketsCardHas) {
  struct tCase {
    int Slot;
    bool Output;
    bool AES42, SRC, Rates, InputPairs, Pad;
  } cases[] = {
      {4, false, true, true, false, false, false},   // AES42 input
      {2, true, false, false, true, false, false},   // ADAT output
      {3, true, false, false, true, true, false},    // AES output
      {0, true, false, false, false, false, true},   // DAC output
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Slot) + (c.Output ? " out" : " in"));
    Select(c.Slot, 0, c.Output);
    EXPECT_EQ(expanded->AES42PadButtons[0]->IsVisible(), c.AES42);
    EXPECT_EQ(expanded->PreAttenuationLabel->IsVisible(), c.AES42);
    EXPECT_EQ(expanded->SRCButton->IsVisible(), c.SRC);
    EXPECT_EQ(expanded->SRButtons[3]->IsVisible(), c.Rates);
    EXPECT_EQ(expanded->SRLabel->IsVisible(), c.Rates);
    EXPECT_EQ(expanded->SRButtons[7]->IsVisible(), c.InputPairs);
    EXPECT_EQ(expanded->PadButton->IsVisible(), c.Pad);
  }
  // A stage rack of type 2 runs at 96 kHz where others offer 32 kHz.
  EXPECT_EQ(expanded->SRButtons[1]->Caption(), RackTable[kRack].RackType == 2 ? "96 kHz" : "32 kHz");
}

// A rate or a pre-attenuation key sets its controller to the key's value
// and lights that key alone.
TEST_F(SocketExpanded, ARateOrPadKeySetsItsControllerAndLightsAlone) {
  Select(3, 0, true);
  tChannel* out = Socket(Out(24));
  ASSERT_NE(out, nullptr);
  tController* rate = OutputSocketOf(out)->FindController(0, 147);
  ASSERT_NE(rate, nullptr);
  Press(expanded->SRButtons[5], true);
  EXPECT_EQ(rate->NextValue, 5.0f);
  rate->SetOutputValue(false, true, 5.0f);
  expanded->SRButtonValueChange();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expanded->SRButtons[size_t(i)]->Value(), i == 5 ? 1 : 0) << i;
  Select(4, 2);
  tController* pad = InputSocketOf(Socket(In(34)))->FindController(0, 139);
  ASSERT_NE(pad, nullptr);
  Press(expanded->AES42PadButtons[2], true);
  EXPECT_EQ(pad->NextValue, 2.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(expanded->AES42PadButtons[size_t(i)]->Value(), i == 2 ? 1 : 0) << i;
}

// Line check shows the gain, the meter, the listen key and the used-by
// list on an input socket with a card, and takes the auto-name controls
// away; an output socket or a socket without a card keeps its plain view.
TEST_F(SocketExpanded, LineCheckShowsGainMeterAndListenOnAnInputWithACardOnly) {
  struct tCase {
    int Slot, Channel;
    bool Output;
    bool LineCheckView;
  } cases[] = {{0, 1, false, true}, {2, 0, false, false}, {0, 1, true, false}};
  Press(AudioIOForm->LineCheckButton, true);
  ASSERT_TRUE(expanded->LineCheckMode) << "the key reaches the expanded socket through 2000/30";
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Slot) + "/" + std::to_string(c.Channel) + (c.Output ? " out" : " in"));
    Select(c.Slot, c.Channel, c.Output);
    EXPECT_EQ(expanded->SocketMeter->IsVisible(), c.LineCheckView);
    EXPECT_EQ(expanded->SocketListenButton->IsVisible(), c.LineCheckView);
    EXPECT_EQ(expanded->SocketInputGain->IsVisible(), c.LineCheckView) << "a mic card's gain";
    EXPECT_EQ(expanded->UsedByButton->IsVisible(), c.LineCheckView);
    EXPECT_EQ(expanded->AutoNameButton->IsVisible(), !c.LineCheckView);
  }
  Select(0, 1);
  Press(AudioIOForm->LineCheckButton, false);
  EXPECT_FALSE(expanded->LineCheckMode);
  EXPECT_FALSE(expanded->SocketMeter->IsVisible());
  EXPECT_TRUE(expanded->AutoNameButton->IsVisible());
  EXPECT_TRUE(expanded->ListenSafeButton->IsVisible());
}

// 2000/30 toggles with -1, passes a local change on and none from a peer;
// a disabled key leaves the mode as it is, but the change still goes on.
TEST_F(SocketExpanded, TheLineCheckCommandTogglesTheKeyAndPassesOn) {
  Select(0, 1);
  CommandList->Execute(2000, kLineCheckModeSub, 0, -1, true);
  EXPECT_EQ(AudioIOForm->LineCheckButton->Value(), 1);
  EXPECT_TRUE(expanded->LineCheckMode);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_tuple(uint16_t(2000), uint16_t(30), 0, -1));
  CommandList->Execute(2000, kLineCheckModeSub, 0, -1, false);
  EXPECT_EQ(AudioIOForm->LineCheckButton->Value(), 0);
  EXPECT_FALSE(expanded->LineCheckMode);
  EXPECT_EQ(sent.size(), 1u) << "a peer's change is not passed on again";
  AudioIOForm->LineCheckButton->SetEnabled(false);
  CommandList->Execute(2000, kLineCheckModeSub, 0, 1, true);
  EXPECT_EQ(AudioIOForm->LineCheckButton->Value(), 0);
  EXPECT_FALSE(expanded->LineCheckMode);
  EXPECT_EQ(sent.size(), 2u);
}

// An offline console ends line check through 2000/30 and hides its key.
TEST_F(SocketExpanded, OfflineTheLineCheckKeyIsReleasedAndHidden) {
  Select(0, 1);
  Press(AudioIOForm->LineCheckButton, true);
  ASSERT_TRUE(expanded->LineCheckMode);
  const int32_t savedOffline = OfflineMode;
  OfflineMode = -1;
  AudioIOForm->GetValues();
  OfflineMode = savedOffline;
  EXPECT_EQ(AudioIOForm->LineCheckButton->Value(), 0);
  EXPECT_FALSE(AudioIOForm->LineCheckButton->Visible());
  EXPECT_FALSE(expanded->LineCheckMode);
  EXPECT_EQ(sent.back(), std::make_tuple(uint16_t(2000), uint16_t(30), 0, 0));
  AudioIOForm->GetValues();
  EXPECT_TRUE(AudioIOForm->LineCheckButton->Visible());
}

// The listen key puts the socket on the chosen solo buss through 2000/29;
// another socket selected while listening takes the listen over; leaving
// line check stops the listen.
TEST_F(SocketExpanded, TheListenKeyListensThroughTheSelectListenCommand) {
  ASSERT_NE(SoloModules[0], nullptr);
  Select(0, 1);
  Press(AudioIOForm->LineCheckButton, true);
  Press(expanded->SocketListenButton, true);
  EXPECT_EQ(SoloModules[0]->ListenSocket, Socket(In(1)));
  EXPECT_NE(std::find(sent.begin(), sent.end(), std::make_tuple(uint16_t(2000), uint16_t(29), In(1), 0)), sent.end());
  Select(1, 3);
  EXPECT_EQ(SoloModules[0]->ListenSocket, Socket(In(11))) << "the listen follows the selected socket";
  EXPECT_EQ(expanded->SocketListenButton->Value(), 1);
  Press(AudioIOForm->LineCheckButton, false);
  EXPECT_EQ(SoloModules[0]->ListenSocket, nullptr);
  // A listen set elsewhere lights the key when line check shows the socket.
  CommandList->Execute(2000, kSelectListenSocketSub, In(11), 0, true);
  Press(AudioIOForm->LineCheckButton, true);
  EXPECT_EQ(expanded->SocketListenButton->Value(), 1);
}

// The listen controls of both solo busses report to the panel (as the
// program's changed-controller service does): the title names the socket
// the console's listen choice listens to, and the listen key follows.
TEST_F(SocketExpanded, TheTitleNamesTheListenedSocketAndTheListenKeyFollows) {
  const auto service = [] {
    for (tSoloModule* solo : SoloModules)
      if (solo && solo->ListenSocketControl)
        for (int i = solo->ListenSocketControl->Tallys.Count() - 1; i >= 0; --i)
          if (const tTally& t = solo->ListenSocketControl->Tallys[i]; t.Kind == 0 && t.Object) t.Object->TallyChanged();
  };
  Select(0, 1);
  Press(AudioIOForm->LineCheckButton, true);
  Socket(In(1))->SetChannelName("Lead Vocal", false, false, false);
  CommandList->Execute(2000, kSelectListenSocketSub, In(1), 0, false);
  service();
  EXPECT_EQ(AudioIOForm->Title(), "Audio I/O - Listening to Lead Vocal");
  EXPECT_EQ(expanded->SocketListenButton->Value(), 1);
  // A title too long for the caption is cut to 56 characters in all.
  Socket(In(1))->SetChannelName(std::string(31, 'x'), false, false, false);
  service();
  EXPECT_EQ(AudioIOForm->Title(), "Audio I/O - Listening to " + std::string(31, 'x'));
  EXPECT_EQ(AudioIOForm->Title().size(), 56u);
  CommandList->Execute(2000, kSelectListenSocketSub, 0, 0, false);
  service();
  EXPECT_EQ(AudioIOForm->Title(), "Audio I/O");
  EXPECT_EQ(expanded->SocketListenButton->Value(), 0);
}

TEST(SocketAutoName, TheRunStartsFromTheFiguresAtTheEndOfTheName) {
  struct tCase {
    const char* Title;
    const char* Base;
    int Number;
  } cases[] = {{"Vox3", "Vox", 3}, {"Vox", "Vox ", 1}, {"Vox ", "Vox ", 1}, {"", "", 1},
               {"Gtr 12", "Gtr ", 12}, {"Kick0", "Kick0 ", 1}, {"99999999999", "99999999999 ", 1}};
  for (const tCase& c : cases) {
    const tAutoNameStart s = SplitNameNumber(c.Title);
    EXPECT_EQ(s.Base, c.Base) << c.Title;
    EXPECT_EQ(s.Number, c.Number) << c.Title;
  }
}

// Naming three sockets from Vox3 gives Vox3 to Vox5; a run across the slot
// without a card leaves those sockets' names and still counts them.
TEST_F(SocketExpanded, AutoNamingNamesTheRunAndCountsSocketsWithoutACard) {
  Socket(In(6))->SetChannelName("Vox3", false, false, false);
  Select(0, 6);
  expanded->AutonameNumberLabel->SetCaption("3");
  expanded->AutonameNumberLabel->OnChange(expanded->AutonameNumberLabel);
  ASSERT_EQ(expanded->AutonameNumber, 3);
  ASSERT_TRUE(expanded->AutoNameButton->Enabled());
  Press(expanded->AutoNameButton, true);
  EXPECT_EQ(Socket(In(6))->Title(), "Vox3");
  EXPECT_EQ(Socket(In(7))->Title(), "Vox4");
  EXPECT_EQ(Socket(In(8))->Title(), "Vox5");
  // From the last socket of slot 2 across empty slot 3 into slot 4.
  const std::string kept = Socket(In(16))->Title();
  Socket(In(15))->SetChannelName("Vox", false, false, false);
  AutoNameSockets(In(15), 10);
  EXPECT_EQ(Socket(In(15))->Title(), "Vox 1");
  EXPECT_EQ(Socket(In(16))->Title(), kept) << "no card: the name stays";
  EXPECT_EQ(Socket(In(24))->Title(), "Vox 10") << "the empty slot's eight sockets used numbers 2 to 9";
}

// A count typed that is no number or beyond the group's end keeps the
// previous count.
TEST_F(SocketExpanded, ATypedCountOutOfRangeKeepsThePreviousCount) {
  Select(6, 5);  // socket index 53 of 56: three sockets to the end of the group
  const char* typed[] = {"3", "4", "x", "0", "2"};
  const int kept[] = {3, 3, 3, 3, 2};
  for (size_t i = 0; i < std::size(typed); ++i) {
    expanded->AutonameNumberLabel->SetCaption(typed[i]);
    expanded->AutonameNumberLabel->OnChange(expanded->AutonameNumberLabel);
    EXPECT_EQ(expanded->AutonameNumber, kept[i]) << typed[i];
    EXPECT_EQ(expanded->AutonameNumberLabel->Caption(), std::to_string(kept[i]));
  }
}

// Tab on the name editor moves to the next socket and Shift-Tab back, the
// editor open on the new socket's name; at the rack's first socket
// Shift-Tab stays.
TEST_F(SocketExpanded, TabOnTheNameEditorMovesToTheNextSocket) {
  Select(0, 1);
  expanded->SocketNameLabelRelease();
  ASSERT_NE(expanded->SocketNameLabel->Editor, nullptr);
  struct tStep {
    bool Shift;
    int Socket;
  } steps[] = {{false, In(2)}, {false, In(3)}, {true, In(2)}, {true, In(1)}, {true, In(0)}, {true, In(0)}};
  for (const tStep& step : steps) {
    ui::SetKeyboardShiftState(step.Shift ? ui::ssShift : 0);
    char key = '\t';
    expanded->SocketNameLabel->KeyPress(nullptr, key);
    EXPECT_EQ(key, 0) << "the Tab is swallowed";
    ASSERT_NE(AudioIOForm->AssignedSocketForm, nullptr);
    EXPECT_EQ(AudioIOForm->AssignedSocketForm->SocketNumber(), step.Socket);
    EXPECT_EQ(expanded->SocketNumber(), step.Socket);
    EXPECT_NE(expanded->SocketNameLabel->Editor, nullptr) << "editing goes on";
  }
  ui::SetKeyboardShiftState(0);
  expanded->CancelSocketEditing();
  EXPECT_EQ(expanded->SocketNameLabel->Editor, nullptr);
}

// A socket without a card cannot be renamed; one with a card can.
TEST_F(SocketExpanded, OnlyASocketWithACardMayBeRenamed) {
  Select(2, 0);
  EXPECT_FALSE(expanded->SocketNameLabel->Enabled());
  EXPECT_FALSE(expanded->LabelListButton->Enabled());
  Select(1, 0);
  EXPECT_TRUE(expanded->SocketNameLabel->Enabled());
  EXPECT_TRUE(expanded->KeyboardButton->Enabled());
}

// While the operator lock keeps IO changes in Live, the name cannot be
// edited and a run is not named: the lock's own warning is all that shows.
TEST_F(SocketExpanded, TheOperatorLockKeepsTheNamesAsTheyAre) {
  const tOperatorLockHooks saved = OperatorLockHooks;
  OperatorLockHooks.SecurityState = [] { return int(lsLive); };
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1) << 9; };
  Socket(In(6))->SetChannelName("Vox3", false, false, false);
  const std::string next = Socket(In(7))->Title();
  Select(0, 6);
  EXPECT_FALSE(expanded->SocketNameLabel->Enabled());
  EXPECT_TRUE(expanded->LabelListButton->Enabled()) << "the names panel asks the lock when it opens";
  expanded->AutonameNumberLabel->SetCaption("2");
  expanded->AutonameNumberLabel->OnChange(expanded->AutonameNumberLabel);
  Press(expanded->AutoNameButton, true);
  EXPECT_EQ(Socket(In(7))->Title(), next);
  Press(expanded->LabelListButton, true);
  EXPECT_EQ(expanded->ChannelNamesForm, nullptr);
  EXPECT_EQ(expanded->LabelListButton->Value(), 0);
  OperatorLockHooks = saved;
}

TEST_F(SocketExpanded, LooksAsDesignedInLineCheck) {
  Select(0, 1);
  Press(AudioIOForm->LineCheckButton, true);
  Press(expanded->UsedByButton, true);
  AudioIOForm->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(AudioIOForm->Surface(), "tests/screens/io/reference", "audio_io_line_check"));
}

// An AES output: its sample rates and the input pairs it may follow.
TEST_F(SocketExpanded, LooksAsDesignedOnAnOutput) {
  Select(3, 2, true);
  AudioIOForm->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(AudioIOForm->Surface(), "tests/screens/io/reference", "audio_io_expanded_output"));
}

// A KzRack output card switches between its line outputs and its AES pair
// after a yes: a no leaves the line outputs lit and the strips as they
// were; a yes writes the card's mode to its first output socket, enables
// the AES strips, disables the line strips and drops a selection among
// them.
TEST_F(SocketExpanded, TheKzRackTypeSwitchAsksThenEnablesTheChosenOutputs) {
  RackTable[kKzRack].ConnectState = 2;
  AudioIOForm->ChangePort(kKzRack);
  AudioIOForm->GetValues();
  TSocketTypeSwitchForm* sw = AudioIOForm->KzRackSwitchForms[1];
  ASSERT_NE(sw, nullptr);
  ASSERT_TRUE(sw->Visible());
  ASSERT_EQ(sw->lineButtons.size(), 6u);
  ASSERT_EQ(sw->aesButtons.size(), 2u);
  EXPECT_EQ(sw->ButtonLineOut->Value(), 1);
  EXPECT_TRUE(sw->lineButtons[0]->Enabled());
  EXPECT_FALSE(sw->aesButtons[0]->Enabled());
  AudioIOForm->ChannelTouched(*sw->lineButtons[2]);
  Press(sw->ButtonAES, true);
  ASSERT_NE(AudioIOForm->ConfirmForm, nullptr) << "the switch asks first";
  AudioIOForm->ConfirmForm->ButtonChange(AudioIOForm->ConfirmForm->NoButton);
  EXPECT_EQ(sw->ButtonLineOut->Value(), 1);
  EXPECT_EQ(sw->ButtonAES->Value(), 0);
  EXPECT_EQ(sw->activeSocket, TSocketMode::LineOut);
  EXPECT_TRUE(sw->lineButtons[0]->Enabled());
  EXPECT_EQ(AudioIOForm->AssignedSocketForm, sw->lineButtons[2]);
  Press(sw->ButtonAES, true);
  ASSERT_NE(AudioIOForm->ConfirmForm, nullptr);
  AudioIOForm->ConfirmForm->ButtonChange(AudioIOForm->ConfirmForm->YesButton);
  tOutputSocketModule* first = OutputSocketOf(Socket((78 + kKzRack) << 8 | 6));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->SocketDisableControl, nullptr);
  EXPECT_EQ(first->SocketDisableControl->NextValue, 1.0f) << "the card's mode is written";
  EXPECT_EQ(sw->activeSocket, TSocketMode::AES);
  EXPECT_EQ(sw->ButtonAES->Value(), 1);
  EXPECT_EQ(sw->ButtonLineOut->Value(), 0);
  EXPECT_TRUE(sw->aesButtons[1]->Enabled());
  EXPECT_FALSE(sw->lineButtons[5]->Enabled());
  EXPECT_EQ(AudioIOForm->AssignedSocketForm, nullptr) << "the selected line strip is let go";
  // Pressing the active key again changes nothing and asks nothing.
  Press(sw->ButtonAES, false);
  EXPECT_EQ(sw->ButtonAES->Value(), 1);
  EXPECT_EQ(AudioIOForm->ConfirmForm, nullptr);
}

// The switch acts under full control only, and an isolated rack switches
// without asking.
TEST_F(SocketExpanded, TheKzRackTypeSwitchFollowsTheRacksConnectState) {
  AudioIOForm->ChangePort(kKzRack);
  TSocketTypeSwitchForm* sw = AudioIOForm->KzRackSwitchForms[0];
  ASSERT_NE(sw, nullptr);
  RackTable[kKzRack].ConnectState = 1;
  AudioIOForm->GetValues();
  EXPECT_FALSE(sw->ButtonAES->Enabled());
  EXPECT_FALSE(sw->ButtonLineOut->Enabled());
  RackTable[kKzRack].ConnectState = 0;
  AudioIOForm->GetValues();
  Press(sw->ButtonAES, true);
  EXPECT_EQ(AudioIOForm->ConfirmForm, nullptr);
  EXPECT_EQ(sw->activeSocket, TSocketMode::AES);
}

}  // namespace
