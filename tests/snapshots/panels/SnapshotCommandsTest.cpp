// The cue list's commands (group 1800) through the command registry as the
// program runs them: what each registers, firing with its skips and ends,
// the fader hold, the relay's reports and answers, the lock, the cue
// options, snapshot events, the recall keys, and what goes to the peers.
// The end of a recall runs through the master form's idle against the
// engine simulator; one mirrored pair runs over loopback.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "automation/AutomationState.h"
#include "automation/EventsList.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineIDs.h"
#include "core/lib/FiFo.h"
#include "core/lib/Globals.h"
#include "core/lib/ISAserial.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ControlRoomModule.h"
#include "extcontrol/ExternalControl.h"
#include "extcontrol/bridge/ConsoleCommand.h"
#include "network/ConsoleNetwork.h"
#include "network/NetTestPlace.h"
#include "platform/relay/ConnectionRec.h"
#include "platform/relay/RelayBinding.h"
#include "snapshots/SnapshotList.h"
#include "snapshots/panels/SnapshotCommands.h"
#include "support/ConsoleFixture.h"
#include "support/MasterFormWorld.h"
#include "support/LoopbackPort.h"
#include "support/SimulatedEngine.h"
#include "support/TempDir.h"
#include "surface/assign/SurfaceAssign.h"
#include "tools/sim/osc/OSCPeer.h"
#include "ui/kit/TouchForms.h"

namespace {

// Runs the cue commands and compares what they leave in the global list, the recall flags and
// three logs filled by replaced hooks: reports and answers for external control, and commands for
// the peers. Cues builds a list through the commands themselves and then empties the logs, so a
// test sees just its own steps. Two further fixtures take the real paths: one lets the master
// form's idle end a recall against a simulated engine, the other exchanges messages with a
// simulated peer. The list, flags and hooks are global, so the fixtures have to clear them, and
// the commands must be registered before the first Run.
struct tReport {
  uint16_t Sub;
  int32_t Index, Value;
  std::string Text;
  bool operator==(const tReport&) const = default;
};
// Lets the test library print a report as text when a comparison fails, instead of its raw bytes.
// The text is left out when it is empty.
std::ostream& operator<<(std::ostream& o, const tReport& r) {
  return o << "(" << r.Sub << ", " << r.Index << ", " << r.Value << (r.Text.empty() ? "" : ", " + r.Text) << ")";
}

// An answer as handed to the relay: Data is the block of argument bytes and Format has one letter
// per argument, such as "iiis" for three words and a text. Tests build the expected bytes with
// Words.
struct tAnswer {
  uint16_t Sub;
  std::vector<uint8_t> Data;
  std::string Format;
};

// A command as handed to the network. Kind names the hook it came through: "cmd" for numbers,
// "text" for strings, and "panel" or "view" for panel commands without or with the flag. A text
// command has Value 0.
struct tSent {
  std::string Kind;
  uint16_t Sub;
  int32_t Index, Value;
  std::string Text;
  bool operator==(const tSent&) const = default;
};
std::ostream& operator<<(std::ostream& o, const tSent& s) {
  return o << s.Kind << " " << s.Sub << ":" << s.Index << "," << s.Value << " " << s.Text;
}

// Gives the four bytes with the highest first, so 250 becomes 0, 0, 0, 250. The value is made
// unsigned before the shifts, so a negative one gives its two's complement bytes: -1 is four times
// 255.
std::vector<uint8_t> Word(int32_t v) {
  return {uint8_t(uint32_t(v) >> 24), uint8_t(uint32_t(v) >> 16), uint8_t(uint32_t(v) >> 8), uint8_t(v)};
}
// Joins the words and, if asked, a text filled with zeros to a multiple of four. WithText is
// separate from Text because an empty text still takes four zero bytes.
std::vector<uint8_t> Words(std::initializer_list<int32_t> Values, const std::string& Text = {}, bool WithText = false) {
  std::vector<uint8_t> d;
  for (int32_t v : Values) {
    const auto w = Word(v);
    d.insert(d.end(), w.begin(), w.end());
  }
  if (WithText) {
    d.insert(d.end(), Text.begin(), Text.end());
    // There is at least one zero, so the text is ended even when its length already fits. "Cue 1"
    // has 5 characters and gets 4 * (9 / 4) - 5 = 3 zeros; a text of 4 gets 4 * 2 - 4 = 4.
    d.insert(d.end(), 4 * ((Text.size() + 4) / 4) - Text.size(), 0);
  }
  return d;
}

// The cue list's commands on a small console, with the peers, the relay and
// its answers recorded where the program hands them on.
class SnapshotCommands : public consoletest::ConsoleWorld {
protected:
  // Builds a console with four inputs before Clean and the registration, as both work on the
  // console's state. The relay and external control are switched on together, since reports need
  // both. The hooks replace what the program would connect, and TearDown sets them back.
  void SetUp() override {
    ConsoleWorld::SetUp();
    tConsoleRec rec;
    rec.nInputs[0] = 4;
    Build(rec);
    ConsoleRec = rec;
    TheConsole->CreateModules();
    Clean();
    FreeCommandList();
    RegisterSnapshotsCommands();
    ControlRelayPresent = true;
    IniSettings.ExternalControlEnabled = true;
    // The ID has to carry the group in its high part and the sub in its low part; the report is
    // stored under that sub.
    ExternalLayerHooks.WriteRelayCommand = [this](const tControlID& id, uint16_t group, int32_t first,
                                                  int32_t second, const std::string& text) {
      EXPECT_EQ(group, 1800);
      EXPECT_EQ(id.IDhi(), 1800);
      EXPECT_EQ(id.IDBand(), 0);
      reports.push_back({id.IDlo(), first, second, text});
    };
    ExternalLayerHooks.WriteOSCCommand = [this](const tControlID& id, uint16_t group, int32_t,
                                                const std::vector<uint8_t>& data, const std::string& format) {
      EXPECT_EQ(group, 1800);
      answers.push_back({id.IDlo(), data, format});
    };
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      // Other command groups can send through the same hook, so they are kept out of the log.
      if (id == 1800) sent.push_back({"cmd", sub, index, value, {}});
    };
    NetworkLayerHooks.SendCommandString = [this](uint16_t, uint16_t sub, int32_t index, const std::string& t) {
      sent.push_back({"text", sub, index, 0, t});
    };
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t, uint16_t sub, int32_t index, int32_t value, bool flagged) {
      sent.push_back({flagged ? "view" : "panel", sub, index, value, {}});
    };
  }
  // Clean empties the list while the hooks still stand. Registering the commands also sets the
  // snapshot layer's hook for the end of a recall, so that one is cleared here as well.
  void TearDown() override {
    Clean();
    FreeCommandList();
    ControlRelayPresent = false;
    IniSettings = tConsoleIniSettings();
    ExternalLayerHooks = tExternalLayerHooks();
    NetworkLayerHooks = tNetworkLayerHooks();
    SnapshotLayerHooks = tSnapshotLayerHooks();
    OperatorLockHooks = {};
    ConsoleWorld::TearDown();
  }
  // Puts back the global state that a recall or an automation run leaves behind. Tests also call
  // it between the cases of a table, so that one case cannot start with the recall flag or event
  // list of the one before.
  static void Clean() {
    SnapshotList().Clear();
    SnapshotList().CurrentSnapshotIndex = -1;
    SnapshotList().SurfaceSnapshotIndex = -1;
    SnapshotList().CurrentAutoMode = 0;
    EventsList.ClearEvents();
    AutoUpdateRequested = AutoUpdateActive = RecallInProgress = false;
    Engine0019Mode = 0;
    RecallKeyFlags = {};
    for (tSurfaceAssignRec& r : SurfaceAssignments) r.ResetOutputState(), r.FaderInputHold = 0;
    FrameRate = 25;
    MessageProc = nullptr;
  }
  // Cues made as the panel's insert makes them, each named and numbered.
  void Cues(std::initializer_list<int32_t> Numbers) {
    // Counting goes on from the cues already there, so a second call appends. A name holds the
    // index the cue had when it was made, which lets a test find "Cue 1" again after moves and
    // renumbering.
    int i = SnapshotList().Count();
    for (int32_t n : Numbers) {
      // Value -1 asks for a fresh cue; an index of 0 or more would copy that cue.
      Run(1800, 201, i, -1);
      Run(1800, 151, i, n);
      Run(1800, 205, i, tCommandValue::OfText("Cue " + std::to_string(i)));
      ++i;
    }
    ClearRecorded();
  }
  void ClearRecorded() {
    reports.clear();
    answers.clear();
    sent.clear();
  }
  // Passes the command on by default, as a press on this console does; with false it stands for a
  // command that came from a peer.
  static void Run(uint16_t ID, uint16_t Sub, int32_t Index, const tCommandValue& Value, bool ToNetwork = true) {
    CommandList->Execute(ID, Sub, Index, Value, ToNetwork);
  }
  static tSnapshotList& L() { return SnapshotList(); }
  // Gives "-" when the current index points to no cue, so Cue is not called with a bad index.
  static std::string CurrentName() { return L().Snapshot(L().CurrentSnapshotIndex) ? L().Cue(L().CurrentSnapshotIndex).Name : "-"; }

  std::vector<tReport> reports;
  std::vector<tAnswer> answers;
  std::vector<tSent> sent;
};

