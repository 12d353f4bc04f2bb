/*
 * Holds the controller tables to their expected contents: which library a module type and kind
 * give, which row a control ID leads to, and what default, flags and name that row carries. Most
 * libraries are looked up and read as they stand, either whole by type and kind or by a control ID
 * whose group or band picks the kind. The group send and talkback trim libraries are different,
 * because they are rebuilt from lists of group numbers, so their tests call the build function
 * before reading rows. These builds change global tables that stay changed after the test, so a
 * test that needs a certain layout must build it itself.
 */
#include "core/model/ControllerLibrary.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Returns the first row with this ID. The default band of -1 accepts a row of any band, so an ID
// that occurs on several bands needs its band given to reach a certain row. A missing row gives
// nullptr, which some tests use to show that a library lacks a controller.
tControllerLibrary* Find(tModuleLibrary* lib, int id, int band = -1) {
  // The bound is nControllers and not the size of the vector, which may be larger; a row past the
  // count does not belong to the library.
  for (int i = 0; i < lib->nControllers; ++i) {
    tControllerLibrary* e = lib->Controllers[i];
    if (e->ControllerID == id && (band < 0 || e->BandID == band)) return e;
  }
  return nullptr;
}

// Finds the first row by its exact name. This suits the effects, where one ID can stand for
// different parameters: 6 is "hi pass" on band 0 of effect 254 but "lo pass" in effect 255.
tControllerLibrary* ByName(tModuleLibrary* lib, const std::string& name) {
  for (int i = 0; i < lib->nControllers; ++i)
    if (lib->Controllers[i]->Name == name) return lib->Controllers[i];
  return nullptr;
}

// Pins name, type and row count for each listed type and kind. Adding or removing a row in a
// library means changing its count here. Some kinds expect the same result, such as 1/0 and 1/2,
// or 2/0 and 2/5.
TEST(ModuleLibraries, EveryTypeAndVariantWithItsCount) {
  struct V {
    int type, kind;
    const char* name;
    int count;
  } variants[] = {
      {1, 2, "Input", 42},          {1, 0, "Input", 42},          {1, 1, "Mono Input", 28},
      {2, 0, "Aux Send", 17},       {2, 5, "Aux Send", 17},       {4, 0, "EQ", 55},
      {4, 1, "EQ", 80},             {5, 0, "Dyn 1", 42},          {5, 1, "Dyn 2", 20},
      {6, 0, "Matrix Send", 4},     {7, 0, "Input Filters", 4},   {8, 0, "Insert", 22},
      {8, 1, "Insert", 22},         {9, 0, "Delay", 4},           {10, 0, "Automation", 3},
      {11, 0, "BussTrim", 28},      {12, 0, "Fader", 47},         {12, 1, "Fader", 47},
      {13, 0, "Panner", 7},         {13, 1, "Panner", 7},         {14, 0, "Output Routing", 28},
      {14, 1, "Output Routing", 28}, {15, 0, "Graphic EQ", 40},   {16, 0, "CG", 19},
      {16, 1, "MG", 19},            {17, 0, "input socket", 15},  {17, 1, "AMM input", 19},
      {18, 0, "output socket", 10}, {18, 1, "AMM master", 12},    {19, 0, "External", 25},
      {20, 0, "Soft", 16},          {23, 0, "Solo", 27},          {24, 0, "CR", 58},
      {25, 0, "video link", 8},     {26, 0, "Pellark Pre-amp", 17}, {27, 0, "Pellark Filters", 4},
      {28, 0, "Pellark EQ", 18},    {29, 0, "Pellark Comp", 27},  {30, 0, "Pellark Gate", 14},
      {31, 0, "FennikRack", 89},    {31, 1, "FennikRack", 95},    {253, 0, "Transport", 13},
  };
  for (const V& v : variants) {
    tModuleLibrary* lib = ModuleControllerLibrary(v.type, v.kind);
    // Fatal, because the lines below read through the pointer.
    ASSERT_NE(lib, nullptr) << v.type << "/" << v.kind;
    EXPECT_EQ(lib->Name, v.name) << v.type;
    EXPECT_EQ(lib->TypeID, v.type);
    EXPECT_EQ(lib->nControllers, v.count) << v.name;
  }
  // Kinds without a variant, and types without libraries.
  EXPECT_EQ(ModuleControllerLibrary(1, 3), nullptr);
  // Types 4, 5 and 16 have kinds 0 and 1, so 2 is the first kind past the end and must give
  // nullptr instead of falling back to another variant.
  EXPECT_EQ(ModuleControllerLibrary(4, 2), nullptr);
  EXPECT_EQ(ModuleControllerLibrary(5, 2), nullptr);
  EXPECT_EQ(ModuleControllerLibrary(16, 2), nullptr);
  EXPECT_EQ(ModuleControllerLibrary(22, 0), nullptr);
  EXPECT_EQ(ModuleControllerLibrary(32, 0), nullptr);
  // For type 21 the kind is the effect number, so 0 finds nothing while 151 finds a library.
  EXPECT_EQ(ModuleControllerLibrary(21, 0), nullptr);
  EXPECT_EQ(ModuleControllerLibrary(21, 151)->Name, "Stage Hall");
}

