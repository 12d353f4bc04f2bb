// Taking a session down and building one up around a load, as the engine
// sees it; the automatic save of the last-session copy on the repeat
// timer; a drive that arrives while the console runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "automation/MixPasses.h"
#include "console/ConsoleBuilder.h"
#include "console/ConsoleStart.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/SessionCommands.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/SessionFile.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "console/sessions/EngineNVRAM.h"
#include "core/modules/AudioModules.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreRing.h"
#include "core/model/RackTable.h"
#include "links/metering/LinkHooks.h"
#include "platform/sys/Drives.h"
#include "platform/sys/Sys.h"
#include "platform/ui/Forms.h"
#include "support/MasterFormWorld.h"
#include "support/SimulatedEngine.h"
#include "support/TempDir.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/ProgressForms.h"
#include "ui/kit/Sliders32.h"

namespace {

// Fixture for building, closing and loading consoles through the real main form. A test calls
// Start once, then drives StartConsole, CloseSession or the load command and reads the results
// from the program's globals or, with an engine, from the messages in engine->arrived. Those
// globals outlive a test, so what a test changes has to be put back by Reset, by TearDown or by
// the test itself.
class ConsoleStart : public consoletest::MasterFormWorld {
protected:
  // The base set-up runs first, so whatever it leaves in ConsoleRec is replaced here by a default
  // record with 4 in nInputs[0].
  void SetUp() override {
    MasterFormWorld::SetUp();
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = 4;
  }
  // The order matters: the drive search and the form end while the engine is still there, and only
  // then is the engine stopped and freed. Tests that call Start(false) have no engine, hence the
  // null check.
  void TearDown() override {
    EndDeviceArrivalThread();
    EndForm();
    if (engine) engine->Stop();
    engine.reset();
    sys::SetDrives({});
    EndWorld();
  }
  // Puts the globals these tests touch back to a known state. The hook tables are emptied because
  // tests fill them with lambdas that capture their own locals by reference, and those must not be
  // called once the test body has returned.
  void Reset() override {
    ResetRunState();
    NoEngine = true;
    AutoSave = false;
    AutoSaveTime = 10;
    AutoSaveCountdown = 0;
    RemovableDrive.clear();
    ScreenLayerHooks = {};
    SurfaceLayerHooks = {};
    LinkNetworkHooks = {};
    OptocoreEnabled = false;
    ResetOptocoreRing();
    MixPassList.reset();
    // The repeat timer's flash phase is the program's; a test that runs
    // the timer leaves it as the program starts it.
    FlashPhase = false;
    TouchedKnobs32().Flash(false);
  }
  // The program's form in a windowed run with a default console built.
  TMasterForm& Start(bool withEngine) {
    if (withEngine) {
      // The engine has to be running before the form exists, because RecoveryControl below already
      // builds a console and sends it.
      engine = std::make_unique<enginetest::tSimulatedEngine>();
      EXPECT_TRUE(engine->Start());
    }
    form = std::make_unique<TMasterForm>(std::vector<std::string>{"x"});
    // Set before RecoveryControl, so that the first build already knows whether there is an engine
    // to send to.
    NoEngine = !withEngine;
    form->RecoveryControl();
    EXPECT_NE(TheConsole, nullptr);
    // Waits for the first build's messages, so a test begins with them in engine->arrived. Later
    // checks expect exactly one ConsoleState after each further build and Settle, so they rely on
    // the list holding only what came since the Settle before.
    if (engine) {
      EXPECT_TRUE(engine->Settle());
    }
    return *form;
  }
  // Positions of the messages with the ID among those that arrived.
  std::vector<size_t> Where(uint16_t id) const {
    // The positions come out in ascending order and are compared to prove the order of sending.
    // With a clear at 5, a state beyond 5 + 100 is at 106 or later, so at least 100 messages lie
    // between them. Needs an engine, so it is only for tests that called Start(true).
    std::vector<size_t> at;
    for (size_t i = 0; i < engine->arrived.size(); ++i)
      if (engine->arrived[i].ID() == id) at.push_back(i);
    return at;
  }

  // Null unless the test called Start(true).
  std::unique_ptr<enginetest::tSimulatedEngine> engine;
};

}  // namespace

