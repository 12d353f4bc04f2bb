// The video link module against the engine simulator with a video switcher
// behind it: the commands each control gives, and the rule that a command
// is repeated every fifth service run (200 ms) until the switcher
// acknowledges it, with the commands behind it waiting their turn.
#include "ModuleEngineFixture.h"

#include "core/model/Group.h"
#include "core/modules/ModuleSupport.h"
#include "core/engine/EngineHooks.h"
#include "core/model/RackTable.h"
#include "platform/sys/Sys.h"
#include "tools/sim/video/VideoSwitcherSim.h"
#include "links/io/Optocore.h"
#include "links/metering/Metering.h"

using namespace moduletest;
using videosim::VideoCommand;

namespace videosim {
inline std::ostream& operator<<(std::ostream& os, const VideoCommand& c) {
  return os << "{cmd " << unsigned(c.Command) << " ch " << c.Channel << " data " << int32_t(c.Data) << "}";
}
}  // namespace videosim

namespace {

class VideoLink : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    // The switcher's answers reach the module through the dispatcher, as
    // the main form connects it at start.
    InstallReceiveDispatcher();
    BuildConsole();
    LastScreenSourceSent = 0;
    tGroup* g = tGroup::Create(TheConsole, cgVideoLinks, 3, "", "");
    TheConsole->Add(g);
    for (int32_t i = 0; i < g->Count(); ++i) g->Channel(i)->CreateModules();
    for (int k = 0; k < 3; ++k) ASSERT_NE(VideoLinkModules[size_t(k)], nullptr);
    Arrived();
    Pump();
  }
  void TearDown() override {
    // The modules go with the console; the queue must not outlive them.
    ModuleEngine::TearDown();
    for (auto* m : VideoLinkModules) EXPECT_EQ(m, nullptr);
  }

  tVideoLinkModule* Link(int k) { return VideoLinkModules[size_t(k)]; }
  tController* Control(int k, uint8_t p) { return Link(k)->FindController(0, p); }

  // The switcher reads what arrived and acknowledges at the switcher's
  // time; gives the number of acknowledgements it sent.
  int Pump() {
    EXPECT_TRUE(Settle());
    return switcher.Pump(now);
  }
  // The console takes in what came back until Done holds.
  template <class F>
  bool Dispatch(F Done) {
    return sys::RunUntil(
        [&] {
          Engine_ServiceReceive();
          return Done();
        },
        5000);
  }
  const tEngineHeader& Waiting() { return Link(0)->HeaderWaitingAck; }
  bool Idle() { return Waiting().IsZero(); }
  bool WaitsFor(uint8_t Command, uint32_t Data) {
    return Waiting().Parameter == Command && Link(0)->DataWaitingAck == Data;
  }

  // Commands that reached the switcher since the last look.
  std::vector<VideoCommand> NewCommands() {
    auto all = switcher.Commands();
    std::vector<VideoCommand> r(all.begin() + std::ptrdiff_t(seen_), all.end());
    seen_ = all.size();
    return r;
  }
  // One service run of the main loop (every 40 ms).
  int Service(int runs = 1) {
    for (int i = 0; i < runs; ++i) tVideoLinkModule::ServiceCommands();
    now += 40ull * uint64_t(runs);
    return Pump();
  }

  videosim::TVideoSwitcherSim switcher{engine.sim};
  uint64_t now = 0;
  size_t seen_ = 0;
};

}  // namespace

TEST_F(VideoLink, ACommandIsRepeatedEveryFifthRunUntilAcknowledged) {
  switcher.DropNext(2);
  Change(Control(0, 5), 1);  // camera mirror
  Pump();
  EXPECT_EQ(NewCommands(), (std::vector<VideoCommand>{{5, 0, 1}}));
  // Four runs (160 ms) pass quietly; the fifth repeats the command.
  EXPECT_EQ(Service(4), 0);
  EXPECT_TRUE(NewCommands().empty());
  Service();
  EXPECT_EQ(NewCommands(), (std::vector<VideoCommand>{{5, 0, 1}}));
  Service(5);
  EXPECT_EQ(NewCommands(), (std::vector<VideoCommand>{{5, 0, 1}}));
  EXPECT_TRUE(WaitsFor(5, 1));
  // The third copy is acknowledged: the repeats stop.
  Service(5);
  EXPECT_EQ(NewCommands(), (std::vector<VideoCommand>{{5, 0, 1}}));
  ASSERT_TRUE(Dispatch([&] { return Idle(); }));
  EXPECT_EQ(Link(0)->AckWaitCount, 0);
  Service(20);
  EXPECT_TRUE(NewCommands().empty());
}

