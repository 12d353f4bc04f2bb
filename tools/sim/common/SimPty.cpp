/*
 * Serves a simulated device on the master side of a pseudo-terminal. Start makes the pair and the
 * optional link, then launches a thread that passes incoming bytes to the peer's callbacks and
 * writes out what they return; Stop undoes this in reverse.
 */
#include "tools/sim/common/SimPty.h"

#include <filesystem>
#include <stdexcept>

#include "platform/serial/Serial.h"
#include "platform/sys/Sys.h"

namespace simcommon {

TSimPty::TSimPty(TSimPtyPeer peer, TSimPtyOptions options) : peer_(std::move(peer)), options_(std::move(options)) {}

TSimPty::~TSimPty() { Stop(); }

bool TSimPty::Start(const std::string& linkPath) {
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

// Joins before releasing pty_, which Run uses without a lock. Start calls this first, so a restart
// begins with no old thread or link.
void TSimPty::Stop() {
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

void TSimPty::Run() {
  sys::SetThreadName(options_.ThreadName);
  if (peer_.Connected) peer_.Connected();
  std::vector<uint8_t> in(options_.ReadBuffer), out;
  while (!stop_.load()) {
    if (pty_->WaitReadable(options_.TurnMs)) {
      // Drains everything waiting before Tick and TakeOutput, so replies to these bytes can leave
      // in the same turn.
      int n;
      while ((n = pty_->Read(in.data(), static_cast<int>(in.size()))) > 0) peer_.Feed(in.data(), static_cast<size_t>(n));
    }
    if (peer_.Tick) peer_.Tick();
    out.clear();
    peer_.TakeOutput(out);
    // A reader that does not keep up loses what does not fit in a second.
    if (!out.empty()) pty_->WriteAll(out.data(), static_cast<int>(out.size()), 1000);
  }
}

}  // namespace simcommon
