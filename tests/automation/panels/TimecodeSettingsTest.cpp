// The timecode settings against the timecode section played by the
// surface simulator on a pseudo-terminal: every command of group 1300 as
// the bytes the board receives, the off-line machines and "ALL", the
// received frame rate and "mismatch" on the panel, frame-unit delays shown
// again at a new rate, the operator lock, and the panel an operator sees.
#include <initializer_list>
#include <string>
#include <vector>

#include "automation/TimecodeSettings.h"
#include "automation/TransportWorld.h"
#include "automation/panels/TimecodeSettingsPanel.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "extcontrol/bridge/ConsoleCommand.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/ui/Forms.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The folder of the stored picture that the last test compares the panel with.
constexpr const char* kSettingsReferences = "tests/automation/panels/reference";
// A message the board only records: what came before it is all a command
// sent.
const Bytes kMarker = {0x20, 0x7F};

// Builds a settings mask from bit numbers: Bits({3, 4}) is 8 + 16 = 24, and an empty list gives 0.
// The result has eight bits, so a number above 7 would be lost.
uint8_t Bits(std::initializer_list<int> bits) {
  uint8_t s = 0;
  for (int b : bits) s = uint8_t(s | (1u << b));
  return s;
}

// Commands go in through Run or a touch on the panel, and their effect is read in three places:
// the bytes at the board through Received, the globals and ConsoleRec, and the commands for peers
// in sent. The hooks hold a pointer to the fixture, so they must be cleared before it goes.
class TimecodeSettingsWorld : public transporttest::TimecodeBoardWorld {
protected:
  void SetUp() override {
    TimecodeBoardWorld::SetUp();
    // The transport's start tells the section its jog button: taken here,
    // so that each test sees only what it sent.
    const Bytes jog = {0x20, 0};
    ASSERT_TRUE(Board().WaitForFrame(jog, kWaitMs));
    Board().TakeFramesBefore(jog);
    // Freed before it is made again, so no test works with a registry that an earlier one left
    // behind.
    FreeCommandList();
    EnsureCommandList();
    InitIndicators32();
    OfflineSources = 0;
    ReceivedFrameRate = 0;
    // Cleared after the base set-up, so that a test sees only the changes its own commands make.
    SessionChanged = false;
    InstallTimecodeSettings();
    ScreenForms[0] = &main;
    main.SetBounds(0, 0, 1024, 768);
    // Ordinary commands and panel commands leave by different hooks. The prefix "cmd" or "panel"
    // keeps them apart in sent, so a command that took the wrong way shows up in a comparison.
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      sent.push_back("cmd " + std::to_string(id) + "/" + std::to_string(sub) + ":" + std::to_string(index) + "," +
                     std::to_string(value));
    };
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool) {
      sent.push_back("panel " + std::to_string(id) + "/" + std::to_string(sub) + ":" + std::to_string(index) + "," +
                     std::to_string(value));
    };
  }
  void TearDown() override {
    // The panel is closed while the command list and the hooks still exist, and without passing
    // the command on to peers. Freeing the list first would leave Run nothing to execute with.
    if (TimecodeTransportForm) Run(tssPanel, 0, 0, false);
    sys::ProcessMessages();
    // Takes the settings out of the open panels, so the next test installs its own.
    OpenPanels().Closed<ITimecodeSettings>(OpenPanels().Find<ITimecodeSettings>());
    NetworkLayerHooks = {};
    ModelConsoleHooks = {};
    OperatorLockHooks = {};
    ScreenForms[0] = nullptr;
    OfflineSources = 0;
    ReceivedFrameRate = 0;
    SessionChanged = false;
    FreeCommandList();
    TimecodeBoardWorld::TearDown();
  }
  // A value of -1 toggles the bits and the panel, while 0 and 1 set them. With toNetwork false the
  // command acts as one received from a peer: it is carried out but not passed on.
  static void Run(uint16_t sub, int32_t index, int32_t value, bool toNetwork = true) {
    CommandList->Execute(kTimecodeSettingsCommand, sub, index, tCommandValue(value), toNetwork);
  }
  // The messages the board received from here on, up to the marker.
  std::vector<Bytes> Received() {
    // Nothing is filtered here, so the result holds every message in order, and a test must first
    // drop what its preparation sent. The marker goes last on the same port, so an empty result
    // means that nothing was sent, not that it was still on its way.
    EXPECT_TRUE(SendSurfaceMessage(kTimecodePort, std::string(kMarker.begin(), kMarker.end())));
    EXPECT_TRUE(Board().WaitForFrame(kMarker, kWaitMs)) << "the marker never reached the board";
    std::vector<Bytes> out;
    for (const surfacesim::TFrame& f : Board().TakeFramesBefore(kMarker)) out.push_back(f.Payload);
    return out;
  }
  // A touch on a panel button and its release.
  static void Touch(tKXButton32* b) {
    b->Touch(2, 2);
    b->Release();
  }
  // The panel is cut out of main's surface at its own bounds, so main must be painted first or the
  // copy would show an earlier state.
  gfx::TBitmap32 Shot(ui::TControl* Form) {
    main.PaintAll();
    gfx::TBitmap32 shot;
    shot.SetSize(Form->Width(), Form->Height());
    shot.CopyPixels(0, 0, Form->BoundsRect(), main.Surface());
    return shot;
  }
  ui::TForm main{nullptr};
  std::vector<std::string> sent;
};

