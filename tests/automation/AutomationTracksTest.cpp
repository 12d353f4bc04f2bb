// The automation tracks of a small console: what rows a console gives and
// in what order, the modes shown and switched from a track, the flashing
// buttons, the safes of tracks, sections and the console, and the two
// scopes moving controls in and out of the global modes and safes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "automation/AutomationHooks.h"
#include "automation/AutomationRecorder.h"
#include "automation/AutomationTracks.h"
#include "automation/EventsList.h"
#include "core/lib/FiFo.h"
#include "core/model/Controller.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ControlRoomModule.h"
#include "platform/ui/Forms.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/Indicators32.h"

namespace {

// The three values build on each other bit by bit: 0x02, then 0x80 added, then 0x40 added.
constexpr uint8_t kView = 0x02;          // the section unfolded
constexpr uint8_t kViewExpanded = 0x82;  // and the channel's members shown
constexpr uint8_t kViewPans = 0xC2;      // and its pans

// Fixture with a small console whose controls the tests put into modes and safes. What the tracks
// send out through the hooks lands in commands, mirrored and globalSafe, which the tests compare.
// The hooks and the two scopes are globals, so SetUp installs them and TearDown puts them back for
// the next test.
class AutomationTracks : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    // As the program has them: the list goes before its console, and the
    // modules' modes follow the Rec/Play scope.
    ModelConsoleHooks.ConsoleFreeing = [] { FreeAutomationTracks(); };
    InstallAutomationRecorder();
    AutomationConsoleHooks.ExecuteCommand = [this](uint16_t c, uint16_t s, int32_t i, int32_t v, bool n) {
      commands.push_back({c, s, i, v, n});
    };
    AutomationConsoleHooks.EditorShowGlobalSafe = [this](uint8_t f) { globalSafe = f; };
    ModelNetworkHooks.MirrorModeInput = [this](tController* c, uint8_t m) { mirrored.push_back({c, m}); };
  }
  void TearDown() override {
    // Queued records hold pointers to controls, so they are dropped before the console is taken
    // down.
    AutomationRecordQueue().Clear();
    ConsoleWorld::TearDown();
    EXPECT_EQ(AutoChannels, nullptr) << "the list outlived its console";
    // These hooks hold lambdas that capture the fixture or a test's locals, so they are replaced
    // before the fixture itself goes.
    AutomationConsoleHooks = tAutomationConsoleHooks();
    // A scope holds one bit for each module type. In 0x1001 bits 0 and 12 are set, and taking
    // mtFader out leaves 0x0001.
    AutoRecPlayScope = {0x1001};
    AutoSafeScope = {0x1001};
  }

  // Two mono inputs and a stereo one, a stereo aux with its second leg, a
  // group output, a control group and a matrix output; Views by channel ID.
  void BuildConsole(const std::vector<std::pair<uint16_t, uint8_t>>& Views, int SurroundGroup = 0) {
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nInputs[1] = 1;
    rec.nAuxes[1] = 1;
    rec.nGroups[0] = 1;
    // SurroundGroup counts from 1, so 4 fills nGroups[3] and 5 fills nGroups[4], while 0 leaves
    // just the plain group output.
    if (SurroundGroup) rec.nGroups[size_t(SurroundGroup - 1)] = 1;
    rec.nControlGroups = 1;
    rec.nMatrixOutputs = 1;
    ConsoleRec = rec;
    ChannelGlobals.DynAutoActive = true;
    Build(rec);
    TheConsole->CreateModules();
    // The control room's automation key is on.
    if (ControlRoomModule && ControlRoomModule->AutoOnControl) ControlRoomModule->AutoOnControl->OutputValue = 1;
    // A channel ID has the channel type in its high byte and the number in its low byte: 0x102 is
    // channel 2 of type 1, 0x1000 channel 0 of type 16.
    for (const auto& [id, view] : Views) {
      tChannel* ch = TheConsole->FindChannelID(id);
      ASSERT_NE(ch, nullptr) << std::hex << id;
      // The view is read when the tracks are rebuilt, so it has to be set before the rebuild
      // below; a later change shows only after another rebuild.
      ch->DataRec.AutomationView = view;
    }
    RebuildAutomationTracks();
    ASSERT_NE(AutoChannels, nullptr);
  }

  // Looks a control up by channel, first module of the type and parameter, and gives null as soon
  // as the channel or the module is not there.
  static tController* Control(uint16_t Channel, uint8_t Module, uint8_t Parameter) {
    tChannel* ch = TheConsole->FindChannelID(Channel);
    tModule* m = ch ? ch->FindFirstModule(Module) : nullptr;
    return m ? m->FindController(0, Parameter) : nullptr;
  }
  // Parameter numbers count within their module type: 33 and 34 are the fader module's level and
  // on switch, 35 is the panner's pan.
  static tController* Fader(uint16_t Channel) { return Control(Channel, mtFader, 33); }
  static tController* Mute(uint16_t Channel) { return Control(Channel, mtFader, 34); }
  static tController* Pan(uint16_t Channel) { return Control(Channel, mtPanner, 35); }
  static tAutoChannelRec& Track(int32_t n) {
    tAutoChannelRec* t = AutoChannels->AutoChannel(n);
    EXPECT_NE(t, nullptr) << n;
    // A missing track fails the test but still yields a record, so the caller's next access does
    // not go through a null pointer. The record is shared by all misses, and what is written to it
    // stays.
    static tAutoChannelRec none;
    return t ? *t : none;
  }

  // A control's mode as its own mode change leaves it, the recorded change
  // then reaching the tracks.
  static void PutInMode(tController* c, uint8_t Mode) {
    // The old mode is taken before it is overwritten, since both calls below need it: the module
    // moves the control from one mode's count to the other's, and the tracks are told of the
    // change from old to new.
    const uint8_t old = c->AutoMode;
    c->AutoMode = Mode;
    c->Parent->ChildModeChanged(old, Mode);
    ControlModeChanged(c, old, Mode);
  }

  // The editor's buttons on a track, as the mix editor gives them.
  void GiveButtons(int32_t n) {
    // Buttons are put on the records of the current list, so this is called after BuildConsole has
    // made that list.
    Track(n).RecButton = new tKXButton32(&form);
    Track(n).PlayButton = new tKXButton32(&form);
    Track(n).SafeButton = new tKXButton32(&form);
  }

  // The inputs reach their controls, and the mode records the controls
  // wrote reach the tracks as the automation store hands them on.
  static void RunModeRecords() {
    // The inputs have to run first, because it is their handling that writes the mode records
    // drained below.
    ProcessQueuedInputs();
    tFiFo& q = AutomationRecordQueue();
    // Retrieve fills in a whole element, so the buffer takes its size from the queue, and the
    // record is then copied out of the raw bytes.
    std::vector<uint8_t> element(size_t(q.ElementSize()));
    while (q.Retrieve(element.data())) {
      tAutomationRecord r;
      std::memcpy(&r, element.data(), sizeof r);
      if (!(r.EventData.Flags & (1u << rkMode))) continue;
      // A mode record packs both modes into its value, old times 256 plus new. A change from 1 to
      // 2 is 258, or 0x0102, which splits into 1 and 2 again.
      const auto v = uint32_t(r.EventData.Value);
      ControlModeChanged(r.EventData.Controller, uint8_t(v >> 8), uint8_t(v & 0xFF));
    }
  }

  struct tCommand {
    uint16_t Command, SubID;
    int32_t Index, Value;
    bool ToNetwork;
    // Lets a test compare the whole list of commands sent with one expectation.
    bool operator==(const tCommand&) const = default;
  };
  std::vector<tCommand> commands;
  std::vector<std::pair<tController*, uint8_t>> mirrored;
  // Starts at a value that SafeFlagsOfValue does not give, so a hook that was not called shows up
  // as a mismatch.
  uint8_t globalSafe = 0xFF;
  ui::TForm form{nullptr};
};