TEST_F(ConsoleStart, TheDefaultConsoleIsSentWholeAndEndsWithTheConsoleState) {
  Start(true);
  const auto state = Where(engineid::ConsoleState);
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(engine->arrived[state[0]].Status(), 1);
  EXPECT_EQ(engine->arrived[state[0]].Data(0), 0u);
  // A position above 100 means at least 101 messages came first. A recovering build, tested
  // further down, stays below 40.
  EXPECT_GT(state[0], 100u) << "every control went before it";
  EXPECT_TRUE(Where(engineid::ResetEngine).empty()) << "nothing was running to clear";
  EXPECT_EQ(AutoSaveCountdown, 30) << "the automatic save follows 3 seconds after a build";
  EXPECT_FALSE(SessionChanged) << "building is no change of the operator's";
}

TEST_F(ConsoleStart, ALoadClearsTheEngineThenSendsTheNewSessionAndAFailedOneSendsTheOldAgain) {
  Start(true);
  const std::string file = dir.file("show.ses");
  // 3.0 goes into the file and 1.0 is set afterwards, so finding 3.0 again after the load can only
  // come from the file.
  FirstController()->SetOutputValue(true, true, 3.0f);
  ASSERT_EQ(SaveSessionFile(file, fkind::Session), 0);
  FirstController()->SetOutputValue(true, true, 1.0f);
  // Takes in the messages of the two value changes, so that the next Settle shows the load alone.
  ASSERT_TRUE(engine->Settle());

  CommandList->Execute(411, 0, 0, tCommandValue::OfText(file), true);
  ASSERT_EQ(LastLoadResult, 0);
  ASSERT_TRUE(engine->Settle());
  auto clear = Where(engineid::ResetEngine);
  auto state = Where(engineid::ConsoleState);
  ASSERT_EQ(clear.size(), 1u) << "the old session is cleared from the engine";
  ASSERT_EQ(state.size(), 1u);
  EXPECT_GT(state[0], clear[0] + 100) << "then the loaded one is sent whole";
  EXPECT_EQ(FirstController()->OutputValue, 3.0f);

  // A file damaged past its header: the running session comes back whole
  // and the engine gets it again.
  std::vector<char> bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::array<uint8_t, tFileHeaderRec::kStoredSize> head{};
  std::copy(bytes.begin(), bytes.begin() + tFileHeaderRec::kStoredSize, head.begin());
  // The header is decoded only to find where to do the damage. Its own bytes stay as saved, so the
  // loader gets past it and fails in the data behind.
  const tFileHeaderRec h = tFileHeaderRec::FromBytes(head);
  bytes[size_t(h.Offsets[1])] = char(0x99);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the load opens the file.
  std::ofstream(dir.file("bad.ses"), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  CommandList->Execute(411, 0, 0, tCommandValue::OfText(dir.file("bad.ses")), true);
  EXPECT_NE(LastLoadResult, 0);
  ASSERT_TRUE(engine->Settle());
  clear = Where(engineid::ResetEngine);
  state = Where(engineid::ConsoleState);
  ASSERT_EQ(clear.size(), 1u);
  ASSERT_EQ(state.size(), 1u);
  // The failed load also cleared the engine, so the old session must follow whole, by the same
  // measure of more than 100 messages.
  EXPECT_GT(state[0], clear[0] + 100);
  ASSERT_NE(TheConsole, nullptr);
  EXPECT_EQ(FirstController()->OutputValue, 3.0f);
}

TEST_F(ConsoleStart, ARecoveringBuildSendsOnlyTheEngineWideSettings) {
  Start(true);
  // Set only around this one build. The engine is taken to hold its controls still, so there is
  // neither a clear nor a full send.
  SessionState.Recovering = true;
  StartConsole();
  SessionState.Recovering = false;
  ASSERT_TRUE(engine->Settle());
  const auto state = Where(engineid::ConsoleState);
  ASSERT_EQ(state.size(), 1u);
  EXPECT_LT(state[0], 40u) << "the engine kept its controls; the recovery store sends the changed ones";
  EXPECT_TRUE(Where(engineid::ResetEngine).empty());
}

TEST_F(ConsoleStart, TheAutomaticSaveWritesTheLastSessionCopyWhenItsCountdownRunsOut) {
  TMasterForm& f = Start(false);
  ASSERT_EQ(AutoSaveCountdown, 30);
  // Not during start-up.
  for (int i = 0; i < 40; ++i) f.ServiceAutoSave();
  EXPECT_EQ(AutoSaveCountdown, 30);
  // Cleared by hand because this test never runs the form's Idle, which is what ends start-up.
  Initialising = false;
  // Nor while another console copies a file.
  bool transfer = true;
  // The hook reads the local by reference, so setting transfer to false below releases the
  // countdown without a new hook.
  NetworkLayerHooks.FileTransferRunning = [&transfer] { return transfer; };
  for (int i = 0; i < 40; ++i) f.ServiceAutoSave();
  EXPECT_EQ(AutoSaveCountdown, 30);
  transfer = false;
  AutoSave = true;
  AutoSaveTime = 2;
  FirstController()->SetOutputValue(true, true, 4.5f);
  // Each timer event takes one off: 30 less 29 leaves 1, and the next event starts the save.
  for (int i = 0; i < 29; ++i) f.RepeatTimerEvent();
  EXPECT_EQ(AutoSaveCountdown, 1);
  EXPECT_FALSE(sys::FileExists(LastSessionFile));
  f.RepeatTimerEvent();
  // The countdown has ten steps a second, so 600 are a minute and an AutoSaveTime of 2 gives 1200
  // steps.
  EXPECT_EQ(AutoSaveCountdown, 2 * 600) << "re-armed from the options";
  // The save is completed separately from the timer event that starts it, so it must be finished
  // before the file is looked for.
  ASSERT_TRUE(FinishFileSave(true));
  ASSERT_TRUE(sys::FileExists(LastSessionFile));
  // Moves the control away from the saved 4.5, so that the load has something to bring back.
  FirstController()->SetOutputValue(true, true, 1.0f);
  ASSERT_EQ(LoadSession(LastSessionFile), 0);
  EXPECT_EQ(FirstController()->OutputValue, 4.5f);

  // With automatic saving off the countdown stops after the build's save.
  AutoSave = false;
  // A new build sets the countdown to 30 again even with automatic saving off. The 30 calls below
  // use it up, and it stays at 0 instead of being re-armed.
  StartConsole();
  for (int i = 0; i < 30; ++i) f.ServiceAutoSave();
  EXPECT_EQ(AutoSaveCountdown, 0);
  ASSERT_TRUE(FinishFileSave(true));
}

TEST_F(ConsoleStart, ADriveThatArrivesIsFoundOnAThreadAndReportedToTheConsole) {
  TMasterForm& f = Start(false);
  std::filesystem::create_directories(dir.file("stick"));
  sys::SetDrives({{"/", false}, {dir.path() + "/stick/", true}});
  sys::SendMessage(f.Handle(), UM_DEVICE_CHANGE, 0, 0);
  // The search runs on its own thread, so the test waits for both the thread to be idle and the
  // result to have reached RemovableDrive. The limit turns a lost result into a failure instead of
  // a hang.
  ASSERT_TRUE(sys::RunUntil([] { return DeviceArrivalIdle() && !RemovableDrive.empty(); }, 5000));
  EXPECT_EQ(RemovableDrive, dir.path() + "/stick/");
  sys::SetDrives({{"/", false}});
  sys::SendMessage(f.Handle(), UM_DEVICE_CHANGE, 0, 0);
  ASSERT_TRUE(sys::RunUntil([] { return DeviceArrivalIdle() && RemovableDrive.empty(); }, 5000));
}

TEST_F(ConsoleStart, ABuildSetsWhatTheSessionDerivesAndTellsTheLayersAbove) {
  std::vector<std::string> calls;
  ScreenLayerHooks.ResizeOrDropBackground = [&](const std::string& name, int kind, int height, bool drop) {
    calls.push_back(name + " " + std::to_string(kind) + " " + std::to_string(height) + (drop ? " drop" : ""));
  };
  LinkNetworkHooks.SwitchAudioMaster = [&](bool master, const std::string& note) {
    calls.push_back(std::string(master ? "master " : "backup ") + note);
  };
  ScreenLayerHooks.CreateMasterSectionStrips = [&] { calls.push_back("master section strips"); };
  std::vector<int32_t> masterFader;
  Start(false);
  IniSettings.DontAssignMasterFader = true;
  IniSettings.DynAutoActive = true;
  // A probe in place of the options panel's command.
  CommandList->CreateItem(600, 61, "Disable master fader", 600,
                          [&](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool) { masterFader.push_back(v.Int); },
                          0, 1);
  // Drops what the first build in Start reported, so the list compared below belongs to one build.
  calls.clear();
  // An even ID makes this console switch the audio to itself as master; the odd 5 further down
  // does not.
  IniSettings.NetworkID = 4;
  ConsoleRec.SampleFrequency = 96000;
  ConsoleRec.MeterStandard = 3;
  // Emptied first, so that a list found after the build was made by that build.
  MixPassList.reset();
  StartConsole();

  // The frames have a least size: 6 rows of 42 for the auxes and 8 rows of 60 for the matrix. Up
  // to 6 auxes give 252, while 8 would give 336.
  const int auxes = std::max(6, TheConsole->ChannelCount(5));
  const int matrix = std::max(8, TheConsole->ChannelCount(16));
  const std::vector<std::string> want = {
      "master section strips",
      "AuxSendsFrame 1 " + std::to_string(42 * auxes),
      "AuxSendsFrame 18 " + std::to_string(42 * auxes),
      "AuxSendsFrame_assigned 1 " + std::to_string(42 * auxes),
      "AuxSendsFrame_assigned 18 " + std::to_string(42 * auxes),
      "MatrixInSendsFrame 15 " + std::to_string(60 * matrix),
      "master StartConsole",
  };
  // Comparing the whole list also fixes the order of the calls, and that no frame was dropped.
  EXPECT_EQ(calls, want);
  EXPECT_EQ(masterFader, (std::vector<int32_t>{1}));
  EXPECT_EQ(DefaultConsoleRec.SampleFrequency, 96000.0f) << "a default console built later runs at the session's rate";
  EXPECT_EQ(CurrentMeterStandard, 3);
  EXPECT_NE(MixPassList, nullptr) << "dynamic automation keeps its passes in a list";
  ASSERT_NE(ControlRoomModule, nullptr);
  EXPECT_EQ(ControlRoomModule->ReturnToAudioControl->OutputValue, 1.0f);
  EXPECT_EQ(StripBuildCursor.Surface, 0) << "no fader bay: nothing left to build";
  EXPECT_EQ(ProgressForm, nullptr) << "so the building box is gone";

  // An odd network ID, or a recovery, leaves the audio where it is.
  calls.clear();
  IniSettings.NetworkID = 5;
  StartConsole();
  // 0 is not odd, so this build tests the recovery flag and not the ID.
  IniSettings.NetworkID = 0;
  NVRManager.Recovery = true;
  StartConsole();
  NVRManager.Recovery = false;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "master StartConsole"), 0);
  // The build copied 96000 into this global, so the type's own defaults are put back for later
  // tests.
  DefaultConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
}

