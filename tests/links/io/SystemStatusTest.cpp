// The once-a-second status check: levels, alerts on a change from good to
// bad only, the texts, and the hold counters after resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/lib/BoardLibraries.h"
#include "links/io/Optocore.h"
#include "core/model/RackTable.h"
#include "links/metering/LinkHooks.h"
#include "links/io/SystemStatus.h"
#include "support/SystemStatusSeams.h"
#include "support/TempDir.h"

namespace {

// Each test sets the inputs of CheckSystemStatus (disk and memory figures, supply readings, hooks,
// device tables), calls it once per simulated second, then reads the levels and the alert texts
// collected here. The first check after a reset sets the levels without alerting, so a test that
// expects an alert runs a good check first.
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
    // Reads the fixture's field at each call, so a test changes the free space just by assigning
    // freeBytes.
    SystemStatusSources.DiskFree = [this] { return freeBytes; };
    SystemStatusSources.MemoryLoad = [this] { return memoryLoad; };
    EngineResponding = true;
    std::memcpy(PSUReadings, kGood, sizeof kGood);
    // Takes the place of the warning window and collects the texts in the order they are raised.
    // Every alert is expected on screen 0.
    ModelConsoleHooks.ShowWarning = [this](const std::string& t, int screen, std::function<void()>) {
      EXPECT_EQ(screen, 0);
      alerts.push_back(t);
    };
  }
  void TearDown() override {
    // The hooks and sources hold lambdas that point into the fixture or into a test's local
    // variables, so they are replaced here before those pointers can be used again.
    ModelConsoleHooks.ShowWarning = nullptr;
    LinkNetworkHooks = tLinkNetworkHooks();
    LinkConsoleHooks = tLinkConsoleHooks();
    for (auto& r : RackTable) r = tRackRec();
    ClearRackTable();
    std::fill(std::begin(EngineSampleRates), std::end(EngineSampleRates), 0.0f);
    EApiPresent = false;
    SystemStatusSources = tSystemStatusSources();
    ResetSystemStatus();
    ClearOptocoreTables();
    NoEngine = false;
    std::memset(PSUReadings, 0, sizeof PSUReadings);
  }
  // Bytes 0 to 2 are PSU A's 5 V, +12 V and -12 V, 3 to 5 the same for PSU B, and 6 to 9 the local
  // IO's 5 V, +12 V, -12 V and 48 V. The remaining four are zero.
  static constexpr uint8_t kGood[14] = {56, 120, 120, 56, 120, 120, 52, 120, 120, 48};
  testsupport::TempDir dir;
  int64_t freeBytes = 500;
  int memoryLoad = 40;
  std::vector<std::string> alerts;
};

TEST_F(SystemStatusTest, DiskFullAlertsOnceAndAgainAfterRecovering) {
  // With 500 of 1000 free this gives the good level that the next check can fall from.
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::DiskSpace), statuslevel::OK);
  freeBytes = 90;  // 9 % free
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::DiskSpace), statuslevel::Serious);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0],
            "System Alert\r\nDisk space is getting low. Please delete\r\nold sessions and other files you no longer "
            "need.");
  // The disk is still at 9 %, but the level was already bad, so no second alert comes.
  CheckSystemStatus();
  EXPECT_EQ(alerts.size(), 1u);
  freeBytes = 100;  // 10 % is enough
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::DiskSpace), statuslevel::OK);
  // The check at 10 % returned the level to good, and that is what lets this fall raise the second
  // alert.
  freeBytes = 0;
  CheckSystemStatus();
  EXPECT_EQ(alerts.size(), 2u);
  EXPECT_EQ(WorstStatusLevel(), statuslevel::Serious);
  EXPECT_EQ(StatusLevel(27), statuslevel::Serious);  // computer: memory and disk
}

TEST_F(SystemStatusTest, FaultsPresentAtTheFirstCheckShowWithoutAlert) {
  memoryLoad = 99;
  // Nothing has been checked yet, so there is no good level to fall from and both faults show
  // without an alert.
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
  // The withheld part is the warning alone: the level still goes to Fault in the same check.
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
  // A supply with all three rails low gets one short text in place of three. One high rail among
  // them, as in the second case, brings back the list by rail. A dead PSU B also replaces what was
  // found on A: A's low 5 V in the third case is not mentioned.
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
    // Each case needs its own fall from good to bad, so the status is reset and checked with good
    // readings first; otherwise the fault left by the previous case would keep the alert back.
    ResetSystemStatus();
    std::memcpy(PSUReadings, kGood, sizeof kGood);
    CheckSystemStatus();
    alerts.clear();
    // Six bytes cover PSU A and B. The local IO readings behind them stay good, so the one alert
    // expected can come from the power supply alone.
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
  // Each check uses up one count of the hold. The ten checks here leave the level at OK with all
  // six readings at zero, and the eleventh, below, reports the fault.
  for (int i = 0; i < 10; ++i) CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::PowerSupply), statuslevel::OK);
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::PowerSupply), statuslevel::Fault);
}

