// The speaker check panel: solos or mutes the speakers of the current
// control-room speaker set one at a time, as views of the control room
// module's speaker solo controllers (command 1605). A child of the
// monitoring panel. GUI thread only.
#pragma once

// Registers command 1605 (once, at the program's start).
void InstallSpeakerCheckPanel();

// The current speaker set is now Width wide (0 none): captions and enabled
// keys follow. Nothing while the panel is closed.
void SpeakerCheckSetStereoMode(int Width);
// The monitoring panel closes for good.
void CloseSpeakerCheckPanel();
