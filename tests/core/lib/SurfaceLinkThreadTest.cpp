// The surface link against the surface simulator on pseudo-terminals: the
// bytes on the wire, acknowledgements, NAKs, roles, the poll and the tick.
#include "core/lib/ISAserial.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/lib/ComPorts.h"
#include "core/lib/Globals.h"
#include "core/lib/Log.h"
#include "core/lib/Overload.h"
#include "core/lib/Utils.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "support/TempDir.h"
#include "tools/sim/surface/SurfaceSim.h"

namespace {

using surfacesim::TBoardConfig;
using Bytes = std::vector<uint8_t>;

std::string Str(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

TBoardConfig Board(uint8_t type, uint8_t v1 = 1, uint8_t v2 = 0) {
  TBoardConfig c;
  c.Type = type;
  c.Version1 = v1;
  c.Version2 = v2;
  return c;
}

class SurfaceLink : public ::testing::Test {
protected:
  void SetUp() override {
    sys::SetProgramFolder(dir.path());
    savedProc = MessageProc;
    MessageProc = [this](const std::string& t) { shown.push_back(t); };
    wnd = sys::AllocateHWnd([this](sys::TMessage& m) {
      if (m.Msg == sys::UM_TICK) ++ticks;
      if (m.Msg == umOverload) {
        std::lock_guard<std::mutex> g(overloadLock);
        overloads.emplace_back(uint8_t(m.WParam), int32_t(m.LParam));
      }
      if (m.Msg != sys::UM_LOG) return;
      logged.push_back(*reinterpret_cast<const std::string*>(m.LParam));
      loggedFirstParam.push_back(m.WParam);
    });
    MainWindowHandle = wnd;
    for (int c = 0; c < 256; ++c) ClearOverload(uint8_t(c));
  }

  void TearDown() override {
    StopSurfaceLink();
    FinaliseSurfaceLinkUnit();
    sim.Stop();
    MainWindowHandle = 0;
    for (int c = 0; c < 256; ++c) ClearOverload(uint8_t(c));
    sys::DeallocateHWnd(wnd);
    MessageProc = savedProc;
    Logging.Serial = false;
    Logging.SurfaceErrors = false;
    serial::ClearComDevices();
    sys::SetProgramFolder("");
  }

  // Boards on ports 0.. in order; a port with type 0xFFFF gets no board and
  // no COM number. COM numbers are 60 + port.
  void Open(const std::vector<int>& types, int enabledMask = 255) {
    std::ofstream f(dir.file("Serial.ini"));
    f << "[SerialPorts]\nEnabledMask=" << enabledMask << "\n";
    std::string devices = "[ComDevices]\n";
    for (size_t n = 0; n < types.size(); ++n) {
      if (types[n] == 0xFFFF) continue;
      auto& b = sim.AddBoard(Board(static_cast<uint8_t>(types[n])));
      boards.resize(n + 1, nullptr);
      boards[n] = &b;
      f << "ComPort" << n << "=" << 60 + n << "\n";
      devices += "COM" + std::to_string(60 + n) + "=" + b.DevicePath() + "\n";
    }
    f << devices;
    f.close();
    sim.Start();
    InitialiseSurfaceLinkUnit();
  }

  // Ports open without the timer, so that the test drives every step.
  void OpenPortsOnly() {
    SurfaceMainWindow = wnd;
    SurfacePortsOpen = OpenSurfacePorts(false);
  }

  surfacesim::TSurfaceBoard& B(int port) { return *boards.at(static_cast<size_t>(port)); }

  // Waits (bounded) for the next message of any port, running this thread's
  // loop meanwhile.
  bool Receive(int& port, std::string& m, uint32_t timeoutMs = 3000) {
    return sys::RunUntil([&] { return ReceiveSurfaceMessage(port, m, 255); }, timeoutMs);
  }

  // Waits until a port has at least count bytes queued for reading.
  bool WaitQueued(int port, int count, uint32_t timeoutMs = 3000) {
    return sys::RunUntil([&] { return SurfacePorts[port] && SurfacePorts[port]->ReceivingCount() >= count; },
                         timeoutMs);
  }

  // Receives until nothing more comes within a short time; link messages
  // are handled on the way.
  void Drain(uint32_t quietMs = 50) {
    int port;
    std::string m;
    while (Receive(port, m, quietMs)) {
    }
  }

  // The overload messages the main window has had, the posted ones
  // delivered first.
  std::vector<std::pair<uint8_t, int32_t>> Overloads() {
    sys::ProcessMessages();
    std::lock_guard<std::mutex> g(overloadLock);
    return overloads;
  }

  testsupport::TempDir dir;
  surfacesim::TSurfaceSim sim;
  std::vector<surfacesim::TSurfaceBoard*> boards;
  sys::HWND wnd = 0;
  int ticks = 0;
  std::vector<std::string> logged;
  std::vector<sys::WPARAM> loggedFirstParam;  // of each logged line
  std::vector<std::string> shown;
  TMessageProc savedProc;
  std::mutex overloadLock;
  std::vector<std::pair<uint8_t, int32_t>> overloads;
};

}  // namespace

TEST_F(SurfaceLink, SentFramesAreExactOnTheWireAndLogged) {
  Open({41, 41, 41});
  OpenPortsOnly();
  ASSERT_TRUE(SurfacePortsOpen.load());
  Logging.Serial = true;
  ASSERT_TRUE(SendSurfaceMessage(2, Str({0x05, 0x01})));
  ASSERT_TRUE(B(2).WaitForRaw(4, 3000));
  EXPECT_EQ(B(2).RawReceived(), (Bytes{0x03, 0x05, 0x01, 0x09}));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "port 2 out: 3 5 1 (9)");
  // The link's lines carry 255 where other senders of the log message name a port.
  EXPECT_EQ(loggedFirstParam, std::vector<sys::WPARAM>{255});
  // The empty payload is the single byte 0.
  ASSERT_TRUE(SendSurfaceMessage(1, ""));
  ASSERT_TRUE(B(1).WaitForRaw(1, 3000));
  EXPECT_EQ(B(1).RawReceived(), (Bytes{0x00}));
}

