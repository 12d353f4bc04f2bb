// What the console model asks of the cue list: whether relative changes in
// cue groups are on and which controllers keep them, each channel's
// offsets, the list-wide safes and the bulk route assignment of a solo
// buss's width change. Installed where the program starts. GUI thread only.
#pragma once

// Sets every snapshot hook of the console model that this unit owns.
void InstallSnapshotHooks();

// A recall from the current cue to cue Index drops every channel's
// relative offsets when relative changes in cue groups are on and the two
// cues' groups differ (a cue outside the list counts as ungrouped). True
// when they were dropped.
bool DropRelativeOffsetsForRecall(int Index);
