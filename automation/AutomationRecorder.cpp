#include "automation/AutomationRecorder.h"

#include "automation/AutomationHooks.h"
#include "automation/AutomationTracks.h"
#include "automation/MixPasses.h"
#include "core/model/ModelHooks.h"

bool LastPlayReverse = false;

bool StoreRecordedAutomation() { return false; }
void FlushRecordedAutomation() {}
void PlayAutomationEvents(int32_t) {}
void ServiceAutomation(int32_t) {}
void SetPlayPointer(int32_t) {}
void StartAutomationPass(int32_t) {}
void ConvertEventStates(bool) {}

void SetMixChanged(bool Value) {
  MixChanged = Value;
  if (AutomationConsoleHooks.PassStateChanged) AutomationConsoleHooks.PassStateChanged();
}

void InstallAutomationRecorder() {
  ModelAutomationHooks.AutomationScope = [] { return &AutoRecPlayScope; };
}
