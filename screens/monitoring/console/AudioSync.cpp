#include "screens/monitoring/console/AudioSync.h"

#include <cmath>
#include <cstring>
#include <string>

#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/SessionStatus.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "core/lib/Log.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ModelHooks.h"
#include "network/ConsoleNetwork.h"
#include "screens/monitoring/console/AudioSyncForm.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/WarningForms.h"


int SyncWatchdogCount = 0;
TWarningForm* SyncAlertBox = nullptr;

namespace {

// The rate after which the engine takes the bussing mode again.
constexpr int32_t kSyncHighRate = 96000;
// The polls a lost source is given after a healthy one (the fourth in a
// row switches), so that a glitch in the engine's report never switches.
constexpr int kSyncWatchdogPolls = 3;
// Above this the console runs the high rates: MADI pairs carry one stream
// and cards without their own high rate carry two 48 kHz ones.
constexpr float kSyncHighRateFloor = 80000.0f;
// A rate below this is no clock at all.
constexpr float kSyncLowestRate = 43000.0f;
// Card types that carry the high rate as two 48 kHz streams unless flagged.
constexpr int kSyncSplitRateCards[] = {20, 24};

void SyncSendValue(uint16_t id, uint32_t value) {
  tEngineHeader h{};
  Engine_SetID(id, h);
  Engine_SendIDValue(h, value);
}

// After every change the panel shows and the transport panel's title.
void RefreshSyncPanels(bool Transport) {
  RefreshAudioSyncPanel();
  if (!Transport) return;
  if (auto* t = OpenPanels().Find<ITransportPanel>()) t->GetValues();
}

// A rate of a lost source: nothing measured, or nothing that is a number.
bool SyncLost(float Rate) { return Rate == 0.0f || std::isnan(Rate); }

void SyncSourceCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool) {
  const bool backup = Index != 0;
  const uint16_t code = uint16_t(Value.Int);
  (backup ? ConsoleOptions.BackupSyncSource : ConsoleOptions.PrimarySyncSource) = code;
  if (backup == ConsoleOptions.AudioSyncToBackup) SetAudioSyncSource(code);
  RefreshSyncPanels(true);
}

void BackupSyncSourceCommand(tCommandList*, uint16_t, int32_t, const tCommandValue& Value, bool) {
  const bool backup = Value.Int < 0 ? !ConsoleOptions.AudioSyncToBackup : Value.Int != 0;
  ConsoleOptions.AudioSyncToBackup = backup;
  SetAudioSyncSource(ActiveSyncSource());
  if (!backup) CloseSyncAlert();
  RefreshSyncPanels(true);
}

void SampleRateCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  ConsoleRec.SampleFrequency = float(Value.Int);
  uint32_t bits;
  std::memcpy(&bits, &ConsoleRec.SampleFrequency, 4);
  SyncSendValue(engineid::SampleRate, bits);
  if (Value.Int == kSyncHighRate) SyncSendValue(engineid::HighRateBussingMode, ConsoleRec.BussingMode);
  RefreshSyncPanels(true);
  if (ToNetwork) NetSendPanelCommand(audiosync::kGroup, audiosync::subSampleRate, Index, Value.Int, true);
}

void VideoFrameRateCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  ConsoleRec.VideoFrameRate = Value.Int == 29 ? 29.97f : float(Value.Int);
  const uint32_t code = Value.Int == 24 ? 0 : Value.Int == 29 ? 2 : Value.Int == 30 ? 3 : 1;
  SyncSendValue(engineid::VideoFrameRate, code);
  RefreshSyncPanels(false);
  if (ToNetwork) NetSendCommand(audiosync::kGroup, audiosync::subVideoFrameRate, Index, Value.Int);
}

void ShowAudioSyncPanelCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  ShowAudioSyncPanel(Value.Int);
  if (ToNetwork) NetSendPanelCommand(audiosync::kGroup, audiosync::subPanel, Index, Value.Int, false);
  RefreshMenuRequired = true;
}

}  // namespace

const char* SyncRoleName(bool Backup) { return Backup ? "Backup" : "Primary"; }

uint16_t ActiveSyncSource() {
  return ConsoleOptions.AudioSyncToBackup ? ConsoleOptions.BackupSyncSource : ConsoleOptions.PrimarySyncSource;
}

void SetAudioSyncSource(uint16_t Code) {
  Engine_SetSyncSource(Code);
  LogAudioSyncSource();
}

void LogAudioSyncSource() {
  LogLine(std::string(SyncRoleName(ConsoleOptions.AudioSyncToBackup)) + " audio sync " + AudioSyncDescription());
}

float MADIPortSyncRate(int Port) {
  if (Port < 1 || Port > 8) return 0.0f;
  if (MeasuredSampleRates.MADIPairMode(Port) && ConsoleRec.SampleFrequency < kSyncHighRateFloor) {
    const int odd = Port % 2 == 1 ? Port : Port - 1;
    return MeasuredSampleRates.MADIPairValid(odd) ? MeasuredSampleRates.MADIPort(odd) : 0.0f;
  }
  return MeasuredSampleRates.MADIPort(Port);
}

