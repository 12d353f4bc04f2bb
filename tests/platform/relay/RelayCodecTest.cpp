// The relay's codecs and table on their own: OSC bytes, MIDI templates,
// the keys of console IDs and the text form of command sets.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/relay/ConnectionRec.h"
#include "platform/relay/lib/BridgeTable.h"
#include "platform/relay/lib/MIDIText.h"
#include "platform/relay/lib/OSCCodec.h"

using namespace relay;

namespace {

// Takes a std::string so that test data can hold zero bytes; such literals are passed with an
// explicit length, as a bare literal would end at the first zero.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Strings end in at least one zero and are padded to four bytes: "/a/b" and ",ifs" are four
// characters long and so take eight bytes each, while "ab" takes four. Numbers go high byte first,
// 1.0f as 3F 80 00 00.
TEST(RelayOSCCodec, MessageBytesAreAlignedAndBigEndian) {
  tOSCArg i{'i', 0, 0x01020304, ""};
  tOSCArg f{'f', 1.0f, 0, ""};
  tOSCArg s{'s', 0, 0, "ab"};
  const auto m = BuildOSCMessage("/a/b", {i, f, s});
  const std::vector<uint8_t> want = {'/', 'a', '/', 'b', 0, 0, 0, 0, ',', 'i', 'f', 's', 0, 0, 0, 0,
                                     1,   2,   3,   4,   0x3F, 0x80, 0, 0, 'a', 'b', 0, 0};
  EXPECT_EQ(m, want);
  // Offset 16 skips the address and tag strings and leaves the integer and the real. The raw
  // builder adds the comma to the tags itself and copies the block as it stands, so under the tag
  // i the real's bytes pass unchanged.
  const auto raw = BuildOSCRaw("/k", "ii", want.data() + 16, 8);
  const std::vector<uint8_t> rawWant = {'/', 'k', 0, 0, ',', 'i', 'i', 0, 1, 2, 3, 4, 0x3F, 0x80, 0, 0};
  EXPECT_EQ(raw, rawWant);
}

TEST(RelayOSCCodec, ParseGivesAddressTagsAndArguments) {
  const auto m = BuildOSCMessage("/Inputs/3/fader", {tOSCArg{'f', -12.5f, 0, ""}, tOSCArg{'s', 0, 0, "Kick"},
                                                     tOSCArg{'T', 0, 0, ""}, tOSCArg{'i', 0, -7, ""}});
  tOSCMessage p;
  ASSERT_TRUE(ParseOSCMessage(m.data(), m.size(), p));
  EXPECT_EQ(p.Address, "/Inputs/3/fader");
  EXPECT_EQ(p.Tags, "fsTi");
  ASSERT_EQ(p.Args.size(), 4u);
  EXPECT_FLOAT_EQ(p.Args[0].Real, -12.5f);
  EXPECT_EQ(p.Args[1].Text, "Kick");
  EXPECT_FLOAT_EQ(p.Args[2].AsReal(), 1.0f);
  EXPECT_EQ(p.Args[3].Int, -7);
  // The raw block counts padding: four bytes for the real, eight for "Kick" with its zero, none
  // for T, four for the integer. T still has an entry in Args and reads as 1.
  EXPECT_EQ(p.Arguments.size(), 4u + 8u + 4u);
}

// The length is part of the input: "/abc" fills its four bytes with no room for the ending zero,
// and in the last row the string abcd runs to the end of the packet in the same way.
TEST(RelayOSCCodec, MalformedPacketsAreRefused) {
  struct tCase {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"no slash", Bytes(std::string("abc\0", 4))},
      {"not aligned", Bytes(std::string("/ab\0\0", 5))},
      {"unterminated address", Bytes("/abc")},
      {"tags without comma", Bytes(std::string("/a\0\0if\0\0", 8))},
      {"argument past the end", Bytes(std::string("/a\0\0,i\0\0", 8))},
      {"string past the end", Bytes(std::string("/a\0\0,s\0\0abcd", 12))},
  };
  for (const auto& c : cases) {
    tOSCMessage p;
    EXPECT_FALSE(ParseOSCMessage(c.bytes.data(), c.bytes.size(), p)) << c.what;
  }
}

