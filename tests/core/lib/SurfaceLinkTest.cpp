// The surface link's settings, framing and tables, without ports.
#include "core/lib/ISAserial.h"

#include <fstream>
#include <ostream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ini/IniFile.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Sys.h"
#include "support/TempDir.h"

namespace {

// Points the program folder at a temporary directory, so that the unit reads and writes its
// Serial.ini there. The settings live in globals, so TearDown finalises the unit and clears the
// device mappings before the next test.
class SurfaceSettings : public ::testing::Test {
protected:
  void SetUp() override { sys::SetProgramFolder(dir.path()); }
  void TearDown() override {
    FinaliseSurfaceLinkUnit();
    sys::SetProgramFolder("");
    serial::ClearComDevices();
  }
  // Call this before InitialiseSurfaceLinkUnit, which reads the file. The temporary stream closes
  // at the end of the statement, so the text is written out by then.
  void WriteIni(const std::string& text) { std::ofstream(dir.file("Serial.ini")) << text; }
  testsupport::TempDir dir;
};

// Builds a string from byte values, zeros included, which would end a plain C string.
std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

}  // namespace

// The length byte counts itself and the payload but not the checksum, and the checksum is the low
// byte of the sum of length and payload. Payload 05 01 gives length 3 and checksum 3 + 5 + 1 = 9;
// payload FF FF sums to 513, which leaves 1.
TEST(SurfaceFrame, LengthPayloadChecksum) {
  EXPECT_EQ(SurfaceFrame(Bytes({0x05, 0x01})), Bytes({0x03, 0x05, 0x01, 0x09}));
  EXPECT_EQ(SurfaceFrame(Bytes({0x04})), Bytes({0x02, 0x04, 0x06}));
  EXPECT_EQ(SurfaceFrame("D="), Bytes({0x03, 'D', '=', (0x03 + 'D' + '=') & 0xFF}));
  // An empty payload is the single byte 0.
  EXPECT_EQ(SurfaceFrame(""), Bytes({0x00}));
  // The checksum wraps modulo 256.
  EXPECT_EQ(SurfaceFrame(Bytes({0xFF, 0xFF})), Bytes({0x03, 0xFF, 0xFF, 0x01}));
}

namespace {

// A decoder result that can be compared and printed, so that whole sequences are checked at once.
// Value is 0 for a good frame, the byte itself for ACK, NAK and a bad length, and the computed
// checksum for a bad one.
struct Item {
  tSurfaceRxKind Kind;
  std::string Bytes;
  int Value;
  bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Item& i) {
  out << "{kind " << static_cast<int>(i.Kind) << ", bytes";
  // Without the step through uint8_t, a byte such as 0xAA would print as a negative number where
  // char is signed.
  for (char c : i.Bytes) out << ' ' << static_cast<int>(static_cast<uint8_t>(c));
  return out << ", value " << i.Value << '}';
}

// Every item the bytes complete, in order.
std::vector<Item> Decode(tSurfaceFrameDecoder& d, const std::string& bytes) {
  std::vector<Item> items;
  for (char c : bytes) {
    tSurfaceRxItem r = d.Feed(static_cast<uint8_t>(c));
    // None means that the byte completed nothing: it was a filler or the frame is still
    // incomplete.
    if (r.Kind != tSurfaceRxKind::None) items.push_back({r.Kind, r.Bytes, r.Value});
  }
  return items;
}

constexpr auto kFrame = tSurfaceRxKind::Frame;
constexpr auto kAck = tSurfaceRxKind::Ack;
constexpr auto kNak = tSurfaceRxKind::Nak;
constexpr auto kBadLength = tSurfaceRxKind::BadLength;
constexpr auto kBadChecksum = tSurfaceRxKind::BadChecksum;

}  // namespace

