// Two consoles on loopback: discovery, the link, the handshake, the
// keep-alive and the reassembly of messages, with a scripted peer on
// 127.0.0.2 and the console under test on 127.0.0.1.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/lib/ScktComp.h"
#include "network/NetTestPlace.h"
#include "support/TempDir.h"

namespace {

using nettest::kConsoleAddress;
using nettest::kPeerAddress;
using nettest::kThirdAddress;
using nettest::NetworkTest;

struct ConsoleLinkTest : NetworkTest {
  // The console started on the third address, above the peer's: the peer
  // opens the link, so the console's end of it is one it accepted. The
  // peer's options aim at that address.
  netsim::tPeerOptions StartAcceptingConsole() {
    Place.LocalAddress = kThirdAddress;
    StartConsoleNetwork(Place);
    netsim::tPeerOptions o = PeerOptions();
    o.Console = kThirdAddress;
    return o;
  }
};

TEST_F(ConsoleLinkTest, PeersJoinWithTheLowerAddressOpeningAndKnowEachOther) {
  StartConsoleNetwork(Place);
  netsim::tNetPeerSim peer(PeerOptions());
  const auto start = std::chrono::steady_clock::now();
  Join(peer);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  ASSERT_TRUE(PumpUntil([&] { return CountOf(peer.Received(), 0, 2) > 0 && CountOf(peer.Received(), 0, 7) > 0; }));
  const tNetConnection* r = Peer(kPeerAddress);
  ASSERT_NE(r, nullptr);
  // The console at .1 opened: it has the client socket.
  EXPECT_NE(r->Transmitter, nullptr);
  EXPECT_EQ(r->DeviceName, "Tarsine5 B");
  EXPECT_EQ(r->EngineNetworkID, 1);
  EXPECT_TRUE(NetConnected);
  EXPECT_EQ(std::count(Infos.begin(), Infos.end(), "Console Connection\r\nTarsine5 B has connected"), 1);
  // Its join names it console A with its flags.
  const auto got = peer.Received();
  const auto join = std::find_if(got.begin(), got.end(), [](const netsim::tWireMessage& m) {
    return m.Category() == 0 && m.Parameter() == 1;
  });
  ASSERT_NE(join, got.end());
  EXPECT_EQ(join->IDhi(), sys::BuildNumber());
  EXPECT_EQ(join->Bytes[17], 1);  // audio master, engine, full screen, mode 0
  EXPECT_EQ(join->Bytes[18], 0);
  EXPECT_EQ(std::string(join->Bytes.begin() + 21, join->Bytes.begin() + 21 + join->Bytes[20]), "Tarsine5 A");
}

TEST_F(ConsoleLinkTest, AJoinIsAnsweredOnceAndAnAnswerNever) {
  StartConsoleNetwork(Place);
  netsim::tPeerOptions o = PeerOptions();
  o.AnswerJoins = false;
  netsim::tNetPeerSim peer(o);
  Join(peer);
  peer.Send(netsim::ConnectMessage(o.Version, 2, 0, 1, o.Name));
  peer.Send(netsim::CommandMessage(0, 0, 9, 0, 0));  // a refresh request closes the sequence
  ASSERT_TRUE(PumpUntil([&] { return NetworkMetersPending; }));
  // A marker after everything the console had to say about the answer.
  SendNetValue(255, 0, 0, 0, 3, 0, 1);
  ASSERT_TRUE(PumpUntil([&] { return CountOf(peer.Received(), 0, 3) == 1; }));
  int answers = 0;
  for (const auto& m : peer.Received())
    if (m.Category() == 0 && m.Parameter() == 1 && m.Bytes[16] == 2) ++answers;
  EXPECT_EQ(answers, 1);
  NetworkMetersPending = false;
}

TEST_F(ConsoleLinkTest, ASilentPeerIsKeptSevenSecondsAndDroppedAtTheEighth) {
  StartConsoleNetwork(Place);
  netsim::tNetPeerSim peer(PeerOptions());
  Join(peer);
  peer.SetAnnouncing(false);
  // Announces already queued still count: take them first.
  PumpUntil([] { return false; }, 50);
  for (int second = 1; second <= 7; ++second) NetConnections->MonitorAYT();
  EXPECT_TRUE(PeerJoined(kPeerAddress));
  EXPECT_TRUE(Warnings.empty());
  NetConnections->MonitorAYT();
  EXPECT_FALSE(PeerJoined(kPeerAddress));
  ASSERT_EQ(Warnings.size(), 1u);
  EXPECT_EQ(Warnings[0], "Tarsine5 B connection lost\r\nMirroring is no longer possible\r\n");
  EXPECT_FALSE(NetConnected);
  // Its announces return: it joins again by itself.
  peer.SetAnnouncing(true);
  peer.AnnounceNow();
  EXPECT_TRUE(PumpUntil([] { return PeerJoined(kPeerAddress); }, 6000));
}

TEST_F(ConsoleLinkTest, ALostPeerThatRanThePluginLinkHasItsMirrorRemoved) {
  std::vector<std::string> removed;
  NetworkPluginHooks.RemoveWavesMirror = [&](const std::string& a) { removed.push_back(a); };
  StartConsoleNetwork(Place);
  netsim::tPeerOptions o = PeerOptions();
  o.PluginLink = 1;
  netsim::tNetPeerSim peer(o);
  Join(peer);
  EXPECT_TRUE(Peer(kPeerAddress)->BroadcastSet & bsWaves);
  peer.SetAnnouncing(false);
  PumpUntil([] { return false; }, 50);
  for (int second = 1; second <= 8; ++second) NetConnections->MonitorAYT();
  NetworkPluginHooks = {};
  EXPECT_EQ(removed, (std::vector<std::string>{"127.0.0.2"}));
  EXPECT_EQ(Peer(kPeerAddress)->BroadcastSet, 0);
}

TEST_F(ConsoleLinkTest, APeerWhoseLinkClosesWithoutLeavingIsReportedLostByItsSilence) {
  StartConsoleNetwork(Place);
  auto peer = std::make_unique<netsim::tNetPeerSim>(PeerOptions());
  Join(*peer);
  // The peer's program ends: no leave, its link and its server close, no
  // more announces.
  peer.reset();
  PumpUntil([] { return false; }, 100);
  EXPECT_TRUE(PeerJoined(kPeerAddress));
  EXPECT_TRUE(Warnings.empty());
  // What waits for it does not hold up a console that closes.
  NetXmtAudioMaster(1);
  EXPECT_FALSE(Peer(kPeerAddress)->TransmitQueue->empty());
  EXPECT_EQ(NetConnections->OutputQueued(), 0);
  for (int second = 1; second <= 8; ++second) NetConnections->MonitorAYT();
  EXPECT_FALSE(PeerJoined(kPeerAddress));
  EXPECT_EQ(Warnings, (std::vector<std::string>{"Tarsine5 B connection lost\r\nMirroring is no longer possible\r\n"}));
  // Started again, it joins again.
  peer = std::make_unique<netsim::tNetPeerSim>(PeerOptions());
  EXPECT_TRUE(PumpUntil([&] { return PeerJoined(kPeerAddress) && peer->Joined(); }, 6000));
}

TEST_F(ConsoleLinkTest, APeerThatLeavesIsDisconnectedWithItsText) {
  StartConsoleNetwork(Place);
  netsim::tPeerOptions o = PeerOptions();
  netsim::tNetPeerSim peer(o);
  Join(peer);
  peer.SetAnnouncing(false);
  peer.Send(netsim::ConnectMessage(o.Version, 0, 0, 1, o.Name));
  ASSERT_TRUE(PumpUntil([] { return !PeerJoined(kPeerAddress); }));
  EXPECT_EQ(Infos.back(), "Console Disconnection\r\nTarsine5 B has disconnected");
  for (int second = 1; second <= 8; ++second) NetConnections->MonitorAYT();
  EXPECT_TRUE(Warnings.empty());
}

TEST_F(ConsoleLinkTest, OwnSpoofedAndOddSizedDatagramsAreIgnored) {
  StartConsoleNetwork(Place);
  netsim::tPeerOptions o = PeerOptions();
  // None of its own: an announce sent before the test's could be taken
  // after any wait for it, the console reading announces in bursts every
  // two seconds.
  o.Announcing = false;
  netsim::tNetPeerSim peer(o);
  // Naming the console's own address, naming a third address, 21 and 23
  // bytes, and a good announce after them.
  peer.AnnounceNow(kConsoleAddress);
  peer.AnnounceNow(kThirdAddress);
  peer.SendDatagram(std::vector<uint8_t>(21, 0));
  peer.SendDatagram(std::vector<uint8_t>(23, 0));
  peer.AnnounceNow();
  // The good one is taken; once it is, so are those before it.
  ASSERT_TRUE(PumpUntil([] { return NetConnections->FindAddr(StoredIPFromHost(kPeerAddress)) >= 0; }));
  EXPECT_EQ(NetConnections->Count(), 1);
  EXPECT_EQ(NetConnections->FindAddr(StoredIPFromHost(kThirdAddress)), -1);
}

TEST_F(ConsoleLinkTest, MessagesSplitAnywhereAreReassembledAndABadChecksumIsDropped) {
  StartConsoleNetwork(Place);
  netsim::tNetPeerSim peer(PeerOptions());
  Join(peer);
  PumpUntil([] { return false; }, 50);
  // Refresh requests are easy to see: they set the meters pending.
  auto refresh = netsim::CommandMessage(0, 0, 9, 0, 0);
  auto bad = refresh;
  bad[10] ^= 1;  // head changed after the sum
  NetworkMetersPending = false;
  ASSERT_TRUE(peer.SendRaw(bad));
  ASSERT_TRUE(PumpUntil([] { return NetworkError.load(); }));
  EXPECT_FALSE(NetworkMetersPending);
  // The next one on the same link, its head split after three bytes.
  ASSERT_TRUE(peer.SendRaw(std::vector<uint8_t>(refresh.begin(), refresh.begin() + 3)));
  PumpUntil([] { return false; }, 30);
  ASSERT_TRUE(peer.SendRaw(std::vector<uint8_t>(refresh.begin() + 3, refresh.begin() + 13)));
  PumpUntil([] { return false; }, 30);
  EXPECT_FALSE(NetworkMetersPending);
  ASSERT_TRUE(peer.SendRaw(std::vector<uint8_t>(refresh.begin() + 13, refresh.end())));
  EXPECT_TRUE(PumpUntil([] { return NetworkMetersPending; }));
  EXPECT_FALSE(NetworkError);
  NetworkMetersPending = false;
}

TEST_F(ConsoleLinkTest, AnImpossibleSizeDropsTheLink) {
  StartConsoleNetwork(Place);
  netsim::tNetPeerSim peer(PeerOptions());
  Join(peer);
  for (int32_t size : {16553, 19}) {
    std::vector<uint8_t> head(20, 0);
    for (int i = 0; i < 4; ++i) head[size_t(i)] = uint8_t(uint32_t(size) >> (8 * i));
    ASSERT_TRUE(peer.SendRaw(head));
    EXPECT_TRUE(PumpUntil([] { return !PeerJoined(kPeerAddress); })) << size;
    EXPECT_TRUE(PumpUntil([&] { return !peer.LinkUp(); })) << size;
    // It comes back on its next announce.
    peer.AnnounceNow();
    Join(peer);
  }
}

// A link that closes in the middle of a message takes the part it brought
// with it: the next link's first bytes start a message of their own, so
// the peer's join on it is answered.
TEST_F(ConsoleLinkTest, APartMessageGoesWithItsLink) {
  StartConsoleNetwork(Place);
  netsim::tNetPeerSim peer(PeerOptions());
  Join(peer);
  peer.SetAnnouncing(false);
  std::vector<uint8_t> whole = netsim::CommandMessage(1, 77, 0, 0, 5);
  whole.resize(100);
  whole[0] = 100;
  netsim::Checksum(whole);
  ASSERT_TRUE(peer.SendRaw(std::vector<uint8_t>(whole.begin(), whole.begin() + 20)));
  ASSERT_TRUE(PumpUntil([] { return Peer(kPeerAddress)->ReceiveMessage != nullptr; }));
  peer.CloseLink();
  ASSERT_TRUE(PumpUntil([] { return !Peer(kPeerAddress)->Transmitter->Active(); }));
  // The peer stays joined to its announces; its next one opens a new link.
  EXPECT_TRUE(PeerJoined(kPeerAddress));
  peer.AnnounceNow();
  EXPECT_TRUE(PumpUntil([&] { return peer.Joined(); }));
  EXPECT_TRUE(PeerJoined(kPeerAddress));
  EXPECT_TRUE(Warnings.empty());
}

// A reset on a link the console accepted is that link's error at once: it
// is reported with its number and the link goes as a closed one does.
TEST_F(ConsoleLinkTest, AResetOnAnAcceptedLinkIsAnErrorOfThatLink) {
  const netsim::tPeerOptions o = StartAcceptingConsole();
  netsim::tNetPeerSim peer(o);
  Join(peer);
  ASSERT_EQ(Peer(kPeerAddress)->Transmitter, nullptr);  // the peer at .2 opened
  testsupport::TempDir logs;
  SetLogConsoleFolder([&logs] { return logs.path(); });
  const int i = NetConnections->FindAddr(StoredIPFromHost(kPeerAddress));
  // Nothing brings it back before the drop is seen: its announces, nor a
  // link of its own 200 ms later (a busy console could take the new link
  // and its join in the same pump as the reset).
  peer.SetAnnouncing(false);
  peer.SetConnecting(false);
  peer.ResetLink();
  EXPECT_TRUE(PumpUntil([] { return !PeerJoined(kPeerAddress); }));
  SetLogConsoleFolder(nullptr);
  std::ifstream log(logs.path() + "/Log.txt");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("*** Network Error: Server Client error 10054 index " + std::to_string(i)), std::string::npos)
      << text;
  // Disconnected, not lost: no box; its next announce joins it again.
  EXPECT_TRUE(Warnings.empty());
  peer.SetConnecting(true);
  peer.AnnounceNow();
  EXPECT_TRUE(PumpUntil([&] { return PeerJoined(kPeerAddress) && peer.Joined(); }));
}

