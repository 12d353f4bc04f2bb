// The snapshot groups: a new group's scopes, copies and name, the limit of
// 255, deleting and merging groups as the cues see it, the stored form of
// every format, and the relative offsets the console model keeps through
// the snapshot hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/lib/KXStream.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Module.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "platform/sys/Exceptions.h"
#include "snapshots/SnapshotGroups.h"
#include "snapshots/SnapshotHooks.h"
#include "snapshots/SnapshotList.h"
#include "support/ConsoleFixture.h"

namespace {

// Tests the list of snapshot groups, its stored bytes and the relative offsets that depend on it.
// Group numbers start at 1, and a cue refers to its group by that number, with 0 for none, so
// deleting or merging groups must renumber the cues. The first fixture empties the shared cue list
// and group list around each test and offers helpers that fill them and read them back. The second
// builds two inputs on top of that, installs the snapshot hooks and checks when a fader's offset
// is kept, read or dropped.
class SnapshotGroupsTest : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    SnapshotList().Clear();
    SnapshotList().GroupOptions = 0;
    SnapshotList().CurrentSnapshotIndex = -1;
    SnapshotGroups().Clear();
  }
  void TearDown() override {
    SnapshotList().Clear();
    SnapshotList().GroupOptions = 0;
    SnapshotList().CurrentSnapshotIndex = -1;
    SnapshotGroups().Clear();
    // The hooks are global, and the offset tests install theirs through this fixture, so they are
    // put back to their defaults here for both.
    ModelSnapshotHooks = tModelSnapshotHooks();
    ConsoleWorld::TearDown();
  }
  // Cues whose groups are these numbers, in order.
  static void Cues(const std::vector<int>& Groups) {
    for (int g : Groups) {
      tConsoleSnapshot cue;
      // The group number is a single byte, so 255 is the highest group a cue can refer to, the
      // same number at which the list of groups stops.
      cue.GroupNumber = uint8_t(g);
      SnapshotList().Add(std::move(cue));
    }
  }
  static std::vector<int> CueGroups() {
    std::vector<int> v;
    for (int i = 0; i < SnapshotList().Count(); ++i) v.push_back(SnapshotList().Cue(i).GroupNumber);
    return v;
  }
  static void Groups(int n) {
    for (int i = 1; i <= n; ++i) SnapshotGroups().AddGroup("G" + std::to_string(i), 0);
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> v;
    // Runs from 1 to Count inclusive, since number 0 is no group and has an empty name.
    for (int i = 1; i <= SnapshotGroups().Count(); ++i) v.push_back(SnapshotGroups().GroupName(i));
    return v;
  }
};

TEST_F(SnapshotGroupsTest, ANewGroupHasTheDefaultScopesAndNoRelativeChanges) {
  ASSERT_EQ(SnapshotGroups().AddGroup("Scene", 0), 1);
  const tSectionScope* s = SnapshotGroups().GroupSectionScope(1);
  ASSERT_TRUE(s);
  for (const tSectionScopeRec& r : *s) {
    EXPECT_EQ(r.ModuleRecallScope, 0x7C4873BEu);
    EXPECT_EQ(r.ModuleUpdateScope, 0x7C4873BEu);
    EXPECT_TRUE(r.ControllerRecallScope.all());
    EXPECT_TRUE(r.ControllerUpdateScope.all());
  }
  EXPECT_FALSE(SnapshotGroups().RelativeChangesInGroup(1));
  EXPECT_EQ(SnapshotGroups().GroupSectionScope(2), nullptr);
  EXPECT_EQ(SnapshotGroups().GroupName(0), "");
  EXPECT_EQ(SnapshotGroups().GroupName(2), "");
}

