#include "tools/sim/engine/EngineSimPty.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/serial/Serial.h"
#include "platform/sys/Sys.h"

namespace enginesim {

TEngineSimPty::TEngineSimPty(TEngineSim& sim) : sim_(sim) {}

TEngineSimPty::~TEngineSimPty() { Stop(); }

const std::string& TEngineSimPty::SlavePath() const { return slave_; }

bool TEngineSimPty::Start(const std::string& linkPath) {
  Stop();
  try {
    pty_ = std::make_unique<serial::TPseudoTerminal>();
  } catch (const std::runtime_error&) {
    return false;
  }
  slave_ = pty_->SlavePath();
  if (!serial::LinkPseudoTerminal(slave_, linkPath)) {
    pty_.reset();
    return false;
  }
  link_ = linkPath;
  stop_.store(false);
  thread_ = std::thread([this] { Run(); });
  return true;
}

void TEngineSimPty::Stop() {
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

void TEngineSimPty::Run() {
  sys::SetThreadName("EngineSimPty");
  sim_.Connected();
  std::vector<uint8_t> in(65536), out;
  while (!stop_.load()) {
    if (pty_->WaitReadable(1)) {
      int n;
      while ((n = pty_->Read(in.data(), static_cast<int>(in.size()))) > 0) sim_.Feed(in.data(), static_cast<size_t>(n));
    }
    sim_.Tick(sys::GetTickCount64());
    out.clear();
    sim_.TakeOutput(out);
    // A reader that does not keep up loses what does not fit in a second.
    if (!out.empty()) pty_->WriteAll(out.data(), static_cast<int>(out.size()), 1000);
  }
}

}  // namespace enginesim
