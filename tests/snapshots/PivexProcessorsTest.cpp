// The Pivex processor group: where a send's processor finds its engine
// channels, a processor given and taken back (and reused), the group kept
// through a stored console, and the allocation a cue keeps and hands back.
#include <gtest/gtest.h>

#include <bitset>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/ModelHooks.h"
#include "core/modules/SendModules.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/PivexProcessors.h"
#include "support/ConsoleFixture.h"

namespace {

// Each test starts with inputs 0x100 to 0x102 and auxes 0 to 3, and a console whose modules have
// been created.
class PivexProcessors : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    // The install comes before Build, because a console built without it has no processor group;
    // the allocation test relies on that at its end.
    InstallPivexProcessors();
    tConsoleRec rec;
    rec.nInputs[0] = 3;
    rec.nAuxes[0] = 4;
    Build(rec);
    TheConsole->CreateModules();
  }
  // Gives null when the aux does not exist, as aux 9 shows below.
  static tAuxSendModule* Send(uint16_t Channel, int Aux) { return PivexSendOf(Channel, Aux); }
  // The route a processor keeps of the send it serves.
  static int32_t Route(uint16_t Channel, int Aux) { return int32_t(uint32_t(Channel) << 16 | uint32_t(Aux) << 8 | mtAuxSend); }
  // The input channels of type 1 whose aux sends a recall reaches.
  static std::vector<std::bitset<256>> Reaching(std::initializer_list<uint16_t> Channels) {
    // One set is enough because these tests use type 1 inputs alone. The bit is the low byte of
    // the channel ID, so 0x101 sets bit 1.
    std::vector<std::bitset<256>> sets(1);
    for (uint16_t c : Channels) sets[0].set(c & 0xFF);
    return sets;
  }
};

TEST_F(PivexProcessors, ProcessingComesFromTheHalfOfThePoolOfTheSendsChannel) {
  tPivexProcessors* group = tPivexProcessors::Find();
  ASSERT_NE(group, nullptr);
  ASSERT_NE(Send(0x100, 0), nullptr);
  EXPECT_EQ(Send(0x100, 9), nullptr) << "no such aux";
  // The send's engine channel picks the half, not the place within it: 255 still gives 0 and 400
  // gives 256, the first free channel of each half.
  struct {
    uint16_t Channel;
    int EngineChannel, Expected;
  } const cases[] = {{0x100, 0, 0}, {0x101, 255, 0}, {0x102, 256, 256}, {0x102, 400, 256}};
  for (const auto& c : cases) {
    TheConsole->FindChannelID(c.Channel)->nAudioChannel = c.EngineChannel;
    // Asking claims nothing. The first two cases both get 0, and the last two both get 256.
    EXPECT_EQ(tPivexProcessors::ObtainProcessing(Send(c.Channel, 1)), c.Expected) << c.EngineChannel;
  }
  // A given processor holds its channels; the next send finds the next.
  TheConsole->FindChannelID(0x100)->nAudioChannel = 0;
  // Both inputs now lie in the lower half and compete for it, while 0x102 keeps the 400 set by the
  // last case.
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
  // A processor's ID is built like a channel's, with the group type in the high byte and the
  // position in the group in the low one.
  EXPECT_EQ(id >> 8, cgPivex1);
  // The insert control follows the processor: 2 while the send has one, 0 once it is taken back.
  EXPECT_EQ(a->PivexInsertControl->OutputValue, 2);
  EXPECT_FALSE(group->ProcessorOf(a)->Title().empty());
  // A send with a processor keeps it.
  ASSERT_TRUE(group->AddProcessor(a));
  EXPECT_EQ(a->PivexProcessorID, id);
  EXPECT_EQ(group->Count(), 1);
  // Taking a processor back frees it but does not delete it. The group still counts one, so the
  // next send gets the same ID instead of a second processor.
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
  // The group belongs to the console, so it is looked up again after the load instead of using an
  // earlier pointer.
  tPivexProcessors* group = tPivexProcessors::Find();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Count(), 1);
}

