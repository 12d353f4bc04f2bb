// The Speakers panel's commands (group 1602) through the command registry of
// a console started as the program starts, linked to the engine simulator:
// what each command changes in the speaker sets and in the control room,
// that commands naming nothing change nothing, and that the model's route
// clearing reaches them. Mirrored consoles get the local changes, values
// only when they changed, over the network peer simulator.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/MonitorSources.h"
#include "network/NetTestPlace.h"
#include "screens/monitoring/Speakers.h"
#include "support/ConsoleFixture.h"
#include "support/MasterFormWorld.h"
#include "support/MirroredModelWorld.h"
#include "support/SimulatedEngine.h"
#include "SpeakersTestWorld.h"

// A named namespace: the test files of this program share unity units.
namespace speakerscommandstest {

// Command values are 32-bit integers, so levels and delays travel as the raw bits of their float,
// not as rounded numbers: 1.0f becomes 0x3F800000, and -2.0f becomes a negative integer. Copying
// the bytes keeps the conversion well defined, where reading a float through an integer pointer
// would not be.
int32_t Bits(float g) {
  int32_t w;
  std::memcpy(&w, &g, 4);
  return w;
}

using speakerstest::GraphicEQRoute;

// Runs a command through the registry as the panel would. ToNetwork is true unless a caller says
// otherwise, so in the mirrored tests below these count as local changes that go to the peer.
void Exec(uint16_t Sub, int32_t Index, int32_t Value, bool ToNetwork = true) {
  CommandList->Execute(spkcmd::kGroup, Sub, Index, Value, ToNetwork);
}
void ExecText(uint16_t Sub, int32_t Index, const std::string& Text) {
  CommandList->Execute(spkcmd::kGroup, Sub, Index, tCommandValue::OfText(Text), true);
}

// Runs the commands on a started console with a simulated engine, so a test can check the model,
// the control room's keys and the words sent to the engine after the same command.
class SpeakersCommands : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    speakerstest::InstallSpeakersWorld(8);
    // A fatal assertion inside StartWithEngine only leaves that function; this wrapper also ends
    // SetUp, so nothing below touches a console that did not start.
    ASSERT_NO_FATAL_FAILURE(StartWithEngine(engine));
    ASSERT_NE(ControlRoomModule, nullptr);
  }
  void TearDown() override {
    // The list of sets is shared between tests and does not belong to this fixture. It is emptied
    // first, while the form and the engine still exist.
    speakerstest::ClearSpeakerSets();
    EndFormAndEngine(engine);
    EndWorld();
    ResetModelHooks();
  }
  void Reset() override {
    ResetRunState();
    // Set after the run state is reset, so it holds whatever the reset leaves behind.
    NoEngine = true;
  }
  // The index is the set's place in the list, not its button. Deleting a set moves the later ones
  // down, so an index or pointer taken earlier may no longer match.
  static tSpeakers* Set(int i) { return SpeakersList().Speakers(i); }
  // Buttons count from 1 and the controls from 0, so button 3 is SpeakerControls[2]. Button 0
  // means unassigned and must not be passed: the subtraction would wrap to a huge index.
  static tController* SpeakerKey(int Button) { return ControlRoomModule->SpeakerControls[size_t(Button - 1)]; }
  // The words the engine got since the last settle that carry this value.
  int EngineWordsWith(int32_t Value) {
    // Matches on the value alone, not on the message ID or channel, so callers need a value that
    // no other message is likely to carry. A plain 0 or 1 would count unrelated words.
    EXPECT_TRUE(engine->Settle());
    int n = 0;
    for (const auto& m : engine->arrived)
      if (m.Data(0) == uint32_t(Value)) ++n;
    return n;
  }
  std::unique_ptr<enginetest::tSimulatedEngine> engine;
};

