// The engine host program as the console, the engine and the supervisor see
// it: real process, pseudo-terminal stream device, loopback sockets, named
// pipes, files under its own root folder.
#include "HostProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

using namespace tr7test;

namespace {

std::vector<std::uint32_t> RandomWords(std::size_t n, unsigned seed) {
  std::mt19937 r(seed);
  std::vector<std::uint32_t> out(n);
  for (auto& w : out) w = r();
  return out;
}

const std::vector<std::uint8_t> kDone{0x00, 0x00, 0x00, 0xAC};

std::vector<std::uint8_t> BigEndian(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

std::vector<std::uint32_t> Join(std::initializer_list<std::vector<std::uint32_t>> parts) {
  std::vector<std::uint32_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The message as the replay sends it: the given sequence, checksum renewed.
std::vector<std::uint32_t> Renumbered(std::vector<std::uint32_t> m, std::uint16_t sequence) {
  m[1] = (m[1] & 0xFFFF0000u) | sequence;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < m.size(); ++i) sum += m[i];
  m.back() = sum;
  return m;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 1000 && !FileExists(path); ++i) usleep(5000);
  return FileExists(path);
}

}  // namespace

TEST(Tr7EHAProgram, WordsPassBothWaysUnchangedAndInOrder) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  Client console(host.port(52000));
  ASSERT_TRUE(console.ok());

  // Sent in chunks that cut words apart, so that held-back bytes are joined.
  auto toEngine = RandomWords(3000, 1);
  auto bytes = WordBytes(toEngine);
  for (std::size_t at = 0; at < bytes.size(); at += 7)
    console.send_bytes({bytes.begin() + at, bytes.begin() + std::min(at + 7, bytes.size())});
  EXPECT_EQ(host.stream().read_words(toEngine.size()), toEngine);

  auto toConsole = RandomWords(2000, 2);
  host.stream().write_words(toConsole);
  EXPECT_EQ(console.read_words(toConsole.size()), toConsole);
}

TEST(Tr7EHAProgram, ClientLeavingMidWordDoesNotShiftTheNextClient) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  {
    Client first(host.port(52000));
    ASSERT_TRUE(first.ok());
    first.send_bytes({0x11, 0x22, 0x33, 0x44, 0x55, 0x66});  // one word and a half
    EXPECT_EQ(host.stream().read_words(1), std::vector<std::uint32_t>{0x44332211u});
  }
  Client second(host.port(52000));
  ASSERT_TRUE(second.ok());
  second.send_words({0xCAFEF00Du, 0x01020304u});
  EXPECT_EQ(host.stream().read_words(2), (std::vector<std::uint32_t>{0xCAFEF00Du, 0x01020304u}));
  EXPECT_TRUE(host.stream().quiet_for(100ms));
}

TEST(Tr7EHAProgram, EngineWordsWaitForTheNextConsole) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  auto words = RandomWords(300, 3);
  host.stream().write_words(words);
  ASSERT_TRUE(host.stream().wait_drained());  // taken before anyone connects
  Client console(host.port(52000));
  ASSERT_TRUE(console.ok());
  EXPECT_EQ(console.read_words(words.size()), words);
}

// A console that crashed, or whose connection went silent, must not keep the
// next one out: the newest connection from an allowed peer takes the port.
TEST(Tr7EHAProgram, NewConnectionTakesThePortFromTheOldOne) {
  HostProcess host({.args = {"--v=1"}, .env = {{"TR7EHA_ALLOW", "127.0.0.1,127.0.0.2"}}});
  ASSERT_TRUE(host.start());
  Client first(host.port(52000));
  ASSERT_TRUE(first.ok());
  first.send_words({1});
  ASSERT_EQ(host.stream().read_words(1), std::vector<std::uint32_t>{1});

  // The first stays connected and silent.
  Client second(host.port(52000), "127.0.0.2", 2s);
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(first.closed_within(2s));
  EXPECT_TRUE(host.wait_for_log("New TCP connection from 127.0.0.2 on port " +
                                std::to_string(host.port(52000)) +
                                ": the connection from 127.0.0.1 is closed"));
  second.send_words({2});
  EXPECT_EQ(host.stream().read_words(1), std::vector<std::uint32_t>{2});
  host.stream().write_words({0xE2});
  EXPECT_EQ(second.read_words(1), std::vector<std::uint32_t>{0xE2});

  // The card-slot ports behave the same.
  for (int port : {52001, 52002}) {
    Client old(host.port(port));
    ASSERT_TRUE(old.ok());
    Client fresh(host.port(port), "127.0.0.1", 2s);
    ASSERT_TRUE(fresh.ok());
    EXPECT_TRUE(old.closed_within(2s)) << port;
    fresh.send_bytes({0x5A});
    EXPECT_EQ(host.uart(port - 52000).read_bytes(1), std::vector<std::uint8_t>{0x5A}) << port;
  }
  // The console link was left alone by the card-slot clients.
  second.send_words({3});
  EXPECT_EQ(host.stream().read_words(1), std::vector<std::uint32_t>{3});
}

