// What a session keeps of the automation beside its events, mix passes and
// locate points: the mix editor settings (240). Until the mix editor is
// built they are held here in their stored form, taken from the session
// loaded and written back unchanged. The two automation option tables
// (204, 205) are the automation scopes of the tracks (AutomationTracks.h).
// GUI thread only.
#pragma once

#include "core/lib/StoredImage.h"

struct tAutomationStore {
  tStoredBlock<36> MixEditor;  // mix editor settings
};
extern tAutomationStore AutomationStore;
