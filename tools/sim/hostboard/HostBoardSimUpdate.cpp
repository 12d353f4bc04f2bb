// The host board's side of the engine part updates that the upgrade
// program asks for once it has copied the file onto the host's disk.
#include "tools/sim/hostboard/HostBoardSim.h"

namespace hostboardsim {

namespace {
constexpr uint8_t kUpdateXMOS = 41;
constexpr uint8_t kUpdateEngineFPGA = 63;
}  // namespace

bool THostBoardSim::ActEngineUpdate(const THostMessage& m) {
  if (m.Header == kUpdateEngineFPGA) {
    const uint8_t n = m.Data.empty() ? 0 : m.Data[0];
    Emit(HostFrame(kUpdateEngineFPGA, {n != 0 && n == config_.FailingFPGA ? config_.FPGAError : n}));
    return true;
  }
  if (m.Header == kUpdateXMOS) {
    Emit(HostFrame(kUpdateXMOS, {config_.XMOSResult}));
    return true;
  }
  return false;
}

}  // namespace hostboardsim