float SyncSourceRate(int Code) {
  if (Code < 16 || Code == audiosync::ssUSB || Code == audiosync::ssCardSlot1 || Code == audiosync::ssCardSlot2)
    return Code < 0 ? 0.0f : MeasuredSampleRates.Rate(Code);
  if (Code >= audiosync::ssMADI1 && Code <= audiosync::ssMADI8) return MADIPortSyncRate(Code / 256);
  return 0.0f;
}

float CardSlotSyncRate(int Slot) {
  const float rate = MeasuredSampleRates.Rate(audiosync::ssCardSlot1 + Slot);
  if (ConsoleRec.SampleFrequency <= kSyncHighRateFloor || MeasuredSampleRates.CardHighRate(Slot)) return rate;
  const int type = MeasuredSampleRates.CardType(Slot);
  bool split = false;
  for (int t : kSyncSplitRateCards) split = split || t == type;
  return split && rate > kSyncLowestRate && rate < 50000.0f ? rate * 2 : rate;
}

void ShowSourceRate(tKXLabel32* Label, tIndicator32* Indicator, float Rate, int Code) {
  const bool engine = !NoEngine;
  if (std::isnan(Rate) || Rate < kSyncLowestRate) {
    Label->SetCaption("");
    const bool inUse = Code == ConsoleOptions.PrimarySyncSource || Code == ConsoleOptions.BackupSyncSource;
    if (engine && Indicator) Indicator->SetValue(inUse ? 2 : 0);
    return;
  }
  float shown = Rate;
  if (Rate > 47996.0f && Rate < 48004.0f) shown = 48000.0f;
  if (Rate > 95996.0f && Rate < 96004.0f) shown = 96000.0f;
  Label->SetCaption(std::to_string(long(shown)));
  if (engine && Indicator) Indicator->SetValue(1);
}

void CloseSyncAlert() {
  if (SyncAlertBox) SyncAlertBox->FormClose();
  SyncAlertBox = nullptr;
}

void CheckSyncSource() {
  // The panel's rates follow the engine's reports at the poll's pace.
  RefreshAudioSyncPanel();
  const bool backup = ConsoleOptions.AudioSyncToBackup;
  const uint16_t active = ActiveSyncSource();
  const uint16_t other = backup ? ConsoleOptions.PrimarySyncSource : ConsoleOptions.BackupSyncSource;
  // A source that reports no number is no more a clock to switch to than
  // one that reports nothing.
  if (!SyncLost(SyncSourceRate(active)) || SyncLost(SyncSourceRate(other))) {
    SyncWatchdogCount = kSyncWatchdogPolls;
    return;
  }
  if (SyncWatchdogCount != 0) {
    --SyncWatchdogCount;
    return;
  }
  CommandList->Execute(audiosync::kGroup, audiosync::subBackupSyncSource, 0, -1, true);
  SyncWatchdogCount = kSyncWatchdogPolls;
  const std::string text = std::string(SyncRoleName(backup)) + " sync source (" + SyncSourceName(active) +
                           ") missing.  Switched to " + SyncRoleName(!backup) + " (" + SyncSourceName(other) + ")";
  CloseSyncAlert();
  SyncAlertBox = ShowWarning("System Alert\r\n" + text, 0);
  SyncAlertBox->SetVarPointer(&SyncAlertBox);
  // It stays until the operator or the primary's return closes it.
  SyncAlertBox->CancelFade();
  LogLine("** System Alert: " + text);
}

void RegisterAudioSyncCommands() {
  EnsureCommandList();
  CommandList->CreateItem(audiosync::kGroup, audiosync::subPanel, "Audio Sync panel", 203, ShowAudioSyncPanelCommand, 0, 1);
  CommandList->CreateItem(audiosync::kGroup, audiosync::subSyncSource, "Sync Source", 0, SyncSourceCommand, 0, 0);
  CommandList->CreateItem(audiosync::kGroup, audiosync::subSampleRate, "Sample Rate", 0, SampleRateCommand, 0, 0);
  CommandList->CreateItem(audiosync::kGroup, audiosync::subVideoFrameRate, "Video Frame Rate", 0, VideoFrameRateCommand, 0, 0);
  CommandList->CreateItem(audiosync::kGroup, audiosync::subBackupSyncSource, "Backup Sync Source", 0, BackupSyncSourceCommand, 0, 1);
}

void InstallAudioSyncCommands() {
  ScreenLayerHooks.CheckSyncSource = CheckSyncSource;
  ScreenLayerHooks.LogAudioSyncSource = LogAudioSyncSource;
  ModelScreenHooks.SendAudioSyncSource = [] { SetAudioSyncSource(ActiveSyncSource()); };
  RegisterAudioSyncCommands();
}
