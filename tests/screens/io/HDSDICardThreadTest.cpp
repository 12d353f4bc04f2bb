// The HD-SDI card of a stage rack against the engine simulator over a
// loopback link: the settings of group 2020 reach the card as its parameter
// messages, the card's answers and reports come back into the slot's record
// (held to its ranges) and on to the peers, a rack this console does not
// fully control is only asked, and the open panel polls the card's video
// details at the repeat timer's rate.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/MasterFormEngine.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "core/engine/EngineHooks.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "platform/sys/Sys.h"
#include "screens/io/HDSDIPanel.h"
#include "screens/io/model/HDSDIRecord.h"
#include "screens/io/model/IOStore.h"
#include "support/SimulatedEngine.h"
#include "support/TempDir.h"
#include "ui/kit/Indicators32.h"

namespace {

constexpr int kHDSDIRack = 2, kHDSDISlot = 3, kHDSDIPort = 5;
constexpr int32_t kCardIndex = kHDSDIRack << 8 | kHDSDISlot;
using Settings = std::vector<std::pair<uint8_t, uint8_t>>;

class HDSDICardThread : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    InstallReceiveDispatcher();
    LinkScreenHooks = tLinkScreenHooks();
    ClearRackTable();
    tRackRec& r = RackTable[kHDSDIRack];
    r.RackType = 2;
    r.EnginePort = kHDSDIPort;
    r.ChannelMode = 57;
    r.ConnectState = RackConnect::FullControl;
    r.Slots[kHDSDISlot + 1][0] = r.Slots[kHDSDISlot + 9][0] = 11;
    IsMainConsole = true;
    IOStore.HDSDIList = NewHDSDIList();
    CreateHDSDIRecord(*IOStore.HDSDIList, kHDSDIRack, kHDSDISlot);
    FreeCommandList();
    InstallHDSDICardLink();
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      peers.push_back({id, sub, index, value});
    };
    ASSERT_TRUE(engine.Start());
    engine.sim.SetHDSDICard(kHDSDIPort, kHDSDISlot);
  }
  void TearDown() override {
    CloseHDSDIPanel();
    delete panel;
    engine.Stop();
    NetworkLayerHooks.SendCommand = nullptr;
    LinkScreenHooks = tLinkScreenHooks();
    ModelScreenHooks.SendHDSDISettings = nullptr;
    ModelScreenHooks.ResetHDSDISettings = nullptr;
    FreeCommandList();
    IOStore = tIOStore();
    for (tRackRec& r : RackTable) r = tRackRec();
  }
  // Runs the tick until cond holds; bounded.
  template <class F>
  bool Tick(F cond, uint32_t timeoutMs = 10000) {
    return sys::RunUntil(
        [&] {
          ServiceEngineOnTick(++ticks % 4 == 0);
          return cond();
        },
        timeoutMs);
  }
  Settings CardSettings() {
    EXPECT_TRUE(engine.Settle());
    return engine.sim.HDSDISettings(kHDSDIPort, kHDSDISlot);
  }
  tHDSDIrec Record() {
    tHDSDIrec r;
    EXPECT_TRUE(ReadHDSDIRecord(*IOStore.HDSDIList, kHDSDIRack, kHDSDISlot, r));
    return r;
  }
  static void Run(uint16_t sub, int32_t index, int32_t value) {
    CommandList->Execute(kHDSDICommand, sub, index, tCommandValue(value), true);
  }
  struct Peer {
    uint16_t id, sub;
    int32_t index, value;
    bool operator==(const Peer&) const = default;
  };
  testsupport::TempDir dir;
  enginetest::tSimulatedEngine engine;
  std::vector<Peer> peers;
  THDSDIForm* panel = nullptr;
  int ticks = 0;
};

