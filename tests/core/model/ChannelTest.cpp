// Channels: identities and logical numbers, engine channels from each pool,
// buss legs with their IDs and titles, solo runs, modules in creation
// order, the stored record and its conversions, lookups and the channel path.
#include "core/model/Channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "core/lib/Exceptions.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/RackTable.h"
#include "support/ModelTestSeams.h"
#include "support/ChannelWorld.h"
#include "support/ModelTestTree.h"

using channeltest::tChannelWorld;

namespace {

// Builds channels with Add(type, number, stereo mode) and checks what each took from state that
// all channels share: the engine-channel pools, the buss numbers, ChannelGlobals and ConsoleRec.
// That state is set before Add, because a channel picks its engine channels, buss legs and modules
// as it is added. The record tests then send a channel through StoreBytes, a temporary file and
// LoadFrom, and compare the result. Group 7 holds the legs of wide busses. The path tests at the
// end compute the same packed value directly and from a channel's modules.
class ChannelTest : public tChannelWorld {};

// Joins the type codes in module order, each followed by a space, so one string comparison checks
// number, kind and order of the modules. Expected strings therefore end in a space.
std::string ModuleTypes(const tChannel* c) {
  std::string s;
  for (int32_t i = 0; i < c->Count(); ++i) s += std::to_string(c->Module(i)->ID.Module) + " ";
  return s;
}

TEST_F(ChannelTest, InputsTakeRunsOfPoolZeroAndCountStereoInputs) {
  tChannel* st = Add(1, 0, 2);
  tChannel* mono = Add(1, 1, 1);
  // The stereo input takes engine channels 0 and 1, so the mono one starts at 2, and three
  // channels are gone from pool 0.
  EXPECT_EQ(st->nAudioChannel, 0);
  EXPECT_EQ(mono->nAudioChannel, 2);
  EXPECT_EQ(st->DataRec.nLogicalChannel, 1);
  EXPECT_EQ(mono->DataRec.nLogicalChannel, 2);
  EXPECT_EQ(st->Title(), "Ch 1");
  EXPECT_EQ(mono->Title(), "Ch 2");
  EXPECT_EQ(st->DataRec.BridgeMeterID, 304);
  EXPECT_EQ(ChannelGlobals.StereoInputCount, 1);
  EXPECT_EQ(st->AutomationValid, (1u << 1) | (1u << 6) | (1u << 7));
  EXPECT_EQ(EngineChannelsFree(0), EngineChannelPoolSize(0) - 3);

  // A freed channel gives its run back.
  Group(1)->FreeItem(st);
  EXPECT_EQ(ChannelGlobals.StereoInputCount, 0);
  // Channel 2 is still held by the mono input, yet the freed pair 0 and 1 is found as a run of
  // two.
  EXPECT_EQ(FindFreeEngineChannels(0, 2, 0), 0);
}

TEST_F(ChannelTest, NoFreeEngineChannelsLeavesTheChannelWithoutAndTellsTheOperator) {
  struct tCase {
    uint8_t Type;
    int Pool;
  };
  // Each pair is a channel type and the pool it draws from, so exhausting that pool alone makes
  // the allocation fail.
  const tCase cases[] = {{1, 0}, {5, 1}, {6, 1}, {16, 2}};
  for (const auto& k : cases) {
    InitialiseEngineChannelPools();
    Boxes.clear();
    // The flag silences further boxes once the operator was told. Without this reset the second
    // round would see no box.
    ChannelGlobals.AllocationFailureTold = false;
    AllocateEngineChannels(k.Pool, 0, EngineChannelPoolSize(k.Pool));
    tChannel* full = Add(k.Type, 9);
    EXPECT_EQ(full->nAudioChannel, -1) << int(k.Type);
    ASSERT_EQ(Boxes.size(), 1u) << int(k.Type);
    EXPECT_EQ(Boxes[0], "Buss Allocation Failure");
  }
  EXPECT_NE(ReadFile(LogFileName()).find("Buss Allocation Failure"), std::string::npos);
  // One box for all the channels that go without until the next console.
  Add(16, 10);
  // The flag is still set from the last case, so this second failure adds no box.
  EXPECT_EQ(Boxes.size(), 1u);
  InitialiseEngineChannelPools();
  Boxes.clear();
  ChannelGlobals.AllocationFailureTold = false;
  AllocateEngineChannels(0, 0, EngineChannelPoolSize(0));
  tChannel* c = Add(1, 0, 2);
  EXPECT_EQ(c->nAudioChannel, -1);
  EXPECT_EQ(Boxes.size(), 1u);
  // Its modules address nothing.
  tEngineHeader h;
  c->FaderModule->GetEngineHeader(tControlID(33, 12, 0, 0, 1), 0, h);
  EXPECT_TRUE(h.IsZero());
  // And freeing it gives back nothing it did not hold.
  Group(1)->FreeItem(c);
  // The test itself took the whole pool. The freed channel held -1, so the count of free channels
  // must stay at 0.
  EXPECT_EQ(EngineChannelsFree(0), 0);
}

TEST_F(ChannelTest, InputModulesFollowTheAuxOutputsInLogicalOrder) {
  ConsoleRec.nAuxes[0] = 4;
  ConsoleRec.nMatrixOutputs = 2;
  // The aux outputs are added out of numeric order on purpose, so that the sends can be seen to
  // follow the order of adding and not the channel number.
  for (uint8_t n : {3, 7, 1, 9}) Add(5, n);
  tChannel* in = Add(1, 0);
  // The four 2s are the aux sends, one for each aux output added above, and 5 and 8 each appear
  // twice.
  EXPECT_EQ(ModuleTypes(in), "1 9 7 8 4 5 5 8 12 2 2 2 2 13 3 14 19 10 ");
  std::vector<int> bands;
  for (int32_t i = 0; i < in->Count(); ++i)
    if (in->Module(i)->ID.Module == 2) bands.push_back(in->Module(i)->ID.Band);
  EXPECT_EQ(bands, (std::vector<int>{3, 7, 1, 9}));
  // Two of a kind are told apart by band: compressor 0, gate 1; insert A, B.
  EXPECT_NE(in->FindModule(5, 1), nullptr);
  EXPECT_NE(in->FindModule(8, 1), nullptr);
  EXPECT_EQ(in->FaderModule, in->FindFirstModule(12));
  EXPECT_EQ(in->OutputModule, in->FindFirstModule(14));
  // Module 10 is in the list above all the same; only the AutoModule pointer stays null.
  EXPECT_EQ(in->AutoModule, nullptr);  // dynamic automation is off
  // Matrix sends only where the list has them: the talkback input.
  tChannel* tb = Add(12, 0);
  int sends = 0;
  // The comparison counts as 0 or 1, so this adds up the modules of type 6. The two found match
  // nMatrixOutputs.
  for (int32_t i = 0; i < tb->Count(); ++i) sends += tb->Module(i)->ID.Module == 6;
  EXPECT_EQ(sends, 2);
  EXPECT_EQ(tb->nAudioChannel, 254);
  EXPECT_EQ(tb->DataRec.BridgeMeterID, 304);
}

TEST_F(ChannelTest, VorneModulesAndDynamicAutomationWhenSwitchedOn) {
  ChannelGlobals.VorneEnabled = true;
  ChannelGlobals.DynAutoActive = true;
  tChannel* aux = Add(5, 0);
  // The five modules 26 to 30 come last, behind module 10, so the order of the others is
  // unchanged.
  EXPECT_EQ(ModuleTypes(aux), "11 9 8 4 5 5 8 12 14 10 26 27 28 29 30 ");
  EXPECT_EQ(aux->AutoModule, aux->FindFirstModule(10));
  tChannel* cg = Add(10, 0);
  // Type 10 gets no modules 26 to 30 even with the switch on, and its FaderModule is a module of
  // type 16 instead of 12.
  EXPECT_EQ(ModuleTypes(cg), "16 10 ");
  EXPECT_EQ(cg->FaderModule, cg->FindFirstModule(16));
}

TEST_F(ChannelTest, StereoModeIsShownOnTheInputStage) {
  tChannel* in = Add(1, 0, 2);
  // The arguments of tControlID begin with parameter, module type and band, so this asks for
  // controller 26 of module 1.
  tController* c = in->FindController(tControlID(26, 1, 0, 0, 0));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->OutputValue, 2);
}

