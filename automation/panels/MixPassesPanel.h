// The mix passes: saving the automation as a numbered pass, recalling,
// discarding, commenting and deleting passes (command group 3100), and
// the Mix Passes panel that runs them. GUI thread only.
#pragma once

#include <cstdint>

enum : uint16_t { kMixPassesCommand = 3100 };

// Registers the commands of group 3100 (program start).
void InstallMixPassesPanel();
