// What a session keeps of the monitoring and console panels beside the
// monitoring sources, speaker sets and toggles (MonitorSources.h) and the
// solo mix matrix (SoloMixMatrix.h): the up-mix presets (section 236).
// Until their panel is built the presets are held here in their stored
// form, taken from the session loaded and written back unchanged. The Live
// restriction set is the operator lock's (OperatorLock.h), the notes are
// SessionNotes.h's. GUI thread only.
#pragma once

#include <cstdint>

#include "core/lib/StoredImage.h"

// Bytes of one monitoring toggle in the stored block (section 217); files
// of builds before 605 kept 13.
constexpr int kStoredToggleSize = 14;
constexpr int kOldStoredToggleSize = 13;
constexpr int kStoredToggles = 5;

struct tMonitoringStore {
  tStoredImage UpMixPresets;
};
extern tMonitoringStore MonitoringStore;

// Moves the five toggles of an old block (13 bytes each, from offset 13n)
// to their places (14n), last first; each toggle's delay entry (its 14th
// byte) becomes "none".
void ConvertOldMonitorToggles(uint8_t* Block);
