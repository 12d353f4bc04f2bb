// The card parameter messages of racks on a card slot against the card
// simulator on a loopback port, as the console reaches a card through the
// engine host's bridge: each goes only to a rack of its card's type, with
// its value byte rounded half to even and clamped; the network ID and the
// status request take the card's own codes.
#include <gtest/gtest.h>

#include <map>

#include <functional>
#include <string>
#include <vector>

#include "core/lib/Globals.h"
#include "core/lib/Log.h"
#include "core/model/RackTable.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "links/devices/DeviceIDs.h"
#include "links/devices/KCICore.h"
#include "links/devices/KCIMessenger.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/model/IODevices.h"
#include "links/io/CardBoxMessages.h"
#include "links/io/IODeviceManager.h"
#include "platform/sys/Sys.h"
#include "support/ConsoleFixture.h"
#include "support/TempDir.h"
#include "tools/sim/card/CardSim.h"
#include "tools/sim/card/CardSimTransport.h"

namespace {

constexpr int kCardRack = 6;

class CardParameterThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return logDir.path(); });
    ASSERT_TRUE(server.Start(0));
    KCIBasePort = server.Port();
    EngineIPAddress = "127.0.0.1";
    NoEngine = false;
    Engine_InitialiseState();
    ClearRackTable();
    RackTable[kCardRack].EnginePort = 32;
    RackTable[kCardRack].PortType = 5;
    CreateKCISlotMessageHandler();
    ASSERT_NE(KCISlots[0], nullptr);
    ASSERT_TRUE(Ticks([] { return KCISlots[0]->CardType != 0; }));
  }
  void TearDown() override {
    FreeKCISlots();
    server.Stop();
    ClearRackTable();
    KCIBasePort = 52001;
    EngineIPAddress.clear();
    SetLogConsoleFolder(nullptr);
  }
  static bool Ticks(const std::function<bool()>& done, uint32_t timeoutMs = 5000) {
    return sys::RunUntil(
        [&] {
          ServiceKCISlots();
          return done();
        },
        timeoutMs);
  }
  // Whether the card has taken the payload since the count given.
  bool Took(const std::vector<uint8_t>& payload, size_t from) {
    const auto got = card.Received();
    for (size_t i = from; i < got.size(); ++i)
      if (got[i].Payload == payload) return true;
    return false;
  }
  testsupport::TempDir logDir;
  cardsim::TCardSim card;
  cardsim::TCardSimServer server{card};
};

TEST_F(CardParameterThreadTest, EachMessageReachesOnlyACardOfItsTypeWithItsValueByte) {
  struct tCase {
    const char* What;
    int RackType;
    std::function<void()> Send;
    std::vector<uint8_t> Payload;
    bool Sent = true;  // false: the card of another type never gets it
  } cases[] = {
      {"gain below the range", 50, [] { SendMicCardGain(kCardRack, 3, -25.0f); }, {60, 3, 0}},
      {"gain above the range", 50, [] { SendMicCardGain(kCardRack, 3, 60.25f); }, {60, 3, 160}},
      {"gain half way rounds to even", 50, [] { SendMicCardGain(kCardRack, 4, 10.25f); }, {60, 4, 60}},
      {"phantom", 50, [] { SendMicCardSwitch(kCardRack, 2, 1); }, {61, 2, 1}},
      {"AES converter of a pair", 43, [] { SendAESCardControl(kCardRack, 5, 1); }, {45, 2, 1}},
      {"AMM weight", 53, [] { SendAMMWeight(kCardRack, 7, -6.0f); }, {70, 7, 144}},
      {"AMM weight clamped", 53, [] { SendAMMWeight(kCardRack, 7, 40.0f); }, {70, 7, 170}},
      {"AMM group", 53, [] { SendAMMGroup(kCardRack, 1, 2); }, {71, 1, 2}},
      {"AMM floor clamped", 53, [] { SendAMMFloor(kCardRack, 1, 20.0f); }, {75, 1, 160}},
      {"gain to an AMM card", 53, [] { SendMicCardGain(kCardRack, 9, 1.0f); }, {60, 9, 42}, false},
      {"weight to a mic card", 50, [] { SendAMMWeight(kCardRack, 9, 1.0f); }, {70, 9, 151}, false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.What);
    RackTable[kCardRack].RackType = uint8_t(c.RackType);
    const size_t from = card.Received().size();
    c.Send();
    // A marker after it: once the marker is in, what came before is too.
    RackTable[kCardRack].RackType = 50;
    SendMicCardSwitch(kCardRack, 99, 99);
    ASSERT_TRUE(Ticks([&] { return Took({61, 99, 99}, from); }));
    EXPECT_EQ(Took(c.Payload, from), c.Sent);
  }
}

