// The Audio Sync panel, "Audio Synchronisation": which role is active and
// which source each role uses, the rate measured on every source with its
// indicator (1 a clock is there, 2 the primary or backup source has none),
// and the sample rate. Every change runs a command of group 1500 after the
// operator lock's check of area 8 (audio sync), refused in Live as the
// lock says. The hidden rows follow the console's ini keys: the optical
// loop's without one ("PhotonsEnabled" 0), the plug-in server's where the
// internal card is none or the other kind ("ShowFourierOptions" 1 with
// "InternalCardType" 0 or 2).
//
// Made on demand by 1500/0 on the master screen, centred, freed on close.
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "ui/kit/TouchForms.h"

class tIndicator32;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;

class TAudioSyncForm : public TTouchForm {
public:
  static constexpr int kWidth = 672, kHeight = 349;
  // Area of the operator lock that guards every change here.
  static constexpr int kSecurityArea = 8;
  static constexpr int kSourceCount = 16;

  explicit TAudioSyncForm(ui::TComponent* Owner);

  // One source: its button, and (but for the master) its rate label and
  // indicator on the button's lower line.
  struct tSourceRow {
    uint16_t Code = 0;
    tKXButton32* Button = nullptr;
    tKXLabel32* RateLabel = nullptr;
    tIndicator32* Indicator = nullptr;
  };
  // MASTER, WORD CLOCK, AES/EBU, VIDEO, OPTOCORE, WAVES, KCI 1, KCI 2,
  // MADI 1 to 8.
  std::array<tSourceRow, kSourceCount> Sources{};

  // ---- Controls ----
  tKXButton32* PrimarySyncButton = nullptr;  // "primary"
  tKXButton32* BackupSyncButton = nullptr;   // "backup"
  tKXLabel32* PrimarySourceLabel = nullptr;  // the primary role's source name
  tKXLabel32* BackupSourceLabel = nullptr;
  tKXButton32* EditPrimaryButton = nullptr;  // "edit primary"
  tKXButton32* EditBackupButton = nullptr;   // "edit backup"
  tKXBevel32* EditBevel = nullptr;           // under the role being edited
  tKXLabel32* SampleRateCaption = nullptr;   // "SAMPLE RATE"
  tKXLabel32* SampleRateLabel = nullptr;
  tKXButton32* Rate44100Button = nullptr;
  tKXButton32* Rate48000Button = nullptr;
  tKXLabel32* HzLabel = nullptr;
  tKXLabel32* VideoFrameRateCaption = nullptr;  // "video frame rate", hidden
  std::array<tKXButton32*, 4> VideoFrameRateButtons{};  // 24, 25, 29.97, 30, hidden

  // The role the source buttons set: false primary, true backup.
  bool EditBackup = false;

  tSourceRow* Row(uint16_t Code);
  // The source of the role being edited.
  uint16_t EditedSource() const;
  void GetValues() override;

  // ---- Events ----
  void SourceButtonChange(tSourceRow& Row);
  void RoleButtonChange(bool Backup);
  void EditButtonChange(bool Backup);
  void RateButtonChange(int32_t Rate);
  void VideoFrameRateButtonChange(int32_t Rate);

private:
  // The lock's area check; a refusal puts the panel back as it was.
  bool Allowed(ui::TObject* Sender);
  void Execute(uint16_t Sub, int32_t Index, int32_t Value);
};

// The open panel, null when none.
extern TAudioSyncForm* AudioSyncForm;
// The panel command: below 0 toggles, 0 closes, 1 opens (or brings to the
// front), 2 closes it when on top and otherwise brings it to the front.
void ShowAudioSyncPanel(int32_t Value);
// An open panel shows the settings and rates again.
void RefreshAudioSyncPanel();
