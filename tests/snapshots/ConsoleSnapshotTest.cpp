// A console snapshot in the stored form every console of the family
// writes: a cue image made byte by byte from the layout is read and written
// back unchanged, older builds' images are brought up to date as they are
// read, a damaged image is refused, and a snapshot taken of the console
// puts the console back when recalled.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "core/lib/ObjectIDs.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/ModelHooks.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/SnapshotList.h"
#include "core/model/RackTable.h"
#include "support/ConsoleFixture.h"
#include "support/PatternControllers.h"

namespace {

// Checks cue snapshots from two sides. The first tests build a cue's bytes with tImage and the
// record functions, read them through LoadBytes and compare fields, or store the result and
// compare bytes. The later ones take a snapshot of a built console with Create, alter the snapshot
// or the console, and then recall or synchronise. SessionFileVersion is shared state that tells
// the reader which build wrote the data, so it has to match the build an image was made for.
// Console changes pass through a queue, so ProcessQueuedInputs runs before values are compared.
constexpr uint16_t kCurrentBuild = 1600;

// ---- Building images field by field, little-endian ----
struct tImage {
  std::vector<uint8_t> b;
  tImage& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // The low byte goes first, so 0x0304 becomes 04 03; the wider writers are built on this one and
  // inherit the order.
  tImage& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  // The value is made unsigned before the shift, so a negative number keeps its bit pattern: -1
  // becomes four FF bytes.
  tImage& i32(int32_t v) { return u16(uint16_t(uint32_t(v))).u16(uint16_t(uint32_t(v) >> 16)); }
  tImage& f32(float v) { return i32(std::bit_cast<int32_t>(v)); }
  // The low half of the 64 bits is written first, which keeps the whole double little-endian.
  tImage& f64(double v) {
    const uint64_t x = std::bit_cast<uint64_t>(v);
    return i32(int32_t(uint32_t(x))).i32(int32_t(uint32_t(x >> 32)));
  }
  tImage& raw(const std::vector<uint8_t>& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  // The length in front is 16 bits wide, so a block can hold at most 65535 bytes before its count
  // wraps.
  tImage& block(const std::vector<uint8_t>& v) { return u16(uint16_t(v.size())).raw(v); }
  // A fixed field of 32 bytes: one length byte, the text, then zeros. The text may have at most 31
  // characters, as the copy does not check the room left.
  tImage& name32(const std::string& s) {
    std::vector<uint8_t> f(32, 0);
    f[0] = uint8_t(s.size());
    std::memcpy(f.data() + 1, s.data(), s.size());
    return raw(f);
  }
  // Same form as a block, a 16-bit count and then the bytes, with no padding and no terminator.
  tImage& str(const std::string& s) {
    u16(uint16_t(s.size()));
    return raw(std::vector<uint8_t>(s.begin(), s.end()));
  }
};

// Takes 8 bytes in the image: four single bytes and a 32-bit float. Value may also carry an
// integer's bit pattern, as routes do.
struct tRecord {
  uint8_t Parameter, Module, Band, Flags;
  float Value;
};

// FullCue fills these by position, so the order of the fields matters; a new field in the middle
// would shift the values after it.
struct tModuleImage {
  int32_t Type = 1;
  std::string Name;
  double Time = 0;
  uint8_t ScopeFlags = 0;
  int32_t Crossfade = 0;
  uint8_t IgnoreScope = 1;
  int32_t Users = 0;
  std::vector<tRecord> Records;
  int32_t Origin = -1, Player = 0;
};

// Writes the head as a counted block of 58 bytes (4+32+8+4+1+4+1+4), then the records, which have
// no length of their own: their number stands inside the head.
std::vector<uint8_t> ModuleRecord(const tModuleImage& m, uint16_t Build) {
  tImage head;
  head.i32(m.Type).name32(m.Name).f64(m.Time).i32(int32_t(m.Records.size())).u8(m.ScopeFlags).i32(m.Crossfade);
  head.u8(m.IgnoreScope).i32(m.Users);
  tImage r;
  r.block(head.b);
  for (const tRecord& x : m.Records) r.u8(x.Parameter).u8(x.Module).u8(x.Band).u8(x.Flags).f32(x.Value);
  r.i32(-1);
  // Build 457 is the first whose module records end with origin and player; an image for 456 stops
  // before them, whatever the fields of m say.
  if (Build >= 457) r.i32(m.Origin).i32(m.Player);
  return r.b;
}

struct tChannelImage {
  uint16_t ID = 0x0100;
  std::string Title;
  int32_t Preset = -1;
  uint8_t StereoMode = 1;
  std::vector<tModuleImage> Modules;
};

// The channel's own head (ID, title, preset, stereo mode) comes after its modules, so a reader has
// to get through all the modules before it knows which channel it has.
std::vector<uint8_t> ChannelRecord(const tChannelImage& c, uint16_t Build) {
  tImage r;
  // A 1 here means that the module records follow in place; with a 0, positions in a pool follow
  // instead.
  r.block({1});
  r.i32(int32_t(c.Modules.size()));
  for (const tModuleImage& m : c.Modules) r.u16(218).raw(ModuleRecord(m, Build));
  tImage head;
  head.u16(c.ID).name32(c.Title).i32(c.Preset).u8(c.StereoMode);
  r.block(head.b);
  return r.b;
}

// The defaults already have the stored sizes. Scope is 992 bytes, 31 module types of 32 bytes
// each, one bit for each of 256 parameters.
struct tCueImage {
  std::vector<tChannelImage> Channels;
  std::string Name = "Act one";
  double Time = 46000.25;
  std::vector<uint8_t> Scope = std::vector<uint8_t>(992, 0);
  uint16_t Misc = 0x0304;
  std::string MIDI;
  std::vector<uint8_t> Relays{1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint8_t> Layout = std::vector<uint8_t>(807, 0);
  std::vector<uint8_t> Settings = std::vector<uint8_t>(77, 0);
  std::string Notes;
  std::vector<int32_t> Pivex;
};

// Lays out the channels first and the cue's own fields after them. Build decides which optional
// items are written here and in the nested records.
std::vector<uint8_t> CueRecord(const tCueImage& c, uint16_t Build) {
  tImage r;
  r.i32(int32_t(c.Channels.size()));
  for (const tChannelImage& ch : c.Channels) r.u16(213).raw(ChannelRecord(ch, Build));
  r.str(c.Name).f64(c.Time).block(c.Scope);
  r.block({uint8_t(c.Misc), uint8_t(c.Misc >> 8)});
  // The MIDI data has a 32-bit count in front, unlike the 16-bit counts of the blocks around it.
  r.i32(int32_t(c.MIDI.size())).raw(std::vector<uint8_t>(c.MIDI.begin(), c.MIDI.end()));
  r.block(c.Relays).block(c.Layout).block(c.Settings);
  r.block(std::vector<uint8_t>(c.Notes.begin(), c.Notes.end()));
  // The allocation block exists from build 900 on. An empty list still writes its zero count, so
  // the block itself is not left out.
  if (Build >= 900) {
    tImage a;
    for (int32_t x : c.Pivex) a.i32(x);
    r.block(a.b);
  }
  return r.b;
}

// A cue of two channels with every field set to something of its own.
tCueImage FullCue() {
  tCueImage c;
  // The first record's float is only a carrier for the route 0x1C000300, so it must be compared by
  // bits and not as a number.
  tModuleImage input{1, "Vox", 45000.5, kSnapNotInherited, 12, 1, 0,
                     {{0, 1, 0, 0, std::bit_cast<float>(0x1C000300)}, {3, 1, 0, kSnapOutOfUpdateScope, -6.5f}}, 3, 2};
  tModuleImage eq{4, "Vox", 45000.75, kSnapOutOfRecallScope, 0, 0, 0, {{1, 4, 2, kSnapOutOfRecallScope, 0.25f}}};
  tModuleImage fader{12, "Vox", 45001.0, 0, 0, 1, 0, {{33, 12, 0, 0, 0.8f}, {34, 12, 0, 0, 1.0f}}};
  c.Channels.push_back({0x0100, "Vox", 4, 1, {input, eq, fader}});
  c.Channels.push_back({0x0501, "Aux 2", -1, 2, {{2, "Aux 2", 45002.0, 0, 0, 1, 0, {}}}});
  for (size_t i = 0; i < c.Scope.size(); ++i) c.Scope[i] = uint8_t(i * 7);
  // The Pellark and FennikRack sets are always read as all parameters.
  std::fill(c.Scope.begin() + 25 * 32, c.Scope.end(), 0xFF);
  // The literal is split after \x03 because the A would otherwise be read as a further hex digit,
  // giving the single byte 0x3A. The explicit length makes it 4 bytes.
  c.MIDI = std::string("\x03" "A\xC0\x05", 4);
  for (size_t i = 0; i < 792; ++i) c.Layout[i] = uint8_t(i % 5 == 0 ? 0xFF : i % 3);
  // The master fader entries 2 and 3 as the console sets them (no master
  // group): 0.
  for (size_t i = 792; i < 807; ++i) c.Layout[i] = i >= 796 && i < 800 ? 0 : uint8_t(i);
  // Written in stored order and adding up to 77 bytes: 38 up to the two colours, 3 single bytes,
  // 32 for the font name and 4 for the last two words.
  tImage s;
  s.i32(150).u16(40).u8(2).u8(1).u16(24).i32(100).i32(200).i32(300).i32(400).i32(500).i32(0x123456).i32(0xFFFFFF);
  s.u8(1).u8(9).u8(3).name32("Arial").u16(0x4011).u16(8);
  c.Settings = s.b;
  c.Notes = "Bring up the band";
  c.Pivex = {0x14000100, 0};
  return c;
}

class ConsoleSnapshotImage : public consoletest::ConsoleWorld {
protected:
  // The tests of older builds overwrite SessionFileVersion themselves. Without a master group
  // (255) the layout's bytes 796 to 799 are written as 0, which FullCue relies on for an exact
  // round trip.
  void SetUp() override {
    ConsoleWorld::SetUp();
    SessionFileVersion = kCurrentBuild;
    ConsoleRec.MasterGroupID = 255;
  }
  // An exception from the reader passes straight through to the caller, which the tests of damaged
  // images depend on.
  tConsoleSnapshot Read(const std::vector<uint8_t>& Bytes) {
    tConsoleSnapshot s;
    LoadBytes(Bytes, [&s](tKXStream& S) { s = tConsoleSnapshot(S); });
    return s;
  }
};

TEST_F(ConsoleSnapshotImage, AHandMadeCueIsReadFieldByFieldAndWrittenBackByteForByte) {
  const std::vector<uint8_t> image = CueRecord(FullCue(), kCurrentBuild);
  const tConsoleSnapshot s = Read(image);

  ASSERT_EQ(s.Channels.size(), 2u);
  const tChannelSnapshot& vox = s.Channels[0];
  EXPECT_EQ(vox.ChannelID, 0x0100);
  EXPECT_EQ(vox.ChannelTitle, "Vox");
  EXPECT_EQ(vox.StoredPreset, 4) << "the position waits for the presets library";
  EXPECT_EQ(vox.ChannelPreset, nullptr);
  EXPECT_EQ(vox.StereoMode, 1);
  EXPECT_TRUE(vox.OwnModuleSnapshots);
  ASSERT_EQ(vox.ModuleSnapshots.size(), 3u);
  const tModuleSnapshot& input = vox.ModuleSnapshots[0];
  EXPECT_EQ(input.TypeID, 1);
  EXPECT_EQ(input.Name, "Vox");
  EXPECT_EQ(input.TimeStored, 45000.5);
  EXPECT_EQ(input.ScopeFlags, kSnapNotInherited);
  EXPECT_EQ(input.CrossfadeTime, 12);
  EXPECT_TRUE(input.IgnoreScope);
  EXPECT_EQ(input.StoredOrigin, 3);
  EXPECT_EQ(input.StoredPlayer, 2);
  EXPECT_EQ(input.OriginalConsoleSnapshot, nullptr) << "positions are resolved by their lists";
  EXPECT_EQ(input.Player, nullptr);
  ASSERT_EQ(input.nControls(), 2);
  // A route is its bit pattern.
  EXPECT_EQ(std::bit_cast<uint32_t>(input.Data[0].Value), 0x1C000300u);
  EXPECT_EQ(input.Data[1].Flags, kSnapOutOfUpdateScope);
  EXPECT_EQ(input.Data[1].Value, -6.5f);
  EXPECT_EQ(vox.ModuleSnapshots[1].ScopeFlags, kSnapOutOfRecallScope);
  EXPECT_FALSE(vox.ModuleSnapshots[1].IgnoreScope);
  EXPECT_EQ(vox.FindModuleIndex(12), 2);
  // The control ID is given as parameter, module, band, channel number and channel type, so 0 and
  // 1 at the end name channel 0x0100.
  EXPECT_EQ(vox.GetControllerValue(tControlID(33, 12, 0, 0, 1)), 0.8f);
  EXPECT_EQ(s.Channels[1].ChannelID, 0x0501);
  EXPECT_EQ(s.FindChannelIndex(0x0501), 1);
  EXPECT_EQ(s.FindChannelIndex(0x0502), -1);

  EXPECT_EQ(s.Name, "Act one");
  EXPECT_EQ(s.TimeStored, 46000.25);
  EXPECT_EQ(s.MiscScope, 0x0304);
  ASSERT_TRUE(s.MIDIlist);
  EXPECT_EQ(s.MIDIlist->MIDIstrings.size(), 4u);
  EXPECT_EQ(s.RelaySnapshot[7], 8);
  EXPECT_EQ(s.Number, 150);
  EXPECT_EQ(s.CrossFadeTime, 40);
  EXPECT_EQ(s.GroupNumber, 2);
  EXPECT_TRUE(s.SkipPrevNext);
  EXPECT_EQ(s.RowHeight, 24);
  EXPECT_EQ(s.RecallAt, 100);
  EXPECT_EQ(s.LocateTo, 500);
  EXPECT_EQ(s.NotesFontColour, 0x123456);
  EXPECT_EQ(s.NotesFontStyle, 3);
  EXPECT_EQ(s.NotesFontName, "Arial");
  EXPECT_EQ(s.MIDIcontrolNumber, 0x4011);
  EXPECT_EQ(s.CrossfadeWaitTime, 8);
  ASSERT_TRUE(s.Notes);
  EXPECT_EQ(*s.Notes, "Bring up the band");
  EXPECT_EQ(s.PivexProcessorAllocation, (std::vector<int32_t>{0x14000100, 0}));

  // The byte comparison also covers what is not checked by name above, such as the layout and the
  // scope sets.
  EXPECT_EQ(StoreBytes([&s](tKXStream& S) { s.Store(S); }), image);
}

// Nothing to store still costs bytes: two zero bytes each for notes and allocation, four for MIDI.
// Reading a zero count leaves the pointers unset, and storing that state must give the same zero
// counts again.
TEST_F(ConsoleSnapshotImage, ACueWithoutNotesMIDIOrAllocationStoresEmptyCountsAndReadsThemBackAsNone) {
  tCueImage c = FullCue();
  c.Notes.clear();
  c.MIDI.clear();
  c.Pivex.clear();
  const std::vector<uint8_t> image = CueRecord(c, kCurrentBuild);
  const tConsoleSnapshot s = Read(image);
  EXPECT_FALSE(s.Notes);
  EXPECT_FALSE(s.MIDIlist);
  EXPECT_TRUE(s.PivexProcessorAllocation.empty());
  EXPECT_EQ(StoreBytes([&s](tKXStream& S) { s.Store(S); }), image);
}

// What an older build's cue becomes as it is read.
TEST_F(ConsoleSnapshotImage, OlderBuildsAreBroughtUpToDateAsTheyAreRead) {
  // The set of type t stands at index t - 1, so type 22 is looked up at 21.
  auto allSet = [](const tConsoleSnapshot& s, int Type) {
    const auto& set = s.ControllerScope[size_t(Type - 1)];
    return std::all_of(set.begin(), set.end(), [](uint8_t b) { return b == 0xFF; });
  };
  struct tCase {
    uint16_t Build;
    bool TheatreFaderAll, ExternalAll;
  };
  // Build 600 gets both sets filled, 900 only the one of type 19, and 1000 neither. The scope in
  // the image is all zero, so a set full of 0xFF can only come from the reader.
  for (const tCase& k : {tCase{600, true, true}, tCase{900, false, true}, tCase{1000, false, false}}) {
    SessionFileVersion = k.Build;
    tCueImage c = FullCue();
    std::fill(c.Scope.begin(), c.Scope.end(), 0);
    const tConsoleSnapshot s = Read(CueRecord(c, k.Build));
    EXPECT_EQ(allSet(s, 22), k.TheatreFaderAll) << k.Build;
    EXPECT_EQ(allSet(s, 19), k.ExternalAll) << k.Build;
    for (int t = 26; t <= 31; ++t) EXPECT_TRUE(allSet(s, t)) << k.Build << " type " << t;
    // Type 1 is the counter-check: it has to stay as stored, or filling every set would pass as
    // well.
    EXPECT_FALSE(allSet(s, 1)) << k.Build;
  }

  // Before the new channel types: no allocation item, no crossfade wait,
  // the channel renumbered.
  SessionFileVersion = 899;
  {
    tCueImage c = FullCue();
    c.Channels.resize(1);
    c.Channels[0].ID = 0x0100;
    const tConsoleSnapshot s = Read(CueRecord(c, 899));
    // The image does hold a wait of 8 in its settings, so the 0 shows that the reader discards it
    // for this build.
    EXPECT_EQ(s.CrossfadeWaitTime, 0);
    EXPECT_TRUE(s.PivexProcessorAllocation.empty());
    EXPECT_EQ(s.Channels[0].ChannelID, ConvertOldChannelID(0x0100));
  }

  // Before the new channel types, routes name their channel type by its old
  // code: the source route's top byte and the multi link's second byte.
  {
    tCueImage c = FullCue();
    c.Channels.resize(1);
    c.Channels[0].Modules[0].Records = {{0, 1, 0, 0, std::bit_cast<float>(0x05000300u)}};
    c.Channels[0].Modules[2].Records = {{231, 12, 0, 0, std::bit_cast<float>(0x00000600u)}};
    const tConsoleSnapshot s = Read(CueRecord(c, 899));
    const auto& ms = s.Channels[0].ModuleSnapshots;
    EXPECT_EQ(std::bit_cast<uint32_t>(ms[0].Data[0].Value), 0x00000300u | uint32_t(ConvertOldChannelType(5)) << 24);
    EXPECT_EQ(std::bit_cast<uint32_t>(ms[2].Data[0].Value), uint32_t(ConvertOldChannelType(6)) << 8);
  }

  // Before channels were kept sorted; before origin and player.
  SessionFileVersion = 456;
  {
    tCueImage c = FullCue();
    // Puts the aux 0x0501 in front of the input 0x0100, so the order checked below has to be made
    // by the reader.
    std::swap(c.Channels[0], c.Channels[1]);
    const tConsoleSnapshot s = Read(CueRecord(c, 456));
    ASSERT_EQ(s.Channels.size(), 2u);
    EXPECT_LT(s.Channels[0].ChannelID, s.Channels[1].ChannelID);
    // The image for build 456 has no origin or player at all, so these are the reader's defaults
    // and not the 3 and 2 of FullCue.
    EXPECT_EQ(s.Channels[0].ModuleSnapshots[0].StoredOrigin, -1);
    EXPECT_EQ(s.Channels[0].ModuleSnapshots[0].StoredPlayer, 0);
  }

  // A send's flags hold for its KLANG controls in the builds that lost them.
  for (const uint16_t build : {uint16_t(1200), uint16_t(1401)}) {
    SessionFileVersion = build;
    tCueImage c = FullCue();
    // Only parameter 1 carries flags. In build 1200 its 0x06 is copied to parameters 11 and 18,
    // while 19 lies outside and stays at 0; in build 1401 nothing is copied.
    c.Channels[1].Modules[0].Records = {{1, 2, 0, 0x06, 1.0f}, {11, 2, 0, 0, 0}, {18, 2, 0, 0, 0}, {19, 2, 0, 0, 0}};
    const tConsoleSnapshot s = Read(CueRecord(c, build));
    const auto& d = s.Channels[1].ModuleSnapshots[0].Data;
    EXPECT_EQ(d[1].Flags, build == 1200 ? 0x06 : 0) << build;
    EXPECT_EQ(d[2].Flags, build == 1200 ? 0x06 : 0) << build;
    EXPECT_EQ(d[3].Flags, 0) << build;
  }

  // An input's balance and width were once kept in percent.
  for (const uint16_t build : {uint16_t(966), uint16_t(967)}) {
    SessionFileVersion = build;
    tCueImage c = FullCue();
    // Up to build 966 parameters 10 and 15 are divided by 100, so 50 becomes 0.5 and -25 becomes
    // -0.25. Parameter 3 has the same 50 and must keep it.
    c.Channels[0].Modules[0].Records = {{10, 1, 0, 0, 50.0f}, {15, 1, 0, 0, -25.0f}, {3, 1, 0, 0, 50.0f}};
    const tConsoleSnapshot s = Read(CueRecord(c, build));
    const auto& d = s.Channels[0].ModuleSnapshots[0].Data;
    EXPECT_EQ(d[0].Value, build == 966 ? 0.5f : 50.0f) << build;
    EXPECT_EQ(d[1].Value, build == 966 ? -0.25f : -25.0f) << build;
    EXPECT_EQ(d[2].Value, 50.0f) << build;
  }

  // A fader or control-group module is never out of the recall scope as a
  // whole, whatever the file says.
  SessionFileVersion = kCurrentBuild;
  {
    tCueImage c = FullCue();
    // The fader module (type 12) loses the recall flag but keeps the update flag. The module at
    // index 1, of type 4, is given the recall flag too and must keep it.
    c.Channels[0].Modules[2].ScopeFlags = kSnapOutOfRecallScope | kSnapOutOfUpdateScope;
    c.Channels[0].Modules[1].ScopeFlags = kSnapOutOfRecallScope;
    const tConsoleSnapshot s = Read(CueRecord(c, kCurrentBuild));
    EXPECT_EQ(s.Channels[0].ModuleSnapshots[2].ScopeFlags, kSnapOutOfUpdateScope);
    EXPECT_EQ(s.Channels[0].ModuleSnapshots[1].ScopeFlags, kSnapOutOfRecallScope);
  }
}

TEST_F(ConsoleSnapshotImage, PoolPositionsOutsideTheCueListAreMissingEntriesAndDropped) {
  tImage c;
  c.i32(1).u16(213);
  // The 0 marks a channel without module records of its own: a count of 2 and the positions 0 and
  // 5 follow as plain integers, with no object IDs between them.
  c.block({0}).i32(2).i32(0).i32(5);
  tImage head;
  head.u16(0x0100).name32("Kick").i32(-1).u8(1);
  c.block(head.b);
  tCueImage rest = FullCue();
  rest.Channels.clear();
  std::vector<uint8_t> tail = CueRecord(rest, kCurrentBuild);
  // The first 4 bytes of the tail are its own channel count of zero, which would otherwise stand
  // in the middle of this image.
  c.raw(std::vector<uint8_t>(tail.begin() + 4, tail.end()));
  const tConsoleSnapshot s = Read(c.b);
  ASSERT_EQ(s.Channels.size(), 1u);
  EXPECT_FALSE(s.Channels[0].OwnModuleSnapshots);
  EXPECT_TRUE(s.Channels[0].ModuleSnapshots.empty());
  EXPECT_EQ(s.Channels[0].ChannelTitle, "Kick");
  EXPECT_EQ(s.Name, "Act one");
}

TEST_F(ConsoleSnapshotImage, ADamagedImageIsRefused) {
  const std::vector<uint8_t> image = CueRecord(FullCue(), kCurrentBuild);
  // Cut anywhere: inside a record, inside the head, before the settings.
  for (size_t cut : {size_t(10), size_t(70), size_t(200), image.size() - 900, image.size() - 1}) {
    // The cuts fall in the first channel's module count (10), the first module's head (70), the
    // third module's head (200), the layout block (900 from the end) and the last byte of the
    // allocation.
    const std::vector<uint8_t> b(image.begin(), image.begin() + std::ptrdiff_t(cut));
    EXPECT_THROW(Read(b), sys::EInOutError) << cut;
  }
  // A wrong object ID in front of a channel snapshot and of a module
  // snapshot, each with its reader's description.
  std::vector<uint8_t> b = image;
  // Byte 4 follows the 32-bit channel count and is the low byte of the first channel's object ID.
  b[4] = 0x99;
  // Caught by hand because the message is checked too: it has to name the reader that met the
  // wrong ID, here the cue's and further down the channel's.
  try {
    Read(b);
    ADD_FAILURE() << "read a wrong channel snapshot ID";
  } catch (const sys::EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("ConsoleSnapshot"), std::string::npos) << e.what();
  }
  b = image;
  // Skips the channel count (4), the channel's object ID (2), the one-byte block (3) and the
  // module count (4), landing on the low byte of the first module's object ID.
  b[4 + 2 + 3 + 4] = 0x99;
  try {
    Read(b);
    ADD_FAILURE() << "read a wrong module snapshot ID";
  } catch (const sys::EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("ChannelSnapshot"), std::string::npos) << e.what();
  }
  // Counts that promise more than the image holds.
  b = image;
  // This is the count's top byte, so 2 becomes 0x7F000002. The sign bit stays clear, which makes
  // it a huge count and not a negative one.
  b[3] = 0x7F;  // channel snapshots
  EXPECT_THROW(Read(b), sys::EInOutError);
  b = image;
  // After the module's object ID and the head's length come 44 bytes of type, name and time. The
  // third byte of the record count then turns 2 into 0x00400002.
  b[4 + 2 + 3 + 4 + 2 + 2 + 44 + 2] = 0x40;  // the first module's record count
  EXPECT_THROW(Read(b), sys::EInOutError);
}

// ---- Taken from the console and recalled onto it ----

class ConsoleSnapshotOfConsole : public consoletest::ConsoleWorld {
protected:
  // The console has to be built before its modules are created. Tests that need other channels
  // delete it and go through the same two steps again.
  void SetUp() override {
    ConsoleWorld::SetUp();
    SessionFileVersion = kCurrentBuild;
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nAuxes[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
  }
  // The continuous controls of the input and aux channels whose library
  // has the snapshot type.
  static std::vector<tController*> Controls(int SnapshotType) {
    // Controllers without a library entry are passed over, as their snapshot type and data type
    // are not known.
    std::vector<tController*> v;
    TheConsole->ForEachModule([&](tModule* m) {
      for (int32_t i = 0; i < m->Count(); ++i)
        if (tController* c = m->Controller(i); c && c->Lib && c->Lib->SnapshotType == SnapshotType &&
                                                 c->Lib->DataType == dtContinuous &&
                                                 (c->ID.ChannelType == cgInputs1 || c->ID.ChannelType == cgAuxOutputs))
          v.push_back(c);
    });
    return v;
  }
};

TEST_F(ConsoleSnapshotOfConsole, TheSessionSnapshotHoldsWhatASessionKeepsAndPutsItBack) {
  std::vector<tController*> kept = Controls(1);
  ASSERT_GE(kept.size(), 4u);
  // The values the controls take (each within its own range).
  for (size_t i = 0; i < kept.size(); ++i) kept[i]->SetFromSnapshot(true, 0.125f * float(i % 7));
  ProcessQueuedInputs();
  // The values are noted from the controls after the queue has run, not from the numbers asked
  // for, since a control may limit them to its range.
  std::vector<float> values;
  for (tController* c : kept) values.push_back(c->OutputValue);
  const tConsoleSnapshot taken = tConsoleSnapshot::Create(*TheConsole);

  // One channel snapshot per channel, in ID order, each module type once
  // with the session's own module snapshots, system controllers included.
  int channels = 0;
  TheConsole->ForEachChannel([&channels](tChannel*) { ++channels; });
  EXPECT_EQ(int(taken.Channels.size()), channels);
  EXPECT_TRUE(std::is_sorted(taken.Channels.begin(), taken.Channels.end(),
                             [](const tChannelSnapshot& a, const tChannelSnapshot& b) { return a.ChannelID < b.ChannelID; }));
  for (const tChannelSnapshot& c : taken.Channels) {
    EXPECT_TRUE(c.OwnModuleSnapshots);
    for (const tModuleSnapshot& m : c.ModuleSnapshots) {
      EXPECT_TRUE(m.IgnoreScope);
      EXPECT_EQ(m.Name, c.ChannelTitle);
      for (const tControllerSnapshot& r : m.Data) {
        // The channel ID is split into low byte (number) and high byte (type), so every record in
        // the snapshot must lead back to a live controller of that very channel.
        const tController* ctl =
            TheConsole->FindControllerID(tControlID(r.ParameterID, r.ModuleID, r.BandID, uint8_t(c.ChannelID), uint8_t(c.ChannelID >> 8)));
        ASSERT_NE(ctl, nullptr);
        ASSERT_NE(ctl->Lib, nullptr);
        EXPECT_TRUE(ctl->Lib->SnapshotType == 1 || ctl->Lib->SnapshotType == 2);
      }
    }
  }
  // Everything but automation is in the scope; the extras keep only what
  // an own-module cue keeps.
  EXPECT_EQ(taken.ControllerScope[9][0], 0);
  EXPECT_EQ(taken.ControllerScope[0][0], 0xFF);
  // No bits outside 0x0304 may be set; which of those three are set is left open.
  EXPECT_EQ(taken.MiscScope & ~0x0304, 0);
  for (size_t i = 0; i < kept.size(); ++i) {
    float v = -1;
    ASSERT_TRUE(taken.GetControllerValue(kept[i]->ID, v));
    EXPECT_EQ(v, values[i]);
  }

  // Through the stored form and back onto a console whose controls moved.
  tConsoleSnapshot read;
  LoadBytes(StoreBytes([&taken](tKXStream& S) { taken.Store(S); }), [&read](tKXStream& S) { read = tConsoleSnapshot(S); });
  int moved = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    // The number asked for always differs from the first round: i = 0 goes from 0 to 0.375, i = 4
    // from 0.5 to 0. Limits may still make two results equal, so only more than half must have
    // moved.
    kept[i]->SetFromSnapshot(true, 0.125f * float((i + 3) % 7));
    ProcessQueuedInputs();
    if (kept[i]->OutputValue != values[i]) ++moved;
  }
  EXPECT_GT(moved, int(kept.size()) / 2);
  read.Recall(*TheConsole);
  ProcessQueuedInputs();
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i]->OutputValue, values[i]) << i;
}

