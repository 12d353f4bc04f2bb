/*
 * Builds and runs the touch panel on which the operator picks a clock source for the primary and
 * the backup role, the role in force and the sample rate. The constructor lays out the controls
 * from a design table, and GetValues paints them from the console options, the console record and
 * the measured rates. A touch that changes a setting passes the security check, runs a command of
 * group 1500 and then repaints, so the keys show what was stored and not what was pressed. Which
 * role the source keys write to is the panel's own state and goes through no command.
 * ShowAudioSyncPanel opens, raises and closes the single panel, and RefreshAudioSyncPanel repaints
 * it when a change or poll comes from elsewhere.
 */
#include "screens/monitoring/console/AudioSyncForm.h"

#include <string>

#include "console/ConsoleSettings.h"
#include "console/SessionStatus.h"
#include "console/SystemStatusForm.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/model/ConsoleRec.h"
#include "screens/monitoring/console/AudioSync.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"


// Null means that no panel is open; ShowAudioSyncPanel and RefreshAudioSyncPanel both rely on
// that.
TAudioSyncForm* AudioSyncForm = nullptr;

namespace {

constexpr gfx::TColor kSyncPanelColour = 5263440;
constexpr gfx::TColor kSyncCaptionText = 12632256;
constexpr gfx::TColor kSyncValueText = gfx::clWhite;
constexpr gfx::TColor kSyncDisabledCaption = 8421504;
// The source name of the active role, and of the other.
constexpr gfx::TColor kSyncActiveSource = gfx::clLime;
constexpr gfx::TColor kSyncInactiveSource = 8421504;
constexpr gfx::TColor kSyncBevelColour = gfx::clYellow;
// A lit key: the role in force, the role edited, its source, the rate.
constexpr gfx::TColor kSyncLitKey = 0x9A5A20;
constexpr int kSyncScreenWidth = 1024, kSyncScreenHeight = 768;

// The source grid: four columns of four, right of the role controls.
constexpr int kSyncGridLeft = 214, kSyncGridTop = 44, kSyncColumnPitch = 114, kSyncRowPitch = 62;
constexpr int kSyncSourceWidth = 108, kSyncSourceHeight = 54;

// One source key. Name must end in "Button", because the constructor cuts those six letters off to
// name the indicator and the rate label.
struct tSyncSourceDesign {
  uint16_t Code;
  const char* Name;
  const char* Caption;  // "_" ends the first line: the rate stands on the second
};
// The order is the place on the grid, filled down each column: entries 0 to 3 make the first
// column, 4 to 7 the second, and the MADI ports the last two. Moving an entry moves its key.
constexpr tSyncSourceDesign kSyncSourceDesign[TAudioSyncForm::kSourceCount] = {
    {audiosync::ssMaster, "MasterButton", "MASTER"},         {audiosync::ssWordClock, "WordClockButton", "WORD CLOCK_"},
    {audiosync::ssAESEBU, "AESEBUButton", "AES/EBU_"},       {audiosync::ssVideo, "VideoButton", "VIDEO_"},
    {audiosync::ssOptocore, "OptocoreButton", "OPTOCORE_"},  {audiosync::ssWaves, "WavesButton", "WAVES_"},
    {audiosync::ssCardSlot1, "KCI1Button", "KCI 1_"},        {audiosync::ssCardSlot2, "KCI2Button", "KCI 2_"},
    {256 * 1, "MADI1Button", "MADI 1_"},          {256 * 2, "MADI2Button", "MADI 2_"},
    {256 * 3, "MADI3Button", "MADI 3_"},          {256 * 4, "MADI4Button", "MADI 4_"},
    {256 * 5, "MADI5Button", "MADI 5_"},          {256 * 6, "MADI6Button", "MADI 6_"},
    {256 * 7, "MADI7Button", "MADI 7_"},          {256 * 8, "MADI8Button", "MADI 8_"},
};

// The keys latch, so a touch changes a key's own state whether or not the setting follows. That is
// why the handlers end in GetValues, which puts the lit state right again.
tKXButton32* SyncButton(TAudioSyncForm* f, const std::string& name, const std::string& caption, int l, int t, int w,
                    int h) {
  auto* b = NewControl<tKXButton32>(f, name, l, t, w, h);
  b->SetLatching(true);
  b->SetCurveMax(1);
  b->SetCaption(caption);
  b->SetDisabledColour(kSyncDisabledCaption);
  b->SetColor(kSyncPanelColour);
  b->SetActiveColour(kSyncLitKey);
  b->SetAlignment(ui::TAlignment::taCenter);
  return b;
}

tKXLabel32* SyncCaption(TAudioSyncForm* f, const std::string& name, const std::string& text, int l, int t, int w,
                    gfx::TColor colour = kSyncCaptionText, bool bold = false) {
  return NewPanelCaption(f, name, text, l, t, w, colour, bold);
}

// Without an optical loop its row goes; without the internal card kind
// that carries the plug-in server, its row goes too.
bool OptocoreRowShown() { return PhotonsEnabled != 0; }
// Both conditions are needed to hide the row: with ShowFourierOptions off it shows for every card
// type, and with it on only types 0 and 2 lose it.
bool WavesRowShown() {
  return !(IniSettings.ShowFourierOptions && (IniSettings.InternalCardType == 0 || IniSettings.InternalCardType == 2));
}

}  // namespace

