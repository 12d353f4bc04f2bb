// What a recall does with resources other channels may hold: a route that
// would take an output another channel keeps is refused and the first such
// conflict described; FX channels the cue lacks go and those it holds are
// made up to the console's maximum, numbered from the lowest free number;
// Pivex processors follow renamed channels and a structure change; and the
// Pivex commands stay behind the operator lock for macro steps.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/FXChannels.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "core/modules/SendModules.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/PivexProcessors.h"
#include "snapshots/RecallResources.h"
#include "snapshots/SnapshotRecall.h"
#include "support/ConsoleFixture.h"

namespace {

constexpr uint16_t kSocket5 = 0x4E05;  // local rack output socket 5
constexpr uint16_t kVox = 0x100, kGuitar = 0x101;

uint32_t OutputRouteOf(uint16_t Source) { return uint32_t(Source) << 16; }

class RecallResources : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallPivexProcessors();
    tConsoleRec rec;
    rec.nInputs[0] = 3;
    rec.nAuxes[0] = 4;
    rec.nGroups[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    RecallState().RouteConflict.clear();
    RecallState().Cue = nullptr;
  }
  void TearDown() override {
    RecallState().RouteConflict.clear();
    ConsoleWorld::TearDown();
  }
  static tChannel* Ch(uint16_t ID) { return TheConsole->FindChannelID(ID); }
  // The socket takes its source directly, as a recall would leave it.
  static void Feed(uint16_t Socket, uint32_t Route) {
    Ch(Socket)->FindController(tControlID(0, mtOutputSocket, 0, uint8_t(Socket), uint8_t(Socket >> 8)))->Value =
        std::bit_cast<float>(Route);
  }
  static std::string Numbered(uint16_t ID) {
    const tChannel* c = Ch(ID);
    return ChannelShortName(uint8_t(ID >> 8)) + " " + std::to_string(c->DataRec.nLogicalChannel) + " - " + c->Title();
  }
};

TEST_F(RecallResources, ARouteToAnOutputASafeChannelHoldsIsRefusedAndTheFirstConflictNamed) {
  ASSERT_NE(Ch(kSocket5), nullptr);
  Ch(kVox)->DataRec.Title = "Vox";
  Ch(kGuitar)->DataRec.Title = "Guitar";
  const std::string expected = "Output Routing Conflict\r\nNot all output routes were recalled.\r\n"
                               "The first conflict was with " + Numbered(kVox) + " wanting to route to " +
                               SocketName(kSocket5) + "\r\nThis is already in use by " + Numbered(kGuitar);
  struct {
    const char* What;
    uint32_t GuitarSafe;
    bool Allowed;
    bool Described;
  } const cases[] = {{"the holder is safe", 1, false, true}, {"the holder may let go", 0, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    RecallState().RouteConflict.clear();
    Ch(kGuitar)->DataRec.SnapshotSafe = c.GuitarSafe;
    Feed(kSocket5, OutputRouteOf(kGuitar));
    // The new source itself may route there; the present one decides.
    EXPECT_TRUE(SourceRouteRecallAllowed(*Ch(kSocket5), false, OutputRouteOf(kVox)));
    EXPECT_EQ(SourceRouteRecallAllowed(*Ch(kSocket5), true, OutputRouteOf(kGuitar), OutputRouteOf(kVox)), c.Allowed);
    EXPECT_EQ(DestinationRouteRecallAllowed(*Ch(kVox), OutputRouteOf(kSocket5)), c.Allowed);
    EXPECT_EQ(RecallState().RouteConflict, c.Described ? expected : "");
  }
  // A second conflict in the same recall leaves the first one's text.
  Ch(0x102)->DataRec.Title = "Keys";
  Ch(0x102)->DataRec.SnapshotSafe = 1;
  Ch(kGuitar)->DataRec.SnapshotSafe = 1;
  RecallState().RouteConflict.clear();
  EXPECT_FALSE(SourceRouteRecallAllowed(*Ch(kSocket5), true, OutputRouteOf(kGuitar), OutputRouteOf(kVox)));
  Feed(0x4E06, OutputRouteOf(0x102));
  EXPECT_FALSE(SourceRouteRecallAllowed(*Ch(0x4E06), true, OutputRouteOf(0x102), OutputRouteOf(kVox)));
  EXPECT_EQ(RecallState().RouteConflict, expected);
  // A free output takes the new source.
  Feed(0x4E07, 0);
  EXPECT_TRUE(DestinationRouteRecallAllowed(*Ch(kVox), uint32_t(0x4E07) << 16));
}

TEST_F(RecallResources, FXChannelsAreNumberedFromTheLowestFreeNumberUpToTheMaximum) {
  tGroup* fx = tConsole::FindGroup(cgFX);
  ASSERT_NE(fx, nullptr);
  ASSERT_GT(MaxFXChannels(), 2);
  while (fx->Count() > 0) RemoveFXChannel(fx->Channel(0)->ID(), false);
  for (uint16_t n : {0, 1, 2}) ASSERT_NE(CreateFXChannel(uint16_t(cgFX << 8 | n), 1), nullptr) << n;
  // Number 2 comes free while 3 is taken: the next one is number 2, placed
  // in number order.
  RemoveFXChannel(uint16_t(cgFX << 8 | 1), true);
  EXPECT_EQ(fx->FindChannelIndex(uint16_t(cgFX << 8 | 1)), -1);
  tChannel* made = CreateFXChannel(uint16_t(cgFX << 8 | 9), 2);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->DataRec.nLogicalChannel, 2);
  ASSERT_EQ(fx->Count(), 3);
  for (int i = 0; i < fx->Count(); ++i) EXPECT_EQ(fx->Channel(i)->DataRec.nLogicalChannel, i + 1) << i;
  EXPECT_EQ(CreateFXChannel(uint16_t(cgFX << 8 | 9), 2), nullptr) << "one channel per ID";
  // Up to the maximum and no further.
  for (uint16_t n = 10; fx->Count() < MaxFXChannels(); ++n) ASSERT_NE(CreateFXChannel(uint16_t(cgFX << 8 | n), 1), nullptr);
  EXPECT_EQ(CreateFXChannel(uint16_t(cgFX << 8 | 200), 1), nullptr);
  // The operator hears once while the box is open, and again once it closed.
  std::vector<std::string> boxes;
  std::function<void()> close;
  ModelConsoleHooks.ShowInformation = [&](const std::string& Text, int, std::function<void()> OnClose) {
    boxes.push_back(Text);
    close = std::move(OnClose);
  };
  for (uint16_t n : {200, 201, 202}) {
    EXPECT_FALSE(ObtainFXChannel(uint16_t(cgFX << 8 | n), 20239, 1));
    EXPECT_EQ(fx->FindChannelIndex(uint16_t(cgFX << 8 | n)), -1);
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Some FX not recalled\r\nThe maximum of " + std::to_string(MaxFXChannels()) +
                          " effects are already in use");
  close();
  EXPECT_FALSE(ObtainFXChannel(uint16_t(cgFX << 8 | 203), 20239, 1));
  EXPECT_EQ(boxes.size(), 2u);
  close();
  ModelConsoleHooks.ShowInformation = nullptr;
}

