// What a session keeps of the monitoring and console panels: sources (232),
// speaker sets (234), up-mix presets (236), the solo mix matrix (237), the
// monitoring toggles (217), the Live restriction set (226) and the session
// notes (247). Until those panels are built they are held here in their
// stored form, taken from the session loaded and written back unchanged;
// the speaker sets also travel alone as the monitor library file.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/lib/StoredImage.h"

// Bytes of one monitoring toggle in the stored block; files of builds
// before 605 kept 13.
constexpr int kMonitorToggleSize = 14;
constexpr int kOldMonitorToggleSize = 13;
constexpr int kMonitorToggles = 5;

struct tMonitoringStore {
  tStoredImage Sources;
  tStoredImage Speakers;
  tStoredImage UpMixPresets;
  tStoredImage SoloMixMatrix;
  tStoredBlock<kMonitorToggles * kMonitorToggleSize> Toggles;
  uint32_t LiveRestrictions = 0;  // bit n: operation class n refused in Live
  std::string SessionNotes;       // no terminator in the file
};
extern tMonitoringStore MonitoringStore;

// Moves the five toggles of an old block (13 bytes each, from offset 13n)
// to their places (14n), last first; each 14th byte keeps what was there.
void ConvertOldMonitorToggles(uint8_t* Block);