TEST_F(SnapshotCommands, EverySubIsRegisteredWithItsDescriptionKindRangeAndMacroGroup) {
  // L_ is a number command offered to macros, H_ a number command hidden from them, and S_ a text
  // command, which is hidden too.
  enum Kind { L_, H_, S_ };
  struct tCase {
    uint16_t Sub;
    const char* Description;
    Kind K;
    uint16_t Group;
    int32_t Min, Max;
  } cases[] = {
      {0, "Snapshots panel", L_, 1800, 0, 1},
      {201, "New Snapshot", H_, 1800, 0, 0},
      {211, "Insert New Snapshot", L_, 1800, 0, 0},
      {187, "Change Surface Snapshot", H_, 1800, 0, 0},
      {200, "Recall Snapshot", H_, 1800, 0, 0},
      {232, "Fire Prev Snapshot", L_, 1800, 0, 0},
      {233, "Fire Next Snapshot", L_, 1800, 0, 0},
      {202, "Fire Snapshot number", L_, 1800, 0, 9999},
      {214, "Fire Snapshot name", S_, 1800, 0, 0},
      {213, "Fire Selected Snapshot", L_, 1800, 0, 0},
      {251, "Undo Snapshot", L_, 1800, 0, 0},
      {204, "Update Snapshot", H_, 1800, 0, 0},
      {203, "Update Current Snapshot", L_, 1800, 0, 0},
      {161, "Update Snapshot Group", L_, 1800, 0, 0},
      {212, "Update Waves only", L_, 1800, 0, 0},
      {151, "Renumber Snapshot", H_, 1800, 0, 99999},
      {205, "Rename Snapshot", S_, 1800, 0, 0},
      {206, "Delete Snapshot", H_, 1800, 0, 0},
      {207, "Move Snapshot", H_, 1800, 0, 9999},
      {208, "Edit Snapshot Range", L_, 0, 0, 0},
      {209, "Edit Selection Exclude", L_, 0, 0, 0},
      {210, "Edit Selection Include", L_, 0, 0, 0},
      {156, "Auto Update", L_, 1800, 0, 1},
      {158, "MIDI Safe", L_, 1800, 0, 1},
      {159, "GPO Relays Safe", L_, 1800, 0, 1},
      {160, "Waves Snapshot Safe", L_, 1800, 0, 1},
      {170, "Klang Positions Snapshot Safe", L_, 1800, 0, 1},
      {191, "Snapshot Recalls Total Gain", L_, 1800, 0, 1},
      {162, "Add to Snapshot Group", L_, 0, 0, 255},
      {100, "Recall MIDI scope", L_, 0, 0, 1},
      {101, "Recall GPOs scope", L_, 0, 0, 1},
      {102, "Recall Layout scope", L_, 0, 0, 1},
      {103, "Snapshot Duration", L_, 0, 0, 1},
      {104, "Snapshot Play From", L_, 0, 0, 1},
      {105, "Snapshot Play To", L_, 0, 0, 1},
      {106, "Snapshot Locate To", L_, 0, 0, 1},
      {107, "Snapshot Recall at Time", L_, 0, 0, 1},
      {108, "Recall CG Members scope", L_, 0, 0, 1},
      {109, "Recall Gangs scope", L_, 0, 0, 1},
      {110, "Snapshot Stop", L_, 0, 0, 1},
      {111, "Snapshot Play", L_, 0, 0, 1},
      {112, "Recall Waves scope", L_, 0, 0, 1},
      {113, "Lock Snapshot", L_, 0, 0, 1},
      {181, "Recall At", L_, 0, 0, 1},
      {186, "Snapshot Skip Prev/Next", L_, 0, 0, 1},
      {183, "Snapshot Timer Active", L_, 0, 0, 1},
      {163, "Relative Snapshot Groups", L_, 1800, 0, 1},
      {234, "MIDI fires Snapshots", L_, 1800, 0, 1},
      {235, "Fire Snapshot sends MIDI", L_, 1800, 0, 1},
      {130, "Ripple Down Options", L_, 0, 0, 1},
      {184, "Frames or Decimal", L_, 204, 0, 1},
      {192, "Cancel Crossfade", L_, 1800, 0, 0},
      {190, "Snapshot Automation Mode", L_, 0, 1, 5},
      {11, "count", H_, 1800, 0, 0},
      {12, "count/?", H_, 1800, 0, 0},
      {15, "names/?", H_, 1800, 0, 0},
      {21, "name", H_, 1800, 0, 9999},
      {22, "name/?", H_, 1800, 0, 9999},
      {51, "notes", H_, 1800, 0, 9999},
      {52, "notes/?", H_, 1800, 0, 9999},
      {61, "Current_Snapshot", H_, 1800, 0, 0},
      {62, "Current_Snapshot/?", H_, 1800, 0, 0},
      {56, "Surface_Snapshot", H_, 1800, 0, 0},
      {57, "Surface_Snapshot/?", H_, 1800, 0, 0},
      {255, "End Recall Snapshot", H_, 1800, 0, 0},
  };
  int registered = 0;
  for (int i = 0; i < CommandList->Count(); ++i)
    if (CommandList->Command(i)->ID == 1800) ++registered;
  // The count is compared with the table, so a command registered without a row here fails as well
  // as a missing one.
  EXPECT_EQ(registered, int(std::size(cases)));
  for (const tCase& c : cases) {
    const tCommandRec* r = CommandList->Find(1800, c.Sub);
    ASSERT_NE(r, nullptr) << c.Sub;
    EXPECT_EQ(r->Description, c.Description) << c.Sub;
    EXPECT_EQ(r->MacroGroup, c.Group) << c.Sub;
    EXPECT_EQ(r->MinValue, c.Min) << c.Sub;
    EXPECT_EQ(r->MaxValue, c.Max) << c.Sub;
    EXPECT_EQ(r->DataType, c.K == S_ ? cdtString : cdtInteger) << c.Sub;
    EXPECT_EQ(r->MacroHidden, c.K != L_) << c.Sub;
  }
  EXPECT_EQ(CommandList->Find(1800, 165), nullptr);
  EXPECT_EQ(CommandList->Find(1800, 184)->ValueNames, (std::vector<std::string>{"frames", "decimal"}));
  EXPECT_EQ(CommandList->Find(1800, 190)->ValueNames,
            (std::vector<std::string>{"isolate", "play", "ready", "record", "trim"}));
  // In theatre mode macros record the panel's command.
  TheatreMode = true;
  FreeCommandList();
  RegisterSnapshotsCommands();
  EXPECT_EQ(CommandList->Find(1800, 0)->MacroGroup, 204);
  EXPECT_EQ(CommandList->Find(1800, 233)->MacroGroup, 1800);
  TheatreMode = false;
}

