// An interface box rack against the engine simulator playing the box over
// a loopback link: the console's names go to the box one in flight, each
// acknowledged before the next; a box that stays silent gets three resends
// on the 100 ms tick and then loses its whole queue, and its names go
// again when the rack comes back; the box's own messages (names, status,
// requests) are acknowledged and taken, a damaged one is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/MasterFormEngine.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "links/io/CardBoxMessages.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "platform/sys/Sys.h"
#include "support/ConsoleFixture.h"
#include "support/SimulatedEngine.h"
#include "support/TempDir.h"

namespace {

// Rack 3, the first half of a box, on MADI port 5; its output slots hold
// the box's network card, so its 56 outputs are named to the box.
constexpr int kBoxRack = 3, kBoxPort = 5;
constexpr uint8_t kNetworkCard = 34;

class BoxThreadTest : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    SetLogConsoleFolder([this] { return logDir.path(); });
    FreeBoxSendQueues();
    InstallReceiveDispatcher();
    LinkScreenHooks = tLinkScreenHooks();
    tConsole::BuildSocketGroups(true);
    tRackRec& r = RackTable[kBoxRack];
    r.RackType = 8;
    r.EnginePort = kBoxPort;
    r.PortType = 2;
    r.PortNumber = kBoxPort - 1;
    r.ChannelMode = kStageRackChannelMode;
    r.ConnectState = RackConnect::FullControl;
    r.Flags = RackFlag::Present | RackFlag::Answers;
    for (int s = 9; s <= 15; ++s) r.Slots[s][0] = kNetworkCard;
    for (int s = 1; s <= 7; ++s) r.Slots[s][0] = 22;
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    TheConsole->SetAllSocketGroups();
    InstallCardBoxMessages();
    ASSERT_TRUE(engine.Start());
  }
  void TearDown() override {
    engine.Stop();
    FreeBoxSendQueues();
    LinkScreenHooks = tLinkScreenHooks();
    ConsoleWorld::TearDown();
    SetLogConsoleFolder(nullptr);
  }
  // Runs the quarter-frame tick (what the link brought reaches the
  // dispatcher) until cond holds; bounded.
  template <class F>
  bool Tick(F cond, uint32_t timeoutMs = 10000) {
    return sys::RunUntil(
        [&] {
          ServiceEngineOnTick(++ticks % 4 == 0);
          return cond();
        },
        timeoutMs);
  }
  // Everything the console sent so far has reached the box, and whatever
  // the box answered has been taken in.
  void Settle() {
    ASSERT_TRUE(engine.Settle());
    for (int i = 0; i < 3; ++i) ServiceEngineOnTick(false);
  }
  std::vector<std::string> Box() { return engine.sim.BoxMessages(kBoxPort); }
  std::string LogText() {
    std::ifstream f(LogFileName());
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  tChannel* Output(int Index) { return TheConsole->FindChannelID(uint16_t(RackOutputSocketGroup(kBoxRack) << 8 | Index)); }
  tChannel* Input(int Index) { return TheConsole->FindChannelID(uint16_t(RackInputSocketGroup(kBoxRack) << 8 | Index)); }
  static std::string Name(int BoxChannel, const std::string& Text) {
    return std::string(1, char(0x80)) + char(uint8_t(BoxChannel)) + Text;
  }

  testsupport::TempDir logDir;
  enginetest::tSimulatedEngine engine;
  int ticks = 0;
};

