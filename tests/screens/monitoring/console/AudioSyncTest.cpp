// The audio sync commands at the engine: the active role's source goes to
// the engine, the other role's is only kept; the sample rate as the bits
// of a single (96 kHz with the bussing mode after it); the video frame
// rate as its code.
#include <gtest/gtest.h>

#include "console/commands/CommandManager.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/model/ConsoleRec.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/engine/EngineIDs.h"
#include "screens/monitoring/console/AudioSync.h"
#include "support/SimulatedEngine.h"

namespace {

class AudioSync : public ::testing::Test {
protected:
  void SetUp() override {
    FreeCommandList();
    InstallAudioSyncCommands();
    ConsoleOptions = tConsoleOptionsRec();
    ConsoleRec = tConsoleRec();
    ASSERT_TRUE(engine.Start());
  }
  void TearDown() override {
    engine.Stop();
    FreeCommandList();
    ConsoleOptions = tConsoleOptionsRec();
    ConsoleRec = tConsoleRec();
    ResetModelHooks();
  }
  // What the engine received from running the command.
  std::vector<enginesim::SimMessage> Run(uint16_t sub, int32_t index, int32_t value) {
    CommandList->Execute(1500, sub, index, value, false);
    EXPECT_TRUE(engine.Settle());
    return engine.arrived;
  }
  enginetest::tSimulatedEngine engine;
};

TEST_F(AudioSync, TheActiveRolesSourceGoesToTheEngineTheOtherIsKept) {
  auto m = Run(1, 0, 12);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].ID(), engineid::SyncSource);
  EXPECT_EQ(m[0].Data(0), 12u);
  EXPECT_EQ(ConsoleOptions.PrimarySyncSource, 12);
  EXPECT_TRUE(Run(1, 1, 10).empty()) << "the backup is not active";
  EXPECT_EQ(ConsoleOptions.BackupSyncSource, 10);
  ConsoleOptions.AudioSyncToBackup = true;
  m = Run(1, 1, 256 * 3);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].Data(0), 3u) << "a MADI port goes as its port number";
}

TEST_F(AudioSync, TheSampleRateAndFrameRateGoAsTheEngineTakesThem) {
  auto m = Run(2, 0, 48000);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].ID(), engineid::SampleRate);
  EXPECT_EQ(enginesim::BitsFloat(m[0].Data(0)), 48000.0f);
  EXPECT_EQ(ConsoleRec.SampleFrequency, 48000.0f);
  ConsoleRec.BussingMode = 2;
  m = Run(2, 0, 96000);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].ID(), 0x0420);
  EXPECT_EQ(m[1].Data(0), 2u);
  const struct {
    int32_t value;
    float stored;
    uint32_t code;
  } rates[] = {{24, 24, 0}, {25, 25, 1}, {29, 29.97f, 2}, {30, 30, 3}, {26, 26, 1}};
  for (const auto& r : rates) {
    m = Run(3, 0, r.value);
    ASSERT_EQ(m.size(), 1u) << r.value;
    EXPECT_EQ(m[0].ID(), engineid::VideoFrameRate);
    EXPECT_EQ(m[0].Data(0), r.code) << r.value;
    EXPECT_EQ(ConsoleRec.VideoFrameRate, r.stored) << r.value;
  }
}

// A console build or a full resend sends the console-wide engine settings:
// the sync source in force goes first.
TEST_F(AudioSync, TheConsoleWideSettingsStartWithTheSourceInForce) {
  ConsoleOptions.PrimarySyncSource = 12;
  ConsoleOptions.BackupSyncSource = 256 * 5;
  for (const bool backup : {false, true}) {
    SCOPED_TRACE(backup);
    ConsoleOptions.AudioSyncToBackup = backup;
    engine.arrived.clear();
    SendGlobalEngineSettings();
    ASSERT_TRUE(engine.Settle());
    const auto& m = engine.arrived;
    const auto rest = GlobalEngineSettings();
    ASSERT_EQ(m.size(), rest.size() + 1);
    EXPECT_EQ(m[0].ID(), engineid::SyncSource);
    EXPECT_EQ(m[0].Data(0), backup ? 5u : 12u);
    for (size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(m[i + 1].ID(), rest[i].Header.IDlo()) << i;
  }
}

}  // namespace
