// tComPort against a pseudo-terminal: the test plays the device on the
// master side while the port's own thread serves the slave side.
#include "core/lib/ComPorts.h"

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/lib/Exceptions.h"
#include "core/lib/FiFo.h"
#include "core/lib/Log.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"

namespace {

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class ComPortFixture : public ::testing::Test {
protected:
  static constexpr int kCom = 41;
  void SetUp() override { serial::SetComDevice(kCom, pty.SlavePath()); }
  void TearDown() override { serial::ClearComDevices(); }

  // Reads what the port wrote until count bytes arrived (bounded).
  std::vector<uint8_t> ReadWire(size_t count, int timeoutMs = 3000) {
    std::vector<uint8_t> got;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && Clock::now() < end) {
      if (!pty.WaitReadable(20)) continue;
      uint8_t buf[4096];
      const int n = pty.Read(buf, sizeof buf);
      if (n > 0) got.insert(got.end(), buf, buf + n);
    }
    return got;
  }

  // Waits until the port has count received bytes queued.
  bool WaitReceived(tComPort& port, int count, int timeoutMs = 3000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (port.ReceivingCount() < count && Clock::now() < end) sys::Sleep(1);
    return port.ReceivingCount() >= count;
  }

  serial::TPseudoTerminal pty;
};

}  // namespace

TEST_F(ComPortFixture, OpenFailureRaisesWithThePortNumber) {
  serial::SetComDevice(42, "/dev/does-not-exist");
  try {
    tComPort p(42, 9600, false);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Cannot open ComPort 42");
  }
}

TEST_F(ComPortFixture, QueuedBytesReachTheWireInOrder) {
  tComPort port(kCom, 102400, true);
  std::vector<uint8_t> data;
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<uint8_t>(i * 7));
  ASSERT_EQ(port.Send(data.data(), 600), 600);
  ASSERT_EQ(port.Send(data.data() + 600, 400), 400);
  EXPECT_EQ(ReadWire(1000), data);
  EXPECT_EQ(port.SendString("AB\x01"), 3);
  EXPECT_EQ(ReadWire(3), (std::vector<uint8_t>{'A', 'B', 1}));
}

TEST_F(ComPortFixture, ReceivedBytesWaitInTheInputQueue) {
  tComPort port(kCom, 102400, false);
  const uint8_t in[5] = {0xAA, 3, 5, 1, 9};
  ASSERT_TRUE(pty.WriteAll(in, 5, 1000));
  ASSERT_TRUE(WaitReceived(port, 5));
  uint8_t b = 0;
  ASSERT_TRUE(port.PeekNextByte(b));
  EXPECT_EQ(b, 0xAA);
  EXPECT_EQ(port.ReceivingCount(), 5);  // peeking took nothing
  uint8_t buf[8] = {0};
  EXPECT_EQ(port.Receive(buf, 2), 2);
  EXPECT_EQ(buf[0], 0xAA);
  EXPECT_EQ(buf[1], 3);
  EXPECT_EQ(port.Receive(buf, 8), 3);
  EXPECT_EQ(port.Receive(buf, 8), 0);  // nothing waits: no blocking
  EXPECT_FALSE(port.PeekNextByte(b));
}

TEST_F(ComPortFixture, SendOfNothingOrLessGivesZero) {
  tComPort port(kCom, 9600, false);
  uint8_t b = 1;
  EXPECT_EQ(port.Send(&b, 0), 0);
  EXPECT_EQ(port.Send(&b, -5), 0);
  EXPECT_EQ(port.SendingCount(), 0);
}

TEST_F(ComPortFixture, SendIsAllOrNoneAndWaitsAboutATenthOfASecondForRoom) {
  tComPort port(kCom, 9600, false);
  std::vector<uint8_t> big(4096, 0x5A);
  // 4096 bytes never fit in a queue of 4096 with one slot free.
  const auto start = Clock::now();
  EXPECT_EQ(port.Send(big.data(), 4096), 0);
  EXPECT_GE(ElapsedMs(start), 90);
  EXPECT_EQ(port.SendingCount(), 0);  // nothing of it was queued
  // 4095 bytes into the empty queue go as one block.
  EXPECT_EQ(port.Send(big.data(), 4095), 4095);
  EXPECT_EQ(ReadWire(4095), std::vector<uint8_t>(4095, 0x5A));
}

