#include "tools/sim/hostboard/HostBoardSimPty.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/serial/Serial.h"
#include "platform/sys/Sys.h"

namespace hostboardsim {

namespace {
// How long a turn of the transport waits for the console's bytes; the
// simulator's own messages go out at the next turn.
constexpr uint32_t kTurnMs = 2;
}  // namespace

THostBoardSimPty::THostBoardSimPty(THostBoardSim& sim) : sim_(sim) {}

THostBoardSimPty::~THostBoardSimPty() { Stop(); }

bool THostBoardSimPty::Start(const std::string& linkPath) {
  Stop();
  try {
    pty_ = std::make_unique<serial::TPseudoTerminal>();
  } catch (const std::runtime_error&) {
    return false;
  }
  slave_ = pty_->SlavePath();
  if (!linkPath.empty()) {
    if (!serial::LinkPseudoTerminal(slave_, linkPath)) {
      pty_.reset();
      return false;
    }
    link_ = linkPath;
  }
  stop_.store(false);
  thread_ = std::thread([this] { Run(); });
  return true;
}

void THostBoardSimPty::Stop() {
  if (thread_.joinable()) {
    stop_.store(true);
    thread_.join();
  }
  if (!link_.empty()) {
    std::error_code ec;
    std::filesystem::remove(link_, ec);
    link_.clear();
  }
  pty_.reset();
}

void THostBoardSimPty::Run() {
  sys::SetThreadName("HostBoardSimPty");
  std::vector<uint8_t> in(4096), out;
  while (!stop_.load()) {
    if (pty_->WaitReadable(static_cast<int>(kTurnMs))) {
      int n;
      while ((n = pty_->Read(in.data(), static_cast<int>(in.size()))) > 0) sim_.Feed(in.data(), static_cast<size_t>(n));
    }
    out.clear();
    sim_.TakeOutput(out);
    if (!out.empty()) pty_->WriteAll(out.data(), static_cast<int>(out.size()), 1000);
  }
}

}  // namespace hostboardsim