TEST_F(SnapshotGroupsTest, ANewGroupCopiesTheScopesOfTheGroupNamedAndOnlyARealOne) {
  Groups(3);
  tSnapshotGroupRec* three = SnapshotGroups().Group(3);
  three->SectionScope[1].ModuleRecallScope = 0x1234;
  three->SectionScope[2].ControllerUpdateScope.reset(33);
  // Three different parts of the record are changed, each in another section, so a copy that
  // missed the module scopes, the controller scopes or the relative changes would fail one of the
  // checks.
  SnapshotGroups().SetGroupRelativeChanges(3, 4, 0x411000);
  ASSERT_EQ(SnapshotGroups().AddGroup("copy", 3), 4);
  const tSnapshotGroupRec* copy = SnapshotGroups().Group(4);
  EXPECT_EQ(copy->SectionScope[1].ModuleRecallScope, 0x1234u);
  EXPECT_FALSE(copy->SectionScope[2].ControllerUpdateScope[33]);
  EXPECT_EQ(SnapshotGroups().GetGroupRelativeChanges(4, 4), 0x411000u);
  EXPECT_EQ(copy->Name, "copy");
  // None of these is a group to copy from. The loop itself only makes groups 5, 6 and 7, so 9
  // stays past the end throughout. The new group is still made, with the default scopes.
  for (int from : {0, 9, -1}) {
    const int n = SnapshotGroups().AddGroup("", from);
    EXPECT_EQ(SnapshotGroups().Group(n)->SectionScope[1].ModuleRecallScope, 0x7C4873BEu) << from;
    EXPECT_FALSE(SnapshotGroups().RelativeChangesInGroup(n)) << from;
  }
}

TEST_F(SnapshotGroupsTest, NamesAreCutTo31CharactersAndTheListStopsAt255) {
  const std::string forty(40, 'x');
  SnapshotGroups().AddGroup(forty, 0);
  EXPECT_EQ(SnapshotGroups().GroupName(1), std::string(31, 'x'));
  // The text has 40 characters: 26 letters, ten digits and four more letters. The cut at 31 leaves
  // the alphabet and 01234, which shows that renaming obeys the same limit as adding.
  SnapshotGroups().SetGroupName(1, "abcdefghijklmnopqrstuvwxyz0123456789ABCD");
  EXPECT_EQ(SnapshotGroups().GroupName(1), "abcdefghijklmnopqrstuvwxyz01234");
  while (SnapshotGroups().Count() < 255) ASSERT_NE(SnapshotGroups().AddGroup("", 0), 0);
  // A full list answers 0, which is never a real group's number, so callers can test for it.
  EXPECT_EQ(SnapshotGroups().AddGroup("one more", 0), 0);
  EXPECT_EQ(SnapshotGroups().Count(), 255);
}

TEST_F(SnapshotGroupsTest, RelativeChangeSetsAnswerOnlyForRealGroupsSectionsAndModules) {
  Groups(2);
  // The set is a mask with one bit per module type. Bit 31 is included because it is the highest
  // one, where a signed shift or a wrong limit would show.
  SnapshotGroups().SetGroupRelativeChanges(2, 1, 1u << 12 | 1u << 31);
  struct tCase {
    int Group, Section, Module;
    // Modules 32 and -1 lie outside the 32-bit mask and must be turned down by range, as shifting
    // by either is undefined in C++. The other misses each change one part of a set that is kept:
    // module, section or group.
    bool Kept;
  } cases[] = {{2, 1, 12, true}, {2, 1, 31, true}, {2, 1, 4, false}, {2, 2, 12, false}, {1, 1, 12, false},
               {3, 1, 12, false}, {2, 0, 12, false}, {2, 5, 12, false}, {2, 1, 32, false}, {2, 1, -1, false}};
  for (const tCase& c : cases)
    EXPECT_EQ(SnapshotGroups().ModuleMaintainsRelativeChanges(c.Group, c.Section, c.Module), c.Kept)
        << c.Group << " " << c.Section << " " << c.Module;
  EXPECT_TRUE(SnapshotGroups().RelativeChangesInGroup(2));
  EXPECT_FALSE(SnapshotGroups().RelativeChangesInGroup(1));
  SnapshotGroups().SetGroupRelativeChanges(2, 9, 5);   // no such section
  SnapshotGroups().SetGroupRelativeChanges(7, 1, 5);   // no such group
  EXPECT_EQ(SnapshotGroups().GetGroupRelativeChanges(2, 9), 0u);
  EXPECT_EQ(SnapshotGroups().GetGroupRelativeChanges(7, 1), 0u);
}

