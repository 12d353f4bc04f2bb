// Surface input: every message a work-surface section sends (after the
// surface link has taken its own link messages) comes here from the main
// form's tick, with its port. Faders, switches and rotaries act on the
// drawn controls the assignment table binds to them and tell the strip
// screen owning the control (window message 1301); touch points go to the
// screen's form (1315). Held navigation keys repeat, fader input pauses
// after a recall or a bank change, and the touch-turn rotary edits its
// target control.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

class tIndicator32;

// The surface message of a port, its first payload byte its code.
void ProcessSurfaceMessage(int Port, const std::string& Message);
// The 100 ms repeat: a held navigation key repeats 500 ms after its press,
// then at 700, 900 and 1100 ms, then every 100 ms.
void ServiceHeldSwitches();
// The 10 ms tick: each surface's fader-input hold counts down.
void CountDownFaderHolds();

void ProcessFaderInput(int Surface, int Fader, int Position);
void ProcessStripSelectSwitch(int Surface, int Switch, bool Pressed);
void ProcessMasterSwitch(int Surface, int Switch, bool Pressed);
void ForwardSwitchToStrips(int Surface, int Switch, bool Pressed);
// A touch point for a screen's form: 0 the main form, 1 to 3 the bays.
void SendTouchScreenInput(int Screen, int X, int Y, int WParam);

// The touch-turn rotary (rotary 0 of the master section) and its key
// (switch 65).
void SetTouchTurnControl(tIndicator32* Target, tIndicator32* SwitchControl, tIndicator32* Highlight);
tIndicator32* TouchTurnTarget();
void SetTouchTurnRing(uint32_t Colour);
void ShowTouchTurnRing();
void TouchTurnKey(bool Pressed);
void TouchTurnRotate(int Steps);
// A destroyed control is no longer the touch-turn target, key or highlight.
void ForgetTouchTurnControl(tIndicator32* Control);

// The screen swap: with the main form's swap facility on (a start-up
// flag), screen 1 shows the master screen instead of the left bay while the
// swap is on, and the left bay's selected-channel encoders then work the
// touch-turn target when bit 7 of Selected4AuxAssignment says so.
extern bool ScreenSwapFacility;
extern bool ScreenSwapped;
void ToggleScreenSwap();
// While the swap lends the left bay's encoders to touch-turn, their own
// bindings go and the touch-turn ring moves to that bay.
void AssignTouchTurnSection();

// Connects the dispatch to the main form's tick and repeat timer (called
// by InstallSurfaceAssign).
void InstallSurfaceInput();

// The three brightness levels a section last reported (255: none yet).
struct tBrightnessReport {
  uint8_t A = 255, B = 255, C = 255;
};
extern tBrightnessReport BrightnessReport;
