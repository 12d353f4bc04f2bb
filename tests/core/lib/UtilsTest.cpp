/*
 * Checks the small helpers of the core library first, from integer ranges and number texts to
 * folders, version texts and shut-down requests, and then the relay sets. The tests share no state
 * with one another, and those that write files do so in a TempDir of their own. The ini and relay
 * tests write through one routine and read through its counterpart, so a change to either form
 * shows up as a mismatch. The shut-down test goes a longer way: it points the log at its folder,
 * makes the requests and searches the text that was written.
 */
#include "core/lib/Utils.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>
#include <gtest/gtest.h>

#include "core/lib/Log.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Sys.h"
#include "support/TempDir.h"

TEST(Utils, IntegerRoutines) {
  // Both bounds belong to the range, so one step past 10 lands on 0 and one step below 0 lands on
  // 10.
  EXPECT_EQ(Wrap(11, 0, 10), 0);
  EXPECT_EQ(Wrap(-1, 0, 10), 10);
  EXPECT_EQ(Wrap(5, 0, 10), 5);
  EXPECT_EQ(Limit(11, 0, 10), 10);
  EXPECT_EQ(Limit(-3, 0, 10), 0);
  EXPECT_TRUE(InRange(10, 0, 10));
  EXPECT_FALSE(InRange(11, 0, 10));
  int32_t a = 9, b = 2;
  SortPair(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 9);
  // A pair already in order must stay as it is; a plain swap would put 9 back into a.
  SortPair(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(IntMin(-4, 3), -4);
  EXPECT_EQ(IntMax(-4, 3), 3);
  EXPECT_NEAR(PowerOf(10, 0.5), 3.16227766, 1e-6);
}

TEST(Utils, NumberTexts) {
  EXPECT_EQ(IntToZeroStr(7, 2), "07");
  EXPECT_EQ(IntToZeroStr(123, 2), "123");
  EXPECT_EQ(IntToZeroStr(-5, 4), "00-5");  // only leading blanks become zeros
  EXPECT_EQ(IntToShortStr(-42), "-42");
  EXPECT_EQ(WordToBinStr(0x8001), "1000000000000001");
  EXPECT_EQ(LongToHexStr(0xABCDEF01), "ABCDEF01");
  EXPECT_EQ(LongToHexStr(26), "0000001A");
  EXPECT_EQ(WordToHexStr(0x1A2B), "1A2B");
  // The length 3 is passed because the text ends in a zero byte, at which a plain C string would
  // stop. A blank follows the last number too.
  EXPECT_EQ(BytesToStr(std::string("\x01\xFF\x00", 3)), "1 255 0 ");
}

TEST(Utils, HexStrToInt) {
  // A character that is no hex digit counts as a zero digit and does not end the number: " 1aG2"
  // reads as 1, A, 0, 2 and gives 0x1A02.
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {{" 1aG2", 0x1A02}, {"FF", 0xFF}, {"", 0}, {"   7fffffff", 0x7FFFFFFF}, {"0x10", 0x010}};
  for (auto c : cases) EXPECT_EQ(HexStrToInt(c.text), c.value) << c.text;
}

TEST(Utils, StrToNumbers) {
  int32_t n[5] = {-1, -1, -1, -1, -1};
  // The last two arguments are the item size in bytes and the highest index to fill. A comma with
  // a blank after it separates once, so three items are counted.
  EXPECT_EQ(StrToNumbers("10, 20 30", n, 4, 4), 3);
  EXPECT_EQ(n[0], 10);
  EXPECT_EQ(n[1], 20);
  EXPECT_EQ(n[2], 30);
  EXPECT_EQ(n[3], -1);  // untouched beyond the items taken

  uint8_t bytes[3] = {9, 9, 9};
  EXPECT_EQ(StrToNumbers("1 2 3 4 5", bytes, 1, 2), 3);  // never beyond last
  EXPECT_EQ(bytes[2], 3);

  uint16_t words[2] = {9, 9};
  // An empty text counts no items, yet the first one is still set to 0.
  EXPECT_EQ(StrToNumbers("", words, 2, 1), 0);
  EXPECT_EQ(words[0], 0);
  EXPECT_EQ(words[1], 9);

  // A quoted part is dropped; the blank after it then ends an empty item.
  int32_t q[3] = {-1, -1, -1};
  EXPECT_EQ(StrToNumbers("\"skip me\" 5 6", q, 4, 2), 3);
  EXPECT_EQ(q[0], 0);
  EXPECT_EQ(q[1], 5);
  EXPECT_EQ(q[2], 6);
}

// DarkenColour leaves a quarter of each component: 0xFF becomes 0x3F, 0x80 becomes 0x20 and 0x40
// becomes 0x10.
TEST(Utils, Colours) {
  // 0x00BBGGRR
  EXPECT_EQ(DarkenColour(0x00FF8040), 0x003F2010);
  EXPECT_EQ(ScaleColour(0x00804020, 1.5), 0x00C06030);
  EXPECT_EQ(ScaleColour(0x00FF8001, 2.0), 0x00FFFF02);  // limited to 255
  EXPECT_EQ(ScaleColour(0x00000003, 0.5), 0x00000002);  // rounded
  // The components differ by 4 and 3, and the root of 16 + 9 is 5.
  EXPECT_DOUBLE_EQ(ColourDistance(0x00000000, 0x00040300), 5.0);
  EXPECT_EQ(ColourBrightness(0x00FF0000), 85);
  // Blue is (0xFF + 0x01) / 2 = 0x80; the sum 0x100 needs more than 8 bits, so it must not be
  // formed in a byte.
  EXPECT_EQ(MixColours(0x00FF0010, 0x00010020), 0x00800018);
}

TEST(Utils, ReverseBytes) {
  unsigned char b[5] = {1, 2, 3, 4, 5};
  ReverseBytes(b, 4);
  EXPECT_EQ(std::vector<unsigned char>(b, b + 5), (std::vector<unsigned char>{4, 3, 2, 1, 5}));
}

TEST(Utils, WindowsEntries) {
  testsupport::TempDir dir;
  ini::TIniFile file(dir.file("Console.ini"));
  // The value -9 shows whether a failed read has left the variables alone.
  int a = -9, b = -9, c = -9, d = -9, e = -9;
  EXPECT_FALSE(ReadWindowsEntry(file, "Main", a, b, c, d, e));
  EXPECT_EQ(a, -9);
  WriteWindowsEntry(file, "Main", 1, -2, 3, 4, 5);
  EXPECT_EQ(file.ReadString("Windows", "Main", ""), "1,-2,3,4,5");
  EXPECT_TRUE(ReadWindowsEntry(file, "Main", a, b, c, d, e));
  EXPECT_EQ(b, -2);
  EXPECT_EQ(e, 5);
  // Values absent from the entry read as 0, replacing the 3 that c still holds from the read
  // before.
  file.WriteString("Windows", "Short", "7,8");
  EXPECT_TRUE(ReadWindowsEntry(file, "Short", a, b, c, d, e));
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 8);
  EXPECT_EQ(c, 0);
  file.WriteString("Windows", "Long", "1,2,3,4,5,6,7");
  EXPECT_TRUE(ReadWindowsEntry(file, "Long", a, b, c, d, e));
  EXPECT_EQ(e, 5);
}