TEST_F(PivexProcessors, TheAllocationHoldsTheSendOfEveryProcessorAndACueTakesIt) {
  tPivexProcessors* group = tPivexProcessors::Find();
  ASSERT_TRUE(group->AddProcessor(Send(0x100, 1)));
  ASSERT_TRUE(group->AddProcessor(Send(0x101, 3)));
  ASSERT_TRUE(group->AddProcessor(Send(0x102, 0)));
  group->RemoveProcessor(Send(0x101, 3));
  // Filled with five stray values to show that GetAllocation replaces both the contents and the
  // length; three entries must remain.
  tPivexProcessorAllocation map{7, 7, 7, 7, 7};
  group->GetAllocation(map);
  // Entry i belongs to processor 0x1400 + i. The freed one in the middle keeps its place as 0, or
  // the third would shift onto the wrong processor.
  const tPivexProcessorAllocation want{Route(0x100, 1), 0, Route(0x102, 0)};
  EXPECT_EQ(map, want);
  EXPECT_EQ(tConsoleSnapshot::Create(*TheConsole).PivexProcessorAllocation, want);
  // A cue that names more processors than there are makes them, each with
  // its modules once, free and nameless.
  group->SetAllocation({Route(0x100, 1), 0, Route(0x102, 0), 0}, {});
  // The group had three processors, the freed one included, so the fourth entry adds 0x1403. The
  // empty list of sets puts no send within reach, yet the group still grows.
  ASSERT_EQ(group->Count(), 4);
  for (int i = 0; i < group->Count(); ++i) {
    const tChannel* p = group->Channel(i);
    EXPECT_EQ(p->ChannelID(), 0x1400 + i);
    std::set<std::pair<int, int>> modules;
    // The set drops repeated module and band pairs, so a module created twice would make it
    // smaller than the channel's count.
    for (int m = 0; m < p->Count(); ++m) modules.insert({p->Module(m)->ID.Module, p->Module(m)->ID.Band});
    EXPECT_GT(p->Count(), 0) << i;
    EXPECT_EQ(modules.size(), size_t(p->Count())) << i;
  }
  EXPECT_TRUE(group->Channel(3)->Title().empty());
  // An engine channel of -1 means that the processor holds none.
  EXPECT_EQ(group->Channel(3)->nAudioChannel, -1);
  // A console without the group keeps no allocation.
  delete TheConsole;
  TheConsole = nullptr;
  // Resetting the hooks without installing the group again makes the next Build produce a console
  // that lacks it. The cue's allocation is then empty, not a row of zeros.
  ResetModelHooks();
  tConsoleRec rec;
  rec.nInputs[0] = 1;
  Build(rec);
  EXPECT_TRUE(tConsoleSnapshot::Create(*TheConsole).PivexProcessorAllocation.empty());
}

