// The engine reset, DSP reboot and clear as the whole console meets them:
// the console's link in this process, the engine host program Tr7EHA as a
// process of its own, and the engine simulator on the pseudo-terminal the
// host opens as its engine stream device. Each sequence waits for the
// engine's answer to 0x0007; the answer has to come back through the host,
// or every close of the console (which clears the engine) would sit out
// the whole wait.
#include <algorithm>
#include <functional>
#include <string>

#include "core/engine/EngineLinkFixture.h"
#include "core/engine/EngineIDs.h"
#include "platform/serial/Serial.h"
#include "tests/host/Tr7EHA/HostProcess.h"
#include "tools/sim/engine/EngineSimPty.h"
#include "tools/sim/hostboard/HostBoardSim.h"
#include "tools/sim/hostboard/HostBoardSimPty.h"

namespace {

class ResetThroughTheHost : public EngineLinkFixture {
protected:
  void SetUp() override {
    EngineLinkFixture::SetUp();
    // The simulator sits behind the host, not on a port of its own.
    server.Stop();
    ASSERT_TRUE(enginePty.Start(host.path("/dev/xengstream")));
    ASSERT_TRUE(host.start()) << host.log_text();
    EnginePort = static_cast<uint16_t>(host.port(52000));
  }
  void TearDown() override {
    StopEngineLink();
    host.stop();
    enginePty.Stop();
    serial::ClearComDevices();
    EngineLinkFixture::TearDown();
  }
  bool Shown(const std::string& text) { return std::find(shown.begin(), shown.end(), text) != shown.end(); }

  enginesim::TEngineSimPty enginePty{sim};
  tr7test::HostProcess host{{.stream_device = false}};
};

// What each sequence sends and what the engine answers. A wait that runs
// out leaves ReplyStatus 0; the status the engine answered with (0 read as
// acknowledged) shows that its answer ended the wait.
struct tResetCase {
  const char* Name;
  std::function<void()> Run;
  uint16_t Band;
  uint32_t Value;
  uint8_t EngineStatus;
  uint8_t ReplyAfter;
  const char* ShownText;  // nullptr: none expected
  bool RestoresFX;        // the clear gives every FX resource back
};

TEST_F(ResetThroughTheHost, TheEngineAnswersEachSequenceThroughTheHost) {
  const tResetCase cases[] = {
      {"clear", [] { Engine_ClearEngine(); }, 0, 0, esNone, esAckOK, nullptr, true},
      {"SHARC reboot from flash", [] { Engine_RebootDSP(0, 1); }, 0, 1, esFlashProgramSuccessful, esFlashProgramSuccessful,
       "SHARC Booting from Flash status 18: Flash Program Successful", false},
      {"FPGA reboot from download", [] { Engine_RebootDSP(1, 2); }, 1, 2, esNone, esAckOK,
       "FPGA Booting from Download status 2: Message Acknowledged OK", false},
  };
  Connect();
  Engine_Reset();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    sim.ClearReceived();
    shown.clear();
    sim.SetResetReplyStatus(c.EngineStatus);
    FXResourceMasks[0][0] = 0;
    c.Run();
    EXPECT_EQ(ReplyStatus, c.ReplyAfter) << LogText() << host.log_text();
    EXPECT_TRUE(AwaitedReply.IsZero());
    EXPECT_FALSE(WaitingForReply);
    EXPECT_EQ(FXResourceMasks[0][0], c.RestoresFX ? 0xFFFFFFFEu : 0u);
    if (c.ShownText) {
      EXPECT_TRUE(Shown(c.ShownText)) << (shown.empty() ? "" : shown.back());
    }
    // The renumbering after the sequence reaches the engine behind the
    // 0x0007 that started it.
    ASSERT_TRUE(WaitForID(0x0015, 1));
    auto sent = ReceivedWithID(0x0007);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Band(), c.Band);
    EXPECT_EQ(sent[0].Data(0), c.Value);
    EXPECT_EQ(sim.SequenceGaps(), 0);
  }
}

TEST_F(ResetThroughTheHost, TheResetEndsOnTheHostBoardsReport) {
  // The host board's controller on its own serial port restarts the engine
  // after the engine's answer and reports every FPGA running; that report,
  // not a time-out (status 0), ends the wait that follows the restart.
  hostboardsim::THostBoardSim board;
  hostboardsim::THostBoardSimPty boardPort(board);
  ASSERT_TRUE(boardPort.Start());
  serial::SetComDevice(3, boardPort.SlavePath());
  EngineComPort = 3;
  Connect();
  ASSERT_NE(EngineHost, nullptr);
  Engine_Reset();
  sim.ClearReceived();
  Engine_ResetEngine();
  EXPECT_EQ(ReplyStatus, esAckOK) << LogText() << host.log_text();
  EXPECT_TRUE(Shown("Engine restarted successfully"));
  EXPECT_EQ(board.Count(62), 1u);
  ASSERT_TRUE(WaitForID(0x0015, 1));
  EXPECT_EQ(ReceivedWithID(0x0007).size(), 1u);
  StopEngineLink();
  EXPECT_EQ(EngineHost, nullptr);
}

}  // namespace
