// What a recall does with resources other channels may hold: a route that
// would take an output another channel keeps is refused and the first such
// conflict described; FX channels the cue lacks go and those it holds are
// made up to the console's maximum, numbered from the lowest free number;
// Pivex processors follow renamed channels and a structure change; and the
// Pivex commands stay behind the operator lock for macro steps.
#include <gtest/gtest.h>

#include <bit>
#include <bitset>
#include <functional>
#include <string>
#include <vector>

#include "PoolChecks.h"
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

// Exercises a recall at two levels, on the same kind of small console of three inputs, four auxes
// and two groups. The first fixture calls the route checks, the FX routines and the Pivex group
// directly; the second stores a cue, edits what it holds, sets the live controllers against it and
// recalls it by index. Routes travel as bit patterns inside float controller values, so the
// helpers cast on the way in and out. The recall state, the model hooks and the cue list are
// shared by all tests, so the fixtures reset them, and the table-driven tests put safes, scopes
// and routes back before each case.
constexpr uint16_t kSocket5 = 0x4E05;  // local rack output socket 5
constexpr uint16_t kVox = 0x100, kGuitar = 0x101;

// A route carries a channel ID in its upper 16 bits, so channel 0x101 becomes 0x01010000. The same
// packing serves a socket's source and a channel's destination, and a route of 0 means none.
uint32_t OutputRouteOf(uint16_t Source) { return uint32_t(Source) << 16; }

class RecallResources : public consoletest::ConsoleWorld {
protected:
  // The conflict text is emptied here because a recall keeps the first text it finds: one left by
  // another test would hide the conflict this test causes. With Cue null, the checks run without a
  // cue being recalled.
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
  // Looks the channel up on each call, so a change made through it, such as a title, shows in
  // whatever is read next.
  static tChannel* Ch(uint16_t ID) { return TheConsole->FindChannelID(ID); }
  // The socket takes its source directly, as a recall would leave it.
  static void Feed(uint16_t Socket, uint32_t Route) {
    Ch(Socket)->FindController(tControlID(0, mtOutputSocket, 0, uint8_t(Socket), uint8_t(Socket >> 8)))->Value =
        std::bit_cast<float>(Route);
  }
  // Builds the name the conflict text uses: short group name, logical number, title. It reads the
  // title as it stands, so titles must be set before an expected text is put together.
  static std::string Numbered(uint16_t ID) {
    const tChannel* c = Ch(ID);
    return ChannelShortName(uint8_t(ID >> 8)) + " " + std::to_string(c->DataRec.nLogicalChannel) + " - " + c->Title();
  }
};

