// The simulator seen from the console's side: a serial device opened on a
// board's pseudo-terminal.
#include "tools/sim/surface/SurfaceSim.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "platform/ini/IniFile.h"
#include "platform/serial/Serial.h"
#include "tools/sim/surface/SurfaceCommands.h"
#include "platform/sys/Sys.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// The console's end of a board.
class Console {
public:
  explicit Console(const std::string& path) {
    int err = 0;
    dev_ = serial::TSerialDevice::Open(path, 102400, false, &err);
  }
  // dev_ stays null when the open fails, and Write and Read use it unchecked, so each test asserts
  // Open() before anything else.
  bool Open() const { return dev_ != nullptr; }
  // A failed ASSERT returns from Write only; the calling test carries on with its next step.
  void Write(const Bytes& b) { ASSERT_EQ(dev_->Write(b.data(), static_cast<int>(b.size())), static_cast<int>(b.size())); }
  // Reads until count bytes came (bounded).
  Bytes Read(size_t count, int timeoutMs = 3000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Bytes left over in got_ count first, so a call they already satisfy returns without touching
    // the device.
    while (got_.size() < count && Clock::now() < end) {
      dev_->Wait(false, 20);
      uint8_t buf[512];
      const int n = dev_->Read(buf, sizeof buf);
      if (n > 0) got_.insert(got_.end(), buf, buf + n);
    }
    // On a timeout this hands back the fewer bytes that came, so the caller's comparison fails
    // rather than hangs. Surplus stays for the next call: with an acknowledgement and a 7-byte
    // answer in got_, Read(1) takes the first byte and Read(7) the rest.
    const size_t take = std::min(count, got_.size());
    Bytes out(got_.begin(), got_.begin() + static_cast<std::ptrdiff_t>(take));
    got_.erase(got_.begin(), got_.begin() + static_cast<std::ptrdiff_t>(take));
    return out;
  }

private:
  std::unique_ptr<serial::TSerialDevice> dev_;
  Bytes got_;
};

}  // namespace

TEST(SurfaceSimFrame, LengthPayloadChecksum) {
  // The length byte counts the payload and the checksum, 2 + 1 = 3, and the checksum is the sum of
  // everything before it: 3 + 5 + 1 = 9.
  EXPECT_EQ(surfacesim::Frame({0x05, 0x01}), (Bytes{0x03, 0x05, 0x01, 0x09}));
  // An empty payload gives a lone zero with no checksum, the same byte a board skips as filler.
  EXPECT_EQ(surfacesim::Frame({}), (Bytes{0x00}));
}

TEST(SurfaceSim, AnswersAreYouThereWithTypeStatusAndVersion) {
  surfacesim::TSurfaceSim sim;
  surfacesim::TBoardConfig c;
  c.Type = 151;
  c.Status = 0x21;
  c.Version1 = 3;
  c.Version2 = 7;
  auto& b = sim.AddBoard(c);
  sim.Start();
  Console con(b.DevicePath());
  ASSERT_TRUE(con.Open());
  con.Write(surfacesim::Frame({0x04}));
  // The acknowledgement is a bare byte outside any frame and comes ahead of the answer, so it has
  // to be read off first.
  EXPECT_EQ(con.Read(1), Bytes{0xAA});
  // Seven bytes are the length, five of payload and the checksum; status goes before type.
  EXPECT_EQ(con.Read(7), surfacesim::Frame({0x04, 0x21, 151, 3, 7}));
  ASSERT_TRUE(b.WaitForFrame({0x04}, 3000));
  EXPECT_EQ(b.RawReceived(), (Bytes{0x02, 0x04, 0x06}));
}