TAudioSyncForm::TAudioSyncForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "AudioSyncForm", (kSyncScreenWidth - kWidth) / 2, (kSyncScreenHeight - kHeight) / 2, kWidth,
                 kHeight) {
  SetColor(kSyncPanelColour);
  SetTitle("Audio Synchronisation");

  SyncCaption(this, "ActiveCaption", "active source", 14, 40, 180);
  PrimarySyncButton = SyncButton(this, "PrimarySyncButton", "primary", 14, 58, 76, 34);
  BackupSyncButton = SyncButton(this, "BackupSyncButton", "backup", 14, 98, 76, 34);
  PrimarySourceLabel = SyncCaption(this, "PrimarySourceLabel", "", 96, 67, 112, kSyncActiveSource, true);
  BackupSourceLabel = SyncCaption(this, "BackupSourceLabel", "", 96, 107, 112, kSyncInactiveSource, true);
  PrimarySyncButton->OnChange = [this](ui::TObject*) { RoleButtonChange(false); };
  BackupSyncButton->OnChange = [this](ui::TObject*) { RoleButtonChange(true); };
  // The names beside the role buttons are part of them.
  PrimarySourceLabel->OnTouch = [this](ui::TObject*) {
    // Working the button itself, and not calling the handler, keeps the label on the button's own
    // path, security check included.
    PrimarySyncButton->Touch(1, 1);
    PrimarySyncButton->Release();
  };
  BackupSourceLabel->OnTouch = [this](ui::TObject*) {
    BackupSyncButton->Touch(1, 1);
    BackupSyncButton->Release();
  };

  SyncCaption(this, "EditCaption", "source buttons set", 14, 146, 180);
  EditPrimaryButton = SyncButton(this, "EditPrimaryButton", "edit_primary", 14, 164, 90, 40);
  EditBackupButton = SyncButton(this, "EditBackupButton", "edit_backup", 110, 164, 90, 40);
  // Marks the role being edited: it sits 2 below the edit keys (164 + 40 + 2) and is 4 narrower
  // than one. GetValues moves it under the chosen key.
  EditBevel = NewControl<tKXBevel32>(this, "EditBevel", 16, 206, 86, 4);
  EditBevel->SetColor(kSyncBevelColour);
  EditBevel->TouchRect = {};
  EditPrimaryButton->OnChange = [this](ui::TObject*) { EditButtonChange(false); };
  EditBackupButton->OnChange = [this](ui::TObject*) { EditButtonChange(true); };

  SampleRateCaption = SyncCaption(this, "SampleRateCaption", "SAMPLE RATE", 14, 226, 186);
  SampleRateLabel = SyncCaption(this, "SampleRateLabel", "", 14, 244, 186, kSyncValueText, true);
  SampleRateLabel->Font.Size = 14;
  // The caption helper takes no height, so the larger text gets its bounds set here.
  SampleRateLabel->SetBounds(14, 244, 186, 26);
  SampleRateLabel->TouchRect = {};
  Rate44100Button = SyncButton(this, "Rate44100Button", "44100", 14, 282, 68, 34);
  Rate48000Button = SyncButton(this, "Rate48000Button", "48000", 88, 282, 68, 34);
  HzLabel = SyncCaption(this, "HzLabel", "Hz", 162, 291, 30);
  Rate44100Button->OnChange = [this](ui::TObject*) { RateButtonChange(44100); };
  Rate48000Button->OnChange = [this](ui::TObject*) { RateButtonChange(48000); };

  for (int i = 0; i < kSourceCount; ++i) {
    const tSyncSourceDesign& d = kSyncSourceDesign[i];
    tSourceRow& row = Sources[size_t(i)];
    // Entry 5 (Waves) falls in column 1, row 1: left 214 + 114 = 328, top 44 + 62 = 106.
    const int left = kSyncGridLeft + (i / 4) * kSyncColumnPitch, top = kSyncGridTop + (i % 4) * kSyncRowPitch;
    row.Code = d.Code;
    row.Button = SyncButton(this, d.Name, d.Caption, left, top, kSyncSourceWidth, kSyncSourceHeight);
    // The handler holds a reference to this element of Sources, so the elements must stay where
    // they are for as long as the keys live.
    row.Button->OnChange = [this, &row](ui::TObject*) { SourceButtonChange(row); };
    // The master row gets no indicator and no rate label; its rate stands in SampleRateLabel. Code
    // that walks Sources has to allow for that.
    if (d.Code == audiosync::ssMaster) continue;
    const std::string base = std::string(d.Name).substr(0, std::string(d.Name).size() - 6);
    row.Indicator = NewControl<tIndicator32>(this, base + "Indicator", left + 8, top + 30, 16, 16);
    row.Indicator->SetGlyphs(const_cast<gfx::TBitmap32*>(&StatusGlyphs()));
    // The bitmap belongs to StatusGlyphs and serves all these indicators, hence the shared mark.
    row.Indicator->SetGlyphShared(true);
    row.Indicator->SetNumGlyphs(4);
    row.Indicator->TouchRect = {};
    row.RateLabel = SyncCaption(this, base + "RateLabel", "", left + 28, top + 30, kSyncSourceWidth - 36, kSyncValueText);
    row.RateLabel->OnTouch = [this, &row](ui::TObject*) {
      row.Button->Touch(1, 1);
      row.Button->Release();
    };
  }

  // The frame rate keys belong to the design but are not offered here.
  VideoFrameRateCaption = SyncCaption(this, "VideoFrameRateCaption", "video frame rate", kSyncGridLeft, 304, 120);
  VideoFrameRateCaption->SetVisible(false);
  const struct {
    const char* Name;
    const char* Caption;
    // A whole number, as the command's value is: 29 stands for 29.97, which the command handler
    // turns back into the fraction.
    int32_t Rate;
  } frameRates[] = {{"Video24Button", "24", 24}, {"Video25Button", "25", 25}, {"Video2997Button", "29.97", 29},
                    {"Video30Button", "30", 30}};
  for (size_t i = 0; i < VideoFrameRateButtons.size(); ++i) {
    // Copied for the handler to keep, since the frameRates table is gone when the constructor
    // returns.
    const int32_t rate = frameRates[i].Rate;
    auto* b = SyncButton(this, frameRates[i].Name, frameRates[i].Caption, kSyncGridLeft + 124 + int(i) * 58, 300, 52, 30);
    b->OnChange = [this, rate](ui::TObject*) { VideoFrameRateButtonChange(rate); };
    b->SetVisible(false);
    VideoFrameRateButtons[i] = b;
  }

  // With its row hidden, a stored Waves source would have no key to light, so either role that
  // holds it falls back to the master.
  if (!WavesRowShown()) {
    for (uint16_t* s : {&ConsoleOptions.PrimarySyncSource, &ConsoleOptions.BackupSyncSource})
      if (*s == audiosync::ssWaves) *s = audiosync::ssMaster;
  }
  // Only the Optocore and Waves rows can be hidden. The master row always takes the continue, so
  // its absent label and indicator are not touched below.
  for (tSourceRow& row : Sources) {
    const bool shown = (row.Code != audiosync::ssOptocore || OptocoreRowShown()) && (row.Code != audiosync::ssWaves || WavesRowShown());
    if (shown) continue;
    row.Button->SetVisible(false);
    row.RateLabel->SetVisible(false);
    row.Indicator->SetVisible(false);
  }
}

