// The transport's and the locate points' commands between mirrored
// consoles: a built console in a windowed run (its internal clock) and a
// scripted peer on loopback. The Transport and Locate Points panels'
// commands and the locate point edits reach the peer; a peer's point edits
// apply here once and are not passed back; a locate key pressed with
// Record held becomes the point on that key through the main form's
// message, and the peer hears of it.
#include <string>
#include <vector>

#include "automation/AutomationState.h"
#include "automation/LocatesList.h"
#include "automation/Transport.h"
#include "automation/panels/LocatePointsPanel.h"
#include "automation/panels/TransportPanel.h"
#include "console/AutomationCommands.h"
#include "core/model/Controller.h"
#include "core/model/RTControl.h"
#include "network/NetConsoleWorld.h"
#include "platform/sys/Messages.h"

namespace {

using nettest::kPeerAddress;

// One command as the peer got it.
struct tGot {
  uint8_t Category;
  uint16_t ID, SubID;
  int32_t Index, Value;
  bool operator==(const tGot& o) const {
    return Category == o.Category && ID == o.ID && SubID == o.SubID && Index == o.Index && Value == o.Value;
  }
};
std::ostream& operator<<(std::ostream& os, const tGot& g) {
  return os << "{" << int(g.Category) << " " << g.ID << "/" << g.SubID << " " << g.Index << ", " << g.Value << "}";
}

struct TransportNetworkTest : nettest::NetConsoleWorld {
  void Reset() override {
    NetConsoleWorld::Reset();
    LocatesList().Clear();
  }
  void StartWithPanels() {
    StartWindowed();
    // As the start's continuation makes it; a windowed run keeps its own time.
    CreateTransport();
    InternalTimecode = true;
    Initialising = false;
    InstallTransportPanel();
    InstallLocatePointsPanel();
    ASSERT_NE(TransportModule, nullptr);
  }
  void TearDown() override {
    if (CommandList) {
      CommandList->Execute(kLocatePointsCommand, kLocatePointsPanelSubID, 0, tCommandValue(0), false);
      CommandList->Execute(kTransportCommand, kTransportPanelSubID, 0, tCommandValue(0), false);
    }
    delete TransportForm;
    sys::ProcessMessages();
    LocatesList().Clear();
    delete TransportModule;
    InternalTimecode = false;
    CurrentTimecode = 0;
    NetConsoleWorld::TearDown();
  }
  // The commands of the groups 255 and 3300 the peer got.
  static std::vector<tGot> Got(const std::vector<netsim::tWireMessage>& received) {
    std::vector<tGot> v;
    for (const auto& m : received) {
      if (m.Size() < 20) continue;
      const uint16_t id = m.U16(10);
      if (id != kTransportCommand && id != kLocatePointsCommand) continue;
      v.push_back({m.Category(), id, m.U16(7), m.ListIndex(), m.IntValue()});
    }
    return v;
  }
  static std::string TextOf(const std::vector<netsim::tWireMessage>& received, uint16_t SubID) {
    for (const auto& m : received)
      if (m.Size() > 20 && m.U16(10) == kLocatePointsCommand && m.U16(7) == SubID)
        return std::string(m.Bytes.begin() + 16, m.Bytes.end() - 2);
    return "";
  }
  static void Run(uint16_t ID, uint16_t SubID, int32_t Index, int32_t Value) {
    CommandList->Execute(ID, SubID, Index, tCommandValue(Value), true);
  }
};

TEST_F(TransportNetworkTest, ThePanelsAndThePointEditsReachThePeer) {
  StartWithPanels();
  MirroringMode = 2;
  netsim::tNetPeerSim& peer = MirroringPeer();
  peer.ClearReceived();
  Run(kTransportCommand, kTransportPanelSubID, 0, 1);
  Run(kLocatePointsCommand, kLocatePointsPanelSubID, 0, 1);
  Run(kLocatePointsCommand, kNewLocatePointSubID, lbL2, 4000);
  Run(kLocatePointsCommand, kCaptureLocatePointSubID, 0, 2000);
  Run(kLocatePointsCommand, kAssignLocatePointSubID, 0, lbRTZ);
  Run(kLocatePointsCommand, kChangeLocatePointSubID, 1, 6000);
  Run(kLocatePointsCommand, kDeleteLocatePointSubID, 0, 0);
  Run(kTransportCommand, tkPlay, 0, 0);
  const std::vector<tGot> expected = {
      {11, kTransportCommand, kTransportPanelSubID, 0, 1},
      {11, kLocatePointsCommand, kLocatePointsPanelSubID, 0, 1},
      {1, kLocatePointsCommand, kNewLocatePointSubID, lbL2, 4000},
      {1, kLocatePointsCommand, kCaptureLocatePointSubID, 0, 2000},
      {1, kLocatePointsCommand, kAssignLocatePointSubID, 0, lbRTZ},
      {1, kLocatePointsCommand, kChangeLocatePointSubID, 1, 6000},
      {1, kLocatePointsCommand, kDeleteLocatePointSubID, 0, 0},
      {1, kTransportCommand, tkPlay, 0, 1},
  };
  ASSERT_TRUE(TickUntil([&] { return Got(peer.Received()).size() >= expected.size(); })) << Got(peer.Received()).size();
  EXPECT_EQ(Got(peer.Received()), expected);
  for (const tGot& g : Got(peer.Received())) std::cerr << g << "\n";
  ASSERT_NE(TransportForm, nullptr);
  EXPECT_TRUE(TransportForm->Visible());
  ASSERT_NE(LocatesForm, nullptr);
  // A rename travels as a text.
  peer.ClearReceived();
  CommandList->Execute(kLocatePointsCommand, kRenameLocatePointSubID, 0, tCommandValue::OfText("chorus"), true);
  ASSERT_TRUE(TickUntil([&] { return TextOf(peer.Received(), kRenameLocatePointSubID).find("chorus") != std::string::npos; }));
  EXPECT_EQ(LocatesList().LocatePoint(0)->Name, "chorus");
}

TEST_F(TransportNetworkTest, APeersPointEditsApplyHereOnceAndAreNotPassedBack) {
  StartWithPanels();
  netsim::tNetPeerSim& peer = MirroringPeer();
  peer.ClearReceived();
  peer.Send(netsim::CommandMessage(1, kLocatePointsCommand, kNewLocatePointSubID, lbL3, 1600));
  ASSERT_TRUE(TickUntil([] { return LocatesList().Count() == 1; }));
  EXPECT_EQ(LocatesList().LocatePoint(0)->ncButton, lbL3);
  EXPECT_EQ(TransportModule->Slot(lbL3), 1600);
  peer.Send(netsim::CommandMessage(1, kLocatePointsCommand, kAssignLocatePointSubID, 0, lbL1));
  ASSERT_TRUE(TickUntil([] { return LocatesList().LocatePoint(0)->ncButton == lbL1; }));
  EXPECT_EQ(TransportModule->Slot(lbL1), 1600);
  peer.Send(netsim::CommandMessage(1, kLocatePointsCommand, kDeleteLocatePointSubID, 0, 0));
  ASSERT_TRUE(TickUntil([] { return LocatesList().Count() == 0; }));
  EXPECT_EQ(TransportModule->Slot(lbL1), 1600);
  // A marker after a few more ticks: none of the edits came back.
  TickUntil([] { return false; }, 60);
  SendNetValue(255, 0, 0, 0, 3, 0, 79);
  ASSERT_TRUE(TickUntil([&] { return nettest::NetworkWorld::CountOf(peer.Received(), 0, 3) == 1; }));
  EXPECT_TRUE(Got(peer.Received()).empty());
}

// A peer's key command carries its press or release: taken as sent, not
// as a toggle of the key here.
TEST_F(TransportNetworkTest, APeersTransportKeyTakesTheValueSent) {
  StartWithPanels();
  netsim::tNetPeerSim& peer = MirroringPeer();
  TransportModule->Slot(tkLocate1) = 100;
  TransportModule->Slot(tkLocate2) = 500;
  CurrentTimecode = 200;
  tController* loop = TransportModule->FindController(0, tkLoop);
  ASSERT_NE(loop, nullptr);
  loop->SetFromSurface(false, 1.0f);
  ServiceRTControls();
  ASSERT_TRUE(TransportModule->Looping);
  struct {
    int32_t Value;
    bool Looping;
  } const rows[] = {{1, true}, {0, false}, {0, false}, {1, true}};
  int32_t marks = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Value);
    peer.Send(netsim::CommandMessage(1, kTransportCommand, tkLoop, 0, r.Value));
    // A point made after it: once it is here, so is the key's command.
    peer.Send(netsim::CommandMessage(1, kLocatePointsCommand, kNewLocatePointSubID, lbNone, 1000 + marks));
    ++marks;
    ASSERT_TRUE(TickUntil([&] { return LocatesList().Count() == marks; }));
    ServiceRTControls();
    EXPECT_EQ(loop->NextValue, float(r.Value));
    EXPECT_EQ(TransportModule->Looping, r.Looping);
  }
}