TEST_F(ConsoleStart, TheSessionsTouchKeyboardChoiceDecidesTheKeypadsAtEachBuild) {
  Start(false);
  for (uint8_t choice : {0, 1, 0}) {
    ConsoleRec.TouchKeyboard = choice;
    // Starts from the opposite of the expected mode, so each pass succeeds only if the build
    // itself sets it. The sequence 0, 1, 0 covers a change in both directions.
    KeyPadMode = choice ? 0 : 1;
    StartConsole();
    EXPECT_EQ(KeyPadMode, choice) << "touch keyboard " << int(choice);
  }
  KeyPadMode = 1;
}

TEST_F(ConsoleStart, OnTheOptocoreRingABuildAsksForEveryMapAndAClosingConsoleHandsOnTheTimeslice) {
  Start(true);
  OptocoreEnabled = true;
  OptocoreMapRequestMask[0] = OptocoreMapRequestMask[1] = 0;
  // Bits 0 and 2 stand for maps already asked for. They must be gone after the build, or those
  // maps would not be asked for again.
  OptocoreMapsRequested[0] = OptocoreMapsRequested[1] = 0x5;
  StartConsole();
  // One bit for each device: with 4 devices it would be 16 - 1 = 15, binary 1111.
  const uint32_t all = (1u << kOptocoreDevices) - 1;
  EXPECT_EQ(OptocoreMapRequestMask[0], all);
  EXPECT_EQ(OptocoreMapRequestMask[1], all);
  EXPECT_EQ(OptocoreMapsRequested[0], 0u) << "asked again from the start";

  // This console polls; another console runs on the ring.
  OptocorePollState = pollstate::Polling;
  // The modulo wraps round, so this is a valid ID other than the console's own, even when its own
  // is the last.
  const int other = (OwnOptocoreID[0] + 1) % kOptocoreEngines;
  OptocoreDevices[0][other].Flags |= ofRunning;
  const std::string file = dir.file("show.ses");
  ASSERT_EQ(SaveSessionFile(file, fkind::Session), 0);
  CommandList->Execute(411, 0, 0, tCommandValue::OfText(file), true);
  ASSERT_EQ(LastLoadResult, 0);
  EXPECT_EQ(OptocorePollState, pollstate::HandedOn) << "the closing session passed the timeslice on";
  ResetOptocoreRing();
}

