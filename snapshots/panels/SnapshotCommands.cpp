/*
 * Carries out the commands of the cue list and reports their results. RegisterSnapshotsCommands
 * binds the subcommands to one procedure, which hands them to SnapshotsCommand; that sets whether
 * the relay is to hear of the change and picks the handler. A typical handler checks the cue,
 * changes the list, refreshes the open panel, passes the command to the peers if ToNetwork is set,
 * and then reports to the relay. Firing and undo leave RecallInProgress set until the
 * end-of-recall command clears it and returns the engine to mode 0.
 */
#include "snapshots/panels/SnapshotCommands.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "automation/AutomationState.h"
#include "automation/EventsList.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/engine/AudioEngine.h"
#include "core/lib/Globals.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "core/modules/ControlRoomModule.h"
#include "platform/relay/RelayBinding.h"
#include "snapshots/SnapshotList.h"
#include "snapshots/SnapshotRecall.h"
#include "surface/assign/SurfaceAssign.h"

bool AutoUpdateRequested = false;
// Turning auto update off clears this along with the request; turning it on sets the request
// alone.
bool AutoUpdateActive = false;
// Set once a fire or an undo has been issued and cleared by EndRecallSnapshotCommand. The
// RecallFinished hook reads it to tell whether a recall is waiting to be ended.
bool RecallInProgress = false;

