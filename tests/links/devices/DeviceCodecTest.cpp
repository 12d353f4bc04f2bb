// The device links' tables and updaters without a wire: the card message
// names and network codes, the card-type maps and slot rules, the rack
// voltages, and both firmware updaters driven through a recorded transport.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/lib/Log.h"
#include "links/devices/DeviceIDs.h"
#include "links/devices/HestorHost.h"
#include "links/devices/KCICore.h"
#include "links/devices/RackVoltages.h"
#include "links/devices/TivaMessenger.h"
#include "links/devices/TivaUpdateUnit.h"
#include "core/engine/EngineHooks.h"

namespace {

// The loader's side of a code update, scripted by the test.
class RecordedMessenger : public tTivaMessenger {
public:
  // Keeps each packet as a separate entry and reports the full count as written, so the updater
  // never meets a short write and the tests can compare packet by packet.
  int Send(const void* buffer, int count) override {
    const auto* p = static_cast<const uint8_t*>(buffer);
    sent.emplace_back(p, p + count);
    return count;
  }
  // Hands out at most count bytes and returns 0 once the queue is empty, which stands for a silent
  // loader. The call never waits, so silence is measured in polls and not in time.
  int Receive(void* buffer, int count) override {
    auto* p = static_cast<uint8_t*>(buffer);
    int n = 0;
    while (n < count && !replies.empty()) {
      p[n++] = replies.front();
      replies.pop_front();
    }
    return n;
  }
  // Appends behind bytes not yet read, so replies queued by several calls reach the updater as one
  // stream in call order.
  void Reply(std::initializer_list<uint8_t> bytes) { replies.insert(replies.end(), bytes); }
  std::vector<std::vector<uint8_t>> sent;
  std::deque<uint8_t> replies;
};

// Byte i is i * 7 + 3 modulo 256, so the image starts 3, 10, 17. Because 7 is odd, the values
// repeat only after 256 bytes.
std::vector<uint8_t> Image(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

class CodecTest : public ::testing::Test {
protected:
  void SetUp() override {
    MessageProc = [this](const std::string& t) { shown.push_back(t); };
  }
  // The hook set in SetUp captures this fixture, so it must be cleared here; a message sent later
  // would otherwise append to a destroyed vector.
  void TearDown() override { MessageProc = nullptr; }
  std::vector<std::string> shown;
};

}  // namespace

// The fallback for an unknown number differs by table: message names append a question mark,
// StatusText gives the bare number and ErrorName puts it in brackets after "unknown".
TEST(DeviceTables, MessageNames) {
  EXPECT_EQ(KCIMessageName(50), "ClearToSend");
  EXPECT_EQ(KCIMessageName(43), "Rack Voltage");
  EXPECT_EQ(KCIMessageName(101), "Klang External Control Port");
  EXPECT_EQ(KCIMessageName(200), "200?");
  EXPECT_EQ(tHestorHost::MessageName(70), "UDP/TCP");
  EXPECT_EQ(tHestorHost::MessageName(80), "RecoveryState");
  EXPECT_EQ(tHestorHost::MessageName(3), "3?");
  EXPECT_EQ(tTivaUpdater::StatusText(0xAA), "Not BootLoader");
  EXPECT_EQ(tTivaUpdater::StatusText(254), "Timeout");
  EXPECT_EQ(tTivaUpdater::StatusText(7), "7");
  EXPECT_EQ(tTivaFileUpdater::ErrorName(2), "Checksu");
  EXPECT_EQ(tTivaFileUpdater::ErrorName(9), "unknown (9)");
}

// Each row must survive encoding and decoding. The low byte is not simply the channel: channel 5
// of 0x0B81 gives 0x4206 and channel 0x37 of 0x0B9C gives 0x6A38, both one higher, while channel 0
// of 0x0B8B gives 0x4D00.
TEST(DeviceTables, EngineIDsAndNetworkCodesBothWays) {
  struct Case {
    uint16_t id, channel, code;
  };
  const Case cases[] = {
      {0x0B81, 5, 0x4206}, {0x0B15, 0, 0x2003}, {0x0BC3, 0, 0x2023}, {0x0B28, 2, 0x2103},
      {0x0B9C, 0x37, 0x6A38}, {0x0B8B, 0, 0x4D00}, {0x0B3E, 0, 0x2018},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EngineIDToKCICode(c.id, c.channel), c.code) << std::hex << c.id;
    tEngineHeader h;
    ASSERT_TRUE(KCICodeToEngineID(c.code, h)) << std::hex << c.code;
    EXPECT_EQ(h.IDlo(), c.id) << std::hex << c.code;
    EXPECT_EQ(h.Channel, c.channel) << std::hex << c.code;
  }
  // An ID without a network code encodes to 0. A code that cannot be decoded returns false and
  // leaves the header untouched, so one h serves both failures and is still zero at the end.
  EXPECT_EQ(EngineIDToKCICode(0x0B70, 0), 0);
  tEngineHeader h;
  EXPECT_FALSE(KCICodeToEngineID(0x4239, h));
  EXPECT_FALSE(KCICodeToEngineID(0x1234, h));
  EXPECT_TRUE(h.IsZero());
}