TEST_F(ChannelTest, AuxAndGroupOutputsTakePoolOneFromTheirOwnStarts) {
  // Entry i counts the groups with i + 1 signals: two of one, one of two and one of six make 10.
  // Aux outputs start behind them at engine channel 10, although only two groups have been added
  // here.
  ConsoleRec.nGroups = {2, 1, 0, 0, 0, 1, 0, 0};  // 2 + 2 + 6 group signals
  tChannel* g1 = Add(6, 0);
  tChannel* g2 = Add(6, 1);
  tChannel* a1 = Add(5, 0);
  EXPECT_EQ(g1->nAudioChannel, 0);
  EXPECT_EQ(g2->nAudioChannel, 1);
  EXPECT_EQ(ChannelGlobals.FirstAuxEngineBuss, 10);
  EXPECT_EQ(a1->nAudioChannel, 10);
  EXPECT_EQ(a1->DataRec.BridgeMeterID, 3648);
}

TEST_F(ChannelTest, StereoGroupOutputGetsTheFirstFreeBussAndOneLeg) {
  ChannelGlobals.BussNumbers.fill(255);
  // Numbers 0 to 7 are marked as taken, so 8 is the first free one and the leg becomes 0x0708.
  for (int n = 0; n < 8; ++n) ChannelGlobals.BussesInUse.set(size_t(n));
  Group(7);
  tChannel* g = Add(6, 2, 2);
  // A channel ID has the group in the high byte and the number in the low byte, so 0x0708 is
  // channel 8 of group 7, the leg itself.
  EXPECT_EQ(g->DataRec.BussID, 0x0708);
  ASSERT_EQ(Group(7)->Count(), 1);
  tChannel* leg = Group(7)->Channel(0);
  EXPECT_EQ(leg->ID(), 0x0708);
  // Main and leg point at each other: the main's BussID is the ID of its first leg, and the leg's
  // BussID is the ID of the main.
  EXPECT_EQ(leg->DataRec.BussID, g->ID());
  EXPECT_EQ(leg->StereoMode(), 1);
  // The title uses the logical number: channel number 2 is the first group output added, hence Grp
  // 1.
  EXPECT_EQ(leg->Title(), "Grp 1 R");
  EXPECT_EQ(ModuleTypes(leg), ModuleTypes(g));
  EXPECT_EQ(leg->nAudioChannel, g->nAudioChannel + 1);
  EXPECT_EQ(leg->MainChannel(), g);
  EXPECT_EQ(leg->MainChannelGroup(), 6);
  EXPECT_EQ(g->DataRec.MultiModulesOnTop, 254u);
  EXPECT_TRUE(ChannelGlobals.BussesInUse.test(8));
}

TEST_F(ChannelTest, WideAuxLegsAreNamedAndTheirSurroundFadersLinked) {
  InitialiseBussNumbers();
  Group(7);
  tChannel* aux = Add(5, 0, 6);  // 5.1
  // A buss of six signals has five legs, because the main channel carries the first signal itself.
  ASSERT_EQ(Group(7)->Count(), 5);
  const char* names[] = {"C", "R", "Sl", "Sr", "LFE"};
  // The expected value of controller 12 on each leg's fader. -1 marks the leg whose controller
  // value is not compared; for that one only MultiLinked is checked, and it must be 1.
  const int linked[] = {0, -1, 2, 2, 0};
  // k counts the signals of the buss with the main as 0, so leg k sits at index k - 1 of group 7.
  // The fifth leg gets ID 0x0708 + 4 = 0x070C.
  for (int k = 1; k <= 5; ++k) {
    tChannel* leg = Group(7)->Channel(k - 1);
    EXPECT_EQ(leg->ID(), 0x0708 + k - 1);
    EXPECT_EQ(leg->Title(), std::string("Aux 1 ") + names[k - 1]);
    EXPECT_EQ(leg->MainChannelGroup(), 5);
    // On a module the band comes first and the parameter second, unlike in tControlID.
    tController* c = leg->FaderModule->FindController(0, 12);
    ASSERT_NE(c, nullptr);
    if (linked[k - 1] >= 0) {
      EXPECT_EQ(c->OutputValue, linked[k - 1]) << names[k - 1];
      EXPECT_EQ(leg->DataRec.MultiLinked, linked[k - 1]);
    } else {
      EXPECT_EQ(leg->DataRec.MultiLinked, 1);
    }
  }
  // Every leg has its own pool-1 channel.
  std::set<int> engine{aux->nAudioChannel};
  for (int i = 0; i < 5; ++i) engine.insert(Group(7)->Channel(i)->nAudioChannel);
  // A set drops duplicates, so six entries prove that the main and its five legs share no engine
  // channel.
  EXPECT_EQ(engine.size(), 6u);
}

TEST_F(ChannelTest, TheMasterGroupUsesItsReservedBussNumbers) {
  ConsoleRec.MasterGroupID = 4;
  InitialiseBussNumbers();
  Group(7);
  tChannel* master = Add(6, 4, 3);
  // Three signals need two legs, here 0x0700 and 0x0701. Any other group starts at 0x0708, so
  // numbers 0 to 7 stay out of the general search.
  EXPECT_EQ(master->DataRec.BussID, 0x0700);
  EXPECT_EQ(Group(7)->Channel(1)->ID(), 0x0701);
  tChannel* other = Add(6, 5, 2);
  EXPECT_EQ(other->DataRec.BussID, 0x0708);
}

TEST_F(ChannelTest, NoFreeBussRunMeansNoLegsAndTheOperatorIsTold) {
  InitialiseBussNumbers();
  Group(7);
  // Only isolated numbers are free: no run of two exists.
  for (int n = 8; n < 256; ++n)
    if (n % 2 == 0) ChannelGlobals.BussesInUse.set(size_t(n));
  tChannel* narrow = Add(5, 0, 2);
  // A stereo buss needs a single leg, so the first isolated number, 9, is enough.
  EXPECT_EQ(narrow->DataRec.BussID, 0x0709);
  tChannel* wide = Add(5, 1, 3);
  // Two legs need two neighbouring numbers. None exist, so BussID is 0 and group 7 still holds
  // only the leg of the narrow buss.
  EXPECT_EQ(wide->DataRec.BussID, 0);
  EXPECT_EQ(Group(7)->Count(), 1);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], "Buss Allocation Failure");
  EXPECT_NE(ReadFile(LogFileName()).find("Buss Allocation Failure"), std::string::npos);
}

