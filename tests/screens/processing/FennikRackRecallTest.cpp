// A cue that holds another rack type for a FennikRack: the recall gives the
// rack's engine channels back (its band solos ended, nothing left routed
// to it, the odd partner of a pair with it) and rebuilds it for the stored
// type, only where the recall reaches; a stereo source goes to racks only
// as an even/odd pair.
#include "FennikRackEngineSupport.h"

#include <bit>
#include <functional>
#include <string>

#include "core/model/ChannelTypes.h"
#include "core/model/FennikRackTypes.h"
#include "core/model/Group.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/SnapshotList.h"
#include "snapshots/SnapshotRecall.h"

using namespace moduletest;

namespace {

// The channel ID is part of this controller's own ID as two bytes, low one first, and its value
// holds the destination's ID in the high 16 bits. For a source with ID 300 (0x012C) the bytes are
// 0x2C and 0x01.
constexpr uint8_t kDestinationRoute = 254;

class FennikRackRecall : public FennikRackEngine {
protected:
  // The cue list and the recall state are reached through global functions and outlast the
  // fixture, so both are emptied here and again in TearDown.
  void SetUp() override {
    FennikRackEngine::SetUp();
    SnapshotList().Clear();
    RecallState() = tRecallState();
    // The recall scope is a bit mask indexed by module type. Without this bit the recall leaves
    // the racks' type alone, as the empty scope case below shows.
    group->GlobalModuleRecallScope = 1u << mtFennikRack;
    ModelConsoleHooks.ShowWarning = [this](const std::string& Text, int, std::function<void()>) {
      Warnings.push_back(Text);
    };
  }
  void TearDown() override {
    // The hook captured this fixture, so it has to go before the fixture does.
    ModelConsoleHooks.ShowWarning = nullptr;
    SnapshotList().Clear();
    RecallState() = tRecallState();
    FennikRackEngine::TearDown();
  }
  // Value is the rack type, plus 128 to link the pair: 1 + 128 is type 1, linked.
  void Run(int Index, int32_t Value) {
    CommandList->Execute(445, 2, Index, Value, false);
    ServiceRTControls();
    Arrived();
  }
  // The reference is into the list, so edits made through it are what Recall() applies. It must
  // not be used after the next Clear().
  static tConsoleSnapshot& StoreCue(int32_t Number) {
    return SnapshotList().Add(tConsoleSnapshot::Create(nullptr, Number, false, true, false, false));
  }
  static tModuleSnapshot& FirstModule(tConsoleSnapshot& Cue, const tChannel* c) {
    return Cue.Channels[size_t(Cue.FindChannelIndex(c->ID()))].ModuleSnapshots.front();
  }
  // The 0 is not the cue's number, which is 100 in these tests. The list is cleared before
  // StoreCue, so it holds a single cue.
  void Recall() {
    SnapshotList().RecallSnapshot(0);
    ServiceRTControls();
    Arrived();
  }
  // Whether one of the channel's output routes reaches that channel.
  static bool RoutedTo(const tChannel& Source, uint16_t ID) {
    // A channel without sockets counts as not routed. Only the high half of each entry, the
    // destination's ID, is compared.
    const auto& sockets = Source.DataRec.OutputSockets;
    for (int32_t i = 0; sockets && i < sockets->Count(); ++i)
      if (uint16_t(uint32_t(sockets->Integers(i)) >> 16) == ID) return true;
    return false;
  }
  // Routes are bit patterns kept in a float. They are compared as integers, because a pattern that
  // happens to be a NaN would not equal itself.
  static uint32_t Bits(const tController* c) { return std::bit_cast<uint32_t>(c->NextValue); }
  static void Put(tController* c, uint32_t Bits) { c->Value = c->NextValue = c->OutputValue = std::bit_cast<float>(Bits); }

