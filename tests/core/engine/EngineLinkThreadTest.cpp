// The engine message layer and the engine link against the engine
// simulator over loopback TCP.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "EngineLinkFixture.h"
#include "links/devices/HestorHost.h"
#include "core/engine/ClientThread.h"
#include "platform/serial/Serial.h"
#include "tools/sim/hostboard/HostBoardSim.h"
#include "tools/sim/hostboard/HostBoardSimPty.h"
#include "platform/net/Net.h"
#include "platform/sys/Sys.h"
#include "support/OverloadWindow.h"

using enginesim::FloatBits;
using enginesim::SimMessage;

namespace {
// Builds a header with its fourth argument zero. Band comes before channel here, but on the wire
// the channel takes the upper half of the word: band 5, channel 7 becomes 0x00070005.
tEngineHeader Header(uint16_t id, int band, int channel) {
  tEngineHeader h;
  Engine_SetHeader(id, band, channel, 0, h);
  return h;
}
}  // namespace

// Pins down the message layout. Word 0 is the marker 0xFFA5 above the count of words that follow
// it, word 1 the ID above the sequence number, word 2 the channel above the band, then come the
// data and a checksum. The checksum is the 32-bit sum of the words before it with the carry
// dropped: 0xFFA50004 + 0x00150000 + 0 + 1 = 0xFFBA0005.
TEST_F(EngineLinkFixture, ValueAndDataMessagesArriveWordForWord) {
  Connect();
  Engine_Reset();
  Engine_SendIDValue(Header(0x1021, 5, 7), FloatBits(0.5f));
  const uint8_t data[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
  Engine_SendData(Header(0x0B30, 3, 0), data, 5, false);
  Engine_SetSyncSource(0x0300);
  // Four messages are sent below; the fifth is a 0x0C10 from the link itself, which is filtered
  // out because its place among the others is not under test.
  ASSERT_TRUE(WaitSim([](const std::vector<SimMessage>& all) { return all.size() >= 5; }));
  std::vector<SimMessage> r;
  for (auto& m : sim.Received())
    if (m.ID() != 0x0C10) r.push_back(m);
  ASSERT_EQ(r.size(), 4u);
  // The reset carries sequence number 0, so the messages after it are numbered 1, 2 and 3.
  EXPECT_EQ(r[0].Words, (std::vector<uint32_t>{0xFFA50004, 0x00150000, 0, 1, 0xFFBA0005}));
  EXPECT_EQ(r[1].Words, (std::vector<uint32_t>{0xFFA50004, 0x10210001, 0x00070005, 0x3F000000, 0x4ECD000A}));
  // Five bytes need two data words, packed low byte first, with the unused bytes of the last word
  // zero. The count is therefore 5: two header words, two data words and the checksum.
  EXPECT_EQ(r[2].Words,
            (std::vector<uint32_t>{0xFFA50005, 0x0B300002, 0x00000003, 0x44332211, 0x00000055, 0x4F082270}));
  EXPECT_EQ(r[3].Words, (std::vector<uint32_t>{0xFFA50004, 0x00080003, 0, 3, 0xFFAD000A}));
}

TEST_F(EngineLinkFixture, BytesOnTheWireAreLittleEndianWords) {
  // A bare listening socket in place of the simulator sees the raw bytes.
  server.Stop();
  int l = net::CreateTcp();
  // Port 0 lets the system choose a free port, which is read back below for the link to connect
  // to.
  ASSERT_EQ(net::Bind(l, net::LoopbackAddress, 0), 0);
  ASSERT_EQ(net::Listen(l, 1), 0);
  uint32_t a;
  uint16_t port;
  net::LocalAddress(l, a, port);
  EnginePort = port;
  StartEngineLink();
  // Both messages are sent without waiting for a connection, so the link has to queue them until
  // it has one.
  Engine_Reset();
  Engine_SendIDValue(Header(0x1021, 5, 7), FloatBits(0.5f));
  // The GUI loop runs meanwhile: the link reports its connection to it.
  ASSERT_TRUE(sys::RunUntil([&] { return net::WaitReadable(l, 0); }, 5000));
  int c = net::Accept(l);
  ASSERT_GE(c, 0);
  std::vector<uint8_t> got;
  uint8_t buf[256];
  sys::RunUntil(
      [&] {
        // Recv is called only when data is ready, so the GUI loop is not held up. TCP may deliver
        // the 40 bytes in several parts, which is why they are collected.
        if (net::WaitReadable(c, 0)) {
          long n = net::Recv(c, buf, sizeof buf);
          if (n > 0) got.insert(got.end(), buf, buf + n);
        }
        // Two messages of five 4-byte words make 40 bytes.
        return got.size() >= 40;
      },
      5000);
  // The first word, 0xFFA50004, goes out as 04 00 A5 FF.
  const std::vector<uint8_t> expected = {0x04, 0x00, 0xA5, 0xFF, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0xBA, 0xFF,
                                         0x04, 0x00, 0xA5, 0xFF, 0x01, 0x00, 0x21, 0x10, 0x05, 0x00,
                                         0x07, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x0A, 0x00, 0xCD, 0x4E};
  EXPECT_EQ(got, expected);
  StopEngineLink();
  net::Close(c);
  net::Close(l);
}

TEST_F(EngineLinkFixture, DataLengthsAndChatSizes) {
  Connect();
  Engine_Reset();
  Engine_SendData(Header(0x0B30, 1, 0), nullptr, 0, false);
  std::vector<uint8_t> big(501, 0xAB);
  Engine_SendData(Header(0x0B30, 2, 0), big.data(), 500, false);
  Engine_SendData(Header(0x0B30, 3, 0), big.data(), 501, false);
  Engine_SendChat(4, 1, "");
  Engine_SendChat(4, 2, std::string(250, 'a'));
  // Messages arrive in the order they were sent, so once the second chat message is in, the data
  // messages before it are in too.
  ASSERT_TRUE(WaitForID(0x0B2F, 2));
  auto data = ReceivedWithID(0x0B30);
  ASSERT_EQ(data.size(), 2u);  // 501 bytes are refused
  // With no data the count is 3: two header words and the checksum. 500 bytes, the largest length
  // tested that is accepted, add 125 words and give 128, or 129 words with the marker word.
  EXPECT_EQ(data[0].N(), 3u);
  EXPECT_EQ(data[0].Words.size(), 4u);
  EXPECT_EQ(data[1].N(), 128u);
  EXPECT_EQ(data[1].Words.size(), 129u);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Illegal engine message data length = 501"), shown.end());
  auto chat = ReceivedWithID(0x0B2F);
  EXPECT_EQ(chat[0].N(), 5u);
  EXPECT_EQ(chat[0].Data(0), 1u);
  EXPECT_EQ(chat[0].Data(1), 0u);
  EXPECT_EQ(chat[1].N(), 117u);
  // Data(0) holds the text length above the second argument of the call. The 250 characters are
  // cut to 224, which fill the 56 words from Data(1) to Data(56).
  EXPECT_EQ(chat[1].Data(0), (224u << 16) | 2u);
  EXPECT_EQ(chat[1].Data(1), 0x61616161u);
  EXPECT_EQ(chat[1].Data(56), 0x61616161u);  // the last text word
  EXPECT_EQ(chat[1].Data(57), 0u);
}

TEST_F(EngineLinkFixture, NumberingWrapsTo1AndRestartsAfterReset) {
  Connect();
  Engine_Reset();
  // EngineSequence holds the number used last, so the next message takes 65534. After 65535 the
  // numbering goes on with 1, because 0 belongs to the reset.
  EngineSequence = 65533;
  for (int i = 0; i < 3; ++i) Engine_SendIDValue(Header(0x1021, i, 0), static_cast<uint32_t>(i));
  Engine_Reset();
  Engine_SendIDValue(Header(0x1021, 9, 0), 9);
  ASSERT_TRUE(WaitForID(0x1021, 4));
  auto v = ReceivedWithID(0x1021);
  EXPECT_EQ(v[0].Sequence(), 65534);
  EXPECT_EQ(v[1].Sequence(), 65535);
  EXPECT_EQ(v[2].Sequence(), 1);
  EXPECT_EQ(v[3].Sequence(), 1);
  // The jump from 1 to 65534 after the reset is a gap for the engine; the
  // wrap and the reset are not.
  EXPECT_EQ(sim.SequenceGaps(), 1);
}

// After the reset the first value takes number 1. Adding 5 to EngineSequence makes the next one 7
// where the engine expects 2, and the engine reports that pair back.
TEST_F(EngineLinkFixture, EngineReportedGapIsLoggedCountedAndStopsEngineLogging) {
  Connect();
  Engine_Reset();
  Engine_SendIDValue(Header(0x1021, 0, 0), 1);
  EngineSequence = static_cast<uint16_t>(EngineSequence + 5);
  // Switched on before the faulty message goes out, so that the check below can show the report
  // switching it off.
  LogEngine = true;
  EngineErrorLogging = true;
  Engine_SendIDValue(Header(0x1021, 0, 0), 2);
  ASSERT_TRUE(Pump([] { return EngineSequenceErrorCount == 1; }));
  EXPECT_EQ(CountInLog("Sequence Error between 2 and 7"), 1);
  EXPECT_FALSE(LogEngine);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Sequence Error between 2 and 7"), shown.end());
}

TEST_F(EngineLinkFixture, EngineGapReportBeforeResetIsIgnored) {
  Connect();
  SuspendEngineSequenceCheck();
  // A gap report as the engine would send it, with the expected number in the upper half and the
  // received one in the lower half. No Engine_Reset has been sent since the check was suspended,
  // so it must not count.
  sim.Send(0, 0x0015, 0, 0, {(3u << 16) | 9u});
  // Sent behind the report as a marker: once the counter reads 77 the report has been handled as
  // well, so the zero below is a real result and not one read too early.
  sim.Send(0, 0x0012, 0, 0, {77});
  ASSERT_TRUE(Pump([] { return EngineStatusCounter == 77; }));
  EXPECT_EQ(EngineSequenceErrorCount, 0);
}

TEST_F(EngineLinkFixture, ReceivedSequenceErrorsAreLoggedAndFollowed) {
  Connect();
  sim.Send(0, 0x0012, 0, 0, {1});  // 1: first message, unchecked
  sim.Send(0, 0x0012, 0, 0, {2});  // 2
  sim.SkipSequence(4);
  sim.Send(0, 0x0012, 0, 0, {3});  // 7 instead of 3
  sim.Send(0, 0x0012, 0, 0, {4});  // 8: follows the 7
  ASSERT_TRUE(Pump([] { return EngineStatusCounter == 4; }));
  EXPECT_EQ(CountInLog("Streamer sequence error: 0007 received instead of 0003"), 1);
  // Exactly one error in all: the expected number follows the one received, so 8 after 7 is in
  // order again and the console then expects 9.
  EXPECT_EQ(CountInLog("Streamer sequence error"), 1);
  EXPECT_EQ(ExpectedRxSequence, 9);
}

TEST_F(EngineLinkFixture, MessageNumbered1IsAlwaysAccepted) {
  Connect();
  sim.Send(0, 0x0012, 0, 0, {1});
  // The next message has number 12 instead of 2, which gives the one error counted at the end.
  sim.SkipSequence(10);
  sim.Send(0, 0x0012, 0, 0, {2});
  ASSERT_TRUE(Pump([] { return EngineStatusCounter == 2; }));
  // The engine restarts its numbering (as after a sequence reset).
  Engine_Reset();
  // The simulator must have taken the reset before it sends again, or the next message would still
  // carry the old numbering.
  ASSERT_TRUE(WaitForID(0x0015, 1));
  sim.Send(0, 0x0012, 0, 0, {3});
  ASSERT_TRUE(Pump([] { return EngineStatusCounter == 3; }));
  // Still one: the message after the reset has number 1 although 13 would be next, and 1 is
  // accepted without an error.
  EXPECT_EQ(CountInLog("Streamer sequence error"), 1);
}

TEST_F(EngineLinkFixture, ScannerSkipsGarbageWithTheLogLine) {
  Connect();
  auto msg = enginesim::BuildMessage(0, 1, 0x0012, 0, 0, {42});
  // The second word has the marker in its lower half, where it does not count. The third looks
  // like the start of a five-word message, but the words behind it do not add up, so the scanner
  // moves on one word and finds the real start.
  std::vector<uint32_t> words = {0x12345678, 0x0000FFA5, 0xFFA50004};  // the last: a count without its message
  words.insert(words.end(), msg.begin(), msg.end());
  sim.InjectRawWords(words);
  ASSERT_TRUE(Pump([] { return EngineStatusCounter == 42; }));
  // Three garbage words and the five-word message make 8. The two texts looked for belong to
  // separate log entries; the shorter one does not occur within the longer.
  EXPECT_EQ(CountInLog("Engine Rx data error: discarded first 3 words of 8"), 1);
  EXPECT_EQ(CountInLog("** EngineMessenger Rx data error: discarded first 3 words of 8:  12345678 0000FFA5 FFA50004"), 1);
}

TEST_F(EngineLinkFixture, StatusPollingAndTheNotRespondingRule) {
  Connect();
  Engine_Reset();
  uint32_t tick = 1000;
  TickCount.store(tick);
  // Polls once, waits until the simulator has the request, and then waits until the console shows
  // the simulator's counter. The caller moves TickCount beforehand when a responding engine is to
  // be polled.
  auto pollAndWait = [&] {
    size_t before = ReceivedWithID(0x0012).size();
    Engine_PollStatus();
    if (ReceivedWithID(0x0012).size() == before && !WaitForID(0x0012, before + 1, 5000)) return false;
    uint32_t answer = sim.StatusCounter();
    return Pump([&] { return EngineStatusCounter == static_cast<int32_t>(answer); });
  };
  ASSERT_TRUE(pollAndWait());
  EXPECT_TRUE(EngineResponding);
  // A responding engine is polled only after 200 ticks.
  size_t polls = ReceivedWithID(0x0012).size();
  Engine_PollStatus();
  // Gives a request that was wrongly sent time to arrive before the count is compared.
  sys::Sleep(20);
  EXPECT_EQ(ReceivedWithID(0x0012).size(), polls);
  sim.FreezeStatusCounter(true);
  int silent = 0;
  // The limit of 20 ends the loop if the engine is never declared silent.
  while (EngineResponding && silent < 20) {
    // One tick more than the 200 that must pass between polls of a responding engine.
    tick += 201;
    TickCount.store(tick);
    ASSERT_TRUE(pollAndWait());
    ++silent;
  }
  EXPECT_FALSE(EngineResponding);
  EXPECT_EQ(silent, 11);  // one poll saw the counter advance, then 10 silent
  // Not responding: every call polls.
  polls = ReceivedWithID(0x0012).size();
  Engine_PollStatus();
  EXPECT_TRUE(WaitForID(0x0012, polls + 1));
  sim.FreezeStatusCounter(false);
  // Two answered polls are allowed before the engine has to count as responding again.
  ASSERT_TRUE(pollAndWait());
  ASSERT_TRUE(pollAndWait());
  EXPECT_TRUE(EngineResponding);
}

TEST_F(EngineLinkFixture, ReplyWaitHoldsMessagesAndSendsThemAfterwards) {
  Connect();
  Engine_Reset();
  // The late answer keeps the wait open long enough for the meter message sent below to be
  // dispatched inside it.
  sim.SetResetReplyDelay(100);
  // Whatever the dispatcher sets off while the wait runs is sent after it:
  // here a screen that sends a value when its meter moves.
  metertest::tTestMeter meter(metertest::Signal(7));
  DMAList.BuildMeterIndex();
  // Sending from within the dispatcher is the case under test: the message must be held, since the
  // console is still waiting for its reply.
  meter.Probe.OnLevel = [](int) { Engine_SendIDValue(Header(0x1021, 1, 1), 11); };
  tEngineHeader h = Header(0x0007, 0, 0);
  Engine_SendValue(0, h, 0);
  sim.Send(0, 0x0C18, 0, 0, {0x00000050u});
  EXPECT_TRUE(Engine_WaitReply(h, 2000));
  EXPECT_EQ(ReplyStatus, 2);  // status 0 counts as acknowledged
  EXPECT_EQ(EngineHeldMessageCount, 1);
  EXPECT_EQ(CountInLog("Engine: 1 messages held during a reply wait sent"), 1);
  ASSERT_TRUE(WaitForID(0x1021, 1));
  auto r = sim.Received();
  auto held = std::find_if(r.begin(), r.end(), [](const SimMessage& m) { return m.ID() == 0x1021; });
  // If the number were given when the message was held, it could go out of step with messages sent
  // in between. Number 1 went to the 0x0007, so this one gets 2.
  EXPECT_EQ(held->Sequence(), 2);  // numbered when it went out, after the 0x0007
  EXPECT_EQ(sim.SequenceGaps(), 0);
}

TEST_F(EngineLinkFixture, ReplyWaitTimesOutAndEngineWaitEndsOnID0) {
  Connect();
  sim.SetSilent(true);
  uint32_t t0 = sys::GetTickCount();
  // No answer comes, so the wait must run its full time, return false and clear its own state;
  // otherwise a later message could be taken for the reply.
  EXPECT_FALSE(Engine_WaitReply(Header(0x0007, 0, 0), 150));
  EXPECT_GE(sys::GetTickCount() - t0, 150u);
  EXPECT_EQ(ReplyStatus, 0);
  EXPECT_TRUE(AwaitedReply.IsZero());
  EXPECT_FALSE(WaitingForReply);
  sim.SetSilent(false);
  sim.Send(0, 0x0000, 0, 0, {0});
  t0 = sys::GetTickCount();
  // The message with ID 0 sent above ends this wait early, well before its 3000 ms are over.
  Engine_Wait(3000);
  EXPECT_LT(sys::GetTickCount() - t0, 2500u);
}

TEST_F(EngineLinkFixture, ResetEngineRunsTheWholeSequence) {
  // The host board on a pseudo-terminal behind COM 3 restarts the engine
  // and reports every FPGA running.
  hostboardsim::THostBoardSim board;
  hostboardsim::THostBoardSimPty boardPort(board);
  ASSERT_TRUE(boardPort.Start());
  // The port has to be mapped and EngineComPort set before Connect, because starting the link is
  // what creates EngineHost.
  serial::SetComDevice(3, boardPort.SlavePath());
  EngineComPort = 3;
  Connect();
  ASSERT_NE(EngineHost, nullptr);
  Engine_Reset();
  Engine_SendIDValue(Header(0x1021, 0, 0), 1);
  uint32_t t0 = sys::GetTickCount();
  Engine_ResetEngine();
  EXPECT_LT(sys::GetTickCount() - t0, 1500u);
  EXPECT_EQ(OverHoldOff, 50);
  EXPECT_TRUE(SequenceErrorsArmed);
  Engine_SendIDValue(Header(0x1021, 0, 0), 2);
  ASSERT_TRUE(WaitForID(0x1021, 2));
  std::vector<uint16_t> ids;
  for (auto& m : sim.Received())
    if (m.ID() != 0x0C10) ids.push_back(m.ID());
  // The Optocore loops are held (two 0B00) around the restart and released
  // after the renumbering, so the next value follows them.
  EXPECT_EQ(ids, (std::vector<uint16_t>{0x0015, 0x1021, 0x0B00, 0x0B00, 0x0007, 0x0015, 0x0B00, 0x0B00, 0x1021}));
  // The renumbering takes 0, the two 0x0B00 after it take 1 and 2, and the value follows with 3.
  EXPECT_EQ(ReceivedWithID(0x1021)[1].Sequence(), 3);
  EXPECT_EQ(sim.SequenceGaps(), 0);
  EXPECT_EQ(board.Count(62), 1u);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Engine restarted successfully"), shown.end());
  // Stopped here and not left to TearDown, which runs after the test body: by then the local board
  // and its pseudo-terminal are gone while the link would still be using them.
  StopEngineLink();
  EXPECT_EQ(EngineHost, nullptr);
  // The mapping is not local to this test, so it is removed for the tests that follow.
  serial::ClearComDevices();
}

TEST_F(EngineLinkFixture, RebootAndClearReportAndResetResources) {
  Connect();
  sim.SetResetReplyStatus(18);
  Engine_RebootDSP(1, 1);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "FPGA Booting from Flash status 18: Flash Program Successful"),
            shown.end());
  auto reboot = ReceivedWithID(0x0007);
  ASSERT_EQ(reboot.size(), 1u);
  EXPECT_EQ(reboot[0].Band(), 1);
  EXPECT_EQ(reboot[0].Data(0), 1u);
  // Emptied first, so that the mask found afterwards can only come from the clear. That sets every
  // bit except bit 0.
  FXResourceMasks[0][0] = 0;
  sim.SetResetReplyStatus(0);
  Engine_ClearEngine();
  EXPECT_EQ(FXResourceMasks[0][0], 0xFFFFFFFEu);
  EXPECT_EQ(OverHoldOff, 50);
  // Engine_Reset is not called in this test, so the renumbering messages come from the reboot and
  // the clear.
  EXPECT_TRUE(WaitForID(0x0015, 2));
}

