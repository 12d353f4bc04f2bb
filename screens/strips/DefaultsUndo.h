// The undo of Global Set to Defaults: command 150/1 "Undo Global Set
// Defaults". Value 0 frees the undo snapshot, 1 takes one of the whole
// console when none exists, 2 recalls it and keeps it. The console network
// runs it with 0 when mirroring ends while the defaults panel is closed.
// GUI thread only.
#pragma once

#include <cstdint>

enum : uint16_t { kDefaultsCommand = 150, kDefaultsUndoSubID = 1 };

// Registers the command (the console's start).
void RegisterDefaultsUndoCommand();

// An undo snapshot is held.
bool DefaultsUndoTaken();
