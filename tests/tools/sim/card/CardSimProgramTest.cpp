// The card and host board simulators as programs: each plays its peer on a
// pseudo-terminal linked where asked, answers as the console expects, and
// ends cleanly on SIGTERM, taking its link away.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/Serial.h"
#include "platform/sys/Sys.h"
#include "support/TempDir.h"
#include "tools/sim/card/CardSim.h"
#include "tools/sim/hostboard/HostBoardSim.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Starts a simulator program and waits (bounded) for its link.
class Program {
public:
  Program(const char* program, const std::vector<std::string>& args, const std::string& link) : link_(link) {
    pid_ = sys::StartProcess(program, args);
    for (int i = 0; i < 500 && !std::filesystem::is_symlink(link); ++i) sys::Sleep(10);
    int error = 0;
    if (std::filesystem::is_symlink(link)) port_ = serial::TSerialDevice::Open(link, 115200, false, &error);
  }
  ~Program() { Stop(); }
  bool ok() const { return pid_ > 0 && port_ != nullptr; }
  void Write(const Bytes& b) { ASSERT_EQ(port_->Write(b.data(), static_cast<int>(b.size())), static_cast<int>(b.size())); }
  // Exactly n bytes, or what came within two seconds.
  Bytes Read(size_t n) {
    Bytes out;
    uint32_t start = sys::GetTickCount();
    while (out.size() < n && sys::GetTickCount() - start < 2000) {
      uint8_t buf[256];
      int got = port_->Read(buf, static_cast<int>(std::min<size_t>(sizeof buf, n - out.size())));
      if (got > 0)
        out.insert(out.end(), buf, buf + got);
      else
        port_->Wait(false, 20);
    }
    return out;
  }
  // SIGTERM; the exit status (-1 when it did not end normally).
  int Stop() {
    port_.reset();
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  std::string link_;
  int pid_ = -1;
  std::unique_ptr<serial::TSerialDevice> port_;
};

}  // namespace

TEST(CardSimProgram, PlaysACardOnAPseudoTerminal) {
  testsupport::TempDir dir;
  const std::string link = dir.file("ttymxc0");
  Program card(CARDSIM_PROGRAM, {"--pty", link, "--type", "29"}, link);
  ASSERT_TRUE(card.ok());
  card.Write({'U', 'U'});
  EXPECT_EQ(card.Read(1), Bytes{0xAA});
  card.Write(cardsim::CardFrame({30, 0}));
  Bytes status = card.Read(21);
  ASSERT_EQ(status.size(), 21u);
  EXPECT_EQ(status[0], 20);
  EXPECT_EQ(status[1], 30);
  EXPECT_EQ(status[3], 29);  // the card type asked for
  EXPECT_EQ(card.Read(4), cardsim::CardFrame({50, 1}));
  EXPECT_EQ(card.Stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(HostBoardSimProgram, PlaysTheHostBoardOnAPseudoTerminal) {
  testsupport::TempDir dir;
  const std::string link = dir.file("hostboard");
  Program board(HOSTBOARDSIM_PROGRAM, {"--pty", link, "--recovery", "0x0A0B"}, link);
  ASSERT_TRUE(board.ok());
  board.Write({0x02, 0x00, 0x02});
  EXPECT_EQ(board.Read(3), (Bytes{0x02, 0x00, 0x02}));
  board.Write(hostboardsim::HostFrame(80, {}));
  EXPECT_EQ(board.Read(5), hostboardsim::HostFrame(80, {0x0B, 0x0A}));
  EXPECT_EQ(board.Stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}
