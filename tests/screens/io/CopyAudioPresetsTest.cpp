// The copy-audio presets list as a session holds it: read and written back
// byte for byte, with every preset's socket count held to what the section
// can hold.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/lib/KXStream.h"
#include "platform/sys/Exceptions.h"
#include "screens/io/model/CopyAudioPresets.h"
#include "support/ConsoleFixture.h"

namespace {

void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A list as a session stores it after the section's object ID.
struct PresetBytes {
  std::vector<uint8_t> b;
  explicit PresetBytes(int32_t Count) { Put32(b, uint32_t(Count)); }
  // One preset: object ID 224, the name, a 12-byte block of time and count
  // (or a shorter block), then the records.
  PresetBytes& Preset(const std::string& Name, uint32_t Count, const std::vector<std::array<uint8_t, 8>>& Records,
                      uint16_t BlockLength = 12, uint16_t ObjectID = 224) {
    Put16(b, ObjectID);
    Put16(b, uint16_t(Name.size()));
    b.insert(b.end(), Name.begin(), Name.end());
    Put16(b, BlockLength);
    const uint8_t time[8] = {1, 2, 3, 4, 5, 6, 7, 0x40};
    std::vector<uint8_t> block(time, time + 8);
    Put32(block, Count);
    block.resize(BlockLength);
    b.insert(b.end(), block.begin(), block.end());
    for (const auto& r : Records) b.insert(b.end(), r.begin(), r.end());
    return *this;
  }
  PresetBytes& Last(int32_t Index) {
    Put16(b, 4);
    Put32(b, uint32_t(Index));
    return *this;
  }
};

class CopyAudioPresetsStore : public consoletest::ConsoleWorld {
protected:
  std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& Bytes, tCopyAudioPresetsList& List) {
    LoadBytes(Bytes, [&](tKXStream& S) { List.Load(S); });
    return StoreBytes([&](tKXStream& S) { List.Store(S); });
  }
};

TEST_F(CopyAudioPresetsStore, AStoredListReadsAndWritesBackByteForByte) {
  // Records keep their listen byte and filler as stored.
  const std::vector<std::array<uint8_t, 8>> records = {{0x00, 0x4E, 0x05, 0x1C, 1, 0, 0, 0},
                                                       {0x01, 0x4E, 0x00, 0x00, 0, 7, 8, 9}};
  PresetBytes p(2);
  p.Preset("Recorder feeds", 2, records).Preset("", 0, {}).Last(1);
  tCopyAudioPresetsList list;
  EXPECT_EQ(RoundTrip(p.b, list), p.b);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Preset(0)->Name, "Recorder feeds");
  ASSERT_EQ(list.Preset(0)->SocketData.size(), 2u);
  EXPECT_EQ(list.Preset(0)->SocketData[0].OutputSocketID, 0x4E00);
  EXPECT_EQ(list.Preset(0)->SocketData[0].InputSocketID, 0x1C05);
  EXPECT_EQ(list.Preset(0)->SocketData[0].ListenSource, 1);
  EXPECT_EQ(list.LastRecalledIndex, 1);
  EXPECT_EQ(list.Preset(2), nullptr);
  // The empty list: a count of 0 and the last recalled index.
  PresetBytes empty(0);
  empty.Last(-1);
  tCopyAudioPresetsList none;
  EXPECT_EQ(RoundTrip(empty.b, none), empty.b);
}

TEST_F(CopyAudioPresetsStore, AShortBlockReadsNoSocketsAndLongNamesAreCut) {
  PresetBytes p(1);
  p.Preset(std::string(40, 'n'), 5, {}, 8).Last(0);
  tCopyAudioPresetsList list;
  LoadBytes(p.b, [&](tKXStream& S) { list.Load(S); });
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Preset(0)->Name, std::string(30, 'n'));
  EXPECT_TRUE(list.Preset(0)->SocketData.empty());
}

TEST_F(CopyAudioPresetsStore, CountsBeyondWhatTheSectionHoldsAreRefusedAndTheListStays) {
  tCopyAudioPresetsList list;
  PresetBytes good(1);
  good.Preset("kept", 0, {}).Last(0);
  LoadBytes(good.b, [&](tKXStream& S) { list.Load(S); });
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int helpContext = 1229;
  };
  std::vector<Case> cases;
  // A socket count past the bytes that follow, past the output sockets
  // there can be, negative; a preset count past the bytes; a wrong
  // preset object ID (the stream's object error, which names the list).
  PresetBytes past(1);
  past.Preset("p", 3, {{1, 0x4E, 0, 0, 0, 0, 0, 0}}).Last(0);
  cases.push_back({"past the bytes", past.b});
  PresetBytes huge(1);
  huge.Preset("p", 0x7FFFFFFF, {}).Last(0);
  cases.push_back({"huge", huge.b});
  PresetBytes over(1);
  std::vector<std::array<uint8_t, 8>> many(size_t(tCopyAudioPreset::kMaxSockets) + 1);
  over.Preset("p", uint32_t(many.size()), many).Last(0);
  cases.push_back({"more than there can be", over.b});
  PresetBytes negative(1);
  negative.Preset("p", 0xFFFFFFFF, {}).Last(0);
  cases.push_back({"negative", negative.b});
  PresetBytes presets(1000000);
  presets.Last(0);
  cases.push_back({"presets past the bytes", presets.b});
  PresetBytes wrongID(1);
  wrongID.Preset("p", 0, {}, 12, 225).Last(0);
  cases.push_back({"wrong object", wrongID.b, 1224});
  for (const Case& c : cases) {
    try {
      LoadBytes(c.bytes, [&](tKXStream& S) { list.Load(S); });
      ADD_FAILURE() << c.what << ": read";
    } catch (const sys::EInOutError& e) {
      EXPECT_EQ(e.HelpContext, c.helpContext) << c.what;
      EXPECT_NE(std::string(e.what()).find("CopyAudioPresetsList"), std::string::npos) << c.what;
    }
    ASSERT_EQ(list.Count(), 1) << c.what;
    EXPECT_EQ(list.Preset(0)->Name, "kept") << c.what;
  }
}

}  // namespace