// ---- every command's bytes at the board

struct tBytesCase {
  // Becomes the test's name, so it must be unique in the table and hold only letters, digits and
  // underscores.
  const char* Name;
  // The settings before.
  uint8_t Source, Rate, TimecodeSend, TransportSend, Offline, Links;
  uint16_t Sub;
  // Index is the bit number for the outputs, the off-line machines and the links, and 0 for the
  // source, the rate, "ALL" and the panel. Value is the new state, the choice, or -1 to toggle.
  int32_t Index, Value;
  // The complete sequence in order; an empty list demands that the board receives nothing.
  std::vector<Bytes> Expected;
  // The settings after.
  uint8_t SourceAfter, RateAfter, TimecodeSendAfter, TransportSendAfter, OfflineAfter;
  // The frames counted per second, not the choice: choices 3 to 6 all count at 30.
  int FrameRateAfter;
};

class TimecodeSettingsBytes : public TimecodeSettingsWorld, public ::testing::WithParamInterface<tBytesCase> {};

// The second byte is the output's bit number and the third its state, so {0x16, 3, 1} switches on
// bit 3 of the timecode outputs. The 0x17 messages do the same for machine control.
const Bytes kSmpteOff = {0x16, 2, 0}, kMidiTcOff = {0x16, 3, 0}, kMidiTcOn = {0x16, 3, 1};
const Bytes kMidiMcOff = {0x17, 3, 0}, kMidiMcOn = {0x17, 3, 1}, kNineOff = {0x17, 4, 0}, kNineOn = {0x17, 4, 1};

