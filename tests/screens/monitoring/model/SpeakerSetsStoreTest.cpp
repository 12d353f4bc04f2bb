// Speaker sets as sessions of older builds stored them: what each build
// wrote and what the set reads, told apart by hand-made records, and the
// routes that a set keeps only when they lead somewhere in the console.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/lib/KXStream.h"
#include "core/modules/MonitorSources.h"
#include "support/ConsoleFixture.h"

namespace {

using consoletest::ConsoleWorld;

constexpr int32_t kAfterSets = 0x5A5A5A5A;

struct tOldSet {
  uint8_t Width = 2;
  std::vector<int32_t> Outputs{0, 0};
  std::vector<int32_t> Sends{0, 0};
  std::vector<int32_t> Returns{0, 0};
  std::vector<float> Delays{0.25f, 0.5f};
  std::vector<int32_t> PreOutputs{0, 0};
};

class SpeakerSetRecords : public ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    SpeakersList().Clear();
    SpeakersList().LastAssignedID = 0;
  }
  void TearDown() override {
    SpeakersList().Clear();
    SpeakersList().LastAssignedID = 0;
    ConsoleWorld::TearDown();
  }

  // One set's record as a build wrote it (object ID first), then a marker
  // that must be the next thing read.
  std::vector<uint8_t> Record(const tOldSet& set, bool WithDelays, bool WithPreOutputs) {
    return StoreBytes([&](tKXStream& s) {
      s.WriteObjectID(233);
      uint8_t name[16] = {5, 'M', 'a', 'i', 'n', 's'};
      s.WriteBuffer(name, sizeof name);
      s.WriteValue<uint8_t>(set.Width);
      s.WriteValue<uint16_t>(7);     // ID
      s.WriteValue<uint8_t>(0x41);   // calibration 1, delay on
      uint8_t label[16] = {3, 'R', 'e', 'f'};
      s.WriteBuffer(label, sizeof label);
      uint8_t none[16] = {};
      s.WriteBuffer(none, sizeof none);
      s.WriteValue<float>(-18);
      s.WriteValue<float>(-40);
      s.WriteValue<uint8_t>(2);  // speaker B
      for (size_t i = 0; i < set.Width; ++i) {
        s.WriteValue<int32_t>(set.Outputs[i]);
        s.WriteValue<int32_t>(set.Sends[i]);
        s.WriteValue<int32_t>(set.Returns[i]);
        s.WriteValue<float>(-1.5f * float(i));
        s.WriteValue<uint8_t>(uint8_t(i + 1));
        s.WriteValue<uint8_t>(uint8_t(i + 2));
      }
      if (WithDelays)
        for (float d : set.Delays) s.WriteValue<float>(d);
      if (WithPreOutputs)
        for (int32_t r : set.PreOutputs) s.WriteValue<int32_t>(r);
      s.WriteValue<int32_t>(kAfterSets);
    });
  }

  // Reads the set as a session of that build; the marker must follow it.
  std::unique_ptr<tSpeakers> Read(const std::vector<uint8_t>& bytes, uint16_t Build) {
    SessionFileVersion = Build;
    std::unique_ptr<tSpeakers> set;
    LoadBytes(bytes, [&](tKXStream& s) {
      set.reset(static_cast<tSpeakers*>(SpeakersList().LoadItem(s)));
      EXPECT_EQ(s.ReadValue<int32_t>(), kAfterSets) << "build " << Build << " read too much or too little";
    });
    return set;
  }

  static int32_t RouteTo(uint16_t ChannelID, uint16_t Low = 0) { return int32_t(uint32_t(ChannelID) << 16 | Low); }
};

TEST_F(SpeakerSetRecords, EachBuildReadsWhatItStored) {
  struct Case {
    uint16_t Build;
    bool Delays, PreOutputs;
  };
  tOldSet old;
  old.PreOutputs = {0x11, 0x22};
  for (const Case& c : {Case{603, false, false}, {604, true, false}, {705, true, false}, {706, true, true},
                        {1200, true, true}}) {
    const auto set = Read(Record(old, c.Delays, c.PreOutputs), c.Build);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Name, "Mains");
    EXPECT_EQ(set->StereoMode, 2);
    EXPECT_EQ(set->ID, 7);
    EXPECT_EQ(set->OnFlags, 0x41);
    EXPECT_EQ(set->CalibratedLabel[0], "Ref");
    EXPECT_FLOAT_EQ(set->CalibratedLevel[0], -18);
    EXPECT_EQ(set->AssignedButton, 2);
    ASSERT_EQ(set->SpeakerData.size(), 2u);
    EXPECT_FLOAT_EQ(set->SpeakerData[1].TrimLevel, -1.5f);
    EXPECT_EQ(set->SpeakerData[1].SendSwitches, 2);
    EXPECT_EQ(set->SpeakerData[1].ReturnSwitches, 3);
    const std::vector<float> delays = c.Delays ? old.Delays : std::vector<float>{0, 0};
    EXPECT_EQ(set->SpeakerDelays, delays) << c.Build;
    const std::vector<int32_t> pre = c.PreOutputs ? old.PreOutputs : std::vector<int32_t>{0, 0};
    EXPECT_EQ(set->PreOutputRoutes, pre) << c.Build;
  }
}

