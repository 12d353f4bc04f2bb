// The cue list in its stored form (session section 210): a list written
// from the family's layout loads into the model with its pool, aliases,
// groups and cues, stores again byte for byte, every older file version
// comes up to the model at its boundary, a damaged or hostile list is
// refused with the persistence error and leaves the session's list as it
// was, and cues of another file join the list in number order.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/lib/KXStream.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/response/ResponseCurves.h"
#include "platform/sys/Exceptions.h"
#include "snapshots/ModuleSnapshotList.h"
#include "snapshots/SnapshotGroups.h"
#include "snapshots/SnapshotList.h"
#include "support/StoredCues.h"
#include "support/TempDir.h"

namespace {

using namespace storedcues;

// Writes cue list sections byte by byte, loads them and compares the model, or the bytes it stores
// again, with what went in. Sections come in two ways: List gives the current layout, WriteSection
// the layout of a chosen file version. ReadAt sets the global file version for one load and
// returns a separate list, which TakeLoaded or InsertLoaded then brings into the session's list.
// The version here lies above the newest boundary tested, 1507, so loads and stores at it use the
// newest form of every part.
constexpr uint16_t kNow = 1600;

// ---- A section of a given file version, laid out as that version wrote
// it ----
struct tChannelSpec {
  uint16_t id = 0x0100;
  // Positions in the section's pool. Two channels naming the same position share that module
  // snapshot after loading.
  std::vector<int32_t> positions;
};
// Carries values for fields that older versions lack, so the same cue can be written on both sides
// of a version boundary.
struct tOldCue {
  int32_t number = 100;
  std::string name;
  uint8_t group = 0;
  std::vector<tChannelSpec> channels{{}};
  uint16_t misc = 0;
  uint16_t waitTime = 0;
  std::vector<int32_t> allocation;
};
// The parts of a section whatever the version. WriteSection decides which of them a given version
// contains, so a test fills in a part once and can expect it to be missing from the older file.
struct tSection {
  std::vector<tModuleSpec> pool;
  std::vector<int32_t> users;  // per pool entry; empty: none
  std::vector<std::vector<int32_t>> aliases;
  std::vector<std::string> groups;
  std::vector<tOldCue> cues;
  std::string state = ListState(-1);
  std::string scopes = std::string(kScopesSize, '\0');
  std::string exclusions = std::string(kExclusionsSize, '\0');
};

tOldCue CueOf(int32_t number, uint8_t group = 0, std::vector<tChannelSpec> channels = {tChannelSpec()}) {
  tOldCue c;
  c.number = number;
  c.group = group;
  c.channels = std::move(channels);
  return c;
}

// The two fields older files lack are the last eight bytes of a record, so cutting the end gives
// the older form.
std::string OldModule(uint16_t v, const tModuleSpec& m, int32_t users) {
  std::string b = ModuleRecord(m, users);
  if (v < 457) b.resize(b.size() - 8);  // no origin cue, no player
  return b;
}
// Drops the two-byte ID the shared helper puts in front, because OldCue writes 213 before each
// channel itself.
std::string OldChannel(const tChannelSpec& c) { return storedcues::ChannelRecord(c.positions, c.id).substr(2); }
std::string OldCue(uint16_t v, const tOldCue& c) {
  std::string b;
  U16(b, 211);
  I32(b, int32_t(c.channels.size()));
  for (const auto& ch : c.channels) {
    U16(b, 213);
    b += OldChannel(ch);
  }
  b += Block(c.name);
  b += std::string(8, '\0');
  b += Block(std::string(992, '\0'));
  // Two bytes, low byte first: 0x2008 is written as 08 20.
  std::string misc(2, '\0');
  misc[0] = char(c.misc & 0xFF);
  misc[1] = char(c.misc >> 8);
  b += Block(misc);
  I32(b, 0);
  b += Block(std::string(8, '\0'));
  b += Block(std::string(807, '\0'));
  // The number takes bytes 0 to 3, the group byte 6 and the wait time the last two, low byte
  // first. The wait time is written for older versions as well, which lets the test at 900 show
  // that the loader ignores it there.
  std::string settings(77, '\0');
  SetI32(settings, 0, c.number);
  settings[6] = char(c.group);
  settings[75] = char(c.waitTime & 0xFF);
  settings[76] = char(c.waitTime >> 8);
  b += Block(settings);
  b += Block("");
  // This block is absent before version 900. Writing it there would shift everything the loader
  // reads after it.
  if (v >= 900) {
    std::string a;
    for (int32_t x : c.allocation) I32(a, x);
    b += Block(a);
  }
  return b;
}
// The order of the parts is fixed and nothing marks a missing one, so these conditions have to
// match the loader's exactly. One part too many or too few makes the rest of the section be read
// from the wrong place.
std::string WriteSection(uint16_t v, const tSection& s) {
  std::string b;
  U16(b, 210);
  I32(b, int32_t(s.pool.size()));
  // Entries without a user count in the list are written with 0.
  for (size_t i = 0; i < s.pool.size(); ++i) b += OldModule(v, s.pool[i], i < s.users.size() ? s.users[i] : 0);
  if (v >= 150) {
    I32(b, int32_t(s.aliases.size()));
    for (const auto& a : s.aliases) b += storedcues::ChannelRecord(a, 0x0100, "alias");
  }
  if (v >= 950) {
    I32(b, int32_t(s.groups.size()));
    for (const auto& g : s.groups) {
      if (v >= 1503) {
        b += GroupRecord(g);
      } else {
        // Older names fill 32 bytes, a length byte followed by the text: "X" becomes 01, 58 and
        // thirty zeros. A name may have at most 31 characters, or the field grows and the cues
        // behind it shift.
        std::string name(32, '\0');
        name[0] = char(g.size());
        name.replace(1, g.size(), g);
        b += name;
      }
    }
  }
  I32(b, int32_t(s.cues.size()));
  for (const auto& c : s.cues) b += OldCue(v, c);
  b += Block(s.state);
  if (v > 1502) b += Block(s.scopes);
  if (v > 1506) b += Block(s.exclusions);
  return b;
}

// Overwrites two bytes in place, low byte first, so 0x2122 becomes 22 21. Both positions must
// exist already.
void SetU16(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}

// The loader takes the file version, the console type and theatre mode from globals, so the
// fixture saves or resets them around each test. The list, the groups and the pool are shared as
// well and are emptied, or one test's cues would show up in the next one's counts.
class CueListStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    version_ = SessionFileVersion;
    consoleType_ = SessionFileConsoleType;
    SnapshotList().Clear();
    SnapshotGroups().Clear();
    SessionFileVersion = kNow;
    SessionFileConsoleType = 24;
    TheatreMode = false;
  }
  void TearDown() override {
    SnapshotList().Clear();
    SnapshotGroups().Clear();
    // Comes after the lists are cleared, because their module snapshots have no users left only
    // then.
    ModuleSnapshotPool().RemoveUnused();
    // The loads set the session list's state: a new list's comes back.
    SnapshotList().SetStateBytes(tSnapshotList().StateBytes());
    SnapshotList().InitialiseSectionScope();
    SessionFileVersion = version_;
    SessionFileConsoleType = consoleType_;
    TheatreMode = false;
    // A test's hooks refer to its local variables, so they must not outlive it.
    ModelSnapshotHooks.PresetAt = nullptr;
    ModelSnapshotHooks.PresetIndex = nullptr;
  }
  // The running number keeps files of one test apart when it reads or stores several times under
  // the same name.
  std::string File(const char* name) { return dir.file(std::string(name) + std::to_string(++files)); }
  // The version applies to this one load. It goes back to 1600 afterwards so that a following
  // store writes the newest layout.
  std::unique_ptr<tSnapshotList> ReadAt(uint16_t v, const std::string& bytes) {
    SessionFileVersion = v;
    auto l = Read(bytes, File("read"));
    SessionFileVersion = kNow;
    return l;
  }
  std::string StoreSession() { return Stored(SnapshotList(), File("store")); }

  testsupport::TempDir dir;
  int files = 0;
  uint16_t version_ = 0;
  uint8_t consoleType_ = 0;
};