TEST_F(SurfaceLink, PollingMessagesAreNeverLoggedAndLongOnesShowFifteenBytes) {
  Open({41});
  OpenPortsOnly();
  Logging.Serial = true;
  for (const std::string& p : {Str({0x04}), Str({0x07, 1}), std::string("D="), std::string("X"), std::string("\\")})
    ASSERT_TRUE(SendSurfaceMessage(0, p));
  EXPECT_TRUE(logged.empty());
  std::string longer;
  for (int i = 1; i <= 20; ++i) longer.push_back(static_cast<char>(i));
  ASSERT_TRUE(SendSurfaceMessage(0, longer));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "port 0 out: 21 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 (" +
                           std::to_string((21 + 210) & 0xFF) + ")");
}

TEST_F(SurfaceLink, MessagesToDisabledOrUnopenedPorts) {
  Open({41, 0xFFFF}, 0x03);  // port 1 enabled but without a COM port
  OpenPortsOnly();
  EXPECT_TRUE(SendSurfaceMessage(1, "\x04"));   // enabled, not open: counts as sent
  EXPECT_FALSE(SendSurfaceMessage(2, "\x04"));  // not enabled
  EXPECT_FALSE(SendSurfaceMessage(9, "\x04"));  // no such port
  EXPECT_FALSE(SendSurfaceMessage(0, std::string(255, 'x')));  // too long to frame
}

TEST_F(SurfaceLink, ReceivedMessagesComeBackWithoutFraming) {
  Open({41});
  OpenPortsOnly();
  ASSERT_TRUE(B(0).SendKey(17, true));
  int port = -1;
  std::string m;
  ASSERT_TRUE(Receive(port, m));
  EXPECT_EQ(port, 0);
  EXPECT_EQ(m, Str({'5', 17, 1}));
  ASSERT_TRUE(B(0).SendFader(3, 200));
  ASSERT_TRUE(Receive(port, m));
  EXPECT_EQ(m, Str({'2', 3, 200}));
  // The destination is cut to the maximum length; the message still counts.
  ASSERT_TRUE(B(0).SendFaderTouch(4, true));
  ASSERT_TRUE(sys::RunUntil([&] { return ReceiveSurfaceMessage(port, m, 2); }, 3000));
  EXPECT_EQ(m, Str({'3', 4}));
}

TEST_F(SurfaceLink, IncompleteFramesWaitUntilWhole) {
  Open({41});
  OpenPortsOnly();
  const std::string f = SurfaceFrame(Str({'7', 2, 0xFF}));
  ASSERT_TRUE(B(0).SendRaw(Bytes(f.begin(), f.begin() + 2)));
  ASSERT_TRUE(WaitQueued(0, 2));
  int port;
  std::string m;
  EXPECT_FALSE(ReceiveSurfaceMessage(port, m, 255));
  EXPECT_EQ(SurfacePorts[0]->ReceivingCount(), 2);  // nothing taken
  ASSERT_TRUE(B(0).SendRaw(Bytes(f.begin() + 2, f.end())));
  ASSERT_TRUE(Receive(port, m));
  EXPECT_EQ(m, Str({'7', 2, 0xFF}));
}

TEST_F(SurfaceLink, FillersAndAcknowledgementsAreConsumed) {
  Open({41});
  OpenPortsOnly();
  Logging.Serial = true;
  SurfaceMissCount[0] = 2;
  ASSERT_TRUE(B(0).SendRaw({0x00, 0x00, 0x00}));
  ASSERT_TRUE(B(0).SendMessage({'5', 1, 0}));
  ASSERT_TRUE(B(0).SendRaw({0xAA}));
  ASSERT_TRUE(B(0).SendRaw({0xCC}));
  ASSERT_TRUE(B(0).SendMessage({'5', 2, 0}));
  ASSERT_TRUE(WaitQueued(0, 3 + 4 + 1 + 1 + 4));
  int port;
  std::string m;
  ASSERT_TRUE(ReceiveSurfaceMessage(port, m, 255));
  EXPECT_EQ(m, Str({'5', 1, 0}));
  ASSERT_TRUE(ReceiveSurfaceMessage(port, m, 255));
  EXPECT_EQ(m, Str({'5', 2, 0}));
  EXPECT_FALSE(ReceiveSurfaceMessage(port, m, 255));
  EXPECT_EQ(SurfaceMissCount[0].load(), 0);  // the ACK cleared it
  EXPECT_EQ(shown, (std::vector<std::string>{"WS 0 in: 170", "WS 0 in: 204"}));
  // Received messages are logged as length and bytes.
  ASSERT_GE(logged.size(), 2u);
  EXPECT_EQ(logged[0], "WS 0 in: 3 53 1 0");
  EXPECT_EQ(loggedFirstParam, std::vector<sys::WPARAM>(logged.size(), 255));
}