// ---- order and kinds

TEST_F(AutomationTracks, TheConsoleGivesItsTracksInKeyOrder) {
  BuildConsole({{0x100, kView},
                {0x101, kViewPans},
                {0x102, kViewPans},
                {0x500, kViewExpanded},
                {0x708, 0x80},  // the aux's second leg, shown
                {0x600, 0x80},  // a folded section: its heading only
                {0xA00, kView},
                {0x1000, kView}});
  const std::string pan = "Pan\x01L\x02R", balance = "Balance\x01L\x02R";
  struct tRow {
    uint8_t Kind, Type, Channel, Sub, Parameter, Indent;
    bool Thick;
    std::string Name;
  };
  // Rows ascend by type, channel, sub and parameter. The heading 1,0,0,0 therefore leads its
  // section, the pan 1,1,6,35 follows its member 1,1,1,0, and the snapshot track with its all-zero
  // key comes first.
  const tRow rows[] = {
      {avSnapshot, 0, 0, 0, 0, 0, true, SnapshotTerm + "s"},
      {avHeading, 1, 0, 0, 0, 1, true, ""},
      {avChannel, 1, 0, 1, 0, 0, false, ""},
      {avMember, 1, 1, 1, 0, 0, false, ""},  // expanded: a member track
      {avPan, 1, 1, 6, 35, 1, false, pan},
      {avMember, 1, 2, 1, 0, 0, false, ""},
      {avPan, 1, 2, 6, 35, 1, false, balance},  // named after the stereo mode
      {avHeading, 5, 0, 0, 0, 1, true, ""},
      {avMember, 5, 0, 1, 0, 0, false, ""},
      {avMember, 5, 0, 2, 0, 1, false, ""},  // its leg, keyed after it
      {avHeading, 6, 0, 0, 0, 1, true, ""},
      {avMember, 10, 0, mtControlGroup, 0, 0, true, ""},
      {avHeading, 16, 0, 0, 0, 1, true, ""},
      {avChannel, 16, 0, 1, 0, 0, false, ""},
  };
  // This has to stop the test on a mismatch, because the loop uses the track's index on rows and a
  // longer list would read past its end.
  ASSERT_EQ(AutoChannels->Count(), int32_t(std::size(rows)));
  for (int32_t i = 0; i < AutoChannels->Count(); ++i) {
    const tAutoChannelRec& t = Track(i);
    const tRow& r = rows[i];
    EXPECT_EQ(t.AutoViewType, r.Kind) << i;
    EXPECT_EQ(t.ID.ChannelType, r.Type) << i;
    EXPECT_EQ(t.ID.Channel, r.Channel) << i;
    EXPECT_EQ(t.ID.Module, r.Sub) << i;
    EXPECT_EQ(t.ID.Parameter, r.Parameter) << i;
    EXPECT_EQ(t.Indent, r.Indent) << i;
    EXPECT_EQ(t.ThickLine, r.Thick) << i;
    EXPECT_EQ(t.Name, r.Name) << i;
  }
  EXPECT_EQ(AutoChannels->AutoChannel(AutoChannels->Count()), nullptr);
  EXPECT_EQ(AutoChannels->AutoChannel(-1), nullptr);

  // Controls, channels and groups point back to their tracks.
  EXPECT_EQ(tConsole::FindGroup(1)->AutoChannel, 1);
  EXPECT_EQ(tConsole::FindGroup(6)->AutoChannel, 10);
  EXPECT_EQ(TheConsole->FindChannelID(0x100)->AutoChannel, 2);
  EXPECT_EQ(TheConsole->FindChannelID(0x101)->AutoChannel, -1) << "a member track is not the channel's";
  EXPECT_EQ(Fader(0x100)->AutoChannel, 2);
  EXPECT_EQ(Mute(0x100)->AutoChannel, 2);
  EXPECT_EQ(Pan(0x101)->AutoChannel, 4);
  // Channel 0x708 has no section of its own here: it is row 9, keyed 5,0,2,0 right after its first
  // leg at 5,0,1,0.
  EXPECT_EQ(Fader(0x708)->AutoChannel, 9);
  EXPECT_EQ(Fader(0x600)->AutoChannel, -1) << "folded";
  EXPECT_EQ(Pan(0x100)->AutoChannel, -1) << "pans not shown";
  // Controller indexes count from 1, so that 0 can say the control is on no track. The fader in
  // slot 0 gives 1, the mute in slot 1 gives 2.
  EXPECT_EQ(AutoChannels->ControllerIndex(Fader(0x100)), 1);
  EXPECT_EQ(AutoChannels->ControllerIndex(Mute(0x100)), 2);
  EXPECT_EQ(AutoChannels->ControllerIndex(Fader(0x600)), 0);
  EXPECT_EQ(tAutoChannels::FirstControllerIndex(Track(4)), 1);
  // A heading carries no controls of its own, hence 0.
  EXPECT_EQ(tAutoChannels::FirstControllerIndex(Track(1)), 0);
  EXPECT_EQ(Track(11).Controls[0], Control(0xA00, mtControlGroup, 33));
  EXPECT_EQ(Track(11).Controls[1], Control(0xA00, mtControlGroup, 34));
  EXPECT_EQ(Fader(0x100)->DisplayStyle, 0);
  EXPECT_EQ(Mute(0x100)->DisplayStyle, 1);
  EXPECT_EQ(Pan(0x101)->DisplayStyle, 2);
}

