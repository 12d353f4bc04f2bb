// The work surface's brightness and touch options of the options page:
// 600/1 "Bridge Lights brightness" (0 to 255), 600/2 "Bridge Screen
// brightness" and 600/3 "Touch Screen brightness" (1 to 255 each), kept in
// the session's console record and sent to the power and display sections
// in their own scale (the setting div 16); 600/4 "Surface LEDs brightness"
// (1 to 15, the low half of the record's SurfaceLEDBrightness); 600/7
// "Fader Touch Control", the console ini option that lets only touched
// faders move. A change made here is passed to the peers. GUI thread only.
#pragma once

#include <cstdint>

#include "console/OptionCommands.h"

// Registers the four commands (the console's initialisation).
void RegisterSurfaceOptionsCommands();

// The message that gives a section one brightness setting: '[', the
// setting's code byte (bridge lights 0, touch screens 1, bridge screens 2)
// and the value div 16.
enum : uint8_t { bcBridgeLights = 0, bcTouchScreens = 1, bcBridgeScreens = 2 };
void SendSurfaceBrightness(uint8_t Code, uint8_t Value);

// The handlers (the registry's and the options panel's): each value is
// held to the option's own limits, whatever the sender.
void BrightnessCommand(tOptionSender Sender, uint16_t SubID, int32_t Index, int32_t Value, bool Forward);
void SetFaderTouchControl(tOptionSender Sender, int32_t Value, bool Forward);
