// The IO device manager against the engine simulator playing a Vessik
// device on an Optocore port over a loopback link: the device is found,
// reports its sockets and goes off line after its presence checks; its
// control values go at most two a burst, one per socket and parameter;
// values for it while it is away wait for it under full control and are
// dropped in receive only; its own values are echoed and logged; device
// messages from anything but an engine port are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/MasterFormEngine.h"
#include "core/lib/Log.h"
#include "core/model/IODevices.h"
#include "core/model/RackTable.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "links/io/IODeviceManager.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "platform/sys/Sys.h"
#include "support/SimulatedEngine.h"
#include "support/TempDir.h"

namespace {

// Rack 5 is a Vessik device on loop 1, device 2 (engine port 130).
constexpr int kVessikRack = 5, kVessikPort = 130;
constexpr uint8_t kLoopPortType = 6, kLoopDevice = 2;

class DeviceThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return logDir.path(); });
    InstallReceiveDispatcher();
    LinkScreenHooks = tLinkScreenHooks();
    ClearRackTable();
    SessionIODevices.reset();
    DiscoveredIODevices.reset();
    IODeviceManager.VessikThrottleIntervalCount = IODeviceManager.DanteThrottleIntervalCount = 0;
    tRackRec& r = RackTable[kVessikRack];
    r.RackType = kVessikDevice;
    r.PortType = kLoopPortType;
    r.PortNumber = kLoopDevice;
    r.EnginePort = kVessikPort;
    r.ConnectState = RackConnect::FullControl;
    ASSERT_TRUE(engine.Start());
  }
  void TearDown() override {
    engine.Stop();
    ClearRackTable();
    SessionIODevices.reset();
    DiscoveredIODevices.reset();
    IODeviceManager.VessikThrottleIntervalCount = IODeviceManager.DanteThrottleIntervalCount = 0;
    SetLogConsoleFolder(nullptr);
  }
  template <class F>
  bool Tick(F cond, uint32_t timeoutMs = 10000) {
    return sys::RunUntil(
        [&] {
          ServiceEngineOnTick(++ticks % 4 == 0);
          return cond();
        },
        timeoutMs);
  }
  tIODevice* Device() { return DiscoveredIODevices ? DiscoveredIODevices->IODeviceOnPort(kVessikPort) : nullptr; }
  static std::vector<uint8_t> Types(int n, uint8_t t) { return std::vector<uint8_t>(size_t(n), t); }
  // The device announces itself, is answered as new, reports its sockets
  // and is on line.
  void BringOnLine() {
    engine.sim.SetVessik(kVessikPort, {true, 3, Types(8, 22), Types(8, 1)});
    ASSERT_TRUE(Tick([&] { return Device() && Device()->fOnLine; }));
  }
  // The device falls silent; whatever it said before has been taken in (a
  // chat line sent after it has arrived).
  void Silence() {
    engine.sim.SetVessik(kVessikPort, {false, 3, {}, {}});
    bool marked = false;
    LinkScreenHooks.ReceiveChat = [&marked](int, const std::string& t) { marked = marked || t == "drained"; };
    engine.sim.SendChat(1, 1, "drained");
    ASSERT_TRUE(Tick([&] { return marked; }));
    LinkScreenHooks.ReceiveChat = nullptr;
  }
  // The device falls silent and misses its presence checks.
  void TakeOffLine() {
    Silence();
    for (int i = 0; i < 6; ++i) IODeviceManager.ServiceAYTs();
    ASSERT_FALSE(Device()->fOnLine);
  }
  // Control records the device has been sent so far.
  std::vector<std::vector<uint8_t>> Controls() {
    EXPECT_TRUE(engine.Settle());
    std::vector<std::vector<uint8_t>> out;
    for (const auto& r : engine.sim.VessikControls(kVessikPort)) out.push_back(r.Bytes);
    return out;
  }
  static void SendValue(float Value, uint16_t Socket, uint8_t Parameter) {
    IODeviceManager.SendControllerValue(kLoopPortType, kLoopDevice, Value, Socket, Parameter);
  }
  std::string LogText() {
    std::ifstream f(LogFileName());
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  testsupport::TempDir logDir;
  enginetest::tSimulatedEngine engine;
  int ticks = 0;
};