// The index given with the command is the cue to step from, and -1 with next starts at the first
// cue. From 0 with cues 1 and 2 skipped, next lands on 3; from 1 with 2 and 3 skipped there is
// nowhere to go, and the timer is stopped instead.
TEST_F(SnapshotCommands, PrevAndNextStepPastSkippedCuesAndStopTheTimerAtTheEnds) {
  struct tCase {
    uint16_t Sub;
    int32_t From;
    std::vector<int> Skipped;
    int32_t Fired;  // -1: none, the timer stops
  } cases[] = {
      {233, 0, {}, 1},         {233, 0, {1, 2}, 3},    {233, 3, {}, -1},  {233, 1, {2, 3}, -1},
      {232, 3, {}, 2},         {232, 3, {2, 1}, 0},    {232, 0, {}, -1},  {232, 2, {0, 1}, -1},
      {233, -1, {}, 0},        {233, -1, {0}, 1},
  };
  for (const tCase& c : cases) {
    Clean();
    Cues({100, 200, 300, 400});
    for (int s : c.Skipped) Run(1800, 186, s, 1);
    L().CurrentSnapshotIndex = c.From;
    // Values that no case expects, so a timer that was not cleared shows up.
    L().SnapshotNextTime = 55;
    L().CurrentDuration = 9;
    ClearRecorded();
    Run(1800, c.Sub, c.From, 0);
    if (c.Fired >= 0) {
      EXPECT_EQ(L().CurrentSnapshotIndex, c.Fired) << c.Sub << " from " << c.From;
      // The step goes to the peers under its own sub, with the cue it started from, and not as a
      // recall of the cue it found.
      EXPECT_EQ(sent, (std::vector<tSent>{{"cmd", c.Sub, c.From, 0, {}}})) << c.Sub << " from " << c.From;
      EXPECT_TRUE(RecallInProgress);
      EXPECT_EQ(Engine0019Mode, 1);
      // The recall itself runs the timer of the fired cue: these have no
      // duration.
      EXPECT_EQ(L().SnapshotNextTime, -1);
    } else {
      EXPECT_EQ(L().CurrentSnapshotIndex, c.From) << c.Sub << " from " << c.From;
      // At an end the peers get the timer's stop, sub 183 with value 0, in place of the step.
      EXPECT_EQ(sent, (std::vector<tSent>{{"cmd", 183, c.From, 0, {}}})) << c.Sub << " from " << c.From;
      EXPECT_FALSE(RecallInProgress);
      EXPECT_EQ(L().SnapshotNextTime, -1);
      EXPECT_EQ(L().CurrentDuration, 0);
    }
  }
}

TEST_F(SnapshotCommands, FiringReportsTheCueItsNameTheSelectionAndTheCurrentCue) {
  Cues({100, 200});
  Run(1800, 187, 0, 0);
  ClearRecorded();
  Run(1800, 233, 0, 0);
  // The order matters to the comparison: the recall, the cue's name, the moved selection, then the
  // current cue. The first three carry the cue in the index; 61 carries it in the value.
  EXPECT_EQ(reports, (std::vector<tReport>{{200, 1, 0, ""}, {214, 1, 0, "Cue 1"}, {187, 1, 0, ""}, {61, 0, 1, ""}}));
  // A peer's fire is the peer's to report.
  reports.clear();
  Run(1800, 232, 1, 0, false);
  EXPECT_TRUE(reports.empty());
  // Without external control, or without the relay library, nothing is
  // reported.
  for (bool relay : {true, false}) {
    ControlRelayPresent = relay;
    IniSettings.ExternalControlEnabled = !relay;
    reports.clear();
    Run(1800, 232, 1, 0);
    Run(1800, 12, 0, 0);
    EXPECT_TRUE(reports.empty());
  }
}

// A recall sets a hold of 20 on the surfaces up to the centre one, unless bit 0 of MoreMiscOptions
// asks for the fast response. The holds are set to 0 before each pass, so a 20 left by the first
// cannot pass for the second.
TEST_F(SnapshotCommands, TheFaderInputIsHeldForTheRecallUnlessTheResponseIsFast) {
  Cues({100, 200});
  for (bool fast : {false, true}) {
    for (tSurfaceAssignRec& r : SurfaceAssignments) r.FaderInputHold = 0;
    ConsoleRec.MoreMiscOptions = fast ? 1 : 0;
    Run(1800, 200, 1, 0);
    for (int s = 0; s <= kCentreSurface; ++s) EXPECT_EQ(SurfaceRecord(s)->FaderInputHold, fast ? 0 : 20) << s;
  }
}

// Sub 202 takes whole cue numbers while the list holds hundredths. Value 5 finds 510, that is
// 5.10, as the first of 5.10 and 5.50, although there is no 5.00. Names have to match in full and
// in case. What goes to the peers is sub 200 with the index found, so they need not search.
TEST_F(SnapshotCommands, FiringByNumberNameAndSelectionGoesAsARecallOfTheCueFound) {
  Cues({400, 510, 550, 600});
  struct tCase {
    uint16_t Sub;
    tCommandValue Value;
    int32_t Fired;
  } cases[] = {
      {202, 5, 1}, {202, 6, 3}, {202, 7, -1}, {202, 0, -1},
      {214, tCommandValue::OfText("Cue 2"), 2}, {214, tCommandValue::OfText("Cue"), -1},
      {214, tCommandValue::OfText("cue 2"), -1},
  };
  for (const tCase& c : cases) {
    L().CurrentSnapshotIndex = -1;
    ClearRecorded();
    Run(1800, c.Sub, 0, c.Value);
    EXPECT_EQ(L().CurrentSnapshotIndex, c.Fired) << c.Sub << " " << c.Value.Int << c.Value.Text;
    if (c.Fired >= 0)
      EXPECT_EQ(sent, (std::vector<tSent>{{"cmd", 200, c.Fired, 0, {}}}));
    else
      EXPECT_TRUE(sent.empty());
  }
  Run(1800, 187, 2, 0);
  L().CurrentSnapshotIndex = -1;
  Run(1800, 213, 0, 0);
  EXPECT_EQ(L().CurrentSnapshotIndex, 2);
}

