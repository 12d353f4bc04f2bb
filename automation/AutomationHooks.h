// What the automation layer asks of the console program above it: running
// a registered command, and the panels that show automation (the mix
// editor, the Mix Passes panel, the session screens), which are reached
// only while open. Set where the console's automation commands are
// registered; unset entries do nothing. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

class tRTControl;

// The cue list's commands that automation runs: a played snapshot event
// recalls its cue; the snapshot track sets the cue list's automation mode.
namespace autocmd {
constexpr uint16_t kSnapshots = 1800;
constexpr uint16_t kRecallSnapshot = 200;
constexpr uint16_t kSnapshotAutomationMode = 190;
}  // namespace autocmd

struct tAutomationConsoleHooks {
  // Runs a registered command; ToNetwork passes it to mirrored consoles.
  std::function<void(uint16_t Command, uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork)> ExecuteCommand;
  // The mix editor, when open: a recorded value of the control reached the
  // list at Time while automation runs (Flags as recorded) ...
  std::function<void(tRTControl* Control, int32_t Time, uint8_t Flags)> EditorUpdateTrack;
  // ... the track needs painting again ...
  std::function<void(int32_t Track)> EditorRepaintTrack;
  // ... the whole event area needs painting again ...
  std::function<void()> EditorRepaintEvents;
  // ... the write-to-start and write-to-end buttons may change enabling ...
  std::function<void()> EditorWriteButtonsChanged;
  // The position of the cue that the snapshot event key names in the cue
  // list, -1 when no cue has it (or there is no list);
  std::function<int32_t(uint32_t CueKey)> CuePosition;
  // ... the cue list's automation mode (the snapshot track's), -1
  // without a list, and its auto-safe.
  std::function<int32_t()> CueAutoMode;
  std::function<bool()> CueListAutoSafe;
  // The mix editor again, when open: the track list is about to go (the
  // selection and the name panels let go of it) ...
  std::function<void()> EditorDropTracks;
  // ... a new track list stands: the names are made anew ...
  std::function<void()> EditorTracksMade;
  // ... the global safe button shows the console's safe flags.
  std::function<void(uint8_t Flags)> EditorShowGlobalSafe;
  // A pass started or ended, or the discardable pass changed: the Mix
  // Passes panel's buttons and the session screens' OK buttons follow.
  std::function<void()> PassStateChanged;
};
extern tAutomationConsoleHooks AutomationConsoleHooks;