TEST_F(VideoLink, CommandsBehindAWaitingOneGoOnlyAfterItsAcknowledge) {
  switcher.DelayNext(1, 100);
  Change(Control(0, 4), 0);  // camera format off: data 1
  Change(Control(0, 4), 1);  // and on again: data 0
  Change(Control(0, 5), 1);
  Pump();
  EXPECT_EQ(NewCommands(), (std::vector<VideoCommand>{{4, 0, 1}}));
  EXPECT_TRUE(WaitsFor(4, 1));
  // The held acknowledgement arrives before the repeat is due: the next
  // command goes, then the one after it on its own acknowledge.
  now += 100;
  EXPECT_EQ(Pump(), 1);
  ASSERT_TRUE(Dispatch([&] { return WaitsFor(4, 0); }));
  Pump();
  ASSERT_TRUE(Dispatch([&] { return WaitsFor(5, 1); }));
  Pump();
  ASSERT_TRUE(Dispatch([&] { return Idle(); }));
  EXPECT_EQ(NewCommands(), (std::vector<VideoCommand>{{4, 0, 0}, {5, 0, 1}}));
}

TEST_F(VideoLink, ALateAcknowledgeOfARepeatDoesNotReleaseTheNextCommand) {
  // The first copy's acknowledgement is held so long that the command is
  // repeated; the repeat is acknowledged at once and the second command
  // goes. The late acknowledgement names the first command, not the
  // second, which must go on waiting and repeating.
  switcher.DelayNext(1, 1000);
  Change(Control(0, 4), 0);
  Change(Control(0, 5), 1);
  Pump();
  Service(5);
  ASSERT_TRUE(Dispatch([&] { return WaitsFor(5, 1); }));
  const int32_t count = Link(0)->AckWaitCount;
  tVideoLinkModule::ReceiveAcknowledge(tVideoLinkModule::CommandHeader(4), 1);
  EXPECT_TRUE(WaitsFor(5, 1));
  EXPECT_EQ(Link(0)->AckWaitCount, count);
  // The same through the switcher: the second command's own
  // acknowledgement is lost, the late one arrives, and the second command
  // is still repeated until it is acknowledged.
  switcher.DropNext(1);
  Pump();
  now += 1000;
  EXPECT_EQ(Pump(), 1);
  Service(5);
  ASSERT_TRUE(Dispatch([&] { return Idle(); }));
  Pump();
  EXPECT_EQ(NewCommands(), (std::vector<VideoCommand>{{4, 0, 1}, {4, 0, 1}, {5, 0, 1}, {5, 0, 1}}));
}

TEST_F(VideoLink, CameraFormatIsSentInvertedAndExternalOutputNamesTheSource) {
  Change(Control(0, 4), 0);
  Pump();
  ASSERT_TRUE(Dispatch([&] { return Idle(); }));
  Change(Control(0, 4), 1);
  Pump();
  ASSERT_TRUE(Dispatch([&] { return Idle(); }));
  const std::pair<int32_t, uint32_t> routes[] = {
      {int32_t(0x13000000), 4}, {int32_t(0x13010000), 2}, {int32_t(0x13020000), 3},
      {int32_t(0x01000000), 1}, {0, 0}};
  for (auto [route, data] : routes) {
    Change(Control(0, 254), modsupport::RouteValue(route));
    Pump();
    ASSERT_TRUE(Dispatch([&] { return Idle(); })) << std::hex << route;
  }
  EXPECT_EQ(NewCommands(), (std::vector<VideoCommand>{{4, 0, 1}, {4, 0, 0}, {7, 0, 4}, {7, 0, 2}, {7, 0, 3},
                                                      {7, 0, 1}, {7, 0, 0}}));
}

TEST_F(VideoLink, AScreenSwitchTakesTheScreenOnlyWithASourceNamed) {
  // Without a source the switch springs back and nothing is sent.
  Change(Control(2, 6), 1);
  Pump();
  EXPECT_EQ(Control(2, 6)->OutputValue, 0);
  EXPECT_TRUE(NewCommands().empty());
  // With video link channel 1 named, it takes the screen from the others.
  Change(Control(0, 3), 1);  // screen self
  Pump();
  ASSERT_TRUE(Dispatch([&] { return Idle(); }));
  Change(Control(0, 6), 1);
  Pump();
  ASSERT_TRUE(Dispatch([&] { return Idle(); }));
  NewCommands();
  Change(Control(2, 0), modsupport::RouteValue(int32_t(0x13010000)));
  Change(Control(2, 6), 1);
  Pump();
  ASSERT_TRUE(Dispatch([&] { return Idle(); }));
  EXPECT_EQ(NewCommands(), (std::vector<VideoCommand>{{6, 0, 2}}));
  EXPECT_EQ(Control(2, 6)->OutputValue, 1);
  EXPECT_EQ(Control(0, 6)->OutputValue, 0);
  EXPECT_EQ(Control(0, 3)->OutputValue, 0);
  // The same source again sends nothing.
  Change(Control(2, 0), modsupport::RouteValue(int32_t(0x13010000)));
  Pump();
  EXPECT_TRUE(NewCommands().empty());
}

