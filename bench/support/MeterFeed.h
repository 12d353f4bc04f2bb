// The engine's meter blocks arriving on the link, and the idle service's
// showing of changed controllers: what the benchmarks of the meter service
// feed and run around the part they time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/lib/FiFo.h"
#include "core/model/MeterLists.h"
#include "core/model/RTControl.h"
#include "core/model/TallyObject.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineMessenger.h"
#include "tools/sim/engine/EngineSim.h"

namespace benchsupport {

// The meter blocks of one service for meters 0..Meters-1, as the engine
// sends them (250 meter words a block). Levels lie from Floor to below
// Floor + Span and move with the phase, so that two phases apart make
// every meter show a new level on every service.
inline std::vector<uint32_t> MeterBlockSet(int Meters, uint32_t Phase, uint16_t& Sequence, uint32_t Floor = 120,
                                           uint32_t Span = 120) {
  std::vector<uint32_t> stream;
  for (int first = 0; first < Meters; first += 250) {
    const int count = std::min(250, Meters - first);
    std::vector<uint32_t> words(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
      const uint32_t m = static_cast<uint32_t>(first + k);
      const uint32_t level = Floor + (m * 7 + Phase) % Span;
      words[static_cast<size_t>(k)] = m << 16 | (level + 5) << 8 | level;
    }
    if (++Sequence == 0) ++Sequence;
    auto msg = enginesim::BuildMessage(0, Sequence, 0x0C18, static_cast<uint16_t>(first), 0, words);
    stream.insert(stream.end(), msg.begin(), msg.end());
  }
  return stream;
}

// Stream as just arrived in the link's receive buffer, taken through the
// message layer's scan and checks and the dispatcher.
inline void ReceiveOnLink(TEngineMessengerForm& Link, const std::vector<uint32_t>& Stream) {
  std::copy(Stream.begin(), Stream.end(), Link.InBuffer.begin());
  Link.InBufferIndex = static_cast<int>(Stream.size());
  tEngineMessage msg;
  while (Engine_ReceiveMessage(msg) > 0) Engine_ProcessMessage(msg);
}

// The meter service starts metering and the engine acknowledges the
// count, as at console start.
inline void StartMeteringAcknowledged() {
  DMAList.NeedStarting = true;
  DMAList.Processed();
  DMAList.ReceiveMeterCountAck(static_cast<uint32_t>(DMAList.MeterCount()));
  DMAList.Processed();
}

// Every controller whose value changed shown on its drawn controls, as
// the idle service shows them.
inline void ShowChangedControllers() {
  tRTControl* c = nullptr;
  while (ChangedQueue().Retrieve(c)) {
    if (!(c->Changes & chValue)) continue;
    for (int i = 0; i < c->Tallys.Count(); ++i)
      if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
    if (c->NextValue == c->Value) c->Changes = 0;
  }
}

}  // namespace benchsupport
