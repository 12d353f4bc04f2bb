// The IO rack rules the Audio I-O commands share: the free engine port of a
// new rack, channel modes and socket counts, the card order on the loops,
// the 8-channel pair mark, card enabling, default socket names and the
// command message that travels to the other consoles' engines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/lib/Log.h"
#include "core/model/ConsoleRec.h"
#include "core/model/IODevices.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreMaps.h"
#include "links/io/RackRules.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "support/TempDir.h"

namespace {

// The rules read global state, so the fixture empties the rack and device tables around each test
// and starts with no Optocore loop in use. Tests fill racks through Place or directly, switch the
// loops on where they need them, and find the texts of shown warnings in the fixture's list.
class RackRules : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    ClearOptocoreTables();
    EmptyTable();
    PhotonsEnabled = 0;
    OptocoreVersion = 221;
    FourierInterface = 0;
    ConsoleRec.SampleFrequency = 48000;
    OptocoreSkipUnmapped = false;
    OwnOptocoreID[0] = OwnOptocoreID[1] = 2;
    ModelConsoleHooks.ShowWarning = [this](const std::string& t, int, std::function<void()>) { warnings.push_back(t); };
  }
  void TearDown() override {
    ModelConsoleHooks.ShowWarning = nullptr;
    // The last test's command hook writes to that test's local variables, so it must not stay
    // installed after the test.
    LinkConsoleHooks = tLinkConsoleHooks();
    LinkNetworkHooks = tLinkNetworkHooks();
    PhotonsEnabled = 3;
    OptocoreVersion = 221;
    FourierInterface = 0;
    ConsoleRec = tConsoleRec();
    OptocoreSkipUnmapped = false;
    EmptyTable();
    ClearOptocoreTables();
  }
  static void EmptyTable() {
    for (auto& r : RackTable) r = tRackRec();
  }
  // The port type and number are derived from the engine port, and all three are set together
  // because the rules read them separately. Flags and slots keep what they had.
  static void Place(int Rack, int Type, int Port) {
    RackTable[Rack].RackType = uint8_t(Type);
    RackTable[Rack].EnginePort = uint8_t(Port);
    RackTable[Rack].PortType = EnginePortType(Port);
    RackTable[Rack].PortNumber = EnginePortNumber(Port);
  }
  testsupport::TempDir dir;
  std::vector<std::string> warnings;
};

