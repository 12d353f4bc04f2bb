// The socket modules against the engine simulator: channels of every width
// routed from input sockets and to output sockets, the users and tallies
// that the sockets keep, and the addresses of sockets on racks by their
// engine port.
#include "ModuleEngineFixture.h"

#include <array>
#include <set>

#include "core/modules/OutputModule.h"
#include "core/modules/SocketModules.h"
#include "links/devices/KCICore.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "links/io/IODeviceManager.h"
#include "core/model/IODevices.h"
#include "core/model/RackTable.h"
#include "links/metering/Metering.h"
#include "platform/sys/Sys.h"
#include "support/ModelTestSeams.h"

using namespace moduletest;

namespace {

constexpr uint8_t kInputTally = 253;

class SocketModules : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    ClearRackTable();
    BuildConsole();
  }
  void TearDown() override {
    ClearRackTable();
    ConsoleSampleFrequency = 48000.0f;
    ModuleEngine::TearDown();
  }
  static int32_t InSocket(int Group, int n) { return int32_t(uint32_t(Group) << 24 | uint32_t(n) << 16); }
  static tInputSocketModule* Socket(int32_t Route) {
    return InputSocketOf(TheConsole->FindChannelID(uint16_t(uint32_t(Route) >> 16)));
  }
  static tController* InputTally(int32_t Route) { return Socket(Route)->FindController(0, kInputTally); }
};

// Every leg of the channel takes one socket: the socket's users, its tally
// and the route messages at the engine, and unrouting gives all of it back.
TEST_F(SocketModules, ChannelsOfEveryWidthTakeAndGiveBackTheirSockets) {
  struct Case {
    int Mode, Legs, First;
  };
  for (const Case& c : {Case{smMono, 1, 3}, Case{smStereo, 2, 4}, Case{sm51, 6, 8}}) {
    SCOPED_TRACE(c.Mode);
    tChannel* ch = Input(c.Mode);
    ASSERT_NE(ch, nullptr);
    tModule* in = ch->Module(0);
    tController* route = in->FindController(0, 0);
    // A name of its own: the channel does not take the socket's, which
    // would toggle the socket's tally once more.
    ch->DataRec.Title = "Own";
    const int32_t first = kRack0Input + (c.First << 16);
    const std::vector<tMsg> sent = Change(route, BitsFloat(first));
    // Each leg's input block takes its socket's signal.
    std::set<uint32_t> sources;
    for (const tMsg& m : Only(sent, 0)) {
      EXPECT_EQ(m.Module, kInputBlock);
      EXPECT_EQ(m.Data, kSocketSignal);
      sources.insert(m.Data1);
    }
    std::set<uint32_t> expected;
    for (int leg = 0; leg < c.Legs; ++leg) expected.insert(uint32_t(c.First + leg) << 16 | kLocalIOBand);
    EXPECT_EQ(sources, expected);
    for (int leg = 0; leg < c.Legs; ++leg) {
      const int32_t s = first + (leg << 16);
      tInputSocketModule* socket = Socket(s);
      ASSERT_NE(socket, nullptr);
      EXPECT_EQ(socket->UserCount, 1) << leg;
      ASSERT_EQ(socket->TallyModules.size(), 1u);
      EXPECT_EQ(socket->TallyModules[0], in);
      int users = 0;
      EXPECT_EQ(socket->GetFirstUser(users), ch);
      EXPECT_EQ(users, 1);
      EXPECT_EQ(InputTally(s)->OutputValue, 1.0f);
    }
    // The socket after the last leg is not taken.
    EXPECT_EQ(Socket(first + (c.Legs << 16))->UserCount, 0);

    const std::vector<tMsg> removed = Only(Change(route, 0), 0);
    ASSERT_FALSE(removed.empty());
    for (const tMsg& m : removed) EXPECT_EQ(m.Data, 0u);
    for (int leg = 0; leg < c.Legs; ++leg) {
      const int32_t s = first + (leg << 16);
      EXPECT_EQ(Socket(s)->UserCount, 0) << leg;
      EXPECT_TRUE(Socket(s)->TallyModules.empty());
      EXPECT_EQ(InputTally(s)->OutputValue, 0.0f);
    }
  }
}

TEST_F(SocketModules, TwoUsersShareASocketAndALeavingUserKeepsTheCountAtZero) {
  tChannel* a = Input(smMono, 0);
  tChannel* b = Input(smMono, 1);
  const int32_t s = kRack0Input + (2 << 16);
  Change(a->Module(0)->FindController(0, 0), BitsFloat(s));
  Change(b->Module(0)->FindController(0, 0), BitsFloat(s));
  tInputSocketModule* socket = Socket(s);
  EXPECT_EQ(socket->UserCount, 2);
  EXPECT_EQ(socket->TallyModules, (std::vector<tModule*>{a->Module(0), b->Module(0)}));
  // The tally toggles with every join and leave.
  EXPECT_EQ(InputTally(s)->OutputValue, 0.0f);
  Change(a->Module(0)->FindController(0, 0), 0);
  EXPECT_EQ(socket->UserCount, 1);
  EXPECT_EQ(socket->TallyModules, (std::vector<tModule*>{b->Module(0)}));
  int users = 0;
  EXPECT_EQ(socket->GetFirstUser(users), b);
  socket->SetSocketUse(b->Module(0), false, false);
  socket->SetSocketUse(b->Module(0), false, false);
  EXPECT_EQ(socket->UserCount, 0);
  EXPECT_EQ(socket->GetFirstUser(users), nullptr);
}

// A channel routed to an output socket: the socket's source route reaches
// the engine and the channel lists the socket; unrouting empties both.
TEST_F(SocketModules, OutputSocketsTakeEachLegOfAChannel) {
  for (int mode : {smMono, smStereo, sm51}) {
    SCOPED_TRACE(mode);
    tChannel* ch = Input(mode);
    const int legs = StereoModeSignals(uint8_t(mode));
    for (int leg = 0; leg < legs; ++leg) {
      const int32_t socket = kRack0Output + ((8 + leg) << 16);
      tChannel* out = TheConsole->FindChannelID(uint16_t(uint32_t(socket) >> 16));
      ASSERT_NE(out, nullptr);
      tController* source = out->Module(0)->FindController(0, 0);
      const int32_t r = int32_t(uint32_t(ch->ID()) << 16 | uint32_t(leg) << 8);
      const std::vector<tMsg> sent = Change(source, BitsFloat(r));
      ASSERT_FALSE(sent.empty());
      const tMsg& m = sent.back();
      EXPECT_EQ(m.Module, kRouteModule);
      EXPECT_EQ(m.Band, kLocalIOBand);
      EXPECT_EQ(m.Channel, 8 + leg);
      EXPECT_NE(m.Data, 0u);
    }
    // The channel lists the socket its channel output (leg 0) feeds.
    ASSERT_EQ(ch->DataRec.OutputSockets->Count(), 1);
    EXPECT_EQ(ch->DataRec.OutputSockets->Integers(0), kRack0Output + (8 << 16));
    for (int leg = 0; leg < legs; ++leg) {
      const int32_t socket = kRack0Output + ((8 + leg) << 16);
      tChannel* out = TheConsole->FindChannelID(uint16_t(uint32_t(socket) >> 16));
      Change(out->Module(0)->FindController(0, 0), 0);
    }
    EXPECT_EQ(ch->DataRec.OutputSockets->Count(), 0);
  }
}

