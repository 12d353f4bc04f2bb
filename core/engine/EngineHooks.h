// What the engine layer reads of the console program. The main form sets
// these when it starts. (The overload notice, the date text, the card
// slots, the host board control, the Optocore ring and the surface link are
// called directly.)
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/engine/EngineHeader.h"

// ---- State of the console program that the engine layer reads ----
// The console runs without an engine (offline, no local address, or the
// console ini key "NoEngine" = 1).
extern bool NoEngine;
// True from program start until start-up ends.
extern bool Initialising;
// The console's own IPv4 address as dotted text (at most 31 characters).
extern std::string LocalIPAddress;
// This console is the main console of a pair.
extern bool IsMainConsole;
// Console ini options the layer reads.
extern int PhotonsEnabled;        // "PhotonsEnabled", default 3
extern int OptocoreVersion;       // "OptocoreVersion", default 221
extern int FourierInterface;      // "FourierInterface", default 0
extern bool ToggleKCISyncSource;  // "ToggleKCISyncSource"
// The console type and the session's sample frequency (port names).
extern int EngineConsoleType;
extern float ConsoleSampleFrequency;

// Logs "<text>" once per key for a call that no layer serves yet.
void EngineHookMissing(const char* key, const std::string& text);
