// Taking a session down and building one up around a load, as the engine
// sees it; the automatic save of the last-session copy on the repeat
// timer; a drive that arrives while the console runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/SessionCommands.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/SessionFile.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "links/engine/EngineIDs.h"
#include "platform/sys/Drives.h"
#include "platform/sys/Sys.h"
#include "support/SimulatedEngine.h"
#include "support/TempDir.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Sliders32.h"

namespace {

class ConsoleStart : public ::testing::Test {
protected:
  void SetUp() override {
    Reset();
    SetConsoleType(kTarsine5ConsoleType, dir.path());
    SetLogConsoleFolder([this] { return dir.path(); });
    FreeCommandList();
    EnsureCommandList();
    InitIndicators32();
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = 4;
  }
  void TearDown() override {
    FinishFileSave(true);
    EndDeviceArrivalThread();
    form.reset();
    sys::ProcessMessages();
    sys::TerminateMessageLoop();
    sys::RunMessageLoop();
    delete TheConsole;
    TheConsole = nullptr;
    ClearRTControlQueues();
    if (engine) engine->Stop();
    engine.reset();
    Reset();
    sys::SetDrives({});
    FreeCommandList();
    SetLogConsoleFolder(nullptr);
  }
  void Reset() {
    ExitState = 0;
    NoEngine = true;
    OfflineMode = 0;
    Initialising = true;
    IniSettings = tConsoleIniSettings();
    NetworkLayerHooks = {};
    SessionChanged = false;
    SessionState = tSessionState();
    ::SessionFileName.clear();
    AutoSave = false;
    AutoSaveTime = 10;
    AutoSaveCountdown = 0;
    RemovableDrive.clear();
    // The repeat timer's flash phase is the program's; a test that runs
    // the timer leaves it as the program starts it.
    FlashPhase = false;
    TouchedKnobs32().Flash(false);
  }
  // The program's form in a windowed run with a default console built.
  TMasterForm& Start(bool withEngine) {
    if (withEngine) {
      engine = std::make_unique<enginetest::tSimulatedEngine>();
      EXPECT_TRUE(engine->Start());
    }
    form = std::make_unique<TMasterForm>(std::vector<std::string>{"x"});
    NoEngine = !withEngine;
    form->RecoveryControl();
    EXPECT_NE(TheConsole, nullptr);
    if (engine) {
      EXPECT_TRUE(engine->Settle());
    }
    return *form;
  }
  static tController* FirstController() {
    tController* found = nullptr;
    TheConsole->ForEachModule([&found](tModule* m) {
      if (!found && m->Count() > 0) found = m->Controller(0);
    });
    return found;
  }
  // Positions of the messages with the ID among those that arrived.
  std::vector<size_t> Where(uint16_t id) const {
    std::vector<size_t> at;
    for (size_t i = 0; i < engine->arrived.size(); ++i)
      if (engine->arrived[i].ID() == id) at.push_back(i);
    return at;
  }

  testsupport::TempDir dir;
  std::unique_ptr<enginetest::tSimulatedEngine> engine;
  std::unique_ptr<TMasterForm> form;
};

}  // namespace

TEST_F(ConsoleStart, TheDefaultConsoleIsSentWholeAndEndsWithTheConsoleState) {
  Start(true);
  const auto state = Where(engineid::ConsoleState);
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(engine->arrived[state[0]].Status(), 1);
  EXPECT_EQ(engine->arrived[state[0]].Data(0), 0u);
  EXPECT_GT(state[0], 100u) << "every control went before it";
  EXPECT_TRUE(Where(engineid::ResetEngine).empty()) << "nothing was running to clear";
  EXPECT_EQ(AutoSaveCountdown, 30) << "the automatic save follows 3 seconds after a build";
  EXPECT_FALSE(SessionChanged) << "building is no change of the operator's";
}

TEST_F(ConsoleStart, ALoadClearsTheEngineThenSendsTheNewSessionAndAFailedOneSendsTheOldAgain) {
  Start(true);
  const std::string file = dir.file("show.ses");
  FirstController()->SetOutputValue(true, true, 3.0f);
  ASSERT_EQ(SaveSessionFile(file, fkind::Session), 0);
  FirstController()->SetOutputValue(true, true, 1.0f);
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
  const tFileHeaderRec h = tFileHeaderRec::FromBytes(head);
  bytes[size_t(h.Offsets[1])] = char(0x99);
  std::ofstream(dir.file("bad.ses"), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  CommandList->Execute(411, 0, 0, tCommandValue::OfText(dir.file("bad.ses")), true);
  EXPECT_NE(LastLoadResult, 0);
  ASSERT_TRUE(engine->Settle());
  clear = Where(engineid::ResetEngine);
  state = Where(engineid::ConsoleState);
  ASSERT_EQ(clear.size(), 1u);
  ASSERT_EQ(state.size(), 1u);
  EXPECT_GT(state[0], clear[0] + 100);
  ASSERT_NE(TheConsole, nullptr);
  EXPECT_EQ(FirstController()->OutputValue, 3.0f);
}

TEST_F(ConsoleStart, ARecoveringBuildSendsOnlyTheEngineWideSettings) {
  Start(true);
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
  Initialising = false;
  // Nor while another console copies a file.
  bool transfer = true;
  NetworkLayerHooks.FileTransferRunning = [&transfer] { return transfer; };
  for (int i = 0; i < 40; ++i) f.ServiceAutoSave();
  EXPECT_EQ(AutoSaveCountdown, 30);
  transfer = false;
  AutoSave = true;
  AutoSaveTime = 2;
  FirstController()->SetOutputValue(true, true, 4.5f);
  for (int i = 0; i < 29; ++i) f.RepeatTimerEvent();
  EXPECT_EQ(AutoSaveCountdown, 1);
  EXPECT_FALSE(sys::FileExists(LastSessionFile));
  f.RepeatTimerEvent();
  EXPECT_EQ(AutoSaveCountdown, 2 * 600) << "re-armed from the options";
  ASSERT_TRUE(FinishFileSave(true));
  ASSERT_TRUE(sys::FileExists(LastSessionFile));
  FirstController()->SetOutputValue(true, true, 1.0f);
  ASSERT_EQ(LoadSession(LastSessionFile), 0);
  EXPECT_EQ(FirstController()->OutputValue, 4.5f);

  // With automatic saving off the countdown stops after the build's save.
  AutoSave = false;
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
  ASSERT_TRUE(sys::RunUntil([] { return DeviceArrivalIdle() && !RemovableDrive.empty(); }, 5000));
  EXPECT_EQ(RemovableDrive, dir.path() + "/stick/");
  sys::SetDrives({{"/", false}});
  sys::SendMessage(f.Handle(), UM_DEVICE_CHANGE, 0, 0);
  ASSERT_TRUE(sys::RunUntil([] { return DeviceArrivalIdle() && RemovableDrive.empty(); }, 5000));
}
