// Command group 1800: the one way the cue list is operated. The Snapshots
// panel, the work surface, macros, MIDI, timecode, the command relay and
// the console-network peers all execute these commands through the command
// registry; each handler changes the cue list, tells the open cue list
// views (through the open-panel registry), passes the change on to the
// peers when its pass-on flag is set and reports it to the command relay.
//
// The unit also owns the state of a cue recall between the command and the
// idle's end of it (1800/255), and the auto-update request the panel shows.
//
// GUI thread only, whatever the source of the command.
#pragma once

#include <cstdint>
#include <string>

constexpr uint16_t kSnapshotsCommand = 1800;

// The subs of group 1800.
enum : uint16_t {
  scPanel = 0,
  scCount = 11,
  scCountQuery = 12,
  scNamesQuery = 15,
  scName = 21,
  scNameQuery = 22,
  scNotes = 51,
  scNotesQuery = 52,
  scSurfaceSnapshot = 56,
  scSurfaceSnapshotQuery = 57,
  scCurrentSnapshot = 61,
  scCurrentSnapshotQuery = 62,
  scFirstCueOption = 100,  // 100 to 113: MiscScope bits 0 to 13
  scLockSnapshot = 113,
  scRippleDownOptions = 130,
  scRenumber = 151,
  scAutoUpdate = 156,
  scMIDISafe = 158,
  scRelaysSafe = 159,
  scWavesSafe = 160,
  scUpdateGroup = 161,
  scAddToGroup = 162,
  scRelativeGroups = 163,
  scGroupOptionAll = 165,
  scKlangSafe = 170,
  scRecallAt = 181,
  scTimerActive = 183,
  scFramesOrDecimal = 184,
  scSkipPrevNext = 186,
  scChangeSurfaceSnapshot = 187,
  scAutomationMode = 190,
  scRecallsTotalGain = 191,
  scCancelCrossfade = 192,
  scRecall = 200,
  scNew = 201,
  scFireNumber = 202,
  scUpdateCurrent = 203,
  scUpdate = 204,
  scRename = 205,
  scDelete = 206,
  scMove = 207,
  scEditRange = 208,
  scSelectionExclude = 209,
  scSelectionInclude = 210,
  scInsertNew = 211,
  scUpdateWavesOnly = 212,
  scFireSelected = 213,
  scFireName = 214,
  scFirePrev = 232,
  scFireNext = 233,
  scMIDIFires = 234,
  scFireSendsMIDI = 235,
  scUndo = 251,
  scEndRecall = 255,
};

// Auto-update switched on but not yet active: it becomes active the next
// time the changed-controller queue runs empty. Auto-update writes only
// while it is active.
extern bool AutoUpdateRequested;
extern bool AutoUpdateActive;
// Set by every recall or undo of a cue through these commands; cleared by
// 1800/255, which the idle runs once the recall's work has gone out.
extern bool RecallInProgress;

// Registers group 1800 (once, where the program starts) and fills the
// snapshot layer's end-of-recall entry.
void RegisterSnapshotsCommands();

// 1800/165 is not registered: the Snapshots panel calls it directly.
void SetSnapshotListOptionCommand(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork);

// A report to the command relay: the control identity (sub in its low 16
// bits, 1800 in its high), the index, the value and a text. Nothing while
// the relay library is missing or external control is switched off.
void SendSnapshotCommandToControlRelay(uint16_t SubID, int32_t Index, int32_t Value, const std::string& Text = {});
