#include "snapshots/MIDIControlNumbers.h"

#include <cstdint>

#include "snapshots/SnapshotList.h"

namespace {

// Ordered by controller first, then by value.
constexpr uint16_t MIDIControlRank(uint16_t Number) {
  return uint16_t(midictl::ControllerOf(Number) << 8 | midictl::ValueOf(Number));
}

}  // namespace

uint16_t tSnapshotList::GetNextMIDIcontrolNumber() const {
  using namespace midictl;
  if (Count() == 1) return NumberOf(kFirstController, 0);
  // Counting on from a number nothing sends (a controller above 19) would
  // hand new cues numbers that never fire them.
  uint16_t greatest = NumberOf(kFirstController, 0);
  for (const auto& cue : Cues)
    if (Usable(cue->MIDIcontrolNumber) && MIDIControlRank(cue->MIDIcontrolNumber) > MIDIControlRank(greatest))
      greatest = cue->MIDIcontrolNumber;
  const uint16_t controller = ControllerOf(greatest), value = ValueOf(greatest);
  uint16_t next;
  if (value >= kValues - 1)
    next = controller >= kLastController ? 0 : NumberOf(uint16_t(controller + 1), 0);
  else
    next = NumberOf(controller, uint16_t(value + 1));
  return Reserved(next) ? 0 : next;
}

int32_t tSnapshotList::FindMIDIcontrolNumber(uint16_t MIDINumber) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Cues[size_t(i)]->MIDIcontrolNumber == MIDINumber) return i;
  return -1;
}
