// Channel groups: channel IDs, the stored block and its conversions, the
// master group, default rotaries and the module scopes by type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/lib/Exceptions.h"
#include "core/lib/ObjectIDs.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "support/ConsoleFixture.h"

using consoletest::ConsoleWorld;

namespace {

// Checks channel groups on consoles built by the shared fixture, either empty ones or ones filled
// from a console record. Groups are created, added, stored to bytes and loaded back, and their
// IDs, names, scopes and rotary rows are compared. The loader takes the file version and console
// type from the globals SessionFileVersion and SessionFileConsoleType, so a test that depends on
// them sets them before LoadBytes. Groups that were added are left to the console, while those
// that come from LoadGroup or were not added are deleted by the test.
class GroupTest : public ConsoleWorld {
protected:
  // A console with nothing but what the test adds.
  tConsole* Empty() {
    // A default record may still yield groups, so the loop takes the first one away until none is
    // left. Tests can then add a group of a given type without meeting one the build has made.
    Build(tConsoleRec());
    while (TheConsole->Count() > 0) TheConsole->FreeItem(TheConsole->Group(0));
    return TheConsole;
  }
};

// A channel ID is the group type times 256 plus a channel number. With the string {3, 7} a group
// of type 16 gets 4099 and 4103; with an empty string the numbers count from 0, so the third
// channel of type 10 is 2562.
TEST_F(GroupTest, ChannelIDsFromTheIDsStringOrCounted) {
  tConsole* c = Empty();
  auto* g = tGroup::Create(c, 16, 2, std::string{3, 7}, "");
  c->Add(g);
  ASSERT_EQ(g->Count(), 2);
  EXPECT_EQ(g->Channel(0)->ID(), 16 * 256 + 3);
  EXPECT_EQ(g->Channel(1)->ID(), 16 * 256 + 7);
  EXPECT_EQ(g->FindChannelIndex(16 * 256 + 7), 1);
  // Number 4 lies between the two IDs but belongs to no channel, so the search has to match
  // exactly and answer -1.
  EXPECT_EQ(g->FindChannelIndex(16 * 256 + 4), -1);
  auto* h = tGroup::Create(c, 10, 3, "", "");
  c->Add(h);
  EXPECT_EQ(h->Channel(2)->ID(), 10 * 256 + 2);
  EXPECT_EQ(h->Channel(2)->StereoMode(), 1);
  EXPECT_EQ(h->Name, "Control Groups");
  EXPECT_EQ(h->RepeatsPerBar, 4);
  EXPECT_EQ(h->AutoChannel, -1);
  EXPECT_TRUE(h->GlobalControllerRecallScope.all());
  EXPECT_TRUE(h->GlobalControllerUpdateScope.all());
}

TEST_F(GroupTest, DefaultModuleScopesByType) {
  tConsole* c = Empty();
  struct Case {
    int Type;
    uint32_t Scope;
  };
  // In creation order: the socket groups copy the scope of the local IO
  // group of their direction once it exists.
  const Case cases[] = {{1, 0x7C4873BE}, {2, 0},          {5, 0x7C405BB0}, {6, 0x7C485BBC},
                        {7, 0x7C485BBC}, {10, 0x10000},   {13, 0x100000},  {14, 0x200000},
                        {15, 0x42},      {16, 0x7C405BB0}, {17, 0x8000},    {18, 0x10000},
                        {20, 0x30},      {21, 0},         {24, 0x80000000u}, {27, 0},
                        {29, 0},         {79, 0x40000},   {28, 0},         {78, 0x40000}};
  for (const Case& k : cases) {
    auto* g = tGroup::Create(c, k.Type, 0, "", "");
    // Each group joins the console before the next is created, so later groups can find the ones
    // they copy from.
    c->Add(g);
    EXPECT_EQ(g->GlobalModuleRecallScope, k.Scope) << "type " << k.Type;
    EXPECT_EQ(g->GlobalModuleUpdateScope, k.Scope) << "type " << k.Type;
  }
  // Two values that differ from each other and from the defaults show which source is used: type
  // 40 copies from 28, type 90 from 78.
  tConsole::FindGroup(28)->GlobalModuleRecallScope = 0x1234;
  tConsole::FindGroup(78)->GlobalModuleRecallScope = 0x5678;
  auto* in = tGroup::Create(c, 40, 0, "", "");
  auto* out = tGroup::Create(c, 90, 0, "", "");
  EXPECT_EQ(in->GlobalModuleRecallScope, 0x1234u);
  EXPECT_EQ(out->GlobalModuleRecallScope, 0x5678u);
  // These two were not added to the console, so the test still owns them.
  delete in;
  delete out;
}

// The section is a two-byte length, low byte first, the 108-byte block and four zero bytes for no
// channels: 114 bytes in all.
TEST_F(GroupTest, StoredBlockIs108BytesWithTheNameAsAShortString) {
  tConsole* c = Empty();
  auto* g = tGroup::Create(c, 5, 0, "", "");
  c->Add(g);
  g->GlobalModuleRecallScope = 0x11223344;
  g->GlobalModuleUpdateScope = 0x55667788;
  g->GlobalControllerRecallScope.reset();
  // A single set bit shows the byte and bit order of the set: parameter 9 is bit 1 of the second
  // byte, so byte 41 + 1 = 42 holds 0x02.
  g->GlobalControllerRecallScope.set(9);
  g->OverviewOptions = 0xA1;
  g->DelayUnits = 2;
  const auto b = StoreBytes([&](tKXStream& s) { g->Store(s); });
  ASSERT_EQ(b.size(), 2u + 108u + 4u);
  EXPECT_EQ(b[0] | b[1] << 8, 108);
  const uint8_t* blk = b.data() + 2;
  EXPECT_EQ(blk[0], 5);
  EXPECT_EQ(blk[1], 11);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(blk + 2), 11), "Aux Outputs");
  // The name field has its length at byte 1 and room for 31 characters up to byte 32. What the 11
  // characters leave over must be zero, not leftover memory.
  for (int i = 13; i < 33; ++i) EXPECT_EQ(blk[i], 0) << "name byte " << i;
  // Scopes are stored low byte first, so 0x11223344 begins with 0x44 at byte 33 and ends with 0x11
  // at byte 36.
  EXPECT_EQ(blk[33], 0x44);
  EXPECT_EQ(blk[36], 0x11);
  EXPECT_EQ(blk[37], 0x88);
  EXPECT_EQ(blk[41], 0x00);
  EXPECT_EQ(blk[42], 0x02);  // parameter 9
  // The recall set takes 32 bytes from 41, so the update set starts at 73. It was left full, hence
  // 0xFF.
  EXPECT_EQ(blk[73], 0xFF);
  EXPECT_EQ(blk[105], 0xA1);
  EXPECT_EQ(blk[106], 2);
  EXPECT_EQ(blk[107], 4);
  EXPECT_EQ(std::vector<uint8_t>(b.end() - 4, b.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// A group block as sessions before version 900 stored it: a 16-byte name,
// the rest 16 bytes further down.
std::vector<uint8_t> OldGroupSection(uint8_t OldType) {
  // The length is 108 here too: the old layout differs in where the fields lie, not in the size of
  // the block.
  std::vector<uint8_t> b = {108, 0};
  std::vector<uint8_t> blk(108, 0);
  blk[0] = OldType;
  blk[1] = 3;
  std::memcpy(&blk[2], "Old", 3);
  // The module recall scope where it lay then (byte 17).
  blk[17] = 0x01;
  blk[18] = 0x02;
  blk[19] = 0x03;
  blk[20] = 0x04;
  // Bytes 105 and 106 of the present block, less the 16 bytes of the shift.
  blk[89] = 0x03;  // OverviewOptions, then DelayUnits
  blk[90] = 0x01;
  b.insert(b.end(), blk.begin(), blk.end());
  for (int i = 0; i < 4; ++i) b.push_back(0);  // no channels
  return b;
}

// The scope read from bytes 17 to 20 has bit 26 set through its top byte 0x04. As bit 11 is clear,
// the conversion clears bit 26, which turns 0x04030201 into 0x00030201. The old type 3 becomes 5.
TEST_F(GroupTest, BlocksBefore900ConvertTheTypeAndMoveTheScopesUp) {
  Empty();
  SessionFileVersion = 899;
  tGroup* g = nullptr;
  LoadBytes(OldGroupSection(3), [&](tKXStream& s) { g = tGroup::LoadGroup(s); });
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->ID, 5);
  EXPECT_EQ(g->Name, "Old");  // kept: the name is only rebuilt before version 33
  EXPECT_EQ(g->OverviewOptions, 3);
  EXPECT_EQ(g->DelayUnits, 1);
  EXPECT_EQ(g->RepeatsPerBar, 4);
  // 0x04030201 with the Vorne bits set from the older ones (aux outputs:
  // 26 from 11, 27 from 7, 28 from 4, 29 and 30 from 5): all clear here.
  EXPECT_EQ(g->GlobalModuleRecallScope, 0x00030201u);
  delete g;
}

TEST_F(GroupTest, VeryOldBlocksGetTheirNameAndFullControllerScopes) {
  Empty();
  // Below 33 the stored name is not kept: "Old" gives way to the name of the converted type, here
  // 2 turned into 12.
  SessionFileVersion = 31;
  tGroup* g = nullptr;
  LoadBytes(OldGroupSection(2), [&](tKXStream& s) { g = tGroup::LoadGroup(s); });
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->ID, 12);
  EXPECT_EQ(g->Name, "Talkback Input");
  // The section holds zeros where the controller scopes lie, so a full set can come only from the
  // loader.
  EXPECT_TRUE(g->GlobalControllerRecallScope.all());
  delete g;
}

