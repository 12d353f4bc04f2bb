// The automation's commands that other consoles and the console network
// run: 1100/203 "Auto Safe", one controller's auto-safe state. A 32-bit
// index cannot hold a controller's five ID bytes, so the index carries the
// first four (tControlID::ID32) and the value's bits 8-15 the channel group;
// bit 0 is the state. GUI thread only.
#pragma once

#include <cstdint>

#include "console/commands/CommandManager.h"

class tController;

enum : uint16_t { kAutomationCommand = 1100, kAutoSafeSubID = 203 };

// Registers the commands (the console's initialisation).
void RegisterAutomationCommands();

// Runs 1100/203 for the controller through the command registry.
void ExecuteAutoSafe(const tController& Control, bool On, bool ToNetwork, tCommandSource Source);