TEST_F(RackRules, FirstFreeEnginePortByTypeRateFlagsAndLoops) {
  // Racks are placed from rack 1 on, and the flags go to rack 1 only. A result of 0 means no port
  // is free. At 96 kHz a rack on MADI port 1 also takes port 2, so the next free one is 3, and the
  // next-port mark does the same at 48 kHz. Optocore devices start at ID 10, which gives port 138
  // on the first loop and 202 on the second.
  struct Case {
    const char* What;
    int Type;
    float Rate;
    int Photons, Version, Fourier;
    std::vector<std::pair<int, int>> Racks;  // type, port
    uint8_t FirstRackFlags;
    int Expected;
  };
  const Case cases[] = {
      {"empty table: MADI 1", 1, 48000, 0, 221, 0, {}, 0, 1},
      {"48k beside port 1", 1, 48000, 0, 221, 0, {{1, 1}}, 0, 2},
      {"96k: port 1 holds 2", 1, 96000, 0, 221, 0, {{1, 1}}, 0, 3},
      {"48k, next-port mark", 1, 48000, 0, 221, 0, {{1, 1}}, RackFlag::NextMADIPort, 3},
      {"96k never port 4", 1, 96000, 0, 221, 0, {{1, 1}, {1, 3}}, 0, 5},
      {"MADI full: card slot", 1, 48000, 0, 221, 0,
       {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}}, 0, 32},
      {"all full", 1, 48000, 0, 221, 0,
       {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 32}, {1, 33}}, 0, 0},
      {"KCI card: slot only", 40, 48000, 0, 221, 0, {}, 0, 32},
      {"Waves server", 28, 48000, 0, 221, 0, {}, 0, 15},
      {"transform without Fourier", 14, 48000, 0, 221, 0, {}, 0, 0},
      {"transform with Fourier", 14, 48000, 0, 221, 1, {}, 0, 15},
      {"USB", 39, 48000, 0, 221, 0, {}, 0, 20},
      {"no Optocore: opto device nowhere", 23, 48000, 0, 221, 0, {}, 0, 0},
      {"opto device on loop 1", 23, 48000, 3, 221, 0, {}, 0, 138},
      {"opto device loop 2 only", 23, 48000, 2, 221, 0, {}, 0, 202},
      {"optical send loop 1", 29, 48000, 1, 221, 0, {}, 0, 128},
      {"optical send loop 2 only", 29, 48000, 2, 221, 0, {}, 0, 192},
      {"optical receive even IDs", 30, 48000, 1, 221, 0, {{30, 128}}, 0, 130},
      {"stage rack 1 no opto port", 1, 48000, 3, 221, 0,
       {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 32}, {1, 33}}, 0, 0},
      {"stage rack 2 on the loop", 2, 48000, 3, 221, 0,
       {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 32}, {1, 33}}, 0, 138},
      {"older layout ports", 23, 48000, 1, 220, 0, {}, 0, 48},
      {"older layout, 48 taken", 23, 48000, 1, 220, 0, {{23, 48}, {23, 49}, {23, 50}, {23, 51}}, 0, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts from an empty table, since racks from a fuller case would still occupy
    // their ports.
    EmptyTable();
    ConsoleRec.SampleFrequency = c.Rate;
    PhotonsEnabled = c.Photons;
    OptocoreVersion = c.Version;
    FourierInterface = c.Fourier;
    int r = 1;
    for (auto [type, port] : c.Racks) Place(r++, type, port);
    if (!c.Racks.empty()) RackTable[1].Flags = c.FirstRackFlags;
    EXPECT_EQ(FirstFreeEnginePort(c.Type), c.Expected);
  }
}

TEST_F(RackRules, LoopTwoOnlyNeverGivesALoopOnePort) {
  PhotonsEnabled = 2;
  for (int type : {29, 30, 23, 2}) {
    EmptyTable();
    // Each port found is given to a rack, so the next call has to look further. This goes on until
    // nothing is free, which also tests the choices made when the preferred ports are gone.
    for (int i = 0; i < 30; ++i) {
      const int p = FirstFreeEnginePort(type);
      if (p == 0) break;
      // Ports 128 to 191 belong to the first loop, which is not in use here. Other ports are fine,
      // since some types may also use MADI.
      EXPECT_FALSE(p >= 128 && p <= 191) << type << " got " << p;
      Place(1 + i, type, p);
    }
  }
}