TEST_F(DeviceThreadTest, AVessikDeviceIsFoundReportsItsSocketsAndGoesOffLineAtTheSixthCheck) {
  BringOnLine();
  tIODevice* d = Device();
  EXPECT_EQ(d->fData.DeviceType, kVessikDevice);
  EXPECT_EQ(d->fDeviceVersion, 3);
  // A device on a loop port has 64 sockets each way; the report's eight
  // are typed, the rest are none.
  ASSERT_EQ(d->InputCount(), 64);
  EXPECT_EQ(d->GetInputSocketType(7), 22);
  EXPECT_EQ(d->GetInputSocketType(8), 0);
  EXPECT_EQ(d->GetOutputSocketType(0), 1);
  const tRackRec& r = RackTable[kVessikRack];
  EXPECT_TRUE(r.Flags & RackFlag::Answers);
  EXPECT_EQ(r.DeviceData.RackType, 8);
  // The next announce is answered as from a device on line.
  ASSERT_TRUE(Tick([&] {
    const auto replies = engine.sim.VessikReplies(kVessikPort);
    return replies.size() >= 2 && replies.back() == 16;
  }));
  EXPECT_EQ(engine.sim.VessikReplies(kVessikPort).front(), 1);
  // Silent: five checks keep it, the sixth takes it and its rack off line.
  Silence();
  for (int check = 1; check <= 6; ++check) {
    IODeviceManager.ServiceAYTs();
    EXPECT_EQ(d->fOnLine, check < 6) << "check " << check;
    EXPECT_EQ(bool(r.Flags & RackFlag::Answers), check < 6) << "check " << check;
  }
  EXPECT_EQ(r.DeviceData.RackType, 0);
}

TEST_F(DeviceThreadTest, ControlValuesGoTwoABurstAndOnlyTheLatestPerSocketAndParameter) {
  BringOnLine();
  // 30 gain changes of socket 3, then the phantom of sockets 0 to 9.
  for (int i = 0; i < 30; ++i) SendValue(float(i), 3, 134);
  for (uint16_t s = 0; s < 10; ++s) SendValue(1.0f, s, 131);
  const size_t pending = 11;
  // Bursts of two every eleven ticks, the first on the first tick.
  for (int tick = 1; tick <= 66; ++tick) {
    IODeviceManager.ServiceDeviceQueues();
    if (tick % 11 == 1 || tick % 11 == 0) {
      const size_t expected = std::min(pending, size_t(2 * ((tick + 10) / 11)));
      ASSERT_EQ(Controls().size(), expected) << "after tick " << tick;
    }
  }
  const auto sent = Controls();
  int gains = 0;
  for (const auto& rec : sent) {
    ASSERT_EQ(rec.size(), 8u);
    EXPECT_EQ(rec[0], 0);
    if (rec[1] != 134) continue;
    ++gains;
    EXPECT_EQ(rec[2], 3);
    float v;
    const uint32_t bits = uint32_t(rec[4]) | uint32_t(rec[5]) << 8 | uint32_t(rec[6]) << 16 | uint32_t(rec[7]) << 24;
    std::memcpy(&v, &bits, 4);
    EXPECT_EQ(v, 29.0f) << "the latest gain, as the value itself";
  }
  EXPECT_EQ(gains, 1);
}