TEST_F(ComPortFixture, TrySendDoesNotWait) {
  tComPort port(kCom, 9600, false);
  std::vector<uint8_t> big(4096, 1);
  const auto start = Clock::now();
  EXPECT_EQ(port.TrySend(big.data(), 4096), 0);
  EXPECT_LT(ElapsedMs(start), 90);  // the waiting Send takes 100 ms
}

TEST_F(ComPortFixture, RetrieveOutputQueueTakesBackUnsentBytes) {
  tComPort port(kCom, 9600, false);
  // Stop the thread taking bytes, then queue: everything is still there.
  port.ComThread().SuspendTransmit = true;
  port.ComThread().SetTransmitReady();
  const auto end = Clock::now() + std::chrono::seconds(3);
  while (!port.ComThread().TransmitSuspended.load() && Clock::now() < end) sys::Sleep(1);
  ASSERT_TRUE(port.ComThread().TransmitSuspended.load());
  const uint8_t msg[4] = {1, 2, 3, 4};
  ASSERT_EQ(port.Send(msg, 4), 4);
  uint8_t back[8] = {0};
  EXPECT_EQ(port.RetrieveOutputQueue(back, 3), 3);
  EXPECT_EQ(back[0], 1);
  EXPECT_EQ(back[2], 3);
  EXPECT_FALSE(port.ComThread().SuspendTransmit.load());
  EXPECT_EQ(ReadWire(1), std::vector<uint8_t>{4});
}

TEST_F(ComPortFixture, ClearOutputQueueDropsQueuedBytes) {
  tComPort port(kCom, 9600, false);
  port.ComThread().SuspendTransmit = true;
  port.ComThread().SetTransmitReady();
  const auto end = Clock::now() + std::chrono::seconds(3);
  while (!port.ComThread().TransmitSuspended.load() && Clock::now() < end) sys::Sleep(1);
  const uint8_t msg[3] = {7, 8, 9};
  ASSERT_EQ(port.Send(msg, 3), 3);
  port.ClearOutputQueue();
  EXPECT_EQ(port.SendingCount(), 0);
  port.ComThread().SuspendTransmit = false;
  const uint8_t next = 0x42;
  ASSERT_EQ(port.Send(&next, 1), 1);
  EXPECT_EQ(ReadWire(1), std::vector<uint8_t>{0x42});
}

TEST_F(ComPortFixture, ClearInputQueueDropsReceivedBytes) {
  tComPort port(kCom, 9600, false);
  const uint8_t in[3] = {1, 2, 3};
  ASSERT_TRUE(pty.WriteAll(in, 3, 1000));
  ASSERT_TRUE(WaitReceived(port, 3));
  port.ClearInputQueue();
  EXPECT_EQ(port.ReceivingCount(), 0);
}

TEST_F(ComPortFixture, AFullInputQueueDropsTheByteAndReportsIt) {
  tComPort port(kCom, 9600, false);
  std::vector<std::string> reports;
  port.SetErrorMessage([&](const std::string& t) { reports.push_back(t); });
  std::vector<uint8_t> flood(4096);
  for (size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(pty.WriteAll(flood.data(), 4096, 2000));
  // The report is handed to this thread synchronously: run its loop.
  ASSERT_TRUE(sys::RunUntil([&] { return !reports.empty(); }, 5000));
  EXPECT_EQ(reports[0], "COM41 Rx error: input queue locked or overflowed");
  EXPECT_EQ(port.ReceivingCount(), 4095);
  std::vector<uint8_t> got(4095);
  ASSERT_EQ(port.Receive(got.data(), 4095), 4095);
  EXPECT_EQ(got, std::vector<uint8_t>(flood.begin(), flood.begin() + 4095));  // the last byte was dropped
  EXPECT_EQ(port.ReceiveSpaceUsed(), 0);
}

TEST_F(ComPortFixture, ReportsGoToMessageProcWithoutAProcedureOfTheirOwn) {
  std::vector<std::string> shown;
  TMessageProc saved = MessageProc;
  MessageProc = [&](const std::string& t) { shown.push_back(t); };
  {
    tComPort port(kCom, 9600, false);
    std::vector<uint8_t> flood(4096, 1);
    ASSERT_TRUE(pty.WriteAll(flood.data(), 4096, 2000));
    EXPECT_TRUE(sys::RunUntil([&] { return !shown.empty(); }, 5000));
  }
  MessageProc = saved;
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], "COM41 Rx error: input queue locked or overflowed");
}