TEST_F(ChannelTest, NoTwoBussesEverShareALegID) {
  InitialiseBussNumbers();
  Group(7);
  // A preset buss number that would land on another buss's legs.
  tChannel* first = Add(6, 0, 8);
  // The first buss has seven legs, 0x0708 to 0x070E. The preset is 8 + 2 = 10, in the middle of
  // them. Entry 256 + 1 belongs to group output number 1, which is added next.
  ChannelGlobals.BussNumbers[256 + 1] = uint8_t(first->DataRec.BussID & 0xFF) + 2;
  Add(6, 1, 4);
  // The modes run through 2 to 8, which is 1 to 7 legs, or 28 in each round of seven busses. Ten
  // rounds ask for 280 legs, more than the 256 numbers a low byte can hold.
  for (uint8_t n = 0; n < 70; ++n) Add(5, n, uint8_t(2 + n % 7));
  std::set<uint16_t> ids;
  for (int32_t i = 0; i < Group(7)->Count(); ++i) {
    tChannel* leg = Group(7)->Channel(i);
    // insert reports false in second when the ID was already in the set, which is how a shared leg
    // ID shows up.
    EXPECT_TRUE(ids.insert(leg->ID()).second) << std::hex << leg->ID();
    EXPECT_LE(leg->ID() & 0xFF, 255);
  }
  EXPECT_FALSE(Boxes.empty());  // the numbers ran out on the way
  // A buss without legs has no BussID that another buss owns.
  for (int32_t i = 0; i < Group(5)->Count(); ++i) {
    tChannel* a = Group(5)->Channel(i);
    // BussID 0 marks a buss that got no legs. For each of the others the leg must exist and point
    // back at this very channel.
    if (a->DataRec.BussID == 0) continue;
    tChannel* leg = Channel(a->DataRec.BussID);
    ASSERT_NE(leg, nullptr);
    EXPECT_EQ(leg->DataRec.BussID, a->ID());
  }
}

struct tSoloCase {
  int ConsoleTypeValue;
  int Bussing;
  int B;
  // The expected first engine channel and length of the run for solo channel 0 and for solo
  // channel 1.
  int Start0, Count0, Start1, Count1;
};

TEST_F(ChannelTest, SoloBussesHoldTheirFixedRuns) {
  const tSoloCase cases[] = {
      {24, 0, 100, 100, 8, 108, 6},  // N = 256
      {16, 0, 64, 64, 6, 70, 2},     // N = 72: both squeezed to the top
  };
  for (const auto& k : cases) {
    InitialiseEngineChannelPools();
    Order.clear();
    ConsoleType = uint8_t(k.ConsoleTypeValue);
    ConsoleRec.BussingMode = uint8_t(k.Bussing);
    SoloEngineBuss = k.B;
    tChannel* s0 = Add(11, 0, 2);
    tChannel* s1 = Add(11, 1, 1);
    EXPECT_EQ(s0->nAudioChannel, k.Start0);
    EXPECT_EQ(s1->nAudioChannel, k.Start1);
    // A search for one free channel from the start of the first run has to pass both runs: in the
    // first case from 100 over 8 and 6 channels to 114. This checks the lengths, which do not
    // follow from the stereo modes 2 and 1.
    EXPECT_EQ(FindFreeEngineChannels(1, 1, k.Start0), k.Start1 + k.Count1);
    // Freed, they give back exactly their runs.
    Order.clear();
    // Clearing the list frees both channels, and a run as long as the two together must then fit
    // at the old start, 14 channels from 100 in the first case.
    EXPECT_EQ(FindFreeEngineChannels(1, k.Count0 + k.Count1, k.Start0), k.Start0);
  }
  // ConsoleType is set by this test and would carry over into later ones, so it is put back to 0.
  ConsoleType = 0;
}

TEST_F(ChannelTest, MatrixOutputsTakeRunsOfPoolTwo) {
  tChannel* m1 = Add(16, 0, 2);
  tChannel* m2 = Add(16, 1, 1);
  EXPECT_EQ(m1->nAudioChannel, 0);
  EXPECT_EQ(m2->nAudioChannel, 2);
  EXPECT_EQ(ChannelGlobals.FirstMatrixEngineChannel, 0);
}

TEST_F(ChannelTest, OtherTypesUseTheirChannelNumber) {
  EXPECT_EQ(Add(10, 5)->nAudioChannel, 5);
  // Not every type uses its number unchanged: type 10 with number 5 gives 5, but type 77 with
  // number 3 gives 27. Types 14 and 20 hold no engine channel, which shows as -1.
  EXPECT_EQ(Add(77, 3)->nAudioChannel, 27);
  EXPECT_EQ(Add(14, 0)->nAudioChannel, -1);
  EXPECT_EQ(Add(20, 0)->nAudioChannel, -1);
  tChannel* soft = Add(13, 6);
  // The logical number counts from one, so channel number 6 becomes 7.
  EXPECT_EQ(soft->DataRec.nLogicalChannel, 7);
  EXPECT_EQ(Add(28, 4)->Description(), "Socket");
}

TEST_F(ChannelTest, ChannelNumbersFoldTheInputAndPivexTypes) {
  EXPECT_EQ(Add(1, 5)->ChannelNumber(), 5);
  // Types 1, 21 and 3 share one range of numbers: type 21 is offset by 256 (256 + 2 = 258) and
  // type 3 by 512 (512 + 5 = 517). ChannelGroup folds type 3 to 1 in the same way.
  EXPECT_EQ(Add(3, 5)->ChannelNumber(), 517);
  EXPECT_EQ(Add(21, 2)->ChannelNumber(), 258);
  EXPECT_EQ(Add(5, 9)->ChannelNumber(), 9);
  EXPECT_EQ(Add(3, 6)->ChannelGroup(), 1);
}