TEST(Utils, FoldersAndQuietDelete) {
  testsupport::TempDir dir;
  std::string deep = dir.path() + "/A/B/C";
  EXPECT_EQ(CreateFolderPath(deep), 3);  // parents were missing
  EXPECT_TRUE(sys::DirectoryExists(deep));
  EXPECT_EQ(CreateFolderPath(deep), 0);
  EXPECT_EQ(CreateFolderPath(deep + "/D"), 2);
  // The last part is taken as a file name, so folders are made for X and Y only.
  EXPECT_EQ(ForceFileFolder(dir.path() + "/X/Y/file.txt"), 3);
  EXPECT_TRUE(sys::DirectoryExists(dir.path() + "/X/Y"));
  EXPECT_NO_THROW(DeleteFileQuiet(dir.file("nothing")));
  EXPECT_TRUE(SetPrivilege("SeShutdownPrivilege", true));
}

TEST(Utils, VersionTexts) {
  uint16_t build = 0;
  auto v = sys::GetVersionInfo();
  std::string text = GetFileVersionStr("", build);
  EXPECT_EQ(build, v.Build);
  // The third number joins two fields: Release 1 with Build 2 would show as 65538.
  EXPECT_EQ(text, std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." +
                      std::to_string((uint32_t(v.Release) << 16) | v.Build));
  EXPECT_EQ(GetFileVersionStr("/etc/hostname", build), "");
  EXPECT_EQ(build, 0);
  EXPECT_EQ(GetVersionInfoValue("FileVersion"), sys::VersionText());
}