TEST(Tr7EHAProgram, RefusedPeerDoesNotTakeThePort) {
  HostProcess host({.env = {{"TR7EHA_ALLOW", "127.0.0.2"}}});
  ASSERT_TRUE(host.start());
  Client console(host.port(52000), "127.0.0.2");
  ASSERT_TRUE(console.ok());
  console.send_words({1});
  ASSERT_EQ(host.stream().read_words(1), std::vector<std::uint32_t>{1});
  {
    Client stranger(host.port(52000), "127.0.0.1");
    ASSERT_TRUE(stranger.ok());
    EXPECT_TRUE(stranger.closed_within(2s));
  }
  EXPECT_TRUE(host.wait_for_log("Refused TCP connection from 127.0.0.1"));
  console.send_words({2});
  EXPECT_EQ(host.stream().read_words(1), std::vector<std::uint32_t>{2});
  host.stream().write_words({0xE1});
  EXPECT_EQ(console.read_words(1), std::vector<std::uint32_t>{0xE1});
}

TEST(Tr7EHAProgram, UdpTakesEveryWholeWordOfEachDatagramAndAnswersTheLastSender) {
  HostProcess host({.args = {"-pU", "--v=1"}, .udp = true});
  ASSERT_TRUE(host.start());
  EXPECT_TRUE(host.wait_for_log("Starting in  UDP mode."));
  EXPECT_TRUE(host.wait_for_log("not stored for crash recovery"));

  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(host.port(4444)));
  struct Case {
    std::size_t bytes;
    std::size_t words;
  };
  const Case cases[] = {{4, 1}, {7, 1}, {3, 0}, {1, 0}, {8, 2}, {400, 100}, {4003, 1000}};
  std::uint8_t next = 0;
  for (const Case& c : cases) {
    std::vector<std::uint8_t> datagram(c.bytes);
    for (auto& b : datagram) b = next++;
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    std::vector<std::uint8_t> whole(datagram.begin(), datagram.begin() + 4 * c.words);
    EXPECT_EQ(host.stream().read_bytes(whole.size(), 2s), whole) << c.bytes << " bytes";
  }
  EXPECT_TRUE(host.stream().quiet_for(100ms));

  // Each word for the console goes as one datagram to the latest sender.
  host.stream().write_words({0xA1B2C3D4u, 7});
  for (std::uint32_t expected : {0xA1B2C3D4u, 7u}) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    std::uint8_t got[16];
    ASSERT_EQ(::recv(fd, got, sizeof got, 0), 4);
    EXPECT_EQ(BytesToWords({got, got + 4})[0], expected);
  }
  ::close(fd);
  // Nothing of the UDP link reaches the store.
  EXPECT_FALSE(FileExists(host.path("/home/root/host_save_0.bin")));
  // The TCP console link never ran: its reset returns at once, the card-slot
  // links are reset and the label goes out.
  ASSERT_TRUE(host.send_command(3));
  EXPECT_EQ(host.read_reply(), BigEndian(0));
}

