// Automation passes through the main form: the transport's state words
// start and end a pass (messages 1289 and 1290), the idle work takes the
// recorded moves, a stop keeps the pass and writes the latest-mix file
// beside the session, the chase message (1291) sets a control to its
// level, and the tick plays the pass back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "automation/AutomationState.h"
#include "automation/EventsList.h"
#include "automation/MixPasses.h"
#include "automation/Transport.h"
#include "core/lib/Globals.h"
#include "support/MasterFormWorld.h"

namespace {

class AutomationPasses : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    StartWindowed();
    IniSettings.DynAutoActive = 1;
    bool done = false;
    for (int i = 0; i < 100000 && Initialising; ++i) form->Idle(done);
    ASSERT_FALSE(Initialising);
    // As the program's start makes it after the console.
    CreateTransport();
    ASSERT_NE(TransportModule, nullptr);
    MixSessionFileName = dir.file("show.ses");
    MixChanged = false;
    fader = Automated();
    ASSERT_NE(fader, nullptr);
  }
  void TearDown() override {
    EventsList.ClearEvents();
    AutomationRunning = false;
    TransportState = 0;
    CurrentTimecode = 0;
    MixSessionFileName.clear();
    MixChanged = false;
    delete TransportModule;
    MasterFormWorld::TearDown();
  }

  // A control whose value a session keeps and that takes automation.
  static tController* Automated() {
    tController* found = nullptr;
    TheConsole->ForEachModule([&found](tModule* m) {
      for (int32_t i = 0; !found && i < m->Count(); ++i)
        if (tController* c = m->Controller(i);
            c && c->Lib && c->Lib->SnapshotType == 1 && c->AutoMode == amOff && c->ID.ID32() != 0)
          found = c;
    });
    return found;
  }
  void Idle() {
    bool done = false;
    for (int i = 0; i < 1000 && !done; ++i) form->Idle(done);
  }
  // The transport's state word as the timecode section sends it, and what
  // it posted to the main form.
  void Transport(uint16_t State) {
    TransportModule->SetTransportState(State);
    sys::ProcessMessages();
  }
  void MoveAt(int32_t Time, float Value) {
    CurrentTimecode = Time;
    fader->SurfaceInput(Time, Value);
    ProcessQueuedInputs();
    Idle();
  }
  void Tick(int32_t Time) {
    CurrentTimecode = Time;
    form->TickRunning = true;
    ++TickCount;
    sys::SendMessage(form->Handle(), sys::UM_TICK, 0, 0);
  }
  std::string LatestMix() const { return MixPassFileName(MixSessionFileName, 0); }

  tController* fader = nullptr;
};

TEST_F(AutomationPasses, AStopWithNothingRecordedWritesNoFile) {
  CurrentTimecode = 100;
  Transport(tsPlay);
  ASSERT_TRUE(AutomationRunning);
  Tick(200);
  Transport(tsStop);
  EXPECT_FALSE(AutomationRunning);
  EXPECT_FALSE(std::filesystem::exists(LatestMix()));
  EXPECT_FALSE(MixChanged);
}

TEST_F(AutomationPasses, APassRecordedKeptAndWrittenPlaysBack) {
  fader->ModeInput(amRecord);
  ProcessQueuedInputs();
  ASSERT_EQ(fader->AutoMode, amRecord);
  CurrentTimecode = 100;
  Transport(tsPlay);
  MoveAt(200, 0.25f);
  MoveAt(300, 0.75f);
  Transport(tsStop);
  ASSERT_TRUE(std::filesystem::exists(LatestMix()));
  EXPECT_TRUE(MixChanged);
  EXPECT_FALSE(EventsList.AutomationChanged) << "the pass is kept";
  const tEvent* e = EventsList.FindControllerEvent(fader, 250);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->EventData.Value, 0.25f);
  EXPECT_EQ(e->EventData.Flags & (kEventWhileRunningFlag | kEventStaticFlag), 0);

  // In play mode the control follows: chased to a time, then played on.
  fader->ModeInput(amPlay);
  ProcessQueuedInputs();
  sys::SendMessage(form->Handle(), kTimeAlignControlsMessage, 0, 250);
  ProcessQueuedInputs();
  EXPECT_EQ(fader->OutputValue, 0.25f);
  CurrentTimecode = 250;
  Transport(tsPlay);
  Tick(350);
  EXPECT_EQ(fader->OutputValue, 0.75f);
  Transport(tsStop);
}

TEST_F(AutomationPasses, AFailedWriteOfTheLatestMixIsShownKeepsThePassAndSchedulesTheAutomaticSave) {
  // A file where the session's folder would be: nothing can be written there.
  std::ofstream(dir.file("blocked")) << "x";
  MixSessionFileName = dir.file("blocked") + "/show.ses";
  AutoSaveCountdown = 0;
  fader->ModeInput(amRecord);
  ProcessQueuedInputs();
  CurrentTimecode = 100;
  Transport(tsPlay);
  MoveAt(200, 0.25f);
  Transport(tsStop);
  EXPECT_FALSE(std::filesystem::exists(LatestMix()));
  EXPECT_FALSE(MixChanged) << "nothing to discard";
  EXPECT_FALSE(Boxes().empty()) << "the failure is shown";
  EXPECT_GT(AutoSaveCountdown, 0);
  const tEvent* e = EventsList.FindControllerEvent(fader, 250);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->EventData.Flags & kEventWhileRunningFlag, 0) << "kept in memory";
  AutoSaveCountdown = 0;
}

}  // namespace