TEST_F(ConsoleSnapshotOfConsole, ACueRecallLeavesWhatIsOutOfItsScope) {
  std::vector<tController*> kept = Controls(1);
  ASSERT_GE(kept.size(), 3u);
  for (tController* c : kept) c->SetOutputValue(true, true, 0.25f);
  tConsoleSnapshot cue = tConsoleSnapshot::Create(*TheConsole);
  // Create marks every module snapshot to ignore the scope. With that left on, none of the
  // exclusions set up below would have an effect.
  for (tChannelSnapshot& c : cue.Channels)
    for (tModuleSnapshot& m : c.ModuleSnapshots) m.IgnoreScope = false;
  // The first out of its record's recall scope, the second's parameter
  // out of the cue's scope, the third's module out of scope as a whole.
  auto find = [&cue](const tController* ctl) -> std::pair<tModuleSnapshot*, tControllerSnapshot*> {
    // The indices are not checked for -1, so this is only for controllers that Create took. The
    // pointers lead into the cue's vectors and hold as long as nothing is inserted or erased
    // there.
    tChannelSnapshot& c = cue.Channels[size_t(cue.FindChannelIndex(ctl->ID.IDhi()))];
    tModuleSnapshot& m = c.ModuleSnapshots[size_t(c.FindModuleIndex(ctl->ID.Module))];
    return {&m, &m.Data[size_t(m.FindControllerIndex(ctl->ID.Band, ctl->ID.Module, ctl->ID.Parameter))]};
  };
  tController* a = kept.front();
  tController* b = nullptr;
  tController* m = nullptr;
  // Needs a module type other than a's, so that the exclusions do not overlap, and one within
  // kScopeModuleTypes, as only those have a scope set to clear a bit in.
  for (tController* c : kept)
    if (c->ID.Module != a->ID.Module && c->ID.Module <= kScopeModuleTypes && !b) b = c;
  for (tController* c : kept)
    if (c->ID.Module != a->ID.Module && b && c->ID.Module != b->ID.Module && c->ID.Module != 12 && c->ID.Module != 16 && !m) m = c;
  ASSERT_NE(b, nullptr);
  ASSERT_NE(m, nullptr);
  find(a).second->Flags |= kSnapOutOfRecallScope;
  // One bit for each parameter, eight to a byte: parameter 33 is bit 1 of byte 4. The cleared bit
  // applies to that module type in every channel of the cue.
  cue.ControllerScope[size_t(b->ID.Module - 1)][b->ID.Parameter >> 3] &= uint8_t(~(1 << (b->ID.Parameter & 7)));
  find(m).first->ScopeFlags |= kSnapOutOfRecallScope;

  for (tController* c : kept) c->SetOutputValue(true, true, 0.75f);
  cue.Recall(*TheConsole);
  ProcessQueuedInputs();
  EXPECT_EQ(a->OutputValue, 0.75f);
  EXPECT_EQ(b->OutputValue, 0.75f);
  EXPECT_EQ(m->OutputValue, 0.75f);
  // Shows that the recall did do something; without this the three checks above would also pass if
  // nothing were recalled at all.
  int recalled = 0;
  for (tController* c : kept)
    if (c != a && c != b && c->ID.Module != m->ID.Module && c->OutputValue == 0.25f) ++recalled;
  EXPECT_GT(recalled, 0);
}