// A cue's allocation against the console's: processor 0 serves the send of
// 0x100 to aux 1 when the cue comes.
TEST_F(PivexProcessors, ACuesAllocationReachesOnlyTheSendsItMayChange) {
  // There are three inputs, so 0x10A does not exist and its route leads to no send.
  const int32_t a = Route(0x100, 1), b = Route(0x101, 2), gone = Route(0x10A, 1);
  struct {
    const char* Name;
    // Entry i names the send that processor 0x1400 + i should serve, and 0 asks for it to be free.
    tPivexProcessorAllocation Cue;
    // A processor changes hands when both the send it leaves and the send it goes to are within
    // reach. With {b} and 0x101 alone in the set, a is out of scope, so a keeps 0x1400 and b gets
    // nothing.
    std::vector<std::bitset<256>> Sets;
    uint16_t SafeSendChannel;  // 0: none; its send of the cue's route is safe
    // The IDs the two sends should end with, 0 for none. For the cue {0, b, a}, send a leaves
    // 0x1400 for 0x1402, b takes 0x1401, and 0x1400 is left free.
    uint16_t ProcessorOfA, ProcessorOfB;
    int Processors;
  } const cases[] = {
      {"free in the cue", {0}, Reaching({0x100, 0x101}), 0, 0, 0, 1},
      {"another send in scope", {b}, Reaching({0x100, 0x101}), 0, 0, 0x1400, 1},
      {"the same send", {a}, Reaching({0x100, 0x101}), 0, 0x1400, 0, 1},
      {"free but out of scope", {0}, Reaching({0x101}), 0, 0x1400, 0, 1},
      {"no sets at all", {b}, {}, 0, 0x1400, 0, 1},
      {"the serving send is safe", {0}, Reaching({0x100, 0x101}), 0x100, 0x1400, 0, 1},
      {"the wanted send is safe", {b}, Reaching({0x100, 0x101}), 0x101, 0x1400, 0, 1},
      {"the wanted send's channel went", {gone}, Reaching({0x100, 0x10A}), 0, 0, 0, 1},
      {"the processor serves a send out of scope", {b}, Reaching({0x101}), 0, 0x1400, 0, 1},
      {"the cue names processors the group lacks", {a, 0, b}, Reaching({0x100, 0x101}), 0, 0x1400, 0x1402, 3},
      {"the wanted send moves to another processor", {0, b, a}, Reaching({0x100, 0x101}), 0, 0x1402, 0x1401, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case needs a fresh world, since the allocation set by the one before would otherwise be
    // its starting point. The reset is followed by the same steps as in SetUp, install first.
    consoletest::ResetConsoleWorld();
    InstallPivexProcessors();
    tConsoleRec rec;
    rec.nInputs[0] = 3;
    rec.nAuxes[0] = 4;
    Build(rec);
    TheConsole->CreateModules();
    tPivexProcessors* group = tPivexProcessors::Find();
    ASSERT_TRUE(group->AddProcessor(Send(0x100, 1)));
    if (c.SafeSendChannel) {
      // The aux has to match the routes above: a is aux 1 of 0x100 and b is aux 2 of 0x101.
      tAuxSendModule* safe = Send(c.SafeSendChannel, c.SafeSendChannel == 0x100 ? 1 : 2);
      ASSERT_NE(safe->SafeControl, nullptr);
      safe->SafeControl->SetOutputValue(true, true, 1);
    }
    group->SetAllocation(c.Cue, c.Sets);
    EXPECT_EQ(Send(0x100, 1)->PivexProcessorID, c.ProcessorOfA);
    EXPECT_EQ(Send(0x101, 2)->PivexProcessorID, c.ProcessorOfB);
    EXPECT_EQ(group->Count(), c.Processors);
    // Every send with a processor has it whole, on engine channels of its
    // own; a processor no send carries is free.
    std::vector<int> engine;
    for (tAuxSendModule* s : {Send(0x100, 1), Send(0x101, 2)}) {
      EXPECT_EQ(s->PivexInsertControl->OutputValue, s->PivexProcessorID ? 2 : 0);
      if (tChannel* p = group->ProcessorOf(s)) {
        // The link is kept on both sides, the processor's ID in the send and the send's route in
        // the processor, and the two must agree.
        EXPECT_EQ(p->DataRec.InputRoute, s == Send(0x100, 1) ? a : b);
        EXPECT_EQ(p->Title(), tPivexProcessors::GetProcessorName(s));
        EXPECT_GE(p->nAudioChannel, 0);
        engine.push_back(p->nAudioChannel);
      }
    }
    // Two entries are collected in the last two cases, where both sends have a processor.
    if (engine.size() == 2) {
      EXPECT_NE(engine[0], engine[1]);
    }
    for (int i = 0; i < group->Count(); ++i) {
      const tChannel* p = group->Channel(i);
      // An expected ID of 0 matches no processor, as their IDs start at 0x1400. What is left must
      // have lost its route, engine channel and title together.
      if (p->ChannelID() == c.ProcessorOfA || p->ChannelID() == c.ProcessorOfB) continue;
      EXPECT_EQ(p->DataRec.InputRoute, 0) << i;
      EXPECT_EQ(p->nAudioChannel, -1) << i;
      EXPECT_TRUE(p->Title().empty()) << i;
    }
  }
}

// A console read back with the snapshot a session keeps of it gives every
// send the processor it was saved with, on engine channels of its own again.
TEST_F(PivexProcessors, ASendKeepsItsProcessorThroughAStoredConsole) {
  tPivexProcessors* group = tPivexProcessors::Find();
  ASSERT_TRUE(group->AddProcessor(Send(0x100, 1)));
  ASSERT_TRUE(group->AddProcessor(Send(0x101, 3)));
  ASSERT_TRUE(group->AddProcessor(Send(0x102, 0)));
  // Leaves a free processor at the end of the group, so the stored console must bring back three
  // processors although two are in use.
  group->RemoveProcessor(Send(0x102, 0));
  const uint16_t first = Send(0x100, 1)->PivexProcessorID, second = Send(0x101, 3)->PivexProcessorID;
  const std::vector<uint8_t> console = StoreConsole();
  // The console and its snapshot are two separate streams. The snapshot is taken while the first
  // two sends still hold their processors.
  const std::vector<uint8_t> values = StoreBytes([](tKXStream& s) { tConsoleSnapshot::StoreConsole(*TheConsole, s); });
  LoadConsole(console);
  // The modules are created before the recall, so that the sends are there to receive their
  // processors.
  TheConsole->CreateModules();
  std::unique_ptr<tConsoleSnapshot> snapshot;
  LoadBytes(values, [&snapshot](tKXStream& s) { snapshot = std::make_unique<tConsoleSnapshot>(s); });
  snapshot->Recall(*TheConsole);
  group = tPivexProcessors::Find();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Count(), 3);
  struct {
    uint16_t Channel;
    int Aux;
    uint16_t Processor;
  } const cases[] = {{0x100, 1, first}, {0x101, 3, second}, {0x102, 0, 0}};
  std::vector<int> engineChannels;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Channel);
    tAuxSendModule* s = Send(c.Channel, c.Aux);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->PivexProcessorID, c.Processor);
    EXPECT_EQ(s->PivexInsertControl->OutputValue, c.Processor ? 2 : 0);
    // The send freed before storing has no processor to look at, so its checks end here.
    if (c.Processor == 0) continue;
    ASSERT_NE(group->ProcessorOf(s), nullptr);
    EXPECT_EQ(group->ProcessorOf(s)->DataRec.InputRoute, Route(c.Channel, c.Aux));
    EXPECT_GE(group->ProcessorOf(s)->nAudioChannel, 0);
    engineChannels.push_back(group->ProcessorOf(s)->nAudioChannel);
  }
  ASSERT_EQ(engineChannels.size(), 2u);
  EXPECT_NE(engineChannels[0], engineChannels[1]);
}

