// The card lists and output engine IDs that consoles on the Optocore loops
// exchange, against the engine simulator over a loopback link: another
// console on loop 1 (device 4) speaks through the simulated engine, and
// what this console answers arrives there as engine chat. The Audio I-O
// commands the messages run are recorded by stand-ins that change the rack
// table as the real commands do.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "core/engine/AudioEngine.h"
#include "links/io/Optocore.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "console/MasterFormEngine.h"
#include "platform/sys/Sys.h"
#include "screens/io/OptocoreMessages.h"
#include "screens/io/OptocorePeer.h"

namespace {

using namespace optocorepeer;

class OptocoreMessagesThread : public tOptocorePeer {
protected:
  void SetUp() override {
    ClearRackTable();
    for (int r = 1; r < kRackCount; ++r) RackTable[r] = tRackRec();
    OptocoreCardListsRequested[0] = OptocoreCardListsRequested[1] = 0;
    tOptocorePeer::SetUp();
    InstallOptocoreMessages();
    EnsureCommandList();
    // Stand-ins for the rack commands, changing the table as they do.
    auto record = [this](uint16_t sub, auto apply) {
      CommandList->CreateItem(2000, sub, "rack " + std::to_string(sub), 0,
                              [this, sub, apply](tCommandList*, uint16_t, int32_t Index, const tCommandValue& V, bool) {
                                commands.push_back(std::to_string(sub) + " " + std::to_string(Index) + " " +
                                                   std::to_string(V.Int));
                                apply(Index, V.Int);
                              },
                              0, 0x7FFFFFFF);
    };
    record(1, [](int32_t I, int32_t T) { RackTable[(I >> 8) - 28].Slots[(I & 0xFF) / 8 + 1][0] = uint8_t(T); });
    record(2, [](int32_t r, int32_t T) { RackTable[r].RackType = uint8_t(T); });
    record(9, [this](int32_t T, int32_t P) {
      if (!roomForRacks) return;
      for (int r = 1; r < kRackCount; ++r)
        if (RackTable[r].RackType == 0 && RackTable[r].EnginePort == 0) {
          RackTable[r].RackType = uint8_t(T);
          RackTable[r].EnginePort = uint8_t(P);
          return;
        }
    });
    auto engineID = [](int32_t I, int32_t V) { RackTable[(I >> 8) - 78].Slots[(I & 0xFF) / 8 + 9][5] = uint8_t(V); };
    record(21, engineID);
    record(22, engineID);
    ModelConsoleHooks.ShowWarning = [this](const std::string& t, int, std::function<void()>) { warnings.push_back(t); };
  }
  void TearDown() override {
    tOptocorePeer::TearDown();
    FreeCommandList();
    for (tRackRec& r : RackTable) r = tRackRec();
    ModelConsoleHooks.ShowWarning = nullptr;
    OptocoreCardListsRequested[0] = OptocoreCardListsRequested[1] = 0;
  }
  static void Rack(int r, int type, int port) {
    RackTable[r].RackType = uint8_t(type);
    RackTable[r].EnginePort = uint8_t(port);
    RackTable[r].ChannelMode = 57;
  }
  std::vector<std::string> commands;
  std::vector<std::string> warnings;
  bool roomForRacks = true;
};

TEST_F(OptocoreMessagesThread, ACardListRequestIsAnsweredWithTheOpticalSendRacksOutputCards) {
  Rack(3, 29, 128 + 14);  // optical send rack on loop 1
  const uint8_t cards[] = {1, 3, 0, 5, 7, 1, 22};
  for (int s = 9; s <= 15; ++s) RackTable[3].Slots[s][0] = cards[s - 9];
  RackTable[3].Slots[16][0] = 9;  // slot 16 is not in the list
  Rack(4, 29, 192 + 14);  // loop 2: not asked for
  RackTable[4].Slots[9][0] = 25;
  FromOther(9, {0, kOtherID});
  ASSERT_TRUE(Heard());
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Band, kOtherPort);
  EXPECT_EQ(sent[0].Kind, 10);
  EXPECT_EQ(sent[0].Bytes, (std::vector<uint8_t>{0, kOwnID, 1, 3, 0, 5, 7, 1, 22}));
  // A device that runs no console is not answered.
  FromOther(9, {0, 6});
  ASSERT_TRUE(Heard());
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(CountInLog("kind 9 from loop 1 device 6 refused"), 1u);
}

