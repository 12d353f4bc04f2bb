// The card-slot bridges: TCP ports 52001 and 52002 to the two UARTs,
// pseudo-terminals standing in for the UARTs.
#include "HostProcess.h"

#include <gtest/gtest.h>

#include <termios.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace tr7test;

namespace {

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(first + i * 7);
  return out;
}

}  // namespace

TEST(Tr7EHABridges, BytesPassBothWaysUnchangedOnBothSlots) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  for (int slot : {1, 2}) {
    Client card(host.port(52000 + slot));
    ASSERT_TRUE(card.ok());
    // Every byte value, including the ones a terminal would otherwise act on.
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    card.send_bytes(all);
    EXPECT_EQ(host.uart(slot).read_bytes(all.size()), all) << "slot " << slot;
    auto back = Bytes(1000, static_cast<std::uint8_t>(slot));
    host.uart(slot).write_bytes(back);
    EXPECT_EQ(card.read_bytes(back.size()), back) << "slot " << slot;
  }
}

TEST(Tr7EHABridges, UartIsSetToRawBytesAt115200) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  int fd = ::open(host.uart(1).slave_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), 0u);
  EXPECT_EQ(t.c_lflag & (ISIG | ICANON | ECHO | ECHOE), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(Tr7EHABridges, CardBytesGoOutInBatchesOfAtMost120InOrder) {
  HostProcess host({.args = {"--v=3"}});
  ASSERT_TRUE(host.start());
  // Queued while nobody is connected, so that the sender finds all at once.
  auto bytes = Bytes(250, 3);
  host.uart(2).write_bytes(bytes);
  ASSERT_TRUE(host.uart(2).wait_drained());
  Client card(host.port(52002));
  ASSERT_TRUE(card.ok());
  EXPECT_EQ(card.read_bytes(bytes.size()), bytes);
  // The sender logs each byte with its place in the batch.
  ASSERT_TRUE(host.wait_for_log(std::to_string(host.port(52002)) + " TCP Send] : Len : 119 "));
  std::string log = host.log_text();
  EXPECT_EQ(log.find("Len : 120 "), std::string::npos);
  std::size_t batchStarts = 0;
  for (std::size_t at = 0; (at = log.find("Send] : Len : 0 ", at)) != std::string::npos; ++at)
    ++batchStarts;
  EXPECT_GE(batchStarts, 3u);
}

TEST(Tr7EHABridges, ClientThatLeavesIsReplacedAndCardBytesWait) {
  HostProcess host({.args = {"--v=1"}});
  ASSERT_TRUE(host.start());
  {
    Client first(host.port(52001));
    ASSERT_TRUE(first.ok());
    first.send_bytes({1, 2, 3});
    EXPECT_EQ(host.uart(1).read_bytes(3), (std::vector<std::uint8_t>{1, 2, 3}));
  }
  ASSERT_TRUE(host.wait_for_log("Resetting TCP connection."));
  // Bytes from the card while nobody is connected go to the next client.
  auto waiting = Bytes(300, 9);
  host.uart(1).write_bytes(waiting);
  ASSERT_TRUE(host.uart(1).wait_drained());
  Client second(host.port(52001));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.read_bytes(waiting.size()), waiting);
  second.send_bytes({4, 5});
  EXPECT_EQ(host.uart(1).read_bytes(2), (std::vector<std::uint8_t>{4, 5}));
}

TEST(Tr7EHABridges, MissingUartIsReportedAndTheLinkStillAcceptsClients) {
  HostProcess host({.uart1 = false});
  ASSERT_TRUE(host.start());
  EXPECT_NE(host.stdout_text().find(
                "Error - Unable to open UART.  Ensure it is not in use by another application"),
            std::string::npos);
  Client card(host.port(52002));
  ASSERT_TRUE(card.ok());
  card.send_bytes({1, 2, 3});  // lost: nothing to write them to
  // The other slot is unaffected.
  Client other(host.port(52001));
  ASSERT_TRUE(other.ok());
  other.send_bytes({7});
  EXPECT_EQ(host.uart(1).read_bytes(1), std::vector<std::uint8_t>{7});
}

TEST(Tr7EHABridges, SlowClientGetsEveryByteOnceAndInOrder) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  Client card(host.port(52001));
  ASSERT_TRUE(card.ok());
  // More than the socket buffers hold: the non-blocking sends are refused or
  // taken partly while the client does not read, and go on where they stopped.
  std::vector<std::uint8_t> bytes(4 << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + (i >> 13));
  std::thread writer([&] { host.uart(1).write_bytes(bytes); });
  writer.join();
  // Bounds wide enough for a sanitizer build on a busy machine, where the
  // four megabytes take tens of seconds.
  ASSERT_TRUE(host.uart(1).wait_drained(30s));
  EXPECT_TRUE(card.read_bytes(bytes.size(), 90s) == bytes);
  EXPECT_TRUE(card.read_bytes(1, 100ms).empty());
}

TEST(Tr7EHABridges, HungUpUartLeavesItsReceiverAsleep) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  Client card(host.port(52001));
  ASSERT_TRUE(card.ok());
  host.uart(1).write_bytes({9});
  ASSERT_EQ(card.read_bytes(1), std::vector<std::uint8_t>{9});

  // The card's UART goes away; the program keeps running.
  host.uart(1).hang_up();
  std::this_thread::sleep_for(50ms);
  const auto before = host.thread_cpu("KCI_Receiver");
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(600ms);
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  const auto used = host.thread_cpu("KCI_Receiver") - before;
  // A receiver that spins on the hang-up takes a whole core.
  EXPECT_LT(used.count(), wall.count() / 5) << used.count() << " ms of CPU in " << wall.count() << " ms";
  EXPECT_TRUE(host.running());
  // The other slot still passes bytes.
  Client other(host.port(52002));
  ASSERT_TRUE(other.ok());
  host.uart(2).write_bytes({7});
  EXPECT_EQ(other.read_bytes(1), std::vector<std::uint8_t>{7});
}

// The card restarts: its end of the UART goes and a new one comes at the same
// path. The bridge comes back by itself, the UART set as at the start.
TEST(Tr7EHABridges, UartThatHangsUpIsOpenedAgainAndSetUp) {
  HostProcess host({.args = {"--v=1"}});
  ASSERT_TRUE(host.start());
  Client card(host.port(52001));
  ASSERT_TRUE(card.ok());
  host.uart(1).hang_up();
  EXPECT_TRUE(host.wait_for_log("hung up", 2s));
  host.renew_uart(1);
  EXPECT_TRUE(host.wait_for_log("opened again after"));
  host.uart(1).write_bytes({1, 2, 3});
  EXPECT_EQ(card.read_bytes(3), (std::vector<std::uint8_t>{1, 2, 3}));
  card.send_bytes({4, 5});
  EXPECT_EQ(host.uart(1).read_bytes(2), (std::vector<std::uint8_t>{4, 5}));

  int fd = ::open(host.uart(1).slave_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);

  // One line per outage.
  const std::string log = host.log_text();
  EXPECT_EQ(log.find("hung up"), log.rfind("hung up"));
}

TEST(Tr7EHABridges, UartMissingAtTheStartIsOpenedWhenItComes) {
  HostProcess host({.uart1 = false});
  ASSERT_TRUE(host.start());
  Client card(host.port(52002));
  ASSERT_TRUE(card.ok());
  host.renew_uart(2);
  ASSERT_TRUE(host.wait_for_log("opened after"));
  card.send_bytes({6, 7});
  EXPECT_EQ(host.uart(2).read_bytes(2), (std::vector<std::uint8_t>{6, 7}));
}
