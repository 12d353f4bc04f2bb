/*
 * Holds the one definition of the global declared in the header.
 */
#include "surface/model/SurfaceStore.h"

tSurfaceStore SurfaceStore;
