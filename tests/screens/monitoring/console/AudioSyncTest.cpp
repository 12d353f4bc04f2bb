// The audio sync commands at the engine: the active role's source goes to
// the engine, the other role's is only kept; the backup role switched and
// toggled; the sample rate as the bits of a single (96 kHz with the
// bussing mode after it); the video frame rate as its code. The rates the
// engine simulator measures, as the sources read them through the engine
// link (MADI pairs, card slots at the high rates), the source names and
// how a rate is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "console/OpenPanels.h"
#include "console/SessionStatus.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/model/ConsoleRec.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/engine/EngineIDs.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/console/AudioSync.h"
#include "support/SimulatedEngine.h"
#include "ui/kit/Indicators32.h"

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
    EngineCardSlotHooks = {};
    NoEngine = false;
    // What this test's engine measured is gone with it.
    std::fill(std::begin(EngineSampleRates), std::end(EngineSampleRates), 0.0f);
    std::fill(std::begin(EngineRateValid), std::end(EngineRateValid), 0);
    MeasuredSampleRates = tMeasuredSampleRates();
  }
  // What the engine received from running the command.
  std::vector<enginesim::SimMessage> Run(uint16_t sub, int32_t index, int32_t value) {
    CommandList->Execute(1500, sub, index, value, false);
    EXPECT_TRUE(engine.Settle());
    return engine.arrived;
  }
  // Waits until the console has taken what the engine sent (the main
  // form's tick takes it in the program) and pred holds.
  static bool Received(const std::function<bool()>& pred) {
    return sys::RunUntil(
        [&] {
          Engine_ServiceReceive();
          return pred();
        },
        5000);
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

TEST_F(AudioSync, TheBackupRoleSwitchesAndTogglesAndTheActiveSourceGoesToTheEngine) {
  ConsoleOptions.PrimarySyncSource = 12;
  ConsoleOptions.BackupSyncSource = 256 * 2;
  const struct {
    int32_t value;
    bool backup;
    uint32_t sent;
  } steps[] = {{1, true, 2}, {-1, false, 12}, {-1, true, 2}, {0, false, 12}, {0, false, 12}, {5, true, 2}};
  for (const auto& s : steps) {
    auto m = Run(4, 0, s.value);
    ASSERT_EQ(m.size(), 1u) << s.value;
    EXPECT_EQ(m[0].ID(), engineid::SyncSource);
    EXPECT_EQ(m[0].Data(0), s.sent) << s.value;
    EXPECT_EQ(ConsoleOptions.AudioSyncToBackup, s.backup) << s.value;
  }
}

TEST_F(AudioSync, SourcesAreNamedByTheirCodes) {
  const struct {
    int code;
    const char* name;
  } names[] = {{0, "MASTER"},   {10, "AES-EBU"},     {12, "WORD CLOCK"}, {13, "VIDEO"},    {14, "OPTOCORE"},
               {15, "WAVES"},   {20, "USB"},         {32, "KCI 1"},      {33, "KCI 2"},    {256, "MADI 1"},
               {2048, "MADI 8"}, {11, "unknown"},    {300, "MADI 1"},    {2049, "unknown"}, {4096, "unknown"}};
  for (const auto& n : names) EXPECT_EQ(SyncSourceName(n.code), n.name) << n.code;
}

// What the simulator measures reaches the sources through the engine link.
TEST_F(AudioSync, EverySourceReadsTheRateTheEngineMeasuresOnIt) {
  engine.sim.SetSyncSourceRates(48000.0f);
  engine.sim.SetSampleRate(10, 44100.0f, true);
  engine.sim.SendSampleRates();
  ASSERT_TRUE(Received([] { return EngineSampleRates[33] == 48000.0f && EngineSampleRates[10] != 0; }));
  for (int code : {0, 12, 14, 15, 20, 32, 33, 256, 256 * 5, 2048}) EXPECT_EQ(SyncSourceRate(code), 48000.0f) << code;
  EXPECT_EQ(SyncSourceRate(10), 44100.0f);
  for (int code : {11, 16, 40, 255, 2049, 4096, -1}) EXPECT_EQ(SyncSourceRate(code), 0.0f) << code;
  // A failed source reads 0 at once, or not a number; restored, its rate.
  // (The link takes a MADI rate only near the engine's own: not a number
  // arrives there as 0.)
  ASSERT_TRUE(engine.sim.FailSyncSource(12));
  ASSERT_TRUE(engine.sim.FailSyncSource(10, true));
  ASSERT_TRUE(engine.sim.FailSyncSource(256 * 3, true));
  ASSERT_TRUE(Received([] {
    return SyncSourceRate(12) == 0.0f && std::isnan(SyncSourceRate(10)) && SyncSourceRate(768) == 0.0f;
  }));
  EXPECT_EQ(SyncSourceRate(256 * 4), 48000.0f);
  EXPECT_FALSE(engine.sim.FailSyncSource(300));
  ASSERT_TRUE(engine.sim.RestoreSyncSource(12));
  ASSERT_TRUE(Received([] { return SyncSourceRate(12) == 48000.0f; }));
  EXPECT_TRUE(std::isnan(SyncSourceRate(10)));
  ASSERT_TRUE(engine.sim.RestoreSyncSource(-1));
  ASSERT_TRUE(Received([] { return SyncSourceRate(10) == 44100.0f && SyncSourceRate(768) == 48000.0f; }));
}

// A MADI port run paired below 80 kHz takes the pair's odd port's rate
// while the engine calls the pair valid.
TEST_F(AudioSync, APairedMADIPortReadsItsPairsOddPort) {
  const struct {
    bool paired, valid;
    float sampleFrequency;
    float port3, port4;
  } cases[] = {{true, true, 48000, 47990, 47990}, {true, false, 48000, 0, 0}, {true, true, 96000, 47990, 48010},
               {false, true, 48000, 47990, 48010}, {false, false, 48000, 47990, 48010}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.paired << c.valid << " " << c.sampleFrequency);
    Engine_SetRackPort(3, c.paired);
    ConsoleRec.SampleFrequency = c.sampleFrequency;
    engine.sim.SetSampleRate(0, 48000.0f, true);
    engine.sim.SetSampleRate(3, 47990.0f, c.valid);
    engine.sim.SetSampleRate(4, 48010.0f, true);
    engine.sim.SendSampleRates();
    ASSERT_TRUE(Received([&] { return EngineSampleRates[4] == 48010.0f && (EngineRateValid[3] != 0) == c.valid; }));
    EXPECT_EQ(MADIPortSyncRate(3), c.port3);
    EXPECT_EQ(MADIPortSyncRate(4), c.port4);
    EXPECT_EQ(SyncSourceRate(256 * 4), c.port4);
  }
  Engine_SetRackPort(3, false);
}

