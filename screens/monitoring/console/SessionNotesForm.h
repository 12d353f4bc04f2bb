// The Session Notes panel (the session title and the notes kept with the
// session) and group 114. GUI thread only.
#pragma once

void InstallSessionNotesPanel();