TEST(Utils, ShutdownWithoutACommandOnlyLogs) {
  testsupport::TempDir dir;
  // The callback refers to dir, so it has to be taken out again before dir goes out of scope.
  SetLogConsoleFolder([&] { return dir.path(); });
  ::unsetenv("TARSINE_SHUTDOWN_CMD");
  ::unsetenv("TARSINE_REBOOT_CMD");
  EXPECT_FALSE(RequestShutdown(false));
  EXPECT_FALSE(RequestShutdown(true));
  SetLogConsoleFolder(nullptr);
  std::ifstream f(dir.file("Log.txt"));
  std::string all((std::istreambuf_iterator<char>(f)), {});
  EXPECT_NE(all.find("Shut-down requested, but no command is configured"), std::string::npos) << all;
  EXPECT_NE(all.find("Reboot requested, but no command is configured"), std::string::npos) << all;
}

// The relay sets themselves; sending them goes through the surface link
// against the surface simulator. The on bits of relays 1 to 64 stand apart
// from the momentary flags of relays 1 to 32: no relay's flag is another
// relay's on bit.
TEST(Relays, StatesKeepSixtyFourRelaysApartFromTheMomentaryFlags) {
  struct Case {
    int Relay, State;
    uint64_t On;
    uint32_t Momentary;
    int ReadBack;
  };
  const Case cases[] = {
      {1, 1, 1, 0, 1},
      {1, 2, 1, 1, 2},
      {32, 2, uint64_t(1) << 31, uint32_t(1) << 31, 2},
      {33, 1, uint64_t(1) << 32, 0, 1},
      {33, 2, uint64_t(1) << 32, 0, 1},  // no flag above 32: only on
      {64, 1, uint64_t(1) << 63, 0, 1},
      {0, 1, 0, 0, 0},   // no such relay
      {65, 1, 0, 0, 0},  // no such relay
      {5, 3, 0, 0, 0},   // no such state
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "relay " << c.Relay << " state " << c.State);
    tRelaySet s = 0;
    SetRelay(s, c.Relay, c.State);
    EXPECT_EQ(s.On, c.On);
    EXPECT_EQ(s.Momentary, c.Momentary);
    EXPECT_EQ(RelayState(s, c.Relay), c.ReadBack);
    // In the 8-byte form the flag of relay n sits where the on bit of relay n + 32 would be, so a
    // mix-up of the two would show here.
    EXPECT_EQ(RelayState(s, c.Relay + 32), 0);
    SetRelay(s, c.Relay, 0);
    EXPECT_EQ(s, 0u);
  }
}

// A cue keeps relays 1 to 32 in 8 bytes, flags in the upper half.
TEST(Relays, TheStoredFormKeepsRelaysOneToThirtyTwo) {
  tRelaySet s = 0;
  SetRelay(s, 2, 2);
  SetRelay(s, 3, 1);
  SetRelay(s, 34, 1);  // not kept in the stored form
  // Relays 2 and 3 are bits 1 and 2, together 0x6; the flag of relay 2 is bit 1 of the upper half.
  EXPECT_EQ(s.Stored(), uint64_t(0x6) | (uint64_t(0x2) << 32));
  const tRelaySet back = s.Stored();
  EXPECT_EQ(RelayState(back, 2), 2);
  EXPECT_EQ(RelayState(back, 3), 1);
  EXPECT_EQ(RelayState(back, 34), 0);
  // The flag alone, without the on bit of relay 32, already reads back as state 2.
  EXPECT_EQ(RelayState(tRelaySet(uint64_t(1) << 63), 32), 2);
}