TEST(Tr7EHAProgram, CommandLineChoosesTheLinkAndTheLogLevel) {
  struct Case {
    std::vector<std::string> args;
    bool udp;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {{"--v=1"}, false,
       {"at least one protocol is needed:\n-pU for UDP\n-pT for TCP\nDefauling to TCP\n",
        "Info    log enabled."},
       {"Starting in  TCP mode.", "Verbose log enabled."}},
      {{"-pT", "-pU", "--v=2"}, false,
       {"Starting in  TCP mode.\n", "Info    log enabled.", "Verbose log enabled."},
       {"UDP mode", "Debug   log enabled."}},
      {{"--protocol-UDP", "--v=3"}, true,
       {"Starting in  UDP mode.\n", "Debug   log enabled."}, {"TCP mode"}},
      {{"--protocol-TCP"}, false, {"Tr7EHA Started."}, {"Info    log enabled.", "TCP mode"}},
  };
  for (const Case& c : cases) {
    HostProcess host({.args = c.args, .udp = c.udp});
    ASSERT_TRUE(host.start());
    ASSERT_TRUE(host.wait_for_log("Tr7EHA Started."));
    std::string log = host.log_text();
    for (auto& text : c.present) EXPECT_NE(log.find(text), std::string::npos) << text;
    for (auto& text : c.absent) EXPECT_EQ(log.find(text), std::string::npos) << text;
    EXPECT_NE(log.find(" Start with : \n--v=1 for Info\n--v=2 for Verbose\n--v=3 for Debugging "
                       "(performance may be impacted) "),
              std::string::npos);
    // The line format: date, time to the millisecond, the thread's name.
    EXPECT_NE(log.find(" [Main] : Tr7EHA Started."), std::string::npos);
    // The console link that runs is the one chosen.
    if (c.udp) {
      EXPECT_FALSE(host.listens_tcp(host.port(52000)));
    } else {
      EXPECT_TRUE(host.listens_tcp(host.port(52000)));
      Client tcp(host.port(52000));
      EXPECT_TRUE(tcp.ok());
    }
  }
}

TEST(Tr7EHAProgram, SupervisorStopsAndStartsTheStream) {
  HostProcess host({.args = {"--v=1"}});
  ASSERT_TRUE(host.start());
  Client console(host.port(52000));
  ASSERT_TRUE(console.ok());

  ASSERT_TRUE(host.send_command(1));
  EXPECT_EQ(host.read_reply(), kDone);
  EXPECT_TRUE(host.wait_for_log("Stopping XengManager"));
  EXPECT_TRUE(host.wait_for_log("Done, ready to reset."));

  // While stopped, console words wait in order for the next start.
  console.send_words({10, 11, 12});
  EXPECT_TRUE(host.stream().quiet_for(200ms));

  ASSERT_TRUE(host.send_command(1));  // a second stop returns at once
  EXPECT_EQ(host.read_reply(), kDone);

  ASSERT_TRUE(host.send_command(2));
  EXPECT_EQ(host.read_reply(), kDone);
  EXPECT_EQ(host.stream().read_words(3), (std::vector<std::uint32_t>{10, 11, 12}));
  ASSERT_TRUE(host.send_command(2));  // start while running changes nothing
  EXPECT_EQ(host.read_reply(), kDone);
  console.send_words({13});
  EXPECT_EQ(host.stream().read_words(1), std::vector<std::uint32_t>{13});
  EXPECT_TRUE(host.stream().quiet_for(100ms));
}

