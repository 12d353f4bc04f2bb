// Splits, gain tracking and output engine IDs through their commands,
// against the engine simulator over a loopback link: the engine gets the
// rack slot state message for each, the rack table keeps the marks, the
// output engine ID of a card on the loops goes to the network peers and to
// the other consoles' engines unless marked not to.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "console/MainFormHooks.h"
#include "core/lib/Log.h"
#include "core/model/RackTable.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "links/io/Optocore.h"
#include "links/io/RackRules.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "screens/io/AudioIOCommands.h"
#include "support/SimulatedEngine.h"
#include "support/TempDir.h"

namespace {

constexpr int kSplitRack = 2, kSplitPort = 3;  // a new console's rack 2 on MADI port 3
constexpr uint16_t kSlotState = 0x0B28;

class SplitsThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    ClearOptocoreTables();
    for (auto& r : RackTable) r = tRackRec();
    ClearRackTable();
    PhotonsEnabled = 3;
    OptocoreVersion = 221;
    OwnOptocoreID[0] = OwnOptocoreID[1] = 2;
    NetworkLayerHooks.SendCommand = [this](uint16_t, uint16_t sub, int32_t index, int32_t value) {
      sent.emplace_back(sub, index, value);
    };
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t, uint16_t sub, int32_t index, int32_t value, bool) {
      panel.emplace_back(sub, index, value);
    };
    ASSERT_TRUE(engine.Start());
  }
  void TearDown() override {
    engine.Stop();
    NetworkLayerHooks.SendCommand = nullptr;
    NetworkLayerHooks.SendPanelCommand = nullptr;
    for (auto& r : RackTable) r = tRackRec();
    ClearRackTable();
    ClearOptocoreTables();
  }
  // The value the engine holds for a slot state channel of the rack's port.
  uint32_t SlotState(int port, int channel) {
    EXPECT_TRUE(engine.Settle());
    std::vector<uint32_t> words;
    return engine.sim.LastValue(kSlotState, uint16_t(port), uint16_t(channel), words) && !words.empty() ? words[0]
                                                                                                        : 0xFFFFFFFF;
  }
  // Remote-command chat (kind 7) that reached the engine since the last look.
  int ForwardedChats() {
    EXPECT_TRUE(engine.Settle());
    int n = 0;
    for (const auto& m : engine.arrived)
      if (m.ID() == engineid::Chat && int(m.Data(0) & 0xFFFF) == chatkind::RemoteCommand) ++n;
    engine.arrived.clear();
    return n;
  }
  testsupport::TempDir dir;
  enginetest::tSimulatedEngine engine;
  std::vector<std::tuple<uint16_t, int32_t, int32_t>> sent, panel;
};

TEST_F(SplitsThreadTest, ASplitAndItsGainTrackingReachTheEngineAndTheRackTable) {
  const int socket = (28 + kSplitRack) << 8 | 21;  // input slot 3
  const int channel = 16;
  struct tStep {
    const char* What;
    int Sub;
    int Value;
    uint32_t Engine;
    uint8_t InFlags, OutFlags;
  } steps[] = {
      {"split", 18, 1, 1, 0x02, 0x02},
      {"gain tracking", 19, 1, 2, 0x06, 0x02},
      {"gain tracking off keeps the split", 19, -1, 1, 0x02, 0x02},
      {"gain tracking again", 19, -1, 2, 0x06, 0x02},
      {"unsplit ends the gain tracking", 18, -1, 0, 0x00, 0x00},
  };
  for (const tStep& s : steps) {
    SCOPED_TRACE(s.What);
    if (s.Sub == 18)
      RackCardSplitCommand(socket, s.Value, true);
    else
      RackCardSplitGainTrackingCommand(socket, s.Value, true);
    EXPECT_EQ(SlotState(kSplitPort, channel), s.Engine);
    EXPECT_EQ(RackTable[kSplitRack].Slots[3][4] & 0x06, s.InFlags);
    EXPECT_EQ(RackTable[kSplitRack].Slots[11][4] & 0x06, s.OutFlags);
  }
  RackCardGainTrackReset(socket);
  EXPECT_EQ(SlotState(kSplitPort, channel), 4u);
  ASSERT_EQ(sent.size(), 5u) << "each change passed on once, the reset not";
  EXPECT_EQ(sent[2], std::make_tuple(uint16_t(19), socket, 0)) << "the toggle passed on resolved";
}