TEST_F(ConsoleSnapshotOfConsole, SynchronisingTheSnapshotFollowsTheConsolesChannels) {
  tConsoleSnapshot s = tConsoleSnapshot::Create(*TheConsole);
  const size_t whole = s.Channels.size();
  const uint16_t aux = s.Channels[size_t(s.FindChannelIndex(0x0500))].ChannelID;
  // A channel the console lacks, routed to from another channel; a second
  // snapshot of one channel; a channel of the console missing.
  tChannelSnapshot gone = s.Channels[size_t(s.FindChannelIndex(0x0100))];
  // 0x0140 is number 64 of type 1, and the console has only two inputs.
  gone.ChannelID = 0x0140;
  tChannelSnapshot twice = s.Channels[size_t(s.FindChannelIndex(0x0101))];
  twice.ChannelTitle = "second";
  s.Channels.erase(s.Channels.begin() + s.FindChannelIndex(aux));
  tChannelSnapshot& input = s.Channels[size_t(s.FindChannelIndex(0x0100))];
  const int32_t ri = input.FindModuleIndex(1);
  ASSERT_GE(ri, 0);
  // The route names its channel in the upper half: 0x01400000 leads to 0x0140. This is the last
  // use of the input reference, which the insertions below may invalidate.
  input.ModuleSnapshots[size_t(ri)].Data.push_back({0, 1, 0, 0, std::bit_cast<float>(0x01400000)});
  const auto at = std::upper_bound(s.Channels.begin(), s.Channels.end(), uint16_t(0x0140),
                                   [](uint16_t id, const tChannelSnapshot& c) { return id < c.ChannelID; });
  s.Channels.insert(at, gone);
  // The second snapshot goes directly behind the first, so the list stays in ID order with the
  // duplicate next to its twin.
  s.Channels.insert(s.Channels.begin() + s.FindChannelIndex(0x0101) + 1, twice);

  std::array<bool, 256> none{};
  s.SynchroniseChannels(false, none);
  // One was erased and two were added, so the list stood at one more than the whole; dropping both
  // strays and making the aux again brings it back.
  EXPECT_EQ(s.Channels.size(), whole);
  EXPECT_EQ(s.FindChannelIndex(0x0140), -1);
  ASSERT_GE(s.FindChannelIndex(aux), 0);
  EXPECT_NE(s.Channels[size_t(s.FindChannelIndex(0x0101))].ChannelTitle, "second");
  const tChannelSnapshot& after = s.Channels[size_t(s.FindChannelIndex(0x0100))];
  // The record itself stays, but a route to a channel that has been dropped is set to 0.
  EXPECT_EQ(std::bit_cast<uint32_t>(after.ModuleSnapshots[size_t(after.FindModuleIndex(1))].Data.back().Value), 0u);

  // An excluded type keeps its snapshots whatever the console has.
  s.Channels.insert(std::upper_bound(s.Channels.begin(), s.Channels.end(), uint16_t(0x0140),
                                     [](uint16_t id, const tChannelSnapshot& c) { return id < c.ChannelID; }),
                    gone);
  std::array<bool, 256> inputs{};
  // The array is indexed by channel type, the high byte of the ID, so 0x0140 comes under entry 1.
  inputs[1] = true;
  s.SynchroniseChannels(false, inputs);
  EXPECT_GE(s.FindChannelIndex(0x0140), 0);
}

