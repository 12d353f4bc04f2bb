// Fader banks: the default banks of a new console with their names and
// placement, the stored records and their conversions, clearing and reuse,
// strip stepping, and the relative changes list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lib/ObjectIDs.h"
#include "core/model/ConsoleRoutines.h"
#include "support/ConsoleFixture.h"

using consoletest::ConsoleWorld;

namespace {

class BankTest : public ConsoleWorld {
protected:
  // Both ends are included. Bank() returns nullptr outside the list, so the range must lie within
  // the banks that exist.
  static std::vector<std::string> Names(int From, int To) {
    std::vector<std::string> v;
    for (int i = From; i <= To; ++i) v.push_back(ChannelBanks->Bank(i)->Name);
    return v;
  }
  // Stops at the last fixed bank, which leaves out the hidden copies stored behind it.
  static std::vector<std::string> VisibleNames() {
    std::vector<std::string> v;
    for (int i = 0; i <= ChannelBanks->LastFixedBankIndex; ++i) v.push_back(ChannelBanks->Bank(i)->Name);
    return v;
  }
  // Layers count from 0 but slots from 1. The result is a bank index, or -1 for a free slot.
  static int16_t Slot(int Section, int Layer, int SlotNo) {
    return ConsoleLayout.Section(Section).BankSlots[size_t(Layer)][size_t(SlotNo - 1)];
  }
};

TEST_F(BankTest, InputBanksAreNamedByTheirChannelRange) {
  struct Case {
    int Inputs;
    std::vector<std::string> Names;
  };
  // A bank holds 12 channels and the last one takes the rest: 40 inputs leave 4 for the fourth
  // bank. A single channel is named without a range, and the range that reaches 100 goes without
  // the "Ch" in front.
  const Case cases[] = {
      {40, {"Ch 1-12", "Ch 13-24", "Ch 25-36", "Ch 37-40"}},
      {13, {"Ch 1-12", "Ch 13"}},
      {12, {"Ch 1-12"}},
      {100, {"Ch 1-12", "Ch 13-24", "Ch 25-36", "Ch 37-48", "Ch 49-60", "Ch 61-72", "Ch 73-84", "Ch 85-96",
             "97-100"}},
  };
  for (const Case& c : cases) {
    // Build keeps banks that already exist, so each case has to start from a fresh world to get
    // names for its own input count.
    consoletest::ResetConsoleWorld();
    tConsoleRec rec;
    rec.nInputs[0] = uint16_t(c.Inputs);
    Build(rec);
    EXPECT_EQ(Names(0, int(c.Names.size()) - 1), c.Names) << c.Inputs << " inputs";
    const tChannelBankRec* first = ChannelBanks->Bank(0);
    EXPECT_EQ(first->SubName, "Input Channels");
    EXPECT_EQ(first->LCDColour, 0xFFCDC6u);
    EXPECT_EQ(first->ChannelIDs[0], 0x0100);
    // A channel ID has the group in its upper byte and the index from 0 in its lower byte, so the
    // twelfth input is 0x0100 + 11 = 0x010B.
    EXPECT_EQ(first->ChannelIDs[11], c.Inputs >= 12 ? 0x010B : 0);
  }
}

TEST_F(BankTest, TypicalConsoleGetsItsBanksInGroupOrder) {
  tConsoleRec rec;
  rec.nInputs[0] = 48;
  rec.nAuxes[0] = 8;
  rec.nGroups[1] = 4;
  rec.nMatrixOutputs = 14;
  rec.nControlGroups = 12;
  Build(rec);
  // 48 inputs fill four banks and 14 matrix outputs need two, 12 and 2. With one bank each for
  // auxes, groups, control groups and talkback, the visible ones are 0 to 9.
  EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"Ch 1-12", "Ch 13-24", "Ch 25-36", "Ch 37-48", "Aux 1-8",
                                                      "Grp 1-4", "Matrix 1-12", "Matrix 13-14", "CG 1-12",
                                                      "TB In"}));
  const tChannelBankRec* tb = ChannelBanks->Bank(9);
  EXPECT_EQ(tb->SubName, "Talkback Input");
  EXPECT_EQ(tb->LCDColour, 0xFFCD79u);
  EXPECT_EQ(tb->ChannelIDs[0], 0x0C00);
  EXPECT_EQ(tb->ChannelIDs[1], 0);
  const tChannelBankRec* aux = ChannelBanks->Bank(4);
  EXPECT_EQ(aux->LockedRowIDs[0], (std::array<int32_t, 4>{0x0B01, 0x0539, 0x3050E, 0x0509}));
  EXPECT_EQ(aux->ChannelIDs[7], 0x0507);
  EXPECT_EQ(aux->ChannelIDs[8], 0);
  EXPECT_EQ(aux->LCDColour, 0xE75AAEu);
  // Input strips: a stereo console gives view 4 with the sends of the first
  // two auxes.
  EXPECT_EQ(ChannelBanks->Bank(0)->LockedRows[5], 4);
  EXPECT_EQ(ChannelBanks->Bank(0)->LockedRowIDs[5][3], 0x0201 + 1 * 65536);

  // Input banks alternate between fader sections 1 and 2, slot by slot.
  EXPECT_EQ(Slot(1, 0, 1), 0);
  EXPECT_EQ(Slot(2, 0, 1), 1);
  EXPECT_EQ(Slot(1, 0, 2), 2);
  EXPECT_EQ(Slot(2, 0, 2), 3);
  // The other banks fill slots 1 to 4 of the master section, layer by layer.
  EXPECT_EQ(Slot(3, 0, 1), 4);
  EXPECT_EQ(Slot(3, 0, 4), 7);
  EXPECT_EQ(Slot(3, 0, 5), -1);
  EXPECT_EQ(Slot(3, 1, 1), 8);
  EXPECT_EQ(Slot(3, 1, 2), 9);
  EXPECT_EQ(Slot(3, 1, 3), -1);
  // The hidden copies (auxes, groups, matrix, control groups, talkback)
  // take the next free fader slots.
  ASSERT_EQ(ChannelBanks->Count(), 16);
  // Banks 4 to 9 are copied as 10 to 15. The inputs hold slots 1 and 2 of both fader sections, so
  // the copies start at slot 3 and alternate like the inputs did, ending with 15 in section 2,
  // slot 5. That fills layer 0 exactly and leaves layer 1 free.
  EXPECT_EQ(Slot(1, 0, 3), 10);
  EXPECT_EQ(Slot(2, 0, 3), 11);
  EXPECT_EQ(Slot(1, 0, 4), 12);
  EXPECT_EQ(Slot(2, 0, 5), 15);
  EXPECT_EQ(Slot(1, 1, 1), -1);
  for (int i = 10; i < 16; ++i) {
    EXPECT_EQ(ChannelBanks->Bank(i)->OverviewVisible, 0) << i;
    EXPECT_EQ(ChannelBanks->Bank(i)->OverviewPosition, (std::array<int32_t, 2>{-1, -1}));
  }
  EXPECT_EQ(ChannelBanks->Bank(10)->Name, "Aux 1-8");
  EXPECT_EQ(ChannelBanks->Bank(15)->Name, "TB In");
  // The master fader channels are set from the new layout.
  tConsoleLayoutRec expected = ConsoleLayout;
  // The routine works on a copy, so ConsoleLayout still holds what Build put there and the two can
  // be compared.
  SetDefaultMasterFaderChannels(expected);
  EXPECT_EQ(ConsoleLayout.MasterFaderChannelIDs, expected.MasterFaderChannelIDs);
}

