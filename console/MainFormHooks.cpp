/*
 * Lists hooks the main form calls, each with its name, the unit expected to fill it and whether it
 * is filled at the moment of the call. Nothing is installed or called here; the rows only read the
 * tables. Because the tables are global objects defined in MasterForm.cpp, the list may be asked
 * for only once static initialisation is over, and it says something useful only after the layers
 * have started and set their entries.
 */
#include "console/MainFormHooks.h"

#include "console/commands/CommandManager.h"
#include "core/lib/HookOwners.h"
#include "ui/kit/TouchForms.h"

// The tables themselves are defined with the main form, which reads them.

std::vector<tHookOwner> MainFormHookOwners() {
// Builds one row from a table and a member: H(SnapshotLayerHooks, QFProcess, ...) gives the name
// "SnapshotLayerHooks.QFProcess" and tests that same member, so the text and the entry tested
// cannot drift apart, and a misspelt member does not compile. The bool conversion of a
// std::function tells whether it holds a target, without calling it. The owner is plain text that
// the compiler cannot check, so it has to be changed by hand when a hook moves to another unit.
#define H(Table, Name, Owner) tHookOwner{#Table "." #Name, Owner, bool(Table.Name)}
  // The flags are copied into the returned vector, so a hook set later still reads false in an
  // older list; ask again for the current state. A hook is reported only if it has a row here, so
  // adding a member to a table does not add it to the list. MacroCaptureProc belongs to no table
  // and is therefore written out without H, which would need a member name.
  return {
      H(SurfaceLayerHooks, CreateSurfaceForm, "surface/banks/SurfaceUnit"),
      H(SurfaceLayerHooks, ProcessSurfaceMessage, "surface/assign/SurfaceInput"),
      H(SurfaceLayerHooks, LastFaderPosition, "surface/assign/SurfaceAssign"),
      H(SurfaceLayerHooks, SetLastFaderPosition, "surface/assign/SurfaceAssign"),
      H(SurfaceLayerHooks, SetSurfaceFaderValue, "surface/assign/SurfaceAssign"),
      H(SurfaceLayerHooks, FinishConsoleStart, "surface/banks/SurfaceUnit"),
      H(SurfaceLayerHooks, TurnTouchTurnLabel, "surface/banks/SurfaceUnit"),
      H(SurfaceLayerHooks, RefreshSurfaceBank, "surface/banks/SurfaceUnit"),
      H(SurfaceLayerHooks, ResetSurfaces, "surface/banks/SurfaceUnit"),
      H(SurfaceLayerHooks, CloseSession, "surface/banks/SurfaceUnit"),
      H(SurfaceLayerHooks, SwitchLayer, "surface/banks/SurfaceUnit"),
      H(SurfaceLayerHooks, ServiceHeldSwitches, "surface/assign/SurfaceInput"),
      H(SurfaceLayerHooks, FaderHoldCountdown, "surface/assign/SurfaceInput"),
      H(SurfaceLayerHooks, CreateBankStripForms, "surface/banks/SurfaceUnit"),
      H(SurfaceLayerHooks, DisplayStripLCDValue, "surface/banks/SurfaceUnit"),
      H(ScreenLayerHooks, ServiceEnlargedReadouts, "screens/strips/StripScreens"),
      H(ScreenLayerHooks, ServiceChannelLCDTimers, "screens/strips/Channel"),
      H(ScreenLayerHooks, BuildBridgeMeterFormsWhenIdle, "screens/strips/BridgeUnit"),
      H(ScreenLayerHooks, RedrawOneMeterForm, "screens/strips/BridgeUnit"),
      H(ScreenLayerHooks, SetFaderLaws, "screens/strips/StripScreens"),
      H(ScreenLayerHooks, UpdateVorneChannelsAvailable, "screens/processing/pellark/VorneChannels"),
      H(ScreenLayerHooks, ResizeOrDropBackground, "screens/strips/StripScreens"),
      H(SnapshotLayerHooks, QFProcess, "snapshots/Snapshots"),
      H(SnapshotLayerHooks, RecallFinished, "snapshots/Snapshots"),
      H(SnapshotLayerHooks, RefreshPanels, "snapshots/Snapshots"),
      H(NetworkLayerHooks, StartNetwork, "network/ConsoleNetwork"),
      H(NetworkLayerHooks, StopNetwork, "network/ConsoleNetwork"),
      H(NetworkLayerHooks, MonitorNetwork, "network/ConsoleNetwork"),
      H(NetworkLayerHooks, OutputQueued, "network/ConsoleNetwork"),
      H(NetworkLayerHooks, ServiceNetwork, "network/ConsoleNetwork"),
      H(NetworkLayerHooks, ControllerChanged, "network/ConsoleNetwork"),
      H(NetworkLayerHooks, ServiceRemoteHub, "network/RemoteGUIHub"),
      H(NetworkLayerHooks, DiagnosticsQFProcess, "network/MVDiagnostics"),
      H(NetworkLayerHooks, SendPanelCommand, "network/ConsoleNetwork"),
      H(NetworkLayerHooks, SendCommand, "network/ConsoleNetwork"),
      H(NetworkLayerHooks, LeaveConsoleNetwork, "network/ConsoleNetwork"),
      H(NetworkLayerHooks, SendCommandString, "network/ConsoleNetwork"),
      H(NetworkLayerHooks, TransmitFileStatus, "network/ConsoleNetwork"),
      H(NetworkLayerHooks, TransmitSessionVerify, "network/FileTransfer"),
      H(NetworkLayerHooks, UpdateNetworkFlags, "network/ConsoleNetwork"),
      H(NetworkLayerHooks, CancelMirroring, "network/ConsoleNetwork"),
      H(NetworkLayerHooks, FileTransferRunning, "network/FileTransfer"),
      H(NetworkLayerHooks, PeerConnected, "network/ConsoleNetwork"),
      H(NetworkLayerHooks, PeerStatusLevels, "network/ConsoleNetwork"),
      H(ExternalLayerHooks, FireKeyboardMacro, "extcontrol/Macros"),
      H(ExternalLayerHooks, SendControllerToRelay, "extcontrol/ExternalControl"),
      H(ExternalLayerHooks, WriteCommandFromConsole, "extcontrol/ExternalControl"),
      H(ExternalLayerHooks, WriteRelayCommand, "extcontrol/ExternalControl"),
      H(OperatorLockHooks, SecurityState, "screens/monitoring/Security"),
      H(OperatorLockHooks, LiveRestrictions, "screens/monitoring/LiveSecurity"),
      tHookOwner{"MacroCaptureProc", "extcontrol/MacroEditor", bool(MacroCaptureProc)},
  };
#undef H
}