// A set bit in FXResourceMasks marks a resource as free. The console asks for a resource by
// sending a channel type, and the simulator's answer sets or clears the bit.
TEST_F(EngineLinkFixture, FXResourceAnswersSetAndClearBits) {
  Connect();
  Engine_Reset();
  sim.SetFXResourceFree(1, 7, false);
  // The type of an engine FX channel of SHARC 0 (channel 3) and of SHARC 1
  // (channel 70); the answers come addressed to the SHARC.
  auto type = [](int channel) {
    tEngineHeader h = Header(0x1200, 0, channel);
    Engine_SetHeaderSection(h, 5);
    return h;
  };
  Engine_SendIDValue(type(3), 3);   // FX engine 0, resource 3: free
  Engine_SendIDValue(type(70), 7);  // FX engine 1, resource 7: taken
  // Cleared before Pump dispatches the answers, so that a set bit 3 proves the answer for the free
  // resource was handled.
  FXResourceMasks[0][0] &= ~(1u << 3);
  ASSERT_TRUE(Pump([] { return (FXResourceMasks[0][0] & (1u << 3)) != 0 && (FXResourceMasks[1][0] & (1u << 7)) == 0; }));
  EXPECT_EQ(sim.FXChannelType(3), 3);
  // The taken resource was not given to the channel, so the simulator keeps type 0 for it.
  EXPECT_EQ(sim.FXChannelType(70), 0);
}

