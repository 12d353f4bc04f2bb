// "Change Fennik Rack type" through the command registry at the engine
// simulator: the rack's module is rebuilt for the new type on the new
// type's engine channel and sent there whole; pairs relink; what the rack
// keeps and what it refuses.
#include "FennikRackEngineSupport.h"

#include "core/model/EngineAddressing.h"
#include "core/modules/GangBuilding.h"
#include "snapshots/ConsoleSnapshot.h"

using namespace moduletest;

namespace {

// Drives rack type changes through command 445, sub 2, and checks both the console model and the
// messages that reach the simulated engine. Change runs the command, services the controls and
// hands back what arrived, so a test can sort the messages by engine channel and hold them against
// the allocator's bookkeeping. In these tests rack i runs on channel i as type 0 and on 16 + i as
// type 1: rack 5 moves from 5 to 21. Hooks that a test installs stay in place until TearDown
// clears them.
class FennikRackTypeChange : public FennikRackEngine {
protected:
  // Arrived hands over only what came since its last call, so the result belongs to this one
  // change. Earlier traffic has to be drained with a bare Arrived() first, or it would be counted
  // here as well.
  std::vector<tMsg> Change(int Index, int32_t Value, bool ToNetwork = false) {
    CommandList->Execute(445, 2, Index, Value, ToNetwork);
    ServiceRTControls();
    return Arrived();
  }
  // A missing controller gives NAN, which equals nothing, so the caller's comparison fails instead
  // of a null pointer being read. The module itself has to exist.
  static float Out(tChannel* c, uint8_t Band, uint8_t Parameter) {
    tController* k = c->FindModule(mtFennikRack, 0)->FindController(Band, Parameter);
    return k ? k->OutputValue : NAN;
  }
};

TEST_F(FennikRackTypeChange, ARackTakesTheNewTypesEngineChannelAndIsSentThereWhole) {
  std::vector<std::tuple<uint16_t, uint16_t, int32_t, int32_t>> peers;
  // The hook refers to a local of the test body; TearDown resets it before the console is taken
  // down.
  NetworkLayerHooks.SendCommand = [&](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
    peers.emplace_back(id, sub, index, value);
  };
  tChannel* rack = Rack(5);
  ASSERT_EQ(rack->Title(), "Torvel 6");
  const auto sent = Change(5, 1, true);

  EXPECT_EQ(rack->FennikRackType(), 1);
  EXPECT_EQ(rack->nAudioChannel, 21);
  EXPECT_TRUE(FennikRackAllocator().InUse(21));
  EXPECT_FALSE(FennikRackAllocator().InUse(5));
  EXPECT_EQ(FennikRackAllocator().UsingChannel(21), rack);
  EXPECT_EQ(rack->Title(), "Quilla 6");
  tFennikRackModule* m = RackModule(rack);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Count(), 95) << "the six-band dynamic equaliser's controls";
  EXPECT_EQ(rack->Count(), 1);

  // Every band's threshold, gain and frequency arrive at engine channel 21,
  // none at the old one.
  tEngineHeader h;
  // One controller's header supplies the module number and the top four bits of the band word. The
  // expected messages are built from these with the band in the low bits, so band 3 is (h.Band &
  // 0xF000) | 3.
  m->GetEngineHeader(m->FindController(0, 14)->ID, 0, h);
  ASSERT_EQ(h.Channel, 21);
  const auto at21 = OnChannel(sent, 21);
  EXPECT_TRUE(OnChannel(sent, 5).empty());
  for (uint8_t band = 0; band < 6; ++band) {
    const tMsg thresh{h.Module, 14, uint16_t((h.Band & 0xF000) | band), 21, W(-20)};
    // Exactly one: a threshold that is sent twice fails just as a missing one does.
    EXPECT_EQ(std::count(at21.begin(), at21.end(), thresh), 1) << int(band);
    EXPECT_EQ(Only(Only(at21, 5), h.Module, 5).size(), 6u) << "one frequency per band";
  }
  const float f6Defaults[6] = {20, 75, 300, 1200, 5000, 20000};
  for (uint8_t band = 0; band < 6; ++band) EXPECT_FLOAT_EQ(Out(rack, band, 5), f6Defaults[band]);
  // ToNetwork was true, so the command goes to the peers once, with the same four numbers it was
  // executed with.
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0], std::make_tuple(uint16_t(445), uint16_t(2), 5, 1));

  // And back: the block of type 0 again.
  const auto back = Change(5, 0);
  EXPECT_EQ(rack->nAudioChannel, 5);
  EXPECT_FALSE(FennikRackAllocator().InUse(21));
  EXPECT_EQ(RackModule(rack)->Count(), 89);
  EXPECT_EQ(rack->Title(), "Torvel 6");
  EXPECT_FALSE(OnChannel(back, 5).empty());
  EXPECT_TRUE(OnChannel(back, 21).empty());
}

