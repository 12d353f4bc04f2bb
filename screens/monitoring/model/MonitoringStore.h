// The stored form of the monitoring toggle table (section 217) and its
// conversion from older files. The toggles themselves are the monitoring
// model's (MonitorSources.h), the up-mix presets UpMixPresetsList.h's, the
// Live restriction set the operator lock's (OperatorLock.h), the notes
// SessionNotes.h's. GUI thread only.
#pragma once

#include <cstdint>

// Bytes of one monitoring toggle in the stored block (section 217); files
// of builds before 605 kept 13.
constexpr int kStoredToggleSize = 14;
constexpr int kOldStoredToggleSize = 13;
constexpr int kStoredToggles = 5;

// Moves the five toggles of an old block (13 bytes each, from offset 13n)
// to their places (14n), last first; each toggle's delay entry (its 14th
// byte) becomes "none".
void ConvertOldMonitorToggles(uint8_t* Block);