// The numbers are written out here rather than taken from the spkcmd constants, so renumbering a
// command shows up as a failure.
TEST_F(SpeakersCommands, AreRegisteredWithTheirDescriptionsRangesAndValueNames) {
  struct Case {
    uint16_t Sub;
    const char* Text;
    uint16_t MacroGroup;
    int32_t Min, Max;
    std::vector<std::string> Names;
  };
  // The value names are indexed by value: Assign's 1 reads "A" and its 0 is blank. A range of 0 to
  // 0 does not bar other values, since the route and level commands take route numbers and float
  // bits.
  const Case cases[] = {
      {0, "Speakers panel", 203, 0, 1, {}},
      {1, "New Speakers", 0, 1, 6, {}},
      {9, "Delete Speakers", 0, 0, 0, {}},
      {2, "Rename Speakers", 0, 0, 0, {}},
      {3, "Assign Speakers", 0, 0, 3, {"", "A", "B", "C"}},
      {7, "Speaker Trim Level", 0, 0, 0, {}},
      {10, "Speaker Delay", 0, 0, 0, {}},
      {14, "Speaker Delay switch", 0, 0, 1, {}},
      {11, "Calibration Level", 0, 0, 0, {}},
      {12, "Calibration On", 0, 0, 2, {}},
      {8, "Speaker Insert On", 0, 0, 1, {}},
      {4, "Speaker Insert Send Route", 0, 0, 0, {}},
      {5, "Speaker Insert Return Route", 0, 0, 0, {}},
      {6, "Speaker Output Route", 0, 0, 0, {}},
      {15, "Speaker Pre Output Route", 0, 0, 0, {}},
      {13, "Calibration name", 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    const tCommandRec* r = CommandList->Find(spkcmd::kGroup, c.Sub);
    ASSERT_NE(r, nullptr) << c.Sub;
    EXPECT_EQ(r->Description, c.Text);
    EXPECT_EQ(r->MacroGroup, c.MacroGroup) << c.Text;
    EXPECT_EQ(r->MinValue, c.Min) << c.Text;
    EXPECT_EQ(r->MaxValue, c.Max) << c.Text;
    EXPECT_EQ(r->ValueNames, c.Names) << c.Text;
  }
  // 15 is the highest number in the table, so 16 shows that nothing is registered directly after
  // it.
  EXPECT_EQ(CommandList->Find(spkcmd::kGroup, 16), nullptr);
}

// A button holds one set at a time. Giving button 1 to the second set must free the first, and
// because that button is selected, the control room has to change sets as well.
TEST_F(SpeakersCommands, AssigningTheSelectedButtonMovesItAndTheMonitoringFollows) {
  Exec(spkcmd::kNew, 0, 2);
  Exec(spkcmd::kNew, 0, 6);
  ASSERT_EQ(SpeakersList().Count(), 2);
  // The index picks the set and the value the button: 1 to 3 for a to c, with 0 left for no
  // button.
  Exec(spkcmd::kAssign, 0, 1);
  // Button a selected: the control room hears set 1.
  SpeakerKey(1)->SetFromSurfaceNow(false, 1);
  ASSERT_EQ(ControlRoomModule->CurrentSpeaker, 1);
  ASSERT_EQ(ControlRoomModule->CurrentSpeakers(), Set(0));
  // Takes in the words caused by the first selection, so that the check for arrived words further
  // down sees only those from the reassignment.
  ASSERT_TRUE(engine->Settle());
  Exec(spkcmd::kAssign, 1, 1);
  EXPECT_EQ(Set(0)->AssignedButton, 0);
  EXPECT_EQ(Set(1)->AssignedButton, 1);
  EXPECT_TRUE(modsupport::IsOn(SpeakerKey(1))) << "a went off and came back on";
  EXPECT_EQ(ControlRoomModule->CurrentSpeaker, 1);
  EXPECT_EQ(ControlRoomModule->CurrentSpeakers(), Set(1));
  EXPECT_EQ(ControlRoomModule->SpeakerStereoModeControl->OutputValue, 6.0f) << "the monitoring is 5.1 now";
  ASSERT_TRUE(engine->Settle());
  EXPECT_FALSE(engine->arrived.empty()) << "the engine is told of the new speakers";

  // Taking set 2 to button b leaves a with nothing; b was not selected and
  // stays off.
  Exec(spkcmd::kAssign, 1, 2);
  EXPECT_FALSE(modsupport::IsOn(SpeakerKey(1)));
  EXPECT_FALSE(modsupport::IsOn(SpeakerKey(2)));
  EXPECT_EQ(ControlRoomModule->CurrentSpeakers(), nullptr);
  // Out of range or on a missing set: nothing.
  Exec(spkcmd::kAssign, 1, 4);
  // Only sets 0 and 1 exist, so index 5 names none, although button 1 is valid and free by now.
  Exec(spkcmd::kAssign, 5, 1);
  EXPECT_EQ(Set(1)->AssignedButton, 2);
  EXPECT_EQ(Set(0)->AssignedButton, 0);
}

TEST_F(SpeakersCommands, CalibrationOnSetsOneBitAndLeavesTheOtherFlags) {
  Exec(spkcmd::kNew, 0, 2);
  struct Case {
    uint8_t Before;
    int32_t Value;
    uint8_t After;
  };
  // The two lowest bits hold the calibration choice and the rest must survive. 0xC1 with value 2
  // loses bit 0, gains bit 1 and keeps 0xC0, giving 0xC2. Values 3 and -1 lie outside 0 to 2 and
  // leave the byte as it was.
  const Case cases[] = {
      {0x00, 1, 0x01}, {0x01, 2, 0x02}, {0xC1, 2, 0xC2}, {0xC2, 0, 0xC0}, {0x02, 3, 0x02}, {0x41, -1, 0x41},
  };
  for (const Case& c : cases) {
    Set(0)->OnFlags = c.Before;
    Exec(spkcmd::kCalibrationOn, 0, c.Value);
    EXPECT_EQ(int(Set(0)->OnFlags), int(c.After)) << int(c.Before) << " with " << c.Value;
  }
}

TEST_F(SpeakersCommands, CommandsNamingNoSetSpeakerOrPresetChangeNothing) {
  Exec(spkcmd::kNew, 0, 2);
  struct Case {
    uint16_t Sub;
    int32_t Index, Value;
  };
  // The only set has two speakers, so SpeakerIndex(0, 2) is one past its last and SpeakerIndex(1,
  // 0) names a missing set. Calibration presets count from 1, which makes both 0 and 3 invalid for
  // them. New accepts widths 1 to 6, so 7 and 0 add nothing.
  const Case cases[] = {
      {spkcmd::kTrim, spkcmd::SpeakerIndex(0, 2), Bits(3.0f)},
      {spkcmd::kTrim, spkcmd::SpeakerIndex(1, 0), Bits(3.0f)},
      {spkcmd::kDelay, spkcmd::SpeakerIndex(0, 2), Bits(0.1f)},
      {spkcmd::kCalibrationLevel, spkcmd::SpeakerIndex(0, 3), Bits(-3.0f)},
      {spkcmd::kCalibrationLevel, spkcmd::SpeakerIndex(0, 0), Bits(-3.0f)},
      {spkcmd::kOutputRoute, spkcmd::SpeakerIndex(0, 2), GraphicEQRoute(0)},
      {spkcmd::kInsertOn, 1, 1},
      {spkcmd::kDelaySwitch, 3, 1},
      {spkcmd::kDelete, 1, 0},
      {spkcmd::kNew, 0, 7},
      {spkcmd::kNew, 0, 0},
  };
  // A copy, not a pointer: a pointer would follow any change and the comparisons below could not
  // fail.
  const tSpeakers before = *Set(0);
  for (const Case& c : cases) {
    Exec(c.Sub, c.Index, c.Value);
    // Fatal, because Set(0) is dereferenced next and a delete that wrongly took effect would have
    // emptied the list.
    ASSERT_EQ(SpeakersList().Count(), 1) << c.Sub;
    const tSpeakers& now = *Set(0);
    EXPECT_EQ(now.OnFlags, before.OnFlags) << c.Sub;
    EXPECT_EQ(now.CalibratedLevel, before.CalibratedLevel) << c.Sub;
    EXPECT_EQ(now.SpeakerDelays, before.SpeakerDelays) << c.Sub;
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(now.SpeakerData[i].TrimLevel, 0.0f) << c.Sub;
      EXPECT_EQ(now.SpeakerData[i].OutputRoute, 0) << c.Sub;
    }
  }
  ExecText(spkcmd::kCalibrationName, spkcmd::SpeakerIndex(0, 3), "x");
  ExecText(spkcmd::kRename, 4, "x");
  EXPECT_EQ(Set(0)->Name, before.Name);
  EXPECT_EQ(Set(0)->CalibratedLabel, before.CalibratedLabel);
}

