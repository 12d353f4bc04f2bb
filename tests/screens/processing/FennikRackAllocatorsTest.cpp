// The FennikRack allocator on a built console: which engine channel each
// rack takes by type and index, who uses it, and how racks and pairs give
// them back.
#include "FennikRackEngineSupport.h"

using namespace moduletest;

namespace {

using FennikRackAllocation = FennikRackEngine;

// Type 0 maps a rack to its own index and type 1 adds 16, so index 5 gives 5 or 21 and index 0
// gives 0 or 16. Index 16 is refused with -1 for both types: with type 0 it would otherwise land
// on 16, which is rack 0's channel under type 1. A null channel also gives -1.
TEST_F(FennikRackAllocation, TheEngineChannelFollowsTypeAndIndex) {
  tFennikRackAllocator& a = FennikRackAllocator();
  tChannel* sixteenth = AddRack(16);
  struct Case {
    tChannel* Channel;
    int Type;
    int Expected;
  };
  for (const Case& c : {Case{Rack(5), 1, 21}, {Rack(5), 0, 5}, {Rack(0), 1, 16}, {Rack(11), 0, 11},
                        {sixteenth, 0, -1}, {sixteenth, 1, -1}, {nullptr, 0, -1}}) {
    EXPECT_EQ(a.ObtainEngineChannels(c.Channel, false, c.Type), c.Expected) << c.Type;
    EXPECT_EQ(a.ObtainEngineChannels(c.Channel, true, c.Type), c.Expected) << "stereo does not move it";
  }
  // Asking takes nothing.
  EXPECT_FALSE(a.InUse(21));
  // The query must not write its result into the channel either.
  EXPECT_EQ(sixteenth->nAudioChannel, -1);
}

TEST_F(FennikRackAllocation, TheBuiltRacksRunOnTheirTypesBlock) {
  tFennikRackAllocator& a = FennikRackAllocator();
  ASSERT_EQ(group->Count(), 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(Rack(i)->nAudioChannel, i);
    EXPECT_TRUE(a.InUse(i));
    EXPECT_EQ(a.UsingChannel(i), Rack(i));
    EXPECT_EQ(a.FindUsingChannel(Rack(i)->ID()), i);
  }
  // This range includes 16 to 27, where the same twelve racks would sit under type 1.
  for (int n = 12; n < tFennikRackAllocator::kEngineChannels; ++n) EXPECT_FALSE(a.InUse(n)) << n;
  EXPECT_EQ(a.FindUsingChannel(Input(smMono)->ID()), -1);
  // An ID holds the group in its high byte and the index in its low byte; index 40 is past the
  // twelve built racks.
  EXPECT_EQ(a.FindUsingChannel(uint16_t((cgFennikRack << 8) + 40)), -1);
}

TEST_F(FennikRackAllocation, TheEvenRackOfAPairFreesBothAndTheOddOneOnlyItsOwn) {
  tFennikRackAllocator& a = FennikRackAllocator();
  // The stereo bit goes straight into the records of both halves, making the pairs 2/3 and 4/5.
  for (int i : {2, 3, 4, 5}) Rack(i)->DataRec.ModuleSubType |= kStereoBit;

  a.UnAssignEngineChannels(Rack(2));
  EXPECT_EQ(Rack(2)->nAudioChannel, -1);
  EXPECT_EQ(Rack(3)->nAudioChannel, -1);
  EXPECT_FALSE(a.InUse(2));
  EXPECT_FALSE(a.InUse(3));
  EXPECT_EQ(a.UsingChannel(3), nullptr);

  // Freeing from the odd half must leave the even half running, unlike the call on rack 2 above.
  a.UnAssignEngineChannels(Rack(5));
  EXPECT_EQ(Rack(5)->nAudioChannel, -1);
  EXPECT_FALSE(a.InUse(5));
  EXPECT_EQ(Rack(4)->nAudioChannel, 4);
  EXPECT_TRUE(a.InUse(4));
  EXPECT_EQ(a.UsingChannel(4), Rack(4));

  // A rack without one is left alone.
  a.UnAssignEngineChannels(Rack(5));
  // Rack 5 already holds -1 here, so a repeated release must not reach over to its partner.
  EXPECT_TRUE(a.InUse(4));
}

TEST_F(FennikRackAllocation, AnEngineChannelOutsideTheRackIsNotTaken) {
  tFennikRackAllocator& a = FennikRackAllocator();
  tChannel* extra = AddRack(16);
  a.AssignEngineChannel(extra, 128);
  a.AssignEngineChannel(extra, -1);
  EXPECT_EQ(extra->nAudioChannel, -1);
  // A direct assignment is held only to the engine's range, not to the type's block: 100 is
  // accepted although no rack index maps to it.
  a.AssignEngineChannel(extra, 100);
  EXPECT_EQ(extra->nAudioChannel, 100);
  EXPECT_EQ(a.UsingChannel(100), extra);
}

TEST_F(FennikRackAllocation, FreeingARackGivesItsEngineChannelBack) {
  tFennikRackAllocator& a = FennikRackAllocator();
  tChannel* rack = Rack(7);
  group->FreeItem(rack);
  EXPECT_FALSE(a.InUse(7));
  EXPECT_EQ(a.UsingChannel(7), nullptr);
  EXPECT_EQ(a.FindUsingChannel(uint16_t((cgFennikRack << 8) + 7)), -1);
  EXPECT_TRUE(a.InUse(6));
}

TEST_F(FennikRackAllocation, AStandInWithARacksIDDoesNotFreeThatRacksEngineChannel) {
  // The factory presets are taken from a scratch rack with the first rack's
  // ID; making and freeing it leaves the first rack's engine channel its own.
  tFennikRackAllocator& a = FennikRackAllocator();
  // Index 0 with type 0 maps to engine channel 0, which the first rack already holds, so the
  // newcomer must not take it over.
  auto* scratch = tChannel::Create(group, Rack(0)->ID(), 0, smMono);
  EXPECT_EQ(a.UsingChannel(0), Rack(0));
  // Both racks answer to the same ID, so a release that matched by ID alone would clear channel 0
  // here.
  delete scratch;
  EXPECT_TRUE(a.InUse(0));
  EXPECT_EQ(a.UsingChannel(0), Rack(0));
  EXPECT_EQ(Rack(0)->nAudioChannel, 0);
}

TEST_F(FennikRackAllocation, FreeingTheEvenRackOfAPairFreesItsPartnersChannelToo) {
  tFennikRackAllocator& a = FennikRackAllocator();
  Rack(8)->DataRec.ModuleSubType |= kStereoBit;
  Rack(9)->DataRec.ModuleSubType |= kStereoBit;
  // Fetched before the free, so the last check does not depend on looking up slot 9 in a group
  // that has just lost a rack.
  tChannel* odd = Rack(9);
  group->FreeItem(Rack(8));
  EXPECT_FALSE(a.InUse(8));
  EXPECT_FALSE(a.InUse(9));
  EXPECT_EQ(odd->nAudioChannel, -1);
}

}  // namespace