TEST_F(ConsoleSnapshotOfConsole, TheWavesRacksSocketChannelsTakeTheConsolesTitles) {
  const tRackRec kept = RackTable[1];
  RackTable[1].RackType = kWavesRackType;
  // The rack's type and card types are set before the port is added, and the socket groups looked
  // up below are expected to exist after that.
  SetRackCardTypes(1, kWavesRackType);
  TheConsole->AddSocketPort(1);
  const uint8_t inputs = uint8_t(RackInputSocketGroup(1)), outputs = uint8_t(RackOutputSocketGroup(1));
  tGroup* in = tConsole::FindGroup(inputs);
  tGroup* out = tConsole::FindGroup(outputs);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  ASSERT_GE(in->Count(), 2);
  ASSERT_GE(out->Count(), 1);
  tConsoleSnapshot s = tConsoleSnapshot::Create(*TheConsole);
  // Every title is made stale, so a title that changes can only have come from the console; the
  // ordinary input 0x0100 must still read "old" at the end.
  for (tChannelSnapshot& c : s.Channels) c.ChannelTitle = "old";
  in->Channel(1)->DataRec.Title = "Waves in 2";
  out->Channel(0)->DataRec.Title = "Waves out 1";

  s.ReplaceWavesNames(*TheConsole);
  EXPECT_EQ(s.Channels[size_t(s.FindChannelIndex(in->Channel(1)->ID()))].ChannelTitle, "Waves in 2");
  EXPECT_EQ(s.Channels[size_t(s.FindChannelIndex(out->Channel(0)->ID()))].ChannelTitle, "Waves out 1");
  EXPECT_EQ(s.Channels[size_t(s.FindChannelIndex(0x0100))].ChannelTitle, "old");
  RackTable[1] = kept;
}