TEST_F(BoxThreadTest, TallyingOnSendsEveryNameAcknowledgedOneAtATime) {
  engine.sim.SetBox(kBoxPort, {true, 0x2A});
  ConsoleShortName = "T5";
  Output(0)->DataRec.Title = "Zorvi Left zorvi";  // the first word only becomes the model
  Output(55)->DataRec.Title = "Last";
  // The rack's tallying starts (as when it comes on line on the main
  // console): the names, then the box's names and status are asked for.
  TheConsole->SwitchRackTallying(kBoxRack, true);
  ASSERT_TRUE(Tick([&] { return Box().size() >= 56 + 2 + 1; }));
  Settle();
  const std::vector<std::string> got = Box();
  ASSERT_GE(got.size(), 58u);
  EXPECT_EQ(got[0], Name(0, "T5 Left zorvi"));
  EXPECT_EQ(got[55], Name(55, "Last"));
  for (int i = 1; i < 55; ++i) EXPECT_EQ(got[size_t(i)].substr(0, 2), Name(i, "").substr(0, 2)) << i;
  EXPECT_EQ(got[56], std::string(1, char(0x81)));
  EXPECT_EQ(got[57], std::string(1, char(0x83)));
  // The status that answered the request is the rack's network ID, and
  // the console acknowledged it.
  ASSERT_TRUE(Tick([&] { return RackTable[kBoxRack].NetworkID == 0x2A; }));
  Settle();
  EXPECT_EQ(Box().back(), std::string(1, char(0x82)));
  // Each message went once: no resend with every acknowledge in time.
  tKCIBoxSendFiFo* q = ExistingBoxSendQueue(kBoxRack);
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(q->ClearToSend);
  EXPECT_EQ(q->WaitingCount(), 0);
  EXPECT_EQ(engine.sim.BoxRefused(kBoxPort), 0);
}

TEST_F(BoxThreadTest, ASilentBoxGetsThreeResendsThenItsQueueIsDroppedAndItsNamesGoAgainOnReturn) {
  engine.sim.SetBox(kBoxPort, {false, 0});
  RequestBoxStatus(kBoxRack);
  RequestBoxChannelNames(kBoxRack);  // waits behind the first
  Settle();
  // Tick by tick: the status request goes at the start and on the 2nd,
  // 4th and 6th ticks; the 8th drops it and the request behind it.
  const size_t expected[] = {1, 2, 2, 3, 3, 4, 4, 4, 4, 4};
  ASSERT_EQ(Box().size(), 1u);
  for (size_t tick = 0; tick < std::size(expected); ++tick) {
    ServiceBoxSendQueues();
    Settle();
    EXPECT_EQ(Box().size(), expected[tick]) << "after tick " << tick + 1;
  }
  for (const std::string& m : Box()) EXPECT_EQ(m, std::string(1, char(0x83)));
  tKCIBoxSendFiFo* q = ExistingBoxSendQueue(kBoxRack);
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(q->ClearToSend);
  EXPECT_EQ(q->WaitingCount(), 0);
  EXPECT_NE(LogText().find("3:KCI retries = 4 on 131 0, 2 messages dropped"), std::string::npos);
  // Off line, a waiting message is neither resent nor dropped.
  RequestBoxStatus(kBoxRack);
  RackTable[kBoxRack].Flags &= uint8_t(~RackFlag::Answers);
  for (int i = 0; i < 10; ++i) ServiceBoxSendQueues();
  Settle();
  EXPECT_EQ(Box().size(), 5u);
  EXPECT_FALSE(q->ClearToSend);
  // The rack comes back (its device reports itself): the queue starts
  // clear and the box, which lost names, is sent them again.
  engine.sim.SetBox(kBoxPort, {true, 0});
  RackTable[kBoxRack].Flags = 0;
  std::vector<uint8_t> report(48, 0);
  report[0] = 14;
  report[1] = 12;
  report[4] = 8;
  engine.sim.SendRackDeviceData(kBoxPort, report);
  ASSERT_TRUE(Tick([&] { return Box().size() >= 5 + 56; }));
  Settle();
  EXPECT_EQ(Box()[5].substr(0, 2), Name(0, "").substr(0, 2));
  EXPECT_NE(LogText().find("3:KCI box back on line, names sent again"), std::string::npos);
}

