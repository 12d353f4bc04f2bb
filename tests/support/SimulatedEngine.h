// The console's engine layer linked to an engine simulator on a fresh
// loopback port, with a way to wait until everything sent so far has
// arrived: a marker message goes after the ones a test looks at, and since
// the link is one TCP stream, its arrival means all before it arrived too.
#pragma once

#include <cstdint>
#include <vector>

#include "core/lib/Globals.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineMessenger.h"
#include "platform/sys/Messages.h"
#include "tools/sim/engine/EngineSim.h"
#include "tools/sim/engine/EngineSimServer.h"

namespace enginetest {

class tSimulatedEngine {
public:
  // A system-module ID that the console never sends, so that no message
  // under test (the deferred-processing brackets 0x0048, say) is taken for
  // a marker or hidden with one.
  static constexpr uint16_t kMarkerID = 0x004E;

  // A test that stops at a failed assertion must not leave the console's
  // link pointing at a simulator that is gone: the next test would wait in
  // vain for its own.
  ~tSimulatedEngine() {
    if (linked_) Stop();
  }

  // Starts the simulator and the link and waits for the connection and the
  // sequence reset; false when any step fails.
  bool Start() {
    Engine_InitialiseState();
    NoEngine = false;
    Initialising = false;
    sim.SetReportOnReset(false);
    if (!server.Start(0, "127.0.0.1")) return false;
    EnginePort = server.Port();
    EngineIPAddress = "127.0.0.1";
    StartEngineLink();
    linked_ = true;
    if (!EngineMessengerForm) return false;
    if (!sys::RunUntil([] { return EngineMessengerForm->IsConnected(); }, 5000)) return false;
    Engine_Reset();
    return Settle();
  }

  void Stop() {
    linked_ = false;
    StopEngineLink();
    server.Stop();
  }

  // Sends a marker and waits until the simulator has it; `arrived` then
  // holds the messages that came before it since the last settle.
  bool Settle() {
    const size_t before = sim.ReceivedCount();
    tEngineHeader h;
    Engine_SetID(kMarkerID, h);
    Engine_SendIDValue(h, ++marker_);
    const uint32_t want = marker_;
    bool ok = sys::RunUntil(
        [&] {
          auto r = sim.Received();
          for (size_t i = before; i < r.size(); ++i)
            if (r[i].ID() == kMarkerID && r[i].Data(0) == want) return true;
          return false;
        },
        5000);
    auto r = sim.Received();
    arrived.clear();
    for (size_t i = seen_; i < r.size(); ++i)
      if (r[i].ID() != kMarkerID) arrived.push_back(r[i]);
    seen_ = r.size();
    return ok;
  }

  enginesim::TEngineSim sim;
  enginesim::TEngineSimServer server{sim};
  std::vector<enginesim::SimMessage> arrived;

private:
  uint32_t marker_ = 0;
  bool linked_ = false;
  size_t seen_ = 0;
};

}  // namespace enginetest
