// Carrying out one console command record, whoever recorded or received
// it. GUI thread only.
#pragma once

#include "extcontrol/macros/model/MacroData.h"

// Sources of a command: the bit a changed controller is marked with.
enum : int { ccsMacro = 0, ccsBridge = 3 };

// Runs a registry command record through the command registry with the
// pass-on flag set (the step was made here, so peers follow it). A
// controller command (groups 1 to 24) is not carried out yet: nothing
// records or receives one until the macro editor and the bridge exist.
void ExecuteConsoleCommand(tMacroCommandRec& Command, int Source);
