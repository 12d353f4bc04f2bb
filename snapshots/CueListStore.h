// The session's cue list (section 210) in its stored form, held until the
// cue list model is built: taken from the session loaded, replaced by a
// partial load that asks for the file's cues, and written back unchanged.
// GUI thread only.
#pragma once

#include "core/lib/StoredImage.h"

extern tStoredImage CueListImage;