// At the high rates a card that carries two 48 kHz streams reports their
// rate; the panel shows the rate the console runs.
TEST_F(AudioSync, ACardSlotAtTheHighRateShowsItsStreamsDoubled) {
  int type = 0;
  EngineCardSlotHooks.CardType = [&type](int) { return type; };
  const struct {
    float sampleFrequency;
    int type;
    bool highRate;
    float reported, shown;
  } cases[] = {{96000, 20, false, 48000, 96000}, {96000, 24, false, 44000, 88000}, {96000, 24, true, 48000, 48000},
               {96000, 25, false, 48000, 48000}, {48000, 20, false, 48000, 48000}, {96000, 20, false, 96000, 96000},
               {96000, 20, false, 43000, 43000}, {96000, 20, false, 50000, 50000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.reported);
    ConsoleRec.SampleFrequency = c.sampleFrequency;
    type = c.type;
    MeasuredSampleRates.CardHighRates[1] = c.highRate;
    // As the card-slot unit writes a card's rate.
    EngineSampleRates[33] = c.reported;
    EXPECT_EQ(CardSlotSyncRate(1), c.shown);
    EXPECT_EQ(SyncSourceRate(33), c.reported) << "the watchdog reads the rate as reported";
  }
}

TEST_F(AudioSync, ARateIsShownRoundedOrEmptyWithTheIndicatorOfItsSource) {
  ConsoleOptions.PrimarySyncSource = 12;
  ConsoleOptions.BackupSyncSource = 10;
  tKXLabel32 label(nullptr);
  tIndicator32 indicator(nullptr);
  indicator.SetNumGlyphs(4);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float rate;
    int code;
    bool engine;
    const char* text;
    int level;  // -1: left as it was (5)
  } cases[] = {{47997, 14, true, "48000", 1}, {48003.5f, 14, true, "48000", 1}, {47996, 14, true, "47996", 1},
               {95997, 14, true, "96000", 1}, {96004, 14, true, "96004", 1},   {44100, 12, true, "44100", 1},
               {43000, 14, true, "43000", 1}, {42999, 12, true, "", 2},        {42999, 10, true, "", 2},
               {42999, 14, true, "", 0},      {0, 12, true, "", 2},            {nan, 10, true, "", 2},
               {nan, 14, true, "", 0},        {42999, 12, false, "", -1},      {48000, 14, false, "48000", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.code << " " << c.engine);
    NoEngine = !c.engine;
    label.SetCaption("x");
    indicator.SetValue(5);
    ShowSourceRate(&label, &indicator, c.rate, c.code);
    EXPECT_EQ(label.Caption(), c.text);
    EXPECT_EQ(indicator.Value(), c.level < 0 ? 5 : c.level);
  }
}

// The transport panel shows the sync state: a source, role or rate change
// refreshes it; the frame rate does not.
TEST_F(AudioSync, TheTransportPanelIsRefreshedBySourceRoleAndRateChanges) {
  struct tTransport : ITransportPanel {
    void Update_Timecode(int32_t) override {}
    void Update_Sync() override {}
    void GetValues() override { ++refreshed; }
    void AssignMacroButtons(bool) override {}
    void CreateAtStart() override {}
    int refreshed = 0;
  } transport;
  OpenPanels().Opened<ITransportPanel>(&transport);
  const struct {
    uint16_t sub;
    int32_t index, value;
    int refreshes;
  } runs[] = {{1, 0, 12, 1}, {1, 1, 10, 1}, {4, 0, -1, 1}, {2, 0, 44100, 1}, {3, 0, 25, 0}};
  for (const auto& r : runs) {
    transport.refreshed = 0;
    CommandList->Execute(1500, r.sub, r.index, r.value, false);
    EXPECT_EQ(transport.refreshed, r.refreshes) << r.sub;
  }
  OpenPanels().Closed<ITransportPanel>(&transport);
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
