#include "snapshots/SnapshotList.h"

#include "core/model/Console.h"
#include "core/model/ModelHooks.h"

uint32_t tSnapshotList::GetHashTotal() const {
  uint32_t total = 0;
  for (const tConsoleSnapshot& cue : Cues) total += cue.GetHashTotal();
  return total;
}

void tSnapshotList::RemoveOutputReferences(int32_t SourceRoute) {
  for (tConsoleSnapshot& cue : Cues) cue.RemoveOutputReferences(SourceRoute);
}

void tSnapshotList::RemovePreset(int32_t Position) {
  for (tConsoleSnapshot& cue : Cues)
    for (tChannelSnapshot& c : cue.Channels) {
      if (c.ChannelPreset == Position)
        c.ChannelPreset = -1;
      else if (c.ChannelPreset > Position)
        --c.ChannelPreset;
    }
}

void tSnapshotList::RemoveGroup(int GroupNumber) {
  if (GroupNumber <= 0) return;
  for (tConsoleSnapshot& cue : Cues) {
    if (cue.GroupNumber == GroupNumber)
      cue.GroupNumber = 0;
    else if (cue.GroupNumber > GroupNumber)
      --cue.GroupNumber;
  }
}

void tSnapshotList::MergeGroups(int FromGroupNumber, int ToGroupNumber) {
  if (FromGroupNumber <= 0 || ToGroupNumber <= 0 || FromGroupNumber == ToGroupNumber) return;
  for (tConsoleSnapshot& cue : Cues)
    if (cue.GroupNumber == FromGroupNumber) cue.GroupNumber = uint8_t(ToGroupNumber);
  RemoveGroup(FromGroupNumber);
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
