/*
 * Runs the console model's helper routines against tables of fixed inputs and expected results,
 * from identity packing and name lookups to bank layouts, timecode and the start-up name tables.
 * Most checks are plain calls, but some routines also read shared globals such as ConsoleRec,
 * ConsoleLayout, FrameRate and the INI file name. Tests that change those put the old value back,
 * through a fixture's TearDown or by hand in their last lines. The by-hand restores rely on
 * EXPECT, which carries on after a failure, where a failing ASSERT would leave the test before
 * them. The bank layout tests build on one another's rules: the byte form fixes the field order,
 * and the two old forms are converted into the same record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "platform/ini/IniFile.h"
#include "support/TempDir.h"

namespace {

// ---- identities ----

TEST(ControlIdentities, MakeControlIDTakesTheGroupFirst) {
  // All five values differ, so two swapped arguments would show in the fields below.
  const tControlID id = MakeControlID(6, 3, 2, 12, 33);
  EXPECT_EQ(id.Group, 6);
  EXPECT_EQ(id.Channel, 3);
  EXPECT_EQ(id.Band, 2);
  EXPECT_EQ(id.Module, 12);
  EXPECT_EQ(id.Parameter, 33);
}

// The type is the high byte of the channel ID. Types 1 to 4 fold to 1 and types 20 to 23 to 20,
// while others stay as they are: 0x1700 is type 23 and gives 20, but 0x1800 is type 24 and stays
// 24.
TEST(ControlIdentities, ChannelTypeClassFoldsInputsAndPivex) {
  struct Case {
    uint16_t id;
    uint8_t cls;
  } cases[] = {{0x0105, 1}, {0x0405, 1}, {0x0500, 5}, {0x1400, 20}, {0x1700, 20},
               {0x1800, 24}, {0x1300, 19}, {0x0000, 0}};
  for (const Case& c : cases) EXPECT_EQ(ChannelTypeClass(c.id), c.cls) << std::hex << c.id;
}

// The index counts on through the folded groups in steps of 256, so group 4 channel 255 is 3 * 256
// + 255 = 1023 and group 23 channel 1 is 3 * 256 + 1 = 769. In an unfolded group the index is cut
// to its low byte on the way back: 300 is 0x12C, which leaves channel 0x2C of group 6.
TEST(ControlIdentities, ChannelIndexRoundTripsThroughTheFoldedGroups) {
  struct Case {
    uint8_t group, channel;
    int index;
  } cases[] = {{1, 5, 5}, {2, 0, 256}, {4, 255, 1023}, {20, 7, 7}, {23, 1, 769}, {6, 9, 9}};
  for (const Case& c : cases) {
    const tControlID id = MakeControlID(c.group, c.channel, 0, 12, 33);
    EXPECT_EQ(ControlIDToChannelIndex(id), c.index) << int(c.group);
    // The way back starts from the first group of the fold, since the index already holds the
    // distance from it.
    const int base = c.group <= 4 ? 1 : c.group >= 20 && c.group <= 23 ? 20 : c.group;
    EXPECT_EQ(ChannelIndexToControlID(base, c.index), uint16_t(c.group << 8 | c.channel));
  }
  // A group outside the folded ones keeps its own type whatever the index.
  EXPECT_EQ(ChannelIndexToControlID(6, 300), 0x062C);
}

TEST(ControlIdentities, ChannelTypeModuleNamesTheMainLevelModule) {
  for (int t : {1, 2, 3, 4, 5, 6, 7, 11, 16}) EXPECT_EQ(ChannelTypeModule(t), 12) << t;
  EXPECT_EQ(ChannelTypeModule(10), 16);
  EXPECT_EQ(ChannelTypeModule(18), 16);
  EXPECT_EQ(ChannelTypeModule(13), 20);
  // Types without a main level module give 0, so a caller has to treat 0 as no module.
  for (int t : {0, 8, 9, 12, 14, 15, 17, 19, 24}) EXPECT_EQ(ChannelTypeModule(t), 0) << t;
}

// Entry n of the scope map belongs to group n + 1 and holds one bit per module. Groups 0 and 25
// lie outside the 24 entries used here and module 32 lies past a 32-bit mask, so all three must be
// refused without reading or shifting out of range.
TEST(ControlIdentities, ScopeFollowsTheGroupsModuleSet) {
  tScopeMap scope{};
  scope[0] = 1u << 5;         // inputs of type 1: module 5
  scope[5] = 1u << 0;         // group outputs: bit 0 only
  scope[23] = 1u << 31;       // type 24: module 31
  EXPECT_TRUE(ControlIDInScope(MakeControlID(1, 0, 0, 5, 1), scope));
  EXPECT_FALSE(ControlIDInScope(MakeControlID(1, 0, 0, 6, 1), scope));
  // Groups 1 to 4 are not folded here: group 2 looks at its own entry, which is empty, and not at
  // that of group 1.
  EXPECT_FALSE(ControlIDInScope(MakeControlID(2, 0, 0, 5, 1), scope));
  EXPECT_TRUE(ControlIDInScope(MakeControlID(24, 0, 0, 31, 1), scope));
  EXPECT_FALSE(ControlIDInScope(MakeControlID(24, 0, 0, 32, 1), scope));
  EXPECT_FALSE(ControlIDInScope(MakeControlID(25, 0, 0, 5, 1), scope));
  EXPECT_FALSE(ControlIDInScope(MakeControlID(0, 0, 0, 5, 1), scope));
  // The level of a fader or control group follows bit 0 instead of its module.
  EXPECT_TRUE(ControlIDInScope(MakeControlID(6, 0, 0, 12, 34), scope));
  // Parameter 34 of group 6 passes with module 12 as well as module 16, although entry 5 has
  // neither module bit set. Parameter 33 of the same module falls back to the module bit and
  // fails.
  EXPECT_TRUE(ControlIDInScope(MakeControlID(6, 0, 0, 16, 34), scope));
  EXPECT_FALSE(ControlIDInScope(MakeControlID(6, 0, 0, 12, 33), scope));
  EXPECT_FALSE(ControlIDInScope(MakeControlID(1, 0, 0, 12, 34), scope));
}

// A channel type's count is the sum over its eight widths: inputs 100 + 4 + 4 = 108, groups 1 + 2
// + ... + 8 = 36. Type 2 gives 0 because the inputs are counted as a whole under type 1, so adding
// up the types does not count them twice.
TEST(ControlIdentities, ChannelsOfTypeCountsEveryWidth) {
  tConsoleRec rec;
  rec.nInputs = {100, 4, 0, 0, 0, 0, 0, 4};
  rec.nAuxes = {6, 6, 0, 0, 0, 0, 0, 0};
  rec.nGroups = {1, 2, 3, 4, 5, 6, 7, 8};
  rec.nControlGroups = 24;
  rec.nSoftChannels = 3;
  rec.nMatrixInputs = 36;
  rec.nMatrixOutputs = 35;
  rec.nGraphicEQs = 32;
  rec.nMultiGroups = 9;
  struct Case {
    int type, count;
  } cases[] = {{1, 108}, {5, 12}, {6, 36}, {10, 24}, {13, 3}, {15, 36},
               {16, 35}, {17, 32}, {18, 9}, {2, 0},   {11, 0}, {24, 0}};
  for (const Case& c : cases) EXPECT_EQ(ChannelsOfType(rec, c.type), c.count) << c.type;
}

// Each half carries 24 groups, low byte first: bytes 0 to 2 hold groups 1 to 24 and bytes 3 to 5
// hold groups 25 to 48. Group 48 is therefore bit 23 of the high half, which lands as 0x80 in byte
// 5.
TEST(ControlIdentities, ControlGroupSetPacksIntoTwoHalves) {
  tCGSet48 set{};
  PackCGBits(set, 0x000001, 0x800000);  // groups 1 and 48
  EXPECT_EQ(set, (tCGSet48{0x01, 0, 0, 0, 0, 0x80}));
  // The same set is packed again without being cleared, so the 0x80 left by group 48 has to
  // disappear: packing replaces all six bytes and does not merge into them.
  PackCGBits(set, 0xFFFFFF, 0x000001);  // groups 1..24 and 25
  EXPECT_EQ(set, (tCGSet48{0xFF, 0xFF, 0xFF, 0x01, 0, 0}));
  uint32_t lo = 0, hi = 0;
  UnpackCGBits(tCGSet48{0x34, 0x12, 0xAB, 0xCD, 0xEF, 0x01}, lo, hi);
  EXPECT_EQ(lo, 0xAB1234u);
  EXPECT_EQ(hi, 0x01EFCDu);
  PackCGBits(set, lo, hi);
  EXPECT_EQ(set, (tCGSet48{0x34, 0x12, 0xAB, 0xCD, 0xEF, 0x01}));
}

// Old codes are looked up one by one, as the shift between old and new is not constant: 2 becomes
// 12, but 40 becomes 27. Codes such as 10, 18 and 127 have no successor and give 0. For a whole
// channel ID just the high byte is converted, so 0x2DFF (type 45) becomes 0x20FF (type 32) with
// its channel kept.
TEST(OldSessions, ChannelTypeCodesMoveToTheirSuccessors) {
  struct Case {
    uint8_t old, now;
  } cases[] = {{0, 0},   {1, 1},   {2, 12},  {3, 5},   {9, 11},  {10, 0},  {11, 13},
               {17, 19}, {18, 0},  {39, 0},  {40, 27}, {45, 32}, {79, 66}, {80, 77},
               {126, 123}, {127, 0}, {255, 0}};
  for (const Case& c : cases) EXPECT_EQ(ConvertOldChannelType(c.old), c.now) << int(c.old);
  EXPECT_EQ(ConvertOldChannelID(0x0207), 0x0C07);
  EXPECT_EQ(ConvertOldChannelID(0x2DFF), 0x20FF);
  EXPECT_EQ(ConvertOldChannelID(0x0A01), 0x0001);
}

// A leg index of 0 does not prove that the code was found: mode 2 gives 0 for its code 1 and also
// for code 3, which it does not have. Modes 0 and 12 give 0 as well, so a caller cannot use the
// result as a validity check.
TEST(StereoModes, SignalsAndLegPositions) {
  EXPECT_EQ(StereoModeSignals(6), 6);
  EXPECT_EQ(MultiStereoModeSignals(1), 11);
  EXPECT_EQ(MultiStereoModeSignals(2), 2);
  struct Case {
    int mode, code, index;
  } cases[] = {
      {1, 1, 0}, {2, 1, 0}, {2, 2, 4}, {3, 2, 2}, {3, 3, 4}, {4, 4, 5}, {5, 5, 6},
      {6, 6, 7}, {7, 7, 6}, {8, 8, 7}, {9, 9, 0},  // 9 lies past the first 8 entries
      {11, 8, 7}, {2, 3, 0}, {0, 1, 0}, {12, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StereoLegIndex(c.mode, c.code), c.index) << c.mode << "/" << c.code;
}

// ---- name tables ----

TEST(ConsoleNameTables, RackTypeNames) {
  // A code without a name, negative ones included, comes back as the number in brackets, so the
  // result is not empty for any code tried here.
  struct Case {
    int code;
    const char* name;
  } cases[] = {{0, "Local I/O"},    {3, "CompactCrate"}, {11, "Kz-Rack"},  {25, "Std MADI"},
               {33, "MADI 64"},     {39, "USB"},          {44, "KCI Cat5"}, {57, "KCI AVB"},
               {79, "KCI Neridab"}, {85, "Nerida Mic"},   {12, "(12)"},     {200, "(200)"},
               {-1, "(-1)"}};
  for (const Case& c : cases) EXPECT_EQ(RackTypeName(c.code), c.name) << c.code;
  // The further models all have a name of their own.
  for (int code : {1, 2, 5, 6, 7, 9, 13, 20, 23, 24, 31, 32, 34, 35, 36, 37, 38, 49, 52, 80, 81,
                   82, 83}) {
    const std::string name = RackTypeName(code);
    EXPECT_FALSE(name.empty()) << code;
    // An opening bracket marks the fallback text, so this proves that the code has a real entry
    // without fixing its wording.
    EXPECT_NE(name[0], '(') << code;
    EXPECT_LE(name.size(), 31u) << code;
  }
}

TEST(ConsoleNameTables, DeviceType26FollowsTheStageRackFamily) {
  const uint16_t saved = DefaultStageRackFamily;
  // This checks the start value itself, so it holds as long as every earlier test in the process
  // has put the family back.
  EXPECT_EQ(DefaultStageRackFamily, 221);
  EXPECT_EQ(RackTypeName(26), "MADI Console");
  DefaultStageRackFamily = 220;
  EXPECT_EQ(RackTypeName(26), "Console");
  DefaultStageRackFamily = saved;
}

// Two MADI ports are named as a pair when the flag is set and the console runs at 96 kHz. The pair
// starts at an even port index: index 2 gives 3/4, but index 3 is the second half of a pair and is
// named alone. At 48 kHz the flag changes nothing.
TEST(ConsoleNameTables, PortTypeNames) {
  const float savedRate = ConsoleRec.SampleFrequency;
  ConsoleRec.SampleFrequency = 96000;
  EXPECT_EQ(PortTypeName(2, 2, true), "MADI 3/4");
  EXPECT_EQ(PortTypeName(2, 3, true), "MADI 4");
  EXPECT_EQ(PortTypeName(2, 0, true), "MADI 1/2");
  EXPECT_EQ(PortTypeName(2, 8, true), "MADI 9");  // past the eighth port
  EXPECT_EQ(PortTypeName(2, 2, false), "MADI 3");
  ConsoleRec.SampleFrequency = 48000;
  EXPECT_EQ(PortTypeName(2, 2, true), "MADI 3");
  ConsoleRec.SampleFrequency = savedRate;

  EXPECT_EQ(PortTypeName(1, 0, false), "Local I/O");
  EXPECT_EQ(PortTypeName(3, 0, false), "Waves");
  EXPECT_EQ(PortTypeName(4, 0, false), "USB");
  EXPECT_EQ(PortTypeName(5, 1, false), "KCI 2");
  EXPECT_EQ(PortTypeName(6, 0, false), "Opto 1.01");
  // Types 6 and 7 are the first and second opto, and the index is shown from 1 with two digits, so
  // index 11 reads 12.
  EXPECT_EQ(PortTypeName(7, 11, false), "Opto 2.12");
  EXPECT_EQ(PortTypeName(8, 0, false), "Transfm");
  EXPECT_EQ(PortTypeName(0, 0, false), "");
  EXPECT_EQ(PortTypeName(9, 0, false), "");
}

TEST(ConsoleNameTables, EffectTypeNames) {
  struct Case {
    int type;
    const char* name;
  } cases[] = {{3, "Enhancer"},       {8, "Stereo Simple Delay"}, {11, "TenTap Delay"},
               {13, "PitchShift"},    {65, "MonoToStereo Reverb"}, {69, "Quad Reverb"},
               {4, "unknown (4)"},    {70, "unknown (70)"},        {-2, "unknown (-2)"}};
  for (const Case& c : cases) EXPECT_EQ(FXTypeName(c.type), c.name) << c.type;
}

TEST(ConsoleNameTables, ToneIdentNames) {
  EXPECT_EQ(ToneIdentName(0), "Stereo ID");
  EXPECT_EQ(ToneIdentName(1), "GLITS");
  EXPECT_EQ(ToneIdentName(2), "BLITS");
  EXPECT_EQ(ToneIdentName(3), "EBU");
  EXPECT_EQ(ToneIdentName(4), "");
  EXPECT_EQ(ToneIdentName(-1), "");
}

TEST(ConsoleNameTables, MIDIMessageTypeNamesByHighNibble) {
  // The low nibble of a status byte is the channel and must not affect the name, hence 0x9F and
  // 0xB3 among the cases. Bytes below 0x80 are data and not a status, and give empty texts.
  struct Case {
    uint8_t status;
    const char *name, *shortName;
  } cases[] = {{0x80, "Note off", "N-Off"},       {0x9F, "Note on", "N-On"},
               {0xA0, "Key Pressure", "KP"},      {0xB3, "Controller Change", "CC"},
               {0xC0, "Program Change", "PC"},    {0xD0, "Channel Pressure", "CP"},
               {0xE0, "Pitch Wheel", "PW"},       {0xF0, "SysEx", "S-Ex"},
               {0x7F, "", ""},                    {0x00, "", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(MIDIMessageTypeName(c.status, false), c.name) << int(c.status);
    EXPECT_EQ(MIDIMessageTypeName(c.status, true), c.shortName) << int(c.status);
  }
}

// Device codes without a mapping pass through unchanged, as 1, 50 and 255 do. Codes 0 and 1
// therefore both arrive at rack type 1, and the mapping cannot be reversed.
TEST(ConsoleNameTables, DeviceTypesMapToRackTypes) {
  struct Case {
    uint8_t device, rack;
  } cases[] = {{0, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 6},     {6, 7},   {7, 8},
               {8, 10}, {9, 11}, {133, 20}, {1, 1}, {50, 50}, {255, 255}};
  for (const Case& c : cases) EXPECT_EQ(DeviceTypeToRackType(c.device), c.rack) << int(c.device);

  // The device code is converted before it is compared: device 3 is rack type 4, so it matches 4
  // and not 3.
  EXPECT_TRUE(DeviceTypeMatches(3, 4));
  EXPECT_FALSE(DeviceTypeMatches(3, 3));
  // Some rack types count as equal in pairs, in either order: 31 with 32 and 37 with 38. The pairs
  // do not mix, as 31 against 37 shows below.
  EXPECT_TRUE(DeviceTypeMatches(31, 32));
  EXPECT_TRUE(DeviceTypeMatches(32, 31));
  EXPECT_TRUE(DeviceTypeMatches(37, 38));
  EXPECT_TRUE(DeviceTypeMatches(7, 9));  // 7 is rack type 8, paired with 9
  EXPECT_FALSE(DeviceTypeMatches(31, 37));
  EXPECT_FALSE(DeviceTypeMatches(32, 33));
}

// ---- MIDI ----

TEST(MIDIRoutines, PortChannelCodes) {
  // Port A takes codes 1 to 16 and port B goes on from 17, so channel 3 of port B is 17 + 3 = 20.
  EXPECT_EQ(MIDIPortChannelCode('B', 3), 20);
  EXPECT_EQ(MIDIPortChannelCode('T', 0), 33);
  EXPECT_EQ(MIDIPortChannelCode('A', 15), 16);
  EXPECT_EQ(MIDIPortChannelCode('A', 16), 1);  // only the low four bits of the channel
  EXPECT_EQ(MIDIPortChannelCode('C', 0), 33);
  // A digit and a lower-case letter expect their own low four bits plus 33: 0x31 and 0x61 both
  // leave 1, so both give 34, and channel 5 is not added.
  EXPECT_EQ(MIDIPortChannelCode('1', 5), ('1' & 15) + 33);
  EXPECT_EQ(MIDIPortChannelCode('a', 5), ('a' & 15) + 33);
}

// The length includes the status byte. 0xF0 gives 0 because a system exclusive message has no
// fixed length, so a caller must look for its end instead of trusting the number.
TEST(MIDIRoutines, MessageLengthsByStatus) {
  struct Case {
    uint8_t status, length;
  } cases[] = {{0x80, 3}, {0x90, 3}, {0xBF, 3}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xF0, 0},
               {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF5, 3}, {0xF6, 1}, {0xF8, 1}, {0xFF, 1}};
  for (const Case& c : cases) EXPECT_EQ(MIDIMessageLength(c.status), c.length) << int(c.status);
}

// A message is valid when it starts with a status byte, has exactly the length of that status and
// carries data bytes below 0x80. System exclusive is judged by its closing 0xF7 instead, so a lone
// 0xF0 fails. A byte too many fails just as a missing one does.
TEST(MIDIRoutines, ValidMessages) {
  auto bytes = [](std::initializer_list<int> b) {
    std::string s;
    // Appending byte by byte keeps zero bytes, which a plain string literal would end at; the case
    // with a trailing 0x00 needs this.
    for (int x : b) s += char(x);
    return s;
  };
  struct Case {
    std::string msg;
    bool valid;
  } cases[] = {
      {bytes({0x90, 0x40, 0x7F}), true},  {bytes({0x90, 0x40, 0x80}), false},
      {bytes({0x90, 0x40}), false},       {bytes({0xF0, 0x01, 0xF7}), true},
      {bytes({0xF0, 0x01, 0x02}), false}, {bytes({0xF0}), false},
      {bytes({0xC0, 0x05}), true},        {bytes({0xC0, 0x05, 0x01}), false},
      {bytes({0xF8}), true},              {bytes({0x40, 0x40, 0x40}), false},
      {bytes({0x90, 0x40, 0x7F, 0x00}), false}, {"", false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ValidMIDIMessage(cases[i].msg), cases[i].valid) << i;
}

// ---- bank layout ----

class BankLayoutRoutines : public ::testing::Test {
protected:
  // The routines under test work on the global layout, so each test starts from an empty one and
  // the old one is put back afterwards.
  void SetUp() override {
    saved_ = ConsoleLayout;
    ConsoleLayout = Empty();
  }
  void TearDown() override { ConsoleLayout = saved_; }
  // An empty layout holds -1 in every slot, since 0 is a usable bank number, and 1 as the selected
  // row of each layer, since rows count from 1.
  static tConsoleLayoutRec Empty() {
    tConsoleLayoutRec l;
    for (tBankLayoutRec& s : l.BankLayouts) {
      for (auto& layer : s.BankSlots) layer.fill(-1);
      s.CurrentRows.fill(1);
    }
    return l;
  }
  tConsoleLayoutRec saved_;
};

// A section takes 99 bytes: 7 layers of 6 two-byte slots (84), 7 selected rows from 84, the
// current layer at 91 and 7 flip bytes from 92. Eight sections make 792, and the tail of 15 bytes
// brings the total to 807. Section numbers start at -1, so section s begins at (s + 1) * 99.
TEST_F(BankLayoutRoutines, StoredFormIs807BytesInFieldOrder) {
  tConsoleLayoutRec l = Empty();
  l.Section(-1).BankSlots[0][0] = 0x0102;
  l.Section(0).BankSlots[2][3] = -1;
  l.Section(1).CurrentRows[4] = 6;
  l.Section(1).CurrentLayer = 5;
  l.Section(1).LayerBridgeFlip[6] = 1;
  l.MasterFaderChannelIDs = {0x0601, 0x0602, 0x0603, 0x0604};
  l.MasterFlipped = 1;
  l.LockedMasterBridgeRow = {2, 3};
  l.MasterFaderForceMono = {1, 0, 1, 0};
  const auto b = ConsoleLayoutToBytes(l);
  static_assert(std::tuple_size_v<decltype(b)> == 807);
  // Numbers are stored low byte first, so 0x0102 gives 0x02 and then 0x01.
  EXPECT_EQ(b[0], 0x02);
  EXPECT_EQ(b[1], 0x01);
  // Section 0 is the second entry and begins at 99; layer 2 slot 3 lies 12 * 2 + 2 * 3 = 30 bytes
  // further.
  EXPECT_EQ(b[99 + 12 * 2 + 2 * 3], 0xFF);
  EXPECT_EQ(b[2 * 99 + 84 + 4], 6);
  EXPECT_EQ(b[2 * 99 + 91], 5);
  EXPECT_EQ(b[2 * 99 + 92 + 6], 1);
  // The tail holds four two-byte channel IDs from 792, the flip byte at 800, two bridge rows from
  // 801 and four mono bytes from 803.
  EXPECT_EQ(b[792], 0x01);
  EXPECT_EQ(b[793], 0x06);
  EXPECT_EQ(b[798], 0x04);
  EXPECT_EQ(b[800], 1);
  EXPECT_EQ(b[801], 2);
  EXPECT_EQ(b[803], 1);
  EXPECT_EQ(b[806], 0);
  const tConsoleLayoutRec back = ConsoleLayoutFromBytes(b);
  // Comparing bytes checks all stored fields in one go, whatever the record type offers for
  // comparison.
  EXPECT_EQ(ConsoleLayoutToBytes(back), b);
}

TEST_F(BankLayoutRoutines, CurrentLayerSlotsAndSelection) {
  tBankLayoutRec& s = ConsoleLayout.Section(2);
  s.BankSlots[1] = {10, 11, 12, 13, 14, 15};
  s.CurrentLayer = 1;
  // Rows count from 1, so row 4 is array index 3 and selects bank 13.
  s.CurrentRows[1] = 4;
  EXPECT_EQ(BankChannel(2, 1), 10);
  EXPECT_EQ(BankChannel(2, 6), 15);
  EXPECT_EQ(SelectedBankSlot(2), 4);
  EXPECT_EQ(SelectedBankChannel(2), 13);
  // A section outside -1 to 6 or a slot below 1 gives -1, the same answer as an empty slot.
  // Section -1 itself is valid and is empty here.
  EXPECT_EQ(BankChannel(-1, 1), -1);
  EXPECT_EQ(BankChannel(2, 0), -1);
  EXPECT_EQ(BankChannel(7, 1), -1);
}

// The section decides before the layer: bank 7 stands on layer 0 of section 3, but the hit on
// layer 2 of section 1 wins. Section and layer come back as they are stored, while the slot counts
// from 1, so array index 1 is reported as 2.
TEST_F(BankLayoutRoutines, FindChannelSearchesSectionsThenLayersThenSlots) {
  ConsoleLayout.Section(3).BankSlots[0][4] = 7;
  ConsoleLayout.Section(1).BankSlots[2][1] = 7;
  ConsoleLayout.Section(-1).BankSlots[kSpillLayer][0] = 7;  // the spill layer is not searched
  // The start values are no possible results, so a search that forgot to write one of them would
  // show.
  int section = 99, layer = 99, slot = 99;
  ASSERT_TRUE(FindChannelInBanks(7, section, layer, slot));
  EXPECT_EQ(section, 1);
  EXPECT_EQ(layer, 2);
  EXPECT_EQ(slot, 2);
  EXPECT_FALSE(FindChannelInBanks(8, section, layer, slot));
  ConsoleLayout.Section(-1).BankSlots[5][5] = 8;
  ASSERT_TRUE(FindChannelInBanks(8, section, layer, slot));
  EXPECT_EQ(section, -1);
  EXPECT_EQ(layer, 5);
  EXPECT_EQ(slot, 6);
}

// Only slots of the spill layer are cleared, because a bank on a normal layer has to stay where it
// was put. Among equal spill slots the first in section order stays, and section -1 comes before
// section 0.
TEST_F(BankLayoutRoutines, DuplicateSpillSlotsAreCleared) {
  tConsoleLayoutRec l = Empty();
  l.Section(1).BankSlots[0][0] = 4;            // bank 4 on a normal layer
  l.Section(2).BankSlots[kSpillLayer][0] = 4;  // repeats it: cleared
  l.Section(2).BankSlots[kSpillLayer][1] = 9;  // first of two equal spill slots: kept
  l.Section(3).BankSlots[kSpillLayer][0] = 9;  // the second: cleared
  l.Section(-1).BankSlots[kSpillLayer][5] = 5;
  l.Section(0).BankSlots[kSpillLayer][0] = 5;  // later section: cleared
  RemoveDuplicateBankChannels(l);
  EXPECT_EQ(l.Section(1).BankSlots[0][0], 4);
  EXPECT_EQ(l.Section(2).BankSlots[kSpillLayer][0], -1);
  EXPECT_EQ(l.Section(2).BankSlots[kSpillLayer][1], 9);
  EXPECT_EQ(l.Section(3).BankSlots[kSpillLayer][0], -1);
  EXPECT_EQ(l.Section(-1).BankSlots[kSpillLayer][5], 5);
  EXPECT_EQ(l.Section(0).BankSlots[kSpillLayer][0], -1);
}

TEST_F(BankLayoutRoutines, SpillSectionsGoBackToTheirRememberedLayer) {
  const auto savedLayers = BankRememberedLayer;
  // Section s uses entry s + 1. Section 2 therefore reads entry 3, which is 0, while reading entry
  // 2 by mistake would give 2.
  BankRememberedLayer = {0, 1, 2, 0, 1, 2, 0, 1};
  tConsoleLayoutRec l = Empty();
  l.Section(-1).CurrentLayer = kSpillLayer;
  l.Section(2).CurrentLayer = kSpillLayer;
  // Section 3 is not on the spill layer, so its remembered layer 1 must not replace the 4.
  l.Section(3).CurrentLayer = 4;
  UpdateBankLayoutTypes(l);
  EXPECT_EQ(l.Section(-1).CurrentLayer, 0);
  EXPECT_EQ(l.Section(2).CurrentLayer, 0);
  EXPECT_EQ(l.Section(3).CurrentLayer, 4);
  BankRememberedLayer = savedLayers;
}

// The third fader gets the ID of group output type 6 with the master group as its channel, so
// group 5 gives 0x0605. The fourth fader is cleared, and the first two keep what they had. A
// master group of 255 leaves the third fader at 0.
TEST_F(BankLayoutRoutines, ThirdMasterFaderShowsTheMasterGroup) {
  testsupport::TempDir tmp;
  const std::string savedIni = ConsoleIniFile, savedName = ConsoleName;
  const uint8_t savedMaster = ConsoleRec.MasterGroupID;
  // The INI file lives in a temporary folder, so the switch written below cannot reach a real
  // console's settings.
  ConsoleIniFile = tmp.file("Tarsine5.ini");
  ConsoleName = "Tarsine5";
  tConsoleLayoutRec l = Empty();
  l.MasterFaderChannelIDs = {0x0601, 0x0602, 0x0603, 0x0604};

  ConsoleRec.MasterGroupID = 3;
  SetDefaultMasterFaderChannels(l);
  EXPECT_EQ(l.MasterFaderChannelIDs, (std::array<uint16_t, 4>{0x0601, 0x0602, 0x0603, 0}));

  ConsoleRec.MasterGroupID = 255;
  SetDefaultMasterFaderChannels(l);
  EXPECT_EQ(l.MasterFaderChannelIDs[2], 0);

  ConsoleRec.MasterGroupID = 5;
  // The switch wins over a valid master group; setting it back to 0 brings the assignment back.
  ini::TIniFile(ConsoleIniFile).WriteInteger("Tarsine5", "DontAssignMasterFader", 1);
  SetDefaultMasterFaderChannels(l);
  EXPECT_EQ(l.MasterFaderChannelIDs[2], 0);
  ini::TIniFile(ConsoleIniFile).WriteInteger("Tarsine5", "DontAssignMasterFader", 0);
  SetDefaultMasterFaderChannels(l);
  EXPECT_EQ(l.MasterFaderChannelIDs[2], 0x0605);

  ConsoleIniFile = savedIni;
  ConsoleName = savedName;
  ConsoleRec.MasterGroupID = savedMaster;
}

// An older layout: per section OldLayers layers of 6 slots, the selected
// slots, the current layer, the per-layer bytes; then the 15-byte tail.
std::vector<uint8_t> OldLayout(int oldLayers) {
  // Each old layer costs 12 bytes of slots, one selected row and one flip byte, and the current
  // layer adds one byte per section. Three layers give 43 * 8 + 15 = 359 bytes, four give 57 * 8 +
  // 15 = 471.
  const size_t entry = size_t(oldLayers) * 14 + 1;
  std::vector<uint8_t> b(entry * 8 + 15, 0);
  for (size_t s = 0; s < 8; ++s) {
    uint8_t* e = b.data() + s * entry;
    for (int l = 0; l < oldLayers; ++l)
      for (int k = 0; k < 6; ++k) {
        // The number spells out its own place, hundreds for the section, tens for the layer and
        // units for the slot, so a slot copied to the wrong place shows at once.
        const int16_t bank = int16_t(s * 100 + l * 10 + k);
        e[l * 12 + k * 2] = uint8_t(bank);
        e[l * 12 + k * 2 + 1] = uint8_t(bank >> 8);
      }
    for (int l = 0; l < oldLayers; ++l) e[oldLayers * 12 + l] = uint8_t(l + 2);  // selected
    e[oldLayers * 13] = 1;                                                       // current
    for (int l = 0; l < oldLayers; ++l) e[oldLayers * 13 + 1 + l] = 1;           // per layer
  }
  uint8_t* tail = b.data() + entry * 8;
  // These use old type codes: 0x02 turns into 0x0C, 0x2D into 0x20 and 0x0A into 0, while 0x01
  // stays, so the tail also checks that the converter translates the IDs.
  const uint16_t ids[4] = {0x0203, 0x2D01, 0x0A00, 0x0104};
  for (int i = 0; i < 4; ++i) {
    tail[i * 2] = uint8_t(ids[i]);
    tail[i * 2 + 1] = uint8_t(ids[i] >> 8);
  }
  // From here the tail holds the flip byte, two bridge rows and four mono bytes, of which the
  // first and last are set.
  tail[8] = 1;
  tail[9] = 2;
  tail[10] = 3;
  tail[11] = 1;
  tail[14] = 1;
  return b;
}

// The old form has no data for layers 3 to 6, so they must come out as an empty layout has them:
// slots -1, row 1 and flip 0. The target record is not prepared by the test, so the converter
// itself has to fill them.
TEST_F(BankLayoutRoutines, ConvertsTheThreeLayerForm) {
  const std::vector<uint8_t> old = OldLayout(3);
  ASSERT_EQ(old.size(), 359u);
  tConsoleLayoutRec l;
  ConvertBankLayoutV1(l, old);
  for (int s = -1; s <= 6; ++s) {
    const tBankLayoutRec& r = l.Section(s);
    for (int layer = 0; layer < 7; ++layer)
      for (int k = 0; k < 6; ++k)
        EXPECT_EQ(r.BankSlots[size_t(layer)][size_t(k)],
                  layer < 3 ? (s + 1) * 100 + layer * 10 + k : -1)
            << s << "/" << layer << "/" << k;
    EXPECT_EQ(r.CurrentRows, (std::array<uint8_t, 7>{2, 3, 4, 1, 1, 1, 1}));
    EXPECT_EQ(r.CurrentLayer, 1);
    EXPECT_EQ(r.LayerBridgeFlip, (std::array<uint8_t, 7>{1, 1, 1, 0, 0, 0, 0}));
  }
  EXPECT_EQ(l.MasterFaderChannelIDs, (std::array<uint16_t, 4>{0x0C03, 0x2001, 0x0000, 0x0104}));
  EXPECT_EQ(l.MasterFlipped, 1);
  EXPECT_EQ(l.LockedMasterBridgeRow, (std::array<uint8_t, 2>{2, 3}));
  EXPECT_EQ(l.MasterFaderForceMono, (std::array<uint8_t, 4>{1, 0, 0, 1}));
}

// The old fourth layer was the spill layer, so its slots move to kSpillLayer and layer 3 is left
// empty.
TEST_F(BankLayoutRoutines, ConvertsTheFourLayerFormWithItsSpillLayer) {
  const std::vector<uint8_t> old = OldLayout(4);
  ASSERT_EQ(old.size(), 471u);
  tConsoleLayoutRec l;
  ConvertBankLayoutV2(l, old);
  for (int s = -1; s <= 6; ++s) {
    const tBankLayoutRec& r = l.Section(s);
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(r.BankSlots[0][size_t(k)], (s + 1) * 100 + k);
      EXPECT_EQ(r.BankSlots[2][size_t(k)], (s + 1) * 100 + 20 + k);
      EXPECT_EQ(r.BankSlots[3][size_t(k)], -1);
      EXPECT_EQ(r.BankSlots[5][size_t(k)], -1);
      EXPECT_EQ(r.BankSlots[kSpillLayer][size_t(k)], (s + 1) * 100 + 30 + k);
    }
    // Only the slots move: the selected row 5 and the flip byte of the old fourth layer are
    // expected at index 3, not at the spill layer's place.
    EXPECT_EQ(r.CurrentRows, (std::array<uint8_t, 7>{2, 3, 4, 5, 1, 1, 1}));
    EXPECT_EQ(r.CurrentLayer, 1);
    EXPECT_EQ(r.LayerBridgeFlip, (std::array<uint8_t, 7>{1, 1, 1, 1, 0, 0, 0}));
  }
  EXPECT_EQ(l.MasterFaderChannelIDs, (std::array<uint16_t, 4>{0x0C03, 0x2001, 0x0000, 0x0104}));
  EXPECT_EQ(l.MasterFaderForceMono, (std::array<uint8_t, 4>{1, 0, 0, 1}));
}

// ---- values and texts ----

TEST(DBGain, DBToGain) {
  // -150 dB is the floor and means silence, so it and anything lower give exactly 0, as does a
  // value that is not a number. Just above it the gain is small but not 0: 10^(-149.9 / 20) is
  // about 3.2e-8.
  EXPECT_EQ(DBToGain(-150.0f), 0.0f);
  EXPECT_EQ(DBToGain(-200.0f), 0.0f);
  EXPECT_EQ(DBToGain(std::nanf("")), 0.0f);
  EXPECT_GT(DBToGain(-149.9f), 0.0f);
  EXPECT_LT(DBToGain(-149.9f), 1e-7f);
  EXPECT_FLOAT_EQ(DBToGain(0.0f), 1.0f);
  EXPECT_NEAR(DBToGain(6.0206f), 2.0f, 1e-4f);
  EXPECT_NEAR(DBToGain(-20.0f), 0.1f, 1e-6f);
  // The input is capped at 770 dB because 10^(770 / 20) is about 3.2e38, just under the largest
  // float of 3.4e38; 1000 dB would run to infinity.
  EXPECT_EQ(DBToGain(1000.0f), DBToGain(770.0f));
  EXPECT_TRUE(std::isfinite(DBToGain(770.0f)));
}

TEST(DBGain, GainToDB) {
  // The logarithm of 0 has no finite value, so the floor of -150 dB stands in for it and matches
  // the lower limit of DBToGain.
  EXPECT_EQ(GainToDB(0.0f), -150.0f);
  EXPECT_FLOAT_EQ(GainToDB(1.0f), 0.0f);
  EXPECT_NEAR(GainToDB(2.0f), 6.0206f, 1e-4f);
  EXPECT_NEAR(GainToDB(0.1f), -20.0f, 1e-4f);
  EXPECT_NEAR(GainToDB(DBToGain(-42.5f)), -42.5f, 1e-4f);
}

// The four bytes are day, month, year and century, each with two decimal digits, so 0x14 means 14.
// An impossible date gives 0 as a number and an empty string as text, which covers day 0, day 32,
// month 13 and 29 February outside a leap year.
TEST(BCDDates, BCDDates) {
  // 14 December 2026 is day 46370 after 30 December 1899.
  EXPECT_EQ(BCDDateToDateTime({0x14, 0x12, 0x26, 0x20}), 46370.0);
  EXPECT_EQ(BCDDateToDateTime({0x01, 0x01, 0x00, 0x19}), 1.0 + 1.0);  // 1 January 1900
  EXPECT_EQ(BCDDateToDateTime({0x29, 0x02, 0x24, 0x20}), 45351.0);   // a leap day
  EXPECT_EQ(BCDDateToDateTime({0x29, 0x02, 0x23, 0x20}), 0.0);       // no such day
  EXPECT_EQ(BCDDateToDateTime({0x31, 0x04, 0x26, 0x20}), 0.0);
  EXPECT_EQ(BCDDateToDateTime({0x00, 0x01, 0x26, 0x20}), 0.0);
  EXPECT_EQ(BCDDateToDateTime({0x32, 0x01, 0x26, 0x20}), 0.0);
  EXPECT_EQ(BCDDateToDateTime({0x01, 0x13, 0x26, 0x20}), 0.0);
  EXPECT_EQ(BCDDateToStr({0x14, 0x12, 0x26, 0x20}), "14/12/2026");
  EXPECT_EQ(BCDDateToStr({0x31, 0x02, 0x26, 0x20}), "");
}

// The whole part counts days and the fraction is the time of day: 5 / 1440 is five minutes, and
// 0.75 is 18:00. Zero gives no text, in line with the 0 that an impossible date converts to.
TEST(BCDDates, ShortDateTimeText) {
  EXPECT_EQ(DateTimeToShortStr(0), "");
  EXPECT_EQ(DateTimeToShortStr(46370.0 + 0.5 + 5.0 / 1440), "14/12/26 12:05");
  EXPECT_EQ(DateTimeToShortStr(2.75), "01/01/00 18:00");
}

class TimecodeCounts : public ::testing::Test {
protected:
  // The timecode routines read the global frame rate, which the tests set to 24, 25 or 30.
  void SetUp() override { saved_ = FrameRate; }
  void TearDown() override { FrameRate = saved_; }
  int saved_ = 25;
};

TEST_F(TimecodeCounts, SplitsAnHourAtTwentyFiveFrames) {
  FrameRate = 25;
  int h, m, s, f, q;
  // Counts are in quarter frames: 25 * 4 = 100 a second makes 360000 an hour.
  SplitTimecode(360000, h, m, s, f, false, q);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(f, 0);
  EXPECT_EQ(q, 0);
  EXPECT_EQ(TimecodeToStr(360000, false), "01:00:00:00");
  EXPECT_EQ(TimecodeToStr(360000, true), "01:00:00.00");
}

TEST_F(TimecodeCounts, SplitsFramesQuarterFramesAndHundredths) {
  FrameRate = 25;
  // 1:02:03, frame 12, quarter frame 3.
  const int count = ((3600 + 2 * 60 + 3) * 25 + 12) * 4 + 3;
  int h, m, s, f, q;
  SplitTimecode(count, h, m, s, f, false, q);
  EXPECT_EQ((std::vector<int>{h, m, s, f, q}), (std::vector<int>{1, 2, 3, 12, 3}));
  SplitTimecode(count, h, m, s, f, true, q);
  // With hundredths the last part covers the quarter frames too: 12 * 4 + 3 = 51 of the 100 in a
  // second.
  EXPECT_EQ(f, (12 * 4 + 3) * 100 / 100);  // 51 hundredths
  EXPECT_EQ(TimecodeToStr(count, false), "01:02:03:12");
  EXPECT_EQ(TimecodeToStr(count, true), "01:02:03.51");
  // Hours wrap at a day.
  SplitTimecode(25 * 4 * 3600 * 25, h, m, s, f, false, q);
  EXPECT_EQ(h, 1);
}

TEST_F(TimecodeCounts, CountsFromTheParts) {
  FrameRate = 30;
  // The last argument is frames, or hundredths when the flag is set, and the result is in quarter
  // frames: 2 frames add 8.
  EXPECT_EQ(TimecodeToCount(1, 0, 0, false, 0), 3600 * 30 * 4);
  EXPECT_EQ(TimecodeToCount(0, 0, 1, false, 2), 30 * 4 + 8);
  // With hundredths the last part is hundredths of a second.
  EXPECT_EQ(TimecodeToCount(0, 0, 1, true, 50), 30 * 4 + 30 * 200 / 100);
  FrameRate = 24;
  // The division drops the remainder: 24 * 396 / 100 is 95.04 and gives 95.
  EXPECT_EQ(TimecodeToCount(0, 0, 0, true, 99), 24 * 396 / 100);
}

// Parts are matched from the right, so a short text leaves out the larger units. Without
// hundredths "10:20" is 10 seconds and 20 frames, but with them it is 10 minutes and 20 seconds,
// because hundredths need a dot. A dot with nothing after it adds 0, and empty text is 0.
TEST_F(TimecodeCounts, ReadsTexts) {
  FrameRate = 25;
  struct Case {
    const char* text;
    bool hundredths;
    int count;
  } cases[] = {
      {"10:20", false, (10 * 25 + 20) * 4},
      {"", false, 0},
      {"01:00:00:00", false, 360000},
      {"1:2:3:4", false, ((3600 + 120 + 3) * 25 + 4) * 4},
      {"5", false, 20},
      {"01:00:00.50", true, 360000 + 25 * 200 / 100},
      {"10:20", true, 10 * 60 * 100 + 20 * 100},
      {"10:20.", true, 10 * 60 * 100 + 20 * 100},
      {"", true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StrToTimecode(c.text, c.hundredths), c.count) << c.text << c.hundredths;
  // The text has no quarter frames, so the one left over in 123457 is lost.
  EXPECT_EQ(StrToTimecode(TimecodeToStr(123457, false), false), 123456);  // whole frames
}

// The unit changes at 1 ms and at 1 s, and the number keeps three digits in all: 2.50, 12.5, 250.
// The units come back in the first argument and the text in the second.
TEST(ValueTexts, Seconds) {
  struct Case {
    float seconds;
    const char *text, *units;
  } cases[] = {{0.0005f, "500", "uS"},  {0.00002f, "20.0", "uS"}, {0.000005f, "5.00", "uS"},
               {0.0025f, "2.50", "mS"}, {0.25f, "250", "mS"},     {0.0125f, "12.5", "mS"},
               {1.0f, "1.00", "S"},     {12.5f, "12.5", "S"},     {150.0f, "150", "S"}};
  for (const Case& c : cases) {
    std::string units, text;
    SecondsToStr(units, text, c.seconds);
    EXPECT_EQ(text, c.text) << c.seconds;
    EXPECT_EQ(units, c.units) << c.seconds;
  }
}

// The three-digit rule of the seconds applies here too, with kHz taking over at exactly 1000 Hz.
TEST(ValueTexts, Frequencies) {
  struct Case {
    float hz;
    const char *text, *units;
  } cases[] = {{20.0f, "20.0", "Hz"},     {99.5f, "99.5", "Hz"},    {440.0f, "440", "Hz"},
               {1000.0f, "1.00", "kHz"},  {2500.0f, "2.50", "kHz"}, {16000.0f, "16.0", "kHz"}};
  for (const Case& c : cases) {
    std::string units, text;
    FrequencyToStr(units, text, c.hz);
    EXPECT_EQ(text, c.text) << c.hz;
    EXPECT_EQ(units, c.units) << c.hz;
  }
}

// Gains keep two decimals up to and including 10 dB either way and one beyond that, so 10 reads
// 10.00 but 12.3 stays 12.3.
TEST(ValueTexts, Gains) {
  struct Case {
    float db;
    const char* text;
  } cases[] = {{0.0f, "0.00"}, {-3.5f, "-3.50"}, {10.0f, "10.00"}, {-10.0f, "-10.00"},
               {12.3f, "12.3"}, {-60.0f, "-60.0"}};
  for (const Case& c : cases) {
    std::string units, text;
    GainToStr(units, text, c.db);
    EXPECT_EQ(text, c.text) << c.db;
    EXPECT_EQ(units, "dB");
  }
}

// ---- start-up tables ----

TEST(NameTableDefaults, ChannelSetsAreNumberedWithTheirColours) {
  // A changed name goes in first, so the check fails if the defaults do not overwrite what is
  // there.
  ChannelSetNames[0].Name = "Drums";
  InitChannelSetNames();
  EXPECT_EQ(ChannelSetNames[0].Name, "Set 1");
  EXPECT_EQ(ChannelSetNames[31].Name, "Set 32");
  // Spot values of the colour table.
  EXPECT_EQ(ChannelSetNames[0].Colour, 0x0000FFu);
  EXPECT_EQ(ChannelSetNames[6].Colour, 0x000000u);
  EXPECT_EQ(ChannelSetNames[7].Colour, 0xFFFFFFu);
  EXPECT_EQ(ChannelSetNames[14].Colour, 0xC0C0C0u);
  EXPECT_EQ(ChannelSetNames[22].Colour, 0x8040C0u);
  EXPECT_EQ(ChannelSetNames[25].Colour, 0x00C080u);
  EXPECT_EQ(ChannelSetNames[31].Colour, 0x4080C0u);
}

// The stored table, written out by hand from the default names and the
// colour list, so that a change of either shows here.
TEST(NameTableDefaults, TheStoredChannelSetTableIsByteExactWithItsDefaults) {
  InitChannelSetNames();
  const uint32_t colours[32] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xFF00FF, 0x000000, 0xFFFFFF,
                                0x000080, 0x008000, 0x800000, 0x008080, 0x808000, 0x800080, 0xC0C0C0, 0x808080,
                                0x8080FF, 0x80FF80, 0xFF8080, 0x80FFFF, 0xFFFF80, 0xFF80FF, 0x8040C0, 0x40FF80,
                                0x8000C0, 0x00C080, 0xFF8000, 0x0080FF, 0x80FF00, 0xC00080, 0xFF8040, 0x4080C0};
  // A record is 20 bytes: the length, 15 bytes of name and a four-byte colour, low byte first, and
  // 32 of them make 640. The array starts at zero, so the unused name bytes are expected to be 0.
  std::array<uint8_t, 640> expected{};
  for (int n = 0; n < 32; ++n) {
    const std::string name = "Set " + std::to_string(n + 1);
    uint8_t* r = expected.data() + n * 20;
    r[0] = uint8_t(name.size());
    std::copy(name.begin(), name.end(), r + 1);
    r[16] = uint8_t(colours[n]);
    r[17] = uint8_t(colours[n] >> 8);
    r[18] = uint8_t(colours[n] >> 16);
    r[19] = 0;
  }
  EXPECT_EQ(ChannelSetTableToBytes(), expected);
}

TEST(NameTableDefaults, AStoredChannelSetTableComesBackAndOverlongNamesAreCut) {
  std::array<uint8_t, 640> bytes{};
  // The pattern gives neighbouring bytes different values, so a name or colour read from the wrong
  // offset does not match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13 + 1);
  struct tCase {
    uint8_t Length;
    size_t Kept;
  };
  // The name field holds 15 characters, so stored lengths of 16 and 255 are cut to 15 and cannot
  // run on into the colour.
  const tCase cases[] = {{0, 0}, {1, 1}, {15, 15}, {16, 15}, {255, 15}};
  for (const tCase& c : cases) {
    // Record 3 starts at 60, its name at 61 and its colour at 76.
    bytes[20 * 3] = c.Length;
    ChannelSetTableFromBytes(bytes);
    EXPECT_EQ(ChannelSetNames[3].Name, std::string(reinterpret_cast<const char*>(&bytes[61]), c.Kept)) << int(c.Length);
  }
  EXPECT_EQ(ChannelSetNames[3].Colour,
            uint32_t(bytes[76]) | uint32_t(bytes[77]) << 8 | uint32_t(bytes[78]) << 16 | uint32_t(bytes[79]) << 24);
  // Written back, a name within its length comes back as it was.
  bytes[20 * 3] = 15;
  ChannelSetTableFromBytes(bytes);
  const auto again = ChannelSetTableToBytes();
  EXPECT_TRUE(std::equal(again.begin() + 60, again.begin() + 80, bytes.begin() + 60));
  // The pattern has overwritten all 32 shared entries, so the defaults are put back for later
  // tests.
  InitChannelSetNames();
}

// The code holds the letter in the high byte and the place within its sixteen, from 0, in the low
// byte. Group 17 opens the second sixteen and is B1 with 0x4200, while group 16 is still A16 with
// 0x410F.
TEST(NameTableDefaults, ControlGroupsAreLetteredInSixteens) {
  ControlGroupNames[5].Name = "Vox";
  InitControlGroupNames();
  struct Case {
    int group;
    const char* name;
    uint16_t code;
  } cases[] = {{1, "A1", 0x4100},  {16, "A16", 0x410F}, {17, "B1", 0x4200},
               {32, "B16", 0x420F}, {33, "C1", 0x4300}, {48, "C16", 0x430F}, {6, "A6", 0x4105}};
  for (const Case& c : cases) {
    const tControlGroupNameRec& r = ControlGroupNames[size_t(c.group - 1)];
    EXPECT_EQ(r.Name, c.name);
    EXPECT_EQ(r.Code, c.code) << c.group;
    EXPECT_EQ(r.Flags, 1);
  }
}

}  // namespace
