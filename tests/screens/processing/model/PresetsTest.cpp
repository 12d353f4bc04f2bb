// The channel preset records as sessions and libraries store them: the
// block that only grows, the channel count of early builds, the effect type
// taken from an FX snapshot, and what makes two presets the same.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/lib/KXStream.h"
#include "core/model/Console.h"
#include "screens/processing/model/Presets.h"
#include "support/TempDir.h"

namespace {

class Presets : public ::testing::Test {
protected:
  void TearDown() override { SessionFileVersion = 0xFFFF; }

  // Writes with Write, then reads a preset back from the bytes.
  std::unique_ptr<tPreset> RoundTrip(const std::function<void(tKXStream&)>& Write) {
    const std::string path = dir.file("p" + std::to_string(++n) + ".bin");
    {
      tKXStream s(path, kxCreate);
      Write(s);
      s.Close();
    }
    tKXStream s(path, kxRead);
    return std::make_unique<tPreset>(s);
  }

  static tPresetChannelSnapshot* Snapshot(uint16_t id, uint8_t mode, std::vector<tControllerValue> values = {}) {
    return new tPresetChannelSnapshot{id, mode, std::move(values)};
  }

  // A preset record with the snapshots given and a block of Block bytes.
  static void WriteRecord(tKXStream& s, const std::vector<tPresetChannelSnapshot*>& snaps, const std::vector<uint8_t>& block) {
    s.WriteValue<int32_t>(int32_t(snaps.size()));
    for (tPresetChannelSnapshot* c : snaps) {
      s.WriteObjectID(213);
      StoreChannelSnapshot(s, *c);
      delete c;
    }
    s.StrWrite(std::string(40, 'n'));
    s.StrWrite("group");
    s.StrWrite("notes");
    s.WriteLen(block.data(), uint16_t(block.size()));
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
  p.Add(Snapshot(0x0101, 2, {{tControlID(3, 12, 0, 1, 1), -4.5f}}));
  p.Add(Snapshot(0x0102, 1));
  auto back = RoundTrip([&](tKXStream& s) { p.Store(s); });
  EXPECT_EQ(back->Name, "Lead vocal");
  EXPECT_EQ(back->Notes, "tight");
  EXPECT_EQ(back->TimeStored, 45123.75);
  EXPECT_EQ(back->LockFlag, presetlock::Locked);
  EXPECT_EQ(back->ChannelCount, 2);
  EXPECT_TRUE(back->MixPreset);
  ASSERT_EQ(back->Count(), 2);
  EXPECT_EQ(back->Item(0)->Values[0].Value, -4.5f);
  EXPECT_TRUE(back->SameAs(p));
  EXPECT_EQ(back->GetChannelType(), 1);
}

TEST_F(Presets, AShortBlockLeavesTheNewerFieldsZeroAndEarlyBuildsCountTheirChannels) {
  struct Case {
    uint16_t build;
    uint8_t secondType;
    uint16_t want;
  };
  for (const Case& c : {Case{1200, 7, 0}, Case{474, 7, 1}, Case{474, 1, 2}}) {
    SessionFileVersion = c.build;
    // A time and a lock only: nine bytes.
    auto p = RoundTrip([&](tKXStream& s) {
      WriteRecord(s, {Snapshot(0x0500, 2), Snapshot(uint16_t(c.secondType << 8), 1)}, {0, 0, 0, 0, 0, 0, 0, 0, 1});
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
    WriteRecord(s, {Snapshot(0x0E02, 2, {{tControlID(128, 21, 0, 2, 14), 20041.2f}})}, std::vector<uint8_t>(14));
  });
  EXPECT_EQ(one->FXResource, 20041);
  EXPECT_EQ(one->GetChannelType(), 14);
  auto two = RoundTrip([&](tKXStream& s) {
    WriteRecord(s,
                {Snapshot(0x0E02, 2, {{tControlID(128, 21, 0, 2, 14), 20041.2f}}),
                 Snapshot(0x0E03, 2, {{tControlID(128, 21, 0, 3, 14), 20041.2f}})},
                std::vector<uint8_t>(14));
  });
  EXPECT_EQ(two->FXResource, 0);
}

TEST_F(Presets, TwoPresetsAreTheSameByTheirTextsTimeAndSize) {
  tPreset a, b;
  a.Name = b.Name = "x";
  a.TimeStored = 1;
  b.TimeStored = 2;
  EXPECT_FALSE(a.SameAs(b));
  a.LockFlag = presetlock::Factory;
  EXPECT_TRUE(a.SameAs(b));
  b.Notes = "X";
  EXPECT_FALSE(a.SameAs(b));
  b.Notes.clear();
  b.Add(Snapshot(0x0100, 1));
  EXPECT_FALSE(a.SameAs(b));
}

}  // namespace
