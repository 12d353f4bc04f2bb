// The HD-SDI cards' records: the stored layout byte for byte, what each card
// message does to a record (held to the record's ranges) and passes on, and
// the records a slot keeps while it holds an HD-SDI card.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "console/MainFormHooks.h"
#include "core/lib/KXList.h"
#include "core/lib/KXStream.h"
#include "core/model/Console.h"
#include "core/model/RackTable.h"
#include "links/metering/LinkHooks.h"
#include "screens/io/AudioIOCommands.h"
#include "screens/io/HDSDIPanel.h"
#include "screens/io/model/HDSDIRecord.h"
#include "screens/io/model/IOStore.h"
#include "support/ConsoleFixture.h"

namespace {

constexpr int kHDRack = 2, kHDSlot = 3;
constexpr int32_t kHDIndex = kHDRack << 8 | kHDSlot;
int32_t HDSocket(int Socket) { return kHDRack << 8 | (kHDSlot * 8 + Socket); }

TEST(HDSDIRecord, TheStoredLayoutReadsAndWritesByteForByte) {
  // Every byte different: each field reads from its own offset.
  std::array<uint8_t, 82> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 1);
  tHDSDIrec r;
  r.FromBytes(bytes.data());
  EXPECT_EQ(r.Size, 0x0801);
  EXPECT_EQ(r.RackSlot, 0x160F);
  EXPECT_EQ(r.EmbedderEnabled, 29);
  EXPECT_EQ(r.AudioDelayOn, 50);
  EXPECT_EQ(r.AudioDelayMS[0], uint16_t(57 | 64 << 8));
  EXPECT_EQ(r.AudioDelaySamples[0], uint8_t(40 * 7 + 1));
  EXPECT_EQ(r.DeEmbedRoutes[0], uint8_t(56 * 7 + 1));
  EXPECT_EQ(r.EmbedRoutes[15], uint8_t(79 * 7 + 1));
  EXPECT_EQ(r.VideoFormat, uint8_t(81 * 7 + 1));
  std::array<uint8_t, 82> back{};
  r.ToBytes(back.data());
  EXPECT_EQ(back, bytes);
  // A new card: routes 1 to 8 both ways, channels 9 to 16 passing through.
  std::array<uint8_t, 82> fresh{};
  NewHDSDIRecord(kHDRack, kHDSlot).ToBytes(fresh.data());
  std::array<uint8_t, 82> want{};
  want[0] = 82;
  want[2] = kHDSlot;
  want[3] = kHDRack;
  for (int k = 0; k < 8; ++k) want[size_t(56 + k)] = want[size_t(64 + k)] = uint8_t(k + 1);
  EXPECT_EQ(fresh, want);
}

TEST(HDSDIRecord, CardMessagesChangeTheRecordWithinItsRangesAndPassOnTheChanges) {
  struct Case {
    uint8_t parameter, value;
    std::vector<tHDSDIChange> passed;
  };
  // Applied in turn to one new record.
  const Case cases[] = {
      {5, 135, {{1, kHDIndex, 7}, {2, kHDIndex, 1}}},
      {5, 7, {{2, kHDIndex, 0}}},
      {0, 225, {{3, kHDIndex, 1}}},
      {0, 225, {}},
      {0, 193, {{3, kHDIndex, 0}}},
      {1, 0x50, {{10, 0 << 16 | kHDIndex, 1}, {10, 2 << 16 | kHDIndex, 1}}},
      {9, 0x2F, {{5, 2 << 16 | kHDIndex, 45}, {5, 3 << 16 | kHDIndex, 6}}},
      {18, 4, {{11, HDSocket(2), 5}}},
      // A channel past the sixteenth is held to the sixteenth.
      {16, 255, {{11, HDSocket(0), 16}}},
      {35, 44, {{4, 3 << 16 | kHDIndex, 44}}},
      {89, 0x10, {{4, 3 << 16 | kHDIndex, 300}}},
      // High parts beyond 339 ms are held to 339.
      {89, 0xF0, {{4, 3 << 16 | kHDIndex, 339}}},
      {52, 17, {{12, HDSocket(1), 5}}},
      {48, 0, {{12, HDSocket(0), -1}}},
      {48, 0, {}},
      {67, 2, {}},
      {107, 0x8A, {}},
      {200, 9, {}},
  };
  tHDSDIrec r = NewHDSDIRecord(kHDRack, kHDSlot);
  for (const Case& c : cases)
    EXPECT_EQ(ApplyHDSDICardMessage(r, c.parameter, c.value), c.passed) << int(c.parameter) << " " << int(c.value);
  EXPECT_EQ(r.VideoDelay, 7);
  EXPECT_EQ(r.VideoDelayOn, 0);
  EXPECT_EQ(r.EmbedderEnabled, 5);
  EXPECT_EQ(r.AudioDelaySamples[2], 45);
  EXPECT_EQ(r.DeEmbedRoutes[0], 16);
  EXPECT_EQ(r.DeEmbedRoutes[2], 5);
  EXPECT_EQ(r.AudioDelayMS[3], 339);
  EXPECT_EQ(r.EmbedRoutes[4], 2);
  EXPECT_EQ(r.EmbedRoutes[0], 0);
  EXPECT_EQ(r.VideoStatus, 2);
  EXPECT_EQ(r.VideoFormat, 0x8A);
}

