// The crash-recovery record around a session save, as the program runs it:
// a change made while the save writes its file stays recorded, and values a
// recovery put back stay recorded until a session file holds them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleBuilder.h"
#include "console/MasterForm.h"
#include "console/sessions/EngineNVRAM.h"
#include "console/sessions/SessionFile.h"
#include "core/lib/FiFo.h"
#include "core/lib/Globals.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "core/engine/EngineHooks.h"
#include "platform/sys/Sys.h"
#include "support/MasterFormWorld.h"

namespace {
class SaveRecoveryWorld : public consoletest::MasterFormWorld {
protected:
  void Reset() override {
    ResetRunState();
    NoSurfaceHardware = false;
    MessageProc = nullptr;
    NVRManager = tNVRManager();
  }
  void TearDown() override {
    consoletest::MasterFormWorld::TearDown();
    NVRManager = tNVRManager();
  }
  // A windowed run with the recovery store in use, through its start-up.
  void StartWithStore() {
    form = std::make_unique<TMasterForm>(std::vector<std::string>{"x"});
    NoEngine = false;
    ConsoleRec.nInputs[0] = 4;
    form->ContinueInitialisation();
    ASSERT_TRUE(NVRManager.Detected);
    ASSERT_TRUE(sys::RunUntil(
        [] {
          ProcessQueuedInputs();
          return !Initialising;
        },
        5000));
  }
  // The program dies: no close, the recovery files stay.
  void Crash() {
    FinishFileSave(true);
    form.reset();
    sys::ProcessMessages();
    delete TheConsole;
    TheConsole = nullptr;
    ClearRTControlQueues();
    NVRManager = tNVRManager();
  }
  static tController* StoredControl(int skip) {
    tController* found = nullptr;
    TheConsole->ForEachModule([&](tModule* m) {
      for (int32_t i = 0; i < m->Count() && !found; ++i)
        if (tController* c = m->Controller(i); c && c->ID.ChannelType == 1 && c->ID.Band == 0 && c->Lib &&
                                               c->Lib->SnapshotType == 1 && c->Lib->DataType == dtContinuous &&
                                               skip-- == 0)
          found = c;
    });
    return found;
  }
  static float Other(float v) { return v == 0.5f ? 0.25f : 0.5f; }
  // The records of the file last written: control ID bytes and value.
  static std::vector<std::pair<tControlID, float>> Written() {
    std::vector<std::pair<tControlID, float>> out;
    std::ifstream f(NVRManager.RecoveryFilename, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
    for (size_t p = 24; p + 12 <= bytes.size(); p += 12) {
      float v;
      std::memcpy(&v, &bytes[p + 8], 4);
      out.emplace_back(tControlID::FromBytes(&bytes[p]), v);
    }
    return out;
  }
};
}  // namespace

TEST_F(SaveRecoveryWorld, AChangeMadeWhileTheSaveWritesStaysRecorded) {
  StartWithStore();
  tController* before = StoredControl(0);
  tController* during = StoredControl(1);
  ASSERT_TRUE(before && during);
  before->SetOutputValue(true, true, Other(before->OutputValue));
  ASSERT_TRUE(sys::RunUntil([] { return ChangedQueue().Empty(); }, 5000));
  ASSERT_NE(before->NVRaddress, 0u);
  // The automatic save takes its image; the control changes while the file
  // is written, before the save completes on this thread.
  ASSERT_TRUE(SaveSession(LastSessionFile, false));
  const float value = Other(during->OutputValue);
  during->SetOutputValue(true, true, value);
  during->NVRstore();
  ASSERT_NE(during->NVRaddress, 0u);
  FinishFileSave(true);
  EXPECT_EQ(before->NVRaddress, 0u) << "the file holds it";
  EXPECT_NE(during->NVRaddress, 0u) << "the file does not hold it";
  NVRManager.StoreControllers();
  const auto records = Written();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].first, during->ID);
  EXPECT_EQ(records[0].second, value);
}

TEST_F(SaveRecoveryWorld, RecoveredValuesStayRecordedUntilASessionFileHoldsThem) {
  tControlID changedID;
  float changedValue = 0;
  {
    StartWithStore();
    ASSERT_TRUE(SaveSession(LastSessionFile, false));
    FinishFileSave(true);
    ASSERT_EQ(NVRManager.NextNVRAddress, 0u);
    tController* changed = StoredControl(1);
    ASSERT_TRUE(changed);
    changedID = changed->ID;
    changedValue = Other(changed->OutputValue);
    changed->SetFromSurface(false, changedValue);
    ASSERT_TRUE(sys::RunUntil(
        [changed] {
          ProcessQueuedInputs();
          return changed->NVRaddress != 0;
        },
        5000));
    NVRManager.StoreControllers();
    Crash();
  }
  // The recovered start, and the store's first write after it: a second
  // crash now must still find the recovered value.
  StartWithStore();
  ASSERT_FALSE(NVRManager.Recovery);
  ASSERT_EQ(TheConsole->FindControllerID(changedID)->OutputValue, changedValue);
  NVRManager.StoreControllers();
  auto records = Written();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].first, changedID);
  EXPECT_EQ(records[0].second, changedValue);
  Crash();
  StartWithStore();
  EXPECT_EQ(TheConsole->FindControllerID(changedID)->OutputValue, changedValue) << "after the second crash";
  // A session file that holds it ends its record.
  ASSERT_TRUE(SaveSession(LastSessionFile, false));
  FinishFileSave(true);
  EXPECT_EQ(NVRManager.NextNVRAddress, 0u);
}
