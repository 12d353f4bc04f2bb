// What the host bench asks of the board beyond the console's own traffic:
// restart, echo, status extras (temperature, address, mask, protocol),
// address and mask changes, the clock, and the engine FPGA and XMOS
// upgrades the board runs from its own files.
#include "tools/sim/hostboard/HostBoardSim.h"

namespace hostboardsim {

namespace {
constexpr uint8_t kBenchRestart = 1;
constexpr uint8_t kBenchEcho = 5;
constexpr uint8_t kBenchXMOS = 41;
constexpr uint8_t kBenchEngineFPGA = 63;
constexpr uint8_t kBenchTemperature = 65;
constexpr uint8_t kBenchIPAddress = 68;
constexpr uint8_t kBenchSubnetMask = 69;
constexpr uint8_t kBenchUDPorTCP = 70;
constexpr uint8_t kBenchDateTime = 71;

std::vector<uint8_t> Four(const uint8_t b[4]) { return {b[0], b[1], b[2], b[3]}; }
}  // namespace

bool THostBoardSim::ActBench(const THostMessage& m) {
  switch (m.Header) {
    case kBenchRestart:
      ++restarts_;
      if (onRestart_) onRestart_();
      return true;
    case kBenchEcho:
      Emit(HostFrame(kBenchEcho, m.Data));
      return true;
    case kBenchXMOS:
      Emit(HostFrame(kBenchXMOS, {config_.XMOSResult}));
      return true;
    case kBenchEngineFPGA: {
      uint8_t n = m.Data.empty() ? 0 : m.Data[0];
      uint8_t answer = n != 0 && n == config_.FailingFPGA ? config_.FPGAError : n;
      Emit(HostFrame(kBenchEngineFPGA, {answer}));
      return true;
    }
    case kBenchIPAddress:
      if (m.Data.size() >= 4)
        for (size_t i = 0; i < 4; ++i) config_.IPAddress[i] = m.Data[i];
      Emit(HostFrame(kBenchIPAddress, Four(config_.IPAddress)));
      return true;
    case kBenchSubnetMask:
      if (m.Data.size() >= 4)
        for (size_t i = 0; i < 4; ++i) config_.SubnetMask[i] = m.Data[i];
      Emit(HostFrame(kBenchSubnetMask, Four(config_.SubnetMask)));
      return true;
    case kBenchDateTime:
      dateTime_ = m.Data;
      return true;
    default:
      return false;
  }
}

void THostBoardSim::SetOnRestart(std::function<void()> onRestart) {
  std::lock_guard<std::mutex> g(lock_);
  onRestart_ = std::move(onRestart);
}

size_t THostBoardSim::Restarts() {
  std::lock_guard<std::mutex> g(lock_);
  return restarts_;
}

std::vector<uint8_t> THostBoardSim::DateTime() {
  std::lock_guard<std::mutex> g(lock_);
  return dateTime_;
}

// The status answer is followed by what the board reports beside its
// identity: temperature, address, mask and the engine link's protocol.
void THostBoardSim::EmitStatusExtras() {
  Emit(HostFrame(kBenchTemperature, {config_.Temperature}));
  Emit(HostFrame(kBenchIPAddress, Four(config_.IPAddress)));
  Emit(HostFrame(kBenchSubnetMask, Four(config_.SubnetMask)));
  Emit(HostFrame(kBenchUDPorTCP, {static_cast<uint8_t>(useTCP_ ? 1 : 0)}));
}

}  // namespace hostboardsim