namespace {

// Cue option bits of MiscScope.
constexpr uint16_t kPlayFromBit = 4, kPlayToBit = 5, kDurationBit = 3, kRecallAtBit = 7, kStopBit = 10,
                   kPlayBit = 11, kLockedBit = 13;
// The list options' bits.
constexpr uint8_t kRecallsTotalGain = 1u << 2;   // AutoUpdateOptions
constexpr uint8_t kRelativeGroups = 1u << 0;     // GroupOptions
constexpr uint8_t kRelativeChanges = 1u << 1;    // GroupOptions, set by option 600/57
constexpr uint8_t kGroupOptionAll = 1u << 2;     // GroupOptions
constexpr uint16_t kDecimalTimes = 1u << 1;      // ConsoleRec.MiscOptions
constexpr uint8_t kFastFaderResponse = 1u << 0;  // ConsoleRec.MoreMiscOptions
// Automation modes above this one record.
constexpr int32_t kLastPlayingMode = 3;
// A cue's name is kept to this many characters.
constexpr size_t kNameLength = 31;
// The view options panel, closed with the Snapshots panel.
constexpr uint16_t kViewOptionsCommand = 1805;

tSnapshotList& List() { return SnapshotList(); }

// Null while no snapshots panel is open, so callers test it each time. The list is changed the
// same way with or without a panel.
ISnapshotsPanel* Panel() { return OpenPanels().Find<ISnapshotsPanel>(); }

bool CueLocked(const tConsoleSnapshot& Cue) { return (Cue.MiscScope >> kLockedBit) & 1u; }

// A negative value asks for the other state.
bool Resolve(int32_t Value, bool Now) { return Value < 0 ? !Now : Value != 0; }

// Handlers run for a peer's command get ToNetwork false, which keeps the command from being sent
// round again.
void PassOn(bool ToNetwork, uint16_t SubID, int32_t Index, int32_t Value) {
  if (ToNetwork && NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(kSnapshotsCommand, SubID, Index, Value);
}

bool RelayReports() { return ControlRelayPresent && IniSettings.ExternalControlEnabled; }

// A command a peer passed here is the peer's to report: the relay hears
// each change once. The end of a recall and the answers to the relay's own
// questions are reported whatever the flag.
bool ReportsWanted = true;

tControlID ReportID(uint16_t SubID) {
  tControlID id{};
  id.SetIDlo(SubID);
  id.Band = 0;
  id.SetIDhi(kSnapshotsCommand);
  return id;
}

// The selection, the current cue and the list views after a change of
// the list's order or contents.
void ReportSelectionAndCurrent() {
  SendSnapshotCommandToControlRelay(scChangeSurfaceSnapshot, List().SurfaceSnapshotIndex, 0);
  SendSnapshotCommandToControlRelay(scCurrentSnapshot, 0, List().CurrentSnapshotIndex);
}

// Index names one row to refresh; callers pass -1 when the change may reach beyond one row, as
// after a delete or a move.
void CuesChanged(int Index, bool Scroll = false, bool Centre = false) {
  if (ISnapshotsPanel* p = Panel()) p->CuesChanged(Index, Scroll, Centre);
}

void SetSurfaceSnapshot() {
  if (ISnapshotsPanel* p = Panel()) p->SetSurfaceSnapshot();
}

void OptionsChanged() {
  if (ISnapshotsPanel* p = Panel()) p->OptionsChanged();
}

void RefreshMatrixInputs() {
  if (IMatrixInputsScreen* screen = OpenPanels().Find<IMatrixInputsScreen>()) screen->ShowValues();
}

// The recall keys follow the list: lit while it has cues.
void SetRecallLEDs(int Switch) { SetSnapshotRecallLEDs(List().Count() == 0 ? -1 : Switch); }

// With no hook installed the flags read as 0, so the tests for a configured, connected or
// mirroring link fail and the plug-in server is left out.
uint8_t WavesLink() { return ModelNetworkHooks.WavesSnapshotLink ? ModelNetworkHooks.WavesSnapshotLink() : 0; }
bool WavesConnected() { return (WavesLink() & wslConnected) != 0; }

// Cue numbers are the list's own rule; one that another cue holds is
// allowed, but the operator hears of it.
void TellDuplicateNumber(int32_t Index) {
  const tSnapshotList& list = List();
  const tConsoleSnapshot* cue = list.Snapshot(Index);
  if (!cue || !MessageProc) return;
  // Stops at the first clash, so one message appears however many cues share the number. Nothing
  // is changed or refused.
  for (int i = 0; i < list.Count(); ++i)
    if (i != Index && list.Cue(i).Number == cue->Number) {
      MessageProc(SnapshotTerm + " number " + SnapshotNumberToStr(cue->Number) + " is already used");
      return;
    }
}

// ---- Answers to the relay's queries ----

void AppendInteger(std::vector<uint8_t>& Data, int32_t Value) {
  // OSC integers are big-endian, whatever the machine's order.
  for (int i = 3; i >= 0; --i) Data.push_back(uint8_t(uint32_t(Value) >> (8 * i)));
}

// Adding 4 before the division leaves room for the NUL even when the text already fills whole
// words. "abc" takes 4 bytes with one NUL, "abcd" takes 8 with four, and an empty text takes 4.
void AppendString(std::vector<uint8_t>& Data, const std::string& Text) {
  // At least one NUL, then up to a whole word.
  const size_t size = 4 * ((Text.size() + 4) / 4);
  Data.insert(Data.end(), Text.begin(), Text.end());
  Data.insert(Data.end(), size - Text.size(), 0);
}

// Format holds one letter for each value appended to Data, in the same order: i for an integer, s
// for a string. A change to an answer's fields must change both.
void WriteAnswer(uint16_t SubID, const std::vector<uint8_t>& Data, const std::string& Format) {
  if (ExternalLayerHooks.WriteOSCCommand)
    ExternalLayerHooks.WriteOSCCommand(ReportID(SubID), kSnapshotsCommand, 0, Data, Format);
}

// Name answers need only the relay; the others need external control on.
void SendNameAnswer(int32_t Index) {
  const tConsoleSnapshot* cue = List().Snapshot(Index);
  if (!cue || !ControlRelayPresent) return;
  std::vector<uint8_t> data;
  AppendInteger(data, Index);
  AppendInteger(data, cue->Number);
  // The relay is told whether the cue is in a group, not which one; group 0 counts as none.
  AppendInteger(data, cue->GroupNumber > 0 ? 1 : 0);
  AppendString(data, cue->Name);
  WriteAnswer(scName, data, "iiis");
}

void SendNotesAnswer(int32_t Index) {
  const tConsoleSnapshot* cue = List().Snapshot(Index);
  if (!cue || !RelayReports()) return;
  std::vector<uint8_t> data;
  AppendInteger(data, Index);
  // Style and size share one integer, style in the upper half. Style 1 at size 12 is sent as
  // 65548.
  AppendInteger(data, cue->NotesFontStyle * 65536 + cue->NotesFontSize);
  AppendInteger(data, cue->NotesFontColour);
  AppendInteger(data, cue->NotesColour);
  // A cue without notes still sends an empty string, which keeps the data in step with "iiiis".
  AppendString(data, cue->Notes.value_or(std::string()));
  WriteAnswer(scNotes, data, "iiiis");
}

// Callers pass the plain subcommand, not the query's, so the answer arrives under the name of the
// value itself.
void SendIndexAnswer(uint16_t SubID, int32_t Index) {
  if (!RelayReports()) return;
  std::vector<uint8_t> data;
  AppendInteger(data, Index);
  WriteAnswer(SubID, data, "i");
}

// Answers from the list without changing it. For a single cue Value is the index asked for, and an
// index with no cue gets no answer. A subcommand with no case here does nothing.
void Queries(uint16_t SubID, int32_t Value) {
  switch (SubID) {
    case scCount:
    case scCountQuery:
      SendSnapshotCommandToControlRelay(scCount, 0, List().Count());
      break;
    case scNamesQuery:
      for (int i = 0; i < List().Count(); ++i) SendNameAnswer(i);
      break;
    case scName:
    case scNameQuery:
      SendNameAnswer(Value);
      break;
    case scNotesQuery:
      SendNotesAnswer(Value);
      break;
    case scCurrentSnapshotQuery:
      SendIndexAnswer(scCurrentSnapshot, List().CurrentSnapshotIndex);
      break;
    case scSurfaceSnapshotQuery:
      SendIndexAnswer(scSurfaceSnapshot, List().SurfaceSnapshotIndex);
      break;
    default:
      break;
  }
}

// ---- Firing ----

void StopDurationTimer() {
  // Both fields go together: no duration left to run and -1 in place of a due time.
  List().CurrentDuration = 0;
  List().SnapshotNextTime = -1;
}

// A recorded cue firing becomes a snapshot event naming the cue by its key.
void WriteSnapshotEvent(tConsoleSnapshot& Cue) {
  // A cue gets its key the first time it is recorded and keeps it, so later events name the same
  // cue even after it has moved in the list. Key 0 means that no event has been written for it,
  // which DeleteSnapshotCommand relies on.
  if (Cue.EventKey == 0) {
    static uint32_t lastKey = 0;
    Cue.EventKey = ++lastKey;
  }
  const uint8_t flags = kSnapshotEventFlag | (AutomationRunning ? kEventWhileRunningFlag : 0);
  // The key travels as the event's float value, which holds whole numbers exactly up to 16777216.
  EventsList.CreateEvent(EventsList.SnapshotAutomationControl(), CurrentTimecode.load(), float(Cue.EventKey), flags);
}

// For a plain recall Index is the cue to fire; for previous and next it is the cue to step from.
// The steps pass over cues marked to be skipped: next from 2 with cue 3 marked fires 4. The undo
// copy, the recall and the reports use the cue found, while the peers get the original subcommand
// and Index.
void FireSnapshotCommand(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork) {
  tSnapshotList& list = List();
  int32_t fired = Index;
  if (SubID == scFirePrev || SubID == scFireNext) {
    const int32_t step = SubID == scFirePrev ? -1 : 1;
    fired = Index + step;
    while (fired >= 0 && fired < list.Count() && list.Cue(fired).SkipPrevNext) fired += step;
    // Also reached when all the remaining cues in that direction are marked to be skipped. The
    // timer command goes out with value 0, which leads to StopDurationTimer, and keeps the source
    // and network flag of the command being run.
    if (fired < 0 || fired >= list.Count()) {
      // Past either end nothing fires; the duration timer stops instead.
      if (CommandList)
        CommandList->Execute(kSnapshotsCommand, scTimerActive, list.CurrentSnapshotIndex, 0, ToNetwork,
                             CurrentCommandSource());
      return;
    }
  }
  if (!list.Snapshot(fired)) return;
  // Motor faders moving to the cue's levels are not read back as moves.
  if ((ConsoleRec.MoreMiscOptions & kFastFaderResponse) == 0)
    for (int surface = 0; surface <= kSurfaceCount; ++surface) SuspendSurfaceFaderInput(surface);
  // Mode 1 lasts beyond this function; EndRecallSnapshotCommand sets it back to 0 once the recall
  // is over.
  Engine_Set0019Mode(1);
  SendDeferredEngineMessages(true);
  // Must come before the recall, which replaces the state that an undo is to bring back.
  list.StoreUndoSnapshot(fired);
  list.RecallSnapshot(fired);
  SetSurfaceSnapshot();
  // An event is written only for a fire with value 0 while the list's mode is one that records. A
  // nonzero value therefore recalls the cue without recording it.
  if (Value == 0 && list.CurrentAutoMode > kLastPlayingMode)
    if (tConsoleSnapshot* cue = list.Snapshot(fired)) WriteSnapshotEvent(*cue);
  CuesChanged(-1);
  RefreshMatrixInputs();
  PassOn(ToNetwork, SubID, Index, Value);
  // While the engine is offline a recall lights "return to audio".
  if (tController* ret = ArmedReturnToAudio(); ret && ret->OutputValue == 0) ret->SetOutputValue(true, true, 1);
  // The relay hears a recall of the cue that fired, whichever subcommand led here, followed by its
  // name.
  SendSnapshotCommandToControlRelay(scRecall, fired, 0);
  if (const tConsoleSnapshot* cue = list.Snapshot(fired)) SendSnapshotCommandToControlRelay(scFireName, fired, 0, cue->Name);
  ReportSelectionAndCurrent();
  RecallInProgress = true;
  ResetSurfaceRetries();
}

// Cue numbers are held in hundredths and the division drops the fraction. Value 12 matches 1200
// and also 1250, and the first match in list order fires. The cue goes on as a recall by index, so
// a peer does not repeat the search.
void FireByNumber(int32_t Value, bool ToNetwork) {
  tSnapshotList& list = List();
  for (int i = 0; i < list.Count(); ++i)
    if (list.Cue(i).Number / 100 == Value) {
      FireSnapshotCommand(scRecall, i, 0, ToNetwork);
      return;
    }
}

// The match is exact, including case, and the first cue of that name fires. RenameSnapshotCommand
// cuts names to 31 characters, so a longer text does not match a cue that was renamed there.
void FireByName(const std::string& Name, bool ToNetwork) {
  tSnapshotList& list = List();
  for (int i = 0; i < list.Count(); ++i)
    if (list.Cue(i).Name == Name) {
      FireSnapshotCommand(scRecall, i, 0, ToNetwork);
      return;
    }
}

// Closes what FireSnapshotCommand or UndoSnapshotCommand began. It is not passed to the peers.
void EndRecallSnapshotCommand(int32_t Index, int32_t Value) {
  SendSnapshotCommandToControlRelay(scEndRecall, Index, Value);
  RecallInProgress = false;
  Engine_Set0019Mode(0);
}

void UndoSnapshotCommand(bool ToNetwork) {
  tSnapshotList& list = List();
  // Kept from before the undo, which may make another cue current, so that both the old and the
  // new current row are redrawn.
  const int32_t before = list.CurrentSnapshotIndex;
  Engine_Set0019Mode(1);
  list.RecallUndoSnapshot();
  CuesChanged(before, true, false);
  CuesChanged(list.CurrentSnapshotIndex);
  RefreshMatrixInputs();
  RecallInProgress = true;
  PassOn(ToNetwork, scUndo, 0, 0);
  SendSnapshotCommandToControlRelay(scUndo, 0, list.CurrentSnapshotIndex);
  ReportSelectionAndCurrent();
}

// ---- The list's contents ----

void NewSnapshotCommand(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork) {
  tSnapshotList& list = List();
  int32_t at = Index, copy = Value;
  if (SubID == scInsertNew) {
    at = list.SurfaceSnapshotIndex + 1;
    copy = -1;
  }
  if (at < 0) return;
  // A position past the end becomes an append: 10 in a list of four cues gives 4.
  at = std::min(at, list.Count());
  // A source index that names no cue is treated like -1, so the new cue is taken from the console.
  // It is decided before the list grows, while the index still refers to the old order.
  const bool fromConsole = copy == -1 || !list.Snapshot(copy);
  const int32_t before = list.Count();
  list.CreateSnapshot(at, fromConsole ? -1 : copy);
  // CreateSnapshot's result is judged by the list itself: unless it grew by exactly one cue,
  // nothing below may touch or announce a new cue.
  if (list.Count() != before + 1 || !list.Snapshot(at)) return;
  // A copy's snapshot events stay the original's.
  list.Cue(at).EventKey = 0;
  // The list has moved the cues it points at along behind the new one.
  list.SurfaceSnapshotIndex = at;
  // A cue stored from the console matches what the console now holds, so it becomes current. A
  // copy is merely selected.
  if (fromConsole) list.CurrentSnapshotIndex = at;
  CuesChanged(-1, true, true);
  SetSurfaceSnapshot();
  // The first cue ends the empty state in which SetRecallLEDs forces -1.
  if (list.Count() == 1) SetRecallLEDs(0);
  TellDuplicateNumber(at);
  SetSnapshotsChanged(true);
  PassOn(ToNetwork, SubID, at, fromConsole ? -1 : copy);
  SendSnapshotCommandToControlRelay(scNew, at, 0);
  ReportSelectionAndCurrent();
}

// Moves the selection without recalling anything. An index with no cue is ignored, so the
// selection cannot be moved outside the list from here.
void ChangeSurfaceSnapshotCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  tSnapshotList& list = List();
  if (!list.Snapshot(Index)) return;
  // A flagged change makes the cue current as well, even when it is
  // selected already: mirroring starts with the current cue that way.
  if (Value != 0) list.CurrentSnapshotIndex = Index;
  if (Index != list.SurfaceSnapshotIndex || Value != 0) {
    list.SurfaceSnapshotIndex = Index;
    SetSurfaceSnapshot();
    CuesChanged(Index, true, false);
  }
  // The plug-in server is asked to follow only over a configured and connected link that is
  // neither loading nor recovering.
  const uint8_t link = WavesLink();
  if ((link & wslConfigured) && (link & wslConnected) && !(link & (wslLoading | wslRecovering)) &&
      ModelNetworkHooks.WavesHighlightSnapshot)
    ModelNetworkHooks.WavesHighlightSnapshot(Index);
  // Goes out as a panel command, not through PassOn. Value travels too, so the peer also makes the
  // cue current when the flag is set, while the relay is sent 0.
  if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(kSnapshotsCommand, scChangeSurfaceSnapshot, Index, Value, true);
  SendSnapshotCommandToControlRelay(scChangeSurfaceSnapshot, Index, 0);
}

void UpdateSnapshotCommand(uint16_t SubID, int32_t Index, bool ToNetwork) {
  tSnapshotList& list = List();
  // Only scUpdate uses Index; the other two work on the current cue. Peers are passed Index as it
  // came, and the relay gets the cue that was used.
  const int32_t at = SubID == scUpdate ? Index : list.CurrentSnapshotIndex;
  const tConsoleSnapshot* cue = list.Snapshot(at);
  if (!cue || CueLocked(*cue)) return;
  if (SubID == scUpdateGroup) {
    list.UpdateSnapshotGroup(at);
    // After a group update under relative changes the faders' group offsets are dropped, but not
    // after the update of a single cue.
    if ((list.GroupOptions & kRelativeChanges) && TheConsole) TheConsole->ClearSnapshotGroupFaderOffsets();
  } else {
    list.UpdateSnapshot(at);
  }
  SetSnapshotsChanged(true);
  CuesChanged(-1);
  PassOn(ToNetwork, SubID, Index, 0);
  SendSnapshotCommandToControlRelay(SubID, at, 0);
}

// Stores to the plug-in server under the current cue's index and name and leaves the cue itself
// alone. The command is passed on even when this console has no link, so a peer that has one can
// act on it.
void UpdateWavesOnlyCommand(int32_t Index, bool ToNetwork) {
  tSnapshotList& list = List();
  const int32_t current = list.CurrentSnapshotIndex;
  if (WavesConnected() && list.Snapshot(current) && ModelNetworkHooks.WavesStoreSnapshotAs)
    ModelNetworkHooks.WavesStoreSnapshotAs(current, list.SnapshotName(current));
  PassOn(ToNetwork, scUpdateWavesOnly, Index, 0);
}

// The rows, panels, plug-in server name and time line after a number or
// name changed.
void NameOrNumberChanged(int32_t Index) {
  CuesChanged(Index);
  OptionsChanged();
  if (WavesConnected() && ModelNetworkHooks.WavesSetSnapshotName)
    ModelNetworkHooks.WavesSetSnapshotName(Index, List().SnapshotName(Index));
  SetSnapshotsChanged(true);
}

void RenumberSnapshotCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  tConsoleSnapshot* cue = List().Snapshot(Index);
  if (!cue) return;
  // The number is in hundredths, so 1250 stands for 12.50. It is stored before the duplicate
  // check, which warns but does not take it back.
  cue->Number = Value;
  NameOrNumberChanged(Index);
  TellDuplicateNumber(Index);
  PassOn(ToNetwork, scRenumber, Index, Value);
  SendSnapshotCommandToControlRelay(scRenumber, Index, Value);
}