TEST_F(SurfaceLink, LongestAcceptedLengthIs128) {
  Open({41});
  OpenPortsOnly();
  Bytes payload(127, 0x33);
  payload[0] = '5';
  ASSERT_TRUE(B(0).SendMessage(payload));  // length byte 0x80
  int port;
  std::string m;
  ASSERT_TRUE(Receive(port, m));
  EXPECT_EQ(m.size(), 127u);
}

TEST_F(SurfaceLink, ABadLengthClearsTheQueueAndNaksWithReasonOne) {
  Open({41});
  OpenPortsOnly();
  Logging.SurfaceErrors = true;
  SurfaceComPort[0] = 60;
  // The board's acknowledgement of the NAK would otherwise race the look at
  // the queue below.
  TBoardConfig quiet = B(0).Config();
  quiet.Acknowledge = false;
  B(0).SetConfig(quiet);
  ASSERT_TRUE(B(0).SendRaw({0x81, 0x05, 0x06, 0x07}));
  ASSERT_TRUE(WaitQueued(0, 4));
  int port;
  std::string m;
  EXPECT_FALSE(ReceiveSurfaceMessage(port, m, 255));
  EXPECT_EQ(SurfacePorts[0]->ReceivingCount(), 0);  // cleared, not resynchronised byte by byte
  ASSERT_TRUE(B(0).WaitForFrame({0x01, 0x01}, 3000));
  // A display board also gets "D9" after the NAK.
  ASSERT_TRUE(B(0).WaitForFrame({'D', '9'}, 3000));
  const auto raw = B(0).RawReceived();
  EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 4), (Bytes{0x03, 0x01, 0x01, 0x05}));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], "0: COM60 Invalid Length received: 129");
}

TEST_F(SurfaceLink, ABadChecksumNaksWithReasonZeroAndOnlyTheSecondIsShown) {
  Open({41, 129});
  OpenPortsOnly();
  Logging.SurfaceErrors = true;
  SurfaceDeviceType[1] = 129;  // as its AYT reply said
  ASSERT_TRUE(B(1).SendBadChecksum({'5', 1, 1}));
  ASSERT_TRUE(WaitQueued(1, 5));
  int port;
  std::string m;
  EXPECT_FALSE(ReceiveSurfaceMessage(port, m, 255));
  ASSERT_TRUE(B(1).WaitForFrame({0x01, 0x00}, 3000));
  EXPECT_TRUE(shown.empty());  // the first checksum error of a port is not shown
  EXPECT_EQ(SurfaceChecksumErrorPorts, 1 << 1);
  Drain();  // the ACK of the NAK
  ASSERT_TRUE(B(1).SendBadChecksum({'5', 1, 1}));
  ASSERT_TRUE(WaitQueued(1, 5));
  EXPECT_FALSE(ReceiveSurfaceMessage(port, m, 255));
  ASSERT_EQ(shown.size(), 1u);
  const int sum = (4 + '5' + 1 + 1) & 0xFF;
  EXPECT_EQ(shown[0], "1: COM61 Invalid CheckSum received: 4 53 1 1 " + std::to_string(sum + 1) +
                          "  correct checksum: " + std::to_string(sum));
  EXPECT_TRUE(B(1).WaitFor([](const auto& f) {
    int n = 0;
    for (const auto& x : f) n += x.Payload == Bytes{0x01, 0x00};
    return n == 2;
  }, 3000));
  EXPECT_EQ(B(1).CountFrames({'D', '9'}), 0u);  // GPIO/MIDI is no display board
}

TEST_F(SurfaceLink, LowerPortsAreReadFirst) {
  Open({41, 41, 41, 41});
  OpenPortsOnly();
  ASSERT_TRUE(B(3).SendKey(33, true));
  ASSERT_TRUE(B(1).SendKey(11, true));
  ASSERT_TRUE(WaitQueued(3, 5));
  ASSERT_TRUE(WaitQueued(1, 5));
  int port;
  std::string m;
  ASSERT_TRUE(ReceiveSurfaceMessage(port, m, 255));
  EXPECT_EQ(port, 1);
  EXPECT_EQ(m, Str({'5', 11, 1}));
  // A new message on port 1 overtakes the one still waiting on port 3.
  ASSERT_TRUE(B(1).SendKey(12, false));
  ASSERT_TRUE(WaitQueued(1, 5));
  ASSERT_TRUE(ReceiveSurfaceMessage(port, m, 255));
  EXPECT_EQ(port, 1);
  EXPECT_EQ(m, Str({'5', 12, 0}));
  ASSERT_TRUE(ReceiveSurfaceMessage(port, m, 255));
  EXPECT_EQ(port, 3);
  EXPECT_EQ(m, Str({'5', 33, 1}));
}