// Two blobs show the limit: a stated size of 0x10 with no bytes after it is refused, a size of 2
// followed by xy and two padding zeros is read. A blob that was read appears in Tags but gets no
// entry in Args.
TEST(RelayOSCCodec, OnlyWhatLibloReadsIsAMessageAndATaglessOneIsRead) {
  struct tCase {
    const char* what;
    std::vector<uint8_t> bytes;
    bool read;
    const char* tags;
  } cases[] = {
      {"a type no OSC peer knows", Bytes(std::string("/a\0\0,x\0\0\0\0\0\1", 12)), false, ""},
      {"a blob past the end", Bytes(std::string("/a\0\0,b\0\0\0\0\0\x10", 12)), false, ""},
      {"no type tag string", Bytes(std::string("/query\0\0", 8)), true, ""},
      {"a blob", Bytes(std::string("/a\0\0,b\0\0\0\0\0\2xy\0\0", 16)), true, "b"},
  };
  for (const auto& c : cases) {
    tOSCMessage p;
    EXPECT_EQ(ParseOSCMessage(c.bytes.data(), c.bytes.size(), p), c.read) << c.what;
    if (!c.read) continue;
    EXPECT_EQ(p.Tags, c.tags) << c.what;
    EXPECT_TRUE(p.Args.empty()) << c.what << ": a blob is kept raw";
  }
}

// The tags are checked against the block. The integer takes the first four bytes, so the string
// would be abcd running to the block's end without a zero; an empty result is how the failure is
// told.
TEST(RelayOSCCodec, ABlockThatDoesNotHoldItsTagsBuildsNothing) {
  const uint8_t block[] = {0, 0, 0, 1, 'a', 'b', 'c', 'd'};
  EXPECT_TRUE(BuildOSCRaw("/k", "is", block, sizeof block).empty()) << "the string has no end";
  EXPECT_TRUE(BuildOSCRaw("/k", "ii", block, 4).empty()) << "one integer short";
  EXPECT_FALSE(BuildOSCRaw("/k", "i", block, 4).empty());
}