  std::vector<std::string> Warnings;
};

TEST_F(FennikRackRecall, ARackTakesTheStoredTypeOnlyWhereTheRecallReachesIt) {
  struct tCase {
    const char* Name;
    // Runs after the cue is stored and the rack is back on type 0, so it changes what the recall
    // may reach, not the stored type.
    std::function<void(tConsoleSnapshot&)> Prepare;
    bool Rebuilt;
  };
  const std::vector<tCase> cases = {
      {"in scope", [](tConsoleSnapshot&) {}, true},
      {"the rack is safe", [this](tConsoleSnapshot&) { Rack(5)->DataRec.SnapshotSafe = 1; }, false},
      {"the rack group's module recall scope is empty",
       [this](tConsoleSnapshot&) { group->GlobalModuleRecallScope = 0; }, false},
      {"the cue leaves the rack out of its recall",
       [this](tConsoleSnapshot& q) { FirstModule(q, Rack(5)).ScopeFlags |= kSnapOutOfRecallScope; },
       false},
      {"taken with the system controllers, a safe rack too",
       [this](tConsoleSnapshot& q) {
         Rack(5)->DataRec.SnapshotSafe = 1;
         FirstModule(q, Rack(5)).IgnoreScope = true;
       },
       true},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SnapshotList().Clear();
    // Undoes what the case before may have left: an empty scope or a safe rack.
    group->GlobalModuleRecallScope = 1u << mtFennikRack;
    Rack(5)->DataRec.SnapshotSafe = 0;
    // Rack 5 is on engine channel 16 * 1 + 5 = 21 with type 1 and on 5 with type 0, so the channel
    // alone tells which type it runs.
    Run(5, 1);
    ASSERT_EQ(Rack(5)->nAudioChannel, 21);
    tConsoleSnapshot& cue = StoreCue(100);
    Run(5, 0);
    ASSERT_EQ(Rack(5)->nAudioChannel, 5);
    c.Prepare(cue);
    Recall();
    EXPECT_EQ(Rack(5)->FennikRackType(), c.Rebuilt ? 1 : 0);
    EXPECT_EQ(Rack(5)->nAudioChannel, c.Rebuilt ? 21 : 5);
    EXPECT_EQ(FennikRackAllocator().UsingChannel(c.Rebuilt ? 21 : 5), Rack(5));
    EXPECT_FALSE(FennikRackAllocator().InUse(c.Rebuilt ? 5 : 21));
    ASSERT_NE(RackModule(Rack(5)), nullptr);
    EXPECT_EQ(RackModule(Rack(5))->Count(), c.Rebuilt ? 95 : 89);
    // A rack whose stored type it has already is left as it is.
    tFennikRackModule* kept = RackModule(Rack(5));
    // In the cases that were not rebuilt the stored type still differs; there the module stays
    // because the recall still does not reach the rack.
    Recall();
    EXPECT_EQ(RackModule(Rack(5)), kept);
    Rack(5)->DataRec.SnapshotSafe = 0;
    Run(5, 0);
  }
}

TEST_F(FennikRackRecall, ARackGivingUpItsEngineChannelEndsItsSolosIsUnroutedAndFreesItsPartner) {
  // The pair 4/5 runs type 1, linked; the cue has them as two mono racks
  // of type 0.
  tChannel* source = Input(smMono);
  ASSERT_NE(source, nullptr);
  // Stored before the two type changes, so the cue keeps type 0 while the live racks move to type
  // 1.
  tConsoleSnapshot& cue = StoreCue(100);
  Run(4, 1 + 128);
  Run(5, 1 + 128);
  ASSERT_EQ(Rack(4)->nAudioChannel, 20);
  ASSERT_EQ(Rack(5)->nAudioChannel, 21);
  // The solo is set on the odd rack, which is later given up only as the partner of rack 4.
  tController* solo = RackModule(Rack(5))->FindController(2, fr::BandSolo);
  ASSERT_NE(solo, nullptr);
  solo->SetFromSurface(false, 1);
  ServiceRTControls();
  ASSERT_EQ(RackModule(Rack(5))->SoloedBand, 2);
  // The input feeds rack 4.
  tController* feed = source->FindController(tControlID(kDestinationRoute, mtOutputRouting, 0, uint8_t(source->ID()),
                                                        uint8_t(source->ID() >> 8)));
  ASSERT_NE(feed, nullptr);
  feed->SetFromSnapshot(true, std::bit_cast<float>(uint32_t(Rack(4)->ID()) << 16));
  ServiceRTControls();
  Arrived();
  ASSERT_TRUE(RoutedTo(*source, Rack(4)->ID()));

  // The pair as the cue stores it: the even rack says stereo.
  tChannelSnapshot& even = cue.Channels[size_t(cue.FindChannelIndex(Rack(4)->ID()))];
  tModuleSnapshot& m = even.ModuleSnapshots.front();
  const int32_t link = m.FindControllerIndex(0, mtFennikRack, fr::StereoLink);
  ASSERT_GE(link, 0);
  m.Data[size_t(link)].Value = 1;
  const std::vector<tRecallPair> pairs = MatchChannels(cue, *TheConsole);
  // With rack 4 alone in the list, rack 5 can lose its engine channel only through the pair.
  std::vector<tRecallPair> evenOnly;
  for (const tRecallPair& p : pairs)
    if (p.second == Rack(4)) evenOnly.push_back(p);
  ASSERT_EQ(evenOnly.size(), 1u);
  // Called directly instead of through Recall(), so that the state between giving up and
  // rebuilding can be seen: no engine channel, and 20 and 21 free.
  cue.DeallocateFennikRackProcessing(evenOnly);
  ServiceRTControls();
  Arrived();
  for (int i : {4, 5}) {
    EXPECT_EQ(Rack(i)->nAudioChannel, -1) << i;
    EXPECT_FALSE(FennikRackAllocator().InUse(16 + i)) << i;
  }
  EXPECT_EQ(RackModule(Rack(5))->SoloedBand, -1);
  // The solo controller is read after its engine channel is gone, so freeing the channel must
  // leave the module in place.
  EXPECT_EQ(solo->NextValue, 0);
  EXPECT_FALSE(RoutedTo(*source, Rack(4)->ID())) << "nothing routes to the rack any longer";
  // Both come back on their stored type's engine channels.
  cue.ReallocateFennikRackProcessing(pairs);
  ServiceRTControls();
  Arrived();
  for (int i : {4, 5}) {
    EXPECT_EQ(Rack(i)->FennikRackType(), 0) << i;
    EXPECT_EQ(Rack(i)->nAudioChannel, i) << i;
    EXPECT_EQ(FennikRackAllocator().UsingChannel(i), Rack(i)) << i;
  }
}

TEST_F(FennikRackRecall, AStereoSourceReachesRacksOnlyAsAnEvenOddPair) {
  tChannel* stereo = Input(smStereo);
  ASSERT_NE(stereo, nullptr);
  stereo->DataRec.Title = "Keys";
  const uint16_t id = stereo->ID();
  tController* route =
      stereo->FindController(tControlID(kDestinationRoute, mtOutputRouting, 0, uint8_t(id), uint8_t(id >> 8)));
  ASSERT_NE(route, nullptr);
  struct tCase {
    int Rack;
    bool Routed;
  };
  // Rack 5 is odd and cannot start a pair, so the route is refused; rack 4 can take the source
  // together with rack 5.
  for (const tCase& c : {tCase{5, false}, tCase{4, true}}) {
    SCOPED_TRACE(c.Rack);
    SnapshotList().Clear();
    Warnings.clear();
    // Both ends are cleared before the cue is stored. A 0 after the recall then means refused, and
    // no earlier case's route gets into the cue.
    Put(route, 0);
    for (int i = 0; i < 8; ++i) Put(RackModule(Rack(i))->SourceRouteControl, 0);
    tConsoleSnapshot& cue = StoreCue(100);
    const uint32_t wanted = uint32_t(Rack(c.Rack)->ID()) << 16;
    tModuleSnapshot& ms = cue.Channels[size_t(cue.FindChannelIndex(id))]
                              .ModuleSnapshots[size_t(cue.Channels[size_t(cue.FindChannelIndex(id))].FindModuleIndex(
                                  mtOutputRouting))];
    const int32_t r = ms.FindControllerIndex(0, mtOutputRouting, kDestinationRoute);
    ASSERT_GE(r, 0);
    ms.Data[size_t(r)].Value = std::bit_cast<float>(wanted);
    // The rack the left signal would take names the source too.
    tChannelSnapshot& rs = cue.Channels[size_t(cue.FindChannelIndex(Rack(c.Rack)->ID()))];
    tModuleSnapshot& rm = rs.ModuleSnapshots.front();
    const int32_t s = rm.FindControllerIndex(0, mtFennikRack, 0);
    ASSERT_GE(s, 0);
    rm.Data[size_t(s)].Value = std::bit_cast<float>(uint32_t(id) << 16);
    Recall();
    EXPECT_EQ(Bits(route), c.Routed ? wanted : 0u);
    EXPECT_EQ(Bits(RackModule(Rack(c.Rack))->SourceRouteControl), c.Routed ? uint32_t(id) << 16 : 0u);
    if (c.Routed) {
      EXPECT_TRUE(Warnings.empty());
    } else {
      // One refused route gives one warning, although both of its ends were in the cue.
      ASSERT_EQ(Warnings.size(), 1u);
      EXPECT_EQ(Warnings[0].substr(0, 90).find("Output Routing Conflict\r\nNot all output routes were recalled."), 0u);
      EXPECT_NE(Warnings[0].find(" wanting to route to "), std::string::npos);
      const std::string pairs = "\r\nStereo FennikRacks must be odd/even pairs only";
      // Guards the subtraction below, which would wrap around for a warning shorter than the
      // ending.
      ASSERT_GT(Warnings[0].size(), pairs.size());
      EXPECT_EQ(Warnings[0].substr(Warnings[0].size() - pairs.size()), pairs);
    }
  }
}

}  // namespace