TEST_F(SurfaceLink, AytRepliesAssignRoles) {
  Open({41, 41, 41, 41, 41, 151, 150, 144});
  OpenPortsOnly();
  EXPECT_FALSE(SendAYT(5));  // nothing was waiting to be sent
  int port;
  std::string m;
  ASSERT_TRUE(Receive(port, m));
  EXPECT_EQ(port, 5);
  EXPECT_EQ(m[0], 0x04);
  EXPECT_EQ(SurfaceDeviceType[5].load(), 151);
  EXPECT_EQ(LocalIOPort.load(), 5);
  EXPECT_EQ(TimecodePort.load(), 5);
  EXPECT_EQ(MIDIPorts[0], 5);
  EXPECT_EQ(MIDIPortCount, 1);
  EXPECT_EQ(RelayBoardPorts[0], 5);
  EXPECT_EQ(RelayCount, 16);
  EXPECT_GE(SurfaceAliveCount[5].load(), 10);
  ASSERT_TRUE(B(5).WaitForFrame({0x0E, 0x00}, 3000));
  // A second local IO board of another kind takes no role...
  SendAYT(6);
  ASSERT_TRUE(Receive(port, m));
  EXPECT_EQ(port, 6);
  EXPECT_EQ(LocalIOPort.load(), 5);
  EXPECT_EQ(MIDIPorts[1], 0);
  // ...but a "Local IO" board always does.
  SendAYT(7);
  ASSERT_TRUE(Receive(port, m));
  EXPECT_EQ(port, 7);
  EXPECT_EQ(LocalIOPort.load(), 7);
  EXPECT_EQ(TimecodePort.load(), 5);
  // A repeated reply changes nothing and sends nothing again.
  SendAYT(5);
  ASSERT_TRUE(Receive(port, m));
  EXPECT_EQ(MIDIPortCount, 1);
  EXPECT_EQ(RelayBoardPorts[1], 0);
  Drain();
  EXPECT_EQ(B(5).CountFrames({0x0E, 0x00}), 1u);
}

TEST_F(SurfaceLink, AytRepliesForTimecodeMidiRelaySwitcherAndMacros) {
  Open({41, 130, 128, 129, 134, 160, 132, 81});
  OpenPortsOnly();
  TBoardConfig sw = Board(160, 2, 0x80);
  B(5).SetConfig(sw);
  B(7).SetConfig(Board(81, 4, 9));
  for (int n = 1; n <= 7; ++n) {
    SendAYT(n);
    int port;
    std::string m;
    ASSERT_TRUE(Receive(port, m)) << n;
    ASSERT_EQ(port, n);
  }
  EXPECT_EQ(TimecodePort.load(), 1);
  EXPECT_EQ(MIDIPorts[0], 1);  // the timecode board takes the reserved slot
  EXPECT_EQ(MIDIPorts[1], 2);
  EXPECT_EQ(MIDIPorts[2], 3);
  EXPECT_EQ(MIDIPortCount, 3);
  EXPECT_EQ(RelayBoardPorts[0], 1);
  EXPECT_EQ(RelayBoardPorts[1], 2);
  EXPECT_EQ(RelayBoardPorts[2], 3);
  EXPECT_EQ(RelayBoardPorts[3], 4);
  EXPECT_EQ(RelayCount, 64);
  EXPECT_EQ(SwitcherPort.load(), 5);
  EXPECT_TRUE(SwitcherSide);
  EXPECT_EQ(SmartKeysPort, 7);  // type 81; 132 takes it only when it is 0
  EXPECT_EQ(SurfaceCodeVersion[7], 4 * 256 + 9);
  EXPECT_EQ(SurfacePortVersionStr(7), "4.9");
  EXPECT_EQ(SurfaceCodeVersion[5], 2);
  EXPECT_EQ(SurfaceSectionName(SurfaceDeviceType[1].load()), "MV10 RE");
}

TEST_F(SurfaceLink, SendAytDiscardsBytesStillWaiting) {
  Open({41});
  OpenPortsOnly();
  // Suspend the port's transmitter so that bytes stay queued.
  auto& t = SurfacePorts[0]->ComThread();
  t.SuspendTransmit = true;
  t.SetTransmitReady();
  ASSERT_TRUE(sys::RunUntil([&] { return t.TransmitSuspended.load(); }, 3000));
  ASSERT_TRUE(SendSurfaceMessage(0, "hello"));
  EXPECT_TRUE(SendAYT(0));
  t.SuspendTransmit = false;
  t.SetTransmitReady();
  ASSERT_TRUE(B(0).WaitForFrame({0x04}, 3000));
  EXPECT_EQ(B(0).CountFrames({'h', 'e', 'l', 'l', 'o'}), 0u);
}

TEST_F(SurfaceLink, TemperatureSwitcherStatusAndDebouncedSupplies) {
  Open({41, 160});
  OpenPortsOnly();
  int port;
  std::string m;
  ASSERT_TRUE(B(0).SendMessage({'=', 47}));
  ASSERT_TRUE(Receive(port, m));
  EXPECT_EQ(m, Str({'=', 47}));  // handled and returned
  EXPECT_EQ(SurfaceTemperature[0], 47);
  ASSERT_TRUE(B(1).SendMessage({'R', 3}));
  ASSERT_TRUE(Receive(port, m));
  EXPECT_EQ(SwitcherStatus, 3);
  ASSERT_TRUE(B(1).SendMessage({'\\', 1, 2, 3, 4, 5, 6}));
  ASSERT_TRUE(Receive(port, m));
  EXPECT_EQ(PSUReadings[0], 0);  // one reading is not taken
  ASSERT_TRUE(B(1).SendMessage({'\\', 1, 2, 3, 4, 5, 9}));
  ASSERT_TRUE(Receive(port, m));
  EXPECT_EQ(PSUReadings[0], 1);
  EXPECT_EQ(PSUReadings[4], 5);
  EXPECT_EQ(PSUReadings[5], 0);  // 6 then 9: not yet
  ASSERT_TRUE(B(1).SendMessage({'S', 11, 12, 13, 14, 15, 16, 17, 18}));
  ASSERT_TRUE(Receive(port, m));
  ASSERT_TRUE(B(1).SendMessage({'S', 11, 12, 13, 14, 15, 16, 17, 18}));
  ASSERT_TRUE(Receive(port, m));
  EXPECT_EQ(PSUReadings[6], 11);
  EXPECT_EQ(PSUReadings[13], 18);
}

