#include "snapshots/SnapshotList.h"

#include "core/model/Console.h"
#include "core/model/ModelHooks.h"

void tSnapshotList::RemoveOutputReferences(int32_t SourceRoute) {
  for (tConsoleSnapshot& cue : Cues) cue.RemoveOutputReferences(SourceRoute);
}

tSnapshotList& SnapshotList() {
  static tSnapshotList list;
  return list;
}

bool SnapshotsChanged = false;

void SetSnapshotsChanged(bool Changed) {
  SnapshotsChanged = Changed;
  if (ModelNetworkHooks.SnapshotsChanged) ModelNetworkHooks.SnapshotsChanged(Changed);
}

void InstallSnapshotList() {
  // A leg that a width change takes away is forgotten by every cue.
  ModelSnapshotHooks.RemoveOutputReferences = [](int32_t Route) { SnapshotList().RemoveOutputReferences(Route); };
  // The control room holds the console while the surface is offline and
  // puts it back with "return to audio": the operator's settings, without
  // the system controllers (safes, hard mutes, talk levels).
  ModelSnapshotHooks.TakeConsoleSnapshot = []() -> tConsoleSnapshot* {
    return TheConsole ? new tConsoleSnapshot(tConsoleSnapshot::Create(*TheConsole, 1, false)) : nullptr;
  };
  ModelSnapshotHooks.RecallConsoleSnapshot = [](tConsoleSnapshot* Snapshot) {
    if (Snapshot && TheConsole) Snapshot->Recall(*TheConsole);
  };
  ModelSnapshotHooks.FreeConsoleSnapshot = [](tConsoleSnapshot* Snapshot) { delete Snapshot; };
}