// A show as a console writes it: pool entry 1 is a copy of 0 made in cue
// 1, entry 2 is held by an alias only, two groups, three cues.
std::string Show() {
  // An entry starts with its parent's pool position and its origin cue, -1 for none. Entry 1
  // differs from its parent in the value bits, 0x3F000000, which is 0.5 as a float.
  const std::vector<tModuleSpec> pool = {
      {-1, -1, 12, {{33, 12, 0, 1}}},
      {0, 1, 12, {{33, 12, 0, 1}}, 0x3F000000},
      {-1, 0, 1, {{10, 1, 0, 0}, {15, 1, 0, 0}}},
  };
  return List(pool, {{2}}, {"Act 1", "Act 2"},
              {{100, "Opening", 1, {0}}, {150, "Scene", 2, {1}}, {200, "Close", 0, {0}}}, 1);
}

}  // namespace

TEST_F(CueListStoreTest, AShowLoadsIntoTheModelAndStoresAgainByteForByte) {
  auto l = ReadAt(kNow, Show());
  SnapshotList().TakeLoaded(*l);
  tSnapshotList& list = SnapshotList();
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Cue(1).Name, "Scene");
  EXPECT_EQ(list.Cue(1).Number, 150);
  EXPECT_EQ(list.Cue(1).GroupNumber, 2);
  EXPECT_EQ(list.CurrentSnapshotIndex, 1);
  ASSERT_EQ(list.Unused.Count(), 1);
  EXPECT_EQ(list.Unused.Item(0)->ChannelTitle, "alias 0");
  ASSERT_EQ(SnapshotGroups().Count(), 2);
  // Group numbers count from 1, as 0 in a cue means that it has no group.
  EXPECT_EQ(SnapshotGroups().GroupName(2), "Act 2");
  // Cues 0 and 2 share one module snapshot; cue 1 holds its copy, whose
  // parent and origin cue are references again.
  tModuleSnapshot& shared = list.Cue(0).Channels.at(0).ModuleSnapshots[0];
  EXPECT_EQ(&shared, &list.Cue(2).Channels.at(0).ModuleSnapshots[0]);
  // Two cues use it. The copy in cue 1 also points to it as its parent, but that link is not
  // counted as a use.
  EXPECT_EQ(shared.UserCount, 2);
  tModuleSnapshot& copy = list.Cue(1).Channels.at(0).ModuleSnapshots[0];
  EXPECT_EQ(copy.ParentModuleSnapshot, &shared);
  EXPECT_EQ(copy.OriginalConsoleSnapshot, &list.Cue(1));
  // Stored as position 0, the origin must name a cue of the session's list after the takeover, not
  // one of the list it was loaded into.
  EXPECT_EQ(list.Unused.Item(0)->ModuleSnapshots[0].OriginalConsoleSnapshot, &list.Cue(0));
  EXPECT_TRUE(ModuleSnapshotPool().Holds(&copy));

  const std::string first = StoreSession();
  EXPECT_EQ(first, StoreSession()) << "a store changes nothing it writes from";
  // Loading what was just stored and storing it once more must give the same bytes, so nothing is
  // lost or reordered on either way.
  SnapshotList().TakeLoaded(*ReadAt(kNow, first));
  EXPECT_EQ(StoreSession(), first);
}

