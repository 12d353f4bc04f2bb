// What the main form calls in the layers above the console program: the
// work surface and its screens, the strip and meter screens, snapshots,
// automation, external control and the console network. Each layer fills
// its own table once, where it starts; the check test of the hooks reads
// them. An unset entry answers as a console without that layer would:
// nothing to show, nothing to service, nothing pending.
//
// Every entry runs on the GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct tControlID;
class tRTControl;
class tController;
namespace ui {
class TCustomForm;
}

// Work surface, banks and groups (surface/).
struct tSurfaceLayerHooks {
  // The screen form of work surface 1 to 3, created at start-up.
  std::function<ui::TCustomForm*(int surface)> CreateSurfaceForm;
  // A surface message the main form does not handle itself.
  std::function<void(int port, const std::string& message)> ProcessSurfaceMessage;
  // The last fader position the console sent to a surface's fader; -1 when
  // none is known.
  std::function<int(int surface, int fader)> LastFaderPosition;
  // The position the surface takes as last sent to a fader.
  std::function<void(int surface, int fader, int position)> SetLastFaderPosition;
  // End of start-up: surfaces, banks, screen buttons, centre screen.
  std::function<void()> FinishConsoleStart;
  // Re-sends a surface's bank after its output queue overflowed.
  std::function<void(int port)> RefreshSurfaceBank;
  // The session closes: the surfaces let go of every control and show
  // nothing.
  std::function<void()> CloseSession;
  // Surface reset after the hardware reset: LEDs, assignments, options.
  std::function<void()> ResetSurfaces;
  // Command 920 "Switch screen" and 925's layer switch.
  std::function<void(int surface, int layer)> SwitchLayer;
  std::function<void()> ServiceHeldSwitches;
  // The quarter-frame tick: each surface's fader-input hold counts down.
  std::function<void()> FaderHoldCountdown;
  // A controller shown on a motor fader changed: the fader's drawn control
  // and the motor follow, unless the fader is touched.
  std::function<void(int surface, int fader, float value)> SetSurfaceFaderValue;
  // Builds the strip screen of one strip of the bank at (surface, layer,
  // bank): the background building after a console build.
  std::function<void(int surface, int layer, int bank, int strip)> CreateBankStripForms;
  // One mouse-wheel step (+1 or -1) for the touch-turn target when it is a
  // label; false when there is no such target.
  std::function<bool(int step)> TurnTouchTurnLabel;
  // A console build: the Matrix Inputs screen's scroll positions go back to
  // the start and no node stays chosen.
  std::function<void()> ResetMatrixInputs;
  // A controller shown on a part of a surface LCD key changed: the key
  // shows it again.
  std::function<void(int surface, int key, tController* control)> DisplayStripLCDValue;
  // The operator lock changed: a bay whose LCD function the lock now
  // forbids returns to its normal function.
  std::function<void()> RecheckLCDFunctions;
  // A changed controller taken from the changed queue: a membership change
  // of the spilled control group spills it again.
  std::function<void(tController* control)> ControllerChanged;
  // The fader options changed: every bay's strips assign their faders
  // again (their detents go to the boards).
  std::function<void()> ReassignChannelFaders;
  // The surface LED level 1..15: every lit LED and ring goes again.
  std::function<void(int level)> SetLEDBrightness;
  // A surface control was disabled or enabled again (a bit of the
  // console's DisableOptions): the bays let go of it or take it again.
  std::function<void(int bit, bool disabled)> DisabledControlChanged;
  // The mouse wheel became the touch turn or stopped being it: the bank
  // strips take it, and the bays give up their selected-channel sections and
  // row controls and take their banks again.
  std::function<void(bool on)> ApplyMouseWheelTouchTurn;
};
extern tSurfaceLayerHooks SurfaceLayerHooks;

