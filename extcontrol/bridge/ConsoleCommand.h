// Carrying out one console command record, whoever recorded or received
// it. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "extcontrol/macros/model/MacroData.h"

// Sources of a command: the bit a changed controller is marked with.
enum : int { ccsMacro = 0, ccsBridge = 3 };

// Carries out one record: a registry command through the command registry
// with the pass-on flag set (the step was made here, so peers follow it),
// or a controller change over a range of channels. Source 3 (the bridge)
// reaches the handler as the relay's command, so the lock can refuse it.
void ExecuteConsoleCommand(tMacroCommandRec& Command, int Source);

// The path a file command's text names inside the program folder's
// "projects" folder, found there without case; empty for a name that
// could leave it (a separator, a drive or "..").
std::string ResolveFileCommandPath(uint16_t ID, const std::string& Text);