TEST_F(SpeakersCommands, NamesAreCutToFifteenCharacters) {
  Exec(spkcmd::kNew, 0, 1);
  ExecText(spkcmd::kRename, 0, "Control room near fields");
  ExecText(spkcmd::kCalibrationName, spkcmd::SpeakerIndex(0, 2), "Eighty-five dB SPL");
  // The cut counts characters and does not trim, so the label below keeps the space that falls in
  // fifteenth place.
  EXPECT_EQ(Set(0)->Name, "Control room ne");
  // Preset 2 lands in slot 1, as presets count from 1 and the labels from 0.
  EXPECT_EQ(Set(0)->CalibratedLabel[1], "Eighty-five dB ");
  EXPECT_EQ(Set(0)->CalibratedLabel[0], "");
}

TEST_F(SpeakersCommands, RoutesAreStoredANegativeOneAsNone) {
  Exec(spkcmd::kNew, 0, 2);
  struct Case {
    uint16_t Sub;
    int32_t Value, Stored;
  };
  // The order matters: the two negative rows come after the rows that stored those same routes, so
  // their 0 proves a route was removed rather than never set.
  const Case cases[] = {
      {spkcmd::kOutputRoute, GraphicEQRoute(0), GraphicEQRoute(0)},
      {spkcmd::kInsertSendRoute, GraphicEQRoute(1), GraphicEQRoute(1)},
      {spkcmd::kInsertReturnRoute, GraphicEQRoute(1), GraphicEQRoute(1)},
      {spkcmd::kPreOutputRoute, GraphicEQRoute(2), GraphicEQRoute(2)},
      {spkcmd::kOutputRoute, -GraphicEQRoute(0), 0},
      {spkcmd::kPreOutputRoute, -GraphicEQRoute(2), 0},
  };
  for (const Case& c : cases) {
    Exec(c.Sub, spkcmd::SpeakerIndex(0, 1), c.Value);
    const tSpeakerRec& s = Set(0)->SpeakerData[1];
    // The output, send and return routes live in the speaker's own record, while the pre output
    // routes are an array on the set.
    const int32_t stored = c.Sub == spkcmd::kOutputRoute        ? s.OutputRoute
                           : c.Sub == spkcmd::kInsertSendRoute  ? s.SendRoute
                           : c.Sub == spkcmd::kInsertReturnRoute ? s.ReturnRoute
                                                                : Set(0)->PreOutputRoutes[1];
    EXPECT_EQ(stored, c.Stored) << c.Sub << " " << c.Value;
    EXPECT_EQ(Set(0)->SpeakerData[0].OutputRoute, 0) << "the other speaker keeps its routes";
  }
}