TEST_F(ComPortFixture, DestroyingAnIdlePortReturnsPromptly) {
  auto port = std::make_unique<tComPort>(kCom, 9600, false);
  sys::Sleep(5);  // let the thread settle into its wait
  const auto start = Clock::now();
  port.reset();
  EXPECT_LT(ElapsedMs(start), 1000);
  // The device is free again.
  EXPECT_NO_THROW(tComPort again(kCom, 9600, false));
}

TEST_F(ComPortFixture, DestroyWhileTheThreadWaitsToReportDoesNotHang) {
  auto port = std::make_unique<tComPort>(kCom, 9600, false);
  std::vector<uint8_t> flood(4096, 1);
  ASSERT_TRUE(pty.WriteAll(flood.data(), 4096, 2000));
  // Give the thread time to fill the queue and block in its report, which
  // this thread does not serve until it destroys the port.
  sys::Sleep(300);
  const auto start = Clock::now();
  port.reset();
  EXPECT_LT(ElapsedMs(start), 3000);
}

TEST_F(ComPortFixture, ToggleDTRLeavesThePortWorking) {
  tComPort port(kCom, 9600, false);
  port.ToggleDTR();
  const uint8_t b = 0x11;
  ASSERT_EQ(port.Send(&b, 1), 1);
  EXPECT_EQ(ReadWire(1), std::vector<uint8_t>{0x11});
}

TEST_F(ComPortFixture, DestroyFromAnotherThreadDropsAReportInFlight) {
  auto port = std::make_unique<tComPort>(kCom, 9600, false);
  std::vector<std::string> reports;
  port->SetErrorMessage([&](const std::string& t) { reports.push_back(t); });
  std::vector<uint8_t> flood(4096, 1);
  ASSERT_TRUE(pty.WriteAll(flood.data(), 4096, 2000));
  sys::Sleep(300);  // the thread now waits for this thread to take its report
  const auto start = Clock::now();
  std::thread other([&] { port.reset(); });
  other.join();
  EXPECT_LT(ElapsedMs(start), 3000);
  sys::ProcessMessages();
  EXPECT_TRUE(reports.empty());  // dropped, not delivered late
}

TEST_F(ComPortFixture, HungUpDeviceLeavesTheThreadAsleep) {
  auto port = std::make_unique<tComPort>(kCom, 9600, false);
  std::vector<std::string> reports;
  port->SetErrorMessage([&](const std::string& t) { reports.push_back(t); });
  const uint8_t before = 0x21;
  ASSERT_EQ(port->Send(&before, 1), 1);
  ASSERT_EQ(ReadWire(1), std::vector<uint8_t>{0x21});

  // The far end goes away (an unplugged USB port) while this thread goes on
  // serving its loop and sending now and then.
  pty.HangUp();
  auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  sys::RunUntil([] { return false; }, 50);
  const auto cpuStart = cpu();
  const auto wallStart = Clock::now();
  for (int i = 0; i < 6; ++i) {
    port->Send(&before, 1);
    sys::RunUntil([] { return false; }, 100);
  }
  const double used = std::chrono::duration<double>(cpu() - cpuStart).count();
  const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
  // A thread that spins on the hang-up takes a whole core.
  EXPECT_LT(used, 0.3 * wall) << used << " s of CPU in " << wall << " s";

  const auto start = Clock::now();
  port.reset();
  EXPECT_LT(ElapsedMs(start), 1000);
}