TEST_F(ConsoleSnapshotOfConsole, ABussLegTakesItsBussValuesWhenMadeOrWhenAsked) {
  // The fixture's console has no stereo aux and so no leg of one; it is replaced by a console that
  // has.
  delete TheConsole;
  TheConsole = nullptr;
  tConsoleRec rec;
  rec.nInputs[0] = 1;
  rec.nAuxes[1] = 1;  // one stereo aux: the aux and one buss leg
  Build(rec);
  TheConsole->CreateModules();
  const tGroup* legs = tConsole::FindGroup(cgBussLegs);
  ASSERT_NE(legs, nullptr);
  ASSERT_GE(legs->Count(), 1);
  const tChannel* leg = legs->Channel(0);
  const uint16_t buss = leg->BussID();
  tConsoleSnapshot s = tConsoleSnapshot::Create(*TheConsole);
  ASSERT_GE(s.FindChannelIndex(buss), 0);
  // The buss's fader module: a new level and scope.
  auto fader = [&s](uint16_t id) -> tModuleSnapshot& {
    // Looks the module up afresh on each call, so the references stay right although the test
    // erases channels and synchronises in between.
    tChannelSnapshot& c = s.Channels[size_t(s.FindChannelIndex(id))];
    return c.ModuleSnapshots[size_t(c.FindModuleIndex(mtFader))];
  };
  auto level = [&fader](uint16_t id) -> tControllerSnapshot& {
    tModuleSnapshot& m = fader(id);
    const int32_t i = m.FindControllerIndex(0, mtFader, 33);
    // A lambda that returns a reference cannot use ASSERT, so a missing record is reported here
    // and index 0 is taken in place of -1.
    EXPECT_GE(i, 0);
    return m.Data[size_t(std::max(i, 0))];
  };
  level(buss).Value = 0.5f;
  level(buss).Flags = kSnapOutOfUpdateScope;
  fader(buss).ScopeFlags = kSnapNotInherited;
  const float legLevel = level(leg->ID()).Value;
  // If the leg already stood at 0.5, the check that it keeps its own value could not tell it from
  // a copy of the buss.
  ASSERT_NE(legLevel, 0.5f);

  // A leg already there keeps its own values unless asked.
  std::array<bool, 256> none{};
  s.SynchroniseChannels(false, none);
  EXPECT_EQ(level(leg->ID()).Value, legLevel);
  // The first argument asks for the buss values to be copied to legs already present: level,
  // record flags and module scope flags together.
  s.SynchroniseChannels(true, none);
  EXPECT_EQ(level(leg->ID()).Value, 0.5f);
  EXPECT_EQ(level(leg->ID()).Flags, kSnapOutOfUpdateScope);
  EXPECT_EQ(fader(leg->ID()).ScopeFlags, kSnapNotInherited);

  // A leg made by the synchronising takes them at once.
  level(buss).Value = 0.25f;
  s.Channels.erase(s.Channels.begin() + s.FindChannelIndex(leg->ID()));
  // Even with false the new leg gets 0.25 from the buss, as it has no values of its own to keep.
  s.SynchroniseChannels(false, none);
  ASSERT_GE(s.FindChannelIndex(leg->ID()), 0);
  EXPECT_EQ(level(leg->ID()).Value, 0.25f);
}

