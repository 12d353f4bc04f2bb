// The cue group commands between mirrored consoles over loopback: a group
// made, renamed or given relative changes here reaches the peer as the
// command that made it, and the peer's commands apply here once, with no
// echo.
#include <string>
#include <vector>

#include "network/NetConsoleWorld.h"
#include "snapshots/SnapshotGroups.h"
#include "snapshots/SnapshotList.h"
#include "snapshots/panels/SnapshotGroupPanels.h"

namespace {

using nettest::kPeerAddress;

struct CueGroupsNetworkTest : nettest::NetConsoleWorld {
  void SetUp() override {
    nettest::NetConsoleWorld::SetUp();
    SnapshotGroups().Clear();
    SnapshotList().Clear();
  }
  void TearDown() override {
    SnapshotGroups().Clear();
    SnapshotList().Clear();
    nettest::NetConsoleWorld::TearDown();
  }
  // The peer's command messages of group 1860 or 1884 so far, as
  // "group/sub:index,value" (a text command with its text as value).
  std::vector<std::string> GroupCommands() const {
    std::vector<std::string> out;
    for (const auto& m : PeerSim->Received()) {
      if ((m.Category() != 1 && m.Category() != 3) || (m.IDhi() != 1860 && m.IDhi() != 1884)) continue;
      std::string value = std::to_string(m.IntValue());
      if (m.Category() == 3) value.assign(m.Bytes.begin() + 20, m.Bytes.begin() + 20 + m.IntValue());
      out.push_back(std::to_string(m.IDhi()) + "/" + std::to_string(m.IDlo()) + ":" + std::to_string(m.ListIndex()) +
                    "," + value);
    }
    return out;
  }
  // A marker after the commands: once it is back, nothing else came.
  void AwaitQuiet(netsim::tNetPeerSim& peer, int32_t marker) {
    TickUntil([] { return false; }, 60);
    SendNetValue(255, 0, 0, 0, 3, 0, marker);
    ASSERT_TRUE(TickUntil([&] { return nettest::NetworkWorld::CountOf(peer.Received(), 0, 3) >= 1; }));
  }
};

TEST_F(CueGroupsNetworkTest, GroupCommandsMadeHereReachThePeer) {
  StartWindowed();
  InstallSnapshotGroupPanels();
  netsim::tNetPeerSim& peer = MirroringPeer();
  peer.ClearReceived();
  CommandList->Execute(1860, 1, 0, tCommandValue(0), true);
  CommandList->Execute(1860, 2, 0, tCommandValue::OfText("Finale"), true);
  CommandList->Execute(1884, 1, 1 << 16 | 3, tCommandValue(0x00411000), true);
  CommandList->Execute(1884, 2, 1, tCommandValue(1), true);
  const std::vector<std::string> expected = {"1860/1:0,0", "1860/2:0,Finale", "1884/1:65539,4263936",
                                             "1884/2:1,1"};
  ASSERT_TRUE(TickUntil([&] { return GroupCommands().size() >= expected.size(); }));
  EXPECT_EQ(GroupCommands(), expected);
  EXPECT_EQ(SnapshotGroups().GroupName(1), "Finale");
}

TEST_F(CueGroupsNetworkTest, ThePeersGroupCommandsApplyOnceAndAreNotPassedBack) {
  StartWindowed();
  InstallSnapshotGroupPanels();
  netsim::tNetPeerSim& peer = MirroringPeer();
  SnapshotGroups().AddGroup("One", 0);
  tConsoleSnapshot cue;
  cue.GroupNumber = 2;
  SnapshotList().Add(cue);
  peer.ClearReceived();
  peer.Send(netsim::CommandMessage(1, 1860, 1, 1, 0));
  ASSERT_TRUE(TickUntil([] { return SnapshotGroups().Count() == 2; }));
  peer.Send(netsim::BlockCommandMessage(3, 1860, 2, 1, "From the peer"));
  ASSERT_TRUE(TickUntil([] { return SnapshotGroups().GroupName(2) == "From the peer"; }));
  peer.Send(netsim::CommandMessage(1, 1884, 1, 2 << 16 | 1, 0x10000010));
  ASSERT_TRUE(TickUntil([] { return SnapshotGroups().GetGroupRelativeChanges(2, 1) == 0x10000010u; }));
  peer.Send(netsim::CommandMessage(1, 1860, 9, 0, 0));
  ASSERT_TRUE(TickUntil([] { return SnapshotGroups().Count() == 1; }));
  EXPECT_EQ(SnapshotGroups().GroupName(1), "From the peer");
  EXPECT_EQ(SnapshotList().Cue(0).GroupNumber, 1);
  AwaitQuiet(peer, 79);
  EXPECT_TRUE(GroupCommands().empty());
}

}  // namespace