TEST_F(EngineLinkFixture, MeterIntervalStepsUpAndDownWithASlowConsumer) {
  Connect();
  sim.SetMeterBlockWords(50);
  Engine_Reset();
  ASSERT_TRUE(Pump([] { return MeterUpdateInterval == 0.04f; }));
  // A large meter set at a short interval, and a dispatcher that is slow.
  tEngineHeader count = Header(0x0C09, 0, 0);
  Engine_SendIDValue(count, 20000);
  // Screens that are slow to draw their meters: one slow meter in each
  // block the engine sends.
  metertest::tTestMeterSet meters(20000);
  bool slow = true;
  // One slow meter in every 50 gives 400 pauses of at least 1 ms per full set, so drawing a set
  // takes at least 0.4 s against an interval of 0.04 s. The console falls behind and must lengthen
  // the interval.
  for (int m = 0; m < 20000; m += 50)
    meters.Probe(m).OnLevel = [&](int) {
      if (slow) sys::Sleep(1);
    };
  // Compared with >= because the interval may already have gone beyond the first step when it is
  // read.
  ASSERT_TRUE(Pump([] { return MeterUpdateInterval >= 0.08f; }, 20000));
  ASSERT_TRUE(WaitForID(0x0C10, 2));
  // The first 0x0C10 carries the starting rate and the second the first step up, whatever steps
  // follow.
  EXPECT_EQ(ReceivedWithID(0x0C10)[1].Data(0), FloatBits(0.08f));
  // The engine stops the stream, the console catches up and steps down.
  slow = false;
  Engine_SendIDValue(count, 0);
  ASSERT_TRUE(Pump([] { return MeterUpdateInterval == 0.04f; }, 20000));
  ASSERT_TRUE(WaitSim(
      [](const std::vector<SimMessage>& all) {
        // Searches from the newest message back, because the rate that counts is the one sent
        // last; earlier messages may carry 0.04 as well.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
          if (it->ID() == 0x0C10) return it->Data(0) == FloatBits(0.04f);
        return false;
      },
      5000));
  auto rates = ReceivedWithID(0x0C10);
  // At least the starting rate, one step up and the return to 0.04.
  EXPECT_GE(rates.size(), 3u);
  EXPECT_EQ(rates.back().Data(0), FloatBits(0.04f));
  EXPECT_NEAR(sim.MeterInterval(), 0.04f, 1e-6);
}

