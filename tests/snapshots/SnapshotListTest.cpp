// The cue list forgets routes to an output that went: every cue, only the
// records that carry routes, and only the leg that went when a channel
// keeps its other legs; a width change of a channel reaches it from the
// console model.
#include <gtest/gtest.h>

#include "core/model/ChannelTypes.h"
#include "core/model/EngineAddressing.h"
#include "core/modules/AudioModules.h"
#include "core/model/Group.h"
#include "snapshots/SnapshotList.h"
#include "support/ConsoleFixture.h"

namespace {

constexpr uint16_t kStereoInput = 0x0101;
constexpr int32_t kLeg0 = int32_t(uint32_t(kStereoInput) << 16);
constexpr int32_t kLeg1 = kLeg0 + 256;

tControllerSnapshot Value(uint8_t Parameter, uint8_t Module, uint8_t Band, int32_t Route) {
  return {Parameter, Module, Band, 0, BitsFloat(Route)};
}

// One cue of one channel whose one module snapshot holds these records.
tConsoleSnapshot Cue(std::vector<tControllerSnapshot> Values) {
  tConsoleSnapshot cue;
  tChannelSnapshot& c = cue.Channels.emplace_back();
  c.ChannelID = 0x0100;
  c.StereoMode = 1;
  c.ModuleSnapshots.emplace_back().Data = std::move(Values);
  return cue;
}

int32_t RouteAt(tConsoleSnapshot& cue, size_t i) {
  return FloatBits(cue.Channels[0].ModuleSnapshots[0].Data[i].Value);
}

class SnapshotListTest : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    SnapshotList().Clear();
  }
  void TearDown() override {
    SnapshotList().Clear();
    ConsoleWorld::TearDown();
  }
};

TEST_F(SnapshotListTest, EveryCueForgetsTheRoutesToALegThatWentAndKeepsTheOthers) {
  const std::vector<tControllerSnapshot> values = {
      Value(0, 1, 0, kLeg1),     // the source of an input
      Value(0, 1, 0, kLeg0),     // the same channel's first leg stays
      Value(254, 8, 1, kLeg1),   // an insert send
      Value(22, 5, 0, kLeg1),    // a dynamics key
      Value(33, 12, 0, kLeg1),   // a fader level is no route, whatever its bits
      Value(0, 18, 0, kLeg1),    // an output socket's source
      Value(0, 1, 2, kLeg1),     // a band that carries no route
  };
  SnapshotList().Add(Cue(values));
  SnapshotList().Add(Cue(values));
  SnapshotList().RemoveOutputReferences(kLeg1);
  for (int c = 0; c < SnapshotList().Count(); ++c) {
    tConsoleSnapshot& cue = SnapshotList().Cue(c);
    EXPECT_EQ(RouteAt(cue, 0), 0);
    EXPECT_EQ(RouteAt(cue, 1), kLeg0);
    EXPECT_EQ(RouteAt(cue, 2), 0);
    EXPECT_EQ(RouteAt(cue, 3), 0);
    EXPECT_EQ(RouteAt(cue, 4), kLeg1);
    EXPECT_EQ(RouteAt(cue, 5), 0);
    EXPECT_EQ(RouteAt(cue, 6), kLeg1);
  }
  // A channel that went takes every leg with it.
  SnapshotList().Add(Cue(values));
  SnapshotList().RemoveOutputReferences(kLeg0);
  EXPECT_EQ(RouteAt(SnapshotList().Cue(2), 1), 0);
}

TEST_F(SnapshotListTest, AStereoInputSwitchedToMonoLeavesNoCueWithItsSecondLeg) {
  InstallSnapshotList();
  tConsoleRec rec;
  rec.nInputs[0] = 1;
  rec.nInputs[1] = 1;
  Build(rec);
  TheConsole->CreateModules();
  tChannel* stereo = nullptr;
  tGroup* inputs = tConsole::FindGroup(cgInputs1);
  for (int32_t i = 0; inputs && i < inputs->Count() && !stereo; ++i)
    if (inputs->Channel(i)->StereoMode() == smStereo) stereo = inputs->Channel(i);
  ASSERT_NE(stereo, nullptr);
  const int32_t leg0 = int32_t(uint32_t(stereo->ID()) << 16), leg1 = leg0 + 256;
  SnapshotList().Add(Cue({Value(0, 1, 0, leg1), Value(0, 1, 0, leg0)}));
  stereo->SwitchStereoMode(smMono);
  ASSERT_EQ(stereo->StereoMode(), smMono);
  EXPECT_EQ(RouteAt(SnapshotList().Cue(0), 0), 0);
  EXPECT_EQ(RouteAt(SnapshotList().Cue(0), 1), leg0);
}

}  // namespace