TEST_F(AutomationTracks, PanTracksFollowTheLargestSurroundMode) {
  struct tCase {
    int SurroundGroup;
    std::vector<uint8_t> Parameters;  // the controls, in key order
    std::vector<std::string> Names;
    std::vector<uint8_t> Styles;
  } const cases[] = {
      {0, {35}, {"Pan\x01L\x02R"}, {2}},
      {4, {35, 22, 7}, {"Pan\x01L\x02R", "Pan\x01F\x02B", "LCR Blend"}, {2, 3, 27}},
      {5, {35, 22, 7, 23}, {"Pan\x01L\x02R", "Pan\x01F\x02B", "LCR Blend", "LFE Level (off/only/all)"}, {2, 3, 27, 28}},
  };
  for (const tCase& c : cases) {
    consoletest::ResetConsoleWorld();
    // Each round builds a new console, so the freeing hook is set again after the reset and before
    // that console exists.
    ModelConsoleHooks.ConsoleFreeing = [] { FreeAutomationTracks(); };
    BuildConsole({{0x100, kViewPans}}, c.SurroundGroup);
    // The snapshot track, the headings of groups 1, 5, 6 and 16, the
    // input's member track, then its pans.
    ASSERT_EQ(AutoChannels->Count(), int32_t(6 + c.Parameters.size())) << c.SurroundGroup;
    for (size_t k = 0; k < c.Parameters.size(); ++k) {
      // Tracks 0 to 2 are the snapshot track, the inputs' heading and the member, so the pans
      // start at 3.
      const tAutoChannelRec& t = Track(int32_t(3 + k));
      EXPECT_EQ(t.AutoViewType, avPan);
      EXPECT_EQ(t.ID.Module, 6);
      // The key's parameter gives only the order and need not be the control's own. In the last
      // case k = 3 has key 38, while its control has parameter 23.
      EXPECT_EQ(t.ID.Parameter, 35 + k) << "keys run on from 35";
      EXPECT_EQ(t.Controls[0], Control(0x100, mtPanner, c.Parameters[k])) << c.SurroundGroup << " " << k;
      EXPECT_EQ(t.Name, c.Names[k]);
      EXPECT_EQ(t.Controls[0]->DisplayStyle, c.Styles[k]);
      const bool lfe = c.Parameters[k] == 23;
      // The LFE track is the only pan track with a second control, parameter 24, which has a
      // display style of its own.
      EXPECT_EQ(t.Controls[1], lfe ? Control(0x100, mtPanner, 24) : nullptr);
      if (lfe) {
        EXPECT_EQ(t.Controls[1]->DisplayStyle, 29);
      }
    }
  }
}

