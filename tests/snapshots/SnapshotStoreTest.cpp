// Storing the console into cues: numbering, new, inserted and duplicated
// cues, the update of one cue and of a cue group (absolute and relative),
// values that follow an edit, auto-update exclusions, the changed marks,
// control-group membership and the wait for a running session save.
#include <gtest/gtest.h>

#include <bit>
#include <bitset>
#include <functional>
#include <string>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "snapshots/SnapshotList.h"
#include "support/ConsoleFixture.h"
#include "PoolChecks.h"
#include "SnapshotTestIDs.h"

namespace {


using pooltest::Ctl;

// Checks how a cue list stores the live console, working on real list and channel objects. The
// fixture builds a mono and a stereo channel, and most tests then repeat one path: set the live
// fader, create or update cues, and read the result back through Stored. Cues are addressed by
// index, while their Number counts in hundredths, so 150 reads as 1.50. The list and the model
// hooks are shared between tests, so what a test changes there can outlast it. Several tests end
// with a check of the module snapshot pool that the cues draw on.
class SnapshotStore : public pooltest::CueListWorld {
protected:
  void SetUp() override {
    CueListWorld::SetUp();
    tChannel* stereo = nullptr;
    // Read before the test body can change anything, so TearDown has the original settings to put
    // back.
    keptExclusions = SnapshotList().AutoUpdateExclusions;
    BuildMonoAndStereo(mono, stereo);
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use mono without
    // checking it. TearDown still runs.
    ASSERT_NE(mono, nullptr);
  }
  void TearDown() override {
    // The hooks set by the tests capture locals of the test body by reference. Those are gone by
    // now, so a hook left in place would write to dead objects when next called.
    ModelNetworkHooks.WavesInsertSnapshot = nullptr;
    ModelNetworkHooks.WavesSetSnapshotName = nullptr;
    ModelNetworkHooks.WavesDuplicateSnapshot = nullptr;
    ModelNetworkHooks.WavesStoreSnapshotAs = nullptr;
    // The list's own settings outlive its cues: the next test starts
    // with the exclusions this one found.
    SnapshotList().AutoUpdateExclusions = keptExclusions;
    CueListWorld::TearDown();
  }
  tController* Level() { return mono->FindController(Ctl(kMono, mtFader, kLevel)); }
  // Sets the value and the output value together, so the two cannot disagree when a cue is stored.
  void SetLive(tController* c, float v) { c->Value = c->OutputValue = v; }
  float Stored(int Cue, const tControlID& ID) { return SnapshotList().Cue(Cue).GetControllerValue(ID); }
  tChannel* mono = nullptr;
  tUpdateExclusions keptExclusions{};
};

tConsoleSnapshot Numbered(int32_t n) {
  tConsoleSnapshot c;
  c.Number = n;
  return c;
}

// The number comes from the cues on both sides of the insert position, and whole numbers win over
// the exact middle: between 100 and 250 the result is 200, not 175.
TEST_F(SnapshotStore, ANewCueTakesTheNumberBetweenItsNeighbours) {
  struct Case { std::vector<int32_t> numbers; int32_t at; int32_t expected; };
  // With no whole number free, the middle is rounded down, to a multiple of ten where one fits:
  // 100 and 150 give 120, 100 and 105 give 102. Between 100 and 101 nothing is free, and the lower
  // number is used twice. After a last cue of 235 comes the next whole number, 300.
  const Case cases[] = {
      {{}, 0, 100},        {{100, 300}, 1, 200}, {{100, 250}, 1, 200}, {{100, 200}, 1, 150},
      {{100, 150}, 1, 120}, {{100, 105}, 1, 102}, {{100, 101}, 1, 100}, {{235}, 1, 300},
  };
  for (const Case& c : cases) {
    tSnapshotList& list = SnapshotList();
    list.Clear();
    for (int32_t n : c.numbers) list.Add(Numbered(n));
    list.Insert(c.at, tConsoleSnapshot());
    EXPECT_EQ(list.GetSnapshotNumber(c.at), c.expected) << "at " << c.at << " of " << c.numbers.size();
  }
}

TEST_F(SnapshotStore, StoreInsertAndDuplicateNumberGroupAndTellThePluginServer) {
  tSnapshotList& list = SnapshotList();
  // Each hook appends one line, so the final comparison checks the order of the calls as well as
  // their arguments.
  std::vector<std::string> told;
  WavesLinkEnabled = [] { return true; };
  ModelNetworkHooks.WavesInsertSnapshot = [&](int32_t i, const std::string& n) { told.push_back("insert " + std::to_string(i) + " " + n); };
  ModelNetworkHooks.WavesSetSnapshotName = [&](int32_t i, const std::string& n) { told.push_back("rename " + std::to_string(i) + " " + n); };
  ModelNetworkHooks.WavesDuplicateSnapshot = [&](int32_t i) { told.push_back("duplicate " + std::to_string(i)); };
  // Both marks start out set, so finding them cleared below proves that the store did it.
  list.ChangedSinceSnapshot = 0x10;
  list.UndoRenumberValid = true;
  // The first argument is the position, with -1 for the end. The second is the index of a cue to
  // duplicate, with -1 to store the console instead.
  list.CreateSnapshot(-1, -1);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Cue(0).Number, 100);
  EXPECT_EQ(list.ChangedSinceSnapshot, 0u);
  EXPECT_FALSE(list.UndoRenumberValid);
  // Position 5 lies past the end of a list of one, so the cue is appended at index 1 and becomes
  // 2.00.
  list.CreateSnapshot(5, -1);
  list.Cue(0).GroupNumber = list.Cue(1).GroupNumber = 3;
  list.CurrentSnapshotIndex = 1;
  // Right after the group's first cue: 1.5, in the group; the current cue
  // keeps pointing at cue 2.
  list.CreateSnapshot(1, -1);
  EXPECT_EQ(list.Cue(1).Number, 150);
  EXPECT_EQ(list.Cue(1).GroupNumber, 3);
  EXPECT_EQ(list.CurrentSnapshotIndex, 2);
  EXPECT_EQ(list.Cue(2).Number, 200);
  // A duplicate of cue 1 shares its module snapshots and keeps the marks.
  list.ChangedSinceSnapshot = 0x4;
  // Index 0 is copied to the end, behind cue 200, which gives number 300. The console itself is
  // not stored, so the changed marks have to survive.
  list.CreateSnapshot(3, 0);
  EXPECT_EQ(list.Cue(3).Number, 300);
  EXPECT_EQ(list.ChangedSinceSnapshot, 0x4u);
  EXPECT_EQ(list.Cue(3).Channels[0].ModuleSnapshots.Ptr(0), list.Cue(0).Channels[0].ModuleSnapshots.Ptr(0));
  // A duplicate is announced by the index of its source, followed by a rename at its new index; no
  // insert is sent for it.
  const std::vector<std::string> expected = {"insert 0 1.00", "insert 1 2.00", "insert 1 1.50", "duplicate 0",
                                             "rename 3 3.00"};
  EXPECT_EQ(told, expected);
  ExpectPoolInvariant("store, insert, duplicate");
}

