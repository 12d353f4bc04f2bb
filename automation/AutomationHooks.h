// What the automation layer asks of the console program above it: running
// a registered command, and the panels that show automation (the mix
// editor, the Mix Passes panel, the session screens), which are reached
// only while open. Set where the console's automation commands are
// registered; unset entries do nothing. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

class tRTControl;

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
  // ... the track list is about to go: the selection and the name panels
  // let go of it ...
  std::function<void()> EditorDropTracks;
  // ... a new track list stands: the names are made anew ...
  std::function<void()> EditorTracksMade;
  // ... the global safe button shows the console's safe flags.
  std::function<void(uint8_t Flags)> EditorShowGlobalSafe;
  // The cue list's automation state: its auto-safe and its automation
  // mode (the snapshot track's).
  std::function<bool()> CueListAutoSafe;
  std::function<uint8_t()> CueListAutoMode;
  // A pass started or ended, or the discardable pass changed: the Mix
  // Passes panel's buttons and the session screens' OK buttons follow.
  std::function<void()> PassStateChanged;
};
extern tAutomationConsoleHooks AutomationConsoleHooks;