void RenameSnapshotCommand(int32_t Index, const std::string& Text, bool ToNetwork) {
  tConsoleSnapshot* cue = List().Snapshot(Index);
  if (!cue) return;
  // Peers and relay are sent this shortened name, not the text that came in, so they end up with
  // the same name as the list.
  cue->Name = Text.substr(0, kNameLength);
  NameOrNumberChanged(Index);
  // PassOn carries integers alone, so the name goes through the string hook.
  if (ToNetwork && NetworkLayerHooks.SendCommandString)
    NetworkLayerHooks.SendCommandString(kSnapshotsCommand, scRename, Index, cue->Name);
  SendSnapshotCommandToControlRelay(scRename, Index, 0, cue->Name);
}

// The order matters: the timer test needs the indexes from before the delete, and the event key
// must be read while the cue still exists. A locked cue is left alone.
void DeleteSnapshotCommand(int32_t Index, bool ToNetwork) {
  tSnapshotList& list = List();
  const tConsoleSnapshot* cue = list.Snapshot(Index);
  if (!cue || CueLocked(*cue)) return;
  if (Index == list.CurrentSnapshotIndex) StopDurationTimer();
  // Its events go whether or not dynamic automation is on: an event that
  // outlived its cue would fire whatever cue came to hold the key.
  if (cue->EventKey != 0) EventsList.DeleteSnapshotEvents(cue->EventKey);
  list.DeleteSnapshot(Index);
  CuesChanged(-1);
  SetSurfaceSnapshot();
  SetSnapshotsChanged(true);
  // A delete that is sent to the peers does not call the plug-in server here. One that is not sent
  // on does, if this console mirrors the server.
  if (ToNetwork) {
    PassOn(ToNetwork, scDelete, Index, 0);
  } else if ((WavesLink() & wslMirroring) && ModelNetworkHooks.WavesDeleteSnapshot) {
    ModelNetworkHooks.WavesDeleteSnapshot(Index);
  }
  if (list.Count() == 0) SetRecallLEDs(-1);
  SendSnapshotCommandToControlRelay(scDelete, Index, 0);
  ReportSelectionAndCurrent();
}

