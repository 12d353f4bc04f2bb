// Mirroring with a scripted peer: which commands a mirroring mode lets
// through in each direction, which controllers travel, the bulk block, the
// automation mode's sign and the meter blocks.
#include <cmath>
#include <cstring>
#include <map>

#include "console/commands/CommandManager.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "network/NetTestPlace.h"

namespace {

using nettest::kPeerAddress;
using nettest::NetworkTest;

// Drives the console's network code with a scripted peer and checks what passes in each direction.
// Probe commands count their runs in Ran, which shows what the peer's messages set off here; the
// peer's received list shows what left. A refused message leaves no trace, so tests send one that
// must get through after it and wait for that: probe 2 for incoming traffic, Drain's marker for
// outgoing.
constexpr uint16_t kProbeCommand = 4091;

struct MirroringTest : NetworkTest {
  std::map<uint16_t, int> Ran;  // sub-ID -> executions
  std::vector<std::string> Texts;
  std::unique_ptr<netsim::tNetPeerSim> PeerSim;

  void SetUp() override {
    NetworkTest::SetUp();
    EnsureCommandList();
    for (uint16_t sub = 1; sub <= 3; ++sub)
      CommandList->CreateItem(kProbeCommand, sub, "probe", 0,
                              [this](tCommandList*, uint16_t s, int32_t, const tCommandValue& v, bool toNetwork) {
                                // A command that came from the peer must run with toNetwork false,
                                // or it could be sent back.
                                EXPECT_FALSE(toNetwork);
                                EXPECT_EQ(CurrentCommandSource(), tCommandSource::Network);
                                ++Ran[s];
                                Texts.push_back(v.Text);
                              },
                              0, 1);
  }
  void TearDown() override {
    // The peer goes before the network it is linked to. Freeing the command list afterwards
    // removes the probes, which capture this fixture.
    PeerSim.reset();
    NetworkTest::TearDown();
    FreeCommandList();
  }
  // Joins a peer and lets it mirror this console.
  netsim::tNetPeerSim& MirroredPeer() {
    StartConsoleNetwork(Place);
    PeerSim = std::make_unique<netsim::tNetPeerSim>(PeerOptions());
    Join(*PeerSim);
    const uint8_t id[5] = {4, 0, 0, 0, 0};
    // This category 0 message with parameter 4 and value 1 switches mirroring on. The received
    // list is emptied once that has happened, so a test counts only its own traffic.
    PeerSim->Send(netsim::Frame(0, id, 0, {1, 0, 0, 0}));
    EXPECT_TRUE(PumpUntil([] { return NetMirrored; }));
    PeerSim->ClearReceived();
    return *PeerSim;
  }
  // A marker the peer sees after everything sent before it.
  void Drain(netsim::tNetPeerSim& peer) {
    // Static, so no two calls share a value: a marker still in the received list from an earlier
    // Drain cannot end this wait early.
    static int32_t marker = 1000;
    const int32_t m = ++marker;
    SendNetValue(255, 0, 0, 0, 3, 0, m);
    ASSERT_TRUE(PumpUntil([&] {
      for (const auto& x : peer.Received())
        if (x.Category() == 0 && x.Parameter() == 3 && x.IntValue() == m) return true;
      return false;
    }));
  }
};

TEST_F(MirroringTest, ReceivedCommandsFollowTheMirroringMode) {
  netsim::tNetPeerSim& peer = MirroredPeer();
  // category -> modes (0..3) in which it runs
  const struct {
    uint8_t category;
    bool runs[4];
  } gate[] = {{1, {true, true, true, true}}, {10, {false, true, true, false}}, {11, {false, false, true, false}}};
  for (int mode = 0; mode <= 3; ++mode) {
    MirroringMode = mode;
    for (const auto& g : gate) {
      Ran.clear();
      // The link keeps order, so once probe 2 has run, the decision on probe 1 is already made and
      // a count of 0 means refused. In mode 3, for example, category 1 still runs while 10 and 11
      // do not.
      peer.Send(netsim::CommandMessage(g.category, kProbeCommand, 1, 0, 1));
      peer.Send(netsim::CommandMessage(1, kProbeCommand, 2, 0, 1));  // follows it on the link
      ASSERT_TRUE(PumpUntil([&] { return Ran[2] == 1; }));
      EXPECT_EQ(Ran[1], g.runs[mode] ? 1 : 0) << "category " << int(g.category) << " mode " << mode;
    }
  }
}

TEST_F(MirroringTest, SentCommandsFollowTheMirroringMode) {
  netsim::tNetPeerSim& peer = MirroredPeer();
  // mode -> what leaves: a command, a panel setting, a panel view command
  const struct {
    int mode;
    int command, setting, view;
  } gate[] = {{0, 1, 0, 0}, {1, 1, 1, 0}, {2, 1, 1, 1}, {3, 0, 0, 0}};
  for (const auto& g : gate) {
    MirroringMode = g.mode;
    peer.ClearReceived();
    NetSendCommand(kProbeCommand, 1, 0, 5);
    NetSendPanelCommand(kProbeCommand, 2, 0, 5, true);
    NetSendPanelCommand(kProbeCommand, 3, 0, 5, false);
    // The marker is a plain value, not a command, so it gets through in mode 3 too, where no
    // command leaves.
    Drain(peer);
    const auto got = peer.Received();
    EXPECT_EQ(CountOf(got, 1), g.command) << g.mode;
    EXPECT_EQ(CountOf(got, 10), g.setting) << g.mode;
    EXPECT_EQ(CountOf(got, 11), g.view) << g.mode;
  }
}

TEST_F(MirroringTest, CommandsConsolesNeverExchangeAreRefused) {
  netsim::tNetPeerSim& peer = MirroredPeer();
  EnsureCommandList();
  int logging = 0;
  CommandList->CreateItem(700, 5, "Log Network messages", 0,
                          [&](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) { ++logging; }, 0, 1);
  CommandList->CreateItem(913, 0, "surface service", 0,
                          [&](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) { ++logging; }, 0, 1);
  peer.Send(netsim::CommandMessage(1, 700, 5, 0, 1));
  peer.Send(netsim::CommandMessage(1, 913, 0, 0, 1));
  peer.Send(netsim::CommandMessage(1, kProbeCommand, 2, 0, 1));
  ASSERT_TRUE(PumpUntil([&] { return Ran[2] == 1; }));
  EXPECT_EQ(logging, 0);
  // Refusal goes by sub-ID, not by the whole group: 700/1 and 700/13 stay local while 700/0
  // travels.
  EXPECT_FALSE(IsMirroredCommand(700, 1));
  EXPECT_FALSE(IsMirroredCommand(700, 13));
  EXPECT_TRUE(IsMirroredCommand(700, 0));
  EXPECT_TRUE(IsMirroredCommand(1800, 187));
}

TEST_F(MirroringTest, ADataBlockTravelsAsBytesAndABadLengthDropsIt) {
  netsim::tNetPeerSim& peer = MirroredPeer();
  // The command's number sits in the last two ID bytes, low byte first: 4091 is 251 + 15 * 256.
  // The sub-ID starts at the first byte.
  const uint8_t id[5] = {1, 0, 0, uint8_t(kProbeCommand), uint8_t(kProbeCommand >> 8)};
  // Length 3 with "abc"; then a length past the message's end.
  peer.Send(netsim::Frame(3, id, 0, {3, 0, 0, 0, 'a', 'b', 'c'}));
  peer.Send(netsim::Frame(2, id, 0, {200, 0, 0, 0, 'x'}));
  peer.Send(netsim::CommandMessage(1, kProbeCommand, 2, 0, 1));
  ASSERT_TRUE(PumpUntil([&] { return Ran[2] == 1; }));
  // Still 1, from the good block: the message that claims 200 bytes but brings one ran nothing.
  EXPECT_EQ(Ran[1], 1);
  ASSERT_FALSE(Texts.empty());
  EXPECT_EQ(Texts[0], "abc");
}

TEST_F(MirroringTest, BeforeAnyPeerHasJoinedOnlyTheHandshakeIsHandled) {
  StartConsoleNetwork(Place);
  netsim::tPeerOptions o = PeerOptions();
  o.JoinOnLink = false;
  o.AnswerJoins = false;
  netsim::tNetPeerSim peer(o);
  ASSERT_TRUE(PumpUntil([&] { return peer.LinkUp(); }));
  peer.Send(netsim::CommandMessage(1, kProbeCommand, 1, 0, 1));
  // Sent after the command, so by the time the peer counts as joined, the command has been handled
  // and dropped.
  peer.Send(netsim::ConnectMessage(o.Version, 2, 0, 1, o.Name));
  ASSERT_TRUE(PumpUntil([] { return PeerJoined(kPeerAddress); }));
  EXPECT_EQ(Ran[1], 0);
}

tControllerLibrary& ProbeLibrary() {
  static tControllerLibrary lib;
  return lib;
}

TEST_F(MirroringTest, WhichControllersAreMirrored) {
  tController c(nullptr, &ProbeLibrary());
  const struct {
    uint8_t module, parameter;
    int mode;
    bool mirrored;
  } table[] = {
      {1, 3, 0, true},     {1, 129, 0, false},  {8, 132, 0, false},  {33, 137, 0, false}, {1, 133, 0, true},
      {14, 144, 0, false}, {8, 147, 0, false},  {24, 21, 0, false},  {24, 68, 0, false},  {24, 30, 0, true},
      {10, 3, 0, true},    {10, 4, 0, false},   {253, 1, 0, false},  {5, 56, 0, false},   {5, 58, 0, true},
      {12, 13, 0, false},  {12, 13, 1, true},   {12, 16, 2, true},   {12, 16, 3, false},  {11, 221, 0, false},
      {11, 221, 2, true},  {1, 14, 0, true},
  };
  for (const auto& t : table) {
    MirroringMode = t.mode;
    // tControlID takes the parameter first, while the table has the module first. The two rows for
    // 12/13 differ only in the mode: not mirrored in 0, mirrored in 1.
    c.ID = tControlID(t.parameter, t.module, 0, 1, 0);
    EXPECT_EQ(IsMirroredController(&c), t.mirrored) << int(t.module) << "/" << int(t.parameter) << " mode " << t.mode;
  }
  DontMirrorAltInput = true;
  c.ID = tControlID(14, 1, 0, 1, 0);
  EXPECT_FALSE(IsMirroredController(&c));
  DontMirrorAltInput = false;
  const uint8_t transport = ConsoleRec.TransportSend;
  // With bit 6 of TransportSend set, module 253 parameter 1 is mirrored. The record is shared, so
  // its byte is put back afterwards.
  ConsoleRec.TransportSend |= 1u << 6;
  c.ID = tControlID(1, 253, 0, 0, 255);
  EXPECT_TRUE(IsMirroredController(&c));
  ConsoleRec.TransportSend = transport;
}

TEST_F(MirroringTest, TheTenTwentyFirstChangeFlushesTheBulkBlock) {
  netsim::tNetPeerSim& peer = MirroredPeer();
  tController c(nullptr, &ProbeLibrary());
  c.ID = tControlID(3, 1, 0, 7, 0);
  c.Value = 0.75f;
  c.Changes = chValue;
  for (int k = 0; k < 1020; ++k) NetXmtController(&c, true);
  EXPECT_EQ(PendingControllerCount(), 1020);
  Drain(peer);
  EXPECT_EQ(CountOf(peer.Received(), 9), 0);
  NetXmtController(&c, true);
  EXPECT_EQ(PendingControllerCount(), 0);
  Drain(peer);
  const auto got = peer.Received();
  ASSERT_EQ(CountOf(got, 9), 1);
  for (const auto& m : got) {
    if (m.Category() != 9) continue;
    // 16 bytes of head, 1021 entries of 12 and 2 bytes of tail: 12270. The change that caused the
    // flush is in the block too.
    EXPECT_EQ(m.Size(), 1021 * 12 + 18);
    EXPECT_EQ(m.I32(7), 0);
    // The 1021st entry starts at byte 12256. An entry holds the five ID bytes, a zero, the change
    // flags low byte first, then the value's four bytes.
    const uint8_t* e = &m.Bytes[16 + 12 * 1020];
    EXPECT_EQ(e[0], 3);
    EXPECT_EQ(e[1], 1);
    EXPECT_EQ(e[3], 7);
    EXPECT_EQ(e[5], 0);
    EXPECT_EQ(e[6] | e[7] << 8, chValue);
    float v;
    std::memcpy(&v, e + 8, 4);
    EXPECT_EQ(v, 0.75f);
  }
  // An empty block sends nothing.
  EXPECT_FALSE(NetXmtControllers());
}

TEST_F(MirroringTest, AutoSafeTravelsAsTheSignEvenForModeZero) {
  netsim::tNetPeerSim& peer = MirroredPeer();
  tController c(nullptr, &ProbeLibrary());
  c.ID = tControlID(3, 1, 0, 2, 0);
  c.SwitchAutoSafe(true);
  NetXmtControllerAutoMode(&c, 0);
  c.SwitchAutoSafe(false);
  NetXmtControllerAutoMode(&c, 0);
  Drain(peer);
  std::vector<uint32_t> bits;
  for (const auto& m : peer.Received())
    if (m.Category() == 8 && m.ListIndex() == 4) bits.push_back(uint32_t(m.IntValue()));
  // Minus zero equals zero as a float, so the bits are compared: 0x80000000 is mode 0 with
  // auto-safe on.
  EXPECT_EQ(bits, (std::vector<uint32_t>{0x80000000u, 0u}));
}

TEST_F(MirroringTest, AControllerChangedByAPeerIsNotSentBack) {
  netsim::tNetPeerSim& peer = MirroredPeer();
  tController c(nullptr, &ProbeLibrary());
  c.ID = tControlID(3, 1, 0, 2, 0);
  c.Changes = chValue | chPeer;
  NetServiceChangedController(&c);
  // Servicing uses up the peer mark; left set, it would hold back the next local change as well.
  EXPECT_EQ(c.Changes & chPeer, 0);
  EXPECT_EQ(PendingControllerCount(), 0);
  for (uint16_t notMirrored : {uint16_t(chDriven), uint16_t(chRecall), uint16_t(chLocalOnly)}) {
    c.Changes = uint16_t(chValue | notMirrored);
    NetServiceChangedController(&c);
    EXPECT_EQ(PendingControllerCount(), 0);
  }
  c.Changes = chValue;
  NetServiceChangedController(&c);
  EXPECT_EQ(PendingControllerCount(), 1);
  EXPECT_TRUE(NetXmtControllers());
  Drain(peer);
}

TEST_F(MirroringTest, MeterBlocksGoToPeersThatAskedAndTheNextWaitsForARefresh) {
  StartConsoleNetwork(Place);
  netsim::tPeerOptions o = PeerOptions();
  o.Flags = 2;  // a remote: it takes meters
  o.NetworkID = 255;
  PeerSim = std::make_unique<netsim::tNetPeerSim>(o);
  netsim::tNetPeerSim& peer = *PeerSim;
  Join(peer);
  const uint8_t id[5] = {4, 0, 0, 0, 0};
  peer.Send(netsim::Frame(0, id, 0, {1, 0, 0, 0}));
  ASSERT_TRUE(PumpUntil([] { return NetMirrored; }));
  tControllerLibrary lib;
  lib.DefaultValue = 1;
  tController meter(nullptr, &lib);
  meter.ID = tControlID(40, 26, 0, 1, 0);
  meter.OutputValue = 200;
  meter.RestoreValue = 300;
  for (int k = 0; k < 600; ++k) QueueNetMeter(&meter);
  NetXmtMeters();
  Drain(peer);
  ASSERT_EQ(CountOf(peer.Received(), 9), 1);
  for (const auto& m : peer.Received()) {
    if (m.Category() != 9) continue;
    // 600 were queued, but a block takes 512 entries at most, and one send makes one block.
    EXPECT_LE((m.Size() - 18) / 12, 512);
    EXPECT_EQ(m.I32(7), 1);
    // A meter entry uses the value's four bytes as two 16-bit numbers, RestoreValue first, then
    // OutputValue.
    EXPECT_EQ(m.U16(16 + 8), 300);   // peak
    EXPECT_EQ(m.U16(16 + 10), 200);  // level
    EXPECT_EQ(m.U16(16 + 6), 0);
  }
  // Until the peer's refresh request, no further block reaches it.
  peer.ClearReceived();
  QueueNetMeter(&meter);
  NetXmtMeters();
  Drain(peer);
  EXPECT_EQ(CountOf(peer.Received(), 9), 0);
  // The refresh request sets NetworkMetersPending and sending the next block clears it, so one
  // request buys one block.
  peer.Send(netsim::CommandMessage(0, 0, 9, 0, 0));
  ASSERT_TRUE(PumpUntil([] { return NetworkMetersPending; }));
  QueueNetMeter(&meter);
  NetXmtMeters();
  Drain(peer);
  EXPECT_EQ(CountOf(peer.Received(), 9), 1);
  EXPECT_FALSE(NetworkMetersPending);
}

}  // namespace