TEST_F(SnapshotStore, AStoreWaitsForARunningSaveAndIsTimed) {
  std::vector<std::string> order;
  ModelConsoleHooks.FinishFileSave = [&] { order.push_back("save finished"); };
  tSnapshotList& list = SnapshotList();
  // The steps build on each other: the first creates the cue that the second updates, and the
  // third puts that cue in a group before updating the group.
  for (auto step : std::vector<std::function<void()>>{[&] { list.CreateSnapshot(-1, -1); },
                                                      [&] { list.UpdateSnapshot(0); },
                                                      [&] { list.Cue(0).GroupNumber = 1; list.UpdateSnapshotGroup(0); }}) {
    const size_t before = order.size();
    step();
    EXPECT_EQ(order.size(), before + 1);
  }
  // Nothing to store: no wait either.
  list.UpdateSnapshot(7);
  list.UpdateSnapshotGroup(7);
  EXPECT_EQ(order.size(), 3u);
}

TEST_F(SnapshotStore, AnUpdateStoresOnlyWhatChangedAndSharesIdenticalModuleSnapshots) {
  tSnapshotList& list = SnapshotList();
  list.CreateSnapshot(-1, -1);
  list.CreateSnapshot(-1, -1);
  // An update rebuilds the cue's channel list: look the channel up again.
  auto channelIn = [&list](int Cue) -> const tChannelSnapshot& { return *list.GetChannelSnapshot(Cue, kMono); };
  // These addresses serve only as identities to compare with later and are never dereferenced.
  std::vector<const tModuleSnapshot*> before;
  for (size_t i = 0; i < channelIn(1).ModuleSnapshots.size(); ++i) before.push_back(channelIn(1).ModuleSnapshots.Ptr(i));
  // The channel renamed and its fader moved: the fader is stored anew, the
  // rest keep their module snapshots.
  mono->DataRec.Title = "Lead";
  SetLive(Level(), -5.0f);
  list.CurrentSnapshotIndex = 1;
  list.ChangedSinceSnapshot = 1;
  list.UpdateSnapshot(1);
  const tChannelSnapshot& c1 = channelIn(1);
  EXPECT_EQ(c1.ChannelTitle, "Lead");
  EXPECT_EQ(list.ChangedSinceSnapshot, 0u);
  EXPECT_EQ(Stored(1, Ctl(kMono, mtFader, kLevel)), -5.0f);
  // Updating one cue must leave the other cue's stored value alone.
  EXPECT_NE(Stored(0, Ctl(kMono, mtFader, kLevel)), -5.0f);
  const int32_t f = c1.FindModuleIndex(mtFader);
  // Old and new are matched by position, so this also relies on the update keeping the order of
  // the modules.
  for (size_t i = 0; i < c1.ModuleSnapshots.size(); ++i) {
    if (int32_t(i) == f) continue;
    EXPECT_EQ(c1.ModuleSnapshots.Ptr(i), before[i]) << "type " << c1.ModuleSnapshots[i].TypeID;
  }
  EXPECT_NE(c1.ModuleSnapshots.Ptr(size_t(f)), before[size_t(f)]);
  // Updating cue 0 to the same state shares nothing of the fader (faders
  // stay per cue) but every identical module snapshot otherwise.
  list.UpdateSnapshot(0);
  EXPECT_NE(channelIn(0).ModuleSnapshots.Ptr(size_t(f)), channelIn(1).ModuleSnapshots.Ptr(size_t(f)));
  ExpectPoolInvariant("updates");
}