TEST_F(EngineLinkFixture, LinkRestartsAfterTheEngineComesBackWithoutLossOrDuplicates) {
  Connect();
  Engine_Reset();
  for (uint32_t v = 0; v < 100; ++v) Engine_SendIDValue(Header(0x1021, 0, 0), v);
  ASSERT_TRUE(WaitForID(0x1021, 100));
  server.Stop();
  // Three retries show that the link has noticed the loss, so the values sent next go into its
  // queue and not into the old connection.
  ASSERT_TRUE(Pump([] { return EngineMessengerForm->RetryCount >= 3; }, 10000));
  // Sent while the engine is away: kept for the next connection.
  for (uint32_t v = 100; v < 200; ++v) Engine_SendIDValue(Header(0x1021, 0, 0), v);
  // Drops the values 0 to 99, so that exactly 200 are expected below: 100 to 199 from the queue
  // and 200 to 299 sent after the reconnect.
  sim.ClearReceived();
  ASSERT_TRUE(server.Start(EnginePort, "127.0.0.1"));
  ASSERT_TRUE(Pump([&] { return server.Connections() == 2 && EngineMessengerForm->IsConnected(); }, 10000));
  for (uint32_t v = 200; v < 300; ++v) Engine_SendIDValue(Header(0x1021, 0, 0), v);
  ASSERT_TRUE(WaitForID(0x1021, 200));
  auto got = ReceivedWithID(0x1021);
  ASSERT_EQ(got.size(), 200u);
  for (uint32_t i = 0; i < 200; ++i) EXPECT_EQ(got[i].Data(0), 100 + i);
  // Queued messages keep their numbers, and neither side restarts its numbering on a reconnect, so
  // no gap appears.
  EXPECT_EQ(sim.SequenceGaps(), 0);
  EXPECT_EQ(CountInLog("Client thread unexpectedly terminated - restarting"), 1);
  // 10061 is the Winsock code for a refused connection. It is logged once although the link tried
  // at least three times.
  EXPECT_EQ(CountInLog("Client socket error 10061"), 1);
  EXPECT_EQ(CountInLog("Client connected to engine"), 2);
}

