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
  // A controller shown on a part of a surface LCD key changed: the key
  // shows it again.
  std::function<void(int surface, int key, tController* control)> DisplayStripLCDValue;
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
  // Every strip's main fader takes the backstop fader law, or the normal
  // one.
  std::function<void(bool backstop)> SetFaderLaws;
  // Sizes (or, with drop, forgets) a shared strip background for the
  // console just built: name, screen kind, the height it must reach.
  std::function<void(const std::string& name, int kind, int height, bool drop)> ResizeOrDropBackground;
  // The Pellark processing pool takes the configured channel count.
  std::function<void()> UpdateVorneChannelsAvailable;
};
extern tScreenLayerHooks ScreenLayerHooks;

// Snapshots (snapshots/).
struct tSnapshotLayerHooks {
  std::function<void()> QFProcess;        // the snapshots panel's tick
  std::function<bool()> RecallFinished;   // a cue recall's work is done
  std::function<void()> RefreshPanels;    // a deferred panel refresh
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
  std::function<void()> ServiceRemoteHub;
  std::function<void()> DiagnosticsQFProcess;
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
};
extern tNetworkLayerHooks NetworkLayerHooks;

// External control and macros (extcontrol/).
struct tExternalLayerHooks {
  // Fires a key of the keyboard macro bank; false when there is no macro list.
  std::function<bool(int key)> FireKeyboardMacro;
  // Sends a changed controller to the command relay.
  std::function<void(void* controller)> SendControllerToRelay;
  // A console command to the command relay with its macro group and text
  // (unset: no relay library).
  std::function<void(uint16_t id, uint16_t group, const std::string& text)> WriteCommandFromConsole;
  // A console report to the command relay: the control ID naming it, its
  // command group, two values and a text. Does nothing while the relay
  // library is missing or external control is switched off in the console
  // ini (unset: no relay library).
  std::function<void(const tControlID& ID, uint16_t group, int32_t first, int32_t second, const std::string& text)>
      WriteRelayCommand;
};
extern tExternalLayerHooks ExternalLayerHooks;