TEST_F(SurfaceLink, ABoardRefusalIsAnsweredWithTheFlushAndAnAlert) {
  Open({41, 41, 41});
  OpenPortsOnly();
  ASSERT_TRUE(B(2).SendRefusal(3));
  int port;
  std::string m;
  ASSERT_TRUE(Receive(port, m));
  EXPECT_EQ(m, Str({0x01, 3}));
  ASSERT_TRUE(B(2).WaitForRaw(128, 3000));
  EXPECT_EQ(B(2).RawReceived(), Bytes(128, 0));
  ASSERT_TRUE(B(2).SendMessage({0x02}));
  ASSERT_TRUE(Receive(port, m));
  const auto o = Overloads();
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[0], (std::pair<uint8_t, int32_t>(138, 3 * 65536 + 2)));
  EXPECT_EQ(o[1], (std::pair<uint8_t, int32_t>(139, 2)));
}

TEST_F(SurfaceLink, ARefusedSendRaisesTheOverloadAlertOfItsOperation) {
  Open({41});
  OpenPortsOnly();
  auto& t = SurfacePorts[0]->ComThread();
  t.SuspendTransmit = true;
  t.SetTransmitReady();
  ASSERT_TRUE(sys::RunUntil([&] { return t.TransmitSuspended.load(); }, 3000));
  const std::string big(200, 'x');
  int sent = 0;
  while (SendSurfaceMessage(0, big)) ++sent;  // fill the queue
  EXPECT_EQ(sent, 4095 / 202);
  EXPECT_FALSE(SendSurfaceMessageNoWait(0, "\x04"));  // queue not empty: not even tried
  auto o = Overloads();
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0], (std::pair<uint8_t, int32_t>(133, 0)));
  t.SuspendTransmit = false;
  t.SetTransmitReady();
  ASSERT_TRUE(sys::RunUntil([] { return SurfacePortIdle(0); }, 3000));
  EXPECT_TRUE(SendSurfaceMessageNoWait(0, "\x04"));
}

TEST_F(SurfaceLink, PortOpenErrorsAreReportedAndThePortLeftClosed) {
  Open({41});
  SurfaceComPort[1] = 97;
  serial::SetComDevice(97, "/dev/does-not-exist");
  OpenPortsOnly();
  EXPECT_TRUE(SurfacePortsOpen.load());  // port 0 opened
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Cannot open ComPort 97");
  EXPECT_EQ(SurfacePorts[1], nullptr);
  EXPECT_TRUE(SendSurfaceMessage(1, "\x04"));  // dropped, counted as sent
}

TEST_F(SurfaceLink, StartMessagesAndSurfaceMode) {
  Open({41, 160, 41});
  OpenPortsOnly();
  SurfaceBootPorts = 1 << 2;
  SurfaceAutoBaudPorts = 1 << 2;
  B(2).SetConfig([] {
    TBoardConfig c = Board(41);
    c.BootLoader = true;
    return c;
  }());
  InitialiseSurfacePorts();
  ASSERT_TRUE(B(0).WaitForFrame({0x0A}, 3000));
  ASSERT_TRUE(B(1).WaitForFrame({0x0A}, 3000));
  ASSERT_TRUE(B(2).WaitForRaw(2, 3000));
  EXPECT_EQ(B(2).RawReceived(), (Bytes{'U', 'U'}));
  // Surface mode: the switcher side decides the value.
  SwitcherPort = 1;
  SwitcherSide = true;
  SendSurfaceMode(true, true);
  ASSERT_TRUE(B(1).WaitForFrame({0x06, 0x01}, 3000));
  ASSERT_TRUE(B(0).WaitForFrame({0x05, 0x01}, 3000));
  ASSERT_TRUE(B(1).WaitForFrame({0x05, 0x01}, 3000));
  SendSurfaceMode(false, false);
  ASSERT_TRUE(B(0).WaitForFrame({0x05, 0x00}, 3000));
  EXPECT_EQ(B(1).CountFrames({0x06, 0x00}), 0u);
}