TEST_F(SnapshotGroupsTest, DeletingAndMergingGroupsRenumberTheCues) {
  struct tCase {
    const char* What;
    int From, To;  // To 0: delete From
    // In a delete, cues of that group fall to 0 and higher numbers drop by one. In a merge the
    // source group goes too, so merging 2 into 4 makes old 4 into 3: the cues 1 2 3 4 2 become 1 3
    // 2 3 3. Merging a group into itself and deleting group 0 change nothing.
    std::vector<int> Before, After;
  } cases[] = {
      {"delete 2 of 4", 2, 0, {0, 1, 2, 2, 3, 4}, {0, 1, 0, 0, 2, 3}},
      {"delete the last", 4, 0, {4, 1, 4}, {0, 1, 0}},
      {"merge 2 into 4", 2, 4, {1, 2, 3, 4, 2}, {1, 3, 2, 3, 3}},
      {"merge 4 into 2", 4, 2, {1, 2, 3, 4}, {1, 2, 3, 2}},
      {"merge into itself", 3, 3, {1, 3}, {1, 3}},
      {"delete group 0", 0, 0, {0, 1}, {0, 1}},
  };
  for (const tCase& c : cases) {
    SnapshotList().Clear();
    // Only cues are made, no group records, so the renumbering is seen to work from the cues' own
    // numbers.
    Cues(c.Before);
    if (c.To == 0)
      SnapshotList().RemoveGroup(c.From);
    else
      SnapshotList().MergeGroups(c.From, c.To);
    EXPECT_EQ(CueGroups(), c.After) << c.What;
  }
}

TEST_F(SnapshotGroupsTest, DeletingAGroupFreesItsRecordAndTheOthersMoveDown) {
  Groups(4);
  SnapshotGroups().DeleteGroup(2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"G1", "G3", "G4"}));
  // Neither 0 nor 9 is a group, and both calls must leave the three remaining records alone.
  SnapshotGroups().DeleteGroup(0);
  SnapshotGroups().DeleteGroup(9);
  EXPECT_EQ(SnapshotGroups().Count(), 3);
}