// Strip, meter and processing screens (screens/).
struct tScreenLayerHooks {
  std::function<void()> ServiceEnlargedReadouts;
  std::function<void()> ServiceChannelLCDTimers;
  // Builds the next missing meter-bridge form; true when it built one.
  std::function<bool(bool currentLayers)> BuildBridgeMeterFormsWhenIdle;
  // Redraws one meter form or surface meter bridge; true when it did.
  std::function<bool()> RedrawOneMeterForm;
  // The meter bridges of the work surfaces, made at console initialisation
  // in a run with surfaces; a console built: each bridge makes its current
  // layer again; session close: every meter form goes.
  std::function<void()> CreateMeterBridges;
  std::function<void()> RebuildMeterBridges;
  std::function<void()> ClearMeterForms;
  // The main form goes: the bridges (windows of their own) go first.
  std::function<void()> FreeMeterBridges;
  // A console built: every channel whose record asks for a floating meter
  // gets its window; session close: every floating meter closes.
  std::function<void()> OpenFloatingMeters;
  std::function<void()> CloseFloatingMeters;
  // Console initialisation: the form select bar (shown when the console
  // has no displays of its own) with a key per screen, and the overview
  // screen; both go with the main form.
  std::function<void()> CreateScreenSelect;
  std::function<void()> FreeScreenSelect;
  // The screens the status bar docks on besides the master screen: 1 the
  // first meter bridge, 2 the overview; none while there is no such screen.
  std::function<ui::TCustomForm*(int dock)> DockScreen;
  // A bank's overview window made, made again or freed by the bank's
  // overview mode.
  std::function<void(int bank)> UpdateBankOverviewForm;
  // Every strip's main fader takes the backstop fader law, or the normal
  // one.
  std::function<void(bool backstop)> SetFaderLaws;
  // Sizes (or, with drop, forgets) a shared strip background for the
  // console just built: name, screen kind, the height it must reach.
  std::function<void(const std::string& name, int kind, int height, bool drop)> ResizeOrDropBackground;
  // The Pellark processing pool takes the configured channel count.
  std::function<void()> UpdateVorneChannelsAvailable;
  // The master section's strips (lower master and control room) are made
  // afresh and bound for the console just built.
  std::function<void()> CreateMasterSectionStrips;
  // ... and freed with the session, before the channels they show go.
  std::function<void()> FreeMasterSectionStrips;
  // The two solo busses' strips and the talkback panel, made (hidden) and
  // bound for the console just built, freed with the session.
  std::function<void()> CreateSoloStrips;
  std::function<void()> FreeSoloStrips;
  std::function<void()> CreateTalkbackPanel;
  std::function<void()> FreeTalkbackPanel;
  // The monitoring panel is made (hidden) for the console just built, and
  // closed for good with the session; unset: the console has none.
  std::function<void()> CreateMonitoringPanel;
  std::function<void()> CloseMonitoringPanel;
  // Session close: every panel a strip opened on a screen (0 to 7) closes,
  // and every screen's undo presets go.
  std::function<void(int screen)> CloseOtherChannelScreens;
  std::function<void()> FreeUndoPresets;
  // The tick's step of the open routing panels' ripples.
  std::function<void()> ServiceRoutingRipples;
  // The tick's step of a running Optocore remap.
  std::function<void()> ServiceOptocoreRemap;
  // The meter standard or operating level changed: every strip screen's
  // meters take the standard's scale; likewise every bridge's meters and
  // every floating meter.
  std::function<void(int standard)> SetMeterStandards;
  std::function<void(int standard)> SetBridgeMeterStandards;
  // The meter bridges' pick-off of the inputs or outputs changed: every
  // bridge reprograms those meters and every floating meter rebuilds.
  std::function<void(bool outputs)> ReprogramMeters;
  // The delay knobs of the output and solo strips follow the whole
  // milliseconds option.
  std::function<void()> SwitchDelayWholeMilliseconds;
  // After every controller went to the engine again: the SHARC effect
  // budgets are asked for.
  std::function<void()> RequestSharcFXResources;
  // The 100 ms tick: the effects rack is laid out again when marked.
  std::function<void()> ServiceEffectsRack;
  // Every blink phase change (400 ms): the Aux Nodes panel's "clear" key
  // blinks while nodes are selected.
  std::function<void(bool Phase)> FlashAuxNodes;
  // The same for the automatic mic mixer panel's "clear" key while
  // weights are assigned.
  std::function<void(bool Phase)> FlashAMMPanel;
  // Every 100 ms tick: the identification tone sequences take their step.
  std::function<void()> ServiceIdentTones;
  // Once a second with an engine, after start-up: the audio sync watchdog.
  std::function<void()> CheckSyncSource;
  // The engine's first report of a running clock: the sync source in force
  // goes to the log.
  std::function<void()> LogAudioSyncSource;
  // At the end of start-up: a console last put into Live (MiscOptions bit
  // 9) enters Live again, not passed on to peers.
  std::function<void()> RestoreLiveSecurity;
};
extern tScreenLayerHooks ScreenLayerHooks;