TEST_F(SurfaceLink, ThePerSecondCheckPollsEveryEnabledPort) {
  Open({41, 129, 144, 160}, 0x0B);  // port 2 disabled
  OpenPortsOnly();
  // The timer procedure by hand: the check runs on the first tick and then
  // on every 101st.
  for (int i = 0; i < 102; ++i) SurfaceTimerProc();
  ASSERT_TRUE(B(0).WaitFor([](const auto& f) {
    int n = 0;
    for (const auto& x : f) n += x.Payload == Bytes{0x04};
    return n == 2;
  }, 3000));
  ASSERT_TRUE(B(1).WaitFor([](const auto& f) {
    int n = 0;
    for (const auto& x : f) n += x.Payload == Bytes{0x04};
    return n == 2;
  }, 3000));
  // Display boards get the temperature request; port 0 is the switcher and
  // local IO port until other boards report.
  ASSERT_TRUE(B(0).WaitForFrame({'D', '='}, 3000));
  ASSERT_TRUE(B(0).WaitForFrame({'\\'}, 3000));
  ASSERT_TRUE(B(0).WaitForFrame({'X'}, 3000));
  // The replies made port 3 the switcher (taken as they come: on a busy
  // machine one may come after a pause longer than a drain's); the local IO
  // board sits on the disabled port 2, so port 0 keeps that role.
  int port;
  std::string reply;
  EXPECT_TRUE(sys::RunUntil(
      [&] {
        ReceiveSurfaceMessage(port, reply, 255);
        return SwitcherPort.load() == 3;
      },
      3000));
  Drain();
  EXPECT_EQ(B(2).RawReceived().size(), 0u);
  EXPECT_EQ(B(0).CountFrames({0x04}), 2u);
  EXPECT_EQ(SwitcherPort.load(), 3);
  EXPECT_EQ(LocalIOPort.load(), 0);
  B(0).ClearReceived();
  B(3).ClearReceived();
  for (int i = 0; i < 101; ++i) SurfaceTimerProc();
  ASSERT_TRUE(B(3).WaitForFrame({'\\'}, 3000));
  ASSERT_TRUE(B(0).WaitForFrame({0x04}, 3000));
  Drain();
  EXPECT_EQ(B(0).CountFrames({'\\'}), 0u);
}

TEST_F(SurfaceLink, AliveCountsRunDownOncePerCheck) {
  Open({41});
  OpenPortsOnly();
  B(0).SetConfig([] {
    TBoardConfig c = Board(41);
    c.AnswerAYT = false;
    return c;
  }());
  SurfaceAliveCount[0] = 2;
  SurfaceTimerProc();  // first check
  EXPECT_EQ(SurfaceAliveCount[0].load(), 1);
  for (int i = 0; i < 101; ++i) SurfaceTimerProc();
  EXPECT_EQ(SurfaceAliveCount[0].load(), 0);
  EXPECT_FALSE(SurfacePortOnline(0));
  for (int i = 0; i < 101; ++i) SurfaceTimerProc();
  EXPECT_EQ(SurfaceAliveCount[0].load(), 0);
}

TEST_F(SurfaceLink, ABootPortThatStopsAnsweringTimesOut) {
  Open({41, 41});
  OpenPortsOnly();
  StartSurfaceLink(wnd, false, false);  // ports stay; the timer starts
  StopMMTimer();                        // and is driven by hand below
  TBoardConfig boot = Board(41);
  boot.BootLoader = true;
  B(1).SetConfig(boot);
  Logging.Serial = true;
  SurfaceBootPorts = 1 << 1;
  SurfaceAutoBaudPorts = 1 << 1;
  SurfaceAliveCount[1] = 0;
  SurfaceMissCount[1] = 0;
  // Three misses still poll; the fourth reports, clears and sends "UU".
  for (int i = 0; i < 1000 && SurfaceMissCount[1].load() < 4; ++i) SurfaceTimerProc();
  EXPECT_EQ(SurfaceMissCount[1].load(), 4);
  ASSERT_TRUE(sys::RunUntil([&] {
    for (const auto& s : shown)
      if (s == "Serial Port 1 response timeout") return true;
    return false;
  }, 3000));
  EXPECT_TRUE(sys::RunUntil([&] {
    const auto raw = B(1).RawReceived();
    return raw.size() >= 2 && Bytes(raw.end() - 2, raw.end()) == Bytes{'U', 'U'};
  }, 3000));
}

TEST_F(SurfaceLink, TheTickIsPostedEveryPeriodUnlessSuspended) {
  Open({41});
  OpenPortsOnly();
  const uint32_t before = TickCount.load();
  for (int i = 0; i < 5; ++i) SurfaceTimerProc();
  EXPECT_EQ(TickCount.load() - before, 5u);
  sys::ProcessMessages();
  EXPECT_EQ(ticks, 5);
  TimerMessagesSuspended = true;
  for (int i = 0; i < 5; ++i) SurfaceTimerProc();
  sys::ProcessMessages();
  EXPECT_EQ(ticks, 5);  // counted, not posted
  EXPECT_EQ(TickCount.load() - before, 10u);
}

TEST_F(SurfaceLink, TheRunningLinkTicksAndPollsAboutOnceASecond) {
  Open({41, 41});
  const auto start = std::chrono::steady_clock::now();
  StartSurfaceLink(wnd, false, false);
  EXPECT_TRUE(SurfacePortsOpen.load());
  // Started at 20; the first check runs on the first tick.
  EXPECT_TRUE(sys::RunUntil([] { return SurfaceAliveCount[0].load() == 19; }, 3000));
  // Ticks arrive as messages on this thread.
  ASSERT_TRUE(sys::RunUntil([&] { return ticks >= 10; }, 5000));
  // The second poll of each port comes about a second after the first.
  for (int n = 0; n < 2; ++n)
    ASSERT_TRUE(B(n).WaitFor([](const auto& f) {
      int c = 0;
      for (const auto& x : f) c += x.Payload == Bytes{0x04};
      return c >= 2;
    }, 5000));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  StopSurfaceLink();
  EXPECT_FALSE(SurfacePortsOpen.load());
  EXPECT_EQ(SurfacePorts[0], nullptr);
}