// An output command sends all four states, not just the changed one: toggling bit 4 of Bits({3,
// 4}) leaves 24 - 16 = 8, sent as bit 3 on and bit 4 off. A machine that is off line gets its
// outputs sent as off while the stored masks stay, so they return when it does. If the chosen
// source is off line, 0x12 names source 1 and no rate follows. A source also takes its own output
// out of the masks: SMPTE turns Bits({2, 3}) into Bits({3}).
const tBytesCase kBytesCases[] = {
    {"MachineControlMidiOn", 1, 2, 0, 0, 0, 0, 1, 3, 1, {kSmpteOff, kMidiTcOff, kMidiMcOn, kNineOff},
     1, 2, 0, Bits({3}), 0, 25},
    {"MachineControlNinePinToggledOff", 1, 2, 0, Bits({3, 4}), 0, 0, 1, 4, -1, {kSmpteOff, kMidiTcOff, kMidiMcOn, kNineOff},
     1, 2, 0, Bits({3}), 0, 25},
    {"MirroredConsolesSendsTheOutputsAsTheyStand", 1, 2, 0, Bits({4}), 0, 0, 1, 6, 1,
     {kSmpteOff, kMidiTcOff, kMidiMcOff, kNineOn}, 1, 2, 0, Bits({4, 6}), 0, 25},
    {"MachineControlBitAboveSevenIgnored", 1, 2, 0, 0, 0, 0, 1, 8, 1, {}, 1, 2, 0, 0, 0, 25},
    {"SourceMidi", 1, 2, 0, 0, 0, 0, 2, 0, 3, {{0x12, 3}, {0x13, 25}, {0x14, 25}}, 3, 2, 0, 0, 0, 25},
    {"SourceSmpteSwitchesTheSmpteOutputOff", 1, 5, Bits({2, 3}), 0, 0, 0, 2, 0, 2,
     {{0x12, 2}, {0x13, 30}, {0x14, 30}, kSmpteOff, kMidiTcOn, kMidiMcOff, kNineOff}, 2, 5, Bits({3}), 0, 0, 30},
    {"SourceNinePinESwitchesNinePinControlOff", 1, 2, 0, Bits({3, 4}), 0, 0, 2, 0, 5,
     {{0x12, 5}, {0x13, 25}, {0x14, 25}, kSmpteOff, kMidiTcOff, kMidiMcOn, kNineOff}, 5, 2, 0, Bits({3}), 0, 25},
    {"SourceOffLineSendsMasterOnly", 1, 2, 0, 0, Bits({4}), 0, 2, 0, 4, {{0x12, 1}}, 4, 2, 0, 0, Bits({4}), 25},
    {"SourceOutOfRange", 1, 2, 0, 0, 0, 0, 2, 0, 6, {}, 1, 2, 0, 0, 0, 25},
    {"Rate2997DropCountsThirty", 1, 2, 0, 0, 0, 0, 3, 0, 4, {{0x13, 39}, {0x14, 29}}, 1, 4, 0, 0, 0, 30},
    {"Rate2997", 1, 2, 0, 0, 0, 0, 3, 0, 3, {{0x13, 29}, {0x14, 29}}, 1, 3, 0, 0, 0, 30},
    {"Rate30Drop", 1, 2, 0, 0, 0, 0, 3, 0, 6, {{0x13, 40}, {0x14, 30}}, 1, 6, 0, 0, 0, 30},
    {"Rate24", 1, 2, 0, 0, 0, 0, 3, 0, 1, {{0x13, 24}, {0x14, 24}}, 1, 1, 0, 0, 0, 24},
    {"RateOutOfRange", 1, 2, 0, 0, 0, 0, 3, 0, 7, {}, 1, 2, 0, 0, 0, 25},
    {"TimecodeToMidi", 1, 2, 0, 0, 0, 0, 4, 3, 1, {kSmpteOff, kMidiTcOn, kMidiMcOff, kNineOff}, 1, 2, Bits({3}), 0, 0, 25},
    {"ChosenMachineOffLine", 3, 2, Bits({3}), Bits({3}), 0, 0, 5, 3, 1,
     {{0x12, 1}, kSmpteOff, kMidiTcOff, kMidiMcOff, kNineOff}, 3, 2, Bits({3}), Bits({3}), Bits({3}), 25},
    {"ChosenMachineBackOnLine", 3, 5, Bits({3}), Bits({3}), Bits({3}), 0, 5, 3, 0,
     {{0x12, 3}, {0x13, 30}, {0x14, 30}, kSmpteOff, kMidiTcOn, kMidiMcOn, kNineOff}, 3, 5, Bits({3}), Bits({3}), 0, 30},
    {"AnotherMachineOffLine", 1, 2, 0, Bits({4}), 0, 0, 5, 4, -1,
     {{0x12, 1}, {0x13, 25}, {0x14, 25}, kSmpteOff, kMidiTcOff, kMidiMcOff, kNineOff}, 1, 2, 0, Bits({4}), Bits({4}), 25},
    {"LinkSendsNothing", 3, 2, 0, 0, 0, 0, 6, 4, 1, {}, 3, 2, 0, 0, 0, 25},
    {"AllOffLine", 3, 2, Bits({3}), Bits({3, 4}), 0, Bits({3, 4}), 7, 0, 1,
     {{0x12, 1}, kSmpteOff, kMidiTcOff, kMidiMcOff, kNineOff}, 3, 2, Bits({3}), Bits({3, 4}), Bits({3, 4}), 25},
    {"PanelSendsNothing", 1, 2, 0, 0, 0, 0, 0, 0, 0, {}, 1, 2, 0, 0, 0, 25},
};