TEST_F(BankTest, HorizontalOrderFillsSectionOneFirst) {
  // The order is read while the banks are placed, so it has to be set before Build. The 84 inputs
  // make banks 0 to 6: five go to section 1 and the other two to section 2.
  SurfaceLayoutSettings.HorizontalBankOrder = true;
  tConsoleRec rec;
  rec.nInputs[0] = 12 * 7;
  Build(rec);
  for (int s = 1; s <= 5; ++s) EXPECT_EQ(Slot(1, 0, s), s - 1);
  EXPECT_EQ(Slot(2, 0, 1), 5);
  EXPECT_EQ(Slot(2, 0, 2), 6);
  // Bank 7 (TB In) is on the master section; its hidden copy takes the
  // next free fader slot.
  EXPECT_EQ(Slot(3, 0, 1), 7);
  EXPECT_EQ(Slot(2, 0, 3), 8);
  EXPECT_EQ(ChannelBanks->Bank(8)->Name, "TB In");
}

TEST_F(BankTest, OverviewTilesFillRowsOfSixThenStop) {
  tConsoleRec rec;
  // 384 inputs make banks 0 to 31, the talkback bank is 32 and its hidden copy 33, which is more
  // than both the overview and the fader layers can take.
  rec.nInputs[0] = 12 * 32;
  Build(rec);
  const tChannelBankRec* b0 = ChannelBanks->Bank(0);
  EXPECT_EQ(b0->OverviewVisible, 1);
  EXPECT_EQ(b0->OverviewPosition, (std::array<int32_t, 2>{1, 2}));
  // Tiles are 170 apart across and 250 down: the sixth is at 1 + 5 * 170 = 851, and the seventh
  // starts the next row at 2 + 250 = 252.
  EXPECT_EQ(ChannelBanks->Bank(5)->OverviewPosition, (std::array<int32_t, 2>{851, 2}));
  EXPECT_EQ(ChannelBanks->Bank(6)->OverviewPosition, (std::array<int32_t, 2>{1, 252}));
  EXPECT_EQ(ChannelBanks->Bank(17)->OverviewPosition, (std::array<int32_t, 2>{851, 502}));
  // A fourth row does not fit 768 pixels.
  EXPECT_EQ(ChannelBanks->Bank(18)->OverviewVisible, 0);
  EXPECT_EQ(ChannelBanks->Bank(18)->OverviewPosition, (std::array<int32_t, 2>{-1, -1}));
  // Placement stops past the highest layer: 3 layers of 10 slots.
  EXPECT_EQ(Slot(2, 2, 5), 29);
  // Banks 0 to 29 use up the 30 fader slots, so 30, 31 and the copy 33 find no place. Bank 32 is
  // left out of the loop because it goes to the master section.
  int section, layer, slot;
  for (int bank : {30, 31, 33}) EXPECT_FALSE(FindChannelInBanks(bank, section, layer, slot)) << bank;
}