TEST(Tr7EHAProgram, StatusRequestResetsTheLinksAndRepliesTheLabel) {
  HostProcess host({.args = {"--v=1"}});
  auto replay = Join({Message(0, 8, 0, 0, {1}), Message(0, 9, 0, 0, {48000})});
  WriteStoreFile(host.path("/home/root/host_save_0.bin"), 0x12345678u, replay);
  ASSERT_TRUE(host.start());
  Client console(host.port(52000));
  Client slot1(host.port(52001));
  Client slot2(host.port(52002));
  ASSERT_TRUE(console.ok() && slot1.ok() && slot2.ok());
  // Accepted by the program, not only by the kernel: a reset asked for
  // before a link's first client is accepted leaves that client alone.
  ASSERT_TRUE(host.wait_for_log_count("TCP connection established", 3));

  ASSERT_TRUE(host.send_raw_command({3, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(host.read_reply(), BigEndian(0x12345678u));
  EXPECT_TRUE(console.closed_within(2s));
  EXPECT_TRUE(slot1.closed_within(2s));
  EXPECT_TRUE(slot2.closed_within(2s));
  EXPECT_TRUE(host.wait_for_log("NVRAM Status request , sending label : 0x12345678"));
  std::string log = host.log_text();
  EXPECT_NE(log.find("[Data_Receiver] : 0x3\n"), std::string::npos);
  EXPECT_NE(log.find("Sending status to main"), std::string::npos);
  EXPECT_NE(log.find("Requesting reset of TCP connection"), std::string::npos);

  // The links take new clients.
  Client again(host.port(52000));
  ASSERT_TRUE(again.ok());
  again.send_words({0x55});
  host.stream().read_words(2 * replay.size() + 5);  // the replay first
  EXPECT_EQ(host.stream().read_words(1), std::vector<std::uint32_t>{0x55});
}

TEST(Tr7EHAProgram, CommandsOfOneTurnAreAllCarriedOutAndUnknownOnesGetNoReply) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  // Unknown command 5, then stop and status in one write: two replies, in order.
  ASSERT_TRUE(host.send_raw_command({5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                     3, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(host.read_reply(), kDone);
  EXPECT_EQ(host.read_reply(), BigEndian(0));  // nothing was stored at start
  EXPECT_TRUE(host.read_reply(300ms).empty());
}

TEST(Tr7EHAProgram, EmptyCommandWriteIsNoCommand) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  ASSERT_TRUE(host.send_raw_command({}));
  ASSERT_TRUE(host.send_raw_command({1, 0}));  // too short to be a command
  EXPECT_TRUE(host.read_reply(300ms).empty());
  ASSERT_TRUE(host.send_command(2));
  EXPECT_EQ(host.read_reply(), kDone);
}

// Each command from a writer of its own, one straight after the other: a
// writer that opens the pipe while the program is between two writers must
// neither lose its command nor find the pipe broken.
TEST(Tr7EHAProgram, BackToBackWritersAreEachHeard) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  constexpr int kWriters = 200;
  for (int i = 0; i < kWriters; ++i) ASSERT_TRUE(host.send_command(3)) << i;
  for (int i = 0; i < kWriters; ++i) ASSERT_EQ(host.read_reply(5s), BigEndian(0)) << i;
  EXPECT_TRUE(host.read_reply(100ms).empty());
}

TEST(Tr7EHAProgram, MissingStreamDeviceIsRetriedAndReported) {
  HostProcess host({.stream_device = false});
  ASSERT_TRUE(host.start());
  EXPECT_TRUE(host.wait_for_log("Unable to open engine stream device"));
  Client console(host.port(52000));
  ASSERT_TRUE(console.ok());
  console.send_words({0x77, 0x78});
  ASSERT_TRUE(host.send_command(2));
  EXPECT_EQ(host.read_reply(), BigEndian(0));  // not started
  host.link_stream_device();
  // Opened by the once-a-second retry; the queued words were kept.
  EXPECT_EQ(host.stream().read_words(2, 5s), (std::vector<std::uint32_t>{0x77, 0x78}));
  EXPECT_TRUE(host.wait_for_log("opened"));
}

TEST(Tr7EHAProgram, ConsoleMessagesAreSavedUnderTheLabelAndReplayedAtTheNextStart) {
  const auto sync = Message(0, 8, 0, 0, {2}, 40);
  const auto rate = Message(0, 9, 0, 0, {96000}, 41);
  const auto gain = Message(3, 5, 2, 17, {0x3F800000u}, 42);
  const auto gain2 = Message(3, 5, 2, 17, {0x40000000u}, 45);  // same setting, later
  const auto meter = Message(12, 1, 0, 0, {1}, 43);            // never stored
  const auto eq = Message(4, 1, 0x1002, 3, {1, 2, 3}, 44, 1);
  const auto label = Message(0, 255, 0, 0, {0xBEEF}, 46);
  std::string root;
  {
    HostProcess host;
    ASSERT_TRUE(host.start());
    Client console(host.port(52000));
    ASSERT_TRUE(console.ok());
    console.send_words(Join({gain, sync, meter, rate, eq, gain2, label}));
    ASSERT_TRUE(WaitForFile(host.path("/home/root/host_save_0.bin")));
    host.stop();

    HostProcess again;
    ::rename(host.path("/home/root/host_save_0.bin").c_str(),
             again.path("/home/root/host_save_0.bin").c_str());
    ASSERT_TRUE(again.start());
    // Sync source and sample rate first, then everything in first-stored
    // order with the latest versions, numbered from 1, then replay done.
    auto expected = Join({Renumbered(sync, 1), Renumbered(rate, 2), Renumbered(gain2, 3),
                          Renumbered(sync, 4), Renumbered(rate, 5), Renumbered(eq, 6),
                          Message(0, 22, 0, 0, {1}, 7)});
    EXPECT_EQ(again.stream().read_words(expected.size()), expected);
    EXPECT_TRUE(again.stream().quiet_for(100ms));
    ASSERT_TRUE(again.send_command(3));
    EXPECT_EQ(again.read_reply(), BigEndian(0xBEEF));
  }
}

TEST(Tr7EHAProgram, DamagedStoreEndsTheReplayWithACoreReset) {
  HostProcess host({.args = {"--v=2"}});
  // Sample rate but no sync source: sent, then the reset.
  WriteStoreFile(host.path("/home/root/host_save_1.bin"), 9,
                 Join({Message(0, 9, 0, 0, {44100}, 5), Message(3, 1, 0, 1, {1}, 6)}));
  ASSERT_TRUE(host.start());
  auto expected = Join({Message(0, 9, 0, 0, {44100}, 1), Message(0, 7, 0, 0, {0}, 2)});
  EXPECT_EQ(host.stream().read_words(expected.size()), expected);
  EXPECT_TRUE(host.wait_for_log(
      "Failed to push sync_source and sample_rate to output queue: aborting Restore"));
  ASSERT_TRUE(host.send_command(3));
  EXPECT_EQ(host.read_reply(), BigEndian(0));
}

TEST(Tr7EHAProgram, RefusesPeersOutsideTheAllowList) {
  HostProcess host({.env = {{"TR7EHA_ALLOW", "127.0.0.2"}}});
  ASSERT_TRUE(host.start());
  {
    Client stranger(host.port(52000), "127.0.0.1");
    ASSERT_TRUE(stranger.ok());  // the kernel accepts, the program drops it
    EXPECT_TRUE(stranger.closed_within(2s));
  }
  EXPECT_TRUE(host.wait_for_log("Refused TCP connection from 127.0.0.1"));
  Client console(host.port(52000), "127.0.0.2");
  ASSERT_TRUE(console.ok());
  console.send_words({0x42});
  EXPECT_EQ(host.stream().read_words(1), std::vector<std::uint32_t>{0x42});
}

TEST(Tr7EHAProgram, RefusesDatagramsOutsideTheAllowList) {
  HostProcess host({.args = {"-pU"}, .env = {{"TR7EHA_ALLOW", "127.0.0.2"}}, .udp = true});
  ASSERT_TRUE(host.start());
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(host.port(4444)));
  for (const char* from : {"127.0.0.1", "127.0.0.2"}) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    const std::uint8_t word[4] = {from[8] == '1' ? std::uint8_t{1} : std::uint8_t{2}, 0, 0, 0};
    ::sendto(fd, word, sizeof word, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
  }
  EXPECT_EQ(host.stream().read_words(1), std::vector<std::uint32_t>{2});
  EXPECT_TRUE(host.stream().quiet_for(100ms));
  EXPECT_TRUE(host.wait_for_log("Refused UDP datagram from 127.0.0.1"));
}

TEST(Tr7EHAProgram, SupervisorPathsThatAreNotNamedPipesAreNotUsed) {
  HostProcess host({.pipes = false});
  std::ofstream(host.path("/tmp/Tr7_app_in")) << "\x03\0\0\0\0\0\0\0";
  ASSERT_TRUE(host.start());
  for (int i = 0; i < 1000 && host.stdout_text().find("is not a named pipe") == std::string::npos; ++i)
    usleep(2000);
  EXPECT_NE(host.stdout_text().find(host.path("/tmp/Tr7_app_in") + " is not a named pipe"),
            std::string::npos);
}

TEST(Tr7EHAProgram, ConsoleQueueDropsOldestWholeMessagesAtItsBound) {
  HostProcess host({.env = {{"TR7EHA_CONSOLE_QUEUE_WORDS", "100"}}});
  ASSERT_TRUE(host.start());
  std::vector<std::uint32_t> all;
  for (std::uint32_t i = 0; i < 60; ++i) {
    auto m = Message(1, 1, 0, static_cast<std::uint16_t>(i), {i});
    all.insert(all.end(), m.begin(), m.end());
  }
  host.stream().write_words(all);  // 300 words, no console connected
  ASSERT_TRUE(host.wait_for_log("to_console_queue full"));
  ASSERT_TRUE(host.stream().wait_drained());
  Client console(host.port(52000));
  ASSERT_TRUE(console.ok());
  // The last words read from the device may still be on their way to the
  // queue when the console comes (a busy machine): those follow the queue's
  // content. Either way the console gets the newest words, as whole
  // messages starting at a marker, and at least the queue's bound of them.
  auto got = console.read_words(all.size(), 1s);
  ASSERT_GE(got.size(), 100u);
  ASSERT_LT(got.size(), all.size());
  EXPECT_EQ(got.size() % 5, 0u);
  EXPECT_EQ(got, std::vector<std::uint32_t>(all.end() - static_cast<std::ptrdiff_t>(got.size()), all.end()));
}

TEST(Tr7EHAProgram, LogRollsOverAtItsSizeLimit) {
  HostProcess host({.args = {"--v=3"}, .env = {{"TR7EHA_LOG_MAX_BYTES", "4000"}}});
  ASSERT_TRUE(host.start());
  Client console(host.port(52000));
  ASSERT_TRUE(console.ok());
  console.send_words(RandomWords(400, 4));  // one log line per word at level 3
  host.stream().read_words(400);
  EXPECT_TRUE(WaitForFile(host.path("/home/root/logs/Tr7.log.1")));
  std::ifstream live(host.path("/home/root/logs/Tr7.log"), std::ios::ate);
  EXPECT_LT(static_cast<long>(live.tellg()), 8000);
}

TEST(Tr7EHAProgram, SlowConsoleGetsEveryWordOnceAndAligned) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  Client console(host.port(52000));
  ASSERT_TRUE(console.ok());
  // More than the socket buffers hold while the console does not read.
  auto words = RandomWords(1 << 20, 5);
  host.stream().write_words(words);
  ASSERT_TRUE(host.stream().wait_drained(10s));
  EXPECT_TRUE(console.read_words(words.size(), 20s) == words);
  EXPECT_TRUE(console.read_bytes(1, 100ms).empty());
}

TEST(Tr7EHAProgram, SupervisorPipeThatCannotBeOpenedIsNamedWithTheReason) {
  HostProcess host({.pipes = false});
  ASSERT_TRUE(host.start());
  const std::string expected = host.path("/tmp/Tr7_app_in") + ": No such file or directory";
  for (int i = 0; i < 1000 && host.stdout_text().find(expected) == std::string::npos; ++i) usleep(2000);
  EXPECT_NE(host.stdout_text().find(expected), std::string::npos) << host.stdout_text();
}

TEST(Tr7EHAProgram, ProcessKeepsItsNameWhileTheMainThreadRestoresStopsAndResets) {
  HostProcess host({.args = {"--v=1"}});
  WriteStoreFile(host.path("/home/root/host_save_0.bin"), 7,
                 Join({Message(0, 8, 0, 0, {1}), Message(0, 9, 0, 0, {48000})}));
  ASSERT_TRUE(host.start());
  ASSERT_TRUE(host.send_command(1));
  EXPECT_EQ(host.read_reply(), kDone);
  ASSERT_TRUE(host.send_command(3));
  EXPECT_EQ(host.read_reply(), BigEndian(7));
  std::ifstream comm("/proc/" + std::to_string(host.pid()) + "/comm");
  std::string name;
  std::getline(comm, name);
  EXPECT_EQ(name, "Tr7EHA");
  // The log still names what ran on the main thread.
  EXPECT_TRUE(host.wait_for_log("[Nvram::restore] : Starting NVRAM::Restore"));
  EXPECT_TRUE(host.wait_for_log("[XengManager::Stop] : "));
}

TEST(Tr7EHAProgram, PortOffsetThatIsNoNumberOrPushesAPortPast65535IsRefused) {
  for (const char* offset : {"abc", "13534", "7x"}) {
    testsupport::TempDir root;
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::close(out[0]);
      ::setenv("TR7EHA_ROOT", root.path().c_str(), 1);
      ::setenv("TR7EHA_PORT_OFFSET", offset, 1);
      ::execl(TR7EHA_PROGRAM, TR7EHA_PROGRAM, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[512];
    for (;;) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;  // a program that runs on keeps its end open
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) usleep(2000);
    }
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << offset << ": still running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << offset;
    EXPECT_NE(text.find("TR7EHA_PORT_OFFSET"), std::string::npos) << offset << ": " << text;
  }
}