TEST_F(ChannelTest, SurroundMultiIndexSwapsOnlyModesFourAndSix) {
  tChannel* four = Add(5, 0, 4);
  tChannel* six = Add(5, 1, 6);
  tChannel* multi = Add(18, 0, 6);
  std::vector<int> f, s, m;
  for (int i = 0; i < 4; ++i) f.push_back(four->GetSurroundMultiIndex(i));
  for (int i = 0; i < 6; ++i) s.push_back(six->GetSurroundMultiIndex(i));
  for (int i = 0; i < 6; ++i) m.push_back(multi->GetSurroundMultiIndex(i));
  EXPECT_EQ(f, (std::vector<int>{0, 2, 1, 3}));
  // With the leg order C, R, Sl, Sr, LFE behind the main, this reads main, R, C, LFE, Sl, Sr. The
  // mapping is not its own inverse: index 3 gives 5, but index 5 gives 4.
  EXPECT_EQ(s, (std::vector<int>{0, 2, 1, 5, 3, 4}));
  // Type 18 keeps the plain order even with six signals, so the swap depends on the channel type
  // as well as on the mode.
  EXPECT_EQ(m, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ChannelTest, OutputRoutesAreFoundByDestinationGroup) {
  tChannel* c = Add(1, 0);
  auto& out = *c->DataRec.OutputSockets;
  // A route has the destination group in its top byte and the number in the byte below, so
  // 0x4E020000 is number 2 of group 0x4E.
  out.AddInteger(0x0E010000);  // an FX fed from this channel
  out.AddInteger(0x4E020000);  // local output socket 2
  out.AddInteger(0x4E050000);
  tControlID output(0, 14, 0, 0, 0);
  // Two entries match group 0x4E, and the first in list order is returned.
  EXPECT_EQ(c->FindSendRoute(output, 0x4E), 0x4E020000);
  EXPECT_EQ(c->FindSendRoute(output, 0x50), 0);
  // The FX entry is first in the list but is passed over, as it does not count as an output.
  EXPECT_EQ(c->FindFirstOutputRoute(), 0x4E020000);
  EXPECT_TRUE(c->HasMultipleOutputs(0x4E));
  EXPECT_FALSE(c->HasMultipleOutputs(0x0E));
  // Another module answers with its route controller when it matches.
  tController* send = c->FindModule(8, 0)->FindController(0, 254);
  ASSERT_NE(send, nullptr);
  // A controller value is a float, so the route is kept as its raw bit pattern. Converting the
  // integer to a float number would change the bits and the group could not be read back.
  send->OutputValue = BitsFloat(0x4F010000);
  EXPECT_EQ(c->FindSendRoute(tControlID(0, 8, 0, 0, 0), 0x4F), 0x4F010000);
  // The insert holds a single route, to group 0x4F, so asking for another group gives 0 although
  // the output sockets have entries for 0x4E.
  EXPECT_EQ(c->FindSendRoute(tControlID(0, 8, 0, 0, 0), 0x4E), 0);
}

TEST_F(ChannelTest, FindControllerTriesTheOtherBandsOfTheType) {
  ConsoleRec.nAuxes[0] = 2;
  Add(5, 4);
  Add(5, 6);
  tChannel* in = Add(1, 0);
  // Aux sends live in modules of band 4 and 6 with controllers of those bands.
  tModule* send6 = in->FindModule(2, 6);
  ASSERT_NE(send6, nullptr);
  tController* level = send6->Controller(0);
  // The module for band 6 exists in its own right, so here module and controller are both found by
  // the band that was asked for.
  EXPECT_EQ(in->FindController(tControlID(level->ID.Parameter, 2, 6, 0, 1)), level);
  // EQ bands live in the one EQ module (band 0) with controllers of bands 1 to 3.
  tModule* eq = in->FindModule(4, 0);
  tController* banded = nullptr;
  for (int32_t i = 0; i < eq->Count() && !banded; ++i)
    if (eq->Controller(i)->ID.Band == 2) banded = eq->Controller(i);
  ASSERT_NE(banded, nullptr);
  // There is no EQ module for band 2. The search must still reach the module of band 0 and match
  // the controller inside it by band 2.
  EXPECT_EQ(in->FindController(tControlID(banded->ID.Parameter, 4, 2, 0, 1)), banded);
  // The gate's key route (library band 0) is found in the gate module, band 1.
  tController* key = in->FindController(tControlID(22, 5, 0, 0, 1));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key, in->FindModule(5, 1)->FindController(0, 22));
  EXPECT_EQ(in->FindController(tControlID(200, 77, 0, 0, 1)), nullptr);
}

// ---- The stored record ----

TEST_F(ChannelTest, TheStoredBlockIsLaidOutAsDocumented) {
  tChannelRec r;
  // The fields get values whose bytes differ, so that a swapped byte or a shifted offset changes
  // one of the checks below.
  r.ID = 0x0503;
  r.nLogicalChannel = 0x0102;
  r.Title = "Lead Vox";
  r.AutomationView = 0x11;
  r.StereoMode = 2;
  r.StoredPresetIndex = 7;
  r.BridgeMeterID = 3648;
  r.SnapshotView = 9;
  r.SecureModules = 0x8012345678ull;
  r.BussID = 0x0708;
  r.OnTopIndex = 3;
  r.FloatingMeterView = 4;
  r.FloatingMeterPosition = {-2, 300};
  r.ExternalControllers = 0x41;
  r.ModuleSubType = 0x85;
  r.StoredPlayerIndex = 2;
  r.StoredMacroIndex = {-1, 0, 5, -1};
  r.EngineChannel = 12;
  r.VorneChannel = -1;
  r.Section = 6;
  r.MultiMemberVorneViews = 0xBEEF;
  uint8_t b[88];
  r.EncodeStoredBlock(b);
  // Numbers are stored low byte first: 0x0503 becomes 03 05.
  EXPECT_EQ(b[0], 0x03);
  EXPECT_EQ(b[1], 0x05);
  EXPECT_EQ(b[2], 0x02);
  EXPECT_EQ(b[3], 0x01);
  // The title is a length byte followed by 31 bytes of text, offsets 5 to 35. The eight characters
  // end at 12, and the remainder must be zero rather than leftover memory.
  EXPECT_EQ(b[4], 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 5), 8), "Lead Vox");
  for (int i = 13; i < 36; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(b[36], 0x11);
  EXPECT_EQ(b[37], 2);
  EXPECT_EQ(b[38], 7);
  // The shift binds tighter than the or, so this joins low and high byte: 3648 is 0x0E40, stored
  // as 40 0E.
  EXPECT_EQ(b[42] | b[43] << 8, 3648);
  EXPECT_EQ(b[44], 9);
  // SecureModules takes five bytes, 45 to 49. Of 0x8012345678 the lowest byte, 78, comes first and
  // 80 last.
  EXPECT_EQ(b[45], 0x78);
  EXPECT_EQ(b[49], 0x80);
  EXPECT_EQ(b[50] | b[51] << 8, 0x0708);
  EXPECT_EQ(b[52], 3);
  EXPECT_EQ(b[53], 4);
  // The cast to 16 bits brings back the sign. Without it the bytes FE FF would read as 65534.
  EXPECT_EQ(int16_t(b[54] | b[55] << 8), -2);
  EXPECT_EQ(int16_t(b[56] | b[57] << 8), 300);
  EXPECT_EQ(b[58], 0x41);
  EXPECT_EQ(b[59], 0x85);
  EXPECT_EQ(b[60], 2);
  // The four macro indices take four bytes each from offset 64: -1 fills 64 to 67 with FF, 0
  // starts at 68 and 5 at 72.
  EXPECT_EQ(b[64], 0xFF);
  EXPECT_EQ(b[67], 0xFF);
  EXPECT_EQ(b[68], 0);
  EXPECT_EQ(b[72], 5);
  EXPECT_EQ(b[80], 12);
  EXPECT_EQ(b[82], 0xFF);
  EXPECT_EQ(b[83], 0xFF);
  EXPECT_EQ(b[84], 6);
  EXPECT_EQ(b[85], 0);
  EXPECT_EQ(b[86], 0xEF);
  EXPECT_EQ(b[87], 0xBE);
  tChannelRec back;
  back.DecodeStoredBlock(b);
  uint8_t again[88];
  back.EncodeStoredBlock(again);
  // Comparing all 88 bytes after decoding and encoding again also covers the bytes that have no
  // check of their own above.
  EXPECT_EQ(std::memcmp(b, again, 88), 0);
}