// The two maps are not inverses. Cards 20, 24 and 28 all become device 33, but device 33 comes
// back only as card 20, as does device 25. Types without a counterpart, such as card 19 and device
// 2, give 0.
TEST(DeviceTables, CardTypesAndSlots) {
  const std::pair<int, int> toDevice[] = {{20, 33}, {24, 33}, {28, 33}, {21, 21}, {22, 1},  {23, 7}, {25, 28},
                                          {26, 8},  {27, 12}, {29, 34}, {30, 22}, {31, 51}, {33, 53}, {19, 0}};
  for (auto [card, device] : toDevice) EXPECT_EQ(KCICardTypeToIODeviceType(card), device) << card;
  const std::pair<int, int> toCard[] = {{1, 22},  {7, 23},  {8, 26},  {12, 27}, {25, 20}, {33, 20},
                                        {28, 25}, {34, 29}, {55, 35}, {79, 31}, {2, 0}};
  for (auto [device, card] : toCard) EXPECT_EQ(IODeviceTypeToKCICardType(device), card) << device;
  struct Slot {
    int slot, card;
    bool allowed;
  };
  // Most cards appear with both an allowed and a refused slot type, so a rule that is too wide
  // fails as surely as one that is too narrow: card 21 fits slot type 2 but neither 3 nor 8.
  const Slot slots[] = {{8, 21, false}, {8, 20, true},  {16, 36, true},  {2, 21, true},  {3, 21, false},
                        {9, 22, true},  {1, 22, false}, {10, 23, true},  {1, 30, true},  {2, 30, false},
                        {13, 34, true}, {14, 34, false}, {6, 36, false}, {15, 36, true}, {7, 25, true}};
  for (const Slot& s : slots) EXPECT_EQ(KCICardAllowedInSlotType(s.slot, s.card), s.allowed) << s.slot << "/" << s.card;
}