TEST(Tr7EHAProgram, RootFolderIsTakenAsItStandsForTheLog) {
  for (const char* name : {"quo\"te", "two \"quotes\" here", "line\nbreak"}) {
    HostProcess host({.root_name = name});
    ASSERT_TRUE(host.start()) << name;
    ASSERT_TRUE(host.wait_for_log("Tr7EHA Started.")) << name;
    // Nothing of the program's lands beside its root.
    std::vector<std::string> beside;
    if (DIR* d = ::opendir(host.outer().c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") beside.push_back(e->d_name);
      ::closedir(d);
    }
    EXPECT_EQ(beside, std::vector<std::string>{name});
  }
}

// The board's supervisor keeps its end of the command pipe open: bytes short
// of a command must not shift the commands that follow on the same writer.
TEST(Tr7EHAProgram, StrayBytesOnTheCommandPipeCostNoLaterCommand) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> stray;
  };
  const Case cases[] = {
      {"three bytes alone", {0xAA, 0xBB, 0xCC}},
      {"a command and three bytes", {3, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB, 0xCC}},
      {"three bytes and the start of a command", {0xAA, 0xBB, 0xCC, 3, 0, 0, 0, 0, 0, 0, 0}},
      {"one byte", {0x01}},
  };
  HostProcess host;
  WriteStoreFile(host.path("/home/root/host_save_0.bin"), 0x1234u,
                 Join({Message(0, 8, 0, 0, {1}), Message(0, 9, 0, 0, {48000})}));
  ASSERT_TRUE(host.start());
  const int writer = host.open_command_writer();
  ASSERT_GE(writer, 0);
  const std::vector<std::uint8_t> status{3, 0, 0, 0, 0, 0, 0, 0};
  std::size_t dropped = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(::write(writer, c.stray.data(), c.stray.size()), static_cast<ssize_t>(c.stray.size()));
    // The part is given up before the next command comes.
    EXPECT_TRUE(host.wait_for_log_count("bytes dropped", ++dropped, 2s)) << c.what;
    // Whatever the stray bytes made of a command: no reply is still to come
    // but the status request's.
    if (c.stray.size() >= 8 && c.stray[0] == 3) {
      EXPECT_EQ(host.read_reply(), BigEndian(0x1234u)) << c.what;
    }
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(::write(writer, status.data(), status.size()), 8);
      EXPECT_EQ(host.read_reply(), BigEndian(0x1234u)) << c.what << ", command " << i;
    }
  }
  EXPECT_TRUE(host.read_reply(200ms).empty());
  ::close(writer);
}

