// The surface test program's requests to a board: the echo test sends
// code 0x07 with a text, which the board sends back unchanged; a code
// update sends one hex line after another (0x09 and the line), each
// acknowledged with 0x09 and error number 0.
#include "tools/sim/surface/SurfaceSim.h"

namespace surfacesim {

namespace {
constexpr uint8_t kEcho = 0x07;
constexpr uint8_t kCodeLine = 0x09;
}  // namespace

void TSurfaceBoard::AnswerTestRequest(const std::vector<uint8_t>& p) {
  if (p.empty()) return;
  if (p[0] == kEcho) SendMessage(p);
  if (p[0] == kCodeLine) SendMessage({kCodeLine, 0});
}

}  // namespace surfacesim