// Sockets of the racks are addressed by their rack's engine port.
TEST_F(SocketModules, RackSocketsAreAddressedByTheirPort) {
  const int rack = 1;
  RackTable[rack].EnginePort = 3;
  RackTable[rack].ChannelMode = 64;
  struct Case {
    float Rate;
    bool Split;
    int Index;
    uint16_t Band, Channel;
  };
  const Case cases[] = {
      {48000, false, 5, 3, 5},   {48000, true, 40, 3, 40},  {96000, true, 40, 4, 8},
      {96000, true, 31, 3, 31},  {96000, true, 64, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Index);
    ConsoleSampleFrequency = c.Rate;
    RackTable[rack].Flags = c.Split ? RackFlag::NextMADIPort : 0;
    tEngineHeader h;
    tInputSocketModule probe(nullptr, tControlID(0, 17, 0, uint8_t(c.Index), uint8_t(28 + rack)));
    probe.ResultSignalID(h);
    EXPECT_EQ(h.Band, c.Band);
    EXPECT_EQ(h.Channel, c.Channel);
    if (c.Band) {
      EXPECT_EQ(h.Module, kRouteModule);
      EXPECT_EQ(h.Parameter, 206);
    }
  }
  // No port: nothing to address.
  RackTable[rack].EnginePort = 0;
  tEngineHeader h;
  tInputSocketModule(nullptr, tControlID(0, 17, 0, 1, uint8_t(28 + rack))).ResultSignalID(h);
  EXPECT_TRUE(h.IsZero());
  // The Optocore loop: the slot's fibre channel start, halved at high rates.
  RackTable[rack].EnginePort = 130;
  RackTable[rack].FibreChannelStarts[1] = 40;
  ConsoleSampleFrequency = 48000;
  tInputSocketModule(nullptr, tControlID(0, 17, 0, 10, uint8_t(28 + rack))).ResultSignalID(h);
  EXPECT_EQ(h.Band, 16);
  EXPECT_EQ(h.Channel, 42);
  ConsoleSampleFrequency = 96000;
  tInputSocketModule(nullptr, tControlID(0, 17, 0, 10, uint8_t(28 + rack))).ResultSignalID(h);
  EXPECT_EQ(h.Channel, 22);
  // An output socket's level goes to the socket module on the port.
  tOutputSocketModule out(nullptr, tControlID(0, 18, 0, 3, uint8_t(78 + rack)));
  RackTable[rack].EnginePort = 32;
  out.GetEngineHeader(tControlID(144, 18, 0, 3, uint8_t(78 + rack)), 0, h);
  EXPECT_EQ(h.Band, 32);
  EXPECT_EQ(h.Channel, 3);
  EXPECT_EQ(h.Module, kSocketModule);
  EXPECT_EQ(h.Parameter, 144);
}

}  // namespace

namespace {

class RackTallies : public SocketModules {
protected:
  void SetUp() override {
    SocketModules::SetUp();
    keepMain = IsMainConsole;
    // Rack 1: a stage rack of mic cards on MADI port 1 under full control.
    RackTable[1].RackType = 1;
    RackTable[1].ChannelMode = 57;
    RackTable[1].ConnectState = RackConnect::FullControl;
    for (int s = 1; s <= 7; ++s) RackTable[1].Slots[s][0] = 22;
  }
  void TearDown() override {
    IsMainConsole = keepMain;
    SocketModules::TearDown();
  }
  static std::set<uint16_t> Channels(const std::vector<tMsg>& v, uint16_t Band) {
    std::set<uint16_t> c;
    for (const tMsg& m : v) {
      EXPECT_EQ(m.Module, kSocketModule);
      EXPECT_EQ(m.Band, Band);
      c.insert(m.Channel);
    }
    return c;
  }
  static std::set<uint16_t> Range(int From, int To) {
    std::set<uint16_t> c;
    for (int i = From; i < To; ++i) c.insert(uint16_t(i));
    return c;
  }
  bool keepMain = false;
};

TEST_F(RackTallies, TheLocalRackShowsItsMicGainsAndItsAESConverters) {
  IsMainConsole = false;  // the local rack always shows its own tallies
  TheConsole->SendRackTallys(0);
  const std::vector<tMsg> sent = Arrived();
  const size_t sockets = size_t(tConsole::FindGroup(28)->Count());
  EXPECT_EQ(Channels(Only(sent, 134), kLocalIOBand), Range(0, 8));
  EXPECT_EQ(Channels(Only(sent, 131), kLocalIOBand), Range(0, 8));
  EXPECT_EQ(Channels(Only(sent, 132), kLocalIOBand), Range(8, int(sockets)));
  // The local outputs have no pad or rate tallies.
  EXPECT_TRUE(Only(sent, 144).empty());
  EXPECT_TRUE(Only(sent, 147).empty());
}

TEST_F(RackTallies, AStageRackShowsItsTalliesOnlyFromTheMainConsole) {
  IsMainConsole = false;
  TheConsole->SendRackTallys(1);
  EXPECT_TRUE(Only(Arrived(), 134).empty());
  IsMainConsole = true;
  TheConsole->SendRackTallys(1);
  const std::vector<tMsg> sent = Arrived();
  const int sockets = std::min(56, tConsole::FindGroup(29)->Count());
  EXPECT_EQ(Channels(Only(sent, 134), 1), Range(0, sockets));
  EXPECT_EQ(Channels(Only(sent, 131), 1), Range(0, sockets));
}

TEST_F(RackTallies, TallyingTellsTheRackItsModeAndMarksTheTallyControllers) {
  struct Case {
    bool Main;
    uint8_t State;
    uint8_t RackType;
    int Mode;  // -1: nothing sent
  };
  const Case cases[] = {
      {true, RackConnect::FullControl, 1, 1},  {true, RackConnect::FullControl, 2, -1},
      {false, RackConnect::FullControl, 2, 3}, {false, RackConnect::ReceiveOnly, 1, 3},
      {true, RackConnect::Isolate, 1, -1},
  };
  tController* gain = tConsole::FindGroup(29)->Channel(0)->Module(0)->FindController(0, 134);
  ASSERT_NE(gain, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.State) * 10 + c.Main);
    IsMainConsole = c.Main;
    RackTable[1].ConnectState = c.State;
    RackTable[1].RackType = c.RackType;
    TheConsole->SwitchRackTallying(1, true);
    const std::vector<tMsg> sent = Only(Arrived(), 30);
    if (c.Mode < 0) {
      EXPECT_TRUE(sent.empty());
    } else {
      EXPECT_EQ(sent, (std::vector<tMsg>{{kSocketModule, 30, 1, 0, uint32_t(c.Mode)}}));
    }
    EXPECT_TRUE(gain->States & 0x80);
    TheConsole->SwitchRackTallying(1, false);
    EXPECT_TRUE(Only(Arrived(), 30).empty());
    EXPECT_FALSE(gain->States & 0x80);
  }
  EXPECT_EQ(RackTable[0].Flags & 3, 3);
}

TEST_F(RackTallies, RackNamesCarryTheRackNumberOnce) {
  tGroup* g = tConsole::FindGroup(31);
  ASSERT_NE(g, nullptr);
  g->Name = "3:Mic";
  EXPECT_EQ(TheConsole->GetRackNumberName(3), "3:Mic");
  g->Name = "Stage left";
  EXPECT_EQ(TheConsole->GetRackNumberName(3), "3:Stage left");
  tConsole::FindGroup(28)->Name = "Local";
  EXPECT_EQ(TheConsole->GetRackNumberName(0), "Local");
  EXPECT_EQ(TheConsole->GetRackNumberName(40), "40:");
}

