// The monitoring panel: the operator's control-room monitor (source and
// speaker select, toggles, volume, mute, dim, mono, single, insert and
// delay, the current set's calibration buttons) as views of the control
// room module's controllers, with the toggle editor over the toggle table.
// One panel exists while a console is built; commands of group 1600.
// The other monitoring panels call the operations below, which do nothing
// while there is no panel. GUI thread only.
#pragma once

class TTouchForm;
class tIndicator32;

// Registers group 1600 and connects the panel to the console's build and
// close (once, at the program's start).
void InstallMonitoringPanel();

// The panel while a console is built, else null.
TTouchForm* MonitoringPanel();
// After a source's name, width, button or the sources list changed.
void DisplaySourceReadouts();
// After a speaker set changed or the floating controls opened or closed;
// refreshes the calibration buttons too.
void DisplaySpeakerLabels();
void DisplayCalibrationButtons();
// A bound control of the floating monitoring controls changed: the panel's
// own rules (speaker keys only for assigned sets, single-source mode).
void MonitoringAudioControllerChange(tIndicator32* Control);
// The speaker check opened (true) or closed.
void SetSpeakerCheckButton(bool On);
