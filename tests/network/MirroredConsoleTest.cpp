// A built console mirrored by a scripted peer, driven by the main form's
// own tick: a fader moved here reaches the peer in a bulk block, the peer's
// change applies here and is not sent back, and a peer's command runs once.
#include <bit>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/modules/AudioModules.h"
#include "core/engine/EngineIDs.h"
#include "links/metering/LinkHooks.h"
#include "console/OpenPanels.h"
#include "network/NetConsoleWorld.h"
#include "screens/strips/DefaultsUndo.h"
#include "snapshots/SnapshotList.h"
#include "surface/multis/MultiCommands.h"
#include "surface/spill/ChannelSets.h"
#include "support/MasterFormWorld.h"
#include "support/PatternControllers.h"
#include "support/SimulatedEngine.h"

namespace {

using nettest::kPeerAddress;

struct MirroredConsoleTest : nettest::NetConsoleWorld {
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
  // The bits of the last entry for the control the peer got.
  static uint32_t LastEntryBits(const std::vector<netsim::tWireMessage>& got, const tControlID& id) {
    uint32_t bits = 0;
    for (const auto& m : got) {
      if (m.Category() != 9 || m.I32(7) != 0) continue;
      for (int at = 16; at + 12 <= m.Size() - 2; at += 12) {
        const uint8_t* e = &m.Bytes[size_t(at)];
        if (e[0] == id.Parameter && e[1] == id.Module && e[2] == id.Band && e[3] == id.Channel && e[4] == id.ChannelType)
          bits = uint32_t(e[8]) | uint32_t(e[9]) << 8 | uint32_t(e[10]) << 16 | uint32_t(e[11]) << 24;
      }
    }
    return bits;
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
  // The Optocore requests the engine link starts go on their own timers,
  // whenever a slow run reaches them: they are not the fader's.
  const auto faders = [&] {
    std::vector<enginesim::SimMessage> out;
    for (const auto& m : engine.arrived)
      if (m.ID() != engineid::OptocoreMessage) out.push_back(m);
    return out;
  };
  const std::vector<enginesim::SimMessage> first = faders();
  // One message per signal of the fader's channel, none twice.
  EXPECT_GE(first.size(), 1u);
  std::set<std::pair<uint32_t, uint32_t>> signals;
  for (const auto& m : first) signals.insert({m.ID(), m.Channel()});
  EXPECT_EQ(signals.size(), first.size());
  // More ticks send nothing further for it, and nothing goes back to the peer.
  TickUntil([] { return false; }, 60);
  ASSERT_TRUE(engine.Settle());
  EXPECT_TRUE(faders().empty());
  SendNetValue(255, 0, 0, 0, 3, 0, 79);
  ASSERT_TRUE(TickUntil([&] { return nettest::NetworkWorld::CountOf(peer.Received(), 0, 3) >= 1; }));
  EXPECT_EQ(EntriesFor(peer.Received(), fader->ID), 0);
  engine.Stop();
}

// A multi's membership and a channel's sets are integers in the fader
// module's float bits: set here, each pattern reaches the peer as it is;
// set by the peer, it applies here unchanged, the channel joins the multi
// and takes the sets, and nothing goes back.
TEST_F(MirroredConsoleTest, MultiMembershipAndChannelSetsTravelBitForBit) {
  // A windowed run whose console has inputs to join a multi.
  form = std::make_unique<TMasterForm>(std::vector<std::string>{"x"});
  NoEngine = true;
  ConsoleRec.nInputs[0] = 2;
  form->RecoveryControl();
  ASSERT_NE(TheConsole, nullptr);
  RegisterMultiCommands();  // as the program registers them at its start
  const uint16_t multi = TheConsole->GetNewMultiID();
  CommandList->Execute(407, 10, multi, 0, false);
  ASSERT_NE(FindMulti(multi), nullptr);
  tChannel* ch = nullptr;
  TheConsole->ForEachChannel([&ch](tChannel* c) {
    if (!ch && IsInputGroup(uint8_t(c->ID() >> 8)) && patterntest::MultiControl(c)) ch = c;
  });
  ASSERT_NE(ch, nullptr);
  tController* controls[3] = {patterntest::MultiControl(ch), patterntest::SetsControl(ch, 0),
                              patterntest::SetsControl(ch, 1)};
  for (tController* c : controls) {
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(IsMirroredController(c));
  }
  netsim::tNetPeerSim& peer = MirroringPeer();
  for (const patterntest::tPatternCase& k : patterntest::PatternCases()) {
    const uint32_t membership = k.Membership(multi);
    const std::vector<uint32_t> want = patterntest::Patterns(membership, k.Sets);

    // From here: the membership as the multi set-up sets it, the sets
    // through the channel-set sender. Only a change travels: a controller
    // that already holds its pattern sends nothing.
    bool changes[3];
    for (size_t i = 0; i < 3; ++i) changes[i] = patterntest::BitsOf(controls[i]) != want[i];
    peer.ClearReceived();
    controls[0]->SetFromSurfaceNow(false, patterntest::Pattern(membership));
    ch->DataRec.ChannelSets = k.Sets;
    SendChannelSetsControllers(ch);
    ASSERT_TRUE(TickUntil([&] {
      for (size_t i = 0; i < 3; ++i)
        if (changes[i] && EntriesFor(peer.Received(), controls[i]->ID) == 0) return false;
      return true;
    })) << k.Name;
    for (size_t i = 0; i < 3; ++i) {
      if (!changes[i]) continue;
      EXPECT_EQ(LastEntryBits(peer.Received(), controls[i]->ID), want[i]) << k.Name << " controller " << i;
    }
    ASSERT_TRUE(patterntest::HoldsPatterns(ch, membership, k.Sets)) << k.Name;

    // Cleared here (the peer hears of it before it sends), then set by the
    // peer.
    peer.ClearReceived();
    patterntest::SetPatterns(ch, 0, 0);
    ASSERT_TRUE(TickUntil([&] {
      for (size_t i = 0; i < 3; ++i)
        if (want[i] != 0 && EntriesFor(peer.Received(), controls[i]->ID) == 0) return false;
      return true;
    })) << k.Name;
    ASSERT_EQ(ch->DataRec.MultiChannelID, 0) << k.Name;
    ASSERT_EQ(ch->DataRec.ChannelSets, 0u) << k.Name;
    peer.ClearReceived();
    std::vector<netsim::tEntry> entries;
    for (size_t i = 0; i < 3; ++i) {
      netsim::tEntry e{};
      const tControlID& id = controls[i]->ID;
      const uint8_t b[5] = {id.Parameter, id.Module, id.Band, id.Channel, id.ChannelType};
      std::memcpy(e.ID, b, 5);
      for (int n = 0; n < 4; ++n) e.Tail[n] = uint8_t(want[i] >> (8 * n));
      entries.push_back(e);
    }
    peer.Send(netsim::BulkMessage(0, entries));
    EXPECT_TRUE(TickUntil([&] { return patterntest::HoldsPatterns(ch, membership, k.Sets); }))
        << patterntest::HoldsPatterns(ch, membership, k.Sets).message() << " " << k.Name;
    EXPECT_EQ(ch->DataRec.ChannelSets, k.Sets) << k.Name;
    EXPECT_EQ(ch->DataRec.MultiChannelID, multi) << k.Name;
    EXPECT_EQ(ch->DataRec.MultiChannelIndex, k.Member) << k.Name;
    TickUntil([] { return false; }, 60);
    SendNetValue(255, 0, 0, 0, 3, 0, 80);
    ASSERT_TRUE(TickUntil([&] { return nettest::NetworkWorld::CountOf(peer.Received(), 0, 3) >= 1; }));
    for (tController* c : controls) EXPECT_EQ(EntriesFor(peer.Received(), c->ID), 0) << k.Name;
  }
}

}  // namespace
