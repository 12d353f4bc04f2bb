// Carrying out one console command record, whoever recorded or received
// it. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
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

// The last known state of the general-purpose inputs: four banks of 16,
// bit = bank * 16 + input. The GPIO relays panel reads it too.
extern uint64_t GPIInputState;

// Fires a macro trigger: kind 1 an input went on, 2 it went off; the
// trigger number is bank * 16 + input.
using tGPIFireProc = std::function<void(uint8_t Kind, uint8_t Number)>;

// A GPI message (code, low byte, high byte) of a bank. The first of a bank
// after start only gives its state; later ones fire the macros of each edge
// (none without Fire, off edges not with IgnoreOff).
void ReceiveGPIMessage(int Bank, const std::string& Data, const tGPIFireProc& Fire, bool IgnoreOff);
void ProcessGPIInputs(int Bank, const std::string& Data, const tGPIFireProc& Fire, bool IgnoreOff);
// Forgets every bank's state, as at start.
void ResetGPIInputs();