TEST_F(TransportNetworkTest, ALocateKeyWithRecordHeldBecomesThePointOnThatKey) {
  StartWithPanels();
  netsim::tNetPeerSim& peer = MirroringPeer();
  peer.ClearReceived();
  CurrentTimecode = 2468;
  tController* record = TransportModule->RecordControl;
  tController* l3 = TransportModule->LocateControls[3];
  record->States |= stTouched;
  l3->SetFromSurface(false, 1.0f);
  ServiceRTControls();
  record->States &= uint16_t(~stTouched);
  l3->SetFromSurface(false, 0.0f);
  ServiceRTControls();
  // The key's message to the main form makes the point there.
  ASSERT_TRUE(TickUntil([] {
    sys::ProcessMessages();
    return LocatesList().Count() == 1;
  }));
  EXPECT_EQ(LocatesList().LocatePoint(0)->Timecode, 2468);
  EXPECT_EQ(LocatesList().LocatePoint(0)->ncButton, lbL3);
  EXPECT_EQ(TransportModule->Slot(lbL3), 2468);
  EXPECT_EQ(TransportModule->LocatePending, 0);
  ASSERT_TRUE(TickUntil([&] { return !Got(peer.Received()).empty(); }));
  EXPECT_EQ(Got(peer.Received())[0], (tGot{1, kLocatePointsCommand, kNewLocatePointSubID, lbL3, 2468}));
}

}  // namespace
