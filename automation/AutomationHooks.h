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
  // ... the write-to-start and write-to-end buttons may change enabling.
  std::function<void()> EditorWriteButtonsChanged;
  // The position of the cue that the snapshot event key names in the cue
  // list, -1 when no cue has it (or there is no list) ...
  std::function<int32_t(uint32_t CueKey)> CuePosition;
  // ... and the cue list's automation mode, -1 without a list.
  std::function<int32_t()> CueAutoMode;
  // A pass started or ended, or the discardable pass changed: the Mix
  // Passes panel's buttons and the session screens' OK buttons follow.
  std::function<void()> PassStateChanged;
};
extern tAutomationConsoleHooks AutomationConsoleHooks;