TEST_F(AutomationTracks, ARebuildFollowsTheFoldingAndTheListGoesWithItsConsole) {
  std::vector<std::string> editor;
  // Both hooks write into the local list above by reference, so they are cleared before the test
  // body ends.
  AutomationConsoleHooks.EditorDropTracks = [&] { editor.push_back("drop"); };
  AutomationConsoleHooks.EditorTracksMade = [&] { editor.push_back("made"); };
  BuildConsole({{0x100, kView}, {0x101, kView}});
  // Track 0 is the snapshot track, 1 the heading and 2 channel 0x100. Folding 0x100 away below
  // moves 0x101 up from 3 to 2.
  EXPECT_EQ(Fader(0x101)->AutoChannel, 3);
  TheConsole->FindChannelID(0x100)->DataRec.AutomationView = 0;
  RebuildAutomationTracks();
  // A rebuild first has the editor drop the old tracks and then announces the new ones. The first
  // pair comes from BuildConsole, the second from the rebuild above.
  EXPECT_EQ(editor, (std::vector<std::string>{"drop", "made", "drop", "made"}));
  EXPECT_EQ(Fader(0x100)->AutoChannel, -1);
  EXPECT_EQ(TheConsole->FindChannelID(0x100)->AutoChannel, -1);
  EXPECT_EQ(Fader(0x101)->AutoChannel, 2);
  // Deleting the console runs the ConsoleFreeing hook, which frees the track list with it.
  delete TheConsole;
  EXPECT_EQ(AutoChannels, nullptr);
  AutomationConsoleHooks.EditorDropTracks = nullptr;
  AutomationConsoleHooks.EditorTracksMade = nullptr;
}

TEST_F(AutomationTracks, APassStartDrawsEveryTrackFromItsTime) {
  BuildConsole({{0x100, kView}, {0x101, kView}});
  ASSERT_GT(AutoChannels->Count(), 2);
  StartAutomationPass(500);
  // The snapshot track and the headings get the start time too, not just the tracks that carry
  // controls.
  for (int32_t n = 0; n < AutoChannels->Count(); ++n) EXPECT_EQ(AutoChannels->AutoChannel(n)->LastRT, 500) << n;
}

// ---- modes