// Index r - 1 holds the delay for RetryCount r. The first ten tries wait 100 ms, the 11th 200 ms
// and the 12th 400 ms; by the 20th the delay is 2000 ms, and it must not shrink on the way.
TEST_F(EngineLinkFixture, RetryDelaysBackOffToTwoSeconds) {
  TEngineMessengerForm form("127.0.0.1", 1);
  form.NormalClose = false;
  std::vector<uint32_t> delays;
  for (int r = 1; r <= 20; ++r) {
    form.RetryCount = r;
    delays.push_back(form.NextRetryDelayMs());
  }
  EXPECT_EQ(delays[0], 100u);
  EXPECT_EQ(delays[9], 100u);
  EXPECT_EQ(delays[10], 200u);
  EXPECT_EQ(delays[11], 400u);
  EXPECT_EQ(delays[19], 2000u);
  EXPECT_TRUE(std::is_sorted(delays.begin(), delays.end()));
  form.FormClose();
}

TEST_F(EngineLinkFixture, ClosingTheLinkStopsWithoutRestartAndDropsLaterWords) {
  Connect();
  StopEngineLink();
  EXPECT_EQ(EngineMessengerForm, nullptr);
  // With the link gone there is no form to queue into; sending must do nothing, and receiving must
  // return 0 and not wait.
  Engine_SendIDValue(Header(0x1021, 0, 0), 1);
  tEngineMessage m;
  EXPECT_EQ(Engine_ReceiveMessage(m), 0);
  // A close that was asked for must not look like a lost thread, which would be restarted.
  EXPECT_EQ(CountInLog("restarting"), 0);
}

TEST_F(EngineLinkFixture, TypedCommandsReachTheEngine) {
  Connect();
  Engine_Reset();
  // The first word has the ID in its upper half, the second the channel above the band, and the
  // rest is data. Text after the semicolon is not sent.
  EXPECT_EQ(Engine_SendTextCommand("0x0B150000 0xC9 1 ; rack data", 0), 0);
  // A dollar sign marks hex just as 0x does, and a tab separates as a space does. 0.5 is sent as
  // float bits, and x stands for the second argument, so the data words are 0x3F000000 and 9.
  EXPECT_EQ(Engine_SendTextCommand("$10210000\t$00070005 0.5 x", 9), 0);
  // The data word is missing: the call returns 6 and sends nothing.
  EXPECT_EQ(Engine_SendTextCommand("0x0B150000 0xC9", 0), 6);
  uint32_t t0 = sys::GetTickCount();
  EXPECT_EQ(Engine_SendTextCommand("P 100", 0), 0);
  // The P command pauses the caller for the given number of milliseconds and sends nothing.
  EXPECT_GE(sys::GetTickCount() - t0, 100u);
  ASSERT_TRUE(WaitForID(0x1021, 1));
  auto rack = ReceivedWithID(0x0B15);
  ASSERT_EQ(rack.size(), 1u);
  EXPECT_EQ(rack[0].Band(), 0xC9);
  EXPECT_EQ(rack[0].Data(0), 1u);
  auto data = ReceivedWithID(0x1021);
  EXPECT_EQ(data[0].N(), 5u);
  EXPECT_EQ(data[0].Band(), 5);
  EXPECT_EQ(data[0].Channel(), 7);
  EXPECT_EQ(data[0].Data(0), FloatBits(0.5f));
  EXPECT_EQ(data[0].Data(1), 9u);
  // The reset and the two valid commands; the 0x0C10 messages are added because their number
  // depends on timing.
  EXPECT_EQ(sim.ReceivedCount(), 3u + ReceivedWithID(0x0C10).size());
}

