// Optocore device messages, the device table, the channel map, the remap
// notice and the capacity check, on the GUI thread without an engine.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/lib/Log.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreMaps.h"
#include "links/io/OptocoreRing.h"
#include "core/model/RackTable.h"
#include "links/metering/LinkHooks.h"
#include "support/TempDir.h"

namespace {

// The first byte gives both the message's length and the index of its checksum, so the vector is
// cut or zero-filled to m[0] + 1 bytes before summing. The checksum is the low eight bits of the
// sum of the bytes before it: {5, 3, 0, 4, 2} gets 14 at index 5. The vector needs at least its
// length byte.
std::vector<uint8_t> Sealed(std::vector<uint8_t> m) {
  m.resize(size_t(m[0]) + 1);
  uint8_t sum = 0;
  for (size_t i = 0; i < m[0]; ++i) sum = uint8_t(sum + m[i]);
  m[m[0]] = sum;
  return m;
}

class OptocoreTest : public ::testing::Test {
protected:
  // The rack, device and hook variables are global, so each test starts by emptying them and
  // fixing own ID 2 on both loops, 48 kHz and version 221. Tests that need another rate or version
  // change it afterwards.
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    Engine_InitialiseState();
    ClearOptocoreTables();
    ResetOptocoreRing();
    for (auto& r : RackTable) r = tRackRec();
    ClearRackTable();
    OwnOptocoreID[0] = OwnOptocoreID[1] = 2;
    PhotonsEnabled = 3;
    OptocoreVersion = 221;
    ConsoleSampleFrequency = 48000;
    OptocoreMessagesReceived = 0;
    OptocoreRemapNoticeShown = false;
    OptocoreSkipUnmapped = false;
    // The hook collects the warning texts in the fixture, so a test can count notices as well as
    // read them.
    ModelConsoleHooks.ShowWarning = [this](const std::string& t, int, std::function<void()>) { warnings.push_back(t); };
  }
  // The hooks hold lambdas that capture the fixture or a test's local variables. They have to be
  // dropped here, or a later call would reach objects that no longer exist.
  void TearDown() override {
    ModelConsoleHooks.ShowWarning = nullptr;
    LinkNetworkHooks = tLinkNetworkHooks();
    ModelNetworkHooks.MirroringPeer = nullptr;
    OptocoreVersion = 221;
    PhotonsEnabled = 3;
    ConsoleSampleFrequency = 48000;
    for (auto& r : RackTable) r = tRackRec();
    ClearRackTable();
    ClearOptocoreTables();
  }
  // A rack on an Optocore device with cards in the given input slots
  // (1 to 8) and output slots (9 to 16) fed by engine Feed.
  void AddRack(int Rack, int Loop, int Device, std::vector<int> Inputs, std::vector<int> Outputs = {}, int Feed = 2,
               uint8_t InputFeed = 0) {
    tRackRec& r = RackTable[Rack];
    r.RackType = 23;
    r.ChannelMode = 64;
    // Ports from 128 are loop 1 and from 192 loop 2, with the device ID in the low bits: loop 0,
    // device 12 gives 140, and loop 1, device 13 gives 205.
    r.EnginePort = uint8_t(128 + 64 * Loop + Device);
    for (int s : Inputs) {
      r.Slots[s][0] = 22;
      // Byte 5 of a slot is its engine feed. The default 0 counts as an input of this engine,
      // while 255 leaves the card unmapped so that it only uses room on the loop.
      r.Slots[s][5] = InputFeed;
    }
    for (int s : Outputs) {
      r.Slots[s][0] = 1;
      r.Slots[s][5] = uint8_t(Feed);
    }
  }
  testsupport::TempDir dir;
  std::vector<std::string> warnings;
};

