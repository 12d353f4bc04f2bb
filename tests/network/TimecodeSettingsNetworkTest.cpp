// The timecode settings between mirrored consoles over loopback: a setting
// changed here reaches the peer as its command with the value it resolved,
// and the peer's settings apply here once, with no echo.
#include <string>
#include <vector>

#include "automation/TimecodeSettings.h"
#include "automation/Transport.h"
#include "automation/panels/TimecodeSettingsPanel.h"
#include "console/OpenPanels.h"
#include "core/model/ConsoleRoutines.h"
#include "network/NetConsoleWorld.h"

namespace {

using nettest::kPeerAddress;

// Panel registration, offline sources and frame rates are globals that outlive a test, so TearDown
// puts them back before the base fixture's own teardown.
struct TimecodeSettingsNetworkTest : nettest::NetConsoleWorld {
  void TearDown() override {
    OpenPanels().Closed<ITimecodeSettings>(OpenPanels().Find<ITimecodeSettings>());
    OfflineSources = 0;
    ReceivedFrameRate = 0;
    FrameRate = 25;
    nettest::NetConsoleWorld::TearDown();
  }
  // The peer's command messages of group 1300 so far, "sub:index,value".
  std::vector<std::string> SettingsCommands() const {
    // Rebuilt from everything received since the peer's last ClearReceived, in order of arrival,
    // so a test can compare sequence as well as content.
    std::vector<std::string> out;
    for (const auto& m : PeerSim->Received())
      if (m.Category() == 1 && m.IDhi() == kTimecodeSettingsCommand)
        out.push_back(std::to_string(m.IDlo()) + ":" + std::to_string(m.ListIndex()) + "," +
                      std::to_string(m.IntValue()));
    return out;
  }
  // Sends a marker value behind whatever this console has already sent and waits until the peer
  // has it. An absence can then be checked without a fixed delay.
  void AwaitQuiet(netsim::tNetPeerSim& peer, int32_t marker) {
    SendNetValue(255, 0, 0, 0, 3, 0, marker);
    ASSERT_TRUE(TickUntil([&] { return nettest::NetworkWorld::CountOf(peer.Received(), 0, 3) >= 1; }));
  }
  static void Run(uint16_t Sub, int32_t Index, int32_t Value) {
    CommandList->Execute(kTimecodeSettingsCommand, Sub, Index, tCommandValue(Value), true);
  }
};

TEST_F(TimecodeSettingsNetworkTest, SettingsChangedHereReachThePeerAsResolved) {
  StartWindowed();
  InstallTimecodeSettings();
  netsim::tNetPeerSim& peer = MirroringPeer();
  peer.ClearReceived();
  // The output starts switched on, so the toggle (-1) that follows must resolve to off and reach
  // the peer as "1:3,0".
  ConsoleRec.TransportSend = 1u << mcoMIDI;
  Run(tssMachineControl, mcoMIDI, -1);
  Run(tssSource, 0, tcsNinePinD);
  Run(tssFrameRate, 0, 6);
  Run(tssTimecodeOutputs, tcoMIDI, 1);
  Run(tssOffline, tcsMIDI, -1);
  Run(tssOfflineLinks, tcsMIDI, 1);
  // Order matters: the MIDI source is already offline from the toggle above, so this -1 resolves
  // to 0, not 1.
  Run(tssAllOffline, 0, -1);
  const std::vector<std::string> expected = {"1:3,0", "2:0,4", "3:0,6", "4:3,1", "5:3,1", "6:3,1", "7:0,0"};
  // Waiting for at least the expected number lets the exact comparison also fail on a surplus
  // command that has arrived.
  ASSERT_TRUE(TickUntil([&] { return SettingsCommands().size() >= expected.size(); }));
  EXPECT_EQ(SettingsCommands(), expected);
}

TEST_F(TimecodeSettingsNetworkTest, ThePeersSettingsApplyOnceAndAreNotPassedBack) {
  StartWindowed();
  InstallTimecodeSettings();
  netsim::tNetPeerSim& peer = MirroringPeer();
  peer.ClearReceived();
  peer.Send(netsim::CommandMessage(1, kTimecodeSettingsCommand, tssFrameRate, 0, 1));
  ASSERT_TRUE(TickUntil([] { return ConsoleRec.FrameRateIndex == 1; }));
  EXPECT_EQ(FrameRate, 24);
  // A -1 from the peer is resolved here: the clear mask becomes just the tcoMIDI bit.
  peer.Send(netsim::CommandMessage(1, kTimecodeSettingsCommand, tssTimecodeOutputs, tcoMIDI, -1));
  ASSERT_TRUE(TickUntil([] { return ConsoleRec.TimecodeSend == 1u << tcoMIDI; }));
  peer.Send(netsim::CommandMessage(1, kTimecodeSettingsCommand, tssOffline, tcsNinePinD, 1));
  ASSERT_TRUE(TickUntil([] { return OfflineSources == 1u << tcsNinePinD; }));
  // An echo of the three settings would precede the marker, so the list is read only after it.
  AwaitQuiet(peer, 83);
  EXPECT_TRUE(SettingsCommands().empty());
}

}  // namespace
