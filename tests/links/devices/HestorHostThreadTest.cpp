// The engine host board control against the host board simulator on a
// pseudo-terminal behind a COM number, as the console opens it.
#include "DeviceFixture.h"

#include "core/model/ConsoleTypes.h"
#include "links/devices/HestorHost.h"
#include "core/engine/AudioEngine.h"
#include "tools/sim/hostboard/HostBoardSim.h"
#include "tools/sim/hostboard/HostBoardSimPty.h"

using hostboardsim::THostBoardSim;
using hostboardsim::THostBoardSimPty;

namespace {
// Only a key for the serial layer: SetUp maps it to the simulator's pseudo-terminal, so no real
// port of that number is needed.
constexpr int kCom = 9;

class HostBoardTest : public DeviceFixture {
protected:
  // The host opens its port in its constructor, so the simulator must be running and mapped before
  // a test creates one. If the start fails, the assertion leaves SetUp and the test body is not
  // run.
  void SetUp() override {
    DeviceFixture::SetUp();
    ASSERT_TRUE(port.Start());
    serial::SetComDevice(kCom, port.SlavePath());
  }
  // The reverse of SetUp: the engine host goes first, while its port still exists, then the
  // simulator, and the base class removes the COM mapping last.
  void TearDown() override {
    StopEngineHost();
    port.Stop();
    DeviceFixture::TearDown();
  }
  // The host board's work of the quarter-frame tick.
  static void Tick(tHestorHost& host) {
    // Both calls are needed for the link to live: the first counts ticks and sends the keep-alive,
    // the second takes in the replies. At 10 ms a tick, one second is 100 calls.
    host.ServiceAYT();
    host.ServiceReceive();
  }
  bool PumpHost(tHestorHost& host, const std::function<bool()>& done, uint32_t timeoutMs = 5000) {
    return Pump([&host] { Tick(host); }, done, timeoutMs);
  }

  // The port is built from the board, so the board must be declared first; it is then also
  // destroyed last.
  THostBoardSim board;
  THostBoardSimPty port{board};
};
}  // namespace

TEST_F(HostBoardTest, KeepAliveAsksTheStatusOnceAndTakesTheIdentity) {
  tHestorHost host(kCom, "Tarsine5", false);
  ASSERT_TRUE(host.HasPort());
  // A nonzero DeviceID shows that the status reply has been taken, since the keep-alive reply only
  // prompts the status request.
  ASSERT_TRUE(PumpHost(host, [&] { return host.DeviceID != 0; }));
  EXPECT_EQ(host.DeviceID, 7);
  EXPECT_EQ(host.FirmwareVersion, 12);
  EXPECT_EQ(host.FPGAVersion, "IJEFGHABCD");
  EXPECT_FALSE(host.StatusRequested);
  // The keep-alive goes on once a second; the status is asked only once.
  ASSERT_TRUE(PumpHost(host, [&] { return board.Count(0) >= 2; }, 3000));
  EXPECT_EQ(board.Count(60), 1u);
  EXPECT_EQ(board.ChecksumErrors(), 0);
  EXPECT_EQ(LogCount("Tarsine5 Host version 12"), 1u);
}

TEST_F(HostBoardTest, SilentBoardIsClearedOnceAfterTenSecondsAndFoundAgain) {
  tHestorHost host(kCom, "Tarsine5", false);
  host.Logging = true;
  ASSERT_TRUE(PumpHost(host, [&] { return host.DeviceID != 0; }));
  board.SetAnswer(false);
  // A reply already on its way is taken before the silence is counted.
  size_t ayts = board.Count(0);
  ASSERT_TRUE(board.WaitFor([&] { return board.Count(0) > ayts; }, 3000));
  for (int i = 0; i < 20; ++i) host.ServiceReceive();
  // Both counters restart from zero so that the tick count below is exact and does not depend on
  // how long the steps above took.
  host.AYTQFCount = 0;
  host.AYTFailCount = 0;
  // Ten seconds of ticks without a reply clear the board's state, once.
  for (int i = 0; i < 999; ++i) host.ServiceAYT();
  EXPECT_EQ(host.DeviceID, 7);
  host.ServiceAYT();
  EXPECT_EQ(host.DeviceID, 0);
  EXPECT_EQ(host.FirmwareVersion, 0);
  // The cleared version is ten zero characters, not an empty string, so a test for emptiness would
  // not recognise a cleared board.
  EXPECT_EQ(host.FPGAVersion, std::string(10, '\0'));
  EXPECT_EQ(LogCount("Tarsine5 Host Response Timeout"), 1u);
  host.DeviceID = 99;  // a second clear would reset this
  for (int i = 0; i < 1500; ++i) host.ServiceAYT();
  EXPECT_EQ(host.DeviceID, 99);
  EXPECT_EQ(LogCount("Tarsine5 Host Response Timeout"), 1u);
  host.DeviceID = 0;
  // The board is back: the next AYT reply asks its status afresh.
  board.SetAnswer(true);
  ASSERT_TRUE(PumpHost(host, [&] { return host.DeviceID == 7; }, 4000));
  // The reply cleared the 25 silent seconds counted before; on a busy
  // machine a second of ticks may pass before the status reply follows it.
  EXPECT_LE(host.AYTFailCount, 1);
  EXPECT_EQ(host.FPGAVersion, "IJEFGHABCD");
}