TEST_F(BankTest, OutputBanksStartANewOverviewRowPastTheMiddle) {
  tConsoleRec rec;
  // Only five of the six places in the row are taken. An input bank would still get the one at x =
  // 851, as bank 5 does in the test above, but an output bank does not.
  rec.nInputs[0] = 12 * 5;
  rec.nAuxes[0] = 4;
  Build(rec);
  // Five input tiles end at x = 681 + 170: the aux bank goes to a new row.
  EXPECT_EQ(ChannelBanks->Bank(5)->OverviewPosition, (std::array<int32_t, 2>{1, 252}));
}

TEST_F(BankTest, StoreLoadStoreGivesTheSameBytes) {
  tConsoleRec rec;
  rec.nInputs[0] = 30;
  rec.nAuxes[1] = 3;
  Build(rec);
  // These values differ from what Build sets, so a load that merely made default banks again would
  // be noticed.
  ChannelBanks->Bank(1)->AssignedSend = -3;
  ChannelBanks->Bank(1)->ChannelViewOptions[4] = 9;
  ChannelBanks->Bank(2)->ViewOptions = 7;
  ChannelBanks->Bank(2)->BankLocked = 1;
  const auto first = StoreBytes([](tKXStream& s) { ChannelBanks->Store(s); });
  // A count of 4 bytes comes first and then 361 bytes per bank, so the first record begins at byte
  // 4 with its size, low byte first.
  ASSERT_EQ(first.size(), 4u + size_t(ChannelBanks->Count()) * 361u);
  // Each record is whole, its size first.
  EXPECT_EQ(first[4] | first[5] << 8, 361);
  EXPECT_EQ(first[6] | first[7] << 8, 0);  // key

  const int count = ChannelBanks->Count();
  // The list is replaced by an empty one, so what is checked below can only come from the stored
  // bytes.
  delete ChannelBanks;
  ChannelBanks = new tChannelBanks;
  LoadBytes(first, [](tKXStream& s) { ChannelBanks->Load(s); });
  ASSERT_EQ(ChannelBanks->Count(), count);
  EXPECT_EQ(ChannelBanks->Bank(1)->AssignedSend, -3);
  EXPECT_EQ(ChannelBanks->Bank(1)->ChannelViewOptions[4], 9);
  EXPECT_EQ(ChannelBanks->Bank(0)->Name, "Ch 1-12");
  // Storing again also covers the fields that are not compared one by one above.
  const auto second = StoreBytes([](tKXStream& s) { ChannelBanks->Store(s); });
  EXPECT_EQ(second, first);
}