TEST_F(OptocoreMessagesThread, ACardListAnsweringOurRequestFillsTheReceiveRack) {
  // Unasked, a card list changes nothing.
  FromOther(10, {0, kOtherID, 22, 22, 1, 0, 0, 0, 0});
  ASSERT_TRUE(Heard());
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(CountInLog("no card list was asked for"), 1u);
  RequestOptocoreCardList(0, kOtherID);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Kind, 9);
  EXPECT_EQ(sent[0].Bytes, (std::vector<uint8_t>{0, kOwnID}));
  // Byte 6 is the sender's slot 15: it never reaches slot 7.
  FromOther(10, {0, kOtherID, 22, 22, 1, 0, 0, 3, 5});
  ASSERT_TRUE(Heard());
  const int r = RackOnOptocoreDevice(0, kOtherID);
  ASSERT_GE(r, 1);
  EXPECT_EQ(RackTable[r].RackType, 30);
  const int in = (28 + r) << 8;
  EXPECT_EQ(commands, (std::vector<std::string>{"9 30 " + std::to_string(kOtherPort), "1 " + std::to_string(in) + " 22",
                                                "1 " + std::to_string(in + 8) + " 22",
                                                "1 " + std::to_string(in + 16) + " 1",
                                                "1 " + std::to_string(in + 40) + " 3"}));
  EXPECT_EQ(RackTable[r].Slots[7][0], 0);
  // The request was answered: a second list is not taken.
  commands.clear();
  FromOther(10, {0, kOtherID, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(Heard());
  EXPECT_TRUE(commands.empty());
  // Asked again, an empty list empties input slots 1 to 6 of the rack.
  RequestOptocoreCardList(0, kOtherID);
  FromOther(10, {0, kOtherID, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(Heard());
  for (int s = 1; s <= 6; ++s) EXPECT_EQ(RackTable[r].Slots[s][0], 0) << s;
  EXPECT_EQ(commands.size(), 4u);
}

TEST_F(OptocoreMessagesThread, CardListsThatCannotBeTakenAddNothing) {
  struct Case {
    std::vector<uint8_t> list;
    bool room;
    const char* log;      // refused with this, or
    const char* warning;  // warned with this
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0}, true, nullptr, nullptr},                          // all zero, no rack: nothing
      {{22, 200, 0, 0, 0, 0, 0}, true, "unknown card code 200", nullptr},       // a code no card has
      {{22, 0, 0, 0, 0, 0, 0}, false, nullptr, "Maximum number of racks exceeded"},
  };
  for (const Case& c : cases) {
    commands.clear();
    warnings.clear();
    roomForRacks = c.room;
    RequestOptocoreCardList(0, kOtherID);
    std::vector<uint8_t> m = {0, kOtherID};
    m.insert(m.end(), c.list.begin(), c.list.end());
    FromOther(10, m);
    ASSERT_TRUE(Heard());
    EXPECT_EQ(RackOnOptocoreDevice(0, kOtherID), -1);
    if (c.log) {
      EXPECT_EQ(CountInLog(c.log), 1u);
    }
    if (c.warning) {
      EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
    } else {
      EXPECT_TRUE(commands.empty());
    }
  }
}

TEST_F(OptocoreMessagesThread, OutputEngineIDsForAllRacksAnswerADualPortDeviceOnceFirstHalfFirst) {
  // The second half was entered first.
  Rack(5, 9, 128 + 12);
  Rack(6, 8, 128 + 12);
  Rack(7, 24, 192 + 13);  // loop 2
  Rack(8, 29, 128 + 15);  // optical send: never answered
  Rack(9, 2, 3);           // off the loops
  for (int s = 9; s <= 16; ++s) {
    RackTable[5].Slots[s][5] = uint8_t(100 + s);
    RackTable[6].Slots[s][5] = uint8_t(s);
    RackTable[7].Slots[s][5] = uint8_t(200 + s);
  }
  Console(1, kOtherID);
  FromOther(11, {kOtherID, 255, 255});
  ASSERT_TRUE(Heard());
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  std::vector<uint8_t> dual = {kOwnID, 0, 12};
  for (int s = 9; s <= 16; ++s) dual.push_back(uint8_t(s));
  for (int s = 9; s <= 16; ++s) dual.push_back(uint8_t(100 + s));
  EXPECT_EQ(sent[0].Band, kOtherPort);
  EXPECT_EQ(sent[0].Kind, 12);
  EXPECT_EQ(sent[0].Bytes, dual);
  std::vector<uint8_t> single = {kOwnID, 1, 13};
  for (int s = 9; s <= 16; ++s) single.push_back(uint8_t(200 + s));
  EXPECT_EQ(sent[1].Band, 192 + kOtherID);
  EXPECT_EQ(sent[1].Bytes, single);
  // One rack asked for by its device.
  FromOther(11, {kOtherID, 1, 13});
  ASSERT_TRUE(Heard());
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Bytes, single);
}

