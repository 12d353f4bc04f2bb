// What a session keeps of the automation beside its events, mix passes and
// locate points: the mix editor settings (240) and the two automation
// option tables (204, 205). Until the mix editor and the automation options
// are built they are held here in their stored form, taken from the
// session loaded and written back unchanged.
// GUI thread only.
#pragma once

#include "core/lib/StoredImage.h"

struct tAutomationStore {
  tStoredBlock<36> MixEditor;       // mix editor settings
  tStoredBlock<96> AutoOptions;     // automation options
  tStoredBlock<96> AutoOptions2;    // the second automation options table
};
extern tAutomationStore AutomationStore;