// Asks about the same move from both ends: may socket 5 take Vox as its source, and may Vox take
// socket 5 as its destination. Both must give the same answer, or a recall could change one end of
// a route and leave the other.
TEST_F(RecallResources, ARouteToAnOutputASafeChannelHoldsIsRefusedAndTheFirstConflictNamed) {
  ASSERT_NE(Ch(kSocket5), nullptr);
  Ch(kVox)->DataRec.Title = "Vox";
  Ch(kGuitar)->DataRec.Title = "Guitar";
  const std::string expected = "Output Routing Conflict\r\nNot all output routes were recalled.\r\n"
                               "The first conflict was with " + Numbered(kVox) + " wanting to route to " +
                               SocketName(kSocket5) + "\r\nThis is already in use by " + Numbered(kGuitar);
  // Only the safe flag of Guitar, the present holder, differs between the two cases. It alone
  // turns the answer from refused with a text to allowed without one.
  struct {
    const char* What;
    uint32_t GuitarSafe;
    bool Allowed;
    bool Described;
  } const cases[] = {{"the holder is safe", 1, false, true}, {"the holder may let go", 0, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Without this the text of the first case would still stand in the second, where none is
    // expected.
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
  // Keys becomes a second safe holder, on socket 6. Both refusals below happen with no clearing
  // between them, so the text must go on naming Guitar and socket 5.
  Ch(0x102)->DataRec.SnapshotSafe = 1;
  Ch(kGuitar)->DataRec.SnapshotSafe = 1;
  RecallState().RouteConflict.clear();
  EXPECT_FALSE(SourceRouteRecallAllowed(*Ch(kSocket5), true, OutputRouteOf(kGuitar), OutputRouteOf(kVox)));
  Feed(0x4E06, OutputRouteOf(0x102));
  EXPECT_FALSE(SourceRouteRecallAllowed(*Ch(0x4E06), true, OutputRouteOf(0x102), OutputRouteOf(kVox)));
  EXPECT_EQ(RecallState().RouteConflict, expected);
  // A free output takes the new source.
  Feed(0x4E07, 0);
  // Socket 7 was fed 0, so it has no present source that could refuse to let go, and Vox may take
  // it.
  EXPECT_TRUE(DestinationRouteRecallAllowed(*Ch(kVox), uint32_t(0x4E07) << 16));
}

// Channel IDs and logical numbers are separate here: IDs ending in 0, 1 and 2 get the numbers 1, 2
// and 3. Removing the ID ending in 1 frees number 2, and the new channel gets that number although
// its ID ends in 9.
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
  // Index i must hold number i + 1, so the new channel has to sit at index 1, between the two
  // older ones, and not at the end of the group.
  for (int i = 0; i < fx->Count(); ++i) EXPECT_EQ(fx->Channel(i)->DataRec.nLogicalChannel, i + 1) << i;
  EXPECT_EQ(CreateFXChannel(uint16_t(cgFX << 8 | 9), 2), nullptr) << "one channel per ID";
  // Up to the maximum and no further.
  for (uint16_t n = 10; fx->Count() < MaxFXChannels(); ++n) ASSERT_NE(CreateFXChannel(uint16_t(cgFX << 8 | n), 1), nullptr);
  EXPECT_EQ(CreateFXChannel(uint16_t(cgFX << 8 | 200), 1), nullptr);
  // The operator hears once while the box is open, and again once it closed.
  std::vector<std::string> boxes;
  std::function<void()> close;
  // The hook stores OnClose instead of calling it, so the box counts as open until the test calls
  // close itself. That is what lets the test tell a message held back from one shown again.
  ModelConsoleHooks.ShowInformation = [&](const std::string& Text, int, std::function<void()> OnClose) {
    boxes.push_back(Text);
    close = std::move(OnClose);
  };
  // Three channels are refused while one box is open. Each call fails and leaves no channel
  // behind, but only the first adds to boxes.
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
  // The lambda refers to boxes and close, which are locals of this test, so the hook must not
  // outlive them.
  ModelConsoleHooks.ShowInformation = nullptr;
}

// Both ways an FX channel can survive a cue that lacks it are tried one at a time: first its own
// safe with the scope open, then a closed scope with the safe taken off.
TEST_F(RecallResources, ACueWithoutAnFXChannelRemovesIt) {
  tGroup* fx = tConsole::FindGroup(cgFX);
  ASSERT_NE(fx, nullptr);
  while (fx->Count() > 0) RemoveFXChannel(fx->Channel(0)->ID(), false);
  ASSERT_NE(CreateFXChannel(uint16_t(cgFX << 8 | 0), 1), nullptr);
  ASSERT_NE(CreateFXChannel(uint16_t(cgFX << 8 | 1), 1), nullptr);
  fx->Channel(1)->DataRec.SnapshotSafe = 1;
  // The scope is a mask with one bit per module type. With the FX bit alone set, the recall
  // reaches the FX channels, so whatever stays does so because of its safe.
  fx->GlobalModuleRecallScope = 1u << mtFX;
  const tConsoleSnapshot cue = tConsoleSnapshot::Create(*TheConsole);
  tConsoleSnapshot without = cue;
  // The group is the high byte of a channel ID. Erasing by it leaves a cue that matches the
  // console in everything except that it knows no FX channel.
  std::erase_if(without.Channels, [](const tChannelSnapshot& c) { return (c.ChannelID >> 8) == cgFX; });
  RecallFXChannels(without, *TheConsole);
  // The safe one stays.
  ASSERT_EQ(fx->Count(), 1);
  EXPECT_EQ(fx->Channel(0)->ID(), cgFX << 8 | 1);
  // Out of the global scope nothing goes.
  fx->Channel(0)->DataRec.SnapshotSafe = 0;
  // The channel is no longer safe, so the empty scope is now the only thing that keeps it.
  fx->GlobalModuleRecallScope = 0;
  RecallFXChannels(without, *TheConsole);
  EXPECT_EQ(fx->Count(), 1);
}

// A processor's title joins the names of the channel and the aux its send connects, so renaming
// either end must rewrite it. Send index 1 belongs to aux channel 0x501, as both count from 0.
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
  // The aux was renamed first and Vox second, so the title expected next needs both names: the
  // later rename must not lose the earlier one.
  Ch(kVox)->SetChannelName("Vox", false, true, false);
  EXPECT_EQ(group->ProcessorOf(vox)->Title(), "Vox > Wedges");
  EXPECT_EQ(group->ProcessorOf(guitar)->Title().substr(group->ProcessorOf(guitar)->Title().size() - 9), " > Wedges");
  EXPECT_EQ(group->ProcessorOf(other)->Title().substr(0, 6), "Vox > ");
  // Inputs go: their processors are free; a group output's would stay.
  tChannel* held = group->ProcessorOf(vox);
  // Removal goes by the group of the channel being served. All three processors serve inputs, so
  // naming the group outputs must leave them alone, and naming the inputs must then free each one.
  group->RemoveAllProcessors(cgGroupOutputs);
  EXPECT_NE(held->DataRec.InputRoute, 0);
  group->RemoveAllProcessors(cgInputs1);
  for (int i = 0; i < group->Count(); ++i) {
    // A free processor has no route, no audio channel (-1) and no title. All three have to be
    // cleared together, since a left-over route would make it look as if it still served a send.
    EXPECT_EQ(group->Channel(i)->DataRec.InputRoute, 0) << i;
    EXPECT_EQ(group->Channel(i)->nAudioChannel, -1) << i;
    EXPECT_TRUE(group->Channel(i)->Title().empty()) << i;
  }
}

}  // namespace

