// The channel preset records as sessions and libraries store them: the
// block that only grows, the channel count of early builds, the effect type
// taken from an FX snapshot, and what makes two presets the same.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>

#include "core/lib/KXStream.h"
#include "core/model/Console.h"
#include "screens/processing/model/Presets.h"
#include "support/TempDir.h"
#include "PresetBytes.h"

namespace {

// Checks how channel preset records are written to and read from a stream, including short blocks
// and records of early builds. A test sets SessionFileVersion, builds snapshots, and either stores
// a tPreset or lays the bytes out by hand, then reads a preset back through the stream constructor
// and compares its fields. Hand-made bytes show the reader to be right without relying on the
// writer.
class Presets : public ::testing::Test {
protected:
  // SessionFileVersion is a global that steers the reader, so a build number set by one test must
  // not reach the next.
  void TearDown() override { SessionFileVersion = 0xFFFF; }

  // Writes with Write, then reads a preset back from the bytes.
  std::unique_ptr<tPreset> RoundTrip(const std::function<void(tKXStream&)>& Write) {
    // The counter gives each call its own file, so a test may make several round trips.
    const std::string path = dir.file("p" + std::to_string(++n) + ".bin");
    {
      tKXStream s(path, kxCreate);
      Write(s);
      // The writing stream is closed and out of scope before the same file is opened for reading.
      s.Close();
    }
    tKXStream s(path, kxRead);
    return std::make_unique<tPreset>(s);
  }

  // A snapshot holding these records, one module snapshot per module type.
  static tChannelSnapshot* Snapshot(uint16_t id, uint8_t mode, std::vector<tControllerSnapshot> records = {}) {
    // The caller takes over the snapshot: WriteRecord deletes those it is given, while the
    // byte-for-byte test holds its own in unique_ptr.
    auto* c = new tChannelSnapshot;
    c->ChannelID = id;
    c->StereoMode = mode;
    for (const tControllerSnapshot& r : records) {
      // Records of one module type are gathered under one module snapshot, in order of first
      // appearance. An index is kept because emplace_back may move the vector's elements.
      int32_t i = c->FindModuleIndex(r.ModuleID);
      if (i < 0) {
        c->ModuleSnapshots.emplace_back().TypeID = r.ModuleID;
        i = int32_t(c->ModuleSnapshots.size()) - 1;
      }
      c->ModuleSnapshots[size_t(i)].Data.push_back(r);
    }
    return c;
  }

  // A preset record with the snapshots given and a block of Block bytes,
  // every byte laid out by hand.
  static void WriteRecord(tKXStream& s, const std::vector<tChannelSnapshot*>& snaps, const std::vector<uint8_t>& block) {
    // The layout is a 32-bit count, then for each snapshot a 16-bit 213 and its record, then name,
    // group and notes, and last the block. The 40-character name lets tests see it cut on reading.
    testbytes::Bytes b;
    b.i32(int32_t(snaps.size()));
    for (tChannelSnapshot* c : snaps) {
      b.u16(213);
      testbytes::ChannelSnapshotRecord(b, *c);
      // The snapshots are used up here, so the pointers passed in are dead after the call.
      delete c;
    }
    b.str(std::string(40, 'n')).str("group").str("notes").block(block);
    s.WriteBuffer(b.b.data(), int64_t(b.b.size()));
  }

  static std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // Stream-buffer iterators copy raw bytes; formatted reading would skip those that look like
    // white space.
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }

  testsupport::TempDir dir;
  int n = 0;
};