TEST_F(SurfaceLink, RelaySendersGoThroughTheLink) {
  Open({41, 130});
  OpenPortsOnly();
  SendAYT(1);
  int port;
  std::string m;
  ASSERT_TRUE(Receive(port, m));
  ASSERT_EQ(TimecodePort.load(), 1);
  LiveRelays = 0;
  SetRelay(LiveRelays, 2, 1);
  ASSERT_TRUE(B(1).WaitForFrame({0x1A, 0x02, 0x00}, 3000));
}

// The relay boards the link knows: four boards on ports 0 to 3, each a
// relay board when the link's roles say so.
class SurfaceRelays : public SurfaceLink {
protected:
  void SetUp() override {
    SurfaceLink::SetUp();
    Open({41, 41, 41, 41});
    OpenPortsOnly();
    ASSERT_TRUE(SurfacePortsOpen.load());
    LiveRelays = 0;
    for (bool& b : RelayBoardInitialised) b = false;
  }
  void TearDown() override {
    LiveRelays = 0;
    for (bool& b : RelayBoardInitialised) b = false;
    SurfaceLink::TearDown();
  }
  // The relay messages (code 0x1A) a board has had, in order.
  std::vector<Bytes> RelayFrames(int port) {
    std::vector<Bytes> v;
    for (const auto& f : B(port).Frames())
      if (!f.Payload.empty() && f.Payload[0] == 0x1A) v.push_back(f.Payload);
    return v;
  }
};

TEST_F(SurfaceRelays, AMomentaryRelayEndsOnTheRepeatTimer) {
  TimecodePort = 3;
  RelayBoardPorts[0] = 3;
  SetRelay(LiveRelays, 5, 2);
  EXPECT_EQ(RelayState(LiveRelays, 5), 2);
  ASSERT_TRUE(B(3).WaitForFrame({0x1A, 0x10, 0x00}, 3000));
  EndMomentaryRelays();
  EXPECT_EQ(RelayState(LiveRelays, 5), 0);
  EXPECT_EQ(LiveRelays, 0u);
  ASSERT_TRUE(B(3).WaitFor([](const std::vector<surfacesim::TFrame>& f) { return f.size() >= 2; }, 3000));
  EXPECT_EQ(RelayFrames(3), (std::vector<Bytes>{{0x1A, 0x10, 0x00}, {0x1A, 0x00, 0x00}}));
  // A set other than the live one is not sent.
  tRelaySet other = 0;
  SetRelay(other, 6, 1);
  SetRelay(LiveRelays, 7, 1);
  ASSERT_TRUE(B(3).WaitForFrame({0x1A, 0x40, 0x00}, 3000));
  EXPECT_EQ(RelayFrames(3).size(), 3u);
}

TEST_F(SurfaceRelays, SendingNeedsATimecodeBoardAndGoesToEachBoardWithAPort) {
  RelayBoardPorts[0] = 1;
  RelayBoardPorts[2] = 3;
  RelayCount = 48;
  SetRelay(LiveRelays, 33, 1);  // no timecode board known: nothing goes
  TimecodePort = 1;
  SendRelays();
  // A count of 0 is still board 0.
  RelayCount = 0;
  SetRelay(LiveRelays, 34, 1);
  RelayCount = 48;
  SetRelay(LiveRelays, 35, 1);
  auto frames = [](size_t n) {
    return [n](const std::vector<surfacesim::TFrame>& f) { return f.size() >= n; };
  };
  ASSERT_TRUE(B(1).WaitFor(frames(3), 3000));
  ASSERT_TRUE(B(3).WaitFor(frames(2), 3000));
  const Bytes none{0x1A, 0x00, 0x00};
  EXPECT_EQ(RelayFrames(1), (std::vector<Bytes>{none, none, none}));
  // Relays 33 to 48 are board 2's.
  EXPECT_EQ(RelayFrames(3), (std::vector<Bytes>{{0x1A, 0x01, 0x00}, {0x1A, 0x07, 0x00}}));
  EXPECT_TRUE(RelayFrames(0).empty());
  EXPECT_TRUE(RelayFrames(2).empty());
}

// One to four GPIO boards found by the link (a master section on port 0,
// the timecode section on port 1, GPIO/MIDI boards after it): each board
// gets its own 16 relays' on bits, a momentary relay 2 shows on board 0
// only and ends whatever the count, and a "momentary" relay above 32 is
// only on and stays on.
struct RelayBoardsCase {
  int Boards;
  int RelayCount;  // as found (16 a board), or set over it
  std::vector<Bytes> AfterSetting, AfterEnd;
  friend void PrintTo(const RelayBoardsCase& c, std::ostream* os) {
    *os << c.Boards << " boards, " << c.RelayCount << " relays";
  }
};

class RelayBoards : public SurfaceLink, public ::testing::WithParamInterface<RelayBoardsCase> {
protected:
  void SetUp() override {
    SurfaceLink::SetUp();
    LiveRelays = {};
  }
  void TearDown() override {
    LiveRelays = {};
    SurfaceLink::TearDown();
  }
  Bytes LastRelayFrame(int port) {
    Bytes last;
    for (const auto& f : B(port).Frames())
      if (!f.Payload.empty() && f.Payload[0] == 0x1A) last = f.Payload;
    return last;
  }
};