TEST_F(ConsoleStart, ClosingTheSessionClosesTheEffectsChannelsScreensAndTheBankOverviews) {
  Start(false);
  tGroup* fx = TheConsole->FindGroup(14);
  ASSERT_NE(fx, nullptr);
  // An effects channel with two screens open on it.
  if (fx->Count() == 0) fx->Add(new tChannel(fx, uint16_t(14 << 8), 0, 1));
  tChannel* channel = fx->Channel(0);
  int screens[2];
  channel->ChannelForms->Add(&screens[0]);
  channel->ChannelForms->Add(&screens[1]);
  std::vector<void*> closed;
  ModelScreenHooks.CloseChannelForm = [&](tChannel* c, void* form) {
    closed.push_back(form);
    c->ChannelForms->Remove(form);
  };
  // Two banks with overview forms, one of them switched off.
  ASSERT_NE(ChannelBanks, nullptr);
  ASSERT_GE(ChannelBanks->Count(), 2);
  ui::TForm overview0(nullptr), overview1(nullptr);
  tChannelBankRec* shown = ChannelBanks->Bank(0);
  tChannelBankRec* off = ChannelBanks->Bank(1);
  shown->OverviewVisible = 2;
  shown->BankOverviewForm = &overview0;
  off->OverviewVisible = 0;
  off->BankOverviewForm = &overview1;
  std::vector<ui::TForm*> overviews;
  ModelScreenHooks.CloseOverviewForm = [&](ui::TForm* f) { overviews.push_back(f); };
  CloseSession();
  ModelScreenHooks.CloseChannelForm = nullptr;
  ModelScreenHooks.CloseOverviewForm = nullptr;
  // The screen added last is closed first.
  EXPECT_EQ(closed, (std::vector<void*>{&screens[1], &screens[0]}));
  EXPECT_EQ(channel->ChannelForms->Count(), 0);
  EXPECT_EQ(overviews, (std::vector<ui::TForm*>{&overview0}));
  EXPECT_EQ(shown->BankOverviewForm, nullptr);
  EXPECT_EQ(shown->OverviewVisible, 2) << "the bank keeps its overview mode for the next build";
  // CloseSession passed over this bank, so its pointer to a local form is cleared by hand before
  // the next build.
  off->BankOverviewForm = nullptr;
  StartConsole();
}