TEST_F(SnapshotGroupsTest, TheStoredFormIsTheCountThenOneBlockOfTheWholeRecordPerGroup) {
  Groups(2);
  SnapshotGroups().SetGroupRelativeChanges(2, 3, 0x10000010);
  SnapshotGroups().Group(1)->SectionScope[0].ControllerRecallScope.reset(0);
  const std::vector<uint8_t> bytes = StoreBytes([](tKXStream& S) { SnapshotGroups().Store(S); });
  // Four bytes of count, then for each group a two-byte length and a record of 336 bytes: 32 for
  // the name, 4 sections of 72 for the scopes and 4 sets of 4 for the relative changes. For two
  // groups that makes 680 bytes.
  ASSERT_EQ(bytes.size(), 4u + 2 * (2 + 336));
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4)), (std::vector<uint8_t>{2, 0, 0, 0}));
  EXPECT_EQ(bytes[4], 0x50);  // 336 as a little-endian length
  EXPECT_EQ(bytes[5], 0x01);
  EXPECT_EQ(bytes[6], 2);      // the name's length byte
  EXPECT_EQ(bytes[7], 'G');
  EXPECT_EQ(bytes[6 + 32], 0xBE);  // section A's module recall scope
  EXPECT_EQ(bytes[6 + 40], 0xFE);  // its controller recall scope without parameter 0
  // Start of the second record: 4 bytes of count, the first block of 338, and the second block's
  // own length of 2, so 344. The relative changes begin 320 bytes into a record, and section 3 is
  // 8 bytes further on.
  const size_t second = 4 + 338 + 2;
  EXPECT_EQ(bytes[second + 320 + 8], 0x10);  // section C's relative changes
  EXPECT_EQ(bytes[second + 320 + 11], 0x10);
  // The blocks the stored cue list keeps are the same bytes.
  std::string joined;
  for (const std::string& b : SnapshotGroups().Blocks()) joined += b;
  EXPECT_EQ(joined, std::string(bytes.begin() + 4, bytes.end()));

  SnapshotGroups().Clear();
  LoadBytes(bytes, [](tKXStream& S) { SnapshotGroups().Load(S, 1503); });
  EXPECT_EQ(StoreBytes([](tKXStream& S) { SnapshotGroups().Store(S); }), bytes);
  std::vector<std::string> blocks = {std::string(bytes.begin() + 4, bytes.begin() + 342),
                                     std::string(bytes.begin() + 342, bytes.end())};
  // The list still holds the two groups just loaded, so getting the same bytes again shows that
  // the blocks replace the groups and are not added to them. Each block includes its two length
  // bytes.
  SnapshotGroups().SetFromBlocks(blocks);
  EXPECT_EQ(StoreBytes([](tKXStream& S) { SnapshotGroups().Store(S); }), bytes);
}

TEST_F(SnapshotGroupsTest, AnOlderSessionsGroupsAreTheirNamesWithTheDefaultScopes) {
  // In this format a group is just its 32-byte name field, a length byte and up to 31 characters,
  // with no block length before it. Two groups take 64 bytes after the count.
  std::vector<uint8_t> bytes = {2, 0, 0, 0};
  for (const char* name : {"Act one", "Act two"}) {
    std::vector<uint8_t> rec(32, 0);
    rec[0] = uint8_t(std::strlen(name));
    std::memcpy(rec.data() + 1, name, std::strlen(name));
    bytes.insert(bytes.end(), rec.begin(), rec.end());
  }
  bytes.push_back(0x5A);  // what follows the groups stays unread
  int64_t left = 0;
  LoadBytes(bytes, [&left](tKXStream& S) {
    SnapshotGroups().Load(S, 1502);
    left = S.Size() - S.Position();
  });
  // One byte left means the loader took exactly the count and the two names. Reading a block
  // length or a whole record here would run into data that belongs to whatever comes next.
  EXPECT_EQ(left, 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Act one", "Act two"}));
  for (int g = 1; g <= 2; ++g) {
    for (const tSectionScopeRec& r : *SnapshotGroups().GroupSectionScope(g)) {
      EXPECT_EQ(r.ModuleRecallScope, 0x7C4873BEu);
      EXPECT_TRUE(r.ControllerUpdateScope.all());
    }
    EXPECT_FALSE(SnapshotGroups().RelativeChangesInGroup(g));
  }
}

TEST_F(SnapshotGroupsTest, AShortOrLongBlockIsReadAsTheRecordGrowsAtItsEnd) {
  // A 34-byte block (the name and a module recall scope's first two bytes)
  // and a 340-byte one whose surplus is skipped.
  std::vector<uint8_t> bytes = {2, 0, 0, 0, 34, 0, 1, 'A'};
  bytes.resize(6 + 32, 0);
  bytes.push_back(0x11);
  bytes.push_back(0x22);
  // 0x54 and 0x01 give a length of 0x0154, or 340, four more than the record holds. The reader has
  // to go by this length to find the end of the block.
  bytes.push_back(0x54);
  bytes.push_back(0x01);
  std::vector<uint8_t> rec(340, 0);
  rec[0] = 1;
  rec[1] = 'B';
  rec[336] = 0xEE;
  bytes.insert(bytes.end(), rec.begin(), rec.end());
  LoadBytes(bytes, [](tKXStream& S) { SnapshotGroups().Load(S, 1503); });
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
  // The two bytes present, 0x11 and 0x22, fill the low half of the scope. What the short block
  // lacks reads as 0 and does not take the default scopes.
  EXPECT_EQ(SnapshotGroups().GroupSectionScope(1)->at(0).ModuleRecallScope, 0x2211u);
  EXPECT_EQ(SnapshotGroups().GroupSectionScope(1)->at(0).ModuleUpdateScope, 0u);
}

TEST_F(SnapshotGroupsTest, ACountOutsideTheListRaisesThePersistenceError) {
  // One below the range, one just above the limit of 255, and the largest a signed 32-bit count
  // can hold. Each must be refused before any group is made, so the list is still empty
  // afterwards.
  for (int32_t n : {-1, 256, 0x7FFFFFFF}) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &n, 4);
    bool raised = false;
    LoadBytes(bytes, [&raised](tKXStream& S) {
      // The exception is caught inside the callback so that it does not have to pass through
      // LoadBytes.
      try {
        SnapshotGroups().Load(S, 1503);
      } catch (const sys::EInOutError& e) {
        raised = true;
        EXPECT_EQ(e.HelpContext, 1210);
      }
    });
    EXPECT_TRUE(raised) << n;
    EXPECT_EQ(SnapshotGroups().Count(), 0);
  }
}

