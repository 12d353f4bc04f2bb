// A built console mirrored by a scripted peer, driven by the main form's
// own tick: a fader moved here reaches the peer in a bulk block, the peer's
// change applies here and is not sent back, and a peer's command runs once.
#include <cstring>
#include <set>
#include <utility>

#include "core/model/Channel.h"
#include "core/modules/AudioModules.h"
#include "links/metering/LinkHooks.h"
#include "console/OpenPanels.h"
#include "network/NetTestPlace.h"
#include "screens/strips/DefaultsUndo.h"
#include "snapshots/SnapshotList.h"
#include "support/MasterFormWorld.h"
#include "support/SimulatedEngine.h"

namespace {

using nettest::kPeerAddress;

struct MirroredConsoleTest : consoletest::MasterFormWorld {
  nettest::NetworkWorld Net;
  std::unique_ptr<netsim::tNetPeerSim> PeerSim;

  void SetUp() override {
    consoletest::MasterFormWorld::SetUp();
    Net.SetUpNetwork();
    ConsoleName = "Tarsine5";
    InstallConsoleNetwork();
  }
  void TearDown() override {
    PeerSim.reset();
    Net.TearDownNetwork();
    NetworkLayerHooks = {};
    LinkNetworkHooks = {};
    ModelNetworkHooks = {};
    consoletest::MasterFormWorld::TearDown();
  }
  // The main form's tick, as the timer drives it, until the condition holds.
  bool TickUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      form->QFTimerEvent();
      form->ServiceChangedControllers();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  netsim::tNetPeerSim& MirroringPeer() {
    StartConsoleNetwork(Net.Place);
    PeerSim = std::make_unique<netsim::tNetPeerSim>(Net.PeerOptions());
    EXPECT_TRUE(TickUntil([&] { return nettest::NetworkWorld::PeerJoined(kPeerAddress) && PeerSim->Joined(); }));
    const uint8_t id[5] = {4, 0, 0, 0, 0};
    PeerSim->Send(netsim::Frame(0, id, 0, {1, 0, 0, 0}));
    EXPECT_TRUE(TickUntil([] { return NetMirrored; }));
    return *PeerSim;
  }
  static int EntriesFor(const std::vector<netsim::tWireMessage>& got, const tControlID& id, float* value = nullptr) {
    int n = 0;
    for (const auto& m : got) {
      if (m.Category() != 9 || m.I32(7) != 0) continue;
      for (int at = 16; at + 12 <= m.Size() - 2; at += 12) {
        const uint8_t* e = &m.Bytes[size_t(at)];
        if (e[0] == id.Parameter && e[1] == id.Module && e[2] == id.Band && e[3] == id.Channel &&
            e[4] == id.ChannelType) {
          ++n;
          if (value) std::memcpy(value, e + 8, 4);
        }
      }
    }
    return n;
  }
};

TEST_F(MirroredConsoleTest, AFaderTravelsInABulkBlockAndThePeersChangeIsNotEchoed) {
  StartWindowed();
  netsim::tNetPeerSim& peer = MirroringPeer();
  tController* c = FirstController();
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(IsMirroredController(c));
  const float here = c->OutputValue == 0.25f ? 0.5f : 0.25f;
  c->SetFromSurface(false, here);
  float sent = -1;
  ASSERT_TRUE(TickUntil([&] { return EntriesFor(peer.Received(), c->ID, &sent) == 1; }));
  EXPECT_EQ(sent, here);

  // The peer moves it: it applies here, once, and does not come back.
  peer.ClearReceived();
  const float there = 0.125f;
  netsim::tEntry e{};
  const uint8_t id[5] = {c->ID.Parameter, c->ID.Module, c->ID.Band, c->ID.Channel, c->ID.ChannelType};
  std::memcpy(e.ID, id, 5);
  std::memcpy(e.Tail, &there, 4);
  peer.Send(netsim::BulkMessage(0, {e}));
  ASSERT_TRUE(TickUntil([&] { return c->OutputValue == there; }));
  // A marker sent after a few more ticks: nothing of the control came back.
  TickUntil([] { return false; }, 60);
  SendNetValue(255, 0, 0, 0, 3, 0, 77);
  ASSERT_TRUE(TickUntil([&] { return nettest::NetworkWorld::CountOf(peer.Received(), 0, 3) == 1; }));
  EXPECT_EQ(EntriesFor(peer.Received(), c->ID), 0);
}

TEST_F(MirroredConsoleTest, APeersCommandRunsOnceAndIsNotPassedBack) {
  StartWindowed();
  netsim::tNetPeerSim& peer = MirroringPeer();
  int ran = 0;
  CommandList->CreateItem(4093, 1, "probe", 0,
                          [&](tCommandList*, uint16_t, int32_t i, const tCommandValue& v, bool toNetwork) {
                            ++ran;
                            if (toNetwork) NetSendCommand(4093, 1, i, v.Int);
                          },
                          0, 1);
  peer.ClearReceived();
  peer.Send(netsim::CommandMessage(1, 4093, 1, 0, 1));
  ASSERT_TRUE(TickUntil([&] { return ran == 1; }));
  TickUntil([] { return false; }, 60);
  SendNetValue(255, 0, 0, 0, 3, 0, 78);
  ASSERT_TRUE(TickUntil([&] { return nettest::NetworkWorld::CountOf(peer.Received(), 0, 3) == 1; }));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(nettest::NetworkWorld::CountOf(peer.Received(), 1), 0);
}

TEST_F(MirroredConsoleTest, AutoSafeArrivesAsTheSignOfTheModeAndASingleValueApplies) {
  StartWindowed();
  netsim::tNetPeerSim& peer = MirroringPeer();
  tController* c = FirstController();
  ASSERT_NE(c, nullptr);
  const uint8_t id[5] = {c->ID.Parameter, c->ID.Module, c->ID.Band, c->ID.Channel, c->ID.ChannelType};
  const auto single = [&](int32_t listIndex, float v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    return netsim::Frame(8, id, listIndex, {b[0], b[1], b[2], b[3]});
  };
  // The state changes through the automation's registered auto-safe
  // command, run as a peer's: the probe wraps what the console registered.
  const tCommandRec* registered = CommandList->Find(1100, 203);
  ASSERT_NE(registered, nullptr);
  const tCommandProc original = registered->Process;
  int runs = 0;
  CommandList->CreateItem(1100, 203, "probe", 0,
                          [&](tCommandList* l, uint16_t sub, int32_t i, const tCommandValue& v, bool toNetwork) {
                            ++runs;
                            EXPECT_EQ(CurrentCommandSource(), tCommandSource::Network);
                            EXPECT_FALSE(toNetwork);
                            original(l, sub, i, v, toNetwork);
                          },
                          0, 0xFF01);
  ASSERT_FALSE(c->AutoSafe());
  peer.Send(single(4, -0.0f));
  ASSERT_TRUE(TickUntil([&] { return c->AutoSafe(); }));
  EXPECT_EQ(c->AutoMode, 0);
  EXPECT_EQ(runs, 1);
  peer.Send(single(4, 0.0f));
  ASSERT_TRUE(TickUntil([&] { return !c->AutoSafe(); }));
  EXPECT_EQ(runs, 2);
  const float there = c->OutputValue == 0.375f ? 0.625f : 0.375f;
  peer.Send(single(0, there));
  ASSERT_TRUE(TickUntil([&] { return c->OutputValue == there; }));
}

TEST_F(MirroredConsoleTest, TheCueListsChangedFlagMarksChangesTheMirroredPeersHaveNot) {
  StartWindowed();
  // Not mirrored: a cue change marks; clearing the flag leaves the mark.
  UnmirroredChanges = false;
  SetSnapshotsChanged(true);
  EXPECT_TRUE(SnapshotsChanged);
  EXPECT_TRUE(UnmirroredChanges);
  SetSnapshotsChanged(false);
  EXPECT_TRUE(UnmirroredChanges);
  MirroringPeer();
  struct Case {
    bool before, changed, sessionChanged, after;
  };
  // Mirrored: setting leaves the mark; clearing takes it off unless
  // controller changes of the session are unsaved.
  for (const Case& k : {Case{false, true, false, false}, Case{true, true, false, true},
                        Case{true, false, true, true}, Case{true, false, false, false}}) {
    UnmirroredChanges = k.before;
    SessionChanged = k.sessionChanged;
    SetSnapshotsChanged(k.changed);
    EXPECT_EQ(UnmirroredChanges, k.after) << k.before << k.changed << k.sessionChanged;
  }
  SessionChanged = false;
  SetSnapshotsChanged(false);
  UnmirroredChanges = false;
}

TEST_F(MirroredConsoleTest, TheDefaultsUndoGoesWhenMirroringEndsUnlessItsPanelIsOpen) {
  StartWindowed();
  RegisterDefaultsUndoCommand();  // as the strip screens do at the program's start
  netsim::tNetPeerSim& peer = MirroringPeer();
  const uint8_t id[5] = {4, 0, 0, 0, 0};
  struct Panel : IDefaultsPanel {
  } panel;
  for (const bool open : {true, false}) {
    if (!NetMirrored) {
      peer.Send(netsim::Frame(0, id, 0, {1, 0, 0, 0}));
      ASSERT_TRUE(TickUntil([] { return NetMirrored; }));
    }
    CommandList->Execute(150, 1, 0, 1, false);
    ASSERT_TRUE(DefaultsUndoTaken());
    if (open) OpenPanels().Opened<IDefaultsPanel>(&panel);
    peer.Send(netsim::Frame(0, id, 0, {0, 0, 0, 0}));
    ASSERT_TRUE(TickUntil([] { return !NetMirrored; }));
    EXPECT_EQ(DefaultsUndoTaken(), open);
    OpenPanels().Closed<IDefaultsPanel>(&panel);
  }
  CommandList->Execute(150, 1, 0, 0, false);
}

TEST_F(MirroredConsoleTest, APeersFaderChangeReachesTheEngineOnce) {
  StartWindowed();
  enginetest::tSimulatedEngine engine;
  ASSERT_TRUE(engine.Start());
  netsim::tNetPeerSim& peer = MirroringPeer();
  tController* fader = nullptr;
  TheConsole->ForEachChannel([&](tChannel* ch) {
    if (auto* f = dynamic_cast<tFaderModule*>(ch->FaderModule); f && f->FaderControl && ch->nAudioChannel >= 0 && !fader)
      fader = f->FaderControl;
  });
  ASSERT_NE(fader, nullptr);
  TickUntil([] { return false; }, 50);
  ASSERT_TRUE(engine.Settle());
  const float there = fader->OutputValue == -6.0f ? -12.0f : -6.0f;
  netsim::tEntry e{};
  const uint8_t id[5] = {fader->ID.Parameter, fader->ID.Module, fader->ID.Band, fader->ID.Channel,
                         fader->ID.ChannelType};
  std::memcpy(e.ID, id, 5);
  std::memcpy(e.Tail, &there, 4);
  peer.Send(netsim::BulkMessage(0, {e}));
  ASSERT_TRUE(TickUntil([&] { return fader->OutputValue == there; }));
  TickUntil([] { return false; }, 60);
  ASSERT_TRUE(engine.Settle());
  const size_t once = engine.arrived.size();
  // One message per signal of the fader's channel, none twice.
  EXPECT_GE(once, 1u);
  std::set<std::pair<uint32_t, uint32_t>> signals;
  for (const auto& m : engine.arrived) signals.insert({m.ID(), m.Channel()});
  EXPECT_EQ(signals.size(), once);
  // More ticks send nothing further for it, and nothing goes back to the peer.
  TickUntil([] { return false; }, 60);
  ASSERT_TRUE(engine.Settle());
  EXPECT_TRUE(engine.arrived.empty());
  SendNetValue(255, 0, 0, 0, 3, 0, 79);
  ASSERT_TRUE(TickUntil([&] { return nettest::NetworkWorld::CountOf(peer.Received(), 0, 3) >= 1; }));
  EXPECT_EQ(EntriesFor(peer.Received(), fader->ID), 0);
  engine.Stop();
}

}  // namespace
