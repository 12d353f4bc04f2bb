// The session's free-text notes, kept with the session (section 247,
// written only when not empty). Empty means no notes. GUI thread only.
#pragma once

#include <string>

constexpr size_t kMaxSessionNotes = 32768;

extern std::string SessionNotes;