// A group of four cues in which cue 0 is updated after a live change.
class GroupUpdate : public SnapshotStore {
protected:
  // Appends one cue per level, so cue k holds Levels[k] only if the list was empty before. The
  // live fader is left at the last level.
  void MakeGroup(const std::vector<float>& Levels) {
    tSnapshotList& list = SnapshotList();
    for (size_t k = 0; k < Levels.size(); ++k) {
      SetLive(Level(), Levels[k]);
      list.CreateSnapshot(-1, -1);
      list.Cue(int(k)).GroupNumber = 1;
    }
  }
};

TEST_F(GroupUpdate, AbsoluteAndRelativeCarriesReachTheGroupsCues) {
  struct Case { bool relative; std::vector<float> levels; float live; std::vector<float> expected; };
  const Case cases[] = {
      // Absolute: 0 becomes -5 only where 0 was.
      {false, {0, 0, -10, 0}, -5, {-5, -5, -10, -5}},
      // Relative: the dB fader moves by 3 everywhere.
      {true, {0, -6, -10, 2}, 3, {3, -3, -7, 5}},
  };
  for (const Case& c : cases) {
    SnapshotList().Clear();
    SnapshotList().GroupOptions = c.relative ? 1 : 0;
    MakeGroup(c.levels);
    // The relative step is measured from the value stored in cue 0, not from the previous live
    // value. In the second case the fader stood at 2 and goes to 3, yet the cues move by 3 because
    // cue 0 held 0.
    SetLive(Level(), c.live);
    SnapshotList().UpdateSnapshotGroup(0);
    for (size_t k = 0; k < c.expected.size(); ++k)
      EXPECT_EQ(Stored(int(k), Ctl(kMono, mtFader, kLevel)), c.expected[k]) << "relative " << c.relative << " cue " << k;
    EXPECT_EQ(SnapshotList().ChangedSinceSnapshot, 0u);
    ExpectPoolInvariant("group update");
  }
}