// What an accepted link brought before its reset is handled before the link
// goes: the peer's answer to the console's join, on the link just ahead of
// the reset and read in the same poll, neither joins the peer again after
// the drop (without a link, until its silence reports it lost) nor tells
// the operator a second time that it has connected.
TEST_F(ConsoleLinkTest, WhatAnAcceptedLinkBroughtBeforeItsResetIsHandledBeforeItGoes) {
  const netsim::tPeerOptions o = StartAcceptingConsole();
  netsim::tNetPeerSim peer(o);
  Join(peer);
  testsupport::TempDir logs;
  SetLogConsoleFolder([&logs] { return logs.path(); });
  peer.SetAnnouncing(false);
  peer.SetConnecting(false);
  // The console is not pumped between the two: both wait on the link.
  ASSERT_TRUE(peer.Send(netsim::ConnectMessage(o.Version, 2, o.Flags, o.NetworkID, o.Name)));
  peer.ResetLink();
  EXPECT_TRUE(PumpUntil([] { return !PeerJoined(kPeerAddress); }));
  SetLogConsoleFolder(nullptr);
  std::ifstream log(logs.path() + "/Log.txt");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("*** Network Error: Server Client error 10054"), std::string::npos) << text;
  EXPECT_EQ(std::count(Infos.begin(), Infos.end(), "Console Connection\r\nTarsine5 B has connected"), 1);
  EXPECT_TRUE(Warnings.empty());
}

