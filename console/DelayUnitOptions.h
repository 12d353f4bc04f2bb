// The delay units of the channel groups, as the options panel and the
// delay-unit keys of the setup panels and the keypad change them: 600/90
// "Inputs Delay units" (input and talkback groups), 600/91 "Outputs Delay
// units" (auxes, groups, buss legs, solo, matrix outputs), 600/92 "FX
// Delay units" (the effects) and 600/89 the
// repeats per bar that the beats-per-minute unit counts in. Each refreshes
// the delay readouts of the groups it changed and passes a local change on
// to the mirrored consoles. GUI thread only.
#pragma once

#include <cstdint>

enum : uint16_t { kOptionsCommandGroup = 600, optRepeatsPerBar = 89, optInputDelayUnits = 90, optOutputDelayUnits = 91, optFXDelayUnits = 92 };

// Registers the three commands (the console's initialisation).
void RegisterDelayUnitsCommands();

// The commands' handling: a unit 0 to 5 (sub-IDs 90 and 91) or a repeats
// per bar 2 to 32 (89); any other value changes nothing.
void SetGroupDelayUnits(uint16_t SubID, int32_t Value, bool Local);
