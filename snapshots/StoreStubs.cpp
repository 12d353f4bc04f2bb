// Stand-ins until the store and update are in.
#include "snapshots/SnapshotList.h"

// Adds a cue to the list, made from the cue at CopyIndex where there is one.
void tSnapshotList::CreateSnapshot(int32_t Index, int32_t CopyIndex) {
  const tConsoleSnapshot* copy = Snapshot(CopyIndex);
  // An Index below zero or past the last cue appends: with 5 cues, -1 and 9 both become 5.
  if (Index < 0 || Index >= Count()) Index = Count();
  // Without a cue to copy the pointer is null, and the third argument tells Create so.
  tConsoleSnapshot& placed = Insert(Index, tConsoleSnapshot::Create(copy, 0, copy != nullptr, false, false, false));
  // Asked for after the insert, so GetSnapshotNumber sees the new cue already at Index with its
  // neighbours moved.
  placed.Number = GetSnapshotNumber(Index);
}
void tSnapshotList::UpdateSnapshot(int32_t) {}
void tSnapshotList::UpdateSnapshotGroup(int32_t) {}
void tSnapshotList::ReplaceModuleSnapshotsForGroupUpdateScope(const tControlID&, tModuleSnapshot*, int32_t) {}
void tSnapshotList::IsolateGroupsForRelativeChanges(const tControlID&) {}
// No control counts as excluded, whatever the two values are.
bool tSnapshotList::AutoUpdateExcluded(const tControlID&, float, float) const { return false; }
void tSnapshotList::UpdateChangedSinceSnapshot(const tController&) {}
int32_t tSnapshotList::CGRippleThrough(int32_t, int32_t) const { return 0; }
bool tSnapshotList::ChannelRippleThrough(int32_t, uint16_t, int32_t, int32_t) const { return false; }
void tChannelSnapshot::Update(bool) {}
void tChannelSnapshot::UpdateAllSnapshots(const tControlID&, bool, int32_t, float, float) {}
void tConsoleSnapshot::AssignCGMember(uint16_t, uint8_t, bool) {}
void tConsoleSnapshot::ClearCGMembers(uint8_t) {}
bool tConsoleSnapshot::CGHasMembers(uint8_t) const { return false; }
void tConsoleSnapshot::GetControlGroupMembers(uint8_t, std::bitset<256>&, std::bitset<256>&, std::bitset<256>&,
                                              std::bitset<256>&, std::bitset<256>&) const {}
std::string tConsoleSnapshot::GetControlGroupNames(uint64_t) const { return {}; }