TEST_F(BankTest, RecordLayoutPinsTheOffsets) {
  // Where a field is an array its last element is set, since the offset of that element fixes both
  // the start and the length: ChannelIDs[11] at 57 means the array starts at 57 - 11 * 2 = 35. A
  // moved offset would make stored sessions unreadable.
  tChannelBankRec r;
  r.Key = 0x0102;
  r.Name = "Name longer than fifteen";
  r.AssignedStrip = 0x33;
  r.OverviewPosition = {0x11223344, -1};
  r.ChannelIDs[11] = 0xBEEF;
  r.LockedRowIDs[11][3] = 0x0A0B0C0D;
  r.LockedRows[11] = 0x44;
  r.SubName = "Sub";
  r.LCDColour = 0xAABBCCDD;
  r.BankLocked = 0x55;
  r.AssignedSendCol[11] = 0x66;
  r.ViewOptions = 0x77;
  r.ChannelViewOptions[11] = 0x88;
  const auto b = r.ToBytes();
  EXPECT_EQ(b[0] | b[1] << 8, 361);
  EXPECT_EQ(b[2], 0x02);
  EXPECT_EQ(b[4], 15);  // cut to 15 characters
  EXPECT_EQ(std::string(b.begin() + 5, b.begin() + 20), "Name longer tha");
  EXPECT_EQ(b[20], 0x33);
  EXPECT_EQ(b[26], 0x44);
  EXPECT_EQ(b[30], 0xFF);
  EXPECT_EQ(b[57] | b[58] << 8, 0xBEEF);
  // Twelve references of 4 bytes each keep their place in the record but are written as zeros, as
  // a form's address has no meaning in a stored session.
  for (int i = 59; i < 107; ++i) EXPECT_EQ(b[size_t(i)], 0) << "form reference byte " << i;
  // Element [11][3] is number 47 of the row IDs, so it sits at 107 + 47 * 4 = 295, low byte first.
  EXPECT_EQ(b[295], 0x0D);
  EXPECT_EQ(b[298], 0x0A);
  EXPECT_EQ(b[310], 0x44);
  // Texts begin with their length. This field takes 16 bytes up to byte 326 however short the text
  // is, which puts the colour at 327.
  EXPECT_EQ(b[311], 3);
  EXPECT_EQ(b[327], 0xDD);
  EXPECT_EQ(b[331], 0x55);
  EXPECT_EQ(b[343], 0x66);
  for (int i = 344; i < 348; ++i) EXPECT_EQ(b[size_t(i)], 0);
  EXPECT_EQ(b[348], 0x77);
  EXPECT_EQ(b[360], 0x88);
  const tChannelBankRec back = tChannelBankRec::FromBytes(b);
  // The bytes are compared and not the records, because Name has been cut to 15 characters on the
  // way and no longer equals the one in r.
  EXPECT_EQ(back.ToBytes(), b);
}

// A bank list of one record as older sessions stored it.
std::vector<uint8_t> OneRecordList(std::vector<uint8_t> Record) {
  std::vector<uint8_t> b;
  b.reserve(4 + Record.size());
  // The count 1 is written as a 4-byte number, low byte first, by padding with zeros.
  b.push_back(1);
  b.resize(4, 0);
  b.insert(b.end(), Record.begin(), Record.end());
  return b;
}