TEST_F(RackTallies, TheOutputSocketUserIsTheFirstRoutedSource) {
  tChannel* ch = Input(smStereo);
  const int32_t first = kRack0Output + (10 << 16);
  EXPECT_EQ(TheConsole->OutputSocketUser(first, 4), 0);
  tChannel* third = TheConsole->FindChannelID(uint16_t(uint32_t(first + (2 << 16)) >> 16));
  const int32_t r = int32_t(uint32_t(ch->ID()) << 16);
  Change(third->Module(0)->FindController(0, 0), BitsFloat(r));
  EXPECT_EQ(TheConsole->OutputSocketUser(first, 4), r);
  EXPECT_EQ(TheConsole->OutputSocketUser(first, 2), 0);
}

}  // namespace

namespace {

TEST_F(RackTallies, ARackThatComesOnLineLearnsItsTalliesAndOneThatGoesStopsTallying) {
  IsMainConsole = true;
  tIODeviceData report;
  report.AssemblyDate.Day = 3;
  report.AssemblyDate.Month = 4;
  report.AssemblyDate.Year = 0x2019;
  report.RackType = 1;
  ReceiveRackDeviceData(1, report);
  const std::vector<tMsg> sent = Arrived();
  const int sockets = std::min(56, tConsole::FindGroup(29)->Count());
  EXPECT_EQ(Channels(Only(sent, 134), 1), Range(0, sockets));
  EXPECT_EQ(Only(sent, 30), (std::vector<tMsg>{{kSocketModule, 30, 1, 0, 1}}));
  tController* gain = tConsole::FindGroup(29)->Channel(0)->Module(0)->FindController(0, 134);
  EXPECT_TRUE(gain->States & 0x80);
  // A second report of a rack that is on line changes no tally.
  ReceiveRackDeviceData(1, report);
  EXPECT_TRUE(Only(Arrived(), 134).empty());
  // An undated report: the rack has gone.
  ReceiveRackDeviceData(1, tIODeviceData());
  EXPECT_FALSE(gain->States & 0x80);
  EXPECT_FALSE(RackTable[1].Flags & RackFlag::Answers);
}

}  // namespace

namespace {

TEST_F(RackTallies, InitialisingARackSendsItsChannelModeAndCardSettings) {
  RackTable[1].Flags = RackFlag::DefaultMADI;
  RackTable[1].Slots[2][0] = 5;  // a sample-rate card
  RackTable[1].Slots[2][2] = 0x23;
  RackTable[1].Slots[2][3] = 0x01;
  TheConsole->InitialiseRack(1);
  std::vector<tMsg> sent = Arrived();
  EXPECT_EQ(Only(sent, 27), (std::vector<tMsg>{{kSocketModule, 27, 1, 0, 57}, {kSocketModule, 27, 2, 0, 57}}));
  EXPECT_EQ(Only(sent, 0x94), (std::vector<tMsg>{{kSocketModule, 0x94, 1, 8, 0x12}}));
  EXPECT_EQ(Only(sent, 0x95), (std::vector<tMsg>{{kSocketModule, 0x95, 1, 8, 0x3}}));
  // The port pair is set for the rack.
  EXPECT_EQ(Only(sent, 28), (std::vector<tMsg>{{kSocketModule, 28, 1, 0, 1}}));

  // At high rates with the keep-low-rate flag the mode is halved and marked,
  // and goes to the next port as well.
  ConsoleSampleFrequency = 96000;
  RackTable[1].Flags = RackFlag::KeepLowRate;
  RackTable[1].ChannelMode = 64;
  TheConsole->InitialiseRack(1);
  sent = Arrived();
  EXPECT_EQ(Only(sent, 27), (std::vector<tMsg>{{kSocketModule, 27, 1, 0, 32 + 256}, {kSocketModule, 27, 2, 0, 32 + 256}}));
  EXPECT_EQ(Only(sent, 28), (std::vector<tMsg>{{kSocketModule, 28, 1, 0, 0}}));

  // A rack without channels is left alone.
  RackTable[1].ChannelMode = 0;
  TheConsole->InitialiseRack(1);
  EXPECT_TRUE(Arrived().empty());
}

}  // namespace

namespace {

TEST_F(RackTallies, ASharedStageRackStaysWithTheMainConsole) {
  struct Case {
    bool Main, Shared;
    uint8_t Asked, Stored;
  };
  const Case cases[] = {
      {true, true, RackConnect::ReceiveOnly, RackConnect::FullControl},
      {false, true, RackConnect::FullControl, RackConnect::ReceiveOnly},
      {false, false, RackConnect::FullControl, RackConnect::FullControl},
      {true, false, RackConnect::ReceiveOnly, RackConnect::ReceiveOnly},
  };
  tController* gain = tConsole::FindGroup(29)->Channel(0)->Module(0)->FindController(0, 134);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Main) * 10 + int(c.Shared));
    IsMainConsole = c.Main;
    RackTable[1].ConnectState = RackConnect::Isolate;
    for (int s = 1; s <= 16; ++s) RackTable[1].Slots[s][4] = c.Shared ? 1 : 0;
    TheConsole->SwitchRackConnectState(1, c.Asked);
    EXPECT_EQ(RackTable[1].ConnectState, c.Stored);
    const std::vector<tMsg> sent = Arrived();
    // Full control shows the rack's tallies; leaving isolate starts tallying.
    EXPECT_EQ(Only(sent, 134).empty(), c.Stored != RackConnect::FullControl || !c.Main);
    EXPECT_TRUE(gain->States & 0x80);
    TheConsole->SwitchRackConnectState(1, RackConnect::Isolate);
    EXPECT_EQ(RackTable[1].ConnectState, RackConnect::Isolate);
    EXPECT_FALSE(gain->States & 0x80);
    Arrived();
  }
}

}  // namespace

namespace {

TEST_F(RackTallies, RoutesAreNamedByTheirSocketOrChannelAndLeg) {
  tChannel* st = Input(smStereo);
  st->DataRec.Title = "Keys";
  const int32_t r = int32_t(uint32_t(st->ID()) << 16);
  EXPECT_EQ(TheConsole->FindSocketName(r), "Keys " + BussLegName(smStereo, 0));
  EXPECT_EQ(TheConsole->FindSocketName(r | 1 << 8), "Keys " + BussLegName(smStereo, 1));
  tChannel* mono = Input(smMono);
  mono->DataRec.Title = "Vox";
  EXPECT_EQ(TheConsole->FindSocketName(int32_t(uint32_t(mono->ID()) << 16)), "Vox");
  TheConsole->FindChannelID(0x1C02)->DataRec.Title = "0:Mic 3";
  EXPECT_EQ(TheConsole->FindSocketName(kRack0Input + (2 << 16)), "0:Mic 3");
  // The engine side of the optical loops.
  EXPECT_EQ(TheConsole->FindSocketName(0x20000), "Opto1 eng 1");
  EXPECT_EQ(TheConsole->FindSocketName(0x130000), "Opto2 eng 2");
  // A socket without input is named by its rack.
  RackTable[1].Slots[1][0] = kVideoSocketType;
  tConsole::FindGroup(29)->Name = "Cameras";
  EXPECT_EQ(TheConsole->FindSocketName(InSocket(29, 1)), "1:Cameras");
  EXPECT_EQ(TheConsole->FindSocketName(0x7F0000), "");
}

TEST_F(RackTallies, TheInputSocketUserIsTheFirstUsersModule) {
  tChannel* ch = Input(smMono);
  EXPECT_EQ(TheConsole->InputSocketUser(kRack0Input, 4), 0);
  Change(ch->Module(0)->FindController(0, 0), BitsFloat(kRack0Input + (2 << 16)));
  const tControlID& id = ch->Module(0)->ID;
  const int32_t expected = int32_t(uint32_t(id.Module) | uint32_t(ch->ID()) << 16);
  EXPECT_EQ(TheConsole->InputSocketUser(kRack0Input, 4), expected);
  EXPECT_EQ(TheConsole->InputSocketUser(kRack0Input, 2), 0);
  // Output sockets have no users of this kind.
  EXPECT_EQ(TheConsole->InputSocketUser(kRack0Output, 4), 0);
}

}  // namespace

