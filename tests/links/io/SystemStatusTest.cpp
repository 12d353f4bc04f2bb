// The once-a-second status check: levels, alerts on a change from good to
// bad only, the texts, and the hold counters after resets.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/model/EngineAddressing.h"
#include "links/engine/AudioEngine.h"
#include "links/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/io/SystemStatus.h"
#include "support/TempDir.h"

namespace {

class SystemStatusTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    Engine_InitialiseState();
    ClearOptocoreTables();
    ResetSystemStatus();
    NoEngine = false;
    PhotonsEnabled = 3;
    StatusNoSurface = 1;  // no surface: the supplies are not read
    StatusAlertsShown = true;
    SystemStatusSources.DiskTotal = [] { return int64_t(1000); };
    SystemStatusSources.DiskFree = [this] { return freeBytes; };
    SystemStatusSources.MemoryLoad = [this] { return memoryLoad; };
    EngineResponding = true;
    std::memcpy(PSUReadings, kGood, sizeof kGood);
    ShowWarningProc = [this](const std::string& t, int screen, std::function<void()>) {
      EXPECT_EQ(screen, 0);
      alerts.push_back(t);
    };
  }
  void TearDown() override {
    ShowWarningProc = nullptr;
    SystemStatusSources = tSystemStatusSources();
    ResetSystemStatus();
    ClearOptocoreTables();
    NoEngine = false;
    std::memset(PSUReadings, 0, sizeof PSUReadings);
  }
  static constexpr uint8_t kGood[14] = {56, 120, 120, 56, 120, 120, 52, 120, 120, 48};
  testsupport::TempDir dir;
  int64_t freeBytes = 500;
  int memoryLoad = 40;
  std::vector<std::string> alerts;
};

TEST_F(SystemStatusTest, DiskFullAlertsOnceAndAgainAfterRecovering) {
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::DiskSpace), statuslevel::OK);
  freeBytes = 90;  // 9 % free
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::DiskSpace), statuslevel::Serious);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0],
            "System Alert\r\nDisk space is getting low. Please delete\r\nold sessions and other files you no longer "
            "need.");
  CheckSystemStatus();
  EXPECT_EQ(alerts.size(), 1u);
  freeBytes = 100;  // 10 % is enough
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::DiskSpace), statuslevel::OK);
  freeBytes = 0;
  CheckSystemStatus();
  EXPECT_EQ(alerts.size(), 2u);
  EXPECT_EQ(WorstStatusLevel(), statuslevel::Serious);
  EXPECT_EQ(StatusLevel(27), statuslevel::Serious);  // computer: memory and disk
}

TEST_F(SystemStatusTest, FaultsPresentAtTheFirstCheckShowWithoutAlert) {
  memoryLoad = 99;
  EngineResponding = false;
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::SystemMemory), statuslevel::Serious);
  EXPECT_EQ(StatusLevel(statusitem::EngineRun), statuslevel::Fault);
  EXPECT_TRUE(alerts.empty());
}

TEST_F(SystemStatusTest, EngineStopsRespondingAndComesBack) {
  CheckSystemStatus();
  EngineResponding = false;
  CheckSystemStatus();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0],
            "System Alert\r\nAudio Engine response timeout.\r\nThis is due to no Ethernet connection.\r\nThere is also "
            "no Engine Host USB connection.");
  EXPECT_EQ(StatusLevel(28), statuslevel::Fault);
  EngineResponding = true;
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::EngineRun), statuslevel::OK);
  // After an engine reset the engine is left alone for the hold time.
  EngineHoldCounter = 3;
  EngineResponding = false;
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::EngineRun), statuslevel::OK);
  EngineHoldCounter = 0;
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::EngineRun), statuslevel::Fault);
  EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(SystemStatusTest, SuppressedChecksRaiseNoAlertButKeepTheLevel) {
  CheckSystemStatus();
  SuppressStatusAlerts(2);
  EngineResponding = false;
  CheckSystemStatus();
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(StatusLevel(statusitem::EngineRun), statuslevel::Fault);
}