// The settings are written directly, not by commands, so that the tested command is the only one
// to send anything. Checking the settings as well as the bytes catches a command that sends
// rightly but stores wrongly, or the reverse.
TEST_P(TimecodeSettingsBytes, TheBoardReceivesWhatTheCommandChanged) {
  const tBytesCase& c = GetParam();
  ConsoleRec.TimecodeSource = c.Source;
  ConsoleRec.FrameRateIndex = c.Rate;
  // The counting rate has to fit the choice beforehand, or a case whose command leaves the rate
  // alone would fail on what an earlier test left.
  FrameRate = CountingRateOfChoice(c.Rate);
  ConsoleRec.TimecodeSend = c.TimecodeSend;
  ConsoleRec.TransportSend = c.TransportSend;
  // Links are the machines that "ALL" acts on and belong to the session; Offline holds the
  // machines that are off line now and is kept outside ConsoleRec.
  ConsoleRec.OffLineFilters = c.Links;
  OfflineSources = c.Offline;
  // Comes after the preparation and right before the command, so the list starts with the
  // command's first message.
  Board().ClearReceived();
  Run(c.Sub, c.Index, c.Value);
  EXPECT_EQ(Received(), c.Expected);
  EXPECT_EQ(ConsoleRec.TimecodeSource, c.SourceAfter);
  EXPECT_EQ(ConsoleRec.FrameRateIndex, c.RateAfter);
  EXPECT_EQ(ConsoleRec.TimecodeSend, c.TimecodeSendAfter);
  EXPECT_EQ(ConsoleRec.TransportSend, c.TransportSendAfter);
  EXPECT_EQ(OfflineSources, c.OfflineAfter);
  EXPECT_EQ(FrameRate, c.FrameRateAfter);
}

// The case's own name replaces the running number, so a failure names the row of the table.
INSTANTIATE_TEST_SUITE_P(Commands, TimecodeSettingsBytes, ::testing::ValuesIn(kBytesCases),
                         [](const ::testing::TestParamInfo<tBytesCase>& i) { return std::string(i.param.Name); });

TEST_F(TimecodeSettingsWorld, TheBoardCountsAtTheChosenRateAndTheInternalClockFollows) {
  // Choice 5 is 30 without drop, so the board and the console must both come to 30.
  Run(tssFrameRate, 0, 5);
  ASSERT_TRUE(WaitForBoard([this] { return Board().Timecode().CountingRate == 30; }));
  EXPECT_EQ(Board().Timecode().FrameRate, 30);
  EXPECT_EQ(FrameRate, 30);
  EXPECT_TRUE(SessionChanged);
  // The internal clock takes the rate too: 100 ticks of play at 30 fps.
  InternalTimecode = true;
  CurrentTimecode = 0;
  Press(tkPlay);
  for (int i = 0; i < 100; ++i) InternalTimecodeTick();
  // A tick lasts a 25th of a second, so 100 ticks are 4 seconds and 4 x 30 = 120 frames. At 25 the
  // count would be 100.
  EXPECT_EQ(CurrentTimecode.load(), 120);
  Press(tkStop);
}

TEST_F(TimecodeSettingsWorld, SessionChangedOnlyWhereAStoredSettingChanged) {
  // Sets the choice that the next command repeats, so that command has nothing to change.
  ConsoleRec.FrameRateIndex = 2;
  Run(tssFrameRate, 0, 2);
  EXPECT_FALSE(SessionChanged) << "the same rate again";
  Run(tssAllOffline, 0, 1);
  EXPECT_FALSE(SessionChanged) << "off-line machines are not stored";
  Run(tssOfflineLinks, 3, 1);
  EXPECT_TRUE(SessionChanged);
}

// ---- the off-line machines and "ALL"

struct tAllCase {
  const char* Name;
  // Masks by source number: Links are the machines "ALL" acts on, Offline those already off line
  // before it.
  uint8_t Links, Offline;
  // A negative value is carried out by touching the panel's button, any other by the command
  // itself, so both ways are covered by one table.
  int32_t Value;
  uint8_t OfflineAfter;
  int32_t Passed;  // the value peers receive
  // Whether the "ALL" button is lit afterwards, which needs at least one linked machine and each
  // linked one off line.
  bool Lit;
};

class TimecodeSettingsAll : public TimecodeSettingsWorld, public ::testing::WithParamInterface<tAllCase> {};

const tAllCase kAllCases[] = {
    {"NoLinkedMachineSwitchesNothing", 0, 0, -1, 0, 1, false},
    {"NoLinkedMachineLeavesOthersOffLine", 0, Bits({5}), -1, Bits({5}), 1, false},
    {"ToggleTakesTheLinkedOffLine", Bits({3, 4}), 0, -1, Bits({3, 4}), 1, true},
    {"ToggleCompletesAPartlyOffLineSet", Bits({3, 4}), Bits({3}), -1, Bits({3, 4}), 1, true},
    {"ToggleBringsTheLinkedBackLeavingOthers", Bits({3, 4}), Bits({3, 4, 5}), -1, Bits({5}), 0, false},
    {"OffBringsOnlyTheLinkedBack", Bits({3}), Bits({3, 5}), 0, Bits({5}), 0, false},
    {"OnWhenAlreadyOffLine", Bits({4}), Bits({4}), 1, Bits({4}), 1, true},
};

