// The session status bar of the master screen: the session title (edited in
// place), the session file with its unsaved mark, the console's network
// role, solo mode, operator-lock mode, timecode, audio sync, the loaded mix
// pass, the console's Optocore ID and the date and time. It polls: the
// clock every second, everything else every other second, and at the next
// tick when someone sets UpdateAll. Every label is written only when its
// text changes.
//
// The operator drags it by any label; it stays where it is dropped. Dragged
// off its screen onto the overview or the first meter bridge it docks there
// (IniParameter 2 or 1) and stays in front; on the master screen
// (IniParameter 0) it lies under the screen's windows. A stored dock on a
// screen this console does not have falls back to the master screen.
//
// Made once by the main form at start, kept for the whole run. GUI thread
// only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/Messages.h"
#include "ui/kit/TouchForms.h"

class tIndicator32;
class tKXLabel32;

class TSessionStatusForm : public TTouchForm {
public:
  explicit TSessionStatusForm(ui::TComponent* Owner);
  ~TSessionStatusForm() override;

  // ---- Controls ----
  tKXLabel32* Sess = nullptr;
  tKXLabel32* Label1 = nullptr;
  tKXLabel32* Label2 = nullptr;
  tKXLabel32* Label5 = nullptr;
  tKXLabel32* Label6 = nullptr;
  tKXLabel32* Label7 = nullptr;
  tKXLabel32* SessionTitleLabel = nullptr;
  tKXLabel32* SessionFileLabel = nullptr;
  tKXLabel32* StatusLabel = nullptr;
  tKXLabel32* SoloModeLabel = nullptr;
  tKXLabel32* OmniSoloLabel = nullptr;
  tKXLabel32* TimecodeLabel = nullptr;
  tKXLabel32* AudioSyncLabel = nullptr;
  tKXLabel32* SecurityLabel = nullptr;
  tKXLabel32* MixLoadedTextLabel = nullptr;
  tKXLabel32* MixLoadedLabel = nullptr;
  tKXLabel32* ListenToCopyLabel = nullptr;
  tKXLabel32* DateTimeLabel = nullptr;
  tKXLabel32* OptocoreIDLabel = nullptr;
  tKXLabel32* OptocoreIDReadout = nullptr;
  tIndicator32* ABIndicator = nullptr;
  sys::TTimer Timer;

  // ---- Fields ----
  int32_t LastSampleRate = 0;
  int32_t LastSyncSource = -1;
  bool MouseMoving = false;
  bool LastBackupSync = false;
  int MouseX = 0, MouseY = 0;
  bool UpdateAll = false;
  // Labels written since the bar was made (a label is written only when
  // its text changes).
  int LabelWrites = 0;

  void FormCreate() override;
  void GetValues() override;
  void TimerTimer();
  void UpdateDateTime();
  void UpdateConsoleStatus();
  void UpdateSoloMode();
  void UpdateSecurityMode();
  // The lock's mode changed: an open title editor closes, and the title
  // stays editable unless the lock, outside Setup, restricts the session
  // structure (area 1).
  void SecurityChanged();
  void UpdateTimecode();
  void UpdateAudioSync();
  void SessionTitleLabelChange(ui::TObject* Sender);
  // Dragging by mouse (any label or the form); the release drops it.
  void FormMouseDown(int X, int Y);
  void FormMouseMove(int X, int Y);
  void FormMouseUp(int X, int Y);
  void TouchForm(int touchState, int x, int y) override;
  void DropForm();
  void SetParentRect() override;
  void PaintBackground() override;

private:
  // Writes a label's caption only when it differs.
  void Put(tKXLabel32* Label, const std::string& Text);
};

// The bar, made by the main form at start; null before.
extern TSessionStatusForm* SessionStatusForm;
// Makes the bar on the main form (once).
void CreateSessionStatusForm(ui::TCustomForm* MainForm);
// Texts of the fixed tables.
std::string FrameRateName(int Index);
std::string TimecodeSourceName(int Source);
std::string SyncSourceName(int Code);
// The console's audio sync: the sample rate in kHz and the sync source.
std::string AudioSyncDescription();