TEST(DeviceTables, RackVoltages) {
  tRackVoltages v;
  EXPECT_FLOAT_EQ(v.GetVoltage(5, 1, 0, 5), 0.0f);
  ASSERT_EQ(v.VoltageData().size(), 1u);  // a read leaves the entry behind
  // Readings are stored as one byte in tenths of a volt, so 152 reads back as 15.2. The rail is
  // named by its nominal voltage, here -15, and the sign matters.
  v.UpdateVoltage(5, 1, 1, -15, 152);
  EXPECT_FLOAT_EQ(v.GetVoltage(5, 1, 1, -15), 15.2f);
  EXPECT_EQ(v.VoltageData()[0].Voltages[7], 152);
  // There is no 12 volt rail. The call still creates the entry for this new address, but all eight
  // readings stay zero.
  v.UpdateVoltage(5, 2, 0, 12, 99);
  ASSERT_EQ(v.VoltageData().size(), 2u);
  EXPECT_EQ(v.VoltageData()[1].Voltages, (std::array<uint8_t, 8>{}));
  v.UpdateVoltage(5, 2, 2, 5, 50);  // no supply C
  EXPECT_EQ(v.VoltageData()[1].Voltages, (std::array<uint8_t, 8>{}));
  // The order is 5, 7, 15 and -15 volts with the two supplies side by side, so the index is rail *
  // 2 + supply. Supply 1 at 7 volts is index 3 (71, or 7.1), and supply 0 at 15 volts is index 4
  // (150, or 15.0).
  const uint8_t all[8] = {50, 51, 70, 71, 150, 151, 149, 148};
  v.UpdateVoltages(1, 3, all);
  EXPECT_FLOAT_EQ(v.GetVoltage(1, 3, 1, 7), 7.1f);
  EXPECT_FLOAT_EQ(v.GetVoltage(1, 3, 0, 15), 15.0f);
  v.ClearVoltages(1, 3);
  EXPECT_FLOAT_EQ(v.GetVoltage(1, 3, 1, 7), 0.0f);
}

TEST(DeviceTables, ImageChecks) {
  EXPECT_EQ(CheckLoaderImage({}), "the image is empty");
  EXPECT_EQ(CheckUpdateImage({}), "the image is empty");
  EXPECT_EQ(CheckUpdateImage(Image(300)), "");
  // An update goes out in packets of 128 bytes numbered with 16 bits, so 65535 * 128 = 8388480
  // bytes is the limit and this image is one byte over it.
  EXPECT_EQ(CheckUpdateImage(std::vector<uint8_t>(0xFFFF * 128 + 1)), "the image of 8388481 bytes is too large");
  // The first two little-endian words are the initial stack pointer and the reset address, whose
  // lowest bit must be set for Thumb. With 64 bytes of image, 0x21 points to offset 32, while 0x41
  // points to offset 64, just past the end.
  std::vector<uint8_t> code(64, 0);
  code[3] = 0x20;  // stack 0x20000000
  code[4] = 0x21;  // reset 0x21, Thumb, inside
  EXPECT_EQ(CheckLoaderImage(code), "");
  code[4] = 0x20;  // not a Thumb address
  EXPECT_EQ(CheckLoaderImage(code), "the image is not a code image");
  code[4] = 0x41;  // beyond the image
  EXPECT_EQ(CheckLoaderImage(code), "the image is not a code image");
}

// The exchange is lock-step: each acknowledgement releases exactly one further message. 300 bytes
// make packets of 128, 128 and 44, so with the start and the sum five messages go out.
TEST_F(CodecTest, FileUpdaterSendsNumberedPacketsAndTheSum) {
  std::vector<std::string> out;
  std::vector<uint8_t> image = Image(300);
  // The constructor already sends the start message: header 39 (0x27), kind 0 and the packet
  // count, high byte first. The output vector must therefore exist before the updater does.
  tTivaFileUpdater u(39, image, [&out](const std::string& m) { out.push_back(m); });
  float finished = -1;
  tTivaUpdateError result = tu_LengthError;
  u.fOnUpdateFinished = [&](float p, tTivaUpdateError e) {
    finished = p;
    result = e;
  };
  EXPECT_EQ(u.PacketCount, 3u);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], std::string("\x27\x00\x00\x03", 4));
  // The lengths are given explicitly because the messages contain zero bytes, at which a plain C
  // string would end. A reply holds header, kind, error and a two-byte packet number.
  u.ReceiveMessage(std::string("\x27\x00\x00\x00\x00", 5));
  for (int n = 0; n < 3; ++n) u.ReceiveMessage(std::string("\x27\x01\x00\x00", 4) + static_cast<char>(n));
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[1].size(), 4u + 128u);
  EXPECT_EQ(out[3].size(), 4u + 44u);
  EXPECT_EQ(out[3].substr(0, 4), std::string("\x27\x01\x00\x02", 4));
  // The sum covers the image bytes only, wraps at 16 bits and travels high byte first. Success is
  // reported only after the device has acknowledged it.
  uint16_t sum = 0;
  for (uint8_t b : image) sum = static_cast<uint16_t>(sum + b);
  EXPECT_EQ(out[4], std::string("\x27\x02", 2) + static_cast<char>(sum >> 8) + static_cast<char>(sum & 0xFF));
  u.ReceiveMessage(std::string("\x27\x02\x00\x00\x00", 5));
  EXPECT_FLOAT_EQ(finished, 1.0f);
  EXPECT_EQ(result, tu_Ack);
}