TEST_F(HDSDICardThread, SettingsReachTheCardAndGoToThePeersIgnoredOnesNeither) {
  struct Case {
    uint16_t sub;
    int32_t index, value;
    Settings card;
  };
  const int32_t socket = kHDSDIRack << 8 | kHDSDISlot * 8;
  const Case cases[] = {
      {1, kCardIndex, 9, {{5, 9}}},
      {2, kCardIndex, 1, {{5, 137}}},
      {3, kCardIndex, -1, {{0, 225}}},
      {4, 3 << 16 | kCardIndex, 300, {{35, 44}, {89, 0x10}, {127, 0}}},
      {5, 1 << 16 | kCardIndex, 9, {{8, 0x30}, {127, 0}}},
      {10, 3 << 16 | kCardIndex, 1, {{1, 0x80}}},
      {11, socket + 6, 12, {{22, 11}}},
      {12, socket + 1, 5, {{52, 17}, {49, 1}}},
      // Nothing for a slot without a record, a channel past the sixteenth,
      // a route past the sixteenth channel.
      {1, kHDSDIRack << 8 | (kHDSDISlot + 1), 3, {}},
      {4, 16 << 16 | kCardIndex, 3, {}},
      {11, socket + 2, 17, {}},
      {12, socket + 2, -17, {}},
  };
  for (const Case& c : cases) {
    const size_t before = engine.sim.HDSDISettings(kHDSDIPort, kHDSDISlot).size(), told = peers.size();
    Run(c.sub, c.index, c.value);
    const Settings got = CardSettings();
    EXPECT_EQ(Settings(got.begin() + long(before), got.end()), c.card) << c.sub << " " << c.index;
    if (c.card.empty())
      EXPECT_EQ(peers.size(), told) << c.sub;
    else
      EXPECT_EQ(peers.back(), (Peer{kHDSDICommand, c.sub, c.index, c.value}));
  }
  // The card holds what the record holds.
  const tHDSDIrec r = Record();
  for (uint8_t p : {0, 1, 5, 8, 22, 35, 49, 52, 89})
    EXPECT_EQ(engine.sim.HDSDIParameter(kHDSDIPort, kHDSDISlot, p), HDSDICardValue(r, p)) << int(p);
  // A delay beyond the record's range reaches card and peers held to it.
  Run(4, 2 << 16 | kCardIndex, 1000);
  EXPECT_EQ(CardSettings().back(), (std::pair<uint8_t, uint8_t>{127, 0}));
  EXPECT_EQ(engine.sim.HDSDIParameter(kHDSDIPort, kHDSDISlot, 34), 339 & 0xFF);
  EXPECT_EQ(peers.back(), (Peer{kHDSDICommand, 4, 2 << 16 | kCardIndex, 339}));
  // A command from a peer changes the card but is not passed back.
  const size_t told = peers.size();
  CommandList->Execute(kHDSDICommand, 1, kCardIndex, tCommandValue(4), false);
  EXPECT_EQ(CardSettings().back(), (std::pair<uint8_t, uint8_t>{5, 132}));
  EXPECT_EQ(peers.size(), told);
}

TEST_F(HDSDICardThread, TheCardsReportsComeBackWithinTheRecordsRangesAndGoToThePeers) {
  engine.sim.ChangeHDSDIParameter(kHDSDIPort, kHDSDISlot, 5, 135);
  ASSERT_TRUE(Tick([&] { return Record().VideoDelayOn == 1; }));
  EXPECT_EQ(Record().VideoDelay, 7);
  EXPECT_EQ(peers, (std::vector<Peer>{{kHDSDICommand, 1, kCardIndex, 7}, {kHDSDICommand, 2, kCardIndex, 1}}));
  peers.clear();
  // High parts the record cannot hold: the delay is held to 339 ms and
  // passed on so.
  engine.sim.ChangeHDSDIParameter(kHDSDIPort, kHDSDISlot, 88, 0xF0);
  ASSERT_TRUE(Tick([&] { return Record().AudioDelayMS[1] != 0; }));
  EXPECT_EQ(Record().AudioDelayMS[1], 339);
  EXPECT_EQ(peers, (std::vector<Peer>{{kHDSDICommand, 4, 1 << 16 | kCardIndex, 339}}));
  // A card's report for a slot of another card reaches no record.
  engine.sim.SetHDSDICard(kHDSDIPort, kHDSDISlot + 1);
  engine.sim.ChangeHDSDIParameter(kHDSDIPort, kHDSDISlot + 1, 5, 131);
  engine.sim.ChangeHDSDIParameter(kHDSDIPort, kHDSDISlot, 0, 225);
  ASSERT_TRUE(Tick([&] { return Record().AudioDelayOn == 1; }));
  EXPECT_EQ(Record().VideoDelay, 7);
}