namespace {

// The socket controllers of rack 1 (a stage rack on MADI port 1) and the
// local rack, as the operator changes them.
class SocketRules : public RackTallies {
protected:
  void SetUp() override {
    RackTallies::SetUp();
    keepOffline = EngineOffline;
    EngineOffline = false;
    ListenToCopiedAudio = false;
  }
  void TearDown() override {
    EngineOffline = keepOffline;
    ListenToCopiedAudio = false;
    ResetModelHooks();
    RackTallies::TearDown();
  }
  static tInputSocketModule* In(int Group, int Index) {
    return InputSocketOf(TheConsole->FindChannelID(uint16_t(Group << 8 | Index)));
  }
  static tOutputSocketModule* Out(int Group, int Index) {
    return OutputSocketOf(TheConsole->FindChannelID(uint16_t(Group << 8 | Index)));
  }
  static tEngineHeader RackHeader(uint8_t Parameter, uint16_t Channel) {
    tEngineHeader h;
    h.Module = kSocketModule;
    h.Parameter = Parameter;
    h.Band = 1;
    h.Channel = Channel;
    return h;
  }
  bool keepOffline = false;
};

// Gains are held to the socket's range and, on the whole-dB sockets, moved
// on in the direction of the change; the engine takes dB, not a factor.
TEST_F(SocketRules, GainsKeepToTheSocketsRange) {
  struct Case {
    uint8_t RackType, Card;
    float From, To, Stored, Sent;
  };
  const Case cases[] = {
      {1, 85, 10, 10.5f, 11, 11}, {1, 85, 11, 10.5f, 10, 10}, {1, 85, 8, 1.5f, 5, 5}, {4, 22, 20, 5, 10, 10},
      {1, 22, 20, 5, 5, 5},       {1, 22, 20, 70, 70, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Card) << " " << c.From << "->" << c.To);
    RackTable[1].RackType = c.RackType;
    RackTable[1].Slots[1][0] = c.Card;
    tInputSocketModule* s = In(29, 0);
    tController* gain = s->GainControl;
    ASSERT_NE(gain, nullptr);
    Change(gain, c.From);
    const std::vector<tMsg> sent = Only(Change(gain, c.To), 134);
    EXPECT_EQ(gain->OutputValue, c.Stored);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (tMsg{kSocketModule, 134, 1, 0, W(c.Sent)}));
  }
}

TEST_F(SocketRules, AReceiveOnlyRackRefusesAndAListedRackIsOnlyMarked) {
  tInputSocketModule* s = In(29, 0);
  tController* gain = s->GainControl;
  Change(gain, 20);
  RackTable[1].Flags = RackFlag::Answers;
  RackTable[1].ConnectState = RackConnect::ReceiveOnly;
  EXPECT_TRUE(Only(Change(gain, 30), 134).empty());
  EXPECT_EQ(gain->OutputValue, 20);
  // A listed rack keeps its own settings: the slot is marked instead, and
  // the gain is at least -4 dB.
  RackTable[1].ConnectState = RackConnect::FullControl;
  RackTable[1].RackType = 24;
  RackTable[1].Slots[1][4] = 0;
  EXPECT_TRUE(Only(Change(gain, -10), 134).empty());
  EXPECT_EQ(gain->OutputValue, -4);
  EXPECT_EQ(RackTable[1].Slots[1][4], 0x40);
}

// A Vessik device's socket values go to the device through its control
// queue: only the latest value of each socket parameter waits, and the
// tick sends them in bursts of two, eleven ticks apart.
TEST_F(SocketRules, AVessikDevicesSocketValuesReachItThroughItsQueueInBursts) {
  InstallIODeviceManager();
  // The manager and its device lists are the program's: they go back as
  // they were however the test ends.
  struct tRestore {
    tIODeviceManager Kept = IODeviceManager;
    ~tRestore() {
      DiscoveredIODevices.reset();
      SessionIODevices.reset();
      IODeviceManager = Kept;
    }
  } restore;
  IODeviceManager.VessikThrottleIntervalCount = 0;
  tRackRec& r = RackTable[1];
  r.RackType = kVessikDevice;
  r.PortType = PortType::MADI;
  r.PortNumber = 0;
  r.EnginePort = 1;
  // The rack's configured device, and the device as it was heard on the
  // port (its discovery and socket report put it on line).
  IODeviceManager.CreateDevice(1)->SetInputSocketTypes(0, 8, 22);
  tIODevice* heard = IODeviceManager.CreateDevice(DiscoveredDeviceList(), kVessikDevice, 0, PortType::MADI);
  heard->fOnLine = true;
  tInputSocketModule* s0 = In(29, 0);
  tInputSocketModule* s1 = In(29, 1);
  tInputSocketModule* s2 = In(29, 2);
  ASSERT_TRUE(s0 && s1 && s2 && s0->GainControl && s1->GainControl && s2->GainControl);
  // The device's control records, as the engine carries them to port 1.
  auto records = [&] {
    EXPECT_TRUE(Settle());
    std::vector<std::array<uint32_t, 2>> v;
    for (const auto& m : engine.arrived)
      if (m.ID() == engineid::Chat) {
        EXPECT_EQ(m.Band() & 0xFF, 1);
        EXPECT_EQ(m.Data(0), 8u << 16 | 14u) << "eight bytes of kind 14";
        v.push_back({m.Data(1), m.Data(2)});
      }
    return v;
  };
  auto gain = [](uint16_t Socket, float dB) {
    return std::array<uint32_t, 2>{uint32_t(Socket) << 16 | 134u << 8, W(dB)};
  };
  for (float dB : {10.0f, 20.0f, 30.0f}) Change(s0->GainControl, dB);
  Change(s1->GainControl, 12);
  Change(s2->GainControl, 6);
  EXPECT_TRUE(records().empty()) << "nothing goes before the tick";
  IODeviceManager.ServiceDeviceQueues();
  EXPECT_EQ(records(), (std::vector<std::array<uint32_t, 2>>{gain(0, 30), gain(1, 12)}));
  for (int tick = 0; tick < 10; ++tick) IODeviceManager.ServiceDeviceQueues();
  EXPECT_TRUE(records().empty()) << "ten ticks between bursts";
  IODeviceManager.ServiceDeviceQueues();
  EXPECT_EQ(records(), (std::vector<std::array<uint32_t, 2>>{gain(2, 6)}));
  // A device that is no longer heard gets nothing.
  heard->fOnLine = false;
  Change(s0->GainControl, 5);
  for (int tick = 0; tick < 12; ++tick) IODeviceManager.ServiceDeviceQueues();
  EXPECT_TRUE(records().empty());
}

// A rack that reports its gain back: until it confirms the gain last sent,
// the older values it reports are not taken.
TEST_F(SocketRules, TheRackConfirmsTheGainItWasSent) {
  RackTable[1].Flags = RackFlag::Answers;
  tInputSocketModule* s = In(29, 0);
  tController* gain = s->GainControl;
  Change(gain, 20);
  EXPECT_TRUE(s->GainTallyPending);
  EXPECT_EQ(s->GainSent, 20);
  ReceiveRackControl(RackHeader(134, 0), W(18));
  EXPECT_EQ(gain->OutputValue, 20);
  EXPECT_TRUE(s->GainTallyPending);
  ReceiveRackControl(RackHeader(134, 0), W(20));
  EXPECT_FALSE(s->GainTallyPending);
  // Now the rack's own changes are followed and not sent back.
  ReceiveRackControl(RackHeader(134, 0), W(25));
  EXPECT_EQ(gain->OutputValue, 25);
  EXPECT_TRUE(Only(Arrived(), 134).empty());
  // Offline, nothing is waited for.
  EngineOffline = true;
  Change(gain, 30);
  EXPECT_FALSE(s->GainTallyPending);
}