TEST_F(DeviceThreadTest, ValuesForADeviceAwayWaitUnderFullControlAndAreDroppedInReceiveOnly) {
  struct tCase {
    uint8_t ConnectState;
    size_t SentOnReturn;
  } cases[] = {{RackConnect::FullControl, 2}, {RackConnect::ReceiveOnly, 0}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(int(c.ConnectState));
    DiscoveredIODevices.reset();
    engine.sim.SetVessik(kVessikPort, {false, 3, {}, {}});
    RackTable[kVessikRack].ConnectState = c.ConnectState;
    BringOnLine();
    for (int i = 0; i < 11; ++i) IODeviceManager.ServiceDeviceQueues();
    const size_t before = Controls().size();
    TakeOffLine();
    SendValue(0.0f, 1, 144);
    SendValue(5.0f, 2, 140);
    SendValue(7.0f, 2, 140);  // replaces the one before
    for (int i = 0; i < 22; ++i) IODeviceManager.ServiceDeviceQueues();
    ASSERT_EQ(Controls().size(), before) << "nothing goes to a device off line";
    BringOnLine();
    if (c.ConnectState == RackConnect::ReceiveOnly) {
      ASSERT_TRUE(Tick([&] { return engine.sim.VessikReplies(kVessikPort).back() == 2; }));
    }
    for (int i = 0; i < 22; ++i) IODeviceManager.ServiceDeviceQueues();
    const auto sent = Controls();
    ASSERT_EQ(sent.size(), before + c.SentOnReturn);
    if (c.SentOnReturn == 2) {
      const std::vector<std::vector<uint8_t>> got(sent.begin() + long(before), sent.end());
      const std::vector<uint8_t> inverted{0, 144, 1, 0, 1, 0, 0, 0}, latest{0, 140, 2, 0, 7, 0, 0, 0};
      EXPECT_NE(std::find(got.begin(), got.end(), inverted), got.end()) << "144 goes inverted";
      EXPECT_NE(std::find(got.begin(), got.end(), latest), got.end()) << "the latest value of the key";
    }
  }
}

TEST_F(DeviceThreadTest, ADevicesOwnValueIsEchoedAndLoggedAndStrangersAreRefused) {
  BringOnLine();
  const size_t before = Controls().size();
  engine.sim.SendVessikValue(kVessikPort, 134, 5, 1234);
  ASSERT_TRUE(Tick([&] { return engine.sim.VessikControls(kVessikPort).size() == before + 1; }));
  EXPECT_EQ(Controls().back(), (std::vector<uint8_t>{1, 134, 5, 0, 0xD2, 0x04, 0, 0}));
  EXPECT_NE(LogText().find("IODeviceManager value from port 130: parameter 134 socket 5 value 1234"),
            std::string::npos);
  // An echo is not echoed.
  engine.sim.SendChat(kVessikPort, 14, std::string("\x01\x86\x05\x00\xD2\x04\x00\x00", 8));
  // A device message from no engine port is refused and logged.
  engine.sim.SendChat(99, 13, std::string("\x02\x00\x01\x00", 4));
  ASSERT_TRUE(Tick([&] {
    return LogText().find("IODeviceManager message kind 13 from 99 refused: no engine port") != std::string::npos;
  }));
  EXPECT_EQ(Controls().size(), before + 1);
  EXPECT_EQ(DiscoveredIODevices->Count(), 1);
}

TEST_F(DeviceThreadTest, ASocketReportFillsWhatItHoldsWithinTheDevicesMaximum) {
  BringOnLine();
  tIODevice* d = Device();
  struct tCase {
    std::string Report;
    int Inputs, Outputs;
    std::vector<uint8_t> FirstInputs;  // types of inputs 0..
    uint8_t Input20;
  } cases[] = {
      // 200 inputs promised, ten carried: 64 kept, the ten taken, the rest
      // keep their types; no output count after them.
      {std::string("\x02\x11\x01\x00\xC8\x00", 6) + std::string(10, '\x15'), 64, 64, Types(10, 21), 22},
      // Two inputs and two outputs: the others become none.
      {std::string("\x02\x11\x01\x00\x02\x00\x02\x02\x02\x00\x01\x01", 12), 64, 64, Types(2, 2), 0},
  };
  for (auto& c : cases) {
    d->SetInputSocketTypes(0, 64, 22);
    engine.sim.SendChat(kVessikPort, 13, c.Report);
    ASSERT_TRUE(engine.Settle());
    ASSERT_TRUE(Tick([&] { return d->GetInputSocketType(0) == c.FirstInputs[0]; }));
    EXPECT_EQ(d->InputCount(), c.Inputs);
    EXPECT_EQ(d->OutputCount(), c.Outputs);
    for (size_t i = 0; i < c.FirstInputs.size(); ++i) EXPECT_EQ(d->GetInputSocketType(int(i)), c.FirstInputs[i]) << i;
    EXPECT_EQ(d->GetInputSocketType(20), c.Input20);
  }
}

}  // namespace
