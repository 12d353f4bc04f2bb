// The tick's surface input from real surface boards: the surface simulator
// plays touch screens on pseudo-terminals, the surface link reads them, and
// the main form's tick merges the move reports of a moving finger.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/lib/ComPorts.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/RTControl.h"
#include "core/engine/EngineHooks.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Sys.h"
#include "support/TempDir.h"
#include "tools/sim/surface/SurfaceSim.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

namespace {
constexpr uint8_t kTouchReport = ';';
constexpr uint8_t kMove = 3, kRelease = 0;

// A touch report: x and y (two bytes each), then the state.
std::vector<uint8_t> TouchReport(int x, int y, uint8_t state) {
  // High byte first, so y = 30 travels as 0, 30 and its low byte sits at index 4 of the message.
  return {kTouchReport, uint8_t(x >> 8), uint8_t(x), uint8_t(y >> 8), uint8_t(y), state};
}

// Each test sends reports from simulated boards, waits until the serial ports hold them, then runs
// one tick with QFTimerEvent and looks at what came out: the touch reports noted in handled, or
// the frames sent back to a board.
class SurfaceInput : public ::testing::Test {
protected:
  void SetUp() override {
    sys::SetProgramFolder(dir.path());
    SetConsoleType(kTarsine5ConsoleType, dir.path());
    SetLogConsoleFolder([this] { return dir.path(); });
    EnsureCommandList();
    InitIndicators32();
    // Touch screens on ports 0 to 3.
    std::ofstream f(dir.file("Serial.ini"));
    f << "[SerialPorts]\nEnabledMask=15\n";
    // Collected apart, since the ComPort lines written in the same loop must stay under
    // [SerialPorts].
    std::string devices = "[ComDevices]\n";
    for (int n = 0; n < 4; ++n) {
      surfacesim::TBoardConfig c;
      c.Type = 41;
      c.Version1 = 1;
      boards.push_back(&sim.AddBoard(c));
      f << "ComPort" << n << "=" << 70 + n << "\n";
      devices += "COM" + std::to_string(70 + n) + "=" + boards.back()->DevicePath() + "\n";
    }
    f << devices;
    f.close();
    sim.Start();
    InitialiseSurfaceLinkUnit();
    form = std::make_unique<TMasterForm>(std::vector<std::string>{"x"});
    NoEngine = true;
    form->RecoveryControl();
    ClearRTControlQueues();
    SurfaceMainWindow = form->Handle();
    SurfacePortsOpen = OpenSurfacePorts(false);
    SurfaceLayerHooks.ProcessSurfaceMessage = [this](int port, const std::string& m) {
      // Notes port, low byte of y and state: a move at y = 10 on port 2 becomes "2:10:3". The size
      // test keeps m[5] in range; a y above 255 would lose its high byte here.
      if (!m.empty() && uint8_t(m[0]) == kTouchReport && m.size() > 5)
        handled.push_back(std::to_string(port) + ":" + std::to_string(uint8_t(m[4])) + ":" +
                          std::to_string(uint8_t(m[5])));
    };
  }
  void TearDown() override {
    // The hooks capture this fixture and, in one test, a local that is already gone, so they are
    // cleared before anything else is taken down.
    SurfaceLayerHooks = {};
    StopSurfaceLink();
    form.reset();
    FinaliseSurfaceLinkUnit();
    sim.Stop();
    delete TheConsole;
    TheConsole = nullptr;
    ClearRTControlQueues();
    FreeCommandList();
    serial::ClearComDevices();
    SetLogConsoleFolder(nullptr);
    sys::SetProgramFolder("");
    NoEngine = false;
    NoSurface = 0;
    Initialising = true;
  }
  // Waits (bounded) until the port has received the bytes of count reports.
  bool WaitQueued(int port, int reports) {
    const int bytes = reports * 8;  // length, six payload bytes, checksum
    return sys::RunUntil([&] { return SurfacePorts[port] && SurfacePorts[port]->ReceivingCount() >= bytes; }, 5000);
  }
  testsupport::TempDir dir;
  surfacesim::TSurfaceSim sim;
  std::vector<surfacesim::TSurfaceBoard*> boards;
  std::unique_ptr<TMasterForm> form;
  std::vector<std::string> handled;
};
}  // namespace

TEST_F(SurfaceInput, OnlyTheNewestMoveOfAFingerIsHandled) {
  ASSERT_TRUE(SurfacePortsOpen.load());
  for (int i = 1; i <= 10; ++i) ASSERT_TRUE(boards[2]->SendMessage(TouchReport(100, i, kMove)));
  ASSERT_TRUE(boards[2]->SendMessage(TouchReport(100, 10, kRelease)));
  // All 11 reports, 88 bytes, must be waiting before the tick; one that met only some of them
  // could take an earlier move for the newest.
  ASSERT_TRUE(WaitQueued(2, 11));
  form->QFTimerEvent();
  // The ten moves shrink to the last, at y = 10, while the release is kept and handled after it.
  EXPECT_EQ(handled, (std::vector<std::string>{"2:10:3", "2:10:0"}));
}

TEST_F(SurfaceInput, MovesOfTwoScreensAreBothHandledInOrder) {
  ASSERT_TRUE(SurfacePortsOpen.load());
  ASSERT_TRUE(boards[2]->SendMessage(TouchReport(100, 20, kMove)));
  // Waiting here fixes the arrival order: port 2 holds its report before port 3's is sent.
  ASSERT_TRUE(WaitQueued(2, 1));
  ASSERT_TRUE(boards[3]->SendMessage(TouchReport(200, 30, kMove)));
  ASSERT_TRUE(WaitQueued(3, 1));
  form->QFTimerEvent();
  EXPECT_EQ(handled, (std::vector<std::string>{"2:20:3", "3:30:3"}));
}

TEST_F(SurfaceInput, TheLockScreenDrivesAMovedFaderBackButNeverToAnUnknownPlace) {
  ASSERT_TRUE(SurfacePortsOpen.load());
  OperatorLockHooks.SecurityState = [] { return int(lsUnattended); };
  int known = 77;
  SurfaceLayerHooks.LastFaderPosition = [&](int surface, int fader) { return surface == 1 && fader == 4 ? known : -1; };
  boards[1]->ClearReceived();
  ASSERT_TRUE(boards[1]->SendFader(4, 200));
  // With 0 reports WaitQueued only needs the port to exist, which the lambda relies on when it
  // dereferences it.
  ASSERT_TRUE(WaitQueued(1, 0) && sys::RunUntil([&] { return SurfacePorts[1]->ReceivingCount() >= 5; }, 5000));
  form->QFTimerEvent();
  EXPECT_TRUE(boards[1]->WaitForFrame({'2', 4, 77}, 3000)) << "driven back to where the console put it";
  // A fader whose place is unknown is left alone.
  boards[1]->ClearReceived();
  ASSERT_TRUE(boards[1]->SendFader(5, 200));
  ASSERT_TRUE(sys::RunUntil([&] { return SurfacePorts[1]->ReceivingCount() >= 5; }, 5000));
  form->QFTimerEvent();
  // The unknown place, -1, becomes 0xFF as a byte, so this frame would mean it had been sent as a
  // position.
  EXPECT_FALSE(boards[1]->WaitForFrame({'2', 5, 0xFF}, 300));
  EXPECT_TRUE(handled.empty()) << "the console does not change";
  // TearDown does not reset these hooks, so the unattended state would carry over into later
  // tests.
  OperatorLockHooks = {};
}