// A multi's membership and a channel's sets are integers in the controllers'
// float bits: taken into a cue, stored, read and recalled, every pattern
// comes back as it was, denormals and NaNs alike, and the channel takes
// the membership and sets again.
TEST_F(ConsoleSnapshotOfConsole, MultiMembershipAndChannelSetsComeBackBitForBit) {
  delete TheConsole;
  TheConsole = nullptr;
  tConsoleRec rec;
  rec.nInputs[0] = 2;
  rec.nMultiGroups = 1;
  Build(rec);
  TheConsole->CreateModules();
  tChannel* ch = TheConsole->FindChannelID(0x0100);
  const tGroup* multis = tConsole::FindGroup(cgMultis);
  ASSERT_TRUE(ch && multis && multis->Count() == 1);
  const uint16_t multi = multis->Channel(0)->ID();
  for (const patterntest::tPatternCase& k : patterntest::PatternCases()) {
    const uint32_t membership = k.Membership(multi);
    patterntest::SetPatterns(ch, membership, k.Sets);
    ProcessQueuedInputs();
    // Checked before the cue is taken, so that a pattern lost while being set is not blamed on the
    // store or the recall.
    ASSERT_TRUE(patterntest::HoldsPatterns(ch, membership, k.Sets)) << k.Name;
    const tConsoleSnapshot taken = tConsoleSnapshot::Create(*TheConsole);
    tConsoleSnapshot read;
    LoadBytes(StoreBytes([&taken](tKXStream& S) { taken.Store(S); }), [&read](tKXStream& S) { read = tConsoleSnapshot(S); });
    // Clears membership and sets first; otherwise a recall that does nothing would find the
    // patterns still in place.
    patterntest::SetPatterns(ch, 0, 0);
    ProcessQueuedInputs();
    ASSERT_EQ(ch->DataRec.MultiChannelID, 0) << k.Name;
    read.Recall(*TheConsole);
    ProcessQueuedInputs();
    EXPECT_TRUE(patterntest::HoldsPatterns(ch, membership, k.Sets)) << k.Name;
    EXPECT_EQ(ch->DataRec.ChannelSets, k.Sets) << k.Name;
    EXPECT_EQ(ch->DataRec.MultiChannelID, multi) << k.Name;
    EXPECT_EQ(ch->DataRec.MultiChannelIndex, k.Member) << k.Name;
  }
}