TEST(ModuleLibraries, StoredLengthsFit) {
  // Several kinds may return the same pointer; the set keeps one of each, so a shared library is
  // checked once.
  std::set<tModuleLibrary*> libs;
  for (int type = 0; type < 256; ++type)
    for (int kind = 0; kind < 256; ++kind)
      if (auto* l = ModuleControllerLibrary(type, kind)) libs.insert(l);
  // Guards the loop below: if the walk over types and kinds found nothing, the length checks would
  // pass without looking at a row.
  EXPECT_GT(libs.size(), 70u);
  for (auto* l : libs) {
    // The limit is met exactly by "Reverse Ambienc", which is 15 characters long, so a longer name
    // has to be shortened in the table.
    EXPECT_LE(l->Name.size(), 15u) << l->Name;
    // Fatal, because the loop below indexes the vector up to nControllers and would run past its
    // end if the count were larger.
    ASSERT_LE(l->nControllers, l->Controllers.size());
    for (int i = 0; i < l->nControllers; ++i) {
      const tControllerLibrary* e = l->Controllers[i];
      EXPECT_LE(e->Name.size(), 31u) << e->Name;
      EXPECT_LE(e->Units.size(), 2u) << e->Name;
      EXPECT_LE(e->DataType, 4) << e->Name;
      // Just these four values are accepted. 0x60 contains the bit of 0x40, but the remaining bit
      // 0x20 on its own would fail.
      EXPECT_TRUE(e->AutoFlags == 0x00 || e->AutoFlags == 0x01 || e->AutoFlags == 0x40 || e->AutoFlags == 0x60)
          << l->Name << " " << e->Name;
      // Meters are closed to macros; the delays' tempo display is the one
      // meter open to them.
      if (e->DataType == dtMeter && e->Name != "tempo") {
        EXPECT_EQ(e->MacroFlag, 0) << l->Name << " " << e->Name;
      }
    }
  }
}

// Key rows, field by field: ControllerID, band, name, units, data
// type, default, AutoFlags, snapshot, gang, macro.
TEST(ModuleLibraries, KeyRowsFieldByField) {
  // The first part of the ID is the controller, the second the module type, the third the band and
  // the last the group. The expected columns follow in the order of the checks below.
  struct Row {
    tControlID id;
    const char* name;
    const char* units;
    int type;
    float def;
    int af, snap, gang, macro;
  } rows[] = {
      {{1, 1, 0, 0, 1}, "trim", "dB", 1, 0, 0x40, 1, 3, 1},
      {{2, 1, 0, 0, 1}, "phase", "", 0, 0, 0x00, 1, 1, 1},
      {{134, 1, 0, 0, 1}, "analog gain", "", 1, 0, 0x01, 3, 3, 1},
      {{255, 1, 0, 0, 1}, "name", "", 4, 0, 0x01, 1, 0, 0},
      {{1, 2, 0, 0, 1}, "send level", "dB", 1, -150, 0x40, 1, 3, 1},
      {{2, 2, 0, 0, 1}, "send on", "-", 0, 0, 0x00, 1, 2, 1},
      {{5, 4, 0, 0, 1}, "eq freq 1", "Hz", 1, 6300, 0x40, 1, 2, 1},
      {{12, 4, 0, 0, 1}, "GR meter 1", "", 3, 4, 0x01, 0, 255, 0},
      {{33, 12, 0, 0, 1}, "fader", "dB", 1, -150, 0x60, 1, 3, 1},
  };
  for (const Row& r : rows) {
    // The lookup chooses the library from the ID's module type and its kind, then searches that
    // library for the controller; nullptr means that one of the two was not found.
    tControllerLibrary* e = ControllerLibraryEntry(r.id);
    ASSERT_NE(e, nullptr) << r.name;
    EXPECT_EQ(e->ControllerID, r.id.Parameter);
    EXPECT_EQ(e->BandID, 0);
    EXPECT_EQ(e->Name, r.name);
    EXPECT_EQ(e->Units, r.units) << r.name;
    EXPECT_EQ(e->DataType, r.type) << r.name;
    EXPECT_EQ(e->DefaultValue, r.def) << r.name;
    EXPECT_EQ(e->AutoFlags, r.af) << r.name;
    EXPECT_EQ(e->SnapshotType, r.snap) << r.name;
    EXPECT_EQ(e->GangFlag, r.gang) << r.name;
    EXPECT_EQ(e->MacroFlag, r.macro) << r.name;
  }
}

TEST(ModuleLibraries, KindRulesOfTheLookup) {
  // What decides the kind depends on the module type. For types 1, 3, 4 and 16 the rows show it
  // changing with the group: EQ gives 1 for groups 5, 7 and 16 but 0 for groups 1 and 11. For
  // types 2, 5 and 8 it is the band, so {1, 2, 4, 0, 1} gives kind 4. The EQ row with band 3 and
  // group 11 still gives 0, as its band plays no part.
  struct K {
    tControlID id;
    int kind;
  } kinds[] = {
      {{1, 1, 0, 0, 1}, 2},  {{1, 1, 0, 0, 12}, 2}, {{1, 1, 0, 0, 2}, 1},  {{1, 1, 0, 0, 15}, 1},
      {{9, 3, 0, 0, 12}, 1}, {{9, 3, 0, 0, 1}, 0},  {{5, 4, 0, 0, 5}, 1},  {{5, 4, 0, 0, 7}, 1},
      {{5, 4, 0, 0, 16}, 1}, {{5, 4, 3, 0, 11}, 0}, {{5, 4, 0, 0, 1}, 0},  {{35, 13, 0, 0, 1}, 1},
      {{2, 14, 0, 0, 5}, 1}, {{33, 16, 0, 0, 18}, 1}, {{33, 16, 0, 0, 10}, 0}, {{2, 5, 1, 0, 1}, 1},
      {{2, 8, 1, 0, 1}, 1},  {{1, 2, 4, 0, 1}, 4},
  };
  for (const K& k : kinds) EXPECT_EQ(ControllerLibraryKind(k.id), k.kind) << k.id.ID32() << " " << int(k.id.Group);

  // The pointer is kept so that the check on the second send compares the row itself: equal
  // pointers prove one shared row, not two rows with equal contents.
  auto* pan = ControllerLibraryEntry(tControlID(3, 2, 0, 4, 1));
  ASSERT_NE(pan, nullptr);
  EXPECT_EQ(pan->Name, "send pan");
  // The second aux send (band 1) shares the one library.
  EXPECT_EQ(ControllerLibraryEntry(tControlID(3, 2, 1, 4, 1)), pan);
  // EQ of an aux output uses the 8-band variant, of an input the 4-band one.
  EXPECT_EQ(ControllerLibraryEntry(tControlID(5, 4, 0, 0, 5))->DefaultValue, 8000.0f);
  EXPECT_EQ(ControllerLibraryEntry(tControlID(5, 4, 0, 0, 1))->DefaultValue, 6300.0f);
  // Controller 123 exists in the 8-band variant alone, so the same ID goes from nullptr to a row
  // when just its group changes from 1 to 5.
  EXPECT_EQ(ControllerLibraryEntry(tControlID(123, 4, 0, 0, 1)), nullptr);
  EXPECT_NE(ControllerLibraryEntry(tControlID(123, 4, 0, 0, 5)), nullptr);
  // The gate is the dynamics module of band 1.
  EXPECT_EQ(ControllerLibraryEntry(tControlID(13, 5, 1, 0, 1))->Name, "gate meter");
  // Two ways to get nullptr: here the fader library exists but has no controller 200, and on the
  // next line module type 22 has no library at all.
  EXPECT_EQ(ControllerLibraryEntry(tControlID(200, 12, 0, 0, 1)), nullptr);
  EXPECT_EQ(ControllerLibraryEntry(tControlID(1, 22, 0, 0, 1)), nullptr);
  // Multis use the MG library.
  EXPECT_EQ(ControllerLibraryEntry(tControlID(20, 16, 0, 0, 18))->Name, "multi modules");
  // Group 10 leads to kind 0 of type 16, the CG library, which has no controller 20; group 18
  // above leads to kind 1, which has it.
  EXPECT_EQ(ControllerLibraryEntry(tControlID(20, 16, 0, 0, 10)), nullptr);
}