TEST_F(Presets, APresetStoresEveryFieldAndReadsBackTheSame) {
  SessionFileVersion = 1200;
  tPreset p;
  p.Name = "Lead vocal";
  p.GroupName = "Vox";
  p.Notes = "tight";
  p.TimeStored = 45123.75;
  p.LockFlag = presetlock::Locked;
  p.FXResource = 0;
  p.ChannelCount = 2;
  p.MixPreset = true;
  p.Add(Snapshot(0x0101, 2, {{3, 12, 0, 0, -4.5f}}));
  p.Add(Snapshot(0x0102, 1));
  auto back = RoundTrip([&](tKXStream& s) { p.Store(s); });
  EXPECT_EQ(back->Name, "Lead vocal");
  EXPECT_EQ(back->Notes, "tight");
  EXPECT_EQ(back->TimeStored, 45123.75);
  EXPECT_EQ(back->LockFlag, presetlock::Locked);
  EXPECT_EQ(back->ChannelCount, 2);
  EXPECT_TRUE(back->MixPreset);
  ASSERT_EQ(back->Count(), 2);
  // The record names parameter 3 of module 12, band 0; the lookup adds the channel ID 0x0101 as
  // its two bytes, 1 and 1.
  EXPECT_EQ(back->Item(0)->GetControllerValue(tControlID(3, 12, 0, 1, 1)), -4.5f);
  EXPECT_TRUE(back->SameAs(p));
  // The channel type is the high byte of the first snapshot's ID: 0x0101 gives 1.
  EXPECT_EQ(back->GetChannelType(), 1);
}

TEST_F(Presets, AShortBlockLeavesTheNewerFieldsZeroAndEarlyBuildsCountTheirChannels) {
  // Channel IDs as each build stored them: before build 900 an aux output
  // was type 3, a buss 5 and an input 1, which the reader brings to the
  // current 5, 7 and 1.
  struct Case {
    uint16_t build;
    uint8_t firstType;
    uint8_t secondType;
    uint16_t want;
  };
  // Build 1200 keeps the missing count at 0. Build 474 counts from the snapshots: an aux followed
  // by a buss is an aux with its leg, so 1, while an aux followed by an input makes 2.
  for (const Case& c : {Case{1200, 5, 7, 0}, Case{474, 3, 5, 1}, Case{474, 3, 1, 2}}) {
    SessionFileVersion = c.build;
    // A time and a lock only: nine bytes.
    auto p = RoundTrip([&](tKXStream& s) {
      // The first eight bytes are the time and the ninth is the lock, here 1; the effect type,
      // channel count and mix flag are not in the block.
      WriteRecord(s, {Snapshot(uint16_t(c.firstType << 8), 2), Snapshot(uint16_t(c.secondType << 8), 1)},
                  {0, 0, 0, 0, 0, 0, 0, 0, 1});
    });
    EXPECT_EQ(p->ChannelCount, c.want) << c.build << " " << int(c.secondType);
    EXPECT_EQ(p->FXResource, 0);
    EXPECT_FALSE(p->MixPreset);
    EXPECT_EQ(p->LockFlag, 1);
    EXPECT_EQ(p->Name.size(), 31u);
  }
}

TEST_F(Presets, AnFXPresetOfOneSnapshotTakesItsEffectTypeFromTheSnapshot) {
  SessionFileVersion = 1200;
  auto one = RoundTrip([&](tKXStream& s) {
    // Fourteen zero bytes make a full block, so the stored effect type is 0 and has to be filled
    // from the snapshot's value, 20041.2 becoming 20041.
    WriteRecord(s, {Snapshot(0x0E02, 2, {{128, 21, 0, 0, 20041.2f}})}, std::vector<uint8_t>(14));
  });
  EXPECT_EQ(one->FXResource, 20041);
  EXPECT_EQ(one->GetChannelType(), 14);
  auto two = RoundTrip([&](tKXStream& s) {
    WriteRecord(s,
                {Snapshot(0x0E02, 2, {{128, 21, 0, 0, 20041.2f}}),
                 Snapshot(0x0E03, 2, {{128, 21, 0, 0, 20041.2f}})},
                std::vector<uint8_t>(14));
  });
  // With two snapshots the effect type is not taken from either, though both hold the same value.
  EXPECT_EQ(two->FXResource, 0);
}

TEST_F(Presets, TwoPresetsAreTheSameByTheirTextsTimeAndSize) {
  tPreset a, b;
  a.Name = b.Name = "x";
  a.TimeStored = 1;
  b.TimeStored = 2;
  EXPECT_FALSE(a.SameAs(b));
  // The times still differ, but the factory lock on one side is enough for them to be left out of
  // the comparison.
  a.LockFlag = presetlock::Factory;
  EXPECT_TRUE(a.SameAs(b));
  b.Notes = "X";
  EXPECT_FALSE(a.SameAs(b));
  b.Notes.clear();
  // Texts agree again, so only the number of snapshots, 0 against 1, sets the two apart.
  b.Add(Snapshot(0x0100, 1));
  EXPECT_FALSE(a.SameAs(b));
}


