// Audio sync: the engine's clock source (a primary and a backup, one of
// them active), the sample rate and the video frame rate, as command group
// 1500. The console build sets all three from the session through these
// commands; the Audio Sync panel and the source watchdog are not part of
// this console yet.
//
// GUI thread only.
#pragma once

#include <cstdint>

// Registers 1500/1 "Sync Source", 1500/2 "Sample Rate" and 1500/3 "Video
// Frame Rate" (once per registry, at the program's start), and gives the
// console model the sender of the sync source in force
// (ModelScreenHooks.SendAudioSyncSource).
void InstallAudioSyncCommands();

// The watchdog: switches to the other role's source when the active one
// has gone and the other is present. The main form calls it once a second
// with an engine, after start-up.
void CheckSyncSource();
