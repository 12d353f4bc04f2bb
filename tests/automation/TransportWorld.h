// The transport module as the program has it: made once, its keys pressed
// through the real-time control layer, its window messages to a main window
// of the test's own (posted ones taken when the test handles its queue,
// sent ones at once), with the internal clock or with the timecode section
// played by the surface simulator on a pseudo-terminal behind the surface
// link (port 1, type 130; the master section on port 0).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "automation/AutomationState.h"
#include "automation/Transport.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Utils.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "support/SimulatedSections.h"
#include "support/TempDir.h"
#include "tools/sim/surface/SurfaceSim.h"

namespace transporttest {

struct tMainMessage {
  sys::UINT Msg;
  sys::WPARAM W;
  sys::LPARAM L;
  bool operator==(const tMainMessage& o) const { return Msg == o.Msg && W == o.W && L == o.L; }
};
inline std::ostream& operator<<(std::ostream& os, const tMainMessage& m) {
  return os << "{" << m.Msg << ", " << m.W << ", " << m.L << "}";
}

class TransportWorld : public ::testing::Test {
protected:
  void SetUp() override {
    window = sys::AllocateHWnd([this](sys::TMessage& m) {
      if (m.Msg == kInternalClockStopMessage) InternalClockStopRequested();
      messages.push_back({m.Msg, m.WParam, m.LParam});
    });
    MainWindowHandle = window;
    FrameRate = 25;
    ConsoleRec = tConsoleRec();
    CurrentTimecode = 0;
    AutomationRunning = false;
    NotWinding = true;
    InternalSpeed = 0;
    InstallTransport();
    CreateTransport();
    ASSERT_NE(TransportModule, nullptr);
  }
  void TearDown() override {
    delete TransportModule;
    ClearRTControlQueues();
    ResetModelHooks();
    InternalTimecode = false;
    InternalSpeed = 0;
    CurrentTimecode = 0;
    AutomationRunning = false;
    TransportReversing = false;
    NotWinding = true;
    FrameRate = 25;
    ConsoleRec = tConsoleRec();
    MainWindowHandle = 0;
    sys::ProcessMessages();
    sys::DeallocateHWnd(window);
  }
  tTransportModule& T() { return *TransportModule; }
  tController* Key(int ID) { return T().FindController(0, uint8_t(ID)); }
  // A key pressed and let go on the surface.
  void Press(int ID) {
    Key(ID)->SetFromSurface(false, 1.0f);
    ServiceRTControls();
    Key(ID)->SetFromSurface(false, 0.0f);
    ServiceRTControls();
  }
  // A latching key (the loop) set on or off.
  void Set(int ID, float Value) {
    Key(ID)->SetFromSurface(false, Value);
    ServiceRTControls();
  }
  float Shown(int ID) { return Key(ID)->Value; }
  // The window messages so far, posted ones handled first.
  std::vector<tMainMessage> Messages() {
    sys::ProcessMessages();
    return messages;
  }
  void ForgetMessages() {
    sys::ProcessMessages();
    messages.clear();
  }

  sys::HWND window = 0;
  std::vector<tMainMessage> messages;
};

// The timecode section on the simulator behind the surface link.
class TimecodeBoardWorld : public TransportWorld {
protected:
  static constexpr int kTimecodePort = 1;
  static constexpr int kWaitMs = 5000;
  void SetUp() override {
    ASSERT_TRUE(testsupport::OpenSimulatedSections(dir, sim, {sbMV5Master, sbMV10RE}, 70, boards));
    TimecodePort = kTimecodePort;
    TransportWorld::SetUp();
  }
  void TearDown() override {
    TransportWorld::TearDown();
    TimecodePort = 0;
    StopSurfaceLink();
    FinaliseSurfaceLinkUnit();
    sim.Stop();
    serial::ClearComDevices();
    sys::SetProgramFolder("");
  }
  surfacesim::TSurfaceBoard& Board() { return *boards[kTimecodePort]; }
  // The timecode section's messages handed to the transport as the main
  // form's surface handler does, until the condition holds (bounded).
  bool ServeUntil(const std::function<bool()>& Condition) {
    const uint32_t until = sys::GetTickCount() + kWaitMs;
    while (!Condition()) {
      if (int32_t(until - sys::GetTickCount()) <= 0) return false;
      int port = 0;
      std::string m;
      if (ReceiveSurfaceMessage(port, m, 255)) {
        if (port == kTimecodePort) HandleTimecodeMessage(m);
      } else {
        sys::Sleep(1);
      }
    }
    return true;
  }

  // Waits (bounded) for what the board recorded.
  bool WaitForBoard(const std::function<bool()>& Condition) {
    const uint32_t until = sys::GetTickCount() + kWaitMs;
    while (!Condition()) {
      if (int32_t(until - sys::GetTickCount()) <= 0) return false;
      sys::Sleep(1);
    }
    return true;
  }

  testsupport::TempDir dir;
  surfacesim::TSurfaceSim sim;
  std::vector<surfacesim::TSurfaceBoard*> boards;
};

}  // namespace transporttest
