// The session's cue list (section 210) in its stored form, held until the
// cue list model is built: taken from the session loaded, replaced by a
// partial load that asks for the file's cues, and written back unchanged.
// GUI thread only.
#pragma once

#include <string>

#include "core/lib/StoredImage.h"

extern tStoredImage CueListImage;

// Whether a stored cue list holds exactly what its counts and lengths say:
// every list, block, string and record within its bytes and no byte left
// over. An empty list as this program writes it (four zero bytes, or none)
// fits. Otherwise why says what does not fit.
bool CueListImageFits(const std::string& Bytes, std::string& Why);