TEST_F(ConsoleStart, WithThePlugInServerLinkABuildAddsItsRackWhenTheSessionHasNone) {
  Start(false);
  std::vector<int32_t> added;
  CommandList->CreateItem(2000, 9, "Add Audio Port", 0,
                          [&](tCommandList*, uint16_t, int32_t index, const tCommandValue& v, bool) {
                            // The probe only notes the request and adds no rack, so the table is
                            // still without one when the build returns.
                            added.push_back(index);
                            EXPECT_EQ(v.Int, 0) << "any free engine port";
                          },
                          0, 0);
  StartConsole();
  EXPECT_TRUE(added.empty()) << "the link is off";
  IniSettings.WavesEnabled = true;
  StartConsole();
  EXPECT_EQ(added, (std::vector<int32_t>{kWavesRackType}));
  // Slot 7 is borrowed to give the session its rack and put back at the end, because the table is
  // global.
  const tRackRec kept = RackTable[7];
  RackTable[7].RackType = kWavesRackType;
  StartConsole();
  EXPECT_EQ(added.size(), 1u) << "the session has its rack";
  RackTable[7] = kept;
}

TEST_F(ConsoleStart, EveryBuildEndsWithTheSurfacesFirstAssignmentOnceTheChangedQueueRunsEmpty) {
  int assignments = 0;
  SurfaceLayerHooks.FinishConsoleStart = [&] { ++assignments; };
  TMasterForm& f = Start(false);
  EXPECT_EQ(assignments, 0) << "not while the build's changes wait";
  bool done = false;
  // Idle works off the changes waiting from the build. The limit on the rounds makes a queue that
  // never empties fail the assertion below instead of hanging the test.
  for (int i = 0; i < 100000 && Initialising; ++i) f.Idle(done);
  ASSERT_FALSE(Initialising);
  EXPECT_EQ(assignments, 1);
  EXPECT_FALSE(CompleteBuildPending);
  for (int i = 0; i < 10; ++i) f.Idle(done);
  EXPECT_EQ(assignments, 1) << "once per build";

  // A session loaded later: its banks go to the bays as well.
  const std::string file = dir.file("show.ses");
  ASSERT_EQ(SaveSessionFile(file, fkind::Session), 0);
  CommandList->Execute(411, 0, 0, tCommandValue::OfText(file), true);
  ASSERT_EQ(LastLoadResult, 0);
  EXPECT_TRUE(CompleteBuildPending);
  // Start-up is already over at this load, so the loop watches CompleteBuildPending, where the
  // first one watched Initialising.
  for (int i = 0; i < 100000 && CompleteBuildPending; ++i) f.Idle(done);
  EXPECT_EQ(assignments, 2);
}