TEST_F(SystemStatusTest, LocalIOFromVersion100IsCheckedOnItsFifteenVoltRails) {
  StatusNoSurface = 0;
  // The code version is looked up by the port the local IO is on, so the test changes that entry
  // and restores it at the end.
  const int port = LocalIOPort.load();
  const uint16_t keep = SurfaceCodeVersion[port];
  // Readings of 15 V rails: too high for the older local IO.
  const uint8_t readings[4] = {48, 150, 150, 48};
  std::memcpy(PSUReadings + 6, readings, 4);
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::LocalIOSupply), statuslevel::Fault);
  EXPECT_EQ(LocalIOProblemText, "5V A is too low; +12V A is too high; -12V A is too high");
  // From version 100 the same four readings are good: 150 fits a 15 V rail, and the 48 that was
  // too low for 5 V before is now accepted.
  SurfaceCodeVersion[port] = 100;
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::LocalIOSupply), statuslevel::OK);
  // 120 is a good reading for 12 V but too low for the +15 V rail, and the text now names the rail
  // as 15 V.
  PSUReadings[7] = 120;
  CheckSystemStatus();
  EXPECT_EQ(LocalIOProblemText, "+15V A is too low");
  SurfaceCodeVersion[port] = keep;
}

TEST_F(SystemStatusTest, LocalIOWithoutVoltagesIsUnknownNotAFault) {
  StatusNoSurface = 0;
  CheckSystemStatus();
  alerts.clear();
  // All four readings at zero count as no voltages found. The level becomes Unknown, which raises
  // no alert, unlike a rail that is out of range.
  std::memset(PSUReadings + 6, 0, 4);
  CheckSystemStatus();
  EXPECT_EQ(LocalIOProblemText, "Cannot detect Local I/O PSU A voltages");
  EXPECT_EQ(StatusLevel(statusitem::LocalIOSupply), statuslevel::Unknown);
  EXPECT_TRUE(alerts.empty());
  // One reading other than zero is enough to treat the supply as present, so every rail is then
  // judged on its own, including the three at zero.
  PSUReadings[9] = 70;  // 48 V too high, the rest low
  CheckSystemStatus();
  EXPECT_EQ(LocalIOProblemText, "5V A is too low; +12V A is too low; -12V A is too low; 48V A is too high");
  EXPECT_EQ(StatusLevel(statusitem::LocalIOSupply), statuslevel::Fault);
}

TEST_F(SystemStatusTest, OptocoreLoopInterruptedNamesTheDevicesInError) {
  // Loop and device are counted from 0 here but from 1 in the texts: loop 1 with devices 4 and 11
  // is reported as loop 2, IDs 5 and 12. Without ok the device is present but in error.
  auto present = [](int loop, int id, bool ok) {
    OptocoreDevices[loop][id].Flags = uint8_t(ofPresent | (ok ? ofStatusOK : 0));
  };
  // A loop never healthy stays dark.
  present(1, 4, false);
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::OptoLoop2), statuslevel::Unknown);
  // Both loops need one check with every present device healthy before an interruption can show as
  // a fault.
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

// Racks by their port: MADI (ports 1 to 8), Optocore (above 127) and the
// card slots (32, 33) each give the worst of their racks' health; the first
// rack of a kind that newly fails names the alert.
class SystemStatusRackTest : public SystemStatusTest {
protected:
  void SetUp() override {
    SystemStatusTest::SetUp();
    for (auto& r : RackTable) r = tRackRec();
    // Device 2 is this console on both loops; a rack of another console's engine must use a
    // different device to be judged by its flags.
    OwnOptocoreID[0] = OwnOptocoreID[1] = 2;
  }
  // Sets up a healthy rack that is present and answers. It returns the table entry itself, so a
  // test can go on to change a field, as with Flags = 0.
  static tRackRec& Rack(int n, int type, int port) {
    tRackRec& r = RackTable[n];
    r.RackType = uint8_t(type);
    r.EnginePort = uint8_t(port);
    r.ChannelMode = 64;
    r.Flags = RackFlag::Present | RackFlag::Answers;
    return r;
  }
};