// A peer's program that meets its end between two messages: it opens its
// link to the console from its own address, joins and has its join
// answered, sends nothing more and ends the link, with a reset or in order.
// The console sees either at once, well before the keep-alive would (at its
// eighth silent second): a reset is that link's error, logged with its
// number, and the peer goes without a box; an orderly close is the partner
// lost. As the table's rows, with the console above the peer (the peer
// opens, as the address rule says) and below it (the console's own link to
// a peer that listens nowhere is refused meanwhile).
struct tLinkEnd {
  uint32_t ConsoleAt;
  bool Reset;
};

std::string LinkEndName(const tLinkEnd& e) {
  return std::string(e.ConsoleAt == kThirdAddress ? "ConsoleAbove" : "ConsoleBelow") + (e.Reset ? "Reset" : "Closed");
}

void PrintTo(const tLinkEnd& e, std::ostream* os) { *os << LinkEndName(e); }

struct ConsoleLinkEndTest : ConsoleLinkTest, testing::WithParamInterface<tLinkEnd> {};

TEST_P(ConsoleLinkEndTest, APeerThatJoinsAndEndsItsLinkIsSeenAtOnce) {
  Place.LocalAddress = GetParam().ConsoleAt;
  StartConsoleNetwork(Place);
  const netsim::tPeerOptions o = PeerOptions();
  testsupport::TempDir logs;
  SetLogConsoleFolder([&logs] { return logs.path(); });
  const int link = net::CreateTcp();
  ASSERT_EQ(net::Bind(link, kPeerAddress, 0), 0);
  ASSERT_EQ(net::Connect(link, GetParam().ConsoleAt, uint16_t(2028 + Offset), 2000), 0);
  const std::vector<uint8_t> join = netsim::ConnectMessage(o.Version, 1, o.Flags, o.NetworkID, o.Name);
  ASSERT_EQ(net::Send(link, join.data(), join.size()), long(join.size()));
  net::SetNonBlocking(link, true);
  // The console's answer is the first message it sends on the link.
  std::vector<uint8_t> got;
  const auto answered = [&] {
    uint8_t b[4096];
    for (long n; (n = net::Recv(link, b, sizeof b)) > 0;) got.insert(got.end(), b, b + n);
    return got.size() > 16 && got[6] == 0 && got[7] == 1 && got[16] == 2;
  };
  ASSERT_TRUE(PumpUntil([&] { return answered() && PeerJoined(kPeerAddress); }));
  const int i = NetConnections->FindAddr(StoredIPFromHost(kPeerAddress));
  if (GetParam().Reset)
    net::SetResetOnClose(link);
  else
    net::Shutdown(link);
  net::Close(link);
  const auto logText = [&logs] {
    std::ifstream log(logs.path() + "/Log.txt");
    return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  };
  const std::string error = "*** Network Error: Server Client error 10054 index " + std::to_string(i);
  const auto seen = [&] {
    if (PeerJoined(kPeerAddress)) return false;
    return GetParam().Reset ? logText().find(error) != std::string::npos : !Warnings.empty();
  };
  const auto ended = std::chrono::steady_clock::now();
  EXPECT_TRUE(PumpUntil(seen)) << logText();
  EXPECT_LT(std::chrono::steady_clock::now() - ended, std::chrono::seconds(3));
  SetLogConsoleFolder(nullptr);
  if (GetParam().Reset) {
    EXPECT_TRUE(Warnings.empty());
  } else {
    EXPECT_EQ(Warnings, (std::vector<std::string>{"Tarsine5 B connection lost\r\nMirroring is no longer possible\r\n"}));
    EXPECT_EQ(logText().find("Server Client error"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, ConsoleLinkEndTest,
                         testing::Values(tLinkEnd{kThirdAddress, true}, tLinkEnd{kThirdAddress, false},
                                         tLinkEnd{kConsoleAddress, true}, tLinkEnd{kConsoleAddress, false}),
                         [](const testing::TestParamInfo<tLinkEnd>& p) { return LinkEndName(p.param); });

TEST_F(ConsoleLinkTest, MessagesQueuedBeforeTheLinkOpensGoOutOldestFirst) {
  StartConsoleNetwork(Place);
  netsim::tPeerOptions o = PeerOptions();
  o.JoinOnLink = false;
  netsim::tNetPeerSim peer(o);
  // The record exists once the announce is in; the link is still opening.
  ASSERT_TRUE(PumpUntil([] { return NetConnections->FindAddr(StoredIPFromHost(kPeerAddress)) >= 0; }));
  const int i = NetConnections->FindAddr(StoredIPFromHost(kPeerAddress));
  for (int32_t v = 1; v <= 5; ++v) SendNetValue(i, 1, 0, 77, 0, 0, v);
  ASSERT_TRUE(PumpUntil([&] { return CountOf(peer.Received(), 1) == 5; }));
  std::vector<int32_t> values;
  for (const auto& m : peer.Received())
    if (m.Category() == 1) values.push_back(m.IntValue());
  EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(ConsoleLinkTest, BroadcastCopiesGoToQualifyingPeersWithTheirOwnIndexAndSum) {
  StartConsoleNetwork(Place);
  netsim::tNetPeerSim b(PeerOptions(kPeerAddress, "Tarsine5 B"));
  netsim::tNetPeerSim c(PeerOptions(kThirdAddress, "Tarsine5 C"));
  Join(b, kPeerAddress);
  Join(c, kThirdAddress);
  b.ClearReceived();
  c.ClearReceived();
  Peer(kPeerAddress)->BroadcastSet |= bsMirrored;
  SendNetValue(255, 1, 1, 88, 1, 0, 42);  // set 1: mirrored only
  SendNetValue(255, 0, 9, 0, 3, 0, 1);    // category 0: every peer, whatever the set
  SendNetValue(255, 1, 8, 88, 2, 0, 42);  // set 8: nobody
  ASSERT_TRUE(PumpUntil([&] { return CountOf(b.Received(), 0, 3) == 1 && CountOf(c.Received(), 0, 3) == 1; }));
  EXPECT_EQ(CountOf(b.Received(), 1), 1);
  EXPECT_EQ(CountOf(c.Received(), 1), 0);
  const auto mb = b.Received(), mc = c.Received();
  const auto firstZero = [](const std::vector<netsim::tWireMessage>& v) {
    return *std::find_if(v.begin(), v.end(), [](const auto& m) { return m.Category() == 0 && m.Parameter() == 3; });
  };
  const auto zb = firstZero(mb), zc = firstZero(mc);
  EXPECT_NE(zb.ConnectionIndex(), zc.ConnectionIndex());
  EXPECT_NE(zb.U16(20), zc.U16(20));
}

TEST_F(ConsoleLinkTest, AnotherSoftwareVersionIsRefusedWithOneTextOnly) {
  StartConsoleNetwork(Place);
  netsim::tPeerOptions o = PeerOptions();
  o.Version = uint16_t(sys::BuildNumber() + 1);
  o.AnnounceIntervalMs = 100;
  netsim::tNetPeerSim peer(o);
  ASSERT_TRUE(PumpUntil([&] { return !Infos.empty(); }));
  // It keeps announcing and joining: still the one text.
  PumpUntil([] { return false; }, 600);
  ASSERT_EQ(Infos.size(), 1u);
  EXPECT_EQ(Infos[0], "Tarsine5 B not connected\r\nSoftware versions do not match");
  EXPECT_FALSE(PeerJoined(kPeerAddress));
  EXPECT_FALSE(NetConnected);
}

TEST_F(ConsoleLinkTest, ConsoleAAndBBothMasterAtJoinLeaveAStandby) {
  StartConsoleNetwork(Place);
  netsim::tPeerOptions o = PeerOptions();
  o.Flags = 1;  // B claims audio master
  netsim::tNetPeerSim peer(o);
  Join(peer);
  EXPECT_FALSE(IsAudioMaster);
  EXPECT_TRUE(Peer(kPeerAddress)->IsMaster);
}

TEST_F(ConsoleLinkTest, LeavingSendsOneLeaveAndNoFurtherAnnounces) {
  StartConsoleNetwork(Place);
  netsim::tNetPeerSim peer(PeerOptions());
  Join(peer);
  LeaveConsoleNetwork();
  ASSERT_TRUE(PumpUntil([&] {
    for (const auto& m : peer.Received())
      if (m.Category() == 0 && m.Parameter() == 1 && m.Bytes[16] == 0) return true;
    return false;
  }));
  const int announces = peer.ConsoleAnnounces();
  PumpUntil([] { return false; }, 300);
  int leaves = 0;
  for (const auto& m : peer.Received())
    if (m.Category() == 0 && m.Parameter() == 1 && m.Bytes[16] == 0) ++leaves;
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(peer.ConsoleAnnounces(), announces);
  EXPECT_EQ(NetConnections->OutputQueued(), 0);
}

TEST_F(ConsoleLinkTest, APeerOutsideNetworkAllowIsNotTaken) {
  NetworkAllow = {kThirdAddress};
  StartConsoleNetwork(Place);
  netsim::tNetPeerSim peer(PeerOptions());
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(NetConnections->FindAddr(StoredIPFromHost(kPeerAddress)), -1);
  EXPECT_FALSE(NetConnected);
}

}  // namespace