TEST_F(SpeakerSetRecords, RoutesLeadingNowhereInTheConsoleLoadAsNone) {
  tConsoleRec rec;
  rec.nInputs[0] = 2;
  rec.nAuxes[0] = 2;
  Build(rec);
  // A socket of rack 2 (socket group 30) whose card slot is empty: its
  // type is none.
  const uint16_t untyped = 30 << 8;
  RackTable[2].Slots[1][0] = 0;
  ASSERT_NE(TheConsole->FindChannelID(untyped), nullptr);
  ASSERT_EQ(SocketType(untyped), 0);
  uint16_t typed = 0;
  for (int i = 0; i < 256 && !typed; ++i)
    if (TheConsole->FindChannelID(uint16_t(28 << 8 | i)) && SocketType(28 << 8 | i) != 0) typed = uint16_t(28 << 8 | i);
  ASSERT_NE(typed, 0);

  tOldSet set;
  set.Outputs = {RouteTo(0x0501, 0x0E00), RouteTo(untyped)};
  set.Sends = {RouteTo(0x0540), 0};
  set.Returns = {RouteTo(typed), RouteTo(0x0100)};
  set.PreOutputs = {0x0000002A, RouteTo(0x0500)};
  const auto loaded = Read(Record(set, true, true), 1200);
  EXPECT_EQ(loaded->SpeakerData[0].OutputRoute, RouteTo(0x0501, 0x0E00)) << "an existing aux stays";
  EXPECT_EQ(loaded->SpeakerData[1].OutputRoute, 0) << "a socket without a type goes";
  EXPECT_EQ(loaded->SpeakerData[0].SendRoute, 0) << "an aux the console lacks goes";
  EXPECT_EQ(loaded->SpeakerData[1].SendRoute, 0);
  EXPECT_EQ(loaded->SpeakerData[0].ReturnRoute, RouteTo(typed));
  EXPECT_EQ(loaded->SpeakerData[1].ReturnRoute, RouteTo(0x0100));
  EXPECT_EQ(loaded->PreOutputRoutes, (std::vector<int32_t>{0x2A, RouteTo(0x0500)})) << "no channel is no route to check";
}

TEST_F(SpeakerSetRecords, RoutesOfBuildsBefore900TakeTodaysChannelTypes) {
  tConsoleRec rec;
  rec.nInputs[0] = 2;
  rec.nAuxes[0] = 2;
  Build(rec);
  tOldSet set;
  // Old type 3 is today's aux outputs (5), old type 2 the talkback input (12).
  set.Outputs = {RouteTo(0x0301, 0x0100), RouteTo(0x0200)};
  set.Sends = {RouteTo(0x0300), 0};
  const auto old = Read(Record(set, true, true), 899);
  EXPECT_EQ(old->SpeakerData[0].OutputRoute, RouteTo(0x0501, 0x0100));
  EXPECT_EQ(old->SpeakerData[1].OutputRoute, RouteTo(0x0C00));
  EXPECT_EQ(old->SpeakerData[0].SendRoute, RouteTo(0x0500));

  // From 900 on the types are today's: type 3 is input channels 512 on,
  // which this console does not have.
  const auto now = Read(Record(set, true, true), 900);
  EXPECT_EQ(now->SpeakerData[0].OutputRoute, 0);
  EXPECT_EQ(now->SpeakerData[0].SendRoute, 0);
}

TEST_F(SpeakerSetRecords, WithoutAConsoleTheRoutesStayAsStored) {
  tOldSet set;
  set.Outputs = {RouteTo(0x0540), RouteTo(0x0300)};
  const auto loaded = Read(Record(set, true, true), 800);
  EXPECT_EQ(loaded->SpeakerData[0].OutputRoute, RouteTo(0x0540));
  EXPECT_EQ(loaded->SpeakerData[1].OutputRoute, RouteTo(0x0300));
}

}  // namespace