TEST_F(SpeakersCommands, TheSwitchesOfTheLiveSetMoveTheControlRoomKeys) {
  Exec(spkcmd::kNew, 0, 2);
  Exec(spkcmd::kOutputRoute, spkcmd::SpeakerIndex(0, 0), GraphicEQRoute(0));
  Exec(spkcmd::kInsertSendRoute, spkcmd::SpeakerIndex(0, 0), GraphicEQRoute(2));
  Exec(spkcmd::kInsertSendRoute, spkcmd::SpeakerIndex(0, 1), GraphicEQRoute(3));
  Exec(spkcmd::kInsertReturnRoute, spkcmd::SpeakerIndex(0, 0), GraphicEQRoute(2));
  Exec(spkcmd::kInsertReturnRoute, spkcmd::SpeakerIndex(0, 1), GraphicEQRoute(3));
  tController* insert = ControlRoomModule->SourceControls[0];
  tController* delay = ControlRoomModule->SourceControls[13];
  // Not live: the set only.
  Exec(spkcmd::kDelaySwitch, 0, 1);
  EXPECT_EQ(Set(0)->OnFlags, tSpeakers::kDelayOn);
  EXPECT_FALSE(modsupport::IsOn(delay));
  // Switched off again before the set goes live, so the cases below start with no flags and the
  // first one really moves the delay key.
  Exec(spkcmd::kDelaySwitch, 0, 0);
  Exec(spkcmd::kAssign, 0, 3);
  SpeakerKey(3)->SetFromSurfaceNow(false, 1);
  ASSERT_EQ(ControlRoomModule->CurrentSpeakers(), Set(0));
  struct Case {
    uint16_t Sub;
    int32_t Value;
    uint8_t Flags;
    bool Insert, Delay;
  };
  // Each row builds on the flags the last one left: delay adds 0x40, insert adds 0x80 to make
  // 0xC0, delay off leaves 0x80, and insert off leaves 0. Each switch must move its own key and
  // leave the other alone.
  const Case cases[] = {
      {spkcmd::kDelaySwitch, 1, 0x40, false, true},
      {spkcmd::kInsertOn, 1, 0xC0, true, true},
      {spkcmd::kDelaySwitch, 0, 0x80, true, false},
      {spkcmd::kInsertOn, 0, 0x00, false, false},
  };
  for (const Case& c : cases) {
    Exec(c.Sub, 0, c.Value);
    EXPECT_EQ(int(Set(0)->OnFlags), int(c.Flags)) << c.Sub << " " << c.Value;
    EXPECT_EQ(modsupport::IsOn(insert), c.Insert) << c.Sub << " " << c.Value;
    EXPECT_EQ(modsupport::IsOn(delay), c.Delay) << c.Sub << " " << c.Value;
  }
}