TEST_F(FennikRackTypeChange, ARenamedRackKeepsItsNameListenSourceAndSafe) {
  tChannel* rack = Rack(3);
  rack->SetChannelName("Vocal comp", false, true, false);
  tChannel* input = Input(smMono);
  // The input's ID sits in the upper 16 bits of the route. The cast keeps the shift in unsigned
  // arithmetic, where a high ID cannot run into a sign bit.
  rack->DataRec.InputRoute = int32_t(uint32_t(input->ID()) << 16);
  rack->DataRec.SnapshotSafe = 1;
  RackModule(rack)->ListenDestControl->SetFromSurfaceNow(false, 2);
  Arrived();

  Change(3, 1);
  tFennikRackModule* m = RackModule(rack);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(rack->Title(), "Vocal comp");
  // The listen destination was set on the module that Change replaced, so the new one must hold
  // both the value 2 and the flag that follows from it.
  EXPECT_FLOAT_EQ(m->ListenDestControl->OutputValue, 2);
  EXPECT_TRUE(m->Solo2Listen);
  EXPECT_FALSE(m->Solo1Listen);
  EXPECT_EQ(modsupport::RouteOf(m->SourceRouteControl->OutputValue), rack->DataRec.InputRoute);
  EXPECT_FLOAT_EQ(m->SafeControl->OutputValue, 1);
}

TEST_F(FennikRackTypeChange, APairChangedEvenFirstRunsOnTheNewBlockAndIsLinkedAgain) {
  const auto sent = [&] {
    // 1 + 128 is 129, or 0x81: type 1 with the top bit of the byte set, and ModuleSubType keeps
    // the whole value.
    auto a = Change(4, 1 + 128);
    auto b = Change(5, 1 + 128);
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }();
  for (int i : {4, 5}) {
    tChannel* rack = Rack(i);
    EXPECT_EQ(rack->DataRec.ModuleSubType, 0x81) << i;
    EXPECT_EQ(rack->nAudioChannel, 16 + i) << i;
    EXPECT_FLOAT_EQ(RackModule(rack)->StereoLinkControl->OutputValue, 1) << i;
    EXPECT_FALSE(FennikRackAllocator().InUse(i));
  }
  EXPECT_FALSE(OnChannel(sent, 20).empty());
  EXPECT_FALSE(OnChannel(sent, 21).empty());
}

TEST_F(FennikRackTypeChange, ATypeWithoutAnEngineChannelOrARackThatIsNotThereChangesNothing) {
  // Rack 16 has no engine channel even as type 0. Its change is refused outright: same module
  // pointer, no messages, nothing passed on.
  tChannel* beyond = AddRack(16);
  Arrived();
  tFennikRackModule* before = RackModule(beyond);
  bool told = false;
  NetworkLayerHooks.SendCommand = [&](uint16_t, uint16_t, int32_t, int32_t) { told = true; };
  EXPECT_TRUE(Change(16, 1, true).empty());
  EXPECT_EQ(RackModule(beyond), before);
  EXPECT_EQ(beyond->FennikRackType(), 0);
  EXPECT_EQ(beyond->nAudioChannel, -1);
  EXPECT_FALSE(told);
  // There is no rack 40. The flag is not reset between the cases, so both refusals have to come
  // before the one that sets it.
  EXPECT_TRUE(Change(40, 1, true).empty());
  EXPECT_FALSE(told);

  // A type that does not exist keeps the rack as it is; the change is
  // still passed on.
  tFennikRackModule* kept = RackModule(Rack(2));
  EXPECT_TRUE(Change(2, 5, true).empty());
  EXPECT_EQ(RackModule(Rack(2)), kept);
  EXPECT_EQ(Rack(2)->FennikRackType(), 0);
  EXPECT_EQ(Rack(2)->nAudioChannel, 2);
  EXPECT_TRUE(told);
}