TEST(HDSDIRecord, SettingsChangeTheRecordWithinItsRangesAndTellTheCardInItsOrder) {
  struct Case {
    uint16_t sub;
    int item;
    int32_t value;
    std::vector<tHDSDISend> told;
  };
  // Applied in turn to one new record (output 2 feeds channel 2).
  const Case cases[] = {
      {1, 0, 7, {{5, 7}}},
      {1, 0, 99, {{5, 15}}},
      {2, 0, 1, {{5, 143}}},
      {2, 0, -1, {{5, 15}}},
      {3, 0, 1, {{0, 225}}},
      {3, 0, -1, {{0, 193}}},
      // The fourth channel to 300 ms: the low byte, the pair's high parts,
      // the close of a delay change.
      {4, 3, 300, {{35, 44}, {89, 0x10}, {127, 0}}},
      {4, 2, 1000, {{34, 339 & 0xFF}, {89, 0x11}, {127, 0}}},
      {4, 16, 5, {}},
      {4, -1, 5, {}},
      {5, 5, 47, {{10, 0xF0}, {127, 0}}},
      {5, 4, -3, {{10, 0xF0}, {127, 0}}},
      {10, 2, 1, {{1, 0x40}}},
      {10, 8, 1, {{1, 0x40}}},
      {10, 2, -1, {{1, 0x00}}},
      {11, 6, 10, {{22, 9}}},
      {11, 5, 0, {}},
      {11, 4, 17, {}},
      {11, 4, -1, {}},
      // Channel 5 to output 2 while output 2 fed channel 2: channel 2
      // passes through again.
      {12, 1, 5, {{52, 17}, {49, 1}}},
      {12, 1, -5, {{52, 4}}},
      {12, 1, -5, {}},
      {12, 0, 0, {}},
      {12, 0, 17, {}},
      {12, 0, -17, {}},
  };
  tHDSDIrec r = NewHDSDIRecord(kHDRack, kHDSlot);
  for (const Case& c : cases)
    EXPECT_EQ(ApplyHDSDICommand(r, c.sub, c.item, c.value), c.told) << c.sub << " " << c.item << " " << c.value;
  EXPECT_EQ(r.VideoDelay, 15);
  EXPECT_EQ(r.VideoDelayOn, 0);
  EXPECT_EQ(r.AudioDelayMS[3], 300);
  EXPECT_EQ(r.AudioDelayMS[2], 339);
  EXPECT_EQ(r.AudioDelaySamples[5], 45);
  EXPECT_EQ(r.AudioDelaySamples[4], 0);
  EXPECT_EQ(r.EmbedderEnabled, 0);
  EXPECT_EQ(r.DeEmbedRoutes[6], 10);
  EXPECT_EQ(r.DeEmbedRoutes[5], 0);
  EXPECT_EQ(r.DeEmbedRoutes[4], 5);
  EXPECT_EQ(r.EmbedRoutes[4], 0);
  EXPECT_EQ(r.EmbedRoutes[1], 0);
  EXPECT_EQ(r.EmbedRoutes[0], 1);
}

TEST(HDSDIRecord, TheWholeRecordGoesAndIsAskedForInTheCardsOrder) {
  tHDSDIrec r = NewHDSDIRecord(kHDRack, kHDSlot);
  r.DeEmbedRoutes[2] = 0;
  r.AudioDelayMS[15] = 0x123;
  const auto all = HDSDIAllSettings(r);
  std::vector<uint8_t> order;
  for (const tHDSDISend& s : all) order.push_back(s.Parameter);
  std::vector<uint8_t> want{5, 1};
  for (uint8_t k = 0; k < 8; ++k) want.insert(want.end(), {uint8_t(8 + k), uint8_t(88 + k)});
  for (uint8_t c = 0; c < 16; ++c) want.push_back(uint8_t(32 + c));
  want.insert(want.end(), {127, 0});
  // An input socket without a route is not sent.
  for (uint8_t k = 0; k < 8; ++k)
    if (k != 2) want.push_back(uint8_t(16 + k));
  for (uint8_t c = 0; c < 16; ++c) want.push_back(uint8_t(48 + c));
  EXPECT_EQ(order, want);
  EXPECT_EQ(all[2 + 2 * 7 + 1], (tHDSDISend{95, 0x10}));
  EXPECT_EQ(all.back(), (tHDSDISend{63, 15}));
  EXPECT_EQ(all[all.size() - 16], (tHDSDISend{48, 16}));
  std::vector<uint8_t> asked{0, 1, 107, 67, 5};
  for (uint8_t k = 0; k < 8; ++k) asked.insert(asked.end(), {uint8_t(8 + k), uint8_t(88 + k)});
  for (uint8_t c = 0; c < 16; ++c) asked.push_back(uint8_t(32 + c));
  for (uint8_t k = 0; k < 8; ++k) asked.push_back(uint8_t(16 + k));
  for (uint8_t c = 0; c < 16; ++c) asked.push_back(uint8_t(48 + c));
  EXPECT_EQ(HDSDIRequestedParameters(), asked);
}