TEST_F(SocketRules, PairedConvertersFollowAndLineSwitchesPhantomOff) {
  // The local AES inputs convert in pairs.
  tInputSocketModule* a = In(28, 8);
  tInputSocketModule* b = In(28, 9);
  ASSERT_NE(a->SRCControl, nullptr);
  const std::vector<tMsg> sent = Only(Change(a->SRCControl, 0), 132);
  EXPECT_EQ(sent, (std::vector<tMsg>{{kSocketModule, 132, kLocalIOBand, 8, 1}}));
  EXPECT_EQ(b->SRCControl->OutputValue, 0);
  // A mic/line socket set to line loses its phantom power.
  RackTable[1].Slots[1][0] = 2;
  tInputSocketModule* s = In(29, 1);
  Change(s->LineMicControl, 1);
  Change(s->PhantomControl, 1);
  Change(s->LineMicControl, 0);
  ServiceRTControls();
  const std::vector<tMsg> phantom = Only(Arrived(), 131);
  EXPECT_EQ(s->PhantomControl->OutputValue, 0);
  EXPECT_EQ(phantom, (std::vector<tMsg>{{kSocketModule, 131, 1, 1, 0}}));
}

TEST_F(SocketRules, TheAES42PrePadCarriesItsOwnSum) {
  RackTable[1].Slots[1][0] = 10;
  tInputSocketModule* s = In(29, 3);
  ASSERT_NE(s->AES42PrePadControl, nullptr);
  const std::vector<tMsg> sent = Only(Change(s->AES42PrePadControl, 1), 139);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Band, 1);
  EXPECT_EQ(sent[0].Channel, 3);
  // 05 45 (index and 7) shr 1, 01, value x 64, then the sum of those five.
  EXPECT_EQ(sent[0].Data, 0x01014505u);
  EXPECT_EQ(sent[0].Data1, 0x8Cu << 8 | 0x40u);
}

TEST_F(SocketRules, ListenToCopyWaitsForListenSafe) {
  tInputSocketModule* s = In(28, 0);
  Change(s->ListenSafeControl, 1);
  Change(s->ListenToCopyControl, 1);
  EXPECT_EQ(s->ListenToCopyControl->OutputValue, 0);
  Change(s->ListenSafeControl, 0);
  Change(s->ListenToCopyControl, 1);
  EXPECT_EQ(s->ListenToCopyControl->OutputValue, 1);
}

// Copy audio: the input socket's signal goes to the output socket until a
// channel is routed there.
TEST_F(SocketRules, CopiedAudioLeavesTheOutputWhenAChannelIsRouted) {
  RackTable[1].Slots[9][0] = 1;
  tInputSocketModule* in = In(28, 0);
  tOutputSocketModule* out = Out(79, 0);
  ASSERT_NE(out, nullptr);
  const std::vector<tMsg> sent = Change(in->CopyToRouteControl, BitsFloat(InSocket(79, 0)));
  EXPECT_EQ(out->CopiedToBy, 0x1C00);
  EXPECT_EQ(out->CopiedToStatus(), 1);
  EXPECT_EQ(Only(sent, 1), (std::vector<tMsg>{{kSocketModule, 1, 1, 0, W(1.0f)}}));
  EXPECT_EQ(Only(sent, 0), (std::vector<tMsg>{{kRouteModule, 0, 1, 0, kSocketSignal, kLocalIOBand}}));
  // A routed channel ends the copy on both sides.
  tChannel* ch = Input(smMono);
  Change(out->SourceRouteControl, BitsFloat(int32_t(uint32_t(ch->ID()) << 16)));
  EXPECT_EQ(in->CopyToRouteControl->OutputValue, 0);
  EXPECT_EQ(out->CopiedToBy, 0);
  EXPECT_EQ(out->CopiedToStatus(), 0);
  tEngineHeader src;
  ch->OutputSignalID(src);
  const std::vector<tMsg> routed = Only(Arrived(), 0);
  (void)routed;
  EXPECT_EQ(FloatBits(out->SourceRouteControl->OutputValue), int32_t(uint32_t(ch->ID()) << 16));
}

// The channel that feeds an output socket shows the socket's settings.
TEST_F(SocketRules, TheFeedingChannelShowsTheOutputSettings) {
  RackTable[1].Slots[9][0] = 1;
  tChannel* ch = Input(smMono);
  tOutputSocketModule* out = Out(79, 2);
  Change(out->SourceRouteControl, BitsFloat(int32_t(uint32_t(ch->ID()) << 16)));
  const std::vector<tMsg> sent = Only(Change(out->PadControl, 1), 144);
  EXPECT_EQ(sent, (std::vector<tMsg>{{kSocketModule, 144, 1, 2, 0}}));
  tModule* routing = ch->FindModule(mtOutputRouting, 0);
  ASSERT_NE(routing, nullptr);
  EXPECT_EQ(routing->FindController(0, 144)->OutputValue, 1);
}

}  // namespace

namespace {

// A mixer card in card slot 0 as rack 2.
class AMMSockets : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    ClearRackTable();
    RackTable[2].RackType = 53;
    RackTable[2].EnginePort = 32;
    RackTable[2].ConnectState = RackConnect::FullControl;
    for (int s = 1; s <= 16; ++s) RackTable[2].Slots[s][0] = 53;
    {
      // The mixer rack above stays through the build.
      tKeepTestRacks keepRacks;
      BuildConsole();
    }
    ModelScreenHooks.SendAMMGroup = [this](int rack, int channel, int group) {
      groups.push_back(rack * 10000 + channel * 100 + group);
    };
  }
  void TearDown() override {
    ClearRackTable();
    ModuleEngine::TearDown();
  }
  std::vector<int> groups;
};

TEST_F(AMMSockets, ABypassedInputGivesItsUsersTheMixersFeed) {
  auto* amm = dynamic_cast<tAMMInputSocketModule*>(InputSocketOf(TheConsole->FindChannelID(0x1E03)));
  ASSERT_NE(amm, nullptr);
  tChannel* feed = Input(smMono, 0);
  tChannel* user = Input(smMono, 1);
  Change(OutputSocketOf(TheConsole->FindChannelID(0x5003))->SourceRouteControl,
         BitsFloat(int32_t(uint32_t(feed->ID()) << 16)));
  tEngineHeader own, fed;
  tEngineHeader h;
  // Never discovered on the card: the mixer's own signal.
  EXPECT_FALSE(amm->GetBypassed());
  std::vector<tMsg> sent = Only(Change(user->Module(0)->FindController(0, 0), BitsFloat(0x1E030000)), 0);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().Data1, uint32_t(3) << 16 | 32);
  // The route is kept: the mixer's input took its user.
  EXPECT_EQ(FloatBits(user->Module(0)->FindController(0, 0)->OutputValue), 0x1E030000);
  EXPECT_EQ(amm->UserCount, 1);
  // Discovered with group 0: bypassed, the users take the feed, the card
  // hears group 0.
  amm->Discovered = true;
  amm->Bypassed = false;
  amm->ProcessOutput(amm->ABGroupControl);
  EXPECT_TRUE(amm->Bypassed);
  EXPECT_EQ(groups, std::vector<int>{20300});
  feed->OutputSignalID(fed);
  amm->ResultSignalID(h);
  EXPECT_EQ(h, fed);
  sent = Only(Arrived(), 0);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().Data1, uint32_t(fed.Channel) << 16 | fed.Band);
  (void)own;
}

}  // namespace

