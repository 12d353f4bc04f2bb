// The surface test program's requests to a board: the echo test sends
// code 0x07 with a text, which the board sends back unchanged.
#include "tools/sim/surface/SurfaceSim.h"

namespace surfacesim {

namespace {
constexpr uint8_t kEcho = 0x07;
}  // namespace

void TSurfaceBoard::AnswerTestRequest(const std::vector<uint8_t>& p) {
  if (!p.empty() && p[0] == kEcho) SendMessage(p);
}

}  // namespace surfacesim