TEST_F(GroupTest, VorneScopeBitsFollowTheStandardOnesUnlessTheFileIsNew) {
  tConsole* c = Empty();
  auto* in = tGroup::Create(c, 1, 0, "", "");
  c->Add(in);
  // Bit 27 is set although the conversion does not yield it for these bits. It must vanish in the
  // converted result and stay in the unconverted one, so the two cannot be confused.
  in->GlobalModuleRecallScope = (1u << 1) | (1u << 5) | (1u << 27);
  const auto b = StoreBytes([&](tKXStream& s) { in->Store(s); });
  const uint32_t converted = (1u << 1) | (1u << 5) | (1u << 26) | (1u << 29) | (1u << 30);
  struct Case {
    uint16_t Version;
    uint8_t ConsoleType;
    uint32_t Scope;
  };
  // Either an old version or console type 22 is enough for the conversion; just the last case,
  // 1200 with type 24, keeps the stored bits.
  for (const Case& k : {Case{1099, 24, converted}, Case{1200, 22, converted},
                        Case{1200, 24, in->GlobalModuleRecallScope}}) {
    // The same bytes are loaded each time, so these two globals alone make the results differ.
    SessionFileVersion = k.Version;
    SessionFileConsoleType = k.ConsoleType;
    tGroup* g = nullptr;
    LoadBytes(b, [&](tKXStream& s) { g = tGroup::LoadGroup(s); });
    EXPECT_EQ(g->GlobalModuleRecallScope, k.Scope) << k.Version << " type " << int(k.ConsoleType);
    delete g;
  }
}