TEST_P(TimecodeSettingsAll, AllActsOnTheLinkedMachines) {
  const tAllCase& c = GetParam();
  ConsoleRec.OffLineFilters = c.Links;
  OfflineSources = c.Offline;
  Run(tssPanel, 0, 1);
  ASSERT_NE(TimecodeTransportForm, nullptr);
  // Opening the panel was passed to peers as well, and is dropped here so that only the "ALL"
  // command remains to compare.
  sent.clear();
  if (c.Value < 0) {
    Touch(TimecodeTransportForm->AllOfflineButton);
  } else {
    Run(tssAllOffline, 0, c.Value);
  }
  EXPECT_EQ(OfflineSources, c.OfflineAfter);
  EXPECT_EQ(TimecodeTransportForm->AllOfflineButton->Value() != 0, c.Lit);
  // Peers get the resolved 0 or 1 and never the -1 of a toggle, since a peer in another state
  // would resolve that differently.
  EXPECT_EQ(sent, (std::vector<std::string>{"cmd 1300/7:0," + std::to_string(c.Passed)}));
}

INSTANTIATE_TEST_SUITE_P(Machines, TimecodeSettingsAll, ::testing::ValuesIn(kAllCases),
                         [](const ::testing::TestParamInfo<tAllCase>& i) { return std::string(i.param.Name); });

TEST_F(TimecodeSettingsWorld, OffLineAndLinkButtonsSetTheirBitsAndAllLightsWhenEveryLinkedIsOff) {
  Run(tssPanel, 0, 1);
  TTimecodeTransportForm& f = *TimecodeTransportForm;
  // The link and off-line buttons start at SMPTE, source 2, so a button's index is its bit number
  // less 2: index 1 is bit 3 and index 3 is bit 5.
  Touch(f.LinkButtons[1]);  // MIDI
  Touch(f.LinkButtons[3]);  // 9-pin E
  EXPECT_EQ(ConsoleRec.OffLineFilters, Bits({3, 5}));
  Touch(f.OfflineButtons[1]);
  // One of the two linked machines is off line, which isn't enough to light "ALL".
  EXPECT_EQ(f.AllOfflineButton->Value(), 0);
  Touch(f.OfflineButtons[3]);
  EXPECT_EQ(OfflineSources, Bits({3, 5}));
  EXPECT_EQ(f.AllOfflineButton->Value(), 1);
  // Takes bit 3 out of 40, which leaves 32, and a single linked machine back on line puts the
  // light out.
  Touch(f.OfflineButtons[1]);
  EXPECT_EQ(OfflineSources, Bits({5}));
  EXPECT_EQ(f.AllOfflineButton->Value(), 0);
}

// ---- the received frame rate

struct tReceivedCase {
  const char* Name;
  // Chosen is a choice from 1 to 6, while Code is the byte the board reports, with 10 added for
  // drop. The two numberings must not be mixed.
  uint8_t Chosen, Code;
  const char* Shown;
  bool Mismatch;
};

class TimecodeSettingsReceived : public TimecodeSettingsWorld, public ::testing::WithParamInterface<tReceivedCase> {};

// Drop counts as a difference: code 39 is choice 4, so it mismatches choice 3 although both are
// 29.97.
const tReceivedCase kReceivedCases[] = {
    {"DropWhileNoDropChosen", 3, 39, "29.97 drop", true},
    {"DropAsChosen", 4, 39, "29.97 drop", false},
    {"TwentyFiveAsChosen", 2, 25, "25", false},
    {"ThirtyWhileTwentyFiveChosen", 2, 30, "30", true},
    {"ThirtyDropWhileTwentyFourChosen", 1, 40, "30 drop", true},
    {"TwentyFourAsChosen", 1, 24, "24", false},
};

