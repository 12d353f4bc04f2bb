/*
 * Defines the one global tSurfaceStore object, constructed during static initialization.
 */
#include "surface/SurfaceStore.h"

tSurfaceStore SurfaceStore;