TEST_F(ChannelTest, StoreLoadStoreGivesTheSameBytes) {
  InitialiseBussNumbers();
  Group(7);
  std::vector<tChannel*> channels = {Add(1, 0, 2), Add(5, 3, 6), Add(6, 1, 2), Add(10, 0), Add(28, 2), Add(16, 0, 3)};
  // The longest title is 31 characters, since the text has to fit between offset 5 and the next
  // field at 36.
  channels[0]->SetChannelName("A rather long name, cut at 31 characters", false, false, false);
  channels[0]->DataRec.SecureModules = 0x1F00000012ull;
  channels[0]->DataRec.FloatingMeterPosition = {100, -5};
  channels[0]->DataRec.Section = 3;
  for (tChannel* c : channels) {
    const std::string first = StoreBytes(c);
    // A two-byte size comes before the block of 88 bytes, so offset n of the block is byte n + 2
    // of the file.
    ASSERT_EQ(first.size(), 2u + 88u);
    EXPECT_EQ(first[0], 88);
    tKXStream in(WriteFile(first), kxRead);
    std::unique_ptr<tChannel> loaded(tChannel::LoadFrom(in));
    EXPECT_EQ(loaded->ID(), c->ID());
    EXPECT_EQ(loaded->Title(), c->Title());
    // A loaded channel takes fresh engine channels; store what it had.
    loaded->nAudioChannel = c->nAudioChannel;
    EXPECT_EQ(StoreBytes(loaded.get()), first) << std::hex << c->ID();
    // loaded is destroyed at the end of the round and gives back the channels it holds. With -1 it
    // gives back none, so c keeps its run.
    loaded->nAudioChannel = -1;
  }
}

TEST_F(ChannelTest, LongerAndShorterStoredBlocks) {
  tChannel* c = Add(1, 0);
  c->DataRec.MultiMemberVorneViews = 0x1234;
  // Drops the two size bytes, because Block writes a new size that matches the changed length.
  std::string body = StoreBytes(c).substr(2);
  {
    // The byte 5 lies behind the block. Reading it next proves that the loader moved on by the
    // stored size and not by the 88 bytes it knows.
    tKXStream in(WriteFile(Block(body + std::string(12, '\x77')) + "\x05"), kxRead);
    std::unique_ptr<tChannel> loaded(tChannel::LoadFrom(in));
    EXPECT_EQ(loaded->DataRec.MultiMemberVorneViews, 0x1234);
    EXPECT_EQ(in.ReadValue<uint8_t>(), 5);  // the rest of the longer block was skipped
  }
  {
    // The fields from offset 80 on are absent: engine channels, Section and MultiMemberVorneViews.
    // They read as zero, although the source had 0x1234, while the title in front of them
    // survives.
    tKXStream in(WriteFile(Block(body.substr(0, 80))), kxRead);
    std::unique_ptr<tChannel> loaded(tChannel::LoadFrom(in));
    EXPECT_EQ(loaded->DataRec.MultiMemberVorneViews, 0);
    EXPECT_EQ(loaded->DataRec.Section, 0);
    EXPECT_EQ(loaded->Title(), "Ch 1");
  }
}

TEST_F(ChannelTest, ChannelRecordsOfOlderFilesAreConverted) {
  // Before 900 the logical number was one byte and the type codes differed:
  // old type 3 is today's aux outputs (5).
  std::string old(87, '\0');
  old[0] = 0x02;
  old[1] = 0x03;  // ID 0x0302
  old[2] = 9;     // logical number
  old[3] = 4;
  std::memcpy(&old[4], "Aux4", 4);
  old[36] = 1;   // stereo mode (one lower than today's offset 37)
  old[49] = 0x05;
  old[50] = 0x03;  // BussID at old offset 49: 0x0305
  // The loader reads the file version from this global, so it must be set before LoadFrom.
  Version = 800;
  tKXStream in(WriteFile(Block(old)), kxRead);
  std::unique_ptr<tChannel> c(tChannel::LoadFrom(in));
  EXPECT_EQ(c->ID(), 0x0502);
  EXPECT_EQ(c->DataRec.nLogicalChannel, 9);
  EXPECT_EQ(c->Title(), "Aux4");
  EXPECT_EQ(c->StereoMode(), 1);
  // The type inside BussID is converted just like the one in the ID: 0x0305 becomes 0x0505.
  EXPECT_EQ(c->DataRec.BussID, 0x0505);
  EXPECT_EQ(c->DataRec.BridgeMeterID, 3648);  // 0 and old: the default
}

TEST_F(ChannelTest, OlderFilesGiveTheVorneModulesTheirStandardLocks) {
  tChannel* c = Add(1, 0);
  c->DataRec.SecureModules = (1ull << 1) | (1ull << 5);
  c->DataRec.BridgeMeterID = 0;
  const std::string bytes = StoreBytes(c);
  Version = 1100;
  tKXStream in(WriteFile(bytes), kxRead);
  std::unique_ptr<tChannel> old(tChannel::LoadFrom(in));
  // The stored locks 1 and 5 are kept, and bits 26, 29 and 30 are added to them.
  EXPECT_EQ(old->DataRec.SecureModules, (1ull << 1) | (1ull << 5) | (1ull << 26) | (1ull << 29) | (1ull << 30));
  EXPECT_EQ(old->DataRec.BridgeMeterID, 304);
  EXPECT_EQ(old->DataRec.SnapshotView, 0);
  // The bytes are the same as before, so the different SnapshotView comes from the version alone.
  Version = 100;
  tKXStream in2(WriteFile(bytes), kxRead);
  std::unique_ptr<tChannel> older(tChannel::LoadFrom(in2));
  EXPECT_EQ(older->DataRec.SnapshotView, 1);
}

TEST_F(ChannelTest, MeyerFlagsAreDroppedWhileTheLinkIsOff) {
  tChannel* c = Add(1, 0);
  // Bit 0x40 is dropped in both cases that have it. In 0x41 this would leave 0x01 alone, and that
  // goes too; in 0x43 the bit 0x02 remains and 0x01 stays with it. 0x09 lacks 0x40 and is
  // unchanged.
  for (const auto& [stored, expected] : std::vector<std::pair<int, int>>{{0x41, 0x00}, {0x43, 0x03}, {0x09, 0x09}}) {
    c->DataRec.ExternalControllers = uint8_t(stored);
    tKXStream in(WriteFile(StoreBytes(c)), kxRead);
    std::unique_ptr<tChannel> loaded(tChannel::LoadFrom(in));
    EXPECT_EQ(loaded->DataRec.ExternalControllers, expected) << stored;
  }
}

TEST_F(ChannelTest, EngineChannelsAreKeptOnlyWhenRecovering) {
  tChannel* c = Add(1, 0, 2);
  // Changes only the number that gets stored. In the pool the channel still holds 0 and 1.
  c->nAudioChannel = 30;
  const std::string bytes = StoreBytes(c);
  {
    tKXStream in(WriteFile(bytes), kxRead);
    std::unique_ptr<tChannel> fresh(tChannel::LoadFrom(in));
    EXPECT_EQ(fresh->nAudioChannel, 2);  // 0 and 1 are still the original's
  }
  ModelConsoleHooks.Recovering = [] { return true; };
  tKXStream in(WriteFile(bytes), kxRead);
  std::unique_ptr<tChannel> kept(tChannel::LoadFrom(in));
  EXPECT_EQ(kept->nAudioChannel, 30);
  // Puts back the real start of the run, so that freeing c releases 0 and 1 and not 30 and 31.
  c->nAudioChannel = 0;
}