// A group's layout is a string with one byte per module type, in module order. The order is part
// of the check, and a type that occurs twice is listed twice: 5, 5 stands for the two dynamics
// modules, which the lookup tells apart by band.
TEST(ModuleLibraries, GroupLayouts) {
  // Builds the expected string from decimal type numbers, so the lists can be read against the
  // type column of the table above.
  auto bytes = [](std::initializer_list<int> l) {
    std::string s;
    for (int v : l) s += char(v);
    return s;
  };
  EXPECT_EQ(GroupModuleTypes(1), bytes({1, 9, 7, 8, 4, 5, 5, 8, 12, 2, 13, 3, 14, 19, 10}));
  EXPECT_EQ(GroupModuleTypes(4), GroupModuleTypes(1));
  EXPECT_EQ(GroupModuleTypes(5), bytes({11, 9, 8, 4, 5, 5, 8, 12, 14, 10}));
  EXPECT_EQ(GroupModuleTypes(7), GroupModuleTypes(5));
  EXPECT_EQ(GroupModuleTypes(16), GroupModuleTypes(5));
  EXPECT_EQ(GroupModuleTypes(6), bytes({11, 9, 8, 4, 5, 5, 8, 12, 2, 3, 14, 19, 10}));
  EXPECT_EQ(GroupModuleTypes(8), bytes({24}));
  // Type 33 is the talkback trim, whose rows depend on the last call of its build function.
  EXPECT_EQ(GroupModuleTypes(9), bytes({33, 14}));
  EXPECT_EQ(GroupModuleTypes(10), bytes({16, 10}));
  EXPECT_EQ(GroupModuleTypes(11), bytes({11, 9, 4, 5, 5, 23, 8, 12, 14}));
  EXPECT_EQ(GroupModuleTypes(12), bytes({1, 9, 7, 8, 4, 5, 5, 8, 12, 2, 3, 6}));
  EXPECT_EQ(GroupModuleTypes(13), bytes({20}));
  // A group without modules gives an empty string, not an error; groups 25 and 127 do the same.
  EXPECT_EQ(GroupModuleTypes(14), "");
  EXPECT_EQ(GroupModuleTypes(15), bytes({1, 6}));
  EXPECT_EQ(GroupModuleTypes(17), bytes({15}));
  EXPECT_EQ(GroupModuleTypes(18), bytes({16}));
  EXPECT_EQ(GroupModuleTypes(19), bytes({25}));
  EXPECT_EQ(GroupModuleTypes(20), bytes({4, 5, 5}));
  EXPECT_EQ(GroupModuleTypes(23), bytes({4, 5, 5}));
  EXPECT_EQ(GroupModuleTypes(24), bytes({31}));
  EXPECT_EQ(GroupModuleTypes(25), "");
  // The socket groups form two runs, and the checks take the ends of each: 27 and 76 give input
  // sockets, 77 and 126 output sockets, and 127 lies just past the second run.
  EXPECT_EQ(GroupModuleTypes(27), bytes({17}));
  EXPECT_EQ(GroupModuleTypes(76), bytes({17}));
  EXPECT_EQ(GroupModuleTypes(77), bytes({18}));
  EXPECT_EQ(GroupModuleTypes(126), bytes({18}));
  EXPECT_EQ(GroupModuleTypes(127), "");
}