TEST_F(FennikRackTypeChange, AChangeFromACueRecallIsNotPassedOn) {
  bool told = false;
  NetworkLayerHooks.SendCommand = [&](uint16_t, uint16_t, int32_t, int32_t) { told = true; };
  // Called directly, past the command registry: rack 6 becomes type 1. The 6 in the title belongs
  // to the type's name, not to the rack; rack 5 bears the same title above.
  ChangeFennikRackType(nullptr, 3, 6, 1, false);
  EXPECT_EQ(Rack(6)->FennikRackType(), 1);
  EXPECT_EQ(Rack(6)->Title(), "Quilla 6");
  EXPECT_FALSE(told);
}

TEST_F(FennikRackTypeChange, AnOddRackInAGangKeepsItsPlaceWithItsNewModule) {
  // Both racks are set between the two resets, which puts them in one gang with a nonzero number.
  GangBeingBuilt = 0;
  RackModule(Rack(7))->GangControl->SetFromSurfaceNow(false, 1);
  RackModule(Rack(9))->GangControl->SetFromSurfaceNow(false, 1);
  GangBeingBuilt = 0;
  const uint8_t gang = Rack(7)->DataRec.GangMember;
  ASSERT_NE(gang, 0);
  ASSERT_EQ(Rack(9)->DataRec.GangMember, gang);

  Change(7, 1);
  tFennikRackModule* rebuilt = RackModule(Rack(7));
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(Rack(7)->DataRec.GangMember, gang);
  ASSERT_NE(rebuilt->GangedModules, nullptr);
  // Both racks must point to the same gang object, not to equal copies. Two members with the new
  // module once among them leaves room only for rack 9.
  EXPECT_EQ(rebuilt->GangedModules, RackModule(Rack(9))->GangedModules);
  const auto& members = rebuilt->GangedModules->Modules;
  EXPECT_EQ(members.size(), 2u) << "the old module is gone from the gang";
  EXPECT_EQ(std::count(members.begin(), members.end(), rebuilt), 1);
  EXPECT_FLOAT_EQ(rebuilt->GangControl->OutputValue, float(gang));
}

TEST_F(FennikRackTypeChange, ACueRecallRebuildsEachRackOfAnotherTypeOnItsRecalledEngineChannel) {
  // The cue holds rack 2 as a "Quilla 6", rack 3 as a "Torvel 6" and
  // rack 6 as a "Torvel 6" that is made safe meanwhile: a cue taken with
  // the system controllers sets safe racks too.
  Change(2, 1);
  tConsoleSnapshot cue = tConsoleSnapshot::Create(*TheConsole);
  Change(2, 0);
  Change(3, 1);
  Change(6, 1);
  // Set after the cue was taken, so the recall meets a safe rack and must still bring it back from
  // channel 22 to 6.
  Rack(6)->DataRec.SnapshotSafe = 1;
  std::vector<std::tuple<uint16_t, uint16_t, int32_t, int32_t>> peers;
  NetworkLayerHooks.SendCommand = [&](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
    peers.emplace_back(id, sub, index, value);
  };
  // Drops the messages of the three changes above, so that what is examined below comes from the
  // recall alone.
  Arrived();
  cue.Recall(*TheConsole);
  ServiceRTControls();
  const auto sent = Arrived();

  struct Expect {
    int Index, Type, EngineChannel;
  };
  for (const Expect& e : {Expect{2, 1, 18}, Expect{3, 0, 3}, Expect{6, 0, 6}, Expect{4, 0, 4}}) {
    EXPECT_EQ(Rack(e.Index)->FennikRackType(), e.Type) << e.Index;
    EXPECT_EQ(Rack(e.Index)->nAudioChannel, e.EngineChannel) << e.Index;
    EXPECT_EQ(FennikRackAllocator().UsingChannel(e.EngineChannel), Rack(e.Index)) << e.Index;
  }
  // The channels the racks held just before the recall: 2 as type 0, and 16 + 3 and 16 + 6 as type
  // 1.
  EXPECT_FALSE(FennikRackAllocator().InUse(2));
  EXPECT_FALSE(FennikRackAllocator().InUse(19));
  EXPECT_FALSE(FennikRackAllocator().InUse(22));
  // Rebuilt racks are sent whole where they run now; the recall's own
  // change is named after its type and not passed on.
  EXPECT_FALSE(OnChannel(sent, 18).empty());
  EXPECT_FALSE(OnChannel(sent, 3).empty());
  EXPECT_EQ(Rack(2)->Title(), "Quilla 6");
  EXPECT_TRUE(peers.empty());
  // Recalled again, nothing needs rebuilding.
  tFennikRackModule* kept = RackModule(Rack(2));
  cue.Recall(*TheConsole);
  EXPECT_EQ(RackModule(Rack(2)), kept);
}

}  // namespace