TEST_F(CodecTest, FileUpdaterAbortsOnADeviceErrorOrAPacketOutOfOrder) {
  std::vector<std::string> out;
  tTivaUpdateError result = tu_Ack;
  tTivaFileUpdater a(40, Image(1000), [&out](const std::string& m) { out.push_back(m); });
  a.fOnUpdateFinished = [&result](float, tTivaUpdateError e) { result = e; };
  a.ReceiveMessage(std::string("\x28\x00\x00\x00\x00", 5));
  // Packet 0 is outstanding, so an acknowledgement of packet 5 breaks the order and ends the
  // update instead of moving on.
  a.ReceiveMessage(std::string("\x28\x01\x00\x00\x05", 5));
  EXPECT_EQ(result, tu_SequenceError);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "Tiva file updater packet number error: 5acknowledged instead of 0\r\nUpdate aborted");
  tTivaFileUpdater b(40, Image(1000), [&out](const std::string& m) { out.push_back(m); });
  b.fOnUpdateFinished = [&result](float, tTivaUpdateError e) { result = e; };
  // The third byte is the device's error. Any stage can carry one: this updater has had no
  // acknowledgement yet and still aborts with the flash error.
  b.ReceiveMessage(std::string("\x28\x03\x04\x00\x00", 5));
  EXPECT_EQ(result, tu_FlashError);
  EXPECT_EQ(shown.back(), "Tiva file updater Flash error during erase\r\nUpdate aborted");
  // Messages of another header are not the updater's.
  size_t before = out.size();
  b.ReceiveMessage(std::string("\x27\x00\x00\x00\x00", 5));
  EXPECT_EQ(out.size(), before);
}

TEST_F(CodecTest, LoaderUpdateSendsDataPacketsEachFollowedByGetStatus) {
  RecordedMessenger link;
  std::vector<uint8_t> image = Image(500);
  tTivaUpdater u(&link, false, image);
  bool finished = false;
  u.fOnFinished = [&finished](float, tTivaUpdateError) { finished = true; };
  ASSERT_EQ(link.sent.size(), 1u);
  // A loader packet is its total length, a checksum and the command with its data. The checksum
  // adds up the bytes after it, so for a lone command it equals the command.
  EXPECT_EQ(link.sent[0], (std::vector<uint8_t>{3, 0x20, 0x20}));
  // The loader acknowledges each packet, and answers Get Status with success.
  for (int turn = 0; turn < 40 && !finished; ++turn) {
    // Looked up afresh each turn, because polling may append to sent and so invalidate references
    // to its elements.
    const std::vector<uint8_t>& last = link.sent.back();
    // Get Status needs two answers: the acknowledgement, then a status packet of three bytes
    // carrying 0x40 for success. Other packets need only the acknowledgement.
    if (last.size() >= 3 && last[2] == TivaCmd::GetStatus && u.State() == ts_WaitAck)
      link.Reply({0, 0xCC, 3, 0x40, 0x40});
    else if (last.size() >= 3)
      link.Reply({0, 0xCC});
    for (int i = 0; i < 8; ++i) u.PollTimerEvent();
  }
  ASSERT_TRUE(finished);
  std::vector<int> commands, dataSizes;
  for (const auto& p : link.sent) {
    if (p.size() == 1) continue;  // our acknowledgement of a status
    commands.push_back(p[2]);
    if (p[2] == TivaCmd::SendData) dataSizes.push_back(static_cast<int>(p.size()) - 3);
  }
  // Get Status (0x23) follows the download command (0x21) and every data packet (0x24), but
  // neither the opening 0x20 nor the closing 0x25. The 500 bytes travel as 240, 240 and 20.
  EXPECT_EQ(commands, (std::vector<int>{0x20, 0x21, 0x23, 0x24, 0x23, 0x24, 0x23, 0x24, 0x23, 0x25}));
  EXPECT_EQ(dataSizes, (std::vector<int>{240, 240, 20}));
  // The download names address 0 and the size, most significant first.
  EXPECT_EQ(link.sent[1], (std::vector<uint8_t>{11, static_cast<uint8_t>(0x21 + 1 + 0xF4), 0x21, 0, 0, 0, 0, 0, 0, 1,
                                                0xF4}));
}

