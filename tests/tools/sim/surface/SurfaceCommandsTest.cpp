// The simulator's command language: each command's bytes as the console's
// end of the board reads them, the refusals, and the program driven through
// its standard input.
#include "tools/sim/surface/SurfaceCommands.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/serial/Serial.h"
#include "tools/sim/surface/SurfaceSim.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using surfacesim::Frame;
using surfacesim::RunCommand;

// The console's end of a board: what arrives within the wait.
class ConsoleEnd {
public:
  // A failed open leaves the device null. Tests must check Open() first, because Write and Read
  // use the device without looking.
  explicit ConsoleEnd(const std::string& path) {
    int err = 0;
    dev_ = serial::TSerialDevice::Open(path, 102400, false, &err);
  }
  bool Open() const { return dev_ != nullptr; }
  void Write(const Bytes& b) { dev_->Write(b.data(), static_cast<int>(b.size())); }
  // Returns as soon as count bytes are there, or with fewer when the time is up. Asking for one
  // byte with a short wait is how the tests show that nothing was sent.
  Bytes Read(size_t count, int timeoutMs = 3000) {
    Bytes got;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && Clock::now() < end) {
      dev_->Wait(false, 20);
      uint8_t buf[512];
      // Never takes more than is still wanted, so that the next Read goes on at the very next
      // byte.
      const int n = dev_->Read(buf, static_cast<int>(std::min(sizeof buf, count - got.size())));
      if (n > 0) got.insert(got.end(), buf, buf + n);
    }
    return got;
  }

private:
  std::unique_ptr<serial::TSerialDevice> dev_;
};

Bytes Join(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// The checksum is the last byte of a frame. Adding one makes it wrong for any payload, as 255
// wraps to 0.
Bytes BadChecksum(const Bytes& payload) {
  Bytes f = Frame(payload);
  f.back() = static_cast<uint8_t>(f.back() + 1);
  return f;
}

}  // namespace

TEST(SurfaceSimCommands, EachCommandPutsItsBytesOnTheWire) {
  surfacesim::TSurfaceSim sim;
  sim.AddBoard();
  // Ports are numbered from 0 in the order the boards are added, so the commands below for port 1
  // reach this second board.
  auto& second = sim.AddBoard();
  sim.Start();
  ConsoleEnd con(second.DevicePath());
  ASSERT_TRUE(con.Open());
  struct Case {
    const char* line;
    Bytes wire;
  };
  // Numbers may be decimal or hex, and blanks around a line are ignored. A negative encoder step
  // goes out as a two's complement byte, so -2 is 0xFE. The gpi value goes low byte first: 0x0201
  // becomes 01 02. Raw bytes get no frame, and badlength and badchecksum have defaults when no
  // value is given.
  const Case cases[] = {
      {"key 1 5", Join(Frame({'5', 5, 1}), Frame({'5', 5, 0}))},
      {"hold 1 5 0", Join(Frame({'5', 5, 1}), Frame({'5', 5, 0}))},
      {"switch 1 0x10 1", Frame({'5', 16, 1})},
      {"  switch 1 16 0  ", Frame({'5', 16, 0})},
      {"fader 1 3 200", Frame({'2', 3, 200})},
      {"touch 1 3 1", Frame({'3', 3, 1})},
      {"encoder 1 71 -2", Frame({'7', 71, 0xFE})},
      {"encoder 1 0 127", Frame({'7', 0, 127})},
      {"message 1 2 65 66", Frame({2, 65, 66})},
      {"raw 1 0 0 0xAA", Bytes{0, 0, 0xAA}},
      {"badlength 1", Bytes{129}},
      {"badlength 1 255", Bytes{255}},
      {"badchecksum 1", BadChecksum({'5', 0, 1})},
      {"badchecksum 1 0x37 9 1", BadChecksum({'7', 9, 1})},
      {"gpi 1 0x0201", Frame({0x1B, 0x01, 0x02})},
      {"gpi 1 65535", Frame({0x1B, 0xFF, 0xFF})},
  };
  // Each case reads exactly its own bytes. A surplus byte would turn up at the start of the next
  // case and fail there.
  for (const Case& c : cases) {
    EXPECT_EQ(RunCommand(sim, c.line), "ok") << c.line;
    EXPECT_EQ(con.Read(c.wire.size()), c.wire) << c.line;
  }
  // Noise: as many bytes as asked, the same run each time from a fresh board.
  EXPECT_EQ(RunCommand(sim, "garbage 1 300"), "ok");
  const Bytes noise = con.Read(300);
  EXPECT_EQ(noise.size(), 300u);
  // A new simulator starts its noise from the beginning, so the same 300 bytes must come again
  // although the first board had already run other commands.
  surfacesim::TSurfaceSim other;
  auto& fresh = other.AddBoard();
  ConsoleEnd con2(fresh.DevicePath());
  ASSERT_TRUE(con2.Open());
  EXPECT_EQ(RunCommand(other, "garbage 0 300"), "ok");
  EXPECT_EQ(con2.Read(300), noise);
  EXPECT_TRUE(con.Read(1, 50).empty());  // nothing more than asked
}

