// What a session keeps of the work surface beside its banks and layout:
// the fader layer names (section 228: 4 surfaces x 6 layers x a 16-byte
// short string), held in their stored form until the surface panels are
// built. The channel sets (249) are the console's own table. GUI thread
// only.
#pragma once

#include "core/lib/StoredImage.h"

struct tSurfaceStore {
  tStoredBlock<4 * 6 * 16> LayerNames;
};
extern tSurfaceStore SurfaceStore;