TEST_F(BoxThreadTest, TheBoxsMessagesAreAcknowledgedAndTakenAndADamagedOneIsRefused) {
  engine.sim.SetBox(kBoxPort, {true, 0});
  struct tCase {
    std::string Message;
    bool Damaged;
    bool Acknowledged;
  } cases[] = {
      {Name(4, "Kick"), false, true},             // input 4 of the bank of 56 takes the name
      {Name(60, "Other bank"), false, true},      // another rack's channel: ignored
      {std::string("\x83\x11", 2), false, true},  // status: the network ID
      {std::string(1, char(0x90)), false, true},  // unknown: only acknowledged
      {Name(4, "Garbled"), true, false},          // checksum fails: refused unanswered
  };
  size_t acks = 0;
  for (const tCase& c : cases) {
    SCOPED_TRACE(int(uint8_t(c.Message[0])));
    engine.sim.SendBoxMessage(kBoxPort, c.Message, c.Damaged);
    if (c.Acknowledged) {
      ++acks;
      ASSERT_TRUE(Tick([&] { return Box().size() == acks; }));
      EXPECT_EQ(Box().back(), std::string(1, char(0x82)));
    } else {
      ASSERT_TRUE(Tick([&] { return LogText().find("KCI box message refused") != std::string::npos; }));
      Settle();
      EXPECT_EQ(Box().size(), acks);
    }
  }
  EXPECT_EQ(Input(4)->DataRec.Title, "Kick");
  EXPECT_EQ(RackTable[kBoxRack].NetworkID, 0x11);
  EXPECT_NE(LogText().find("3:KCI box message refused (length or checksum): 10 128 4 71 97 114 98 108 101 100"),
            std::string::npos);
}

TEST_F(BoxThreadTest, ASecondHalfServesBoxChannels56To111) {
  RackTable[kBoxRack].RackType = 9;
  engine.sim.SetBox(kBoxPort, {true, 0});
  engine.sim.SendBoxMessage(kBoxPort, Name(10, "Ignored"));
  engine.sim.SendBoxMessage(kBoxPort, Name(60, "Snare"));
  ASSERT_TRUE(Tick([&] { return Box().size() == 2; }));
  EXPECT_EQ(Input(4)->DataRec.Title, "Snare");
  EXPECT_NE(Input(10)->DataRec.Title, "Ignored");
  Output(3)->DataRec.Title = "Mon 3";
  SendChannelNameToCard(*Output(3));
  ASSERT_TRUE(Tick([&] { return Box().size() == 3; }));
  EXPECT_EQ(Box().back(), Name(59, "Mon 3"));
}

TEST_F(BoxThreadTest, AMessageGoesIntoTheQueueWholeOrNotAtAll) {
  engine.sim.SetBox(kBoxPort, {false, 0});
  // 300 bytes composed: 224 go, with the checksum after them.
  const std::string big(300, 'x');
  SendBoxMessage(kBoxRack, std::string(1, char(0x90)) + big);
  Settle();
  ASSERT_EQ(Box().size(), 1u);
  EXPECT_EQ(Box()[0].size(), 224u);
  // Waiting behind it: the ring takes 8191 bytes, 36 messages of 226.
  for (int i = 0; i < 40; ++i) {
    std::string message(1, char(0x90));
    message += char(i);
    SendBoxMessage(kBoxRack, message.append(300, 'y'));
  }
  tKCIBoxSendFiFo* q = ExistingBoxSendQueue(kBoxRack);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->WaitingCount(), 36);
  EXPECT_NE(LogText().find("3:KCI queue full, message 144 of 226 bytes dropped"), std::string::npos);
  // The box answers from now on: each acknowledge brings the next, whole.
  engine.sim.SetBox(kBoxPort, {true, 0});
  engine.sim.SendBoxMessage(kBoxPort, std::string(1, char(0x82)));
  ASSERT_TRUE(Tick([&] { return Box().size() == 1 + 36; }));
  Settle();
  const std::vector<std::string> got = Box();
  for (int i = 0; i < 36; ++i) EXPECT_EQ(uint8_t(got[size_t(1 + i)][1]), i) << i;
  EXPECT_EQ(engine.sim.BoxRefused(kBoxPort), 0);
  EXPECT_TRUE(q->ClearToSend);
}

}  // namespace