// Returns null for a code without a key, such as ssUSB.
TAudioSyncForm::tSourceRow* TAudioSyncForm::Row(uint16_t Code) {
  for (tSourceRow& r : Sources)
    if (r.Code == Code) return &r;
  return nullptr;
}

// The source of the role being edited, which need not be the role in force.
uint16_t TAudioSyncForm::EditedSource() const {
  return EditBackup ? ConsoleOptions.BackupSyncSource : ConsoleOptions.PrimarySyncSource;
}

// Repaints everything from the current settings and keeps no copies, so it can be called at any
// time, as the watchdog's poll does through RefreshAudioSyncPanel.
void TAudioSyncForm::GetValues() {
  const bool engine = !NoEngine;
  // With an engine the label shows the measured master rate, empty when there is no clock; without
  // one, the rate that was set.
  if (engine)
    ShowSourceRate(SampleRateLabel, nullptr, SyncSourceRate(audiosync::ssMaster), audiosync::ssMaster);
  else
    SampleRateLabel->SetCaption(std::to_string(long(ConsoleRec.SampleFrequency)));

  const uint16_t edited = EditedSource();
  // The keys follow the edited source, not the active one. They go when there is an optical loop
  // or the console runs at a high rate: at 96000 neither key would apply.
  const bool rateKeys = (edited == audiosync::ssMaster || edited == audiosync::ssVideo) && PhotonsEnabled == 0 &&
                        ConsoleRec.SampleFrequency < 50000.0f;
  Rate44100Button->SetValue(ConsoleRec.SampleFrequency == 44100.0f ? 1 : 0);
  Rate48000Button->SetValue(ConsoleRec.SampleFrequency == 48000.0f ? 1 : 0);
  for (tKXLabel32* c : {static_cast<tKXLabel32*>(Rate44100Button), static_cast<tKXLabel32*>(Rate48000Button), HzLabel})
    c->SetVisible(rateKeys);

  const bool backup = ConsoleOptions.AudioSyncToBackup;
  PrimarySyncButton->SetValue(backup ? 0 : 1);
  BackupSyncButton->SetValue(backup ? 1 : 0);
  PrimarySourceLabel->SetCaption(SyncSourceName(ConsoleOptions.PrimarySyncSource));
  BackupSourceLabel->SetCaption(SyncSourceName(ConsoleOptions.BackupSyncSource));
  PrimarySourceLabel->Font.Color = backup ? kSyncInactiveSource : kSyncActiveSource;
  BackupSourceLabel->Font.Color = backup ? kSyncActiveSource : kSyncInactiveSource;
  PrimarySourceLabel->Invalidate();
  BackupSourceLabel->Invalidate();

  EditPrimaryButton->SetValue(EditBackup ? 0 : 1);
  EditBackupButton->SetValue(EditBackup ? 1 : 0);
  const tKXButton32* chosen = EditBackup ? EditBackupButton : EditPrimaryButton;
  EditBevel->SetLeft(chosen->Left() + 2);

  for (tSourceRow& row : Sources) {
    row.Button->SetValue(row.Code == edited ? 1 : 0);
    if (!row.RateLabel) continue;
    if (row.Code == audiosync::ssVideo) {
      row.RateLabel->SetCaption(Engine_VideoRateName());
      if (engine) {
        // 1 when a video rate is measured, 2 when none is but video is the edited role's source,
        // else 0.
        const int level = SyncSourceRate(audiosync::ssVideo) != 0.0f ? 1 : edited == audiosync::ssVideo ? 2 : 0;
        row.Indicator->SetValue(level);
      }
      continue;
    }
    // Card slots are passed as 0 or 1 (33 - 32 = 1) so that split streams show doubled: in a 96000
    // session, a type 20 card without its own high rate that reports 48000 shows 96000.
    const float rate = row.Code == audiosync::ssCardSlot1 || row.Code == audiosync::ssCardSlot2 ? CardSlotSyncRate(row.Code - audiosync::ssCardSlot1)
                                                                          : SyncSourceRate(row.Code);
    ShowSourceRate(row.RateLabel, row.Indicator, rate, row.Code);
  }
}

