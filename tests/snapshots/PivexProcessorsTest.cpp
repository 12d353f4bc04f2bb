// The Pivex processor group: where a send's processor finds its engine
// channels, a processor given and taken back (and reused), and the group
// kept through a stored console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/modules/SendModules.h"
#include "snapshots/PivexProcessors.h"
#include "support/ConsoleFixture.h"

namespace {

class PivexProcessors : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallPivexProcessors();
    tConsoleRec rec;
    rec.nInputs[0] = 3;
    rec.nAuxes[0] = 4;
    Build(rec);
    TheConsole->CreateModules();
  }
  static tAuxSendModule* Send(uint16_t Channel, int Aux) { return PivexSendOf(Channel, Aux); }
};

TEST_F(PivexProcessors, ProcessingComesFromTheHalfOfThePoolOfTheSendsChannel) {
  tPivexProcessors* group = tPivexProcessors::Find();
  ASSERT_NE(group, nullptr);
  ASSERT_NE(Send(0x100, 0), nullptr);
  EXPECT_EQ(Send(0x100, 9), nullptr) << "no such aux";
  struct {
    uint16_t Channel;
    int EngineChannel, Expected;
  } const cases[] = {{0x100, 0, 0}, {0x101, 255, 0}, {0x102, 256, 256}, {0x102, 400, 256}};
  for (const auto& c : cases) {
    TheConsole->FindChannelID(c.Channel)->nAudioChannel = c.EngineChannel;
    EXPECT_EQ(tPivexProcessors::ObtainProcessing(Send(c.Channel, 1)), c.Expected) << c.EngineChannel;
  }
  // A given processor holds its channels; the next send finds the next.
  TheConsole->FindChannelID(0x100)->nAudioChannel = 0;
  TheConsole->FindChannelID(0x101)->nAudioChannel = 1;
  ASSERT_TRUE(group->AddProcessor(Send(0x100, 1)));
  EXPECT_EQ(group->ProcessorOf(Send(0x100, 1))->nAudioChannel, 0);
  EXPECT_EQ(tPivexProcessors::ObtainProcessing(Send(0x101, 1)), 1);
  EXPECT_EQ(tPivexProcessors::ObtainProcessing(Send(0x102, 1)), 256) << "the other half is still free";
}

TEST_F(PivexProcessors, AProcessorTakenBackIsFreeForTheNextSend) {
  tPivexProcessors* group = tPivexProcessors::Find();
  tAuxSendModule* a = Send(0x100, 2);
  tAuxSendModule* b = Send(0x101, 3);
  ASSERT_TRUE(group->AddProcessor(a));
  const uint16_t id = a->PivexProcessorID;
  EXPECT_EQ(id >> 8, cgPivex1);
  EXPECT_EQ(a->PivexInsertControl->OutputValue, 2);
  EXPECT_FALSE(group->ProcessorOf(a)->Title().empty());
  // A send with a processor keeps it.
  ASSERT_TRUE(group->AddProcessor(a));
  EXPECT_EQ(a->PivexProcessorID, id);
  EXPECT_EQ(group->Count(), 1);
  group->RemoveProcessor(a);
  EXPECT_EQ(a->PivexProcessorID, 0);
  EXPECT_EQ(a->PivexInsertControl->OutputValue, 0);
  ASSERT_TRUE(group->AddProcessor(b));
  EXPECT_EQ(b->PivexProcessorID, id);
  EXPECT_EQ(group->Count(), 1);
}

TEST_F(PivexProcessors, TheGroupIsReadBackAsTheProcessorGroup) {
  ASSERT_TRUE(tPivexProcessors::Find()->AddProcessor(Send(0x100, 0)));
  LoadConsole(StoreConsole());
  tPivexProcessors* group = tPivexProcessors::Find();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Count(), 1);
}

TEST_F(PivexProcessors, AFullPoolLeavesTheSendUnprocessedAndSaysSo) {
  // Nine inputs to thirty auxes: more sends than the pool has channels.
  tConsoleRec rec;
  rec.nInputs[0] = 9;
  rec.nAuxes[0] = 30;
  delete TheConsole;
  TheConsole = nullptr;
  Build(rec);
  TheConsole->CreateModules();
  std::vector<std::string> said;
  const TMessageProc saved = MessageProc;
  MessageProc = [&said](const std::string& m) { said.push_back(m); };
  tPivexProcessors* group = tPivexProcessors::Find();
  int given = 0;
  for (int c = 0; c < 9 && given < 256; ++c)
    for (int a = 0; a < 30 && given < 256; ++a) {
      TheConsole->FindChannelID(uint16_t(0x100 + c))->nAudioChannel = c;
      ASSERT_TRUE(group->AddProcessor(Send(uint16_t(0x100 + c), a))) << c << " " << a;
      ++given;
    }
  tAuxSendModule* last = Send(0x108, 29);
  EXPECT_EQ(tPivexProcessors::ObtainProcessing(last), -1);
  EXPECT_FALSE(group->AddProcessor(last));
  MessageProc = saved;
  EXPECT_EQ(last->PivexProcessorID, 0);
  EXPECT_EQ(last->PivexInsertControl->OutputValue, 0);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "Unable to recall Pivex Processing\r\nMaximum Pivex Processors in use");
}

}  // namespace