TEST_F(ChannelTest, AWrongAudioSourceIDRaisesTheInputOutputError) {
  tChannel* g = Add(6, 0);
  // The length 2 is needed because the second byte is zero, which would otherwise end the string.
  // The bytes E6 00 read as 230.
  std::string bytes = StoreBytes(g) + std::string("\xE6\x00", 2);  // 230 instead of 231
  // Flag 0x08 says that the session stores audio sources, which makes the loader look for the
  // source ID behind the block.
  ModelConsoleHooks.SessionHeaderFlags = [] { return uint8_t(0x08); };
  ModelScreenHooks.LoadAudioSource = [](tKXStream&) -> tAudioSource* { return nullptr; };
  tKXStream in(WriteFile(bytes), kxRead);
  try {
    std::unique_ptr<tChannel> c(tChannel::LoadFrom(in));
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    // rfind from position 0 can only match at the very start, so this checks the beginning of the
    // message and allows more text after it.
    EXPECT_EQ(std::string(e.what()).rfind("Invalid AudioSource object: 230 read instead of 231", 0), 0u) << e.what();
    EXPECT_EQ(e.HelpContext, 1231);
  }
}

TEST_F(ChannelTest, LoadedWideBussesKeepTheirLegsAndNumbers) {
  InitialiseBussNumbers();
  Group(7);
  tChannel* aux = Add(5, 0, 3);
  const std::string bytes = StoreBytes(aux);
  const uint16_t buss = aux->DataRec.BussID;
  // A new session: the legs come back with their group, the main after.
  std::vector<std::string> legBytes;
  // The legs must be stored before the list is cleared, as clearing it frees them.
  for (int i = 0; i < Group(7)->Count(); ++i) legBytes.push_back(StoreBytes(Group(7)->Channel(i)));
  Order.clear();
  ChannelGlobals = tChannelGlobals();
  InitialiseEngineChannelPools();
  Group(7);
  for (auto& lb : legBytes) {
    tKXStream in(WriteFile(lb), kxRead);
    Group(7)->Add(tChannel::LoadFrom(in));
  }
  EXPECT_EQ(Group(7)->Channel(0)->nAudioChannel, -1);  // legs wait for their main
  tKXStream in(WriteFile(bytes), kxRead);
  // Loading the main gives its legs their engine channels, so the legs must already be in group 7
  // by then.
  tChannel* loaded = tChannel::LoadFrom(in);
  Group(5)->Add(loaded);
  EXPECT_EQ(loaded->DataRec.BussID, buss);
  EXPECT_NE(Group(7)->Channel(0)->nAudioChannel, -1);
  EXPECT_NE(Group(7)->Channel(1)->nAudioChannel, -1);
  // A buss made afterwards does not reuse the loaded legs' numbers.
  tChannel* next = Add(5, 1, 2);
  // Mode 3 gave two legs, buss and buss + 1. Both numbers have to be marked as taken by loading,
  // or the next buss would get them again.
  EXPECT_NE(next->DataRec.BussID, buss);
  EXPECT_NE(next->DataRec.BussID, buss + 1);
}


TEST_F(ChannelTest, TheChannelPathGoesToTheEngineOncePerSignalOfInsertA) {
  modeltest::tEngineCapture engine;
  tChannel* c = Add(1, 0, 2);
  // Discards what creating the channel sent, so that the next Take holds only the path messages.
  engine.Take();
  c->SetChannelPath(8);
  const auto sent = engine.Take();
  ASSERT_EQ(sent.size(), 2u);
  const uint64_t path = c->ChannelPath();
  tModule* a = c->FindModule(8, 0);
  tEngineHeader h;
  a->GetEngineHeader(a->FindController(0, 2)->ID, 0, h);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(sent[i].Parameter(), 10);
    EXPECT_EQ(sent[i].Module(), h.Module);
    // Only the top four bits of the band are expected in the message; the lower bits of the
    // controller's header are left out.
    EXPECT_EQ(sent[i].Band(), h.Band & 0xF000);
    EXPECT_EQ(sent[i].Channel(), c->nAudioChannel + int(i));
    ASSERT_GE(sent[i].Words.size(), 5u);
    // The 64-bit path travels as two words, the low half first.
    EXPECT_EQ(sent[i].Words[3], uint32_t(path));
    EXPECT_EQ(sent[i].Words[4], uint32_t(path >> 32));
  }
  // No engine channels, nothing sent.
  AllocateEngineChannels(0, 0, EngineChannelPoolSize(0));
  tChannel* none = Add(1, 1);
  engine.Take();
  none->SetChannelPath(8);
  EXPECT_TRUE(engine.Take().empty());
}

TEST_F(ChannelTest, ResultSignalsComeFromTheRightModules) {
  tChannel* in = Add(1, 0);
  tEngineHeader h, expected;
  in->ResultSignalID(h);
  in->OutputModule->ResultSignalID(expected);
  EXPECT_EQ(h, expected);
  EXPECT_FALSE(h.IsZero());
  // EQ, dynamics and fader are answered by insert B.
  in->ModuleResultSignalID(12, 0, h);
  in->FindModule(8, 1)->ResultSignalID(expected);
  EXPECT_EQ(h, expected);
  // Type 0 stands for the channel itself and gives the same signal as ResultSignalID.
  in->ModuleResultSignalID(0, 0, h);
  in->ResultSignalID(expected);
  EXPECT_EQ(h, expected);
  in->ModuleResultSignalID(99, 0, h);
  // h still held the signal from the call before, so a zero header shows that an unknown type
  // clears it.
  EXPECT_TRUE(h.IsZero());
  // Talk-to: the talkback input's fader.
  tChannel* tb = Add(12, 0);
  // Controller 31 of the fader switches talk-to on. The output signal then comes from the type 12
  // channel and no longer from this input.
  in->FaderModule->FindController(0, 31)->OutputValue = 1;
  in->OutputSignalID(h);
  tb->FaderModule->ResultSignalID(expected);
  EXPECT_EQ(h, expected);
  tChannel* tbOut = Add(9, 0);
  tbOut->ResultSignalID(h);
  tbOut->Module(0)->ResultSignalID(expected);
  EXPECT_EQ(h, expected);
}

TEST_F(ChannelTest, TheTalkbackInputReleasesNoEngineChannelItDidNotTake) {
  AllocateEngineChannels(0, 254, 1);  // an input's channel
  tChannel* tb = Add(12, 0);
  EXPECT_EQ(tb->nAudioChannel, 254);
  Group(12)->FreeItem(tb);
  // The input's claim on 254 must outlive the talkback channel, so a search starting there has to
  // end up somewhere else.
  EXPECT_NE(FindFreeEngineChannels(0, 1, 254), 254);
}