TEST_F(CueListStoreTest, ACopysParentIsStoredAheadOfItAndALaterPositionGivesNone) {
  // Entry 0 names entry 1, not read yet, as its parent: none.
  const std::vector<tModuleSpec> pool = {{1, -1}, {0, -1}};
  // The pool is read from front to back, so a parent can be found only at a lower position. Entry
  // 1 names entry 0, which is there by then, and gets its parent.
  auto l = ReadAt(kNow, List(pool, {}, {}, {{100, "A", 0, {0, 1}}}, 0));
  const tConsoleSnapshot& cue = l->Cue(0);
  EXPECT_EQ(cue.Channels[0].ModuleSnapshots[0].ParentModuleSnapshot, nullptr);
  EXPECT_EQ(cue.Channels[0].ModuleSnapshots[1].ParentModuleSnapshot, cue.Channels[0].ModuleSnapshots.Ptr(0));
}

// Loads the same content once with the last version before a boundary and once with the first
// version from it on, for example 16 and 17. Older files must end up with the default or converted
// value, newer ones with what is stored, so a boundary that is off by one fails on one side.
TEST_F(CueListStoreTest, EveryVersionGateAtItsBoundary) {
  struct tGate {
    const char* what;
    uint16_t below;  // the first version of the newer behaviour
    std::function<void(tSection&)> build;
    std::function<void(const tSnapshotList&, bool older)> check;
  };
  // Changes a single byte of the list's state block, whose fields are found by their offset.
  auto stateU8 = [](tSection& s, size_t at, uint8_t v) { s.state[at] = char(v); };
  const tGate gates[] = {
      {"changed-since set", 17, [](tSection& s) { SetI32(s.state, 31, 0x55); },
       [](const tSnapshotList& l, bool older) { EXPECT_EQ(l.ChangedSinceSnapshot, older ? 0u : 0x55u); }},
      {"fader exclusion", 125, [](tSection&) {},
       [](const tSnapshotList& l, bool older) { EXPECT_EQ(l.AutoUpdateExclusions[11], older ? 0x2200 : 0); }},
      {"aliases", 150, [](tSection& s) { s.pool = {{}}; s.aliases = {{0}}; },
       [](const tSnapshotList& l, bool older) { EXPECT_EQ(l.Unused.Count(), older ? 0 : 1); }},
      {"custom colours", 456, [](tSection&) {},
       [](const tSnapshotList& l, bool older) { EXPECT_EQ(l.CustomColours[5], older ? 0x1FFFFFFFu : 0u); }},
      {"origin cue and player", 457, [](tSection& s) { s.pool = {{-1, 0}}; s.cues = {CueOf(100, 0, {{0x0100, {0}}})}; },
       [](const tSnapshotList& l, bool older) {
         const tModuleSnapshot& m = l.Cue(0).Channels.at(0).ModuleSnapshots[0];
         EXPECT_EQ(m.OriginalConsoleSnapshot, older ? nullptr : &l.Cue(0));
       }},
      {"row options", 705, [stateU8](tSection& s) { stateU8(s, 27, 1); },
       [](const tSnapshotList& l, bool older) {
         EXPECT_EQ(l.LargeRows, older);
         EXPECT_EQ(l.UseNotesColour, older);
         EXPECT_EQ(l.BackgroundBrightness, older ? 163 : 0);
         EXPECT_EQ(l.RippleDownOptions, older ? 1 : 0);
       }},
      {"player exclusions", 724, [](tSection& s) { SetU16(s.state, 159 + 2 * 11, 0x2122); },
       [](const tSnapshotList& l, bool older) {
         // The words start at offset 159, two bytes each, so entry 11 is at 181. Before the
         // boundary the stored word is ignored and every checked entry has all bits set.
         EXPECT_EQ(l.PlayerUpdateExclusions[21], older ? 0xFFFF : 0);
         EXPECT_EQ(l.PlayerUpdateExclusions[11], older ? 0xFFFF : 0x2122);
       }},
      {"allocation and wait time", 900,
       [](tSection& s) {
         s.cues = {CueOf(100)};
         s.cues[0].waitTime = 7;
         s.cues[0].allocation = {3, 4};
       },
       [](const tSnapshotList& l, bool older) {
         EXPECT_EQ(l.Cue(0).CrossfadeWaitTime, older ? 0 : 7);
         EXPECT_EQ(l.Cue(0).PivexProcessorAllocation, older ? std::vector<int32_t>{} : (std::vector<int32_t>{3, 4}));
       }},
      {"groups", 950,
       [](tSection& s) {
         s.groups = {"X", "Y"};
         // Before 950 the group number only marks a cue as belonging to some group. Each unbroken
         // run then becomes a group: cues 300 and 400 form the first, 700 the second, named A and
         // B. From 950 on the stored 1 is kept for all three.
         s.cues = {CueOf(100), CueOf(200), CueOf(300, 1), CueOf(400, 1), CueOf(500), CueOf(600), CueOf(700, 1)};
       },
       [](const tSnapshotList& l, bool older) {
         std::vector<int> numbers;
         for (int i = 0; i < l.Count(); ++i) numbers.push_back(l.Cue(i).GroupNumber);
         EXPECT_EQ(numbers, (std::vector<int>{0, 0, 1, 1, 0, 0, older ? 2 : 1}));
         // Two groups are expected on both sides, for different reasons: older files get one for
         // each run of cues, newer ones bring X and Y.
         ASSERT_EQ(l.Groups().Count(), 2);
         EXPECT_EQ(l.Groups().GroupName(1), older ? "A" : "X");
         EXPECT_EQ(l.Groups().GroupName(2), older ? "B" : "Y");
       }},
      {"duplicate channels", 989, [](tSection& s) { s.cues = {CueOf(100, 0, {{0x0100, {}}, {0x0100, {}}, {0x0101, {}}})}; },
       [](const tSnapshotList& l, bool older) { EXPECT_EQ(l.Cue(0).Channels.size(), older ? 2u : 3u); }},
      {"Pellark words", 1100, [](tSection& s) { SetU16(s.state, 39, 0x1234); },
       [](const tSnapshotList& l, bool older) { EXPECT_EQ(l.AutoUpdateExclusions[25], older ? 0x1234 : 0); }},
      {"section scopes", 1503, [](tSection&) {},
       [](const tSnapshotList& l, bool older) {
         EXPECT_EQ(l.SectionScope[2].ModuleRecallScope, older ? tSnapshotGroupsList::kDefaultModuleScope : 0u);
       }},
      {"relative changes per group", 1504,
       [stateU8](tSection& s) {
         s.groups = {"X"};
         stateU8(s, 29, 2);
       },
       [](const tSnapshotList& l, bool older) { EXPECT_EQ(l.Groups().GetGroupRelativeChanges(1, 3), older ? 0x411000u : 0u); }},
      {"section exclusions", 1507, [](tSection&) {},
       [](const tSnapshotList& l, bool older) { EXPECT_EQ(l.SectionAutoUpdateExclusions[3][11], older ? 0x2200 : 0); }},
  };
  for (const tGate& g : gates) {
    for (const bool older : {true, false}) {
      SCOPED_TRACE(std::string(g.what) + (older ? " before " : " at ") + std::to_string(g.below));
      tSection s;
      g.build(s);
      // Subtracting one gives the last older version, so the pair tested lies right at the
      // boundary.
      const uint16_t v = uint16_t(older ? g.below - 1 : g.below);
      std::unique_ptr<tSnapshotList> l;
      // A section whose layout doesn't fit its version would already fail here, before the values
      // are compared.
      ASSERT_NO_THROW(l = ReadAt(v, WriteSection(v, s)));
      g.check(*l, older);
    }
  }
}