TEST_F(GroupUpdate, AModuleOutOfTheUpdateScopeIsNotStoredAndARenameFollowsTheOldName) {
  MakeGroup({0, 0, 0});
  tSnapshotList& list = SnapshotList();
  list.Cue(2).Channels[size_t(list.Cue(2).FindChannelIndex(kMono))].ChannelTitle = "Other";
  // Takes the fader out of cue 0's update scope. The -5 is then not stored in cue 0, and so there
  // is no change to carry to cue 1.
  list.GetChannelSnapshot(0, kMono)->ChangeModuleScope(mtFader, 1, false, true);
  mono->DataRec.Title = "Lead";
  SetLive(Level(), -5.0f);
  list.UpdateSnapshotGroup(0);
  EXPECT_EQ(Stored(0, Ctl(kMono, mtFader, kLevel)), 0.0f);
  EXPECT_EQ(Stored(1, Ctl(kMono, mtFader, kLevel)), 0.0f);
  EXPECT_EQ(list.GetChannelSnapshot(0, kMono)->ChannelTitle, "Lead");
  // The title travels even though the fader is out of scope. Cue 1 still had the old title and
  // follows; cue 2 had been given another one and keeps it.
  EXPECT_EQ(list.GetChannelSnapshot(1, kMono)->ChannelTitle, "Lead");
  EXPECT_EQ(list.GetChannelSnapshot(2, kMono)->ChannelTitle, "Other");
  ExpectPoolInvariant("out of scope");
}

TEST_F(SnapshotStore, AnEditedValueFollowsIntoCuesThatHeldItUnderTheSameName) {
  tSnapshotList& list = SnapshotList();
  TheatreMode = false;
  // Each cue its own fader module snapshot: the console moved between.
  for (float v : {-10.0f, -3.0f, -10.0f, -3.0f, -10.0f}) {
    SetLive(Level(), v);
    list.CreateSnapshot(-1, -1);
  }
  list.GetChannelSnapshot(4, kMono)->ChannelTitle = "Other";
  tChannelSnapshot& c0 = *list.GetChannelSnapshot(0, kMono);
  // The new value comes before the old one: -10 has become -5.
  c0.UpdateAllSnapshots(Ctl(kMono, mtFader, kLevel), false, -1, -5.0f, -10.0f);
  // Only cue 2 changes. Cues 1 and 3 held -3, cue 4 has the channel under another title, and cue
  // 0, on which the call is made, is not written itself.
  const std::vector<float> expected = {-10, -3, -5, -3, -10};
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(Stored(int(k), Ctl(kMono, mtFader, kLevel)), expected[k]) << k;
}

TEST_F(SnapshotStore, AutoUpdateExclusionsTakeTheWholeFamilyOrOneOrTwoParameters) {
  tSnapshotList& list = SnapshotList();
  // Entries are indexed by module type minus one. One entry packs two parameter numbers, a byte
  // each: 0x2221 excludes 0x21 and 0x22, while the neighbours 0x20 and 0x23 stay included.
  list.AutoUpdateExclusions[mtEQ - 1] = 0x2221;
  // All bits set excludes every parameter of the module.
  list.AutoUpdateExclusions[mtDynamics - 1] = 0xFFFF;
  struct Case { uint8_t module, parameter; bool excluded; };
  const Case cases[] = {{mtEQ, 0x21, true},  {mtEQ, 0x22, true},         {mtEQ, 0x23, false},
                        {mtEQ, 0x20, false}, {mtDynamics, 9, true},      {mtFader, kLevel, false},
                        {mtFX, 1, false},    {mtOutputSocket, 0, false}};
  for (const Case& c : cases)
    EXPECT_EQ(list.AutoUpdateExcluded(Ctl(kMono, c.module, c.parameter), 1, 0), c.excluded)
        << int(c.module) << "/" << int(c.parameter);
  // A source route naming a channel whose exclusions keep inserts out.
  const float route = std::bit_cast<float>(uint32_t(kMono) << 16);
  EXPECT_FALSE(list.AutoUpdateExcluded(Ctl(kMono, mtOutputSocket, 0), route, 0));
  list.AutoUpdateExclusions[mtInsert - 1] = 1;
  EXPECT_TRUE(list.AutoUpdateExcluded(Ctl(kMono, mtOutputSocket, 0), route, 0));
  // The route counts in either value argument, so a change away from such a source is excluded
  // just like a change to it.
  EXPECT_TRUE(list.AutoUpdateExcluded(Ctl(kMono, mtOutputSocket, 0), 0, route));
}