TEST_F(PivexProcessors, AFullPoolLeavesTheSendUnprocessedAndSaysSo) {
  // Nine inputs to thirty auxes: more sends than the pool has channels.
  tConsoleRec rec;
  // Nine times thirty is 270 sends, more than the 256 engine channels in one half of the pool.
  rec.nInputs[0] = 9;
  rec.nAuxes[0] = 30;
  delete TheConsole;
  TheConsole = nullptr;
  Build(rec);
  TheConsole->CreateModules();
  std::vector<std::string> said;
  // Collects each message in place of showing it, so that the text and the number of messages can
  // be checked.
  ModelConsoleHooks.ShowInformation = [&said](const std::string& m, int, std::function<void()>) { said.push_back(m); };
  tPivexProcessors* group = tPivexProcessors::Find();
  int given = 0;
  // Both loops stop at 256. Eight inputs use 240 sends and 0x108 gives the other 16, auxes 0 to
  // 15, so its aux 29 is still unserved.
  for (int c = 0; c < 9 && given < 256; ++c)
    for (int a = 0; a < 30 && given < 256; ++a) {
      // Engine channels 0 to 8 make every send draw from the lower half. When that is full the
      // request fails; the upper half is not used instead.
      TheConsole->FindChannelID(uint16_t(0x100 + c))->nAudioChannel = c;
      ASSERT_TRUE(group->AddProcessor(Send(uint16_t(0x100 + c), a))) << c << " " << a;
      ++given;
    }
  tAuxSendModule* last = Send(0x108, 29);
  EXPECT_EQ(tPivexProcessors::ObtainProcessing(last), -1);
  EXPECT_FALSE(group->AddProcessor(last));
  ModelConsoleHooks.ShowInformation = nullptr;
  EXPECT_EQ(last->PivexProcessorID, 0);
  EXPECT_EQ(last->PivexInsertControl->OutputValue, 0);
  // ObtainProcessing and AddProcessor both fail for this send, yet the user is told once.
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "Unable to recall Pivex Processing\r\nMaximum Pivex Processors in use");
}

}  // namespace
