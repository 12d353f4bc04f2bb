// The timecode settings as the program carries them: a session loaded by
// the main form puts its settings on the timecode section played by the
// surface simulator, the form's surface handler shows a rate the section
// reports, and a session closed while the transport runs switches the
// machine control off.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "automation/AutomationState.h"
#include "automation/TimecodeSettings.h"
#include "automation/Transport.h"
#include "automation/panels/TimecodeSettingsPanel.h"
#include "console/ConsoleBuilder.h"
#include "console/OpenPanels.h"
#include "core/lib/ISAserial.h"
#include "core/lib/SurfaceBoardTypes.h"
#include "core/model/ConsoleRoutines.h"
#include "platform/serial/Serial.h"
#include "support/MasterFormWorld.h"
#include "support/SimulatedSections.h"
#include "tools/sim/surface/SurfaceSim.h"

namespace {

using SessionBytes = std::vector<uint8_t>;

// Each test changes or loads settings on the console side, then reads back in order what the
// simulated section received for them. MasterFormWorld supplies the form and the session folder,
// and the simulator supplies the ports and boards. The settings, rates and ports are program
// globals that outlive a test, so TearDown has to put them back by hand.
class TimecodeSettingsSession : public consoletest::MasterFormWorld {
protected:
  // Serves both as the surface port and as the index into boards, so the two numberings must stay
  // the same.
  static constexpr int kPort = 1;
  static constexpr int kWait = 5000;
  void SetUp() override {
    MasterFormWorld::SetUp();
    StartWindowed();
    InstallTimecodeSettings();
    ScreenForms[0] = form.get();
    // The order of this list decides the port: sbMV10RE is entry 1, so it is boards[kPort] and the
    // section that TimecodePort names.
    ASSERT_TRUE(testsupport::OpenSimulatedSections(ports, sim, {sbMV5Master, sbMV10RE}, 80, boards));
    TimecodePort = kPort;
  }
  // The panel is closed first, while the command list and the form still exist. The surface link
  // is stopped before the simulator at its other end, and the serial devices are cleared only
  // after both.
  void TearDown() override {
    if (TimecodeTransportForm) CommandList->Execute(kTimecodeSettingsCommand, tssPanel, 0, tCommandValue(0), false);
    OpenPanels().Closed<ITimecodeSettings>(OpenPanels().Find<ITimecodeSettings>());
    AutomationRunning = false;
    OfflineSources = 0;
    ReceivedFrameRate = 0;
    FrameRate = 25;
    TimecodePort = 0;
    StopSurfaceLink();
    FinaliseSurfaceLinkUnit();
    sim.Stop();
    serial::ClearComDevices();
    sys::SetProgramFolder("");
    ScreenForms[0] = nullptr;
    MasterFormWorld::TearDown();
  }
  surfacesim::TSurfaceBoard& Board() { return *boards[kPort]; }
  // Tests the condition before the time, so one that already holds succeeds without a sleep. The
  // signed difference keeps the limit right when the tick counter wraps: with a start at
  // 4294967280 the limit is 4984, and at tick 4294967285 the difference is still 4995, not a huge
  // negative wait.
  static bool WaitFor(const std::function<bool()>& Condition) {
    const uint32_t until = sys::GetTickCount() + kWait;
    while (!Condition()) {
      if (int32_t(until - sys::GetTickCount()) <= 0) return false;
      sys::Sleep(1);
    }
    return true;
  }
  // The settings messages (0x12 to 0x17) the board received up to a marker
  // sent now.
  std::vector<SessionBytes> SettingsReceived() {
    // Its first byte lies outside 0x12 to 0x17, so the marker can't be mistaken for a settings
    // message. As it is sent last on the same port, its arrival shows that what was sent earlier
    // has arrived too.
    const SessionBytes marker = {0x20, 0x7E};
    EXPECT_TRUE(SendSurfaceMessage(kPort, std::string(marker.begin(), marker.end())));
    EXPECT_TRUE(Board().WaitForFrame(marker, kWait)) << "the marker never reached the board";
    std::vector<SessionBytes> out;
    // The frames are taken from the board, so a call whose result is ignored serves to discard
    // what came before a test's real step.
    for (const surfacesim::TFrame& fr : Board().TakeFramesBefore(marker))
      if (!fr.Payload.empty() && fr.Payload[0] >= 0x12 && fr.Payload[0] <= 0x17) out.push_back(fr.Payload);
    return out;
  }
  testsupport::TempDir ports;
  surfacesim::TSurfaceSim sim;
  std::vector<surfacesim::TSurfaceBoard*> boards;
};

TEST_F(TimecodeSettingsSession, ALoadedSessionsSettingsReachTheSection) {
  ConsoleRec.TimecodeSource = tcsMIDI;
  ConsoleRec.FrameRateIndex = 4;
  ConsoleRec.TimecodeSend = 1u << tcoMIDI;
  ConsoleRec.TransportSend = 1u << mcoMIDI | 1u << mcoNinePin;
  ConsoleRec.OffLineFilters = 1u << tcsMIDI;
  const std::string path = dir.file("Sessions/Timecode.ses");
  std::filesystem::create_directories(sys::ExtractFilePath(path));
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  // The live settings are moved away from the saved ones, so whatever arrives after the load can
  // only have come from the file.
  ConsoleRec.TimecodeSource = tcsMaster;
  ConsoleRec.FrameRateIndex = 2;
  ConsoleRec.TimecodeSend = ConsoleRec.TransportSend = ConsoleRec.OffLineFilters = 0;
  FrameRate = 25;
  SettingsReceived();
  ASSERT_EQ(LoadSession(path), 0);
  // The four output states come first, then the source, then the rate. Choice 4 is 29.97 drop,
  // sent as 39 (29 plus 10 for drop) and 29. That pair comes twice, because a source message is
  // followed by the rate and the rate is then sent for itself.
  EXPECT_EQ(SettingsReceived(), (std::vector<SessionBytes>{{0x16, 2, 0}, {0x16, 3, 1}, {0x17, 3, 1}, {0x17, 4, 1},
                                                            {0x12, 3}, {0x13, 39}, {0x14, 29}, {0x13, 39}, {0x14, 29}}));
  EXPECT_EQ(FrameRate, 30);
  EXPECT_EQ(ConsoleRec.OffLineFilters, 1u << tcsMIDI);
  EXPECT_FALSE(SessionChanged) << "sending the settings changes nothing of the session";
  ASSERT_TRUE(WaitFor([this] { return Board().Timecode().CountingRate == 30; }));
  EXPECT_EQ(Board().Timecode().Source, tcsMIDI);
}

// A session saved without a frame-rate choice (a new console's) counts at
// 25 after one at 30, and so does the internal clock.
TEST_F(TimecodeSettingsSession, ASessionWithoutARateCountsAtTwentyFive) {
  ConsoleRec.FrameRateIndex = 0;
  const std::string path = dir.file("Sessions/NoRate.ses");
  std::filesystem::create_directories(sys::ExtractFilePath(path));
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  // Choice 5 is 30 without drop, so the console really counts at 30 before the load has to bring
  // it back.
  CommandList->Execute(kTimecodeSettingsCommand, tssFrameRate, 0, tCommandValue(5), false);
  ASSERT_EQ(FrameRate, 30);
  ASSERT_EQ(LoadSession(path), 0);
  // The missing choice stays 0 in the record and isn't turned into choice 2, although both count
  // at 25.
  EXPECT_EQ(ConsoleRec.FrameRateIndex, 0);
  EXPECT_EQ(FrameRate, 25);
  InternalTimecode = true;
  CurrentTimecode = 0;
  InternalSpeed = 1;
  // 100 ticks give 100 frames at 25; a clock left at 30 would reach 120.
  for (int i = 0; i < 100; ++i) InternalTimecodeTick();
  EXPECT_EQ(CurrentTimecode.load(), 100);
  InternalSpeed = 0;
  InternalTimecode = false;
  CurrentTimecode = 0;
}

// A section that answers a poll on a port the console did not know as the
// timecode port takes the session's settings at once.
TEST_F(TimecodeSettingsSession, ASectionFoundOnAPortTakesTheSettings) {
  ConsoleRec.TimecodeSource = tcsMIDI;
  ConsoleRec.FrameRateIndex = 4;
  ConsoleRec.TransportSend = 1u << mcoMIDI;
  // Forgets the port that SetUp gave, so that the poll's answer has to set it again.
  TimecodePort = 0;
  SettingsReceived();
  SendAYT(kPort);
  // The form's timer handler is run inside the condition, since the answer is taken up there and
  // nothing else calls it while the test waits.
  ASSERT_TRUE(WaitFor([this] {
    form->QFTimerEvent();
    return TimecodePort.load() == kPort;
  }));
  EXPECT_EQ(SettingsReceived(), (std::vector<SessionBytes>{{0x16, 2, 0}, {0x16, 3, 0}, {0x17, 3, 1}, {0x17, 4, 0},
                                                            {0x12, 3}, {0x13, 39}, {0x14, 29}, {0x13, 39}, {0x14, 29}}));
  EXPECT_EQ(FrameRate, 30);
  ASSERT_TRUE(WaitFor([this] { return Board().Timecode().CountingRate == 30; }));
  EXPECT_EQ(Board().Timecode().Source, tcsMIDI);
  // Known already: the next poll's answer sends nothing.
  SurfaceDeviceType[kPort] = 0;
  // The device type was set to 0 just before, so the wait below ends only when this second answer
  // has been handled, not on what the first one left.
  SendAYT(kPort);
  ASSERT_TRUE(WaitFor([this] {
    form->QFTimerEvent();
    return SurfaceDeviceType[kPort].load() == sbMV10RE;
  }));
  EXPECT_TRUE(SettingsReceived().empty());
}

TEST_F(TimecodeSettingsSession, TheFormsSurfaceHandlerShowsTheRateTheSectionReports) {
  CommandList->Execute(kTimecodeSettingsCommand, tssFrameRate, 0, tCommandValue(2), false);
  CommandList->Execute(kTimecodeSettingsCommand, tssPanel, 0, tCommandValue(1), false);
  ASSERT_NE(TimecodeTransportForm, nullptr);
  // Code 40 is 30 plus 10 for drop, which becomes choice 6. The chosen rate is 2, or 25, so the
  // mismatch label must show.
  ASSERT_TRUE(Board().ReportReceivedFrameRate(40));
  ASSERT_TRUE(WaitFor([this] {
    int port = 0;
    std::string m;
    while (ReceiveSurfaceMessage(port, m, 255)) form->HandleSurfaceMessage(port, m);
    return ReceivedFrameRate == 6;
  }));
  EXPECT_EQ(TimecodeTransportForm->ReceivedLabel->Caption(), "30 drop");
  EXPECT_TRUE(TimecodeTransportForm->MismatchLabel->Visible());
}

TEST_F(TimecodeSettingsSession, ClosingASessionWhileTheTransportRunsSwitchesMachineControlOff) {
  ConsoleRec.TransportSend = 1u << mcoMIDI | 1u << mcoNinePin;
  SettingsReceived();
  CloseSession();
  EXPECT_TRUE(SettingsReceived().empty()) << "a stopped transport leaves the machines as they are";
  // Only the running flag differs between the two closings. The second sends machine control off
  // for MIDI (3) and 9-pin (4) and leaves the timecode outputs, 0x16, alone.
  AutomationRunning = true;
  CloseSession();
  EXPECT_EQ(SettingsReceived(), (std::vector<SessionBytes>{{0x17, 3, 0}, {0x17, 4, 0}}));
}

TEST_F(TimecodeSettingsSession, TheMainMenusRowOpensAndClosesThePanel) {
  Initialising = false;
  tKXButton32* row = nullptr;
  // The row is found by its command and not by name or place: the header holds 1300 in its upper
  // 16 bits and sub-command 0, the panel, in the lower ones.
  for (int i = 0; i < form->ComponentCount() && !row; ++i)
    if (auto* b = dynamic_cast<tKXButton32*>(form->Components(i)); b && b->MessageHeader() == uint32_t(1300) << 16)
      row = b;
  ASSERT_NE(row, nullptr);
  row->Touch(2, 2);
  row->Release();
  ASSERT_NE(TimecodeTransportForm, nullptr);
  EXPECT_EQ(TimecodeTransportForm->TitleLabel1->Caption(), "Timecode & Transport");
  // The row's lit state is read only after this refresh, which brings the menu buttons in line
  // with the open panels.
  form->RefreshMenuButtons();
  EXPECT_EQ(row->Value(), 1);
  row->Touch(2, 2);
  row->Release();
  // Runs whatever the release has posted before the panel's pointer is checked.
  sys::ProcessMessages();
  EXPECT_EQ(TimecodeTransportForm, nullptr);
}

}  // namespace