TEST_F(RackRules, ChannelModesAndSocketCounts) {
  struct Case {
    int Type, PortType;
    bool Adding;
    int Mode, Sockets;
  };
  const Case cases[] = {
      {0, 0, true, 0, 0},       {1, 2, true, 57, 56},   {10, 2, true, 57, 56},
      {10, 6, true, 64, 64},    {23, 6, true, 64, 64},  {28, 3, true, 64, 64},  {14, 3, true, 64, 64},
      {25, 2, true, 56, 56},    {39, 4, true, 48, 48},  {39, 4, false, 57, 56}, {33, 2, true, 64, 64},
      {40, 5, true, 57, 56},    {51, 5, true, 64, 64},  {57, 5, true, 64, 64},  {26, 2, true, 57, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    const uint8_t mode = RackTypeChannelMode(c.Type, c.PortType, c.Adding);
    EXPECT_EQ(mode, c.Mode);
    tRackRec& r = RackTable[5];
    r = tRackRec();
    r.RackType = uint8_t(c.Type);
    r.PortType = uint8_t(c.PortType);
    r.ChannelMode = mode;
    // The mode is not always the number of sockets: mode 57 gives 56, while 48, 56 and 64 stand
    // for themselves. Type 39 starts with 48 when it is added and otherwise gets 57.
    EXPECT_EQ(RackChannelMode(5), c.Sockets);
  }
}

TEST_F(RackRules, CardOrderMarksGapsBeforeCardsAndWarnsOnce) {
  // A gap is an empty slot with an input card somewhere after it, so cards 1, 3 and 5 mark slots 2
  // and 4. With Excluded set, a disabled card counts as an empty slot. Disabling card 2 of 1, 2, 3
  // then makes a gap, while disabling card 3 of 1, 3 leaves no card behind the gap and the order
  // passes.
  struct Case {
    const char* What;
    std::vector<int> Cards;
    std::vector<int> Disabled;  // feed 255
    bool Excluded;
    bool Passes;
    std::vector<int> Marked;
  };
  const Case cases[] = {
      {"1 and 3", {1, 3}, {}, false, false, {2}},
      {"1 and 2", {1, 2}, {}, false, true, {}},
      {"two gaps", {1, 3, 5}, {}, false, false, {2, 4}},
      {"disabled gap counts only when excluded", {1, 2, 3}, {2}, true, false, {2}},
      {"disabled gap ignored otherwise", {1, 2, 3}, {2}, false, true, {}},
      {"disabled card after a gap is no card when excluded", {1, 3}, {3}, true, true, {}},
      {"none", {}, {}, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EmptyTable();
    warnings.clear();
    OptocoreSkipUnmapped = c.Excluded;
    // The check needs a rack on a loop, and port 140 is the first loop's device 12.
    Place(7, 4, 140);
    for (int s : c.Cards) RackTable[7].Slots[s][0] = 22;
    for (int s : c.Disabled) RackTable[7].Slots[s][5] = 255;
    EXPECT_EQ(CheckOptocoreCardOrder(7), c.Passes);
    for (int s = 1; s <= 8; ++s) {
      const bool marked = std::find(c.Marked.begin(), c.Marked.end(), s) != c.Marked.end();
      // All eight slots are looked at, so a mark on a card or on an empty slot after the last card
      // would fail as well.
      EXPECT_EQ((RackTable[7].Slots[s][4] & 0x80) != 0, marked) << "slot " << s;
    }
    // Two gaps still give a single warning, because it speaks of the whole rack.
    ASSERT_EQ(warnings.size(), c.Passes ? 0u : 1u);
    if (!c.Passes) {
      EXPECT_EQ(warnings[0], std::string("Incorrect order of Optocore rack cards\r\nPlease ensure the ") +
                                 (c.Excluded ? "active " : "") +
                                 "input cards on Rack 7 are all adjacent.\r\n"
                                 "There should be no gaps to the left of any input cards.");
    }
  }
}

TEST_F(RackRules, CardOrderLeavesRacksOffTheLoopsTheOlderLayoutAndOtherTypes) {
  Place(3, 4, 2);  // a MADI port
  RackTable[3].Slots[1][0] = RackTable[3].Slots[3][0] = 22;
  EXPECT_TRUE(CheckOptocoreCardOrder(3));
  Place(4, 1, 140);  // a type without the check
  RackTable[4].Slots[1][0] = RackTable[4].Slots[3][0] = 22;
  EXPECT_TRUE(CheckOptocoreCardOrder(4));
  OptocoreVersion = 220;
  Place(5, 4, 140);
  RackTable[5].Slots[1][0] = RackTable[5].Slots[3][0] = 22;
  EXPECT_TRUE(CheckOptocoreCardOrder(5));
  EXPECT_TRUE(warnings.empty());
  // In the older layout the check does not even mark the gap, although slots 1 and 3 have a card
  // and slot 2 does not.
  EXPECT_EQ(RackTable[5].Slots[2][4], 0);
}

TEST_F(RackRules, SlotPairModeFollowsTheDevicesPairChannels) {
  Place(6, 24, 128 + 14);
  tOptocoreDeviceRec& d = OptocoreDevices[0][14];
  // Pair 0 (slots 1, 2) carries 8 channels, pair 1 (slots 3, 4) 4.
  d.SlotDescriptors[0] = 7 << 8 | 0x16;
  d.SlotDescriptors[1] = 3 << 8 | 0x16;
  d.DeviceType = 0;
  UpdateSlotPairMode(6, 1);
  EXPECT_EQ(RackTable[6].Slots[1][4] & 0x20, 0) << "no device type: nothing";
  d.DeviceType = 0x33;
  // Both slots of a pair share one descriptor, so slots 1 and 2 get the mark 0x20 together and
  // slot 3 stays without it.
  for (int s : {1, 2, 3, 4}) UpdateSlotPairMode(6, s);
  EXPECT_NE(RackTable[6].Slots[1][4] & 0x20, 0);
  EXPECT_NE(RackTable[6].Slots[2][4] & 0x20, 0);
  EXPECT_EQ(RackTable[6].Slots[3][4] & 0x20, 0);
  RackTable[6].Slots[3][4] = 0x21;
  UpdateSlotPairMode(6, 3);
  EXPECT_EQ(RackTable[6].Slots[3][4], 0x01) << "the mark is cleared, the other flags stay";
  // Device type 255 is treated like 0. The slot is cleared first, because the mark set further up
  // would otherwise still be there and hide the result.
  d.DeviceType = 255;
  RackTable[6].Slots[1][4] = 0;
  UpdateSlotPairMode(6, 1);
  EXPECT_EQ(RackTable[6].Slots[1][4], 0);
}

TEST_F(RackRules, CardsOnTheLoopsAreEnabledOnlyWithoutAGapBelow) {
  Place(8, 24, 128 + 15);
  RackTable[8].Slots[1][0] = 22;
  RackTable[8].Slots[2][0] = 22;
  // The last argument is the engine ID asked for. An input card on the loops does not keep it: it
  // gets 0 when each slot below has an enabled card, and 255 when one does not. Slot 3 is still
  // empty here, which shows that only the slots below it matter.
  EXPECT_EQ(OptocoreCardEngineID(8, 1, 9), 0);
  EXPECT_EQ(OptocoreCardEngineID(8, 3, 9), 0);
  RackTable[8].Slots[2][5] = 255;
  EXPECT_EQ(OptocoreCardEngineID(8, 3, 9), 255) << "a disabled card below";
  EXPECT_EQ(OptocoreCardEngineID(8, 5, 9), 255) << "an empty slot below";
  EXPECT_EQ(OptocoreCardEngineID(8, 9, 9), 2) << "output cards take the own device";
  Place(9, 29, 128 + 2);
  EXPECT_EQ(OptocoreCardEngineID(9, 1, 9), 2) << "an optical send rack's every card";
  Place(10, 24, 3);
  EXPECT_EQ(OptocoreCardEngineID(10, 1, 9), 9) << "off the loops nothing changes";
  OptocoreVersion = 220;
  // In the older layout the requested ID comes back unchanged, even for a rack on a loop port.
  EXPECT_EQ(OptocoreCardEngineID(8, 1, 9), 9);
}

TEST_F(RackRules, StripNameNumberDropsTheTrailingFigures) {
  // Only figures at the very end are removed. The space before them stays, figures inside a name
  // are kept, and a name made of figures alone becomes empty.
  const std::pair<const char*, const char*> cases[] = {
      {"Mic 12", "Mic "}, {"Line out8", "Line out"}, {"12", ""}, {"Kick", "Kick"}, {"A1B22", "A1B"}, {"", ""},
      {"Vox 3 take", "Vox 3 take"}};
  for (auto [in, out] : cases) EXPECT_EQ(StripNameNumber(in), out) << in;
  // The name is cut to 31 characters first, so the two figures are already gone and nothing more
  // is removed.
  EXPECT_EQ(StripNameNumber(std::string(31, 'x') + "77"), std::string(31, 'x')) << "only 31 characters count";
}

TEST_F(RackRules, ForwardedCommandIsTheNetworksValueMessage) {
  const auto m = AudioIOCommandMessage(25, 0x0103, 1);
  ASSERT_EQ(m.size(), 22u);
  // Byte 0 is the length and byte 7 the subcommand. Numbers are sent low byte first: 0xD0, 0x07 is
  // command 2000, bytes 12 to 15 are the index 0x0103, and bytes 16 to 19 the value 1.
  const std::vector<uint8_t> head = {22, 0, 0, 0, 255, 0, 1, 25, 0, 0, 0xD0, 0x07, 0x03, 0x01, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 20), head);
  int sum = 0;
  for (uint8_t b : head) sum += b;
  // The last two bytes are the 16-bit sum of the twenty before them, low byte first. Here that is
  // 523, or 0x020B.
  EXPECT_EQ(m[20] | m[21] << 8, sum & 0xFFFF);
}

TEST_F(RackRules, OutputEngineIDCommandsTravelAsPortAndSlotAndComeBackAsTheSocket) {
  // Here rack 6 is the card rack on MADI port 3; there it is rack 11.
  Place(6, 1, 3);
  // A socket index has 78 plus the rack number above its low byte. Rack numbers differ between
  // consoles, so this form would point to the wrong rack on another one.
  const int32_t socket = (78 + 6) << 8 | 16;  // output slot 11
  const auto m = AudioIOCommandMessage(21, socket, 4);
  const int32_t index = int32_t(m[12] | m[13] << 8 | m[14] << 16 | uint32_t(m[15]) << 24);
  // The index sent names the port and the slot instead. The slot counts from 0, so slot 11 travels
  // as 10.
  EXPECT_EQ(index, int32_t(2u << 24 | uint32_t(EnginePortNumber(3)) << 16 | 1u << 8 | 10u));
  EXPECT_EQ(AudioIOCommandMessage(22, 0x7FFFF, 1)[14], 0x07) << "not a socket: kept";
  // The other console: a console engine on loop 1 device 5 sends it.
  EmptyTable();
  Place(11, 1, 3);
  OptocoreDevices[0][5].DeviceType = kOptocoreConsoleEngine;
  // The sender has to be known as a running console engine on the loop before its chat arrives, so
  // its record is filled in first.
  OptocoreDevices[0][5].Flags = ofPresent | ofRunning;
  int32_t gotIndex = 0, gotValue = 0;
  LinkConsoleHooks.ExecuteCommand = [&](int id, int sub, int32_t i, int32_t v, uint8_t) {
    if (id == 2000 && sub == 21) gotIndex = i, gotValue = v;
  };
  // The first word carries the length in its high half. The 22 bytes then fill five words and half
  // of a sixth, which is why the inner loop also checks the end of the message.
  std::vector<uint32_t> words = {uint32_t(m.size()) << 16 | 7};
  for (size_t i = 0; i < m.size(); i += 4) {
    uint32_t w = 0;
    for (size_t k = 0; k < 4 && i + k < m.size(); ++k) w |= uint32_t(m[i + k]) << (8 * k);
    words.push_back(w);
  }
  ReceiveEngineChat(128 + 5, words.data(), int(words.size()));
  // The receiver looks up its own rack on the same MADI port and finds rack 11, so the socket
  // index has changed from 78 + 6 to 78 + 11 while the slot part is the same.
  EXPECT_EQ(gotIndex, (78 + 11) << 8 | 16);
  // The value arrives with 0x10000 added, so the receiving side can tell a command from another
  // console from one of its own.
  EXPECT_EQ(gotValue, 4 + 0x10000);
}

}  // namespace
