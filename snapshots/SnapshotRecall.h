// What a cue recall keeps while it runs and after: the console-wide
// recall flag the model's controller code reads, the cue being recalled
// (scope tests, crossfade waits and the route checks read it), the first
// route conflict, shown when the recall ends, and the crossfade window the
// Snapshots panel drives its meter from. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class tChannel;
class tChannelSnapshot;
class tConsole;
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

// The plug-in server recalls its snapshot of cue Index. Set by the plug-in
// link, which does nothing while it does not run; unset: no server.
extern std::function<void(int32_t Index)> WavesRecallSnapshot;

// A cue's channel snapshots with the console's channel each stands for,
// in the cue's order; channels that went are left out.
using tRecallPair = std::pair<const tChannelSnapshot*, tChannel*>;
std::vector<tRecallPair> MatchChannels(const tConsoleSnapshot& Cue, const tConsole& Console);
// A snapshot of the whole console (every module snapshot taken with the
// system controllers): every stored value goes back at once, the channels
// matched side by side, racks and effects rebuilt first.
void RecallWholeChannels(const tConsoleSnapshot& Cue, const std::vector<tRecallPair>& Pairs);
// An FX channel without its effect gets the effect of the stored type;
// inputs fed by it take its output again once it is set up.
bool MakeStoredEffect(const tChannelSnapshot& Snapshot, tChannel& Channel);
void RerouteFrom(const tChannel& Channel);