// The hook says whether a recall may be ended, and command 255 ends it. It has to say no while
// changes are still queued, or the engine would be set back before they had gone out. It also says
// no when no recall is running, so the end comes once.
TEST_F(SnapshotCommands, TheEndOfARecallSetsTheEngineBackAndIsReported) {
  Cues({100, 200});
  Run(1800, 233, 0, 0);
  ASSERT_TRUE(SnapshotLayerHooks.RecallFinished);
  // Not while the recall's changes wait to go out.
  ASSERT_FALSE(ChangedQueue().Empty());
  EXPECT_FALSE(SnapshotLayerHooks.RecallFinished());
  tRTControl* c = nullptr;
  // Empties the queue by taking out the waiting controls, in place of the sending that the program
  // would do.
  while (ChangedQueue().Retrieve(c)) {
  }
  EXPECT_TRUE(SnapshotLayerHooks.RecallFinished());
  reports.clear();
  Run(1800, 255, 0, 0, false);
  EXPECT_FALSE(RecallInProgress);
  EXPECT_EQ(Engine0019Mode, 0);
  EXPECT_FALSE(SnapshotLayerHooks.RecallFinished());
  // The end is reported although the command ran with toNetwork false, unlike a peer's fire.
  EXPECT_EQ(reports, (std::vector<tReport>{{255, 0, 0, ""}}));
  // Undo starts a recall too.
  Run(1800, 251, 0, 0);
  EXPECT_TRUE(RecallInProgress);
  EXPECT_EQ(Engine0019Mode, 1);
}

// The cue asked about is in the value, not in the index, and a cue that does not exist gets no
// answer. Subs 21 and 22 both answer with a name, whereas 51, 56 and 61 stay silent and their
// queries 52, 57 and 62 answer. Sub 15 gives one name answer per cue.
TEST_F(SnapshotCommands, QueriesAnswerWithBigEndianWordsAndPaddedTexts) {
  Cues({100, 250});
  L().Cue(1).GroupNumber = 2;
  L().Cue(1).Notes = "Lights";
  L().Cue(1).NotesFontStyle = 1;
  L().Cue(1).NotesFontSize = 12;
  L().Cue(1).NotesFontColour = 0x0000FF;
  L().Cue(1).NotesColour = 0xFFFFFF;
  Run(1800, 187, 1, 1);
  L().CurrentSnapshotIndex = 0;
  ClearRecorded();
  struct tCase {
    uint16_t Sub;
    int32_t Value;
    std::vector<uint16_t> Answers;
  } cases[] = {
      {22, 1, {21}}, {21, 0, {21}}, {22, 2, {}}, {22, -1, {}}, {15, 0, {21, 21}}, {52, 1, {51}}, {51, 1, {}},
      {62, 0, {61}}, {61, 0, {}}, {57, 0, {56}}, {56, 0, {}},
  };
  for (const tCase& c : cases) {
    answers.clear();
    Run(1800, c.Sub, 0, c.Value);
    std::vector<uint16_t> subs;
    for (const tAnswer& a : answers) subs.push_back(a.Sub);
    EXPECT_EQ(subs, c.Answers) << c.Sub << " " << c.Value;
  }
  answers.clear();
  Run(1800, 22, 0, 1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].Format, "iiis");
  // The words are the index and the number in hundredths, then a 1. GroupNumber is 2 here, so that
  // last word is not the group number itself.
  EXPECT_EQ(answers[0].Data, Words({1, 250, 1}, "Cue 1", true));
  answers.clear();
  Run(1800, 52, 0, 1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].Format, "iiiis");
  // The second word holds the font style above the size: style 1 and size 12 give 1 * 65536 + 12 =
  // 65548. The text's colour and the notes' colour follow as two more words.
  EXPECT_EQ(answers[0].Data, Words({1, 65536 + 12, 0x0000FF, 0xFFFFFF}, "Lights", true));
  answers.clear();
  Run(1800, 62, 0, 0);
  Run(1800, 57, 0, 0);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].Data, Words({0}));
  EXPECT_EQ(answers[1].Data, Words({1}));
  EXPECT_EQ(answers[1].Format, "i");
  reports.clear();
  Run(1800, 11, 0, 0);
  Run(1800, 12, 0, 0);
  // The count goes out as a report with the number in its value, not as an answer, and both subs
  // give it.
  EXPECT_EQ(reports, (std::vector<tReport>{{11, 0, 2, ""}, {11, 0, 2, ""}}));
  // Name answers need the relay only; the others external control too.
  IniSettings.ExternalControlEnabled = false;
  answers.clear();
  Run(1800, 22, 0, 0);
  Run(1800, 62, 0, 0);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].Sub, 21);
}

// The edits touch different things, so each has its own check below: a skip, a number, a delete,
// the cue's lock bit and the auto update. The lock is applied in ExecuteConsoleCommand, so the
// steps go through there and not through Run.
TEST_F(SnapshotCommands, TheLockRefusesCueEditsFromMacroStepsButNeverAFire) {
  Cues({100, 200, 300});
  OperatorLockHooks.SecurityState = [] { return int(lsLive); };
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 5); };
  ModelConsoleHooks.CheckLiveSecurity = [](int operationClass, int) { return SecurityAllows(operationClass); };
  struct tCase {
    uint16_t Sub;
    int32_t Index, Value;
  } edits[] = {{186, 1, 1}, {151, 0, 900}, {206, 2, 0}, {113, 0, 1}, {156, 0, 1}};
  for (const tCase& c : edits) {
    tMacroCommandRec step = tMacroCommandRec::Registry(200, 1800, c.Sub, c.Index, c.Value);
    ExecuteConsoleCommand(step, ccsMacro);
  }
  EXPECT_EQ(L().Count(), 3);
  EXPECT_FALSE(L().Cue(1).SkipPrevNext);
  EXPECT_EQ(L().Cue(0).Number, 100);
  EXPECT_EQ(L().Cue(0).MiscScope & (1u << 13), 0u);
  EXPECT_FALSE(AutoUpdateRequested);
  // Fire, previous and next go whatever the lock says; they step from the
  // console's current cue.
  L().CurrentSnapshotIndex = 0;
  // The steps carry index 0 but go from the current cue: 0 to 1, 1 to 2, then back to 1. Taking
  // the index as the start would not end there.
  for (uint16_t sub : {233, 233, 232}) {
    tMacroCommandRec step = tMacroCommandRec::Registry(200, 1800, sub, 0, 0);
    ExecuteConsoleCommand(step, ccsMacro);
  }
  EXPECT_EQ(L().CurrentSnapshotIndex, 1);
  tMacroCommandRec fire = tMacroCommandRec::Registry(200, 1800, 200, 2, 0);
  ExecuteConsoleCommand(fire, ccsMacro);
  EXPECT_EQ(L().CurrentSnapshotIndex, 2);
  // The MIDI control numbers' edits are cue edits too; their panel only shows.
  bool ran = false;
  // A probe stands in for 1780/1, which this fixture does not register; without it the command
  // could not run in the first place and the check would prove nothing.
  CommandList->CreateItem(1780, 1, "probe", 0, [&](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) {
    ran = true;
  }, 0, 1);
  tMacroCommandRec midi = tMacroCommandRec::Registry(200, 1780, 1, 0, 1);
  ExecuteConsoleCommand(midi, ccsMacro);
  EXPECT_FALSE(ran);
}