// Each byte of the argument is a group number that becomes the BandID of the rows built for it.
// The two kinds differ in that kind 1 also gets a send level row per group.
TEST(ModuleLibraries, GroupSendsAreBuiltForTheGroups) {
  // Starts from an empty list so that the first counts do not depend on what an earlier test has
  // built.
  BuildGroupSendLibrary("");
  // Both pointers are taken once and read again after later builds, so a build must refill the
  // same library objects and not replace them.
  tModuleLibrary* v0 = ModuleControllerLibrary(3, 0);
  tModuleLibrary* v1 = ModuleControllerLibrary(3, 1);
  ASSERT_NE(v0, nullptr);
  EXPECT_EQ(v0->nControllers, 3);
  EXPECT_EQ(v1->nControllers, 3);

  // Four groups give kind 0 two leading rows and four switches, 6 in all; kind 1 has four levels
  // more, 10 in all. In kind 1 the switches are at 2 to 5 and the levels at 6 to 9.
  BuildGroupSendLibrary(std::string("\x05\x06\x07\x08", 4));
  EXPECT_EQ(v0->nControllers, 6);
  EXPECT_EQ(v1->nControllers, 10);
  EXPECT_EQ(v0->Name, "Group Send");
  EXPECT_EQ(v1->Controllers[0]->Name, "join-leave group");
  EXPECT_EQ(v1->Controllers[0]->ControllerID, 222);
  EXPECT_EQ(v1->Controllers[1]->ControllerID, 10);
  EXPECT_EQ(v1->Controllers[1]->DataType, dtText);
  for (int g = 0; g < 4; ++g) {
    const tControllerLibrary* sw = v1->Controllers[2 + g];
    // The switches share ID 9 and one name, so the BandID is what tells them apart: groups 5 to 8
    // at g = 0 to 3.
    EXPECT_EQ(sw->ControllerID, 9);
    EXPECT_EQ(sw->Name, "group");
    EXPECT_EQ(sw->Units, "-");
    EXPECT_EQ(sw->GangFlag, 2);
    EXPECT_EQ(sw->BandID, 5 + g);
    EXPECT_EQ(sw->DefaultValue, 0.0f);
    const tControllerLibrary* lvl = v1->Controllers[6 + g];
    EXPECT_EQ(lvl->ControllerID, 36);
    EXPECT_EQ(lvl->Name, "send level");
    EXPECT_EQ(lvl->DefaultValue, -150.0f);
    EXPECT_EQ(lvl->GangFlag, 3);
    EXPECT_EQ(lvl->BandID, 5 + g);
  }
  // A talkback input (group 12) finds a send level, an input does not.
  EXPECT_NE(ControllerLibraryEntry(tControlID(36, 3, 0, 0, 12)), nullptr);
  // Group 1 leads to kind 0, which has no level rows. In the check above, the ID has band 0 while
  // the level rows are on bands 5 to 8, so for this type a row is found without its band matching.
  EXPECT_EQ(ControllerLibraryEntry(tControlID(36, 3, 0, 0, 1)), nullptr);
  // A shorter list must drop the earlier rows: one group leaves two leading rows and a switch in
  // kind 0, plus one level in kind 1.
  BuildGroupSendLibrary(std::string("\x01", 1));
  EXPECT_EQ(v0->nControllers, 3);
  EXPECT_EQ(v1->nControllers, 4);
}

// The three arguments list matrices, groups and auxes, in that order, one byte each. Behind five
// leading rows come the switches, with the auxes first although they are the last argument. The
// number in a switch's name counts from 1 within its list, while the BandID is the byte itself:
// group byte 10 gives "talk to group 1" on band 10.
TEST(ModuleLibraries, TalkbackTrimIsBuiltForTheDestinations) {
  // The length has to be given, because a string made from the bare literal would end at the zero
  // byte and come out empty.
  BuildTalkbackTrimLibrary(std::string("\x00", 1), "", std::string("\x03\x04", 2));
  tModuleLibrary* tb = ModuleControllerLibrary(33, 0);
  ASSERT_NE(tb, nullptr);
  EXPECT_EQ(tb->Name, "TB Trim");
  // Two auxes, no groups, one matrix and the five leading rows.
  ASSERT_EQ(tb->nControllers, 2 + 0 + 1 + 5);
  const char* head[] = {"name", "label colour", "talk switch", "talk busses", "talk auto"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tb->Controllers[i]->Name, head[i]);
  EXPECT_EQ(tb->Controllers[5]->Name, "talk to aux 1");
  EXPECT_EQ(tb->Controllers[5]->ControllerID, 234);
  EXPECT_EQ(tb->Controllers[5]->BandID, 3);
  EXPECT_EQ(tb->Controllers[6]->Name, "talk to aux 2");
  EXPECT_EQ(tb->Controllers[6]->ControllerID, 234);
  EXPECT_EQ(tb->Controllers[6]->BandID, 4);
  EXPECT_EQ(tb->Controllers[7]->Name, "talk to matrix 1");
  EXPECT_EQ(tb->Controllers[7]->ControllerID, 229);
  EXPECT_EQ(tb->Controllers[7]->BandID, 0);

  // Without auxes the first switch is a group's switch, as its name says.
  BuildTalkbackTrimLibrary("", std::string("\x0a\x0b\x0c", 3), "");
  // Three groups and the five leading rows; the count falls back if rows of the earlier build are
  // gone.
  ASSERT_EQ(tb->nControllers, 8);
  EXPECT_EQ(tb->Controllers[5]->Name, "talk to group 1");
  EXPECT_EQ(tb->Controllers[5]->ControllerID, 230);
  EXPECT_EQ(tb->Controllers[5]->BandID, 10);
  EXPECT_EQ(tb->Controllers[6]->Name, "talk to group 2");
  EXPECT_EQ(tb->Controllers[6]->ControllerID, 230);
  EXPECT_EQ(tb->Controllers[7]->BandID, 12);

  // One aux and one group: the aux takes row 5, so the group's switch moves to row 6 but is still
  // numbered 1.
  BuildTalkbackTrimLibrary("", std::string("\x01", 1), std::string("\x02", 1));
  ASSERT_EQ(tb->nControllers, 7);
  EXPECT_EQ(tb->Controllers[6]->Name, "talk to group 1");
  EXPECT_EQ(tb->Controllers[6]->ControllerID, 230);

  // Matrices alone: the first switch is a matrix's.
  BuildTalkbackTrimLibrary(std::string("\x00\x01", 2), "", "");
  ASSERT_EQ(tb->nControllers, 7);
  EXPECT_EQ(tb->Controllers[5]->Name, "talk to matrix 1");
  EXPECT_EQ(tb->Controllers[5]->ControllerID, 229);
  EXPECT_EQ(tb->Controllers[6]->ControllerID, 229);
  EXPECT_EQ(tb->Controllers[6]->BandID, 1);

  // With no destinations the five leading rows remain. The library is left in this state for
  // whatever runs next.
  BuildTalkbackTrimLibrary("", "", "");
  EXPECT_EQ(tb->nControllers, 5);
}