TEST_F(AutomationTracks, ModesShowOnTheButtonsAndTheReadyButtonsFlash) {
  BuildConsole({{0x101, kViewExpanded}});
  const int32_t n = 2;
  GiveButtons(n);
  tAutoChannelRec& t = Track(n);
  struct tRow {
    // Button value 3 is the ready state, which flashes. Flash has bit 1 for the record button and
    // bit 2 for the play button, so mode 3 gives 1 and mode 6 gives 2.
    uint8_t Mode, Rec, Play, Flash;
  } const rows[] = {{1, 0, 0, 0}, {2, 0, 1, 0}, {3, 3, 1, 1}, {4, 1, 0, 0}, {5, 1, 1, 0}, {6, 1, 3, 2}};
  for (const tRow& r : rows) {
    AutoChannels->IndicateMode(n, r.Mode);
    EXPECT_EQ(t.RecButton->Value(), r.Rec) << int(r.Mode);
    EXPECT_EQ(t.PlayButton->Value(), r.Play) << int(r.Mode);
    EXPECT_EQ(t.Flash, r.Flash) << int(r.Mode);
    AutoChannels->Flash(false);
    // In the dark half only flashing buttons go to 0. In mode 6 record stays at 1 while play drops
    // from 3 to 0, and the lit half brings the 3 back.
    EXPECT_EQ(t.RecButton->Value(), r.Flash & 1 ? 0 : r.Rec) << int(r.Mode);
    EXPECT_EQ(t.PlayButton->Value(), r.Flash & 2 ? 0 : r.Play) << int(r.Mode);
    AutoChannels->Flash(true);
    EXPECT_EQ(t.RecButton->Value(), r.Rec) << int(r.Mode);
    EXPECT_EQ(t.PlayButton->Value(), r.Play) << int(r.Mode);
  }
  // A control nulling back shows as nulling whatever the mode asked.
  Mute(0x101)->AutoMode = amNulling;
  AutoChannels->IndicateMode(n, amPlay);
  EXPECT_EQ(t.PlayButton->Value(), 3);
  // Indexes outside the list are let be.
  AutoChannels->IndicateMode(AutoChannels->Count(), amPlay);
  AutoChannels->IndicateMode(-1, amPlay);
}

TEST_F(AutomationTracks, ThePressTableLeadsFromEachMode) {
  struct tRow {
    // Button 1 is record and button 2 is play. From mode 1, play leads to 2, and record pressed
    // four times then leads through 3, 5 and 4 back to 1.
    uint8_t Mode, AfterRec, AfterPlay;
  } const rows[] = {{1, 4, 2}, {2, 3, 1}, {3, 5, 2}, {4, 1, 2}, {5, 4, 6}, {6, 5, 3}};
  for (const tRow& r : rows) {
    EXPECT_EQ(ModeAfterPress(r.Mode, 1), r.AfterRec) << int(r.Mode);
    EXPECT_EQ(ModeAfterPress(r.Mode, 2), r.AfterPlay) << int(r.Mode);
  }
  EXPECT_EQ(ModeAfterPress(0, 1), 0) << "a control not automated stays so";
}

TEST_F(AutomationTracks, PressesOnAChannelTrackMoveTheChannelThroughItsModes) {
  BuildConsole({{0x100, kView}});
  const int32_t n = 2, heading = 1;
  GiveButtons(n);
  GiveButtons(heading);
  struct tStep {
    int Button;
    uint8_t Mode, Rec, Play;
  } const steps[] = {{2, amPlay, 0, 1}, {1, 3, 3, 1}, {1, 5, 1, 1}, {1, 4, 1, 0}, {1, 1, 0, 0}};
  for (const tStep& s : steps) {
    // A press only queues inputs for the controls. Modes and buttons are compared after
    // RunModeRecords has carried the inputs out and handed the resulting records to the tracks.
    AutoChannels->SwitchMode(n, s.Button);
    RunModeRecords();
    EXPECT_EQ(Fader(0x100)->AutoMode, s.Mode) << int(s.Mode);
    EXPECT_EQ(Mute(0x100)->AutoMode, s.Mode) << int(s.Mode);
    EXPECT_EQ(TheConsole->FindChannelID(0x100)->NominalAutoMode, s.Mode);
    EXPECT_EQ(Track(n).RecButton->Value(), s.Rec) << int(s.Mode);
    EXPECT_EQ(Track(n).PlayButton->Value(), s.Play) << int(s.Mode);
    EXPECT_EQ(Track(heading).RecButton->Value(), s.Rec) << "the section follows its only channel";
  }
  // The heading switches its section.
  AutoChannels->SwitchMode(heading, 2);
  RunModeRecords();
  EXPECT_EQ(Fader(0x100)->AutoMode, amPlay);
  EXPECT_EQ(Fader(0x101)->AutoMode, amPlay);
}

