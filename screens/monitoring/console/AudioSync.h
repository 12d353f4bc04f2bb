// Audio sync: the engine's clock source (a primary and a backup, one of
// them active), the sample rate and the video frame rate, as command group
// 1500; the rates the engine measures on each source, and the watchdog
// that switches to the other role's source when the active one is lost.
// The settings live in the session's console options (section 227) and
// the console record; the Audio Sync panel (AudioSyncForm.h) shows and
// changes them through these commands.
//
// GUI thread only; the measured rates are written by the engine receive
// handling on the same thread.
#pragma once

#include <cstdint>
#include <string>

class tIndicator32;
class tKXLabel32;
class TWarningForm;

namespace audiosync {
enum : uint16_t {
  kGroup = 1500,
  subPanel = 0,
  subSyncSource = 1,
  subSampleRate = 2,
  subVideoFrameRate = 3,
  subBackupSyncSource = 4,
};
// The engine's sync source codes; MADI port n is n x 256.
enum : uint16_t {
  ssMaster = 0,
  ssAESEBU = 10,
  ssWordClock = 12,
  ssVideo = 13,
  ssOptocore = 14,
  ssWaves = 15,
  ssUSB = 20,
  ssCardSlot1 = 32,
  ssCardSlot2 = 33,
  ssMADI1 = 256,
  ssMADI8 = 2048,
};
}  // namespace audiosync

// Registers the commands (once per registry, at the program's start), gives
// the console model the sender of the sync source in force
// (ModelScreenHooks.SendAudioSyncSource), and installs the watchdog and the
// engine status poll's first log (ScreenLayerHooks.CheckSyncSource and
// LogAudioSyncSource).
void InstallAudioSyncCommands();
// 1500/0 "Audio Sync panel", 1500/1 "Sync Source", 1500/2 "Sample Rate",
// 1500/3 "Video Frame Rate" and 1500/4 "Backup Sync Source".
void RegisterAudioSyncCommands();

// "Primary" (role 0, false) or "Backup" (role 1, true).
const char* SyncRoleName(bool Backup);
// The active role's source code.
uint16_t ActiveSyncSource();
// Tells the engine the source (the card slots' sync flags and message
// 0x0008), then logs the role in force.
void SetAudioSyncSource(uint16_t Code);
// The log line "<role> audio sync <rate and source>".
void LogAudioSyncSource();

// The rate measured on a source (Hz; 0 where none is measured or the code
// is no source): codes below 16, 20 and the card slots from the engine's
// table, MADI ports (code / 256) through MADIPortSyncRate, others 0.
float SyncSourceRate(int Code);
// A MADI port (1 to 8): run paired below 80 kHz, the pair's odd port's
// rate when the engine reports the pair valid, else 0; otherwise the
// port's own.
float MADIPortSyncRate(int Port);
// A card slot (0 or 1) as the panel shows it: above 80 kHz, a card of type
// 20 or 24 that does not run the high rate itself reports its 48 kHz
// streams; such a rate (above 43000, below 50000) is shown doubled.
float CardSlotSyncRate(int Slot);

// A source's rate on the panel: near 48000 or 96000 shown as that; below
// 43000 (or not a number) an empty label and the indicator at 2 for the
// primary or backup source, else 0; otherwise the whole number and 1.
// Without an engine the indicator is left alone.
void ShowSourceRate(tKXLabel32* Label, tIndicator32* Indicator, float Rate, int Code);

// ---- The watchdog ----
// Polls left before a lost active source is replaced; a healthy poll sets
// it to 3, so the fourth failing poll in a row switches. 0 at the start:
// the first failing poll before any healthy one switches.
extern int SyncWatchdogCount;
// The main form's once-a-second call (with an engine, after start-up).
// A source whose rate is 0 or not a number counts as lost; with both lost
// nothing switches. A switch runs 1500/4 as a local change, raises the
// "System Alert" box on screen 0 (it stays until closed, or until the
// primary is active again) and logs it.
void CheckSyncSource();
// The System Alert box while it stands; null otherwise.
extern TWarningForm* SyncAlertBox;
// Closes the System Alert box, when one stands.
void CloseSyncAlert();
