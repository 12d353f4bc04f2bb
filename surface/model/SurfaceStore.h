// What a session keeps of the work surface beside its banks and layout:
// the fader layer names (section 228: 4 surfaces x 6 layers x a 16-byte
// short string) and the channel sets (249: 32 entries of a 16-byte short
// string name and 4 bytes). Held in their stored form until the surface
// panels are built. GUI thread only.
#pragma once

#include "core/lib/StoredImage.h"

struct tSurfaceStore {
  tStoredBlock<4 * 6 * 16> LayerNames;
  tStoredBlock<32 * 20> ChannelSets;
};
extern tSurfaceStore SurfaceStore;