// A target beyond the end is cut to the list's count, and a negative one is ignored. The peers and
// the relay get Value uncut; a peer cuts it against its own list.
void MoveSnapshotCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  tSnapshotList& list = List();
  if (!list.Snapshot(Index) || Value < 0) return;
  list.MoveSnapshot(Index, std::min(Value, list.Count()));
  CuesChanged(-1);
  OptionsChanged();
  SetSnapshotsChanged(true);
  PassOn(ToNetwork, scMove, Index, Value);
  SendSnapshotCommandToControlRelay(scMove, Index, Value);
  SendSnapshotCommandToControlRelay(scCurrentSnapshot, 0, list.CurrentSnapshotIndex);
}

// ---- Options ----

void SetBit(uint16_t& Bits, int Bit, bool On) {
  // The shift binds tighter than the or, so this is Bits | (1u << Bit). Turning on bit 3 of 0x0001
  // gives 0x0009.
  Bits = On ? uint16_t(Bits | 1u << Bit) : uint16_t(Bits & ~(1u << Bit));
}

// Sets one option of one cue. There is no test of the lock here: the lock is itself one of these
// bits, and with such a test it could not be lifted again.
void SetSnapshotOptionCommand(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork) {
  tConsoleSnapshot* cue = List().Snapshot(Index);
  if (!cue) return;
  const bool on = Value != 0;
  if (SubID == scAddToGroup) {
    // The group is stored in one byte. Without the limit 300 would wrap to 44; with it the cue
    // goes to group 255.
    cue->GroupNumber = uint8_t(std::clamp(Value, 0, 255));
  } else if (SubID == scSkipPrevNext) {
    cue->SkipPrevNext = on;
  } else if (SubID == scRecallAt) {
    SetBit(cue->MiscScope, kRecallAtBit, on);
  } else {
    // The options from scFirstCueOption on lie in the order of the MiscScope bits, so the distance
    // from the first one is the bit number. Reordering either side would set the wrong options.
    const int bit = SubID - scFirstCueOption;
    // The scopes a range edit can undo keep their copies first.
    if (bit == 2 || bit == 8 || bit == 9 || bit == 12)
      if (ISnapshotsPanel* p = Panel()) p->EnableEditKeepSelection();
    SetBit(cue->MiscScope, bit, on);
    // Turning an option on can clear others; turning one off clears nothing more. Play From and
    // Play To may stand together, but either clears Play and Stop. Play or Stop clears both of
    // them and the other of its own pair.
    if (on) {
      // Playing from or to a time, stopping and playing exclude each other.
      if (bit == kPlayFromBit || bit == kPlayToBit) {
        SetBit(cue->MiscScope, kPlayBit, false);
        SetBit(cue->MiscScope, kStopBit, false);
      } else if (bit == kStopBit || bit == kPlayBit) {
        SetBit(cue->MiscScope, kPlayFromBit, false);
        SetBit(cue->MiscScope, kPlayToBit, false);
        SetBit(cue->MiscScope, bit == kStopBit ? kPlayBit : kStopBit, false);
      }
    }
  }
  OptionsChanged();
  CuesChanged(Index);
  SetSnapshotsChanged(true);
  PassOn(ToNetwork, SubID, Index, Value);
}