TEST_F(HDSDICardThread, AFullyControlledRackIsSentTheWholeRecordAnotherIsOnlyAsked) {
  tHDSDIrec r = Record();
  r.AudioDelayMS[6] = 0x150;
  r.VideoFormat = 0x81;
  WriteHDSDIRecord(*IOStore.HDSDIList, r);
  // The console model's card exchange reaches the card through the hooks.
  ASSERT_TRUE(ModelScreenHooks.SendHDSDISettings);
  ModelScreenHooks.SendHDSDISettings(kHDSDIRack, kHDSDISlot);
  Settings want;
  for (const tHDSDISend& s : HDSDIAllSettings(r)) want.push_back({s.Parameter, s.Value});
  EXPECT_EQ(CardSettings(), want);
  EXPECT_EQ(engine.sim.HDSDIRefused(kHDSDIPort, kHDSDISlot), 0);
  // Receive only: settings stay home, requests go and their answers are
  // taken.
  RackTable[kHDSDIRack].ConnectState = RackConnect::ReceiveOnly;
  engine.sim.ChangeHDSDIParameter(kHDSDIPort, kHDSDISlot, 5, 130);
  Run(1, kCardIndex, 3);
  EXPECT_EQ(CardSettings().size(), want.size());
  ASSERT_TRUE(ModelScreenHooks.ResetHDSDISettings);
  ModelScreenHooks.ResetHDSDISettings(kHDSDIRack, kHDSDISlot);
  // The card's answers bring back its own video delay and its picture.
  ASSERT_TRUE(Tick([&] { return Record().VideoDelay == 2 && Record().VideoFormat == (0x80 | 13); }));
  EXPECT_TRUE(Tick([&] { return engine.sim.HDSDIRequests(kHDSDIPort, kHDSDISlot) == 61; }))
      << engine.sim.HDSDIRequests(kHDSDIPort, kHDSDISlot);
  EXPECT_EQ(Record().AudioDelayMS[6], 0x150);
}

TEST_F(HDSDICardThread, TheOpenPanelPollsTheCardsVideoDetails) {
  Run(kHDSDIPanelSub, kHDSDIRack << 16 | kHDSDISlot, 1);
  panel = HDSDIForm;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Title(), "HD-SDI Card Setup - slot 4: " + tConsole::GetRackNumberName(kHDSDIRack));
  // Format and frame rate come from separate answers of the card: wait for
  // both, or a refresh between them shows one beside the other's old value.
  EXPECT_TRUE(Tick([&] {
    return panel->VideoFormatLabel->Caption() == "274M, 1920x1080/25" &&
           panel->VideoFrameRateLabel->Caption() == "25fps";
  })) << panel->VideoFormatLabel->Caption() << " / " << panel->VideoFrameRateLabel->Caption();
  EXPECT_GE(engine.sim.HDSDIRequests(kHDSDIPort, kHDSDISlot), 2);
  // A new picture on the card shows at the next poll.
  engine.sim.ChangeHDSDIParameter(kHDSDIPort, kHDSDISlot, 67, 6);
  engine.sim.ChangeHDSDIParameter(kHDSDIPort, kHDSDISlot, 107, 0x80 | 12);
  EXPECT_TRUE(Tick([&] {
    return panel->VideoFormatLabel->Caption() == "274M, 1920x1080/50(2:1)" &&
           panel->VideoFrameRateLabel->Caption() == "50fps drop";
  })) << panel->VideoFormatLabel->Caption() << " / " << panel->VideoFrameRateLabel->Caption();
  // A setting the card reports refills the panel at the next poll.
  engine.sim.ChangeHDSDIParameter(kHDSDIPort, kHDSDISlot, 32, 120);
  ASSERT_TRUE(Tick([&] { return panel->AudioDelayReadouts[0]->Caption() == "120"; }));
  // The panel command again closes it.
  Run(kHDSDIPanelSub, kHDSDIRack << 16 | kHDSDISlot, 0);
  EXPECT_EQ(HDSDIForm, nullptr);
}

}  // namespace
