// The console-wide commands of the registry: exit, restart and shut-down,
// the resets of surfaces, engine and effects, screen clearing, snapshot
// tools, the touch-screen test, the console queries the command relay may
// ask, layer switching, and the main form's keyboard accelerators.
//
// An exit, shut-down, reboot or reset that does not come from this
// console's own screens, keys or surface is not obeyed at once: the
// operator lock is asked and this console's operator must confirm it.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/relay/RelayBinding.h"
#include "platform/ui/Forms.h"

// Registers every command of this unit (once per registry).
void RegisterSystemCommands();
void RegisterLayerCommands();

// A command that the command relay received. With "ExternalControlEnabled"
// only commands outside the system, exit and clock groups run; everything
// else is dropped. Gives whether it ran.
bool ExecuteRelayCommand(uint16_t id, uint16_t subID, int32_t index, int32_t value);
bool RelayCommandAllowed(uint16_t id);

// The keyboard accelerators of the main form, which installs them as it is
// made: 15 entries, or 27 when the console logs.
std::vector<ui::TAccelerator> CreateConsoleAccelerators(bool logging);

// Re-entry guards of the resets (tests).
bool SurfaceResetRunning();
bool EngineResetRunning();