// Runs through three states of the panel: a rate just chosen, nothing received, and a rate
// reported by the board. The middle one is needed because the choice itself fills in the received
// rate, which would hide a report that never came.
TEST_P(TimecodeSettingsReceived, TheBoardsRateShowsWithMismatchWhereItDiffers) {
  const tReceivedCase& c = GetParam();
  Run(tssFrameRate, 0, c.Chosen);
  Run(tssPanel, 0, 1);
  TTimecodeTransportForm& f = *TimecodeTransportForm;
  EXPECT_FALSE(f.MismatchLabel->Visible()) << "choosing a rate takes it as received";
  // Zero stands for nothing received, which gives an empty caption and no mismatch whatever rate
  // is chosen.
  ReceivedFrameRate = 0;
  f.GetValues();
  EXPECT_EQ(f.ReceivedLabel->Caption(), "");
  EXPECT_FALSE(f.MismatchLabel->Visible()) << "nothing received yet";
  ASSERT_TRUE(Board().ReportReceivedFrameRate(c.Code));
  // The report comes over the serial line, so the received messages have to be served until the
  // rate has left 0.
  ASSERT_TRUE(ServeUntil([] { return ReceivedFrameRate != 0; }));
  // As the main form's surface handler tells the settings.
  OpenPanels().Find<ITimecodeSettings>()->ReceivedFrameRateChanged();
  EXPECT_EQ(f.ReceivedLabel->Caption(), c.Shown);
  EXPECT_EQ(f.MismatchLabel->Visible(), c.Mismatch);
}

INSTANTIATE_TEST_SUITE_P(Rates, TimecodeSettingsReceived, ::testing::ValuesIn(kReceivedCases),
                         [](const ::testing::TestParamInfo<tReceivedCase>& i) { return std::string(i.param.Name); });

// ---- the panel's frame-rate buttons

struct tRateTouchCase {
  const char* Name;
  uint8_t Before;
  int Button;  // 0 "24", 1 "25", 2 "29.97", 3 "30", 4 "drop frame"
  uint8_t After;
  // The first of the two rate messages, the one that also tells drop from no drop.
  Bytes RateMessage;
};

class TimecodeSettingsRateButtons : public TimecodeSettingsWorld,
                                    public ::testing::WithParamInterface<tRateTouchCase> {};

// Drop is carried over between 29.97 and 30: from 6 (30 drop) the "29.97" button leads to 4, not
// 3. The drop button moves only within a rate, from 3 to 4 or from 6 to 5.
const tRateTouchCase kRateTouchCases[] = {
    {"TwentyFour", 2, 0, 1, {0x13, 24}},
    {"TwentyNineSeventyKeepsDrop", 6, 2, 4, {0x13, 39}},
    {"ThirtyWithoutDrop", 3, 3, 5, {0x13, 30}},
    {"DropOnTwentyNineSeventy", 3, 4, 4, {0x13, 39}},
    {"DropOffThirty", 6, 4, 5, {0x13, 30}},
};

TEST_P(TimecodeSettingsRateButtons, ATouchChoosesTheRateAndTheLitButtonsFollow) {
  const tRateTouchCase& c = GetParam();
  // Set before the panel opens, so the buttons take the starting rate from the record and the
  // touch acts on it.
  ConsoleRec.FrameRateIndex = c.Before;
  Run(tssPanel, 0, 1);
  TTimecodeTransportForm& f = *TimecodeTransportForm;
  // The order must follow the numbers of tRateTouchCase::Button, since the case picks its button
  // by index.
  tKXButton32* buttons[] = {f.Rate24Button, f.Rate25Button, f.Rate2997Button, f.Rate30Button, f.DropFrameButton};
  Board().ClearReceived();
  Touch(buttons[c.Button]);
  EXPECT_EQ(ConsoleRec.FrameRateIndex, c.After);
  const std::vector<Bytes> got = Received();
  // A rate is sent as 0x13 and then 0x14. Stopping here on any other count keeps got[0] from being
  // read out of an empty list.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], c.RateMessage);
  // Each rate button is lit for both of its choices, with and without drop, and the drop button
  // alone tells them apart.
  EXPECT_EQ(f.Rate2997Button->Value() != 0, c.After == 3 || c.After == 4);
  EXPECT_EQ(f.Rate30Button->Value() != 0, c.After == 5 || c.After == 6);
  EXPECT_EQ(f.DropFrameButton->Value() != 0, c.After == 4 || c.After == 6);
  // Choices 1 and 2, 24 and 25, have no drop form, so the button is enabled only from 3 up.
  EXPECT_EQ(f.DropFrameButton->Enabled(), c.After >= 3);
}

INSTANTIATE_TEST_SUITE_P(Buttons, TimecodeSettingsRateButtons, ::testing::ValuesIn(kRateTouchCases),
                         [](const ::testing::TestParamInfo<tRateTouchCase>& i) { return std::string(i.param.Name); });

