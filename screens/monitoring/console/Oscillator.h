// The test oscillator and the identification tones of stereo and surround
// busses: command group 1550, the tone sequences stepped on the main
// form's 100 ms tick, and the Oscillator panel.
//
// The settings live in the session header (tConsoleRec: OscFrequency,
// OscLevel, OscSurroundIDLevel and the ident kinds in OscStereoID); the
// engine's oscillator is channel 2 of band 9, the surround ident level
// channel 3 and the ident oscillator that the surround sequences tune
// channel 4. The two sequence counters are this unit's own and are not
// stored. A leg is switched through the input module's ident switch
// (engine parameter 61 of the leg), so every step reaches the engine at
// once.
//
// GUI thread only.
#pragma once

#include <cstdint>

class tChannel;

constexpr uint16_t kOscillatorCommand = 1550;
enum : uint16_t { kOscPanelSub = 0, kOscFrequencySub = 1, kOscLevelSub = 2, kOscStereoIdentSub = 3 };
// The ident kinds: the index of 1550/3 and the bit of OscStereoID. The two
// stereo kinds exclude each other, and so do the two surround kinds; Stereo
// ID and EBU run only at exactly 1000 Hz.
enum : uint8_t { kIdentStereoID = 0, kIdentGLITS = 1, kIdentBLITS = 2, kIdentEBU = 3 };
constexpr uint8_t kStereoIdentBits = 0x03, kSurroundIdentBits = 0x0C;
constexpr float kIdentOnlyFrequency = 1000;
constexpr float kOscMinFrequency = 10, kOscMaxFrequency = 20000;
constexpr float kOscMinLevel = -60, kOscMaxLevel = 0;
// The level the surround level knob's "default" sets.
constexpr float kOscDefaultSurroundLevel = -18;

// Registers group 1550 and gives the main form the tick's step
// (ScreenLayerHooks.ServiceIdentTones).
void InstallOscillator();
// 1550/0 "Oscillator panel", 1550/1 "Oscillator frequency", 1550/2
// "Oscillator level" (index 0 the oscillator, 1 the surround ident level)
// and 1550/3 "Oscillator Stereo Ident" (index: the ident kind).
void RegisterOscillatorCommands();

// 1550/0: below 0 toggles, 0 closes, 1 opens, 2 closes the panel when it is
// on top and otherwise brings it to the front; the main form's menu buttons
// are refreshed; with ToNetwork the mirrored consoles are told.
void ShowOscillatorPanel(int32_t Index, int32_t Value, bool ToNetwork);
// 1550/1 to 3, each sent to the engine at once. Values are held to their
// ranges; a kind switched on starts its sequence on the next tick (Stereo
// ID and EBU stay off away from 1000 Hz, and a frequency away from it stops
// them). Switching a stereo kind, or stopping Stereo ID by the frequency,
// puts both stereo legs on; any kind switched reconnects the busses' ident
// oscillator. Then the open panel shows the values, the open buss setup
// panels rename their ident keys when the kinds changed, and with ToNetwork
// the mirrored consoles get the command with the value it came to.
void OscillatorCommand(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork);

// One step of the running tone sequences; returns at once when no ident
// kind is on or there is no console. The main form's 100 ms tick calls it.
void ServiceIdentTones();

// Both legs of the stereo ident: on every stereo input fed by the
// oscillator socket, and on every stereo aux and group buss whose ident is
// active (surround ones too while no surround kind runs).
void SetStereoIdent(bool LeftOn, bool RightOn);
// One leg (0 to 5) of the surround ident on every buss whose ident switch
// is on: group busses always, aux busses only while no stereo kind runs.
void SetBussIdentLeg(int Leg, bool IsOn);
// The channel whose ident switch carries a leg of a buss (leg 0 the buss
// itself); null where the buss has no such leg. BLITS walks the buss's
// multi members, EBU its leg channels in the order of its own legs.
tChannel* BussIdentLegChannel(const tChannel& Buss, int Leg, bool BLITS);
// The ident oscillator's frequency (Hz) and level (dB) at the engine.
void SetIdentFrequency(float Frequency);
void SetIdentLevel(float Level);
// The input/trim module of every leg of every channel of the type wider
// than mono takes the ident oscillator, or its own input back, as the
// running kinds and its ident switch say.
void ConnectSurroundIdents(uint8_t ChannelType);

// The sequence counters, in 100 ms ticks: the stereo kinds' and the
// surround kinds'. Not stored; a kind switched on sets its counter to 0.
extern uint8_t StereoIdentCount;
extern uint8_t SurroundIdentCount;
