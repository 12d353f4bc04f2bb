#include "console/AutomationPasses.h"

#include "automation/AutomationHooks.h"
#include "automation/AutomationOptions.h"
#include "automation/AutomationRecorder.h"
#include "automation/EventsList.h"
#include "automation/MixPasses.h"
#include "console/AutomationCommands.h"
#include "console/ConsoleBuilder.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/MixFiles.h"
#include "core/engine/EngineHooks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "core/modules/ControlRoomModule.h"

namespace {

constexpr uint16_t kWriteToStartTimeSubID = 212;

constexpr int kTalkbackTrimModules = 3;

bool On(const tController* C) { return C && C->OutputValue != 0; }

// Automatic talkback talks while the transport stands.
void SwitchAutomaticTalkback(bool Talk, int32_t Time) {
  for (int i = 0; i < kTalkbackTrimModules; ++i) {
    tTalkbackTrimModule* m = TalkbackTrimModules[size_t(i)];
    if (!m || !On(m->TalkAutoControl) || !m->TalkOnControl || On(m->TalkOnControl) == Talk) continue;
    m->TalkOnControl->NonSurfaceInput(Time, Talk ? 1.0f : 0.0f);
  }
}

void PassStateChanged() {
  if (AutomationConsoleHooks.PassStateChanged) AutomationConsoleHooks.PassStateChanged();
}

void SwitchRecordingToPlay() {
  if (TheConsole)
    TheConsole->ForEachModule([](tModule* m) {
      for (int32_t i = 0; i < m->Count(); ++i)
        if (tController* c = m->Controller(i); c && c->AutoMode > amPlay) c->ModeInput(amPlay);
    });
  if (CommandList && AutomationConsoleHooks.CueAutoMode && AutomationConsoleHooks.CueAutoMode() > amPlay)
    CommandList->Execute(autocmd::kSnapshots, autocmd::kSnapshotAutomationMode, 0, tCommandValue(int32_t(amPlay)),
                         false);
}

}  // namespace

bool ConsoleBuildOrLoadRunning() { return Initialising || StartConsoleRunning; }

void StartAutomationPassMessage(int32_t, int32_t Time) {
  if (ConsoleBuildOrLoadRunning()) return;
  SwitchAutomaticTalkback(false, Time);
  if (AutomationOption(aoCaptureStart) && CommandList)
    CommandList->Execute(kAutomationCommand, kWriteToStartTimeSubID, 0, tCommandValue(Time), false);
  StartAutomationPass(Time);
  PassStateChanged();
}

void KeepAutomationPassMessage(int32_t WParam, int32_t Time) {
  if (ConsoleBuildOrLoadRunning()) return;
  const bool stopped = WParam == 0;
  // The platform has no busy cursor to show while the pass is written.
  if (stopped) {
    SwitchAutomaticTalkback(true, Time);
    // Moves made just before the stop belong to the pass and its file,
    // even when no idle call has taken them yet.
    while (StoreRecordedAutomation()) {
    }
    if (EventsList.AutomationChanged) {
      // Writing to the start and end times belongs to the mix editor,
      // which holds those times and their arming; without it there is
      // nothing to write.
      if (AutomationOption(aoSwitchRecToPlay)) SwitchRecordingToPlay();
    }
  }
  ServiceRTControls();
  if (EventsList.AutomationChanged) {
    if (!stopped) {
      FlushRecordedAutomation();
    } else {
      while (StoreRecordedAutomation()) {
      }
      // A failed write has been shown; the session's automatic save keeps
      // the pass instead, and it cannot be discarded.
      if (SaveMixFile(MixPassFileName(MixSessionFileName, 0)) == 0)
        SetMixChanged(true);
      else
        SetAutoSaveCountdown(true);
    }
    ConvertEventStates(true);
  }
  if (stopped) PassStateChanged();
}

void TimeAlignControlsMessage(int32_t Time) {
  if (!ConsoleBuildOrLoadRunning()) ServiceAutomation(Time);
}
