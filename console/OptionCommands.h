// The console options as commands of group 600: every option the options
// panel sets is one of them, and the same commands arrive from macros, the
// surface's LCD menus, the console build and the console network. A
// handler stores the value where the console keeps it (the session's
// console record, the session's options record, the gang scope table or
// the console ini settings), applies it to the engine, the surface and the
// open screens, refreshes the open options panel and passes the change to
// the peers by the option's rule.
//
// The handlers of this unit take every option the earlier units did not
// (the backstop options, the brightness and fader touch options and the
// delay units live with their own units and follow the same rules through
// the helpers below). GUI thread only.
#pragma once

#include <cstdint>

enum : uint16_t { kOptionsGroup = 600 };

// Who runs an option handler: the registry (Execute: panel buttons, macros,
// the surface, the console build, peers), the options panel's own handlers
// calling it directly, or another caller.
enum class tOptionSender : uint8_t { Registry, Panel, Other };

// The on/off rule of every switch option: a negative value turns the
// option over, any other value sets it on when not 0.
bool OptionSwitchValue(bool Current, int32_t Value);
// The open options panel shows the stored values again (nothing while it
// is closed).
void RefreshOptionsPanel();
// Refreshes unless the panel itself ran the handler.
void RefreshOptionsPanelFrom(tOptionSender Sender);
// Passes a change made here to the peers: the value commands 38, 39, 89,
// 90, 91, 92 and 104 as commands, the others as panel commands asking the peer
// to pass them on. Mirroring mode (44) and the master fader (61) never go.
void ForwardOption(uint16_t SubID, int32_t Index, int32_t Value);

// Whether the on/off option `SubID` kept as a bit of the session's console
// record is on (false for any other sub-ID).
bool SwitchOptionOn(uint16_t SubID);
// Whether the fader-detent family 600/70..73 shows on: its lead group type
// has the detent (false for any other sub-ID).
bool FaderDetentOn(uint16_t SubID);

// Registers the options (the console's initialisation), with the surface
// and delay-unit options of their own units.
void RegisterOptionsCommands();

// The handlers, for the registry and the panel's own controls.
void ProcessOptionCommand(tOptionSender Sender, uint16_t SubID, int32_t Index, int32_t Value, bool Forward);
void MeterBallisticsCommand(tOptionSender Sender, uint16_t SubID, int32_t Value, bool Forward);
void MeterStandardCommand(int32_t Value, bool Forward);
void OperatingLevelCommand(int32_t Value, bool Forward);
void MeterBridgeCommand(uint16_t SubID, int32_t Value, bool Forward);
void OverviewMetersCommand(uint16_t SubID, int32_t Value, bool Forward);
void FaderDetentCommand(tOptionSender Sender, uint16_t SubID, int32_t Value, bool Forward);
void GangScopeCommand(int32_t Index, int32_t Value, bool Forward);
void DisableControlsCommand(int32_t Bit, int32_t Value, bool Forward);
void MasterFaderCommand(int32_t Value);
// 600/57: bit 1 of the cue list's GroupOptions (relative changes in cue
// groups).
void RelativeChangesOptionCommand(int32_t Index, int32_t Value, bool Forward);
// The "Display Cue Mode indicators" option (ini "DisplayCueModes"): the
// cue modes indicator opens or closes with it.
void SetDisplayCueModesOption(bool On);
// The fader pod of a redundant engine on surface port 0: the port enabled
// or not, kept in Serial.ini for the next start.
void SetFaderPodPort(bool On);

// The meter standards' attack and release (ms), by index 0..8.
struct tMeterBallistics {
  uint16_t Attack, Release;
};
extern const tMeterBallistics MeterStandardBallistics[9];
// The meter-bridge pick-off code of a choice 0..3 (inputs or outputs).
uint16_t BridgePickOffCode(bool Outputs, int32_t Choice);
// The FaderDetents bits each of 600/70..73 speaks for.
uint32_t FaderDetentMask(uint16_t SubID);
// The touch-keyboard option in force for the run (copied from the session
// at each console build): the keypads open for every editor while it is on.
extern bool TouchKeyboardOption;
void ApplyTouchKeyboardOption(bool On);