TEST_F(Presets, AHandMadePresetRecordReadsAndWritesBackByteForByte) {
  SessionFileVersion = 0xFFFF;
  // A route's 32-bit pattern is a NaN as a float: it must travel as bits.
  const float route = std::bit_cast<float>(0x7FC10203u);
  // Five records but four module types: the two of module 1 share a module snapshot, which is why
  // four are expected further down.
  std::unique_ptr<tChannelSnapshot> kick(Snapshot(0x0103, 2, {{5, 1, 0, 0, 0.5f}, {10, 1, 0, 0, -0.25f}, {1, 4, 2, 0x04, 3.5f},
                                                              {0, 8, 0, 0, route}, {3, 12, 0, 0, -6.5f}}));
  kick->ChannelTitle = "Kick";
  std::unique_ptr<tChannelSnapshot> snare(Snapshot(0x0104, 1, {{3, 12, 0, 0, -9.0f}}));
  snare->ChannelTitle = "Snare";
  testbytes::Bytes b;
  b.i32(2);
  for (const tChannelSnapshot* c : {kick.get(), snare.get()}) {
    b.u16(213);
    testbytes::ChannelSnapshotRecord(b, *c);
  }
  testbytes::Bytes tail;
  // Time, lock, effect type, channel count and mix flag take 8 + 1 + 2 + 2 + 1 = 14 bytes, the
  // full block.
  tail.f64(45123.75).u8(presetlock::Locked).u16(0).u16(2).u8(0);
  b.str("Kit").str("Drums").str("close mics").block(tail.b);

  const std::string in = dir.file("in.bin"), out = dir.file("out.bin");
  {
    tKXStream s(in, kxCreate);
    s.WriteBuffer(b.b.data(), int64_t(b.b.size()));
    s.Close();
  }
  std::unique_ptr<tPreset> p;
  {
    tKXStream s(in, kxRead);
    p = std::make_unique<tPreset>(s);
    // Stopping short or reading past the record would put whatever follows it in a stream out of
    // step.
    EXPECT_EQ(s.Position(), s.Size()) << "the whole record is read";
  }
  EXPECT_EQ(p->Name, "Kit");
  EXPECT_EQ(p->GroupName, "Drums");
  EXPECT_EQ(p->Notes, "close mics");
  EXPECT_EQ(p->TimeStored, 45123.75);
  EXPECT_EQ(p->LockFlag, presetlock::Locked);
  EXPECT_EQ(p->ChannelCount, 2);
  ASSERT_EQ(p->Count(), 2);
  const tChannelSnapshot& first = *p->Item(0);
  EXPECT_EQ(first.ChannelID, 0x0103);
  EXPECT_EQ(first.ChannelTitle, "Kick");
  EXPECT_EQ(first.StereoMode, 2);
  EXPECT_EQ(first.ChannelPreset, nullptr);
  ASSERT_EQ(first.ModuleSnapshots.size(), 4u);
  EXPECT_EQ(first.ModuleSnapshots[0].TimeStored, 45000.25);
  EXPECT_EQ(first.GetControllerValue(tControlID(10, 1, 0, 3, 1)), -0.25f);
  EXPECT_EQ(first.GetControllerValue(tControlID(1, 4, 2, 3, 1)), 3.5f);
  // Compared as bits, because a NaN never equals itself as a float.
  EXPECT_EQ(std::bit_cast<uint32_t>(first.GetControllerValue(tControlID(0, 8, 0, 3, 1))), 0x7FC10203u);
  EXPECT_EQ(p->Item(1)->GetControllerValue(tControlID(3, 12, 0, 4, 1)), -9.0f);
  EXPECT_EQ(p->GetChannelType(), 1);

  {
    tKXStream s(out, kxCreate);
    p->Store(s);
    s.Close();
  }
  // Equal bytes mean that the order of snapshots, modules and records, and the route's bit
  // pattern, all came through both reading and storing unchanged.
  EXPECT_EQ(FileBytes(out), b.b);
}

}  // namespace