namespace {

// The socket group lists and the racks of a new console.
TEST_F(RackTallies, DefaultSocketGroupsAndRacksFollowTheSampleRate) {
  const float keepRate = ConsoleRec.SampleFrequency;
  ConsoleRec.SampleFrequency = 48000;
  tConsole::BuildSocketGroups(true);
  ASSERT_EQ(InputSocketGroups.Count(), 11 + 64);
  ASSERT_EQ(OutputSocketGroups.Count(), 6 + 64);
  EXPECT_EQ(InputSocketGroups.Lines[0], (std::pair<std::string, uint32_t>{"Misc", 0x1B00}));
  EXPECT_EQ(InputSocketGroups.Lines[10], (std::pair<std::string, uint32_t>{"Local aes", 0x1C08}));
  EXPECT_EQ(OutputSocketGroups.Lines[4], (std::pair<std::string, uint32_t>{"Local line", 0x4E00}));
  // Rack 1's mic cards and line outputs name their blocks.
  EXPECT_EQ(InputSocketGroups.Lines[11], (std::pair<std::string, uint32_t>{"Mic 1-8", 0x1D00}));
  EXPECT_EQ(OutputSocketGroups.Lines[6], (std::pair<std::string, uint32_t>{"Line 1-8", 0x4F00}));
  struct Rack {
    uint8_t Type, Port, Mode, State, Flags;
    bool Shared;
  };
  const Rack low[] = {{0, 11, 16, 2, 0, false}, {2, 1, 57, 2, 0x40, true}, {2, 3, 57, 2, 0x40, true},
                      {2, 5, 57, 2, 0x40, true}, {26, 7, 57, 2, 0x40, false}};
  for (int r = 0; r <= 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(RackTable[r].RackType, low[r].Type);
    EXPECT_EQ(RackTable[r].EnginePort, low[r].Port);
    EXPECT_EQ(RackTable[r].ChannelMode, low[r].Mode);
    EXPECT_EQ(RackTable[r].ConnectState, low[r].State);
    EXPECT_EQ(RackTable[r].Flags & 0xE0, low[r].Flags);
    EXPECT_EQ(bool(RackTable[r].Slots[1][4] & 1), low[r].Shared);
  }
  EXPECT_EQ(RackTable[4].Slots[7][0], 27);
  EXPECT_EQ(RackTable[2].Slots[6][0], 7);
  // High rates: two 64-channel MADI racks, each over two ports.
  ConsoleRec.SampleFrequency = 96000;
  RackTable[3].ConnectState = RackConnect::ReceiveOnly;
  RackTable[6].RackType = 1;
  RackTable[6].EnginePort = 9;
  tConsole::BuildSocketGroups(true);
  EXPECT_EQ(RackTable[1].RackType, 2);
  EXPECT_EQ(RackTable[1].Flags & 0x60, 0x20);
  EXPECT_EQ(RackTable[3].RackType, 33);
  EXPECT_EQ(RackTable[3].ChannelMode, 64);
  EXPECT_EQ(RackTable[3].Flags & 0xE0, 0xA0);
  EXPECT_EQ(RackTable[3].Slots[16][0], 33);
  EXPECT_EQ(RackTable[3].ConnectState, RackConnect::ReceiveOnly);
  EXPECT_FALSE(RackTable[3].Slots[1][4] & 1);
  EXPECT_EQ(RackTable[6].RackType, 0);
  EXPECT_EQ(RackTable[6].EnginePort, 0);
  ConsoleRec.SampleFrequency = keepRate;
}

TEST_F(RackTallies, ARackPortAddsItsBlocksAndKeepsThemWhenRemoved) {
  tConsole::BuildSocketGroups(false);
  RackTable[9].RackType = 1;
  RackTable[9].ChannelMode = 24;
  for (int s = 1; s <= 3; ++s) RackTable[9].Slots[s][0] = 22;
  for (int s = 9; s <= 11; ++s) RackTable[9].Slots[s][0] = 1;
  const int inputs = InputSocketGroups.Count(), outputs = OutputSocketGroups.Count();
  TheConsole->AddSocketPort(9);
  ASSERT_EQ(InputSocketGroups.Count(), inputs + 3);
  EXPECT_EQ(OutputSocketGroups.Count(), outputs + 3);
  const int at = InputSocketGroups.FindSocketGroup(37);
  EXPECT_EQ(InputSocketGroups.Lines[size_t(at)], (std::pair<std::string, uint32_t>{"Mic 1-8", 0x2500}));
  EXPECT_EQ(InputSocketGroups.Lines[size_t(at + 2)], (std::pair<std::string, uint32_t>{"Mic 17-24", 0x2510}));
  // The rack's blocks keep their places among the other racks'.
  EXPECT_EQ(InputSocketGroups.Lines[size_t(at - 1)].second >> 8, 36u);
  TheConsole->RemoveSocketPort(9);
  EXPECT_EQ(InputSocketGroups.Count(), inputs + 3);
  EXPECT_EQ(InputSocketGroups.Lines[size_t(at)].first, "");
  TheConsole->AddSocketPort(9);
  EXPECT_EQ(InputSocketGroups.Count(), inputs + 3);
  EXPECT_EQ(InputSocketGroups.Lines[size_t(at + 1)].first, "Mic 9-16");
}

TEST_F(RackTallies, USBSocketGroupsGrowAndShrinkOnce) {
  // Rack 5 has no socket channels in this console; its lists hold only its
  // first three blocks.
  tConsole::BuildSocketGroups(false);
  TheConsole->SetAllSocketGroups();
  RackTable[5].RackType = 39;
  for (int s = 1; s <= 16; ++s) RackTable[5].Slots[s][0] = 39;
  for (auto* list : {&InputSocketGroups, &OutputSocketGroups})
    std::erase_if(list->Lines, [](const auto& l) {
      const uint32_t g = l.second >> 8 & 0xFF;
      return (g == 33 || g == 83) && (l.second & 0xFF) >= 24;
    });
  const int inputs = InputSocketGroups.Count(), outputs = OutputSocketGroups.Count();
  tChannel* probe = Input(smMono);
  const int32_t index = probe->DataRec.SocketGroupIndex;
  auto renumbered = [&] {
    const bool again = probe->DataRec.SocketGroupIndex != -7;
    probe->DataRec.SocketGroupIndex = -7;
    return again;
  };
  renumbered();
  TheConsole->SetUSBSocketGroups(5, 48);
  EXPECT_EQ(InputSocketGroups.Count(), inputs + 3);
  EXPECT_EQ(OutputSocketGroups.Count(), outputs + 3);
  EXPECT_EQ(InputSocketGroups.Lines.back(), (std::pair<std::string, uint32_t>{"USB 41-48", 33 << 8 | 40}));
  EXPECT_TRUE(renumbered());
  TheConsole->SetUSBSocketGroups(5, 48);
  EXPECT_FALSE(renumbered());
  TheConsole->SetUSBSocketGroups(5, 24);
  EXPECT_EQ(InputSocketGroups.Count(), inputs);
  EXPECT_EQ(OutputSocketGroups.Count(), outputs);
  EXPECT_TRUE(renumbered());
  TheConsole->SetUSBSocketGroups(5, 24);
  TheConsole->SetUSBSocketGroups(5, 32);
  EXPECT_FALSE(renumbered());
  probe->DataRec.SocketGroupIndex = index;
}

}  // namespace