// Snapshots (snapshots/).
struct tSnapshotLayerHooks {
  std::function<void()> QFProcess;        // the snapshots panel's tick
  std::function<bool()> RecallFinished;   // a cue recall's work is done
  std::function<void()> RefreshPanels;    // a deferred panel refresh
  // The snapshot keys of the surface follow the disabled controls; the
  // panel's insert and update buttons likewise.
  std::function<void()> AssignSurface;
  std::function<void()> DisableInsertUpdate;
  // Once the screens stand: the cue modes indicator opens when the console
  // ini asks for it.
  std::function<void()> StartCueModes;
};
extern tSnapshotLayerHooks SnapshotLayerHooks;

// Console network, remote screens, diagnostics (network/).
struct tNetworkLayerHooks {
  // Start of the console network at the end of start-up (the ini enables
  // it), its stop at shut-down, the once-a-second watch of the peers, and
  // the messages still to be written to them.
  std::function<void()> StartNetwork;
  std::function<void()> StopNetwork;
  std::function<void()> MonitorNetwork;
  std::function<int()> OutputQueued;
  // One service step of the console network; true when it did something.
  std::function<bool()> ServiceNetwork;
  // A controller taken off the changed queue, before its flags are cleared.
  std::function<void(tRTControl* control)> ControllerChanged;
  // The remote screen hub: made near the end of start-up when the ini
  // enables it, closed early in shut-down (before the network), and its
  // service on every tick.
  std::function<void()> StartRemoteHub;
  std::function<void()> StopRemoteHub;
  std::function<void()> ServiceRemoteHub;
  // A controller taken off the changed queue, for the remote screens.
  std::function<void(tRTControl* control)> RemoteHubControllerChanged;
  std::function<void()> DiagnosticsQFProcess;
  // The Diagnostics panel's share of the 100 ms repeat timer (its traces)
  // and of its once-a-second step (its readouts).
  std::function<void()> DiagnosticsBackground;
  std::function<void()> DiagnosticsRefresh;
  // Passes a panel command to the peers (the forward flag asks the peer
  // to pass it on again).
  std::function<void(uint16_t id, uint16_t subID, int32_t index, int32_t value, bool forward)> SendPanelCommand;
  // Passes a value command changed here to the mirrored consoles.
  std::function<void(uint16_t id, uint16_t subID, int32_t index, int32_t value)> SendCommand;
  // A connected peer has not been told yet that this console closes: tell
  // it and give true (the close is repeated later).
  std::function<bool()> LeaveConsoleNetwork;
  // Session files and mirroring: a text command to the peers, this
  // console's file status and session check, the peers' flags after a
  // load, the end of mirroring before an operation peers cannot copy.
  std::function<void(uint16_t id, uint16_t subID, int32_t index, const std::string& text)> SendCommandString;
  std::function<void()> TransmitFileStatus;
  std::function<void(int a, int b)> TransmitSessionVerify;
  std::function<void()> UpdateNetworkFlags;
  std::function<void()> CancelMirroring;
  // A file is being copied to or from another console (unset: never).
  std::function<bool()> FileTransferRunning;
  // Some console-network peer is connected (unset: none).
  std::function<bool()> PeerConnected;
  // The connected consoles, each with its name and the 25 status levels
  // its last status block gave (unset: none).
  std::function<std::vector<std::pair<std::string, std::array<uint8_t, 25>>>()> PeerStatusLevels;
  // The plug-in server link: its start-up after the recovery choice with the
  // session file chosen (the ini enables it), its close right after the
  // console network's, one of its messages to the main form (1536 to 1565;
  // false for another), the plug-in server's session following a session
  // saved or loaded by the session commands, its audio stopped before an
  // engine reset, and its step on the 100 ms timer.
  std::function<void(const std::string& SessionFile)> StartPluginLink;
  std::function<void()> ClosePluginLink;
  // The legacy agent's release at the very end of the close.
  std::function<void()> ReleasePluginLink;
  std::function<bool(uint32_t Msg)> PluginLinkMessage;
  std::function<void(const std::string& File)> PluginSaveSession;
  std::function<void(const std::string& File)> PluginLoadSession;
  // A session file the session list renamed or deleted.
  std::function<void(const std::string& OldFile, const std::string& NewFile)> PluginRenameSession;
  std::function<void(const std::string& File)> PluginDeleteSession;
  std::function<void()> StopPluginAudio;
  std::function<void()> RestorePluginAudio;
  std::function<void()> ServicePluginLink;
  // The touch-turn rotary (Key false: its steps) and its key (Key true:
  // pressed or not) while the plug-in server owns them: true when the
  // plug-in server took the input. A console control that takes the
  // rotary takes it back from the plug-in server.
  std::function<bool(bool Key, int Value)> PluginTouchTurn;
  std::function<void()> PluginTouchTurnTaken;
  // The global tap's tempo in beats per minute for the plug-in server,
  // while the link runs through the bridge library.
  std::function<void(int32_t Tempo)> PluginSetTempo;
};
extern tNetworkLayerHooks NetworkLayerHooks;