TEST(SurfaceFrameDecoder, EveryKindOfInput) {
  // On the wire this is 4, 53, 7, 1 and the checksum 65.
  const std::string key = SurfaceFrame(Bytes({'5', 7, 1}));
  // 127 payload bytes give a length byte of 128, the largest the decoder takes; 0x81 is refused
  // below.
  std::string longest = SurfaceFrame(std::string(127, '\x33'));
  struct Case {
    const char* what;
    std::string in;
    std::vector<Item> out;
    // False only for the input that stops inside a frame, where the decoder still waits for the
    // rest.
    bool idleAfter;
  };
  const Case cases[] = {
      {"a frame", key, {{kFrame, Bytes({'5', 7, 1}), 0}}, true},
      {"the shortest frame", Bytes({2, 4, 6}), {{kFrame, Bytes({4}), 0}}, true},
      {"the longest frame", longest, {{kFrame, std::string(127, '\x33'), 0}}, true},
      {"ACK and NAK", Bytes({0xAA, 0xCC}), {{kAck, "", 0xAA}, {kNak, "", 0xCC}}, true},
      {"fillers", Bytes({0, 0, 1, 0}), {}, true},
      {"ACK and NAK bytes inside a frame are data", Bytes({3, 0xAA, 0xCC, (3 + 0xAA + 0xCC) & 0xFF}),
       {{kFrame, Bytes({0xAA, 0xCC}), 0}}, true},
      {"length above 128", Bytes({0x81}), {{kBadLength, "", 0x81}}, true},
      {"length 255", Bytes({0xFF}), {{kBadLength, "", 0xFF}}, true},
      {"bad checksum", Bytes({3, '5', 1, 0}), {{kBadChecksum, Bytes({3, '5', 1, 0}), (3 + '5' + 1) & 0xFF}}, true},
      {"half a frame", key.substr(0, 3), {}, false},
      {"garbage around frames",
       Bytes({0, 0, 0xAA}) + key + Bytes({0xCC, 0x90}) + key + Bytes({0, 0xAA}),
       {{kAck, "", 0xAA}, {kFrame, Bytes({'5', 7, 1}), 0}, {kNak, "", 0xCC}, {kBadLength, "", 0x90},
        {kFrame, Bytes({'5', 7, 1}), 0}, {kAck, "", 0xAA}},
       true},
      {"a bad frame leaves the next one whole", Bytes({2, 4, 7}) + key,
       {{kBadChecksum, Bytes({2, 4, 7}), 6}, {kFrame, Bytes({'5', 7, 1}), 0}}, true},
  };
  for (const Case& c : cases) {
    // A new decoder for each case, so that the half frame cannot swallow the start of the next
    // input.
    tSurfaceFrameDecoder d;
    EXPECT_EQ(Decode(d, c.in), c.out) << c.what;
    EXPECT_EQ(d.Idle(), c.idleAfter) << c.what;
  }
}

TEST(SurfaceFrameDecoder, SplitInputGivesTheSameFramesAtTheLastByte) {
  std::string wire;
  // Payload sizes 1, 10, 19 and so on up to 127 make the 15 frames expected below.
  for (int n = 1; n <= 127; n += 9) {
    std::string payload;
    // As 37 is odd, no value repeats within a payload, so a lost or shifted byte shows up.
    for (int i = 0; i < n; ++i) payload.push_back(static_cast<char>(i * 37 + n));
    wire += SurfaceFrame(payload);
  }
  tSurfaceFrameDecoder whole;
  const std::vector<Item> expected = Decode(whole, wire);
  ASSERT_EQ(expected.size(), 15u);
  for (size_t split : {1u, 2u, 5u, 64u}) {
    // One decoder serves all pieces of a split, as it must carry a partial frame from one call to
    // the next.
    tSurfaceFrameDecoder d;
    std::vector<Item> got;
    for (size_t at = 0; at < wire.size(); at += split) {
      const std::vector<Item> part = Decode(d, wire.substr(at, split));
      got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, expected) << "in pieces of " << split;
  }
}

TEST(SurfaceFrameDecoder, ResetDropsAFrameBegunAndItemBytesSizesWholeFrames) {
  tSurfaceFrameDecoder d;
  // Length 5 promises four payload bytes and a checksum, so after three bytes the frame is still
  // open. Without the Reset, the 2, 4, 6 fed later would be taken as its remaining bytes.
  EXPECT_TRUE(Decode(d, Bytes({5, 1, 2})).empty());
  EXPECT_FALSE(d.Idle());
  d.Reset();
  EXPECT_TRUE(d.Idle());
  EXPECT_EQ(Decode(d, Bytes({2, 4, 6})), (std::vector<Item>{{kFrame, Bytes({4}), 0}}));
  // The size follows from the first byte alone: 2 to 128 begin a frame of that length plus the
  // checksum, so 128 gives 129, while the other values stand alone as one byte.
  for (auto [lead, bytes] : std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 3}, {128, 129}, {129, 1}, {0xAA, 1}})
    EXPECT_EQ(tSurfaceFrameDecoder::ItemBytes(static_cast<uint8_t>(lead)), bytes) << lead;
}

// The builder is limited by what a length byte can hold, 254 payload bytes, and not by the 127
// that the decoder accepts.
TEST(SurfaceFrame, LongestPayloadAndBeyond) {
  const std::string p254(254, '\x01');
  const std::string f = SurfaceFrame(p254);
  ASSERT_EQ(f.size(), 256u);
  EXPECT_EQ(static_cast<uint8_t>(f[0]), 255);
  EXPECT_EQ(static_cast<uint8_t>(f[255]), (255 + 254) & 0xFF);
  // 255 bytes would need a length of 256: no frame at all rather than a
  // wrong one.
  EXPECT_EQ(SurfaceFrame(std::string(255, '\x01')), "");
}

