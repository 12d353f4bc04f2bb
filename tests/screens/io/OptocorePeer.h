// This console's engine link against the engine simulator over loopback,
// with another console's engine on the Optocore loops speaking through it:
// the test sends that console's engine chat, runs the console's tick until
// it has heard it, and reads the chat this console sent.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/MasterFormEngine.h"
#include "core/lib/Log.h"
#include "links/io/Optocore.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "platform/sys/Sys.h"
#include "support/SimulatedEngine.h"
#include "support/TempDir.h"

namespace optocorepeer {

constexpr int kOwnID = 2;
constexpr int kOtherID = 4;
constexpr int kOtherPort = 128 + kOtherID;

struct tChatOut {
  int Band;
  int Kind;
  std::vector<uint8_t> Bytes;
};

class tOptocorePeer : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    InstallReceiveDispatcher();
    LinkScreenHooks = tLinkScreenHooks();
    ClearOptocoreTables();
    OwnOptocoreID[0] = OwnOptocoreID[1] = kOwnID;
    Console(0, kOtherID);
    ASSERT_TRUE(engine.Start());
  }
  void TearDown() override {
    engine.Stop();
    ClearOptocoreTables();
    LinkScreenHooks = tLinkScreenHooks();
  }
  static void Console(int L, int ID, uint8_t Flags = ofPresent | ofRunning) {
    OptocoreDevices[L][ID].DeviceType = kOptocoreConsoleEngine;
    OptocoreDevices[L][ID].Flags = Flags;
  }
  // Runs the tick (and Also, the steps under test) until cond holds; bounded.
  template <class F>
  bool Tick(F cond, uint32_t timeoutMs = 10000) {
    return sys::RunUntil(
        [&] {
          ServiceEngineOnTick(++ticks % 4 == 0);
          if (Also) Also();
          return cond();
        },
        timeoutMs);
  }
  void FromOther(int Kind, const std::vector<uint8_t>& Bytes, int Port = kOtherPort) {
    engine.sim.SendChat(Port, Kind, std::string(Bytes.begin(), Bytes.end()));
  }
  // The engine chat this console sent since the last call.
  std::vector<tChatOut> Sent() {
    EXPECT_TRUE(engine.Settle());
    std::vector<tChatOut> out;
    for (const auto& m : engine.arrived) {
      if (m.ID() != 0x0B2F) continue;
      const uint32_t head = m.Data(0);
      tChatOut c{m.Band(), int(head & 0xFFFF), {}};
      const int length = int(head >> 16);
      for (int i = 0; i < length; ++i) c.Bytes.push_back(uint8_t(m.Data(size_t(1 + i / 4)) >> (8 * (i % 4))));
      out.push_back(c);
    }
    return out;
  }
  // A marker line through the simulator: once the console heard it, it has
  // taken everything the simulator sent before it.
  bool Heard() {
    const int before = markers;
    LinkScreenHooks.ReceiveChat = [this](int, const std::string& t) {
      if (t == "marker") ++markers;
    };
    engine.sim.SendChat(kOtherPort, 1, "marker");
    return Tick([&] { return markers > before; });
  }
  size_t CountInLog(const std::string& text) {
    std::ifstream f(LogFileName());
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string log = ss.str();
    size_t n = 0;
    for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) ++n;
    return n;
  }
  testsupport::TempDir dir;
  enginetest::tSimulatedEngine engine;
  std::function<void()> Also;
  int ticks = 0;
  int markers = 0;
};

}  // namespace optocorepeer