TEST_F(HostBoardTest, StartUpChoosesTcpReadsTheRecoveryStateAndHooksTheReset) {
  // The console type must be set before the start, because the engine host takes its name from the
  // model name of that type.
  SetConsoleType(24, dir.path());
  Logging.Recovery = true;
  ASSERT_TRUE(StartEngineHost(kCom));
  ASSERT_NE(EngineHost, nullptr);
  EXPECT_EQ(EngineHost->HostName, ConsoleTypeNames(24).ModelName);
  // No tick has run since the start, so StartEngineHost itself must have waited for the recovery
  // state.
  EXPECT_EQ(EngineHost->RecoveryState, 0x0102);
  EXPECT_FALSE(EngineHost->RecoveryStateRequested);
  EXPECT_EQ(Shown("RecoveryState = 0102"), 1u);
  EXPECT_TRUE(EngineHost->UDPorTCP);
  EXPECT_TRUE(board.WaitFor([&] { return board.UseTCP(); }, 2000));
  // The engine reset goes to the board; its report reaches the engine
  // link's handler.
  struct Case {
    uint8_t running;
    const char* text;
  };
  // Each bit of the value stands for one FPGA, lowest bit first: 7 is all three running, 5 (binary
  // 101) lacks number 2, and 0 lacks all of them.
  for (const Case& c : {Case{7, "Engine restarted successfully"},
                        Case{5, "Engine did not restart all FPGAs: 2 not started"},
                        Case{0, "Engine did not restart all FPGAs: 1 2 3 not started"}}) {
    hostboardsim::THostBoardConfig config;
    config.ResetRunning = c.running;
    board.SetConfig(config);
    // Messages accumulate in shown, so the wait looks for one more than before the reset and not
    // merely for its presence.
    size_t before = Shown(c.text);
    EngineHost->ResetEngine();
    ASSERT_TRUE(PumpHost(*EngineHost, [&] { return Shown(c.text) > before; })) << c.text;
  }
  EXPECT_EQ(board.Count(62), 3u);
}

TEST_F(HostBoardTest, RecoveryStateWithoutReplyKeepsTheOldValueAfterAboutTwoSeconds) {
  board.SetAnswer(false);
  tHestorHost host(kCom, "Hestor", false);
  host.RecoveryState = 0x55;
  // GetRecoveryState blocks until a reply or its time-out, so real time is measured here. On a
  // time-out it returns the value already held, leaves the request flag set and has asked only
  // once.
  uint32_t t0 = sys::GetTickCount();
  EXPECT_EQ(host.GetRecoveryState(), 0x55);
  uint32_t took = sys::GetTickCount() - t0;
  EXPECT_GE(took, 2000u);
  EXPECT_LT(took, 4000u);
  EXPECT_TRUE(host.RecoveryStateRequested);
  EXPECT_EQ(board.Count(80), 1u);
}

TEST_F(HostBoardTest, DamagedAndOddMessagesFromTheBoard) {
  tHestorHost host(kCom, "Hestor", false);
  ASSERT_TRUE(PumpHost(host, [&] { return host.DeviceID != 0; }));
  // A sample rate for port 65 is read but changes nothing.
  board.SendRaw({0x03, 0x3D, 0x41, 0x81});
  // The rate follows the port as four bytes, lowest first: 0x0000BB80 is 48000. As messages are
  // read in order, its arrival also proves that the one for port 65 has been handled.
  board.Send(61, {1, 0x80, 0xBB, 0, 0});
  ASSERT_TRUE(PumpHost(host, [&] { return host.SampleRates[1] != 0; }));
  EXPECT_EQ(host.SampleRates[1], 48000u);
  EXPECT_EQ(host.SampleRates[0] + host.SampleRates[2] + host.SampleRates[3], 0u);
  // A bad checksum is refused with error 2, a bad length with error 1.
  board.SendRaw({0x03, 61, 0, 1});
  ASSERT_TRUE(PumpHost(host, [&] { return board.Count(2) >= 1; }));
  EXPECT_EQ(board.Received().back().Data, std::vector<uint8_t>{2});
  EXPECT_EQ(LogCount("Hestor Host Rx error: Invalid CheckSum received: 3 61 0 1, correct checksum: 64"), 1u);
  board.SendRaw({0xFF});
  ASSERT_TRUE(PumpHost(host, [&] { return board.Count(2) >= 2; }));
  EXPECT_EQ(board.Received().back().Data, std::vector<uint8_t>{1});
  EXPECT_EQ(LogCount("Hestor Host Rx error: Invalid Length received: 255"), 1u);
  // The board could not read a message of ours: everything is cleared.
  host.SampleRates[1] = 48000;
  // In this direction header 2 is the board's complaint about a message from the host. The host
  // reacts by clearing its stored state, which the sample rate makes visible.
  board.Send(2, {2});
  ASSERT_TRUE(PumpHost(host, [&] { return host.SampleRates[1] == 0; }));
  EXPECT_EQ(LogCount("Hestor Host Checksum error on message received by Host"), 1u);
  // Readings.
  board.Send(65, {44});
  board.Send(66, {50, 51, 70, 71, 150, 151, 152});
  board.Send(70, {0});
  ASSERT_TRUE(PumpHost(host, [&] { return host.Voltages[6] != 0; }));
  EXPECT_EQ(host.Temperature, 44);
  EXPECT_FLOAT_EQ(host.Voltages[0], 5.0f);
  EXPECT_FLOAT_EQ(host.Voltages[6], 15.2f);
  EXPECT_FALSE(host.UDPorTCP);
}