TEST(SurfaceSim, TemperatureAndSupplyReadings) {
  surfacesim::TSurfaceSim sim;
  surfacesim::TBoardConfig c;
  c.Temperature = 52;
  // Without this an 0xAA would precede each answer and shift every Read below by one byte.
  c.Acknowledge = false;
  auto& b = sim.AddBoard(c);
  sim.Start();
  Console con(b.DevicePath());
  ASSERT_TRUE(con.Open());
  con.Write(surfacesim::Frame({'D', '='}));
  EXPECT_EQ(con.Read(4), surfacesim::Frame({'=', 52}));
  con.Write(surfacesim::Frame({'\\'}));
  EXPECT_EQ(con.Read(9), surfacesim::Frame({'\\', 10, 20, 30, 40, 50, 60}));
  con.Write(surfacesim::Frame({'X'}));
  // The answer carries a different code from the request: 'X' is answered with 'S' and eight
  // readings, 1 + 9 + 1 = 11 bytes.
  EXPECT_EQ(con.Read(11), surfacesim::Frame({'S', 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(SurfaceSim, RefusesABadChecksumAndSkipsFillers) {
  surfacesim::TSurfaceSim sim;
  auto& b = sim.AddBoard();
  sim.Start();
  Console con(b.DevicePath());
  ASSERT_TRUE(con.Open());
  Bytes bad = surfacesim::Frame({'5', 1, 1});
  // Only the checksum changes, from 0x3B to 0x7B. The length stays right, so the board still takes
  // in a whole frame before refusing it.
  bad.back() ^= 0x40;
  con.Write(Bytes{0, 0, 0});
  con.Write(bad);
  EXPECT_EQ(con.Read(1), Bytes{0xCC});
  // The bad frame is recorded, but the three zeros sent before it are not, or the count would pass
  // 1.
  ASSERT_TRUE(b.WaitFor([](const auto& f) { return f.size() == 1; }, 3000));
  EXPECT_FALSE(b.Frames()[0].ChecksumOk);
  // CountFrames leaves out a frame whose checksum failed, even though its payload matches.
  EXPECT_EQ(b.CountFrames({'5', 1, 1}), 0u);
}

TEST(SurfaceSim, EventsAndFaultsOnDemand) {
  surfacesim::TSurfaceSim sim;
  auto& b = sim.AddBoard();
  sim.Start();
  Console con(b.DevicePath());
  ASSERT_TRUE(con.Open());
  ASSERT_TRUE(b.SendKey(44, true));
  // The console has written nothing in this test, so no acknowledgement lies between the events
  // and each Read starts on a frame.
  EXPECT_EQ(con.Read(5), surfacesim::Frame({'5', 44, 1}));
  ASSERT_TRUE(b.SendFader(3, 0x80));
  EXPECT_EQ(con.Read(5), surfacesim::Frame({'2', 3, 0x80}));
  ASSERT_TRUE(b.SendFaderTouch(3, false));
  EXPECT_EQ(con.Read(5), surfacesim::Frame({'3', 3, 0}));
  ASSERT_TRUE(b.SendRefusal(1));
  EXPECT_EQ(con.Read(4), surfacesim::Frame({0x01, 1}));
  ASSERT_TRUE(b.SendBadLength(0x81));
  // The bad length goes out alone; a byte after it would upset the next Read.
  EXPECT_EQ(con.Read(1), Bytes{0x81});
  ASSERT_TRUE(b.SendBadChecksum({'7', 1, 2}));
  Bytes f = surfacesim::Frame({'7', 1, 2});
  // The checksum is one too high, 0x3F instead of 0x3E; the cast keeps the sum within a byte.
  f.back() = static_cast<uint8_t>(f.back() + 1);
  EXPECT_EQ(con.Read(5), f);
}

TEST(SurfaceSim, ABootLoaderBoardOnlyRecords) {
  surfacesim::TSurfaceSim sim;
  surfacesim::TBoardConfig c;
  c.BootLoader = true;
  auto& b = sim.AddBoard(c);
  sim.Start();
  Console con(b.DevicePath());
  ASSERT_TRUE(con.Open());
  con.Write(Bytes{'U', 'U'});
  con.Write(surfacesim::Frame({0x04}));
  // With no answer to wait for, the raw count shows that the board has everything: two loose bytes
  // and a 3-byte frame.
  ASSERT_TRUE(b.WaitForRaw(5, 3000));
  EXPECT_EQ(b.RawReceived(), (Bytes{'U', 'U', 0x02, 0x04, 0x06}));
  EXPECT_TRUE(b.Frames().empty());
  // This read is meant to run into its timeout, so the limit is short.
  EXPECT_EQ(con.Read(1, 100), Bytes{});  // no answer
}

TEST(SurfaceSim, SeveralBoardsEachOnItsOwnTerminal) {
  surfacesim::TSurfaceSim sim;
  for (uint8_t t : {40, 41, 160}) {
    surfacesim::TBoardConfig c;
    c.Type = t;
    c.Acknowledge = false;
    sim.AddBoard(c);
  }
  sim.Start();
  ASSERT_EQ(sim.BoardCount(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    Console con(sim.Board(i).DevicePath());
    ASSERT_TRUE(con.Open());
    con.Write(surfacesim::Frame({0x04}));
    const Bytes r = con.Read(7);
    ASSERT_EQ(r.size(), 7u);
    // r[0] is the length, r[1] the code and r[2] the status, which puts the type at r[3].
    EXPECT_EQ(r[3], sim.Board(i).Config().Type);
  }
}

TEST(SurfaceSimProgram, WritesTheSettingsAndAnswersUntilStopped) {
  testsupport::TempDir dir;
  const std::string iniFile = dir.file("Serial.ini");
  // The board argument is type, status and the two versions, as the answer read further down
  // shows; the second board gives its type alone.
  const int pid = sys::StartProcess(SURFACESIM_PROGRAM, {"--board", "81:2:4:9", "--board", "161", "--serial-ini", iniFile});
  ASSERT_GT(pid, 0);
  std::string path;
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (path.empty() && Clock::now() < end) {
    if (!sys::FileExists(iniFile)) {
      sys::Sleep(10);
      continue;
    }
    ini::TIniFile f(iniFile);
    // COM numbers run one above the port numbers, so port 1 has COM2 and COM1 is the first board's
    // terminal. The file may be seen half written, so each round reads it afresh until both
    // entries are there.
    if (f.ReadInteger("SerialPorts", "ComPort1", 0) == 2) path = f.ReadString("ComDevices", "COM1", "");
    if (path.empty()) sys::Sleep(10);
  }
  ASSERT_FALSE(path.empty());
  {
    ini::TIniFile f(iniFile);
    // Bits 0 and 1 stand for the two boards; the port after them has no device and gets -1.
    EXPECT_EQ(f.ReadInteger("SerialPorts", "EnabledMask", 0), 3);
    EXPECT_EQ(f.ReadInteger("SerialPorts", "ComPort0", 0), 1);
    EXPECT_EQ(f.ReadInteger("SerialPorts", "ComPort2", 0), -1);
  }
  {
    Console con(path);
    ASSERT_TRUE(con.Open());
    con.Write(surfacesim::Frame({0x04}));
    EXPECT_EQ(con.Read(1), Bytes{0xAA});
    EXPECT_EQ(con.Read(7), surfacesim::Frame({0x04, 2, 81, 4, 9}));
  }
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A process killed by the signal would fail here: the program has to catch SIGTERM and return 0
  // itself.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The timecode section as a machine: the counting rate it is sent, its
// state words and times for each command, a locate carried out and
// reported reached, a rewind that stops at the start.
TEST(SurfaceSimTimecode, RunsItsClockAtTheCountingRateAndAnswersCommands) {
  surfacesim::TSurfaceSim sim;
  surfacesim::TBoardConfig c;
  c.Type = sbMV10RE;
  c.Acknowledge = false;
  auto& b = sim.AddBoard(c);
  sim.Start();
  Console con(b.DevicePath());
  ASSERT_TRUE(con.Open());
  con.Write(surfacesim::Frame({0x14, 30}));
  con.Write(surfacesim::Frame({0x10, 1, 0, 0, 0}));  // 01:00:00:00
  // The time there, then the state word with the locate reached.
  EXPECT_EQ(con.Read(7), surfacesim::Frame({0x0F, 1, 0, 0, 0}));
  EXPECT_EQ(con.Read(5), surfacesim::Frame({0x1D, 0x60, 0x01}));
  con.Write(surfacesim::Frame({0x1D, 2}));
  EXPECT_EQ(con.Read(5), surfacesim::Frame({0x1D, 0x01, 0x40}));
  EXPECT_EQ(con.Read(7), surfacesim::Frame({0x0F, 1, 0, 0, 0}));
  // A frame later at 30 frames a second, the next time message.
  const Bytes next = con.Read(7);
  ASSERT_EQ(next.size(), 7u);
  EXPECT_EQ(next[1], 0x0F);
  EXPECT_EQ(next[2], 1);
  // Index 5 is the frames field. The clock runs in real time, so a range is checked, not an exact
  // frame.
  EXPECT_GE(next[5], 1);
  EXPECT_LT(next[5], 30);
  // Starting one frame from zero leaves the rewind almost nothing to cover.
  con.Write(surfacesim::Frame({0x10, 0, 0, 0, 1}));
  con.Write(surfacesim::Frame({0x1D, 5}));
  // Rewound from frame 1 the machine stops at 00:00:00:00.
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (b.Timecode().State != surfacesim::TTimecodeSection::kStopped && Clock::now() < until) con.Read(1, 20);
  EXPECT_EQ(b.Timecode().State, surfacesim::TTimecodeSection::kStopped);
  EXPECT_EQ(b.Timecode().Time, 0);
  EXPECT_EQ(b.Timecode().Commands, (Bytes{2, 5}));
  EXPECT_EQ(b.Timecode().CountingRate, 30);
  // Positions are kept in quarter frames: one hour at 30 is 30 * 3600 * 4 = 432000, and frame 1 is
  // 4.
  EXPECT_EQ(b.Timecode().Locates, (std::vector<int32_t>{30 * 3600 * 4, 4}));
}

TEST(SurfaceSimTimecode, ItsKeysRateAndStateAreCommands) {
  surfacesim::TSurfaceSim sim;
  surfacesim::TBoardConfig c;
  c.Type = sbMV10RE;
  c.Acknowledge = false;
  auto& b = sim.AddBoard(c);
  // This default board is no timecode section; the checks on port 1 below need one.
  sim.AddBoard();
  sim.Start();
  Console con(b.DevicePath());
  ASSERT_TRUE(con.Open());
  EXPECT_EQ(surfacesim::RunCommand(sim, "rate 0 39"), "ok");
  EXPECT_EQ(con.Read(4), surfacesim::Frame({0x13, 39}));
  EXPECT_EQ(surfacesim::RunCommand(sim, "machine 0 3"), "ok");
  EXPECT_EQ(con.Read(5), surfacesim::Frame({0x1D, 0x03, 0x40}));
  EXPECT_EQ(surfacesim::RunCommand(sim, "machine 0 1"), "ok");
  const std::string shown = surfacesim::RunCommand(sim, "show 0");
  // 96 is 0x60, the stopped state's first byte. The newline and the spaces around the values keep
  // longer numbers or lists from matching.
  EXPECT_NE(shown.find("\ntimecode state=96 "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" commands=3,1 "), std::string::npos) << shown;
  EXPECT_EQ(surfacesim::RunCommand(sim, "show 1").find("timecode"), std::string::npos);
  EXPECT_EQ(surfacesim::RunCommand(sim, "rate 1 25"), "error: not a timecode section");
  EXPECT_EQ(surfacesim::RunCommand(sim, "machine 0 6"), "error: usage: machine PORT 1..5");
}

// A GPIO board lists the relays the console last sent it; other boards
// have none to list.
TEST(SurfaceSimGPIO, ShowListsTheRelaysItWasSent) {
  surfacesim::TSurfaceSim sim;
  surfacesim::TBoardConfig c;
  c.Type = sbGPIOMIDI;
  c.Acknowledge = false;
  auto& b = sim.AddBoard(c);
  sim.AddBoard();
  sim.Start();
  Console con(b.DevicePath());
  ASSERT_TRUE(con.Open());
  EXPECT_NE(surfacesim::RunCommand(sim, "show 0").find("\nrelays on:"), std::string::npos);
  struct Case {
    uint8_t Low, High;
    const char* Listed;
  };
  // Low holds relays 1 to 8 and High 9 to 16, lowest bit first: 0x05 has bits 0 and 2 set, so 1
  // and 3; 0x80 in High is bit 15, so 16. The last case shows that a message replaces the whole
  // set.
  for (const Case& k : {Case{0x05, 0x00, "\nrelays on: 1 3"}, Case{0x00, 0x80, "\nrelays on: 16"},
                        Case{0x00, 0x00, "\nrelays on:"}}) {
    SCOPED_TRACE(k.Listed);
    con.Write(surfacesim::Frame({0x1A, k.Low, k.High}));
    // The board answers with the relays as it took them.
    EXPECT_EQ(con.Read(5), surfacesim::Frame({0x1A, k.Low, k.High}));
    const std::string shown = surfacesim::RunCommand(sim, "show 0");
    const size_t at = shown.find("\nrelays on:");
    ASSERT_NE(at, std::string::npos) << shown;
    // The search starts at at + 1 to pass the newline that begins the match, so the cut ends with
    // this line; if it is the last one, substr takes the rest.
    EXPECT_EQ(shown.substr(at, shown.find('\n', at + 1) - at), k.Listed) << shown;
  }
  EXPECT_EQ(surfacesim::RunCommand(sim, "show 1").find("relays"), std::string::npos);
}