TEST_F(SplitsThreadTest, MADIGainTrackingAndItsResetUseTheMainAndAuxChannels) {
  MADIGainTrackingCommand(14, kSplitRack, 1, true);
  EXPECT_EQ(SlotState(kSplitPort, 56), 2u);
  EXPECT_TRUE(RackTable[kSplitRack].Flags & 0x04);
  MADIGainTrackingCommand(15, kSplitRack, -1, true);
  EXPECT_EQ(SlotState(kSplitPort, 57), 2u);
  EXPECT_TRUE(RackTable[kSplitRack].Flags & 0x08);
  MADIGainTrackingCommand(14, kSplitRack, -1, true);
  EXPECT_EQ(SlotState(kSplitPort, 56), 1u);
  EXPECT_FALSE(RackTable[kSplitRack].Flags & 0x04);
  MADIGainTrackResetCommand(17, kSplitRack);
  EXPECT_EQ(SlotState(kSplitPort, 57), 4u);
  EXPECT_EQ(sent.size(), 3u);
}

TEST_F(SplitsThreadTest, AnOutputCardsEngineIDGoesToPeersAndSharedEnginesWithinItsRange) {
  // Rack 5 on loop 1, device 12; another console runs on device 5.
  RackTable[5].RackType = 2;
  RackTable[5].EnginePort = 128 + 12;
  OptocoreDevices[0][5].DeviceType = kOptocoreConsoleEngine;
  OptocoreDevices[0][5].Flags = ofPresent | ofRunning;
  const int out = (78 + 5) << 8 | 8;  // output slot 10
  struct tCase {
    int32_t Value;
    int Slot10;  // the engine ID after it
    size_t Sent;
    int Forwarded;
  } cases[] = {
      {24, 0, 0, 0},         // beyond the engines: nothing
      {3, 3, 1, 1},          // to the peers and the other console
      {0x10000 | 4, 4, 2, 0},  // marked: the peers only
      {255, 255, 3, 1},      // no engine
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Value);
    RackCardOutputEngineIDCommand(21, out, c.Value, true);
    EXPECT_EQ(RackTable[5].Slots[10][5], c.Slot10);
    EXPECT_EQ(sent.size(), c.Sent);
    EXPECT_EQ(ForwardedChats(), c.Forwarded);
  }
  EXPECT_TRUE(RackTable[5].Slots[10][4] & 0x80) << "marked changed";
  // An input card takes only 0 or 255, and goes to the peers as a panel
  // command.
  const int in = (28 + 5) << 8;
  RackCardOutputEngineIDCommand(21, in, 3, true);
  EXPECT_EQ(RackTable[5].Slots[1][5], 0);
  RackCardOutputEngineIDCommand(21, in, 255, true);
  EXPECT_EQ(RackTable[5].Slots[1][5], 255);
  EXPECT_EQ(panel.size(), 1u);
  EXPECT_EQ(ForwardedChats(), 0);
}

TEST_F(SplitsThreadTest, SetAllOutputEngineIDsChangesTheRacksOnTheLoopsAndIsPassedOnOnce) {
  for (int r : {5, 6, 7}) {
    RackTable[r].RackType = 2;
    RackTable[r].EnginePort = uint8_t(128 + 10 + r);
    for (int s = 9; s <= 16; ++s) RackTable[r].Slots[s][5] = 7;
  }
  RackTable[6].RackType = 29;  // an optical send rack keeps its IDs
  RackTable[7].Slots[12][5] = 9;
  SetAllOutputEngineIDsCommand(9, true);
  for (int s = 9; s <= 16; ++s) {
    EXPECT_EQ(RackTable[5].Slots[s][5], 9);
    EXPECT_EQ(RackTable[6].Slots[s][5], 7);
    EXPECT_EQ(RackTable[7].Slots[s][5], 9);
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_tuple(uint16_t(23), 0, 9));
}

}  // namespace
