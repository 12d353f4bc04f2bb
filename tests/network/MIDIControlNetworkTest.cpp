// The MIDI control commands between mirrored consoles over loopback: a
// cue's number changed or cleared here reaches the peer as the command
// that made it (the panel as a panel command), and the peer's commands
// apply here once, with no echo.
#include <string>
#include <vector>

#include "network/NetConsoleWorld.h"
#include "snapshots/SnapshotList.h"
#include "snapshots/panels/MIDIControlPanel.h"

namespace {

constexpr uint16_t MIDINum(uint16_t Controller, uint16_t Value) { return uint16_t(Value << 8 | Controller); }

struct MIDIControlNetworkTest : nettest::NetConsoleWorld {
  void SetUp() override {
    nettest::NetConsoleWorld::SetUp();
    SnapshotList().Clear();
    for (int i = 0; i < 3; ++i) {
      tConsoleSnapshot cue;
      cue.Number = 100 * (i + 1);
      cue.MIDIcontrolNumber = MIDINum(16, uint16_t(i));
      SnapshotList().Add(std::move(cue));
    }
  }
  void TearDown() override {
    if (CommandList) CommandList->Execute(1780, 0, 0, tCommandValue(0), false);
    sys::ProcessMessages();
    SnapshotList().Clear();
    nettest::NetConsoleWorld::TearDown();
  }
  // The peer's messages of group 1780 so far, as "category group/sub:index,value".
  std::vector<std::string> MIDICommands() const {
    std::vector<std::string> out;
    for (const auto& m : PeerSim->Received()) {
      if (m.Size() < 20 || m.U16(10) != kMIDIControlCommand) continue;
      out.push_back(std::to_string(m.Category()) + " " + std::to_string(m.U16(10)) + "/" + std::to_string(m.U16(7)) +
                    ":" + std::to_string(m.ListIndex()) + "," + std::to_string(m.IntValue()));
    }
    return out;
  }
  static std::vector<uint16_t> Numbers() {
    std::vector<uint16_t> v;
    for (int i = 0; i < SnapshotList().Count(); ++i) v.push_back(SnapshotList().Cue(i).MIDIcontrolNumber);
    return v;
  }
};

TEST_F(MIDIControlNetworkTest, NumberCommandsMadeHereReachThePeer) {
  StartWindowed();
  RegisterMIDIControlCommands();
  MirroringMode = 2;
  netsim::tNetPeerSim& peer = MirroringPeer();
  peer.ClearReceived();
  CommandList->Execute(1780, 0, 0, tCommandValue(1), true);
  CommandList->Execute(1780, 1, 1, tCommandValue(MIDINum(18, 7)), true);
  CommandList->Execute(1780, 2, 2, tCommandValue(0), true);
  CommandList->Execute(1780, 1, 3, tCommandValue(MIDINum(18, 8)), true);  // no cue 3: nothing goes
  const std::vector<std::string> expected = {"11 1780/0:0,1", "1 1780/1:1," + std::to_string(MIDINum(18, 7)),
                                             "1 1780/2:2,0"};
  ASSERT_TRUE(TickUntil([&] { return MIDICommands().size() >= expected.size(); }));
  EXPECT_EQ(MIDICommands(), expected);
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{MIDINum(16, 0), MIDINum(18, 7), 0}));
  EXPECT_NE(MIDIcontrolForm, nullptr);
}

TEST_F(MIDIControlNetworkTest, ThePeersNumberCommandsApplyOnceAndAreNotPassedBack) {
  StartWindowed();
  RegisterMIDIControlCommands();
  netsim::tNetPeerSim& peer = MirroringPeer();
  CommandList->Execute(1780, 0, 0, tCommandValue(1), false);
  ASSERT_NE(MIDIcontrolForm, nullptr);
  peer.ClearReceived();
  peer.Send(netsim::CommandMessage(1, 1780, 1, 0, MIDINum(19, 4)));
  ASSERT_TRUE(TickUntil([] { return SnapshotList().Cue(0).MIDIcontrolNumber == MIDINum(19, 4); }));
  EXPECT_EQ(MIDIcontrolForm->Grid->Cells(2, 1), "19,4");
  peer.Send(netsim::CommandMessage(1, 1780, 2, 1, 0));
  ASSERT_TRUE(TickUntil([] { return SnapshotList().Cue(1).MIDIcontrolNumber == 0; }));
  EXPECT_EQ(MIDIcontrolForm->Grid->Cells(2, 2), "");
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{MIDINum(19, 4), 0, MIDINum(16, 2)}));
  // A marker after the commands: once it is back, nothing else came.
  SendNetValue(255, 0, 0, 0, 3, 0, 81);
  ASSERT_TRUE(TickUntil([&] { return nettest::NetworkWorld::CountOf(peer.Received(), 0, 3) >= 1; }));
  EXPECT_TRUE(MIDICommands().empty());
}

}  // namespace
