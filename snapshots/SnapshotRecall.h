// What a cue recall keeps while it runs and after: the console-wide
// recall flag the model's controller code reads, the cue being recalled
// (scope tests, crossfade waits and the route checks read it), the first
// route conflict, shown when the recall ends, and the crossfade window the
// Snapshots panel drives its meter from. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

class tConsoleSnapshot;

struct tRecallState {
  bool Recalling = false;
  const tConsoleSnapshot* Cue = nullptr;
  std::string RouteConflict;
  int32_t CrossfadeStart = 0, CrossfadeEnd = 0;  // ticks; 0 when none runs
};
tRecallState& RecallState();

// A stored time in quarter frames at the console's frame rate as 10 ms
// ticks, halves to the even neighbour.
int32_t QuarterFramesToTicks(int32_t QuarterFrames);