namespace {

TEST_F(SocketRules, UnroutingASocketFreesItsUsersAndItsFeeds) {
  tChannel* mono = Input(smMono);
  tChannel* st = Input(smStereo);
  Change(mono->Module(0)->FindController(0, 0), BitsFloat(InSocket(28, 2)));
  Change(st->Module(0)->FindController(0, 0), BitsFloat(InSocket(28, 4)));
  int monitoring = 0;
  ModelScreenHooks.ClearSourceRoutes = [&](uint16_t) { ++monitoring; return false; };
  ModelScreenHooks.ClearSpeakerRoutes = [&](uint16_t) { ++monitoring; return false; };
  EXPECT_TRUE(TheConsole->UnrouteAllUsing(0x1C02, true, false, false, false));
  EXPECT_EQ(mono->Module(0)->FindController(0, 0)->OutputValue, 0);
  EXPECT_EQ(In(28, 2)->UserCount, 0);
  EXPECT_EQ(FloatBits(st->Module(0)->FindController(0, 0)->OutputValue), InSocket(28, 4));
  EXPECT_EQ(monitoring, 0);
  // A channel that feeds an output socket: its output module drops it.
  tOutputSocketModule* out = Out(78, 8);
  Change(out->SourceRouteControl, BitsFloat(int32_t(uint32_t(st->ID()) << 16)));
  ASSERT_EQ(st->DataRec.OutputSockets->Count(), 1);
  EXPECT_TRUE(TheConsole->UnrouteAllUsing(0x4E08, false, true, false, false));
  EXPECT_EQ(st->DataRec.OutputSockets->Count(), 0);
  EXPECT_EQ(monitoring, 0);
  // Nothing left: the monitoring is asked.
  EXPECT_FALSE(TheConsole->UnrouteAllUsing(0x1C02, true, true, true, false));
  EXPECT_EQ(monitoring, 2);
}

TEST_F(SocketRules, OutputGainsGoAgainToTheGroupsAsked) {
  tChannel* ch = Input(smMono);
  Change(Out(78, 8)->SourceRouteControl, BitsFloat(int32_t(uint32_t(ch->ID()) << 16)));
  Arrived();
  // The level of the socket the channel feeds.
  auto socketLevels = [](const std::vector<tMsg>& v) {
    std::vector<tMsg> r;
    for (const tMsg& m : Only(v, 1))
      if (m.Module == kRouteModule && m.Band == kLocalIOBand && m.Channel == 8) r.push_back(m);
    return r;
  };
  tSet256 groups;
  groups.set(79);
  TheConsole->ResendOutputGains(groups);
  EXPECT_TRUE(socketLevels(Arrived()).empty());
  groups.set(78);
  TheConsole->ResendOutputGains(groups);
  EXPECT_EQ(socketLevels(Arrived()).size(), 1u);
}

TEST_F(SocketRules, AnHDSDICardGetsItsSettingsOnlyFromTheConsoleInControl) {
  RackTable[1].Slots[2][0] = 11;
  RackTable[1].DeviceData.SlotData[1] = 11 << 8;
  std::vector<int> sent, reset;
  ModelScreenHooks.SendHDSDISettings = [&](int r, int s) { sent.push_back(r * 100 + s); };
  ModelScreenHooks.ResetHDSDISettings = [&](int r, int s) { reset.push_back(r * 100 + s); };
  struct Case {
    bool Main;
    uint8_t State;
    int Sent, Reset;
  };
  const Case cases[] = {{true, 2, 1, 0}, {false, 2, 0, 1}, {true, 1, 0, 1}, {true, 0, 0, 0}};
  for (const Case& c : cases) {
    sent.clear();
    reset.clear();
    IsMainConsole = c.Main;
    RackTable[1].ConnectState = c.State;
    TheConsole->ExchangeCardTallys(1, 2);
    EXPECT_EQ(sent, c.Sent ? std::vector<int>{101} : std::vector<int>{});
    EXPECT_EQ(reset, c.Reset ? std::vector<int>{101} : std::vector<int>{});
  }
  // A card that is not really there is left alone.
  RackTable[1].DeviceData.SlotData[1] = 0;
  reset.clear();
  TheConsole->ExchangeCardTallys(1, 2);
  EXPECT_TRUE(reset.empty());
}

}  // namespace

namespace {

// Overs reported by the engine open the Signals Over panel once the alert
// is wanted, and the open panel hears of each socket.
TEST_F(SocketRules, OversOpenTheSignalsOverPanel) {
  int shown = 0;
  bool open = false;
  std::vector<uint16_t> updated;
  bool starting = false;
  ModelScreenHooks.SignalsOverPanelOpen = [&] { return open; };
  ModelScreenHooks.ShowSignalsOverPanel = [&] {
    ++shown;
    open = true;
  };
  ModelScreenHooks.UpdateSignalsOverPanel = [&](uint16_t s) { updated.push_back(s); };
  ModelConsoleHooks.SessionStarting = [&] { return starting; };
  const bool keepAlerts = SignalOverAlerts;
  const int keepHold = OverHoldOff;
  tEngineHeader h;
  h.Band = kLocalIOBand;
  h.Channel = 3;
  struct Case {
    bool Alerts, Starting;
    int Hold;
    int Shown;
  };
  for (const Case& c : {Case{false, false, 0, 0}, Case{true, true, 0, 0}, Case{true, false, 5, 0}, Case{true, false, 0, 1}}) {
    SignalOverAlerts = c.Alerts;
    starting = c.Starting;
    OverHoldOff = c.Hold;
    open = false;
    shown = 0;
    updated.clear();
    ReceiveInputOvers(h, 1);
    EXPECT_EQ(shown, c.Shown);
    EXPECT_EQ(updated, c.Shown ? std::vector<uint16_t>{0x1C03} : std::vector<uint16_t>{});
  }
  EXPECT_EQ(In(28, 3)->OverControl->OutputValue, 1);
  // The open panel hears the over go; no second panel.
  ReceiveInputOvers(h, 0);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(updated.back(), 0x1C03);
  // The internal sockets have no overs to show.
  updated.clear();
  TheConsole->SignalOver(0x1B05, true);
  EXPECT_TRUE(updated.empty());
  SignalOverAlerts = keepAlerts;
  OverHoldOff = keepHold;
}

// On a console that is not the main one, a rack that comes on line starts
// tallying half a second after its tallies went, from the tick.
TEST_F(SocketRules, ARackComingOnLineAtTheSecondConsoleStartsTallyingLater) {
  IsMainConsole = false;
  tIODeviceData report;
  report.AssemblyDate.Day = 1;
  report.AssemblyDate.Month = 2;
  report.AssemblyDate.Year = 0x2020;
  report.RackType = 1;
  tController* gain = In(29, 0)->GainControl;
  const uint32_t before = sys::GetTickCount();
  ReceiveRackDeviceData(1, report);
  const uint32_t after = sys::GetTickCount();
  EXPECT_FALSE(gain->States & 0x80);
  ServiceRackRestarts(before + 400);
  EXPECT_FALSE(gain->States & 0x80);
  ServiceRackRestarts(after + 500);
  EXPECT_TRUE(gain->States & 0x80);
  // Going before its time cancels the start.
  ReceiveRackDeviceData(1, tIODeviceData());
  ReceiveRackDeviceData(1, report);
  ReceiveRackDeviceData(1, tIODeviceData());
  ServiceRackRestarts(sys::GetTickCount() + 1000);
  EXPECT_FALSE(gain->States & 0x80);
  // A newly reported HD-SDI card exchanges its tallies.
  int exchanged = 0;
  ModelScreenHooks.ResetHDSDISettings = [&](int, int) { ++exchanged; };
  RackTable[1].Slots[3][0] = 11;
  report.SlotData[2] = 11 << 8;
  ReceiveRackDeviceData(1, report);
  EXPECT_EQ(exchanged, 1);
  ReceiveRackDeviceData(1, report);
  EXPECT_EQ(exchanged, 1);
  // The rack goes again, and with it the start it is still waiting for: a
  // start left pending would fire in whatever runs next.
  ReceiveRackDeviceData(1, tIODeviceData());
}

}  // namespace