// In mode 4 a recall writes an event, so three recalls make three, two of them for cue 1. Deleting
// that cue takes its two and leaves one. The events have to follow the cue itself, as its index
// and number both change before the delete.
TEST_F(SnapshotCommands, ADeleteRemovesTheCuesSnapshotEventsWhereverTheCueMoved) {
  for (bool dynamic : {true, false}) {
    Clean();
    Cues({100, 200, 300});
    L().CurrentAutoMode = 4;
    IniSettings.DynAutoActive = dynamic;
    Run(1800, 200, 1, 0);
    Run(1800, 200, 2, 0);
    Run(1800, 200, 1, 0);
    Run(1800, 200, 0, 1);  // as the timecode fires it: no event
    ASSERT_EQ(EventsList.EventsCount, 3);
    // The first and last events are end marks of the chain, so the walk starts after one and stops
    // at the other.
    for (const tEvent* e = EventsList.FirstEvent()->next; e != EventsList.LastEvent(); e = e->next) {
      EXPECT_EQ(e->EventData.Controller, EventsList.SnapshotAutomationControl());
      EXPECT_EQ(e->EventData.Flags, kEventRealFlag | kEventCreatedFlag | kSnapshotEventFlag);
    }
    // Cue 1 moves to the end and is renumbered: its events still name it.
    Run(1800, 207, 1, 3);
    // The cue is found by its name, since the index after the move is not taken for granted; it
    // just has to be past 1.
    int moved = -1;
    for (int i = 0; i < L().Count(); ++i)
      if (L().Cue(i).Name == "Cue 1") moved = i;
    ASSERT_GT(moved, 1);
    Run(1800, 151, moved, 4200);
    Run(1800, 206, moved, 0);
    EXPECT_EQ(EventsList.EventsCount, 1) << dynamic;
    // A recording mode only: playing writes nothing.
    L().CurrentAutoMode = 3;
    Run(1800, 200, 0, 0);
    EXPECT_EQ(EventsList.EventsCount, 1);
  }
}

// A copy put at or before the current cue pushes it down by one: current 2 with a copy at 1 or at
// 2 becomes 3 and is still "Cue 2". A copy behind it leaves the index alone. With -1 for the copy
// a fresh cue is made, and that one becomes current. The selection goes to the new cue in each
// case.
TEST_F(SnapshotCommands, ADuplicateBeforeTheCurrentCueKeepsTheCurrentCue) {
  struct tDup {
    int32_t Current, At, Copy;
    std::string After;
    int32_t CurrentAfter;
  } cases[] = {{2, 1, 0, "Cue 2", 3}, {2, 2, 0, "Cue 2", 3}, {1, 2, 0, "Cue 1", 1}, {1, 0, -1, "", 0}};
  for (const tDup& c : cases) {
    Clean();
    Cues({100, 200, 300});
    L().CurrentSnapshotIndex = c.Current;
    Run(1800, 201, c.At, c.Copy);
    ASSERT_EQ(L().Count(), 4);
    EXPECT_EQ(L().CurrentSnapshotIndex, c.CurrentAfter) << c.At << " " << c.Copy;
    if (!c.After.empty()) {
      EXPECT_EQ(CurrentName(), c.After);
    }
    EXPECT_EQ(L().SurfaceSnapshotIndex, c.At);
    // The new cue sits where it was asked for; peers make it there too.
    EXPECT_EQ(sent.back(), (tSent{"cmd", 201, c.At, c.Copy, {}}));
  }
}

TEST_F(SnapshotCommands, ANumberAnotherCueHoldsIsToldOnTheMessageLine) {
  std::vector<std::string> lines;
  MessageProc = [&lines](const std::string& t) { lines.push_back(t); };
  Cues({100, 200});
  // Building the list may write lines of its own, so they are dropped before the step under test.
  lines.clear();
  Run(1800, 151, 1, 100);
  EXPECT_EQ(lines, (std::vector<std::string>{"Snapshot number 1.00 is already used"}));
  lines.clear();
  Run(1800, 151, 1, 150);
  EXPECT_TRUE(lines.empty());
}

// Each option has a bit in MiscScope: stop is 10, play 11, from 4, to 5. Switching stop on clears
// play, from and to; play clears stop, from and to; from or to clears stop and play, but to leaves
// from in place. Switching an option off takes away its own bit and brings nothing back.
TEST_F(SnapshotCommands, CueOptionsSetTheirBitAndClearTheOptionsTheyExclude) {
  Cues({100});
  struct tCase {
    uint16_t Before;
    uint16_t Sub;
    int32_t Value;
    uint16_t After;
  } cases[] = {
      {1u << 11 | 1u << 4 | 1u << 5, 110, 1, 1u << 10},
      {1u << 11 | 1u << 4 | 1u << 5 | 1u << 10, 110, 0, 1u << 11 | 1u << 4 | 1u << 5},
      {1u << 10 | 1u << 4 | 1u << 5, 111, 1, 1u << 11},
      {1u << 10 | 1u << 11, 104, 1, 1u << 4},
      {1u << 10 | 1u << 11 | 1u << 4, 105, 1, 1u << 4 | 1u << 5},
      {0, 113, 1, 1u << 13},
      {1u << 7, 181, 0, 0},
      {0, 181, 1, 1u << 7},
      {1u << 3, 100, 1, 1u << 3 | 1u},
  };
  for (const tCase& c : cases) {
    L().Cue(0).MiscScope = c.Before;
    sent.clear();
    Run(1800, c.Sub, 0, c.Value);
    EXPECT_EQ(L().Cue(0).MiscScope, c.After) << c.Sub << " " << c.Value;
    EXPECT_EQ(sent, (std::vector<tSent>{{"cmd", c.Sub, 0, c.Value, {}}}));
  }
  Run(1800, 162, 0, 7);
  Run(1800, 186, 0, 1);
  EXPECT_EQ(L().Cue(0).GroupNumber, 7);
  EXPECT_TRUE(L().Cue(0).SkipPrevNext);
  // A missing cue changes nothing and goes nowhere.
  sent.clear();
  Run(1800, 110, 5, 1);
  EXPECT_TRUE(sent.empty());
  // A locked cue is neither updated nor deleted.
  Run(1800, 113, 0, 1);
  sent.clear();
  Run(1800, 206, 0, 0);
  Run(1800, 204, 0, 0);
  EXPECT_EQ(L().Count(), 1);
  EXPECT_TRUE(sent.empty());
}