TEST_F(ChannelTest, PresetsAndMacrosTravelAsTheirListIndices) {
  static int presetA = 0, presetB = 0;
  // The addresses of two static integers serve as distinct preset pointers. The hooks only compare
  // them and never look behind them.
  auto* a = reinterpret_cast<tPreset*>(&presetA);
  auto* b = reinterpret_cast<tPreset*>(&presetB);
  ModelSnapshotHooks.PresetIndex = [=](const tPreset* p) { return p == a ? 0 : p == b ? 1 : -1; };
  ModelSnapshotHooks.PresetAt = [=](int32_t i) -> tPreset* { return i == 0 ? a : i == 1 ? b : nullptr; };
  tChannel* c = Add(1, 0);
  c->DataRec.Preset = b;
  const std::string bytes = StoreBytes(c);
  // The preset index is at offset 38 of the block, behind the two size bytes, and b is entry 1 of
  // the list.
  EXPECT_EQ(uint8_t(bytes[2 + 38]), 1);
  EXPECT_EQ(c->DataRec.Preset, b);  // the reference is back after storing
  tKXStream in(WriteFile(bytes), kxRead);
  std::unique_ptr<tChannel> loaded(tChannel::LoadFrom(in));
  EXPECT_EQ(loaded->DataRec.Preset, b);
  // An index outside the list gives no preset.
  std::string bad = bytes;
  bad[2 + 38] = 9;
  tKXStream in2(WriteFile(bad), kxRead);
  std::unique_ptr<tChannel> none(tChannel::LoadFrom(in2));
  EXPECT_EQ(none->DataRec.Preset, nullptr);
}

TEST_F(ChannelTest, AGroupOutputStoresItsFeedMatrixBehindItsID) {
  static int source = 0;
  auto* s = reinterpret_cast<tAudioSource*>(&source);
  int freed = 0;
  ModelScreenHooks.CreateAudioSource = [=](uint8_t) { return s; };
  ModelScreenHooks.FreeAudioSource = [&](tAudioSource*) { ++freed; };
  ModelScreenHooks.StoreAudioSource = [](tAudioSource*, tKXStream& st) { st.WriteValue<uint32_t>(0xA5A5A5A5); };
  ModelScreenHooks.LoadAudioSource = [=](tKXStream& st) {
    EXPECT_EQ(st.ReadValue<uint32_t>(), 0xA5A5A5A5u);
    return s;
  };
  ModelConsoleHooks.SessionHeaderFlags = [] { return uint8_t(0x08); };
  tChannel* g = Add(6, 0);
  EXPECT_EQ(g->BussToBussMatrix, s);
  const std::string bytes = StoreBytes(g);
  // Size, block, the two bytes of the source ID and the four bytes the store hook writes.
  ASSERT_EQ(bytes.size(), 2u + 88u + 2u + 4u);
  EXPECT_EQ(uint8_t(bytes[90]), 231);
  {
    tKXStream in(WriteFile(bytes), kxRead);
    std::unique_ptr<tChannel> loaded(tChannel::LoadFrom(in));
    EXPECT_EQ(loaded->BussToBussMatrix, s);
    // Nothing is left over, so the ID and the source were both read in full.
    EXPECT_TRUE(in.Finished());
  }
  // Only the loaded channel has been destroyed so far; g still holds its own source.
  EXPECT_EQ(freed, 1);
  // Sessions whose header does not flag stored sources: a new one is made.
  ModelConsoleHooks.SessionHeaderFlags = [] { return uint8_t(0); };
  // Cut to size and block, which is 90 bytes, as such a session has no source behind the record.
  tKXStream in(WriteFile(bytes.substr(0, 90)), kxRead);
  std::unique_ptr<tChannel> old(tChannel::LoadFrom(in));
  EXPECT_EQ(old->BussToBussMatrix, s);
}

TEST_F(ChannelTest, ModeChangesReachTheAutomationModuleAndTheConsole) {
  ChannelGlobals.DynAutoActive = true;
  // A member function of a local class cannot use the ordinary local variables around it, so this
  // one is static. It is cleared first because a static keeps its contents if the test runs again.
  static std::vector<int> updates;
  updates.clear();
  std::vector<int> console;
  // The automation module hears the channel's nominal mode.
  struct tRecordingAutomation : tModule {
    using tModule::tModule;
    void UpdateMode(uint8_t m) override { updates.push_back(m); }
  };
  ModuleFactoryOverride = [](tChannel* c, const tControlID& id) -> tModule* {
    // Only module 10 is replaced by the recording one; the rest are built as usual.
    return id.Module == 10 ? NewModule<tRecordingAutomation>(c, id) : NewModule(c, id);
  };
  ConsoleModes = &console;
  tChannel* in = Add(1, 0);
  tChannel* cg = Add(10, 0);
  in->ChildModeChanged(amOff, amPlay);
  in->ChildModeChanged(amOff, amPlay);  // the nominal mode stays: nothing more
  cg->ChildModeChanged(amOff, amPlay);
  // One entry for each channel: the repeated call on the input adds none.
  EXPECT_EQ(updates, (std::vector<int>{amPlay, amPlay}));
  // Both channels told their automation module, but only one change went on to the console.
  EXPECT_EQ(console, (std::vector<int>{amPlay}));
}

TEST_F(ChannelTest, SocketChannelsFindOrMakeTheirSocketGroupEntries) {
  tSocketGroupList& inputs = InputSocketGroups;
  inputs.Add("INTERNAL", 0x1B00);
  inputs.Add("Local I/O", 0x1C00);
  int renumbered = 0;
  SocketGroupsRenumberOverride = [&] { ++renumbered; };
  tChannel* s0 = Add(28, 0);
  // Type 28 is 0x1C, so socket 0 is 0x1C00 and belongs to the entry at index 1. An entry covers
  // eight sockets, which is why socket 7 gives the same index.
  EXPECT_EQ(s0->DataRec.SocketGroupIndex, 1);
  tChannel* s7 = Add(28, 7);
  EXPECT_EQ(s7->DataRec.SocketGroupIndex, 1);
  EXPECT_EQ(inputs.Count(), 2);
  // Socket 8 starts a second entry of eight, which does not exist yet.
  tChannel* s8 = Add(28, 8);
  EXPECT_EQ(s8->DataRec.SocketGroupIndex, 2);
  ASSERT_EQ(inputs.Count(), 3);
  ASSERT_FALSE(SocketShortName(0x1C08).empty());
  EXPECT_EQ(inputs.Lines[2].first, SocketShortName(0x1C08));
  EXPECT_EQ(inputs.Lines[2].second, 0x1C08u);
  EXPECT_TRUE(ChannelGlobals.SocketGroupsRenumberPending);  // no console yet
  EXPECT_TRUE(OutputSocketGroups.Lines.empty());
  {
    // Once the console exists the channel renumbers the socket groups at once.
    modeltest::tConsoleStandIn console;
    Add(28, 16);
  }
  EXPECT_EQ(renumbered, 1);
  // The override refers to a local variable of this test, so it is removed once the count has been
  // checked.
  SocketGroupsRenumberOverride = nullptr;
  ResetModelHooks();
  // The plug-in server rack holds sixteen sockets an entry.
  RackTable[1].RackType = kWavesRackType;
  SetRackCardTypes(1, kWavesRackType);
  const int first = Add(29, 0)->DataRec.SocketGroupIndex;
  ASSERT_EQ(first, inputs.Count() - 1);
  EXPECT_EQ(inputs.Lines[size_t(first)].first, "Waves 1-16");
  // Socket 15 is the last of the first sixteen, so it shares the entry, and socket 16 opens the
  // next one.
  EXPECT_EQ(Add(29, 15)->DataRec.SocketGroupIndex, first);
  EXPECT_EQ(inputs.Count(), first + 1);
  EXPECT_EQ(Add(29, 16)->DataRec.SocketGroupIndex, first + 1);
  EXPECT_EQ(inputs.Lines[size_t(first) + 1].first, "Waves 17-32");
  // Other channels only look their group up: one without an entry gets the
  // end of the list.
  const int before = inputs.Count();
  // The index equals the number of entries, one past the last, so it must not be used to index the
  // list without a check.
  EXPECT_EQ(Add(1, 0)->DataRec.SocketGroupIndex, before);
  EXPECT_EQ(inputs.Count(), before);
}

