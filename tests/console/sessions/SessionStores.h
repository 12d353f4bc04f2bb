// The session's lists and records beside the console tree, back at their
// program-start state: the session file tests start and end with them so.
#pragma once

#include "automation/AutomationStore.h"
#include "automation/AutomationTracks.h"
#include "automation/LocatesList.h"
#include "automation/EventsList.h"
#include "automation/MixPasses.h"
#include "console/sessions/ConsoleOptions.h"
#include "console/sessions/PartialLoad.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "extcontrol/model/ExtControlStore.h"
#include "network/model/WavesRacks.h"
#include "screens/io/model/IOStore.h"
#include "core/modules/MonitorSources.h"
#include "core/modules/SoloMixMatrix.h"
#include "screens/monitoring/model/MonitoringStore.h"
#include "screens/monitoring/model/UpMixPresetsList.h"
#include "screens/monitoring/model/OperatorLock.h"
#include "screens/monitoring/model/SessionNotes.h"
#include "screens/processing/model/Presets.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/ModuleSnapshotList.h"
#include "snapshots/SnapshotGroups.h"
#include "snapshots/SnapshotList.h"
#include "support/ConsoleFixture.h"
#include "surface/model/SurfaceStore.h"

namespace sessiontest {

// A preset's snapshot of a channel holding Record's value. A console
// channel of that ID gives its whole snapshot, as the program takes it
// (a reader brings a partial snapshot of an input channel up to the
// channel's controllers, so only a whole one reads back as written);
// without one the snapshot holds Record alone.
inline tChannelSnapshot* PresetSnapshot(uint16_t ChannelID, uint8_t StereoMode, const tControllerSnapshot& Record) {
  const tChannel* ch = TheConsole ? TheConsole->FindChannelID(ChannelID) : nullptr;
  auto* c = ch ? new tChannelSnapshot(*ch, true, false, true) : new tChannelSnapshot;
  c->ChannelID = ChannelID;
  c->StereoMode = StereoMode;
  int32_t m = c->FindModuleIndex(Record.ModuleID);
  if (m < 0) {
    c->ModuleSnapshots.emplace_back().TypeID = Record.ModuleID;
    m = int32_t(c->ModuleSnapshots.size()) - 1;
  }
  tModuleSnapshot& ms = c->ModuleSnapshots[size_t(m)];
  if (const int32_t i = ms.FindControllerIndex(Record.BandID, Record.ModuleID, Record.ParameterID); i >= 0)
    ms.Data[size_t(i)] = Record;
  else
    ms.Data.push_back(Record);
  return c;
}

inline void ResetSessionStores() {
  PresetsList.reset();
  SnapshotList().Clear();
  SnapshotGroups().Clear();
  AutomationStore = tAutomationStore();
  AutoRecPlayScope = {0x1001};
  AutoSafeScope = {0x1001};
  LocatesList().Clear();
  UpMixPresetsList().Clear();
  OperatorLock = tOperatorLock();
  SessionNotes.clear();
  ReplaceSoloMixMatrix(nullptr);
  IOStore = tIOStore();
  ExtControlStore = tExtControlStore();
  SurfaceStore = tSurfaceStore();
  InitChannelSetNames();
  WavesRacks = tWavesRacksStore();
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