// The control room's hold of a surface gone offline keeps the operator's
// settings but not the system controllers; the session's snapshot keeps
// both.
TEST_F(ConsoleSnapshotOfConsole, TheOfflineHoldLeavesTheSystemControllersOut) {
  // Has to come first, as it fills in the hooks the test goes through.
  InstallSnapshotList();
  ASSERT_TRUE(ModelSnapshotHooks.TakeConsoleSnapshot);
  // The hook hands over a snapshot that the caller has to give back through FreeConsoleSnapshot,
  // as the end of the test does.
  tConsoleSnapshot* hold = ModelSnapshotHooks.TakeConsoleSnapshot();
  ASSERT_NE(hold, nullptr);
  const tConsoleSnapshot session = tConsoleSnapshot::Create(*TheConsole);
  // Counts the records whose controller's library has the given snapshot type: 1 for the
  // operator's settings, 2 for the system controllers.
  auto count = [](const tConsoleSnapshot& s, int SnapshotType) {
    int n = 0;
    for (const tChannelSnapshot& c : s.Channels)
      for (const tModuleSnapshot& m : c.ModuleSnapshots)
        for (const tControllerSnapshot& r : m.Data)
          if (const tController* ctl = TheConsole->FindControllerID(
                  tControlID(r.ParameterID, r.ModuleID, r.BandID, uint8_t(c.ChannelID), uint8_t(c.ChannelID >> 8)));
              ctl && ctl->Lib && ctl->Lib->SnapshotType == SnapshotType)
            ++n;
    return n;
  };
  EXPECT_EQ(hold->Number, 1);
  EXPECT_GT(count(*hold, 1), 0);
  EXPECT_EQ(count(*hold, 2), 0);
  EXPECT_EQ(count(session, 1), count(*hold, 1));
  // Shows that this console has system controllers to leave out, without which the hold's count of
  // 0 would mean nothing.
  EXPECT_GT(count(session, 2), 0);
  for (const tChannelSnapshot& c : hold->Channels)
    for (const tModuleSnapshot& m : c.ModuleSnapshots) EXPECT_FALSE(m.IgnoreScope);
  ModelSnapshotHooks.FreeConsoleSnapshot(hold);
}

}  // namespace