TEST_F(CodecTest, LoaderAbortsOnTheSeventhNakTheApplicationAndBadData) {
  struct Case {
    std::vector<uint8_t> replies;
    uint8_t status;
  };
  const Case cases[] = {
      {{0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33}, TivaCmd::RetriesExceeded},
      {{0xAA}, TivaCmd::NotBootLoader},
      {{0xCC, 7}, TivaCmd::BadDataReceived},          // a status packet of 7 bytes
      {{0xCC, 0xCC, 3, 0x41, 0x40}, TivaCmd::BadDataReceived},  // its checksum wrong
      {{0xCC, 0xCC, 0xCC, 3, 0x44, 0x44}, TivaCmd::FlashFailure},
  };
  for (const Case& c : cases) {
    RecordedMessenger link;
    tTivaUpdater u(&link, false, Image(100));
    std::vector<int> codes;
    u.fOnProgress = [&codes](float, tTivaUpdateError e) { codes.push_back(e); };
    // One poll per byte lets the updater send its next request before the following reply arrives.
    // In the last case the three 0xCC bytes answer the opening command, the download and Get
    // Status, and the status 0x44 follows.
    for (uint8_t b : c.replies) {
      link.Reply({b});
      u.PollTimerEvent();
    }
    // Further polls after the failure must not report it again: codes has to hold exactly one
    // entry, the status less 64, for example 0x44 - 64 = 4.
    for (int i = 0; i < 5; ++i) u.PollTimerEvent();
    EXPECT_EQ(u.State(), ts_Error) << int(c.status);
    EXPECT_EQ(u.RxStatus, c.status);
    EXPECT_EQ(codes, std::vector<int>{c.status - 64}) << int(c.status);
  }
}

TEST_F(CodecTest, LoaderAsksAgainWhileSilentBeforeData) {
  RecordedMessenger link;
  tTivaUpdater u(&link, true, Image(100));
  EXPECT_EQ(link.sent[0], (std::vector<uint8_t>{0x55, 0x55}));
  // The time-out is exceeded only by the poll after kTivaTimeoutPolls silent ones, so the repeat
  // appears on the extra poll below and not within this loop.
  for (int i = 0; i < kTivaTimeoutPolls; ++i) u.PollTimerEvent();
  EXPECT_EQ(link.sent.size(), 1u);
  u.PollTimerEvent();
  ASSERT_EQ(link.sent.size(), 2u);
  EXPECT_EQ(link.sent[1], (std::vector<uint8_t>{0x55, 0x55}));
  EXPECT_NE(u.State(), ts_Error);
  // A NAK of the auto-baud brings another auto-baud.
  link.Reply({0x33});
  u.PollTimerEvent();
  EXPECT_EQ(link.sent.back(), (std::vector<uint8_t>{0x55, 0x55}));
  // The zero ahead of the acknowledgement is skipped. Once the auto-baud is acknowledged, the
  // updater goes on to the command that it sends first when started without auto-baud.
  link.Reply({0, 0xCC});
  u.PollTimerEvent();
  EXPECT_EQ(link.sent.back(), (std::vector<uint8_t>{3, 0x20, 0x20}));
}