TEST_F(SystemStatusTest, PowerSupplyTextsAndTheHoldAfterASurfaceReset) {
  StatusNoSurface = 0;
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::PowerSupply), statuslevel::OK);
  EXPECT_EQ(StatusLevel(statusitem::LocalIOSupply), statuslevel::OK);
  struct {
    const char* What;
    std::vector<uint8_t> Readings;  // PSU A then PSU B
    const char* Text;
  } cases[] = {
      {"A all low", {10, 10, 10, 56, 120, 120}, "PSU A is not working"},
      {"A two low one high", {10, 10, 200, 56, 120, 120}, "5V A is too low; +12V A is too low; -12V A is too high"},
      {"B all low after A's faults", {10, 120, 120, 0, 0, 0}, "PSU B is not working"},
      {"B one high", {56, 120, 120, 61, 120, 120}, "5V B is too high"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    ResetSystemStatus();
    std::memcpy(PSUReadings, kGood, sizeof kGood);
    CheckSystemStatus();
    alerts.clear();
    std::memcpy(PSUReadings, c.Readings.data(), 6);
    CheckSystemStatus();
    EXPECT_EQ(PSUProblemText, c.Text);
    EXPECT_EQ(StatusLevel(statusitem::PowerSupply), statuslevel::Fault);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], std::string("System Alert\r\nThere is a problem with the power supply.\r\n") + c.Text);
  }
  // During the ten checks after a surface reset the levels stand still.
  ResetSystemStatus();
  std::memcpy(PSUReadings, kGood, sizeof kGood);
  CheckSystemStatus();
  PSUHoldCounter = 10;
  std::memset(PSUReadings, 0, 6);
  for (int i = 0; i < 10; ++i) CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::PowerSupply), statuslevel::OK);
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::PowerSupply), statuslevel::Fault);
}

TEST_F(SystemStatusTest, LocalIOWithoutVoltagesIsUnknownNotAFault) {
  StatusNoSurface = 0;
  CheckSystemStatus();
  alerts.clear();
  std::memset(PSUReadings + 6, 0, 4);
  CheckSystemStatus();
  EXPECT_EQ(LocalIOProblemText, "Cannot detect Local I/O PSU A voltages");
  EXPECT_EQ(StatusLevel(statusitem::LocalIOSupply), statuslevel::Unknown);
  EXPECT_TRUE(alerts.empty());
  PSUReadings[9] = 70;  // 48 V too high, the rest low
  CheckSystemStatus();
  EXPECT_EQ(LocalIOProblemText, "5V A is too low; +12V A is too low; -12V A is too low; 48V A is too high");
  EXPECT_EQ(StatusLevel(statusitem::LocalIOSupply), statuslevel::Fault);
}

TEST_F(SystemStatusTest, OptocoreLoopInterruptedNamesTheDevicesInError) {
  auto present = [](int loop, int id, bool ok) {
    OptocoreDevices[loop][id].Flags = uint8_t(ofPresent | (ok ? ofStatusOK : 0));
  };
  // A loop never healthy stays dark.
  present(1, 4, false);
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::OptoLoop2), statuslevel::Unknown);
  present(0, 2, true);
  present(1, 2, true);
  present(1, 4, true);
  present(1, 11, true);
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::OptoLoop1), statuslevel::OK);
  EXPECT_EQ(StatusLevel(statusitem::OptoLoop2), statuslevel::OK);
  present(1, 4, false);
  present(1, 11, false);
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::OptoLoop1), statuslevel::OK);
  EXPECT_EQ(StatusLevel(statusitem::OptoLoop2), statuslevel::Fault);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0],
            "System Alert\r\nOptocore loop 2 has been interrupted between IDs 5, 12.\r\nA device may have been "
            "switched off\r\notherwise please check optical fibres and connections.");
  present(1, 4, true);
  present(1, 11, true);
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::OptoLoop2), statuslevel::OK);
}

}  // namespace