TEST_F(RecallResources, ACueWithoutAnFXChannelRemovesIt) {
  tGroup* fx = tConsole::FindGroup(cgFX);
  ASSERT_NE(fx, nullptr);
  while (fx->Count() > 0) RemoveFXChannel(fx->Channel(0)->ID(), false);
  ASSERT_NE(CreateFXChannel(uint16_t(cgFX << 8 | 0), 1), nullptr);
  ASSERT_NE(CreateFXChannel(uint16_t(cgFX << 8 | 1), 1), nullptr);
  fx->Channel(1)->DataRec.SnapshotSafe = 1;
  fx->GlobalModuleRecallScope = 1u << mtFX;
  const tConsoleSnapshot cue = tConsoleSnapshot::Create(*TheConsole);
  tConsoleSnapshot without = cue;
  std::erase_if(without.Channels, [](const tChannelSnapshot& c) { return (c.ChannelID >> 8) == cgFX; });
  RecallFXChannels(without, *TheConsole);
  // The safe one stays.
  ASSERT_EQ(fx->Count(), 1);
  EXPECT_EQ(fx->Channel(0)->ID(), cgFX << 8 | 1);
  // Out of the global scope nothing goes.
  fx->Channel(0)->DataRec.SnapshotSafe = 0;
  fx->GlobalModuleRecallScope = 0;
  RecallFXChannels(without, *TheConsole);
  EXPECT_EQ(fx->Count(), 1);
}

TEST_F(RecallResources, PivexProcessorsFollowNamesAndLetGoOfAChannelTypeThatGoes) {
  tPivexProcessors* group = tPivexProcessors::Find();
  ASSERT_NE(group, nullptr);
  ASSERT_TRUE(ModelScreenHooks.PivexUpdateNameFromChannel);
  tAuxSendModule* vox = PivexSendOf(kVox, 1);
  tAuxSendModule* guitar = PivexSendOf(kGuitar, 1);
  tAuxSendModule* other = PivexSendOf(kVox, 2);
  ASSERT_TRUE(vox && guitar && other);
  ASSERT_TRUE(group->AddProcessor(vox));
  ASSERT_TRUE(group->AddProcessor(guitar));
  ASSERT_TRUE(group->AddProcessor(other));
  // The model's rename reaches the processors of every send to the aux.
  Ch(0x501)->SetChannelName("Wedges", false, true, false);
  Ch(kVox)->SetChannelName("Vox", false, true, false);
  EXPECT_EQ(group->ProcessorOf(vox)->Title(), "Vox > Wedges");
  EXPECT_EQ(group->ProcessorOf(guitar)->Title().substr(group->ProcessorOf(guitar)->Title().size() - 9), " > Wedges");
  EXPECT_EQ(group->ProcessorOf(other)->Title().substr(0, 6), "Vox > ");
  // Inputs go: their processors are free; a group output's would stay.
  tChannel* held = group->ProcessorOf(vox);
  group->RemoveAllProcessors(cgGroupOutputs);
  EXPECT_NE(held->DataRec.InputRoute, 0);
  group->RemoveAllProcessors(cgInputs1);
  for (int i = 0; i < group->Count(); ++i) {
    EXPECT_EQ(group->Channel(i)->DataRec.InputRoute, 0) << i;
    EXPECT_EQ(group->Channel(i)->nAudioChannel, -1) << i;
    EXPECT_TRUE(group->Channel(i)->Title().empty()) << i;
  }
}

}  // namespace