// Value 0 stops the timer. Any other value starts it for the current cue, not for Index, and only
// if that cue has its duration option on, a positive duration and a valid frame rate. If not, a
// timer already running is left as it was.
void SnapshotTimerActiveCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  tSnapshotList& list = List();
  if (Value == 0) {
    StopDurationTimer();
  } else if (const tConsoleSnapshot* cue = list.Snapshot(list.CurrentSnapshotIndex);
             cue && ((cue->MiscScope >> kDurationBit) & 1u) && cue->Duration > 0 && FrameRate > 0) {
    // Quarter frames at the frame rate as 10 ms ticks, halves to even.
    list.CurrentDuration = int32_t(std::nearbyint(double(cue->Duration) * 25.0 / FrameRate));
    // A due time on the tick clock, not a countdown. A duration of 100 quarter frames at 25 frames
    // a second is one second, so it falls due 100 ticks from now.
    list.SnapshotNextTime = int32_t(TickCount.load()) + list.CurrentDuration;
  }
  OptionsChanged();
  PassOn(ToNetwork, scTimerActive, Index, Value);
}

// Four of these options are plain flags of the list, reached through one pointer. The remaining
// one, total gain, is a bit of AutoUpdateOptions and takes the branch with no pointer.
void SafeCommand(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork) {
  tSnapshotList& list = List();
  bool* safe = nullptr;
  switch (SubID) {
    case scMIDISafe: safe = &list.MIDIsafe; break;
    case scRelaysSafe: safe = &list.RelaySafe; break;
    case scWavesSafe: safe = &list.WavesSafe; break;
    case scKlangSafe: safe = &list.KlangPositionsSafe; break;
    default: break;
  }
  int32_t resolved = 0;
  if (safe) {
    *safe = Resolve(Value, *safe);
    resolved = *safe;
  } else {
    const bool on = Resolve(Value, (list.AutoUpdateOptions & kRecallsTotalGain) != 0);
    list.AutoUpdateOptions = on ? uint8_t(list.AutoUpdateOptions | kRecallsTotalGain)
                                : uint8_t(list.AutoUpdateOptions & ~kRecallsTotalGain);
    resolved = on;
  }
  OptionsChanged();
  SetSessionChanged(true);
  // The settled state goes out, not Value. A toggle sent as -1 would flip each peer from its own
  // state and could leave the consoles different.
  PassOn(ToNetwork, SubID, Index, resolved);
}

void AutoUpdateCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  // A toggle turns auto update on only if it is neither requested nor active; if either is set it
  // turns both off. Value then holds the outcome, so peers and relay receive a plain 0 or 1.
  if (Value < 0) Value = !AutoUpdateRequested && !AutoUpdateActive ? 1 : 0;
  AutoUpdateRequested = Value != 0;
  if (Value == 0) AutoUpdateActive = false;
  CuesChanged(-1);
  OptionsChanged();
  SetSessionChanged(true);
  PassOn(ToNetwork, scAutoUpdate, Index, Value);
  SendSnapshotCommandToControlRelay(scAutoUpdate, Index, Value);
}

void FramesOrDecimalCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  const bool now = (ConsoleRec.MiscOptions & kDecimalTimes) != 0;
  const bool on = Resolve(Value, now);
  if (on != now) {
    ConsoleRec.MiscOptions = on ? uint16_t(ConsoleRec.MiscOptions | kDecimalTimes)
                                : uint16_t(ConsoleRec.MiscOptions & ~kDecimalTimes);
    OptionsChanged();
  }
  // Sent even when nothing changed here, which brings a peer in the other state into line.
  PassOn(ToNetwork, scFramesOrDecimal, Index, on ? 1 : 0);
}

void CancelCrossfadeCommand(int32_t Index, bool ToNetwork) {
  AutoNulls.CancelCrossfade();
  // With the crossfade cancelled, its start and end are emptied too, so the recall state does not
  // go on describing a fade that has been given up.
  RecallState().CrossfadeStart = 0;
  RecallState().CrossfadeEnd = 0;
  PassOn(ToNetwork, scCancelCrossfade, Index, 0);
}

void SnapshotAutomationModeCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  // The list has no latch or write of its own: latch plays and write records.
  int32_t mode = Value;
  if (mode == 3) mode = 5;
  if (mode == 6) mode = 2;
  if (mode < 0 || mode > 6) return;
  List().CurrentAutoMode = mode;
  // The snapshot track's own control, when there is one, is kept in the same mode as the list.
  if (tRTControl* c = EventsList.SnapshotAutomationControl()) c->AutoMode = uint8_t(mode);
  SetSessionChanged(true);
  PassOn(ToNetwork, scAutomationMode, Index, mode);
}

void EditSnapshotRangeCommand(int32_t Value, bool ToNetwork) {
  // The second argument is true when the command is not to be sent on. The edit belongs to the
  // panel: nothing happens without one, and this handler passes nothing to the peers itself.
  if (ISnapshotsPanel* p = Panel()) p->EditSnapshotRange(Value, !ToNetwork);
}

void EditSelectionCommand(uint16_t SubID, int32_t Index, int32_t Value) {
  // Include and exclude share one call and differ in the last argument alone.
  if (ISnapshotsPanel* p = Panel()) p->SetSelectList(Index, Value, SubID == scSelectionInclude);
}

void ShowSnapshotsPanel(int32_t Index, int32_t Value, bool ToNetwork) {
  // Without the panel there is nothing to show; the list keeps whether it
  // is to be shown.
  if (ISnapshotsPanelOpener* opener = OpenPanels().Find<ISnapshotsPanelOpener>())
    List().Visible = opener->ShowSnapshotsPanel(Value);
  // Runs whenever the list is left marked as not shown, including when no opener was found and it
  // was hidden before.
  if (!List().Visible && CommandList) CommandList->Execute(kViewOptionsCommand, 0, 0, 0, true);
  if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(kSnapshotsCommand, scPanel, Index, Value, false);
}

// Single entry for the registered subcommands. Named cases are tried first, then the range of cue
// options, and whatever is left goes to Queries, so a new subcommand needs its own case or it ends
// there without effect.
void SnapshotsCommand(uint16_t SubID, int32_t Index, const tCommandValue& V, bool ToNetwork) {
  const int32_t value = V.Int;
  const bool query = SubID < scFirstCueOption || SubID == scEndRecall;
  // Set afresh on each command and left standing afterwards, so it must come before the handlers,
  // whose reports test it. A nested command, such as the timer stop in FireSnapshotCommand, sets
  // it again from its own flag.
  ReportsWanted = ToNetwork || query;
  switch (SubID) {
    case scPanel: ShowSnapshotsPanel(Index, value, ToNetwork); return;
    case scRecall:
    case scFirePrev:
    case scFireNext: FireSnapshotCommand(SubID, Index, value, ToNetwork); return;
    case scFireNumber: FireByNumber(value, ToNetwork); return;
    case scFireName: FireByName(V.Text, ToNetwork); return;
    // The selection is turned into a recall by index, so peers fire this console's selected cue
    // and not their own.
    case scFireSelected:
      if (List().Snapshot(List().SurfaceSnapshotIndex))
        FireSnapshotCommand(scRecall, List().SurfaceSnapshotIndex, 0, ToNetwork);
      return;
    case scEndRecall: EndRecallSnapshotCommand(Index, value); return;
    case scUndo: UndoSnapshotCommand(ToNetwork); return;
    case scNew:
    case scInsertNew: NewSnapshotCommand(SubID, Index, value, ToNetwork); return;
    case scChangeSurfaceSnapshot: ChangeSurfaceSnapshotCommand(Index, value, ToNetwork); return;
    case scUpdate:
    case scUpdateCurrent:
    case scUpdateGroup: UpdateSnapshotCommand(SubID, Index, ToNetwork); return;
    case scUpdateWavesOnly: UpdateWavesOnlyCommand(Index, ToNetwork); return;
    case scRenumber: RenumberSnapshotCommand(Index, value, ToNetwork); return;
    case scRename: RenameSnapshotCommand(Index, V.Text, ToNetwork); return;
    case scDelete: DeleteSnapshotCommand(Index, ToNetwork); return;
    case scMove: MoveSnapshotCommand(Index, value, ToNetwork); return;
    case scEditRange: EditSnapshotRangeCommand(value, ToNetwork); return;
    case scSelectionExclude:
    case scSelectionInclude: EditSelectionCommand(SubID, Index, value); return;
    case scAutoUpdate: AutoUpdateCommand(Index, value, ToNetwork); return;
    case scMIDISafe:
    case scRelaysSafe:
    case scWavesSafe:
    case scKlangSafe:
    case scRecallsTotalGain: SafeCommand(SubID, Index, value, ToNetwork); return;
    case scAddToGroup:
    case scRecallAt:
    case scSkipPrevNext: SetSnapshotOptionCommand(SubID, Index, value, ToNetwork); return;
    case scTimerActive: SnapshotTimerActiveCommand(Index, value, ToNetwork); return;
    case scRelativeGroups:
    case scMIDIFires:
    case scFireSendsMIDI:
    case scRippleDownOptions: SetSnapshotListOptionCommand(SubID, Index, value, ToNetwork); return;
    case scFramesOrDecimal: FramesOrDecimalCommand(Index, value, ToNetwork); return;
    case scCancelCrossfade: CancelCrossfadeCommand(Index, ToNetwork); return;
    case scAutomationMode: SnapshotAutomationModeCommand(Index, value, ToNetwork); return;
    default: break;
  }
  // Reached after the switch, so an option with a case of its own, such as scRecallAt, does not
  // depend on lying in this range.
  if (SubID >= scFirstCueOption && SubID <= scLockSnapshot) {
    SetSnapshotOptionCommand(SubID, Index, value, ToNetwork);
    return;
  }
  Queries(SubID, value);
}