TEST(HDSDIRecord, TheVideoDetailsReadAsTheCardReportsThem) {
  const std::pair<uint8_t, const char*> rates[] = {
      {0, "24fps drop"}, {1, "24fps"},       {2, "25fps drop"}, {3, "25fps"}, {4, "30fps drop"},
      {7, "50fps"},      {8, "60fps drop"},  {9, "60fps"},      {10, ""},     {15, ""},
      {0x13, "25fps"},   {0xF2, "25fps drop"},
  };
  for (const auto& [status, text] : rates) EXPECT_EQ(HDSDIFrameRateText(status), text) << int(status);
  const std::pair<uint8_t, const char*> formats[] = {
      {0x80 | 0, "296M, 1280x720/60"},
      {0x80 | 13, "274M, 1920x1080/25"},
      {0x80 | 15, "274M, 1920x1080/25 PsF EM"},
      {0x80 | 24, "ITU-R BT.656 1440x576/50(2:1)"},
      {0x80 | 28, ""},
      {0x80 | 29, "HD unknown"},
      {0x80 | 30, "SD unknown"},
      {0x80 | 43, "425M (4:2:2), 1920x1080/60"},
      {0x80 | 47, ""},
      {0x80 | 48, "425M (4:4:4), 1920x1080/24"},
      {0x80 | 49, ""},
      {0x80 | 0x3F, ""},
      // Without the valid bit nothing is shown.
      {13, ""},
      {0x40 | 13, ""},
  };
  for (const auto& [format, text] : formats) EXPECT_EQ(HDSDIFormatText(format), text) << int(format);
}

class HDSDICards : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    tConsole::BuildSocketGroups(true);
    RackTable[kHDRack].RackType = 5;
    RackTable[kHDRack].EnginePort = 5;
    RackTable[kHDRack].ChannelMode = 57;
    RackTable[kHDRack].PortType = 2;
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    TheConsole->SetAllSocketGroups();
    IOStore.HDSDIList = NewHDSDIList();
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      sent.push_back({id, sub, index, value});
    };
    InstallHDSDICardLink();
  }
  void TearDown() override {
    NetworkLayerHooks.SendCommand = nullptr;
    LinkScreenHooks.ReceiveHDSDIMessage = nullptr;
    IOStore = tIOStore();
    ConsoleWorld::TearDown();
  }
  struct Sent {
    uint16_t id, sub;
    int32_t index, value;
    bool operator==(const Sent&) const = default;
  };
  std::vector<Sent> sent;
};

TEST_F(HDSDICards, ASlotKeepsARecordWhileItHoldsTheCardAndTheCardsReportsReachIt) {
  const int32_t slot4 = (28 + kHDRack) << 8 | kHDSlot * 8;
  AudioRackCardCommand(1, slot4, 11, false);
  ASSERT_EQ(IOStore.HDSDIList->Count(), 1);
  tHDSDIrec r;
  ASSERT_TRUE(ReadHDSDIRecord(*IOStore.HDSDIList, kHDRack, kHDSlot, r));
  EXPECT_EQ(r.DeEmbedRoutes[7], 8);
  // The card's report, through the engine link's hook: kept and passed on.
  LinkScreenHooks.ReceiveHDSDIMessage(kHDRack, kHDSlot, 5, 130);
  ASSERT_TRUE(ReadHDSDIRecord(*IOStore.HDSDIList, kHDRack, kHDSlot, r));
  EXPECT_EQ(r.VideoDelay, 2);
  EXPECT_EQ(sent, (std::vector<Sent>{{2020, 1, kHDIndex, 2}, {2020, 2, kHDIndex, 1}}));
  // A slot without a card ignores reports.
  LinkScreenHooks.ReceiveHDSDIMessage(kHDRack, 0, 5, 130);
  EXPECT_EQ(sent.size(), 2u);
  // The section stores the list as it is: the count, then each record whole.
  const auto stored = StoreBytes([](tKXStream& S) { IOStore.HDSDIList->Store(S); });
  ASSERT_EQ(stored.size(), 4u + 82u);
  EXPECT_EQ(stored[0], 1);
  EXPECT_EQ(stored[4], 82);
  EXPECT_EQ(stored[4 + 5], 2);
  // The card replaced: the record goes.
  AudioRackCardCommand(1, slot4, 22, false);
  EXPECT_EQ(IOStore.HDSDIList->Count(), 0);
  // An output slot's HD-SDI half keeps no record of its own.
  AudioRackCardCommand(1, (78 + kHDRack) << 8 | kHDSlot * 8, 11, false);
  EXPECT_EQ(IOStore.HDSDIList->Count(), 0);
}

}  // namespace
