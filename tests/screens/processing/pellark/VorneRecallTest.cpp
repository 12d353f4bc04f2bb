// A cue recall hands the Pellark processing of channels it switches off
// back before any channel is recalled, so that a channel it switches on
// finds a free run even when that channel comes first.
#include "VorneEngineSupport.h"

#include <string>

#include "core/model/Group.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/SnapshotList.h"
#include "snapshots/SnapshotRecall.h"

namespace vornerecall {

using namespace vornetest;

class VorneRecall : public VorneEngine {
protected:
  void SetUp() override {
    VorneEngine::SetUp();
    BuildConsole();
    SnapshotList().Clear();
    RecallState() = tRecallState();
    // One run only: who has it is decided by the order of the recall.
    VorneChannelCount = 1;
    Pool().UpdateChannelsAvailable();
  }
  void TearDown() override {
    SnapshotList().Clear();
    RecallState() = tRecallState();
    for (tChannel* c : {Input(smMono, 0), Input(smMono, 1)})
      if (c && EQ(c)) SwitchOn(EQ(c)->OnControl, 0);
    VorneChannelCount = 64;
    Pool().UpdateChannelsAvailable();
    VorneEngine::TearDown();
  }
  void Recall() {
    SnapshotList().RecallSnapshot(0);
    ServiceRTControls();
    Arrived();
  }
};

TEST_F(VorneRecall, AChannelSwitchedOffGivesItsRunToAnEarlierChannelSwitchedOn) {
  tChannel* first = Input(smMono, 0);
  tChannel* second = Input(smMono, 1);
  ASSERT_TRUE(first && second && EQ(first) && EQ(second));
  ASSERT_LT(first->ID(), second->ID());
  struct tCase {
    const char* Name;
    bool SecondStoredOn;  // the cue keeps the second channel's EQ on too
    bool FirstGetsTheRun;
  };
  for (const tCase& c : {tCase{"the second is switched off", false, true},
                         tCase{"the second stays on: it is left to the normal recall", true, false}}) {
    SCOPED_TRACE(c.Name);
    SnapshotList().Clear();
    SwitchOn(EQ(second)->OnControl, 0);
    SwitchOn(EQ(first)->OnControl, 1);
    if (c.SecondStoredOn) {
      // The run goes to the second channel while the cue is taken.
      SwitchOn(EQ(first)->OnControl, 0);
      SwitchOn(EQ(second)->OnControl, 1);
      ASSERT_GE(second->DataRec.VorneChannel, 0);
      ASSERT_TRUE(EQ(second)->ProcessingActive());
    }
    ASSERT_EQ(first->DataRec.VorneChannel, c.SecondStoredOn ? -1 : 0);
    // Both on would need two runs: the cue stores the first on only.
    tConsoleSnapshot& cue = SnapshotList().Add(tConsoleSnapshot::Create(nullptr, 100, false, true, false, false));
    if (c.SecondStoredOn) {
      const int32_t at = cue.FindChannelIndex(first->ID());
      ASSERT_GE(at, 0);
      tChannelSnapshot& cs = cue.Channels[size_t(at)];
      const int32_t m = cs.FindModuleIndex(mtVorneEQ);
      ASSERT_GE(m, 0);
      const int32_t r = cs.ModuleSnapshots[size_t(m)].FindControllerIndex(0, mtVorneEQ, 2);
      ASSERT_GE(r, 0);
      cs.ModuleSnapshots[size_t(m)].Data[size_t(r)].Value = 1;
    }
    // Now the second channel holds the one run.
    SwitchOn(EQ(first)->OnControl, 0);
    SwitchOn(EQ(second)->OnControl, 1);
    ASSERT_GE(second->DataRec.VorneChannel, 0);
    ASSERT_EQ(Pool().ChannelsAvailable, 0);
    Recall();
    if (c.FirstGetsTheRun) {
      EXPECT_EQ(EQ(first)->OnControl->OutputValue, 1);
    }
    EXPECT_EQ(first->DataRec.VorneChannel >= 0, c.FirstGetsTheRun);
    EXPECT_EQ(second->DataRec.VorneChannel >= 0, !c.FirstGetsTheRun);
    EXPECT_EQ(Pool().ChannelsAvailable, 0);
  }
}

}  // namespace vornerecall
