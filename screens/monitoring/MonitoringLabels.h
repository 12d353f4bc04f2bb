// The floating monitoring controls: a small frameless panel with the most
// used monitoring controls, dragged between the master screen, the first
// meter-bridge screen and the overview screen (command 1609). A console
// option flag keeps whether it is open. GUI thread only.
#pragma once

#include <string>

// Registers command 1609 (once, at the program's start).
void InstallFloatingMonitoring();

bool FloatingMonitoringOpen();
// The monitoring panel's texts for source button nSource (1..12) and
// speaker button nSpeaker (1..3). Nothing while the panel is closed.
void SetFloatingSourceReadout(int nSource, const std::string& Text);
void SetFloatingSpeakerLabel(int nSpeaker, const std::string& Text);
// The monitoring panel closes for good.
void CloseFloatingMonitoring();
