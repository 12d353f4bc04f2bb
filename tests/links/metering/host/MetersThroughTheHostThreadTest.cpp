// The meter lists through the engine host program: the console's link in
// this process, Tr7EHA as a process of its own, and the engine simulator on
// the pseudo-terminal the host opens as its engine stream device. The
// engine and the host restart; the host replays its store, which holds no
// meter set-up; the console must set the meters up again.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/model/ModelHooks.h"
#include "tests/links/metering/MeterLinkWorld.h"
#include "links/metering/Metering.h"
#include "console/MasterFormEngine.h"
#include "core/lib/Globals.h"
#include "core/lib/Log.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineMessenger.h"
#include "links/metering/LinkHooks.h"
#include "platform/sys/Messages.h"
#include "support/MeterProbe.h"
#include "support/TempDir.h"
#include "tests/host/Tr7EHA/HostProcess.h"
#include "tools/sim/engine/EngineSim.h"
#include "tools/sim/engine/EngineSimPty.h"

namespace {

using namespace std::chrono_literals;

class MetersThroughTheHost : public MeterLinkWorld {
protected:
  void SetUp() override {
    MeterLinkWorld::SetUp();
    tickTimeoutMs = 15000;
    Engine_InitialiseState();
    NoEngine = false;
    Initialising = false;
    engine.SetReportOnReset(false);
    ASSERT_TRUE(enginePty.Start(host.path("/dev/xengstream")));
    ASSERT_TRUE(host.start());
    EngineIPAddress = "127.0.0.1";
    EnginePort = static_cast<uint16_t>(host.port(52000));
    StartEngineLink();
    ASSERT_NE(EngineMessengerForm, nullptr);
    ASSERT_TRUE(Tick([] { return EngineMessengerForm->IsConnected(); }));
    Engine_Reset();
  }
  void TearDown() override {
    StopEngineLink();
    host.stop();
    enginePty.Stop();
    MeterLinkWorld::TearDown();
  }

  enginesim::TEngineSim engine;
  enginesim::TEngineSimPty enginePty{engine};
  tr7test::HostProcess host{{.stream_device = false}};
};

TEST_F(MetersThroughTheHost, MetersFlowAgainAfterTheEngineAndTheHostRestart) {
  metertest::tTestMeterSet meters(32);
  DMAList.Start();
  ASSERT_TRUE(Tick([&] { return engine.MeterCount() == 32 && meters.Probe(7).Levels >= 2; }))
      << LogText() << host.log_text();
  // The power goes at the engine's end: the engine starts with no meters,
  // and the host starts again and replays its store to it.
  host.stop();
  engine.Restart();
  engine.ClearReceived();
  ASSERT_TRUE(host.start());
  // A host on the board comes back on its port; the test's host takes
  // fresh ones, and the link follows it there.
  EnginePort = static_cast<uint16_t>(host.port(52000));
  EngineMessengerForm->Port = EnginePort;
  ASSERT_TRUE(Tick([&] { return engine.MeterCount() == 32 && DMAList.DiscardCount == 0; }))
      << LogText() << host.log_text();
  const int seen = meters.Probe(7).Levels;
  ASSERT_TRUE(Tick([&] { return meters.Probe(7).Levels >= seen + 2; }));
  int entries = 0;
  for (const auto& m : engine.Received()) entries += m.ID() == 0x0C08;
  EXPECT_EQ(entries, 32);
}

}  // namespace