TEST_F(VideoLink, OnlyOneChannelDrivesTheNetworkOutput) {
  Change(Control(1, 2), 1);
  Pump();
  ASSERT_TRUE(Dispatch([&] { return Idle(); }));
  EXPECT_TRUE(Link(1)->NetOutputConnected);
  Change(Control(2, 2), 1);
  Pump();
  ASSERT_TRUE(Dispatch([&] { return Idle(); }));
  EXPECT_EQ(Control(1, 2)->OutputValue, 0);
  Change(Control(2, 2), 0);
  Pump();
  ASSERT_TRUE(Dispatch([&] { return Idle(); }));
  EXPECT_EQ(NewCommands(), (std::vector<VideoCommand>{{2, 0, 1}, {2, 0, 2}, {2, 0, uint32_t(-1)}}));
}

namespace {

// The video link device's output reaches the network through the video
// card of every rack that carries one: each of the card's eight channels
// takes the device's output and opens at unity.
TEST_F(VideoLink, TheNetworkOutputFeedsTheVideoCardOfEveryVideoRack) {
  ClearRackTable();
  RackTable[1].RackType = 29;
  RackTable[1].EnginePort = 1;
  RackTable[1].ChannelMode = 57;
  RackTable[1].Slots[9][0] = 27;
  RackTable[2].RackType = 26;
  RackTable[2].EnginePort = 2;
  RackTable[2].ChannelMode = 57;
  RackTable[2].Slots[11][0] = 27;
  RackTable[3].RackType = 2;  // no video card type
  RackTable[3].Slots[9][0] = 27;
  EXPECT_EQ(VideoLinkOutputSockets(), (std::vector<int>{79 * 256, 80 * 256 + 16}));
  std::vector<tEngineHeader> cards;
  for (int socket : VideoLinkOutputSockets()) {
    tChannel* ch = TheConsole->FindChannelID(uint16_t(socket));
    ASSERT_NE(ch, nullptr) << socket;
    tEngineHeader h;
    ch->Module(0)->GetEngineHeader(tControlID(0, mtOutputSocket, 0, uint8_t(socket), uint8_t(socket >> 8)), 0, h);
    ASSERT_FALSE(h.IsZero()) << socket;
    cards.push_back(h);
  }
  const std::vector<tMsg> sent = Change(Control(0, 2), 1);
  std::vector<tMsg> want;
  for (const tEngineHeader& card : cards)
    for (uint16_t i = 0; i < 8; ++i) {
      want.push_back({card.Module, card.Parameter, card.Band, uint16_t(card.Channel + i), uint32_t(9 << 8 | 206) << 16,
                      uint32_t(i) << 16 | 13});
      want.push_back({card.Module, 1, card.Band, uint16_t(card.Channel + i), W(1.0f)});
    }
  std::vector<tMsg> routed;
  for (const tMsg& m : sent)
    if (m.Module != 11) routed.push_back(m);
  EXPECT_EQ(routed, want);
  EXPECT_TRUE(Link(0)->NetOutputConnected);
  ClearRackTable();
}

// With the loop-addressed Optocore version the picture travels on the loop:
// a console's picture comes from its place on the loop, and the output goes
// to this console's place on both fibres.
TEST_F(VideoLink, OnTheLoopTheVideoGoesToTheConsolesPlace) {
  // No racks of the console's default set: only the loop.
  ClearRackTable();
  OptocoreVersion = 220;
  ASSERT_EQ(FindVideoLinkSocket(), 0);  // no video card
  InstallOptocoreLink();
  OwnOptocoreID[0] = 2;
  struct Restore {
    ~Restore() { OwnOptocoreID[0] = 0; }
  } restore;
  // Console 2 on fibre 2 as the screen source of channel 0.
  Change(Control(0, 0), modsupport::RouteValue(int32_t(0x00120000)));
  const std::vector<tMsg> in = Change(Control(0, 6), 1);
  std::vector<tMsg> inputs;
  for (const tMsg& m : in)
    if (m.Module == 9 && m.Parameter == 0 && m.Band == 13) inputs.push_back(m);
  ASSERT_EQ(inputs.size(), 8u);
  for (uint16_t i = 0; i < 8; ++i)
    EXPECT_EQ(inputs[i], (tMsg{9, 0, 13, i, uint32_t(9 << 8 | 206) << 16, uint32_t(120 + i) << 16 | 17})) << i;

  const std::vector<tMsg> out = Change(Control(1, 2), 1);
  std::vector<tMsg> loop;
  for (const tMsg& m : out)
    if (m.Module == 9) loop.push_back(m);
  ASSERT_EQ(loop.size(), 24u);
  for (uint16_t i = 0; i < 8; ++i) {
    const uint16_t ch = uint16_t(2 * 64 + 56 + i);
    const uint32_t source = uint32_t(9 << 8 | 206) << 16, where = uint32_t(i) << 16 | 13;
    EXPECT_EQ(loop[size_t(3 * i)], (tMsg{9, 52, 16, ch, source, where})) << i;
    EXPECT_EQ(loop[size_t(3 * i + 1)], (tMsg{9, 52, 17, ch, source, where})) << i;
    EXPECT_EQ(loop[size_t(3 * i + 2)], (tMsg{9, 1, 16, ch, W(1.0f)})) << i;
  }
  OptocoreVersion = 221;
}

}  // namespace
