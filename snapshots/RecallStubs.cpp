// Stand-ins until the cue recall is in: a whole-console recall, no scopes.
#include <cmath>

#include "core/model/Console.h"
#include "snapshots/SnapshotList.h"
#include "snapshots/SnapshotRecall.h"

// Every caller shares this one state, which is made on the first call.
tRecallState& RecallState() {
  static tRecallState state;
  return state;
}

// The ratio is 1, so 100 quarter frames give 100 ticks.
int32_t QuarterFramesToTicks(int32_t QuarterFrames) { return int32_t(std::nearbyint(QuarterFrames * 25.0 / 25.0)); }

// With no such cue or no console, both indices keep their values. The current index moves only
// after the recall returns, so code running inside it still sees the previous one.
void tSnapshotList::RecallSnapshot(int32_t Index) {
  if (!Snapshot(Index) || !TheConsole) return;
  Cue(Index).Recall(*TheConsole);
  CurrentSnapshotIndex = Index;
  // A cue marked SkipPrevNext becomes current without moving the surface's position.
  if (!Cue(Index).SkipPrevNext) SurfaceSnapshotIndex = Index;
}
bool tSnapshotList::InGlobalRecallScope(const tChannel*, int32_t, int32_t, const tConsoleSnapshot*) const { return true; }
bool tSnapshotList::InGlobalUpdateScope(const tChannel*, int32_t, int32_t, const tConsoleSnapshot*) const { return true; }
void tSnapshotList::StoreUndoSnapshot(int32_t) {}
void tSnapshotList::DiscardUndoSnapshot() { UndoSnapshot.reset(); }
void tSnapshotList::RecallUndoSnapshot() {}
void tSnapshotList::SendMIDIcontrol(int32_t) const {}
void tModuleSnapshot::Recall(tChannel&, const tControllerScope&, bool, uint16_t) const {}
void tModuleSnapshot::RecallController(tController&, float) const {}
void tConsoleSnapshot::ClearCrossfades() {}
void tConsoleSnapshot::RecallRelays() const {}