TEST_F(AutomationTracks, AMemberTrackSwitchesItsControlsAndASafeOneKeepsItsMode) {
  BuildConsole({{0x101, kViewExpanded}});
  const int32_t n = 2;
  Mute(0x101)->SwitchAutoSafe(true);
  AutoChannels->SwitchMode(n, 1);
  // RunModeRecords would empty the queue, and the records are needed below, so only the inputs are
  // run here.
  ProcessQueuedInputs();
  EXPECT_EQ(Fader(0x101)->AutoMode, amRecord);
  EXPECT_EQ(Mute(0x101)->AutoMode, amOff);
  EXPECT_EQ(mirrored, (std::vector<std::pair<tController*, uint8_t>>{{Fader(0x101), amRecord}}));
  // The safe control recorded its own mode again, unchanged.
  tFiFo& q = AutomationRecordQueue();
  std::vector<uint8_t> element(size_t(q.ElementSize()));
  bool again = false;
  while (q.Retrieve(element.data())) {
    tAutomationRecord r;
    std::memcpy(&r, element.data(), sizeof r);
    // An unchanged mode has the same number in both halves: 1 times 257 is 257, or 0x0101. The
    // result of the last record found for the mute counts.
    if (r.EventData.Controller == Mute(0x101)) again = r.EventData.Value == float(amOff * 257);
  }
  EXPECT_TRUE(again);
}

TEST_F(AutomationTracks, TheSnapshotTrackSendsTheCueListsModeUnlessItIsSafe) {
  bool cueListSafe = false;
  // Both hooks have to be in place before the console is built, because the snapshot control takes
  // the cue list's mode during the build.
  AutomationConsoleHooks.CueListAutoSafe = [&] { return cueListSafe; };
  AutomationConsoleHooks.CueAutoMode = [] { return int32_t(amPlay); };
  BuildConsole({});
  EXPECT_EQ(EventsList.SnapshotAutomationControl()->AutoMode, amPlay) << "taken from the cue list";
  AutoChannels->SwitchMode(0, 1);
  // From play, mode 2, a press on record leads to 3. The snapshot track sends this as a command
  // instead of queueing inputs.
  EXPECT_EQ(commands, (std::vector<tCommand>{{1800, 190, 0, 3, true}}));
  cueListSafe = true;
  AutoChannels->SwitchMode(0, 1);
  EXPECT_EQ(commands.size(), 1u);
  GiveButtons(0);
  // Showing a mode on the snapshot track also stores it in the snapshot control, which the other
  // tracks do not need.
  AutoChannels->IndicateMode(0, 5);
  EXPECT_EQ(EventsList.SnapshotAutomationControl()->AutoMode, 5);
}

TEST_F(AutomationTracks, AModeChangeShowsOnItsTrackAndInScopeOnItsChannelAndSection) {
  BuildConsole({{0x101, kViewPans}});
  int writeButtons = 0;
  std::vector<uint8_t> updated;
  AutomationConsoleHooks.EditorWriteButtonsChanged = [&] { ++writeButtons; };
  AutomationConsoleHooks.EditorUpdateTrack = [&](tRTControl*, int32_t, uint8_t f) { updated.push_back(f); };
  const int32_t heading = 1, member = 2, pan = 3;
  for (int32_t n : {heading, member, pan}) GiveButtons(n);
  // In scope: the module counts it, the section shows it.
  PutInMode(Fader(0x101), amPlay);
  EXPECT_EQ(Track(member).PlayButton->Value(), 1);
  EXPECT_EQ(TheConsole->FindChannelID(0x101)->NominalAutoMode, amPlay);
  EXPECT_EQ(Track(heading).PlayButton->Value(), 1);
  // Outside: its own track only.
  Track(heading).PlayButton->SetValue(0);
  PutInMode(Pan(0x101), amRecord);
  EXPECT_EQ(Track(pan).RecButton->Value(), 1);
  EXPECT_EQ(Track(heading).PlayButton->Value(), 0);
  EXPECT_EQ(writeButtons, 2);
  EXPECT_TRUE(updated.empty());
  // Leaving nulling, the editor draws the track again.
  ControlModeChanged(Fader(0x101), amNulling, amPlay);
  EXPECT_EQ(updated, (std::vector<uint8_t>{1u << rkMode}));
}

// ---- scopes