TEST_F(SpeakersCommands, TheLiveSetsDelayGoesToTheEngineInSeconds) {
  Exec(spkcmd::kNew, 0, 2);
  Exec(spkcmd::kAssign, 0, 2);
  SpeakerKey(2)->SetFromSurfaceNow(false, 1);
  Exec(spkcmd::kDelaySwitch, 0, 1);
  // The delay is switched on before this settle, so the words from the switch are not counted
  // below.
  ASSERT_TRUE(engine->Settle());
  // About 0.00888. The set must store this exact float and the engine must receive the same bits,
  // so the value is neither scaled nor rounded on the way.
  const float feet = 10.0f / 1126.0f;
  Exec(spkcmd::kDelay, spkcmd::SpeakerIndex(0, 1), Bits(feet));
  EXPECT_EQ(Set(0)->SpeakerDelays[1], feet);
  EXPECT_EQ(EngineWordsWith(Bits(feet)), 1);
  // A set that is not heard keeps its delay to itself.
  Exec(spkcmd::kNew, 0, 2);
  Exec(spkcmd::kDelay, spkcmd::SpeakerIndex(1, 0), Bits(0.25f));
  EXPECT_EQ(EngineWordsWith(Bits(0.25f)), 0);
}

TEST_F(SpeakersCommands, DeletingALiveSetLetsGoOfItsButtonAndItsRoutes) {
  Exec(spkcmd::kNew, 0, 2);
  Exec(spkcmd::kNew, 0, 1);
  Exec(spkcmd::kOutputRoute, spkcmd::SpeakerIndex(0, 0), GraphicEQRoute(0));
  Exec(spkcmd::kAssign, 0, 1);
  SpeakerKey(1)->SetFromSurfaceNow(false, 1);
  // Kept to show that the surviving set is the same object, moved from place 1 to place 0, and not
  // a new one.
  tSpeakers* other = Set(1);
  Exec(spkcmd::kDelete, 0, 0);
  ASSERT_EQ(SpeakersList().Count(), 1);
  EXPECT_EQ(Set(0), other);
  EXPECT_FALSE(modsupport::IsOn(SpeakerKey(1)));
  EXPECT_EQ(ControlRoomModule->CurrentSpeakers(), nullptr);
}

TEST_F(SpeakersCommands, ClearingAChannelsRoutesRunsTheRouteCommands) {
  Exec(spkcmd::kNew, 0, 2);
  Exec(spkcmd::kOutputRoute, spkcmd::SpeakerIndex(0, 0), GraphicEQRoute(4));
  Exec(spkcmd::kInsertReturnRoute, spkcmd::SpeakerIndex(0, 1), GraphicEQRoute(4));
  Exec(spkcmd::kPreOutputRoute, spkcmd::SpeakerIndex(0, 1), GraphicEQRoute(5));
  ASSERT_TRUE(ModelScreenHooks.ClearSpeakerRoutes);
  // The hook returns true when it removed at least one route. Two of the three routes set above
  // belong to this channel; the second call, further down, finds none left and returns false.
  EXPECT_TRUE(ModelScreenHooks.ClearSpeakerRoutes(ChannelIDOf(17, 4)));
  EXPECT_EQ(Set(0)->SpeakerData[0].OutputRoute, 0);
  EXPECT_EQ(Set(0)->SpeakerData[1].ReturnRoute, 0);
  EXPECT_EQ(Set(0)->PreOutputRoutes[1], GraphicEQRoute(5)) << "another channel's route stays";
  EXPECT_FALSE(ModelScreenHooks.ClearSpeakerRoutes(ChannelIDOf(17, 4)));
}