// Requested or active both count as on for a toggle, so -1 then clears the two of them. Switching
// on sets just the request and leaves active as it was. The peers get the state that came out, 0
// or 1, and not the -1.
TEST_F(SnapshotCommands, AutoUpdateTogglesOffWhileRequestedAndTheSafesResolveTheirToggles) {
  struct tCase {
    bool Requested, Active;
    int32_t Value;
    bool RequestedAfter, ActiveAfter;
    int32_t Sent;
  } cases[] = {
      {true, false, -1, false, false, 0}, {false, true, -1, false, false, 0}, {false, false, -1, true, false, 1},
      {false, true, 1, true, true, 1},    {true, true, 0, false, false, 0},
  };
  for (const tCase& c : cases) {
    AutoUpdateRequested = c.Requested;
    AutoUpdateActive = c.Active;
    sent.clear();
    Run(1800, 156, 0, c.Value);
    EXPECT_EQ(AutoUpdateRequested, c.RequestedAfter);
    EXPECT_EQ(AutoUpdateActive, c.ActiveAfter);
    EXPECT_EQ(sent, (std::vector<tSent>{{"cmd", 156, 0, c.Sent, {}}}));
  }
  Run(1800, 158, 0, -1);
  Run(1800, 159, 0, 1);
  Run(1800, 160, 0, -1);
  // The second toggle takes the first one back, so WavesSafe ends false.
  Run(1800, 160, 0, -1);
  Run(1800, 170, 0, 1);
  Run(1800, 191, 0, -1);
  EXPECT_TRUE(L().MIDIsafe);
  EXPECT_TRUE(L().RelaySafe);
  EXPECT_FALSE(L().WavesSafe);
  EXPECT_TRUE(L().KlangPositionsSafe);
  EXPECT_EQ(L().AutoUpdateOptions & 4u, 4u);
  L().RippleDownOptions = 1;
  // The index picks the bit. Index 3 is set, index 0 is toggled off from the starting value of 1,
  // and index 8 changes nothing, which leaves 1 << 3 = 8.
  Run(1800, 130, 3, 1);
  Run(1800, 130, 0, -1);
  Run(1800, 130, 8, 1);
  EXPECT_EQ(L().RippleDownOptions, 1u << 3);
  Run(1800, 163, 0, -1);
  // Sub 165 has no entry in the registry, so its function is called directly. Together with 163 it
  // gives 1 + 4 = 5.
  SetSnapshotListOptionCommand(165, 0, 1, false);
  EXPECT_EQ(L().GroupOptions, 1u | 4u);
  Run(1800, 234, 0, -1);
  Run(1800, 235, 0, 1);
  EXPECT_TRUE(L().MIDIcontrol);
  EXPECT_TRUE(L().MIDIoutput);
}

// The ticks are the duration times 25 over the frame rate, rounded to the nearest, with halves
// going to the even number. At 30 frames, 100 gives 83.3 and so 83, 3 gives 2.5 and so 2, and 9
// gives 7.5 and so 8. Without bit 3 of MiscScope, or with a duration of 0, the timer does not
// start.
TEST_F(SnapshotCommands, TheDurationTimerCountsTheCuesDurationInTicks) {
  Cues({100});
  L().CurrentSnapshotIndex = 0;
  struct tCase {
    int Rate;
    int32_t Duration;
    bool Option;
    int32_t Ticks;  // -1: not started
  } cases[] = {{25, 100, true, 100}, {30, 100, true, 83}, {24, 100, true, 104}, {30, 3, true, 2},
               {30, 9, true, 8},     {25, 100, false, -1}, {25, 0, true, -1}};
  for (const tCase& c : cases) {
    FrameRate = c.Rate;
    L().Cue(0).Duration = c.Duration;
    L().Cue(0).MiscScope = c.Option ? 1u << 3 : 0;
    // Stops the timer first, so a next time of -1 means that the start was refused. TickCount is
    // then fixed, which makes the next time exact: 1000 + 83 = 1083.
    Run(1800, 183, 0, 0);
    TickCount = 1000;
    Run(1800, 183, 0, 1);
    if (c.Ticks < 0) {
      EXPECT_EQ(L().SnapshotNextTime, -1);
    } else {
      EXPECT_EQ(L().CurrentDuration, c.Ticks) << c.Rate << " " << c.Duration;
      EXPECT_EQ(L().SnapshotNextTime, 1000 + c.Ticks);
    }
  }
}

// Compares the value that goes out with the one that came in. Automation mode 3 turns into 5 and
// goes out as 5, and a name of 40 characters is cut to 31 before it is sent, so peers store the
// same. A selection leaves through the panel hook with its flag set.
TEST_F(SnapshotCommands, ListEditsPassOnWhatTheyResolvedAndPeersCommandsGoNoFurther) {
  Cues({100, 200, 300});
  ConsoleRec.MiscOptions = 0;
  struct tCase {
    uint16_t Sub;
    int32_t Index;
    tCommandValue Value;
    tSent Sent;
  } cases[] = {
      {184, 0, 1, {"cmd", 184, 0, 1, {}}},
      {184, 0, 0, {"cmd", 184, 0, 0, {}}},
      {190, 0, 3, {"cmd", 190, 0, 5, {}}},
      {192, 0, 0, {"cmd", 192, 0, 0, {}}},
      {205, 1, tCommandValue::OfText(std::string(40, 'x')), {"text", 205, 1, 0, std::string(31, 'x')}},
      {187, 2, 1, {"view", 187, 2, 1, {}}},
      {207, 0, 2, {"cmd", 207, 0, 2, {}}},
      {204, 1, 0, {"cmd", 204, 1, 0, {}}},
      {203, 0, 0, {"cmd", 203, 0, 0, {}}},
      {251, 0, 0, {"cmd", 251, 0, 0, {}}},
  };
  for (const tCase& c : cases) {
    sent.clear();
    Run(1800, c.Sub, c.Index, c.Value);
    EXPECT_EQ(sent, (std::vector<tSent>{c.Sent})) << c.Sub;
    sent.clear();
    Run(1800, c.Sub, c.Index, c.Value, false);
    EXPECT_TRUE(sent.empty()) << c.Sub;
  }
  EXPECT_EQ(L().CurrentAutoMode, 5);
  EXPECT_EQ(EventsList.SnapshotAutomationControl()->AutoMode, 5);
  // A value of 6, above the registered range of 1 to 5, ends as mode 2.
  Run(1800, 190, 0, 6);
  EXPECT_EQ(L().CurrentAutoMode, 2);
  bool renamed = false;
  // The list is searched because the move in the table has changed the indexes since the rename.
  for (int i = 0; i < L().Count(); ++i) renamed = renamed || L().Cue(i).Name == std::string(31, 'x');
  EXPECT_TRUE(renamed);
  // A toggle goes out as the state it gave.
  sent.clear();
  // The table's last run of 184 left the option at 0, so the two toggles go out as 1 and then 0.
  Run(1800, 184, 0, -1);
  Run(1800, 184, 0, -1);
  EXPECT_EQ(sent, (std::vector<tSent>{{"cmd", 184, 0, 1, {}}, {"cmd", 184, 0, 0, {}}}));
}