TEST_F(BankTest, ShortRecordsGetDefaultsByTheirChannelTypes) {
  tChannelBankRec r;
  r.Name = "Old";
  r.AssignedSend = 5;
  r.OverviewPosition = {30, 40};
  // The strips cover the cases the defaults tell apart: an input, types 5 and 12 that share one
  // set of rows, type 13 with its own, an ID above 0x10FF and an empty strip.
  r.ChannelIDs = {0x0103, 0x0501, 0x0D02, 0x1100, 0, 0x0C00};
  r.LockedRows.fill(99);
  auto full = r.ToBytes();
  std::vector<uint8_t> rec(full.begin(), full.begin() + 340);
  // The record states its own length, so the size bytes have to match the cut: 340 is 1 * 256 +
  // 84. Left at 361, they would claim 21 bytes that are not there.
  rec[0] = 340 & 0xFF;
  rec[1] = 340 >> 8;
  ChannelBanks = new tChannelBanks;
  LoadBytes(OneRecordList(rec), [](tKXStream& s) { ChannelBanks->Load(s); });
  ASSERT_EQ(ChannelBanks->Count(), 1);
  const tChannelBankRec* b = ChannelBanks->Bank(0);
  EXPECT_EQ(b->Size, 361);
  EXPECT_EQ(b->Name, "Old");
  // Of the stored values the name survives, while the send 5, the position 30, 40 and the locked
  // rows 99 give way to defaults.
  EXPECT_EQ(b->AssignedSend, 0);
  EXPECT_EQ(b->OverviewPosition, (std::array<int32_t, 2>{-1, -1}));
  EXPECT_EQ(b->LockedRows[0], 8);
  EXPECT_EQ(b->LockedRowIDs[0], (std::array<int32_t, 4>{0x0186, 0x0201, 0x10201, 0x0D23}));
  EXPECT_EQ(b->LockedRows[1], 0);
  EXPECT_EQ(b->LockedRowIDs[1], (std::array<int32_t, 4>{0x0B01, 0x050E, 0x0509, 0x3050E}));
  EXPECT_EQ(b->LockedRowIDs[2], (std::array<int32_t, 4>{0, 0x140A, 0x140C, 0x140E}));
  EXPECT_EQ(b->LockedRowIDs[3], (std::array<int32_t, 4>{}));  // above 0x10FF
  EXPECT_EQ(b->LockedRowIDs[4], (std::array<int32_t, 4>{}));  // empty strip
  EXPECT_EQ(b->LockedRowIDs[5], (std::array<int32_t, 4>{0x0B01, 0x050E, 0x0509, 0x3050E}));
  EXPECT_EQ(b->SubName, "Input Channels");
  EXPECT_EQ(b->LCDColour, 0xFFCDC6u);
}

TEST_F(BankTest, LongRecordsAreCutAndRecordsBefore900ConvertTheirChannels) {
  tChannelBankRec r;
  r.ChannelIDs[0] = 0x0304;  // old type 3: aux outputs
  r.ChannelViewOptions.fill(7);
  auto full = r.ToBytes();
  std::vector<uint8_t> rec(full.begin(), full.end());
  // Five bytes more than the known form make a record of 366 bytes, and the size written below
  // says so. Load must step over them to stay in line with the data that follows.
  rec.insert(rec.end(), {1, 2, 3, 4, 5});
  rec[0] = uint8_t(rec.size());
  rec[1] = uint8_t(rec.size() >> 8);
  auto list = OneRecordList(rec);
  // The version decides whether channel IDs are converted, so it must be set before the load.
  SessionFileVersion = 899;
  ChannelBanks = new tChannelBanks;
  LoadBytes(list, [](tKXStream& s) { ChannelBanks->Load(s); });
  const tChannelBankRec* b = ChannelBanks->Bank(0);
  // The expected ID comes from the conversion routine itself: this checks that Load applies it,
  // not what the mapping is.
  EXPECT_EQ(b->ChannelIDs[0], ConvertOldChannelID(0x0304));
  EXPECT_EQ(b->ChannelViewOptions[3], 0);
  EXPECT_EQ(b->Size, 361);
  // The surplus was skipped: the record stores as the current size.
  EXPECT_EQ(StoreBytes([](tKXStream& s) { ChannelBanks->Store(s); }).size(), 4u + 361u);
}

TEST_F(BankTest, ClearedBanksAreRemovedFromTheLayoutAndReused) {
  tConsoleRec rec;
  rec.nInputs[0] = 24;
  rec.nAuxes[0] = 2;
  Build(rec);
  tChannelBankRec* aux = ChannelBanks->Bank(2);
  ASSERT_EQ(aux->Name, "Aux 1-2");
  EXPECT_EQ(Slot(3, 0, 1), 2);
  // The auxes go; their visible and hidden banks are emptied and cleared.
  TheConsole->FreeItem(tConsole::FindGroup(5));
  // The check looks for strips whose channels no longer exist, so it has to run after the group is
  // freed.
  ChannelBanks->CheckClearedBanks();
  EXPECT_TRUE(ChannelBanks->BankEmpty(2));
  // A cleared bank stays in the list with this mark, so the indices of the banks behind it do not
  // shift.
  EXPECT_EQ(aux->BankLocked, kBankCleared);
  EXPECT_EQ(aux->Name, "");
  EXPECT_EQ(Slot(3, 0, 1), -1);
  EXPECT_FALSE(ChannelBanks->BankEmpty(0));
  const int count = ChannelBanks->Count();
  // The first record marked as cleared is filled again before a new one is appended: the pointer
  // is the old one and the count does not grow. The hidden aux copy further back stays cleared.
  tChannelBankRec* again = ChannelBanks->CreateBank(ChannelBanks->Bank(0));
  EXPECT_EQ(again, aux);
  EXPECT_EQ(ChannelBanks->Count(), count);
  // The mark has to go, or the next CreateBank could hand out the same record again.
  EXPECT_EQ(again->BankLocked, 0);
  EXPECT_EQ(again->Name, "Ch 1-12");
  EXPECT_EQ(again->ChannelIDs, ChannelBanks->Bank(0)->ChannelIDs);
}