namespace {

// A rack behind a card slot takes its set-up through the slot's card, not
// the engine's rack messages.
TEST_F(RackTallies, ACardSlotRackTakesItsTransmitModeFromTheCard) {
  ASSERT_EQ(KCISlots[0], nullptr);
  KCISlots[0] = new tKCISlot(0);
  struct Restore {
    ~Restore() {
      delete KCISlots[0];
      KCISlots[0] = nullptr;
    }
  } restore;
  struct Case {
    uint8_t Type, Mode, Flags;
    float Rate;
    tMADITransmitMode Expected;
    uint8_t FlagsAfter;
  };
  const Case cases[] = {
      {1, 57, 0, 48000, KelvControl, 0},
      {25, 64, 0, 48000, madi48k, 0},
      // A card that cannot convert the rate marks the rack for high rates.
      {25, 64, 0, 96000, madi96kSmux, RackFlag::HighRate},
      {25, 64, RackFlag::KeepLowRate, 96000, madi96kHispeed, RackFlag::KeepLowRate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Type) * 1000 + int(c.Rate / 1000));
    ConsoleSampleFrequency = c.Rate;
    RackTable[1].RackType = c.Type;
    RackTable[1].ChannelMode = c.Mode;
    RackTable[1].Flags = c.Flags;
    RackTable[1].EnginePort = 32;
    KCISlots[0]->MADITransmitMode = madi96kHispeed;
    if (c.Expected == madi96kHispeed) KCISlots[0]->MADITransmitMode = madi48k;
    TheConsole->InitialiseRack(1);
    EXPECT_EQ(KCISlots[0]->MADITransmitMode, c.Expected);
    EXPECT_EQ(RackTable[1].Flags, c.FlagsAfter);
    // Nothing of it goes to the engine's rack messages.
    EXPECT_TRUE(Only(Arrived(), 27).empty());
  }
}

}  // namespace

namespace {

TEST_F(SocketRules, ANewConnectStateStopsWaitingForTheGain) {
  RackTable[1].Flags = RackFlag::Answers;
  tInputSocketModule* s = In(29, 0);
  Change(s->GainControl, 20);
  ASSERT_TRUE(s->GainTallyPending);
  TheConsole->SwitchRackConnectState(1, RackConnect::FullControl);
  EXPECT_FALSE(s->GainTallyPending);
}

// The outputs of a rack with disable switches: a switch disables its
// partner sockets, and its own name is shown again.
TEST_F(SocketRules, ASocketDisableSwitchesItsPartners) {
  RackTable[1].RackType = 11;
  for (int s = 9; s <= 12; ++s) RackTable[1].Slots[s][0] = 1;
  tOutputSocketModule* five = Out(79, 5);
  ASSERT_NE(five->SocketDisableControl, nullptr);
  Out(79, 24)->SocketDisableControl->OutputValue = 1;
  Out(79, 25)->SocketDisableControl->OutputValue = 1;
  Out(79, 26)->SocketDisableControl->OutputValue = 1;
  Change(five->SocketDisableControl, 1);
  EXPECT_EQ(Out(79, 24)->SocketDisableControl->OutputValue, 0);
  EXPECT_EQ(Out(79, 25)->SocketDisableControl->OutputValue, 0);
  EXPECT_EQ(Out(79, 26)->SocketDisableControl->OutputValue, 1);
  // From a partner back: 26 is the partner of 11's pair.
  Change(Out(79, 26)->SocketDisableControl, 0);
  EXPECT_EQ(Out(79, 11)->SocketDisableControl->OutputValue, 1);
  // Sockets from 24 start disabled on such a rack.
  Out(79, 30)->SetDefaultKzSocketDisabled();
  EXPECT_EQ(Out(79, 30)->SocketDisableControl->OutputValue, 1);
  Out(79, 3)->SetDefaultKzSocketDisabled();
  EXPECT_EQ(Out(79, 3)->SocketDisableControl->OutputValue, 0);
}

TEST_F(SocketRules, OutputRatesFollowTheRackType) {
  RackTable[1].RackType = 5;
  RackTable[1].Slots[9][0] = 3;  // AES outputs
  tOutputSocketModule* out = Out(79, 2);
  ASSERT_NE(out->SRControl, nullptr);
  // Exactly 1 goes to the engine as the rate code 11.
  EXPECT_EQ(Only(Change(out->SRControl, 1), 147), (std::vector<tMsg>{{kSocketModule, 147, 1, 2, 11}}));
  // An AES output takes no rate of 4 or more; the pair follows.
  Change(out->SRControl, 5);
  EXPECT_EQ(out->SRControl->OutputValue, 0);
  EXPECT_EQ(Out(79, 3)->SRControl->OutputValue, 0);
  Change(out->SRControl, 2);
  EXPECT_EQ(Out(79, 3)->SRControl->OutputValue, 2);
}

}  // namespace

namespace {

TEST_F(AMMSockets, TheCardComingOnLineDiscoversEveryInput) {
  TheConsole->NotifyKCIAMMOnline(2);
  const tGroup* inputs = tConsole::FindGroup(30);
  ASSERT_NE(inputs, nullptr);
  for (int32_t i = 0; i < inputs->Count(); ++i)
    EXPECT_TRUE(dynamic_cast<tAMMInputSocketModule*>(InputSocketOf(inputs->Channel(i)))->Discovered) << i;
  // Every input tells the card its group: 0, bypassed, since none is set.
  EXPECT_EQ(groups.size(), size_t(inputs->Count()));
  EXPECT_EQ(groups.front(), 20000);
  // Another rack type is not a mixer.
  groups.clear();
  RackTable[2].RackType = 1;
  TheConsole->NotifyKCIAMMOnline(2);
  EXPECT_TRUE(groups.empty());
}

}  // namespace

namespace {

// An interface box with its network card: tallying on sends the channel
// names and asks for the box's; a connect change asks again.
TEST_F(RackTallies, AnInterfaceBoxExchangesItsChannelNames) {
  std::vector<std::string> told;
  ModelScreenHooks.SendChannelNamesToCards = [&](int r) { told.push_back("names to " + std::to_string(r)); };
  ModelScreenHooks.RequestBoxChannelNames = [&](int r) { told.push_back("names of " + std::to_string(r)); };
  ModelScreenHooks.RequestBoxStatus = [&](int r) { told.push_back("status of " + std::to_string(r)); };
  RackTable[1].RackType = 8;
  RackTable[1].Slots[9][0] = 34;
  TheConsole->SwitchRackTallying(1, true);
  EXPECT_EQ(told, (std::vector<std::string>{"names to 1", "names of 1", "status of 1"}));
  told.clear();
  TheConsole->SwitchRackTallying(1, false);
  EXPECT_TRUE(told.empty());
  // A connect change that neither starts nor stops tallying.
  RackTable[1].Slots[1][0] = 34;
  RackTable[1].ConnectState = RackConnect::ReceiveOnly;
  TheConsole->SwitchRackConnectState(1, RackConnect::FullControl);
  EXPECT_EQ(told, (std::vector<std::string>{"names of 1", "status of 1"}));
  told.clear();
  RackTable[1].RackType = 1;
  TheConsole->SwitchRackConnectState(1, RackConnect::ReceiveOnly);
  EXPECT_TRUE(told.empty());
  ResetModelHooks();
}

}  // namespace
