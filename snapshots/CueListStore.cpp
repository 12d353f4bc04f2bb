#include "snapshots/CueListStore.h"

tStoredImage CueListImage;