// ---- A cue of the list recalled with the resources other channels hold:
// an output keeps the source a recall cannot move, the internal outputs
// keep theirs, and the Pivex processors the cues give their sends come
// back, are released only where the recall reaches, and grow with the
// cues.

namespace cueresources {

using pooltest::Ctl;

constexpr uint16_t kSocket5 = 0x4E05;
constexpr uint16_t kVox = 0x100, kGuitar = 0x101, kKeys = 0x102;
// The parameter of the output routing module that holds where a channel goes. A connection
// therefore stands in two controllers: the source in the socket and this destination in the
// channel.
constexpr uint8_t kDestinationRoute = 254;

uint32_t OutputRouteOf(uint16_t Source) { return uint32_t(Source) << 16; }
// Packs a send into one number: channel in the upper 16 bits, aux in the next 8, module type in
// the lowest 8. Vox to aux 1 gives 0x01000100 combined with mtAuxSend. Processors hold it as their
// InputRoute, and a cue's allocation lists it.
int32_t SendRoute(uint16_t Channel, int Aux) { return int32_t(uint32_t(Channel) << 16 | uint32_t(Aux) << 8 | mtAuxSend); }

class CueResources : public pooltest::CueListWorld {
protected:
  void SetUp() override {
    CueListWorld::SetUp();
    InstallPivexProcessors();
    tConsoleRec rec;
    rec.nInputs[0] = 3;
    rec.nAuxes[0] = 4;
    rec.nGroups[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    // Assigning a fresh state drops the conflict text and all else an earlier recall left in it.
    RecallState() = tRecallState();
    // Both message hooks only record the text and never call the close function they are given.
    // They capture this fixture, so TearDown takes them out before the fixture goes.
    ModelConsoleHooks.ShowWarning = [this](const std::string& Text, int, std::function<void()>) {
      Warnings.push_back(Text);
    };
    ModelConsoleHooks.ShowInformation = [this](const std::string& Text, int, std::function<void()>) {
      Boxes.push_back(Text);
    };
    Ch(kVox)->DataRec.Title = "Vox";
    Ch(kGuitar)->DataRec.Title = "Guitar";
    Ch(kKeys)->DataRec.Title = "Keys";
  }
  void TearDown() override {
    ModelConsoleHooks.ShowWarning = nullptr;
    ModelConsoleHooks.ShowInformation = nullptr;
    RecallState() = tRecallState();
    CueListWorld::TearDown();
  }
  static tChannel* Ch(uint16_t ID) { return TheConsole->FindChannelID(ID); }
  static tController* Control(uint16_t Channel, uint8_t Module, uint8_t Parameter) {
    return Ch(Channel)->FindController(Ctl(Channel, Module, Parameter));
  }
  // The value stands as a recall or the surface would have left it.
  static void Put(tController* c, uint32_t Bits) {
    // All three values are set alike, so no change is left pending that could later overwrite the
    // route the test has just put there.
    c->Value = c->NextValue = c->OutputValue = std::bit_cast<float>(Bits);
  }
  // Routes are compared as integers because the float is only a container: as floats, two equal
  // NaN patterns would differ, and 0 would equal negative zero.
  static uint32_t Bits(const tController* c) { return std::bit_cast<uint32_t>(c->NextValue); }
  static tConsoleSnapshot& StoreCue(int32_t Number) {
    return SnapshotList().Add(tConsoleSnapshot::Create(nullptr, Number, false, true, false, false));
  }
  // The channel and the module must be in the cue. A search that finds nothing would give a
  // negative index, which the cast to size_t turns into a huge one.
  static tModuleSnapshot& ModuleOf(tConsoleSnapshot& Cue, uint16_t Channel, uint8_t Module) {
    tChannelSnapshot& ch = Cue.Channels[size_t(Cue.FindChannelIndex(Channel))];
    return ch.ModuleSnapshots[size_t(ch.FindModuleIndex(Module))];
  }
  // Changes what the cue holds and leaves the live controller alone. If the assertion fails it
  // ends only this helper, and the calling test goes on with the cue unchanged.
  static void Store(tConsoleSnapshot& Cue, uint16_t Channel, uint8_t Module, uint8_t Parameter, uint32_t Bits) {
    tModuleSnapshot& m = ModuleOf(Cue, Channel, Module);
    const int32_t r = m.FindControllerIndex(0, Module, Parameter);
    ASSERT_GE(r, 0) << Channel << "/" << int(Module) << "/" << int(Parameter);
    m.Data[size_t(r)].Value = std::bit_cast<float>(Bits);
  }
  static std::string Numbered(uint16_t ID) {
    const tChannel* c = Ch(ID);
    return ChannelShortName(uint8_t(ID >> 8)) + " " + std::to_string(c->DataRec.nLogicalChannel) + " - " + c->Title();
  }

  std::vector<std::string> Warnings, Boxes;
};

TEST_F(CueResources, AnOutputTakesTheCuesSourceOnlyWhenItsPresentSourceLetsGo) {
  ASSERT_NE(Ch(kSocket5), nullptr);
  const std::string conflict = "Output Routing Conflict\r\nNot all output routes were recalled.\r\n"
                               "The first conflict was with " + Numbered(kVox) + " wanting to route to " +
                               SocketName(kSocket5) + "\r\nThis is already in use by " + Numbered(kGuitar);
  struct tCase {
    const char* Name;
    std::function<void(tConsoleSnapshot&)> Prepare;
    bool Moved;
    bool Described;
  };
  // Each case takes away one thing the move needs. The first three turn on whether Guitar lets go
  // of the socket; in the last the inputs' routing is out of scope as a whole, so Vox makes no
  // claim that could conflict.
  const std::vector<tCase> cases = {
      {"the holder is reached by the recall", [](tConsoleSnapshot&) {}, true, false},
      {"the holder is safe", [](tConsoleSnapshot&) { Ch(kGuitar)->DataRec.SnapshotSafe = 1; }, false, true},
      {"the cue leaves the holder's routing out of its recall",
       [](tConsoleSnapshot& q) { ModuleOf(q, kGuitar, mtOutputRouting).ScopeFlags |= kSnapOutOfRecallScope; }, false,
       true},
      // Vox may not take it either: there is no conflict to tell.
      {"the global scope leaves the inputs' routing out",
       [](tConsoleSnapshot&) { tConsole::FindGroup(cgInputs1)->GlobalModuleRecallScope &= ~(1u << mtOutputRouting); },
       false, false},
  };
  // Kept so that the case that clears the routing bit can be undone before any other case runs.
  const uint32_t scope = tConsole::FindGroup(cgInputs1)->GlobalModuleRecallScope;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SnapshotList().Clear();
    Warnings.clear();
    tConsole::FindGroup(cgInputs1)->GlobalModuleRecallScope = scope;
    Ch(kGuitar)->DataRec.SnapshotSafe = 0;
    // The routes are cleared before the cue is stored, so the cue holds no destination for Guitar.
    // A recall that reaches Guitar then takes it off socket 5, which is what frees the socket for
    // Vox.
    Put(Control(kSocket5, mtOutputSocket, 0), 0);
    Put(Control(kVox, mtOutputRouting, kDestinationRoute), 0);
    Put(Control(kGuitar, mtOutputRouting, kDestinationRoute), 0);
    tConsoleSnapshot& cue = StoreCue(100);
    // The cue sends Vox to socket 5; Guitar holds it now.
    Store(cue, kSocket5, mtOutputSocket, 0, OutputRouteOf(kVox));
    // The cue names both ends of the connection, the socket's source and Vox's destination,
    // because the recall has to judge and move them together.
    Store(cue, kVox, mtOutputRouting, kDestinationRoute, OutputRouteOf(kSocket5));
    c.Prepare(cue);
    Put(Control(kSocket5, mtOutputSocket, 0), OutputRouteOf(kGuitar));
    // Guitar's hold is set up only after storing, so it exists on the console and not in the cue.
    Put(Control(kGuitar, mtOutputRouting, kDestinationRoute), OutputRouteOf(kSocket5));
    SnapshotList().RecallSnapshot(0);
    EXPECT_EQ(Bits(Control(kSocket5, mtOutputSocket, 0)), OutputRouteOf(c.Moved ? kVox : kGuitar));
    // When the move is refused, Vox must be left without a destination. Otherwise it would point
    // at a socket that still takes Guitar.
    EXPECT_EQ(Bits(Control(kVox, mtOutputRouting, kDestinationRoute)), c.Moved ? OutputRouteOf(kSocket5) : 0u);
    if (c.Described) {
      ASSERT_EQ(Warnings.size(), 1u);
      EXPECT_EQ(Warnings[0], conflict);
    } else {
      EXPECT_TRUE(Warnings.empty());
    }
  }
}

TEST_F(CueResources, TwoConflictsInOneRecallDescribeTheFirst) {
  const uint16_t socket6 = 0x4E06;
  ASSERT_NE(Ch(socket6), nullptr);
  tConsoleSnapshot& cue = StoreCue(100);
  Store(cue, kSocket5, mtOutputSocket, 0, OutputRouteOf(kVox));
  // The cue gives Vox to both sockets, while Guitar holds socket 5 and Keys holds socket 6, both
  // safe. One recall therefore meets two conflicts and may show one warning only.
  Store(cue, socket6, mtOutputSocket, 0, OutputRouteOf(kVox));
  Ch(kGuitar)->DataRec.SnapshotSafe = 1;
  Ch(kKeys)->DataRec.SnapshotSafe = 1;
  Put(Control(kSocket5, mtOutputSocket, 0), OutputRouteOf(kGuitar));
  Put(Control(socket6, mtOutputSocket, 0), OutputRouteOf(kKeys));
  SnapshotList().RecallSnapshot(0);
  EXPECT_EQ(Bits(Control(kSocket5, mtOutputSocket, 0)), OutputRouteOf(kGuitar));
  EXPECT_EQ(Bits(Control(socket6, mtOutputSocket, 0)), OutputRouteOf(kKeys));
  ASSERT_EQ(Warnings.size(), 1u);
  EXPECT_NE(Warnings[0].find("This is already in use by " + Numbered(kGuitar)), std::string::npos) << Warnings[0];
  EXPECT_EQ(Warnings[0].find(Numbered(kKeys)), std::string::npos);
  // The next recall starts a message of its own.
  Ch(kGuitar)->DataRec.SnapshotSafe = 0;
  Ch(kKeys)->DataRec.SnapshotSafe = 0;
  Warnings.clear();
  // The same cue is recalled with both holders released. An empty list of warnings shows that the
  // text of the recall before was not carried over.
  SnapshotList().RecallSnapshot(0);
  EXPECT_TRUE(Warnings.empty());
  EXPECT_EQ(Bits(Control(socket6, mtOutputSocket, 0)), OutputRouteOf(kVox));
}

TEST_F(CueResources, TheInternalOutputsKeepTheirSources) {
  tGroup* internal = tConsole::FindGroup(cgInternalOutputs);
  ASSERT_NE(internal, nullptr);
  ASSERT_GT(internal->Count(), 0);
  const uint16_t id = internal->Channel(0)->ID();
  tController* source = Ch(id)->FindController(Ctl(id, mtOutputSocket, 0));
  ASSERT_NE(source, nullptr);
  Put(source, OutputRouteOf(kGuitar));
  tConsoleSnapshot& cue = StoreCue(100);
  // The cue asks for Vox and the live source is Guitar, so if the recall touched this output the
  // change would show. It is passed over without a warning, unlike a route refused because of its
  // holder.
  Store(cue, id, mtOutputSocket, 0, OutputRouteOf(kVox));
  SnapshotList().RecallSnapshot(0);
  EXPECT_EQ(Bits(source), OutputRouteOf(kGuitar));
  EXPECT_TRUE(Warnings.empty());
  // A rack's output socket beside it moves.
  Store(cue, kSocket5, mtOutputSocket, 0, OutputRouteOf(kVox));
  SnapshotList().RecallSnapshot(0);
  EXPECT_EQ(Bits(Control(kSocket5, mtOutputSocket, 0)), OutputRouteOf(kVox));
}

// ---- Pivex processors ----

class CuePivex : public CueResources {
protected:
  static tPivexProcessors& Group() { return *tPivexProcessors::Find(); }
  static tAuxSendModule* Send(uint16_t Channel, int Aux) { return PivexSendOf(Channel, Aux); }
  // A cue of the list whose allocation is Map.
  static tConsoleSnapshot& CueAllocating(int32_t Number, const tPivexProcessorAllocation& Map) {
    tConsoleSnapshot& cue = StoreCue(Number);
    cue.PivexProcessorAllocation = Map;
    return cue;
  }
  // Processor IDs start at 0x1400, so 0x1402 is index 2. An ID of 0 means the send has no
  // processor and gives -1, which keeps it apart from index 0.
  static int ProcessorIndex(const tAuxSendModule* Send) {
    return Send->PivexProcessorID ? int(Send->PivexProcessorID) - 0x1400 : -1;
  }
};

TEST_F(CuePivex, ASendTakesTheProcessorTheCuesGiveItElseOneNoCueUses) {
  ASSERT_NE(tPivexProcessors::Find(), nullptr);
  struct tCase {
    const char* Name;
    std::vector<tPivexProcessorAllocation> Cues;
    int Live;  // processors serving other sends now (0 up)
    int Expected;
  };
  const int32_t vox = SendRoute(kVox, 1), other = SendRoute(kGuitar, 2);
  // The order of choice is the lowest free processor a cue gives this send, then the first that no
  // cue uses. In the third case the cues name 3 and 1, so 1 is taken; in the fourth they use 0, 1
  // and 2 for another send, which leaves 3.
  const std::vector<tCase> cases = {
      {"no cues: the first free", {}, 0, 0},
      {"a cue gave it processor 3, though 0 is free", {{0, 0, other, vox}}, 0, 3},
      {"the lowest a cue gives it", {{0, 0, 0, vox}, {0, vox}}, 0, 1},
      {"else the first no cue uses", {{other, 0, other}, {other, other}}, 0, 3},
      {"one serving another send now is not taken", {{0, 0}, {vox}}, 1, 1},
      {"every existing one used: the one after the last", {{other, other}}, 2, 2},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SnapshotList().Clear();
    for (uint16_t ch : {kVox, kGuitar, kKeys})
      for (int aux = 0; aux < 4; ++aux) Group().RemoveProcessor(Send(ch, aux));
    // The live processors are claimed while the list has no cues, so they come out in order from
    // 0. With the cues already there, their allocations would steer the choice.
    for (int n = 0; n < c.Live; ++n) ASSERT_TRUE(Group().AddProcessor(Send(kKeys, n)));
    for (int n = 0; n < c.Live; ++n) ASSERT_EQ(ProcessorIndex(Send(kKeys, n)), n) << "set-up";
    for (size_t k = 0; k < c.Cues.size(); ++k) CueAllocating(int32_t(100 * (k + 1)), c.Cues[k]);
    // Taking index 3 in an empty group makes 0 to 3, four processors. A group that is already
    // longer keeps its length, so the expected count is the larger of the two.
    const int before = Group().Count();
    ASSERT_TRUE(Group().AddProcessor(Send(kVox, 1)));
    EXPECT_EQ(ProcessorIndex(Send(kVox, 1)), c.Expected);
    tChannel* p = Group().ProcessorOf(Send(kVox, 1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->DataRec.InputRoute, vox);
    EXPECT_GE(p->nAudioChannel, 0);
    // Processors made past the last are in every cue.
    EXPECT_EQ(Group().Count(), std::max(before, c.Expected + 1));
    for (int k = 0; k < SnapshotList().Count(); ++k)
      for (int n = 0; n < Group().Count(); ++n)
        EXPECT_GE(SnapshotList().Cue(k).FindChannelIndex(uint16_t(0x1400 + n)), 0) << "cue " << k << " processor " << n;
  }
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(CuePivex, WhenTheCuesUseEveryProcessorTheOperatorIsTold) {
  // The cue reserves every processor for another send. The group itself is still empty, so it is
  // the cue's claims that cause the refusal, and the group must not grow.
  CueAllocating(100, tPivexProcessorAllocation(tPivexProcessors::kMaxProcessors, SendRoute(kGuitar, 2)));
  tAuxSendModule* send = Send(kVox, 3);
  ASSERT_NE(send, nullptr);
  EXPECT_FALSE(Group().AddProcessor(send));
  EXPECT_EQ(send->PivexProcessorID, 0);
  // A refused send must also have its insert off, not only its processor ID at 0, or the send
  // would point at processing it does not have.
  EXPECT_EQ(send->PivexInsertControl->OutputValue, 0);
  EXPECT_EQ(Group().Count(), 0);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], "Unable to recall Pivex Processing\r\nMaximum Pivex Processors in use");
}

TEST_F(CuePivex, ARecallReleasesAProcessorOnlyWhereItReachesAndMakesTheOnesItNames) {
  const int32_t vox = SendRoute(kVox, 1), guitar = SendRoute(kGuitar, 1);
  struct tCase {
    const char* Name;
    std::function<void(tConsoleSnapshot&)> Prepare;
    bool Released;
    bool Reached = true;  // the allocation is handed back at all
  };
  // The first three cases hand the allocation back and differ in whether Guitar's own send is
  // reached. With the global scope closed nothing is handed back, so Vox gets no processor either.
  // The aux safe is a bit counted from the full safe, which is bit 0.
  const std::vector<tCase> cases = {
      {"the send it serves is reached", [](tConsoleSnapshot&) {}, true},
      {"the channel's aux sends are safe",
       [](tConsoleSnapshot&) { Ch(kGuitar)->DataRec.SnapshotSafe = 1u << (ci::AuxSafe - ci::FullSafe); }, false},
      {"the cue leaves the channel's aux sends out",
       [](tConsoleSnapshot& q) { ModuleOf(q, kGuitar, mtAuxSend).ScopeFlags |= kSnapOutOfRecallScope; }, false},
      {"the global scope leaves the aux sends out",
       [](tConsoleSnapshot&) { tConsole::FindGroup(cgInputs1)->GlobalModuleRecallScope &= ~(1u << mtAuxSend); },
       false, false},
  };
  const uint32_t scope = tConsole::FindGroup(cgInputs1)->GlobalModuleRecallScope;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SnapshotList().Clear();
    tConsole::FindGroup(cgInputs1)->GlobalModuleRecallScope = scope;
    Ch(kGuitar)->DataRec.SnapshotSafe = 0;
    for (uint16_t ch : {kVox, kGuitar}) Group().RemoveProcessor(Send(ch, 1));
    // The cue frees processor 2 and gives Vox processor 4, which is not
    // made yet.
    tConsoleSnapshot& cue = CueAllocating(100, {0, 0, 0, 0, vox});
    // This cue is never recalled. It is there to show that processors made by recalling the first
    // cue are added to the others too.
    StoreCue(200);
    c.Prepare(cue);
    // Keys' sends are used only to make the group three long, and are released straight after.
    // Processor 2 then exists and is free when Guitar is moved to it.
    while (Group().Count() < 3) {
      ASSERT_TRUE(Group().AddProcessor(Send(kKeys, Group().Count())));
    }
    for (int aux = 0; aux < 3; ++aux) Group().RemoveProcessor(Send(kKeys, aux));
    ASSERT_TRUE(Group().AddProcessor(Send(kGuitar, 1)));
    ASSERT_EQ(ProcessorIndex(Send(kGuitar, 1)), 0);
    // Move it to processor 2, as an earlier cue would have left it.
    Group().DeAllocateProcessor(Group().ProcessorOf(Send(kGuitar, 1)));
    ASSERT_TRUE(Group().AllocateProcessor(Group().Channel(2), Send(kGuitar, 1)));
    // A link has two sides: the processor holds the send's route and the send holds the
    // processor's ID. AllocateProcessor is followed by this call so that both agree before the
    // recall.
    Send(kGuitar, 1)->SetPivexProcessor(0x1402);
    SnapshotList().RecallSnapshot(0);
    // Both sides of the link are checked, because a release that cleared only one would leave a
    // send and a processor that disagree.
    EXPECT_EQ(Group().Channel(2)->DataRec.InputRoute, c.Released ? 0 : guitar);
    EXPECT_EQ(Send(kGuitar, 1)->PivexProcessorID, c.Released ? 0 : 0x1402);
    if (c.Reached) {
      ASSERT_EQ(Group().Count(), 5);
      EXPECT_EQ(ProcessorIndex(Send(kVox, 1)), 4);
      EXPECT_EQ(Group().Channel(4)->DataRec.InputRoute, vox);
    } else {
      EXPECT_EQ(Send(kVox, 1)->PivexProcessorID, 0);
    }
    // Both cues hold every processor the recall made.
    for (int k = 0; k < SnapshotList().Count(); ++k)
      for (int n = 0; n < Group().Count(); ++n)
        EXPECT_GE(SnapshotList().Cue(k).FindChannelIndex(uint16_t(0x1400 + n)), 0) << "cue " << k << " processor " << n;
  }
}

}  // namespace cueresources