TEST_F(HostBoardTest, ClockAndSyncSourceAndTheLengthLimit) {
  tHestorHost host(kCom, "Hestor", false);
  // std::tm counts years from 1900 and months from 0, whereas the message carries century, year
  // and a month from 1: 2024 becomes 20, 24 and tm_mon 2 becomes 3.
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  host.SendDateTime(t);
  host.SetSyncSource(hh_WordClock);
  // Length byte and header add two, so 252 data bytes make a length of 254 and pass, while 254
  // would make 256, which does not fit a byte. The long message is logged and not sent.
  std::vector<uint8_t> big(254, 1);
  host.SendData(5, big.data(), 254);
  host.SendData(5, big.data(), 252);
  // This message was sent last, so once it has arrived the clock and sync messages before it have
  // arrived too.
  ASSERT_TRUE(board.WaitFor([&] { return board.Count(5) == 1; }, 3000));
  EXPECT_EQ(board.Count(71), 1u);
  for (const auto& m : board.Received()) {
    if (m.Header == 71) {
      EXPECT_EQ(m.Data, (std::vector<uint8_t>{20, 24, 3, 5, 14, 7, 9}));
    } else if (m.Header == 64) {
      EXPECT_EQ(m.Data, std::vector<uint8_t>{2});
    } else if (m.Header == 5) {
      EXPECT_EQ(m.Data.size(), 252u);
    }
  }
  EXPECT_EQ(LogCount("Hestor Host Tx error: max message length exceeded"), 1u);
}

TEST_F(HostBoardTest, HostFpgaImageGoesOverInPacketsAndAnEmptyOneIsRefused) {
  tHestorHost host(kCom, "Hestor", false);
  std::vector<uint8_t> image(1000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13);
  WriteFile("hestor_interface_fpga.bit", image);
  std::vector<float> progress;
  // Progress runs from 0 to 1, so -1 can serve as the mark for not yet finished.
  float finished = -1;
  tTivaUpdateError result = tu_LengthError;
  ASSERT_TRUE(host.UpdateHostFPGA([&](float p, tTivaUpdateError) { progress.push_back(p); },
                                  [&](float p, tTivaUpdateError e) {
                                    finished = p;
                                    result = e;
                                  }));
  ASSERT_TRUE(PumpHost(host, [&] { return finished >= 0; }));
  EXPECT_EQ(result, tu_Ack);
  EXPECT_FLOAT_EQ(finished, 1.0f);
  EXPECT_TRUE(board.UpdateVerified());
  EXPECT_EQ(board.UpdateImage(), image);
  ASSERT_FALSE(progress.empty());
  EXPECT_FLOAT_EQ(progress.front(), 0.0f);
  EXPECT_FLOAT_EQ(progress.back(), 1.0f);
  EXPECT_FALSE(host.Updating());

  WriteFile("xmos.bin", {});
  // Both refusals, for an empty file and for a missing one, must come before anything goes to the
  // board, so this count may not change by the end.
  size_t starts = board.Count(40);
  EXPECT_FALSE(host.UpdateUSBAudio(nullptr, nullptr));
  EXPECT_EQ(ShownStartingWith("Cannot Update USB Audio: the image is empty"), 1u);
  std::remove(dir.file("xmos.bin").c_str());
  EXPECT_FALSE(host.UpdateUSBAudio(nullptr, nullptr));
  EXPECT_EQ(Shown("Cannot Update USB Audio: file " + dir.path() + "/xmos.bin not found"), 1u);
  EXPECT_EQ(board.Count(40), starts);
}

TEST_F(HostBoardTest, APortThatCannotOpenLeavesAHostWithoutPort) {
  // The mapped path does not exist, so opening fails. The constructor logs this and still yields a
  // usable object, on which the reset and both tick calls must return without a port.
  serial::SetComDevice(kCom + 1, dir.file("nothing-here"));
  tHestorHost host(kCom + 1, "Hestor", false);
  EXPECT_FALSE(host.HasPort());
  EXPECT_EQ(LogCount("Hestor Host Cannot open Engine Host COM port 10"), 1u);
  host.ResetEngine();
  host.ServiceAYT();
  host.ServiceReceive();
}