// One cue option as a command. Sub also decides the MiscScope bit, as SetSnapshotOptionCommand
// works it out, so the number and its text must stay together.
struct tCueOption {
  uint16_t Sub;
  const char* Description;
};
constexpr tCueOption kCueOptions[] = {
    {100, "Recall MIDI scope"},        {101, "Recall GPOs scope"},     {102, "Recall Layout scope"},
    {103, "Snapshot Duration"},        {104, "Snapshot Play From"},    {105, "Snapshot Play To"},
    {106, "Snapshot Locate To"},       {107, "Snapshot Recall at Time"}, {108, "Recall CG Members scope"},
    {109, "Recall Gangs scope"},       {110, "Snapshot Stop"},         {111, "Snapshot Play"},
    {112, "Recall Waves scope"},       {113, "Lock Snapshot"},
};

}  // namespace

void SendSnapshotCommandToControlRelay(uint16_t SubID, int32_t Index, int32_t Value, const std::string& Text) {
  // Three conditions hold a report back: the command came from a peer, external control is off or
  // absent, or the relay layer has not installed its hook.
  if (!ReportsWanted || !RelayReports() || !ExternalLayerHooks.WriteRelayCommand) return;
  ExternalLayerHooks.WriteRelayCommand(ReportID(SubID), kSnapshotsCommand, Index, Value, Text);
}

// Changes an option of the whole list, not of one cue. A negative Value flips it, and the state
// reached is what the peers receive. An unknown subcommand returns before anything is refreshed or
// sent.
void SetSnapshotListOptionCommand(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork) {
  tSnapshotList& list = List();
  // Sets or flips one flag in a byte of flags, leaves its neighbours alone and returns the new
  // state as 0 or 1.
  auto flip = [&](uint8_t& Bits, uint8_t Mask) {
    const bool on = Resolve(Value, (Bits & Mask) != 0);
    Bits = on ? uint8_t(Bits | Mask) : uint8_t(Bits & ~Mask);
    return int32_t(on);
  };
  int32_t resolved = 0;
  switch (SubID) {
    case scRelativeGroups: resolved = flip(list.GroupOptions, kRelativeGroups); break;
    case scGroupOptionAll: resolved = flip(list.GroupOptions, kGroupOptionAll); break;
    case scMIDIFires: resolved = list.MIDIcontrol = Resolve(Value, list.MIDIcontrol); break;
    case scFireSendsMIDI: resolved = list.MIDIoutput = Resolve(Value, list.MIDIoutput); break;
    case scRippleDownOptions:
      // Index picks the bit in an eight-bit set, so it must lie between 0 and 7. Index 3 gives the
      // mask 8.
      if (Index < 0 || Index > 7) return;
      resolved = flip(list.RippleDownOptions, uint8_t(1u << Index));
      break;
    default: return;
  }
  CuesChanged(-1);
  OptionsChanged();
  SetSessionChanged(true);
  PassOn(ToNetwork, SubID, Index, resolved);
}

