// The automation options: the option bits, the auto-null time and the
// global Rec/Play and Safe scopes (command group 1200), and the Automation
// Options panel that sets them. GUI thread only.
#pragma once

#include <cstdint>

enum : uint16_t { kAutoOptionsCommand = 1200 };

// Registers the commands of group 1200 (program start).
void InstallAutoOptionsPanel();