// Expands the response seeds of some rows into their lookup tables and checks the entries where
// the curve bends or ends. The indices used run from 0 to 255.
TEST(ModuleLibraries, SeedsGiveTheirBreakPoints) {
  auto table = [](const tControlID& id) {
    tControllerLibrary* e = ControllerLibraryEntry(id);
    // EXPECT is needed here, since a failing ASSERT returns without a value and so does not
    // compile in a lambda that returns a table.
    EXPECT_NE(e, nullptr);
    EXPECT_NE(e->ResponseSeed, nullptr);
    return *ResponseLUTManager.GetResponseLUT(*e->ResponseSeed);
  };
  auto trim = table({1, 1, 0, 0, 1});
  EXPECT_EQ(trim[0], -20.0f);
  // Entries 64 and 65 are both 0, so the trim has a small flat spot at unity between its ends of
  // -20 and 60.
  EXPECT_EQ(trim[64], 0.0f);
  EXPECT_EQ(trim[65], 0.0f);
  EXPECT_NEAR(trim[255], 60.0f, 1e-3);
  auto fader = table({33, 12, 0, 0, 1});
  EXPECT_EQ(fader[1], -150.0f);
  EXPECT_EQ(fader[194], 0.0f);
  EXPECT_EQ(fader[195], 0.005f);
  EXPECT_NEAR(fader[255], 10.0f, 1e-4);
  auto matrix = table({36, 6, 0, 0, 15});
  // 5.0 / 30 is about 0.167, one step of a line that rises by 5 in 30 entries; the fader has 0.005
  // at the same index.
  EXPECT_NEAR(matrix[195], 5.0f / 30, 1e-4);  // no 0.005 point there
  auto pan = table({3, 2, 0, 0, 1});
  EXPECT_EQ(pan[0], -1.0f);
  // With 256 entries there is no exact middle. The pan's centre is entry 127 and the next one is
  // already 0.001, whereas the fine table below has its zero at 128.
  EXPECT_EQ(pan[127], 0.0f);
  EXPECT_EQ(pan[128], 0.001f);
  EXPECT_EQ(pan[255], 1.0f);
  auto hiFilter = table({5, 7, 0, 0, 1});
  EXPECT_EQ(hiFilter[0], 25.0f);
  EXPECT_NEAR(hiFilter[255], 25000.0f, 0.1);
  auto bias = table({17, 1, 0, 0, 1});
  EXPECT_EQ(bias[255], 6.0f);
  auto fine = table({23, 9, 0, 0, 1});
  EXPECT_EQ(fine[0], -127.0f);
  EXPECT_EQ(fine[128], 0.0f);
  auto geq = table({7, 15, 31, 0, 17});
  EXPECT_EQ(geq[128], 0.1f);
  EXPECT_EQ(DelaySeedWholeMs.CurveType, cv_Lin);
  EXPECT_EQ(DelaySeedSolo.ResponsePoints[1].Value, 2.7f);
  EXPECT_EQ(DelaySeedStandard.ResponsePoints[1].Value, 1.3f);
}

