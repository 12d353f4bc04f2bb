// The automation event stream's 12-byte records and the mix pass names.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/sessions/AutomationStream.h"
#include "core/lib/KXStream.h"
#include "support/ConsoleFixture.h"
#include "support/TempDir.h"

namespace {

// Takes automation events through a file and back: Write stores a list with WriteAutomationEvents
// and hands over the raw bytes, which the tests inspect or alter before giving them to Read. Both
// helpers share one temporary folder and a counter that gives each call its own file. The mix pass
// names are checked apart, without the fixture.
class EventStream : public ::testing::Test {
protected:
  std::vector<uint8_t> Write(const std::vector<tStreamEvent>& events) {
    const std::string f = dir.file("w" + std::to_string(++n));
    {
      tKXStream s(f, kxCreate);
      WriteAutomationEvents(s, events);
      s.Close();
    }
    return consoletest::ReadFileBytes(f);
  }
  // The callback refuses an event once room of them are held, and the loader's result comes back
  // through complete.
  std::vector<tStreamEvent> Read(const std::vector<uint8_t>& bytes, bool* complete = nullptr, size_t room = 1000) {
    const std::string f = dir.file("r" + std::to_string(++n));
    consoletest::WriteFileBytes(f, bytes);
    tKXStream s(f, kxRead);
    std::vector<tStreamEvent> out;
    const bool ok = LoadAutomationEvents(s, [&](const tStreamEvent& e) {
      if (out.size() >= room) return false;
      out.push_back(e);
      return true;
    });
    if (complete) *complete = ok;
    return out;
  }
  testsupport::TempDir dir;
  int n = 0;
};

TEST_F(EventStream, EmptyListIsOneEndRecord) {
  const auto b = Write({});
  ASSERT_EQ(b.size(), 12u);
  EXPECT_EQ(b, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0}));
}

TEST_F(EventStream, RecordsCarryIDTypeFlagsAndValueAndOneTimeRecordPerTime) {
  const tControlID a(5, 12, 0, 3, 1), c(7, 4, 2, 9, 6);
  const std::vector<tStreamEvent> events = {
      {100, a, 0x82, 0.5f}, {100, c, 0x82, -3.0f}, {250, a, 0x92, 4.0f}};
  const auto b = Write(events);
  // The records start at 0 (time 100), 12 and 24 (its events), 36 (time 250), 48 (its event) and
  // 60 (the end); the offsets below rely on this.
  ASSERT_EQ(b.size(), 12u * 6) << "two time records, three events, the end";
  // Time record 100.
  EXPECT_EQ(b[0] | b[1] << 8, 100);
  EXPECT_EQ(b[6], 0);
  // First event: Parameter, Module, Band, Channel, type, 0, flags, value.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 12, b.begin() + 20), (std::vector<uint8_t>{5, 12, 0, 3, 1, 0, 0x82, 0}));
  float v;
  std::memcpy(&v, &b[20], 4);
  EXPECT_EQ(v, 0.5f);
  // The second event at the same time has no time record before it.
  EXPECT_EQ(b[24], 7);
  EXPECT_EQ(b[36] | b[37] << 8, 250);
  // Byte 6 tells the records apart here: 0 in a time record, 0x20 in the end record.
  EXPECT_EQ(b[60 + 6], 0x20);

  bool complete = false;
  const auto back = Read(b, &complete);
  EXPECT_TRUE(complete);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].Time, 100);
  EXPECT_TRUE(back[1].ID == c);
  EXPECT_EQ(back[1].Value, -3.0f);
  EXPECT_EQ(back[2].Time, 250);
  EXPECT_EQ(back[2].Flags, 0x92);
}

TEST_F(EventStream, StreamWithoutEndRecordEndsAtTheFileEndAndRefusalsAreReported) {
  const tControlID a(5, 12, 0, 3, 1);
  auto b = Write({{10, a, 0x80, 1.0f}, {20, a, 0x80, 2.0f}});
  b.erase(b.end() - 12, b.end());  // no end record
  // The 48 bytes left gain 3, too few for a record, and the load still counts as complete.
  b.insert(b.end(), {1, 2, 3});  // and a cut record
  bool complete = false;
  auto back = Read(b, &complete);
  EXPECT_TRUE(complete);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].Flags, 0x82) << "every loaded event is marked";
  back = Read(b, &complete, 1);
  EXPECT_FALSE(complete);
  EXPECT_EQ(back.size(), 1u);
}

TEST(MixPassNames, NumberedExtensions) {
  EXPECT_EQ(MixPassFileName("/s/show.ses", 7), "/s/show.007");
  EXPECT_EQ(MixPassFileName("/s/show.ses", 0), "/s/show.000");
  EXPECT_EQ(MixPassFileName("/s/show.ses", 999), "/s/show.999");
  // Three figures reach 999; above that a tilde and two figures keep the extension's length, so
  // 1042 gives ~42.
  EXPECT_EQ(MixPassFileName("/s/show.ses", 1000), "/s/show.~00");
  EXPECT_EQ(MixPassFileName("/s/show.ses", 1042), "/s/show.~42");
}

}  // namespace