TEST_F(AutomationTracks, TakingAModuleTypeOutOfTheRecPlayScopePutsItsModesBackToIsolate) {
  BuildConsole({{0x100, kView}});
  const tControlID levels(33, mtFader, 0, 0, 1);
  for (uint8_t mode = amPlay; mode <= amNulling; ++mode) {
    // The round before took the fader module out of the scope, so it is put back before the next
    // mode is tried.
    AutoRecPlayScope = {0x1001};
    PutInMode(Fader(0x100), mode);
    PutInMode(Mute(0x100), amPlay);
    SetRecPlayScope(levels, false);
    EXPECT_EQ(AutoRecPlayScope[0], 0x0001u);
    // The ID names parameter 33, so only that control returns to isolate. The mute is parameter 34
    // of the same module and keeps its mode, although the scope bit covers the whole module type.
    EXPECT_EQ(Fader(0x100)->AutoMode, amOff) << int(mode);
    EXPECT_EQ(Mute(0x100)->AutoMode, amPlay) << "another parameter of the module";
    EXPECT_EQ(TheConsole->FindChannelID(0x100)->NominalAutoMode, amPlay) << "counted out again";
    // The next round starts with both controls in isolate and with no records left over.
    PutInMode(Mute(0x100), amOff);
    AutomationRecordQueue().Clear();
  }
  EXPECT_EQ(LastRecPlayScopeKey.Module, mtFader);
}

TEST_F(AutomationTracks, AModuleTypeTakenIntoTheRecPlayScopeJoinsItsChannelsMode) {
  struct tCase {
    uint8_t FaderMode;  // the channel's mode before
    uint8_t PanMode;    // the pan control's, outside the scope
    // A channel that is not in isolate passes its own mode on, with nulling passed on as play. A
    // channel in isolate has none to give, so the mode of the one pan control spreads to the
    // others.
    uint8_t Expected;   // every pan control's after
  } const cases[] = {
      {amOff, amOff, amOff},     {amOff, amRecord, amRecord}, {amPlay, amOff, amPlay},
      {amPlay, amRecord, amPlay}, {amNulling, amOff, amPlay},   {5, amOff, 5},
  };
  const tControlID pans(35, mtPanner, 0, 0, 1);
  for (const tCase& c : cases) {
    consoletest::ResetConsoleWorld();
    ModelConsoleHooks.ConsoleFreeing = [] { FreeAutomationTracks(); };
    InstallAutomationRecorder();
    AutoRecPlayScope = {0x1001};
    BuildConsole({{0x100, kView}});
    PutInMode(Fader(0x100), c.FaderMode);
    PutInMode(Pan(0x100), c.PanMode);
    SetRecPlayScope(pans, true);
    EXPECT_EQ(AutoRecPlayScope[0], 0x1001u | 1u << mtPanner);
    // The ID names parameter 35 only, but the whole module joins. The controls are in the new mode
    // at once, before any record is run.
    for (uint8_t p : {35, 22, 7, 23, 24}) EXPECT_EQ(Control(0x100, mtPanner, p)->AutoMode, c.Expected) << int(p);
    RunModeRecords();
    EXPECT_EQ(TheConsole->FindChannelID(0x100)->FindFirstModule(mtPanner)->NominalAutoMode, c.Expected);
  }
}

// ---- safes

TEST_F(AutomationTracks, SafeFlagsGiveTheButtonValues) {
  struct tRow {
    // Flag 1 stands for a control in scope that is not safe, 2 for a safe one in scope and 4 for a
    // safe one outside it. Some safe and some not is 3, which gives value 1; all safe is 2, which
    // gives value 2.
    uint8_t Flags, Value;
  } const rows[] = {{0, 0}, {1, 0}, {3, 1}, {2, 2}, {4, 3}, {5, 3}, {7, 4}, {6, 5}};
  for (const tRow& r : rows) EXPECT_EQ(SafeValueOfFlags(r.Flags), r.Value) << int(r.Flags);
  // Flags 0 and 1 share value 0, and 4 and 5 share value 3, so going back gives 1 and 5. Only the
  // way from value to flags to value returns what it started with.
  const uint8_t back[] = {1, 3, 2, 5, 7, 6};
  for (uint8_t v = 0; v < 6; ++v) {
    EXPECT_EQ(SafeFlagsOfValue(v), back[v]);
    EXPECT_EQ(SafeValueOfFlags(SafeFlagsOfValue(v)), v);
  }
}

