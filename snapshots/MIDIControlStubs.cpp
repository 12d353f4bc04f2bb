// Stand-ins until the MIDI control numbers are in.
#include "snapshots/SnapshotList.h"

uint16_t tSnapshotList::GetNextMIDIcontrolNumber() const { return 0; }
int32_t tSnapshotList::FindMIDIcontrolNumber(uint16_t) const { return -1; }