TEST_F(ChannelTest, FreeingAChannelClosesItsScreensFirst) {
  tChannel* c = Add(1, 0);
  int a = 0, b = 0;
  std::vector<void*> closed;
  ModelScreenHooks.CloseChannelForm = [&](tChannel* ch, void* form) {
    closed.push_back(form);
    if (form == &a) ch->ChannelForms->Remove(form);  // b forgets to
  };
  c->ChannelForms->Add(&a);
  c->ChannelForms->Add(&b);
  Group(1)->FreeItem(c);
  // Each form is closed once and in order, whether or not its close call removed it from the list.
  EXPECT_EQ(closed, (std::vector<void*>{&a, &b}));
}

TEST_F(ChannelTest, FennikRackChannelsGetTheirEngineChannelsFromTheAllocator) {
  std::vector<std::string> calls;
  ModelScreenHooks.FennikObtainEngineChannels = [&](tChannel* c, bool stereo, int type) {
    calls.push_back("obtain " + std::to_string(stereo) + " " + std::to_string(type));
    // The low byte of the ID is the channel number, so channel 2 gets 42 and channel 3 gets 43.
    return 40 + (c->ID() & 0xFF);
  };
  ModelScreenHooks.FennikAssignEngineChannel = [&](tChannel*, int e) { calls.push_back("assign " + std::to_string(e)); };
  ModelScreenHooks.FennikUnAssignEngineChannels = [&](tChannel*) { calls.push_back("unassign"); };
  tChannel* fr = Add(24, 2);
  EXPECT_EQ(fr->nAudioChannel, 42);
  EXPECT_EQ(calls, (std::vector<std::string>{"obtain 0 0", "assign 42"}));
  // A mono channel that holds one gives it back first.
  calls.clear();
  // The low bits of the subtype reach the allocator as the type, here 3.
  fr->DataRec.ModuleSubType = 0x03;
  fr->SetAudioChannel();
  EXPECT_EQ(calls, (std::vector<std::string>{"unassign", "obtain 0 3", "assign 42"}));
  // The right channel of a stereo pair keeps its channel.
  tChannel* right = Add(24, 3);
  // 0x83 is type 3 with the top bit set, which marks the right channel here. It neither gives back
  // nor obtains a channel, and just has its present one, 43, assigned again.
  right->DataRec.ModuleSubType = 0x83;
  calls.clear();
  right->SetAudioChannel();
  EXPECT_EQ(calls, (std::vector<std::string>{"assign 43"}));
  calls.clear();
  Group(24)->FreeItem(right);
  EXPECT_EQ(calls, (std::vector<std::string>{"unassign"}));
}

// ---- The channel path ----

TEST(ChannelPathTest, InsertsAtTheirPositionsGiveTheDocumentedSources) {
  tChannelPathInputs in;
  in.InsertPresent[0] = in.InsertPresent[1] = true;
  in.InsertIn[0] = in.InsertIn[1] = true;
  in.InsertPosition[0] = 5;
  in.InsertPosition[1] = 0;
  const uint64_t path = ComputeChannelPath(in);
  // Each block has four bits that name its source, block b at bit 4 * (b - 1). Block 5 is at bit
  // 16, for example.
  auto S = [&](int b) { return int((path >> (4 * (b - 1))) & 0xF); };
  // Read as a chain, the channel input 0 feeds block 5, that feeds 8, and then come 1, 2, 3, 4 and
  // 6 in turn. The later checks are taps along this chain, such as block 14 from 5 and block 12
  // from 4.
  EXPECT_EQ(S(5), 0);
  EXPECT_EQ(S(8), 5);
  EXPECT_EQ(S(1), 8);
  EXPECT_EQ(S(2), 1);
  EXPECT_EQ(S(3), 2);
  EXPECT_EQ(S(4), 3);
  EXPECT_EQ(S(6), 4);
  EXPECT_EQ(S(9), 6);
  EXPECT_EQ(S(11), 6);
  EXPECT_EQ(S(12), 4);
  EXPECT_EQ(S(14), 5);
  EXPECT_EQ(S(15), 1);
  EXPECT_EQ(S(16), 3);
  EXPECT_EQ(S(7), 15);
  EXPECT_EQ(S(10), 15);
  EXPECT_EQ(S(13), 15);

  // Out, insert A is skipped: block 8 takes the channel input.
  in.InsertIn[0] = false;
  const uint64_t skipped = ComputeChannelPath(in);
  // A shift of 4 * 7 selects block 8, and 4 * 13 below selects block 14. Both took their signal
  // from block 5 before and now read the input directly.
  EXPECT_EQ(int((skipped >> (4 * 7)) & 0xF), 0);
  EXPECT_EQ(int((skipped >> (4 * 13)) & 0xF), 0);
}

TEST(ChannelPathTest, HardMuteOverridesEverything) {
  tChannelPathInputs in;
  in.InsertPresent[0] = in.InsertIn[0] = true;
  in.HardMuted = true;
  // Block 1 has source 8 and block 8 has source 0; the remaining blocks hold 15. Insert A is
  // present and in, yet leaves no trace.
  EXPECT_EQ(ComputeChannelPath(in), 0xFFFFFFFF0FFFFFF8ull);
}

TEST_F(ChannelTest, TheChannelReadsItsPathFromItsModules) {
  tChannel* c = Add(1, 0);
  tModule* a = c->FindModule(8, 0);
  tModule* b = c->FindModule(8, 1);
  // Controller 2 puts an insert in and controller 225 gives its position. Insert B has the same
  // parameters in band 1.
  a->FindController(0, 2)->OutputValue = 1;
  a->FindController(0, 225)->OutputValue = 5;
  b->FindController(1, 2)->OutputValue = 1;
  b->FindController(1, 225)->OutputValue = 0;
  tChannelPathInputs in;
  in.InsertPresent[0] = in.InsertPresent[1] = true;
  in.InsertIn[0] = in.InsertIn[1] = true;
  in.InsertPosition[0] = 5;
  EXPECT_EQ(c->ChannelPath(), ComputeChannelPath(in));
  EXPECT_TRUE(c->UsingPostFadeInsert());
  // On the fader, parameter 2 is the hard mute, so the path turns into the fixed value whatever
  // the inserts are set to.
  c->FaderModule->FindController(0, 2)->OutputValue = 1;
  EXPECT_EQ(c->ChannelPath(), 0xFFFFFFFF0FFFFFF8ull);
  EXPECT_EQ(Add(10, 0)->ChannelPath(), 0u);
}

}  // namespace