// The engine restarts: its end of the stream device goes and a new one comes
// at the same path. The link comes back by itself, without the supervisor.
TEST(Tr7EHAProgram, StreamDeviceThatHangsUpIsOpenedAgainWithoutSpinning) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  Client console(host.port(52000));
  ASSERT_TRUE(console.ok());
  console.send_words({1});
  ASSERT_EQ(host.stream().read_words(1), std::vector<std::uint32_t>{1});

  host.stream().hang_up();
  EXPECT_TRUE(host.wait_for_log("hung up", 2s));
  const auto before = host.thread_cpu("Xeng_Receiver") + host.thread_cpu("Xeng_Sender");
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(600ms);
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  const auto used = host.thread_cpu("Xeng_Receiver") + host.thread_cpu("Xeng_Sender") - before;
  EXPECT_LT(used.count(), wall.count() / 20) << used.count() << " ms of CPU in " << wall.count() << " ms";
  // Words for the engine while it is away wait for it.
  console.send_words({2, 3});

  host.renew_stream_device();
  EXPECT_EQ(host.stream().read_words(2), (std::vector<std::uint32_t>{2, 3}));
  host.stream().write_words({0xE1, 0xE2});
  EXPECT_EQ(console.read_words(2), (std::vector<std::uint32_t>{0xE1, 0xE2}));
  EXPECT_TRUE(host.wait_for_log("opened again after"));

  // A second outage is logged once more, and the supervisor still stops
  // the stream while the device is away.
  host.stream().hang_up();
  ASSERT_TRUE(host.wait_for_log_count("hung up", 2));
  console.send_words({4});
  ASSERT_TRUE(host.send_command(1));
  EXPECT_EQ(host.read_reply(), kDone);
  host.renew_stream_device();
  ASSERT_TRUE(host.send_command(2));
  EXPECT_EQ(host.read_reply(), kDone);
  EXPECT_EQ(host.stream().read_words(1), std::vector<std::uint32_t>{4});
  const std::string log = host.log_text();
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = log.find("hung up", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 2u);
}