// A refusal repaints at once, because the touched key has already changed its look.
bool TAudioSyncForm::Allowed(ui::TObject* Sender) {
  if (CheckLiveSecurity(Sender, kSecurityArea, 0)) return true;
  GetValues();
  return false;
}

void TAudioSyncForm::Execute(uint16_t Sub, int32_t Index, int32_t Value) {
  CommandList->Execute(audiosync::kGroup, Sub, Index, Value, true);
}

// Index 1 stores the backup source, 0 the primary. The command passes the source to the engine
// only if that role is in force, so the standby role can be prepared without disturbing the clock.
void TAudioSyncForm::SourceButtonChange(tSourceRow& Row) {
  if (!Allowed(Row.Button)) return;
  Execute(audiosync::subSyncSource, EditBackup ? 1 : 0, Row.Code);
  GetValues();
}

void TAudioSyncForm::RoleButtonChange(bool Backup) {
  // The lit one stays lit; only the other one changes anything.
  if (Backup == ConsoleOptions.AudioSyncToBackup) {
    GetValues();
    return;
  }
  if (!Allowed(Backup ? BackupSyncButton : PrimarySyncButton)) return;
  // An explicit 0 or 1 sets the role; a negative value would toggle it, as the watchdog uses it.
  Execute(audiosync::subBackupSyncSource, 0, Backup ? 1 : 0);
  GetValues();
}