TEST_F(AutomationTracks, SafesShowOnTracksSectionsAndTheConsole) {
  struct tCase {
    // Safe: the member's level, on switch and pan; the other channels'
    // levels and on switches.
    bool Fader, Mute, Pan, Other;
    uint8_t Member, PanTrack, Other_, Section;
  } const cases[] = {
      {false, false, false, false, 0, 0, 0, 0}, {true, false, false, false, 1, 0, 0, 1},
      {true, true, false, false, 2, 0, 0, 1},   {false, false, true, false, 0, 3, 0, 3},
      {true, true, true, false, 2, 3, 0, 4},    {true, true, false, true, 2, 0, 2, 2},
      {true, true, true, true, 2, 3, 2, 5},
  };
  BuildConsole({{0x100, kView}, {0x101, kViewPans}});
  const int32_t heading = 1, other = 2, member = 3, pan = 4;
  for (const tCase& c : cases) {
    // Other covers the level and on switch of both remaining inputs, so together with the member's
    // two it makes every control in scope safe.
    for (auto [control, safe] : {std::pair{Fader(0x101), c.Fader}, std::pair{Mute(0x101), c.Mute},
                                 std::pair{Pan(0x101), c.Pan}, std::pair{Fader(0x100), c.Other},
                                 std::pair{Mute(0x100), c.Other}, std::pair{Fader(0x102), c.Other},
                                 std::pair{Mute(0x102), c.Other}}) {
      // With the last two arguments false a pan outside the scope is set as well and nothing goes
      // to the network. The section update has to follow for the tracks to show the change.
      SetControlSafe(control, safe, false, false);
      UpdateControlSectionSafe(control);
    }
    EXPECT_EQ(Track(member).SafeValue, c.Member) << int(c.Section);
    EXPECT_EQ(Track(pan).SafeValue, c.PanTrack) << int(c.Section);
    EXPECT_EQ(Track(other).SafeValue, c.Other_) << int(c.Section);
    // With the member's three controls safe and the others not, the flags are 1 + 2 + 4 = 7, which
    // gives value 4.
    EXPECT_EQ(Track(heading).SafeValue, c.Section);
    EXPECT_EQ(globalSafe, SafeFlagsOfValue(c.Section)) << "only the inputs have a safe scope";
    EXPECT_EQ(GlobalSafeFlags(), SafeFlagsOfValue(c.Section));
  }
  EXPECT_TRUE(mirrored.empty());
}

TEST_F(AutomationTracks, OnlyControlsInIsolateOrPlayAreMadeSafe) {
  BuildConsole({{0x101, kViewPans}});
  const int32_t member = 2;
  GiveButtons(member);
  for (uint8_t mode = amOff; mode <= amNulling; ++mode) {
    // Each round starts from an unsafe control; the mode is then written directly, so no mode
    // record or count is involved.
    Fader(0x101)->SwitchAutoSafe(false);
    Fader(0x101)->AutoMode = mode;
    SetControlSafe(Fader(0x101), true, true, true);
    UpdateTrackSafe(member);
    const bool safe = mode == amOff || mode == amPlay;
    EXPECT_EQ(Fader(0x101)->AutoSafe(), safe) << int(mode);
    // The mute is never made safe here, so a safe fader gives flags 3 and value 1, not 2.
    EXPECT_EQ(Track(member).SafeButton->Value(), safe ? 1 : 0) << int(mode);
  }
  // The refused modes send nothing to the network; the two accepted ones send the control's
  // unchanged mode.
  EXPECT_EQ(mirrored, (std::vector<std::pair<tController*, uint8_t>>{{Fader(0x101), amOff}, {Fader(0x101), amPlay}}));
  // Asked for the scope only, a pan (outside it) stays as it is.
  SetControlSafe(Pan(0x101), true, true, false);
  EXPECT_FALSE(Pan(0x101)->AutoSafe());
}

TEST_F(AutomationTracks, ASafeScopeEditShowsAgainOnEveryTrack) {
  BuildConsole({{0x101, kViewPans}});
  const int32_t heading = 1, pan = 3;
  SetControlSafe(Pan(0x101), true, false, false);
  EXPECT_EQ(Track(pan).SafeValue, 3);
  const tControlID pans(35, mtPanner, 0, 0, 1);
  SetSafeScope(pans, true);
  EXPECT_EQ(AutoSafeScope[0], 0x1001u | 1u << mtPanner);
  // The pan's own safe has not changed, only the flag it counts under: 4 gives value 3 outside the
  // scope, 2 gives value 2 inside.
  EXPECT_EQ(Track(pan).SafeValue, 2) << "now inside the scope";
  // One safe pan and the unsafe faders are now all in scope, so the flags are 2 + 1 = 3 and the
  // value is 1.
  EXPECT_EQ(Track(heading).SafeValue, 1) << "the section's faders are not safe";
  EXPECT_EQ(LastSafeScopeKey.Module, mtPanner);
  SetSafeScope(pans, false);
  EXPECT_EQ(Track(pan).SafeValue, 3);
}

}  // namespace
