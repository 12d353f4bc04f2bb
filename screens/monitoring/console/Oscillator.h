// The test oscillator and the identification tones of stereo and surround
// busses: command group 1550, the tone sequences stepped on the main
// form's 100 ms tick, and the Oscillator panel. GUI thread only.
#pragma once

// Registers group 1550 and gives the main form the tick's step
// (ScreenLayerHooks.ServiceIdentTones).
void InstallOscillator();

// One step of the running tone sequences; returns at once when no ident
// kind is on. The main form's 100 ms tick calls it.
void ServiceIdentTones();
