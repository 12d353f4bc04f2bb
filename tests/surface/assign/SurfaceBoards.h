// Surface sections on pseudo-terminals behind the console's surface link:
// a master section on port 0, fader bays on ports 1 to 3 and a power
// section on port 4, played by the surface simulator. What the console
// sends a port is read back as the board parsed it: Drain sends a marker
// after the frames under test and waits for it, so a test sees exactly the
// frames its action produced, in order.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/lib/ComPorts.h"
#include "core/lib/ISAserial.h"
#include "core/model/ConsoleRec.h"
#include "platform/serial/Serial.h"
#include "platform/ui/Forms.h"
#include "platform/sys/Sys.h"
#include "support/ConsoleFixture.h"
#include "support/SimulatedSections.h"
#include "support/TempDir.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/assign/SurfaceInput.h"
#include "tools/sim/surface/SurfaceSim.h"

namespace surfacetest {

using Bytes = std::vector<uint8_t>;
constexpr int kPorts = 5;
constexpr uint8_t kMarker = 0xFE;
constexpr int kWaitMs = 5000;
// The section types of ports 0 to 4.
constexpr uint8_t kPortTypes[kPorts] = {40, 41, 41, 41, 160};

class SurfaceBoards : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    ASSERT_TRUE(testsupport::OpenSimulatedSections(dir, sim, {std::begin(kPortTypes), std::end(kPortTypes)}, 80, boards));
    // The sections have reported their types.
    for (int n = 0; n < kPorts; ++n) SurfaceDeviceType[size_t(n)] = kPortTypes[n];
    InstallSurfaceAssign();
    SurfaceAssignments = {};
    LEDBrightness = 15;
    CentreFollow = {};
  }
  void TearDown() override {
    host.reset();
    SurfaceAssignments = {};
    SetTouchTurnControl(nullptr, nullptr, nullptr);
    StopSurfaceLink();
    FinaliseSurfaceLinkUnit();
    sim.Stop();
    serial::ClearComDevices();
    sys::SetProgramFolder("");
    ConsoleRec = tConsoleRec();
    LEDBrightness = 15;
    ConsoleWorld::TearDown();
  }
  // The frames the console sent a port since the last drain, in order.
  std::vector<Bytes> Drain(int Port) {
    const uint8_t mark = ++marks;
    EXPECT_TRUE(SendSurfaceMessage(Port, std::string{char(kMarker), char(mark)}));
    const Bytes marker{kMarker, mark};
    EXPECT_TRUE(boards[size_t(Port)]->WaitForFrame(marker, kWaitMs)) << "port " << Port;
    // Frames after the marker stay: they belong to what comes next.
    std::vector<Bytes> out;
    for (const surfacesim::TFrame& f : boards[size_t(Port)]->TakeFramesBefore(marker)) {
      if (!f.Payload.empty() && f.Payload[0] == kMarker) continue;
      out.push_back(f.Payload);
    }
    return out;
  }
  void DrainAll() {
    for (int p = 0; p < kPorts; ++p) Drain(p);
  }

  testsupport::TempDir dir;
  surfacesim::TSurfaceSim sim;
  std::vector<surfacesim::TSurfaceBoard*> boards;
  std::unique_ptr<ui::TForm> host = std::make_unique<ui::TForm>(nullptr);
  uint8_t marks = 0;
};

}  // namespace surfacetest
