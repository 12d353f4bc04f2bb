// The Speakers panel: creates, names, deletes and assigns the control-room
// speaker sets, and sets each speaker's routes, trim and delay and each
// set's insert, delay and calibration. Every change runs a command of
// group 1602. GUI thread only.
#pragma once

// Registers group 1602 and the model's route clearing (once, at the
// program's start).
void InstallSpeakersPanel();

// The monitoring panel opened the Speakers panel for speaker button
// nSpeaker (1..3). Nothing without a panel.
void SpeakersSetSpeakerButton(int nSpeaker);
// The delay units changed: an open panel shows its delays in the new ones.
void RefreshSpeakerDelays();
// The Sources panel opens its routing panel: this one's closes.
void CloseSpeakersRouting();
// The monitoring panel closes for good.
void CloseSpeakersPanel();