TEST_P(RelayBoards, EachBoardGetsItsOwnRelaysAndMomentaryRelaysEnd) {
  const RelayBoardsCase& c = GetParam();
  std::vector<int> types{40, 130};
  for (int b = 1; b < c.Boards; ++b) types.push_back(129);
  Open(types);
  OpenPortsOnly();
  ASSERT_TRUE(SurfacePortsOpen.load());
  for (int b = 1; b <= c.Boards; ++b) {
    SendAYT(b);
    int port;
    std::string m;
    ASSERT_TRUE(sys::RunUntil([&] { return ReceiveSurfaceMessage(port, m, 255) && port == b; }, 3000));
  }
  ASSERT_EQ(TimecodePort.load(), 1);
  ASSERT_EQ(RelayCount, 16 * c.Boards);
  for (int b = 0; b < c.Boards; ++b) ASSERT_EQ(RelayBoardPorts[b], b + 1);
  RelayCount = c.RelayCount;

  // Relay 3 of every board on, relay 2 momentary, relay 40 "momentary".
  SetRelay(LiveRelays, 2, 2);
  SetRelay(LiveRelays, 40, 2);
  for (int b = 0; b < 4; ++b) SetRelay(LiveRelays, 16 * b + 3, 1);
  EXPECT_EQ(RelayState(LiveRelays, 2), 2);
  EXPECT_EQ(RelayState(LiveRelays, 40), 1);
  EXPECT_EQ(RelayState(LiveRelays, 34), 0);  // relay 2's flag is no relay of its own
  ASSERT_EQ(c.AfterSetting.size(), size_t(c.Boards));
  for (int b = 0; b < c.Boards; ++b) {
    SCOPED_TRACE(b);
    ASSERT_TRUE(B(b + 1).WaitForFrame(c.AfterSetting[size_t(b)], 3000));
    EXPECT_EQ(LastRelayFrame(b + 1), c.AfterSetting[size_t(b)]);
  }

  EndMomentaryRelays();
  EXPECT_EQ(RelayState(LiveRelays, 2), 0);
  EXPECT_EQ(RelayState(LiveRelays, 40), 1);
  EXPECT_EQ(LiveRelays.Momentary, 0u);
  for (int b = 0; b < c.Boards; ++b) {
    SCOPED_TRACE(b);
    ASSERT_TRUE(B(b + 1).WaitFor([&](const std::vector<surfacesim::TFrame>& f) {
      return !f.empty() && f.back().Payload == c.AfterEnd[size_t(b)];
    }, 3000));
  }
  EXPECT_TRUE(LastRelayFrame(0).empty());  // the master section is no relay board
}

INSTANTIATE_TEST_SUITE_P(
    OneToFour, RelayBoards,
    ::testing::Values(
        RelayBoardsCase{1, 16, {{0x1A, 0x06, 0x00}}, {{0x1A, 0x04, 0x00}}},
        RelayBoardsCase{2, 32, {{0x1A, 0x06, 0x00}, {0x1A, 0x04, 0x00}}, {{0x1A, 0x04, 0x00}, {0x1A, 0x04, 0x00}}},
        // Relays 33 to 48 on board 2: relay 40 is bit 7 of its first byte.
        RelayBoardsCase{3,
                        48,
                        {{0x1A, 0x06, 0x00}, {0x1A, 0x04, 0x00}, {0x1A, 0x84, 0x00}},
                        {{0x1A, 0x04, 0x00}, {0x1A, 0x04, 0x00}, {0x1A, 0x84, 0x00}}},
        // A count of 40 reaches three boards.
        RelayBoardsCase{3,
                        40,
                        {{0x1A, 0x06, 0x00}, {0x1A, 0x04, 0x00}, {0x1A, 0x84, 0x00}},
                        {{0x1A, 0x04, 0x00}, {0x1A, 0x04, 0x00}, {0x1A, 0x84, 0x00}}},
        RelayBoardsCase{4,
                        64,
                        {{0x1A, 0x06, 0x00}, {0x1A, 0x04, 0x00}, {0x1A, 0x84, 0x00}, {0x1A, 0x04, 0x00}},
                        {{0x1A, 0x04, 0x00}, {0x1A, 0x04, 0x00}, {0x1A, 0x84, 0x00}, {0x1A, 0x04, 0x00}}}),
    [](const ::testing::TestParamInfo<RelayBoardsCase>& i) {
      return std::to_string(i.param.Boards) + "Boards" + std::to_string(i.param.RelayCount) + "Relays";
    });

TEST_F(SurfaceRelays, InitRelayBoardsStartsBoardZeroAndEveryBoardWithAPort) {
  RelayBoardPorts[2] = 3;  // board 0 on port 0 (none found), board 2 on port 3
  InitRelayBoards();
  for (int port : {0, 3}) {
    SCOPED_TRACE(port);
    ASSERT_TRUE(B(port).WaitFor([](const std::vector<surfacesim::TFrame>& f) { return f.size() >= 2; }, 3000));
    std::vector<Bytes> frames;
    for (const auto& f : B(port).Frames()) frames.push_back(f.Payload);
    EXPECT_EQ(frames, (std::vector<Bytes>{{0x27, 0x1A}, {0x27, 0x1B}}));
  }
  EXPECT_TRUE(RelayBoardInitialised[0]);
  EXPECT_FALSE(RelayBoardInitialised[1]);
  EXPECT_TRUE(RelayBoardInitialised[2]);
  EXPECT_FALSE(RelayBoardInitialised[3]);
}