TEST_F(GroupTest, SocketGroupsLoadWithFullControllerScopes) {
  tConsole* c = Empty();
  auto* g = tGroup::Create(c, 27, 0, "", "");
  c->Add(g);
  // Both scopes are stored with values a loaded socket group must not have: an empty set has to
  // come back full, and 0xFF as 0.
  g->GlobalControllerRecallScope.reset();
  g->GlobalModuleRecallScope = 0xFF;
  const auto b = StoreBytes([&](tKXStream& s) { g->Store(s); });
  tGroup* back = nullptr;
  LoadBytes(b, [&](tKXStream& s) { back = tGroup::LoadGroup(s); });
  EXPECT_TRUE(back->GlobalControllerRecallScope.all());
  EXPECT_EQ(back->GlobalModuleRecallScope, 0u);
  delete back;
}

TEST_F(GroupTest, MasterWithItsDefaultTitleIsRenamedAUserTitleStays) {
  tConsoleRec rec;
  // The string gives each group its width. Index 4 is the first of the two six-wide groups and
  // becomes the master; index 5 keeps its counted title, "Grp 6".
  Build(rec, "", "", "", "", "", "", std::string{1, 1, 2, 2, 6, 6}, "");
  tGroup* groups = tConsole::FindGroup(6);
  EXPECT_EQ(ConsoleRec.MasterGroupID, 4);
  EXPECT_EQ(groups->Channel(4)->Title(), "Master");
  EXPECT_EQ(groups->Channel(5)->Title(), "Grp 6");
  // The legs of the 5.1 master carry the leg names.
  std::vector<std::string> legs;
  // The other five legs are channels of their own with consecutive IDs from BussID on. Together
  // with the master channel they make the six signals.
  for (int k = 0; k < 5; ++k)
    legs.push_back(TheConsole->FindChannelID(uint16_t(groups->Channel(4)->DataRec.BussID + k))->Title());
  EXPECT_EQ(legs, (std::vector<std::string>{"Master C", "Master R", "Master Sl", "Master Sr", "Master LFE"}));

  groups->Channel(4)->DataRec.Title = "Main";
  // 255 replaces the index found by the build, so the 4 checked below must come from a new search.
  // That search has to succeed although the title is no longer a default one.
  ConsoleRec.MasterGroupID = 255;
  groups->SetMasterGroupID();
  EXPECT_EQ(ConsoleRec.MasterGroupID, 4);
  EXPECT_EQ(groups->Channel(4)->Title(), "Main");
}