namespace {

// A console of enough channels that its channel records are put together
// on several threads: the stored cue is the channels' records one after
// another in channel order, as one thread writes them.
TEST_F(ConsoleSnapshotOfConsole, ChannelRecordsPutTogetherSideBySideFollowEachOtherInOrder) {
  tConsoleSnapshot snap = tConsoleSnapshot::Create(*TheConsole);
  // With fewer channels the records might be written without being shared out, and the comparison
  // would not test their joining.
  ASSERT_GE(snap.Channels.size(), 128u);  // more than one share's worth
  snap.Channels[3].ChannelTitle = "Kick";
  const auto whole = StoreBytes([&](tKXStream& s) { snap.Store(s); });
  // The reference is written in a single loop: the count, then an object ID and a record for each
  // channel, and none of the cue's own fields.
  const auto oneByOne = StoreBytes([&](tKXStream& s) {
    s.WriteValue<int32_t>(int32_t(snap.Channels.size()));
    for (const tChannelSnapshot& c : snap.Channels) {
      s.WriteObjectID(oid::ChannelSnapshot);
      c.Store(s);
    }
  });
  ASSERT_GT(whole.size(), oneByOne.size());
  // Only the beginning of the stored cue is compared, as the cue's own fields follow the channels.
  // The size check above ensures that there are enough bytes to compare.
  EXPECT_TRUE(std::equal(oneByOne.begin(), oneByOne.end(), whole.begin()));
}

}  // namespace