// Samples rows that are easy to get wrong when a list is edited: the last row, rows that differ
// between two variants, and IDs repeated on several bands. Checks through back() or a fixed index
// also pin the order of the rows.
TEST(ModuleLibraries, SpotRowsOfTheModuleLists) {
  tModuleLibrary* mono = ModuleControllerLibrary(1, 1);
  EXPECT_EQ(mono->Controllers.back()->Name, "full safe");
  EXPECT_EQ(Find(mono, 36), nullptr);  // no right pre meter on mono inputs
  // The band is given because any row with ID 134 would otherwise satisfy the check.
  EXPECT_NE(Find(mono, 134, 1), nullptr);
  tModuleLibrary* buss = ModuleControllerLibrary(11, 0);
  EXPECT_EQ(Find(buss, 1, 1)->Name, "merge level");
  EXPECT_EQ(Find(buss, 32)->Name, "pre meter");
  EXPECT_EQ(Find(buss, 32)->DefaultValue, 2.0f);
  tModuleLibrary* eq8 = ModuleControllerLibrary(4, 1);
  // The comparison is exact, so the expected number needs its f suffix: the double 0.05 is not
  // equal to 0.05f.
  EXPECT_EQ(Find(eq8, 17, 3)->DefaultValue, 0.05f);
  EXPECT_EQ(Find(eq8, 18, 1)->DefaultValue, 0.35f);
  // Bands count from 0 and names from 1, so band 7 holds "eq freq 8".
  EXPECT_EQ(Find(eq8, 5, 7)->Name, "eq freq 8");
  EXPECT_EQ(Find(eq8, 5, 7)->DefaultValue, 250.0f);
  EXPECT_EQ(Find(eq8, 125, 4), nullptr);  // dynamic EQ on bands 1 to 4 only
  EXPECT_EQ(eq8->Controllers.back()->Name, "eq pre-ins");
  tModuleLibrary* comp = ModuleControllerLibrary(5, 0);
  EXPECT_EQ(Find(comp, 16, 0)->DefaultValue, 3.0f);
  EXPECT_EQ(Find(comp, 17, 1)->DefaultValue, 0.005f);
  EXPECT_EQ(Find(comp, 12, 2)->Name, "GR meter 2");
  // The same ID carries different gang flags on different bands, 255 on band 2 and 0 on band 0, so
  // flags cannot be set per ID alone.
  EXPECT_EQ(Find(comp, 12, 2)->GangFlag, 255);
  EXPECT_EQ(Find(comp, 12, 0)->GangFlag, 0);
  tModuleLibrary* gate = ModuleControllerLibrary(5, 1);
  EXPECT_EQ(Find(gate, 5, 2)->Name, "gate LP freq");
  EXPECT_EQ(Find(gate, 5, 2)->MacroFlag, 0);
  tModuleLibrary* cr = ModuleControllerLibrary(24, 0);
  EXPECT_EQ(Find(cr, 92)->Name, "source 12");
  EXPECT_EQ(Find(cr, 92)->MacroFlag, 0);
  EXPECT_EQ(Find(cr, 99)->MacroFlag, 0);
  EXPECT_EQ(Find(cr, 98)->MacroFlag, 1);
  EXPECT_EQ(Find(cr, 79)->DefaultValue, -10.0f);
  EXPECT_EQ(Find(cr, 2)->Name, "monitor_mode");
  tModuleLibrary* solo = ModuleControllerLibrary(23, 0);
  // Compares addresses: the row must point at the shared seed object itself, not at a copy with
  // the same points.
  EXPECT_EQ(Find(solo, 8)->ResponseSeed, &DelaySeedSolo);
  EXPECT_EQ(Find(solo, 55)->Name, "meter/LFE");
  tModuleLibrary* geq = ModuleControllerLibrary(15, 0);
  EXPECT_EQ(Find(geq, 60)->Name, "geq  trim");
  EXPECT_EQ(Find(geq, 7, 31)->Name, "geq gain 32");
  tModuleLibrary* p0 = ModuleControllerLibrary(13, 0);
  tModuleLibrary* p1 = ModuleControllerLibrary(13, 1);
  EXPECT_EQ(Find(p1, 7)->DefaultValue, 1.0f);
  EXPECT_NE(Find(p0, 7)->DefaultValue, 1.0f);
  // Both panner variants hold the very same row object for ID 35, so a change to it reaches both.
  // ID 7 needs separate rows, as its default differs.
  EXPECT_EQ(Find(p0, 35), Find(p1, 35));
  tModuleLibrary* ammIn = ModuleControllerLibrary(17, 1);
  EXPECT_EQ(ammIn->Controllers[8]->Name, "full safe");
  EXPECT_EQ(ammIn->Controllers.back()->Name, "AMM share meter");
  EXPECT_EQ(Find(ModuleControllerLibrary(17, 0), 251)->DefaultValue, -1.0f);
  EXPECT_EQ(Find(ModuleControllerLibrary(18, 0), 240), nullptr);
  EXPECT_EQ(Find(ModuleControllerLibrary(18, 1), 156), nullptr);
  EXPECT_EQ(Find(ModuleControllerLibrary(18, 1), 175)->DefaultValue, -130.0f);
  tModuleLibrary* cg = ModuleControllerLibrary(16, 0);
  tModuleLibrary* mg = ModuleControllerLibrary(16, 1);
  EXPECT_EQ(Find(cg, 25)->DefaultValue, 1.0f);
  EXPECT_EQ(Find(mg, 25)->DefaultValue, 0.0f);
  EXPECT_EQ(Find(cg, 33)->AutoFlags, 0x60);
  EXPECT_EQ(mg->Controllers[3]->Name, "fader PFL");
  EXPECT_EQ(mg->Controllers.back()->Name, "member mutes tally");
  EXPECT_EQ(cg->Controllers.back()->Name, "exclude option/all");
}

// Kinds 0 and 1 share the type but give some IDs another role. On band 1, ID 6 is "fennik Q 2" in
// kind 1 and "fennik crossover slope" in kind 0, so a row must be identified by kind, ID and band
// together.
TEST(ModuleLibraries, FennikRackVariants) {
  tModuleLibrary* c6 = ModuleControllerLibrary(31, 0);
  tModuleLibrary* f6 = ModuleControllerLibrary(31, 1);
  EXPECT_EQ(Find(c6, 128)->DefaultValue, 0.0f);
  EXPECT_EQ(Find(f6, 128)->DefaultValue, 1.0f);
  EXPECT_EQ(Find(f6, 6, 0)->Name, "fennik Q 2");
  EXPECT_EQ(Find(f6, 6, 1)->Name, "fennik Q 2");
  EXPECT_EQ(Find(f6, 5, 4)->Name, "fennik freq 4");
  // The numbers in these names do not follow the band: band 4 holds "fennik freq 4" and "fennik Q
  // 1".
  EXPECT_EQ(Find(f6, 6, 4)->Name, "fennik Q 1");
  EXPECT_EQ(Find(f6, 5, 3)->DefaultValue, 1200.0f);
  EXPECT_EQ(Find(f6, 4, 0)->Name, "fennik filter type 1");
  EXPECT_EQ(Find(f6, 4, 5)->Name, "fennik filter type 6");
  EXPECT_EQ(Find(c6, 4), nullptr);
  EXPECT_EQ(Find(c6, 5, 1)->Name, "fennik low crossover");
  EXPECT_EQ(Find(c6, 5, 1)->DefaultValue, 100.0f);
  EXPECT_EQ(Find(c6, 5, 4)->Name, "fennik freq 4");
  EXPECT_EQ(Find(c6, 6, 1)->Name, "fennik crossover slope");
  EXPECT_EQ(Find(c6, 12, 5)->Name, "fennik cv 6");
  EXPECT_EQ(Find(c6, 12, 5)->DefaultValue, 4.0f);
  EXPECT_EQ(Find(f6, 68)->GangFlag, 255);
  EXPECT_EQ(Find(f6, 25)->DefaultValue, 1.0f);
  EXPECT_EQ(Find(f6, 17, 0)->ResponseSeed->CurveType, cv_Custom);
}

