// The session's lists and records beside the console tree, back at their
// program-start state: the session file tests start and end with them so.
#pragma once

#include "automation/AutomationStore.h"
#include "automation/EventsList.h"
#include "automation/MixPasses.h"
#include "console/sessions/ConsoleOptions.h"
#include "console/sessions/PartialLoad.h"
#include "console/sessions/SessionFile.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "extcontrol/model/ExtControlStore.h"
#include "network/model/WavesRacks.h"
#include "screens/io/model/IOStore.h"
#include "screens/monitoring/model/MonitorSources.h"
#include "screens/monitoring/model/MonitoringStore.h"
#include "screens/processing/model/Presets.h"
#include "snapshots/CueListStore.h"
#include "support/ConsoleFixture.h"
#include "surface/model/SurfaceStore.h"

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
  SessionState.LoadClearsPresets = false;
  SourcesList().Clear();
  SpeakersList().Clear();
  MonitoringToggles = tToggleTable{};
  for (int t = 1; t <= 24; ++t) ModuleGangScope(t) = 0;
  ModelConsoleHooks.ShowWarning = nullptr;
  ModelConsoleHooks.ShowInformation = nullptr;
}

// A console world of the program's console type whose session state starts
// at its program-start state.
class SessionWorld : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    SetConsoleType(kTarsine5ConsoleType, dir.path());
    SessionState = tSessionState();
  }
};

// The same, with the session lists too at their program-start state, before
// and after each test.
class SessionStoresWorld : public SessionWorld {
protected:
  void SetUp() override {
    SessionWorld::SetUp();
    ResetSessionStores();
  }
  void TearDown() override {
    ResetSessionStores();
    SessionWorld::TearDown();
  }
};

}  // namespace sessiontest
