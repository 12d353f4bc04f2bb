// The session's lists and records beside the console tree, back at their
// program-start state: the session file tests start and end with them so.
#pragma once

#include "automation/AutomationStore.h"
#include "automation/EventsList.h"
#include "automation/MixPasses.h"
#include "console/sessions/ConsoleOptions.h"
#include "console/sessions/PartialLoad.h"
#include "console/sessions/SessionFile.h"
#include "core/model/EngineAddressing.h"
#include "extcontrol/ExtControlStore.h"
#include "network/WavesRacks.h"
#include "screens/io/IOStore.h"
#include "screens/monitoring/MonitoringStore.h"
#include "screens/processing/Presets.h"
#include "snapshots/CueListStore.h"
#include "surface/SurfaceStore.h"

namespace sessiontest {

inline void ResetSessionStores() {
  PresetsList.reset();
  CueListImage.Clear();
  AutomationStore = tAutomationStore();
  MonitoringStore = tMonitoringStore();
  IOStore = tIOStore();
  ExtControlStore = tExtControlStore();
  SurfaceStore = tSurfaceStore();
  WavesRacksInfo = tWavesRacksStore();
  ConsoleOptions = tConsoleOptionsRec();
  MixPassList.reset();
  MixChanged = false;
  EventsList.ClearEvents();
  EventsList.MaxEvents = 16 * 1024 * 1024;
  SaveLoadFilter = tSaveLoadFilter();
  PartialLoadPending = false;
  ReplacePresetsOnLoad = false;
  for (int t = 1; t <= 24; ++t) ModuleGangScope(t) = 0;
  ShowWarningProc = nullptr;
  ShowInformationProc = nullptr;
}

}  // namespace sessiontest