// ---- Bad input from the engine: never a crash, never a block ----

TEST_F(EngineLinkFixture, TruncatedWordWaitsForItsLastBytes) {
  Connect();
  auto msg = enginesim::BuildMessage(0, 1, 0x0012, 0, 0, {33});
  std::vector<uint8_t> bytes;
  for (uint32_t w : msg)
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
  // Six bytes are one whole word and half of the next. Only whole words move into the form's
  // buffer, so InBufferIndex stands at 1 until the next two bytes complete the second word.
  sim.InjectRaw(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6));
  ASSERT_TRUE(Pump([] { return EngineMessengerForm->InBufferIndex == 1; }));
  EXPECT_EQ(EngineMessengerForm->InputQueued(), 1);  // the 2 bytes stay with the thread
  sim.InjectRaw(std::vector<uint8_t>(bytes.begin() + 6, bytes.begin() + 8));
  ASSERT_TRUE(Pump([] { return EngineMessengerForm->InBufferIndex == 2; }));
  sim.InjectRaw(std::vector<uint8_t>(bytes.begin() + 8, bytes.end()));
  ASSERT_TRUE(Pump([] { return EngineStatusCounter == 33; }));
}

TEST_F(EngineLinkFixture, WrongMarkerBadChecksumAndOverlongCountAreSkipped) {
  Connect();
  auto wrongMarker = enginesim::BuildMessage(0, 1, 0x0012, 0, 0, {10});
  wrongMarker[0] = (wrongMarker[0] & 0xFFFF) | 0xFFA60000u;
  wrongMarker.back() = 0;
  // The checksum is worked out again over the changed words, so the marker is the only thing wrong
  // with this message.
  for (size_t i = 0; i + 1 < wrongMarker.size(); ++i) wrongMarker.back() += wrongMarker[i];
  sim.InjectRawWords(wrongMarker);
  sim.CorruptNextChecksum();
  sim.Send(0, 0x0012, 0, 0, {11});
  // A count of 255: taken out, reported, not processed.
  std::vector<uint32_t> data(252, 0);
  data[0] = 12;
  auto overlong = enginesim::BuildMessage(0, 3, 0x0012, 0, 0, data);
  sim.InjectRawWords(overlong);
  sim.Send(0, 0x0012, 0, 0, {13});
  ASSERT_TRUE(Pump([] { return EngineStatusCounter == 13; }));
  EXPECT_EQ(CountInLog("** Error: Engine_ReceiveMessage length = 256"), 1);
  // Five words with the wrong marker and five with the bad checksum are discarded together. The
  // total after "of" is left out because it depends on how much had arrived by then.
  EXPECT_EQ(CountInLog("Engine Rx data error: discarded first 10 words of"), 1);
}

TEST_F(EngineLinkFixture, HugeCountWithoutItsWordsDoesNotHoldBackLaterMessages) {
  Connect();
  // A marker word claiming 200 words, then a valid message: the scanner
  // finds the message behind the false start.
  sim.InjectRawWords({0xFFA500C8u});
  sim.Send(0, 0x0012, 0, 0, {21});
  ASSERT_TRUE(Pump([] { return EngineStatusCounter == 21; }));
}

TEST_F(EngineLinkFixture, FloodIsBoundedAndNeverBlocksTheService) {
  EngineInBufferLimit = 256 * 1024;
  // Set up before the link starts, so that it is there for the first overload report.
  testsupport::tOverloadWindow overloads;
  Connect();
  // 4 MiB of garbage and messages, far more than the input limit.
  for (int i = 0; i < 8; ++i) {
    sim.InjectGarbage(60000);
    for (int k = 0; k < 2000; ++k) sim.Send(0, 0x0B15, 1, 0, {static_cast<uint32_t>(k)});
  }
  sim.Send(0, 0x0012, 0, 0, {99});
  // Let it all arrive before the console reads any of it.
  const uint32_t total = 8 * (60000 * 4 + 2000 * 20) + 20;
  ASSERT_TRUE(sys::RunUntil([] { return EngineMessengerForm->ClientThread &&
                                        EngineMessengerForm->ClientThread->RxCount.load() >= total; }, 20000));
  // The longest single Engine_ServiceReceive call measured below. It shows that the work is split
  // over many calls and does not keep the GUI loop waiting.
  uint32_t longest = 0;
  bool done = Pump(
      [&] {
        uint32_t t0 = sys::GetTickCount();
        Engine_ServiceReceive();
        longest = std::max(longest, sys::GetTickCount() - t0);
        return EngineStatusCounter == 99;
      },
      20000);
  EXPECT_TRUE(done);
  EXPECT_LT(longest, 1000u);  // the 40 ms budget and one buffer's worth, never the whole flood
  // Lets the overload messages reach the window before they are counted.
  sys::ProcessMessages();
  EXPECT_EQ(overloads.Count(tClientThread::InBufferOverloadCode), 1);  // once until re-armed
  EXPECT_LE(static_cast<size_t>(EngineMessengerForm->InBufferIndex) * 4, EngineInBufferLimit);
}

TEST_F(EngineLinkFixture, OutputLimitDropsOldestWholeMessages) {
  // The limit is in bytes. A message here is 20 bytes, so at most 204 whole ones fit (4080 bytes)
  // of the 1000 sent.
  EngineOutBufferLimit = 4096;
  testsupport::tOverloadWindow overloads;
  // No engine: everything stays queued.
  server.Stop();
  // Connect would fail here, as it waits for a connection that cannot come about.
  StartEngineLink();
  Engine_Reset();
  for (uint32_t v = 0; v < 1000; ++v) Engine_SendIDValue(Header(0x1021, 0, 0), v);
  sys::ProcessMessages();
  EXPECT_EQ(overloads.Count(tClientThread::OutBufferOverloadCode), 1);  // once until re-armed
  EXPECT_LE(EngineMessengerForm->OutputQueued() * 4, 4096);
  EXPECT_EQ(EngineMessengerForm->OutputQueued() % 5, 0);  // whole 5-word messages only
  // What is left is the newest, whole and in order.
  ASSERT_TRUE(server.Start(EnginePort, "127.0.0.1"));
  ASSERT_TRUE(Pump([&] { return EngineMessengerForm->IsConnected(); }, 10000));
  // The newest message (999) arrives; meanwhile the meter rate took a slot.
  ASSERT_TRUE(WaitSim([](const std::vector<SimMessage>& all) {
    return std::any_of(all.begin(), all.end(), [](const SimMessage& m) { return m.ID() == 0x1021 && m.Data(0) == 999; });
  }));
  auto got = ReceivedWithID(0x1021);
  // The lower bound leaves room for a few other messages, such as the reset or the meter rate,
  // that share the queue.
  EXPECT_GE(got.size(), 200u);
  EXPECT_LE(got.size(), 204u);
  EXPECT_EQ(got.back().Data(0), 999u);
  // Values that rise by one show that only the front of the queue was dropped and nothing from its
  // middle.
  for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].Data(0), got[i - 1].Data(0) + 1);
  // A message cut in two by the limit would reach the simulator as garbage words.
  EXPECT_EQ(sim.GarbageWords(), 0u);
}

