// The main form's engine start-up against the engine simulator.
#include <fstream>

#include "EngineLinkFixture.h"
#include "console/MasterFormEngine.h"
#include "core/lib/Log.h"
#include "links/devices/HestorHost.h"
#include "links/devices/KCICore.h"
#include "links/devices/KCIMessenger.h"
#include "platform/ini/IniFile.h"
#include "platform/serial/Serial.h"
#include "tools/sim/card/CardSim.h"
#include "tools/sim/card/CardSimTransport.h"
#include "tools/sim/hostboard/HostBoardSim.h"
#include "tools/sim/hostboard/HostBoardSimPty.h"

// EngineInputBufferMB is in megabytes and the limit in bytes, so 2 becomes 2 << 20 = 2097152. No
// key in the file sets the Optocore version or the output buffer, so 221 and 16 MB are the values
// that hold without one.
TEST_F(EngineLinkFixture, IniKeysReachTheLink) {
  {
    // The inner block closes the stream, so the text is on disk before TIniFile opens the file.
    std::ofstream f(dir.file("console.ini"));
    f << "[Tarsine]\nEngineIPAddress=10.1.2.3\nEngineComPort=4\nPhotonsEnabled=2\n"
         "EngineInputBufferMB=2\nLogging=a\n";
  }
  ini::TIniFile file(dir.file("console.ini"));
  LoadEngineINIKeys(file, "Tarsine");
  EXPECT_EQ(EngineIPAddress, "10.1.2.3");
  EXPECT_EQ(EngineComPort, 4);
  EXPECT_EQ(PhotonsEnabled, 2);
  EXPECT_EQ(OptocoreVersion, 221);
  EXPECT_EQ(EngineInBufferLimit, 2u << 20);
  EXPECT_EQ(EngineOutBufferLimit, 16u << 20);
  PhotonsEnabled = 3;
}

TEST(EngineLogging, TheLinkFollowsTheLoggingKeyOfTheConsoleIni) {
  // The main form reads "Logging"; the engine layer must see the same
  // switches rather than copies of its own.
  SetLoggingCategories("Analyse");
  // Three levels are told apart: "Analyse" turns on both switches, any other text such as "x"
  // leaves only error logging, and an empty key turns both off.
  EXPECT_TRUE(LogEngine);
  EXPECT_TRUE(EngineErrorLogging);
  SetLoggingCategories("x");
  EXPECT_FALSE(LogEngine);
  EXPECT_TRUE(EngineErrorLogging);
  SetLoggingCategories("");
  EXPECT_FALSE(LogEngine);
  EXPECT_FALSE(EngineErrorLogging);
}

TEST_F(EngineLinkFixture, StartUpResetsTheSequenceAndContinuesOnConnect) {
  int continued = 0;
  // The comparison adds 1 for UM_CONTINUE_STARTUP and 0 for other messages, so the count shows how
  // often start-up was told to go on.
  sys::HWND main = sys::AllocateHWnd([&](sys::TMessage& m) { continued += m.Msg == sys::UM_CONTINUE_STARTUP; });
  LocalIPAddress = "127.0.0.1";
  InitialiseEngineLink(main, true);
  ASSERT_TRUE(Pump([&] { return continued == 1; }));
  ASSERT_TRUE(WaitForID(0x0015, 1));
  EXPECT_TRUE(SequenceErrorsArmed);
  // The first received message is taken without a sequence check.
  sim.SkipSequence(40);
  // The simulator's numbering has just jumped by 40, yet the payload 8 must reach
  // EngineStatusCounter and the log must show no sequence error.
  sim.Send(0, 0x0012, 0, 0, {8});
  ASSERT_TRUE(Pump([] { return EngineStatusCounter == 8; }));
  EXPECT_EQ(CountInLog("Streamer sequence error"), 0);
  int ticks = 0;
  ASSERT_TRUE(Pump([&] {
    // Every fourth tick passes true (ticks 4, 8, 12 and so on), until the simulator has received a
    // 0x0012 from the console.
    ServiceEngineOnTick(++ticks % 4 == 0);
    return ReceivedWithID(0x0012).size() >= 1;
  }));
  // The link was given this window's handle, so it is stopped while the window still exists.
  StopEngineOnShutdown();
  EXPECT_EQ(EngineMessengerForm, nullptr);
  sys::DeallocateHWnd(main);
  LocalIPAddress.clear();
}

TEST_F(EngineLinkFixture, StartUpBringsTheHostBoardAndTheCardSlots) {
  // The host board on COM 5, a card where slot 0's bridge would listen.
  hostboardsim::THostBoardSim board;
  hostboardsim::THostBoardSimPty boardPort(board);
  ASSERT_TRUE(boardPort.Start());
  serial::SetComDevice(5, boardPort.SlavePath());
  EngineComPort = 5;
  cardsim::TCardSim card;
  cardsim::TCardSimServer cardServer(card);
  ASSERT_TRUE(cardServer.Start(0));
  // The port is known only once the card server has started, and it must be set before
  // InitialiseEngineLink opens the slots.
  KCIBasePort = cardServer.Port();
  LocalIPAddress = "127.0.0.1";
  InitialiseEngineLink(0, false);
  ASSERT_NE(EngineHost, nullptr);
  // No tick has run yet, so the recovery state and the board's TCP setting are already in place
  // when InitialiseEngineLink returns.
  EXPECT_EQ(EngineHost->RecoveryState, 0x0102);
  EXPECT_TRUE(board.UseTCP());
  ASSERT_NE(KCISlots[0], nullptr);
  // The tick services both: the board's identity and the card's status come in.
  ASSERT_TRUE(Pump(
      [&] {
        ServiceEngineOnTick(false);
        sys::Sleep(10);
        return EngineHost->DeviceID == 7 && KCISlots[0]->CardType == 20;
      },
      8000));
  StopEngineOnShutdown();
  EXPECT_EQ(EngineHost, nullptr);
  EXPECT_EQ(KCISlots[0], nullptr);
  EXPECT_EQ(KCISlots[1], nullptr);
  cardServer.Stop();
  boardPort.Stop();
  serial::ClearComDevices();
  // The COM mapping, base port and local address outlive this test, so they are put back for the
  // tests that follow.
  KCIBasePort = 52001;
  LocalIPAddress.clear();
}

TEST_F(EngineLinkFixture, ShutDownAsksTheEngineForTheOptocoreTopologyBeforeTheLinkCloses) {
  Connect();
  StopEngineOnShutdown();
  EXPECT_EQ(EngineMessengerForm, nullptr);
  // The messenger is already gone here. The simulator keeps what it received, so the request can
  // still be found after the link has closed.
  ASSERT_TRUE(WaitForID(0x0B01, 1));
  const auto got = ReceivedWithID(0x0B01);
  EXPECT_EQ(got[0].Band(), 14);
  EXPECT_EQ(got[0].Data(0), 3u);
}