TEST_F(OptocoreMessagesThread, ReceivedOutputEngineIDsSetOnlyTheSlotsThatDiffer) {
  Rack(5, 9, 128 + 12);
  Rack(6, 8, 128 + 12);
  for (int s = 9; s <= 16; ++s) RackTable[5].Slots[s][5] = RackTable[6].Slots[s][5] = 255;
  const int out5 = (78 + 5) << 8, out6 = (78 + 6) << 8;
  // 11 bytes for a dual-port device: only the rack found on the device
  // (the first entered, rack 5) takes them.
  FromOther(12, {kOtherID, 0, 12, 255, 4, 255, 255, 255, 255, 255, 7});
  ASSERT_TRUE(Heard());
  EXPECT_EQ(commands, (std::vector<std::string>{"22 " + std::to_string(out5 + 8) + " " + std::to_string(4 + 0x10000),
                                                "21 " + std::to_string(out5 + 56) + " " + std::to_string(7 + 0x10000)}));
  // 19 bytes: the first eight to the first half (rack 6), the rest to the
  // second; nothing that already matches runs.
  commands.clear();
  FromOther(12, {kOtherID, 0, 12, 1, 255, 255, 255, 255, 255, 255, 255, 255, 4, 255, 255, 255, 255, 255, 7});
  ASSERT_TRUE(Heard());
  EXPECT_EQ(commands, (std::vector<std::string>{"21 " + std::to_string(out6) + " " + std::to_string(1 + 0x10000)}));
  commands.clear();
  FromOther(12, {kOtherID, 0, 12, 255, 4, 255, 255, 255, 255, 255, 7});
  ASSERT_TRUE(Heard());
  EXPECT_TRUE(commands.empty());
  // Engine IDs no device can have, short answers, and unknown racks change
  // nothing.
  FromOther(12, {kOtherID, 0, 12, 40, 255, 255, 255, 255, 255, 255, 255});
  FromOther(12, {kOtherID, 0, 12, 1, 2, 3});
  FromOther(12, {kOtherID, 0, 20, 1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(Heard());
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(CountInLog("engine ID 40"), 1u);
  EXPECT_EQ(CountInLog("3 engine IDs"), 1u);
}

TEST_F(OptocoreMessagesThread, ARequestForOutputEngineIDsGoesToTheFirstOtherRunningConsole) {
  Console(0, 3);  // this console's partner: never asked
  Rack(6, 24, 128 + 12);
  RequestRackOutputEngineIDs(0, 6);
  RequestRackOutputEngineIDs(0, 255);
  RequestRackOutputEngineIDs(1, 255);  // nobody on loop 2
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Band, kOtherPort);
  EXPECT_EQ(sent[0].Kind, 11);
  EXPECT_EQ(sent[0].Bytes, (std::vector<uint8_t>{kOwnID, 0, 12}));
  EXPECT_EQ(sent[1].Bytes, (std::vector<uint8_t>{kOwnID, 255, 255}));
}

}  // namespace
