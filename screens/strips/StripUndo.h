// One-step undo of a channel's processing per work-surface screen: the
// channel as it was when undo was last cleared, and as it was when undo was
// last applied, kept as channel presets. Repeated presses of a screen's
// undo key alternate between the two. The channel's undo switch, the
// screen's undo key and, on screens 1 and 2, the surface's undo LED show
// whether edits are pending. OnTop: on a multi, act on its on-top member.
// GUI thread only.
#pragma once

class tConsoleList;
class tIndicator32;
class tPreset;

constexpr int kUndoScreens = 8;
// The surface switch whose LED shows a pending undo.
constexpr int kUndoSwitch = 68;

// Frees the screen's presets from Start to 1 and, with a channel, takes a
// preset of it at Start.
void MakeUndoPreset(int Screen, tConsoleList* Channel, int Start);
// A new undo period: the channel now is what an undo returns to.
void ClearChannelUndo(int Screen, tConsoleList* Channel, bool OnTop);
// An edit of the channel edited on the screen: undo becomes possible.
void EnableChannelUndo(int Screen, tConsoleList* Channel, bool OnTop);
// The undo key: undo when edits are pending, else redo. DynamicsOnly
// recalls the dynamics alone.
void ToggleChannelUndo(int Screen, tConsoleList* Channel, bool OnTop, bool DynamicsOnly);
// Session close: every screen's presets go.
void FreeUndoPresets();
// The surface's undo LED, on screens 1 and 2 only.
void SetUndoLED(int Screen, bool On);
// The undo key shown on a screen (set by the panel showing it; nil none).
tIndicator32*& UndoButton(int Screen);
// The screen's presets, for inspection.
tPreset* UndoPreset(int Screen, int Index);