TEST(ExtraLibraries, EffectTypeTable) {
  const int kinds[] = {151, 152, 153, 155, 157, 158, 159, 160, 161, 162, 163, 164,
                       165, 166, 167, 171, 172, 173, 174, 175, 229, 234, 235, 236,
                       237, 238, 239, 246, 247, 248, 249, 253, 254, 255};
  // Stops the build when an effect is added to the table without extending this list; the loop
  // below indexes the list up to the table's count.
  static_assert(sizeof kinds / sizeof kinds[0] == kFXTypeCount);
  for (int i = 0; i < kFXTypeCount; ++i) {
    // The stored type number is 20000 plus the kind, so 20151 is entry 0 and FXKindAt(0) gives
    // back 151.
    EXPECT_EQ(FindFXTypeEntry(20000 + kinds[i]), i);
    EXPECT_EQ(FXKindAt(i), kinds[i]);
    tModuleLibrary* fx = FXLibraryOfType(kinds[i]);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->TypeID, 21);
    EXPECT_GE(fx->nControllers, 12) << fx->Name;
    EXPECT_LE(fx->nControllers, 24) << fx->Name;
    EXPECT_EQ(fx->Controllers.back()->Name, "mix");
    EXPECT_EQ(fx->Controllers.back()->Units, "%");
  }
  // 154 is a gap between the kinds, and 151 without the 20000 is not a stored type number; both
  // give -1.
  EXPECT_EQ(FindFXTypeEntry(20154), -1);
  EXPECT_EQ(FindFXTypeEntry(151), -1);
  EXPECT_EQ(FXLibraryOfType(154), nullptr);
}

TEST(ExtraLibraries, EffectNamesAsStored) {
  // Effects 151 and 157 have the same name, so a name does not identify an effect; its kind does.
  EXPECT_EQ(FXLibraryOfType(151)->Name, "Stage Hall");
  EXPECT_EQ(FXLibraryOfType(157)->Name, "Stage Hall");
  EXPECT_EQ(FXLibraryOfType(174)->Name, "Reverse Ambienc");
  EXPECT_EQ(FXLibraryOfType(174)->Name.size(), 15u);
  EXPECT_EQ(FXLibraryOfType(246)->Name, "Wide Str Chorus");
  EXPECT_EQ(FXLibraryOfType(253)->Name, "TenTap Delay");
  // 151 and 157 differ only in their defaults.
  tModuleLibrary* a = FXLibraryOfType(151);
  tModuleLibrary* b = FXLibraryOfType(157);
  ASSERT_EQ(a->nControllers, b->nControllers);
  // One differing default is enough. Without this check, two identical libraries would pass the
  // loop.
  bool differ = false;
  for (int i = 0; i < a->nControllers; ++i) {
    EXPECT_EQ(a->Controllers[i]->Name, b->Controllers[i]->Name);
    EXPECT_EQ(a->Controllers[i]->ControllerID, b->Controllers[i]->ControllerID);
    differ |= a->Controllers[i]->DefaultValue != b->Controllers[i]->DefaultValue;
  }
  EXPECT_TRUE(differ);
  EXPECT_EQ(ByName(a, "decay")->DefaultValue, 1.5f);
  EXPECT_EQ(ByName(b, "decay")->DefaultValue, 5.0f);
}

// Nine rows open the five effects sampled here, at the same positions and with the same IDs. Rows
// 2 and 3 both have ID 0 and are separated by band 1 on the second.
TEST(ExtraLibraries, CommonHeadOfEveryEffect) {
  const char* names[] = {"fx resource", "fx  trim", "fx source", "fx source right", "fx in meter",
                         "fx in meter", "name", "gang", "full safe"};
  const int ids[] = {128, 60, 0, 0, 48, 52, 255, 5, 240};
  for (int k : {151, 229, 238, 249, 255}) {
    tModuleLibrary* fx = FXLibraryOfType(k);
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(fx->Controllers[i]->Name, names[i]);
      EXPECT_EQ(fx->Controllers[i]->ControllerID, ids[i]);
    }
    EXPECT_EQ(fx->Controllers[3]->BandID, 1);
    EXPECT_EQ(fx->Controllers[1]->Units, "dB");
    EXPECT_EQ(fx->Controllers[1]->AutoFlags, 0x40);
    EXPECT_EQ(fx->Controllers[8]->SnapshotType, 2);
  }
}