// ---------------------------------------------------------------------------
// Relative offsets through the console model's hooks

class RelativeOffsetsTest : public SnapshotGroupsTest {
protected:
  void SetUp() override {
    SnapshotGroupsTest::SetUp();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    InstallSnapshotHooks();
    Input = TheConsole->FindChannelID(0x100);
    Other = TheConsole->FindChannelID(0x101);
    ASSERT_TRUE(Input && Other);
    // Only Input is given a section. Other stays as built, to show that a group's relative changes
    // do not reach a channel without one.
    Input->DataRec.Section = 1;
    Fader = DbController(Input, mtFader);
    ASSERT_TRUE(Fader);
    Groups(2);
    // Bits 12, 16 and 22, set for section 1 of group 1 only. Group 2 keeps nothing, so the tests
    // can compare the two.
    SnapshotGroups().SetGroupRelativeChanges(1, 1, 0x00411000);  // the faders column
    // By index, cues 0 and 1 are in group 1, cue 2 is in group 2 and cue 3 is in none. The recall
    // cases below rely on this order.
    Cues({1, 1, 2, 0});
  }
  // Returns the first controller of that module type whose unit is dB, or null if there is none.
  // The pointers on the way to the unit can be null, so each is tested before the next is
  // followed.
  static tController* DbController(tChannel* Channel, int ModuleType) {
    for (int32_t m = 0; m < Channel->Count(); ++m) {
      tModule* mod = Channel->Module(m);
      if (mod->ID.Module != ModuleType) continue;
      for (int32_t i = 0; i < mod->Count(); ++i)
        if (tController* c = mod->Controller(i); c->Lib && c->Lib->ResponseSeed && c->Lib->ResponseSeed->UnitDesc &&
                                                 std::strcmp(c->Lib->ResponseSeed->UnitDesc, "dB") == 0)
          return c;
    }
    return nullptr;
  }
  tChannel* Input = nullptr;
  tChannel* Other = nullptr;
  tController* Fader = nullptr;
};

TEST_F(RelativeOffsetsTest, WithTheOptionOffNoOffsetIsKeptOrRead) {
  EXPECT_FALSE(Fader->RelativeOffsetValid());
  EXPECT_FALSE(Fader->MaintainsRelativeOffset(1));
  // The offset is put into the channel's list by hand, to have one there while the option is off.
  // It must then read as 0 and still survive a recall into another group.
  Input->RelativeChangesList = new tRelativeChangesList;
  Input->RelativeChangesList->StoreOffset(Fader->ID, 2.0f);
  EXPECT_EQ(Fader->GetRelativeOffset(), 0.0f);
  EXPECT_FALSE(DropRelativeOffsetsForRecall(2));
  EXPECT_EQ(Input->RelativeChangesList->Count(), 1);
}

