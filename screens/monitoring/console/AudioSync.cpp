#include "screens/monitoring/console/AudioSync.h"

#include <cstring>
#include <string>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/lib/Log.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ModelHooks.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineIDs.h"

namespace {

enum : uint16_t { cmdAudioSync = 1500, subSyncSource = 1, subSampleRate = 2, subVideoFrameRate = 3 };
// Sent at exactly 96 kHz after the rate: the bussing mode of that rate.
constexpr uint16_t kHighRateBussingID = 0x0420;
constexpr int32_t kHighRate = 96000;

const char* RoleName(bool backup) { return backup ? "Backup" : "Primary"; }

void SetAudioSyncSource(uint16_t code) {
  Engine_SetSyncSource(code);
  LogLine(std::string(RoleName(ConsoleOptions.AudioSyncToBackup)) + " audio sync " + std::to_string(code) + " " +
          std::to_string(int(ConsoleRec.SampleFrequency / 1000.0f + 0.5f)) + "kHz");
}

void SendValue(uint16_t id, uint32_t value) {
  tEngineHeader h{};
  Engine_SetID(id, h);
  Engine_SendIDValue(h, value);
}

void SyncSourceCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool) {
  const bool backup = Index != 0;
  const uint16_t code = uint16_t(Value.Int);
  (backup ? ConsoleOptions.BackupSyncSource : ConsoleOptions.PrimarySyncSource) = code;
  if (backup == ConsoleOptions.AudioSyncToBackup) SetAudioSyncSource(code);
}

void SampleRateCommand(tCommandList*, uint16_t, int32_t, const tCommandValue& Value, bool) {
  ConsoleRec.SampleFrequency = float(Value.Int);
  uint32_t bits;
  std::memcpy(&bits, &ConsoleRec.SampleFrequency, 4);
  SendValue(engineid::SampleRate, bits);
  if (Value.Int == kHighRate) SendValue(kHighRateBussingID, ConsoleRec.BussingMode);
}

void VideoFrameRateCommand(tCommandList*, uint16_t, int32_t, const tCommandValue& Value, bool) {
  ConsoleRec.VideoFrameRate = Value.Int == 29 ? 29.97f : float(Value.Int);
  const uint32_t code = Value.Int == 24 ? 0 : Value.Int == 29 ? 2 : Value.Int == 30 ? 3 : 1;
  SendValue(engineid::VideoFrameRate, code);
}

}  // namespace

// Stand-in until the watchdog is built.
void CheckSyncSource() {}

void InstallAudioSyncCommands() {
  ScreenLayerHooks.CheckSyncSource = CheckSyncSource;
  ModelScreenHooks.SendAudioSyncSource = [] {
    SetAudioSyncSource(ConsoleOptions.AudioSyncToBackup ? ConsoleOptions.BackupSyncSource
                                                        : ConsoleOptions.PrimarySyncSource);
  };
  EnsureCommandList();
  CommandList->CreateItem(cmdAudioSync, subSyncSource, "Sync Source", 0, SyncSourceCommand, 0, 0);
  CommandList->CreateItem(cmdAudioSync, subSampleRate, "Sample Rate", 0, SampleRateCommand, 0, 0);
  CommandList->CreateItem(cmdAudioSync, subVideoFrameRate, "Video Frame Rate", 0, VideoFrameRateCommand, 0, 0);
}