TEST_F(SystemStatusRackTest, AMADIRackThatStopsNamesItsPortOnce) {
  Rack(1, 25, 1);
  Rack(2, 25, 3);
  // The rates are indexed by port, so rack 2 on port 3 depends on entry 3. A rate of 0 there makes
  // the rack count as stopped.
  EngineSampleRates[1] = EngineSampleRates[3] = 48000;
  CheckSystemStatus();
  EXPECT_EQ(RackStatus(1), 1);
  EXPECT_EQ(StatusLevel(statusitem::MADIDevices), statuslevel::OK);
  EngineSampleRates[3] = 0;
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::MADIDevices), statuslevel::Fault);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "System Alert\r\n" + Engine_PortName(3, false, false) +
                           " has stopped responding.\r\nCheck racks are switched on and connected,\r\nand the Audio "
                           "I/O panel shows the correct configuration.");
  // A second rack failing while the first is down raises nothing more.
  EngineSampleRates[1] = 0;
  CheckSystemStatus();
  EXPECT_EQ(alerts.size(), 1u);
  // A rack that never answered is not shown.
  for (auto& r : RackTable) r = tRackRec();
  // RackStatus gives 0 for a rack not shown, 1 for a good one and 2 for a failed one. With the
  // flags cleared this rack gives 0, and the group has nothing to report.
  Rack(1, 25, 1).Flags = 0;
  CheckSystemStatus();
  EXPECT_EQ(RackStatus(1), 0);
  EXPECT_EQ(StatusLevel(statusitem::MADIDevices), statuslevel::Unknown);
}

TEST_F(SystemStatusRackTest, OptocoreEnginesAndRacksByTheirDevices) {
  Rack(5, 23, 128 + 12);  // a stage rack on device 12
  Rack(6, 29, 128 + 4);   // another console's engine 4 (its pair 4/5)
  OptocoreDevices[0][12].Flags = ofPresent | ofStatusOK;
  // Rack 6 points at device 4, which is not even present; device 5, the other half of its pair,
  // carries the running flag and makes the rack good.
  OptocoreDevices[0][5].Flags = ofPresent | ofStatusOK | ofRunning;
  CheckSystemStatus();
  EXPECT_EQ(RackStatus(5), 1);
  EXPECT_EQ(RackStatus(6), 1) << "the pair's second engine runs the application";
  EXPECT_EQ(StatusLevel(statusitem::OptoDevices), statuslevel::OK);
  // Present and healthy is enough for the stage rack on device 12, but an engine must also have
  // ofRunning set on one of its pair.
  OptocoreDevices[0][5].Flags = ofPresent | ofStatusOK;  // present, no application
  CheckSystemStatus();
  EXPECT_EQ(RackStatus(6), 2);
  ASSERT_EQ(alerts.size(), 1u);
  // A search from position 0 backwards can match at the very start alone, so this checks how the
  // text begins and leaves the rest open.
  EXPECT_EQ(alerts[0].rfind("System Alert\r\n" + Engine_PortName(128 + 4, false, false) + " has stopped responding.", 0),
            0u);
  // This console's own engine is always fine.
  RackTable[6].EnginePort = 128 + 2;
  EXPECT_EQ(RackStatus(6), 1);
  OptocoreDevices[0][12].Flags = 0;
  EXPECT_EQ(RackStatus(5), 2);
}

TEST_F(SystemStatusRackTest, ACardSlotRackThatStopsAnsweringIsAKCIFault) {
  Rack(7, 40, 32);
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::KCICards), statuslevel::OK);
  // The rack stays present but no longer answers. On a card slot port that is enough for a fault.
  RackTable[7].Flags = RackFlag::Present;
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::KCICards), statuslevel::Fault);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "System Alert\r\n" + Engine_PortName(32, false, false) +
                           " has reported an error.\r\nA KCI card has been removed or a connection is missing");
}