// External control and macros (extcontrol/).
struct tExternalLayerHooks {
  // Fires a key of the keyboard macro bank; false when there is no macro list.
  std::function<bool(int key)> FireKeyboardMacro;
  // Sends a changed controller to the command relay.
  std::function<void(void* controller)> SendControllerToRelay;
  // A GPI message (0x1B) of the GPIO board of a bank (0 to 3).
  std::function<void(int bank, const std::string& message)> GPIMessage;
  // A console command to the command relay with its macro group and text
  // (unset: no relay library).
  std::function<void(uint16_t id, uint16_t group, const std::string& text)> WriteCommandFromConsole;
  // A console report to the command relay: the control ID naming it, its
  // command group, two values and a text. Does nothing while the relay
  // library is missing or external control is switched off in the console
  // ini (unset: no relay library).
  std::function<void(const tControlID& ID, uint16_t group, int32_t first, int32_t second, const std::string& text)>
      WriteRelayCommand;
  // A console report with an OSC data block to the command relay: the
  // control ID naming it, its command group, a value, the data (integers
  // big-endian, strings NUL-padded to four bytes) and its OSC type tags.
  // The same conditions as WriteRelayCommand.
  std::function<void(const tControlID& ID, uint16_t group, int32_t first, const std::vector<uint8_t>& data,
                     const std::string& format)>
      WriteOSCCommand;
  // Start-up's check (PreConsole) and build of the bridge table on the main
  // form's InitRequired: true when the table is current (unset: no relay
  // binding).
  std::function<bool(bool PreConsole, bool& InitRequired)> InitialiseControlRelay;
  // One command the relay received, as its console command record's bytes,
  // carried out with the bridge as its source.
  std::function<void(const std::string& Record)> ExecuteBridgeCommand;
  // Shut-down: the bridge table saved when it changed.
  std::function<void()> SaveChangedBridgeTable;
  // A session's start (every console build): the partners' and KLANG
  // address tables written again for the session's external options.
  std::function<void()> SessionStartBridgeTables;
  // The meters remotes asked for: whether there are any, and their values
  // sent to the relay (the poll's pace decides when).
  std::function<bool()> HasOSCMeters;
  std::function<void()> SendOSCMeters;
};
extern tExternalLayerHooks ExternalLayerHooks;