TEST_F(TimecodeSettingsWorld, NinePinControlIsOffAndDisabledWhileTheSourceIsNinePinE) {
  // 9-pin control is on to begin with, so the test shows the source switching it off and not
  // merely finding it off.
  ConsoleRec.TransportSend = Bits({4});
  Run(tssPanel, 0, 1);
  TTimecodeTransportForm& f = *TimecodeTransportForm;
  EXPECT_TRUE(f.ControlNinePinButton->Enabled());
  EXPECT_EQ(f.ControlNinePinButton->Value(), 1);
  // The source buttons start at source 1, so a button's index is the source less 1: 9-pin E,
  // source 5, is at index 4.
  Touch(f.SourceButtons[tcsNinePinE - 1]);
  EXPECT_EQ(ConsoleRec.TimecodeSource, tcsNinePinE);
  EXPECT_EQ(f.SourceButtons[tcsNinePinE - 1]->Value(), 1);
  EXPECT_EQ(f.ControlNinePinButton->Value(), 0);
  EXPECT_FALSE(f.ControlNinePinButton->Enabled());
  // Touching the lit source again leaves it chosen.
  Touch(f.SourceButtons[tcsNinePinE - 1]);
  EXPECT_EQ(f.SourceButtons[tcsNinePinE - 1]->Value(), 1);
  // SMPTE has a button in each of the four groups, and all four must be disabled. The source group
  // starts at source 1 and the other two at SMPTE, hence the different indexes.
  for (tKXButton32* b : {f.SourceButtons[tcsSMPTE - 1], f.SendSMPTEButton, f.OfflineButtons[0], f.LinkButtons[0]})
    EXPECT_FALSE(b->Enabled()) << b->Name;
}

// ---- frame-unit delays

TEST_F(TimecodeSettingsWorld, DelaysCountedInFramesAreShownAgainAtTheNewRate) {
  tConsoleRec rec;
  rec.nInputs[0] = 2;
  // The result isn't kept, because the new console is reached through TheConsole, which is also
  // how it is deleted at the end.
  new tConsole(rec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  tGroup* inputs = tConsole::FindGroup(1);
  tGroup* fx = tConsole::FindGroup(14);
  ASSERT_NE(inputs, nullptr);
  // Unit 4 counts the delay in frames, so what it shows depends on the rate; unit 2 does not.
  inputs->DelayUnits = 4;
  if (fx) fx->DelayUnits = 2;
  tControlID id(24, 9, 0, 0, 0);
  // The identifier names only the kind of controller until the channel is put in, and
  // FindController needs both.
  id.SetIDhi(inputs->Channel(0)->ChannelID());
  tController* delay = inputs->Channel(0)->FindController(id);
  ASSERT_NE(delay, nullptr);
  struct tStep {
    uint8_t InputUnits;
    bool ShownAgain;
  };
  for (const tStep s : {tStep{4, true}, tStep{2, false}}) {
    inputs->DelayUnits = s.InputUnits;
    // The queues and the change mark are emptied in each round, so a mark found afterwards was set
    // by this round's rate command.
    ClearRTControlQueues();
    delay->Changes = 0;
    // Goes to 30 (5) or to 24 (1), whichever is not set now, so each round is a real change of
    // rate and not a repeated choice.
    Run(tssFrameRate, 0, ConsoleRec.FrameRateIndex == 5 ? 1 : 5);
    EXPECT_EQ((delay->Changes & chValue) != 0, s.ShownAgain) << "units " << int(s.InputUnits);
    EXPECT_EQ(inputs->DelayUnits, s.InputUnits);
    // The effects group may be missing in this small console, so its unit is checked only where
    // there is one.
    if (fx) {
      EXPECT_EQ(fx->DelayUnits, 2);
    }
  }
  ClearRTControlQueues();
  delete TheConsole;
  // Cleared after the delete, so nothing that runs later finds a console that no longer exists.
  TheConsole = nullptr;
}

// ---- the operator lock

TEST_F(TimecodeSettingsWorld, TheLockRefusesSettingsButNotTheOffLineMachines) {
  OperatorLockHooks.SecurityState = [] { return lsLive; };
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 8); };
  // The model's own check is routed to the operator lock, so that touches and macro steps meet the
  // same restriction.
  ModelConsoleHooks.CheckLiveSecurity = [](int Class, int) { return SecurityAllows(Class); };
  Run(tssPanel, 0, 1);
  TTimecodeTransportForm& f = *TimecodeTransportForm;
  Board().ClearReceived();
  Touch(f.SendMIDIButton);
  EXPECT_EQ(ConsoleRec.TimecodeSend, 0);
  EXPECT_EQ(f.SendMIDIButton->Value(), 0) << "the refused touch shows the setting unchanged";
  // The same lock lets this through: off-line machines are not among the stored settings it
  // guards.
  Touch(f.OfflineButtons[1]);
  EXPECT_EQ(OfflineSources, Bits({3}));
  // A macro step: settings are refused, the off-line machines pass.
  auto step = [](uint16_t Sub, int32_t Index, int32_t Value) {
    tMacroCommandRec r = tMacroCommandRec::Registry(kTimecodeSettingsCommand, kTimecodeSettingsCommand, Sub, Index, Value);
    ExecuteConsoleCommand(r, 0);
  };
  step(tssTimecodeOutputs, tcoMIDI, 1);
  EXPECT_EQ(ConsoleRec.TimecodeSend, 0);
  // Brings back the machine that the touch took off line, so the change from 8 to 0 proves that
  // the step was carried out.
  step(tssOffline, tcsMIDI, 0);
  EXPECT_EQ(OfflineSources, 0);
  // Only the restriction is lifted and the refused step is repeated, which shows that the lock was
  // what held it back.
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(0); };
  step(tssTimecodeOutputs, tcoMIDI, 1);
  EXPECT_EQ(ConsoleRec.TimecodeSend, Bits({3}));
}

