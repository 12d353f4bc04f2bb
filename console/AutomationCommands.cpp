/*
 * Runs the locate point, transport key and auto-safe commands and connects the automation layer to
 * the command registry, the cue list and the open panels. RegisterAutomationCommands has to run
 * first: it fills the hooks, makes sure the command list exists and adds the items. Each handler
 * looks up its target, changes it and then tells the peers if ToNetwork is set. A command that
 * finds no target or carries a key out of range ends early, so it changes nothing and is not
 * passed on. Panels are looked up at the moment of each call and may be closed.
 */
#include "console/AutomationCommands.h"

#include "automation/AutomationHooks.h"
#include "automation/AutomationState.h"
#include "automation/AutomationTracks.h"
#include "automation/LocatesList.h"
#include "automation/Transport.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/SessionLoad.h"
#include "console/commands/CommandManager.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "core/model/Controller.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/SnapshotList.h"

namespace {

// The views that show the points follow a change; Row is the point to
// select, -1 none.
void LocatesChanged(int32_t Row) {
  // The session counts as changed whether or not a panel is open to show it.
  SetSessionChanged(true);
  if (auto* panel = OpenPanels().Find<ILocatePointsPanel>()) panel->LocatesChanged(Row);
  if (auto* transport = OpenPanels().Find<ITransportPanel>()) transport->GetValues();
}

// With the hook unset the command simply stays on this console.
void PassOn(uint16_t SubID, int32_t Index, int32_t Value) {
  if (NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(kLocatePointsCommand, SubID, Index, Value);
}

// A case that breaks has done its work and reaches the PassOn at the end; a case that returns
// skips it. A new case has to choose between the two with that in mind.
void LocatesCommand(uint16_t SubID, int32_t Index, const tCommandValue& v, bool ToNetwork) {
  tLocatesList& list = LocatesList();
  switch (SubID) {
    case kGoToLocatePointSubID: {
      const tLocateRec* p = list.LocatePoint(Index);
      if (!p || !TransportModule) return;
      // A point on a key locates as that key does, so that the key shows
      // the locate; any other point goes straight to its time.
      if (tController* key = p->ncButton ? TransportModule->FindController(0, p->ncButton) : nullptr)
        key->SetFromSurface(false, 1.0f);
      else
        TransportModule->LocateTimecode(p->Timecode);
      break;
    }
    case kCaptureLocatePointSubID:
    case kNewLocatePointSubID: {
      // Only New carries a key, in Index; Capture makes a point without one. The key must be
      // lbNone or lie between lbRTZ and lbL4, and this is settled before the list is touched.
      const uint8_t key = SubID == kNewLocatePointSubID ? uint8_t(Index) : uint8_t(lbNone);
      if (key != lbNone && (key < lbRTZ || key > lbL4)) return;
      LocatesChanged(list.CreateLocatePoint(v.Int, key));
      break;
    }
    case kChangeLocatePointSubID: {
      // A negative result means that nothing was changed. The row to select is the one returned,
      // not Index, while the peers are sent the original Index and time.
      const int32_t at = list.ChangeLocatePoint(Index, v.Int);
      if (at < 0) return;
      LocatesChanged(at);
      break;
    }
    case kRenameLocatePointSubID: {
      tLocateRec* p = list.LocatePoint(Index);
      if (!p) return;
      // Cut before it is stored and sent, so the peers receive the same name that is kept here.
      p->Name = v.Text.substr(0, tLocateRec::kMaxNameLength);
      LocatesChanged(Index);
      if (ToNetwork && NetworkLayerHooks.SendCommandString)
        NetworkLayerHooks.SendCommandString(kLocatePointsCommand, SubID, Index, p->Name);
      // PassOn carries only numbers, so the name has gone out through the string hook above and
      // the common exit is skipped.
      return;
    }
    case kDeleteLocatePointSubID:
      // Tested first because the delete call below reports nothing: without this a missing point
      // would still be passed on.
      if (!list.LocatePoint(Index)) return;
      list.DeleteLocatePoint(Index);
      LocatesChanged(-1);
      break;
    case kAssignLocatePointSubID: {
      // The key comes in the value here, not in the index as for a new point. lbNone is accepted,
      // since it takes the key away.
      const auto key = uint8_t(v.Int);
      if (!list.LocatePoint(Index) || (key != lbNone && (key < lbRTZ || key > lbL4))) return;
      list.AssignLocateToButton(Index, key);
      LocatesChanged(Index);
      break;
    }
    default:
      return;
  }
  if (ToNetwork) PassOn(SubID, Index, v.Int);
}

// A transport key as from the surface: pressed when it stands at 0, let go
// otherwise. A peer's press or release is taken as made there: the key
// here may stand otherwise (a loop switched on here too would go off).
void TransportKeyCommand(uint16_t SubID, int32_t Value, bool ToNetwork) {
  // The sub-ID is used directly as the controller's number.
  tController* key = TransportModule ? TransportModule->FindController(0, uint8_t(SubID)) : nullptr;
  if (!key) return;
  // A local command ignores Value and goes by the key: at 0 it gives 1.0 and sends 1, otherwise it
  // gives 0.0 and sends 0. The peer that receives the 1 sets 1.0 whatever its own key holds.
  const float value = CurrentCommandSource() == tCommandSource::Network ? (Value != 0 ? 1.0f : 0.0f)
                      : key->NextValue == 0                               ? 1.0f
                                                                          : 0.0f;
  key->SurfaceInput(CurrentTimecode.load(), value);
  if (ToNetwork && NetworkLayerHooks.SendCommand)
    NetworkLayerHooks.SendCommand(kTransportCommand, SubID, 0, int32_t(value));
}

// The automation layer reaches the registry and the panels that show
// automation through its hooks.
void ConnectAutomationToConsole() {
  // The hooks are filled before the registry is sure to exist, so the list is tested at each call.
  AutomationConsoleHooks.ExecuteCommand = [](uint16_t Command, uint16_t SubID, int32_t Index, int32_t Value,
                                             bool ToNetwork) {
    if (CommandList) CommandList->Execute(Command, SubID, Index, tCommandValue(Value), ToNetwork);
  };
  // This hook and the other editor hooks search for the editor every time and keep no pointer, so
  // opening or closing it needs no change here. With no editor open they do nothing.
  AutomationConsoleHooks.EditorUpdateTrack = [](tRTControl* Control, int32_t Time, uint8_t Flags) {
    if (auto* editor = OpenPanels().Find<IMixEditorPanel>()) editor->Update_AutoChannel(Control, Time, Flags);
  };
  AutomationConsoleHooks.EditorRepaintTrack = [](int32_t Track) {
    if (auto* editor = OpenPanels().Find<IMixEditorPanel>()) editor->Repaint_AutoChannel(Track);
  };
  AutomationConsoleHooks.EditorRepaintEvents = [] {
    if (auto* editor = OpenPanels().Find<IMixEditorPanel>()) editor->RepaintEvents();
  };
  AutomationConsoleHooks.EditorWriteButtonsChanged = [] {
    if (auto* editor = OpenPanels().Find<IMixEditorPanel>()) editor->EnableWriteButtons();
  };
  // Searches the cues in order; the first with this event key gives its position from 0, and -1
  // means that none has it.
  AutomationConsoleHooks.CuePosition = [](uint32_t CueKey) -> int32_t {
    const tSnapshotList& list = SnapshotList();
    for (int32_t i = 0; i < list.Count(); ++i)
      if (list.Cue(i).EventKey == CueKey) return i;
    return -1;
  };
  AutomationConsoleHooks.CueAutoMode = [] { return SnapshotList().CurrentAutoMode; };
  AutomationConsoleHooks.EditorDropTracks = [] {
    if (auto* editor = OpenPanels().Find<IMixEditorPanel>()) editor->DropTracks();
  };
  AutomationConsoleHooks.EditorTracksMade = [] {
    if (auto* editor = OpenPanels().Find<IMixEditorPanel>()) editor->TracksMade();
  };
  AutomationConsoleHooks.EditorShowGlobalSafe = [](uint8_t Flags) {
    if (auto* editor = OpenPanels().Find<IMixEditorPanel>()) editor->ShowGlobalSafe(Flags);
  };
  AutomationConsoleHooks.CueListAutoSafe = [] { return SnapshotList().AutoSafe; };
  // The track list points into the console: it goes first.
  ModelConsoleHooks.ConsoleFreeing = [] { FreeAutomationTracks(); };
  AutomationConsoleHooks.PassStateChanged = [] {
    if (auto* panel = OpenPanels().Find<IMixPassesPanel>()) panel->EnableButtons();
    // The open Load or Save Session screen checks its OK key again.
    if (FileScreen) FileScreen->CheckOKEnabled();
  };
}

}  // namespace

void RegisterAutomationCommands() {
  ConnectAutomationToConsole();
  // Must come before the first item is made, as CommandList is used below without a test.
  EnsureCommandList();
  // The seven locate items share this handler and the sub-ID picks the case. A new sub-ID needs
  // both an item here and a case in LocatesCommand, whose default ignores unknown ones.
  auto locates = [](tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& v, bool ToNetwork) {
    LocatesCommand(Sub, Index, v, ToNetwork);
  };
  CommandList->CreateHiddenItem(kLocatePointsCommand, kCaptureLocatePointSubID, "Capture Locate Point", 0, locates, 0,
                                0x7FFFFFFF);
  CommandList->CreateHiddenItem(kLocatePointsCommand, kNewLocatePointSubID, "New Locate Point", 0, locates, 0,
                                0x7FFFFFFF);
  CommandList->CreateHiddenItem(kLocatePointsCommand, kChangeLocatePointSubID, "Change Locate Point", 0, locates, 0,
                                0x7FFFFFFF);
  // A string item, because its case reads v.Text where the others read numbers.
  CommandList->CreateStringItem(kLocatePointsCommand, kRenameLocatePointSubID, "Rename Locate Point", 0, locates);
  CommandList->CreateHiddenItem(kLocatePointsCommand, kDeleteLocatePointSubID, "Delete Locate Point", 0, locates, 0,
                                tLocatesList::kCapacity);
  // Going to a point and assigning a key reach the peers too, which take
  // them as the console that made them did.
  CommandList->CreateHiddenItem(kLocatePointsCommand, kGoToLocatePointSubID, "Go To Locate Point", 0, locates, 0,
                                tLocatesList::kCapacity);
  CommandList->CreateHiddenItem(kLocatePointsCommand, kAssignLocatePointSubID, "Assign Locate Point", 0, locates, 0,
                                lbL4);
  struct {
    uint16_t SubID;
    const char* Description;
  } const keys[] = {{tkStop, "Transport Stop"},       {tkPlay, "Transport Play"},   {tkRecord, "Transport Record"},
                    {tkFForward, "Transport FForward"}, {tkRewind, "Transport Rewind"}, {tkRTZ, "Transport RTZ"},
                    {tkLocate1, "Locate Point 1"},      {tkLocate2, "Locate Point 2"}, {tkLocate3, "Locate Point 3"},
                    {tkLocate4, "Locate Point 4"},      {tkLoop, "Transport Looping"}};
  for (const auto& k : keys)
    CommandList->CreateItem(kTransportCommand, k.SubID, k.Description, kTransportCommand,
                            [](tCommandList*, uint16_t Sub, int32_t, const tCommandValue& v, bool ToNetwork) {
                              TransportKeyCommand(Sub, v.Int, ToNetwork);
                            },
                            0, 1);
  CommandList->CreateItem(
      kAutomationCommand, kAutoSafeSubID, "Auto Safe", 0,
      [](tCommandList*, uint16_t, int32_t anIndex, const tCommandValue& v, bool ToNetwork) {
        if (!TheConsole) return;
        // Puts together the ID that ExecuteAutoSafe took apart: a value of 0x0601 means channel
        // group 6, state on.
        tControlID id;
        id.SetID32(uint32_t(anIndex));
        id.ChannelType = uint8_t(v.Int >> 8);
        tController* c = TheConsole->FindControllerID(id);
        if (!c) return;
        const bool on = (v.Int & 1) != 0;
        // A state that already holds ends the command, so a repeated one is not passed on again.
        if (c->AutoSafe() == on) return;
        if (CurrentCommandSource() == tCommandSource::Network) {
          // A peer's state is taken as the peer holds it: the console where
          // the operator acted has checked it.
          c->SwitchAutoSafe(on);
          // This branch bypasses SetControlSafe, so the track of a control that has one is updated
          // here.
          if (c->AutoChannel > 0) UpdateTrackSafe(c->AutoChannel);
        } else {
          // The peers read the state from the sign of the mode they are sent.
          SetControlSafe(c, on, false, ToNetwork);
        }
        // Both branches end here, so the section follows the control whichever console made the
        // change.
        UpdateControlSectionSafe(c);
      },
      0, 0xFF01);
}

// Packs the controller and the state into one index and one value: group 6 switched on gives 6 *
// 256 + 1 = 1537, or 0x0601. The handler casts the index back to uint32_t, so an ID with its top
// bit set survives the trip through int32_t.
void ExecuteAutoSafe(const tController& Control, bool On, bool ToNetwork, tCommandSource Source) {
  if (!CommandList) return;
  CommandList->Execute(kAutomationCommand, kAutoSafeSubID, int32_t(Control.ID.ID32()),
                       int32_t(Control.ID.ChannelType) << 8 | (On ? 1 : 0), ToNetwork, Source);
}
