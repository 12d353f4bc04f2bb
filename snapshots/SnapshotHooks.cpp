/*
 * Answers the console model's questions about cues by filling in its table of hooks. The hooks
 * capture nothing and look up the cue list, the groups and the recall state on each call, so they
 * follow later changes. Relative offsets live on the channel itself: one hook stores them, another
 * reads them, and DropRelativeOffsetsForRecall clears them when a recall crosses groups.
 */
#include "snapshots/SnapshotHooks.h"

#include <cstring>

#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "snapshots/SnapshotGroups.h"
#include "snapshots/SnapshotList.h"
#include "snapshots/SnapshotRecall.h"

namespace {

constexpr uint8_t kRelativeChangesOption = 1u << 1;

bool RelativeChangesOn() { return (SnapshotList().GroupOptions & kRelativeChangesOption) != 0; }

// Null when there is no control, when it has no channel, or when its owner is not a tChannel.
tChannel* ChannelOf(const tController* Control) {
  return Control ? dynamic_cast<tChannel*>(Control->Channel()) : nullptr;
}

// Only the strip channels keep offsets: those the console clears when a
// recall crosses groups.
bool KeepsOffsets(const tChannel* Channel) { return Channel && IsStripGroup(ChannelTypeOf(Channel->ID())); }

// With no current cue the index is -1, which gives group 0, the same as an ungrouped cue.
int GroupOfCue(int Index) {
  tSnapshotList& list = SnapshotList();
  return Index >= 0 && Index < list.Count() ? list.Cue(Index).GroupNumber : 0;
}

}  // namespace

bool DropRelativeOffsetsForRecall(int Index) {
  if (!RelativeChangesOn() || !TheConsole) return false;
  // CurrentSnapshotIndex must still name the cue being left, so this has to run before the recall
  // moves it. Going from group 2 to group 3 drops the offsets; going from no cue to an ungrouped
  // one compares 0 with 0 and keeps them.
  if (GroupOfCue(SnapshotList().CurrentSnapshotIndex) == GroupOfCue(Index)) return false;
  TheConsole->ClearSnapshotGroupFaderOffsets();
  return true;
}

void InstallSnapshotHooks() {
  // No snapshot panel edit follows controller changes yet.
  ModelSnapshotHooks.SnapshotControllerChange = [](tController*) {};
  ModelSnapshotHooks.AutoUpdateCues = [] { return false; };
  ModelSnapshotHooks.Recalling = [] { return RecallState().Recalling; };
  ModelSnapshotHooks.BulkRouteAssignment = [] { return SnapshotList().BulkRouteAssignment; };
  ModelSnapshotHooks.SetBulkRouteAssignment = [](bool On) { SnapshotList().BulkRouteAssignment = On; };
  // The list-wide safes have no command to set them yet.
  ModelSnapshotHooks.InputSelectSafe = [] { return false; };
  ModelSnapshotHooks.AuxSendSafe = [] { return false; };
  ModelSnapshotHooks.RelativeChangesEnabled = [] { return RelativeChangesOn(); };
  ModelSnapshotHooks.KeepsRelativeChanges = [](const tController* Control, int SnapshotGroup) {
    const tChannel* ch = ChannelOf(Control);
    // KeepsOffsets comes first because it also rejects a null channel, which the section lookup
    // would dereference.
    return KeepsOffsets(ch) &&
           SnapshotGroups().ModuleMaintainsRelativeChanges(SnapshotGroup, ch->DataRec.Section, Control->ID.Module);
  };
  ModelSnapshotHooks.RelativeOffset = [](const tController* Control) -> float {
    const tChannel* ch = ChannelOf(Control);
    // A channel without a list has never stored an offset, so it reads as 0.
    return ch && ch->RelativeChangesList ? ch->RelativeChangesList->GetOffset(Control->ID) : 0.0f;
  };
  ModelSnapshotHooks.StoreRelativeOffset = [](tController* Control, float Offset) {
    tChannel* ch = ChannelOf(Control);
    if (!KeepsOffsets(ch)) return;
    // The list is made at the first offset, so channels that never keep one go without it.
    if (!ch->RelativeChangesList) ch->RelativeChangesList = new tRelativeChangesList;
    ch->RelativeChangesList->StoreOffset(Control->ID, Offset);
  };
}