TEST(SurfaceSimCommands, LinesThatAreNoCommandAreRefusedAndSendNothing) {
  surfacesim::TSurfaceSim sim;
  auto& b = sim.AddBoard();
  sim.Start();
  ConsoleEnd con(b.DevicePath());
  ASSERT_TRUE(con.Open());
  // Blank lines and comments get an empty answer, neither "ok" nor an error.
  EXPECT_EQ(RunCommand(sim, ""), "");
  EXPECT_EQ(RunCommand(sim, "   "), "");
  EXPECT_EQ(RunCommand(sim, "# a comment"), "");
  EXPECT_EQ(RunCommand(sim, "frob 0"), "error: unknown command 'frob'");
  EXPECT_EQ(RunCommand(sim, "key 1 5"), "error: no board at that port (1 boards)");
  // Many of these lie one step outside a limit: 256 for a key, 128 and -129 for an encoder step,
  // 4097 for noise, 60001 for a hold, 65536 for gpi. Others have too few or too many arguments, or
  // name a port without a board.
  const char* refused[] = {"key",           "key 0",          "key 0 256",       "key 0 5 1",
                           "switch 0 5",    "fader 0 1 x",    "encoder 0 1 128", "encoder 0 1 -129",
                           "message 0",     "raw 0 1 300",    "badlength 0 128", "badlength 0 129 1",
                           "garbage 0 0",   "garbage 0 4097", "silence 0 maybe", "sleep -1",
                           "key -1 5",      "gpi 0",          "gpi 0 65536",     "gpi 0 1 2",
                           "hold 0 5",      "hold 0 5 -1",    "hold 0 5 60001",  "hold 0 256 10",
                           "hold 0 5 10 1", "hold 1 5 10"};
  // Only the prefix is compared, so the wording of these errors is free to change.
  for (const char* line : refused) EXPECT_EQ(RunCommand(sim, line).rfind("error: ", 0), 0u) << line;
  // One look after the whole list is enough, since bytes sent by any refused line would still be
  // waiting here.
  EXPECT_TRUE(con.Read(1, 100).empty());
}

// A held key: the press goes out at once and the release no sooner than
// the hold after the command began, both within one command.
TEST(SurfaceSimCommands, AHeldKeyIsReleasedOnlyAfterItsHold) {
  surfacesim::TSurfaceSim sim;
  auto& b = sim.AddBoard();
  sim.Start();
  ConsoleEnd con(b.DevicePath());
  ASSERT_TRUE(con.Open());
  constexpr int kHoldMs = 300;
  const Bytes press = Frame({'5', 46, 1}), release = Frame({'5', 46, 0});
  std::string answer;
  // Taken before the command starts, while the end is taken after the release was read. Delays on
  // either side can only lengthen the span, so a slow machine cannot break the lower bound.
  const Clock::time_point began = Clock::now();
  // The command does not return until the hold is over, so it runs on its own thread while this
  // one reads the press. The answer is read only after the join, which makes a lock unnecessary.
  std::thread holder([&] { answer = RunCommand(sim, "hold 0 46 " + std::to_string(kHoldMs)); });
  EXPECT_EQ(con.Read(press.size()), press);
  EXPECT_EQ(con.Read(release.size(), 3000 + kHoldMs), release);
  const Clock::time_point released = Clock::now();
  holder.join();
  EXPECT_EQ(answer, "ok");
  EXPECT_GE(released - began, std::chrono::milliseconds(kHoldMs));
  EXPECT_TRUE(con.Read(1, 50).empty());
}

