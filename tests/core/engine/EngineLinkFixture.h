// A console-side engine link against its own engine simulator on a fresh
// loopback port, with the log file and the message procedure captured.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/lib/Globals.h"
#include "core/lib/Log.h"
#include "links/devices/HestorHost.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineMessenger.h"
#include "links/io/Optocore.h"
#include "links/metering/Metering.h"
#include "platform/sys/Messages.h"
#include "support/LoopbackPort.h"
#include "support/MeterProbe.h"
#include "support/TempDir.h"
#include "tools/sim/engine/EngineSim.h"
#include "tools/sim/engine/EngineSimServer.h"

class EngineLinkFixture : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    MessageProc = [this](const std::string& t) { shown.push_back(t); };
    Engine_InitialiseState();
    ResetMeterUpdateRate();
    metertest::ResetMeterLists();
    LogEngine = LogAllEngine = LogEngineMeters = EngineErrorLogging = false;
    NoEngine = false;
    Initialising = false;
    TickCount.store(1000);
    sim.SetReportOnReset(false);
    // A port of this test's own below the ephemeral ones: a test that takes
    // the engine away and starts it again on the same port would otherwise
    // race the link's connects, one of which can take that free port as its
    // own source and meet itself.
    ASSERT_TRUE(server.Start(testsupport::FreeLoopbackPort(false), "127.0.0.1"));
    EnginePort = server.Port();
    EngineIPAddress = "127.0.0.1";
    // The host board, the dispatcher and the Optocore ring are reached as
    // the main form connects them at start.
    InstallEngineHostLink();
    InstallReceiveDispatcher();
    InstallOptocoreLink();
  }

  void TearDown() override {
    StopEngineLink();
    EngineHostHooks = {};
    server.Stop();
    metertest::ResetMeterLists();
    EngineComPort = 0;
    EngineInBufferLimit = EngineOutBufferLimit = 16u << 20;
    MessageProc = nullptr;
  }

  // Starts the link and waits for the connection.
  void Connect() {
    StartEngineLink();
    ASSERT_NE(EngineMessengerForm, nullptr);
    // Connected once the GUI side has heard of it.
    ASSERT_TRUE(Pump([] { return EngineMessengerForm->IsConnected() && !EngineMessengerForm->MessageMemo.empty(); }, 5000));
  }

  // Runs the GUI loop and the engine service until cond holds (bounded).
  template <class F>
  bool Pump(F cond, uint32_t timeoutMs = 5000) {
    return sys::RunUntil(
        [&] {
          Engine_Service();
          return cond();
        },
        timeoutMs);
  }

  std::string LogText() {
    std::ifstream f(LogFileName());
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  int CountInLog(const std::string& text) {
    std::string log = LogText();
    int n = 0;
    for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) ++n;
    return n;
  }

  // Messages the simulator received with this ID.
  std::vector<enginesim::SimMessage> ReceivedWithID(uint16_t id) {
    std::vector<enginesim::SimMessage> out;
    for (auto& m : sim.Received())
      if (m.ID() == id) out.push_back(m);
    return out;
  }

  // Waits for the simulator while the GUI loop keeps running (the link
  // reports its events to it and waits until they are handled).
  bool WaitSim(const std::function<bool(const std::vector<enginesim::SimMessage>&)>& pred,
               uint32_t timeoutMs = 5000) {
    return Pump([&] { return pred(sim.Received()); }, timeoutMs);
  }

  bool WaitForID(uint16_t id, size_t count, uint32_t timeoutMs = 5000) {
    return WaitSim(
        [&](const std::vector<enginesim::SimMessage>& all) {
          size_t n = 0;
          for (auto& m : all) n += m.ID() == id;
          return n >= count;
        },
        timeoutMs);
  }

  testsupport::TempDir dir;
  std::vector<std::string> shown;
  enginesim::TEngineSim sim;
  enginesim::TEngineSimServer server{sim};
};