TEST_F(BankTest, ANewBankIsAppendedWithTheCountAsItsKey) {
  ChannelBanks = new tChannelBanks;
  ChannelBanks->CreateBank(nullptr);
  // One bank exists when this one is made, so its key is 1, the same as its index.
  tChannelBankRec* b = ChannelBanks->CreateBank(nullptr);
  EXPECT_EQ(b->Key, 1);
  EXPECT_EQ(b->OverviewPosition, (std::array<int32_t, 2>{-1, -1}));
  EXPECT_EQ(ChannelBanks->Bank(1), b);
  EXPECT_EQ(ChannelBanks->Bank(2), nullptr);
  EXPECT_EQ(ChannelBanks->Bank(-1), nullptr);
  EXPECT_TRUE(ChannelBanks->BankEmpty(1));
  // An index outside the list counts as empty, so callers need not check the range first.
  EXPECT_TRUE(ChannelBanks->BankEmpty(7));
}

TEST_F(BankTest, ClearingABankClosesItsForms) {
  ChannelBanks = new tChannelBanks;
  tChannelBankRec* b = ChannelBanks->CreateBank(nullptr);
  // The addresses are made up. They may be compared but never followed, which is why the hooks
  // below only record them.
  auto* strip = reinterpret_cast<TChannelForm*>(0x100);
  auto* overview = reinterpret_cast<ui::TForm*>(0x200);
  b->ChannelForms[3] = strip;
  b->BankOverviewForm = overview;
  b->OverviewVisible = 1;
  std::vector<const void*> closed;
  ModelScreenHooks.CloseStripForm = [&](TChannelForm* f) { closed.push_back(f); };
  ModelScreenHooks.CloseOverviewForm = [&](ui::TForm* f) { closed.push_back(f); };
  ChannelBanks->ClearBank(0);
  // The overview form is closed before the strip forms.
  EXPECT_EQ(closed, (std::vector<const void*>{overview, strip}));
  EXPECT_EQ(b->ChannelForms[3], nullptr);
  EXPECT_EQ(b->BankOverviewForm, nullptr);
  EXPECT_EQ(b->OverviewVisible, 0);
}

TEST_F(BankTest, FindNextChannelStripSkipsTypesWithoutStrips) {
  ChannelBanks = new tChannelBanks;
  tChannelBankRec* b = ChannelBanks->CreateBank(nullptr);
  // Strips are numbered from 1 in the search. Types 0x0A, 0x0B and 0x0D are passed over, and the
  // two of type 0x12 count only while their form shows the members, which here holds for strip 8
  // but not for strip 7.
  b->ChannelIDs = {0x0100, 0, 0x0A00, 0x0101, 0x0B00, 0x0D00, 0x1200, 0x1201, 0, 0, 0x0102, 0x0A01};
  auto* membersShown = reinterpret_cast<TChannelForm*>(0x10);
  b->ChannelForms[7] = membersShown;
  ModelScreenHooks.ShowsMultiMembers = [&](TChannelForm* f) { return f == membersShown; };
  struct Case {
    int From, Dir, Want;
  };
  // From 1 upwards, strips 2 and 3 are skipped and 4 is found. At either end the search stays
  // where it is, so 11 gives 11 and 1 gives 1. Starting at 0 downwards begins from the far end and
  // finds 11.
  for (const Case& c : {Case{0, 1, 1}, Case{1, 1, 4}, Case{4, 1, 8}, Case{8, 1, 11}, Case{11, 1, 11},
                        Case{0, -1, 11}, Case{11, -1, 8}, Case{8, -1, 4}, Case{1, -1, 1}})
    EXPECT_EQ(ChannelBanks->FindNextChannelStrip(0, c.From, c.Dir), c.Want) << c.From << " " << c.Dir;

  tChannelBankRec* cgs = ChannelBanks->CreateBank(nullptr);
  cgs->ChannelIDs = {0x0A00, 0x0A01};
  // With no strip to be found, the starting number comes back unchanged, even when it is 0.
  EXPECT_EQ(ChannelBanks->FindNextChannelStrip(1, 0, -1), 0);
  EXPECT_EQ(ChannelBanks->FindNextChannelStrip(1, 5, 1), 5);
}

