#include "snapshots/SnapshotList.h"

#include "core/model/ModelHooks.h"

void tSnapshotList::RemoveOutputReferences(int32_t SourceRoute) {
  for (tConsoleSnapshot& cue : Cues) cue.RemoveOutputReferences(SourceRoute);
}

tSnapshotList& SnapshotList() {
  static tSnapshotList list;
  return list;
}

void InstallSnapshotList() {
  // A leg that a width change takes away is forgotten by every cue.
  ModelSnapshotHooks.RemoveOutputReferences = [](int32_t Route) { SnapshotList().RemoveOutputReferences(Route); };
}