TEST_F(GroupTest, BankRotariesOfAnInputStripOnAStereoConsole) {
  tConsoleRec rec;
  // The index is the width less one: two mono inputs, two mono auxes and two stereo groups.
  rec.nInputs[0] = 2;
  rec.nAuxes[0] = 2;
  rec.nGroups[1] = 2;
  Build(rec, "", std::string{4, 9});
  tChannelBankRec bank;
  // Strips count from 1 and the arrays from 0, so strip 3 fills entry 2. The aux numbers 4 and 9
  // go into the bits from 16 up, giving 0x00040201 and 0x00090201.
  tConsole::FindGroup(1)->SetBankDefaultRotaries(bank, 3);
  EXPECT_EQ(bank.LockedRows[2], 4);
  EXPECT_EQ(bank.LockedRowIDs[2], (std::array<int32_t, 4>{0x0186, 0x0201 + 4 * 65536, 0x0D23, 0x0201 + 9 * 65536}));
  EXPECT_EQ(bank.LockedRowIDs[0], (std::array<int32_t, 4>{}));  // other strips untouched

  tConsole::FindGroup(6)->SetBankDefaultRotaries(bank, 1);
  EXPECT_EQ(bank.LockedRowIDs[0], (std::array<int32_t, 4>{0x0B01, 0x0539, 0x3050E, 0x0509}));
  EXPECT_EQ(bank.LockedRows[0], 0);
  tConsole::FindGroup(12)->SetBankDefaultRotaries(bank, 2);
  EXPECT_EQ(bank.LockedRowIDs[1], (std::array<int32_t, 4>{}));
}

TEST_F(GroupTest, BankRotariesFollowTheWidestGroup) {
  struct Case {
    int Width;
    std::array<int32_t, 4> Rows;
    uint8_t View;
  };
  for (const Case& k : {Case{4, {0x0186, 0x0D16, 0x0D23, 0x0201}, 6},
                        Case{6, {0x0186, 0x0D16, 0x0D23, 0x0D17}, 14}}) {
    // Each case needs a fresh world, or the groups of the case before could still decide the
    // widest width.
    consoletest::ResetConsoleWorld();
    tConsoleRec rec;
    rec.nInputs[0] = 1;
    rec.nGroups[size_t(k.Width - 1)] = 1;
    Build(rec);
    tChannelBankRec bank;
    tConsole::FindGroup(1)->SetBankDefaultRotaries(bank, 12);
    EXPECT_EQ(bank.LockedRowIDs[11], k.Rows) << "width " << k.Width;  // no aux: band 0
    EXPECT_EQ(bank.LockedRows[11], k.View);
  }
}

TEST_F(GroupTest, StereoChannelsGetTheirDynamicsLink) {
  tConsoleRec rec;
  rec.nGroups[1] = 1;
  Build(rec);
  tChannel* grp = tConsole::FindGroup(6)->Channel(0);
  // The control is addressed by the low byte of the channel ID, since the type is passed
  // separately as 6.
  tController* link = grp->FindController(tControlID(20, 5, 0, uint8_t(grp->ID()), 6));
  if (!link) GTEST_SKIP() << "the dynamics library has no link control";
  // The link holds an ID as raw bits, not a number: a BussID of 0x0605 would be stored as
  // 0x06050000. It is therefore compared as an integer.
  EXPECT_EQ(FloatBits(link->NextValue), int32_t(uint32_t(grp->DataRec.BussID) << 16));
}

}  // namespace