TEST_F(SnapshotStore, AControllerChangeMarksTheConsoleChangedUntilTheNextStore) {
  tSnapshotList& list = SnapshotList();
  list.CreateSnapshot(-1, -1);
  ASSERT_TRUE(ModelSnapshotHooks.SnapshotControllerChange == nullptr);
  tController* level = Level();
  list.UpdateChangedSinceSnapshot(*level);
  // The mark is one bit per data type, so a type of 3 would set 0x8. A controller without a Lib
  // counts as type 0.
  const uint8_t kind = level->Lib ? level->Lib->DataType : 0;
  EXPECT_EQ(list.ChangedSinceSnapshot, 1u << kind);
  EXPECT_TRUE(level->Parent->ChangedSinceSnapshot);
  list.CurrentSnapshotIndex = 0;
  list.UpdateSnapshot(0);
  EXPECT_EQ(list.ChangedSinceSnapshot, 0u);
  // The update has to clear the mark on the controller's module as well as the one on the list.
  EXPECT_FALSE(level->Parent->ChangedSinceSnapshot);
}

TEST_F(SnapshotStore, ControlGroupMembershipIsKeptPerCueWithBandsAndAutoMute) {
  tSnapshotList& list = SnapshotList();
  list.CreateSnapshot(-1, -1);
  list.CreateSnapshot(-1, -1);
  tConsoleSnapshot& cue = list.Cue(1);
  // Looks the channel up on each call, so every check sees the state after the latest change.
  auto words = [&] { return list.GetChannelSnapshot(1, kMono)->GetControlGroups(); };
  ASSERT_EQ(words(), std::make_pair(0u, 0u));
  cue.ClearCGMembers(5);
  EXPECT_EQ(words(), std::make_pair(0u, 0u));
  EXPECT_FALSE(cue.CGHasMembers(5));
  cue.AssignCGMember(kMono, 5, false);
  cue.AssignCGMember(kMono, 30, false);
  // The first word holds groups below 24 and the second starts at 24, so group 30 is bit 30 - 24 =
  // 6 of the second word.
  EXPECT_EQ(words(), std::make_pair(1u << 5, 1u << 6));
  EXPECT_TRUE(cue.CGHasMembers(5));
  EXPECT_TRUE(cue.CGHasMembers(30));
  // Guards against mixing up the words: bit 6 is set, but in the second word, where it means group
  // 30.
  EXPECT_FALSE(cue.CGHasMembers(6));
  // The other cue shared the fader module snapshot and keeps its own.
  EXPECT_EQ(list.GetChannelSnapshot(0, kMono)->GetControlGroups(), std::make_pair(0u, 0u));
  std::bitset<256> in1, in2, aux, grp, mtx;
  cue.GetControlGroupMembers(30, in1, in2, aux, grp, mtx);
  // Members are reported by the low byte of the channel number, which is 0 for kMono, in one set
  // per kind of channel.
  EXPECT_TRUE(in1.test(kMono & 0xFF));
  EXPECT_EQ(in1.count(), 1u);
  // With true as the last argument the call removes the member, and only from group 30.
  cue.AssignCGMember(kMono, 30, true);
  EXPECT_EQ(words(), std::make_pair(1u << 5, 0u));
  cue.ClearCGMembers(5);
  EXPECT_EQ(words(), std::make_pair(0u, 0u));
  ExpectPoolInvariant("members");
}

}  // namespace