TEST_F(EngineLinkFixture, StopWhileTheLinkWaitsForTheGUIThread) {
  StartEngineLink();
  // The client thread is connected and waits for the GUI thread to take
  // its connect event, which never comes before the stop.
  for (int i = 0; i < 5000 && !server.ClientConnected(); ++i) sys::Sleep(1);
  ASSERT_TRUE(server.ClientConnected());
  uint32_t t0 = sys::GetTickCount();
  StopEngineLink();
  // The stop must release the waiting client thread itself; joining it without that would leave
  // both threads waiting for each other.
  EXPECT_LT(sys::GetTickCount() - t0, 2000u);
}

TEST_F(EngineLinkFixture, OfflineEngineStillGetsSystemAndMeterMessages) {
  Connect();
  Engine_Reset();
  EngineOffline = true;
  Engine_SendIDValue(Header(0x1021, 0, 0), 1);  // dropped
  Engine_SendIDValue(Header(0x0C09, 0, 0), 2);
  Engine_SendIDValue(Header(0x0019, 0, 0), 3);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  Engine_SendData(Header(0x0B30, 0, 0), bytes, 4, false);  // dropped
  // The last argument lets this message through while the engine is offline; the same call with
  // false above is dropped.
  Engine_SendData(Header(0x0B31, 0, 0), bytes, 4, true);
  // Engine_SendValue passes the message on even when offline, unlike Engine_SendIDValue with an
  // ordinary ID. As the last message sent, it also shows that the ones before it have arrived.
  Engine_SendValue(0, Header(0x1022, 0, 0), 4);
  EngineOffline = false;
  ASSERT_TRUE(WaitForID(0x1022, 1));
  std::vector<uint16_t> ids;
  for (auto& m : sim.Received())
    if (m.ID() != 0x0C10) ids.push_back(m.ID());
  EXPECT_EQ(ids, (std::vector<uint16_t>{0x0015, 0x0C09, 0x0019, 0x0B31, 0x1022}));
}

TEST_F(EngineLinkFixture, DiscardedWordsAreLoggedShortly) {
  Connect();
  sim.InjectGarbage(1000);
  sim.Send(0, 0x0012, 0, 0, {5});
  ASSERT_TRUE(Pump([] { return EngineStatusCounter == 5; }));
  std::string log = LogText();
  // 1000 garbage words and the five of the status message.
  size_t at = log.find("** EngineMessenger Rx data error: discarded first 1000 words of 1005:");
  ASSERT_NE(at, std::string::npos);
  std::string line = log.substr(at, log.find('\n', at) - at);
  // Written out at eight digits and a space each, 1000 words would take 9000 characters, so the
  // list has to be cut, which the closing dots show.
  EXPECT_LT(line.size(), 800u);
  EXPECT_EQ(line.substr(line.size() - 4), " ...");
}

TEST_F(EngineLinkFixture, ADownLinkIsLoggedOnceWithSparseReminders) {
  Connect();
  EngineMessengerForm->ReminderIntervalMs = 300;
  server.Stop();
  uint32_t t0 = sys::GetTickCount();
  ASSERT_TRUE(Pump([] { return EngineMessengerForm->RetryCount >= 12; }, 10000));
  uint32_t down = sys::GetTickCount() - t0;
  EXPECT_EQ(CountInLog("Client disconnected from engine"), 1);
  EXPECT_EQ(CountInLog("Client thread unexpectedly terminated - restarting"), 1);
  EXPECT_EQ(CountInLog("Client socket error"), 1);
  int reminders = CountInLog("Engine link still down after");
  EXPECT_GE(reminders, 1);
  // At most one reminder per 300 ms, plus one for rounding: a link that was down for 1500 ms may
  // have logged up to 6.
  EXPECT_LE(reminders, static_cast<int>(down / 300) + 1);
}

TEST_F(EngineLinkFixture, TheLinkWindowKeepsItsNewestLinesOnlyAndRawLoggingStillStopsAtItsLimit) {
  Connect();
  // An engine that comes and goes for weeks: every event adds a line.
  const size_t events = TEngineMessengerForm::MemoLines + 500;
  // Calls the event handler directly, which adds the line without a real disconnect and so fills
  // the window quickly.
  for (size_t i = 0; i < events; ++i) EngineMessengerForm->ClientThreadDisconnect();
  auto& memo = EngineMessengerForm->MessageMemo;
  EXPECT_EQ(memo.size(), TEngineMessengerForm::MemoLines);
  EXPECT_EQ(memo.back(), "Client disconnected from engine");

  // "Log Raw" with a full window: the next words received are logged and
  // logging stops by itself, the window still within its bound.
  EngineMessengerForm->LoggingCheckBox = true;
  sim.Send(0, 0x0012, 0, 0, {7});
  ASSERT_TRUE(Pump([] { return EngineStatusCounter == 7; }));
  EXPECT_FALSE(EngineMessengerForm->LoggingCheckBox);
  EXPECT_EQ(memo.size(), TEngineMessengerForm::MemoLines);
  // rfind with position 0 matches only at the start of the line, so the newest line is one logged
  // for received words.
  EXPECT_EQ(memo.back().rfind(" in: ", 0), 0u);
}

