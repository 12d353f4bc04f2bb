/*
 * Checks the OSC message builder and parser byte by byte, first apart and then against each other.
 * The builder is driven in a fixed order: Create with the address, Add for each argument, Finish,
 * then Get to fetch the buffer and its length. The parser fills a tParsedOSC with the address, the
 * tags and the argument offsets, from which Int and Text read by index. The last test covers the
 * hex form of mirror ids and names stored in fixed fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pluginbridge/WavesOSC.h"

using namespace wavesbridge;
using namespace std::string_literals;

namespace {

// Runs the whole builder sequence around the caller's Add calls and returns just the bytes Get
// reports as used, without the unused rest of the buffer.
std::vector<uint8_t> Build(const std::string& address, const std::function<void(tCreateOSCCommand&)>& add) {
  tCreateOSCCommand m;
  m.Create(address);
  add(m);
  m.Finish();
  tWavesBuf buf;
  int32_t length = 0;
  m.Get(buf, length);
  return std::vector<uint8_t>(buf.begin(), buf.begin() + length);
}

// Copies by range, so NUL bytes inside the expected text are kept.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

TEST(OSCBuilderTest, MessagesAreByteExact) {
  // Thirty characters need two NULs to reach a multiple of 4, the shortest padding that still ends
  // the text.
  const std::string thirty = "/abcdefghijklmnopqrstuvwxyz012";
  ASSERT_EQ(thirty.size(), 30u);
  struct Case {
    const char* name;
    std::string address;
    std::function<void(tCreateOSCCommand&)> add;
    std::string expected;
  } cases[] = {
      {"an int and an empty text", thirty,
       [](tCreateOSCCommand& m) {
         // The bytes 01 02 03 04 in the expected message show that numbers go out with the highest
         // byte first, whatever the host's order.
         int32_t v = 0x01020304;
         m.Add('i', &v, 4);
         m.Add('s', "", 0);
       },
       thirty + std::string("\0\0,is\0", 6) + "\x01\x02\x03\x04" + std::string(4, '\0')},
      {"address a multiple of 4, no arguments", "/abc", [](tCreateOSCCommand&) {},
       std::string("/abc\0\0\0\0,\0\0\0", 12)},
      {"a text of four characters", "/ab",
       [](tCreateOSCCommand& m) { m.Add('s', "abcd", 4); },
       std::string("/ab\0,s\0\0abcd\0\0\0\0", 16)},
      {"a text of NULs only", "/ab",
       [](tCreateOSCCommand& m) { m.Add('s', "\0\0\0", 3); },
       std::string("/ab\0,s\0\0\0\0\0\0", 12)},
      {"NULs inside a text are left out", "/ab",
       [](tCreateOSCCommand& m) { m.Add('s', "a\0b", 3); },
       std::string("/ab\0,s\0\0ab\0\0", 12)},
      {"four tags", "/ab",
       [](tCreateOSCCommand& m) {
         m.Add('T', nullptr, 0);
         m.Add('F', nullptr, 0);
         m.Add('T', nullptr, 0);
         m.Add('F', nullptr, 0);
       },
       std::string("/ab\0,TFTF\0\0\0", 12)},
      {"three tags", "/ab",
       [](tCreateOSCCommand& m) {
         // With the comma, three tags fill four bytes exactly, so four more NULs must follow to
         // end the tag text. Four tags need just three NULs, and both messages come to 12 bytes.
         m.Add('T', nullptr, 0);
         m.Add('F', nullptr, 0);
         m.Add('T', nullptr, 0);
       },
       std::string("/ab\0,TFT\0\0\0\0", 12)},
  };
  for (const Case& c : cases) EXPECT_EQ(Build(c.address, c.add), Bytes(c.expected)) << c.name;
  // 30 characters and 2 NULs make 32, the tags add 4, the number 4 and the empty text 4, which
  // gives 44.
  EXPECT_EQ(Build(thirty, cases[0].add).size(), 44u);
}

TEST(OSCBuilderTest, AddLeavesTheCallersNumberInHostOrder) {
  tCreateOSCCommand m;
  m.Create("/x");
  int32_t v = 0x11223344;
  m.Add('i', &v, 4);
  // Add receives a pointer to the caller's variable, so the swap to wire order has to happen on a
  // copy.
  EXPECT_EQ(v, 0x11223344);
}

TEST(OSCBuilderTest, AMessageTooLongForTheBufferIsRefusedWhole) {
  tCreateOSCCommand m;
  m.Create("/x");
  // The text alone is as large as the whole buffer, so together with the address and tags it
  // cannot fit.
  const std::string big(kWavesBufSize, 'a');
  m.Add('s', big.data(), static_cast<int32_t>(big.size()));
  m.Finish();
  tWavesBuf buf;
  // Starts at -1 so that the 0 expected below must have been written by Get.
  int32_t length = -1;
  m.Get(buf, length);
  EXPECT_TRUE(m.Overflowed());
  EXPECT_EQ(length, 0);
}

TEST(OSCParserTest, OffsetsFollowTheTags) {
  struct Case {
    const char* name;
    // These literals end in s because a plain char pointer would be cut at its first NUL.
    std::string message;
    // Offsets count from 1 at the first argument byte. In "cdIi" the c takes 4 bytes and the d 8,
    // so the i starts at 13. A tag without data records the position of whatever comes next, and a
    // T at the very end, with nothing after it, records none.
    std::vector<int32_t> offsets;
    std::string tags;
  } cases[] = {
      {"no comma: no tags, no arguments", "/abc\0\0\0\0"s, {}, ""},
      {"two T record the same position", "/ab\0,TTi\0\0\0\0"s + "\0\0\0\x05"s, {1, 1, 1}, "TTi"},
      {"T last with fewer than 4 bytes left", "/ab\0,iT\0"s + "\0\0\0\x01"s, {1}, "iT"},
      {"c, d and I record nothing", "/ab\0,cdIi\0\0\0"s + std::string(4, 'c') + std::string(8, 'd') +
                                        "\0\0\0\x07"s,
       {13}, "cdIi"},
      {"brackets record the position", "/ab\0,[i]\0\0\0\0"s + "\0\0\0\x02\0\0\0\x09"s, {1, 1, 5}, "[i]"},
      {"a text then a number", "/ab\0,si\0"s + "ab\0\0"s + "\0\0\0\x03"s, {1, 5}, "si"},
      {"a text of four characters", "/ab\0,si\0"s + "abcd\0\0\0\0"s + "\0\0\0\x03"s,
       {1, 9}, "si"},
      {"truncated arguments", "/ab\0,ii\0"s + "\0\0\0\x01\0\0"s, {1}, "ii"},
      {"no NUL after the tags", "/ab\0,ii"s, {}, ""},
  };
  for (const Case& c : cases) {
    tParsedOSC p;
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.message.data());
    const int32_t n = static_cast<int32_t>(c.message.size());
    ParseOSCMessage(bytes, n, p, n, n, 255);
    EXPECT_EQ(p.Offsets, c.offsets) << c.name;
    EXPECT_EQ(p.Tags, c.tags) << c.name;
    // Tests whether the message starts with "/abc"; the other cases use "/ab".
    EXPECT_EQ(p.Address, c.message.rfind("/abc", 0) == 0 ? "/abc" : "/ab") << c.name;
  }
}

TEST(OSCParserTest, NumbersReachTheReaderInHostOrder) {
  const std::string msg = "/ab\0,is\0"s + "\x00\x00\x01\x02"s + "hi\0\0"s;
  tParsedOSC p;
  ParseOSCMessage(reinterpret_cast<const uint8_t*>(msg.data()), static_cast<int32_t>(msg.size()), p, 64, 64, 255);
  EXPECT_EQ(p.Int(0), 0x0102);
  EXPECT_EQ(p.Text(1), "hi");
  // ArgCount is the number of argument bytes, not of arguments: 4 for the number and 4 for the
  // padded text.
  EXPECT_EQ(p.ArgCount, 8);
  EXPECT_TRUE(p.Complete);
}

TEST(OSCParserTest, AnUnknownTagStopsTheParse) {
  const std::string msg = "/ab\0,iqi"s + "\0\0\0\0"s + "\0\0\0\x01\0\0\0\x02"s;
  tParsedOSC p;
  ParseOSCMessage(reinterpret_cast<const uint8_t*>(msg.data()), static_cast<int32_t>(msg.size()), p, 64, 64, 255);
  EXPECT_FALSE(p.Complete);
  // The i before the unknown tag keeps its offset. The i after it gets none, because the size of
  // q's data is not known and the next position cannot be worked out.
  EXPECT_EQ(p.Offsets, std::vector<int32_t>{1});
}

TEST(OSCParserTest, TheBuilderAndTheParserAgree) {
  const std::vector<uint8_t> m = Build("/waves.com/remote/GetMirrorUUID", [](tCreateOSCCommand& c) {
    int32_t id = 77;
    c.Add('i', &id, 4);
    c.Add('s', "name", 4);
    c.Add('T', nullptr, 0);
  });
  tParsedOSC p;
  ParseOSCMessage(m.data(), static_cast<int32_t>(m.size()), p, static_cast<int32_t>(m.size()),
                  static_cast<int32_t>(m.size()), 255);
  EXPECT_EQ(p.Address, "/waves.com/remote/GetMirrorUUID");
  EXPECT_EQ(p.Tags, "isT");
  EXPECT_EQ(p.Int(0), 77);
  EXPECT_EQ(p.Text(1), "name");
  // OSCAddressOf reads the address straight from the raw bytes, without a tParsedOSC, and must
  // agree with the full parse.
  EXPECT_EQ(OSCAddressOf(m.data(), static_cast<int32_t>(m.size())), "/waves.com/remote/GetMirrorUUID");
}

TEST(MirrorIdTextTest, HexTextsRoundTrip) {
  std::array<uint32_t, 16> id{};
  // The largest word is 15 * 0x1111 = 0xFFFF, so each fits in four hex digits and the text is 16 *
  // 4 = 64 long.
  for (uint32_t i = 0; i < 16; ++i) id[i] = i * 0x1111u;
  const std::string text = MirrorIdToHex(id);
  EXPECT_EQ(text.size(), 64u);
  EXPECT_EQ(text.substr(0, 12), "000011112222");
  std::array<uint32_t, 16> back{};
  EXPECT_TRUE(HexToMirrorId(text, back));
  EXPECT_EQ(back, id);
  // An empty text is accepted and means the all-zero id, unlike a text of the wrong length or with
  // a character that is not a hex digit.
  EXPECT_TRUE(HexToMirrorId("", back));
  EXPECT_EQ(back, (std::array<uint32_t, 16>{}));
  EXPECT_FALSE(HexToMirrorId("12", back));
  EXPECT_FALSE(HexToMirrorId(std::string(63, '0') + "x", back));
  EXPECT_EQ(back, (std::array<uint32_t, 16>{}));
  std::array<uint32_t, 16> wide{};
  // Four digits are a minimum width: a word above 0xFFFF is written with five and not cut, which
  // makes the text longer than 64.
  wide[0] = 0x12345;
  EXPECT_EQ(MirrorIdToHex(wide).substr(0, 9), "123450000");
  // The rest of the array is filled with NULs, and the name must end before them.
  const char field[64] = "Rack 1";
  EXPECT_EQ(FixedNameText(field, 64), "Rack 1");
}