// Entry 1 is stored with a user count of 0. At version 99 it is dropped and the pool grows by one;
// at 100 it is kept and the pool grows by two.
TEST_F(CueListStoreTest, AnUnusedPoolEntryOfAVeryOldFileIsDropped) {
  tSection s;
  s.pool = {{}, {}};
  s.users = {1, 0};
  s.cues = {CueOf(100, 0, {{0x0100, {0}}})};
  for (const auto& [v, kept] : std::vector<std::pair<uint16_t, int>>{{99, 1}, {100, 2}}) {
    SCOPED_TRACE(v);
    // Measured before the load, so entries that are in the pool already don't matter.
    const int32_t before = ModuleSnapshotPool().Held();
    auto l = ReadAt(v, WriteSection(v, s));
    SnapshotList().TakeLoaded(*l);
    EXPECT_EQ(ModuleSnapshotPool().Held(), before + kept);
    SnapshotList().Clear();
    ModuleSnapshotPool().RemoveUnused();
  }
}

TEST_F(CueListStoreTest, TheatreModeUnlocksCuesAndKeepsItsOptions) {
  tSection s;
  s.cues = {CueOf(100)};
  // Theatre mode takes the bit 0x2000 out of the scope, so 0x2008 becomes 0x0008. Outside it the
  // value stays whole.
  s.cues[0].misc = 0x2008;
  s.state[28] = 3;
  s.state[29] = 2;
  // Makes cue 0 the current one, from which the duration index expected below is set.
  SetI32(s.state, 0, 0);
  for (const bool theatre : {false, true}) {
    SCOPED_TRACE(theatre);
    TheatreMode = theatre;
    auto l = ReadAt(kNow, WriteSection(kNow, s));
    EXPECT_EQ(l->Cue(0).MiscScope, theatre ? 0x0008 : 0x2008);
    EXPECT_EQ(l->AutoUpdateOptions, theatre ? 3 : 1);
    EXPECT_EQ(l->GroupOptions, theatre ? 2 : 0);
    EXPECT_EQ(l->DurationSnapshotIndex, 0) << "the current cue runs its duration timer";
  }
}