// ---- Mirrored consoles ----

class SpeakersMirroring : public consoletest::MirroredModelWorld {
protected:
  void Install(tConsoleRec& Rec) override {
    SpeakersList().Clear();
    InstallSpeakersPanel();
    Rec.nInputs[0] = 1;
  }
  void TearDown() override {
    speakerstest::ClearSpeakerSets();
    MirroredModelWorld::TearDown();
  }
  using tSent = tPeerCommand;
  // Keeps only this group's commands, so other traffic between the consoles cannot disturb the
  // exact comparisons.
  static std::vector<tSent> Sent1602(const std::vector<netsim::tWireMessage>& got) {
    return PeerCommands(got, spkcmd::kGroup);
  }
};

TEST_F(SpeakersMirroring, LevelsGoToThePeerOnlyWhenTheyChanged) {
  netsim::tNetPeerSim& p = MirroredPeer();
  // The peer's new set is made here and not sent back.
  p.Send(netsim::CommandMessage(1, spkcmd::kGroup, spkcmd::kNew, 0, 6));
  ASSERT_TRUE(PumpUntil([&] { return SpeakersList().Count() == 1; }));
  const std::vector<tSent> local = {
      {spkcmd::kTrim, spkcmd::SpeakerIndex(0, 1), Bits(-2.0f), ""},
      {spkcmd::kDelay, spkcmd::SpeakerIndex(0, 1), Bits(0.01f), ""},
      {spkcmd::kCalibrationLevel, spkcmd::SpeakerIndex(0, 1), Bits(-20.0f), ""},
  };
  // Each value is executed twice but expected once. A repeat that was sent would stand between two
  // expected entries and break the comparison of the whole list.
  for (const tSent& s : local) {
    Exec(uint16_t(s.Sub), s.Index, s.Value);
    // The same value again is no change.
    Exec(uint16_t(s.Sub), s.Index, s.Value);
  }
  // Sent last as an end marker: commands arrive in order, so once it is here, any repeat or any
  // echo of the peer's new set would have arrived before it.
  const tSent last = {spkcmd::kCalibrationOn, 0, 1, ""};
  Exec(uint16_t(last.Sub), last.Index, last.Value);
  ASSERT_TRUE(PumpUntil([&] { return Sent1602(p.Received()).size() >= local.size() + 1; }));
  std::vector<tSent> want = local;
  want.push_back(last);
  EXPECT_EQ(Sent1602(p.Received()), want);
  EXPECT_EQ(SpeakersList().Speakers(0)->SpeakerData[1].TrimLevel, -2.0f);
}

TEST_F(SpeakersMirroring, NamesGoToThePeerAsText) {
  netsim::tNetPeerSim& p = MirroredPeer();
  Exec(spkcmd::kNew, 0, 2);
  ExecText(spkcmd::kRename, 0, "Near fields of the room");
  ExecText(spkcmd::kCalibrationName, spkcmd::SpeakerIndex(0, 1), "Mix 79dB");
  // Text that carries the name, cut as it is kept here.
  auto carries = [&](uint16_t Sub, const std::string& Text) {
    // Searches the raw bytes of each message, so the check does not depend on where in the message
    // the text sits.
    for (const auto& m : p.Received()) {
      if (m.IDhi() != spkcmd::kGroup || m.IDlo() != Sub) continue;
      const std::string bytes(m.Bytes.begin(), m.Bytes.end());
      if (bytes.find(Text) != std::string::npos) return true;
    }
    return false;
  };
  // The calibration name was sent after the rename, so once it has arrived the rename can be
  // checked without another wait.
  ASSERT_TRUE(PumpUntil([&] { return carries(spkcmd::kCalibrationName, "Mix 79dB"); }));
  EXPECT_TRUE(carries(spkcmd::kRename, "Near fields of "));
  // The check above would also pass for an uncut name, since that contains the first fifteen
  // characters. This one shows that the rest was left out.
  EXPECT_FALSE(carries(spkcmd::kRename, "Near fields of the"));
}

}  // namespace speakerscommandstest