TEST_F(SnapshotCommands, TheRecallKeysLightWithTheFirstCueAndGoOffWithTheLast) {
  // Port 0 as a master section reports itself.
  SurfaceDeviceType[0] = 40;
  // The entry says where a key's lamp sits: Hi is the word in LEDStates and Lo the bit in it. It
  // depends on the section type, so the device type has to be set before the lookup.
  const tLEDMapEntry prev = SwitchLEDEntry(PortSectionType(0), kPrevCueSwitch);
  const tLEDMapEntry next = SwitchLEDEntry(PortSectionType(0), kNextCueSwitch);
  ASSERT_EQ(prev.Kind, tLEDMapEntry::LED);
  auto lit = [](const tLEDMapEntry& e) { return ((SurfaceRecord(0)->LEDStates[e.Hi] >> e.Lo) & 1u) != 0; };
  Run(1800, 201, 0, -1);
  EXPECT_TRUE(lit(prev));
  EXPECT_TRUE(lit(next));
  Run(1800, 201, 1, -1);
  // One cue of two is left, so the keys stay lit; they go dark with the delete that empties the
  // list.
  Run(1800, 206, 0, 0);
  EXPECT_TRUE(lit(prev));
  Run(1800, 206, 0, 0);
  EXPECT_FALSE(lit(prev));
  EXPECT_FALSE(lit(next));
  // The key just pressed stays dark; a disabled pair lights only by its flags.
  SetSnapshotRecallLEDs(kNextCueSwitch);
  EXPECT_TRUE(lit(prev));
  EXPECT_FALSE(lit(next));
  ConsoleRec.DisableOptions = 1;
  RecallKeyFlags[1] = true;
  SetSnapshotRecallLEDs(0);
  EXPECT_FALSE(lit(prev));
  EXPECT_TRUE(lit(next));
  // Clean does not touch the device type, so it is put back by hand for the tests that follow.
  SurfaceDeviceType[0] = 0;
}

// The same cue is fired with the engine held online and then offline. The control is set before
// each fire, so its value afterwards is the recall's doing.
TEST_F(SnapshotCommands, AFiredCueLightsReturnToAudioWhileTheEngineIsOffline) {
  ASSERT_NE(ControlRoomModule, nullptr);
  tController* ret = ControlRoomModule->ReturnToAudioControl;
  ASSERT_NE(ret, nullptr);
  Cues({100});
  for (bool offline : {false, true}) {
    ControlRoomModule->OfflineHeld = offline;
    ret->SetOutputValue(true, true, 0);
    Run(1800, 200, 0, 0);
    EXPECT_EQ(ret->OutputValue, offline ? 1.0f : 0.0f);
  }
  ControlRoomModule->OfflineHeld = false;
}

// Selecting a cue reaches the server only when the link is configured and connected and neither
// loading nor recovering. The hooks hold link and calls by reference, so changing link between
// steps is enough to change what the commands see.
TEST_F(SnapshotCommands, TheSelectionHighlightsThePluginServerSnapshotOnlyWhenTheLinkIsReady) {
  Cues({100, 200});
  std::vector<std::string> calls;
  uint8_t link = 0;
  ModelNetworkHooks.WavesSnapshotLink = [&link] { return link; };
  ModelNetworkHooks.WavesHighlightSnapshot = [&calls](int32_t i) { calls.push_back("highlight " + std::to_string(i)); };
  ModelNetworkHooks.WavesDeleteSnapshot = [&calls](int32_t i) { calls.push_back("delete " + std::to_string(i)); };
  ModelNetworkHooks.WavesSetSnapshotName = [&calls](int32_t i, const std::string& n) {
    calls.push_back("name " + std::to_string(i) + " " + n);
  };
  ModelNetworkHooks.WavesStoreSnapshotAs = [&calls](int32_t i, const std::string& n) {
    calls.push_back("store " + std::to_string(i) + " " + n);
  };
  struct tCase {
    uint8_t Link;
    bool Highlight;
  } cases[] = {{0, false},
               {wslConfigured, false},
               {wslConfigured | wslConnected, true},
               {wslConfigured | wslConnected | wslLoading, false},
               {wslConfigured | wslConnected | wslRecovering, false}};
  for (const tCase& c : cases) {
    link = c.Link;
    calls.clear();
    Run(1800, 187, 1, 0);
    EXPECT_EQ(calls, c.Highlight ? std::vector<std::string>{"highlight 1"} : std::vector<std::string>{});
  }
  link = wslConfigured | wslConnected;
  calls.clear();
  L().CurrentSnapshotIndex = 1;
  Run(1800, 212, 0, 0);
  Run(1800, 205, 0, tCommandValue::OfText("Intro"));
  // The server gets the cue's number before its name. Sub 212 stores the current cue, index 1, and
  // the rename goes to the cue named in the command, index 0.
  EXPECT_EQ(calls, (std::vector<std::string>{"store 1 2.00 Cue 1", "name 0 1.00 Intro"}));
  // A peer's delete deletes the plug-in server's snapshot while it mirrors.
  calls.clear();
  Run(1800, 206, 0, 0);
  link |= wslMirroring;
  // The first delete moved the other cue up, so index 0 still holds a cue for this one.
  Run(1800, 206, 0, 0, false);
  EXPECT_EQ(calls, (std::vector<std::string>{"delete 0"}));
}

// Covers the way from the query to a received message with the real relay. The library is loaded
// before the report entries are installed, and these take the place of the fixture's recorders, so
// the outcome is read from the peer and not from answers.
TEST_F(SnapshotCommands, ANameAnswerReachesAnOSCPeerThroughTheRelayLibrary) {
  testsupport::TempDir relayDir;
  std::filesystem::copy_file(CONTROL_RELAY_FILE, relayDir.file(relay::kControlRelayFile));
  ASSERT_TRUE(relay::LoadControlRelay(relayDir.path()));
  // The program's own report entries, on the library just loaded.
  InstallExternalControl();
  Cues({100, 250});
  L().Cue(1).GroupNumber = 1;
  // The relay's table gives the name answer (1800/21) an address.
  const std::array<uint8_t, 5> nameAnswer = {21, 0, 0, 0x08, 0x07};
  relay::Relay.StoreBridgeCommand(nameAnswer.data(), 1800, 0, 0, 0, 0, 0, 0, ptOSC, "/Snapshot/name", "");
  oscsim::tOSCPeer peer;
  ASSERT_TRUE(peer.Started());
  uint8_t* device = relay::Relay.AddConnection(relay::Relay.OSCConnectionsList());
  tConnectionRec r;
  r.Name = "pad";
  r.IPAddress = "127.0.0.1";
  r.SendPort = peer.Port();
  r.ReceivePort = testsupport::FreeLoopbackPort(true);
  r.Flags = cfEnabled;
  r.ProtocolType = ptOSC;
  // The record is written into the relay's own memory before the connections are opened, as
  // opening them works from what is stored there.
  r.Write(device);
  const uint8_t settings[2] = {1, 0};
  relay::Relay.OpenConnections(settings);
  Run(1800, 22, 0, 1);
  ASSERT_TRUE(peer.WaitFor(1, 5000));
  const auto got = peer.Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Path, "/Snapshot/name");
  // The arguments are the index, the number in hundredths, a 1 and the name, in the order that
  // "iiis" describes.
  EXPECT_EQ(got[0].ArgsText(), "i:1 i:250 i:1 s:Cue 1");
  relay::Relay.CloseConnections(settings);
  // Unloaded after the connections are closed and before relayDir, which holds the library's file,
  // goes out of scope.
  relay::UnloadControlRelay();
}