TEST(SurfaceSimCommands, ASilentBoardAnswersNothingUntilItSpeaksAgain) {
  surfacesim::TSurfaceSim sim;
  surfacesim::TBoardConfig master;
  master.Type = sbMV5Master;
  auto& b = sim.AddBoard(master);
  sim.Start();
  ConsoleEnd con(b.DevicePath());
  ASSERT_TRUE(con.Open());
  EXPECT_EQ(RunCommand(sim, "silence 0 on"), "ok");
  con.Write(Frame({0x04}));
  // Waiting for the record comes first. Otherwise the silence below might just mean that the frame
  // had not arrived yet.
  ASSERT_TRUE(b.WaitForFrame({0x04}, 3000));  // received, and recorded
  EXPECT_TRUE(con.Read(1, 200).empty());      // no ACK, no reply
  EXPECT_EQ(RunCommand(sim, "silence 0 off"), "ok");
  con.Write(Frame({0x04}));
  // The acknowledgement comes ahead of the reply. The reply has five payload bytes, and a frame
  // adds two, so seven are read.
  EXPECT_EQ(con.Read(1), Bytes{0xAA});
  EXPECT_EQ(con.Read(7), Frame({0x04, 0, sbMV5Master, 1, 0}));
}

TEST(SurfaceSimProgram, TakesCommandsFromStandardInput) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  // The child puts the pipes in place of its standard input and output and becomes the simulator.
  // If that fails it exits with 127, which the check of the exit status would catch.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    ::execl(SURFACESIM_PROGRAM, SURFACESIM_PROGRAM, "--stdin", "--board", "81", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // Keeps what was read past the end of a line for the next call, as one read may bring several
  // lines.
  std::string text;
  // The next line of the program's output (bounded).
  auto line = [&]() {
    const auto end = Clock::now() + std::chrono::seconds(5);
    size_t nl;
    while ((nl = text.find('\n')) == std::string::npos && Clock::now() < end) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    // A program that ended or stayed quiet yields this text, so the comparison fails instead of
    // the test hanging.
    if (nl == std::string::npos) return std::string("(nothing)");
    std::string l = text.substr(0, nl);
    text.erase(0, nl + 1);
    return l;
  };
  // A failed assertion in here leaves only the lambda, and the test itself goes on.
  auto send = [&](const std::string& l) {
    const std::string s = l + "\n";
    ASSERT_EQ(::write(in[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
  };

  const std::string started = line();
  const std::string marker = "port 0 type 81 on ";
  ASSERT_EQ(started.rfind(marker, 0), 0u) << started;
  // The rest of the line after the marker is the path of the board's device.
  ConsoleEnd con(started.substr(marker.size()));
  ASSERT_TRUE(con.Open());
  send("encoder 0 5 3");
  EXPECT_EQ(line(), "ok");
  EXPECT_EQ(con.Read(5), Frame({'7', 5, 3}));
  send("bogus");
  EXPECT_EQ(line(), "error: unknown command 'bogus'");
  send("quit");
  int status = -1;
  bool ended = false;
  // Looks every 2 ms without blocking, for about five seconds in all, so a program that ignores
  // quit cannot hang the test.
  for (int i = 0; i < 2500 && !ended; ++i) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) ::usleep(2000);
  }
  // A program still running is killed and waited for, so that no process is left behind. The flag
  // stays false and fails the test below.
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ::close(in[1]);
  ::close(out[0]);
  EXPECT_TRUE(ended);
  // The exit code has a meaning only after a normal exit, so that is tested first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