TEST_F(CueListStoreTest, EmptyNotesAndNoMIDIStoreCountsOfNothing) {
  auto l = ReadAt(kNow, List({}, 0, {{100, "A", 0, {}}}, 0));
  EXPECT_FALSE(l->Cue(0).Notes.has_value());
  EXPECT_FALSE(l->Cue(0).MIDIlist.has_value());
  SnapshotList().TakeLoaded(*l);
  // Every block of the fixture is as long as the writer's own, so the
  // stored list is as long only with a MIDI count and a notes block of 0.
  const std::string stored = StoreSession();
  EXPECT_EQ(stored.size(), List({}, 0, {{100, "A", 0, {}}}, 0).size());
  SnapshotList().TakeLoaded(*ReadAt(kNow, stored));
  EXPECT_FALSE(SnapshotList().Cue(0).Notes.has_value());
  EXPECT_FALSE(SnapshotList().Cue(0).MIDIlist.has_value());
}

TEST_F(CueListStoreTest, StoredPresetPositionsNameTheLibrarysPresetsAgain) {
  // Positions 0 and 1 exist; 5 was deleted from the library.
  std::array<int, 2> library{};
  auto* p0 = reinterpret_cast<tPreset*>(&library[0]);
  auto* p1 = reinterpret_cast<tPreset*>(&library[1]);
  // Gives null for a position the library no longer has, as it does for the stored 5.
  ModelSnapshotHooks.PresetAt = [&](int32_t i) -> tPreset* { return i == 0 ? p0 : i == 1 ? p1 : nullptr; };
  ModelSnapshotHooks.PresetIndex = [&](const tPreset* p) { return p == p0 ? 0 : p == p1 ? 1 : -1; };
  std::string b = List({}, 0, {{100, "A", 0, {}}, {200, "B", 0, {}}, {300, "C", 0, {}}}, 0);
  // Each cue's one channel head: preset at offset 34 of the 39 bytes.
  size_t at = 0;
  // Finds each channel head by its length 39, which is 27 00, followed by the ID 0x0100, which is
  // 00 01. Skipping the two length bytes and then 34 more reaches the preset. Moving on by four
  // makes the next search find the next cue's head and not the same one again.
  for (int32_t preset : {1, 5, -1}) {
    at = b.find(std::string("\x27\x00\x00\x01", 4), at);
    ASSERT_NE(at, std::string::npos);
    SetI32(b, at + 2 + 34, preset);
    at += 4;
  }
  SnapshotList().TakeLoaded(*ReadAt(kNow, b));
  EXPECT_EQ(SnapshotList().Cue(0).Channels[0].ChannelPreset, p1);
  EXPECT_EQ(SnapshotList().Cue(1).Channels[0].ChannelPreset, nullptr) << "a deleted preset gives none";
  EXPECT_EQ(SnapshotList().Cue(2).Channels[0].ChannelPreset, nullptr);
}

TEST_F(CueListStoreTest, ADamagedListRaisesThePersistenceErrorAndLeavesTheSessionsList) {
  // A full show is put into the session first, so that a failed load has something to spoil.
  SnapshotList().TakeLoaded(*ReadAt(kNow, Show()));
  const std::string before = StoreSession();
  const std::string good = List({0}, 1, {{100, "A", 0, {0}}}, 0);
  // The pool count follows the list's ID.
  const size_t poolCount = 2;
  struct tDamage {
    const char* what;
    std::function<std::string()> bytes;
    // A part of the message that must appear in the error. The cut list leaves it empty, which
    // accepts any message, since the place where reading stops is not fixed here.
    const char* text;
  };
  // Works on a copy, so the cases can't affect each other through the good list.
  auto withI32 = [&good](size_t at, int32_t v) {
    std::string b = good;
    SetI32(b, at, v);
    return b;
  };
  const tDamage cases[] = {
      {"a wrong list ID", [&] { std::string b = good; b[0] = 'x'; return b; }, "Invalid SnapshotList object"},
      {"a negative pool count", [&] { return withI32(poolCount, -1); }, "Invalid ModuleSnapshotList object: count -1"},
      {"an oversized pool count", [&] { return withI32(poolCount, 1 << 28); }, "Invalid ModuleSnapshotList object"},
      {"a cut list", [&] { return good.substr(0, good.size() - 40); }, ""},
      {"a pool position past the pool", [&] { return List({0}, 0, {{100, "A", 0, {4}}}, 0); }, "pool position 4"},
      {"a negative pool position", [&] { return List({0}, 0, {{100, "A", 0, {-7}}}, 0); }, "pool position -7"},
      {"an origin cue past the list", [&] { return List({9}, 0, {{100, "A", 0, {0}}}, 0); }, "origin cue position 9"},
      {"a MIDI entry past its list",
       [&] {
         std::string b = List({}, 0, {}, 0);
         std::string cue = CueRecord(100, "M", 0, {}, std::string("\x05\x41\x90", 3));
         // Counts back from the end: three blocks with their two-byte lengths follow the cues, and
         // with no cue written the four-byte count is right before them. The cue is then put in
         // behind that count.
         const size_t cues = b.size() - (2 + kStateSize) - (2 + kScopesSize) - (2 + kExclusionsSize) - 4;
         SetI32(b, cues, 1);
         b.insert(cues + 4, cue);
         return b;
       },
       "runs past its list"},
  };
  for (const tDamage& d : cases) {
    SCOPED_TRACE(d.what);
    SessionFileVersion = kNow;
    // The error must come as an exception with the expected text. A load that succeeds is a
    // failure too, which the line after the read reports.
    try {
      Read(d.bytes(), File("damaged"));
      ADD_FAILURE() << "read without an error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(d.text), std::string::npos) << e.what();
    }
    // Comparing the stored bytes covers the cues, groups, aliases and state together, so even a
    // partly applied load would show.
    EXPECT_EQ(StoreSession(), before) << "the session's list is as it was";
  }
}