// ---- The end of a recall from the idle, against the engine simulator ----

class SnapshotRecallEnd : public consoletest::MasterFormWorld {
protected:
  // The commands are registered after the form and the engine are up. If the start fails, the
  // set-up returns at once, which is why TearDown checks engine before it stops it.
  void SetUp() override {
    MasterFormWorld::SetUp();
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = 2;
    ASSERT_NO_FATAL_FAILURE(StartWithEngine(engine));
    RegisterSnapshotsCommands();
  }
  // The form ends before the engine stops, so it does not lose the engine while it is still
  // running.
  void TearDown() override {
    SnapshotList().Clear();
    RecallInProgress = false;
    EndForm();
    if (engine) engine->Stop();
    engine.reset();
    EndWorld();
    SnapshotLayerHooks = tSnapshotLayerHooks();
    ResetModelHooks();
  }
  void Reset() override {
    ResetRunState();
    NoEngine = true;
  }
  // The values of engine setting 0x0019 that arrived since the last look.
  std::vector<uint32_t> Bracket() {
    // Waits for the engine to settle first, so messages still on their way are counted.
    EXPECT_TRUE(engine->Settle());
    std::vector<uint32_t> v;
    for (const auto& m : engine->arrived)
      if (m.ID() == engineid::Bracket) v.push_back(m.Data(0));
    return v;
  }
  // Calls the idle until it says there is nothing left to do. The limit turns a queue that does
  // not drain into a failed check instead of a test that hangs.
  void IdleUntilDrained() {
    bool done = false;
    for (int i = 0; i < 100000 && !done; ++i) form->Idle(done);
    ASSERT_TRUE(done);
  }
  std::unique_ptr<enginetest::tSimulatedEngine> engine;
};

// Fires the previous cue from index 1, so index 0 is recalled. The values that the start and the
// two inserts may have sent are read and dropped first, or they would mix with those of the
// recall.
TEST_F(SnapshotRecallEnd, EngineSettingBracketGoesOneThenZeroThroughTheIdle) {
  CommandList->Execute(1800, 201, 0, -1, true);
  CommandList->Execute(1800, 201, 1, -1, true);
  IdleUntilDrained();
  (void)Bracket();
  CommandList->Execute(1800, 232, 1, 0, true);
  ASSERT_EQ(SnapshotList().CurrentSnapshotIndex, 0);
  EXPECT_TRUE(RecallInProgress);
  // The engine takes the setting plus one: 1 as the recall starts, 0 once
  // the form's idle has seen the recall's changes go out.
  IdleUntilDrained();
  EXPECT_FALSE(RecallInProgress);
  // The engine gets the mode plus one, so mode 1 arrives as 2 and mode 0 as 1.
  EXPECT_EQ(Bracket(), (std::vector<uint32_t>{2, 1}));
  // Nothing more once it has ended.
  IdleUntilDrained();
  EXPECT_TRUE(Bracket().empty());
}

// ---- A mirrored pair over loopback ----

class SnapshotMirroring : public nettest::NetworkTest {
protected:
  // The console world is cleared and the console type set before the network starts. The console
  // made with new is then reached through TheConsole, and its modules are created before the
  // commands that work on them are registered.
  void SetUp() override {
    consoletest::ResetConsoleWorld();
    ConsoleType = kTarsine5ConsoleType;
    NetworkTest::SetUp();
    // The peers are told through the network's own entries, as the program
    // connects them.
    InstallConsoleNetwork();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    new tConsole(rec, "", "", "", "", "", "", "", "");
    ConsoleRec = rec;
    TheConsole->CreateModules();
    FreeCommandList();
    RegisterSnapshotsCommands();
  }
  // The peer goes first, while the network it is joined to still runs; the hooks and the registry
  // follow once the network is down.
  void TearDown() override {
    peer.reset();
    SnapshotList().Clear();
    SnapshotList().CurrentSnapshotIndex = SnapshotList().SurfaceSnapshotIndex = -1;
    RecallInProgress = false;
    NetworkTest::TearDown();
    NetworkLayerHooks = tNetworkLayerHooks();
    FreeCommandList();
    consoletest::ResetConsoleWorld();
    ResetModelHooks();
    ConsoleType = 0;
  }
  netsim::tNetPeerSim& MirroredPeer() { return JoinMirroringPeer(peer); }
  // Keeps category 1 messages of group 1800, so other traffic between the two does not disturb the
  // comparison. The result uses tSent and can be compared with what the first fixture records.
  static std::vector<tSent> Sent1800(const std::vector<netsim::tWireMessage>& got) {
    std::vector<tSent> s;
    for (const auto& m : got)
      if (m.Category() == 1 && m.IDhi() == 1800) s.push_back({"cmd", m.IDlo(), m.ListIndex(), m.IntValue(), {}});
    return s;
  }
  std::unique_ptr<netsim::tNetPeerSim> peer;
};

TEST_F(SnapshotMirroring, LocalCueCommandsReachThePeerOnceAndThePeersActHereWithoutComingBack) {
  // The cues are made before the peer joins and with toNetwork false, so the messages compared
  // below start with the fire.
  for (int i = 0; i < 3; ++i) CommandList->Execute(1800, 201, i, -1, false);
  SnapshotList().CurrentSnapshotIndex = 0;
  netsim::tNetPeerSim& p = MirroredPeer();
  CommandList->Execute(1800, 233, 0, 0, true);
  CommandList->Execute(1800, 204, 1, 0, true);
  CommandList->Execute(1800, 203, 0, 0, true);
  CommandList->Execute(1800, 201, 3, -1, true);
  const std::vector<tSent> local = {
      {"cmd", 233, 0, 0, {}}, {"cmd", 204, 1, 0, {}}, {"cmd", 203, 0, 0, {}}, {"cmd", 201, 3, -1, {}}};
  ASSERT_TRUE(PumpUntil([&] { return Sent1800(p.Received()).size() >= local.size(); }));
  // The wait ends at four or more messages; the full comparison then catches a doubled, missing or
  // misplaced one.
  EXPECT_EQ(Sent1800(p.Received()), local);
  // The peer fires the next cue here; nothing goes back to it.
  p.ClearReceived();
  p.Send(netsim::CommandMessage(1, 1800, 233, 1, 0));
  ASSERT_TRUE(PumpUntil([] { return SnapshotList().CurrentSnapshotIndex == 2; }));
  // Cancel Crossfade serves as a marker. Had the peer's fire been sent back, it would have gone
  // out earlier and stood before 192, so finding 192 alone shows that it was not.
  CommandList->Execute(1800, 192, 0, 0, true);
  ASSERT_TRUE(PumpUntil([&] { return !Sent1800(p.Received()).empty(); }));
  EXPECT_EQ(Sent1800(p.Received()), (std::vector<tSent>{{"cmd", 192, 0, 0, {}}}));
}

}  // namespace