// Needs no security check: it changes only where the next source touch goes, not a setting of the
// console.
void TAudioSyncForm::EditButtonChange(bool Backup) {
  EditBackup = Backup;
  GetValues();
}

void TAudioSyncForm::RateButtonChange(int32_t Rate) {
  if (!Allowed(Rate == 44100 ? Rate44100Button : Rate48000Button)) return;
  Execute(audiosync::subSampleRate, 0, Rate);
  GetValues();
}

void TAudioSyncForm::VideoFrameRateButtonChange(int32_t Rate) {
  if (!Allowed(nullptr)) return;
  Execute(audiosync::subVideoFrameRate, 0, Rate);
  GetValues();
}

// 0 closes, 1 opens or raises, 2 closes a panel that is on top and raises one that is covered, and
// a negative value toggles between 0 and 1. With no panel open, 0 and 2 do nothing.
void ShowAudioSyncPanel(int32_t Value) {
  TAudioSyncForm* open = AudioSyncForm;
  if (Value < 0) Value = open ? 0 : 1;
  if (Value == 0) {
    if (open) open->FormClose();
  } else if (Value == 1) {
    if (!open && ScreenForms[0]) {
      AudioSyncForm = new TAudioSyncForm(ScreenForms[0]);
      // Nothing in this function sets AudioSyncForm back to null after a close; that is left to
      // the form, through this address.
      AudioSyncForm->SetVarPointer(&AudioSyncForm);
      AudioSyncForm->FormCreate();
      AudioSyncForm->Show();
    }
    // Still tested, since nothing was created if screen 0 has no form.
    if (AudioSyncForm) AudioSyncForm->BringToFront();
  } else if (Value == 2 && open) {
    if (open->IsOnTop())
      open->FormClose();
    else
      open->BringToFront();
  }
}

void RefreshAudioSyncPanel() {
  if (AudioSyncForm) AudioSyncForm->GetValues();
}