TEST_F(EngineLinkFixture, DisconnectInTheMiddleOfAMessage) {
  Connect();
  auto msg = enginesim::BuildMessage(0, 1, 0x0012, 0, 0, {6});
  std::vector<uint8_t> bytes;
  for (uint32_t w : msg)
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
  // Ten bytes are two whole words and half of a third. The two words reach the form's buffer; the
  // odd bytes must not survive the disconnect, or they would shift everything the new connection
  // brings.
  sim.InjectRaw(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10));
  ASSERT_TRUE(Pump([] { return EngineMessengerForm->InBufferIndex == 2; }));
  sim.RequestDisconnect();
  ASSERT_TRUE(Pump([&] { return server.Connections() == 2 && EngineMessengerForm->IsConnected(); }, 10000));
  // The half message is dropped as garbage; the stream is word aligned again.
  sim.Send(0, 0x0012, 0, 0, {7});
  ASSERT_TRUE(Pump([] { return EngineStatusCounter == 7; }));
  // The two old words stand in front of the five of the new message, which makes 7.
  EXPECT_EQ(CountInLog("Engine Rx data error: discarded first 2 words of 7"), 1);
}

// ---- A byte too many on the link: the console hears the engine again ----

namespace {
// Splits words into bytes, low byte first as on the wire, so that a test can cut or shift the
// stream at any byte.
std::vector<uint8_t> StreamBytes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words)
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
  return bytes;
}
}  // namespace

TEST_F(EngineLinkFixture, StrayBytesPutTheStreamBackInStepAtTheNextMessage) {
  Connect();
  // Each round moves the stream further off its word step: 1, 3 and 2
  // bytes off in the end.
  for (uint32_t stray = 1; stray <= 3; ++stray) {
    SCOPED_TRACE(stray);
    const int before = CountInLog("Engine Rx data error");
    const uint32_t t0 = sys::GetTickCount();
    // The offsets add up over the rounds: 1, then 1 + 2 = 3, then 3 + 3 = 6, which is 2 past a
    // word boundary.
    sim.InjectRaw(std::vector<uint8_t>(stray, 0x5A));
    // Three messages behind the stray bytes, each leaving its own mark.
    sim.Send(0, 0x0026, 0, 0, {stray});
    sim.Send(0, 0x000E, 0, 0, {stray});
    // The value differs from round to round, so a counter left from the round before cannot end
    // the wait early.
    sim.Send(0, 0x0012, 0, 0, {100 + stray});
    ASSERT_TRUE(Pump([&] { return EngineStatusCounter == static_cast<int32_t>(100 + stray); }));
    EXPECT_LT(sys::GetTickCount() - t0, 1000u);
    // The first message behind the stray bytes sets EngineCodeType and the second
    // EngineMADIDetected, so both checks together show that neither was lost while the stream was
    // brought back in step.
    EXPECT_EQ(EngineCodeType, stray);
    EXPECT_EQ(EngineMADIDetected, stray);
    EXPECT_EQ(CountInLog("Engine Rx data error"), before + 1);
    EXPECT_EQ(CountInLog("Engine Rx data error: discarded first " + std::to_string(stray) + " bytes of "), 1);
  }
  // Heard on the same connection, nothing reopened.
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(CountInLog("Client connected to engine"), 1);
}

TEST_F(EngineLinkFixture, AStrayByteInsideAMessageLosesOnlyThatMessage) {
  Connect();
  auto bytes = StreamBytes(enginesim::BuildMessage(0, 1, 0x0026, 0, 0, {7}));
  // Offset 6 is the middle of the second word. The rest of this message and all that follows is
  // now one byte late, so the console must find its step again at the next message.
  bytes.insert(bytes.begin() + 6, 0x33);
  sim.InjectRaw(bytes);
  sim.Send(0, 0x000E, 0, 0, {8});
  sim.Send(0, 0x0012, 0, 0, {9});
  ASSERT_TRUE(Pump([] { return EngineStatusCounter == 9; }, 1000));
  EXPECT_EQ(EngineMADIDetected, 8);
  // Still zero, so the damaged message was not processed with shifted contents.
  EXPECT_EQ(EngineCodeType, 0);
  EXPECT_EQ(CountInLog("Engine Rx data error"), 1);
}

TEST_F(EngineLinkFixture, AMessageArrivingInPiecesAfterAStrayByteIsHeardWhole) {
  Connect();
  auto first = StreamBytes(enginesim::BuildMessage(0, 1, 0x0012, 0, 0, {11}));
  auto second = StreamBytes(enginesim::BuildMessage(0, 2, 0x0012, 0, 0, {12}));
  std::vector<uint8_t> head;
  head.reserve(1 + first.size() + 7);
  head.push_back(0x01);
  head.insert(head.end(), first.begin(), first.end());
  // Only 7 of the second message's 20 bytes go along, which ends inside a word once the stray byte
  // is accounted for.
  head.insert(head.end(), second.begin(), second.begin() + 7);
  sim.InjectRaw(head);
  ASSERT_TRUE(Pump([] { return EngineStatusCounter == 11; }, 1000));
  // The rest comes in pieces that split words; each is taken before the
  // next is sent.
  uint32_t received = EngineMessengerForm->ClientThread->RxCount.load();
  // The pieces are the bytes 7 to 11, 12 to 16 and 17 to 19. Words start at 8, 12 and 16, so the
  // link has to join words from parts while it keeps its shifted step.
  for (size_t at = 7; at < second.size(); at += 5) {
    const size_t end = std::min(at + 5, second.size());
    sim.InjectRaw(std::vector<uint8_t>(second.begin() + static_cast<long>(at), second.begin() + static_cast<long>(end)));
    received += static_cast<uint32_t>(end - at);
    ASSERT_TRUE(Pump([&] { return EngineMessengerForm->ClientThread->RxCount.load() >= received; }, 1000));
  }
  ASSERT_TRUE(Pump([] { return EngineStatusCounter == 12; }, 1000));
  // One entry for the stray byte and none for the pieces: once found, the new step holds for the
  // messages that follow.
  EXPECT_EQ(CountInLog("Engine Rx data error"), 1);
  // Both messages were taken out whole and no word is left over in the buffer.
  EXPECT_EQ(EngineMessengerForm->InBufferIndex, 0);
}