TEST_F(RelativeOffsetsTest, TheGroupsFaderColumnKeepsAFaderOffsetOnASectionChannel) {
  SnapshotList().GroupOptions = 2;
  EXPECT_TRUE(Fader->RelativeOffsetValid());
  EXPECT_TRUE(Fader->MaintainsRelativeOffset(1));
  EXPECT_FALSE(Fader->MaintainsRelativeOffset(2));  // group 2 keeps nothing
  EXPECT_FALSE(Fader->MaintainsRelativeOffset(0));
  Fader->StoreRelativeOffset(2.0f);
  EXPECT_EQ(Fader->GetRelativeOffset(), 2.0f);
  // The second offset replaces the first. Were they added up, the result would be 0.5 instead of
  // -1.5.
  Fader->StoreRelativeOffset(-1.5f);
  EXPECT_EQ(Fader->GetRelativeOffset(), -1.5f);
  // A channel outside every section keeps nothing for the group.
  tController* otherFader = DbController(Other, mtFader);
  ASSERT_TRUE(otherFader);
  EXPECT_FALSE(otherFader->MaintainsRelativeOffset(1));
  // An EQ gain is not in the faders column.
  if (tController* eq = DbController(Input, mtEQ)) {
    EXPECT_FALSE(eq->MaintainsRelativeOffset(1));
  }
}

TEST_F(RelativeOffsetsTest, ARecallThatCrossesGroupsDropsTheOffsetsAndOneWithinTheGroupKeepsThem) {
  SnapshotList().GroupOptions = 2;
  // What counts is whether the group number changes. Having no current cue (-1) and a target that
  // does not exist (99) both count as group 0, so going from -1 to the ungrouped cue 3 keeps the
  // offset, and going from cue 0 to 99 drops it.
  struct tCase {
    int Current, Target;
    bool Dropped;
  } cases[] = {{0, 1, false}, {0, 2, true}, {0, 3, true}, {2, 3, true}, {3, 3, false},
               {-1, 3, false}, {-1, 0, true}, {0, 99, true}};
  for (const tCase& c : cases) {
    // Stored anew for each case, because a case that drops the offsets would leave nothing for the
    // next one to keep.
    Fader->StoreRelativeOffset(2.0f);
    SnapshotList().CurrentSnapshotIndex = c.Current;
    EXPECT_EQ(DropRelativeOffsetsForRecall(c.Target), c.Dropped) << c.Current << " to " << c.Target;
    EXPECT_EQ(Fader->GetRelativeOffset(), c.Dropped ? 0.0f : 2.0f) << c.Current << " to " << c.Target;
  }
}

TEST_F(RelativeOffsetsTest, TheBulkRouteAssignmentAndTheSafesAnswerTheCueList) {
  EXPECT_FALSE(ModelSnapshotHooks.BulkRouteAssignment());
  ModelSnapshotHooks.SetBulkRouteAssignment(true);
  // The hook has no flag of its own: setting it changes the cue list's, which the other hook then
  // reads. It is switched off again below because the list is shared.
  EXPECT_TRUE(SnapshotList().BulkRouteAssignment);
  EXPECT_TRUE(ModelSnapshotHooks.BulkRouteAssignment());
  ModelSnapshotHooks.SetBulkRouteAssignment(false);
  EXPECT_FALSE(ModelSnapshotHooks.BulkRouteAssignment());
  EXPECT_FALSE(ModelSnapshotHooks.InputSelectSafe());
  EXPECT_FALSE(ModelSnapshotHooks.AuxSendSafe());
  EXPECT_FALSE(ModelSnapshotHooks.AutoUpdateCues());
}

}  // namespace