void RegisterSnapshotsCommands() {
  // Must come first, as the next line dereferences the list.
  EnsureCommandList();
  tCommandList& c = *CommandList;
  // One procedure serves all the items below; the subcommand it receives tells them apart in
  // SnapshotsCommand.
  const tCommandProc run = [](tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& v, bool ToNetwork) {
    SnapshotsCommand(Sub, Index, v, ToNetwork);
  };
  // The theatre mode setting is read once, while the panel's item is created. A later change of
  // mode does not move the item to another group.
  constexpr uint16_t g = kSnapshotsCommand, id = kSnapshotsCommand;
  // In theatre mode macros record the panel's command.
  c.CreateItem(id, scPanel, "Snapshots panel", TheatreMode ? uint16_t(mgSnapshotScope) : g, run, 0, 1);
  c.CreateHiddenItem(id, scNew, "New Snapshot", g, run, 0, 0);
  c.CreateItem(id, scInsertNew, "Insert New Snapshot", g, run, 0, 0);
  c.CreateHiddenItem(id, scChangeSurfaceSnapshot, "Change Surface Snapshot", g, run, 0, 0);
  c.CreateHiddenItem(id, scRecall, "Recall Snapshot", g, run, 0, 0);
  c.CreateItem(id, scFirePrev, "Fire Prev Snapshot", g, run, 0, 0);
  c.CreateItem(id, scFireNext, "Fire Next Snapshot", g, run, 0, 0);
  c.CreateItem(id, scFireNumber, "Fire Snapshot number", g, run, 0, 9999);
  c.CreateStringItem(id, scFireName, "Fire Snapshot name", g, run);
  c.CreateItem(id, scFireSelected, "Fire Selected Snapshot", g, run, 0, 0);
  c.CreateItem(id, scUndo, "Undo Snapshot", g, run, 0, 0);
  c.CreateHiddenItem(id, scUpdate, "Update Snapshot", g, run, 0, 0);
  c.CreateItem(id, scUpdateCurrent, "Update Current Snapshot", g, run, 0, 0);
  c.CreateItem(id, scUpdateGroup, "Update Snapshot Group", g, run, 0, 0);
  c.CreateItem(id, scUpdateWavesOnly, "Update Waves only", g, run, 0, 0);
  c.CreateHiddenItem(id, scRenumber, "Renumber Snapshot", g, run, 0, 99999);
  c.CreateStringItem(id, scRename, "Rename Snapshot", g, run);
  c.CreateHiddenItem(id, scDelete, "Delete Snapshot", g, run, 0, 0);
  c.CreateHiddenItem(id, scMove, "Move Snapshot", g, run, 0, 9999);
  c.CreateItem(id, scEditRange, "Edit Snapshot Range", 0, run, 0, 0);
  c.CreateItem(id, scSelectionExclude, "Edit Selection Exclude", 0, run, 0, 0);
  c.CreateItem(id, scSelectionInclude, "Edit Selection Include", 0, run, 0, 0);
  c.CreateItem(id, scAutoUpdate, "Auto Update", g, run, 0, 1);
  c.CreateItem(id, scMIDISafe, "MIDI Safe", g, run, 0, 1);
  c.CreateItem(id, scRelaysSafe, "GPO Relays Safe", g, run, 0, 1);
  c.CreateItem(id, scWavesSafe, "Waves Snapshot Safe", g, run, 0, 1);
  c.CreateItem(id, scKlangSafe, "Klang Positions Snapshot Safe", g, run, 0, 1);
  c.CreateItem(id, scRecallsTotalGain, "Snapshot Recalls Total Gain", g, run, 0, 1);
  c.CreateItem(id, scAddToGroup, "Add to Snapshot Group", 0, run, 0, 255);
  // Each cue option is an on/off item with the range 0 to 1.
  for (const tCueOption& o : kCueOptions) c.CreateItem(id, o.Sub, o.Description, 0, run, 0, 1);
  c.CreateItem(id, scRecallAt, "Recall At", 0, run, 0, 1);
  c.CreateItem(id, scSkipPrevNext, "Snapshot Skip Prev/Next", 0, run, 0, 1);
  c.CreateItem(id, scTimerActive, "Snapshot Timer Active", 0, run, 0, 1);
  c.CreateItem(id, scRelativeGroups, "Relative Snapshot Groups", g, run, 0, 1);
  c.CreateItem(id, scMIDIFires, "MIDI fires Snapshots", g, run, 0, 1);
  c.CreateItem(id, scFireSendsMIDI, "Fire Snapshot sends MIDI", g, run, 0, 1);
  c.CreateItem(id, scRippleDownOptions, "Ripple Down Options", 0, run, 0, 1);
  c.CreateItem(id, scFramesOrDecimal, "Frames or Decimal", mgSnapshotScope, run, 0, 1, {"frames", "decimal"});
  c.CreateItem(id, scCancelCrossfade, "Cancel Crossfade", g, run, 0, 0);
  // The mix editor's commands hold it once they are built; until then the
  // snapshot track's mode is set here.
  c.CreateItem(id, scAutomationMode, "Snapshot Automation Mode", 0, run, 1, 5,
               {"isolate", "play", "ready", "record", "trim"});
  c.CreateHiddenItem(id, scCount, "count", g, run, 0, 0);
  c.CreateHiddenItem(id, scCountQuery, "count/?", g, run, 0, 0);
  c.CreateHiddenItem(id, scNamesQuery, "names/?", g, run, 0, 0);
  c.CreateHiddenItem(id, scName, "name", g, run, 0, 9999);
  c.CreateHiddenItem(id, scNameQuery, "name/?", g, run, 0, 9999);
  c.CreateHiddenItem(id, scNotes, "notes", g, run, 0, 9999);
  c.CreateHiddenItem(id, scNotesQuery, "notes/?", g, run, 0, 9999);
  c.CreateHiddenItem(id, scCurrentSnapshot, "Current_Snapshot", g, run, 0, 0);
  c.CreateHiddenItem(id, scCurrentSnapshotQuery, "Current_Snapshot/?", g, run, 0, 0);
  c.CreateHiddenItem(id, scSurfaceSnapshot, "Surface_Snapshot", g, run, 0, 0);
  c.CreateHiddenItem(id, scSurfaceSnapshotQuery, "Surface_Snapshot/?", g, run, 0, 0);
  // The hook below is true only while a recall is in progress and no change is still queued. This
  // command clears RecallInProgress, after which the hook stays false until the next fire or undo.
  c.CreateHiddenItem(id, scEndRecall, "End Recall Snapshot", g, run, 0, 0);
  // The idle ends a recall once its changes have gone out.
  SnapshotLayerHooks.RecallFinished = [] { return RecallInProgress && ChangedQueue().Empty(); };
}