TEST(ExtraLibraries, EffectRowsAndDefaults) {
  tModuleLibrary* studio = FXLibraryOfType(254);
  // Counts ID 6 to show that this effect has exactly two such rows, on bands 0 and 16; looking it
  // up without a band would give just the first.
  int sixes = 0;
  for (auto* e : studio->Controllers)
    if (e->ControllerID == 6) ++sixes;
  EXPECT_EQ(sixes, 2);
  EXPECT_EQ(Find(studio, 6, 0)->Name, "hi pass");
  EXPECT_EQ(Find(studio, 6, 16)->Name, "lo pass");
  EXPECT_EQ(Find(studio, 6, 16)->DefaultValue, 5000.0f);
  EXPECT_EQ(Find(studio, 80)->DefaultValue, 9.0f);
  EXPECT_EQ(Find(studio, 80)->DataType, dtMeter);
  EXPECT_EQ(Find(studio, 2)->Units, "S");
  EXPECT_EQ(Find(FXLibraryOfType(253), 90)->DefaultValue, 3.0f);
  EXPECT_EQ(Find(FXLibraryOfType(253), 92)->DefaultValue, 18.0f);
  EXPECT_EQ(Find(FXLibraryOfType(255), 6)->Name, "lo pass");
  EXPECT_EQ(FXLibraryOfType(255)->nControllers, 16);
  EXPECT_EQ(ByName(FXLibraryOfType(159), "lo pass")->DefaultValue, 9293.7f);
  EXPECT_EQ(ByName(FXLibraryOfType(164), "hi pass")->BandID, 1);
  EXPECT_EQ(ByName(FXLibraryOfType(152), "pre-delay")->DefaultValue, 0.0254f);
  EXPECT_EQ(ByName(FXLibraryOfType(173), "er level")->DefaultValue, -3.0f);
  EXPECT_EQ(ByName(FXLibraryOfType(174), "mod depth")->DefaultValue, 25.0f);
  EXPECT_EQ(FXLibraryOfType(175)->nControllers, 12);
  tModuleLibrary* enh = FXLibraryOfType(229);
  EXPECT_EQ(Find(enh, 7)->Name, "in/out");
  EXPECT_EQ(Find(enh, 7)->DefaultValue, 1.0f);
  EXPECT_EQ(Find(enh, 101)->SnapshotType, 0);
  EXPECT_EQ(Find(enh, 13)->DefaultValue, 2993.4f);
  tModuleLibrary* oct = FXLibraryOfType(234);
  EXPECT_EQ(Find(oct, 2, 1)->Name, "right ratio");
  EXPECT_EQ(ByName(oct, "mix")->DefaultValue, 50.0f);
  EXPECT_EQ(ByName(FXLibraryOfType(235), "detect filter")->DefaultValue, 283.79f);
  EXPECT_EQ(ByName(FXLibraryOfType(239), "splice rate")->MacroFlag, 0);
  tModuleLibrary* ch = FXLibraryOfType(249);
  EXPECT_EQ(ch->nControllers, 24);
  EXPECT_EQ(ByName(ch, "filter type")->DefaultValue, 5.0f);
  EXPECT_EQ(ByName(ch, "filter type")->DataType, dtSwitch);
  EXPECT_EQ(ByName(ch, "mod phase")->DefaultValue, 180.0f);
  EXPECT_EQ(ByName(FXLibraryOfType(246), "filter freq")->DefaultValue, 20000.0f);
}

// Covers the remaining module lists. Controllers holds row pointers, so comparing the lists of
// types 27 and 7 proves that they share the same rows in the same order, and an edit to an input
// filter row also changes the Pellark filters.
TEST(ExtraLibraries, PellarkExternalSoftTransport) {
  tModuleLibrary* pre = ModuleControllerLibrary(26, 0);
  EXPECT_EQ(Find(pre, 26)->DefaultValue, 11.0f);
  EXPECT_EQ(Find(pre, 225)->Name, "Pellark position");
  EXPECT_EQ(Find(pre, 225)->AutoFlags, 0x00);
  EXPECT_EQ(Find(pre, 60)->DefaultValue, -6.0f);
  EXPECT_EQ(Find(pre, 241)->SnapshotType, 2);
  // The Pellark filters are the input filters' own rows.
  EXPECT_EQ(ModuleControllerLibrary(27, 0)->Controllers, ModuleControllerLibrary(7, 0)->Controllers);
  tModuleLibrary* eq = ModuleControllerLibrary(28, 0);
  EXPECT_EQ(Find(eq, 5, 2)->DefaultValue, 300.0f);
  EXPECT_EQ(Find(eq, 7, 3)->Name, "eq gain 4");
  // Gain and ID 6 on the same band have different gang flags, 3 and 2.
  EXPECT_EQ(Find(eq, 7, 3)->GangFlag, 3);
  EXPECT_EQ(Find(eq, 6, 3)->GangFlag, 2);
  tModuleLibrary* comp = ModuleControllerLibrary(29, 0);
  EXPECT_EQ(comp->Controllers.back()->Name, "GR meter 1");
  EXPECT_EQ(Find(comp, 5, 1)->MacroFlag, 0);
  EXPECT_EQ(Find(comp, 71)->GangFlag, 3);
  EXPECT_EQ(Find(comp, 74)->GangFlag, 2);
  tModuleLibrary* gate = ModuleControllerLibrary(30, 0);
  EXPECT_EQ(Find(gate, 13)->GangFlag, 255);
  EXPECT_EQ(Find(gate, 22)->DataType, dtRoute);
  tModuleLibrary* ext = ModuleControllerLibrary(19, 0);
  EXPECT_EQ(Find(ext, 10)->DefaultValue, 0.5f);
  EXPECT_EQ(Find(ext, 20)->Name, "rotary F");
  EXPECT_EQ(Find(ext, 20)->DefaultValue, 0.5f);
  EXPECT_EQ(Find(ext, 12)->DefaultValue, 0.0f);
  EXPECT_EQ(Find(ext, 29)->Name, "button J");
  EXPECT_EQ(Find(ext, 28)->AutoFlags, 0x60);
  tModuleLibrary* soft = ModuleControllerLibrary(20, 0);
  // The band is given since "Sets" is the row of ID 239 on band 1, and a search without it would
  // take the first row with that ID.
  EXPECT_EQ(Find(soft, 239, 1)->Name, "Sets");
  EXPECT_EQ(Find(soft, 253)->DataType, dtText);
  EXPECT_EQ(Find(soft, 223)->SnapshotType, 2);
  EXPECT_EQ(Find(soft, 252)->SnapshotType, 0);
  tModuleLibrary* tr = ModuleControllerLibrary(253, 0);
  EXPECT_EQ(tr->Controllers[0]->Name, "stop");
  EXPECT_EQ(tr->Controllers[0]->DefaultValue, 1.0f);
  EXPECT_EQ(Find(tr, 14)->Name, "locate 5");
  EXPECT_EQ(tr->Controllers.back()->Name, "shuttlewheel");
  EXPECT_EQ(tr->Controllers.back()->MacroFlag, 0);
}

}  // namespace