// ---- echo and panel command

TEST_F(TimecodeSettingsWorld, CommandsGoToPeersWithTheValueTheyResolvedAndReceivedOnesDoNot) {
  // Bit 3 starts on, so the toggle below resolves to 0 and the value passed on can be told from
  // both the -1 given and a plain 1.
  ConsoleRec.TransportSend = Bits({3});
  Run(tssMachineControl, 3, -1);
  Run(tssSource, 0, 3);
  Run(tssFrameRate, 0, 4);
  Run(tssTimecodeOutputs, 3, 1);
  Run(tssOffline, 4, -1);
  Run(tssOfflineLinks, 4, -1);
  Run(tssPanel, 0, 1);
  // The panel command is the exception: its -1 goes to peers as it is, while toggled settings go
  // as 0 or 1.
  Run(tssPanel, 0, -1);
  EXPECT_EQ(sent, (std::vector<std::string>{"cmd 1300/1:3,0", "cmd 1300/2:0,3", "cmd 1300/3:0,4", "cmd 1300/4:3,1",
                                            "cmd 1300/5:4,1", "cmd 1300/6:4,1", "panel 1300/0:0,1",
                                            "panel 1300/0:0,-1"}));
  EXPECT_EQ(TimecodeTransportForm, nullptr);
  sent.clear();
  Run(tssTimecodeOutputs, 2, 1, false);
  Run(tssPanel, 0, 1, false);
  EXPECT_TRUE(sent.empty());
  EXPECT_NE(TimecodeTransportForm, nullptr);
  // The close button closes it as 1300/0 with 0.
  TimecodeTransportForm->CloseButton->OnChange(TimecodeTransportForm->CloseButton);
  sys::ProcessMessages();
  EXPECT_EQ(TimecodeTransportForm, nullptr);
  // The opening before it was not passed on, so the close is the only entry.
  EXPECT_EQ(sent, (std::vector<std::string>{"panel 1300/0:0,0"}));
}

// ---- the picture

TEST_F(TimecodeSettingsWorld, ThePanelAsTheOperatorSeesIt) {
  ConsoleRec.FrameRateIndex = 3;
  ConsoleRec.TimecodeSource = tcsMIDI;
  ConsoleRec.TimecodeSend = Bits({3});
  ConsoleRec.TransportSend = Bits({3, 6});
  ConsoleRec.OffLineFilters = Bits({3, 4});
  OfflineSources = Bits({4});
  // Choice 4 is 29.97 drop against the chosen 3, 29.97 without it, so the picture includes the
  // mismatch. Of the linked machines 3 and 4 only 4 is off line, so "ALL" appears unlit.
  ReceivedFrameRate = 4;
  Run(tssPanel, 0, 1, false);
  ASSERT_NE(TimecodeTransportForm, nullptr);
  EXPECT_EQ(TimecodeTransportForm->Width(), TTimecodeTransportForm::kWidth);
  // The panel stands in the middle of the 1024 wide main form.
  EXPECT_EQ(TimecodeTransportForm->Left(), (1024 - TTimecodeTransportForm::kWidth) / 2);
  EXPECT_TRUE(TimecodeTransportForm->MismatchLabel->Visible());
  EXPECT_TRUE(testsupport::MatchesReference(Shot(TimecodeTransportForm), kSettingsReferences, "timecode_transport_panel"));
}

}  // namespace