// A type without a name gives its number as text, except 255, which gives an empty name.
TEST(SurfaceSectionName, TableAndOtherValues) {
  const struct {
    int type;
    const char* name;
  } cases[] = {{0, "Upper Master"},   {1, "Lower Master"},  {2, "Channel Surface"}, {8, "MV8 Centre"},
               {27, "Fader Pod"},     {32, "MV11 Surface"}, {40, "MV5 Master"},      {41, "MV5 Surface"},
               {81, "Tr3 Master"},    {86, "Tr2 Right"},    {128, "TC"},             {129, "GPIO/MIDI"},
               {130, "MV10 RE"},      {134, "VO12 GPIO"},   {144, "Local IO"},       {151, "Tr3 Local IO"},
               {152, "Tr2 Local IO"}, {160, "Switcher"},    {161, "MV5 PowerCon"},   {255, ""},
               {3, "3"},              {200, "200"},         {65535, "65535"}};
  for (const auto& c : cases) EXPECT_EQ(SurfaceSectionName(c.type), c.name) << c.type;
}

TEST(SurfaceDisplayBoards, OnlyTheSurfaceSections) {
  for (int t : {0, 1, 2, 8, 9, 10, 16, 17, 24, 25, 26, 27, 32, 40, 41, 64, 65, 80, 81, 85, 86})
    EXPECT_TRUE(IsDisplayBoardType(t)) << t;
  // Having a section name is not enough: 128, 144 and 160 are named in the table above, yet they
  // are no display boards.
  for (int t : {3, 128, 129, 130, 133, 144, 151, 160, 161, 255, 65535}) EXPECT_FALSE(IsDisplayBoardType(t)) << t;
}

TEST_F(SurfaceSettings, DefaultsWithoutAFile) {
  InitialiseSurfaceLinkUnit();
  EXPECT_EQ(SerialIniFile, dir.file("Serial.ini"));
  // 255 sets bits 0 to 7, one for each of the eight ports.
  EXPECT_EQ(SurfaceEnabledMask.load(), 255);
  EXPECT_EQ(NumSurfacePorts, 8);
  const uint16_t types[8] = {40, 41, 41, 149, 161, 133, 65535, 65535};
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(SurfaceBaudRate[n], 102400);
    EXPECT_EQ(SurfaceComPort[n], -1);
    EXPECT_EQ(SurfaceDeviceType[n].load(), types[n]);
  }
  EXPECT_EQ(SwitcherStatus, 9);
  EXPECT_EQ(SmartKeysPort, 5);
  EXPECT_EQ(RelayCount, 16);
  EXPECT_EQ(TimecodePort.load(), 0);
  EXPECT_FALSE(SurfacePortsOpen.load());
}

TEST_F(SurfaceSettings, ReadsPortsRatesAndMask) {
  WriteIni(
      "[SerialPorts]\nEnabledMask=5\nComPort0=3\nComPort2=7\nBaudRate0=115200\nBaudRate2=38400\n"
      "BaudRate3=fast\nBaudRate4=12ab\n");
  InitialiseSurfaceLinkUnit();
  // 5 is bits 0 and 2, hence ports 0 and 2 enabled and port 1 not.
  EXPECT_EQ(SurfaceEnabledMask.load(), 5);
  EXPECT_EQ(SurfaceComPort[0], 3);
  EXPECT_EQ(SurfaceComPort[1], -1);
  EXPECT_EQ(SurfaceComPort[2], 7);
  EXPECT_EQ(SurfaceBaudRate[0], 115200);
  EXPECT_EQ(SurfaceBaudRate[2], 38400);
  // A value that is not a number gives the default rate.
  EXPECT_EQ(SurfaceBaudRate[3], 102400);
  // "12ab" is rejected as a whole, not read as 12.
  EXPECT_EQ(SurfaceBaudRate[4], 102400);
  EXPECT_TRUE(SurfacePortEnabled(0));
  EXPECT_FALSE(SurfacePortEnabled(1));
  EXPECT_TRUE(SurfacePortEnabled(2));
}

TEST_F(SurfaceSettings, TheMaskIsKeptIn16Bits) {
  // 65537 is 0x10001; dropping bit 16 leaves 1.
  WriteIni("[SerialPorts]\nEnabledMask=65537\n");
  InitialiseSurfaceLinkUnit();
  EXPECT_EQ(SurfaceEnabledMask.load(), 1);
}

