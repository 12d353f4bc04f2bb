// The cue list: the console snapshots (cues) of the session in order. The
// console model tells it when a channel's output goes, so that no cue keeps
// a route to it. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "snapshots/ConsoleSnapshot.h"

class tSnapshotList {
public:
  int Count() const { return int(Cues.size()); }
  tConsoleSnapshot& Cue(int anIndex) { return Cues[size_t(anIndex)]; }
  void Add(tConsoleSnapshot Cue) { Cues.push_back(std::move(Cue)); }
  void Clear() { Cues.clear(); }
  // Every cue forgets the routes that point at the channel in the high 16
  // bits of SourceRoute.
  void RemoveOutputReferences(int32_t SourceRoute);
  // The preset at that library position is gone: cues that named it name
  // none, those after it move down one.
  void RemovePreset(int32_t Position);
  // The sum of every cue's total (wrapping): mirrored consoles compare it.
  uint32_t GetHashTotal() const;
  // The cue last recalled or stored; -1 before any.
  int32_t CurrentSnapshotIndex = -1;

  // Snapshot groups. Group n goes: its cues are ungrouped and the cues of
  // the groups above it follow their group down one.
  void RemoveGroup(int GroupNumber);
  // The cues of From join To, then From goes (To above From ends one lower).
  void MergeGroups(int FromGroupNumber, int ToGroupNumber);
  // Bit 0 relative snapshot groups, bit 1 relative changes in cue groups,
  // bit 2 group option all.
  uint8_t GroupOptions = 0;
  // A solo buss's width change is putting its routes back at once: their
  // changes are not cue edits.
  bool BulkRouteAssignment = false;

private:
  std::vector<tConsoleSnapshot> Cues;
};

// The session's cue list.
tSnapshotList& SnapshotList();

// The cue list's changed flag, and its setter, which the console network
// hears of.
extern bool SnapshotsChanged;
void SetSnapshotsChanged(bool Changed);

// Connects the cue list to the console model where the program starts.
void InstallSnapshotList();