TEST_F(OptocoreTest, MessageTableGivesLengthsAndNames) {
  // The outgoing and the reply length of a type differ, so each has its own column. Types 7 and
  // 255 stand for the unknown ones: both lengths are -1 and the name is empty. Known names are
  // padded to seven characters, which keeps the log columns aligned.
  struct {
    int Type, Out, In;
    const char* Name;
  } cases[] = {{0, 8, 4, "Dev ID "},   {3, 5, 4, "Act/SBy"},    {32, 8, 7, "AOutMap"},  {96, 20, 4, "Sys Set"},
               {100, 28, 4, "AInpMap"}, {133, 4, 20, "PortSet"}, {240, 4, 13, "Dev Sig"}, {242, 4, 8, "Status "},
               {7, -1, -1, ""},         {255, -1, -1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    EXPECT_EQ(OptocoreMessageLength(c.Type), c.Out);
    EXPECT_EQ(OptocoreReplyLength(c.Type), c.In);
    EXPECT_EQ(OptocoreMessageName(c.Type), c.Name);
  }
}

TEST_F(OptocoreTest, LogLineShowsHeaderAndEveryByteUpToTheChecksum) {
  const auto m = Sealed({5, 3, 0, 4, 2});
  EXPECT_EQ(m, (std::vector<uint8_t>{5, 3, 0, 4, 2, 14}));
  // Bytes 2 and 3 are shown together as the ID, then come the payload byte 02 and the checksum 14
  // as 0e.
  EXPECT_EQ(OptocoreMessageLine("out", m.data()), "Opt out 05  03=Act/SBy  ID=00/04  02 0e");
  // A length byte of 0 makes the message a NAK, and the nines show that nothing behind that byte
  // gets into the line.
  const uint8_t nak[5] = {0, 9, 9, 9, 9};
  EXPECT_EQ(OptocoreMessageLine("in ", nak), "Opt in  NAK");
}

TEST_F(OptocoreTest, ReceiveTakesOnlyWholeMessagesOfTheirLength) {
  // Type 240 is accepted with a length of 13 or 15 but not 14, so the 14-byte variant is sealed
  // with a correct checksum to show that only its length rejects it.
  std::vector<uint8_t> sig15 = {15, 240, 0, 12, 33, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint8_t> sig14 = {14, 240, 0, 12, 33, 0, 0, 1, 2, 3, 4, 5, 6, 7};
  auto badSum = Sealed({5, 130, 0, 3, 5});
  // Flipping the lowest bit turns the correct sum 143 into 142, so the message is wrong in nothing
  // but its checksum.
  badSum.back() ^= 1;
  struct {
    const char* What;
    std::vector<uint8_t> Message;
    bool Taken;
  } cases[] = {
      {"NAK", {0, 130, 0, 3, 5, 0}, false},
      {"checksum", badSum, false},
      {"signature of 13", Sealed({13, 240, 0, 12, 33, 0, 0, 1, 2, 3, 4, 5, 6}), true},
      {"signature of 15", Sealed(sig15), true},
      {"signature of 14", Sealed(sig14), false},
      {"status one short", Sealed({9, 241, 0, 255, 0, 0, 0, 0, 0}), false},
      {"output map entry of any length", Sealed({10, 160, 0, 12, 0, 0, 0, 5, 0, 6}), true},
      {"shorter than it says", {20, 224, 0, 255, 1}, false},
      {"ignored type", Sealed({4, 36, 0, 3}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // The counter runs on through the cases, so each case looks at its own difference. An ignored
    // type still counts as received, because it is a whole message with a good checksum.
    const int before = OptocoreMessagesReceived;
    Optocore_ReceiveMessage(14, c.Message.data(), int(c.Message.size()), false);
    EXPECT_EQ(OptocoreMessagesReceived - before, c.Taken ? 1 : 0);
  }
  // The long signature names the type in byte 4 and the unit in bytes 7 on.
  EXPECT_EQ(OptocoreDevices[0][12].DeviceType, 33);
  // Only the 15-byte signature has a byte 14, here 8, which lands in Signature[7]. The 13-byte one
  // before it also carries type 33, so this check is the one that proves the long form was stored.
  EXPECT_EQ(OptocoreDevices[0][12].Signature[7], 8);
}

TEST_F(OptocoreTest, LoopTwoAloneTakesLoopZeroAsLoopTwo) {
  // With 2 only the second loop is in use. The message still says loop 0 in its byte 2, and the
  // receiver has to file it under index 1.
  PhotonsEnabled = 2;
  const auto m = Sealed({5, 130, 0, 3, 4});  // active half, in standby
  Optocore_ReceiveMessage(14, m.data(), int(m.size()), false);
  EXPECT_EQ(OptocoreDevices[1][3].Flags & (ofStandby | ofActiveHalf), ofStandby | ofActiveHalf);
  // The record under index 0 must stay untouched, otherwise the same device would appear on both
  // loops.
  EXPECT_EQ(OptocoreDevices[0][3].Flags, 0);
}

TEST_F(OptocoreTest, DeviceTableAccess) {
  // An ID of 50 leads to record 6, and loop numbers other than 0 and 1, such as 255 and 7, fall
  // back to the first loop. Device 0 and the unusable ID 99 give the console's own device, here 2.
  EXPECT_EQ(OptocoreDevice(0, 50), &OptocoreDevices[0][6]);
  EXPECT_EQ(OptocoreDevice(255, 0), &OptocoreDevices[0][2]);
  EXPECT_EQ(OptocoreDevice(7, 12), &OptocoreDevices[0][12]);
  EXPECT_EQ(OptocoreDevice(1, 99), &OptocoreDevices[1][2]);
  // With 255 as own ID there is no own device to fall back on, so the lookup returns null and
  // callers have to be ready for that.
  OwnOptocoreID[1] = 255;
  EXPECT_EQ(OptocoreDevice(1, 99), nullptr);
  // In the newer layout the index equals the engine port: 128 + 64 + 5 = 197.
  EXPECT_EQ(OptocoreDeviceIndex(1, 5), 197);
  OptocoreVersion = 220;
  EXPECT_EQ(OptocoreDeviceIndex(0, 5), 145);
  // In the older layout device 5 has an index but device 9 does not, and 0 reports that.
  EXPECT_EQ(OptocoreDeviceIndex(0, 9), 0);
}

TEST_F(OptocoreTest, ChannelMapAt96kUsesTwoBlocksPerSlot) {
  // A card has eight channels and takes one block at 48 kHz but two at 96 kHz. The two cards of
  // device 11 therefore need 4 blocks and the three input cards of device 12 need 6.
  ConsoleSampleFrequency = 96000;
  AddRack(1, 0, 11, {1, 2});
  AddRack(2, 0, 12, {1, 2, 4}, {9, 10}, 2);
  // The map is built after all racks are in the table, because the start of each device's region
  // depends on the blocks of the devices with lower IDs.
  Optocore_BuildChannelMap(0);
  EXPECT_EQ(OptocoreInputMap[0][11], 4);
  EXPECT_EQ(OptocoreInputMap[0][12], 6);
  EXPECT_EQ(OptocoreInputMap[0][2], 4);  // two output cards fed by this engine
  // Device 12's region starts behind the blocks of the lower IDs: 2's four
  // and 11's four.
  EXPECT_EQ(RackTable[2].InputChannelPositions[0], 64);
  // The region starts at (4 + 4) * 8 = 64 and each card moves on by 16 channels. The empty slot 3
  // takes no room, so slot 4, at index 3, follows directly at 96.
  EXPECT_EQ(RackTable[2].InputChannelPositions[1], 80);
  EXPECT_EQ(RackTable[2].InputChannelPositions[3], 96);
  // Output positions count from slot 9 at index 0 and lie in the region of device 2, the engine
  // that feeds the cards. That region comes first, so the cards start at 0 and 16.
  EXPECT_EQ(RackTable[2].OutputChannelPositions[0], 0);
  EXPECT_EQ(RackTable[2].OutputChannelPositions[1], 16);
  // This array runs over input and output slots alike, so output slot 9 is at index 8. Slot 11 has
  // no card and keeps 0xFFFF, which cannot be confused with a real start at 0.
  EXPECT_EQ(RackTable[2].FibreChannelStarts[8], 0);
  EXPECT_EQ(RackTable[2].FibreChannelStarts[9], 16);
  EXPECT_EQ(RackTable[2].FibreChannelStarts[10], 0xFFFF);
}

TEST_F(OptocoreTest, EngineAndLoopLimitsFollowSampleRateAndLoopSpeed) {
  // Racks of eight input cards each on loop 1 devices 10 up.
  auto inputs = [&](int cards, uint8_t feed) {
    // The cards are spread over as many racks as needed: 62 cards give seven full racks and an
    // eighth with six. The inner loop does the counting down, so the outer one ends as soon as no
    // card is left.
    for (int r = 1; cards > 0; ++r) {
      std::vector<int> slots;
      for (int s = 1; s <= 8 && cards > 0; ++s, --cards) slots.push_back(s);
      AddRack(r, 0, 9 + r, slots, {}, 2, feed);
    }
  };
  // The figures follow from eight channels per card. The engine takes 496 inputs at 48 kHz, so 62
  // cards fit exactly, 63 are one too many and 65, with 520 channels, are three too many. At 192
  // kHz, 31 cards make 248 channels, while 32 make 256 and pass the engine's 252. The hint to
  // switch to 2Gb appears only when the loop runs at speed 0.
  struct {
    const char* What;
    float Rate;
    int Speed;
    int Cards;
    uint8_t Feed;
    bool Fits;
    const char* Message;
  } cases[] = {
      {"62 cards fit", 48000, 1, 62, 0, true, ""},
      {"63 cards", 48000, 1, 63, 0, false, "Engine inputs exceeded. You need to remove 1 card"},
      {"65 cards", 48000, 1, 65, 0, false, "Engine inputs exceeded. You need to remove 3 cards"},
      {"unmapped cards fill the loop only", 48000, 0, 64, 255, false,
       "Maximum inputs and outputs exceeded on Loop 1. You need to remove 1 card or switch to 2Gb"},
      {"at 2 Gb the same loop is full without the hint", 48000, 1, 64, 255, false,
       "Maximum inputs and outputs exceeded on Loop 1. You need to remove 1 card"},
      {"192 kHz at 1 Gb: 120 channels", 192000, 0, 16, 255, false,
       "Maximum inputs and outputs exceeded on Loop 1. You need to remove 1 card or switch to 2Gb"},
      {"192 kHz at 2 Gb: 248 channels", 192000, 1, 31, 255, true, ""},
      {"192 kHz engine: 252 channels", 192000, 1, 32, 0, false,
       "Engine inputs exceeded. You need to remove 1 card"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Later cases may use fewer racks than earlier ones, and racks left over from the 65-card case
    // would be counted again.
    for (auto& r : RackTable) r = tRackRec();
    ConsoleSampleFrequency = c.Rate;
    OptocoreLoopSetup[0][0] = uint8_t(c.Speed);
    inputs(c.Cards, c.Feed);
    // The result record is new for each case, so a message from the previous case cannot pass for
    // this one.
    tEngineIOLimits x;
    EXPECT_EQ(CheckEngineIOLimits(x), c.Fits);
    EXPECT_EQ(x.Message, c.Message);
  }
}

TEST_F(OptocoreTest, EngineOutputsCountOnlyForThisConsolesEngine) {
  std::vector<int> outs = {9, 10, 11, 12, 13, 14, 15, 16};
  for (int r = 1; r <= 7; ++r) AddRack(r, 0, 9 + r, {}, outs, 2);
  AddRack(8, 0, 18, {}, {9, 10}, 2);  // 58 cards: 464 channels
  // Five more cards bring the total to 63, which is 504 channels and one card over the limit of
  // 496.
  AddRack(9, 0, 19, {}, {9, 10, 11, 12, 13}, 2);
  tEngineIOLimits x;
  EXPECT_FALSE(CheckEngineIOLimits(x));
  // The free count goes below zero when outputs are exceeded: 496 - 504 = -8. Code that uses it as
  // a number of channels has to allow for that.
  EXPECT_EQ(x.FreeEngineOutputs, 496 - 63 * 8);
  EXPECT_EQ(x.Message, "Engine outputs exceeded. You need to remove 1 card");
  // The same cards fed to another console's engine leave this one free.
  for (int r = 1; r <= 9; ++r)
    for (int s = 9; s <= 16; ++s) RackTable[r].Slots[s][5] = 5;
  // The same record is passed again on purpose: the check has to work out the free count afresh
  // instead of continuing from -8.
  EXPECT_TRUE(CheckEngineIOLimits(x)) << x.Message;
  EXPECT_EQ(x.FreeEngineOutputs, 496);
}

TEST_F(OptocoreTest, AUsedRackMarksItsDeviceForARemap) {
  AddRack(1, 1, 13, {1});
  RackTable[2].EnginePort = 3;  // a MADI port
  MarkOptocoreRackUsed(1);
  MarkOptocoreRackUsed(2);
  EXPECT_EQ(OptocoreRemapPending[0], 0u);
  // Each loop has its own mask with one bit per device ID. The rack on loop index 1, device 13
  // sets bit 13 there, and the MADI rack sets nothing on either loop.
  EXPECT_EQ(OptocoreRemapPending[1], 1u << 13);
  // The bit is cleared first, so that the zero at the end can only mean that the older layout sets
  // no mark.
  OptocoreRemapPending[1] = 0;
  OptocoreVersion = 220;
  MarkOptocoreRackUsed(1);
  EXPECT_EQ(OptocoreRemapPending[1], 0u);
}

TEST_F(OptocoreTest, RemapNoticeOncePerLoopUntilTheRemap) {
  AddRack(1, 0, 12, {1});
  const auto map = Sealed({28, 228, 0, 12});  // all-zero counts: device 12 has one block
  // The incoming map is compared with the one built from the racks, so this has to run first. One
  // card at 48 kHz makes device 12 expect one block.
  Optocore_BuildChannelMap(0);
  Optocore_ReceiveMessage(14, map.data(), int(map.size()), false);
  // The next line reads the first warning, so the test has to stop here if there is none.
  ASSERT_EQ(warnings.size(), 1u);
  // The text counts loops and devices from 1, so loop 0, device 12 reads as 1.13, followed by rack
  // number 1.
  EXPECT_EQ(warnings[0],
            "Remap Optocore Required\r\nOptocore configuration for device ID 1.13 (1:) does not match the Audio "
            "I/O for this session.\r\nPlease press Remap All Optocore on the Audio I/O panel to reconfigure all "
            "optically connected devices.");
  EXPECT_EQ(OptocoreRemapPending[0], 1u << 12);
  // A second device's mismatch marks it without a second notice.
  auto other = Sealed({28, 228, 0, 13});
  Optocore_ReceiveMessage(14, other.data(), int(other.size()), false);
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_EQ(OptocoreRemapPending[0], 1u << 12 | 1u << 13);
  // A matching map raises nothing.
  std::vector<uint8_t> good = {28, 228, 0, 12};
  // The block counts start at byte 4, one per device ID, so the count of device 12 is byte 16. The
  // vector is made long enough for that write first and sealed last, since the count changes the
  // checksum.
  good.resize(28);
  good[4 + 12] = 1;
  good = Sealed(good);
  Optocore_ReceiveMessage(14, good.data(), int(good.size()), false);
  EXPECT_EQ(warnings.size(), 1u);
  // The remap clears the loop, so the next mismatch tells the operator again.
  Optocore_Remap(0, 255);
  EXPECT_EQ(OptocoreRemapPending[0], 0u);
  // This is the same wrong map as at the start. It raises a warning again only because the remap
  // has cleared the loop's state.
  Optocore_ReceiveMessage(14, map.data(), int(map.size()), false);
  EXPECT_EQ(warnings.size(), 2u);
}

TEST_F(OptocoreTest, RemapNoticeForTheOwnDeviceAndASlotAsksForTheInputRemap) {
  AddRack(3, 0, 14, {1, 2});
  // Device 255 stands for the console's own device, while rack 3 and slot 2 supply the 1.15 (3:)
  // and the input card in the text. In this form the operator is asked to remap the inputs, not
  // the whole system.
  Optocore_RemapRequired(0, 255, 3, 2);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "Remap Optocore Required\r\nOptocore configuration for device ID 1.15 (3:) input card 2\r\ndoes not "
            "match the Audio I/O for this session.\r\nPlease press Remap Inputs on the Audio I/O panel to reconfigure "
            "this console's optical inputs.");
  // Another slot on the same loop adds no second notice while the first one is still outstanding.
  Optocore_RemapRequired(0, 255, 3, 1);
  EXPECT_EQ(warnings.size(), 1u);
  // Sending the rack maps also re-arms the notice, so the following mismatch is reported.
  Optocore_SendRackMaps();
  Optocore_RemapRequired(0, 255, 3, 10);
  ASSERT_EQ(warnings.size(), 2u);
  // Slot 10 is the second output slot, since outputs start at 9. The line break in the search text
  // keeps a number such as 20 from matching.
  EXPECT_NE(warnings[1].find("output card 2\r\n"), std::string::npos);
  // Without racks on the loops nothing is shown.
  for (auto& r : RackTable) r = tRackRec();
  // The remap re-arms the notice. Without it the silence below could come from the notice already
  // shown instead of the empty rack table.
  Optocore_Remap(0, 255);
  Optocore_RemapRequired(0, 12);
  EXPECT_EQ(warnings.size(), 2u);
}

TEST_F(OptocoreTest, FibreChannelsMustCountUpAndMatchTheSlot) {
  AddRack(1, 0, 12, {1, 2});
  Optocore_BuildChannelMap(0);
  // The message has four header bytes, the position and eight channel words, each with the high
  // byte first: 4 + 2 + 16 = 22, which is the length byte. Sealed then adds the checksum. The step
  // sets the distance between neighbouring words.
  auto entry = [](int position, int first, int step) {
    std::vector<uint8_t> m = {22, 160, 0, 255, uint8_t(position >> 8), uint8_t(position)};
    for (int k = 0; k < 8; ++k) {
      const int w = first + k * step;
      m.push_back(uint8_t(w >> 8));
      m.push_back(uint8_t(w));
    }
    return Sealed(m);
  };
  // Device 12's region starts at 0 (no lower device has blocks): slot 1 at
  // 0, slot 2 at 8; the own engine reads them at 0 and 8.
  for (const auto& m : {entry(0, 0, 1), entry(8, 8, 1)}) Optocore_ReceiveMessage(14, m.data(), int(m.size()), false);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(OptocoreRemapPending[0], 0u);
  // The words run 0, 2, 4 and so on. The first one matches the slot, so only the check that
  // channels count up by one can catch this.
  auto gap = entry(0, 0, 2);
  Optocore_ReceiveMessage(14, gap.data(), int(gap.size()), false);
  EXPECT_EQ(warnings.size(), 1u);
  // These words do count up, from 16 to 23, but slot 2 is expected to start at 8. This covers the
  // comparison with the slot on its own.
  auto wrong = entry(8, 16, 1);
  // Both the pending marks and the notice flag are reset, because the earlier notice would
  // otherwise hide this one.
  Optocore_Remap(0, 255);
  OptocoreRemapNoticeShown = false;
  Optocore_ReceiveMessage(14, wrong.data(), int(wrong.size()), false);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[1].find("input card 2"), std::string::npos);
}

TEST_F(OptocoreTest, SlotCardKindsFromTheDescriptorWords) {
  AddRack(1, 0, 12, {});
  tOptocoreDeviceRec& d = OptocoreDevices[0][12];
  // The result holds two card kinds, one in each byte: 0x0116 is kind 1 above kind 22, the numbers
  // AddRack uses for output and input cards. The device type can change the answer, as word 0x0001
  // gives 0x1818 for type 32 and 0x2323 for type 146.
  struct {
    uint16_t Word;
    uint8_t DeviceType;
    uint16_t Kind;
  } cases[] = {
      {0x5002, 0, 0x0116},    // mic upper half off (5: line out), lower mic
      {0x0001, 32, 0x1818},   // both halves of the first model's inputs
      {0x0001, 146, 0x2323},  // the second model's
      {0x5504, 0, 0x1603},    // mic card with AES out below
      {0x3000, 0, 0x0004},    // flag 3: nothing in that half
      {0x000F, 0, 0x0016},
      {0x000E, 0, 0x0000},
      {0xFFFF, 0, 0x0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Word);
    d.SlotDescriptors[3] = c.Word;
    d.DeviceType = c.DeviceType;
    EXPECT_EQ(OptocoreSlotCardKind(1, 3), c.Kind);
  }
  EXPECT_EQ(OptocoreSlotCardKind(2, 3), 0);  // no rack on an Optocore port
}

TEST_F(OptocoreTest, PortSettingsRebuildTheRacksCards) {
  AddRack(1, 0, 12, {});
  OptocoreDevices[0][12].DeviceType = 144;
  // Descriptor 0: two mic inputs; 1: two line outputs; 2: a mic and an
  // AES output; the rest empty.
  std::vector<uint8_t> m = {20, 133, 0, 12, 0x07, 0x00, 0x0D, 0x00, 0x04, 0x55};
  // The remaining descriptors are filled with 0xFF before sealing, because 0xFFFF gives no card.
  // Sealed alone would pad with zeros, which is a different word.
  m.resize(20, 0xFF);
  m = Sealed(m);
  Optocore_ReceiveMessage(14, m.data(), int(m.size()), false);
  const tRackRec& r = RackTable[1];
  EXPECT_EQ(r.RackType, 24);
  EXPECT_EQ(r.Flags & 3, 3);
  // The first seven entries are inputs and the last seven outputs, with the card kind in the high
  // byte. Cards close up within each half: the two mic inputs of descriptor 0 are followed
  // directly by the one of descriptor 2, and its AES output follows the two line outputs.
  const std::array<uint16_t, 14> want = {22 << 8, 22 << 8, 22 << 8, 0, 0, 0, 0, 1 << 8, 1 << 8, 3 << 8, 0, 0, 0, 0};
  EXPECT_EQ(r.DeviceData.SlotData, want);
  // Descriptors arrive low byte first, so the bytes 0x04, 0x55 are stored as 0x5504.
  EXPECT_EQ(OptocoreDevices[0][12].SlotDescriptors[2], 0x5504);
}

// The pair's decision against this console's audio-master state: a
// disagreement shows on the Console Network panel while consoles are
// connected.
TEST_F(OptocoreTest, APairThatDisagreesWithTheAudioMasterStateRefreshesTheNetworkPanel) {
  int refreshes = 0;
  bool master = true;
  bool connected = true;
  // The lambdas read these variables at each call, so the test can change the console's state
  // between checks without setting the hooks again.
  LinkNetworkHooks.AudioMaster = [&] { return master; };
  LinkNetworkHooks.ConsoleConnected = [&] { return connected; };
  LinkNetworkHooks.RefreshNetworkPanel = [&] { ++refreshes; };
  tOptocoreDeviceRec& own = OptocoreDevices[0][2];
  tOptocoreDeviceRec& partner = OptocoreDevices[0][3];
  own.Flags = ofPresent | ofStatusOK;
  partner.Flags = ofPresent | ofStatusOK | ofActiveHalf;
  // The partner holds the active half: the even engine is not the one.
  EXPECT_FALSE(OptocorePairDecision(own));
  EXPECT_TRUE(OptocorePairDecision(partner));
  // The flags passed in differ from the record's in the active-half bit, and that difference
  // starts the comparison. The pair decides against this engine while the console is audio master,
  // so the panel is refreshed once.
  Optocore_CheckPair(own, uint8_t(own.Flags | ofActiveHalf));
  EXPECT_EQ(refreshes, 1);
  // Unchanged bits, an agreeing state or no connection: nothing to show.
  Optocore_CheckPair(own, own.Flags);
  master = false;
  Optocore_CheckPair(own, uint8_t(own.Flags | ofActiveHalf));
  // The disagreement is restored before the connection is taken away, so only the missing
  // connection can keep the panel from refreshing.
  master = true;
  connected = false;
  Optocore_CheckPair(own, uint8_t(own.Flags | ofActiveHalf));
  EXPECT_EQ(refreshes, 1);
  // A partner off line leaves the even engine active.
  partner.Flags = ofPresent | ofStandby;
  EXPECT_TRUE(OptocorePairDecision(own));
}

TEST_F(OptocoreTest, AMasterWhoseEnginesBothVanishGoesToStandby) {
  // The older system: engines 0 and 1 are this console's pair.
  OptocoreVersion = 220;
  OwnOptocoreID[0] = OwnOptocoreID[1] = 0;
  bool master = true;
  std::vector<std::string> notes;
  ModelNetworkHooks.MirroringPeer = [] { return true; };
  LinkNetworkHooks.AudioMaster = [&] { return master; };
  // The hook stores the new state, so a later question about the audio master gets the answer a
  // real switch would give.
  LinkNetworkHooks.SwitchAudioMaster = [&](bool m, const std::string& note) {
    master = m;
    notes.push_back(note);
  };
  // Both engines present and OK, engine 0 active.
  const auto up = Sealed({8, 242, 0, 255, 0x03, 0x00, 0x00, 0x02});
  Optocore_ReceiveMessage(14, up.data(), int(up.size()), false);
  // The first status must cause no switch. The list of notes below then belongs entirely to the
  // second message.
  EXPECT_TRUE(notes.empty());
  // No signature has been received here, so the status message alone is enough to enter engine 1
  // as a console engine.
  EXPECT_EQ(OptocoreDevices[0][1].DeviceType, kOptocoreConsoleEngine);
  const auto gone = Sealed({8, 242, 0, 255, 0x00, 0x00, 0x00, 0x00});
  Optocore_ReceiveMessage(14, gone.data(), int(gone.size()), false);
  // Both engines vanish in one message, yet the console steps down only once.
  EXPECT_EQ(notes, (std::vector<std::string>{"optocore: self not detected"}));
  EXPECT_FALSE(master);
}

}  // namespace