TEST_F(SurfaceSettings, ComDevicesMapTheNumbersToDevicePaths) {
  WriteIni("[SerialPorts]\nComPort0=21\n[ComDevices]\nCOM21=/dev/pts/77\n");
  // Initialising also hands the ComDevices section to the serial layer, with key COM21 becoming
  // number 21.
  InitialiseSurfaceLinkUnit();
  EXPECT_EQ(serial::ComDevicePath(21), "/dev/pts/77");
}

TEST_F(SurfaceSettings, WriteSerialIniWritesTheSeventeenKeysOnly) {
  // A key the unit does not know shows whether writing updates the file or replaces it.
  WriteIni("[SerialPorts]\nOther=keep\n");
  InitialiseSurfaceLinkUnit();
  SurfaceEnabledMask = 3;
  SurfaceComPort[1] = 4;
  SurfaceBaudRate[1] = 9600;
  WriteSerialIni();
  ini::TIniFile f(dir.file("Serial.ini"));
  EXPECT_EQ(f.ReadInteger("SerialPorts", "EnabledMask", 0), 3);
  EXPECT_EQ(f.ReadInteger("SerialPorts", "ComPort1", 0), 4);
  EXPECT_EQ(f.ReadString("SerialPorts", "BaudRate1", ""), "9600");
  EXPECT_EQ(f.ReadString("SerialPorts", "BaudRate0", ""), "102400");
  EXPECT_EQ(f.ReadInteger("SerialPorts", "ComPort7", 0), -1);
  // The 17 are the mask, eight ComPort and eight BaudRate keys, written even where the value is
  // still the default.
  EXPECT_EQ(f.ReadSection("SerialPorts").size(), 18u);  // 17 written, "Other" kept
}

TEST_F(SurfaceSettings, EnabledBitsOfSixteenPorts) {
  InitialiseSurfaceLinkUnit();
  SetSurfacePortEnabled(3, false);
  EXPECT_FALSE(SurfacePortEnabled(3));
  // Port 3 is bit 3, value 8, so 255 becomes 247.
  EXPECT_EQ(SurfaceEnabledMask.load(), 255 & ~8);
  // The mask has a bit for port 12 although NumSurfacePorts is 8 by default.
  SetSurfacePortEnabled(12, true);
  EXPECT_TRUE(SurfacePortEnabled(12));
  SetSurfacePortEnabled(16, true);  // outside 0-15: nothing
  EXPECT_FALSE(SurfacePortEnabled(16));
  EXPECT_FALSE(SurfacePortEnabled(-1));
}

// A port is online only while its alive count has not run out, its type is not 255 and its mask
// bit is set; the test takes these away one at a time.
TEST_F(SurfaceSettings, OnlineNeedsEnabledADeviceAndAliveTime) {
  InitialiseSurfaceLinkUnit();
  EXPECT_FALSE(SurfacePortOnline(0));  // alive count 0
  ResetSurfaceRetries();
  EXPECT_EQ(SurfaceAliveCount[0].load(), 10);
  EXPECT_TRUE(SurfacePortOnline(0));
  SurfaceDeviceType[0] = 255;
  EXPECT_FALSE(SurfacePortOnline(0));
  // Puts the type back, so that the cleared mask bit alone explains the next false.
  SurfaceDeviceType[0] = 40;
  SetSurfacePortEnabled(0, false);
  EXPECT_FALSE(SurfacePortOnline(0));
}

TEST_F(SurfaceSettings, VersionTexts) {
  InitialiseSurfaceLinkUnit();
  SurfaceCodeVersion[0] = 0;
  EXPECT_EQ(SurfacePortVersionStr(0), "");
  SurfaceDeviceType[1] = 81;
  // 527 is shown as its high byte, a dot and its low byte.
  SurfaceCodeVersion[1] = 2 * 256 + 15;
  EXPECT_EQ(SurfacePortVersionStr(1), "2.15");
  SurfaceDeviceType[2] = 41;
  SurfaceCodeVersion[2] = 17;
  EXPECT_EQ(SurfacePortVersionStr(2), "17");
}

TEST_F(SurfaceSettings, PortsThatAreNotOpen) {
  // Initialising loads the settings but opens no port, so the queries below must cope with ports
  // that do not exist yet: they count as idle, with empty queues.
  InitialiseSurfaceLinkUnit();
  EXPECT_TRUE(SurfacePortIdle(0));
  EXPECT_EQ(SurfaceRxQueueUsed(0), 0);
  EXPECT_EQ(SurfaceTxQueueUsed(0), 0);
  // The link is not open: nothing is sent.
  EXPECT_FALSE(SendSurfaceMessage(0, "\x04"));
  EXPECT_FALSE(SendSurfaceMessageNoWait(0, "\x04"));
  int port = -1;
  std::string m;
  // With no link open there is nothing to fetch, and the call reports false instead of raising.
  EXPECT_FALSE(ReceiveSurfaceMessage(port, m, 255));
}