TEST_F(CueListStoreTest, ChosenCuesJoinInNumberOrderWithTheirModuleSnapshots) {
  // The running list has one group and two cues, with C as the current one at position 1.
  SnapshotList().TakeLoaded(*ReadAt(kNow, List({0}, 1, {{100, "A", 0, {0}}, {300, "C", 0, {0}}}, 1)));
  const int32_t pooled = ModuleSnapshotPool().Held();
  // File pool: 0 used by an unchosen cue, 1 by chosen ones (origin cue 1,
  // "C2"), 2 by nothing.
  auto file = ReadAt(kNow, List({-1, 1, -1}, 3,
                                {{200, "B", 3, {1}}, {300, "C2", 1, {1}}, {50, "Pre", 0, {}}, {400, "unchosen", 0, {0}}}, 0));
  // The numbers are positions in the file, so B, C2 and Pre are taken and "unchosen" stays behind.
  // Pre at 50 and B at 200 go in ahead of C, which moves the current index from 1 to 3.
  SnapshotList().InsertLoaded(*file, {0, 1, 2});
  std::vector<std::string> names;
  for (int i = 0; i < SnapshotList().Count(); ++i) names.push_back(SnapshotList().Cue(i).Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Pre", "A", "B", "C", "C2"})) << "same number: the console's cue first";
  EXPECT_EQ(SnapshotList().Cue(2).GroupNumber, 0) << "group 3 is beyond the running list's one group";
  EXPECT_EQ(SnapshotList().Cue(4).GroupNumber, 1);
  EXPECT_EQ(SnapshotList().CurrentSnapshotIndex, 3) << "the current cue stays the same cue";
  // Pool entry 0 is used by the cue left behind and entry 2 by none, so entry 1 is the one that
  // joins the pool.
  EXPECT_EQ(ModuleSnapshotPool().Held(), pooled + 1) << "only the module snapshot the chosen cues use comes along";
  const tModuleSnapshot& m = SnapshotList().Cue(2).Channels[0].ModuleSnapshots[0];
  EXPECT_EQ(m.UserCount, 2);
  // The origin was position 1 in the file and is position 4 in the joined list. The link must
  // follow the cue and not the number.
  EXPECT_EQ(m.OriginalConsoleSnapshot, &SnapshotList().Cue(4)) << "its origin cue came along";
  // The joined list stores and loads again whole.
  const std::string stored = StoreSession();
  SnapshotList().TakeLoaded(*ReadAt(kNow, stored));
  EXPECT_EQ(StoreSession(), stored);
}

// Both cues of the file use the module snapshot, but the one it was made in is not chosen. Its
// origin must become none instead of pointing at a cue that isn't in the list, and the user count
// must fall to the one cue taken.
TEST_F(CueListStoreTest, AModuleSnapshotWhoseOriginCueWasLeftBehindNamesNone) {
  auto file = ReadAt(kNow, List({0}, 0, {{100, "left", 0, {0}}, {200, "taken", 0, {0}}}, 0));
  SnapshotList().InsertLoaded(*file, {1});
  ASSERT_EQ(SnapshotList().Count(), 1);
  EXPECT_EQ(SnapshotList().Cue(0).Channels[0].ModuleSnapshots[0].OriginalConsoleSnapshot, nullptr);
  EXPECT_EQ(SnapshotList().Cue(0).Channels[0].ModuleSnapshots[0].UserCount, 1);
}

TEST(CueNumbers, NumbersShowTheirHundredths) {
  // The cases cover what goes wrong easily: hundredths below ten need their zero, so 1205 gives
  // 12.05 and 5 gives 0.05, and a negative number has one sign in front, so -250 gives -2.50.
  const std::pair<int32_t, const char*> cases[] = {{1200, "12.00"}, {1250, "12.50"}, {1205, "12.05"}, {5, "0.05"}, {150, "1.50"}, {1000, "10.00"}, {-250, "-2.50"}, {0, "0.00"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(SnapshotNumberToStr(n), text) << n;
}

TEST_F(CueListStoreTest, AnOlderFilesSharedRouteIsConvertedOnceForAllItsUsers) {
  // A channel type code whose conversion converted again would change it
  // once more, so a second conversion shows.
  int code = -1;
  // Tries all 256 codes for one where converting twice differs from converting once. With another
  // code a second conversion would leave no trace.
  for (int c = 0; c < 256 && code < 0; ++c)
    if (ConvertOldChannelType(ConvertOldChannelType(uint8_t(c))) != ConvertOldChannelType(uint8_t(c))) code = c;
  ASSERT_GE(code, 0) << "no channel type code converts twice differently";
  tSection s;
  tModuleSpec route{-1, -1, 1, {{0, 1, 0, 0}}};
  // The type code sits in the top byte and the lower 24 bits hold the rest of the route, which the
  // conversion must leave alone.
  route.valueBits = uint32_t(code) << 24 | 0x000102u;
  s.pool = {route};
  s.users = {2};
  // Both cues use pool entry 0. Converting as each user is read would convert the shared value
  // twice.
  s.cues = {CueOf(100, 0, {{0x0100, {0}}}), CueOf(200, 0, {{0x0100, {0}}})};
  auto l = ReadAt(899, WriteSection(899, s));
  const tModuleSnapshot& m = l->Cue(0).Channels.at(0).ModuleSnapshots[0];
  EXPECT_EQ(&m, &l->Cue(1).Channels.at(0).ModuleSnapshots[0]);
  const uint32_t bits = std::bit_cast<uint32_t>(m.Data.at(0).Value);
  EXPECT_EQ(bits >> 24, ConvertOldChannelType(uint8_t(code)));
  EXPECT_EQ(bits & 0x00FFFFFFu, 0x000102u);
}

TEST_F(CueListStoreTest, StoredViewPositionsOutsideTheListAreClamped) {
  std::string b = List({}, 0, {{100, "A", 0, {}}, {200, "B", 0, {}}}, 7);
  // The list state block follows the last cue: current, undo, surface and
  // scroll positions at its start.
  const size_t state = b.size() - (2 + kExclusionsSize) - (2 + kScopesSize) - kStateSize;
  // The current position was stored as 7. Positions past the end go to the last cue, 1, so both 7
  // and 99 end there, while -5 becomes -1, no cue, and not 0. The surface position 1 is valid and
  // stays.
  SetI32(b, state + 4, -5);
  SetI32(b, state + 8, 1);
  SetI32(b, state + 12, 99);
  auto l = ReadAt(kNow, b);
  EXPECT_EQ(l->CurrentSnapshotIndex, 1);
  EXPECT_EQ(l->UndoSnapshotIndex, -1);
  EXPECT_EQ(l->SurfaceSnapshotIndex, 1);
  EXPECT_EQ(l->ScrollIndex, 1);
}

TEST_F(CueListStoreTest, AChannelSnapshotsOwnModuleSnapshotsKeepTheirOriginCue) {
  // Cue 0's channel snapshot owns its one module snapshot, made in cue 1.
  std::string own;
  // Builds the form in which a channel carries its module snapshots itself: the ID, a flag block
  // of 1, a count and then whole records instead of pool positions.
  U16(own, 213);
  own += Block(std::string(1, '\1'));
  I32(own, 1);
  own += ModuleRecord({-1, 1, 12, {{33, 12, 0, 1}}}, 0);
  // The head is the same in both forms, so it is cut from a normal record after its two-byte ID,
  // the three-byte flag block and the four-byte count.
  own += storedcues::ChannelRecord({}, 0x0100).substr(2 + 3 + 4);  // its head
  std::string b = List({}, 0, {{100, "Own", 0, {}}, {200, "Origin", 0, {}}}, 0);
  const std::string plain = storedcues::ChannelRecord({}, 0x0100);
  const size_t at = b.find(plain);
  ASSERT_NE(at, std::string::npos);
  // The search finds the first match, which is the channel of cue 0. Cue 1 has an identical record
  // and must keep its normal form.
  b.replace(at, plain.size(), own);
  SnapshotList().TakeLoaded(*ReadAt(kNow, b));
  const tChannelSnapshot& c = SnapshotList().Cue(0).Channels.at(0);
  ASSERT_TRUE(c.OwnModuleSnapshots);
  EXPECT_EQ(c.ModuleSnapshots[0].OriginalConsoleSnapshot, &SnapshotList().Cue(1));
  const std::string stored = StoreSession();
  SnapshotList().TakeLoaded(*ReadAt(kNow, stored));
  EXPECT_EQ(StoreSession(), stored);
  // The origin is checked again after a second load, since it must be written as a position and
  // found again for module snapshots outside the pool too.
  EXPECT_EQ(SnapshotList().Cue(0).Channels.at(0).ModuleSnapshots[0].OriginalConsoleSnapshot, &SnapshotList().Cue(1));
}

// Older files hold a pan as a point on a straight line of 256 entries, entry i being i / 255 * 2 -
// 1. The loader finds the nearest entry and takes the value at the same place in the send pan's
// table. For 0.6 that is (0.6 + 1) / 2 * 255 = 204, so the result is table[204].
TEST_F(CueListStoreTest, AnOlderFilesPansComeToTheSendPansTable) {
  tControllerLibrary* sendPan = ControllerLibraryEntry(tControlID(3, mtAuxSend, 0, 0, cgInputs1));
  ASSERT_NE(sendPan, nullptr);
  ASSERT_NE(sendPan->ResponseSeed, nullptr);
  if (!sendPan->ResponseLUT) sendPan->ResponseLUT = ResponseLUTManager.GetResponseLUT(*sendPan->ResponseSeed);
  // A copy, because the library's own pointer is taken away for some of the loads below while the
  // checks still need the values.
  const tResponseLUT table = *sendPan->ResponseLUT;
  // If the table were the same straight line, converted and unconverted pans would look alike and
  // the test would prove nothing.
  ASSERT_NE(table[129], float(129) / 255 * 2 - 1) << "the send pan's table is the old line: nothing would show";

  // What is expected before version 967: the value unchanged, divided by 100, looked up in the
  // table, or the entry number as a fraction of 255.
  enum tKind { kSame, kPercent, kOnTable, kFraction };
  struct tCase {
    const char* what;
    int32_t type;
    uint8_t parameter;
    float old;
    tKind kind;
    // For 0.01 the place is 128.8, so 129 is nearest. Values beyond the ends are held at the ends,
    // so -1.5 gives 0.
    int index;  // the old line's nearest entry
  };
  const tCase cases[] = {
      {"input balance", mtInput, 10, 50.0f, kPercent, 0},
      {"input width", mtInput, 15, -25.0f, kPercent, 0},
      {"input gain", mtInput, 3, 50.0f, kSame, 0},
      {"send pan just right of centre", mtAuxSend, 3, 0.002f, kOnTable, 128},
      {"send pan just left of centre", mtAuxSend, 3, -0.002f, kOnTable, 127},
      {"send pan", mtAuxSend, 3, 0.6f, kOnTable, 204},
      {"send pan nearer the next entry", mtAuxSend, 3, 0.01f, kOnTable, 129},
      {"send pan beyond the left", mtAuxSend, 3, -1.5f, kOnTable, 0},
      {"send level", mtAuxSend, 1, -10.0f, kSame, 0},
      {"pan", mtPanner, 35, -0.3f, kOnTable, 89},
      {"pan hard right", mtPanner, 35, 1.0f, kOnTable, 255},
      {"front to back near the middle", mtPanner, 22, 0.002f, kFraction, 128},
      {"front to back at the front", mtPanner, 22, -1.0f, kFraction, 0},
      {"front to back at the back", mtPanner, 22, 1.0f, kFraction, 255},
      {"LCR blend", mtPanner, 7, 0.5f, kSame, 0},
  };
  tSection s;
  std::vector<int32_t> positions;
  // Each case gets its own pool entry and the channel lists them in the same order, so module i
  // after loading belongs to case i.
  for (const tCase& c : cases) {
    tModuleSpec m{-1, -1, c.type, {{c.parameter, uint8_t(c.type), 0, 0}}};
    m.valueBits = std::bit_cast<uint32_t>(c.old);
    positions.push_back(int32_t(s.pool.size()));
    s.pool.push_back(m);
  }
  s.cues = {CueOf(100, 0, {{0x0100, positions}})};

  // A send pan library without its curve: the old line's place stands.
  class tNoCurve {
  public:
    // Remembers both pointers before clearing them. The library is shared by the whole program, so
    // they have to be put back even if a check ends the test early.
    explicit tNoCurve(tControllerLibrary* Entry) : e(Entry), seed(Entry->ResponseSeed), lut(Entry->ResponseLUT) {
      e->ResponseSeed = nullptr;
      e->ResponseLUT = nullptr;
    }
    ~tNoCurve() {
      e->ResponseSeed = seed;
      e->ResponseLUT = lut;
    }
    // A copy would put the pointers back a second time, possibly after someone else has changed
    // them.
    tNoCurve(const tNoCurve&) = delete;
    tNoCurve& operator=(const tNoCurve&) = delete;

  private:
    tControllerLibrary* e;
    const tResponseSeed* seed;
    pResponseLUT lut;
  };
  for (const uint16_t v : {uint16_t(966), uint16_t(967)}) {
    for (const bool withTable : {true, false}) {
      std::unique_ptr<tSnapshotList> l;
      {
        // The block around it ends right after the load, so the library is whole again before the
        // results are checked.
        std::optional<tNoCurve> none;
        if (!withTable) none.emplace(sendPan);
        ASSERT_NO_THROW(l = ReadAt(v, WriteSection(v, s)));
      }
      const auto& modules = l->Cue(0).Channels.at(0).ModuleSnapshots;
      for (size_t i = 0; i < std::size(cases); ++i) {
        const tCase& c = cases[i];
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(v) + (withTable ? "" : " without the table"));
        const float got = modules[i].Data.at(0).Value;
        // From 967 on the stored value must come through bit for bit, so it is compared exactly,
        // unlike the computed values below.
        if (v >= 967 || c.kind == kSame) {
          EXPECT_EQ(got, c.old);
          continue;
        }
        switch (c.kind) {
          case kPercent: EXPECT_FLOAT_EQ(got, c.old / 100); break;
          case kOnTable:
            // Without a table the nearest entry of the old line is used as it is, so 0.002 becomes
            // 128 / 255 * 2 - 1, about 0.0039.
            EXPECT_FLOAT_EQ(got, withTable ? table[size_t(c.index)] : float(c.index) / 255 * 2 - 1);
            break;
          case kFraction: EXPECT_FLOAT_EQ(got, float(c.index) / 255); break;
          case kSame: break;
        }
      }
    }
  }
}