TEST_F(BankTest, LayerEmptyAndFull) {
  tConsoleRec rec;
  rec.nInputs[0] = 12 * 10;
  Build(rec);
  EXPECT_TRUE(ChannelBanks->LayerFull(1, 0));
  EXPECT_FALSE(ChannelBanks->LayerEmpty(1, 0));
  // The ten input banks fill layer 0 of both sections and the hidden talkback copy goes to layer
  // 1, so layer 2 is the first empty one.
  EXPECT_TRUE(ChannelBanks->LayerEmpty(1, 2));
  EXPECT_FALSE(ChannelBanks->LayerFull(3, 0));
  // The master section has one slot fewer.
  ConsoleLayout.Section(3).BankSlots[0] = {0, 1, 2, 3, -1, -1};
  EXPECT_TRUE(ChannelBanks->LayerFull(3, 0));
  EXPECT_FALSE(ChannelBanks->IsSpillBank(0));
  // Bank 4 keeps its slot in layer 0 of section 1. The entry in layer index 6 is what makes it a
  // spill bank.
  ConsoleLayout.Section(2).BankSlots[6][3] = 4;
  EXPECT_TRUE(ChannelBanks->IsSpillBank(4));
  // The current bank is the one in the selected slot of the current layer.
  ConsoleLayout.Section(1).CurrentLayer = 0;
  // The selected row counts from 1, so 2 means the second slot, which holds bank 2.
  ConsoleLayout.Section(1).CurrentRows[0] = 2;
  EXPECT_EQ(ChannelBanks->CurrentBank(1), ChannelBanks->Bank(Slot(1, 0, 2)));
}

TEST_F(BankTest, RebuildClearsTheFaderLayerNamesOnlyWhenBanksAreBuilt) {
  int cleared = 0;
  ModelSurfaceHooks.ClearFaderLayerNames = [&] { ++cleared; };
  Build(tConsoleRec());
  EXPECT_EQ(cleared, 1);
  // Only the console is deleted. ChannelBanks stays, and this is what makes the second Build take
  // the other path.
  delete TheConsole;
  // Banks exist: a new console keeps them and drops channels that are gone.
  tChannelBankRec* b = ChannelBanks->Bank(0);
  // Input index 255 does not exist on this console, so the strip must be emptied while the bank
  // itself is kept.
  b->ChannelIDs[1] = 0x01FF;
  Build(tConsoleRec());
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(b, ChannelBanks->Bank(0));
  EXPECT_EQ(b->ChannelIDs[1], 0);
}

// ---------------------------------------------------------------------------

TEST(RelativeChanges, OffsetsAreKeptOncePerControlInSignedKeyOrder) {
  tRelativeChangesList l;
  EXPECT_EQ(l.Description(), "RelativeChanges");
  // A control without an entry reads as offset 0, so callers need no test for a missing one.
  EXPECT_EQ(l.GetOffset(0x01020304), 0.0f);
  l.StoreOffset(0x01020304, 1.5f);
  // A second store replaces the offset and does not add to it: the result is -2.5 and not -1.
  l.StoreOffset(0x01020304, -2.5f);
  EXPECT_EQ(l.Count(), 1);
  EXPECT_EQ(l.GetOffset(0x01020304), -2.5f);
  // Keys compare as signed numbers. Taken as unsigned, 0x80000001 would be the highest key and
  // come last.
  l.StoreOffset(int32_t(0x80000001), 3.0f);  // negative: first
  l.StoreOffset(0x00000005, 4.0f);
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Item(0)->Key, int32_t(0x80000001));
  EXPECT_EQ(l.Item(1)->Key, 5);
  EXPECT_EQ(l.Item(2)->Key, 0x01020304);
  // The item with key 5 stands in the middle; once freed, its control reads as 0 again.
  l.FreeItem(l.Item(1));
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(l.GetOffset(5), 0.0f);
}

}  // namespace