namespace {

// The words of a store file, label first; empty when it cannot be read.
std::vector<std::uint32_t> StoreFileWords(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  bytes.resize(bytes.size() / 4 * 4);
  return BytesToWords(bytes);
}

// The store file saved under the label, waiting for it.
std::vector<std::uint32_t> WaitForStoreLabel(const HostProcess& host, std::uint32_t label,
                                             std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    for (const char* name : {"/home/root/host_save_0.bin", "/home/root/host_save_1.bin",
                             "/home/root/host_save_2.bin"}) {
      auto words = StoreFileWords(host.path(name));
      if (!words.empty() && words[0] == label) return words;
    }
    std::this_thread::sleep_for(5ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return {};
}

}  // namespace

// Noise on the console port: the store skips it with a line per run, holds
// no more of it than its bound, and the next save is not held back.
TEST(Tr7EHAProgram, GarbageOnTheConsolePortFloodsNeitherTheLogNorTheStore) {
  HostProcess host({.args = {"--v=1"}, .env = {{"TR7EHA_STORE_QUEUE_WORDS", "4096"}}});
  ASSERT_TRUE(host.start());
  Client console(host.port(52000));
  ASSERT_TRUE(console.ok());
  const auto before = Message(3, 5, 2, 17, {1}, 1);
  console.send_words(Join({before, Message(0, 255, 0, 0, {1}, 2)}));
  ASSERT_FALSE(WaitForStoreLabel(host, 1, 5s).empty());

  // No word of the noise starts a message.
  auto noise = RandomWords(1 << 20, 6);
  for (auto& w : noise)
    if ((w & 0xFFFF0000u) == 0xFFA50000u) w ^= 0x10000u;
  const auto after = Message(3, 5, 2, 18, {2}, 3);
  std::thread engine([&] { host.stream().read_words(noise.size() + 2 * after.size() + 5, 30s); });
  console.send_words(noise);
  console.send_words(Join({after, Message(0, 255, 0, 0, {2}, 4)}));
  const auto saved = WaitForStoreLabel(host, 2, 10s);
  engine.join();
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(Join({before, after}), std::vector<std::uint32_t>(saved.begin() + 2, saved.end()));

  const std::string log = host.log_text();
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = log.find("Discarded ", at)) != std::string::npos; ++at) ++lines;
  // One for the run, a few more when the noise paused on its way.
  EXPECT_LT(lines, 20u) << "lines for " << noise.size() << " words of noise";
  EXPECT_NE(log.find("nvram_queue full: dropped the oldest "), std::string::npos);
}