TEST_F(CardParameterThreadTest, TheNetworkIDAndTheStatusRequestTakeTheCardsCodes) {
  RackTable[kCardRack].RackType = 25;
  const size_t from = card.Received().size();
  SendBoxNetworkID(kCardRack, 9);
  ASSERT_TRUE(Ticks([&] { return Took({56, 9}, from) && Took({38, 0}, from); }));
  const auto got = card.Received();
  size_t id = 0, status = 0;
  for (size_t i = from; i < got.size(); ++i) {
    if (got[i].Payload == std::vector<uint8_t>{56, 9}) id = i;
    if (got[i].Payload == std::vector<uint8_t>{38, 0}) status = i;
  }
  EXPECT_LT(id, status) << "the ID is read back after it is set";
  // The box codes never go to a card.
  for (size_t i = from; i < got.size(); ++i) EXPECT_LT(got[i].Code(), 0x80);
}

}  // namespace

// The card's own reports reach the console through the slot message
// handler: its network ID becomes the rack's, and an automatic mic mixer
// card's share meters show on their sockets (values 1 to 12 as 14).
TEST_F(CardParameterThreadTest, TheCardsReportsReachTheRackAndItsSockets) {
  RackTable[kCardRack].RackType = 25;
  card.SendMessage({KCIMsg::CardStatus, 29, 0x33});
  ASSERT_TRUE(Ticks([] { return RackTable[kCardRack].NetworkID == 0x33; }));
  // A console whose rack 1 is the mixer card in this slot.
  consoletest::ResetConsoleWorld();
  tConsole::BuildSocketGroups(true);
  RackTable[1].RackType = 53;
  RackTable[1].EnginePort = 32;
  RackTable[1].PortType = 5;
  RackTable[kCardRack] = tRackRec();
  tConsoleRec rec;
  rec.nInputs[0] = 2;
  new tConsole(rec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  const tControlID shareID(172, 17, 0, 3, uint8_t(RackInputSocketGroup(1)));
  tController* share = TheConsole->FindControllerID(shareID);
  ASSERT_NE(share, nullptr);
  const std::pair<int, float> cases[] = {{5, 14.0f}, {1, 14.0f}, {12, 14.0f}, {0, 0.0f}, {13, 13.0f}, {40, 40.0f}};
  for (const auto& [sent, shown] : cases) {
    SCOPED_TRACE(sent);
    card.SendMessage({KCIMsg::AMMMeter, 3, uint8_t(sent)});
    ASSERT_TRUE(Ticks([&] { return share->OutputValue == shown; }));
  }
  consoletest::ResetConsoleWorld();
}

// The mixer card answers the weights and groups the console sends with the
// shares of the channels whose share moved: each channel of a group its
// gain's part of the group's summed gain, 0 to 255.
TEST_F(CardParameterThreadTest, AMixerCardAnswersWeightsAndGroupsWithTheSharesThatMoved) {
  cardsim::TCardConfig mixer;
  mixer.CardType = 33;
  card.SetConfig(mixer);
  RackTable[kCardRack].RackType = 53;
  std::map<int, std::vector<int>> shares;
  KCISlots[0]->fOnAMMShareMeterReceived = [&](int, int socket, int value) { shares[socket].push_back(value); };
  SendAMMGroup(kCardRack, 0, 1);
  ASSERT_TRUE(Ticks([&] { return shares[0] == std::vector<int>{255}; })) << "alone in group A: all of it";
  SendAMMGroup(kCardRack, 1, 1);
  ASSERT_TRUE(Ticks([&] { return shares[1] == std::vector<int>{128}; }));
  SendAMMWeight(kCardRack, 1, -6.0f);
  SendAMMFloor(kCardRack, 0, -60.0f);
  SendAMMGroup(kCardRack, 5, 2);
  ASSERT_TRUE(Ticks([&] { return shares[5] == std::vector<int>{255}; }));
  EXPECT_EQ(shares[0], (std::vector<int>{255, 128, 170}));
  EXPECT_EQ(shares[1], (std::vector<int>{128, 85}));
  EXPECT_EQ(card.AMMWeight(1), -6.0f);
  EXPECT_EQ(card.AMMGroup(5), 2);
  EXPECT_EQ(card.AMMFloor(0), -60.0f);
  EXPECT_EQ(shares.count(2), 0u) << "a channel in no group whose share did not move";
}

namespace {

// A Nerida card's report of one socket: the socket type it has (in the
// card's code), whether it is the first report since the card came, and
// its gain, pad and phantom.
std::vector<uint8_t> NeridaReport(uint8_t socket, uint8_t cardType, bool first, float gainDB, bool pad, bool phantom) {
  const auto raw = uint16_t(gainDB * 256.0f + 32768.0f);
  return {KCIMsg::DanteMessage, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, '!', socket, uint8_t(cardType | (first ? 0x80 : 0)),
          uint8_t(raw & 0xFF), uint8_t(raw >> 8), uint8_t((pad ? 1 : 0) | (phantom ? 2 : 0)), 0};
}

}  // namespace

// A Nerida card's socket reports: under full control the first report of a
// socket whose type matches the rack's device marks the console's values
// to be sent and keeps them; one that does not match takes the card's
// settings; in receive only the card's settings are taken.
TEST_F(CardParameterThreadTest, ANeridaCardsSocketReportsFollowTheRacksControl) {
  SessionIODevices.reset();
  DiscoveredIODevices.reset();
  RackTable[kCardRack].RackType = 51;
  RackTable[kCardRack].PortNumber = 0;
  IODeviceManager.CreateDevice(kCardRack);  // 64 inputs of the card's own type
  struct tCase {
    const char* What;
    uint8_t Connect;
    uint8_t Socket, CardType;
    bool First;
    int Type;       // the socket type kept for the socket afterwards
    float Gain;     // the gain kept
    bool Dirty;     // the console's values are to go to the card
  } cases[] = {
      {"full control, first, matching", RackConnect::FullControl, 4, 47, true, 51, 0.0f, true},
      {"full control, first, another type", RackConnect::FullControl, 5, 2, true, 22, 6.0f, false},
      {"receive only, first, matching", RackConnect::ReceiveOnly, 6, 47, true, 51, 6.0f, false},
      {"receive only, later, another type", RackConnect::ReceiveOnly, 7, 2, false, 51, 0.0f, false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.What);
    RackTable[kCardRack].ConnectState = c.Connect;
    card.SendMessage(NeridaReport(c.Socket, c.CardType, c.First, 6.0f, true, false));
    tNeridaSocketDataRec* rec = KCISlots[0]->GetNeridaSocketData(c.Socket);
    ASSERT_NE(rec, nullptr);
    ASSERT_TRUE(Ticks([&] { return rec->SocketType == c.Type && rec->Gain == c.Gain && rec->DataDirty == c.Dirty; }))
        << rec->SocketType << " " << rec->Gain << " " << rec->DataDirty;
  }
  const tIODevice* discovered = DiscoveredIODevices ? DiscoveredIODevices->IODeviceOnPort(32) : nullptr;
  ASSERT_NE(discovered, nullptr);
  EXPECT_EQ(discovered->GetInputSocketType(5), 22) << "the card's own type is what was discovered";
  SessionIODevices.reset();
  DiscoveredIODevices.reset();
}