TEST_F(SystemStatusTest, NetworkPluginLinkBoardAndKlangItems) {
  // The hook returns this variable by reference, so changing it later drops the connection without
  // a new hook.
  bool connected = true;
  LinkNetworkHooks.ConsoleConnected = [&] { return connected; };
  PluginLinkStatus.InUse = true;
  PluginLinkStatus.Connected = true;
  PluginLinkStatus.IOBoxStatus = 0;
  PluginLinkStatus.AudioStatus = 0;
  EApiPresent = true;
  EApiVoltage1 = 5000;
  // 12000 is accepted and the 12600 set later is not, while the other voltage stays at 5000
  // throughout.
  EApiVoltage2 = 12000;
  KlangStatusLevel = 1;
  CheckSystemStatus();
  for (int item : {statusitem::Ethernet, statusitem::WavesIO, statusitem::WavesAudio, statusitem::WavesNetwork,
                   statusitem::CPUSupply, statusitem::Klang})
    EXPECT_EQ(StatusLevel(item), statuslevel::OK) << item;
  EXPECT_TRUE(alerts.empty());
  // Each goes bad with its own text.
  connected = false;
  NetworkErrorReported = true;
  PluginLinkStatus.IOBoxStatus = 1;
  PluginLinkStatus.Connected = false;
  EApiVoltage2 = 12600;
  KlangStatusLevel = 2;
  CheckSystemStatus();
  const std::vector<std::string> expected = {
      "System Alert\r\nThe network subsystem has reported an error.\r\nEthernet communication with mirror engines,\r\n"
      "other consoles or remote PCs may have been lost.",
      "System Alert\r\nThe Waves I/O board has reported an error",
      "System Alert\r\nWaves is not connected",
      "System Alert\r\nCPU supply voltages are incorrect.\r\n",
      "System Alert\r\nKLANG has stopped responding.\r\nPlease check the ethernet connection with KLANG."};
  // The vectors are compared in order, so this also fixes the sequence in which the items are
  // checked. AudioStatus was left at 0, which is why no text for the Waves audio appears.
  EXPECT_EQ(alerts, expected);
  EXPECT_EQ(StatusLevel(statusitem::WavesAudio), statuslevel::OK);
  // While the link is busy its items are dark; with its alerts off it
  // raises nothing.
  PluginLinkStatus.Loading = true;
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::WavesIO), statuslevel::Unknown);
  EXPECT_EQ(StatusLevel(statusitem::WavesAudio), statuslevel::Unknown);
  PluginLinkStatus.Loading = false;
  PluginLinkStatus.IOBoxStatus = 0;
  PluginLinkStatus.AudioStatus = 0;
  // Brings the link items back from Unknown after loading. Alerts raised on the way are dropped
  // below, so the check that follows shows the effect of AudioStatus alone.
  CheckSystemStatus();
  alerts.clear();
  PluginLinkStatus.AlertsOff = true;
  PluginLinkStatus.AudioStatus = 1;
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::WavesAudio), statuslevel::Fault);
  EXPECT_TRUE(alerts.empty());
  // Without the link its items are dark.
  PluginLinkStatus = tPluginLinkStatus();
  CheckSystemStatus();
  EXPECT_EQ(StatusLevel(statusitem::WavesNetwork), statuslevel::Unknown);
}

TEST_F(SystemStatusTest, ChangesGoToThePanelAndTheConnectedConsoles) {
  std::vector<bool> checks;
  int sent = 0;
  bool connected = false;
  // Called on every check, with changed telling whether a level moved. The first check sets the
  // levels and reports true, the second finds the same and reports false.
  LinkConsoleHooks.SystemStatusChecked = [&](bool changed) { checks.push_back(changed); };
  LinkNetworkHooks.ConsoleConnected = [&] { return connected; };
  LinkNetworkHooks.NetXmtStatusIndicators = [&] { ++sent; };
  int stopped = 0;
  LinkConsoleHooks.EngineStopped = [&] { ++stopped; };
  CheckSystemStatus();
  CheckSystemStatus();
  EXPECT_EQ(checks, (std::vector<bool>{true, false}));
  // The first check did change levels, but no console was connected, so nothing was sent.
  EXPECT_EQ(sent, 0);
  connected = true;
  EngineResponding = false;
  CheckSystemStatus();
  // Sending needs both a changed level and a connected console, and this is the first check that
  // has both.
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(stopped, 1) << "the engine alert asks the operator about a restart";
  uint8_t block[statusitem::Count];
  StatusIndicatorBlock(block);
  // Items are numbered from 1 and the block from 0, so each item's level is at its number minus
  // one.
  EXPECT_EQ(block[statusitem::EngineRun - 1], statuslevel::Fault);
  EXPECT_EQ(block[statusitem::DiskSpace - 1], statuslevel::OK);
  // The group's level is worked out from the block passed in, so levels received as a block can be
  // grouped the same way.
  EXPECT_EQ(GroupedStatusLevel(statusitem::AudioEngine, block), statuslevel::Fault);
  EXPECT_EQ(StatusItemPage(statusitem::AudioEngine), 1);
  EXPECT_EQ(StatusItemPage(statusitem::OptoLoop2), 3);
  // An item without a page of its own gives -1, which a caller must rule out before using the
  // result as a page number.
  EXPECT_EQ(StatusItemPage(statusitem::Timecode), -1);
}

}  // namespace