// A star stands for the channel as one hex digit and v for the value as a byte: with channel 2,
// "4*" gives 42. Spaces are optional and digits may be lower case. The value is cut to seven bits,
// so 200 becomes 72.
TEST(RelayMIDIText, HexTextGivesBytes) {
  struct tCase {
    const char* text;
    int32_t channel, value;
    std::vector<uint8_t> want;
  } cases[] = {
      {"B0 4* v", 2, 0, {0xB0, 0x42, 0x00}},
      {"B0 0C 0* B0 2C v3", 2, 0, {0xB0, 0x0C, 0x02, 0xB0, 0x2C, 0x03}},
      {"b0070f", 0, 0, {0xB0, 0x07, 0x0F}},
      {"9* 3C v", 5, 100, {0x95, 0x3C, 100}},
      {"F0 7E 7F 09 01 F7", 0, 0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
      {"  ", 0, 0, {}},
      {"C* *", 3, 0, {0xC3, 0x03}},
      {"B0 07 v", 0, 200, {0xB0, 0x07, 200 & 0x7F}},
  };
  for (const auto& c : cases) EXPECT_EQ(HexToMIDIBytes(c.text, c.channel, c.value), c.want) << c.text;
}

// Here the templates are read backwards: the digit under a star becomes the channel, the byte
// under v the value, and a message too short for its template fails. Two stars must meet the same
// digit, so 33 matches "**" as channel 3 and 34 does not.
TEST(RelayMIDIText, ReceivedBytesMatchTemplates) {
  struct tCase {
    const char* text;
    std::vector<uint8_t> bytes;
    bool match;
    int32_t channel, value;
  } cases[] = {
      {"B* 07 v", {0xB3, 0x07, 0x40}, true, 3, 0x40},
      {"B* 07 v", {0xB3, 0x08, 0x40}, false, 0, 0},
      {"B* 07 v", {0xB3, 0x07}, false, 0, 0},
      {"90 3C 7F", {0x90, 0x3C, 0x7F}, true, 0, 0},
      {"B0 2* v", {0xB0, 0x25, 0x10}, true, 5, 0x10},
      {"** v", {0x33, 0x01}, true, 3, 1},
      {"** v", {0x34, 0x01}, false, 0, 0},
  };
  for (const auto& c : cases) {
    // Starting at -9 shows that a match writes both results: the template without star or v must
    // leave 0 in them.
    int32_t ch = -9, v = -9;
    EXPECT_EQ(MatchMIDI(c.text, c.bytes, ch, v), c.match) << c.text;
    if (c.match) {
      EXPECT_EQ(ch, c.channel) << c.text;
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// Byte 3 holds the low part of the channel and the last byte the type plus the channel's 256s: {5,
// 2} in group 1 is 256 + 5 = 261, and type 21 in group 20 gives 256 + 3 = 259. A last byte of 5
// under group 1 is not folded back and stays its own key with number 0. The registry command keeps
// its whole ID and takes the number from the index.
TEST(RelayBridgeTable, ConsoleIDsKeyTheirCommandAndNumber) {
  struct tCase {
    const char* what;
    tID id;
    uint16_t group;
    int32_t index;
    tID key;
    int32_t n;
  } cases[] = {
      {"input 5", {33, 12, 0, 5, 1}, 1, 0, {33, 12, 0, 0, 1}, 5},
      {"input 261", {33, 12, 0, 5, 2}, 1, 0, {33, 12, 0, 0, 1}, 261},
      {"input 1024", {33, 12, 0, 0, 5}, 1, 0, {33, 12, 0, 0, 5}, 0},
      {"type 21 channel 3", {1, 4, 2, 3, 21}, 20, 0, {1, 4, 2, 0, 20}, 259},
      {"aux 7", {3, 12, 0, 7, 5}, 5, 0, {3, 12, 0, 0, 5}, 7},
      {"registry command", {7, 0, 0, 0x2E, 0x04}, 1070, 9, {7, 0, 0, 0x2E, 0x04}, 9},
  };
  for (const auto& c : cases) {
    const auto [key, n] = tBridgeTable::Key(c.id, c.group, c.index);
    EXPECT_EQ(key, c.key) << c.what;
    EXPECT_EQ(n, c.n) << c.what;
  }
  tBridgeCommand fader;
  fader.ID = {33, 12, 0, 0, 1};
  fader.Group = 1;
  EXPECT_EQ(tBridgeTable::IDFor(fader, 5), (tID{33, 12, 0, 5, 1}));
  EXPECT_EQ(tBridgeTable::IDFor(fader, 261), (tID{33, 12, 0, 5, 2}));
}

// A star takes an unbroken, non-empty run of digits, and the number must lie in the form's channel
// range, so 9 fails with four channels from 1. Where a receive template is set it replaces the
// send template for matching: /src/3/x is refused, /src/3/x/in is taken. A template without a star
// gives number 0.
TEST(RelayBridgeTable, TemplatesGiveAndMatchAddresses) {
  tBridgeTable t;
  tOutsideForm f;
  f.FirstChannel = 1;
  f.Send = "/Inputs/*/fader";
  t.Create({33, 12, 0, 0, 1}, 1, 1, -150, 10, "fader", 0, {});
  t.Store({33, 12, 0, 0, 1}, 1, f);
  tOutsideForm few = f;
  few.ChannelCount = 4;
  few.Send = "/src/*/x";
  few.Receive = "/src/*/x/in";
  t.Store({10, 19, 0, 0, 1}, 1, few);
  tOutsideForm fixed;
  fixed.Send = "/snapshot/next";
  t.Store({233, 0, 0, 0x08, 0x07}, 208, fixed);

  EXPECT_EQ(tBridgeTable::AddressFor(f, 12), "/Inputs/12/fader");
  EXPECT_EQ(tBridgeTable::AddressFor(f, 0), "") << "below the first channel";
  EXPECT_EQ(tBridgeTable::AddressFor(few, 4), "/src/4/x");
  EXPECT_EQ(tBridgeTable::AddressFor(few, 5), "") << "past the channel count";

  struct tCase {
    const char* address;
    bool found;
    int32_t n;
  } cases[] = {{"/Inputs/12/fader", true, 12}, {"/Inputs//fader", false, 0},   {"/Inputs/1x/fader", false, 0},
               {"/Inputs/12/fade", false, 0},  {"/src/3/x/in", true, 3},       {"/src/3/x", false, 0},
               {"/src/9/x/in", false, 0},      {"/snapshot/next", true, 0},    {"/Inputs/1234567/fader", false, 0}};
  for (const auto& c : cases) {
    const auto hit = t.Match(c.address, 0);
    EXPECT_EQ(hit.has_value(), c.found) << c.address;
    if (hit && c.found) {
      EXPECT_EQ(hit->N, c.n) << c.address;
    }
  }
  t.Enable({33, 12, 0, 0, 1}, 1, false);
  EXPECT_FALSE(t.Match("/Inputs/12/fader", 0)) << "a disabled command answers nothing";
}

// For some commands the third ID byte is a second number that fills the second star; one table
// entry under band 0 then serves the other bands. For the EQ command it belongs to the identity:
// band 2 has its own entry, and band 3, absent here, must not fall back to band 0.
TEST(RelayBridgeTable, BandNumberedCommandsStandUnderBandZeroAndFillTheSecondStar) {
  tBridgeTable t;
  tOutsideForm two;
  two.FirstChannel = 1;
  two.Send = "/pos/*/*";
  t.Store({10, 19, 0, 0, 1}, 1, two);
  tOutsideForm send = two;
  send.Send = "/Inputs/*/aux/*/level";
  t.Store({1, 2, 0, 0, 1}, 1, send);
  tOutsideForm eq = two;
  eq.Send = "/Inputs/*/eq/gain";
  t.Store({17, 5, 0, 0, 1}, 1, eq);
  tOutsideForm eq2 = two;
  eq2.Send = "/Inputs/*/eq2/gain";
  t.Store({17, 5, 2, 0, 1}, 1, eq2);

  struct tCase {
    const char* what;
    tID id;
    const char* address;  // nullptr: no command
  } cases[] = {
      {"external module, band 7", {10, 19, 7, 2, 1}, "/pos/2/7"},
      {"external module, band 0", {10, 19, 0, 2, 1}, "/pos/2/0"},
      {"aux send 5 of input 3", {1, 2, 5, 3, 1}, "/Inputs/3/aux/5/level"},
      {"aux send of input 259", {1, 2, 5, 3, 2}, "/Inputs/259/aux/5/level"},
      {"an EQ band of its own", {17, 5, 2, 4, 1}, "/Inputs/4/eq2/gain"},
      {"an EQ band the table lacks is not band 0's", {17, 5, 3, 4, 1}, nullptr},
  };
  for (const auto& c : cases) {
    const auto [key, n] = tBridgeTable::Key(c.id, 1, 0);
    const tBridgeCommand* cmd = t.Lookup(key, 1);
    ASSERT_EQ(cmd != nullptr, c.address != nullptr) << c.what;
    EXPECT_EQ(t.Enabled(c.id, 1), c.address != nullptr) << c.what;
    if (!cmd) continue;
    EXPECT_EQ(tBridgeTable::AddressFor(*cmd->Form(0), n, key[2]), c.address) << c.what;

    const auto hit = t.Match(c.address, 0);
    ASSERT_TRUE(hit) << c.what;
    EXPECT_EQ(hit->Command, cmd) << c.what;
    EXPECT_EQ(tBridgeTable::IDFor(*hit->Command, hit->N, hit->Band), c.id) << c.what << ": back to the same ID";
  }
  // Each star needs digits and nothing may follow the template's end. The band must fit the ID's
  // single byte, so 256 is refused.
  struct tMiss {
    const char* address;
  } misses[] = {{"/pos/2/"}, {"/pos/2/x"}, {"/pos//7"}, {"/pos/2/7/"}, {"/Inputs/3/aux/256/level"}};
  for (const auto& m : misses) EXPECT_FALSE(t.Match(m.address, 0)) << m.address;
}

// One command can hold two forms of the same protocol, told apart by kKlangForm. Storing again
// replaces the form with the same flag state, so three stores leave two forms. A match looks at
// the form meant for the asking device and not at the other one.
TEST(RelayBridgeTable, AKlangFormStandsBesideTheFormForEveryOtherDevice) {
  tBridgeTable t;
  const tID session = {3, 0, 0, 0xEB, 0x03};  // 1003/3
  tOutsideForm partner;
  partner.Send = "/dbaudio1/Console/Session/!";
  tOutsideForm klang;
  klang.Send = "/KD/session/!";
  klang.Flags = kKlangForm;
  t.Store(session, 206, partner);
  t.Store(session, 206, klang);
  tOutsideForm later = partner;
  later.Send = "/fm/kelvra/Console/Session/!";
  t.Store(session, 206, later);  // the partner written last takes the other devices' form

  const tBridgeCommand* c = t.Find(session, 206);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Forms.size(), 2u);
  EXPECT_EQ(c->Form(0)->Send, "/fm/kelvra/Console/Session/!");
  EXPECT_EQ(c->Form(0, true)->Send, "/KD/session/!");
  EXPECT_TRUE(t.Match("/KD/session/!", 0, true));
  EXPECT_FALSE(t.Match("/KD/session/!", 0)) << "not another device's address";
  EXPECT_FALSE(t.Match("/fm/kelvra/Console/Session/!", 0, true)) << "the KLANG device has its own";
  EXPECT_TRUE(t.Match("/fm/kelvra/Console/Session/!", 0));

  const tID fader = {33, 12, 0, 0, 1};
  tOutsideForm f;
  f.Send = "/Inputs/*/fader";
  t.Store(fader, 1, f);
  EXPECT_EQ(t.Find(fader, 1)->Form(0, true)->Send, "/Inputs/*/fader") << "without a KLANG form the KLANG device takes the common one";

  tBridgeTable back;
  std::string error;
  ASSERT_TRUE(tBridgeTable::Parse(t.Text("head"), back, nullptr, error)) << error;
  EXPECT_EQ(back.Find(session, 206)->Form(0, true)->Send, "/KD/session/!");
  EXPECT_EQ(back.Find(session, 206)->Form(0)->Send, "/fm/kelvra/Console/Session/!");
}

TEST(RelayBridgeTable, TextFormReadsBackWhole) {
  tBridgeTable t;
  t.Create({33, 12, 0, 0, 1}, 1, 1, -150, 10, "fader", 0, {-150, -10, 0, 10});
  tOutsideForm f;
  f.FirstChannel = 1;
  f.DataType = 1;
  f.Min = 0;
  f.Max = 1;
  f.Send = "/Inputs/*/fader";
  t.Store({33, 12, 0, 0, 1}, 1, f);
  t.Create({0, 0, 0, 0x93, 0x01}, 203, 0, -1, 2, "External Control", 1, {});
  const std::string text = t.Text("Tarsine bridge commands 1510");
  tBridgeTable back;
  std::string head, error;
  ASSERT_TRUE(tBridgeTable::Parse(text, back, &head, error)) << error;
  EXPECT_EQ(head, "Tarsine bridge commands 1510");
  // Writing the parsed table again and comparing the texts also covers fields that the checks
  // below do not name.
  EXPECT_EQ(back.Text("Tarsine bridge commands 1510"), text);
  const tBridgeCommand* c = back.Find({33, 12, 0, 0, 1}, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->Enabled);
  EXPECT_EQ(c->Seed, (std::vector<float>{-150, -10, 0, 10}));
  ASSERT_NE(c->Form(0), nullptr);
  EXPECT_EQ(c->Form(0)->Send, "/Inputs/*/fader");
  const tBridgeCommand* panel = back.Find({0, 0, 0, 0x93, 0x01}, 203);
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->Enabled);
  EXPECT_EQ(panel->Special, 1);
}

TEST(RelayBridgeTable, AMalformedLineFailsTheWholeText) {
  // A valid first line. Fields are split by tabs, the ID is ten hex digits (210C000001 is 33, 12,
  // 0, 0, 1) and a dash stands for an empty seed list.
  const std::string good = "C\t1\t210C000001\t1\t-150\t10\t0\t1\t-\tfader\n";
  struct tCase {
    const char* what;
    std::string line;
  } cases[] = {
      {"unknown kind", "X\t1\n"},
      {"short command line", "C\t1\t210C000001\t1\n"},
      {"bad ID", "C\t1\t210C0000\t1\t-150\t10\t0\t1\t-\tfader\n"},
      {"data type out of range", "C\t1\t210C000001\t9\t-150\t10\t0\t1\t-\tfader\n"},
      {"bad real", "F\t1\t210C000001\t0\t1\t0\t1\tlow\t1\t0\t/a/*\t\n"},
      {"protocol out of range", "F\t1\t210C000001\t7\t1\t0\t1\t0\t1\t0\t/a/*\t\n"},
      {"group out of range", "F\t70000\t210C000001\t0\t1\t0\t1\t0\t1\t0\t/a/*\t\n"},
      {"bad seed", "C\t1\t210C000001\t1\t-150\t10\t0\t1\t1,x\tfader\n"},
  };
  for (const auto& c : cases) {
    tBridgeTable t;
    // The target already holds one command; a failed parse must leave it as it was, without the
    // good first line.
    t.Create({1, 1, 0, 0, 1}, 1, 0, 0, 1, "kept", 0, {});
    std::string error;
    EXPECT_FALSE(tBridgeTable::Parse(good + c.line, t, nullptr, error)) << c.what;
    EXPECT_EQ(error.rfind("line 2", 0), 0u) << c.what << ": " << error;
    EXPECT_EQ(t.Count(), 1u) << c.what;
    EXPECT_NE(t.Find({1, 1, 0, 0, 1}, 1), nullptr) << c.what;
  }
}

// Both strings start with a length byte, the name at 0 with room for 31 characters and the address
// at 32 with room for 15. Ports take four bytes, low byte first: 9111 is 0x2397, so byte 48 is 97
// and byte 49 is 23. Flags and protocol follow at 56 and 57.
TEST(RelayConnectionRec, RecordIsSeventyBytesFieldByField) {
  tConnectionRec r;
  r.Name = std::string(40, 'n');
  r.IPAddress = "127.0.0.1";
  r.SendPort = 9111;
  r.ReceivePort = 0x01020304;
  r.Flags = cfEnabled | cfKlang;
  r.ProtocolType = ptOSC;
  uint8_t b[kConnectionRecSize];
  // A filler other than zero shows which bytes Write leaves untouched.
  std::memset(b, 0xEE, sizeof b);
  r.Write(b);
  EXPECT_EQ(b[0], 31) << "the name is cut to 31";
  EXPECT_EQ(b[32], 9);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 33), 9), "127.0.0.1");
  EXPECT_EQ(b[48], 9111 & 0xFF);
  EXPECT_EQ(b[49], 9111 >> 8);
  EXPECT_EQ(b[52], 4);
  EXPECT_EQ(b[55], 1);
  EXPECT_EQ(b[56], cfEnabled | cfKlang);
  EXPECT_EQ(b[57], ptOSC);
  for (int i = 58; i < kConnectionRecSize; ++i) EXPECT_EQ(b[i], 0xEE) << "the relay's slot " << i << " is left alone";
  const auto back = tConnectionRec::Read(b);
  EXPECT_EQ(back.Name, std::string(31, 'n'));
  EXPECT_EQ(back.IPAddress, "127.0.0.1");
  EXPECT_EQ(back.SendPort, 9111);
  EXPECT_EQ(back.ReceivePort, 0x01020304);
  EXPECT_TRUE(back.Enabled());
}

}  // namespace
